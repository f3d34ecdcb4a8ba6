// Moving the rows of one item from its reader to its writer.
#include "convert/GridDataConverter.h"

#include "convert/BadFileCreator.h"
#include "convert/ConvertItem.h"
#include "convert/DataReader.h"
#include "convert/DataWriter.h"
#include "convert/RunContext.h"
#include "log/Log.h"
#include "platform/Exception.h"
#include "platform/LineBreak.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

TLogger& Log()
{
    return TLog::GlobalLogger();
}

} // namespace

void TGridDataConverter::Init()
{
    FDataReader = nullptr;
    FDataWriter = nullptr;
    FBadFileCreator = nullptr;
    if (!Item)
        throw TException(QStringLiteral("The conversion has no item to run."));
    Log().Debug(QStringLiteral("TGridDataConverter.Init ConvertItem.Prepare"));
    Item->Prepare();
    Log().Debug(QStringLiteral("TGridDataConverter.Init DataReader"));
    FDataReader = Item->DataReader();
    Log().Debug(QStringLiteral("TGridDataConverter.Init DataWriter"));
    FDataWriter = Item->DataWriter();
    FDataWriter->SetReplaceUnmappable(Item->ReplaceUnmappable());
    FDataWriter->SetRoundTime(Item->RoundTime());
    FDataWriter->SetNullAsZero(Item->NullAsZero());
    FDataWriter->SetNegativeInParentheses(Item->NegativeInParentheses());
    FDataWriter->SetRoundNumbers(Item->RoundsNumbers());
    FDataWriter->SetLargeFiles(Item->LargeFiles());
    FDataWriter->SetRepair(Item->Repair());
    FDataWriter->SetForeignTags(Item->ForeignTags());
    FDataWriter->SetVerifyValues(Item->VerifyValues());
    FDataWriter->SetVerifyAfterWrite(Item->VerifyAfterWrite());
    Log().Debug(QStringLiteral("TGridDataConverter.Init BadFileCreator"));
    TBadFileCreator& badFileCreator = Item->BadFileCreator();
    ErrorsToAllow = Item->ErrorsToAllow();
    Status().SourceDescription = FDataReader->SourceDescription();
    Status().DestDescription = FDataWriter->Describe();
    Log().Debug(QStringLiteral("TGridDataConverter.Init DataReader.Open"));
    FDataReader->Open();
    Log().Debug(QStringLiteral("TGridDataConverter.Init ConvertItem.DoAfterDataReaderOpen"));
    Item->DoAfterDataReaderOpen();
    // Only now does the bad-record file belong to this item; before, Done must leave it alone.
    FBadFileCreator = &badFileCreator;
    Log().Debug(QStringLiteral("TGridDataConverter.Init BadFileCreator.StartCreate"));
    FBadFileCreator->StartCreate();
    ColumnCount = FDataReader->ColumnCount();
}

void TGridDataConverter::StartConvert()
{
    TIterativeConverter::StartConvert();
    try {
        // The target is emptied (Replace) only here, after the reader is open: a source that
        // cannot be read leaves the target as it was.
        Item->StartWriter();
        FUncommitted.Start(ColumnCount);
        FHoldRows = FDataWriter->HoldsRowsUntilCommit();
        FCommits = FDataWriter->CommitCount();
        FByBytes.assign(std::size_t(std::max(ColumnCount, 0)), 0);
        bool anyByBytes = false;
        for (int i = 0; i < ColumnCount; ++i) {
            FByBytes[std::size_t(i)] = FDataWriter->TakesValueBytes(i) ? 1 : 0;
            anyByBytes = anyByBytes || FByBytes[std::size_t(i)];
        }
        if (!anyByBytes)
            FByBytes.clear();
        Log().Debug(QStringLiteral("TGridDataConverter.StartConvert DataReader.GotoIndex"));
        FDataReader->GotoIndex(1);
        Log().Debug(QStringLiteral("TGridDataConverter.StartConvert Done"));
    } catch (const std::exception& error) {
        const QString message = MessageOf(error);
        ReportRecordError(message);
        throw TException(message);
    }
}

bool TGridDataConverter::IsReplace() const
{
    const auto* writer = dynamic_cast<const TDBWriter*>(FDataWriter);
    return writer && writer->GetLoadType().trimmed().compare(QLatin1String("replace"), Qt::CaseInsensitive) == 0;
}

