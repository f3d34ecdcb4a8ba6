/*
 * Reads the tags of three index layouts (the compound compact index, the multiple index and
 * Clipper's index) from a TDBFFile. ListTags parses their headers into TDBFTagEntry values, and
 * TDBFTagReader walks one tag's tree in key order. Seek places the reader at the first key not
 * below a search key by a descent that pushes one frame per level onto FStack; Next then gives
 * keys and record numbers, climbing out of spent frames and descending into the next child. Pages
 * are decoded into TNode values and cached by address up to a byte bound. Every count and offset
 * is checked against its page, and a layout that does not fit throws through NotReadable or
 * Damaged.
 */
#include "dbf/DBFIndexSeek.h"

#include "dbf/DBFCdx.h"
#include "dbf/DBFEncoding.h"
#include "dbf/DBFMdx.h"
#include "dbf/DBFNtx.h"
#include "platform/Exception.h"

#include <QScopeGuard>

#include <algorithm>
#include <cstring>

namespace {

// Descend reports damage once its path holds more frames than this.
constexpr int kMaxDepth = 32;

// The compound compact index.
constexpr int kCdxPage = 512;
// A tag header is read whole at this size: CdxHeader reads expressions from byte 512 on. ReadPage
// also refuses compound-index pages that start below this offset.
constexpr int kCdxHeader = 1024;
// A leaf's packed entries start after these header bytes; an interior page's key entries start
// after kCdxInteriorHeader.
constexpr int kCdxLeafHeader = 24;
constexpr int kCdxInteriorHeader = 12;
// The longest key CdxHeader accepts; the directory tag's keys must be exactly kCdxTagName bytes.
constexpr int kCdxMaxKey = 240;
constexpr int kCdxTagName = 10;
// A page whose attributes lack this bit is read as an interior page, and any attribute value above
// 1 without it is damage.
constexpr std::uint16_t kCdxLeaf = 2;
constexpr std::uint8_t kCdxUnique = 0x01;
constexpr std::uint8_t kCdxForClause = 0x08;
constexpr std::uint8_t kCdxCompact = 0x20;
constexpr std::uint8_t kCdxCompound = 0x40;

// The multiple index.
constexpr int kMdxUnit = 512;
// The file header is read at this size, and ReadPage refuses pages below it. Tag headers must lie
// at or after unit 2048 / 512 = 4.
constexpr int kMdxHeaderBytes = 2048;
// Tag entry t lies at 544 + 32 * t; for example, t = 2 is at 608. ListTags also requires header
// byte 26 to equal kMdxTagEntry.
constexpr int kMdxTagTable = 544;
constexpr int kMdxTagEntry = 32;
constexpr int kMdxMaxTags = 47;
// A node's first 4 bytes hold its key count, and its entries begin after these 8 bytes.
constexpr int kMdxNodeHeader = 8;
constexpr int kMdxMaxKey = 100;
// Tested in the tag header's byte 8 or in the tag table entry's byte 15; either one makes the tag
// descending.
constexpr std::uint8_t kMdxDescending = 0x08;

// Clipper's index: 1024-byte pages at byte offsets, the root's offset in the header.
constexpr int kNtxRoot = 4;
// Each Clipper item holds a 4-byte child address, then a 4-byte record number, then the key.
constexpr int kNtxItemHeader = 8;

// The compound index stores an interior page's child addresses big-endian, while its other fields
// are read little-endian.
std::uint32_t GetBE32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

// Bytes compared as unsigned, a shorter run before a longer one it begins.
int CompareBytes(const char* a, int aSize, const char* b, int bSize)
{
    // Example: "AB" against "ABC" has 2 equal common bytes, so the shorter one sorts first (-1).
    // memcmp is skipped when nothing is common, since a search with no low passes a null pointer
    // and size 0.
    const int common = std::min(aSize, bSize);
    const int c = common > 0 ? std::memcmp(a, b, std::size_t(common)) : 0;
    if (c != 0)
        return c;
    return aSize < bSize ? -1 : (aSize > bSize ? 1 : 0);
}

// Returns an empty array on a short read, and callers treat empty as failure.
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

// Cuts at the first NUL and trims blanks; for example, "NAME\0\0" gives "NAME".
QByteArray Expression(const char* p, int size)
{
    QByteArray text(p, size);
    const int end = int(text.indexOf('\0'));
    if (end >= 0)
        text.truncate(end);
    return text.trimmed();
}

// A tag's header read at offset (empty when the file ends before it).
QByteArray CdxHeaderBytes(TDBFFile& file, std::uint32_t offset, const QString& name)
{
    QByteArray header = ReadBytes(file, offset, kCdxHeader);
    if (header.isEmpty())
        NotReadable(file, QStringLiteral("the header of the tag %1 is outside the file").arg(name));
    return header;
}

// Header fields are read as follows: the root at 0, the key length at 12, the options at 14, the
// descending flag at 502, the FOR expression's offset at 504 and length at 506, and the key
// expression's length at 510. Both expressions lie in the pool from byte 512.
TDBFTagEntry CdxHeader(const TDBFFile& file, const QByteArray& header, const QString& name)
{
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
    // A FOR length above 1 marks the tag as filtered even without the option bit.
    tag.Filtered = (options & kCdxForClause) != 0 || ReadLE16(p + 506) > 1;
    tag.Unique = (options & kCdxUnique) != 0;
    // Lengths are capped so that the expression reads stay inside the 1024-byte header.
    tag.Expression = Expression(p + 512, std::min<int>(ReadLE16(p + 510), 512));
    const int forAt = ReadLE16(p + 504);
    // The FOR expression is read only when its offset lies inside the 512-byte pool, and its
    // length is capped at the bytes left there.
    if (tag.Filtered && forAt < 512)
        tag.ForExpression = Expression(p + 512 + forAt, std::min<int>(ReadLE16(p + 506), 512 - forAt));
    return tag;
}

} // namespace

