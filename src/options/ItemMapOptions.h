#pragma once

#include "core/NameValueList.h"
#include "options/DataConvertModel.h"
#include "options/FieldsMapStringTranslator.h"
#include "tables/CreateDestTableCommand.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <unordered_map>
#include <unordered_set>

class TDestSetOptions;
class TSourceSetOptions;

// One row of an N-to-N table map.
struct TItemMapItem {
    static inline const QString ToBeCreated = QStringLiteral("To Be Created");

    bool Include = false;
    QString SourceItem;
    QString DestItem; // a destination table, or "To Be Created"
    bool operator==(const TItemMapItem&) const = default;
};
using TItemMapItems = QList<TItemMapItem>;

// The source side of an N-to-N map: the source names of the items. Saves nothing.
class TItemMapSourceColumnOptions : public TDataConvertModel {
public:
    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;
    virtual void SetSourceSet(TSourceSetOptions* sourceSet) { FSourceSet = sourceSet; }

protected:
    TSourceSetOptions* FSourceSet = nullptr;
};

class TTableItemMapSourceColumnOptions : public TItemMapSourceColumnOptions {
public:
    // The items are the map's (not owned).
    explicit TTableItemMapSourceColumnOptions(TItemMapItems* items);

    // The chosen source tables, all included, no destinations yet.
    void LoadFromFile(const QString& fileName, const QString& section) override;
    QStringList SourceNames() const;
    void SetSourceNames(const QStringList& names);

private:
    // The columns and fields the stored field map of CurrentSourceItem chooses; empty without one.
    QList<TCreateDestTableCommand::TChosenColumn> ChosenByFieldMap();

    TItemMapItems* FItems;
    bool FCreatedByFieldMap = false; // the new table was made from the stored field map
};

// What a table creator needs to create a missing destination table from its source table.
struct TDestTableRequest {
    QString SourceDBType;
    QString SourceSchema;
    QString SourceTable;
    QString DestSchema;
    QString DestDBType;
    QString WantedName;
    // The columns the session's field map chooses and their fields; empty: every column.
    QList<TCreateDestTableCommand::TChosenColumn> Chosen = {};
};

// The destination side of an N-to-N map: the table map, the field map of every source table and
// the creation of destination tables that do not exist yet.
class TItemMapDestColumnOptions : public TDataConvertModel {
public:
    virtual void SetSourceSet(TSourceSetOptions* sourceSet) { FSourceSet = sourceSet; }
    virtual void SetDestSet(TDestSetOptions* destSet) { FDestSet = destSet; }
    virtual void ApplyFieldMap(const QString& sourceItem) = 0;
    // The name the destination item has once it exists (created when missing).
    virtual QString CheckDestItem(const QString& destItem) = 0;
    virtual void RunDeferredStatements() = 0;
    virtual QString DestItemOf(int position) const = 0;

protected:
    TSourceSetOptions* FSourceSet = nullptr;
    TDestSetOptions* FDestSet = nullptr;
};

class TTableItemMapDestColumnOptions : public TItemMapDestColumnOptions {
public:
    explicit TTableItemMapDestColumnOptions(TItemMapItems* items);
    ~TTableItemMapDestColumnOptions() override;

    TNameValueList FieldsMaps; // source table = field-map text
    bool IsNewTable = false;
    // The source item whose destination CheckDestItem looks at: a table created for it takes the
    // columns and names of its stored field map.
    QString CurrentSourceItem;

    void SaveToFile(const QString& fileName, const QString& section) override;
    // Reads TableMaps over the items (only included entries stay) and FieldsMaps.
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;

    void ApplyFieldMap(const QString& sourceItem) override;
    QString CheckDestItem(const QString& destItem) override;
    void RunDeferredStatements() override;
    QString DestItemOf(int position) const override;

    // The field-map texts in their saved form, and back.
    static QString FieldsMapsToText(const TNameValueList& maps);
    static TNameValueList TextToFieldsMaps(const QString& rawValue);
    static TItemMapItems TextToTableMaps(const QString& rawValue);

protected:
    // Creates the missing table through the destination kind's table creator and returns its name.
    virtual QString CreateDestTable(const TDestTableRequest& request);
    // Runs what the creator set aside for after the rows (indexes and the like).
    virtual void RunCreatorDeferredStatements();

private:
    // The columns and fields the stored field map of CurrentSourceItem chooses; empty without one.
    QList<TCreateDestTableCommand::TChosenColumn> ChosenByFieldMap();

