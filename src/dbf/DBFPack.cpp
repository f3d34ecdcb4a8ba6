#include "dbf/DBFPack.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFFile.h"
#include "dbf/DBFMemo.h"
#include "dbf/DBFSyncGroup.h"
#include "dbf/DBFTable.h"
#include "log/Log.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <utility>

namespace {

// Removes a file left behind by a failed step; a failure to remove it must not hide the step's.
void RemoveQuietly(const QString& fileName)
{
    try {
        TDBFFile::DeleteFile(fileName);
    } catch (const TException& error) {
        TLog::GlobalLogger().Error(error.Message());
    }
}

constexpr char kMarkerEnd[] = "end\n";

QString MarkerOf(const QString& tableFile)
{
    return tableFile + QStringLiteral(".packing");
}

QString FileNameOf(const QString& path)
{
    return QFileInfo(path).fileName();
}

// The intent of a swap: each temporary file and the file it replaces, by name in the table's
// folder, then an end line. Only a marker with its end line is acted on.
void WriteMarker(const QString& marker, const QList<std::pair<QString, QString>>& swaps)
{
    QByteArray text;
    for (const auto& [from, to] : swaps)
        text += FileNameOf(from).toUtf8() + '\t' + FileNameOf(to).toUtf8() + '\n';
    text += kMarkerEnd;
    TDBFFile file(marker);
    file.Create(false);
    file.WriteAt(0, text.constData(), text.size());
    file.Sync();
    file.Close();
    TDBFFile::SyncFolderOf(marker);
}

// The swaps of a complete marker; empty when it is absent or was cut short.
QList<std::pair<QString, QString>> ReadMarker(const QString& marker)
{
    QFile file(marker);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    if (!text.endsWith(kMarkerEnd))
        return {};
    const QDir folder = QFileInfo(marker).absoluteDir();
    QList<std::pair<QString, QString>> swaps;
    for (const QByteArray& line : text.chopped(int(sizeof kMarkerEnd) - 1).split('\n')) {
        const QList<QByteArray> names = line.split('\t');
        if (names.size() == 2)
            swaps.append({folder.filePath(QString::fromUtf8(names[0])), folder.filePath(QString::fromUtf8(names[1]))});
    }
    return swaps;
}

// Renames every temporary file still there over the file it replaces, then drops the marker:
// done again after an interruption, it finishes what is left.
void CompleteSwaps(const QString& marker, const QList<std::pair<QString, QString>>& swaps)
{
    for (const auto& [from, to] : swaps) {
        if (TDBFFile::Exists(from))
            TDBFFile::Rename(from, to);
    }
    TDBFFile::SyncFolderOf(marker);
    TDBFFile::DeleteFile(marker);
}

// Puts the packed pair in place of the old one. Once the marker is complete the new pair counts:
// a failure or a crash after it is finished from the marker (here or at the next open); before
// it, the old pair stays and the temporary files go.
void SwapPackedFiles(const QString& tableTemp, const QString& table, const QString& memoTemp, const QString& memo)
{
    TDBFPack::SwapIn(tableTemp, table, memoTemp, memo);
}

} // namespace

void TDBFPack::SwapIn(const QString& tableTemp, const QString& table, const QString& memoTemp, const QString& memo)
{
    QList<std::pair<QString, QString>> swaps;
    // The memo first: a table is never paired with a memo file older than itself.
    if (!memoTemp.isEmpty())
        swaps.append({memoTemp, memo});
    swaps.append({tableTemp, table});
    const QString marker = MarkerOf(table);
    try {
        WriteMarker(marker, swaps);
    } catch (const TException&) {
        RemoveQuietly(marker);
        throw;
    }
    try {
        CompleteSwaps(marker, swaps);
    } catch (const TException& error) {
        // One more try; what is still left the next open finishes.
        try {
            CompleteSwaps(marker, swaps);
        } catch (const TException&) {
            throw TException::Wrap(
                QStringLiteral("The packed files of %1 replace the old ones when the table is opened next").arg(table),
                error.Message());
        }
    }
}

void TDBFPack::SwapInGrouped(const QString& tableTemp, const QString& table, const QString& memoTemp, const QString& memo)
{
    try {
        // The memo first, as under a marker.
        if (!memoTemp.isEmpty())
            TDBFFile::Rename(memoTemp, memo);
        TDBFFile::Rename(tableTemp, table);
    } catch (const TException& error) {
        // A memo renamed without its table would pair them wrongly until the group commits: the
        // marked swap finishes what is left (a file already in place is skipped).
        TLog::GlobalLogger().Debug(error.Message() + QStringLiteral(": the swap goes on under a marker"));
        SwapIn(tableTemp, table, memoTemp, memo);
    }
}