void TGridDataConverter::EndConvert()
{
    if (IsStopped() && AbandonReplace())
        return;
    // The rows waiting for their batch go now: those the target refuses count before the check below.
    EndStep([this] { FDataWriter->FlushRows(); });
    MoveRefusedToBadFile();
    NoteCommit();
    // More failing rows than the session allows fail a Replace: it keeps the old table rather than
    // swapping in one that lost rows. (Other load types keep the rows stored before the stop.)
    if (ErrorsToAllow >= 0 && Status().ErrorCount > ErrorsToAllow && IsReplace())
        throw TException(QStringLiteral("%1 rows failed, more than the session allows (ErrorsToAllow=%2); the item "
                                        "stopped at the row that went past it")
                             .arg(Status().ErrorCount)
                             .arg(ErrorsToAllow));
    // The rows refused by name fail with their own message; the others that could not be committed
    // are not converted: the item fails.
    EndStep([this] { Item->EndWriter(); });
    Log().Debug(QStringLiteral("TGridDataConverter.EndConvert Done"));
    // Everything written is committed now, but for the rows the last batch refused.
    MoveRefusedToBadFile();
    FUncommitted.Clear();
    // The writer knows which values lost characters; the item's summary names them.
    Status().Substituted = FDataWriter->SubstitutedValues();
    Status().SubstitutedPlaces = FDataWriter->SubstitutedPlaces();
    Status().Rounded = FDataWriter->RoundedValues();
    Status().RoundedPlaces = FDataWriter->RoundedPlaces();
    // Rounded values are changed values too: the run's exit code says so.
    if (RunContext)
        RunContext->SubstitutedValues += Status().Substituted + Status().Rounded;
    Status().Verified = Item->Verified();
    if (Status().ErrorCount > 0 && IsReplace())
        Log().Log(TLogLevel::Warn, QStringLiteral("The new table lacks %1 row(s) of the source that failed (the session allows %2); "
                                  "the table's old rows are gone")
                       .arg(Status().ErrorCount)
                       .arg(ErrorsToAllow));
    if (FBadFileCreator->Written())
        ReportRecordError(QStringLiteral("The rows that failed are in the bad-record file ") + FBadFileCreator->FileName() + u'.');
    TIterativeConverter::EndConvert();
}

void TGridDataConverter::EndStep(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& error) {
        MoveRefusedToBadFile();
        const QString message = MessageOf(error);
        ReportRecordError(message);
        throw TException(message);
    }
}

bool TGridDataConverter::AbandonReplace()
{
    std::optional<qint64> kept;
    try {
        kept = Item->AbandonWriter();
    } catch (const std::exception& error) {
        const QString message = MessageOf(error);
        ReportRecordError(message);
        throw TException(message);
    }
    if (!kept)
        return false;
    // Nothing of the stopped item is in the table: its rows, committed or not, are not converted
    // (the rows of the bad-record file stay failed).
    FUncommitted.Clear();
    Status().NotConverted += Status().Processed;
    Status().Processed = 0;
    Status().Kept = *kept < 0 ? QStringLiteral("Stopped: the old table was kept")
                              : QStringLiteral("Stopped: the old table was kept (%1 rows)").arg(*kept);
    if (FBadFileCreator->Written())
        ReportRecordError(QStringLiteral("Please see the Bad File: ") + FBadFileCreator->FileName() + u'.');
    TIterativeConverter::EndConvert();
    return true;
}

void TGridDataConverter::Done(bool failed)
{
    if (failed && Item && Item->AbortWriter() && Status().Processed > FUncommitted.Size()) {
        // A Replace that failed keeps the old table: the rows it committed beside it are gone.
        const int dropped = Status().Processed - FUncommitted.Size();
        Status().NotConverted += dropped;
        Status().Processed -= dropped;
        Log().Error(QStringLiteral("%1 rows are not converted: the table keeps its old rows").arg(dropped));
    }
    // Rows written since the last commit are gone with the failed item.
    if (failed && !FUncommitted.Empty() && FBadFileCreator)
        MoveUncommittedToBadFile(QStringLiteral("Not stored: undone when the item failed: ") + FailureText);
    if (FBadFileCreator) {
        if (failed && FBadFileCreator->Written())
            ReportRecordError(QStringLiteral("The rows that failed are in the bad-record file ") + FBadFileCreator->FileName() + u'.');
        FBadFileCreator->Finish();
    }
    if (FDataReader)
        FDataReader->Close();
    LogCounts();
}