    TItemMapItems* FItems;
    bool FCreatedByFieldMap = false; // the new table was made from the stored field map
    TFieldsMapStringTranslator FTranslator;
    std::unique_ptr<TCreateDestTableCommand> FCreateCommand; // made at the first creation
};

// Pairs source items with destination items and steps a session through them.
class TItemMapOptions : public TDataConvertModel {
public:
    virtual void SetSourceSet(TSourceSetOptions* sourceSet) { FSourceSet = sourceSet; }
    virtual void SetDestSet(TDestSetOptions* destSet) { FDestSet = destSet; }
    virtual int ItemCount() const;
    // Points source and destination at item position (0-based among the items that run).
    virtual void ConfigOne(int position) = 0;
    virtual void AfterConvertOne() { }
    // The source item at position as the session names it (empty when the kind has one item or
    // none is there), for reports about an item that could not be configured.
    virtual QString SourceItemAt(int position) const { Q_UNUSED(position); return {}; }

    TSourceSetOptions* SourceSet() const { return FSourceSet; }
    TDestSetOptions* DestSet() const { return FDestSet; }

protected:
    TSourceSetOptions* FSourceSet = nullptr; // not owned
    TDestSetOptions* FDestSet = nullptr; // not owned
};

// One source into one destination table. A destination table that does not exist is created
// from the source's columns through the type mapping, as "To Be Created" does for many tables.
class T1To1ItemMapOptions : public TItemMapOptions {
public:
    void SaveToFile(const QString&, const QString&) override { }
    void LoadFromFile(const QString&, const QString&) override { }
    bool IsSame(const TDataConvertModel&) const override { return true; }
    void ConfigOne(int position) override;
    // False while a run only checks what it would do: a missing destination table is not made.
    static inline bool CreatesMissingTables = true;

private:
    // The created table's name; fields: the names of its fields in column order. chosen: the
    // session's columns and their fields (empty: every column under its own name).
    QString CreateMissingTable(const QString& schema, const QString& wanted,
        const QList<TCreateDestTableCommand::TChosenColumn>& chosen, QStringList& fields) const;
};

// Many source tables into one destination table through one prepared writer.
class TNTo1ItemMapOptions : public TItemMapOptions {
public:
    void SaveToFile(const QString&, const QString&) override { }
    void LoadFromFile(const QString&, const QString&) override { }
    bool IsSame(const TDataConvertModel&) const override { return true; }
    void ConfigOne(int position) override;
};

class TNToNItemMapOptions : public TItemMapOptions {
public:
    TNToNItemMapOptions();
    ~TNToNItemMapOptions() override;

    TItemMapItems Items;

    TTableItemMapSourceColumnOptions& SourceColumns() const { return *FSourceColumns; }
    TTableItemMapDestColumnOptions& DestColumns() const { return *FDestColumns; }
    // For tests and for kinds whose destination tables are created another way.
    void SetDestColumns(std::unique_ptr<TTableItemMapDestColumnOptions> destColumns);

    void SaveToFile(const QString& fileName, const QString& section) override;
    void LoadFromFile(const QString& fileName, const QString& section) override;
    bool IsSame(const TDataConvertModel& other) const override;

    void SetSourceSet(TSourceSetOptions* sourceSet) override;
    void SetDestSet(TDestSetOptions* destSet) override;
    // The included items.
    int ItemCount() const override;
    void ConfigOne(int position) override;
    void AfterConvertOne() override;
    QString SourceItemAt(int position) const override;

    // The index in Items of the position-th included item.
    int OriginIndex(int position) const;

private:
    // The name a table to be created gets: name itself unless a table of this run already has it
    // in any letter case, or another table of the destination has it in other letters (a DBF
    // folder tells file names apart without regard to case); then name_1, name_2, ...
    QString NewTableName(const QString& name) const;

    std::unique_ptr<TTableItemMapSourceColumnOptions> FSourceColumns;
    std::unique_ptr<TTableItemMapDestColumnOptions> FDestColumns;
    QStringList FNamesOfRun; // the destination tables of the items configured so far in this run
    // The same, case-folded, and the destination's tables by case-folded name, read once a run
    // (the first new table asks): a run of thousands of items looks each name up instead of
    // reading and walking the whole folder for every item.
    mutable std::unordered_set<QString> FFoldedNamesOfRun;
    mutable std::unordered_map<QString, QStringList> FDestTables;
    mutable bool FDestTablesRead = false;
};
