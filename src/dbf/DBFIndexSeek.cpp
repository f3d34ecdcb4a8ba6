#include "dbf/DBFIndexSeek.h"

#include "dbf/DBFEncoding.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kMaxDepth = 32;
// Decoded nodes a tag reader keeps (a few MB at most).
constexpr std::size_t kMaxKeptNodes = 256;

// The compound compact index.
constexpr int kCdxPage = 512;
constexpr int kCdxHeader = 1024;
constexpr int kCdxLeafHeader = 24;
constexpr int kCdxInteriorHeader = 12;
constexpr int kCdxMaxKey = 240;
constexpr int kCdxTagName = 10;
constexpr std::uint16_t kCdxLeaf = 2;
constexpr std::uint8_t kCdxForClause = 0x08;
constexpr std::uint8_t kCdxCompact = 0x20;
constexpr std::uint8_t kCdxCompound = 0x40;

// The multiple index.
constexpr int kMdxUnit = 512;
constexpr int kMdxHeaderBytes = 2048;
constexpr int kMdxTagTable = 544;
constexpr int kMdxTagEntry = 32;
constexpr int kMdxMaxTags = 47;
constexpr int kMdxNodeHeader = 8;
constexpr int kMdxMaxKey = 100;
constexpr std::uint8_t kMdxDescending = 0x08;

std::uint32_t GetBE32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

int Compare(const QByteArray& a, const QByteArray& b)
{
    const int common = int(std::min(a.size(), b.size()));
    const int c = std::memcmp(a.constData(), b.constData(), std::size_t(common));
    if (c != 0)
        return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

QByteArray ReadBytes(TDBFFile& file, std::int64_t offset, int count)
{
    QByteArray bytes(count, '\0');
    if (file.ReadAt(offset, bytes.data(), count) != count)
        return {};
    return bytes;
}

[[noreturn]] void NotReadable(const TDBFFile& file, const QString& problem)
{
    throw TException(
        QStringLiteral("The index file %1 has a layout this program does not read (%2)").arg(file.FileName(), problem));
}

QByteArray Expression(const char* p, int size)
{
    QByteArray text(p, size);
    const int end = int(text.indexOf('\0'));
    if (end >= 0)
        text.truncate(end);
    return text.trimmed();
}

TDBFTagEntry CdxHeader(TDBFFile& file, std::uint32_t offset, const QString& name)
{
    const QByteArray header = ReadBytes(file, offset, kCdxHeader);
    if (header.isEmpty())
        NotReadable(file, QStringLiteral("the header of the tag %1 is outside the file").arg(name));
    const char* p = header.constData();
    TDBFTagEntry tag;
    tag.Name = name;
    tag.Root = ReadLE32(p);
    tag.KeyLength = ReadLE16(p + 12);
    const auto options = static_cast<std::uint8_t>(p[14]);
    if (tag.KeyLength < 1 || tag.KeyLength > kCdxMaxKey || !(options & kCdxCompact))
        NotReadable(file,
            QStringLiteral("the tag %1 has keys of %2 bytes, options 0x%3")
                .arg(name)
                .arg(tag.KeyLength)
                .arg(int(options), 2, 16, QLatin1Char('0')));
    tag.Descending = ReadLE16(p + 502) != 0;
    tag.Filtered = (options & kCdxForClause) != 0 || ReadLE16(p + 506) > 1;
    tag.Expression = Expression(p + 512, std::min<int>(ReadLE16(p + 510), 512));
    return tag;
}

} // namespace

