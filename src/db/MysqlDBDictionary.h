#pragma once

#include "db/DBDictionary.h"

#include <QSet>
#include <QString>

#include <unordered_map>
#include <vector>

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
    std::optional<TTableEstimate> TableInRun(const QString& schema, const QString& table) override;

    // The texts of a table's INFORMATION_SCHEMA rows: the fields of the first row, then of the
    // next one (a schema's reading keeps one copy of each distinct text).
    using TRowTexts = QStringList;

protected:
    void DropRunSnapshot() override;

private:
    std::unique_ptr<TDBQuery> OpenTableQuery(const QString& sql, const QString& schema, const QString& table);
    // The COLUMNS rows (in column order) and STATISTICS rows (by index, then position) of the
    // table: from the run's reading of the schema when there is one that holds the table, else
    // from the table's own queries.
    TRowTexts ColumnRows(const QString& schema, const QString& table);
    TRowTexts IndexRows(const QString& schema, const QString& table);
    // The run's reading of the schema (columns, indexes, the tables' kinds and estimated rows),
    // made at the kSnapshotAfter-th table the run asks about.
    struct TSchemaSnapshot {
        QSet<QString> Asked; // tables asked about before the reading
        bool Read = false;
        std::unordered_map<QString, TRowTexts> Columns;
        std::unordered_map<QString, TRowTexts> Indexes;
        std::unordered_map<QString, TTableEstimate> Tables;
    };
    const TSchemaSnapshot* Snapshot(const QString& schema, const QString& table);
    std::unordered_map<QString, TSchemaSnapshot> FSnapshots;
    static constexpr int kSnapshotAfter = 8;
};
