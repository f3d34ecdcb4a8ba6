// The verification of a written table: plain reads of its files, none of the table classes.
#include "dbf/DBFVerifier.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFFieldFacts.h"
#include "dbf/DBFFileNames.h"
#include "dbf/DBFFormatFacts.h"
#include "dbf/DBFMemoReference.h"
#include "platform/Exception.h"

#include <QByteArray>
#include <QFile>

#include <vector>

namespace {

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

struct TMemoField {
    int Offset = 0;
    int Length = 0;
    QString Name;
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

// Checks the value a record references: inside the file, after the header, its block header and
// length within the file (or, for dBase III, its 1A 1A end found).
void CheckMemoValue(QFile& memo, const QString& memoName, TDBFMemoKind kind, const TMemoLayout& layout,
    std::uint32_t block, std::int64_t recordLength, const QString& where)
{
    const std::int64_t size = memo.size();
    const std::int64_t start = std::int64_t(block) * layout.BlockSize;
    if (block < layout.FirstBlock)
        Fault(memoName, QStringLiteral("%1 points at block %2, inside the memo file's header").arg(where).arg(block));
    // HiPerSix stores an empty value as a reference to the file's end with length 0.
    const bool emptyAtEnd = kind == mkHiPerSix && recordLength == 0 && start == size;
    if (start >= size && !emptyAtEnd)
        Fault(memoName,
            QStringLiteral("%1 points at block %2, past the end of the memo file (%3 bytes)").arg(where).arg(block).arg(size));
    std::int64_t end = start;
    switch (kind) {
    case mkDBaseIV:
    case mkClipper: {
        const QByteArray head = ReadAt(memo, start, 8);
        const char second = kind == mkDBaseIV ? 0x08 : char(0x80);
        if (head.size() < 8 || quint8(head[0]) != 0xFF || quint8(head[1]) != 0xFF || head[2] != second)
            Fault(memoName, QStringLiteral("%1: block %2 has no memo block header").arg(where).arg(block));
        end = start + ReadLE32(head.constData() + 4);
        break;
    }
    case mkFoxPro: {
        const QByteArray head = ReadAt(memo, start, 8);
        if (head.size() < 8)
            Fault(memoName, QStringLiteral("%1: block %2 has no memo block header").arg(where).arg(block));
        end = start + 8 + std::int64_t(ReadBE32(head.constData() + 4));
        break;
    }
    case mkHiPerSix:
        end = start + std::max<std::int64_t>(recordLength, 0);
        break;
    default: {
        // dBase III: the value runs to its 1A 1A.
        std::int64_t offset = start;
        bool found = false;
        QByteArray carry;
        // Most values end in their first block: reading 64 KB for each of them cost more than the
        // rest of the check.
        std::int64_t piece = layout.BlockSize > 0 ? layout.BlockSize : 512;
        while (!found && offset < size) {
            const QByteArray chunk = carry + ReadAt(memo, offset, piece);
            piece = std::min<std::int64_t>(piece * 2, 64 * 1024);
            if (chunk.size() == carry.size())
                break;
            found = chunk.contains("\x1A\x1A");
            offset += chunk.size() - carry.size();
            carry = chunk.right(1);
        }
        if (!found)
            Fault(memoName, QStringLiteral("%1: the value at block %2 has no end mark (1A 1A)").arg(where).arg(block));
        return;
    }
    }
    if (end > size)
        Fault(memoName, QStringLiteral("%1: the value at block %2 runs to byte %3, past the end of the memo file (%4 bytes)")
                            .arg(where)
                            .arg(block)
                            .arg(end)
                            .arg(size));
}

} // namespace

TDBFVerifyResult DBFVerifyTableFile(const QString& fileName, const TDBFVerifyExpect& expect)
{
    const TDBFFormatFacts& facts = DBFFormatFacts(expect.Format);
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        Fault(fileName, QStringLiteral("it cannot be opened again (%1)").arg(file.errorString()));
    const std::int64_t size = file.size();
    const QByteArray header = ReadAt(file, 0, facts.HeaderSize);
    if (header.size() < facts.HeaderSize)
        Fault(fileName, QStringLiteral("it holds %1 bytes, less than a header").arg(size));

    const std::int64_t recordCount = ReadLE32(header.constData() + 4);
    const int headerLength = ReadLE16(header.constData() + 8);
    const int recordLength = ReadLE16(header.constData() + 10);

    // The descriptors up to their 0x0D.
    std::vector<TMemoField> memoFields;
    int fieldBytes = 1; // the deletion flag
    std::int64_t position = facts.HeaderSize;
    bool terminated = false;
    while (position < size && position < headerLength + 1) {
        const QByteArray first = ReadAt(file, position, 1);
        if (first.size() == 1 && first[0] == 0x0D) {
            terminated = true;
            break;
        }
        const QByteArray descriptor = ReadAt(file, position, facts.DescriptorSize);
        if (descriptor.size() < facts.DescriptorSize)
            break;
        const char letter = descriptor[facts.TypeOffset];
        const int length = quint8(descriptor[facts.LengthOffset]);
        const TDBFFieldFacts* fieldFacts = DBFFieldFacts(expect.Format, letter);
        // Wide C fields keep the high byte of their length in the decimals byte.
        const int fullLength
            = letter == 'C' ? length + 256 * quint8(descriptor[facts.DecimalsOffset]) : length;
        if (fieldFacts && fieldFacts->Memo) {
            QByteArray name = descriptor.left(facts.NameWidth);
            const qsizetype zero = name.indexOf('\0');
            memoFields.push_back({fieldBytes, length, QString::fromLatin1(zero >= 0 ? name.left(zero) : name)});
        }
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
    const QByteArray last = ReadAt(file, dataEnd, 1);
    if (last.size() != 1 || last[0] != 0x1A)
        Fault(fileName, QStringLiteral("the end mark 0x1A after the last record is missing"));

    const int language = quint8(header[29]);
    if (expect.LanguageDriver >= 0 && language != expect.LanguageDriver)
        Fault(fileName, QStringLiteral("the language-driver byte is %1, but the table's code page needs %2")
                            .arg(Hex(language), Hex(expect.LanguageDriver)));

    TDBFVerifyResult result;
    result.Records = recordCount;
    if (memoFields.empty() || recordCount == 0)
        return result;

    const QString memoName = DBFSiblingFileName(fileName, QLatin1String(facts.MemoExtension), true);
    QFile memo(memoName);
    if (!memo.open(QIODevice::ReadOnly))
        Fault(memoName, QStringLiteral("the memo file of the table cannot be opened (%1)").arg(memo.errorString()));
    const TMemoLayout layout = ReadMemoLayout(memo, facts.MemoKind);
    if (!file.seek(headerLength))
        Fault(fileName, QStringLiteral("its records cannot be read"));
    // Whole runs of records at a time: a plain read, no parsing but the memo fields.
    const std::int64_t perChunk = std::max<std::int64_t>(1, (256 * 1024) / std::max(recordLength, 1));
    for (std::int64_t recNo = 0; recNo < recordCount; recNo += perChunk) {
        const std::int64_t count = std::min(perChunk, recordCount - recNo);
        const QByteArray chunk = file.read(count * recordLength);
        if (chunk.size() != count * recordLength)
            Fault(fileName, QStringLiteral("record %1 cannot be read").arg(recNo + 1));
        for (std::int64_t i = 0; i < count; ++i) {
            const char* record = chunk.constData() + i * recordLength;
            for (const TMemoField& field : memoFields) {
                std::uint32_t block = 0;
                std::int64_t valueLength = -1;
                if (!DBFReadMemoReference(facts.MemoReference, record + field.Offset, field.Length, block, valueLength))
                    continue;
                const QString where = QStringLiteral("record %1, field %2").arg(recNo + i + 1).arg(field.Name);
                CheckMemoValue(memo, memoName, facts.MemoKind, layout, block, valueLength, where);
                ++result.MemoValues;
            }
        }
    }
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
