/*
 * Supplies the generic SQL defaults of TDBHelper, which each database kind overrides where it
 * differs. The file-store hooks (flush, verify, replace, large files, foreign tags and value
 * checks) do nothing here and return empty or false. Operations a generic database cannot do go
 * through NotProvided, which logs the helper's class name and throws. Table, field, qualified-name
 * and name-list quoting all end in QuoteName, so a kind that overrides QuoteName changes all of
 * them.
 */
#include "db/DBHelper.h"

#include "core/RttiUtil.h"
#include "dbaccess/DBQuery.h"
#include "dbaccess/SqlLexer.h"
#include "log/Log.h"
#include "platform/Exception.h"

QString TDBHelper::QuoteName(const QString& name) const
{
    return name;
}

QString TDBHelper::EscapeString(const QString& text) const
{
    QString escaped = text;
    // Doubles every single quote, so O'Brien becomes O''Brien; no outer quotes are added.
    escaped.replace(u'\'', QStringLiteral("''"));
    return escaped;
}

bool TDBHelper::UseTransactions() const
{
    return true;
}

int TDBHelper::GetCommitInterval() const
{
    return 1000;
}

QString TDBHelper::BuildUpsertSql(const QString& schema, const QString& table, const QStringList& values,
    const QStringList& fields, const QString& keyField) const
{
    Q_UNUSED(schema);
    Q_UNUSED(table);
    Q_UNUSED(values);
    Q_UNUSED(fields);
    Q_UNUSED(keyField);
    // NotProvided never returns, so this method needs no return statement.
    NotProvided(QStringLiteral("update rows by key (load type Upsert); choose another load type"));
}

QString TDBHelper::GetInsertParam(const QString& name, const QString& typeText) const
{
    Q_UNUSED(typeText);
    // A named placeholder whatever the type: "id" becomes ":id".
    return u':' + name;
}

QString TDBHelper::GetUpdateParam(const QString& name, const QString& typeText) const
{
    Q_UNUSED(typeText);
    return u':' + name;
}

QString TDBHelper::GetDateKeyword() const
{
    return QString();
}

bool TDBHelper::HasStringToDateFunction() const
{
    // The base throws through NotProvided, so a kind must override this method before anything
    // asks it.
    NotProvided(QStringLiteral("convert text to dates"));
}

QString TDBHelper::GetStringToDateFunction(const QString& fieldType) const
{
    Q_UNUSED(fieldType);
    // A kind that answers true without overriding this method fails here; a kind that answers
    // false gets an empty function name.
    if (HasStringToDateFunction()) {
        TLog::GlobalLogger().Debug(ClassName() + QStringLiteral(" should implement GetStringToDateFunction"));
        throw TException(QStringLiteral("This database kind converts text to dates but names no function for it."));
    }
    return QString();
}

QString TDBHelper::GetTestSql() const
{
    return QString();
}

QString TDBHelper::AddLimit(const QString& sql, int count) const
{
    Q_UNUSED(count);
    return sql;
}

QString TDBHelper::LimitRows(const QString& sql, int count) const
{
    Q_UNUSED(count);
    return sql;
}

void TDBHelper::OpenFirstRows(TDBQuery& query, const QString& sql, int count) const
{
    // A changed text means the kind cut the statement. The cut form is tried first, and a
    // TException from it falls back to the whole statement with a debug trace; other exception
    // types propagate.
    const QString limited = LimitRows(sql, count);
    if (limited != sql) {
        try {
            query.SetSQL(limited);
            query.Open();
            return;
        } catch (const TException& error) {
            TLog::GlobalLogger().Debug(QStringLiteral("the statement runs whole, as it cannot be cut: ") + error.Message());
        }
    }
    query.SetSQL(sql);
    query.Open();
}

QString TDBHelper::QuoteTableName(const QString& name) const
{
    return QuoteName(name);
}

QString TDBHelper::QuoteFieldName(const QString& name) const
{
    return QuoteName(name);
}

QString TDBHelper::GetBlobTypeName() const
{
    return QStringLiteral("BLOB");
}

QString TDBHelper::GetClobTypeName() const
{
    return QStringLiteral("CLOB");
}

bool TDBHelper::UseQueryRecCount(TDBConnection* connection, const QString& sql) const
{
    Q_UNUSED(connection);
    Q_UNUSED(sql);
    return true;
}

const TSqlSyntax& TDBHelper::SqlSyntax() const
{
    // One default syntax object, shared by every kind that does not override this method.
    static const TSqlSyntax plain;
    return plain;
}

