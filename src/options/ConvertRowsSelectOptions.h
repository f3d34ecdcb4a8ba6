#pragma once

#include "options/DataConvertModel.h"

// Which rows of the source are converted: all, or LoadRows rows after SkipRows rows when
// LoadRowsType is "Part" in any letter case.
class TConvertRowsSelectOptions : public TDataConvertModel {
public:
    QString LoadRowsType; // "All" or "Part"; empty in a new session
    int LoadRows = 0;
    int SkipRows = 0;

    bool IsPart() const { return LoadRowsType.toLower() == u"part"; }

    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
};

// How many failed rows an item tolerates, and where the run's log goes.
class TConvertMiscOptions : public TDataConvertModel {
public:
    static constexpr int kDefaultErrorsToAllow = 50;

    int ErrorsToAllow = kDefaultErrorsToAllow;
    QString LogFile;
    // Characters the target code page lacks become "?" (the run then says values were changed);
    // without it such a value fails its row.
    bool ReplaceUnmappable = false;
    // Fractions of a second finer than a date-time field keeps are rounded (the run then says
    // values were changed); without it such a value fails its row.
    bool RoundTime = false;
    // A NULL into a field without a form for it (dBase IV/V O) is stored as 0; without it such a
    // NULL fails its row.
    bool NullAsZero = false;
    // How number texts are read: "plain" (empty) or "accounting", which reads "(12.5)" as -12.5;
    // a plain format fails such a text.
    QString NumberFormat;
    // The field DOUBLE and FLOAT columns get in new tables outside Visual FoxPro: "text" (empty,
    // exact), "N(w,d)" or "F(w,d)" (values rounded to d decimals, counted as changed values).
    QString DoubleField;
    // Each written table is read back from the disk and checked when its item ends; on unless a
    // session turns it off.
    bool VerifyAfterWrite = true;
    // With VerifyAfterWrite: every value appended is read back and compared with what was written
    // (the session key's value "full").
    bool VerifyValues = false;
    // Tables and memo files may grow past 2 GB (the size most readers handle), up to the format's
    // own limit; off unless a session turns it on.
    bool LargeFiles = false;
    // Before writing into a damaged table (records torn or missing, memo references past the memo
    // file's end) what cannot be read is dropped, with a report; without it such a write is refused.
    bool Repair = false;
    // What writes into a table do with index tags of other programs this program cannot evaluate:
    // "stop" (the item fails before its first row), "drop" (the tags are removed) or "keep".
    QString ForeignTags = QStringLiteral("stop");
    // A <table>.map.csv beside each created table whose field names or types differ from its
    // source columns; on unless a session turns it off.
    bool ColumnMapFile = true;

    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
};
