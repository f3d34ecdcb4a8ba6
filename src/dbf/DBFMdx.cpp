/*
 * Writes and reads a multiple index file: a 2048-byte header holding the tag table, then for each
 * tag one header block followed by its tree nodes, all addressed in 512-byte page units. WriteFile
 * pulls each tag's sorted entries from a TDBFKeySource. WriteTree lays down leaves as the entries
 * stream in and then builds branch levels above them, and every block goes through the page
 * writer, the file header last. ReadFile checks the header and each tag header, then walks each
 * tree with TTreeReader, handing leaf entries to the tag in order. NumberKey and DateKey encode
 * values in the forms that CompareNumberKeys and CompareDateKeys order.
 */
#include "dbf/DBFMdx.h"

#include "dbf/DBFEncoding.h"
#include "platform/Exception.h"

#include <QDate>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

namespace {

constexpr int kUnit = 512; // page numbers count these
constexpr int kHeaderBytes = 2048; // the header and the tag table
constexpr int kTagTable = 544;
constexpr int kTagEntry = 32;
constexpr int kNodeHeader = 8;
constexpr int kMaxDepth = 32;
constexpr char kDescendingFormat = 0x08; // in the tag header's key format byte
constexpr int kNumberBias = 52; // added to the decimal point's position in a number key
constexpr int kMaxDigits = 20;

int KeyRecordLength(int keyLength)
{
    // Four bytes of record number plus the key, rounded up to a multiple of four: a 10-byte key
    // takes (10+4+3)/4*4 = 16 bytes.
    return (keyLength + 4 + 3) / 4 * 4;
}

// Entries a node holds, keeping the slot after them for a branch's last child.
int NodeCapacity(int keyLength)
{
    // The 4 bytes kept after the entries hold a branch's last child page; in a leaf they stay
    // zero, which is how TTreeReader tells a leaf from a branch.
    return (DBFMdx::kBlockSize - kNodeHeader - 4) / KeyRecordLength(keyLength);
}

void PutDate(char* p)
{
    const QDate today = QDate::currentDate();
    // The year is stored as an offset from 1900, then month and day, one byte each.
    p[0] = char(today.year() - 1900);
    p[1] = char(today.month());
    p[2] = char(today.day());
}

// Writes one tag's nodes from page next on, advancing it, and returns the root's page. Leaves are
// written as the entries come; the level above keeps one page number and last key a node.
std::uint32_t WriteTree(const DBFCdx::TPageWriter& write, std::uint32_t& next, const TDBFCdxTag& tag,
    TDBFKeySource& entries)
{
    const int keyRecord = KeyRecordLength(tag.KeyLength);
    const int capacity = NodeCapacity(tag.KeyLength);
    const std::size_t keyLength = std::size_t(tag.KeyLength);
    QByteArray node;
    // Each call zeroes the shared node buffer and claims the next block's units, so every child is
    // numbered before its parent.
    const auto newNode = [&]() {
        node.fill('\0', DBFMdx::kBlockSize);
        const std::uint32_t page = next;
        next += DBFMdx::kBlockSize / kUnit;
        return page;
    };
    const auto put = [&](std::uint32_t page) { write(std::int64_t(page) * kUnit, node.constData(), node.size()); };
    std::vector<std::uint32_t> pages;
    QByteArray lastKeys; // keyLength bytes a node
    const char* key = nullptr;
    std::uint32_t recNo = 0;
    bool have = entries.Next(key, recNo);
    // A do-while loop, so that an empty source still gets one leaf with no entries and a zero last
    // key, and the tag always has a root page.
    do {
        const std::uint32_t page = newNode();
        int count = 0;
        const char* last = nullptr;
        // Once a leaf is full, the entry already fetched stays in key and recNo and becomes the
        // first entry of the next leaf.
        for (; have && count < capacity; have = entries.Next(key, recNo), ++count) {
            char* entry = node.data() + kNodeHeader + count * keyRecord;
            WriteLE32(entry, recNo);
            std::memcpy(entry + 4, key, keyLength);
            last = entry + 4;
        }
        WriteLE32(node.data(), std::uint32_t(count));
        pages.push_back(page);
        // The last key is copied now because key points into the source and changes with the next
        // call; the level above uses it as this node's separator.
        lastKeys.append(last != nullptr ? QByteArray(last, qsizetype(keyLength)) : QByteArray(qsizetype(keyLength), '\0'));
        put(page);
    } while (have);
    while (pages.size() > 1) {
        std::vector<std::uint32_t> upperPages;
        QByteArray upperKeys;
        // A branch takes up to capacity+1 children: capacity of them as entries with their last
        // keys, and the last one's page in the trailing slot without a key. With capacity 3 and 10
        // leaves, the groups hold 4, 4 and 2 children, which gives 3 branches and then one root
        // above them.
        for (std::size_t n = 0; n < pages.size(); n += std::size_t(capacity) + 1) {
            const std::uint32_t page = newNode();
            const std::size_t end = std::min(pages.size(), n + std::size_t(capacity) + 1);
            // A final group of one child gives a branch with no keys and only its trailing page.
            const std::size_t keys = end - n - 1;
            WriteLE32(node.data(), std::uint32_t(keys));
            for (std::size_t k = 0; k < keys; ++k) {
                char* entry = node.data() + kNodeHeader + k * std::size_t(keyRecord);
                WriteLE32(entry, pages[n + k]);
                std::memcpy(entry + 4, lastKeys.constData() + (n + k) * keyLength, keyLength);
            }
            WriteLE32(node.data() + kNodeHeader + keys * std::size_t(keyRecord), pages[end - 1]);
            upperPages.push_back(page);
            // A branch's separator above is its last child's last key, so each separator is the
            // highest key beneath it.
            upperKeys.append(lastKeys.constData() + (end - 1) * keyLength, qsizetype(keyLength));
            put(page);
        }
        pages = std::move(upperPages);
        lastKeys = std::move(upperKeys);
    }
    // The loop stops at a single node, the root; with one leaf, the leaf is the root.
    return pages.front();
}

} // namespace

