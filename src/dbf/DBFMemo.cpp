/*
 * Stores memo values as whole blocks appended after the end of a memo file, for the dBase III base
 * layout and the Clipper, dBase IV, FoxPro and HiPerSix subclasses. Create builds the stream and
 * either writes a layout's initial header through CreateMemoFile or opens the file, after which
 * Open reads the block size and next free block. Write composes the block header, value, end mark
 * and padding in FBuffer, writes it at AppendBlock, then advances FNextBlock and hands the header
 * to NextBlockChanged. Each Read finds the value's length from its block header, from an end mark
 * or from the record's len. State and Restore snapshot and roll back the size and header.
 */
#include "dbf/DBFMemo.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFFile.h"
#include "dbf/DBFMemoReference.h"
#include "dbf/DBFTable.h"
#include "platform/Exception.h"
#include "platform/SystemCodePage.h"
#include "platform/TextConverter.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Stored little-endian, this gives the bytes FF FF 08 00 that start every dBase IV value; Read
// rejects a block without them.
constexpr std::uint32_t kDBaseIVBlockSign = 0x0008FFFF;
// A write buffer above 1 MiB is dropped after use, so one large value does not keep its memory for
// the rest of the run.
constexpr std::int64_t kReleaseBufferAbove = 1 << 20;

// First block after a 512-byte header (8 for 64-byte blocks, 1 for 512-byte blocks).
std::uint32_t BlocksOfHeader(int blockSize)
{
    // Rounds up: 64-byte blocks give (512+63)/64 = 8, 512-byte blocks give 1 and 1024-byte blocks
    // give 1.
    return static_cast<std::uint32_t>((512 + blockSize - 1) / blockSize);
}

} // namespace

TDBFMemoFile::TDBFMemoFile(TDBFDBase* parent)
    : FDBF(parent)
{
}

TDBFMemoFile::~TDBFMemoFile() = default;

// HeaderLength is virtual and is asked here rather than in the constructor, so the subclass's
// length applies. The stream keeps a pointer to FHeader, which lives as long as this object.
void TDBFMemoFile::Create(const QString& fileName, bool isNew, bool exclusive)
{
    FFileName = fileName;
    FFileStream = std::make_unique<TDBFFile>(fileName);
    FFileStream->SetHeaderLength(HeaderLength());
    FFileStream->SetHeaderSource(&FHeader);
    if (isNew) {
        FFileStream->Create(exclusive);
        CreateMemoFile();
    } else {
        FFileStream->Open(exclusive);
    }
}

// After Close, Refresh, State and Restore dereference a null stream; only SetBuffered, Flush, Sync
// and FileSize check for it.
void TDBFMemoFile::Close()
{
    if (FFileStream)
        FFileStream->Close();
    FFileStream.reset();
}

void TDBFMemoFile::SetBuffered(bool buffered)
{
    if (FFileStream)
        FFileStream->SetBuffered(buffered);
}

void TDBFMemoFile::Flush()
{
    if (FFileStream)
        FFileStream->Flush();
}

void TDBFMemoFile::Sync()
{
    if (FFileStream)
        FFileStream->Sync();
}

// AppendBlock goes by the file's size, so after this the next Write lands after another writer's
// values.
void TDBFMemoFile::Refresh()
{
    FFileStream->RefreshSize();
}

TDBFMemoFile::TState TDBFMemoFile::State() const
{
    return TState {FFileStream->Size(), FHeader, FNextBlock};
}

// Buffered writes are dropped first, and buffering is turned off so that the truncation and header
// write reach the file at once. The old buffering mode is then put back. A file shorter than the
// state is left as it is.
void TDBFMemoFile::Restore(const TState& state)
{
    FFileStream->DiscardBuffered();
    const bool buffered = FFileStream->Buffered();
    FFileStream->SetBuffered(false);
    FHeader = state.Header;
    FNextBlock = state.NextBlock;
    if (FFileStream->Size() > state.Size)
        FFileStream->Truncate(state.Size);
    WriteHeaderBytes();
    FFileStream->SetBuffered(buffered);
}

std::int64_t TDBFMemoFile::FileSize() const
{
    return FFileStream ? FFileStream->Size() : 0;
}

