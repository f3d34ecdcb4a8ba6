/*
 * Writes and reads compact compound index files. A header at offset 0 describes a directory B-tree
 * whose keys are upper-cased tag names and whose record numbers are the offsets of tag headers;
 * each tag header is followed by that tag's own B-tree. BuildFile sorts the tags and their
 * entries, then feeds in-memory sources to WriteFile. WriteFile first runs the directory tree
 * through a writer that stores nothing, to learn its size, then places each tag header and tree
 * after it, and finally writes the directory into the space reserved at the front. ReadFile walks
 * the directory and then each tag tree through TTreeReader, which checks every page and passes
 * keys in leaf order to TDBFCdxTag::AddRead.
 */
#include "dbf/DBFCdx.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFMdx.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>

namespace {

constexpr int kHeaderSize = 1024;
// The leaf header holds the kind, the count, the left and right links, the free bytes, the
// record-number mask, the dup and trail masks, three bit counts and the entry width, as WriteTree
// fills them.
constexpr int kLeafHeader = 24;
constexpr int kLeafRoom = DBFCdx::kPageSize - kLeafHeader;
// The interior header holds the kind, the count and the two sibling links. Entries follow it as
// key, record number and child offset.
constexpr int kInteriorHeader = 12;
constexpr int kInteriorRoom = DBFCdx::kPageSize - kInteriorHeader;
// Marks a missing sibling link and an empty free-page list.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;
// Bounds the reader's recursion so that a looping or damaged tree cannot recurse without end.
constexpr int kMaxDepth = 32;

// Node attributes.
constexpr std::uint16_t kInterior = 0;
constexpr std::uint16_t kRoot = 1;
constexpr std::uint16_t kLeaf = 2;

// Index options.
constexpr std::uint8_t kUnique = 0x01;
constexpr std::uint8_t kForClause = 0x08;
constexpr std::uint8_t kCompact = 0x20;
constexpr std::uint8_t kCompound = 0x40;
constexpr std::uint8_t kDirectory = 0x80;

// Big-endian, so that for keys byte order matches numeric order under memcmp. Interior record
// numbers and child offsets use the same order.
void PutBE32(char* p, std::uint32_t v)
{
    p[0] = char(v >> 24);
    p[1] = char(v >> 16);
    p[2] = char(v >> 8);
    p[3] = char(v);
}

std::uint32_t GetBE32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

// Returns the number of bits needed to hold value, at least one: BitsFor(0) is 1, BitsFor(10) is
// 4, BitsFor(255) is 8.
int BitsFor(std::uint64_t value)
{
    int bits = 1;
    while (bits < 64 && (value >> bits) != 0)
        ++bits;
    return bits;
}

// How the entries of a tree's leaves are packed: the record number in the low bits, then the
// count of bytes shared with the key before, then the count of pad bytes left off at the end.
struct TLeafPacking {
    int CountBits = 0;
    int RecNoBits = 0;
    int Bytes = 0;
};

// CountBits must hold any count from 0 to keyLength. Example: keyLength 10 gives CountBits 4;
// maxValue 1000 needs 10 bits, so 18 bits round up to 3 bytes and RecNoBits is 24 - 8 = 16.
// Entries are never narrower than 3 bytes, and more than 4 bytes throws because the item is built
// in a 32-bit word.
TLeafPacking PackingFor(int keyLength, std::uint32_t maxValue, const QString& what)
{
    TLeafPacking packing;
    packing.CountBits = BitsFor(std::uint64_t(keyLength));
    const int needed = BitsFor(maxValue) + 2 * packing.CountBits;
    packing.Bytes = std::max(3, (needed + 7) / 8);
    if (packing.Bytes > 4)
        throw TException(QStringLiteral("The index %1 cannot hold record numbers up to %2 with keys of %3 bytes: "
                                        "use a shorter key field")
                             .arg(what)
                             .arg(maxValue)
                             .arg(keyLength));
    packing.RecNoBits = packing.Bytes * 8 - 2 * packing.CountBits;
    return packing;
}

// The pages of one level, each with its last key and record number, for the level above.
struct TLevel {
    // Offsets, LastRecNos and LastKeys run in parallel, with one item per page in left-to-right
    // order.
    std::vector<std::uint32_t> Offsets;
    std::vector<std::uint32_t> LastRecNos;
    QByteArray LastKeys; // keyLength bytes a page

