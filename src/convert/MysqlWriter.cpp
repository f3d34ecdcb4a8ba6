// The MySQL kind's writer.
#include "convert/MysqlWriter.h"

#include "convert/SqlCreator.h"
#include "core/TableStruct.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "platform/Exception.h"

#include <QMap>

void TMysqlWriter::ChooseWriteMode()
{
    const QString loadType = GetLoadType().trimmed().toLower();
    if (FSqlCreator->HasBinaryLob())
        FWriteMode = QStringLiteral("one_by_one");
    else if (loadType == QLatin1String("append") || loadType == QLatin1String("replace"))
        FWriteMode = QStringLiteral("load_stream");
    else
        FWriteMode = QStringLiteral("one_by_one");
}

namespace {
// The column sets of the table's primary and unique keys, each in lower case and sorted.
QList<QStringList> UniqueKeys(TDBConnection* connection, const QString& table)
{
    TDBQuery query(connection);
    query.SetParamCheck(false);
    query.SetSQL(QStringLiteral("show index from ") + table + QStringLiteral(" where Non_unique = 0"));
    query.Open();
    QMap<QString, QStringList> keys;
    for (; !query.Eof(); query.Next())
        keys[query.AsText(2)] << query.AsText(4).toLower();
    query.Close();
    QList<QStringList> result;
    for (QStringList columns : std::as_const(keys)) {
        columns.sort();
        result << columns;
    }
    return result;
}
} // namespace

void TMysqlWriter::CheckUpsertKey()
{
    // The server updates a row only where a primary or unique key finds it; over other columns
    // every row would be appended, and the run would look like an upsert that worked.
    QStringList wanted;
    for (const QString& field : FTableStruct->UpdateKey.split(u',', Qt::SkipEmptyParts))
        wanted << field.trimmed().toLower();
    wanted.sort();
    const QString table = FSqlCreator->GetQualifiedTableName();
    if (UniqueKeys(FQuery->Connection(), table).contains(wanted))
        return;
    throw TException(QStringLiteral("Upsert into table %1 needs a primary or unique key of exactly the key fields (%2): "
                                    "the server finds the rows to update by it. Add one (alter table %1 add unique (%2)) "
                                    "or choose the fields of an existing key.")
                         .arg(table, FTableStruct->UpdateKey));
}

void TMysqlWriter::BeforePrepareTable()
{
    if (GetLoadType().trimmed().compare(QLatin1String("upsert"), Qt::CaseInsensitive) == 0)
        CheckUpsertKey();
    // The builder classifies the fields when it prepares; the binary-object flag needs that.
    FSqlCreator->PrepareStatements();
    FQuery->Connection()->ExecSQL(QStringLiteral(
        "set session sql_mode = concat_ws(',', @@session.sql_mode, 'STRICT_ALL_TABLES', 'NO_ENGINE_SUBSTITUTION')"));
}
