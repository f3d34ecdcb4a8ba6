// The verification of a written table: plain reads of its files, none of the table classes.
#include "dbf/DBFVerifier.h"

#include "dbf/DBFCdx.h"
#include "dbf/DBFEncoding.h"
#include "dbf/DBFFile.h"
#include "dbf/DBFFieldFacts.h"
#include "dbf/DBFFileNames.h"
#include "dbf/DBFFormatFacts.h"
#include "dbf/DBFIndexSeek.h"
#include "dbf/DBFKeyExpression.h"
#include "dbf/DBFLocalIndex.h"
#include "dbf/DBFMemoReference.h"
#include "platform/Exception.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace {

// Parts of a table's records checked side by side at most (each on a core of its own).
constexpr int kMostCheckParts = 4;

// A fault of the table file: the message names it and tells what to do.
[[noreturn]] void Fault(const QString& fileName, const QString& what)
{
    throw TException(QStringLiteral("Verification of %1 failed: %2. The file is not sound; convert the table "
                                    "again, and if it fails again keep the file for a report.")
                         .arg(fileName, what));
}

QString Hex(int value)
{
    return QStringLiteral("0x%1").arg(value, 2, 16, QLatin1Char('0')).toUpper().replace(QLatin1String("0X"), QLatin1String("0x"));
}

QByteArray ReadAt(QFile& file, std::int64_t offset, std::int64_t count)
{
    if (!file.seek(offset))
        return {};
    return file.read(count);
}

// The name of the field'th descriptor, for a message.
QString FieldName(QFile& file, const TDBFFormatFacts& facts, int field)
{
    QByteArray name = ReadAt(file, facts.HeaderSize + std::int64_t(field) * facts.DescriptorSize, facts.NameWidth);
    if (const qsizetype zero = name.indexOf('\0'); zero >= 0)
        name = name.left(zero);
    return QString::fromLatin1(name);
}

struct TMemoField {
    int Offset = 0;
    int Length = 0;
    QString Name;
    int FieldNo = 0;
};

struct TValueField {
    int Offset = 0;
    int Length = 0;
    bool Memo = false;
};

// Reads of a file through a window of its bytes. Memo values lie one after another in the order of
// their records, so most reads are served from memory: a seek, a read and a copy per value cost
// more than the rest of the check; records are read in runs.
class TFileWindow {
public:
    // mapped: the window is the file's bytes where the system keeps them (no copy), when it can.
    explicit TFileWindow(QFile& file, bool mapped = false)
        : FFile(file)
        , FSize(file.isOpen() ? file.size() : 0)
        , FMap(mapped && FSize >= kDBFMapFrom)
    {
    }
    ~TFileWindow() { Unmap(); }
    TFileWindow(const TFileWindow&) = delete;
    TFileWindow& operator=(const TFileWindow&) = delete;

    std::int64_t Size() const { return FSize; }

    // Up to count bytes from offset, fewer at the file's end; valid until the next read.
    QByteArrayView Read(std::int64_t offset, std::int64_t count)
    {
        if (offset < 0 || count <= 0 || offset >= FSize)
            return {};
        count = std::min(count, FSize - offset);
        if (offset < FStart || offset + count > FStart + FHeld) {
            FStart = offset;
            const std::int64_t take = std::min(std::max(count, FMap ? kMapWindow : kWindow), FSize - offset);
            Unmap();
            FMapped = FMap ? reinterpret_cast<const char*>(FFile.map(offset, take)) : nullptr;
            if (FMapped) {
                FHeld = take;
            } else {
                FWindow = ReadAt(FFile, offset, take);
                FHeld = FWindow.size();
            }
        }
        const std::int64_t at = offset - FStart;
        const char* window = FMapped ? FMapped : FWindow.constData();
        return QByteArrayView(window + at, std::min<std::int64_t>(count, FHeld - at));
    }

private:
    void Unmap()
    {
        if (FMapped)
            FFile.unmap(reinterpret_cast<uchar*>(const_cast<char*>(FMapped)));
        FMapped = nullptr;
    }

    static constexpr std::int64_t kWindow = 256 * 1024;
    // A mapped window's pages count to the process's size while mapped: kept small.
    static constexpr std::int64_t kMapWindow = 512 * 1024;
    QFile& FFile;
    std::int64_t FSize;
    bool FMap;
    const char* FMapped = nullptr; // the window, mapped
    QByteArray FWindow; // the window, read
    std::int64_t FStart = 0;
    std::int64_t FHeld = 0; // bytes in the window
};

// The memo file's layout as its header tells it.
struct TMemoLayout {
    std::int64_t BlockSize = 512;
    std::int64_t FirstBlock = 1;
};

TMemoLayout ReadMemoLayout(QFile& memo, TDBFMemoKind kind)
{
    const QByteArray header = ReadAt(memo, 0, 512);
    TMemoLayout layout;
    auto blockSizeAt = [&](int offset, bool bigEndian, int fallback) {
        if (header.size() < offset + 2)
            return fallback;
        const int size = bigEndian ? ReadBE16(header.constData() + offset) : ReadLE16(header.constData() + offset);
        return size == 0 ? fallback : size;
    };
    switch (kind) {
    case mkDBaseIV:
        layout.BlockSize = blockSizeAt(20, false, 512);
        break;
    case mkFoxPro:
        layout.BlockSize = blockSizeAt(6, true, 64);
        break;
    case mkHiPerSix:
        layout.BlockSize = blockSizeAt(4, false, 64);
        break;
    default:
        break;
    }
    if (kind == mkFoxPro || kind == mkHiPerSix)
        layout.FirstBlock = (512 + layout.BlockSize - 1) / layout.BlockSize;
    return layout;
}

