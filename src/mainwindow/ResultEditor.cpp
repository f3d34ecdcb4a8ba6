/*
 * Decides whether a query result can be edited and writes single cells back to its table.
 * SingleTable recognises a plain one-table select. LookUpKeys splits that table's name into schema
 * and table and asks the dictionary for its key columns. Prepare then picks the first of those
 * keys that appears among the result's columns. Post builds an update keyed on that column and
 * runs it in a transaction that commits only when exactly one row changed. Keys are looked up
 * before the result opens and Prepare runs after it, so FSchema, FTable and FKeys carry state
 * between those calls.
 */
#include "mainwindow/ResultEditor.h"

#include "db/DBDictionary.h"
#include "db/DBHelper.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "platform/Exception.h"
#include "widgets/QueryModel.h"

#include <QRegularExpression>

namespace {
// Capture 2 is the single table name, which may carry a schema prefix and quote characters. After
// it, only a where, order by or limit tail and an optional semicolon may follow. For example,
// "select id, name from main.users where id > 3;" captures "main.users".
const QRegularExpression kSingleTable(
    QStringLiteral("^\\s*select\\s+(.+?)\\s+from\\s+([^\\s,()]+)\\s*(?:(?:where|order\\s+by|limit)\\b.*)?;?\\s*$"),
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
// A statement that matches the single-table pattern but contains any of these words is still
// refused.
const QRegularExpression kNotSingle(QStringLiteral("\\b(join|union|group\\s+by|distinct|having)\\b"),
    QRegularExpression::CaseInsensitiveOption);

QString Unquoted(QString name)
{
    static const QString quotes = QStringLiteral("[]`\"");
    // Strips every bracket, backtick and double quote, so "[dbo].[Orders]" becomes "dbo.Orders".
    name.removeIf([](QChar c) { return quotes.contains(c); });
    return name;
}
} // namespace

void TResultEditor::SetDatabase(TDBConnection* connection, TDBDictionary* dictionary)
{
    FConnection = connection;
    FDictionary = dictionary;
}

QString TResultEditor::SingleTable(const QString& statement)
{
    const auto match = kSingleTable.match(statement);
    if (!match.hasMatch() || kNotSingle.match(statement).hasMatch())
        return {};
    return Unquoted(match.captured(2));
}

// All four fields are cleared first, so a statement that is not a single-table read, or a missing
// dictionary, leaves nothing editable.
void TResultEditor::LookUpKeys(const QString& statement)
{
    FSchema.clear();
    FTable.clear();
    FKey.clear();
    FKeys.clear();
    const QString table = SingleTable(statement);
    if (table.isEmpty() || !FDictionary)
        return;
    // The split is made at the last dot: "main.users" gives schema "main" and table "users", and
    // "users" alone gives an empty schema.
    const qsizetype dot = table.lastIndexOf(u'.');
    FSchema = dot < 0 ? QString() : table.left(dot);
    FTable = table.mid(dot + 1);
    FKeys = FDictionary->GetKeyColumns(FSchema, FTable);
}

bool TResultEditor::Prepare(const QStringList& columns)
{
    FKey.clear();
    // Keys are tried in the dictionary's order, and the first one found is kept. FKey takes the
    // column's own spelling, so that Post's exact indexOf finds it: keys {"ID"} and columns
    // {"id","name"} give "id".
    for (const QString& key : FKeys)
        for (const QString& column : columns)
            if (FKey.isEmpty() && column.compare(key, Qt::CaseInsensitive) == 0)
                FKey = column;
    return Editable();
}

bool TResultEditor::Prepare(const QString& statement, const QStringList& columns)
{
    LookUpKeys(statement);
    return Prepare(columns);
}

void TResultEditor::Post(const TQueryModel& model, int row, int column, const QVariant& value)
{
    if (!Editable())
        throw TException(QStringLiteral("This result can not be edited: it is not read from one table with a key"));
    const TDBHelper& helper = FDictionary->Helper();
    const int keyColumn = int(model.ColumnNames().indexOf(FKey));
    const QVariant& key = model.Cell(row, keyColumn);
    const QString columnName = model.ColumnNames()[column];
    TDBQuery query(FConnection);
    // When the row's key cell is null, the where clause tests "is null" and binds no key
    // parameter. Both values are bound as text.
    query.SetSQL(QStringLiteral("update ") + helper.GetQualifiedName(FSchema, FTable) + QStringLiteral(" set ")
        + helper.QuoteName(columnName) + QStringLiteral(" = :fq_value where ") + helper.QuoteName(FKey)
        + (key.isNull() ? QStringLiteral(" is null") : QStringLiteral(" = :fq_key")));
    query.ParamByName(QStringLiteral("fq_value")).SetText(value.toString());
    if (!key.isNull())
        query.ParamByName(QStringLiteral("fq_key")).SetText(key.toString());
    // If Execute throws, the transaction is rolled back and the exception is rethrown unchanged.
    FConnection->StartTransaction();
    try {
        query.Execute();
    } catch (...) {
        FConnection->Rollback();
        throw;
    }
    const qint64 changed = query.RowsAffected();
    // A count of zero (the row has gone) or more than one (the key value is not unique) undoes the
    // update. Row numbers in the message are one-based.
    if (changed != 1) {
        FConnection->Rollback();
        throw TException(QStringLiteral("The edit of column \"") + columnName + QStringLiteral("\" in row ")
            + QString::number(row + 1) + QStringLiteral(" would change ") + QString::number(changed)
            + QStringLiteral(" rows of table \"") + FTable + QStringLiteral("\"; it was undone"));
    }
    FConnection->Commit();
}
