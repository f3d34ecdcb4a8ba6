#include "dbf/DBFLocalIndex.h"

#include <algorithm>
#include <cstring>

namespace {

// Final mix of splitmix64: spreads the bits so the hash buckets fill evenly.
std::uint64_t Mix(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9ULL;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBULL;
    x ^= x >> 31;
    return x;
}

} // namespace

std::uint64_t TDBFIndexKey::OfText(QStringView text)
{
    // FNV-1a over the UTF-16 code units, then mixed.
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 0x100000001B3ULL;
    }
    return Mix(hash ^ 0x5445585400000000ULL);
}

std::uint64_t TDBFIndexKey::OfNumber(double number)
{
    if (number == 0.0)
        number = 0.0; // -0.0 and 0.0 compare equal
    std::uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof bits);
    return Mix(bits);
}

bool TDBFIndexKey::OfValue(TDBFKeyClass keyClass, const TVirtualValue& value, std::uint64_t& key)
{
    switch (keyClass) {
    case TDBFKeyClass::Text:
        if (value.IsNull() || value.ValueType == vkBytes)
            return false;
        key = value.IsText() ? OfText(value.TextValue) : OfText(value.AsText());
        return true;
    case TDBFKeyClass::Number:
        if (value.ValueType == vkInteger)
            key = OfNumber(double(value.IntValue));
        else if (value.ValueType == vkFloat)
            key = OfNumber(value.FloatValue);
        else if (value.IsText())
            key = OfText(value.TextValue);
        else
            return false;
        return true;
    case TDBFKeyClass::None:
        break;
    }
    return false;
}

void TDBFLocalIndex::Remove(std::uint64_t key, int recNo)
{
    auto [first, last] = FEntries.equal_range(key);
    for (auto it = first; it != last; ++it) {
        if (it->second == recNo) {
            FEntries.erase(it);
            return;
        }
    }
}

std::vector<int> TDBFLocalIndex::Find(std::uint64_t key) const
{
    std::vector<int> recNos;
    auto [first, last] = FEntries.equal_range(key);
    for (auto it = first; it != last; ++it)
        recNos.push_back(it->second);
    std::sort(recNos.begin(), recNos.end());
    recNos.erase(std::unique(recNos.begin(), recNos.end()), recNos.end());
    return recNos;
}