// The bytes of a memo value in the file: [From, To).
struct TMemoRange {
    std::int64_t From = 0;
    std::int64_t To = 0;
};

// Checks the value a record references: inside the file, after the header, its block header and
// length within the file (or, for dBase III, its 1A 1A end found). Returns where its bytes are.
TMemoRange CheckMemoValue(TFileWindow& memo, const QString& memoName, TDBFMemoKind kind, const TMemoLayout& layout,
    std::uint32_t block, std::int64_t recordLength, std::int64_t recNo, const QString& fieldName)
{
    // Put into words only for a fault: the check runs for every memo value.
    const auto where = [&] { return QStringLiteral("record %1, field %2").arg(recNo + 1).arg(fieldName); };
    const std::int64_t size = memo.Size();
    const std::int64_t start = std::int64_t(block) * layout.BlockSize;
    if (block < layout.FirstBlock)
        Fault(memoName, QStringLiteral("%1 points at block %2, inside the memo file's header").arg(where()).arg(block));
    // HiPerSix stores an empty value as a reference to the file's end with length 0.
    const bool emptyAtEnd = kind == mkHiPerSix && recordLength == 0 && start == size;
    if (start >= size && !emptyAtEnd)
        Fault(memoName,
            QStringLiteral("%1 points at block %2, past the end of the memo file (%3 bytes)").arg(where()).arg(block).arg(size));
    std::int64_t end = start;
    std::int64_t from = start;
    switch (kind) {
    case mkDBaseIV:
    case mkClipper: {
        const QByteArrayView head = memo.Read(start, 8);
        const char second = kind == mkDBaseIV ? 0x08 : char(0x80);
        if (head.size() < 8 || quint8(head[0]) != 0xFF || quint8(head[1]) != 0xFF || head[2] != second)
            Fault(memoName, QStringLiteral("%1: block %2 has no memo block header").arg(where()).arg(block));
        end = start + ReadLE32(head.constData() + 4);
        from = std::min(start + 8, end);
        break;
    }
    case mkFoxPro: {
        const QByteArrayView head = memo.Read(start, 8);
        if (head.size() < 8)
            Fault(memoName, QStringLiteral("%1: block %2 has no memo block header").arg(where()).arg(block));
        end = start + 8 + std::int64_t(ReadBE32(head.constData() + 4));
        from = start + 8;
        break;
    }
    case mkHiPerSix:
        end = start + std::max<std::int64_t>(recordLength, 0);
        break;
    default: {
        // dBase III: the value runs to its 1A 1A.
        std::int64_t offset = start;
        std::int64_t found = -1;
        bool lastWas1A = false; // the last byte of the piece before, for a mark across pieces
        // Most values end in their first block: reading 64 KB for each of them cost more than the
        // rest of the check.
        std::int64_t piece = layout.BlockSize > 0 ? layout.BlockSize : 512;
        while (found < 0 && offset < size) {
            const QByteArrayView chunk = memo.Read(offset, piece);
            piece = std::min<std::int64_t>(piece * 2, 64 * 1024);
            if (chunk.isEmpty())
                break;
            if (lastWas1A && chunk[0] == '\x1A') {
                found = offset - 1;
                break;
            }
            const qsizetype at = DBFFindMark(chunk, QByteArrayView("\x1A\x1A", 2));
            if (at >= 0)
                found = offset + at;
            offset += chunk.size();
            lastWas1A = chunk.back() == '\x1A';
        }
        if (found < 0)
            Fault(memoName, QStringLiteral("%1: the value at block %2 has no end mark (1A 1A)").arg(where()).arg(block));
        return {start, found};
    }
    }
    if (end > size)
        Fault(memoName, QStringLiteral("%1: the value at block %2 runs to byte %3, past the end of the memo file (%4 bytes)")
                            .arg(where())
                            .arg(block)
                            .arg(end)
                            .arg(size));
    return {from, end};
}

// Whether a tag's keys are numbers: a number field's name, or an expression giving a number (VAL()).
bool NumberKeyed(const QByteArray& expression, const std::map<QByteArray, char>& letters)
{
    if (const auto letter = letters.find(expression.toUpper()); letter != letters.end())
        return letter->second != 'C';
    std::vector<TDBFFieldInfo> fields;
    for (const auto& [name, type] : letters) {
        TDBFFieldInfo field;
        field.Name = QString::fromLatin1(name);
        field.Type = type;
        field.Length = type == 'D' ? 8 : 10;
        fields.push_back(field);
    }
    QString reason;
    const auto compiled = TDBFKeyExpression::Compile(
        expression,
        [&](const QString& name) {
            for (std::size_t f = 0; f < fields.size(); ++f) {
                if (fields[f].Name.compare(name, Qt::CaseInsensitive) == 0)
                    return int(f);
            }
            return -1;
        },
        [&](int no) -> const TDBFFieldInfo& { return fields[std::size_t(no)]; }, reason);
    return compiled && compiled->Type() == 'N';
}

