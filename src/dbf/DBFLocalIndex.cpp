/*
 * Turns field values into 64-bit keys and keeps those keys in a chained hash table indexed by
 * record number. TDBFIndexKey gives a stored value the key of its comparison class, and
 * TDBFLocalIndex takes those keys through Add, Remove and Find. The table folds each key to 32
 * bits and stores it in FHashes at the record's slot. Records of one bucket are threaded through
 * FNext, and FHeads holds each bucket's first record; the bucket count is a power of two.
 */
#include "dbf/DBFLocalIndex.h"

#include "dbf/DBFEncoding.h"

#include <algorithm>
#include <cstring>

std::uint64_t TDBFIndexKey::OfText(QStringView text)
{
    // FNV-1a over the UTF-16 code units, then mixed.
    std::uint64_t hash = 0xCBF29CE484222325ULL;
    for (const QChar c : text) {
        hash ^= c.unicode();
        hash *= 0x100000001B3ULL;
    }
    return DBFMixBits(hash ^ 0x5445585400000000ULL);
}

std::uint64_t TDBFIndexKey::OfNumber(double number)
{
    if (number == 0.0)
        number = 0.0; // -0.0 and 0.0 compare equal
    std::uint64_t bits = 0;
    // The key is the double's own bit pattern, so two equal doubles always get one key.
    std::memcpy(&bits, &number, sizeof bits);
    return DBFMixBits(bits);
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
        // Integers go through double, so 3 and 3.0 share a key; very large integers may round onto
        // a neighbour's key, which only adds a candidate.
        if (value.ValueType == vkInteger)
            key = OfNumber(double(value.IntValue));
        else if (value.ValueType == vkFloat)
            key = OfNumber(value.FloatValue);
        else if (const auto number = value.IsText() ? ParseDecimalNumber(value.TextValue) : std::nullopt)
            // A number read as its exact text; the search side compares it as SQLite does, as a double.
            key = OfNumber(*number);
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

bool TDBFIndexKey::DiffersFromExact(const TVirtualValue& stored, std::string_view exact)
{
    // Only integer, float and text values can carry a decimal; every other kind is reported as not
    // differing.
    if (stored.ValueType != vkInteger && stored.ValueType != vkFloat && !stored.IsText())
        return false;
    const QByteArray text = (stored.IsText() ? stored.TextValue : stored.AsText()).toLatin1();
    return DecimalsDiffer(std::string_view(text.constData(), std::size_t(text.size())), exact);
}

namespace {

// FNext sentinels: kEnd closes a bucket chain, and kAbsent marks a record number that has no key.
constexpr std::int32_t kEnd = -1;
constexpr std::int32_t kAbsent = -2;
constexpr std::size_t kMinBuckets = 16;

// The least power of two not below n.
std::size_t PowerOfTwo(std::size_t n)
{
    std::size_t p = 1;
    while (p < n)
        p <<= 1;
    return p;
}

} // namespace

void TDBFLocalIndex::Reserve(std::size_t count)
{
    FHashes.reserve(count);
    FNext.reserve(count);
    // Two records a bucket on average once all are in.
    const std::size_t buckets = std::max(kMinBuckets, PowerOfTwo(count / 2));
    if (buckets > FHeads.size())
        Rehash(buckets);
}

void TDBFLocalIndex::Rehash(std::size_t buckets)
{
    FHeads.assign(buckets, kEnd);
    FHeads.shrink_to_fit();
    // Each present record is pushed onto the front of its new bucket, so chain order is not record
    // order, which is why Find sorts.
    for (std::size_t recNo = 0; recNo < FNext.size(); ++recNo) {
        if (FNext[recNo] == kAbsent)
            continue;
        std::int32_t& head = FHeads[Bucket(FHashes[recNo])];
        FNext[recNo] = head;
        head = std::int32_t(recNo);
    }
}

void TDBFLocalIndex::Add(std::uint64_t key, int recNo)
{
    if (recNo < 0)
        return;
    const auto slot = std::size_t(recNo);
    if (slot >= FNext.size()) {
        FHashes.resize(slot + 1, 0);
        // Slots between the old end and recNo start as kAbsent, so gaps in record numbers take no
        // place in any bucket.
        FNext.resize(slot + 1, kAbsent);
    } else if (FNext[slot] != kAbsent) {
        Unlink(recNo);
    }
    // Buckets double once records would exceed twice their number: the 33rd record over 16 buckets
    // makes 32.
    if (FHeads.empty() || FCount + 1 > 2 * FHeads.size())
        Rehash(std::max(kMinBuckets, 2 * FHeads.size()));
    FHashes[slot] = Fold(key);
    std::int32_t& head = FHeads[Bucket(FHashes[slot])];
    FNext[slot] = head;
    head = recNo;
    ++FCount;
}

void TDBFLocalIndex::Unlink(int recNo)
{
    const auto slot = std::size_t(recNo);
    // link points at the head or at a FNext field, so the record is spliced out without keeping
    // the record before it.
    std::int32_t* link = &FHeads[Bucket(FHashes[slot])];
    while (*link != kEnd && *link != recNo)
        link = &FNext[std::size_t(*link)];
    if (*link == recNo)
        *link = FNext[slot];
    FNext[slot] = kAbsent;
    --FCount;
}

void TDBFLocalIndex::Remove(std::uint64_t key, int recNo)
{
    // When the folded bits differ from the stored ones the record stays in, so a remove under an
    // outdated key does nothing.
    if (recNo < 0 || std::size_t(recNo) >= FNext.size() || FNext[std::size_t(recNo)] == kAbsent
        || FHashes[std::size_t(recNo)] != Fold(key))
        return;
    Unlink(recNo);
}

std::vector<int> TDBFLocalIndex::Find(std::uint64_t key) const
{
    std::vector<int> recNos;
    if (FHeads.empty())
        return recNos;
    const std::uint32_t hash = Fold(key);
    for (std::int32_t recNo = FHeads[Bucket(hash)]; recNo != kEnd; recNo = FNext[std::size_t(recNo)]) {
        // A bucket shares only the low bits of the folded hash, so the full 32 bits sort out the
        // candidates.
        if (FHashes[std::size_t(recNo)] == hash)
            recNos.push_back(recNo);
    }
    std::sort(recNos.begin(), recNos.end());
    return recNos;
}

std::size_t TDBFLocalIndex::MemoryBytes() const
{
    return FHashes.capacity() * sizeof(std::uint32_t) + FNext.capacity() * sizeof(std::int32_t)
        + FHeads.capacity() * sizeof(std::int32_t);
}