    std::size_t Size() const { return Offsets.size(); }
};

// Writes the pages of one level in order, each held until the next one starts: its link to the
// right sibling (and whether it is the root, alone on its level) is known only then.
class TLevelWriter {
public:
    TLevelWriter(const DBFCdx::TPageWriter& write, std::uint32_t& next)
        : FWrite(write)
        , FNext(next)
    {
    }

    // The page's offset; page is filled but for its sibling links.
    std::uint32_t Add(const QByteArray& page)
    {
        // Pages of one level are allocated one after another while this writer is active. That
        // lets Put derive the left link as the offset one page back.
        const std::uint32_t offset = FNext;
        FNext += DBFCdx::kPageSize;
        // The held page's right sibling is the page just allocated, so the held page can be
        // written now. FCount still counts the held page as the last added, so its left link is
        // kNone if it was the first.
        if (FHeld)
            Put(offset);
        FPage = page;
        FOffset = offset;
        FHeld = true;
        ++FCount;
        return offset;
    }

    void Finish()
    {
        // A level with one page is the root, so the root bit is added. Finish expects at least one
        // Add, which WriteTree's do-while loop guarantees.
        if (FCount == 1) {
            char* root = FPage.data();
            WriteLE16(root, std::uint16_t(ReadLE16(root) | kRoot));
        }
        Put(kNone);
    }

private:
    void Put(std::uint32_t right)
    {
        char* p = FPage.data();
        WriteLE32(p + 4, FCount == 1 ? kNone : FOffset - DBFCdx::kPageSize);
        WriteLE32(p + 8, right);
        FWrite(FOffset, FPage.constData(), DBFCdx::kPageSize);
    }

