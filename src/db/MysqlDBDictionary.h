#pragma once

#include "db/DBDictionary.h"

// Reads MySQL metadata from INFORMATION_SCHEMA. Schema and table names are bound as parameters,
// so a name holding a quote is looked up as it is.
class TMysqlDBDictionary : public TConnDBDictionary {
public:
    // By name, letter case ignored; the server's own schemas (information_schema, mysql,
    // performance_schema, sys) last.
    QStringList GetSchemaNames() override;
    static bool IsSystemSchema(const QString& name);
    static QStringList SortedSchemaNames(QStringList names);
    QString GetDefaultSchema() override;
    QStringList GetTableNames(const QString& schema) override;
    // Column name = its full lower-cased MySQL column type ("int(10) unsigned", "varchar(50)").
    TNameValueList GetDBFieldTypes(const QString& schema, const QString& table) override;
    std::unique_ptr<TTableInfo> GetTableInfo(const QString& schema, const QString& table) override;

private:
    std::unique_ptr<TDBQuery> OpenTableQuery(const QString& sql, const QString& schema, const QString& table);
};