// The key count of each tag of the production index beside a table that flags it, against the
// table's records (the index keys every record, deleted ones too). The tags are walked page by
// page: a check holds a few pages, however large the file.
int CheckIndexKeyCount(const QString& fileName, const TDBFFormatFacts& facts, const QByteArray& header,
    std::int64_t recordCount, const std::map<QByteArray, char>& letters)
{
    if ((facts.IndexKind != itCDX && facts.IndexKind != itMDX) || (quint8(header[28]) & 0x01) == 0)
        return 0;
    const QString indexName = DBFSiblingFileName(fileName, QLatin1String(facts.IndexExtension), true);
    if (!TDBFFile::Exists(indexName))
        Fault(indexName, QStringLiteral("the table flags a production index, but the file is missing"));
    int tags = 0;
    QString problem;
    try {
        TDBFFile index(indexName);
        index.Open(false);
        index.ReadWholeIfAtMost(64 * 1024);
        // A larger index is walked leaf after leaf, and the leaves lie one after the other: read
        // in windows, not one call per page.
        if (index.Size() > 64 * 1024)
            index.SetReadAhead(256 * 1024);
        for (const TDBFTagEntry& entry : TDBFTagReader::ListTags(index, facts.IndexKind)) {
            // The compact index leaves off the pad bytes of its keys: blanks after text, zeros
            // after the binary keys of other fields.
            const char pad = facts.IndexKind == itCDX && NumberKeyed(entry.Expression, letters) ? '\0' : ' ';
            TDBFTagReader reader(index, facts.IndexKind, entry, pad);
            TDBFCdxTag order; // compares keys as the tag orders them
            order.KeyType = entry.KeyType;
            order.Descending = entry.Descending;
            order.StoredDescending = entry.Descending && facts.IndexKind == itMDX;
            const std::int64_t keys = reader.CountKeys(&order).Keys;
            // A tag with a FOR condition keys the records the condition takes.
            if (entry.Filtered ? keys > recordCount : keys != recordCount) {
                problem = QStringLiteral("its tag %1 holds %2 keys, but the table holds %3 records")
                              .arg(entry.Name)
                              .arg(keys)
                              .arg(recordCount);
                break;
            }
            ++tags;
        }
    } catch (const TException& error) {
        problem = error.Message();
    }
    if (!problem.isEmpty())
        Fault(indexName, problem);
    return tags;
}

// A value's share of its field's sum: its hash tied to its record, so values that trade places
// change the sum.
std::uint64_t SumTerm(std::uint64_t valueHash, std::int64_t recNo)
{
    return DBFMixBits(valueHash + std::uint64_t(recNo) * 0x9E3779B97F4A7C15ull);
}

// Work started on a thread of its own; without a thread to be had it runs when its result is
// asked for. Like every std::async future, the result's end waits for the work's.
template <typename TWork>
auto StartBeside(TWork work) -> std::future<decltype(work())>
{
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error&) {
        return std::async(std::launch::deferred, work);
    }
}

// What a run of records gave: the memo values met and the sums of the values compared.
struct TRecordSums {
    std::vector<std::uint64_t> Sums;
    std::int64_t MemoValues = 0;
    std::int64_t ValuesCompared = 0;
    std::int64_t SharedBlock = -1; // the first memo block a value of the run found taken already
};

// The memo blocks the values seen so far take, one bit per block, shared by the runs: a value
// whose blocks are taken shares them with another record (a cross-link), and a change of one
// value would change the other.
class TMemoBlocks {
public:
    explicit TMemoBlocks(std::int64_t blocks)
        : FWords(std::size_t(blocks / 64 + 1))
    {
    }
    // Marks [first, last]; returns a block that was taken already, or -1.
    std::int64_t Take(std::int64_t first, std::int64_t last)
    {
        std::int64_t shared = -1;
        for (std::int64_t block = first; block <= last; ++block) {
            const std::size_t word = std::size_t(block / 64);
            if (word >= FWords.size())
                break;
            const std::uint64_t bit = std::uint64_t(1) << (block % 64);
            if ((FWords[word].fetch_or(bit, std::memory_order_relaxed) & bit) != 0 && shared < 0)
                shared = block;
        }
        return shared;
    }

private:
    std::vector<std::atomic<std::uint64_t>> FWords;
};

// The check of the records and their memo values, a run of records at a time: each run reads
// the files through handles of its own, so runs may be checked side by side.
struct TRecordCheck {
    QString FileName;
    QString MemoName;
    const TDBFFormatFacts* Facts = nullptr;
    std::int64_t HeaderLength = 0;
    std::int64_t RecordLength = 0;
    const std::vector<TValueField>* Fields = nullptr;
    const std::vector<TMemoField>* MemoFields = nullptr;
    TMemoLayout Layout;
    // Records [FirstValue, EndValue) are compared with the writer's sums.
    std::int64_t FirstValue = 0;
    std::int64_t EndValue = 0;
    TMemoBlocks* Blocks = nullptr;
    // Runs side by side at most (the cores the check may take).
    int MostParts = kMostCheckParts;