    const DBFCdx::TPageWriter& FWrite;
    // FNext refers to the caller's counter, so every page allocated here also advances the
    // caller's next free offset.
    std::uint32_t& FNext;
    QByteArray FPage;
    std::uint32_t FOffset = 0;
    std::size_t FCount = 0;
    bool FHeld = false;
};

// Writes one B-tree's pages from next (a multiple of the page size) on, advancing it, and returns
// the root's offset. Leaves are filled left to right as the entries come, then each level of
// interior nodes above them; only a page and the last key of each page of a level are held.
std::uint32_t WriteTree(const DBFCdx::TPageWriter& write, std::uint32_t& next, TDBFKeySource& entries,
    int keyLength, char pad, std::uint32_t maxValue, const QString& what)
{
    // The packing is fixed for the whole tree from the key length and the largest value any entry
    // carries.
    const TLeafPacking packing = PackingFor(keyLength, maxValue, what);
    TLevel level;
    const char* key = nullptr;
    std::uint32_t recNo = 0;
    // One entry is read ahead. When it does not fit a leaf, it stays in key and recNo for the next
    // page.
    bool have = entries.Next(key, recNo);

    // Leaves.
    {
        TLevelWriter leaves(write, next);
        QByteArray previous(keyLength, pad);
        // The loop is a do-while, so an empty source still produces one empty leaf, which then
        // becomes the root.
        do {
            QByteArray page(DBFCdx::kPageSize, '\0');
            char* p = page.data();
            int free = kLeafRoom;
            int keyEnd = DBFCdx::kPageSize; // key bytes grow down from the end
            int count = 0;
            int previousTrail = 0;
            std::uint32_t lastRecNo = 0;
            for (; have; have = entries.Next(key, recNo)) {
                int trail = 0;
                // Example with pad ' ' and keyLength 4: "AB  " has trail 2. If "ABC " follows,
                // dupLimit is min(3, 2) = 2, dup is 2, and only "C" is stored (stored is 1).
                while (trail < keyLength && key[keyLength - 1 - trail] == pad)
                    ++trail;
                int dup = 0;
                // Shared bytes never reach into the pad bytes the key before left off: readers that
                // restore those as zeros would copy zeros.
                const int dupLimit = std::min(keyLength - trail, keyLength - previousTrail);
                // The first entry of each leaf shares nothing, so each leaf can be decoded on its
                // own.
                if (count > 0) {
                    while (dup < dupLimit && key[dup] == previous[dup])
                        ++dup;
                }
                const int stored = keyLength - dup - trail;
                // On a full page the loop breaks with have still true, so the same entry opens the
                // next leaf.
                if (packing.Bytes + stored > free)
                    break;
                // The record number takes the low bits, then dup, then trail, written
                // little-endian in packing.Bytes bytes.
                std::uint32_t item = recNo | (std::uint32_t(dup) << packing.RecNoBits)
                    | (std::uint32_t(trail) << (packing.RecNoBits + packing.CountBits));
                for (int b = 0; b < packing.Bytes; ++b)
                    p[kLeafHeader + count * packing.Bytes + b] = char((std::uint64_t(item) >> (8 * b)) & 0xFF);
                keyEnd -= stored;
                std::memcpy(p + keyEnd, key + dup, std::size_t(stored));
                free -= packing.Bytes + stored;
                std::memcpy(previous.data(), key, std::size_t(keyLength));
                previousTrail = trail;
                lastRecNo = recNo;
                ++count;
            }
            WriteLE16(p, kLeaf);
            WriteLE16(p + 2, std::uint16_t(count));
            // From byte 12 come the free space, the record-number mask, the dup and trail masks,
            // then the bit counts and the entry width. Dup and trail share CountBits.
            WriteLE16(p + 12, std::uint16_t(free));
            // For a 32-bit record-number field the shift cannot build the mask, so all ones are
            // written instead.
            WriteLE32(p + 14, packing.RecNoBits >= 32 ? kNone : ((1u << packing.RecNoBits) - 1));
            p[18] = char((1 << packing.CountBits) - 1);
            p[19] = char((1 << packing.CountBits) - 1);
            p[20] = char(packing.RecNoBits);
            p[21] = char(packing.CountBits);
            p[22] = char(packing.CountBits);
            p[23] = char(packing.Bytes);
            // The page's last key and record number become its separator in the level above. For
            // an empty leaf these are the pad-filled key and 0.
            level.Offsets.push_back(leaves.Add(page));
            level.LastRecNos.push_back(lastRecNo);
            level.LastKeys.append(previous);
        } while (have);
        leaves.Finish();
    }

    // Interior levels until one node is left.
    const int perNode = kInteriorRoom / (keyLength + 8);
    while (level.Size() > 1) {
        TLevel upper;
        TLevelWriter nodes(write, next);
        // Takes groups of perNode children in order; each group becomes one interior page whose
        // separator is its last child's last key.
        for (std::size_t n = 0; n < level.Size(); n += std::size_t(perNode)) {
            QByteArray page(DBFCdx::kPageSize, '\0');
            char* p = page.data();
            const std::size_t end = std::min(level.Size(), n + std::size_t(perNode));
            for (std::size_t k = n; k < end; ++k) {
                char* entry = p + kInteriorHeader + (k - n) * std::size_t(keyLength + 8);
                std::memcpy(entry, level.LastKeys.constData() + k * std::size_t(keyLength), std::size_t(keyLength));
                PutBE32(entry + keyLength, level.LastRecNos[k]);
                PutBE32(entry + keyLength + 4, level.Offsets[k]);
            }
            WriteLE16(p, kInterior);
            WriteLE16(p + 2, std::uint16_t(end - n));
            upper.Offsets.push_back(nodes.Add(page));
            upper.LastRecNos.push_back(level.LastRecNos[end - 1]);
            upper.LastKeys.append(level.LastKeys.constData() + (end - 1) * std::size_t(keyLength), keyLength);
        }
        nodes.Finish();
        // Each pass shrinks the level until one page, the root, is left. With a single leaf no
        // interior level is written.
        level = std::move(upper);
    }
    return level.Offsets.front();
}

// Entries held in memory, sorted by the caller.
class TVectorSource : public TDBFKeySource {
public:
    // Keeps a reference to entries, which must outlive the source. The largest RecNo is taken
    // here, so later changes to RecNo do not change MaxRecNo.
    explicit TVectorSource(const std::vector<TDBFCdxEntry>& entries)
        : FEntries(entries)
    {
        for (const TDBFCdxEntry& entry : entries)
            FMaxRecNo = std::max(FMaxRecNo, entry.RecNo);
    }