// The header is copied into a zero-filled region of fileLength bytes. The dBase IV header of 22
// bytes, for example, fills one whole 512-byte block.
void TDBFMemoFile::WriteInitialHeader(std::int64_t fileLength)
{
    QByteArray block(fileLength, '\0');
    std::memcpy(
        block.data(), FHeader.constData(), static_cast<size_t>(std::min<qsizetype>(FHeader.size(), fileLength)));
    FFileStream->WriteAt(0, block.constData(), fileLength);
}

// A negative result from ReadAt is reported as 0 bytes held.
void TDBFMemoFile::ReadHeader(int length)
{
    FHeader = QByteArray(length, '\0');
    const std::int64_t got = FFileStream->ReadAt(0, FHeader.data(), length);
    if (got < length)
        throw TException(QStringLiteral("The memo file %1 is shorter than its header: it holds %2 bytes, its header "
                                        "takes %3. Restore the memo file (with its table) from a backup, or remove "
                                        "the table and its memo and index files so the run creates them again.")
                             .arg(FFileName)
                             .arg(std::max<std::int64_t>(got, 0))
                             .arg(length));
}

// Always throws; ReadExact and AppendFromFile rely on it never returning.
void TDBFMemoFile::ReadError(std::int64_t got, std::int64_t wanted) const
{
    throw TException(QStringLiteral("DBT read error, %1 bytes instead of %2: the memo file \"%3\" ends before the value")
                         .arg(got)
                         .arg(wanted)
                         .arg(FFileName));
}

void TDBFMemoFile::ReadExact(std::int64_t offset, char* data, std::int64_t count) const
{
    const std::int64_t got = FFileStream->ReadAt(offset, data, count);
    if (got != count)
        ReadError(got, count);
}

// The check compares count with the file's size, not offset plus count, so it only keeps an absurd
// length from allocating. RefreshSize is asked only when the cached size is too small.
void TDBFMemoFile::AppendFromFile(QByteArray& blob, std::int64_t offset, std::int64_t count) const
{
    // Another program may have appended since the size was last asked.
    if (count > FFileStream->Size() && count > FFileStream->RefreshSize())
        ReadError(0, count);
    // The read goes after the bytes blob already holds, which are kept.
    const qsizetype old = blob.size();
    blob.resize(old + count);
    ReadExact(offset, blob.data() + old, count);
}

// dBase III: block 0 is the 512-byte header and the first value goes in block 1.
void TDBFMemoFile::CreateMemoFile()
{
    FBlockSize = 512;
    FNextBlock = 1;
    FHeader = QByteArray(4, '\0');
    StoreNextBlock();
    WriteInitialHeader(512);
}

// The dBase III header's only field read is the little-endian next block at offset 0; the block
// size is always 512.
void TDBFMemoFile::Open()
{
    ReadHeader(4);
    FBlockSize = 512;
    FNextBlock = ReadLE32(FHeader.constData());
}

void TDBFMemoFile::StoreNextBlock()
{
    WriteLE32(FHeader.data(), FNextBlock);
}

// The header is written before the file is cut to FirstDataBlock times FBlockSize; for FoxPro that
// is 8 × 64 = 512 bytes, the header alone.
void TDBFMemoFile::ZapMemo()
{
    FNextBlock = FirstDataBlock();
    StoreNextBlock();
    WriteHeaderBytes();
    FFileStream->Truncate(std::int64_t(FNextBlock) * FBlockSize);
}

// dBase III has no block header, so values start right at their block.
int TDBFMemoFile::BlockHeader(std::int64_t, char*) const
{
    return 0;
}

QByteArrayView TDBFMemoFile::EndMark() const
{
    return QByteArrayView("\x1A\x1A", 2);
}

void TDBFMemoFile::WriteHeaderBytes()
{
    FFileStream->WriteAt(0, FHeader.constData(), HeaderLength());
}

void TDBFMemoFile::NextBlockChanged()
{
    // Buffered, the header goes once per flush: after the values, before the records that
    // point at them (the table flushes its memo file first).
    if (FFileStream->Buffered())
        FFileStream->MarkHeaderChanged();
    else
        WriteHeaderBytes();
}

// Rounds the size up to a whole block: with 64-byte blocks a 600-byte file gives (600+63)/64 = 10.
// It is never below FirstDataBlock, so a short file cannot put a value inside the header.
std::uint32_t TDBFMemoFile::AppendBlock() const
{
    const std::int64_t endBlock = (FFileStream->Size() + FBlockSize - 1) / FBlockSize;
    return static_cast<std::uint32_t>(std::max<std::int64_t>(endBlock, FirstDataBlock()));
}

