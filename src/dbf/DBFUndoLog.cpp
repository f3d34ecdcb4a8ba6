#include "dbf/DBFUndoLog.h"

#include "dbf/DBFFile.h"
#include "dbf/DBFTable.h"
#include "platform/Exception.h"
#include "platform/LineBreak.h"

#include <QScopeGuard>

#include <algorithm>
#include <limits>

void TDBFUndoLog::Remember(TDBFTransactionAction action)
{
    if (!FActive)
        return;
    TDBFTransactionBuffer entry;
    entry.RecNo = FTable.FCurrentRecNo;
    entry.Action = action;
    if (action != trActionInsert)
        entry.Buffer = QByteArray(FTable.FCurrentRecordBuffer.data(), FTable.RecordLength());
    FEntries.push_back(std::move(entry));
}

void TDBFUndoLog::KeepCommitPoint()
{
    if (!FActive || FCommitPoint.Valid)
        return;
    FCommitPoint.Valid = true;
    FCommitPoint.TableSize = FTable.FStream->Size();
    FCommitPoint.Header = FTable.FHeader;
    FCommitPoint.Fields = FTable.FFields;
    FCommitPoint.HasMemo = FTable.FMemo != nullptr;
    if (FTable.FMemo)
        FCommitPoint.Memo = FTable.FMemo->State();
}

void TDBFUndoLog::HandleWriteFailure(const QString& message)
{
    FTable.ForgetMemoValues();
    if (FActive) {
        // The rest of the transaction cannot be trusted: the files go back to the last commit
        // now, and the commit reports it.
        if (FFailure.isEmpty())
            FFailure = message;
        RestoreCommitPoint();
    }
    FTable.ClearWriteFailures();
}

void TDBFUndoLog::RestoreCommitPoint()
{
    TDBFFile& stream = *FTable.FStream;
    TDBFMemoFile* memo = FTable.FMemo.get();
    FTable.ForgetMemoValues();
    FTable.FCurrentRecNo = -1;
    // Nothing buffered may reach the files any more (the table's flush would write the memo's).
    stream.DiscardBuffered();
    if (memo)
        memo->File()->DiscardBuffered();
    FTable.ClearWriteFailures();
    const bool buffered = stream.Buffered();
    stream.SetBuffered(false);
    const auto rebuffer = qScopeGuard([&stream, buffered] { stream.SetBuffered(buffered); });
    const std::vector<TDBFTransactionBuffer> log = std::move(FEntries);
    FEntries.clear();
    int committedCount = std::numeric_limits<int>::max();
    if (FCommitPoint.Valid) {
        // The header first: from here on it counts only committed records.
        FTable.FHeader = FCommitPoint.Header;
        FTable.FFields = FCommitPoint.Fields;
        FHeaderPending = false;
        FTable.WriteHeader();
        stream.WriteAt(FTable.FHeaderSize, FTable.FFields.constData(), FTable.FFields.size());
        committedCount = FTable.GetRecordCount();
    }
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
        if (it->Action == trActionInsert || it->RecNo >= committedCount)
            continue;
        const qsizetype length = it->Action == trActionEdit ? it->Buffer.size() : 1;
        stream.WriteAt(FTable.RecordOffset(it->RecNo), it->Buffer.constData(), length);
    }
    if (!FCommitPoint.Valid)
        return;
    if (stream.Size() > FCommitPoint.TableSize)
        stream.Truncate(FCommitPoint.TableSize);
    // The first record appended took the place of the end mark: it comes back, so no reader
    // meets a torn record after the last committed one.
    if (FCommitPoint.TableSize == FTable.RecordOffset(committedCount) + 1) {
        stream.WriteAt(FCommitPoint.TableSize - 1, &kDBFEndOfFile, 1);
    }
    if (memo && FCommitPoint.HasMemo)
        memo->Restore(FCommitPoint.Memo);
}

void TDBFUndoLog::Start()
{
    FTable.ClearWriteFailures(); // a failure before belongs to no commit of this transaction
    FEntries.clear();
    FCommitPoint = TCommitPoint();
    FFailure.clear();
    FActive = true;
}

void TDBFUndoLog::Reset()
{
    FEntries.clear();
    FActive = false;
    FCommitPoint = TCommitPoint();
    FFailure.clear();
}

void TDBFUndoLog::WritePendingHeader()
{
    if (FHeaderPending)
        FTable.WriteHeader();
    FHeaderPending = false;
}

void TDBFUndoLog::End()
{
    FHeaderPending = false;
    Reset();
    FTable.UnlockUnlessInTransaction();
}

void TDBFUndoLog::Commit()
{
    const auto end = qScopeGuard([this] { End(); });
    const QString undone = QStringLiteral("The changes of the transaction on %1 were undone").arg(FTable.FileName());
    // A collected write that failed on its way out for a read has lost what it held.
    if (FFailure.isEmpty() && FTable.WriteFailed())
        FFailure
            = FTable.FStream->WriteFailed() ? FTable.FStream->WriteFailure() : FTable.FMemo->File()->WriteFailure();
    if (!FFailure.isEmpty()) {
        const QString failure = FFailure;
        if (FTable.Active())
            RestoreCommitPoint(); // what the transaction wrote after the failure
        throw TException::Wrap(undone, failure);
    }
    if (!FTable.Active())
        return;
    try {
        WritePendingHeader();
        FTable.FlushWrites();
    } catch (const TException& error) {
        try {
            RestoreCommitPoint();
        } catch (const TException& restoreError) {
            throw TException::Wrap(QStringLiteral("The transaction on %1 failed and the files could not be put back "
                                                  "to the last commit")
                                       .arg(FTable.FileName()),
                error.Message() + kCrLf + restoreError.Message());
        }
        throw TException::Wrap(undone, error.Message());
    }
}

void TDBFUndoLog::Rollback()
{
    FTable.CheckActive();
    const auto end = qScopeGuard([this] { End(); });
    const int current = FTable.FCurrentRecNo;
    // A transaction that appended holds the header lock since its first append: no other writer
    // appended after the commit point, and the files go back to it exactly (sizes, end mark).
    const bool appended = std::any_of(
        FEntries.begin(), FEntries.end(), [](const TDBFTransactionBuffer& entry) { return entry.Action == trActionInsert; });
    if (appended && FCommitPoint.Valid) {
        RestoreCommitPoint();
        FFailure.clear();
        return;
    }
    WritePendingHeader();
    TDBFFile& stream = *FTable.FStream;
    for (auto it = FEntries.rbegin(); it != FEntries.rend(); ++it) {
        const std::int64_t offset = FTable.RecordOffset(it->RecNo);
        switch (it->Action) {
        case trActionInsert:
            if (FTable.HasDeletedFlag())
                stream.WriteAt(offset, "*", 1);
            break;
        case trActionEdit:
            stream.WriteAt(offset, it->Buffer.constData(), it->Buffer.size());
            break;
        case trActionDelete:
            // The flag goes back to what it was before (a space for a live record).
            stream.WriteAt(offset, it->Buffer.constData(), 1);
            break;
        default:
            throw TException(QStringLiteral("Unknown action %1").arg(int(it->Action)));
        }
    }
    FEntries.clear();
    FActive = false;
    FTable.ForgetMemoValues();
    FTable.FCurrentRecNo = current;
    if (current >= 0 && current < FTable.GetRecordCount())
        FTable.ReadRecord();
}