    bool Next(const char*& key, std::uint32_t& recNo) override
    {
        if (FNext >= FEntries.size())
            return false;
        key = FEntries[FNext].Key.constData();
        recNo = FEntries[FNext++].RecNo;
        return true;
    }
    std::uint32_t MaxRecNo() const override { return FMaxRecNo; }

private:
    const std::vector<TDBFCdxEntry>& FEntries;
    std::size_t FNext = 0;
    std::uint32_t FMaxRecNo = 0;
};

QByteArray Header(std::uint32_t root, int keyLength, std::uint8_t options, const QByteArray& expression,
    bool descending = false, const QByteArray& forExpression = {})
{
    QByteArray header(kHeaderSize, '\0');
    char* p = header.data();
    WriteLE32(p, root);
    WriteLE32(p + 4, kNone); // no free pages
    WriteLE16(p + 12, std::uint16_t(keyLength));
    p[14] = char(options);
    p[15] = 1;
    // Bytes 502, 504, 506 and 510 hold the descending flag, the FOR start in the pool, the FOR
    // length with its zero byte and the key expression length with its zero byte.
    WriteLE16(p + 502, descending ? 1 : 0);
    // The pool after the header holds the key expression, then the FOR expression (each ending
    // in a zero byte); the words before it say where each begins and how long it is.
    const int keyExpression = int(expression.size()) + 1;
    // An empty FOR expression is pointed at a zero byte one further on, as this program's files
    // always had it (the byte is zero either way).
    WriteLE16(p + 504, std::uint16_t(forExpression.isEmpty() ? keyExpression + 1 : keyExpression));
    // Example: the expression "NAME" with no FOR gives a key length word of 5, a FOR start of 6
    // and a FOR length of 1.
    WriteLE16(p + 506, std::uint16_t(forExpression.size() + 1));
    WriteLE16(p + 510, std::uint16_t(keyExpression));
    // The pool begins at byte 512: the key expression goes there, and the FOR expression follows
    // its zero byte.
    std::memcpy(p + 512, expression.constData(), std::size_t(expression.size()));
    std::memcpy(p + 512 + keyExpression, forExpression.constData(), std::size_t(forExpression.size()));
    return header;
}

} // namespace

int TDBFCdxTag::CompareKeys(const QByteArray& a, const QByteArray& b) const
{
    switch (KeyType) {
    case 'N':
        return DBFMdx::CompareNumberKeys(a, b);
    case 'D':
        return DBFMdx::CompareDateKeys(a, b);
    default:
        // Other key types compare bytewise over the shorter length, so keys that differ only
        // beyond it compare equal.
        return std::memcmp(a.constData(), b.constData(), std::size_t(std::min(a.size(), b.size())));
    }
}

void TDBFCdxTag::SortEntries()
{
    // The sort is stable, and ties go to the lower record number in both directions, since only
    // the key comparison is inverted.
    std::stable_sort(Entries.begin(), Entries.end(), [this](const TDBFCdxEntry& a, const TDBFCdxEntry& b) {
        int c = CompareKeys(a.Key, b.Key);
        if (StoredDescending)
            c = -c;
        return c < 0 || (c == 0 && a.RecNo < b.RecNo);
    });
}

