// The writes of an open table's records: append, edit and deletion flag, each noted in the undo
// log and in the searches through the production index's tags.
#include "dbf/DBFRecordWriter.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFFile.h"
#include "dbf/DBFMemoReference.h"
#include "dbf/DBFTable.h"
#include "platform/Exception.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstring>
#include <limits>

void TDBFRecordWriter::WriteRecord(int recNo, bool withEndOfFile, const char* before)
{
    FTable.FUniqueKeys.BeforeRecordWrite(recNo, FTable.FCurrentRecordBuffer.data(), before);
    FTable.FIndexReading.BeforeRecordWrite(recNo, FTable.FCurrentRecordBuffer.data(), before);
    FTable.FStream->WriteAt(FTable.RecordOffset(recNo), FTable.FCurrentRecordBuffer.data(),
        FTable.RecordLength() + (withEndOfFile ? 1 : 0));
}

void TDBFRecordWriter::SetDeleted(bool deleted)
{
    FTable.CheckWritable();
    if (FTable.FValueSums)
        FTable.FValueSums->Unusable = true;
    if (!FTable.ReadRecord())
        throw TException(QStringLiteral("No current record in %1").arg(FTable.FFileName));
    if (!FTable.FHasDeletedFlag)
        throw TException(QStringLiteral("The records of %1 have no deletion flag").arg(FTable.FFileName));
    FTable.FUndoLog.KeepCommitPoint();
    FTable.FUndoLog.Remember(trActionDelete);
    const char was = FTable.FCurrentRecordBuffer[0];
    FTable.FCurrentRecordBuffer[0] = deleted ? '*' : ' ';
    try {
        WriteRecord(FTable.FCurrentRecNo, false);
    } catch (const TException& error) {
        if (FTable.FUniqueKeys.TakeRefused()) {
            FTable.FCurrentRecordBuffer[0] = was;
            throw;
        }
        FailedWrite(error);
        throw;
    }
}

void TDBFRecordWriter::Insert(std::vector<TVirtualValue>& values)
{
    FTable.CheckActive();
    FTable.CheckWritable();
    if (!FTable.FSkippedFields.empty())
        throw TException(QStringLiteral("Records cannot be added to the table %1: its field \"%2\" cannot be written")
                             .arg(FTable.FFileName, FTable.FSkippedFields.front().Name));
    // Fields that are only read (Visual FoxPro's P) get no value of a new record either.
    for (const TDBFFieldInfo& info : FTable.FFieldInfo) {
        if (info.Facts && !info.Facts->Writable)
            throw TException(QStringLiteral("Records cannot be added to the table %1: its field \"%2\" (type %3) "
                                            "cannot be written")
                                 .arg(FTable.FFileName, info.Name, FTable.LetterText(info.Type)));
    }
    LockForAppend();
    const auto unlock = qScopeGuard([this] { FTable.UnlockUnlessInTransaction(); });
    try {
        // The unique keys choose how they are checked while the index file is still current.
        FTable.FUniqueKeys.Prepare();
        FTable.FProductionIndex.BeforeChange();
        Append(values);
    } catch (const TException& error) {
        // A refused key wrote nothing: the record it was to be is none.
        if (FTable.FUniqueKeys.TakeRefused()) {
            FTable.FCurrentRecNo = -1;
            throw;
        }
        FailedWrite(error);
        throw;
    }
}

void TDBFRecordWriter::Append(std::vector<TVirtualValue>& values)
{
    const int oldCount = FTable.GetRecordCount();
    int recNo = oldCount;
    // A count the file does not back (too large or negative) would put the record after a gap
    // of garbage or into the header: the record goes right after the last one there.
    const std::int64_t present
        = std::max<std::int64_t>(0, (FTable.FStream->Size() - FTable.DataOffset()) / FTable.RecordLength());
    if (recNo < 0 || recNo > present)
        recNo = static_cast<int>(std::min<std::int64_t>(present, std::numeric_limits<int>::max() - 1));
    FTable.FCurrentRecNo = recNo;
    if (FTable.FHasDeletedFlag)
        FTable.FCurrentRecordBuffer[0] = ' ';
    if (FTable.FNullMaskFieldIndex >= 0) {
        const TDBFFieldInfo& flags = FTable.FFieldInfo[std::size_t(FTable.FNullMaskFieldIndex)];
        std::memset(FTable.FieldData(FTable.FNullMaskFieldIndex), 0, static_cast<size_t>(flags.Length));
    }
    const int fieldCount = FTable.FieldCount();
    const int givenCount = static_cast<int>(std::min<std::size_t>(values.size(), std::size_t(fieldCount)));
    TVirtualValue* value = values.data();
    for (int i = 0; i < fieldCount; ++i) {
        const bool given = i < givenCount;
        if (FTable.IsNullFlagsField(i) && (!given || !FTable.VirtualContainsValue(value[i])))
            continue;
        if (given && value[i].ValueType == vkRecordBytes) {
            // Made for this field by the caller (TDBFDBase::TakesRecordBytes): a value, so its
            // null bit stays clear.
            char* const field = FTable.FieldData(i);
            const int length = FTable.FFieldInfo[std::size_t(i)].Length;
            // The common widths copied in place, without a call.
            if (length == 4)
                std::memcpy(field, value[i].RecordBytes, 4);
            else if (length == 8)
                std::memcpy(field, value[i].RecordBytes, 8);
            else
                std::memcpy(field, value[i].RecordBytes, std::size_t(length));
            continue;
        }
        if (given) {
            FTable.SetFieldValue(i, value[i], true);
            continue;
        }
        // A field without a value must not keep the bytes of the record written before.
        TVirtualValue noValue;
        FTable.SetFieldValue(i, noValue, true);
    }
    // Memo values are written by now; the record, then the header that counts it. Inside a
    // transaction the header is written at the commit, so the file never counts records of a
    // transaction that did not end.
    WriteRecord(recNo, true);
    WriteLE32(FTable.FHeader.data() + 4, static_cast<std::uint32_t>(recNo + 1));
    if (FTable.FUndoLog.Active()) {
        FTable.FUndoLog.SetHeaderPending();
    } else {
        try {
            FTable.WriteHeader();
        } catch (const TException&) {
            WriteLE32(FTable.FHeader.data() + 4, static_cast<std::uint32_t>(oldCount));
            throw;
        }
    }
    // Logged only once the record is there: undoing an insert that failed half-way would mark
    // the end-of-file byte (or the next record appended) as deleted.
    FTable.FUndoLog.Remember(trActionInsert);
    if (FTable.FValueSums)
        AddValueSums(recNo);
}