std::uint32_t TDBFMemoFile::Write(const QByteArray& value)
{
    const QByteArrayView endMark = EndMark();
    // The value would end at its first end mark, and a last byte equal to the mark's first would merge with it.
    if (!endMark.isEmpty() && (DBFFindMark(value, endMark) >= 0 || value.endsWith(endMark[0])))
        throw TException(QStringLiteral("The value cannot be stored in the memo file %1: it contains the end mark "
                                        "1A 1A or ends with 1A")
                             .arg(FFileName));
    // Example: dBase IV with 512-byte blocks and a 100-byte value gives used = 8+100+0+1 = 109,
    // one block, total 512. For dBase III it gives used = 0+100+2 = 102.
    char blockHeader[kMaxBlockHeader];
    const int headerLength = BlockHeader(value.size(), blockHeader);
    const std::uint32_t start = AppendBlock();
    const QByteArrayView padding = PaddingMark();
    const std::int64_t used = headerLength + value.size() + endMark.size() + padding.size();
    const std::int64_t blocks = std::max<std::int64_t>(1, (used + FBlockSize - 1) / FBlockSize);
    // Block numbers are 32-bit, so a value whose last block would pass UINT32_MAX is refused
    // before anything is written.
    if (std::int64_t(start) + blocks > std::int64_t(UINT32_MAX))
        throw TException(QStringLiteral("The memo file %1 is full").arg(FFileName));
    const std::int64_t total = blocks * FBlockSize;
    FBuffer.resize(total);
    char* out = FBuffer.data();
    std::memcpy(out, blockHeader, static_cast<size_t>(headerLength));
    out += headerLength;
    // An empty value or end mark may have no storage at all: memcpy must not see its null pointer.
    if (!value.isEmpty())
        std::memcpy(out, value.constData(), static_cast<size_t>(value.size()));
    out += value.size();
    if (!endMark.isEmpty())
        std::memcpy(out, endMark.constData(), static_cast<size_t>(endMark.size()));
    out += endMark.size();
    if (!padding.isEmpty())
        std::memcpy(out, padding.constData(), static_cast<size_t>(padding.size()));
    // The rest of the last block is zeroed, so no bytes from an earlier, longer value left in
    // FBuffer reach the file.
    std::memset(FBuffer.data() + used, 0, static_cast<size_t>(total - used));
    FFileStream->WriteAt(std::int64_t(start) * FBlockSize, FBuffer.constData(), total);
    if (total > kReleaseBufferAbove)
        FBuffer = QByteArray();
    // The header is rewritten only after the value is complete; a failed write leaves the
    // blocks unused, and the next value starts after them.
    FNextBlock = static_cast<std::uint32_t>(start + blocks);
    StoreNextBlock();
    NextBlockChanged();
    return start;
}

// The value is read block by block until the first 1A 1A. Each search starts one byte before the
// new block, so a 1A ending one block and a 1A starting the next are found as a pair. A short read
// with no mark found fails.
void TDBFMemoFile::Read(QByteArray& blob, std::uint32_t startIndex, std::int64_t)
{
    QByteArray data;
    std::int64_t offset = std::int64_t(startIndex) * FBlockSize;
    for (;;) {
        const qsizetype searchFrom = std::max<qsizetype>(0, data.size() - 1);
        const qsizetype old = data.size();
        data.resize(old + FBlockSize);
        const std::int64_t got = FFileStream->ReadAt(offset, data.data() + old, FBlockSize);
        data.resize(old + got);
        // A pair split across two blocks ends the value as well.
        const qsizetype end = DBFFindMark(data, QByteArrayView("\x1A\x1A", 2), searchFrom);
        if (end >= 0) {
            blob.append(data.constData(), end);
            return;
        }
        if (got < FBlockSize)
            ReadError(got, FBlockSize);
        offset += FBlockSize;
    }
}

// ---- Clipper

int TDBFClipperMemo::BlockHeader(std::int64_t valueLength, char* out) const
{
    // FF FF 80 00, then the little-endian length counting these 8 bytes.
    out[0] = char(0xFF);
    out[1] = char(0xFF);
    out[2] = char(0x80);
    out[3] = 0;
    WriteLE32(out + 4, static_cast<std::uint32_t>(valueLength + 8));
    return 8;
}

