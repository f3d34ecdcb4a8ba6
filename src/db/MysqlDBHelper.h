#pragma once

#include "db/DBHelper.h"

// MySQL's dialect: backquoted names, backslash escaping, small commit batches, upsert through
// ON DUPLICATE KEY UPDATE, str_to_date and LIMIT.
class TMysqlDBHelper : public TDBHelper {
public:
    QString QuoteName(const QString& name) const override;
    QString EscapeString(const QString& text) const override;
    int GetCommitInterval() const override;
    QString BuildUpsertSql(const QString& schema, const QString& table, const QStringList& values,
        const QStringList& fields, const QString& keyField) const override;
    bool HasStringToDateFunction() const override;
    QString GetStringToDateFunction(const QString& fieldType) const override;
    QString GetTestSql() const override;
    QString AddLimit(const QString& sql, int count) const override;
    QString LimitRows(const QString& sql, int count) const override;
    QString GetClobTypeName() const override;
    bool UseQueryRecCount(TDBConnection* connection, const QString& sql) const override;
    const TSqlSyntax& SqlSyntax() const override;
    // A read-only transaction WITH CONSISTENT SNAPSHOT: a count and the rows read after it see
    // the same data.
    bool StartSnapshot(TDBConnection* connection) const override;
    bool IsView(TDBConnection* connection, const QString& schema, const QString& table) const override;
    // TABLE_ROWS: exact for MyISAM, an estimate for InnoDB; none for a view.
    bool IsView(TDBConnection* connection, const QString& schema, const QString& table, qint64& estimatedRows) const override;
    // A row of information_schema.TABLES with TABLE_TYPE at column and TABLE_ROWS after it: whether
    // the table is a view, and the server's estimate of its rows (-1: none).
    static bool ReadsAsView(TDBQuery& query, int column, qint64& estimatedRows);
    // A FLOAT column as a double: the server's text of a float keeps only six digits
    // (16777216 reads "16777200"), its double keeps the stored value exactly.
    QString SelectColumn(const QString& name, const QString& typeText, bool& single) const override;
    // Replace loads a new table beside the old one and swaps the two with one RENAME TABLE when
    // the load succeeds; a failure or a stop drops the new table and leaves the old one as it was.
    bool BeginReplace(TDBConnection* connection, const QString& schema, const QString& table) const override;
    void EndReplace(TDBConnection* connection, const QString& schema, const QString& table, bool keep) const override;
    QString ReplacingTableName(const QString& table) const override;
    QString LoadStreamSql(TDBConnection* connection, const QString& qualifiedTable, const QStringList& fields) const override;
};