namespace DBFMdx {

QByteArray NumberKey(const QByteArray& text)
{
    // The text is trimmed and one leading sign is dropped; anything other than digits around a
    // single point yields the zero key, not an error.
    QByteArray number = text.trimmed();
    const bool negative = number.startsWith('-');
    if (negative || number.startsWith('+'))
        number.remove(0, 1);
    const qsizetype point = number.indexOf('.');
    QByteArray whole = point < 0 ? number : number.left(point);
    QByteArray fraction = point < 0 ? QByteArray() : number.mid(point + 1);
    const auto isDigits = [](const QByteArray& part) {
        return std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!isDigits(whole) || !isDigits(fraction)) {
        whole.clear();
        fraction.clear();
    }
    // Removing these zeros makes equal numbers such as 012.50 and 12.5 give identical keys.
    while (whole.startsWith('0'))
        whole.remove(0, 1);
    while (fraction.endsWith('0'))
        fraction.chop(1);
    // The digits from the first one that is not zero; the point's place counts from there.
    int exponent = int(whole.size());
    QByteArray digits = whole + fraction;
    if (whole.isEmpty()) {
        // With no whole part, the fraction's leading zeros move the point instead: 0.05 leaves the
        // digits 5 with exponent -1.
        while (digits.startsWith('0')) {
            digits.remove(0, 1);
            --exponent;
        }
    }
    // Digits past the twentieth are dropped, not rounded.
    digits.truncate(kMaxDigits);
    QByteArray key(kNumberKeyLength, '\0');
    const bool zero = digits.isEmpty();
    // Worked through: -12.50 gives exponent 2 and digits 125, so byte 0 is 52+2 = 54, byte 1 is
    // (3<<2)|0x01|0x80 = 0x8D, and the digits pack as 0x12 0x50. Zero never gets the sign bit, so
    // -0 and 0 share one key.
    key[0] = char(zero ? kNumberBias : kNumberBias + exponent);
    key[1] = char((int(digits.size()) << 2) | 0x01 | (negative && !zero ? 0x80 : 0));
    // Two digits a byte, the first in the high nibble; unused nibbles stay zero.
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const int digit = digits[i] - '0';
        key[2 + i / 2] = char(key[2 + i / 2] | (i % 2 == 0 ? digit << 4 : digit));
    }
    return key;
}

QByteArray DateKey(double julianDay)
{
    QByteArray key(kDateKeyLength, '\0');
    std::uint64_t bits = 0;
    std::memcpy(&bits, &julianDay, sizeof bits);
    // The double's bit pattern, lowest byte first, cut to kDateKeyLength bytes; CompareDateKeys
    // reassembles it the same way.
    for (int b = 0; b < kDateKeyLength; ++b)
        key[b] = char((bits >> (8 * b)) & 0xFF);
    return key;
}