void TDBFRecordWriter::AddValueSums(int recNo)
{
    // The bytes as they go to the file; a memo field's value as the memo file got it.
    std::vector<std::uint64_t>& hashes = FTable.FValueHashes;
    hashes.resize(FTable.FFieldInfo.size());
    for (std::size_t i = 0; i < FTable.FFieldInfo.size(); ++i) {
        const TDBFFieldInfo& info = FTable.FFieldInfo[i];
        if (!FTable.GetFieldTypeIsMemo(info.Type)) {
            hashes[i] = DBFValueHash(FTable.FieldData(int(i)), info.Length);
            continue;
        }
        std::uint32_t block = 0;
        std::int64_t length = -1;
        if (!DBFReadMemoReference(FTable.FFacts->MemoReference, FTable.FieldData(int(i)), info.Length, block, length))
            hashes[i] = kDBFNoMemoValue;
    }
    FTable.FValueSums->AddRecord(recNo, hashes);
}

void TDBFRecordWriter::LockForAppend()
{
    TDBFFile& stream = *FTable.FStream;
    // A file held exclusively (exclusive connect mode, or a table just created) has no other writer.
    if (!stream.Exclusive() && !stream.HeaderLocked()) {
        stream.LockHeader(FTable.FHeaderSize);
        try {
            FTable.RefreshFromFile();
        } catch (const TException&) {
            stream.UnlockHeader();
            throw;
        }
        // What other writers appended until now belongs to the state a failure goes back to.
        FTable.FUndoLog.ForgetCommitPoint();
    }
    FTable.FUndoLog.KeepCommitPoint();
}

void TDBFRecordWriter::FailedWrite(const TException& error)
{
    FTable.FIndexReading.Spoil();
    if (FTable.WriteFailed())
        FTable.FUndoLog.HandleWriteFailure(error.Message());
}

void TDBFRecordWriter::Edit(std::vector<TVirtualValue>& values, const std::vector<bool>& keep)
{
    FTable.CheckActive();
    FTable.CheckWritable();
    if (!FTable.ReadRecord())
        throw TException(QStringLiteral("No current record in %1").arg(FTable.FFileName));
    if (FTable.FValueSums)
        FTable.FValueSums->Unusable = true;
    FTable.FUndoLog.KeepCommitPoint();
    FTable.FUndoLog.Remember(trActionEdit);
    // The searches through the tags note which keys the edit changes: the record as read spares
    // them reading it again.
    // A refused key puts the record back as it was, too.
    const bool keepBefore = FTable.FIndexReading.NotesWrites() || !FTable.FProductionIndex.Tags().empty();
    if (keepBefore)
        FRecordBeforeEdit.assign(
            FTable.FCurrentRecordBuffer.begin(), FTable.FCurrentRecordBuffer.begin() + FTable.RecordLength());
    const auto keepMemo = qScopeGuard([this] { FTable.FMayKeepMemo = false; });
    FTable.FMayKeepMemo = true;
    try {
        FTable.FUniqueKeys.Prepare();
        FTable.FProductionIndex.BeforeChange();
        const int count = std::min(FTable.FieldCount(), static_cast<int>(values.size()));
        for (int i = 0; i < count; ++i) {
            if (FTable.IsNullFlagsField(i) || (std::size_t(i) < keep.size() && keep[std::size_t(i)]))
                continue;
            FTable.SetFieldValue(i, values[std::size_t(i)], false);
        }
        WriteRecord(FTable.FCurrentRecNo, false, keepBefore ? FRecordBeforeEdit.data() : nullptr);
    } catch (const TException& error) {
        if (FTable.FUniqueKeys.TakeRefused()) {
            std::copy(FRecordBeforeEdit.begin(), FRecordBeforeEdit.end(), FTable.FCurrentRecordBuffer.begin());
            throw;
        }
        FailedWrite(error);
        throw;
    }
}
