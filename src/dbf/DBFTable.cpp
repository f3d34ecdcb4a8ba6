/*
 * Creates, opens and reads DBF tables in the format described by the format's facts, and does the
 * table-level maintenance (drop, zap, pack, index tags). CreateTable builds the header and field
 * descriptors in memory and writes them as the new file. Prepare reads the header and descriptors
 * of an existing file, and Open builds on it by adding the memo file, the size limits and the
 * production index. Close flushes everything and releases both files. FHeader is shared by every
 * method and holds the record count at bytes 4–7, the data offset at 8–9 and the record length at
 * 10–11. The current record is chosen by FCurrentRecNo (-1 means none) and read by ReadRecord into
 * FCurrentRecordBuffer, whose fields the memo methods decode.
 */
#include "dbf/DBFTable.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFFieldDescriptors.h"
#include "dbf/DBFFile.h"
#include "dbf/DBFMemo.h"
#include "dbf/DBFMemoReference.h"
#include "dbf/DBFNtx.h"
#include "dbf/DBFPack.h"
#include "dbf/DBFSizePolicy.h"
#include "log/Log.h"
#include "platform/Exception.h"
#include "platform/SystemCodePage.h"
#include "platform/TextConverter.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The data offset and the record length are each stored in a 16-bit header field (WriteLE16), so
// neither can be larger than this.
constexpr int kMaxHeaderValue = 65535;

} // namespace

// Version 0x02 gets its own wording. Any other byte is printed as two hex digits, so a version
// byte of 5 reads "0x05".
QString DBFUnreadableVersionMessage(const QString& fileName, std::uint8_t version)
{
    if (version == 0x02)
        return QStringLiteral("The table %1 is a dBase II file (version byte 0x02), which cannot be read").arg(fileName);
    return QStringLiteral("The table %1 has the version byte 0x%2, which names no DBF format that can be read")
        .arg(fileName)
        .arg(version, 2, 16, QLatin1Char('0'));
}

// The facts pointer is taken from a shared facts table and is never owned. The header size starts
// at the format's, and no file is touched until CreateTable, Prepare or Open.
TDBFDBase::TDBFDBase(TDBFFormat format, const QString& database, const QString& tableName, TDBFCodePage codePage,
    TDBFConnectMode connectMode, TDBFIndexKind indexOnReading)
    : FFacts(&DBFFormatFacts(format))
    , FFileName(BuildFileName(database, tableName))
    , FHeaderSize(FFacts->HeaderSize)
    , FCodePage(codePage)
    , FConnectMode(connectMode)
    , FIndexOnReading(indexOnReading)
{
}

// Close can throw while it flushes. An exception leaving a destructor would terminate the process,
// so the failure is logged instead.
TDBFDBase::~TDBFDBase()
{
    try {
        Close();
    } catch (const TException& e) {
        TLog::GlobalLogger().Error(QStringLiteral("Closing %1: %2").arg(FFileName, e.Message()));
    }
}

// ---------------------------------------------------------------- field facts

bool TDBFDBase::IsFieldTypeIndexable(char letter) const
{
    // A letter with no facts counts as neither indexable nor memo, both here and in
    // GetFieldTypeIsMemo.
    const TDBFFieldFacts* facts = FieldFacts(letter);
    return facts && facts->Indexable;
}

bool TDBFDBase::GetFieldTypeIsMemo(char letter) const
{
    const TDBFFieldFacts* facts = FieldFacts(letter);
    return facts && facts->Memo;
}

QString TDBFDBase::LetterText(char letter) const
{
    // A zero letter gives empty text, so error messages never carry a NUL character.
    return letter == 0 ? QString() : QString(QChar::fromLatin1(letter));
}

void TDBFDBase::UnknownType(char letter) const
{
    throw TException(QStringLiteral("Unknown type %1").arg(LetterText(letter)));
}

// ---------------------------------------------------------------- creation

void TDBFDBase::BuildFieldDescriptor(unsigned char* descriptor, const TColumnInfo& column, int offset)
{
    // The shared builder fills the common descriptor bytes and returns the type letter.
    // CompleteDescriptor then lets a derived format add its own bytes, and the base version adds
    // none.
    CompleteDescriptor(descriptor, column, DBFBuildFieldDescriptor(*FFacts, descriptor, column, FFileName), offset);
}

void TDBFDBase::CompleteDescriptor(unsigned char*, const TColumnInfo&, char, int) { }

