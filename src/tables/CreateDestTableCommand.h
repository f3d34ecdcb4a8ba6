#pragma once

#include "core/NameValueList.h"
#include "platform/Object.h"

#include <QString>
#include <QStringList>

#include <memory>

class TDBDictionary;
class TDBObjectFactory;
class TSqlExecutor;
class TTableCreator;
class TTableInfo;
class TTableStruct;

// Creates a destination table during a conversion, when the item's table does not exist yet:
// from the mapped description of the source table, or from a list of field names and types.
// Names are made safe once here; FieldNameMap tells which field each source column became.
class TCreateDestTableCommand : public TObject {
public:
    explicit TCreateDestTableCommand(TDBObjectFactory& destFactory);
    ~TCreateDestTableCommand() override;
    TCreateDestTableCommand(const TCreateDestTableCommand&) = delete;
    TCreateDestTableCommand& operator=(const TCreateDestTableCommand&) = delete;

    // The dictionary the source tables are read from; by default the source factory's.
    void SetSourceDictionary(TDBDictionary* dictionary) { FSourceDictionary = dictionary; }

    // A source column a session chose and the field it goes into (empty: the column's name).
    struct TChosenColumn {
        QString Column;
        QString Field;
    };

    // The name the table was created with (normalised). Its index statements wait for
    // RunDeferredStatements. With chosen columns the table gets those alone, in that order, under
    // their fields' names (an index over a column left out is left out).
    QString CreateFromTable(const QString& sourceDBType, const QString& sourceSchema, const QString& destTable,
        const QString& destSchema, const QString& destDBType, const QString& sourceTable,
        const QList<TChosenColumn>& chosen = {});
    // fields: "name=type" entries or bare names (which get the creator's default type).
    QString CreateFromFieldList(const QString& schema, const QString& tableName, const QStringList& fields);
    // A table for the columns of a query (names: the columns in order; all of columns' fields
    // when empty), typed from their data-access types with their sizes and digits. The command
    // line and the window both make a query's table here, so they make the same one, with the
    // same log lines and column map file. With chosen columns the table gets those alone, in that
    // order, under their fields' names.
    QString CreateFromQuery(const QString& schema, const QString& tableName, const TTableStruct* columns,
        const QStringList& names, const QString& destDBType, const QList<TChosenColumn>& chosen = {});
    void RunDeferredStatements();

    // The names the creator of a database kind gives the columns of a new table, in column order
    // (cut to the kind's length and numbered where they would collide), without creating anything.
    static QStringList CreatedFieldNames(const QString& destDBType, const QString& tableName, const QStringList& columns);

    // Source column (or field list entry) = the name of the field created for it, in order.
    const TNameValueList& FieldNameMap() const { return FFieldNameMap; }
    TTableCreator& Creator() const { return *FCreator; }
    TSqlExecutor* SqlExecutor() const { return FSqlExecutor; }

private:
    TDBDictionary* SourceDictionary() const;
    // The log's lines of the column map of a table just created.
    void LogColumnMap(const TTableInfo& info) const;
    // <table>.map.csv beside the table file when a name or a type differs from the source's
    // (source column, field, type, width, decimals, note); removed otherwise.
    // Clipper's index files of the table are listed after the fields (and make the file by
    // themselves): a Clipper program opens only the index files it is told to.
    void WriteColumnMapFile(const QString& tableName, const TNameValueList& fieldTypes, const TNameValueList& sourceTypes) const;

    TSqlExecutor* FSqlExecutor;
    std::unique_ptr<TTableCreator> FCreator;
    TDBDictionary* FSourceDictionary = nullptr;
    TNameValueList FFieldNameMap;
    // The map of the table CreateFromTable made, written again once its deferred index statements
    // made their index files.
    QString FMappedTable;
    TNameValueList FMappedFieldTypes;
    TNameValueList FMappedSourceTypes;
};
