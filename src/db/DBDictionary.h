#pragma once

#include "core/NameValueList.h"
#include "platform/Object.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TDBConnection;
class TDBHelper;
class TDBMetaData;
class TDBQuery;
class TTableInfo;

// Reads the metadata of one connection: schemas, tables, views, columns, types, keys and
// indexes. The base reads through the metadata lists of the database-access layer; the kinds
// override what they read their own way. A dictionary is bound to its connection once and stays
// valid across disconnects and reconnects.
class TDBDictionary : public TObject {
public:
    TDBDictionary();
    ~TDBDictionary() override;
    TDBDictionary(const TDBDictionary&) = delete;
    TDBDictionary& operator=(const TDBDictionary&) = delete;

    virtual void GetIndexes(const QString& schema, const QString& table, TTableInfo& tableInfo);
    virtual void AfterGetTableInfo(const QString& schema, const QString& table, TTableInfo& tableInfo);
    virtual QString NormalizeName(const QString& name) const;
    virtual QString GetConnectionName() const;
    virtual QStringList GetSchemaNames();
    virtual QString GetDefaultSchema();
    virtual QStringList GetTableNames(const QString& schema);
    virtual QStringList GetViewNames(const QString& schema);
    // Whether the schema holds a table of the name (case as the database compares names). The
    // default looks through GetTableNames.
    virtual bool HasTable(const QString& schema, const QString& table);
    // Column name = type text in the database's syntax.
    virtual TNameValueList GetDBFieldTypes(const QString& schema, const QString& table);
    virtual std::unique_ptr<TTableInfo> GetTableInfo(const QString& schema, const QString& table);
    // Columns that identify a row on their own (single-column unique indexes).
    virtual QStringList GetKeyColumns(const QString& schema, const QString& table);
    virtual QString GetDropTableSql(const QString& schema, const QString& table);
    // What the run's reading of the schema (see BeginRun) says of a table: whether it is a view,
    // and the rows the server estimated (-1: none). Nothing when the kind keeps no such reading
    // or the reading does not hold the table; then the caller asks the database itself.
    struct TTableEstimate {
        bool View = false;
        qint64 Rows = -1;
    };
    virtual std::optional<TTableEstimate> TableInRun(const QString& schema, const QString& table)
    {
        Q_UNUSED(schema);
        Q_UNUSED(table);
        return std::nullopt;
    }

    // Binds the dictionary to the connection (not owned) and makes the helper of its provider.
    void SetConnection(TDBConnection* connection);
    TDBConnection* Connection() const { return FConnection; }
    TDBHelper& Helper() const;
    QString GetProviderName() const;
    // False for DBF, which has no schemas.
    bool HasSchemas() const;
    QString GetDatabaseName() const;
    QString GetQualifiedName(const QString& schema, const QString& table) const;
    QString GetSelectSql(const QString& schema, const QString& table) const;
    QString GetCountSql(const QString& schema, const QString& table) const;
    // The result columns of the table; failures give the names found so far (none).
    QStringList GetFieldNames(const QString& schema, const QString& table);
    bool UseQueryRecCount(const QString& sql) const;

    // A run of items starts / ends: while it lasts a kind may answer the column and index
    // questions of a schema's tables from one reading of the whole schema, made when the run has
    // asked about several of its tables. Only for a side the run reads and does not change.
    void BeginRun() { ++FRunDepth; }
    void EndRun();

protected:
    bool InRun() const { return FRunDepth > 0; }
    // The end of a run: what the kind kept for it goes.
    virtual void DropRunSnapshot() { }

    TDBConnection& RequireConnection() const;
    // A metadata list of the kind with TABLE_SCHEMA and TABLE_NAME set.
    std::unique_ptr<TDBMetaData> OpenTableMetaData(const QString& kind, const QString& schema, const QString& table);
    [[noreturn]] void NotProvided(const QString& operation) const;

private:
    TDBConnection* FConnection = nullptr;
    std::unique_ptr<TDBHelper> FHelper;
    int FRunDepth = 0;
};

// BeginRun .. EndRun of a dictionary (none: nothing) for a scope.
class TDBDictionaryRun {
public:
    explicit TDBDictionaryRun(TDBDictionary* dictionary);
    ~TDBDictionaryRun();
    TDBDictionaryRun(const TDBDictionaryRun&) = delete;
    TDBDictionaryRun& operator=(const TDBDictionaryRun&) = delete;

private:
    TDBDictionary* FDictionary;
};

// A dictionary that also reads table lists through the layer's metadata and runs its own queries.
class TConnDBDictionary : public TDBDictionary {
public:
    QStringList GetTableNames(const QString& schema) override;
    QStringList GetViewNames(const QString& schema) override;
    // Asks for the one name: a schema of thousands of tables is not listed for it.
    bool HasTable(const QString& schema, const QString& table) override;

    // A query on the dictionary's connection.
    std::unique_ptr<TDBQuery> CreateQuery() const;
    // The TABLE_NAME of every "Tables" row of the type, in order.
    QStringList GetTablesByType(const QString& schema, const QString& tableType);
};