// Order matters here. The header and descriptors are built in memory and both 16-bit limits are
// checked before any file exists. Then the table file is created, then the memo file, then the
// header image, the code-page file and the index are written.
void TDBFDBase::CreateTable(const QString& database, const QString& tableName, const TTableMembers& members)
{
    // The object must be unused: a table that is defined or open would have its descriptors
    // overwritten.
    if (!FFields.isEmpty() || Active())
        throw TException(QStringLiteral("Assertion failed: the table %1 is already defined or open").arg(FFileName));
    FFileName = BuildFileName(database, tableName);
    FHeader.fill(0);
    FHeader[0] = FFacts->Version;
    const QDate today = QDate::currentDate();
    // The year is stored relative to the format's YearBase and kept to one byte.
    FHeader[1] = static_cast<std::uint8_t>((today.year() - FFacts->YearBase) & 0xFF);
    FHeader[2] = static_cast<std::uint8_t>(today.month());
    FHeader[3] = static_cast<std::uint8_t>(today.day());
    // The default is the system ANSI code page, named like any other: readers that find no byte
    // decode as ASCII and stop at the first accented letter.
    const int textCodePage = FCodePage != dpDefault ? DBFCodePageNumber(FCodePage) : TSystemCodePage::Ansi();
    FHeader[29] = DBFLanguageDriverOfCodePage(textCodePage);
    if (FFacts->LanguageDriverName)
        std::memcpy(FHeader.data() + 32, FFacts->LanguageDriverName, std::strlen(FFacts->LanguageDriverName));
    FFields = QByteArray(qsizetype(members.Columns.size()) * FFacts->DescriptorSize, '\0');
    FFieldInfo.clear();
    FFieldInfo.resize(members.Columns.size());

    // Byte 0 of every record is the deletion flag, so two fields of 10 and 8 bytes give a record
    // length of 19.
    int recordLength = 1;
    bool hasMemo = false;
    for (std::size_t i = 0; i < members.Columns.size(); ++i) {
        FFieldInfo[i].DescriptorNo = static_cast<int>(i);
        unsigned char* descriptor = Descriptor(static_cast<int>(i));
        BuildFieldDescriptor(descriptor, members.Columns[i], recordLength);
        const char letter = static_cast<char>(descriptor[FFacts->TypeOffset]);
        // Kept so the descriptors built later (the null flags) can count nullable fields.
        FFieldInfo[i].Type = letter;
        FFieldInfo[i].Length = descriptor[FFacts->LengthOffset];
        FFieldInfo[i].Flags = FFacts->FieldFlagsOffset >= 0 ? descriptor[FFacts->FieldFlagsOffset] : 0;
        recordLength += descriptor[FFacts->LengthOffset];
        hasMemo = hasMemo || GetFieldTypeIsMemo(letter);
    }
    // The production index (CreateFor below) holds tags of the table file's fields only; the
    // descriptors' index flag stays 0.
    for (const TConstraintInfo& constraint : members.Constraints) {
        for (const TIndexColumnInfo& column : constraint.Columns) {
            // Only primary-key columns with a valid column number are queued, each as its own
            // entry under the constraint's name. Other constraint kinds and out-of-range columns
            // are ignored.
            if (constraint.Kind == ckPrimaryKey && column.ColumnNo >= 0
                && column.ColumnNo < static_cast<int>(members.Columns.size()))
                FPendingIndexes.push_back({column.ColumnNo, constraint.Name});
        }
    }
    // Visual FoxPro: one more field holds the null and length bits of the fields built so far.
    if (FFacts->NullFlagsField && GetNullableFieldCount() > 0) {
        TColumnInfo nullFlags;
        nullFlags.Name = QLatin1String(FFacts->NullFlagsField);
        nullFlags.DataType = QStringLiteral("NULLFLAGS");
        nullFlags.NotNull = true;
        nullFlags.Length = GetNullFlagsLength(GetNullableFieldCount());
        FFields.append(QByteArray(FFacts->DescriptorSize, '\0'));
        const int fieldNo = static_cast<int>(FFieldInfo.size());
        FFieldInfo.emplace_back().DescriptorNo = fieldNo;
        BuildFieldDescriptor(Descriptor(fieldNo), nullFlags, recordLength);
        recordLength += Descriptor(fieldNo)[FFacts->LengthOffset];
    }
    const int fieldCount = static_cast<int>(FFieldInfo.size());
    // The data offset is the header, plus one descriptor per field, plus the descriptor terminator
    // byte, plus the backlink area. With a 32-byte header, three 32-byte descriptors and no
    // backlink, this gives 32 + 96 + 1 = 129.
    const int dataOffset = FHeaderSize + fieldCount * FFacts->DescriptorSize + 1 + FFacts->BacklinkSize;
    if (recordLength > kMaxHeaderValue)
        throw TException(QStringLiteral("The record length %1 of the table %2 exceeds 65535 bytes")
                             .arg(recordLength)
                             .arg(FFileName));
    if (dataOffset > kMaxHeaderValue)
        throw TException(QStringLiteral("The header length %1 of the table %2 exceeds 65535 bytes (too many fields)")
                             .arg(dataOffset)
                             .arg(FFileName));
    WriteLE16(FHeader.data() + 8, static_cast<std::uint16_t>(dataOffset));
    WriteLE16(FHeader.data() + 10, static_cast<std::uint16_t>(recordLength));
    // A memo field switches the version byte to the memo variant and sets the format's memo flag
    // in byte 28, which is what Prepare later looks at.
    if (hasMemo) {
        FHeader[0] = FFacts->VersionWithMemo;
        FHeader[28] |= FFacts->MemoTableFlag;
    }

    const int codePage = DBFCodePageNumber(FCodePage);
    FCodec.SetCodePage(codePage);
    FHasDbtMemoFiles = hasMemo;
    // The descriptors just built are decoded the same way as those of an opened table, so the
    // record layout comes from one code path.
    ReadFieldInfo();

    // The table file first: its lock keeps us off the files of a table another program holds.
    FStream = std::make_unique<TDBFFile>(FFileName);
    FStream->Create(true);
    // If the memo file cannot be created, the table file is deleted again, so no table is left
    // behind without its memo.
    if (hasMemo) {
        try {
            FMemo = GetMemoClass();
            FMemo->Create(SiblingFileName(GetMemoExt(), false), true, FConnectMode == cmExclusive);
        } catch (const TException&) {
            FMemo.reset();
            FStream.reset();
            TDBFFile::DeleteFile(FFileName);
            throw;
        }
    }
    // The image holds the header, the descriptors and the 0x0D terminator, with the end-of-file
    // byte at dataOffset. Its size of dataOffset + 1 means zero records, and the backlink bytes
    // between stay zero.
    QByteArray image(dataOffset + 1, '\0');
    std::memcpy(image.data(), FHeader.data(), static_cast<size_t>(FHeaderSize));
    std::memcpy(image.data() + FHeaderSize, FFields.constData(), static_cast<size_t>(FFields.size()));
    image[FHeaderSize + FFields.size()] = 0x0D;
    image[dataOffset] = kDBFEndOfFile;
    FStream->WriteAt(0, image.constData(), image.size());
    // This runs after the header is final because WriteCodePageFile decides by byte 29.
    WriteCodePageFile(textCodePage);
    AttachFiles();
    FStream->SetBuffered(FWriteBuffering);
    if (FMemo)
        FMemo->SetBuffered(FWriteBuffering);
    // FPrepared keeps Open from reading the header again, and the current record starts as none.
    FPrepared = true;
    FCurrentRecNo = -1;
    FProductionIndex.CreateFor(members);
}