bool TDBFCdxTag::AddRead(const QByteArray& key, std::uint32_t recNo, bool keep)
{
    // Returns false, changing nothing, when the key steps backwards from the previous key in the
    // stored direction; equal keys pass. The record-number bounds and KeyCount cover every
    // accepted key, while Entries grows only when keep is set.
    if (KeyCount > 0) {
        const int c = CompareKeys(LastRead, key);
        if (StoredDescending ? c < 0 : c > 0)
            return false;
    }
    LastRead = key;
    MinRecNo = KeyCount == 0 ? recNo : std::min(MinRecNo, recNo);
    MaxRecNo = std::max(MaxRecNo, recNo);
    ++KeyCount;
    if (keep)
        Entries.push_back({key, recNo});
    return true;
}

namespace DBFCdx {

// Maps a double to 8 bytes whose big-endian order matches numeric order: negatives have every bit
// inverted, and non-negatives get the sign bit set. Example: 1.0 (0x3FF0...) becomes 0xBFF0...,
// and -1.0 (0xBFF0...) becomes 0x400F..., which sorts below it.
QByteArray NumberKey(double value)
{
    if (value == 0.0)
        value = 0.0; // -0 keys as 0
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    bits = (bits >> 63) != 0 ? ~bits : (bits | (std::uint64_t(1) << 63));
    QByteArray key(8, '\0');
    PutBE32(key.data(), std::uint32_t(bits >> 32));
    PutBE32(key.data() + 4, std::uint32_t(bits));
    return key;
}

void IntegerKeyInto(std::int32_t value, char* out)
{
    // Flipping the sign bit turns signed order into unsigned byte order: -1 becomes 7FFFFFFF and 0
    // becomes 80000000.
    PutBE32(out, std::uint32_t(value) ^ 0x80000000u);
}

QByteArray IntegerKey(std::int32_t value)
{
    QByteArray key(4, '\0');
    IntegerKeyInto(value, key.data());
    return key;
}

double JulianDay(const QDate& date)
{
    // Invalid dates key as day 0.
    return date.isValid() ? double(date.toJulianDay()) : 0.0;
}

std::unique_ptr<TDBFKeySource> MemorySource(const std::vector<TDBFCdxEntry>& entries)
{
    return std::make_unique<TVectorSource>(entries);
}

// Reorders the caller's tags by upper-cased name and sorts each tag's entries in place. The
// sources refer to those Entries vectors, so the tags must stay unchanged until WriteFile returns.
// Writes may come at any offset; the array grows as needed, with zero bytes in any gap.
QByteArray BuildFile(std::vector<TDBFCdxTag>& tags)
{
    std::sort(tags.begin(), tags.end(),
        [](const TDBFCdxTag& a, const TDBFCdxTag& b) { return a.Name.toUpper() < b.Name.toUpper(); });
    std::vector<std::unique_ptr<TDBFKeySource>> sources(tags.size());
    std::vector<TDBFKeySource*> keys(tags.size());
    for (std::size_t t = 0; t < tags.size(); ++t) {
        tags[t].SortEntries();
        sources[t] = MemorySource(tags[t].Entries);
        keys[t] = sources[t].get();
    }
    QByteArray file;
    WriteFile(tags, keys, [&](std::int64_t offset, const char* data, std::int64_t size) {
        if (file.size() < offset + size)
            file.resize(qsizetype(offset + size), '\0');
        std::memcpy(file.data() + offset, data, std::size_t(size));
    });
    return file;
}

void WriteFile(const std::vector<TDBFCdxTag>& tags, const std::vector<TDBFKeySource*>& keys, const TPageWriter& write)
{
    // The directory lists the tags by name.
    std::vector<std::size_t> order(tags.size());
    for (std::size_t t = 0; t < order.size(); ++t)
        order[t] = t;
    std::stable_sort(order.begin(), order.end(),
        [&](std::size_t a, std::size_t b) { return tags[a].Name.toUpper() < tags[b].Name.toUpper(); });
    // The directory's entries point at tag headers: sized for any offset below 16 MB pages, so
    // its layout is known before the tags are placed.
    const std::uint32_t dirMaxValue = 0xFFFFFFu;
    std::vector<TDBFCdxEntry> dirEntries(tags.size());
    for (std::size_t t = 0; t < tags.size(); ++t)
        dirEntries[t].Key = tags[order[t]].Name.toUpper().toLatin1().leftJustified(kMaxTagName, ' ', true);
    // The probe run stores nothing but moves next past the directory's pages. Their count depends
    // only on the keys and the fixed packing, not on the header offsets filled in below, so the
    // real run later fits exactly in this space.
    std::uint32_t next = kHeaderSize;
    {
        TVectorSource probe(dirEntries);
        WriteTree([](std::int64_t, const char*, std::int64_t) {}, next, probe, kMaxTagName, ' ', dirMaxValue,
            QStringLiteral("directory"));
    }

    for (std::size_t t = 0; t < tags.size(); ++t) {
        const TDBFCdxTag& tag = tags[order[t]];
        // Each tag takes a header block followed directly by its tree. The header's offset becomes
        // the directory entry's record number.
        const std::uint32_t header = next;
        dirEntries[t].RecNo = header;
        next += kHeaderSize;
        TDBFKeySource& entries = *keys[order[t]];
        const std::uint32_t root
            = WriteTree(write, next, entries, tag.KeyLength, tag.PadByte, entries.MaxRecNo(), tag.Name);
        const std::uint8_t options = kCompact | kCompound | (tag.Unique ? kUnique : 0)
            | (tag.ForExpression.isEmpty() ? 0 : kForClause);
        const QByteArray bytes
            = Header(root, tag.KeyLength, options, tag.Expression, tag.Descending, tag.ForExpression);
        // The header is written after its tree because it needs the root offset.
        write(header, bytes.constData(), bytes.size());
    }
    // The directory pages go last, into the space reserved from kHeaderSize, so the writer
    // receives offsets out of order.
    std::uint32_t directoryNext = kHeaderSize;
    TVectorSource directory(dirEntries);
    const std::uint32_t dirRoot
        = WriteTree(write, directoryNext, directory, kMaxTagName, ' ', dirMaxValue, QStringLiteral("directory"));
    const QByteArray header = Header(dirRoot, kMaxTagName, kCompact | kCompound | kDirectory, QByteArray());
    write(0, header.constData(), header.size());
}

// ---------------------------------------------------------------- reading

namespace {

// Reads one B-tree depth first and hands each leaf key to a TDBFCdxTag. Each page must lie inside
// the file and may be visited only once.
class TTreeReader {
public:
    TTreeReader(const QByteArray& bytes, const QString& fileName, const QString& what, int keyLength, char pad)
        : FBytes(bytes)
        , FFileName(fileName)
        , FWhat(what)
        , FKeyLength(keyLength)
        , FPad(pad)
    {
    }

