// Index files are built within bounded memory: the key sorter spills sorted runs to a temporary
// file and merges them, and the builders write pages as they fill. The order and the bytes must
// be the same as an in-memory sort and an in-memory build give.
#include "dbf/DBFCdx.h"
#include "dbf/DBFEncoding.h"
#include "dbf/DBFFile.h"
#include "dbf/DBFKeySorter.h"
#include "dbf/DBFMdx.h"
#include "dbf/DBFNtx.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>

namespace {

// Entries in no order, with runs of equal keys, keys ending in pad bytes, and a few keys that
// share long beginnings: what the leaves' compression and the order of equal keys depend on.
std::vector<TDBFCdxEntry> Entries(int count, int keyLength, char pad, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<TDBFCdxEntry> entries;
    for (int n = 0; n < count; ++n) {
        QByteArray key(keyLength, pad);
        const int used = 1 + int(random() % std::uint32_t(keyLength));
        const std::uint32_t value = random() % std::uint32_t(std::max(2, count / 3));
        for (int b = 0; b < used; ++b)
            key[b] = pad == ' ' ? char('A' + (value >> (b % 4 * 4)) % 16) : char(value >> (b % 4 * 8));
        entries.push_back({key, std::uint32_t(n + 1)});
    }
    std::shuffle(entries.begin(), entries.end(), random);
    return entries;
}

TDBFCdxTag Tag(const char* name, int keyLength, char pad, int count, unsigned seed)
{
    TDBFCdxTag tag;
    tag.Name = QString::fromLatin1(name);
    tag.Expression = QByteArray(name);
    tag.KeyLength = keyLength;
    tag.PadByte = pad;
    tag.Entries = Entries(count, keyLength, pad, seed);
    return tag;
}

struct TFileCase {
    const char* Label;
    bool Mdx;
    std::vector<TDBFCdxTag> Tags;
};

std::vector<TFileCase> FileCases()
{
    return {
        {"cdx three levels, numbers, one key, none", false,
            {Tag("NAME", 12, ' ', 6000, 1), Tag("ID", 8, '\0', 5000, 2), Tag("ONE", 3, ' ', 1, 3),
                Tag("NONE", 4, '\0', 0, 4)}},
        {"cdx long keys", false, {Tag("TITLE", 120, ' ', 3000, 5)}},
        {"cdx empty", false, {Tag("EMPTY", 10, ' ', 0, 6)}},
        {"mdx two levels, one key, none", true,
            {Tag("NAME", 12, ' ', 6000, 7), Tag("CITY", 30, ' ', 1, 8), Tag("ZIP", 5, ' ', 0, 9)}},
        {"mdx three levels", true, {Tag("CODE", 100, ' ', 9000, 10)}},
    };
}

// Tags whose order is not the bytes' ascending order: descending keys, dBase's number and date keys.
std::vector<TFileCase> OrderCases()
{
    const auto numbers = [](const char* name, bool descending) {
        TDBFCdxTag tag = Tag(name, DBFMdx::kNumberKeyLength, ' ', 0, 0);
        tag.KeyType = 'N';
        tag.Descending = descending;
        tag.StoredDescending = descending; // dBase stores them from the highest down
        for (int n = 0; n < 4000; ++n)
            tag.Entries.push_back({DBFMdx::NumberKey(QByteArray::number((n * 7919) % 2003 - 1000) + ".25"),
                std::uint32_t(n + 1)});
        return tag;
    };
    TDBFCdxTag dates = Tag("DAY", DBFMdx::kDateKeyLength, ' ', 0, 0);
    dates.KeyType = 'D';
    for (int n = 0; n < 4000; ++n)
        dates.Entries.push_back({DBFMdx::DateKey(2451545.0 + (n * 7919) % 997), std::uint32_t(n + 1)});
    TDBFCdxTag descending = Tag("NAMED", 12, ' ', 6000, 12);
    descending.Descending = true; // the FoxPro family stores them ascending all the same
    return {
        {"cdx descending", false, {descending}},
        {"mdx numbers, dates, descending", true, {numbers("QTY", false), numbers("QTYD", true), dates}},
    };
}

// The date an MDX header carries is today's: left out of the comparison.
QByteArray Comparable(QByteArray bytes, bool mdx)
{
    if (mdx && bytes.size() >= 48) {
        for (int at : {1, 2, 3, 44, 45, 46})
            bytes[at] = 0;
    }
    return bytes;
}

QByteArray Built(TFileCase file)
{
    return Comparable(file.Mdx ? DBFMdx::BuildFile(file.Tags, QStringLiteral("T")) : DBFCdx::BuildFile(file.Tags),
        file.Mdx);
}

} // namespace