void TDBFClipperMemo::Read(QByteArray& blob, std::uint32_t startIndex, std::int64_t)
{
    const std::int64_t offset = std::int64_t(startIndex) * FBlockSize;
    QByteArray block(FBlockSize, '\0');
    const std::int64_t got = FFileStream->ReadAt(offset, block.data(), FBlockSize);
    if (got < FBlockSize)
        ReadError(got, FBlockSize);
    if (static_cast<unsigned char>(block[0]) != 0xFF && static_cast<unsigned char>(block[1]) != 0xFF)
        throw TException(QStringLiteral("Invalid DBT format"));
    // The stored length counts the 8-byte header: 108 gives a 100-byte value. A value of 600 bytes
    // in 512-byte blocks takes 504 bytes from the first block and 96 read straight after it.
    const std::int64_t length = std::int64_t(ReadLE32(block.constData() + 4)) - 8;
    if (length <= 0)
        return;
    const std::int64_t inFirst = std::min<std::int64_t>(length, FBlockSize - 8);
    blob.append(block.constData() + 8, inFirst);
    if (length > inFirst)
        AppendFromFile(blob, offset + FBlockSize, length - inFirst);
}

// ---- dBase IV family

void TDBFIVMemo::CreateMemoFile()
{
    // 512, the size the common readers assume; they do not read the header's block size.
    FBlockSize = 512;
    // The header holds the next block at 0, the table's name (at most 8 bytes, system ANSI code
    // page) at 8, and the block size at 20. It is padded to one whole block.
    FNextBlock = 1;
    FHeader = QByteArray(22, '\0');
    StoreNextBlock();
    // The table's name: a memo file written under a temporary name (a pack) carries it too.
    const QString baseName = QFileInfo(FDBF ? FDBF->FileName() : FFileName).completeBaseName();
    const QByteArray name = TTextConverter::ForCodePage(TSystemCodePage::Ansi()).Encode(baseName).left(8);
    std::memcpy(FHeader.data() + 8, name.constData(), static_cast<size_t>(name.size()));
    FHeader[16] = 0;
    FHeader[17] = 0;
    FHeader[18] = 2;
    FHeader[19] = 1;
    WriteLE16(FHeader.data() + 20, FBlockSize);
    WriteInitialHeader(FBlockSize);
}

void TDBFIVMemo::Open()
{
    ReadHeader(22);
    FNextBlock = ReadLE32(FHeader.constData());
    // Unlike dBase III, the block size comes from the header, so files with other block sizes read
    // correctly.
    FBlockSize = ReadLE16(FHeader.constData() + 20);
    if (FBlockSize == 0)
        FBlockSize = 512; // written by a program that left the block size out
}

int TDBFIVMemo::BlockHeader(std::int64_t valueLength, char* out) const
{
    WriteLE32(out, kDBaseIVBlockSign);
    WriteLE32(out + 4, static_cast<std::uint32_t>(valueLength + 8));
    return 8;
}

void TDBFIVMemo::Read(QByteArray& blob, std::uint32_t startIndex, std::int64_t)
{
    const std::int64_t offset = std::int64_t(startIndex) * FBlockSize;
    char header[8];
    ReadExact(offset, header, 8);
    const std::uint32_t sign = ReadLE32(header);
    if (sign != kDBaseIVBlockSign)
        throw TException(QStringLiteral("Wrong DBT BlockHeader Sign %1")
                             .arg(QString::number(sign, 16).rightJustified(8, QLatin1Char('0')).toUpper()));
    // The size counts the 8-byte header, so 108 means 100 bytes from offset+8. The 0x1F padding
    // after the value lies outside that count and is never read.
    const std::uint32_t size = ReadLE32(header + 4);
    if (size < 8)
        throw TException(QStringLiteral("Wrong DBT BlockHeader Size %1")
                             .arg(QString::number(size, 16).rightJustified(8, QLatin1Char('0')).toUpper()));
    AppendFromFile(blob, offset + 8, std::int64_t(size) - 8);
}

// ---- FoxPro family