    void Walk(std::uint32_t root, TDBFCdxTag& out, bool keep)
    {
        FKeep = keep;
        Node(root, 0, out);
    }

private:
    [[noreturn]] void Damaged(const QString& problem) const
    {
        throw TException(QStringLiteral("The index file %1 is damaged (%2: %3). Delete it, or rebuild it by packing "
                                        "the table")
                             .arg(FFileName, FWhat, problem));
    }

    const char* Page(std::uint32_t offset)
    {
        // A page must be aligned, lie after the file header and end within the file. FSeen rejects
        // a page reached twice, which stops cycles between nodes.
        if (offset % kPageSize != 0 || offset < std::uint32_t(kHeaderSize)
            || std::int64_t(offset) + kPageSize > FBytes.size())
            Damaged(QStringLiteral("a page at %1 outside the file").arg(offset));
        if (!FSeen.insert(offset).second)
            Damaged(QStringLiteral("the page at %1 is reached twice").arg(offset));
        return FBytes.constData() + offset;
    }

    void Node(std::uint32_t offset, int depth, TDBFCdxTag& out)
    {
        if (depth > kMaxDepth)
            Damaged(QStringLiteral("the tree is deeper than %1 levels").arg(kMaxDepth));
        const char* p = Page(offset);
        const int attributes = ReadLE16(p);
        const int count = ReadLE16(p + 2);
        // The leaf bit decides first. Otherwise only 0 (interior) or 1 (interior root) is
        // accepted.
        if (attributes & kLeaf) {
            Leaf(p, offset, count, out);
            return;
        }
        if (attributes > 1)
            Damaged(QStringLiteral("the page at %1 has the unknown kind %2").arg(offset).arg(attributes));
        // An interior count must be at least one, and its entries must fit after the header.
        if (count == 0 || count * (FKeyLength + 8) > kInteriorRoom)
            Damaged(QStringLiteral("the page at %1 counts %2 keys").arg(offset).arg(count));
        // Children are visited left to right, so leaves hand their keys to AddRead in tree order.
        // Sibling links and interior keys are not consulted.
        for (int k = 0; k < count; ++k) {
            const char* entry = p + kInteriorHeader + k * (FKeyLength + 8);
            Node(GetBE32(entry + FKeyLength + 4), depth + 1, out);
        }
    }

