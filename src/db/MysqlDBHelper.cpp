#include "db/MysqlDBHelper.h"

#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "dbaccess/SqlLexer.h"

#include <QRegularExpression>

QString TMysqlDBHelper::QuoteName(const QString& name) const
{
    // A backquote inside the name is doubled, so every name is quoted the same way.
    QString quoted = name;
    quoted.replace(u'`', QStringLiteral("``"));
    return u'`' + quoted + u'`';
}

QString TMysqlDBHelper::EscapeString(const QString& text) const
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    escaped.replace(u'\'', QStringLiteral("\\'"));
    return escaped;
}

int TMysqlDBHelper::GetCommitInterval() const
{
    return 50;
}

QString TMysqlDBHelper::BuildUpsertSql(const QString& schema, const QString& table, const QStringList& values,
    const QStringList& fields, const QString& keyField) const
{
    QStringList updates;
    for (qsizetype i = 0; i < fields.size() && i < values.size(); ++i) {
        if (fields[i].compare(keyField, Qt::CaseInsensitive) != 0)
            updates.append(QuoteName(fields[i]) + u'=' + values[i]);
    }
    return QStringLiteral("INSERT INTO ") + GetQualifiedName(schema, table) + QStringLiteral(" (")
        + QuoteNameList(fields) + QStringLiteral(")\r\nVALUES (") + values.join(u',')
        + QStringLiteral(")\r\nON DUPLICATE KEY UPDATE ") + updates.join(u',');
}

bool TMysqlDBHelper::HasStringToDateFunction() const
{
    return true;
}

QString TMysqlDBHelper::GetStringToDateFunction(const QString& fieldType) const
{
    Q_UNUSED(fieldType);
    return QStringLiteral("str_to_date");
}

QString TMysqlDBHelper::GetTestSql() const
{
    return QStringLiteral("select now()");
}

QString TMysqlDBHelper::AddLimit(const QString& sql, int count) const
{
    return sql + QStringLiteral(" limit ") + QString::number(count);
}

QString TMysqlDBHelper::LimitRows(const QString& sql, int count) const
{
    // Only a single SELECT goes into a sub-select, as for counting; the line breaks end a trailing
    // "--" comment of the statement.
    if (TSqlLexer::FirstKeyword(sql, SqlSyntax()) != QLatin1String("SELECT") || !UseQueryRecCount(nullptr, sql))
        return sql;
    // The server drops the ORDER BY of a sub-select: rows of an ordered statement come in its order
    // only when it runs whole. Its columns alone need no order.
    static const QRegularExpression orderBy(QStringLiteral("\\border\\s+by\\b"), QRegularExpression::CaseInsensitiveOption);
    if (count > 0 && sql.contains(orderBy))
        return sql;
    return QStringLiteral("SELECT * FROM (\n") + sql + QStringLiteral("\n) fq_first LIMIT ") + QString::number(count);
}

QString TMysqlDBHelper::GetClobTypeName() const
{
    return QStringLiteral("TEXT");
}

bool TMysqlDBHelper::UseQueryRecCount(TDBConnection* connection, const QString& sql) const
{
    Q_UNUSED(connection);
    // Counting wraps the statement in a sub-select; one that has its own sub-select is read uncounted.
    return sql.toLower().count(QStringLiteral("select")) <= 1;
}

const TSqlSyntax& TMysqlDBHelper::SqlSyntax() const
{
    return TSqlSyntax::MySql();
}

bool TMysqlDBHelper::StartSnapshot(TDBConnection* connection) const
{
    if (connection->InTransaction())
        return false;
    connection->ExecSQL(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"));
    return true;
}

bool TMysqlDBHelper::IsView(TDBConnection* connection, const QString& schema, const QString& table) const
{
    qint64 estimatedRows = -1;
    return IsView(connection, schema, table, estimatedRows);
}

bool TMysqlDBHelper::IsView(TDBConnection* connection, const QString& schema, const QString& table, qint64& estimatedRows) const
{
    TDBQuery query(connection);
    query.SetSQL(QStringLiteral("SELECT TABLE_TYPE, TABLE_ROWS FROM information_schema.TABLES "
                                "WHERE TABLE_SCHEMA = COALESCE(NULLIF(:schema, ''), DATABASE()) AND TABLE_NAME = :name"));
    query.ParamByName(QStringLiteral("schema")).SetText(schema);
    query.ParamByName(QStringLiteral("name")).SetText(table);
    query.Open();
    const bool view = !query.Eof() && query.AsText(0).compare(QLatin1String("VIEW"), Qt::CaseInsensitive) == 0;
    bool known = false;
    const qint64 rows = query.Eof() || query.IsNull(1) ? -1 : query.AsText(1).toLongLong(&known);
    estimatedRows = known ? rows : -1;
    query.Close();
    return view;
}

QString TMysqlDBHelper::SelectColumn(const QString& name, const QString& typeText, bool& single) const
{
    const QString type = typeText.trimmed().toLower();
    single = type == u"float" || type.startsWith(QLatin1String("float(")) || type.startsWith(QLatin1String("float "));
    if (!single)
        return QuoteName(name);
    return QStringLiteral("cast(%1 as double) as %1").arg(QuoteName(name));
}