    TRecordSums Run(std::int64_t from, std::int64_t to) const;
};

TRecordSums TRecordCheck::Run(std::int64_t from, std::int64_t to) const
{
    const std::vector<TValueField>& fields = *Fields;
    TRecordSums found;
    found.Sums.assign(fields.size(), 0);
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(HeaderLength + from * RecordLength))
        Fault(FileName, QStringLiteral("its records cannot be read"));
    QFile memo(MemoName);
    if (!MemoFields->empty() && !memo.open(QIODevice::ReadOnly))
        Fault(MemoName, QStringLiteral("the memo file of the table cannot be opened (%1)").arg(memo.errorString()));
    // The files' bytes are looked at where the system keeps them, a window at a time, not copied
    // out (the copies were most of the check of a large table); the caller has found the table
    // file long enough for its records. Where a window cannot be mapped it is read.
    TFileWindow memoReader(memo, true);
    TFileWindow recordReader(file, true);
    std::vector<std::uint64_t> hashes(fields.size(), 0);
    // Whole runs of records at a time, no parsing but the memo fields.
    const std::int64_t perChunk = std::max<std::int64_t>(1, (512 * 1024) / std::max<std::int64_t>(RecordLength, 1));
    for (std::int64_t recNo = from; recNo < to; recNo += perChunk) {
        const std::int64_t count = std::min(perChunk, to - recNo);
        const QByteArrayView chunk = recordReader.Read(HeaderLength + recNo * RecordLength, count * RecordLength);
        if (chunk.size() != count * RecordLength)
            Fault(FileName, QStringLiteral("record %1 cannot be read").arg(recNo + 1));
        const char* const records = chunk.data();
        for (std::int64_t i = 0; i < count; ++i) {
            const char* record = records + i * RecordLength;
            const std::int64_t number = recNo + i;
            const bool compared = number >= FirstValue && number < EndValue;
            if (compared) {
                for (std::size_t f = 0; f < fields.size(); ++f) {
                    if (!fields[f].Memo)
                        hashes[f] = DBFValueHash(record + fields[f].Offset, fields[f].Length);
                }
            }
            for (const TMemoField& field : *MemoFields) {
                std::uint32_t block = 0;
                std::int64_t valueLength = -1;
                if (!DBFReadMemoReference(
                        Facts->MemoReference, record + field.Offset, field.Length, block, valueLength)) {
                    hashes[std::size_t(field.FieldNo)] = kDBFNoMemoValue;
                    continue;
                }
                const TMemoRange range = CheckMemoValue(
                    memoReader, MemoName, Facts->MemoKind, Layout, block, valueLength, number, field.Name);
                ++found.MemoValues;
                // A reference that carries a length of 0 (SMT memos) takes no block: the writer
                // gives the next value the same block number.
                if (Blocks && valueLength != 0 && range.From < memoReader.Size()) {
                    const std::int64_t last = std::max<std::int64_t>(block, (range.To - 1) / Layout.BlockSize);
                    const std::int64_t shared = Blocks->Take(block, last);
                    if (shared >= 0 && found.SharedBlock < 0)
                        found.SharedBlock = shared;
                }
                if (compared) {
                    const QByteArrayView bytes = memoReader.Read(range.From, range.To - range.From);
                    hashes[std::size_t(field.FieldNo)] = DBFValueHash(bytes.data(), bytes.size());
                }
            }
            if (!compared)
                continue;
            for (std::size_t f = 0; f < fields.size(); ++f)
                found.Sums[f] += SumTerm(hashes[f], number);
            found.ValuesCompared += std::int64_t(fields.size());
        }
    }
    return found;
}

// Two records whose values share a memo block: they are found again (the runs that met them
// went side by side) and named both.
[[noreturn]] void CrossLinkFault(const TRecordCheck& check, std::int64_t recordCount, std::int64_t sharedBlock)
{
    QFile file(check.FileName);
    QFile memo(check.MemoName);
    if (!file.open(QIODevice::ReadOnly) || !memo.open(QIODevice::ReadOnly))
        Fault(check.MemoName, QStringLiteral("two records share memo block %1").arg(sharedBlock));
    TFileWindow memoReader(memo);
    QStringList owners;
    for (std::int64_t recNo = 0; recNo < recordCount && owners.size() < 2; ++recNo) {
        const QByteArray record = ReadAt(file, check.HeaderLength + recNo * check.RecordLength, int(check.RecordLength));
        if (record.size() < check.RecordLength)
            break;
        for (const TMemoField& field : *check.MemoFields) {
            std::uint32_t block = 0;
            std::int64_t valueLength = -1;
            if (!DBFReadMemoReference(
                    check.Facts->MemoReference, record.constData() + field.Offset, field.Length, block, valueLength))
                continue;
            const TMemoRange range = CheckMemoValue(
                memoReader, check.MemoName, check.Facts->MemoKind, check.Layout, block, valueLength, recNo, field.Name);
            const std::int64_t last = std::max<std::int64_t>(block, (range.To - 1) / check.Layout.BlockSize);
            if (sharedBlock >= block && sharedBlock <= last && owners.size() < 2)
                owners << QStringLiteral("record %1 (field %2)").arg(recNo + 1).arg(field.Name);
        }
    }
    Fault(check.MemoName, QStringLiteral("%1 and %2 share memo block %3 (a cross-link): a change of either value would "
                                         "change the other; convert the table again with Replace")
                              .arg(owners.value(0, QStringLiteral("a record")), owners.value(1, QStringLiteral("another")))
                              .arg(sharedBlock));
}