    void Leaf(const char* p, std::uint32_t offset, int count, TDBFCdxTag& out)
    {
        // The record-number mask is taken as stored rather than derived from recNoBits.
        const std::uint32_t recNoMask = ReadLE32(p + 14);
        const int recNoBits = static_cast<unsigned char>(p[20]);
        const int dupBits = static_cast<unsigned char>(p[21]);
        const int trailBits = static_cast<unsigned char>(p[22]);
        const int bytes = static_cast<unsigned char>(p[23]);
        // Widths and counts are checked before any entry is decoded, so the entry reads stay
        // within the page.
        if (bytes < 1 || bytes > 4 || recNoBits + dupBits + trailBits > bytes * 8 || count * bytes > kLeafRoom)
            Damaged(QStringLiteral("the leaf at %1 has an impossible layout").arg(offset));
        const std::uint32_t dupMask = (1u << dupBits) - 1;
        const std::uint32_t trailMask = (1u << trailBits) - 1;
        int keyEnd = kPageSize;
        const int entriesEnd = kLeafHeader + count * bytes;
        QByteArray previous;
        for (int k = 0; k < count; ++k) {
            std::uint32_t item = 0;
            for (int b = 0; b < bytes; ++b)
                item |= std::uint32_t(static_cast<unsigned char>(p[kLeafHeader + k * bytes + b])) << (8 * b);
            const std::uint32_t recNo = item & recNoMask;
            const int dup = int((std::uint64_t(item) >> recNoBits) & dupMask);
            const int trail = int((std::uint64_t(item) >> (recNoBits + dupBits)) & trailMask);
            // dup may only reuse bytes of the key before, so the first entry of a leaf must have
            // dup 0.
            if (dup + trail > FKeyLength || dup > previous.size())
                Damaged(QStringLiteral("entry %1 of the leaf at %2 does not fit its key").arg(k).arg(offset));
            const int stored = FKeyLength - dup - trail;
            // Key bytes are taken from the page end downward, as WriteTree stores them, and must
            // not cross into the entry area.
            if (keyEnd - stored < entriesEnd)
                Damaged(QStringLiteral("the keys of the leaf at %1 overrun its entries").arg(offset));
            keyEnd -= stored;
            // Rebuilds the key from the shared prefix and the stored middle, then restores the
            // trail with FPad bytes.
            QByteArray key = previous.left(dup);
            key.append(p + keyEnd, stored);
            key.append(QByteArray(trail, FPad));
            if (!out.AddRead(key, recNo, FKeep))
                Damaged(QStringLiteral("the keys are out of order in the leaf at %1").arg(offset));
            previous = key;
        }
    }

