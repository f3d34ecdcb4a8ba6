// The DBF target's writer.
#include "convert/DBFWriter.h"

#include "convert/SqlCreator.h"
#include "core/TableStruct.h"
#include "db/DBHelper.h"
#include "dbaccess/DBQuery.h"
#include "log/Log.h"
#include "platform/Exception.h"

void TDBFWriter::ChooseWriteMode()
{
    // "Upsert" in any letter case and with surrounding spaces picks the update-then-insert mode;
    // every other load type writes prepared rows one by one.
    FWriteMode = GetLoadType().trimmed().toLower() == QLatin1String("upsert") ? QStringLiteral("simple_upsert")
                                                                               : QStringLiteral("one_by_one");
}

void TDBFWriter::AfterWork()
{
    // A BeforeWork that failed before it made an executor wrote nothing.
    const bool wrote = Executor() != nullptr;
    // Set before the base AfterWork runs; VerifyWritten answers nothing unless this work wrote.
    FWrote = wrote;
    // The check that follows may begin while the table's end (its index build) goes on.
    if (wrote && FVerifyAfterWrite && FTableStruct)
        FSqlCreator->Helper().WillVerify(
            FQuery->Connection(), FTableStruct->SchemaName, FTableStruct->TableName, FVerifyValues && FSumsStarted);
    TConnDBWriter::AfterWork();
    // The flush comes after the base AfterWork, so the table reaches the disk once, after the
    // item's last commit.
    if (wrote)
        FSqlCreator->Helper().FlushTable(FQuery->Connection(), FTableStruct->SchemaName, FTableStruct->TableName);
}

QString TDBFWriter::VerifyWritten()
{
    if (!FWrote || !FTableStruct)
        return {};
    // Both flags are cleared, so a second call returns empty and the next work starts its value
    // sums afresh.
    FWrote = false;
    const bool values = FVerifyValues && FSumsStarted;
    FSumsStarted = false;
    return FSqlCreator->Helper().VerifyTable(
        FQuery->Connection(), FTableStruct->SchemaName, FTableStruct->TableName, values);
}

void TDBFWriter::BeforePrepareTable()
{
    FSqlCreator->Helper().SetLargeFiles(FQuery->Connection(), FLargeFiles);
    FSqlCreator->Helper().SetForeignTags(FQuery->Connection(), FForeignTags);
    // The sums start once per work; a resumed work runs this again but keeps adding to the sums
    // already started.
    if (FVerifyValues && !FSumsStarted) {
        FSqlCreator->Helper().StartValueCheck(FQuery->Connection(), FTableStruct->SchemaName, FTableStruct->TableName);
        FSumsStarted = true;
    }
}

void TDBFWriter::BeforePrepare()
{
    // A Replace skips opening the existing table first.
    if (GetLoadType().trimmed().toLower() == QLatin1String("replace"))
        return;
    // Opening the table before writing is only tried: a failure is logged and preparation goes on.
    try {
        FQuery->Close();
        FQuery->SetParamCheck(false);
        FQuery->SetSQL(QStringLiteral("select * from ") + FSqlCreator->GetQualifiedTableName());
        FQuery->Execute();
        FQuery->Close();
    } catch (const TException& error) {
        // Closed here too, so the query is free for the writer's own statements after a failed
        // open.
        FQuery->Close();
        TLog::GlobalLogger().Error(QStringLiteral("Cannot open table %1 before writing to it: %2")
                                       .arg(FSqlCreator->GetQualifiedTableName(), error.Message()));
    }
}
