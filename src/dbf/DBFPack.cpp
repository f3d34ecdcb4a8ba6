#include "dbf/DBFPack.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFFile.h"
#include "dbf/DBFMemo.h"
#include "dbf/DBFTable.h"
#include "log/Log.h"
#include "platform/Exception.h"

#include <array>

namespace {

constexpr char kEndOfFile = 0x1A;

// Removes a file left behind by a failed step; a failure to remove it must not hide the step's.
void RemoveQuietly(const QString& fileName)
{
    try {
        TDBFFile::DeleteFile(fileName);
    } catch (const TException& error) {
        TLog::GlobalLogger().Error(error.Message());
    }
}

// Puts the packed pair in place of the old one. A failure of any step puts the old memo back,
// so the table never points into the other pair's memo file.
void SwapPackedFiles(const QString& tableTemp, const QString& table, const QString& memoTemp, const QString& memo)
{
    if (memoTemp.isEmpty()) {
        TDBFFile::Rename(tableTemp, table);
        return;
    }
    const QString memoOld = memo + QStringLiteral(".old");
    TDBFFile::Rename(memo, memoOld);
    try {
        TDBFFile::Rename(memoTemp, memo);
        TDBFFile::Rename(tableTemp, table);
    } catch (const TException&) {
        TDBFFile::Rename(memoOld, memo);
        throw;
    }
    RemoveQuietly(memoOld);
}

} // namespace

void TDBFPack::Zap()
{
    TDBFDBase& table = FTable;
    table.CheckActive();
    WriteLE32(table.FHeader.data() + 4, 0);
    table.WriteHeader();
    table.FStream->Truncate(table.DataOffset());
    const char endOfFile = kEndOfFile;
    table.FStream->WriteAt(table.DataOffset(), &endOfFile, 1);
    if (table.FMemo)
        table.FMemo->ZapMemo();
    table.FUndoLog.Clear();
    table.ForgetMemoValues();
    table.FCurrentRecNo = -1;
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
        for (int i = 0; packedMemo && i < table.GetFieldCount(); ++i) {
            if (!table.GetFieldTypeIsMemo(table.FFieldInfo[std::size_t(i)].Type) || table.GetFieldNull(i))
                continue;
            std::uint32_t block = 0;
            std::int64_t length = -1;
            table.MemoReference(i, block, length);
            QByteArray bytes;
            table.FMemo->Read(bytes, block, length);
            if (bytes.isEmpty() && !packedMemo->EmptyValueHasBlock())
                table.SetMemoBlockRef(i, 0, -1);
            else
                table.SetMemoBlockRef(i, packedMemo->Write(bytes), bytes.size());
        }
        target.WriteAt(
            dataOffset + std::int64_t(written) * recordLength, table.FCurrentRecordBuffer.data(), recordLength);
        ++written;
    }
    const char endOfFile = kEndOfFile;
    target.WriteAt(dataOffset + std::int64_t(written) * recordLength, &endOfFile, 1);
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
        removeTemps();
        table.Open();
        throw;
    }
    table.Open();
}
