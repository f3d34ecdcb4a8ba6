#pragma once

#include <QString>

#include <functional>

class TSessionObjectFactory;

// Values of the conversion framework that start-up and the running session publish.
struct TConvertGlobalStore {
    static TSessionObjectFactory* SessionObjectFactory; // not owned
    // The command line asks that characters the target code page lacks become "?" instead of
    // failing their row (a session may ask it for its own items).
    static bool ReplaceUnmappable;
    // The command line asks that fractions of a second finer than a date-time field keeps are
    // rounded instead of failing their row (a session may ask it for its own items).
    static bool RoundTime;
    // The command line lets a NULL into a field without a form for it (dBase IV/V O) be stored as
    // 0 instead of failing its row (a session may ask it for its own items).
    static bool NullAsZero;
    // The command line's number format of number texts ("plain", "accounting"); empty: the session's.
    static QString NumberFormat;
    // The command line's field for DOUBLE and FLOAT columns of new tables ("text", "N(w,d)",
    // "F(w,d)"); empty: the session's.
    static QString DoubleFieldOverride;
    // The running session's field for DOUBLE and FLOAT columns of new tables, read by the type
    // mapping; empty or "text": the exact text.
    static QString DoubleField;
    // A new table whose field names or types differ from its source columns gets a
    // <table>.map.csv beside it (the running session's ColumnMapFile).
    static bool ColumnMapFiles;
    // Where the map of a new table that is no file (a server's table) goes: the running session's
    // folder; empty: no map for such tables.
    static QString ColumnMapFolder;
    // The application's maker of a batch file for a saved session file; empty when there is none.
    static std::function<void(const QString& sessionFile)> MakeBatchFile;
    // What the application adds to a session file the wizard saved (the logon of a side the
    // command line needs to know the direction by); empty: nothing.
    static std::function<void(const QString& sessionFile)> SessionSaved;
};