int CompareNumberKeys(const QByteArray& a, const QByteArray& b)
{
    const auto sign = [](const QByteArray& key) {
        // A key too short to hold its digits counts as zero, and so does one whose digit bytes are
        // all zero, whatever its sign bit.
        if (key.size() < kNumberKeyLength)
            return 0;
        const bool zero = std::all_of(key.begin() + 2, key.begin() + kNumberKeyLength, [](char c) { return c == 0; });
        return zero ? 0 : (static_cast<unsigned char>(key[1]) & 0x80) ? -1 : 1;
    };
    const int signA = sign(a);
    const int signB = sign(b);
    if (signA != signB)
        return signA < signB ? -1 : 1;
    if (signA == 0)
        return 0;
    // Of two numbers of one sign, the one with more digits before the point is further from zero,
    // then the digits decide.
    int c = int(static_cast<unsigned char>(a[0])) - int(static_cast<unsigned char>(b[0]));
    // The count byte is skipped: with trailing zeros stripped, a shorter digit string is a prefix
    // padded with zero nibbles, so 12 orders before 12.5.
    if (c == 0)
        c = std::memcmp(a.constData() + 2, b.constData() + 2, kNumberKeyLength - 2);
    // For negatives the order of magnitudes is reversed, so -20 comes before -3.
    return signA > 0 ? c : -c;
}

