#pragma once

#include "dbf/DBFTypes.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <unordered_map>
#include <vector>

// How a field's values compare in the query layer: as text, as numbers, or not at all through
// an index (binary values).
enum class TDBFKeyClass { None, Text, Number };

// Keys of the in-memory index: a 64-bit hash of the value in the form the query layer compares
// it. Different values may share a key, so a lookup gives candidates that the query layer checks
// again; equal values always share one.
struct TDBFIndexKey {
    static std::uint64_t OfText(QStringView text);
    static std::uint64_t OfNumber(double number);
    // The key of a stored value of a field of the class; false for null or uncomparable values.
    static bool OfValue(TDBFKeyClass keyClass, const TVirtualValue& value, std::uint64_t& key);
};

// An index over the live records of one field, built in memory on first use and kept current
// by the store as records are inserted, changed and deleted. Record numbers are 0-based.
class TDBFLocalIndex {
public:
    void Add(std::uint64_t key, int recNo) { FEntries.emplace(key, recNo); }
    void Remove(std::uint64_t key, int recNo);
    // The record numbers whose key is the given one, ascending.
    std::vector<int> Find(std::uint64_t key) const;
    void Reserve(std::size_t count) { FEntries.reserve(count); }
    std::size_t Size() const { return FEntries.size(); }

private:
    std::unordered_multimap<std::uint64_t, int> FEntries;
};