int TDBHelper::TableTextCodePage(TDBConnection* connection, const QString& schema, const QString& table) const
{
    Q_UNUSED(connection);
    Q_UNUSED(schema);
    Q_UNUSED(table);
    return -1;
}

QString TDBHelper::VerifyTable(TDBConnection* connection, const QString& schema, const QString& table, bool values) const
{
    Q_UNUSED(connection);
    Q_UNUSED(schema);
    Q_UNUSED(table);
    Q_UNUSED(values);
    return {};
}

void TDBHelper::WillVerify(TDBConnection* connection, const QString& schema, const QString& table, bool values) const
{
    Q_UNUSED(connection);
    Q_UNUSED(schema);
    Q_UNUSED(table);
    Q_UNUSED(values);
}

void TDBHelper::StartValueCheck(TDBConnection* connection, const QString& schema, const QString& table) const
{
    Q_UNUSED(connection);
    Q_UNUSED(schema);
    Q_UNUSED(table);
}

void TDBHelper::SetLargeFiles(TDBConnection* connection, bool largeFiles) const
{
    Q_UNUSED(connection);
    Q_UNUSED(largeFiles);
}

void TDBHelper::SetForeignTags(TDBConnection* connection, const QString& foreignTags) const
{
    Q_UNUSED(connection);
    Q_UNUSED(foreignTags);
}

void TDBHelper::FlushTable(TDBConnection* connection, const QString& schema, const QString& table) const
{
    Q_UNUSED(connection);
    Q_UNUSED(schema);
    Q_UNUSED(table);
}

bool TDBHelper::BeginReplace(TDBConnection* connection, const QString& schema, const QString& table) const
{
    Q_UNUSED(connection);
    Q_UNUSED(schema);
    Q_UNUSED(table);
    return false;
}

void TDBHelper::EndReplace(TDBConnection* connection, const QString& schema, const QString& table, bool keep) const
{
    Q_UNUSED(connection);
    Q_UNUSED(schema);
    Q_UNUSED(table);
    Q_UNUSED(keep);
}

QString TDBHelper::PrepareForWrite(TDBConnection* connection, const QString& schema, const QString& table, bool repair) const
{
    Q_UNUSED(connection);
    Q_UNUSED(schema);
    Q_UNUSED(table);
    Q_UNUSED(repair);
    return {};
}

bool TDBHelper::StartSnapshot(TDBConnection* connection) const
{
    Q_UNUSED(connection);
    return false;
}

bool TDBHelper::IsView(TDBConnection* connection, const QString& schema, const QString& table) const
{
    Q_UNUSED(connection);
    Q_UNUSED(schema);
    Q_UNUSED(table);
    return false;
}

bool TDBHelper::IsView(TDBConnection* connection, const QString& schema, const QString& table, qint64& estimatedRows) const
{
    // Sets -1 first, then delegates to the three-argument IsView, so a kind that overrides only
    // that one still gets correct view answers here.
    estimatedRows = -1;
    return IsView(connection, schema, table);
}

QString TDBHelper::GetQualifiedName(const QString& schema, const QString& table) const
{
    // Both parts are trimmed. The schema goes through QuoteName and the table through
    // QuoteTableName, and a blank schema gives the quoted table alone.
    const QString trimmedSchema = schema.trimmed();
    const QString quotedTable = QuoteTableName(table.trimmed());
    if (trimmedSchema.isEmpty())
        return quotedTable;
    return QuoteName(trimmedSchema) + u'.' + quotedTable;
}

QString TDBHelper::QuoteNameList(const QStringList& names) const
{
    QStringList quoted;
    quoted.reserve(names.size());
    for (const QString& name : names)
        quoted.append(QuoteName(name));
    // Joined by a bare comma with no space.
    return quoted.join(u',');
}

QString TDBHelper::ClassName() const
{
    const QString name = TRttiUtil::ClassNameOf(typeid(*this));
    // Only the class's own name, without any scope before it.
    const qsizetype scope = name.lastIndexOf(QStringLiteral("::"));
    // For example "ns::TMysqlDBHelper" gives "TMysqlDBHelper".
    return scope < 0 ? name : name.mid(scope + 2);
}

void TDBHelper::NotProvided(const QString& operation) const
{
    // Logs the class name at debug level, then throws a message for the user; "convert text to
    // dates" yields "This database kind cannot convert text to dates."
    TLog::GlobalLogger().Debug(ClassName() + QStringLiteral(" lacks: ") + operation);
    throw TException(QStringLiteral("This database kind cannot %1.").arg(operation));
}

QString TDBHelper::SelectColumn(const QString& name, const QString&, bool& single) const
{
    // The base never reports single precision, ignores typeText and selects the plain quoted name.
    single = false;
    return QuoteName(name);
}
