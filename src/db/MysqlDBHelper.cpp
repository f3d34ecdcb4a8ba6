#include "db/MysqlDBHelper.h"

#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "dbaccess/SqlLexer.h"

#include <QRegularExpression>

#include <algorithm>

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

namespace {
// The words of a statement outside quotes, comments and parentheses, upper-cased.
QStringList TopLevelWords(const QString& sql)
{
    QStringList words;
    QString word;
    int depth = 0;
    auto endWord = [&] {
        if (!word.isEmpty() && depth == 0)
            words << word.toUpper();
        word.clear();
    };
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        const QChar next = i + 1 < sql.size() ? sql[i + 1] : QChar();
        if (c == u'\'' || c == u'"' || c == u'`') {
            endWord();
            for (++i; i < sql.size() && sql[i] != c; ++i)
                if (sql[i] == u'\\' && c != u'`')
                    ++i;
        } else if (c == u'#' || (c == u'-' && next == u'-' && (i + 2 >= sql.size() || sql[i + 2].isSpace()))) {
            endWord();
            while (i < sql.size() && sql[i] != u'\n')
                ++i;
        } else if (c == u'/' && next == u'*') {
            endWord();
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? sql.size() : end + 1;
        } else if (c.isLetterOrNumber() || c == u'_' || c == u'$') {
            word += c;
        } else {
            endWord();
            if (c == u'(')
                ++depth;
            else if (c == u')')
                depth = std::max(0, depth - 1);
        }
    }
    endWord();
    return words;
}
} // namespace

QString TMysqlDBHelper::LimitRows(const QString& sql, int count) const
{
    // Only a SELECT is cut, by a LIMIT of its own: wrapped in a sub-select, a statement that groups,
    // sorts or joins would run whole before the first row came. A statement that limits itself, or
    // whose clauses a LIMIT may not follow, is left as it is; its reader takes the first rows and
    // ends it. The line break ends a trailing "--" comment.
    if (count < 0 || TSqlLexer::FirstKeyword(sql, SqlSyntax()) != QLatin1String("SELECT"))
        return sql;
    static const QStringList kNoLimitAfter = {QStringLiteral("LIMIT"), QStringLiteral("INTO"), QStringLiteral("FOR"),
        QStringLiteral("LOCK"), QStringLiteral("PROCEDURE"), QStringLiteral("FETCH"), QStringLiteral("OFFSET")};
    const QString statement = TSqlLexer::StripTerminator(sql, SqlSyntax());
    const QStringList words = TopLevelWords(statement);
    if (std::any_of(words.begin(), words.end(), [](const QString& word) { return kNoLimitAfter.contains(word); }))
        return sql;
    return statement + QStringLiteral("\nLIMIT ") + QString::number(count);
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
    estimatedRows = -1;
    const bool view = !query.Eof() && ReadsAsView(query, 0, estimatedRows);
    query.Close();
    return view;
}

bool TMysqlDBHelper::ReadsAsView(TDBQuery& query, int column, qint64& estimatedRows)
{
    bool known = false;
    const qint64 rows = query.IsNull(column + 1) ? -1 : query.AsText(column + 1).toLongLong(&known);
    estimatedRows = known ? rows : -1;
    return query.AsText(column).compare(QLatin1String("VIEW"), Qt::CaseInsensitive) == 0;
}

QString TMysqlDBHelper::SelectColumn(const QString& name, const QString& typeText, bool& single) const
{
    const QString type = typeText.trimmed().toLower();
    single = type == u"float" || type.startsWith(QLatin1String("float(")) || type.startsWith(QLatin1String("float "));
    if (!single)
        return QuoteName(name);
    return QStringLiteral("cast(%1 as double) as %1").arg(QuoteName(name));
}

namespace {
// The names of the new and the old table of a Replace: within MySQL's 64 characters.
QString ReplaceName(const QString& table, const char* suffix)
{
    const QString tail = QLatin1String(suffix);
    return table.left(64 - tail.size()) + tail;
}
} // namespace

QString TMysqlDBHelper::ReplacingTableName(const QString& table) const
{
    return ReplaceName(table, "__fq_new");
}

bool TMysqlDBHelper::BeginReplace(TDBConnection* connection, const QString& schema, const QString& table) const
{
    // A new table left by a run that crashed is no part of the data: it goes first.
    const QString fresh = GetQualifiedName(schema, ReplacingTableName(table));
    connection->ExecSQL(QStringLiteral("drop table if exists ") + fresh);
    connection->ExecSQL(QStringLiteral("create table ") + fresh + QStringLiteral(" like ") + GetQualifiedName(schema, table));
    return true;
}

void TMysqlDBHelper::EndReplace(TDBConnection* connection, const QString& schema, const QString& table, bool keep) const
{
    const QString fresh = GetQualifiedName(schema, ReplacingTableName(table));
    if (!keep) {
        connection->ExecSQL(QStringLiteral("drop table if exists ") + fresh);
        return;
    }
    // One statement renames both, so a reader sees the old rows or the new ones, never neither.
    const QString target = GetQualifiedName(schema, table);
    const QString old = GetQualifiedName(schema, ReplaceName(table, "__fq_old"));
    connection->ExecSQL(QStringLiteral("drop table if exists ") + old);
    connection->ExecSQL(QStringLiteral("rename table ") + target + QStringLiteral(" to ") + old + QStringLiteral(", ")
        + fresh + QStringLiteral(" to ") + target);
    connection->ExecSQL(QStringLiteral("drop table ") + old);
}

QString TMysqlDBHelper::LoadStreamSql(TDBConnection* connection, const QString& qualifiedTable, const QStringList& fields) const
{
    // A batch whose load the server warns about is undone and written again row by row: only a
    // transactional table can undo it.
    TDBQuery query(connection);
    query.SetParamCheck(false);
    query.SetSQL(QStringLiteral("show create table ") + qualifiedTable);
    query.Open();
    const QString definition = query.Eof() ? QString() : query.AsText(1);
    query.Close();
    static const QRegularExpression innodb(QStringLiteral("\\)\\s*ENGINE=InnoDB\\b"), QRegularExpression::CaseInsensitiveOption);
    // A BIT column would take a streamed "1" as the character's bits.
    static const QRegularExpression bit(QStringLiteral("`\\s+bit\\b"), QRegularExpression::CaseInsensitiveOption);
    if (!innodb.match(definition).hasMatch() || bit.match(definition).hasMatch())
        return QString();
    return QStringLiteral("load data local infile 'stream' into table ") + qualifiedTable
        + QStringLiteral(" character set utf8mb4 fields terminated by '\\t' escaped by '\\\\' lines terminated by '\\n' (")
        + QuoteNameList(fields) + u')';
}