// Any existing .CPG file is deleted first. A new one is written only when byte 29 holds no
// language driver, so the file and the byte never both name the code page.
void TDBFDBase::WriteCodePageFile(int codePage)
{
    // A ".cpg" beside the table names a code page that has no language-driver byte; one left from
    // an earlier table of the name would contradict the byte.
    const QString name = SiblingFileName(QStringLiteral(".CPG"), false);
    TDBFFile::DeleteFile(SiblingFileName(QStringLiteral(".CPG"), true));
    if (FHeader[29] != 0)
        return;
    const QByteArray text = DBFCpgText(codePage);
    TDBFFile file(name);
    file.Create(false);
    file.WriteAt(0, text.constData(), text.size());
    file.Close();
}

// ---------------------------------------------------------------- opening

int TDBFDBase::DataOffset() const
{
    return ReadLE16(FHeader.data() + 8);
}

int TDBFDBase::RecordLength() const
{
    return ReadLE16(FHeader.data() + 10);
}

// The stream object is reused if it exists and is opened only when closed, exclusively in
// exclusive connect mode. Buffering is set again on every call.
void TDBFDBase::OpenTableFile()
{
    if (!FStream)
        FStream = std::make_unique<TDBFFile>(FFileName);
    if (!FStream->IsOpen())
        FStream->Open(FConnectMode == cmExclusive);
    FStream->SetBuffered(FWriteBuffering);
}

// Deletion failures are only warned about, because the index itself still stands and the table can
// be opened without the leftover gone.
void TDBFDBase::RemoveIndexLeftover() const
{
    // An index rebuild a crash cut short leaves its half-written copy; the index itself stands.
    if (GetIndexExt().isEmpty())
        return;
    const QString leftover = SiblingFileName(GetIndexExt(), true) + QStringLiteral(".tmp");
    if (!TDBFFile::Exists(leftover))
        return;
    try {
        TDBFFile::DeleteFile(leftover);
    } catch (const TException& error) {
        TLog::GlobalLogger().Log(TLogLevel::Warn, error.Message());
    }
}

// When keepOpen is set, the file stays open only if the header and descriptors were read in full.
// The guard closes it on any throw, and it never closes a table that was already open. Interrupted
// swaps and index leftovers are cleaned up only before a first open.
void TDBFDBase::Prepare(bool keepOpen)
{
    const bool wasOpen = Active();
    // A pack that a crash interrupted is finished (or undone) before the files are read.
    if (!wasOpen) {
        TDBFPack::FinishInterruptedSwap(FFileName, MemoFileName());
        RemoveIndexLeftover();
    }
    OpenTableFile();
    bool read = false;
    const auto closer = qScopeGuard([this, wasOpen, keepOpen, &read] {
        if (!wasOpen && FStream && !(keepOpen && read))
            FStream->Close();
    });

    FHeader.fill(0);
    const std::int64_t got = FStream->ReadAt(0, FHeader.data(), FHeaderSize);
    // With fewer than 32 bytes read, the header is unusable. The stated header length is taken
    // from bytes 8–9 when at least 10 bytes arrived, but never less than FHeaderSize. For example,
    // 12 bytes read with a data offset of 300 reports 300.
    if (got < 32) {
        // The header's own length (bytes 8 and 9) is known once the file holds it.
        const std::int64_t fileEnd = std::max<std::int64_t>(got, 0);
        const std::int64_t headerSize = fileEnd >= 10 ? std::max<std::int64_t>(DataOffset(), FHeaderSize) : FHeaderSize;
        throw TException(DBFShortHeaderMessage(FFileName, fileEnd, headerSize));
    }
    // The connection's code page reads every table, but a Unicode connection reads a table that
    // names its own code page in it; a table that names none is read as UTF-8.
    const bool ownCodePage = FCodePage == dpDefault || (FCodePage == dpUTF8 && FHeader[29] != 0);
    int codePage = ownCodePage ? DBFLanguageDriverCodePage(FHeader[29]) : DBFCodePageNumber(FCodePage);
    // A table without a language-driver byte may name its code page in a ".cpg" beside it.
    if (ownCodePage && FHeader[29] == 0)
        codePage = CpgCodePage(codePage);
    FCodec.SetCodePage(codePage);
    // The table expects a memo file when either the high bit of the version byte or the format's
    // read flag in byte 28 is set.
    FHasDbtMemoFiles = (FHeader[0] & 0x80) != 0 || (FHeader[28] & FFacts->MemoTableFlagRead) != 0;
    if (FHeader[0] == 0x02)
        throw TException(DBFUnreadableVersionMessage(FFileName, FHeader[0]));
    // A zero record length would make every record start at the same offset.
    if (RecordLength() == 0)
        throw TException(QStringLiteral("Invalid record size (%1): %2").arg(RecordLength()).arg(FFileName));
    // The returned offset is kept for ReadExtraHeader, which Open calls with it.
    FPropDataOffs = DBFReadDescriptors(*FStream, *FFacts, FHeaderSize, DataOffset(), FFields);
    FFieldInfo.clear();
    ReadFieldInfo();
    FPrepared = true;
    read = true;
}

// The file is looked for, opened and parsed from at most 64 bytes. If any step fails, or the parse
// yields 0, the fallback is returned.
int TDBFDBase::CpgCodePage(int fallback) const
{
    const QString name = SiblingFileName(QStringLiteral(".CPG"), true);
    if (!TDBFFile::Exists(name))
        return fallback;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return fallback;
    const int codePage = DBFCpgCodePage(file.read(64));
    return codePage != 0 ? codePage : fallback;
}

