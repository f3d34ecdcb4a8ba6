/*
 * Reads, checks and writes Clipper NTX index files and names the files that hold a table's tags.
 * WriteFile hands TTreeWriter the sorted key source; the writer builds the B-tree bottom-up,
 * sending pages to the page writer at successive 1024-byte offsets from 1024, children before
 * parents, so the root comes last. The header page at 0 is written after the tree, once the root
 * is known. ReadEntries walks the pages from the root in key order, checking them against the
 * capacity MaxKeysPerPage gives.
 */
#include "dbf/DBFNtx.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFFile.h"
#include "platform/Exception.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <functional>

namespace DBFNtx {

namespace {

// The header's fields (a 1024-byte page).
constexpr int kType = 0;
constexpr int kVersion = 2;
constexpr int kRoot = 4;
constexpr int kNextPage = 8;
constexpr int kItemSize = 12;
constexpr int kKeySize = 14;
constexpr int kKeyDecimals = 16;
constexpr int kMaxItems = 18;
constexpr int kHalfPage = 20;
constexpr int kKeyExpression = 22;
constexpr int kExpressionRoom = 256;
constexpr int kUnique = kKeyExpression + kExpressionRoom; // 278
constexpr int kDescending = kUnique + 2; // 280
constexpr int kForExpression = kUnique + 4; // 282
constexpr int kTagName = kForExpression + kExpressionRoom; // 538
// What Clipper's driver writes in the type word.
constexpr std::uint16_t kDefaultType = 0x0006;

// The text up to the first NUL within room bytes, blanks around it dropped; a field with no NUL is
// taken whole.
QByteArray Expression(const char* p, int room)
{
    const int length = int(std::find(p, p + room, '\0') - p);
    return QByteArray(p, length).trimmed();
}

// A page's layout: the count of keys, a slot offset per item, then the items (left child page,
// record number, key).
struct TLayout {
    int KeyLength = 0;
    int MaxKeys = 0;
    int ItemSize() const { return KeyLength + 8; }
    // Example: 10-byte keys give 50 keys per page and 18-byte items; slot 0 starts at 104 and the
    // 51st slot ends at 1022.
    int ItemOffset(int slot) const { return 2 + 2 * (MaxKeys + 1) + slot * ItemSize(); }
};

void InitPage(const TLayout& layout, char* page)
{
    std::memset(page, 0, kPageSize);
    // Offsets are laid out for MaxKeys + 1 slots: the last slot of an inner page holds only a
    // child page, no key.
    for (int slot = 0; slot <= layout.MaxKeys; ++slot)
        WriteLE16(page + 2 + 2 * slot, std::uint16_t(layout.ItemOffset(slot)));
}

// Builds the tree bottom-up from keys in order: each page full or nearly so, every key once.
// The pages are made in key order, so the keys are taken from their source one at a time and
// only the separators of the pages being filled (one page per level) are held.
class TTreeWriter {
public:
    TTreeWriter(const TLayout& layout, TDBFKeySource& keys, const DBFCdx::TPageWriter& write)
        : FLayout(layout)
        , FKeys(keys)
        , FWrite(write)
    {
    }

    std::uint32_t Build(std::size_t count)
    {
        const std::uint64_t fan = std::uint64_t(FLayout.MaxKeys) + 1;
        std::vector<char> page(kPageSize);
        InitPage(FLayout, page.data());
        // Few enough keys for one page: a leaf, every child pointer 0. A count of 0 gives an empty
        // page.
        if (count <= std::size_t(FLayout.MaxKeys)) {
            for (std::size_t k = 0; k < count; ++k)
                PutItem(page.data(), int(k), 0);
            WriteLE16(page.data(), std::uint16_t(count));
            return Emit(page);
        }
        // The children's capacity one level down from the least height that holds count keys.
        std::uint64_t below = FLayout.MaxKeys; // keys a subtree of one level less holds
        // A tree whose children each hold below keys holds (below + 1) * fan - 1; below grows a
        // level at a time until that reaches count.
        while ((below + 1) * fan - 1 < count)
            below = (below + 1) * fan - 1;
        // Rounded-up (count + 1) / (below + 1): n children and their n - 1 separators hold n *
        // (below + 1) - 1 keys. Example: MaxKeys 50 and count 100 give below 50, 2 children, 99
        // keys in them, shares 50 and 49.
        const std::size_t children = std::size_t((count + 1 + below) / (below + 1));
        const std::size_t inChildren = count - (children - 1);
        // Each separator's slot is filled as soon as its key comes; its left page is known then.
        for (std::size_t c = 0; c < children; ++c) {
            // The remainder goes one key each to the first children, so shares differ by at most
            // one.
            const std::size_t share = inChildren / children + (c < inChildren % children ? 1 : 0);
            // The child takes its keys from the source before the separator after it, so the
            // source's order becomes the tree's in-order walk.
            const std::uint32_t child = Build(share);
            if (c + 1 < children)
                PutItem(page.data(), int(c), child);
            else
                WriteLE32(page.data() + FLayout.ItemOffset(int(c)), child);
        }
        WriteLE16(page.data(), std::uint16_t(children - 1));
        return Emit(page);
    }

private:
    // The next key of the source into the slot, with the page to its left.
    void PutItem(char* page, int slot, std::uint32_t left)
    {
        const char* key = nullptr;
        std::uint32_t recNo = 0;
        if (!FKeys.Next(key, recNo))
            throw TException(QStringLiteral("The keys of the index ran out before the tree was built: the index is "
                                            "not written. Write the table again"));
        char* item = page + FLayout.ItemOffset(slot);
        WriteLE32(item, left);
        WriteLE32(item + 4, recNo);
        std::memcpy(item + 8, key, std::size_t(FLayout.KeyLength));
    }