void TDBFPack::Zap()
{
    TDBFDBase& table = FTable;
    table.CheckActive();
    WriteLE32(table.FHeader.data() + 4, 0);
    table.WriteHeader();
    table.FStream->Truncate(table.DataOffset());
    table.FStream->WriteAt(table.DataOffset(), &kDBFEndOfFile, 1);
    if (table.FMemo)
        table.FMemo->ZapMemo();
    table.FUndoLog.Clear();
    // The emptying is not undone: a failure or rollback later goes back to the empty table.
    table.FUndoLog.ForgetCommitPoint();
    table.ForgetMemoValues();
    table.FCurrentRecNo = -1;
}

void TDBFPack::WriteEmptyCopy(const QString& tableFile, const QString& memoFile)
{
    TDBFDBase& table = FTable;
    table.CheckActive();
    table.FlushWrites();
    const int dataOffset = table.DataOffset();
    QByteArray head(dataOffset + 1, '\0');
    if (table.FStream->ReadAt(0, head.data(), dataOffset) != dataOffset)
        throw TException(QStringLiteral("Cannot read the header of %1").arg(table.FileName()));
    WriteLE32(reinterpret_cast<std::uint8_t*>(head.data()) + 4, 0);
    head[dataOffset] = kDBFEndOfFile;
    // The copy has no index of its own: one that kept the flag would be swapped in naming the
    // old rows' index until that is rebuilt.
    head[TDBFProductionIndex::kTableFlagsOffset] = char(
        quint8(head[TDBFProductionIndex::kTableFlagsOffset]) & ~TDBFProductionIndex::kIndexFlag);
    // Not synced here: the copy counts only once it is swapped in, and the swap puts it on the
    // disk first (the table object that writes it is told so).
    if (!memoFile.isEmpty()) {
        const std::unique_ptr<TDBFMemoFile> memo = table.GetMemoClass();
        memo->Create(memoFile, true, false);
        memo->Flush(); // a write that fails fails here, not unseen when the file closes
    }
    TDBFFile target(tableFile);
    target.Create(false);
    target.WriteAt(0, head.constData(), head.size());
}

bool TDBFPack::KeepEmpty(TEmptyFiles& files)
{
    TDBFDBase& table = FTable;
    table.CheckActive();
    table.FlushWrites();
    // A new table is its header and the end mark, its memo file a header block or a few.
    constexpr std::int64_t kMostMemo = 64 * 1024;
    TDBFFile& stream = *table.FStream;
    TDBFFile* memo = table.FMemo ? table.FMemo->File() : nullptr;
    if (table.GetRecordCount() != 0 || stream.Size() > table.DataOffset() + 1 || table.MemoFileMissing()
        || (table.FMemo && !memo) || (memo && memo->Size() > kMostMemo))
        return false;
    const auto read = [](TDBFFile& file, QByteArray& bytes) {
        bytes.resize(qsizetype(file.Size()));
        if (file.ReadAt(0, bytes.data(), bytes.size()) != bytes.size())
            throw TException(QStringLiteral("Cannot read file \"%1\": it is shorter than it was").arg(file.FileName()));
    };
    read(stream, files.Table);
    if (memo)
        read(*memo, files.Memo);
    return true;
}

void TDBFPack::PutBackEmpty(const QString& tableFile, const QString& memoFile, const TEmptyFiles& files)
{
    // The table first: once it counts no records, no record points into the memo file.
    const auto putBack = [](const QString& name, const QByteArray& bytes) {
        TDBFFile file(name);
        file.Open(false);
        file.WriteAt(0, bytes.constData(), bytes.size());
        file.Truncate(bytes.size());
        file.Close();
    };
    putBack(tableFile, files.Table);
    if (!memoFile.isEmpty())
        putBack(memoFile, files.Memo);
}

