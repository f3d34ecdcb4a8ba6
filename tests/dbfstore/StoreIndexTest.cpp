#include "dbf/DBFLocalIndex.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace {

// Random inserts, key changes and deletions against a plain map of what the index must give back.
TEST(TStoreIndexTest, FindGivesTheRecordsOfAKeyThroughAddsAndRemoves)
{
    TDBFLocalIndex index;
    index.Reserve(100);
    std::map<int, std::uint64_t> keyOf; // the records in the index
    std::mt19937 random(7);
    auto keyNumber = [&] { return TDBFIndexKey::OfNumber(double(random() % 40)); };
    for (int step = 0; step < 20000; ++step) {
        // Record numbers beyond the reserved room make the index grow.
        const int recNo = int(random() % 3000);
        const auto found = keyOf.find(recNo);
        if (found != keyOf.end() && random() % 2 == 0) {
            index.Remove(found->second, recNo);
            keyOf.erase(found);
            continue;
        }
        if (found != keyOf.end())
            index.Remove(found->second, recNo);
        keyOf[recNo] = keyNumber();
        index.Add(keyOf[recNo], recNo);
    }
    ASSERT_EQ(index.Size(), keyOf.size());
    for (int number = 0; number < 40; ++number) {
        const std::uint64_t key = TDBFIndexKey::OfNumber(number);
        std::vector<int> expected;
        for (const auto& [recNo, recKey] : keyOf) {
            if (recKey == key)
                expected.push_back(recNo);
        }
        EXPECT_EQ(index.Find(key), expected) << number;
    }
    // Removing under another key leaves the record in.
    const auto [recNo, key] = *keyOf.begin();
    index.Remove(key + 1, recNo);
    EXPECT_EQ(index.Size(), keyOf.size());
}

// Keys that share the bits the index keeps are candidates of each other; the caller checks.
TEST(TStoreIndexTest, KeysThatShareTheKeptBitsAreCandidatesOfEachOther)
{
    TDBFLocalIndex index;
    const std::uint64_t a = 0x1234567800000001ULL;
    const std::uint64_t b = 0x0000000112345678ULL; // the same when the halves are folded
    index.Add(a, 5);
    index.Add(b, 2);
    index.Add(TDBFIndexKey::OfText(u"other"), 3);
    EXPECT_EQ(index.Find(a), (std::vector<int> {2, 5}));
    EXPECT_TRUE(index.Find(TDBFIndexKey::OfText(u"missing")).empty());
}

} // namespace