std::vector<TDBFTagEntry> TDBFTagReader::ListTags(TDBFFile& file, TIndexFileType kind)
{
    std::vector<TDBFTagEntry> tags;
    if (kind == itCDX) {
        TDBFTagEntry directory = CdxHeader(file, 0, QStringLiteral("directory"));
        const QByteArray header = ReadBytes(file, 0, kCdxHeader);
        if (directory.KeyLength != kCdxTagName || !(static_cast<std::uint8_t>(header[14]) & kCdxCompound))
            NotReadable(file, QStringLiteral("not a compound index"));
        TDBFTagReader reader(file, kind, directory, ' ');
        reader.Seek({});
        QByteArray name;
        std::uint32_t offset = 0;
        while (reader.Next(name, offset)) {
            const QString tagName = QString::fromLatin1(name).trimmed();
            tags.push_back(CdxHeader(file, offset, tagName));
        }
        return tags;
    }
    if (kind != itMDX)
        NotReadable(file, QStringLiteral("not a production index"));
    const QByteArray header = ReadBytes(file, 0, kMdxHeaderBytes);
    if (header.isEmpty())
        NotReadable(file, QStringLiteral("shorter than its header"));
    const char* p = header.constData();
    const int blockSize = ReadLE16(p + 20) * kMdxUnit;
    const int used = ReadLE16(p + 28);
    if (blockSize < kMdxUnit || blockSize > 32 * 1024 || static_cast<unsigned char>(p[26]) != kMdxTagEntry
        || used > kMdxMaxTags)
        NotReadable(file, QStringLiteral("block size %1, %2 tags").arg(blockSize).arg(used));
    for (int t = 0; t < used; ++t) {
        const char* entry = p + kMdxTagTable + t * kMdxTagEntry;
        TDBFTagEntry tag;
        tag.Name = QString::fromLatin1(Expression(entry + 4, 11));
        const QByteArray h = ReadBytes(file, std::int64_t(ReadLE32(entry)) * kMdxUnit, 24 + 220);
        if (h.isEmpty() || ReadLE32(entry) < std::uint32_t(kMdxHeaderBytes / kMdxUnit))
            NotReadable(file, QStringLiteral("the header of the tag %1 is outside the file").arg(tag.Name));
        tag.Root = ReadLE32(h.constData());
        tag.KeyType = h[9];
        tag.KeyLength = ReadLE16(h.constData() + 12);
        tag.KeyRecord = ReadLE16(h.constData() + 18);
        tag.Descending
            = ((static_cast<std::uint8_t>(h[8]) | static_cast<std::uint8_t>(entry[15])) & kMdxDescending) != 0;
        tag.Expression = Expression(h.constData() + 24, 220);
        if (tag.KeyLength < 1 || tag.KeyLength > kMdxMaxKey || tag.KeyRecord < tag.KeyLength + 4
            || tag.KeyRecord > blockSize - kMdxNodeHeader)
            NotReadable(file,
                QStringLiteral("the tag %1 has keys of %2 bytes in entries of %3")
                    .arg(tag.Name)
                    .arg(tag.KeyLength)
                    .arg(tag.KeyRecord));
        tags.push_back(std::move(tag));
    }
    return tags;
}

TDBFTagReader::TDBFTagReader(TDBFFile& file, TIndexFileType kind, const TDBFTagEntry& tag, char pad)
    : FFile(file)
    , FKind(kind)
    , FTag(tag)
    , FPad(pad)
    , FPageSize(kCdxPage)
{
    if (kind == itMDX) {
        const QByteArray header = ReadBytes(file, 0, 32);
        FPageSize = header.isEmpty() ? 0 : ReadLE16(header.constData() + 20) * kMdxUnit;
        if (FPageSize < kMdxUnit || FPageSize > 32 * 1024)
            NotReadable(file, QStringLiteral("block size %1").arg(FPageSize));
    }
}

void TDBFTagReader::Damaged(const QString& problem) const
{
    throw TException(QStringLiteral("The index file %1 is damaged (tag %2: %3). Delete it, or rebuild it by packing "
                                    "the table")
                         .arg(FFile.FileName(), FTag.Name, problem));
}

QByteArray TDBFTagReader::ReadPage(std::uint32_t address)
{
    const std::int64_t offset = FKind == itMDX ? std::int64_t(address) * kMdxUnit : std::int64_t(address);
    const std::int64_t firstPage = FKind == itMDX ? kMdxHeaderBytes : kCdxHeader;
    if (offset < firstPage || (FKind == itCDX && offset % kCdxPage != 0))
        Damaged(QStringLiteral("a page at %1 outside the file").arg(address));
    if (!FSeen.insert(address).second)
        Damaged(QStringLiteral("the page at %1 is reached twice").arg(address));
    QByteArray page = ReadBytes(FFile, offset, FPageSize);
    if (page.isEmpty())
        Damaged(QStringLiteral("a page at %1 outside the file").arg(address));
    return page;
}

TDBFTagReader::TFrame TDBFTagReader::ReadNode(std::uint32_t address)
{
    if (const auto known = FNodes.find(address); known != FNodes.end()) {
        if (!FSeen.insert(address).second)
            Damaged(QStringLiteral("the page at %1 is reached twice").arg(address));
        return known->second;
    }
    TFrame frame = DecodeNode(address);
    if (FNodes.size() >= kMaxKeptNodes)
        FNodes.clear();
    FNodes.emplace(address, frame);
    return frame;
}

TDBFTagReader::TFrame TDBFTagReader::DecodeNode(std::uint32_t address)
{
    const QByteArray page = ReadPage(address);
    TFrame frame;
    if (FKind == itMDX)
        ReadMdxNode(page, address, frame);
    else
        ReadCdxNode(page, address, frame);
    return frame;
}