// The digests of the files the in-memory build wrote before pages were streamed: the layout of
// every page (leaf packing, siblings, interior keys, headers, directory) is unchanged.
TEST(DBFIndexBuild, InMemoryBuildKeepsItsBytes)
{
    const std::vector<QByteArray> digests = {
        "ae5338db9ecc07e17c7654c36d3a510e2118b89826b7098334e3e349b58152e6",
        "25bd211c877155042fc1e4f3f158cbdeb256edd31aaaeb6e59275db3ab22e7f4",
        "a11d1d048f3633c3510c6e92ec71d238cd39d9023141bba66df682fc44c9dadc",
        "54ce4306972ad4fd678bded3ce133948d2ab0fe069632c493831a115b74402c8",
        "861e66a708b9a087f0f1137e2c56c816bea0a0cbaddd8ecc328a66753d964a43",
    };
    const std::vector<TFileCase> files = FileCases();
    ASSERT_EQ(files.size(), digests.size());
    for (std::size_t f = 0; f < files.size(); ++f)
        EXPECT_EQ(QCryptographicHash::hash(Built(files[f]), QCryptographicHash::Sha256).toHex(), digests[f])
            << files[f].Label;
}

namespace {

// The entries a sorter with the given bound gives back, and how many runs it wrote.
std::vector<TDBFCdxEntry> SortedBy(const std::vector<TDBFCdxEntry>& entries, int keyLength, std::size_t bound,
    const QString& runFile, std::size_t& runs, const TDBFKeySorter::TKeyOrder& order = {})
{
    TDBFKeySorter sorter(keyLength, runFile, bound, order);
    for (const TDBFCdxEntry& entry : entries)
        sorter.Add(entry.Key.constData(), entry.RecNo);
    sorter.Finish();
    runs = sorter.Runs();
    std::vector<TDBFCdxEntry> out;
    const char* key = nullptr;
    std::uint32_t recNo = 0;
    while (sorter.Next(key, recNo))
        out.push_back({QByteArray(key, keyLength), recNo});
    EXPECT_EQ(sorter.Count(), entries.size());
    return out;
}

bool SameEntries(const std::vector<TDBFCdxEntry>& a, const std::vector<TDBFCdxEntry>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
        [](const TDBFCdxEntry& x, const TDBFCdxEntry& y) { return x.Key == y.Key && x.RecNo == y.RecNo; });
}

} // namespace