    const QByteArray& FBytes;
    const QString& FFileName;
    QString FWhat;
    int FKeyLength;
    char FPad;
    bool FKeep = true;
    std::set<std::uint32_t> FSeen;
};

struct THeader {
    std::uint32_t Root = 0;
    int KeyLength = 0;
    std::uint8_t Options = 0;
    bool Descending = false;
    QByteArray Expression;
};

THeader ReadHeader(const QByteArray& bytes, std::uint32_t offset, const QString& fileName, const QString& what)
{
    if (std::int64_t(offset) + kHeaderSize > bytes.size())
        throw TException(QStringLiteral("The index file %1 is damaged (%2: its header at %3 is outside the file). "
                                        "Delete it, or rebuild it by packing the table")
                             .arg(fileName, what)
                             .arg(offset));
    const char* p = bytes.constData() + offset;
    THeader header;
    header.Root = ReadLE32(p);
    header.KeyLength = ReadLE16(p + 12);
    header.Options = static_cast<std::uint8_t>(p[14]);
    header.Descending = ReadLE16(p + 502) == 1;
    // Only compact indexes with key lengths from 1 to kMaxKeyLength are read.
    if (header.KeyLength < 1 || header.KeyLength > kMaxKeyLength || !(header.Options & kCompact))
        throw TException(QStringLiteral("The index file %1 is not a compact index this program reads (%2: key length "
                                        "%3, options 0x%4)")
                             .arg(fileName, what)
                             .arg(header.KeyLength)
                             .arg(int(header.Options), 2, 16, QLatin1Char('0')));
    // The expression length word is capped to the 512 pool bytes, and the text ends at the first
    // zero byte.
    const int length = std::min<int>(ReadLE16(p + 510), 512);
    header.Expression = QByteArray(p + 512, length);
    const int end = header.Expression.indexOf('\0');
    if (end >= 0)
        header.Expression.truncate(end);
    return header;
}

} // namespace

std::vector<TDBFCdxTag> ReadFile(const QByteArray& bytes, const QString& fileName,
    const std::function<char(const QByteArray&)>& padByteOf, bool keepEntries)
{
    const QString directoryName = QStringLiteral("tag directory");
    const THeader directory = ReadHeader(bytes, 0, fileName, directoryName);
    // The directory's keys must be tag names of exactly kMaxTagName bytes.
    if (directory.KeyLength != kMaxTagName)
        throw TException(QStringLiteral("The index file %1 is not a compound index (its tag names are %2 bytes)")
                             .arg(fileName)
                             .arg(directory.KeyLength));
    TDBFCdxTag directoryTag;
    // The directory is always read with its entries kept, because each entry's RecNo is the offset
    // of a tag header.
    TTreeReader(bytes, fileName, directoryName, kMaxTagName, ' ').Walk(directory.Root, directoryTag, true);
    const std::vector<TDBFCdxEntry>& names = directoryTag.Entries;
    std::vector<TDBFCdxTag> tags;
    for (const TDBFCdxEntry& name : names) {
        TDBFCdxTag tag;
        // Padding spaces are trimmed from the name.
        tag.Name = QString::fromLatin1(name.Key).trimmed();
        const THeader header = ReadHeader(bytes, name.RecNo, fileName, QStringLiteral("tag %1").arg(tag.Name));
        tag.Expression = header.Expression;
        tag.KeyLength = header.KeyLength;
        tag.Unique = (header.Options & kUnique) != 0;
        tag.Descending = header.Descending;
        // The caller chooses the pad byte from the key expression, while WriteFile takes it from
        // the tag.
        tag.PadByte = padByteOf(header.Expression);
        // With keepEntries false, only the count, the record-number bounds and the last key are
        // gathered. The FOR expression is not read back, and tags come out in directory order.
        TTreeReader(bytes, fileName, QStringLiteral("tag %1").arg(tag.Name), tag.KeyLength, tag.PadByte)
            .Walk(header.Root, tag, keepEntries);
        tags.push_back(std::move(tag));
    }
    return tags;
}

} // namespace DBFCdx