void TDBFDBase::HeaderReadShort(std::int64_t offset, std::int64_t got, std::int64_t wanted) const
{
    DBFHeaderReadShort(FFileName, offset, got, wanted, DataOffset());
}

// The order of these steps matters. The layout step reports whether records carry a deletion flag.
// Null bits are assigned before unreadable fields are skipped. If more than one field has type
// '0', the last one becomes the null mask. The record buffer gets one extra byte for the
// end-of-file mark, and the memo cache is resized to the new field count.
void TDBFDBase::ReadFieldInfo()
{
    FFieldInfo = DBFDecodeDescriptors(*FFacts, FFields);
    FHasDeletedFlag = DBFApplyRecordLayout(FFieldInfo, RecordLength(), FFileName);
    // Numbered over every descriptor: a skipped field holds its null bits as well.
    AssignNullBits();
    FSkippedFields = DBFSkipUnreadableFields(FFieldInfo, *FFacts, FFileName);
    FNullMaskFieldIndex = -1;
    for (int i = 0; i < FieldCount(); ++i) {
        if (FFieldInfo[std::size_t(i)].Type == '0')
            FNullMaskFieldIndex = i;
    }
    DBFPlanFlagBits(FFieldInfo, FNullMaskFieldIndex);
    FCurrentRecordBuffer.assign(std::size_t(RecordLength()) + 1, '\0');
    FCurrentRecordBuffer[std::size_t(RecordLength())] = kDBFEndOfFile;
    if (FHasDeletedFlag)
        FCurrentRecordBuffer[0] = ' ';
    ForgetMemoValues();
    FNumberWarningGiven = false;
}

// Both AssignNullBits and ReadExtraHeader are hooks for derived formats and do nothing in the base
// class.
void TDBFDBase::AssignNullBits() { }

void TDBFDBase::ReadExtraHeader(std::int64_t) { }

// After Prepare(true) the stream is already open, so OpenTableFile only reapplies buffering. The
// memo must be open before AttachFiles so that the flush order and the memo size limit can see it.
// The method returns true or throws.
bool TDBFDBase::Open()
{
    // The file read for the header stays open for the table: one open, not two.
    if (!FPrepared)
        Prepare(true);
    OpenTableFile();
    try {
        OpenMemoFile();
    } catch (const TException&) {
        // Left open, the table would later read as one whose memo file is missing.
        ReleaseMemo();
        FStream->Close();
        throw;
    }
    AttachFiles();
    ReadExtraHeader(FPropDataOffs);
    FCurrentRecNo = -1;
    FProductionIndex.Load();
    FIndexReading.Reset();
    FUniqueKeys.Reset();
    return true;
}

QString TDBFDBase::MemoFileName() const
{
    return SiblingFileName(GetMemoExt(), true);
}

// There are three cases. If the memo is neither expected (memo flag and memo fields) nor present,
// nothing is opened. If it is expected but absent, the table becomes read-only, with the warning
// given once per open. Otherwise the file is opened. FMemo is set only after Create, Open and
// SetBuffered all succeed.
void TDBFDBase::OpenMemoFile()
{
    if (FMemo)
        return;
    bool hasMemoFields = false;
    for (const TDBFFieldInfo& info : FFieldInfo)
        hasMemoFields = hasMemoFields || GetFieldTypeIsMemo(info.Type);
    const QString name = MemoFileName();
    // A flag without memo fields, or memo fields without flag: open the memo only if it is there.
    if (!(FHasDbtMemoFiles && hasMemoFields) && !TDBFFile::Exists(name))
        return;
    // Without its memo file the rest of the table can still be read; writing would leave
    // references to values that are not there.
    if (!TDBFFile::Exists(name)) {
        if (!FMemoMissing)
            TLog::GlobalLogger().Log(TLogLevel::Warn,
                QStringLiteral("The memo file %1 of the table %2 is missing: the table is opened read-only and its "
                               "memo fields read as NULL")
                    .arg(name, FFileName));
        FMemoMissing = true;
        return;
    }
    auto memo = GetMemoClass();
    memo->Create(name, false, FConnectMode == cmExclusive);
    memo->Open();
    memo->SetBuffered(FWriteBuffering);
    FMemo = std::move(memo);
}

// The stream gets the header length, the memo file that must be flushed first, and the size
// limits. It does nothing when no table file exists.
void TDBFDBase::AttachFiles()
{
    if (!FStream)
        return;
    FStream->SetHeaderLength(FHeaderSize);
    // Records reach the disk only after the memo values they point at.
    FStream->SetFlushFirst(FMemo ? FMemo->File() : nullptr);
    ApplySizeLimits();
}

void TDBFDBase::SetLargeFiles(bool largeFiles)
{
    FLargeFiles = largeFiles;
    if (FStream)
        ApplySizeLimits();
}

// The table limit is the smaller of the format's byte limit and the size the record limit allows.
// With a data offset of 129, a record length of 19 and a limit of N records, that size is 129 +
// 19N + 1 for the end-of-file byte. The max() keeps a zero length from cancelling the term.
void TDBFDBase::ApplySizeLimits()
{
    const TDBFSizeLimit limit = DBFSizeLimit(FFacts->Format, FLargeFiles);
    const QString why = FLargeFiles ? QStringLiteral("the largest size the %1 format allows").arg(FormatName())
                                    : QStringLiteral("the size most programs read DBF files up to");
    const QString hint = FLargeFiles
        ? QStringLiteral("Split the rows over several tables (for example with a filter on the source)")
        : QStringLiteral("Split the rows over several tables (for example with a filter on the source), or allow "
                         "files up to the format's limit with the session key LargeFiles=1 (command line: "
                         "large_files=true)");
    auto message = [&](const QString& fileName, std::int64_t bytes) {
        return QStringLiteral("The file %1 would grow past %2, %3. %4.")
            .arg(fileName, DBFSizeLimitText(bytes), why, hint);
    };
    // The record count is a limit too: the file never holds more records than it allows.
    const std::int64_t byRecords = DataOffset() + limit.Records * std::max(RecordLength(), 1) + 1;
    const std::int64_t tableLimit = std::min(limit.TableFile, byRecords);
    FStream->SetSizeLimit(tableLimit, message(FFileName, tableLimit));
    if (FMemo)
        FMemo->File()->SetSizeLimit(limit.MemoFile, message(FMemo->FileName(), limit.MemoFile));
}