// The records checked in runs side by side on the idle cores: the check comes after the item's
// rows, when the source is done, and reading a large table back is most of its time. A fault
// in an earlier run is the one reported, as a check from the first record on would.
TRecordSums CheckRecordsInParts(const TRecordCheck& check, std::int64_t recordCount)
{
    constexpr std::int64_t kRecordsPerPart = 50000;
    const std::int64_t parts = std::clamp<std::int64_t>(
        recordCount / kRecordsPerPart, 1, std::max(1, std::min(check.MostParts, int(std::thread::hardware_concurrency()))));
    std::vector<std::future<TRecordSums>> others;
    for (std::int64_t p = 1; p < parts; ++p) {
        others.push_back(StartBeside([&check, p, parts, recordCount] {
            return check.Run(recordCount * p / parts, recordCount * (p + 1) / parts);
        }));
    }
    // Every run ends before its fault is raised: none outlives the check's data.
    std::exception_ptr fault;
    TRecordSums total;
    try {
        total = check.Run(0, recordCount / parts);
    } catch (...) {
        fault = std::current_exception();
    }
    for (std::future<TRecordSums>& other : others) {
        try {
            const TRecordSums part = other.get();
            for (std::size_t f = 0; f < total.Sums.size() && f < part.Sums.size(); ++f)
                total.Sums[f] += part.Sums[f];
            total.MemoValues += part.MemoValues;
            total.ValuesCompared += part.ValuesCompared;
            if (total.SharedBlock < 0)
                total.SharedBlock = part.SharedBlock;
        } catch (...) {
            if (!fault)
                fault = std::current_exception();
        }
    }
    if (fault)
        std::rethrow_exception(fault);
    return total;
}

// The records and their memo values, and with the writer's sums every appended value.
// check comes with the table's layout (its files, record length and fields); the rest is set here.
void CheckRecords(TRecordCheck check, const TDBFVerifyExpect& expect, std::int64_t recordCount, QFile& file,
    TDBFVerifyResult& result)
{
    const QString& fileName = check.FileName;
    const TDBFFormatFacts& facts = *check.Facts;
    const std::vector<TValueField>& fields = *check.Fields;
    result.ValuesUnusable = expect.Values && expect.Values->Unusable;
    // The values are compared when the writer's sums describe the file: appended records, in order.
    const TDBFValueSums* values = expect.Values && !expect.Values->Unusable && expect.Values->FirstRecord >= 0
            && expect.Values->FirstRecord + expect.Values->Records <= recordCount
        ? expect.Values
        : nullptr;
    if (expect.Values && !expect.Values->Unusable && expect.Values->Records > 0 && !values)
        Fault(fileName, QStringLiteral("the item appended %1 records from record %2 on, but the header counts only %3")
                            .arg(expect.Values->Records)
                            .arg(expect.Values->FirstRecord + 1)
                            .arg(recordCount));
    if ((check.MemoFields->empty() && !values) || recordCount == 0)
        return;
    check.FirstValue = values ? values->FirstRecord : recordCount;
    check.EndValue = values ? values->FirstRecord + values->Records : recordCount;
    if (!check.MemoFields->empty()) {
        QFile memo(check.MemoName);
        if (!memo.open(QIODevice::ReadOnly))
            Fault(check.MemoName, QStringLiteral("the memo file of the table cannot be opened (%1)").arg(memo.errorString()));
        check.Layout = ReadMemoLayout(memo, facts.MemoKind);
    }
    std::unique_ptr<TMemoBlocks> blocks;
    if (!check.MemoFields->empty()) {
        blocks = std::make_unique<TMemoBlocks>(QFileInfo(check.MemoName).size() / std::max<std::int64_t>(1, check.Layout.BlockSize) + 1);
        check.Blocks = blocks.get();
    }
    const TRecordSums found = CheckRecordsInParts(check, recordCount);
    if (found.SharedBlock >= 0)
        CrossLinkFault(check, recordCount, found.SharedBlock);
    result.MemoValues = found.MemoValues;
    result.ValuesCompared = found.ValuesCompared;
    const std::vector<std::uint64_t>& sums = found.Sums;
    if (values) {
        for (std::size_t f = 0; f < fields.size(); ++f) {
            if (f < values->Sums.size() && sums[f] == values->Sums[f])
                continue;
            Fault(fileName, QStringLiteral("the values of field %1 read back differ from those written (records %2 to %3)")
                                .arg(FieldName(file, facts, int(f)))
                                .arg(values->FirstRecord + 1)
                                .arg(values->FirstRecord + values->Records));
        }
    }
}

} // namespace

