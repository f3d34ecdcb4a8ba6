#pragma once

#include <QString>

#include <functional>

class TSessionObjectFactory;
class TConvertTypeOptions;

// Values of the conversion framework that start-up and the running session publish.
struct TConvertGlobalStore {
    static TSessionObjectFactory* SessionObjectFactory; // not owned
    // Date and time column values are read as ISO-style text.
    static bool DateTimeAsIsoText;
    // The conversion-type options of the session being run; not owned.
    static TConvertTypeOptions* ConvertTypeOptions;
    // The command line asks that characters the target code page lacks become "?" instead of
    // failing their row (a session may ask it for its own items).
    static bool ReplaceUnmappable;
    // A new table whose field names or types differ from its source columns gets a
    // <table>.map.csv beside it (the running session's ColumnMapFile).
    static bool ColumnMapFiles;
    // Values of this process's runs stored with "?" for such characters.
    static int SubstitutedValues;
    // The application's maker of a batch file for a saved session file; empty when there is none.
    static std::function<void(const QString& sessionFile)> MakeBatchFile;
};