// The flush-first link is cleared before the memo object is destroyed, so the table stream never
// points at a freed file.
void TDBFDBase::ReleaseMemo()
{
    if (FStream)
        FStream->SetFlushFirst(nullptr);
    FMemo.reset();
}

// A header whose version byte is the format's earlier memo version gets the earlier memo kind.
// dBase III, none and any other kind fall back to the base memo class.
std::unique_ptr<TDBFMemoFile> TDBFDBase::GetMemoClass()
{
    const bool earlier = FFacts->EarlierVersionWithMemo != 0 && FHeader[0] == FFacts->EarlierVersionWithMemo;
    switch (earlier ? FFacts->EarlierMemoKind : FFacts->MemoKind) {
    case mkDBaseIV:
        return std::make_unique<TDBFIVMemo>(this);
    case mkFoxPro:
        return std::make_unique<TDBFFoxProMemo>(this);
    case mkHiPerSix:
        return std::make_unique<TDBFHiPerSixMemo>(this);
    case mkClipper:
        return std::make_unique<TDBFClipperMemo>(this);
    case mkDBaseIII:
    case mkNone:
        break;
    }
    return std::make_unique<TDBFMemoFile>(this);
}

// Turning buffering off can release the header lock, unless a transaction holds it.
void TDBFDBase::SetWriteBuffering(bool buffered)
{
    FWriteBuffering = buffered;
    if (FMemo)
        FMemo->SetBuffered(buffered);
    if (FStream)
        FStream->SetBuffered(buffered);
    UnlockUnlessInTransaction();
}

// FlushWrites only pushes buffered bytes out. Flush also syncs each file and writes the production
// index if it changed. Both handle the memo before the table, so records never land ahead of their
// memo values.
void TDBFDBase::FlushWrites()
{
    if (FMemo)
        FMemo->Flush();
    if (FStream && FStream->IsOpen())
        FStream->Flush();
}

void TDBFDBase::Flush()
{
    if (FMemo)
        FMemo->Sync();
    if (FStream && FStream->IsOpen())
        FStream->Sync();
    FProductionIndex.WriteIfChanged();
}

// The guard releases both files even when Flush throws. The pending header is written before Flush
// so that it reaches the disk, and the index is cleared only after Flush has written it.
void TDBFDBase::Close()
{
    const auto release = qScopeGuard([this] {
        ReleaseMemo();
        FStream.reset();
    });
    FUndoLog.Reset();
    FCurrentRecNo = -1;
    FPrepared = false;
    FMemoMissing = false;
    ForgetMemoValues();
    if (Active())
        FUndoLog.WritePendingHeader();
    Flush();
    FProductionIndex.Clear();
    FIndexReading.Reset();
    FUniqueKeys.Reset();
}

// Both files are marked with LeaveUnsynced before the Flush inside Close runs.
void TDBFDBase::CloseLeavingSync()
{
    if (FMemo && FMemo->File())
        FMemo->File()->LeaveUnsynced();
    if (FStream && FStream->IsOpen())
        FStream->LeaveUnsynced();
    Close();
}

void TDBFDBase::MarkUnsynced()
{
    if (FMemo && FMemo->File())
        FMemo->File()->MarkUnsynced();
    if (FStream && FStream->IsOpen())
        FStream->MarkUnsynced();
}

bool TDBFDBase::Active() const
{
    return FStream && FStream->IsOpen();
}

void TDBFDBase::CheckActive() const
{
    if (!Active())
        throw TException(QStringLiteral("The table %1 is not open").arg(FFileName));
}

void TDBFDBase::FieldOutOfRange(int fieldNo) const
{
    throw TException(QStringLiteral("Field index %1 out of range (table %2 has %3 fields)")
                         .arg(fieldNo)
                         .arg(FFileName)
                         .arg(FieldCount()));
}

// ---------------------------------------------------------------- header and navigation

int TDBFDBase::GetRecordCount() const
{
    // A count of 0x80000000 or more is no count of this file either: like any count larger than
    // the file holds, the records end where the file does.
    const std::uint32_t count = ReadLE32(FHeader.data() + 4);
    return static_cast<int>(std::min<std::uint32_t>(count, std::numeric_limits<int>::max()));
}

// The whole header is rewritten when the table is open. Otherwise only the copy in memory changes.
void TDBFDBase::SetRecordCount(int count)
{
    WriteLE32(FHeader.data() + 4, static_cast<std::uint32_t>(count));
    if (Active())
        WriteHeader();
}

void TDBFDBase::WriteHeader()
{
    FStream->WriteAt(0, FHeader.data(), FHeaderSize);
}

// The offset is computed in 64 bits. Record 2 with a data offset of 129 and a length of 19 starts
// at 129 + 38 = 167.
std::int64_t TDBFDBase::RecordOffset(int recNo) const
{
    return std::int64_t(DataOffset()) + std::int64_t(recNo) * RecordLength();
}

void TDBFDBase::First()
{
    // -1 means no current record, so Eof holds at once for an empty table.
    FCurrentRecNo = GetRecordCount() > 0 ? 0 : -1;
}

void TDBFDBase::Next()
{
    // Next stops at the record count, which is one past the last record and is what Eof tests for.
    if (FCurrentRecNo < GetRecordCount())
        ++FCurrentRecNo;
}

