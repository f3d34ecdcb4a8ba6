// The MySQL kind's writer.
#include "convert/MysqlWriter.h"

#include "convert/SqlCreator.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"

void TMysqlWriter::ChooseWriteMode()
{
    const QString loadType = GetLoadType().trimmed().toLower();
    if (FSqlCreator->HasBinaryLob())
        FWriteMode = QStringLiteral("one_by_one");
    else if (loadType == QLatin1String("append") || loadType == QLatin1String("replace"))
        FWriteMode = QStringLiteral("values_array");
    else
        FWriteMode = QStringLiteral("one_by_one");
}

void TMysqlWriter::BeforePrepareTable()
{
    // The builder classifies the fields when it prepares; the binary-object flag needs that.
    FSqlCreator->PrepareStatements();
    FQuery->Connection()->ExecSQL(QStringLiteral(
        "set session sql_mode = concat_ws(',', @@session.sql_mode, 'STRICT_ALL_TABLES', 'NO_ENGINE_SUBSTITUTION')"));
}