// Runs written to the temporary file and merged give the order an in-memory sort gives (equal
// keys by record number, also when the record numbers come out of order); the file goes with the
// sorter. Entries that come in their order make runs that are read back one after the other; one
// entry that comes late among them makes them merge again.
TEST(DBFIndexBuild, SorterRunsMergeLikeAnInMemorySort)
{
    QTemporaryDir dir;
    const QString runFile = dir.filePath(QStringLiteral("t.cdx.sort"));
    enum class TArrival { Shuffled, InOrder, OneLate, FirstLast };
    struct TCase {
        const char* Label;
        int Count;
        int KeyLength;
        std::size_t Bound; // bytes of memory
        std::size_t MinRuns;
        std::size_t MaxRuns;
        TArrival Arrival = TArrival::Shuffled;
    };
    const TCase cases[] = {
        {"no entries", 0, 8, 64, 0, 0},
        {"in memory only", 500, 8, 1 << 20, 0, 0},
        {"one entry over the bound", 9, 8, 8 * 16, 2, 2},
        {"many runs, many duplicates", 20000, 6, 1000, 100, 1000},
        {"long keys", 3000, 100, 20000, 10, 100},
        {"in order, many runs, equal keys across runs", 20000, 6, 1000, 100, 1000, TArrival::InOrder},
        {"in order in memory", 500, 8, 1 << 20, 0, 0, TArrival::InOrder},
        {"in order but the first entry last", 20000, 6, 1000, 100, 1000, TArrival::OneLate},
        {"in order but the last entry in the middle", 2000, 6, 1000, 20, 40, TArrival::FirstLast},
    };
    const auto byKey = [](const TDBFCdxEntry& a, const TDBFCdxEntry& b) {
        return a.Key < b.Key || (a.Key == b.Key && a.RecNo < b.RecNo);
    };
    for (const TCase& c : cases) {
        std::vector<TDBFCdxEntry> entries = Entries(c.Count, c.KeyLength, ' ', unsigned(c.Count));
        switch (c.Arrival) {
        case TArrival::Shuffled:
            // Record numbers out of order too: the sorter orders equal keys by them, not by arrival.
            std::reverse(entries.begin(), entries.end());
            break;
        case TArrival::InOrder:
            std::sort(entries.begin(), entries.end(), byKey);
            break;
        case TArrival::OneLate:
            std::sort(entries.begin(), entries.end(), byKey);
            std::rotate(entries.begin(), entries.begin() + 1, entries.end());
            break;
        case TArrival::FirstLast:
            // Each run in order in itself, but the middle run's last entry belongs after all the rest.
            std::sort(entries.begin(), entries.end(), byKey);
            std::swap(entries[entries.size() / 2], entries[entries.size() - 1]);
            break;
        }
        std::size_t runs = 0;
        const std::vector<TDBFCdxEntry> sorted = SortedBy(entries, c.KeyLength, c.Bound, runFile, runs);
        EXPECT_GE(runs, c.MinRuns) << c.Label;
        EXPECT_LE(runs, c.MaxRuns) << c.Label;
        EXPECT_FALSE(QFileInfo::exists(runFile)) << c.Label;
        std::stable_sort(entries.begin(), entries.end(), byKey);
        EXPECT_TRUE(SameEntries(sorted, entries)) << c.Label;
    }
    // A tag's own order (here descending keys), equal keys still by record number.
    std::vector<TDBFCdxEntry> entries = Entries(5000, 4, ' ', 11);
    std::size_t runs = 0;
    const std::vector<TDBFCdxEntry> sorted = SortedBy(entries, 4, 1000, runFile, runs,
        [](const char* a, const char* b) { return std::memcmp(b, a, 4); });
    EXPECT_GT(runs, 10u);
    std::stable_sort(entries.begin(), entries.end(), [](const TDBFCdxEntry& a, const TDBFCdxEntry& b) {
        return a.Key > b.Key || (a.Key == b.Key && a.RecNo < b.RecNo);
    });
    EXPECT_TRUE(SameEntries(sorted, entries));
}