int CompareDateKeys(const QByteArray& a, const QByteArray& b)
{
    const auto value = [](const QByteArray& key) {
        std::uint64_t bits = 0;
        // Bytes missing from a short key count as zero.
        for (int i = 0; i < std::min<int>(kDateKeyLength, int(key.size())); ++i)
            bits |= std::uint64_t(static_cast<unsigned char>(key[i])) << (8 * i);
        double result = 0;
        std::memcpy(&result, &bits, sizeof result);
        return result;
    };
    const double x = value(a);
    const double y = value(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

QByteArray BuildFile(std::vector<TDBFCdxTag>& tags, const QString& tableBaseName)
{
    // This sorts the caller's vector, so on return the tags are in upper-case name order.
    std::sort(tags.begin(), tags.end(),
        [](const TDBFCdxTag& a, const TDBFCdxTag& b) { return a.Name.toUpper() < b.Name.toUpper(); });
    std::vector<std::unique_ptr<TDBFKeySource>> sources(tags.size());
    std::vector<TDBFKeySource*> keys(tags.size());
    for (std::size_t t = 0; t < tags.size(); ++t) {
        tags[t].SortEntries();
        // sources owns each tag's source until the function returns; keys hands WriteFile plain
        // pointers in the same order as tags.
        sources[t] = DBFCdx::MemorySource(tags[t].Entries);
        keys[t] = sources[t].get();
    }
    QByteArray file;
    WriteFile(tags, keys, tableBaseName, [&](std::int64_t offset, const char* data, std::int64_t size) {
        // Blocks do not arrive in file order (the header at offset 0 comes last), so the array
        // grows to each write's end and any gaps stay zero.
        if (file.size() < offset + size)
            file.resize(qsizetype(offset + size), '\0');
        std::memcpy(file.data() + offset, data, std::size_t(size));
    });
    return file;
}

void WriteFile(const std::vector<TDBFCdxTag>& tags, const std::vector<TDBFKeySource*>& keys,
    const QString& tableBaseName, const DBFCdx::TPageWriter& write)
{
    if (tags.size() > std::size_t(kMaxTags))
        throw TException(QStringLiteral("An index file holds at most %1 tags").arg(kMaxTags));
    std::vector<std::size_t> order(tags.size());
    for (std::size_t t = 0; t < order.size(); ++t)
        order[t] = t;
    // Writing goes through an index list, so tags and keys, paired by position, stay as given;
    // names that differ only in case keep their input order.
    std::stable_sort(order.begin(), order.end(),
        [&](std::size_t a, std::size_t b) { return tags[a].Name.toUpper() < tags[b].Name.toUpper(); });
    // The header and the tag table are written last, once every tag's place is known.
    QByteArray file(kHeaderBytes, '\0');
    // The first tag header goes at unit 2048/512 = 4, just past the header and tag table.
    std::uint32_t next = kHeaderBytes / kUnit;
    for (std::size_t t = 0; t < tags.size(); ++t) {
        const TDBFCdxTag& tag = tags[order[t]];
        const std::uint32_t headerPage = next;
        next += kBlockSize / kUnit;
        const std::uint32_t root = WriteTree(write, next, tag, *keys[order[t]]);
        QByteArray header(kBlockSize, '\0');
        WriteLE32(header.data(), root);
        // The tag's extent in units, from its header block through its last node.
        WriteLE32(header.data() + 4, next - headerPage);
        header[8] = tag.Descending ? kDescendingFormat : 0;
        header[9] = tag.KeyType;
        WriteLE16(header.data() + 12, std::uint16_t(tag.KeyLength));
        WriteLE16(header.data() + 14, std::uint16_t(NodeCapacity(tag.KeyLength)));
        WriteLE16(header.data() + 18, std::uint16_t(KeyRecordLength(tag.KeyLength)));
        header[23] = tag.Unique ? 1 : 0;
        // At most 219 bytes are copied, so the zero-filled 220-byte field always ends in a zero,
        // where ReadFile cuts it.
        std::memcpy(header.data() + 24, tag.Expression.constData(),
            std::size_t(std::min<qsizetype>(tag.Expression.size(), 219)));
        write(std::int64_t(headerPage) * kUnit, header.constData(), header.size());

        // The tag table is a binary tree by name: here each entry's higher neighbour is the next one.
        char* entry = file.data() + kTagTable + t * kTagEntry;
        WriteLE32(entry, headerPage);
        const QByteArray name = tag.Name.toUpper().toLatin1().left(10);
        std::memcpy(entry + 4, name.constData(), std::size_t(name.size()));
        entry[15] = 0x10;
        // Links are 1-based table positions, with 0 for none; together they chain the entries in
        // name order.
        entry[17] = t + 1 < tags.size() ? char(t + 2) : 0;
        entry[18] = t > 0 ? char(t) : 0;
        entry[20] = tag.KeyType;
    }
    char* p = file.data();
    p[0] = 2;
    PutDate(p + 1);
    const QByteArray base = tableBaseName.toUpper().toLatin1().left(16);
    std::memcpy(p + 4, base.constData(), std::size_t(base.size()));
    WriteLE16(p + 20, kBlockSize / kUnit);
    WriteLE16(p + 22, kBlockSize);
    p[24] = 1; // production index
    p[25] = kMaxTags + 1;
    p[26] = kTagEntry;
    WriteLE16(p + 28, std::uint16_t(tags.size()));
    // next now points past the last tag's last node.
    WriteLE32(p + 32, next);
    PutDate(p + 44);
    write(0, file.constData(), file.size());
}

namespace {

class TTreeReader {
public:
    TTreeReader(const QByteArray& bytes, const QString& fileName, const QString& tag, int keyLength, int keyRecord,
        int blockSize)
        : FBytes(bytes)
        , FFileName(fileName)
        , FTag(tag)
        , FKeyLength(keyLength)
        , FKeyRecord(keyRecord)
        , FBlockSize(blockSize)
    {
    }

    void Walk(std::uint32_t page, int depth, TDBFCdxTag& out, bool keep)
    {
        // The depth and page checks stop a damaged file from recursing without end or reading past
        // the bytes.
        if (depth > kMaxDepth)
            Damaged(QStringLiteral("the tree is deeper than %1 levels").arg(kMaxDepth));
        const std::int64_t offset = std::int64_t(page) * kUnit;
        // A page below unit 4 would overlap the header and the tag table, and the whole block must
        // lie inside the file.
        if (page < std::uint32_t(kHeaderBytes / kUnit) || offset + FBlockSize > FBytes.size())
            Damaged(QStringLiteral("the page %1 is outside the file").arg(page));
        // One reader serves one tag, so a page met twice means a cycle or a node shared within the
        // tree.
        if (!FSeen.insert(page).second)
            Damaged(QStringLiteral("the page %1 is reached twice").arg(page));
        const char* p = FBytes.constData() + offset;
        const std::uint32_t count = ReadLE32(p);
        // This bound leaves no trailing slot when the count fills the block; such a node then
        // reads as a leaf, because last stays 0.
        if (count > std::uint32_t((FBlockSize - kNodeHeader) / FKeyRecord))
            Damaged(QStringLiteral("the page %1 counts %2 keys").arg(page).arg(count));
        const int after = kNodeHeader + int(count) * FKeyRecord;
        const std::uint32_t last = after + 4 <= FBlockSize ? ReadLE32(p + after) : 0;
        for (std::uint32_t k = 0; k < count; ++k) {
            const char* entry = p + kNodeHeader + k * std::uint32_t(FKeyRecord);
            // A nonzero trailing page marks a branch: its keys are skipped and only child pages
            // are followed, the keyed children first and the trailing one last. Written pages
            // start at unit 4, so 0 can only mean a leaf.
            if (last != 0) {
                Walk(ReadLE32(entry), depth + 1, out, keep);
                continue;
            }
            // Leaves are visited left to right, so AddRead gets the entries in tree order; a false
            // from it becomes the out-of-order error.
            if (!out.AddRead(QByteArray(entry + 4, FKeyLength), ReadLE32(entry), keep))
                Damaged(QStringLiteral("the keys are out of order in the page %1").arg(page));
        }
        if (last != 0)
            Walk(last, depth + 1, out, keep);
    }

private:
    [[noreturn]] void Damaged(const QString& problem) const
    {
        throw TException(
            QStringLiteral("The index file %1 is damaged (tag %2: %3). Delete it, or rebuild it by packing "
                           "the table")
                .arg(FFileName, FTag, problem));
    }

    const QByteArray& FBytes;
    const QString& FFileName;
    QString FTag;
    int FKeyLength;
    int FKeyRecord;
    int FBlockSize;
    std::set<std::uint32_t> FSeen;
};

} // namespace

std::vector<TDBFCdxTag> ReadFile(const QByteArray& bytes, const QString& fileName, bool keepEntries)
{
    const auto notReadable = [&](const QString& problem) {
        return TException(
            QStringLiteral("The index file %1 is not a multiple index this program reads (%2)").arg(fileName, problem));
    };
    if (bytes.size() < kHeaderBytes)
        throw notReadable(QStringLiteral("it is shorter than its header"));
    const char* p = bytes.constData();
    // The block size is stored in 512-byte units at byte 20, as WriteFile puts it; sizes from 512
    // bytes to 32 KB are accepted, and tag entries must be 32 bytes.
    const int blockSize = ReadLE16(p + 20) * kUnit;
    const int used = ReadLE16(p + 28);
    if (blockSize < kUnit || blockSize > 32 * 1024 || static_cast<unsigned char>(p[26]) != kTagEntry || used > kMaxTags)
        throw notReadable(QStringLiteral("block size %1, %2 tags").arg(blockSize).arg(used));
    std::vector<TDBFCdxTag> tags;
    // Tags are read in table position order, without following the name tree links.
    for (int t = 0; t < used; ++t) {
        const char* entry = p + kTagTable + t * kTagEntry;
        TDBFCdxTag tag;
        // The 11-byte name field is read up to its first zero, then trimmed.
        tag.Name = QString::fromLatin1(QByteArray(entry + 4, 11).constData()).trimmed();
        const std::int64_t header = std::int64_t(ReadLE32(entry)) * kUnit;
        // The tag header must lie past the file header and hold at least its 24 fixed bytes and
        // the 220-byte expression.
        if (header < kHeaderBytes || header + 24 + 220 > bytes.size())
            throw notReadable(QStringLiteral("the header of the tag %1 is outside the file").arg(tag.Name));
        const char* h = p + header;
        tag.KeyLength = ReadLE16(h + 12);
        const int keyRecord = ReadLE16(h + 18);
        tag.KeyType = h[9];
        tag.Descending = (h[8] & kDescendingFormat) != 0;
        tag.StoredDescending = tag.Descending;
        // Character keys may have any length up to kMaxKeyLength; number and date keys must have
        // exactly the lengths NumberKey and DateKey produce.
        const bool knownType = (tag.KeyType == 'C' && tag.KeyLength >= 1)
            || (tag.KeyType == 'N' && tag.KeyLength == kNumberKeyLength)
            || (tag.KeyType == 'D' && tag.KeyLength == kDateKeyLength);
        if (!knownType || tag.KeyLength > kMaxKeyLength || keyRecord < tag.KeyLength + 4
            || keyRecord > blockSize - kNodeHeader)
            throw notReadable(QStringLiteral("the tag %1 has keys of type %2, %3 bytes")
                                  .arg(tag.Name, QString(QChar::fromLatin1(h[9])))
                                  .arg(tag.KeyLength));
        tag.Expression = QByteArray(h + 24, 220);
        if (tag.Expression.indexOf('\0') >= 0)
            tag.Expression.truncate(tag.Expression.indexOf('\0'));
        tag.Unique = h[23] != 0;
        // The root page is the tag header's first four bytes; a fresh reader per tag starts with
        // an empty set of seen pages.
        TTreeReader(bytes, fileName, tag.Name, tag.KeyLength, keyRecord, blockSize)
            .Walk(ReadLE32(h), 0, tag, keepEntries);
        tags.push_back(std::move(tag));
    }
    return tags;
}

} // namespace DBFMdx