std::vector<TDBFTagEntry> TDBFTagReader::ListTags(TDBFFile& file, TIndexFileType kind)
{
    std::vector<TDBFTagEntry> tags;
    // The directory is itself a tag at offset 0: its keys are tag names and its values are the
    // offsets of the tag headers. It is walked from its first key with blanks as pad.
    if (kind == itCDX) {
        const QByteArray header = CdxHeaderBytes(file, 0, QStringLiteral("directory"));
        TDBFTagEntry directory = CdxHeader(file, header, QStringLiteral("directory"));
        if (directory.KeyLength != kCdxTagName || !(static_cast<std::uint8_t>(header[14]) & kCdxCompound))
            NotReadable(file, QStringLiteral("not a compound index"));
        TDBFTagReader reader(file, kind, directory, ' ');
        reader.Seek({});
        QByteArray name;
        std::uint32_t offset = 0;
        while (reader.Next(name, offset)) {
            // Names are padded with blanks in the directory's keys, so they are trimmed.
            const QString tagName = QString::fromLatin1(name).trimmed();
            tags.push_back(CdxHeader(file, CdxHeaderBytes(file, offset, tagName), tagName));
        }
        return tags;
    }
    // A Clipper file holds a single tag. Its root offset is read from byte 4, and 0 is used when
    // the file is too short.
    if (kind == itNTX) {
        const DBFNtx::THeader header = DBFNtx::ReadHeader(file);
        const QByteArray root = ReadBytes(file, kNtxRoot, 4);
        TDBFTagEntry tag;
        tag.Name = header.TagName;
        tag.Expression = header.Expression;
        tag.KeyLength = header.KeyLength;
        tag.Descending = header.Descending;
        tag.Filtered = !header.ForExpression.isEmpty();
        tag.ForExpression = header.ForExpression;
        tag.Unique = header.Unique;
        tag.Root = root.isEmpty() ? 0 : ReadLE32(root.constData());
        tags.push_back(std::move(tag));
        return tags;
    }
    if (kind != itMDX)
        NotReadable(file, QStringLiteral("not a production index"));
    const QByteArray header = ReadBytes(file, 0, kMdxHeaderBytes);
    if (header.isEmpty())
        NotReadable(file, QStringLiteral("shorter than its header"));
    const char* p = header.constData();
    // The block size is stored in 512-byte units at header byte 20; for example, 2 gives 1024.
    // Only 512 to 32768 bytes are accepted.
    const int blockSize = ReadLE16(p + 20) * kMdxUnit;
    const int used = ReadLE16(p + 28);
    if (blockSize < kMdxUnit || blockSize > 32 * 1024 || static_cast<unsigned char>(p[26]) != kMdxTagEntry
        || used > kMdxMaxTags)
        NotReadable(file, QStringLiteral("block size %1, %2 tags").arg(blockSize).arg(used));
    for (int t = 0; t < used; ++t) {
        const char* entry = p + kMdxTagTable + t * kMdxTagEntry;
        TDBFTagEntry tag;
        tag.Name = QString::fromLatin1(Expression(entry + 4, 11));
        // The first 4 bytes of the entry give the tag header's place in units. 24 bytes of fields
        // are read, followed by a 220-byte expression.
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
        tag.Unique = h[23] != 0;
        // Each entry must hold a 4-byte record number before the key and fit in a page after the
        // node header. For example, a 10-byte key needs entries of at least 14 bytes.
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

// The page size depends on the kind; for the multiple index it is read again from the file
// header's byte 20.
TDBFTagReader::TDBFTagReader(TDBFFile& file, TIndexFileType kind, const TDBFTagEntry& tag, char pad)
    : FFile(file)
    , FKind(kind)
    , FTag(tag)
    , FPad(pad)
    , FPageSize(kind == itNTX ? DBFNtx::kPageSize : kCdxPage)
{
    if (kind == itMDX) {
        const QByteArray header = ReadBytes(file, 0, 32);
        FPageSize = header.isEmpty() ? 0 : ReadLE16(header.constData() + 20) * kMdxUnit;
        if (FPageSize < kMdxUnit || FPageSize > 32 * 1024)
            NotReadable(file, QStringLiteral("block size %1").arg(FPageSize));
    }
    FPage.resize(std::size_t(FPageSize));
    // FLast keeps the previous key so that Next can check that keys ascend.
    FLast.resize(std::size_t(std::max(FTag.KeyLength, 0)));
    // A sound walk enters each page once at most (MDX pages are addressed in 512-byte units).
    FPageLimit = file.Size() / (kind == itMDX ? kMdxUnit : FPageSize) + 1;
}

// Number and date keys of the multiple index compare through DBFMdx; every other key compares as
// unsigned bytes over the full key length.
int TDBFTagReader::CompareKeys(TIndexFileType kind, char keyType, const char* a, const char* b, int keyLength)
{
    if (kind == itMDX && keyType == 'N')
        return DBFMdx::CompareNumberKeys(QByteArray::fromRawData(a, keyLength), QByteArray::fromRawData(b, keyLength));
    if (kind == itMDX && keyType == 'D')
        return DBFMdx::CompareDateKeys(QByteArray::fromRawData(a, keyLength), QByteArray::fromRawData(b, keyLength));
    return CompareBytes(a, keyLength, b, keyLength);
}

// Byte keys may be searched by a prefix: key "ABC" against low "AB" compares above it, so it
// counts as not below. Number and date lows of the multiple index must be full keys.
int TDBFTagReader::Compare(const char* key, const char* low, int size) const
{
    // No low: every key is at or after it.
    if (size == 0 || FKind != itMDX || (FTag.KeyType != 'N' && FTag.KeyType != 'D'))
        return CompareBytes(key, FTag.KeyLength, low, size);
    if (size != FTag.KeyLength)
        Damaged(QStringLiteral("a search key of %1 bytes").arg(size));
    return CompareKeys(FKind, FTag.KeyType, key, low, size);
}

void TDBFTagReader::Damaged(const QString& problem) const
{
    throw TException(QStringLiteral("The index file %1 is damaged (tag %2: %3). Delete it, or rebuild it by packing "
                                    "the table")
                         .arg(FFile.FileName(), FTag.Name, problem));
}

// Multiple-index addresses are in 512-byte units, and other addresses are byte offsets that must
// be page-aligned. The page lands in the shared FPage buffer, which the next read overwrites, so
// the node decoders copy out of it.
const char* TDBFTagReader::ReadPage(std::uint32_t address)
{
    const std::int64_t offset = FKind == itMDX ? std::int64_t(address) * kMdxUnit : std::int64_t(address);
    const std::int64_t firstPage = FKind == itMDX ? kMdxHeaderBytes : (FKind == itNTX ? DBFNtx::kPageSize : kCdxHeader);
    if (offset < firstPage || (FKind != itMDX && offset % FPageSize != 0)
        || FFile.ReadAt(offset, FPage.data(), FPageSize) != FPageSize)
        Damaged(QStringLiteral("a page at %1 outside the file").arg(address));
    return FPage.data();
}

// Nodes are shared between the cache and the stack frames. Clearing the cache therefore frees only
// nodes that no frame holds.
TDBFTagReader::TNodePtr TDBFTagReader::ReadNode(std::uint32_t address)
{
    if (++FWalked > FPageLimit)
        Damaged(QStringLiteral("the page at %1 is reached twice").arg(address));
    if (const auto known = FNodes.find(address); known != FNodes.end())
        return known->second;
    auto node = std::make_shared<TNode>();
    const char* page = ReadPage(address);
    if (FKind == itMDX)
        ReadMdxNode(page, address, *node);
    else if (FKind == itNTX)
        ReadNtxNode(page, address, *node);
    else
        ReadCdxNode(page, address, *node);
    // Past the bound the kept nodes go (those of the current path stay alive in the stack).
    if (FKeptBytes + node->Bytes() > kKeptBytes) {
        FNodes.clear();
        FKeptBytes = 0;
    }
    FKeptBytes += node->Bytes();
    FNodes.emplace(address, node);
    return node;
}

// An interior entry is a key, 4 bytes, then a big-endian child address. A leaf packs each entry
// into bytes little-endian bytes: a record number under recNoMask, then dup and trail counts. Keys
// are stored from the page's end backward, each without the dup leading bytes it shares with the
// key before it and without the trail pad bytes at its end.
void TDBFTagReader::ReadCdxNode(const char* p, std::uint32_t address, TNode& node) const
{
    const int attributes = ReadLE16(p);
    const int count = ReadLE16(p + 2);
    const std::size_t keyLength = std::size_t(FTag.KeyLength);
    if (!(attributes & kCdxLeaf)) {
        if (attributes > 1)
            Damaged(QStringLiteral("the page at %1 has the unknown kind %2").arg(address).arg(attributes));
        // The check is 12 + count * (KeyLength + 8) ≤ 512, and an interior page without keys is
        // damage.
        if (count == 0 || kCdxInteriorHeader + count * (FTag.KeyLength + 8) > kCdxPage)
            Damaged(QStringLiteral("the page at %1 counts %2 keys").arg(address).arg(count));
        node.Count = count;
        node.Keys.resize(std::size_t(count) * keyLength);
        node.Values.resize(std::size_t(count));
        for (int k = 0; k < count; ++k) {
            const char* entry = p + kCdxInteriorHeader + std::size_t(k) * (keyLength + 8);
            std::memcpy(node.Keys.data() + std::size_t(k) * keyLength, entry, keyLength);
            node.Values[std::size_t(k)] = GetBE32(entry + keyLength + 4);
        }
        return;
    }
    node.Leaf = true;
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
    node.Count = count;
    node.Keys.resize(std::size_t(count) * keyLength);
    node.Values.resize(std::size_t(count));
    char* key = node.Keys.data();
    for (int k = 0; k < count; ++k, key += keyLength) {
        std::uint32_t item = 0;
        for (int b = 0; b < bytes; ++b)
            item |= std::uint32_t(static_cast<unsigned char>(p[kCdxLeafHeader + k * bytes + b])) << (8 * b);
        const std::size_t dup = std::size_t((std::uint64_t(item) >> recNoBits) & dupMask);
        const std::size_t trail = std::size_t((std::uint64_t(item) >> (recNoBits + dupBits)) & trailMask);
        // The first key shares nothing: there is no key before it.
        if (dup + trail > keyLength || (k == 0 && dup > 0))
            Damaged(QStringLiteral("entry %1 of the leaf at %2 does not fit its key").arg(k).arg(address));
        // Example with a 10-byte key: the previous key is "SMITH     " and the entry has dup 2 and
        // trail 4. That leaves 4 stored bytes, such as "YTHE", and the decoded key is "SMYTHE"
        // plus 4 pad bytes.
        const std::size_t stored = keyLength - dup - trail;
        // The stored key bytes grow downward from the page end and must not reach into the entry
        // array.
        if (keyEnd - int(stored) < entriesEnd)
            Damaged(QStringLiteral("the keys of the leaf at %1 overrun its entries").arg(address));
        keyEnd -= int(stored);
        // Copies the shared prefix from the previous decoded key; the k == 0 check above
        // guarantees that such a key exists.
        if (dup > 0)
            std::memcpy(key, key - keyLength, dup);
        std::memcpy(key + dup, p + keyEnd, stored);
        std::memset(key + dup + stored, FPad, trail);
        node.Values[std::size_t(k)] = item & recNoMask;
    }
}

void TDBFTagReader::ReadMdxNode(const char* p, std::uint32_t address, TNode& node) const
{
    // The count is checked against the number of whole entries that fit after the header, so the
    // loop never reads past the page.
    const std::uint32_t count = ReadLE32(p);
    const int keyRecord = FTag.KeyRecord;
    const std::size_t keyLength = std::size_t(FTag.KeyLength);
    if (count > std::uint32_t((FPageSize - kMdxNodeHeader) / keyRecord))
        Damaged(QStringLiteral("the page %1 counts %2 keys").arg(address).arg(count));
    // A branch holds one child more than keys, in the slot after them; a leaf holds zero there.
    const int after = kMdxNodeHeader + int(count) * keyRecord;
    // The 4 bytes after the last entry decide the node's kind: zero means a leaf, and any other
    // value is the branch's last child.
    const std::uint32_t last = after + 4 <= FPageSize ? ReadLE32(p + after) : 0;
    node.Leaf = last == 0;
    node.Count = int(count) + (node.Leaf ? 0 : 1);
    node.Keys.resize(std::size_t(node.Count) * keyLength);
    node.Values.resize(std::size_t(node.Count));
    for (std::uint32_t k = 0; k < count; ++k) {
        const char* entry = p + kMdxNodeHeader + k * std::uint32_t(keyRecord);
        std::memcpy(node.Keys.data() + k * keyLength, entry + 4, keyLength);
        node.Values[k] = ReadLE32(entry);
    }
    if (!node.Leaf) {
        // The last child has keys after every key of the branch.
        std::memset(node.Keys.data() + count * keyLength, '\xFF', keyLength);
        node.Values[count] = last;
        node.OpenEnd = true;
    }
}

// A slot table at byte 2 names count + 1 items by offset inside the page. Each item holds a child
// address, a record number and a key, and the last item holds a child only.
void TDBFTagReader::ReadNtxNode(const char* p, std::uint32_t address, TNode& node) const
{
    const int count = ReadLE16(p);
    const int keyLength = FTag.KeyLength;
    // A slot per key and one for the last child, each naming an item inside the page.
    if (2 + 2 * (count + 1) > FPageSize)
        Damaged(QStringLiteral("the page at %1 counts %2 keys").arg(address).arg(count));
    node.Count = count;
    node.Keys.resize(std::size_t(count) * std::size_t(keyLength));
    node.Values.resize(std::size_t(count));
    node.Children.resize(std::size_t(count) + 1);
    bool children = false;
    for (int k = 0; k <= count; ++k) {
        const int offset = ReadLE16(p + 2 + 2 * k);
        if (offset < 2 + 2 * (count + 1) || offset + kNtxItemHeader + (k < count ? keyLength : 0) > FPageSize)
            Damaged(QStringLiteral("an item of the page at %1 lies outside it").arg(address));
        const char* item = p + offset;
        node.Children[std::size_t(k)] = ReadLE32(item);
        children = children || node.Children[std::size_t(k)] != 0;
        if (k < count) {
            node.Values[std::size_t(k)] = ReadLE32(item + 4);
            std::memcpy(node.Keys.data() + std::size_t(k) * std::size_t(keyLength), item + kNtxItemHeader,
                std::size_t(keyLength));
        }
    }
    // The node is a leaf only when every child address is zero. Otherwise it is Mixed: child k
    // comes before key k in order, and the last child comes after every key.
    node.Leaf = !children;
    node.Mixed = children;
    if (node.Leaf)
        node.Children.clear();
}

// Binary search for the first key not below low. For example, keys 10, 20, 30 with low 25 give 2,
// and a low above every key gives the key count.
int TDBFTagReader::LowerBound(const TNode& node, const char* low, int size) const
{
    // Nodes are in key order (a walk checks it); a damaged one gives a wrong place, never a read
    // outside its keys.
    int first = 0;
    int count = node.Count - (node.OpenEnd ? 1 : 0);
    while (count > 0) {
        const int half = count / 2;
        if (Compare(KeyAt(node, first + half), low, size) < 0) {
            first += half + 1;
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

// Branch keys are compared like leaf keys, so the child at the found position is where the first
// key not below low lies. A non-Mixed descent stops at a leaf or at a branch with no such key;
// Next then pops that frame and moves the parent on. Repeated addresses on the path and paths that
// are too deep throw.
void TDBFTagReader::Descend(std::uint32_t address, const char* low, int size)
{
    for (;;) {
        if (FStack.size() > std::size_t(kMaxDepth))
            Damaged(QStringLiteral("the tree is deeper than %1 levels").arg(kMaxDepth));
        for (const TFrame& above : FStack) {
            if (above.Address == address)
                Damaged(QStringLiteral("the page at %1 is reached twice").arg(address));
        }
        TFrame frame;
        frame.Node = ReadNode(address);
        frame.Address = address;
        frame.Position = LowerBound(*frame.Node, low, size);
        const TNode& node = *frame.Node;
        if (node.Mixed) {
            // The first key not below low is in the child before the found key, or is that key.
            frame.ChildDone = true;
            address = node.Children[std::size_t(frame.Position)];
            FStack.push_back(std::move(frame));
            if (address == 0)
                return;
            continue;
        }
        FStack.push_back(std::move(frame));
        if (node.Leaf || FStack.back().Position >= node.Count)
            return;
        address = node.Values[std::size_t(FStack.back().Position)];
    }
}

void TDBFTagReader::Seek(const char* low, int size)
{
    // A new search restarts the page count and the order check.
    FWalked = 0;
    FHaveLast = false;
    // Inside the leaf the reader stands on: every key before it is at most its first key, which is
    // below low, and its last key is not, so the first key not below low is in this leaf, and the
    // path above it is the one a descent would take.
    if (!FStack.empty()) {
        TFrame& top = FStack.back();
        const TNode& leaf = *top.Node;
        if (leaf.Leaf && leaf.Count > 0 && Compare(KeyAt(leaf, 0), low, size) < 0
            && Compare(KeyAt(leaf, leaf.Count - 1), low, size) >= 0) {
            top.Position = LowerBound(leaf, low, size);
            return;
        }
    }
    // Outside the current leaf, the reader descends again from the tag's root.
    FStack.clear();
    Descend(FTag.Root, low, size);
}

bool TDBFTagReader::Next(const char*& key, std::uint32_t& recNo)
{
    while (!FStack.empty()) {
        TFrame& top = FStack.back();
        const TNode& node = *top.Node;
        // Before a Mixed node's key, the child preceding it is walked; a zero child address means
        // that there is none.
        if (node.Mixed && !top.ChildDone) {
            top.ChildDone = true;
            if (const std::uint32_t child = node.Children[std::size_t(top.Position)]) {
                Descend(child, nullptr, 0);
                continue;
            }
        }
        if (top.Position >= node.Count) {
            FStack.pop_back();
            // A Clipper branch gives its key after the child; other branches go on to the next child.
            if (!FStack.empty() && !FStack.back().Node->Mixed)
                ++FStack.back().Position;
            continue;
        }
        if (!node.Leaf && !node.Mixed) {
            // The next child, from its first key.
            Descend(node.Values[std::size_t(top.Position)], nullptr, 0);
            continue;
        }
        key = KeyAt(node, top.Position);
        recNo = node.Values[std::size_t(top.Position)];
        ++top.Position;
        // Clearing ChildDone makes the next visit walk the child between the key just given and
        // the one after it.
        top.ChildDone = false;
        // Keys must not descend. The check is skipped when the caller checks the order itself, as
        // CountKeys does.
        if (FHaveLast && !FCallerChecksOrder && Compare(FLast.data(), key, FTag.KeyLength) > 0)
            Damaged(QStringLiteral("the keys are out of order"));
        if (!FCallerChecksOrder) {
            std::memcpy(FLast.data(), key, FLast.size());
            FHaveLast = true;
        }
        return true;
    }
    return false;
}

bool TDBFTagReader::Next(QByteArray& key, std::uint32_t& recNo)
{
    const char* bytes = nullptr;
    if (!Next(bytes, recNo))
        return false;
    key = QByteArray(bytes, FTag.KeyLength);
    return true;
}

// Walks the whole tag, counting its keys and the lowest and highest record numbers. With an order
// given, keys are checked by that tag's compare and direction instead of by Next. The guard
// restores FCallerChecksOrder even when Damaged throws.
TDBFTagReader::TKeyCount TDBFTagReader::CountKeys(const TDBFCdxTag* order)
{
    const auto restore = qScopeGuard([this, was = FCallerChecksOrder] { FCallerChecksOrder = was; });
    FCallerChecksOrder = order != nullptr;
    Seek(nullptr, 0);
    TKeyCount count;
    const int length = FTag.KeyLength;
    std::vector<char> last(static_cast<std::size_t>(length));
    const char* key = nullptr;
    std::uint32_t recNo = 0;
    // Keys other than numbers and dates compare as bytes: that compare, without the general
    // one's wrapping, for each of a large tag's keys.
    const bool asBytes = order && order->KeyType != 'N' && order->KeyType != 'D';
    const auto take = [&](const char* next, std::uint32_t number) {
        if (order) {
            if (count.Keys > 0) {
                const int c = asBytes ? DBFCompareBytes(last.data(), next, std::size_t(length))
                                      : order->CompareKeys(QByteArray::fromRawData(last.data(), length),
                                            QByteArray::fromRawData(next, length));
                // In a tag stored descending, a key above its predecessor is out of order;
                // otherwise a key below it is.
                if (order->StoredDescending ? c < 0 : c > 0)
                    Damaged(QStringLiteral("the keys are out of order"));
            }
            std::memcpy(last.data(), next, std::size_t(length));
        }
        // MinRecNo takes the first key's number, since the default value cannot serve as a
        // starting minimum.
        count.MinRecNo = count.Keys == 0 ? number : std::min(count.MinRecNo, number);
        count.MaxRecNo = std::max(count.MaxRecNo, number);
        ++count.Keys;
    };
    while (Next(key, recNo)) {
        take(key, recNo);
        // The rest of a leaf in one loop, not a call of Next per key; the order is checked here
        // (Next checks it only for a caller that does not).
        if (order && !FStack.empty()) {
            TFrame& top = FStack.back();
            const TNode& node = *top.Node;
            if (node.Leaf && !node.Mixed) {
                for (; top.Position < node.Count; ++top.Position)
                    take(KeyAt(node, top.Position), node.Values[std::size_t(top.Position)]);
            }
        }
    }
    return count;
}
