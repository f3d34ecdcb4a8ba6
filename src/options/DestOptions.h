#pragma once

#include "core/NameValueList.h"
#include "options/DataConvertModel.h"

#include <QString>
#include <QStringList>

#include <memory>

class TDBTableStruct;
class TTableDateFormatMatcher;
class TTableStruct;

// The load types a destination knows. Each has a name (the batch form and the single-table form of
// "Struct Only") and, for the four that write rows, the number single-table sessions save.
struct TLoadTypes {
    static inline const QString Append = QStringLiteral("Append");
    static inline const QString Replace = QStringLiteral("Replace");
    static inline const QString Update = QStringLiteral("Update");
    static inline const QString Upsert = QStringLiteral("Upsert");
    static inline const QString StructOnly = QStringLiteral("Struct Only");

    // The canonical name of a load type named in any letter case; empty when it is none.
    static QString Canonical(const QString& name);
    // 0 Append, 1 Replace, 2 Update, 3 Upsert; -1 for the others.
    static int NumberOf(const QString& name);
    // The name of a number 0 to 3; empty for any other number.
    static QString NameOf(int number);
    static bool UsesUpdateKey(const QString& name);
    // "<key>=<value> in <file> is not a load type (...)".
    static TException UnknownError(const QString& key, const QString& value, const QString& fileName);
    // The load type a session runs and where it came from, for the run's log: "Replace (the session
    // names none)", "Append (the session's LoadType=0)". batch: the many-tables kind, whose
    // numbers 0 and 1 are the older Replace and Append.
    static QString RunDescription(const QString& stored, bool batch);
};

// One destination field of a field list.
struct TDestItemInfo {
    QString Name;
    QString DateFormat;
    QString NullIf;
    bool IsKey = false;
};

// The schema of a destination.
class TDestSchemaOptions : public TDataConvertModel {
public:
    QString DestSchema;

    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
};

// The table of a single destination and how rows are loaded into it.
class TDestTableOptions : public TDataConvertModel {
public:
    QString DestSchema; // copy of the schema model's, not saved
    QString DestTable;
    QString LoadType = TLoadTypes::Replace; // one of TLoadTypes; a new session replaces, as a cleared structure does
    QString UpdateKey;
    QString SaveToSqlFile; // empty: write into the database
    QString SqlToSqlEncoding;
    // A missing DestTable fails the item instead of being created from the source's columns.
    bool MustExist = false;
    // The window made DestTable for a name typed into its Table box (not saved).
    QString MadeForTypedName;

    // LoadType as a number (an empty one as Replace; "Struct Only" by its name), UpdateKey only for
    // Update and Upsert. Raises for a load type that is none of TLoadTypes.
    void SaveToFile(const QString& fileName, const QString& section) override;
    // Raises for a LoadType value that is no load type, so it can never run as another one.
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
};

// The load type every table of an N-to-N session gets, saved by name.
class TDestBatchDBOptions : public TDataConvertModel {
public:
    QString LoadType = TLoadTypes::Replace;

    void SaveToFile(const QString& fileName, const QString& section) override;
    // "0" and "1" are the older Replace and Append; other values that are no load type raise.
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
};

// Which writer a destination hands the rows to.
enum class TWriterKind { None, Database, SqlFile };

// What the writer of a destination is: its kind and, for a SQL file, the file and its encoding
// (empty: the writer's own).
struct TWriteRequest {
    TWriterKind Kind = TWriterKind::None;
    QString SqlFileName;
    QString SqlEncoding;
};

// Where converted rows go: one destination item with its field list. FieldNames pairs with the
// source's selected columns by position; empty means all fields of the table in table order. The
// writer is made by the convert layer from what these options describe.
class TDestOptions : public TDataConvertModel {
public:
    TDestOptions();
    ~TDestOptions() override;

    QStringList FieldNames;
    TNameValueList DateFormats; // field = date/number format
    TNameValueList NullIfs; // field = NULLIF text
    QStringList KeyFields;
    bool InSet = false;
    bool IsFirstItem = false;
    bool IsLastItem = false;

    void ClearFields();
    // Keeps a date format only for a date/time field of the destination structure.
    void AddField(const TDestItemInfo& entry);
    // Keeps any non-empty date format (the field list read from a session file).
    void AddLoadedField(const TDestItemInfo& entry);
    QString FieldName(int index) const { return FieldNames.value(index); }
    QString DateFormatOf(int index) const { return DateFormats.Values(FieldName(index)); }
    QString NullIfOf(int index) const { return NullIfs.Values(FieldName(index)); }
    bool IsKeyField(int index) const { return KeyFields.contains(FieldName(index)); }
    int FieldCount() const { return int(FieldNames.size()); }

    bool IsSame(const TDataConvertModel& other) const override;

    // Refresh, check the field list against the table; returns the writer the rows go to.
    TWriteRequest PrepareConvert();
    // The writer the rows go to.
    virtual TWriteRequest WriteRequest() const = 0;
    virtual bool WritesRows() const { return true; }
    virtual QString ItemDescription() const = 0;
    virtual QString ItemName() const = 0;
    virtual void FillDefaultFields() = 0;
    // Raises before any row when a field of the list is no longer in the destination.
    virtual void ValidateFields() const { }
    virtual TTableStruct* TableStruct() const = 0;

protected:
    virtual bool IsDateField(const QString& name) const = 0;
    void AddEntry(const TDestItemInfo& entry, bool keepAnyDateFormat);
};

class TTableDestOptions : public TDestOptions {
public:
    TTableDestOptions();
    ~TTableDestOptions() override;

    std::unique_ptr<TDestSchemaOptions> Schema;
    std::unique_ptr<TDestTableOptions> Table;

    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
    // Rebuilds the structure of the destination table (empty when it does not exist).
    void Refresh() override;
    QString Describe() const override;

    // A SQL file when SaveToSqlFile names one, else the database.
    TWriteRequest WriteRequest() const override;
    bool WritesRows() const override;
    QString ItemDescription() const override;
    QString ItemName() const override { return Table->DestTable.trimmed(); }
    void FillDefaultFields() override;
    void ValidateFields() const override;
    TTableStruct* TableStruct() const override;

    void SetSchema(const QString& schema);
    QString DisplayName() const;
    // The field list of a DestFields value; older forms too.
    void ParseFields(const QString& rawValue);

protected:
    bool IsDateField(const QString& name) const override;

private:
    std::unique_ptr<TDBTableStruct> FStruct;
    std::unique_ptr<TTableDateFormatMatcher> FDateMatcher;
};

// The destination options for a destination type: "Table"; any other type raises.
std::unique_ptr<TDestOptions> NewDestOptions(const QString& itemType);
