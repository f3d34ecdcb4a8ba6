#pragma once

#include "dbf/DBFTypes.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <string_view>
#include <vector>

// How a field's values compare in the query layer: as text, as numbers, or not at all through
// an index (binary values).
enum class TDBFKeyClass { None, Text, Number };

// Keys of the in-memory index: a 64-bit hash of the value in the form the query layer compares
// it. Different values may share a key, so a lookup gives candidates that the query layer checks
// again; equal values always share one.
// The final mix of splitmix64: every input bit reaches every output bit, so hash buckets fill
// evenly and sums of hashes tell values apart.
// Inline: the full check after a write mixes twice per value it compares.
inline std::uint64_t DBFMixBits(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

struct TDBFIndexKey {
    static std::uint64_t OfText(QStringView text);
    static std::uint64_t OfNumber(double number);
    // The key of a stored value of a field of the class; false for null or uncomparable values.
    static bool OfValue(TDBFKeyClass keyClass, const TVirtualValue& value, std::uint64_t& key);
    // Whether a stored number is another decimal value than the exact text searched for (an
    // integer or a text bound for a number field): SQLite compares such numbers as doubles, which
    // cannot tell 12345678901234567890 from 12345678901234567891.
    static bool DiffersFromExact(const TVirtualValue& stored, std::string_view exact);
};

// An index over the live records of one field, built in memory on first use and kept current
// by the store as records are inserted, changed and deleted. Record numbers are 0-based; a record
// has at most one key.
//
// Compact for tables of millions of rows: per record number 32 bits of its key and the next record
// of its hash bucket, and one bucket head per one or two records (10 to 12 bytes a row). The
// 32 bits may be shared by different keys, which costs nothing: a lookup gives candidates anyway.
class TDBFLocalIndex {
public:
    void Add(std::uint64_t key, int recNo);
    // Takes the record out when it is in under this key.
    void Remove(std::uint64_t key, int recNo);
    // The record numbers whose key is the given one, ascending.
    std::vector<int> Find(std::uint64_t key) const;
    // Room for the records 0..count-1.
    void Reserve(std::size_t count);
    std::size_t Size() const { return FCount; }
    // Bytes the index holds on the heap.
    std::size_t MemoryBytes() const;

private:
    static std::uint32_t Fold(std::uint64_t key) { return std::uint32_t(key ^ (key >> 32)); }
    std::size_t Bucket(std::uint32_t hash) const { return hash & (FHeads.size() - 1); }
    void Unlink(int recNo);
    void Rehash(std::size_t buckets);

    std::vector<std::uint32_t> FHashes; // per record number
    std::vector<std::int32_t> FNext; // per record number: next of the bucket, kEnd, or kAbsent
    std::vector<std::int32_t> FHeads; // per bucket (a power of two of them): first record or kEnd
    std::size_t FCount = 0;
};