void TGridDataConverter::LogCounts()
{
    const TConvertStatus& status = Status();
    if (status.RowsRead == 0 && status.ErrorCount == 0)
        return;
    QString line = QStringLiteral("Rows read: %1, converted: %2, failed (in the bad-record file): %3")
                       .arg(status.RowsRead)
                       .arg(status.Processed)
                       .arg(status.ErrorCount);
    if (status.NotConverted > 0)
        line += QStringLiteral(", not converted: %1").arg(status.NotConverted);
    if (status.TotalRows > status.RowsRead && (IsStopped() || !FailureText.isEmpty()))
        line += (FTotalEstimated ? QStringLiteral(", not reached: about %1") : QStringLiteral(", not reached: %1"))
                    .arg(status.TotalRows - status.RowsRead);
    Log().Info(line);
    // Through the outputers to the run's log; the item's latest notice stays what it was.
    const QString notice = std::exchange(Status().Message, line);
    Status().FireMessage();
    Status().Message = notice;
}

bool TGridDataConverter::NoteCommit()
{
    const int commits = FDataWriter->CommitCount();
    if (commits == FCommits)
        return false;
    // The commit came with this row: every row before those still in flight is stored.
    FCommits = commits;
    FUncommitted.KeepLast(FDataWriter->RowsInFlight());
    return true;
}

void TGridDataConverter::KeepUncommitted()
{
    if (!FHoldRows)
        return;
    FUncommitted.EndRow();
    // A batch that went with this row may have refused some of its rows.
    MoveRefusedToBadFile();
    NoteCommit();
}

void TGridDataConverter::MoveRefusedToBadFile()
{
    const std::vector<TRefusedRow> refused = FDataWriter->TakeRefusedRows();
    if (refused.empty())
        return;
    std::vector<int> positions;
    for (const TRefusedRow& row : refused) {
        if (row.Position < 0 || row.Position >= FUncommitted.Size())
            continue;
        positions.push_back(row.Position);
        if (FBadFileCreator->WriteRecord(FUncommitted.Row(row.Position), QStringLiteral("Write: ") + row.Message))
            ++Status().ErrorCount;
        else
            ++Status().NotConverted;
        --Status().Processed;
        ReportError(QStringLiteral("Write Data Error"), TException(row.Message));
    }
    std::sort(positions.begin(), positions.end());
    FUncommitted.RemoveRows(positions);
}

void TGridDataConverter::MoveUncommittedToBadFile(const QString& reason)
{
    const int count = FUncommitted.Size();
    for (int row = 0; row < count; ++row) {
        if (!FBadFileCreator->WriteRecord(FUncommitted.Row(row), reason))
            ++Status().NotConverted;
        else
            ++Status().ErrorCount;
    }
    FUncommitted.Clear();
    Status().Processed -= count;
    Log().Error(QStringLiteral("%1 rows written since the last commit were undone and are not converted").arg(count));
}

bool TGridDataConverter::HasNext()
{
    return FDataReader->HasNext();
}

void TGridDataConverter::Next()
{
    FDataReader->Next();
}

bool TGridDataConverter::IsCountUnknown()
{
    return FDataReader->IsCountUnknown();
}

int TGridDataConverter::RecNo()
{
    return FDataReader ? FDataReader->RecNo() : 0;
}

void TGridDataConverter::CalcTotalRows()
{
    Status().TotalRows = FDataReader->RecordCount();
    FTotalEstimated = FDataReader->IsCountUnknown() && Status().TotalRows >= 0;
    Log().Debug(QStringLiteral("CalcTotalRows: %1").arg(Status().TotalRows));
}