void TDBFPack::WritePackedFiles(const QString& tableTemp, const QString& memoTemp, bool packDbf)
{
    TDBFDBase& table = FTable;
    const int dataOffset = table.DataOffset();
    const int recordLength = table.RecordLength();
    TDBFFile target(tableTemp);
    target.Create(false);
    QByteArray head(dataOffset, '\0');
    table.FStream->ReadAt(0, head.data(), head.size());
    target.WriteAt(0, head.constData(), head.size());
    std::unique_ptr<TDBFMemoFile> packedMemo;
    if (!memoTemp.isEmpty()) {
        packedMemo = table.GetMemoClass();
        packedMemo->Create(memoTemp, true, false);
    }
    const int count = table.GetRecordCount();
    int written = 0;
    for (int recNo = 0; recNo < count; ++recNo) {
        table.FCurrentRecNo = recNo;
        if (!table.ReadRecord())
            break;
        if (packDbf && table.RecordDeleted())
            continue;
        for (int i = 0; packedMemo && i < table.FieldCount(); ++i) {
            if (!table.GetFieldTypeIsMemo(table.FFieldInfo[std::size_t(i)].Type))
                continue;
            // Every reference moves with its value into the packed memo file, also one the record
            // reads as NULL by its null bit (another program wrote the value and the bit): a block
            // number kept from the old file would point at whatever the packed file puts there.
            std::uint32_t block = 0;
            std::int64_t length = -1;
            if (!table.MemoReference(i, block, length))
                continue;
            QByteArray bytes;
            if (table.GetFieldNull(i)) {
                try {
                    table.FMemo->Read(bytes, block, length);
                } catch (const TException& error) {
                    // Nobody reads it: the record keeps no reference rather than a wrong one.
                    TLog::GlobalLogger().Log(TLogLevel::Warn,
                        QStringLiteral("Pack of %1: record %2, field %3 is NULL and its memo value cannot be read (%4); "
                                       "its reference is cleared")
                            .arg(table.FileName())
                            .arg(recNo + 1)
                            .arg(table.FFieldInfo[std::size_t(i)].Name, error.Message()));
                    table.SetMemoBlockRef(i, 0, -1);
                    continue;
                }
            } else {
                table.FMemo->Read(bytes, block, length);
            }
            if (bytes.isEmpty() && !packedMemo->EmptyValueHasBlock())
                table.SetMemoBlockRef(i, 0, -1);
            else
                table.SetMemoBlockRef(i, packedMemo->Write(bytes), bytes.size());
        }
        target.WriteAt(
            dataOffset + std::int64_t(written) * recordLength, table.FCurrentRecordBuffer.data(), recordLength);
        ++written;
    }
    target.WriteAt(dataOffset + std::int64_t(written) * recordLength, &kDBFEndOfFile, 1);
    std::array<std::uint8_t, 4> counter {};
    WriteLE32(counter.data(), static_cast<std::uint32_t>(written));
    target.WriteAt(4, counter.data(), 4);
    // On the disk before they replace the old pair.
    if (packedMemo)
        packedMemo->Sync();
    target.Sync();
}

void TDBFPack::Pack(bool packMemo, bool packDbf)
{
    TDBFDBase& table = FTable;
    table.CheckActive();
    table.FlushWrites();
    packMemo = packMemo && table.FMemo;
    if (!packMemo && !packDbf)
        return;
    const QString tableFile = table.FileName();
    const QString tableTemp = tableFile + QStringLiteral(".pack");
    const QString memoName = packMemo ? table.FMemo->FileName() : QString();
    const QString memoTemp = packMemo ? memoName + QStringLiteral(".pack") : QString();
    const auto removeTemps = [&] {
        RemoveQuietly(tableTemp);
        if (packMemo)
            RemoveQuietly(memoTemp);
    };
    try {
        WritePackedFiles(tableTemp, memoTemp, packDbf);
    } catch (const TException&) {
        removeTemps();
        table.FCurrentRecNo = -1;
        table.ForgetMemoValues();
        throw;
    }
    table.Close();
    try {
        SwapPackedFiles(tableTemp, tableFile, memoTemp, memoName);
    } catch (const TException&) {
        if (!TDBFFile::Exists(MarkerOf(tableFile)))
            removeTemps();
        table.Open();
        throw;
    }
    table.Open();
}

void TDBFPack::FinishInterruptedSwap(const QString& tableFile, const QString& memoFile)
{
    const QString marker = MarkerOf(tableFile);
    // A run that a crash ended before its sync group reached the disk: the old files are back, and
    // the swap's marker (of the copy the group did not keep) must not put the copy in again.
    if (TDBFSyncGroup::RollBackInterrupted(tableFile)) {
        if (TDBFFile::Exists(marker))
            RemoveQuietly(marker);
    }
    const QList<std::pair<QString, QString>> swaps = ReadMarker(marker);
    if (!swaps.isEmpty()) {
        TLog::GlobalLogger().Info(QStringLiteral("Finishing the interrupted pack of %1").arg(tableFile));
        CompleteSwaps(marker, swaps);
        return;
    }
    // No complete marker: the old pair stands; packed files left half-written go.
    for (const QString& leftover : {marker, tableFile + QStringLiteral(".pack"), memoFile + QStringLiteral(".pack")}) {
        if (TDBFFile::Exists(leftover))
            RemoveQuietly(leftover);
    }
}