void TDBFTagReader::ReadCdxNode(const QByteArray& page, std::uint32_t address, TFrame& frame) const
{
    const char* p = page.constData();
    const int attributes = ReadLE16(p);
    const int count = ReadLE16(p + 2);
    const int keyLength = FTag.KeyLength;
    if (!(attributes & kCdxLeaf)) {
        if (attributes > 1)
            Damaged(QStringLiteral("the page at %1 has the unknown kind %2").arg(address).arg(attributes));
        if (count == 0 || kCdxInteriorHeader + count * (keyLength + 8) > kCdxPage)
            Damaged(QStringLiteral("the page at %1 counts %2 keys").arg(address).arg(count));
        for (int k = 0; k < count; ++k) {
            const char* entry = p + kCdxInteriorHeader + k * (keyLength + 8);
            frame.Keys.emplace_back(entry, keyLength);
            frame.Values.push_back(GetBE32(entry + keyLength + 4));
        }
        return;
    }
    frame.Leaf = true;
    const std::uint32_t recNoMask = ReadLE32(p + 14);
    const int recNoBits = static_cast<unsigned char>(p[20]);
    const int dupBits = static_cast<unsigned char>(p[21]);
    const int trailBits = static_cast<unsigned char>(p[22]);
    const int bytes = static_cast<unsigned char>(p[23]);
    if (bytes < 1 || bytes > 4 || dupBits > 16 || trailBits > 16 || recNoBits + dupBits + trailBits > bytes * 8
        || count * bytes > kCdxPage - kCdxLeafHeader)
        Damaged(QStringLiteral("the leaf at %1 has an impossible layout").arg(address));
    const std::uint32_t dupMask = (1u << dupBits) - 1;
    const std::uint32_t trailMask = (1u << trailBits) - 1;
    int keyEnd = kCdxPage;
    const int entriesEnd = kCdxLeafHeader + count * bytes;
    QByteArray previous;
    for (int k = 0; k < count; ++k) {
        std::uint32_t item = 0;
        for (int b = 0; b < bytes; ++b)
            item |= std::uint32_t(static_cast<unsigned char>(p[kCdxLeafHeader + k * bytes + b])) << (8 * b);
        const int dup = int((std::uint64_t(item) >> recNoBits) & dupMask);
        const int trail = int((std::uint64_t(item) >> (recNoBits + dupBits)) & trailMask);
        if (dup + trail > keyLength || dup > previous.size())
            Damaged(QStringLiteral("entry %1 of the leaf at %2 does not fit its key").arg(k).arg(address));
        const int stored = keyLength - dup - trail;
        if (keyEnd - stored < entriesEnd)
            Damaged(QStringLiteral("the keys of the leaf at %1 overrun its entries").arg(address));
        keyEnd -= stored;
        QByteArray key = previous.left(dup);
        key.append(p + keyEnd, stored);
        key.append(QByteArray(trail, FPad));
        frame.Keys.push_back(key);
        frame.Values.push_back(item & recNoMask);
        previous = key;
    }
}

void TDBFTagReader::ReadMdxNode(const QByteArray& page, std::uint32_t address, TFrame& frame) const
{
    const char* p = page.constData();
    const std::uint32_t count = ReadLE32(p);
    const int keyRecord = FTag.KeyRecord;
    if (count > std::uint32_t((FPageSize - kMdxNodeHeader) / keyRecord))
        Damaged(QStringLiteral("the page %1 counts %2 keys").arg(address).arg(count));
    // A branch holds one child more than keys, in the slot after them; a leaf holds zero there.
    const int after = kMdxNodeHeader + int(count) * keyRecord;
    const std::uint32_t last = after + 4 <= FPageSize ? ReadLE32(p + after) : 0;
    frame.Leaf = last == 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        const char* entry = p + kMdxNodeHeader + k * std::uint32_t(keyRecord);
        frame.Keys.emplace_back(entry + 4, FTag.KeyLength);
        frame.Values.push_back(ReadLE32(entry));
    }
    if (!frame.Leaf) {
        // The last child has keys after every key of the branch.
        frame.Keys.emplace_back(FTag.KeyLength, '\xFF');
        frame.Values.push_back(last);
    }
}

void TDBFTagReader::Descend(std::uint32_t address, const QByteArray& low)
{
    for (;;) {
        if (FStack.size() > std::size_t(kMaxDepth))
            Damaged(QStringLiteral("the tree is deeper than %1 levels").arg(kMaxDepth));
        TFrame frame = ReadNode(address);
        std::size_t position = 0;
        while (position < frame.Keys.size() && Compare(frame.Keys[position], low) < 0)
            ++position;
        frame.Position = position;
        const bool leaf = frame.Leaf;
        FStack.push_back(std::move(frame));
        if (leaf || position >= FStack.back().Keys.size())
            return;
        address = FStack.back().Values[position];
    }
}

void TDBFTagReader::Seek(const QByteArray& low)
{
    FStack.clear();
    FSeen.clear();
    FHaveLast = false;
    Descend(FTag.Root, low);
}

bool TDBFTagReader::Next(QByteArray& key, std::uint32_t& recNo)
{
    while (!FStack.empty()) {
        TFrame& top = FStack.back();
        if (top.Position >= top.Keys.size()) {
            FStack.pop_back();
            if (!FStack.empty())
                ++FStack.back().Position;
            continue;
        }
        if (!top.Leaf) {
            // The next child, from its first key.
            Descend(top.Values[top.Position], {});
            continue;
        }
        key = top.Keys[top.Position];
        recNo = top.Values[top.Position];
        ++top.Position;
        if (FHaveLast && !FCallerChecksOrder && Compare(FLast, key) > 0)
            Damaged(QStringLiteral("the keys are out of order"));
        FLast = key;
        FHaveLast = true;
        return true;
    }
    return false;
}