void TDBFFoxProMemo::CreateMemoFile()
{
    // 64-byte blocks after a 512-byte header, so the first value starts at block 8 (8 × 64 = 512).
    // The next block is big-endian at 0 and the block size big-endian at 6.
    FBlockSize = 64;
    FNextBlock = 8;
    FHeader = QByteArray(512, '\0');
    StoreNextBlock();
    WriteBE16(FHeader.data() + 6, FBlockSize);
    WriteInitialHeader(512);
}

void TDBFFoxProMemo::Open()
{
    ReadHeader(512);
    FNextBlock = ReadBE32(FHeader.constData());
    FBlockSize = ReadBE16(FHeader.constData() + 6);
    if (FBlockSize == 0)
        FBlockSize = 64;
}

void TDBFFoxProMemo::StoreNextBlock()
{
    WriteBE32(FHeader.data(), FNextBlock);
}

std::uint32_t TDBFFoxProMemo::FirstDataBlock() const
{
    return BlocksOfHeader(FBlockSize);
}

int TDBFFoxProMemo::BlockHeader(std::int64_t valueLength, char* out) const
{
    WriteBE32(out, 1); // text block
    // Unlike dBase IV and Clipper, the length is the value's own, without the 8 header bytes.
    WriteBE32(out + 4, static_cast<std::uint32_t>(valueLength));
    return 8;
}

void TDBFFoxProMemo::Read(QByteArray& blob, std::uint32_t startIndex, std::int64_t)
{
    const std::int64_t offset = std::int64_t(startIndex) * FBlockSize;
    char header[8];
    ReadExact(offset, header, 8);
    // The length read is the value's own, so the value starts right after the 8-byte header.
    AppendFromFile(blob, offset + 8, ReadBE32(header + 4));
}

// ---- HiPerSix

void TDBFHiPerSixMemo::CreateMemoFile()
{
    // The header takes 16 bytes but the new file is 512 bytes long, so values start at block 8.
    // The block size is stored as 32 bits at 4; Open reads its low 16 bits.
    FBlockSize = 64;
    FNextBlock = 8;
    FHeader = QByteArray(16, '\0');
    StoreNextBlock();
    WriteLE32(FHeader.data() + 4, FBlockSize);
    std::memcpy(FHeader.data() + 8, "SIxMemo", 7);
    WriteInitialHeader(512);
}

void TDBFHiPerSixMemo::Open()
{
    ReadHeader(16);
    FNextBlock = ReadLE32(FHeader.constData());
    FBlockSize = ReadLE16(FHeader.constData() + 4);
    if (FBlockSize == 0)
        FBlockSize = 64;
}

std::uint32_t TDBFHiPerSixMemo::FirstDataBlock() const
{
    return BlocksOfHeader(FBlockSize);
}

// With no block header, zeros pad from the file's end to the block boundary and the value follows.
// Example with 64-byte blocks: size 600 gives start 10 and padding 40; a 100-byte value makes the
// file 740 bytes and the next block (740+63)/64 = 12.
std::uint32_t TDBFHiPerSixMemo::Write(const QByteArray& value)
{
    const std::int64_t size = FFileStream->Size();
    const std::int64_t start = AppendBlock();
    if (start + (value.size() + FBlockSize - 1) / FBlockSize > std::int64_t(UINT32_MAX))
        throw TException(QStringLiteral("The memo file %1 is full").arg(FFileName));
    const std::int64_t padding = start * FBlockSize - size;
    FBuffer.resize(padding + value.size());
    std::memset(FBuffer.data(), 0, static_cast<size_t>(padding));
    std::memcpy(FBuffer.data() + padding, value.constData(), static_cast<size_t>(value.size()));
    FFileStream->WriteAt(size, FBuffer.constData(), FBuffer.size());
    if (FBuffer.size() > kReleaseBufferAbove)
        FBuffer = QByteArray();
    // The file ends right after the value, not at a block boundary; only FNextBlock is rounded up.
    const std::int64_t newSize = start * FBlockSize + value.size();
    FNextBlock = static_cast<std::uint32_t>((newSize + FBlockSize - 1) / FBlockSize);
    StoreNextBlock();
    NextBlockChanged();
    return static_cast<std::uint32_t>(start);
}

// The length comes only from the record; a len of 0 or below appends nothing.
void TDBFHiPerSixMemo::Read(QByteArray& blob, std::uint32_t startIndex, std::int64_t len)
{
    if (len > 0)
        AppendFromFile(blob, std::int64_t(startIndex) * FBlockSize, len);
}