std::uint64_t DBFValueHash(const char* data, std::int64_t size)
{
    // Eight bytes at a time (a byte at a time was a sixth of a fully checked run). Each step
    // (xor, multiply by an odd number, xor-shift) is one-to-one in its word, so two values of one
    // length that differ in one word never hash alike; the length goes in first.
    const auto step = [](std::uint64_t hash, std::uint64_t word) {
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        return hash ^ (hash >> 29);
    };
    std::uint64_t hash = step(0xCBF29CE484222325ull, std::uint64_t(size));
    std::int64_t at = 0;
    for (; at + 8 <= size; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, data + at, sizeof word);
        hash = step(hash, word);
    }
    if (at < size) {
        std::uint64_t word = 0;
        std::memcpy(&word, data + at, std::size_t(size - at));
        hash = step(hash, word);
    }
    return DBFMixBits(hash);
}

void TDBFValueSums::AddRecord(std::int64_t recNo, const std::vector<std::uint64_t>& fieldHashes)
{
    if (FirstRecord < 0)
        FirstRecord = recNo;
    if (recNo != FirstRecord + Records)
        Unusable = true;
    ++Records;
    if (Sums.size() < fieldHashes.size())
        Sums.resize(fieldHashes.size(), 0);
    for (std::size_t i = 0; i < fieldHashes.size(); ++i)
        Sums[i] += SumTerm(fieldHashes[i], recNo);
}