// The streamed file, fed by sorters that spill runs, has the bytes of the in-memory build.
TEST(DBFIndexBuild, StreamedFilesMatchTheInMemoryBuild)
{
    QTemporaryDir dir;
    std::vector<TFileCase> files = FileCases();
    for (TFileCase& file : OrderCases())
        files.push_back(std::move(file));
    for (const TFileCase& file : files) {
        const QString name = dir.filePath(QStringLiteral("t"));
        {
            std::vector<std::unique_ptr<TDBFKeySorter>> sorters;
            std::vector<TDBFKeySource*> keys;
            for (std::size_t t = 0; t < file.Tags.size(); ++t) {
                const TDBFCdxTag& tag = file.Tags[t];
                TDBFKeySorter::TKeyOrder order;
                if (tag.KeyType != 'C' || tag.StoredDescending)
                    order = [&tag](const char* a, const char* b) {
                        const int c = tag.CompareKeys(
                            QByteArray::fromRawData(a, tag.KeyLength), QByteArray::fromRawData(b, tag.KeyLength));
                        return tag.StoredDescending ? -c : c;
                    };
                sorters.push_back(std::make_unique<TDBFKeySorter>(tag.KeyLength, name + QStringLiteral(".%1").arg(t),
                    std::size_t(tag.KeyLength + 8) * 300, order));
                for (const TDBFCdxEntry& entry : tag.Entries)
                    sorters.back()->Add(entry.Key.constData(), entry.RecNo);
                sorters.back()->Finish();
                keys.push_back(sorters.back().get());
            }
            TDBFFile out(name);
            out.Create(false);
            const DBFCdx::TPageWriter write = [&](std::int64_t offset, const char* data, std::int64_t size) {
                out.WriteAt(offset, data, size);
            };
            if (file.Mdx)
                DBFMdx::WriteFile(file.Tags, keys, QStringLiteral("T"), write);
            else
                DBFCdx::WriteFile(file.Tags, keys, write);
        }
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("t")}) << file.Label;
        QFile streamed(name);
        ASSERT_TRUE(streamed.open(QIODevice::ReadOnly));
        EXPECT_TRUE(Comparable(streamed.readAll(), file.Mdx) == Built(file)) << file.Label;
    }
}

// Clipper's index, its keys taken from a spilling sorter while the pages are written: every key
// once, in order, and every leaf at the same depth, from an empty tree to one of three levels.
TEST(DBFIndexBuild, StreamedNtxHoldsEveryKeyOnceInOrder)
{
    QTemporaryDir dir;
    const int keyLength = 10;
    const int most = DBFNtx::MaxKeysPerPage(keyLength);
    const int twoLevels = most * (most + 1) + most;
    for (const int count : {0, 1, most, most + 1, twoLevels, twoLevels + 1, 20000}) {
        std::vector<TDBFCdxEntry> entries = Entries(count, keyLength, ' ', unsigned(count) + 3);
        const QString name = dir.filePath(QStringLiteral("t_id.ntx"));
        {
            TDBFKeySorter sorter(keyLength, name + QStringLiteral(".sort"), 4000);
            for (const TDBFCdxEntry& entry : entries)
                sorter.Add(entry.Key.constData(), entry.RecNo);
            sorter.Finish();
            DBFNtx::THeader header;
            header.Expression = "ID";
            header.TagName = QStringLiteral("ID");
            header.KeyLength = keyLength;
            TDBFFile out(name);
            out.Create(false);
            DBFNtx::WriteFile(header, sorter, sorter.Count(),
                [&](std::int64_t offset, const char* data, std::int64_t size) { out.WriteAt(offset, data, size); });
        }
        TDBFFile in(name);
        in.Open(false);
        std::stable_sort(entries.begin(), entries.end(), [](const TDBFCdxEntry& a, const TDBFCdxEntry& b) {
            return a.Key < b.Key || (a.Key == b.Key && a.RecNo < b.RecNo);
        });
        EXPECT_TRUE(SameEntries(DBFNtx::ReadEntries(in), entries)) << count;
        // The depth of each leaf, walked from the root.
        std::set<int> depths;
        std::function<void(std::uint32_t, int)> walk = [&](std::uint32_t at, int depth) {
            char page[DBFNtx::kPageSize];
            in.ReadAt(at, page, DBFNtx::kPageSize);
            const int keys = ReadLE16(page);
            EXPECT_LE(keys, most) << count;
            bool leaf = true;
            for (int k = 0; k <= keys; ++k)
                if (const std::uint32_t left = ReadLE32(page + ReadLE16(page + 2 + 2 * k))) {
                    leaf = false;
                    walk(left, depth + 1);
                }
            if (leaf)
                depths.insert(depth);
        };
        char first[DBFNtx::kPageSize];
        in.ReadAt(0, first, DBFNtx::kPageSize);
        walk(ReadLE32(first + 4), 0);
        EXPECT_EQ(depths.size(), 1u) << count;
    }
}