    std::uint32_t Emit(const std::vector<char>& page)
    {
        // Pages go out in the order made; FNext starts past the header page at 0.
        const std::uint32_t at = FNext;
        FWrite(at, page.data(), kPageSize);
        FNext += kPageSize;
        return at;
    }

    const TLayout& FLayout;
    TDBFKeySource& FKeys;
    const DBFCdx::TPageWriter& FWrite;
    std::uint32_t FNext = kPageSize;
};

} // namespace

QString FileName(const QString& tableFileName, const QString& tagName)
{
    const QFileInfo table(tableFileName);
    // The case of the table's suffix decides: Sales.dbf with tag Cust gives Sales_cust.ntx,
    // SALES.DBF gives SALES_CUST.NTX. A suffix with no letters counts as lower case.
    const bool lower = table.suffix() == table.suffix().toLower();
    const QString name = table.completeBaseName() + u'_' + (lower ? tagName.toLower() : tagName.toUpper())
        + (lower ? QStringLiteral(".ntx") : QStringLiteral(".NTX"));
    return table.dir().filePath(name);
}

std::vector<std::pair<QString, QString>> TagFilesBeside(const QString& tableFileName)
{
    const QFileInfo table(tableFileName);
    const QString prefix = table.completeBaseName() + u'_';
    std::vector<std::pair<QString, QString>> files;
    // Files are listed by name, so of two files giving the same upper-case tag, the first by name
    // is kept.
    for (const QString& file : table.dir().entryList(QDir::Files, QDir::Name)) {
        const QFileInfo info(file);
        if (info.suffix().compare(QLatin1String("ntx"), Qt::CaseInsensitive) != 0
            || !info.completeBaseName().startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString tag = info.completeBaseName().mid(prefix.size()).toUpper();
        const bool seen = std::any_of(files.begin(), files.end(), [&](const auto& known) { return known.first == tag; });
        if (!tag.isEmpty() && tag.size() <= kMaxTagName && !seen)
            files.emplace_back(tag, table.dir().filePath(file));
    }
    return files;
}

QByteArray NumberKey(const char* text, int length, int decimals)
{
    // The value as Clipper's STR() gives it in the field's width: the field's own text where it is
    // a number, else zero.
    bool ok = false;
    const double value = QByteArray(text, length).trimmed().toDouble(&ok);
    QByteArray key = QByteArray::number(ok ? value : 0.0, 'f', std::max(decimals, 0));
    if (key.size() > length)
        key = QByteArray(length, '*');
    key = key.rightJustified(length, ' ');
    int at = 0;
    while (at < key.size() && key[at] == ' ')
        key[at++] = '0';
    // For a negative number the sign becomes 0 and every digit d, leading zeros included, becomes
    // '0' - d - 4, all below '0', so a larger magnitude gets a lower byte.
    if (at < key.size() && key[at] == '-') {
        key[at] = '0';
        for (char& c : key) {
            if (c >= '0' && c <= '9')
                c = char('0' - (c - '0') - 4);
        }
    }
    return key;
}

int MaxKeysPerPage(int keyLength)
{
    // Each key costs its item (key + 8) plus a 2-byte offset; the count word comes off first and
    // one slot is kept for the last child pointer. An odd result above 2 is made even. Examples:
    // 10-byte keys give 50, 8-byte keys 55 made 54, 250-byte keys 2.
    int most = (kPageSize - 2) / (keyLength + 10) - 1;
    if ((most & 1) && most > 2)
        --most;
    return most;
}

THeader ReadHeader(TDBFFile& file)
{
    std::vector<char> page(kPageSize);
    if (file.ReadAt(0, page.data(), kPageSize) != kPageSize)
        throw TException(QStringLiteral("The index file %1 is shorter than its header").arg(file.FileName()));
    const char* p = page.data();
    THeader header;
    header.KeyLength = ReadLE16(p + kKeySize);
    header.KeyDecimals = ReadLE16(p + kKeyDecimals);
    const int itemSize = ReadLE16(p + kItemSize);
    if (header.KeyLength < 1 || header.KeyLength > kMaxKeyLength || itemSize != header.KeyLength + 8)
        throw TException(QStringLiteral("The index file %1 is not a Clipper index (keys of %2 bytes in items of %3)")
                             .arg(file.FileName())
                             .arg(header.KeyLength)
                             .arg(itemSize));
    header.Expression = Expression(p + kKeyExpression, kExpressionRoom);
    header.ForExpression = Expression(p + kForExpression, kExpressionRoom);
    header.TagName = QString::fromLatin1(Expression(p + kTagName, kMaxTagName + 2));
    header.Unique = p[kUnique] != 0;
    header.Descending = p[kDescending] != 0;
    return header;
}

void WriteFile(const THeader& header, TDBFKeySource& keys, std::size_t count, const DBFCdx::TPageWriter& write)
{
    TLayout layout;
    layout.KeyLength = header.KeyLength;
    layout.MaxKeys = MaxKeysPerPage(header.KeyLength);
    TTreeWriter tree(layout, keys, write);
    // The tree goes first: the header must name the root, whose offset is known only once every
    // page is out.
    const std::uint32_t root = tree.Build(count);
    std::vector<char> page(kPageSize, '\0');
    char* p = page.data();
    WriteLE16(p + kType, kDefaultType);
    WriteLE16(p + kVersion, 1);
    WriteLE32(p + kRoot, root);
    WriteLE32(p + kNextPage, 0);
    WriteLE16(p + kItemSize, std::uint16_t(header.KeyLength + 8));
    WriteLE16(p + kKeySize, std::uint16_t(header.KeyLength));
    WriteLE16(p + kKeyDecimals, std::uint16_t(header.KeyDecimals));
    WriteLE16(p + kMaxItems, std::uint16_t(layout.MaxKeys));
    WriteLE16(p + kHalfPage, std::uint16_t(layout.MaxKeys / 2));
    // The header page starts zeroed and at most room - 1 bytes are copied, so the expression
    // always ends in a NUL.
    std::memcpy(p + kKeyExpression, header.Expression.constData(),
        std::size_t(std::min<qsizetype>(header.Expression.size(), kExpressionRoom - 1)));
    p[kUnique] = header.Unique ? 1 : 0;
    p[kDescending] = header.Descending ? 1 : 0;
    const QByteArray tag = header.TagName.toLatin1().left(kMaxTagName);
    std::memcpy(p + kTagName, tag.constData(), std::size_t(tag.size()));
    write(0, p, kPageSize);
}

std::vector<TDBFCdxEntry> ReadEntries(TDBFFile& file)
{
    const THeader header = ReadHeader(file);
    std::vector<char> first(kPageSize);
    file.ReadAt(0, first.data(), kPageSize);
    const std::int64_t size = file.Size();
    // Each page visit uses up one of the file's page count, header included; running out means
    // some page is reached again.
    std::int64_t pagesLeft = size / kPageSize;
    std::vector<TDBFCdxEntry> entries;
    const auto damaged = [&](const QString& what) {
        return TException(QStringLiteral("The index file %1 is damaged: %2").arg(file.FileName(), what));
    };
    std::function<void(std::uint32_t)> walk = [&](std::uint32_t at) {
        // A page must start on a 1024-byte boundary past the header and end within the file.
        if (at < std::uint32_t(kPageSize) || std::int64_t(at) + kPageSize > size || at % kPageSize != 0)
            throw damaged(QStringLiteral("a page at %1 is outside the file").arg(at));
        if (--pagesLeft < 0)
            throw damaged(QStringLiteral("its pages form a loop"));
        std::vector<char> page(kPageSize);
        file.ReadAt(at, page.data(), kPageSize);
        const int count = ReadLE16(page.data());
        if (count > MaxKeysPerPage(header.KeyLength) + 1)
            throw damaged(QStringLiteral("a page holds %1 keys").arg(count));
        // count keys fill count + 1 slots: each slot's left child is walked before its key, and
        // the last slot only points to a child.
        for (int k = 0; k <= count; ++k) {
            const int offset = ReadLE16(page.data() + 2 + 2 * k);
            if (offset < 2 || offset + header.KeyLength + 8 > kPageSize)
                throw damaged(QStringLiteral("an item lies outside its page"));
            const char* item = page.data() + offset;
            // A left pointer of 0 marks a slot with no child.
            if (const std::uint32_t left = ReadLE32(item))
                walk(left);
            if (k < count)
                entries.push_back({QByteArray(item + 8, header.KeyLength), ReadLE32(item + 4)});
        }
    };
    walk(ReadLE32(first.data() + kRoot));
    return entries;
}

} // namespace DBFNtx