namespace {

// What the header and the descriptors say, found sound by ReadLayout.
struct TTableLayout {
    QByteArray Header;
    std::int64_t RecordCount = 0;
    std::int64_t HeaderLength = 0;
    std::int64_t RecordLength = 0;
    std::vector<TMemoField> MemoFields;
    std::vector<TValueField> Fields;
    std::map<QByteArray, char> Letters;
    QString MemoName; // when a field keeps its values there
};

// The checks of the header and the descriptors: the header length, the 0x0D after the
// descriptors, the record count against the file's size, the end mark, the language-driver byte.
TTableLayout ReadLayout(QFile& file, const QString& fileName, const TDBFFormatFacts& facts, const TDBFVerifyExpect& expect)
{
    TTableLayout layout;
    // Unbuffered: the header is read in one go below, and a buffered read of a record would read
    // 16 KB around it.
    const std::int64_t size = file.size();
    // The file's start in one read, enough for the longest header a descriptor past it (a seek
    // and a read for each descriptor were most of the check's system calls for a small table);
    // a small table is read whole, its end mark with it.
    const QByteArray start = ReadAt(file, 0, std::min<std::int64_t>(size, 65536 + 2 * facts.DescriptorSize));
    // Up to count bytes at offset, as a read of the file would give them.
    const auto bytesAt = [&](std::int64_t offset, std::int64_t count) {
        if (offset + count <= start.size() || start.size() >= size)
            return offset >= start.size() ? QByteArray() : start.mid(offset, count);
        return ReadAt(file, offset, count);
    };
    const QByteArray header = bytesAt(0, facts.HeaderSize);
    if (header.size() < facts.HeaderSize)
        Fault(fileName, QStringLiteral("it holds %1 bytes, less than a header").arg(size));

    const std::int64_t recordCount = ReadLE32(header.constData() + 4);
    const int headerLength = ReadLE16(header.constData() + 8);
    const int recordLength = ReadLE16(header.constData() + 10);
    layout.Header = header;
    layout.RecordCount = recordCount;
    layout.HeaderLength = headerLength;
    layout.RecordLength = recordLength;

    // The descriptors up to their 0x0D.
    std::vector<TMemoField>& memoFields = layout.MemoFields;
    std::vector<TValueField>& fields = layout.Fields;
    std::map<QByteArray, char>& letters = layout.Letters; // by upper-case name, for the index's key forms
    int fieldBytes = 1; // the deletion flag
    std::int64_t position = facts.HeaderSize;
    bool terminated = false;
    while (position < size && position < headerLength + 1) {
        const QByteArray first = bytesAt(position, 1);
        if (first.size() == 1 && first[0] == 0x0D) {
            terminated = true;
            break;
        }
        const QByteArray descriptor = bytesAt(position, facts.DescriptorSize);
        if (descriptor.size() < facts.DescriptorSize)
            break;
        const char letter = descriptor[facts.TypeOffset];
        const int length = quint8(descriptor[facts.LengthOffset]);
        const TDBFFieldFacts* fieldFacts = DBFFieldFacts(expect.Format, letter);
        // Wide C fields keep the high byte of their length in the decimals byte.
        const int fullLength
            = letter == 'C' ? length + 256 * quint8(descriptor[facts.DecimalsOffset]) : length;
        QByteArray name = descriptor.left(facts.NameWidth);
        if (const qsizetype zero = name.indexOf('\0'); zero >= 0)
            name = name.left(zero);
        const bool memoField = fieldFacts && fieldFacts->Memo;
        if (memoField)
            memoFields.push_back({fieldBytes, length, QString::fromLatin1(name), int(fields.size())});
        fields.push_back({fieldBytes, fullLength, memoField});
        letters[name.toUpper()] = letter;
        fieldBytes += fullLength;
        position += facts.DescriptorSize;
    }
    if (!terminated)
        Fault(fileName, QStringLiteral("the field descriptors are not ended by 0x0D within the header length of %1 bytes")
                            .arg(headerLength));
    const std::int64_t expectedHeader = position + 1 + facts.BacklinkSize;
    if (headerLength != expectedHeader)
        Fault(fileName, QStringLiteral("the header length is %1 bytes, but the field descriptors end at byte %2")
                            .arg(headerLength)
                            .arg(expectedHeader));
    if (recordLength != fieldBytes)
        Fault(fileName, QStringLiteral("the record length is %1 bytes, but the fields take %2").arg(recordLength).arg(fieldBytes));

    const std::int64_t dataEnd = headerLength + recordCount * recordLength;
    if (size < dataEnd)
        Fault(fileName, QStringLiteral("the header counts %1 records, but the file holds room for only %2")
                            .arg(recordCount)
                            .arg(recordLength > 0 ? (size - headerLength) / recordLength : 0));
    if (size > dataEnd + 1)
        Fault(fileName, QStringLiteral("the header counts %1 records, but the file holds %2 bytes more than they take")
                            .arg(recordCount)
                            .arg(size - dataEnd));
    const QByteArray last = bytesAt(dataEnd, 1);
    if (last.size() != 1 || last[0] != 0x1A)
        Fault(fileName, QStringLiteral("the end mark 0x1A after the last record is missing"));

    const int language = quint8(header[29]);
    if (expect.LanguageDriver >= 0 && language != expect.LanguageDriver)
        Fault(fileName, QStringLiteral("the language-driver byte is %1, but the table's code page needs %2")
                            .arg(Hex(language), Hex(expect.LanguageDriver)));

    // Looked for only when a field keeps its values there (the look tries the name's cases).
    if (!memoFields.empty())
        layout.MemoName = DBFSiblingFileName(fileName, QLatin1String(facts.MemoExtension), true);
    return layout;
}

// Whether two layouts place the records and their fields alike (what the records' check reads).
bool SameRecordLayout(const TTableLayout& a, const TTableLayout& b)
{
    const auto sameField = [](const TValueField& x, const TValueField& y) {
        return x.Offset == y.Offset && x.Length == y.Length && x.Memo == y.Memo;
    };
    const auto sameMemoField = [](const TMemoField& x, const TMemoField& y) {
        return x.Offset == y.Offset && x.Length == y.Length && x.Name == y.Name && x.FieldNo == y.FieldNo;
    };
    return a.RecordCount == b.RecordCount && a.HeaderLength == b.HeaderLength && a.RecordLength == b.RecordLength
        && a.MemoName == b.MemoName && std::equal(a.Fields.begin(), a.Fields.end(), b.Fields.begin(), b.Fields.end(), sameField)
        && std::equal(a.MemoFields.begin(), a.MemoFields.end(), b.MemoFields.begin(), b.MemoFields.end(), sameMemoField);
}

// A file as the system knows it: the same name may come to stand for another file (a copy
// renamed over it), and a write changes its size or time.
struct TFileIdentity {
    bool Known = false;
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = -1;
    std::int64_t ModifiedNs = 0;
    bool operator==(const TFileIdentity&) const = default;
};

// The table file's time changes with its header (the index flag): its place and size stay.
bool SameFileAndSize(const TFileIdentity& a, const TFileIdentity& b)
{
    return a.Known && b.Known && a.Device == b.Device && a.Inode == b.Inode && a.Size == b.Size;
}

TFileIdentity IdentityOf(const QString& fileName)
{
    TFileIdentity identity;
    struct stat info {};
    if (fileName.isEmpty() || ::stat(QFile::encodeName(fileName).constData(), &info) != 0)
        return identity;
    identity.Known = true;
    identity.Device = std::uint64_t(info.st_dev);
    identity.Inode = std::uint64_t(info.st_ino);
    identity.Size = std::int64_t(info.st_size);
    identity.ModifiedNs = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return identity;
}

// The records' check of a table (CheckRecords) with the file's layout, into result.
void CheckRecordsOf(const QString& fileName, const TDBFFormatFacts& facts, const TTableLayout& layout,
    const TDBFVerifyExpect& expect, QFile& file, TDBFVerifyResult& result, int mostParts)
{
    TRecordCheck check;
    check.FileName = fileName;
    check.MemoName = layout.MemoName;
    check.Facts = &facts;
    check.HeaderLength = layout.HeaderLength;
    check.RecordLength = layout.RecordLength;
    check.Fields = &layout.Fields;
    check.MemoFields = &layout.MemoFields;
    check.MostParts = mostParts;
    CheckRecords(check, expect, layout.RecordCount, file, result);
}

} // namespace

// The records' check started ahead: what it was given, to be compared with what the whole check
// finds, and its outcome.
struct TDBFRecordsAhead {
    QString FileName;
    TDBFFormat Format = dfAuto;
    TTableLayout Layout;
    TFileIdentity Table;
    TFileIdentity Memo;
    std::unique_ptr<TDBFValueSums> Values;
    std::future<TDBFVerifyResult> Result; // its end waits for the check's
};