void TGridDataConverter::ConvertOneRecord()
{
    if (++Status().RowsRead > Status().TotalRows && FTotalEstimated)
        Status().TotalRows = Status().RowsRead;
    // Values kept of a row that failed before it was written are not kept.
    FUncommitted.DropPartialRow();
    // A damaged record of the source fails as itself; the rows after it are read on.
    if (const QString fault = FDataReader->RowFault(); !fault.isEmpty()) {
        ReadError(TException(fault));
        return;
    }
    FDataWriter->BeginRecord();
    const bool anyByBytes = !FByBytes.empty();
    for (int i = 0; i < ColumnCount; ++i) {
        // The common kinds go from the reader's bytes to the writer's record with no text made;
        // any value either side does not take so goes the text's way below.
        if (anyByBytes && FByBytes[std::size_t(i)]) {
            QByteArrayView bytes;
            bool read = false;
            try {
                read = FDataReader->FilteredBytes(i, bytes);
            } catch (const std::exception&) {
                read = false; // FilteredValue below fails the same way, and says so
            }
            if (read && FDataWriter->SetValueBytes(i, bytes)) {
                if (FHoldRows)
                    FUncommitted.AddUtf8(bytes);
                continue;
            }
        }
        // The value stays where the reader keeps it: no copy is made.
        const QString* value = nullptr;
        try {
            value = &FDataReader->FilteredValue(i);
        } catch (const std::exception& error) {
            Log().Debug(QStringLiteral("TGridDataConverter.ConvertOneRecord DataReader.FilteredValue(%1)").arg(i));
            ReadError(error);
            return;
        }
        if (FHoldRows)
            FUncommitted.Add(*value);
        try {
            FDataWriter->SetKeptValue(i, *value);
        } catch (const std::exception& error) {
            Log().Debug(QStringLiteral("TGridDataConverter.ConvertOneRecord DataWriter.SetKeptValue(%1)").arg(i));
            SetValueError(i, *value, error);
            return;
        }
    }
    try {
        FDataWriter->Write();
    } catch (const std::exception& error) {
        const int before = Status().ErrorCount;
        if (before < kDetailedWriteErrors)
            Log().Debug(QStringLiteral("TGridDataConverter.ConvertOneRecord DataWriter.Write ") + FDataReader->PositionText()
                + QStringLiteral(": ") + MessageOf(error));
        else if (before == kDetailedWriteErrors)
            Log().Debug(QStringLiteral("TGridDataConverter.ConvertOneRecord DataWriter.Write Error Count>20"));
        WriteError(error);
        MoveRefusedToBadFile();
        // The rows since the last commit are gone too: inserting on would store rows out of order
        // into a target that cannot take them. The item ends; Done moves those rows.
        if (FDataWriter->BatchUndone())
            throw TException(MessageOf(error));
        NoteCommit();
        return;
    }
    ++Status().Processed;
    KeepUncommitted();
}

void TGridDataConverter::ReadError(const std::exception& error)
{
    ++Status().ErrorCount;
    FBadFileCreator->WriteCurrentRecord(QStringLiteral("Read: ") + MessageOf(error));
    ReportError(QStringLiteral("Read Data Error, at: ") + FDataReader->PositionText(), error);
}

void TGridDataConverter::SetValueError(int column, const QString& value, const std::exception& error)
{
    ++Status().ErrorCount;
    FBadFileCreator->WriteCurrentRecord(
        QStringLiteral("Convert, column %1: ").arg(FDataReader->ColumnName(column)) + MessageOf(error));
    ReportError(QStringLiteral("Set Value Error, at ") + FDataReader->PositionText() + QStringLiteral(", Col: %1 [").arg(column)
            + FDataReader->ColumnName(column) + QStringLiteral("], Value: ") + LogValue(value),
        error);
}

void TGridDataConverter::WriteError(const std::exception& error)
{
    ++Status().ErrorCount;
    QString text = QStringLiteral("Write Data Error, at: ") + FDataReader->PositionText() + kCrLf;
    for (int i = 0; i < ColumnCount; ++i) {
        QString value;
        try {
            value = FDataReader->Value(i).trimmed();
        } catch (const std::exception& inner) {
            value = QStringLiteral("<") + MessageOf(inner) + u'>';
        }
        text += QStringLiteral("Col: %1  Value: ").arg(i) + LogValue(value) + QStringLiteral("  Length: %1").arg(value.size()) + kCrLf;
    }
    FBadFileCreator->WriteCurrentRecord(QStringLiteral("Write: ") + MessageOf(error));
    ReportError(text, error);
}