bool TDBFDBase::Eof() const
{
    return FCurrentRecNo < 0 || FCurrentRecNo >= GetRecordCount();
}

void TDBFDBase::SetRecno(int recNo)
{
    // The number is not checked here. ReadRecord returns false for anything out of range.
    FCurrentRecNo = recNo;
}

void TDBFDBase::SetReadAhead(bool on)
{
    // Both files get a 64 KiB read-ahead window, and 0 switches it off.
    constexpr std::int64_t kWindowBytes = 64 * 1024;
    if (FStream)
        FStream->SetReadAhead(on ? kWindowBytes : 0);
    if (FMemo && FMemo->File())
        FMemo->File()->SetReadAhead(on ? kWindowBytes : 0);
}

// A short read lowers the record count in memory to the current number, so reading stops there. If
// the header says 10 records but the file ends inside the eighth (number 7), the count becomes 7.
// The end-of-file byte after the buffer is set again in both paths.
bool TDBFDBase::ReadRecord()
{
    CheckActive();
    if (FCurrentRecNo < 0 || FCurrentRecNo >= GetRecordCount())
        return false;
    const int length = RecordLength();
    const std::int64_t got = FStream->ReadAt(RecordOffset(FCurrentRecNo), FCurrentRecordBuffer.data(), length);
    if (got < length) {
        // The header counts records that are not there, or the last one is torn: the records end
        // here. Only the count in memory changes; the file stays as it is until a repair.
        TLog::GlobalLogger().Log(TLogLevel::Warn,
            QStringLiteral("The table %1 is damaged: its header counts %2 records, but the file ends %3 (%4 of its %5 "
                           "bytes); the records are read up to there. Writing into it is refused until it is repaired "
                           "(repair=true)")
                .arg(FFileName)
                .arg(GetRecordCount())
                .arg(got == 0 ? QStringLiteral("before record %1").arg(FCurrentRecNo + 1)
                              : QStringLiteral("inside record %1").arg(FCurrentRecNo + 1))
                .arg(got)
                .arg(length));
        WriteLE32(FHeader.data() + 4, static_cast<std::uint32_t>(FCurrentRecNo));
        FCurrentRecordBuffer[std::size_t(length)] = kDBFEndOfFile;
        return false;
    }
    FCurrentRecordBuffer[std::size_t(length)] = kDBFEndOfFile;
    return true;
}

bool TDBFDBase::RecordDeleted() const
{
    // A table whose records have no deletion flag never reports a record as deleted.
    return FHasDeletedFlag && FCurrentRecordBuffer[0] == '*';
}

// This returns the flag byte only when it is neither ' ' nor '*'. Otherwise, and for tables
// without the flag, it returns 0.
char TDBFDBase::DamagedRecordFlag() const
{
    const char flag = FCurrentRecordBuffer[0];
    return FHasDeletedFlag && flag != ' ' && flag != '*' ? flag : 0;
}

// ---------------------------------------------------------------- descriptors

const TDBFFieldInfo& TDBFDBase::Field(int fieldNo) const
{
    CheckField(fieldNo);
    return FFieldInfo[std::size_t(fieldNo)];
}

// Both GetFieldNullable and GetNullableFieldCount return the base answers, which derived formats
// with null support override.
bool TDBFDBase::GetFieldNullable(int) const
{
    return false;
}