std::shared_ptr<TDBFRecordsAhead> DBFCheckRecordsAhead(const QString& fileName, const TDBFVerifyExpect& expect)
{
    auto ahead = std::make_shared<TDBFRecordsAhead>();
    ahead->FileName = fileName;
    ahead->Format = expect.Format;
    const TDBFFormatFacts& facts = DBFFormatFacts(expect.Format);
    // The identities first: a write after them shows in the ones taken at the end.
    ahead->Table = IdentityOf(fileName);
    try {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            return {};
        ahead->Layout = ReadLayout(file, fileName, facts, expect);
    } catch (const TException&) {
        // The whole check finds the fault again and names it.
        return {};
    }
    ahead->Memo = IdentityOf(ahead->Layout.MemoName);
    if (!ahead->Table.Known || (!ahead->Layout.MemoName.isEmpty() && !ahead->Memo.Known))
        return {};
    if (expect.Values)
        ahead->Values = std::make_unique<TDBFValueSums>(*expect.Values);
    TDBFRecordsAhead* self = ahead.get();
    // The thread that started it goes on with other work (the index's build): one core fewer
    // for the records.
    const int mostParts = std::max(1, std::min(kMostCheckParts, int(std::thread::hardware_concurrency())) - 1);
    self->Result = StartBeside([self, mostParts] {
        TDBFVerifyExpect given;
        given.Format = self->Format;
        given.Values = self->Values.get();
        QFile file(self->FileName);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            Fault(self->FileName, QStringLiteral("it cannot be opened again (%1)").arg(file.errorString()));
        TDBFVerifyResult result;
        CheckRecordsOf(self->FileName, DBFFormatFacts(self->Format), self->Layout, given, file, result, mostParts);
        return result;
    });
    return ahead;
}

void DBFAwaitRecordsAhead(const TDBFRecordsAhead& ahead)
{
    if (ahead.Result.valid())
        ahead.Result.wait();
}

TDBFVerifyResult DBFVerifyTableFile(
    const QString& fileName, const TDBFVerifyExpect& expect, const std::shared_ptr<TDBFRecordsAhead>& ahead)
{
    const TDBFFormatFacts& facts = DBFFormatFacts(expect.Format);
    // Unbuffered: the header is read in one go below, and a buffered read of a record would read
    // 16 KB around it.
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        Fault(fileName, QStringLiteral("it cannot be opened again (%1)").arg(file.errorString()));
    const TTableLayout layout = ReadLayout(file, fileName, facts, expect);

    TDBFVerifyResult result;
    result.Records = layout.RecordCount;
    // The records checked ahead stand for this check when they are this file's records as they
    // are now: the same file with the same layout, neither it nor its memo file written since
    // (its index build changes only the index and the header's flag, which the check read
    // afresh above). Otherwise they are checked again here.
    const bool aheadHolds = ahead && ahead->FileName == fileName && ahead->Format == expect.Format
        && (ahead->Values != nullptr) == (expect.Values != nullptr) && (!expect.Values || *ahead->Values == *expect.Values)
        && SameRecordLayout(ahead->Layout, layout) && ahead->Memo == IdentityOf(layout.MemoName)
        && SameFileAndSize(ahead->Table, IdentityOf(fileName));
    if (ahead && !aheadHolds && ahead->Result.valid())
        ahead->Result.wait();
    // The index is walked beside the records' check; a fault of it still comes first, as if it
    // were checked before them. A small table's are walked after them, on this thread.
    const auto indexCheck
        = [&] { return CheckIndexKeyCount(fileName, facts, layout.Header, layout.RecordCount, layout.Letters); };
    std::future<int> indexTags = !aheadHolds && layout.RecordCount >= kDBFRecordsForAThread
        ? StartBeside(indexCheck)
        : std::async(std::launch::deferred, indexCheck);
    std::exception_ptr recordsFault;
    if (aheadHolds) {
        // The index here while the records' check ends beside.
        std::exception_ptr indexFault;
        try {
            result.IndexTags = indexTags.get();
        } catch (...) {
            indexFault = std::current_exception();
        }
        try {
            const TDBFVerifyResult found = ahead->Result.get();
            result.MemoValues = found.MemoValues;
            result.ValuesCompared = found.ValuesCompared;
            result.ValuesUnusable = found.ValuesUnusable;
            result.RecordsCheckedAhead = true;
        } catch (...) {
            recordsFault = std::current_exception();
        }
        if (indexFault)
            std::rethrow_exception(indexFault);
        if (recordsFault)
            std::rethrow_exception(recordsFault);
        return result;
    }
    try {
        CheckRecordsOf(fileName, facts, layout, expect, file, result, kMostCheckParts);
    } catch (...) {
        recordsFault = std::current_exception();
    }
    result.IndexTags = indexTags.get();
    if (recordsFault)
        std::rethrow_exception(recordsFault);
    return result;
}

namespace {
std::function<void(const QString&)>& BeforeVerifyHook()
{
    static std::function<void(const QString&)> hook;
    return hook;
}
} // namespace

void DBFSetBeforeVerifyHook(std::function<void(const QString& fileName)> hook)
{
    BeforeVerifyHook() = std::move(hook);
}

void DBFBeforeVerify(const QString& fileName)
{
    if (BeforeVerifyHook())
        BeforeVerifyHook()(fileName);
}