// Names are compared case-insensitively and the first match wins. -1 means there is no such field.
int TDBFDBase::GetFieldNo(const QString& name) const
{
    for (int i = 0; i < FieldCount(); ++i) {
        if (FFieldInfo[std::size_t(i)].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

int TDBFDBase::GetNullableFieldCount() const
{
    return 0;
}

int TDBFDBase::GetNullFlagsLength(int count) const
{
    // Counts are rounded up to whole bytes, so 1 to 8 flags take one byte and 0 or fewer take
    // none.
    return count <= 0 ? 0 : (count + 7) / 8;
}

TVirtualDataKind TDBFDBase::GetFieldDbfType(int fieldNo) const
{
    const TDBFFieldInfo& info = Field(fieldNo);
    if (!info.Facts)
        throw TException(QStringLiteral("Unknown field type %1").arg(LetterText(info.Type)));
    return DBFFieldDataKind(*info.Facts, info.Decimals);
}

// The length is reported only for types whose width the user sets. Flag bit 0x02 clear means
// required, and bit 0x01 set means hidden. idx is left as given.
void TDBFDBase::DescribeField(int fieldNo, int& idx, TVirtualFieldDesc& fieldDesc) const
{
    const TDBFFieldInfo& info = Field(fieldNo);
    fieldDesc = TVirtualFieldDesc();
    fieldDesc.Name = info.Name;
    fieldDesc.FieldNo = fieldNo;
    if (info.Facts && info.Facts->UserWidth)
        fieldDesc.Length = info.Length;
    fieldDesc.Scale = info.Decimals;
    fieldDesc.IsKey = info.IsKey;
    fieldDesc.IsRequired = (info.Flags & 0x02) == 0;
    fieldDesc.IsHidden = (info.Flags & 0x01) != 0;
    fieldDesc.DataKind = GetFieldDbfType(fieldNo);
    if (fieldDesc.DataKind == dkUnknown)
        throw TException(QStringLiteral("Unknown dbfType %1").arg(int(fieldDesc.DataKind)));
    (void)idx;
}

QString TDBFDBase::GetFieldAsString(int fieldNo)
{
    // A null field reads as an empty string here and as 0.0 in GetFieldAsFloat.
    if (GetFieldNull(fieldNo))
        return QString();
    return GetFieldValue(fieldNo).AsText();
}

double TDBFDBase::GetFieldAsFloat(int fieldNo)
{
    if (GetFieldNull(fieldNo))
        return 0.0;
    const TVirtualValue value = GetFieldValue(fieldNo);
    return ValueAsFloat(fieldNo, value);
}

// Null fields keep the default-constructed value in the vector.
std::vector<TVirtualValue> TDBFDBase::GetRecordValues()
{
    std::vector<TVirtualValue> values(FFieldInfo.size());
    for (int i = 0; i < FieldCount(); ++i) {
        if (!GetFieldNull(i))
            values[std::size_t(i)] = GetFieldValue(i);
    }
    return values;
}

// ---------------------------------------------------------------- memo values

bool TDBFDBase::MemoReference(int fieldNo, std::uint32_t& block, std::int64_t& length) const
{
    // Without a memo file, no field has a reference, so memo fields read as NULL.
    if (FMemoMissing)
        return false;
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    return DBFReadMemoReference(FFacts->MemoReference, FieldData(fieldNo), info.Length, block, length);
}

void TDBFDBase::SetMemoBlockRef(int fieldNo, std::uint32_t block, std::int64_t length)
{
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    DBFWriteMemoReference(FFacts->MemoReference, FieldData(fieldNo), info.Length, block, length, info.Name);
}

void TDBFDBase::ForgetMemoValues()
{
    FMemoCache.assign(FFieldInfo.size(), TMemoCache());
}

// The cache is keyed by the field's raw reference bytes. When the current record holds the same
// bytes as the last read, the cached value is returned with no file access. Any change to the
// block or length bytes forces a new read.
bool TDBFDBase::ReadMemo(int fieldNo, QByteArray& blob)
{
    std::uint32_t block = 0;
    std::int64_t length = -1;
    if (!MemoReference(fieldNo, block, length))
        return false;
    TMemoCache& cache = FMemoCache[std::size_t(fieldNo)];
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    if (cache.Reference.size() == info.Length
        && std::memcmp(cache.Reference.constData(), FieldData(fieldNo), static_cast<size_t>(info.Length)) == 0) {
        blob = cache.Bytes;
        return true;
    }
    if (!FMemo)
        throw TException(QStringLiteral("The memo file of the table %1 is missing").arg(FFileName));
    blob.clear();
    FMemo->Read(blob, block, length);
    cache.Reference.resize(info.Length); // reuses its buffer: no allocation per record
    std::memcpy(cache.Reference.data(), FieldData(fieldNo), static_cast<size_t>(info.Length));
    cache.Bytes = blob;
    return true;
}

// Text memo types are decoded through the codec unless the field keeps raw bytes. Everything else
// is returned as bytes.
TVirtualValue TDBFDBase::MemoValue(int fieldNo, const QByteArray& bytes) const
{
    if (MemoIsText(FFieldInfo[std::size_t(fieldNo)].Type) && !FieldKeepsBytes(fieldNo))
        return TVirtualValue::FromText(TextConverter().Decode(bytes));
    return TVirtualValue::FromBytes(bytes);
}

// A value that holds nothing, or an empty value when the memo file needs no block for it, writes
// the empty reference (block 0, length -1). Otherwise a new block is written unless the stored
// value is the same.
void TDBFDBase::SetMemoValue(int fieldNo, const TVirtualValue& value)
{
    if (!VirtualContainsValue(value)) {
        SetMemoBlockRef(fieldNo, 0, -1);
        return;
    }
    const QByteArray& bytes = FCodec.MemoBytes(value);
    if (bytes.isEmpty() && FMemo && !FMemo->EmptyValueHasBlock()) {
        SetMemoBlockRef(fieldNo, 0, -1);
        return;
    }
    // An insert starts from the bytes of the record written before: keeping that block would
    // make two records share it, and a program that rewrites a memo in place changes both.
    if (FMayKeepMemo && !GetFieldNull(fieldNo)) {
        QByteArray stored;
        bool same = false;
        try {
            same = ReadMemo(fieldNo, stored) && stored == bytes;
        } catch (const TException&) {
            same = false; // an unreadable old value is simply replaced
        }
        if (same)
            return;
    }
    if (!FMemo)
        throw TException(QStringLiteral("The memo file of the table %1 is missing").arg(FFileName));
    // The new block number and the byte count go into the field's reference, followed by the
    // value's hash when sums are kept.
    const std::uint32_t block = FMemo->Write(bytes);
    SetMemoBlockRef(fieldNo, block, bytes.size());
    if (FValueSums) {
        FValueHashes.resize(FFieldInfo.size());
        FValueHashes[std::size_t(fieldNo)] = DBFValueHash(bytes.constData(), bytes.size());
    }
    TMemoCache& cache = FMemoCache[std::size_t(fieldNo)];
    // Without FMayKeepMemo, the cache is cleared rather than filled. That stops the next ReadMemo
    // from matching a stale reference.
    if (!FMayKeepMemo) {
        // Only an edit compares with the value again; an append would pay for a copy per value.
        if (!cache.Reference.isEmpty())
            cache.Reference.resize(0);
        return;
    }
    const int length = FFieldInfo[std::size_t(fieldNo)].Length;
    cache.Reference.resize(length);
    std::memcpy(cache.Reference.data(), FieldData(fieldNo), static_cast<size_t>(length));
    cache.Bytes = bytes;
}

// ---------------------------------------------------------------- records (writes: TDBFRecordWriter)

void TDBFDBase::CheckWritable() const
{
    // A table opened without its memo file refuses every write.
    if (FMemoMissing)
        throw TException(QStringLiteral("The table %1 is open read-only: its memo file %2 is missing. Put the memo file "
                                        "beside the table to change it")
                             .arg(FFileName, MemoFileName()));
}

// Only the record count (bytes 4–7) is compared. When another writer changed it, the count is
// copied, the stream size is refreshed and the descriptors are reread at their current size. A
// short read of the descriptors keeps the old ones.
void TDBFDBase::RefreshFromFile()
{
    std::array<std::uint8_t, 68> header {};
    if (FStream->ReadAt(0, header.data(), FHeaderSize) == FHeaderSize
        && std::memcmp(FHeader.data() + 4, header.data() + 4, 4) != 0) {
        // Another writer appended: the new records go after its, and the descriptors hold the
        // autoincrement counters it advanced.
        std::memcpy(FHeader.data() + 4, header.data() + 4, 4);
        FStream->RefreshSize();
        QByteArray fields(FFields.size(), '\0');
        if (FStream->ReadAt(FHeaderSize, fields.data(), fields.size()) == fields.size())
            FFields = fields;
    }
    // Memo values (an edit's too) may have been appended even when no record was.
    if (FMemo)
        FMemo->Refresh();
}

void TDBFDBase::RefreshForRead()
{
    // Nothing is reread when this process holds the file exclusively or holds the header lock,
    // buffers writes, or runs an undo log. In those cases the header in memory is the one being
    // written.
    if (!FStream || FStream->Exclusive() || FStream->HeaderLocked() || FWriteBuffering || FUndoLog.Active())
        return;
    RefreshFromFile();
}

void TDBFDBase::UnlockUnlessInTransaction()
{
    // Records waiting in memory already have their numbers: the lock stays until they are written.
    if (!FUndoLog.Active() && !FWriteBuffering && FStream)
        FStream->UnlockHeader();
}

bool TDBFDBase::WriteFailed() const
{
    // This checks both files. A failure on either one counts.
    return (FStream && FStream->WriteFailed()) || (FMemo && FMemo->File()->WriteFailed());
}

void TDBFDBase::ClearWriteFailures()
{
    if (FStream)
        FStream->ClearWriteFailed();
    if (FMemo)
        FMemo->File()->ClearWriteFailed();
}

// ---------------------------------------------------------------- files and maintenance

void TDBFDBase::WriteDescriptor(int fieldNo)
{
    const int size = FFacts->DescriptorSize;
    FStream->WriteAt(FHeaderSize + std::int64_t(fieldNo) * size, Descriptor(fieldNo), size);
}

// The memo is released first, so the file is not held open while it is deleted.
void TDBFDBase::DropMemoFile()
{
    ReleaseMemo();
    TDBFFile::DeleteFile(MemoFileName());
}

void TDBFDBase::DropIndexFile()
{
    // Clipper tables keep one index file per tag, and each of them is deleted. Other formats
    // delete the index under upper- and lower-case extensions as well as the name SiblingFileName
    // gives.
    const QString ext = GetIndexExt();
    if (ext.isEmpty())
        return;
    if (IndexFileType() == itNTX) {
        for (const auto& [tag, file] : DBFNtx::TagFilesBeside(FFileName))
            TDBFFile::DeleteFile(file);
        return;
    }
    const QFileInfo info(FFileName);
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    TDBFFile::DeleteFile(base + ext.toUpper());
    TDBFFile::DeleteFile(base + ext.toLower());
    TDBFFile::DeleteFile(SiblingFileName(ext, false));
}

void TDBFDBase::CreateIndexTag(const QString& name, int fieldNo)
{
    CreateIndexTag(name, std::vector<int> {fieldNo}, false);
}

// Buffered records are written out first, so the new tag is built from what is in the file. The
// unique-key state is reset because the set of tags changed.
void TDBFDBase::CreateIndexTag(const QString& name, const std::vector<int>& fieldNos, bool descending)
{
    CheckActive();
    CheckWritable();
    FlushWrites();
    FProductionIndex.AddTag(name, fieldNos, descending);
    FUniqueKeys.Reset();
}

void TDBFDBase::DropIndexTag(const QString& name)
{
    CheckActive();
    CheckWritable();
    FlushWrites();
    FProductionIndex.DropTag(name);
    FUniqueKeys.Reset();
}

// Any format other than Clipper's refuses before the rebuild if a tag would be lost. Every format
// checks again afterwards.
void TDBFDBase::Reindex()
{
    CheckActive();
    CheckWritable();
    FlushWrites();
    // A compound file with a tag this program cannot evaluate is left whole; Clipper's files of
    // such tags are left and the others rebuilt.
    if (IndexFileType() != itNTX)
        FProductionIndex.RequireEveryTagKept();
    FProductionIndex.Rebuild();
    FProductionIndex.RequireEveryTagKept();
}

// A closed table is prepared, which closes the file again after reading, and then its index is
// loaded. An open table returns the tags it has already loaded.
const std::vector<TDBFProductionIndex::TTag>& TDBFDBase::ReadIndexTags()
{
    if (!Active()) {
        if (!FPrepared)
            Prepare();
        FProductionIndex.Load();
    }
    return FProductionIndex.Tags();
}

// Turning the flag on for an open table drops its loaded index and reading state.
void TDBFDBase::SetStandIn(bool standIn)
{
    FStandIn = standIn;
    FUniqueKeys.Reset();
    if (standIn && Active()) {
        FProductionIndex.Clear();
        FIndexReading.Reset();
    }
}

void TDBFDBase::DropTable()
{
    // Close comes first, so no handle is open while the memo, index and table files are deleted.
    // The field lists are then cleared so the object can define a table again.
    Close();
    DropMemoFile();
    DropIndexFile();
    TDBFFile::DeleteFile(FFileName);
    FFields.clear();
    FFieldInfo.clear();
}

void TDBFDBase::ZapTable()
{
    // The index is told before and after the zap, because every record goes. PackTable uses the
    // same bracket, since packing renumbers records.
    CheckWritable();
    FProductionIndex.BeforeChange();
    FIndexReading.Reset();
    FUniqueKeys.Reset();
    TDBFPack(*this).Zap();
    FProductionIndex.AfterRebuildingChange();
}

void TDBFDBase::PackTable(bool packMemo, bool packDbf)
{
    CheckWritable();
    FProductionIndex.BeforeChange();
    FIndexReading.Reset();
    FUniqueKeys.Reset();
    TDBFPack(*this).Pack(packMemo, packDbf);
    FProductionIndex.AfterRebuildingChange();
}
