#include "dbf/DBFUniqueKeys.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFFile.h"
#include "dbf/DBFIndexReading.h"
#include "dbf/DBFProductionIndex.h"
#include "dbf/DBFTable.h"
#include "platform/Exception.h"

#include <QStringList>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::int64_t kReadChunk = 1 << 20;
constexpr int kCannotSearch = -2;

} // namespace

void TDBFUniqueKeys::Reset()
{
    FBuilt = false;
    FTags.clear();
    FKnownRecords = 0;
}

bool TDBFUniqueKeys::TakeRefused()
{
    const bool refused = FRefused;
    FRefused = false;
    return refused;
}

void TDBFUniqueKeys::KeepForStandIn(const std::vector<TDBFProductionIndex::TTag>& tags, const QString& tableFile)
{
    FKept.clear();
    std::copy_if(tags.begin(), tags.end(), std::back_inserter(FKept),
        [](const TDBFProductionIndex::TTag& tag) { return tag.Unique; });
    FKeptFile = tableFile;
    Reset();
}

TDBFUniqueKeys::TOrder TDBFUniqueKeys::OrderOf(const TDBFProductionIndex::TTag& tag) const
{
    if (!tag.OfFields() || tag.Compound())
        return TOrder::Bytes;
    const TDBFFieldInfo& info = FTable.Field(tag.FieldNo);
    if (info.Type == 'I' && info.Length == 4)
        return TOrder::Integer;
    if (info.Type == 'T' && info.Length == 8)
        return TOrder::DateTime;
    return TOrder::Bytes;
}

int TDBFUniqueKeys::LengthOf(const TDBFProductionIndex::TTag& tag) const
{
    if (!tag.OfFields())
        return tag.KeyLength;
    int length = 0;
    for (int fieldNo : tag.FieldNos)
        length += FTable.Field(fieldNo).Length;
    return length;
}

const TDBFProductionIndex::TTag& TDBFUniqueKeys::TagOf(const TTagKeys& keys) const
{
    return FStandingIn ? FKept[keys.TagNo] : FTable.FProductionIndex.Tags()[keys.TagNo];
}

bool TDBFUniqueKeys::Ensure()
{
    if (!FBuilt) {
        FTags.clear();
        FStandingIn = FTable.StandIn();
        const auto& tags = FStandingIn ? FKept : FTable.FProductionIndex.Tags();
        for (std::size_t t = 0; t < tags.size(); ++t) {
            if (tags[t].Unique && FTable.FProductionIndex.KeyLengthOf(tags[t]) > 0) {
                TTagKeys keys;
                keys.TagNo = t;
                // Standing in, the table has no index to search.
                keys.Ordered = FStandingIn;
                keys.Order = OrderOf(tags[t]);
                keys.Last.resize(std::size_t(LengthOf(tags[t])));
                keys.Searched = !FStandingIn && CanSearch(keys);
                FTags.push_back(std::move(keys));
            }
        }
        FBuilt = true;
        FKnownRecords = 0;
        FSearches = std::any_of(FTags.begin(), FTags.end(), [](const TTagKeys& keys) { return keys.Searched; });
        FAllOrdered = FStandingIn;
    }
    if (FTags.empty())
        return false;
    // Records appended since (by this table before the tags were known, or by other programs).
    const int records = FTable.GetRecordCount();
    if (records > FKnownRecords) {
        if (std::any_of(FTags.begin(), FTags.end(), [](const TTagKeys& keys) { return !keys.Searched; }))
            ReadRecords(FKnownRecords, records);
        FKnownRecords = records;
        for (TTagKeys& keys : FTags) {
            if (keys.Disordered)
                HoldAll(keys);
        }
    }
    return true;
}

bool TDBFUniqueKeys::CanSearch(const TTagKeys& keys) const
{
    const TDBFProductionIndex::TTag& tag = TagOf(keys);
    if (!tag.OfFields() || tag.FieldNos.size() != 1)
        return false;
    // The types whose search keys are made from the record's bytes below.
    const char type = FTable.Field(tag.FieldNos.front()).Type;
    if (type != 'C' && type != 'N' && type != 'F' && type != 'D' && type != 'I' && type != 'T')
        return false;
    return FTable.FIndexReading.CanSearch(tag.FieldNos.front());
}

void TDBFUniqueKeys::HoldAll(TTagKeys& keys)
{
    keys.Searched = false;
    keys.Ordered = false;
    FAllOrdered = false;
    keys.Disordered = false;
    keys.Holders.Clear();
    ReadRecords(0, FKnownRecords, &keys);
}

int TDBFUniqueKeys::SearchHolder(const TTagKeys& keys, int recNo, const char* record)
{
    const int fieldNo = TagOf(keys).FieldNos.front();
    const TDBFFieldInfo& info = FTable.Field(fieldNo);
    // Candidates are the records whose key in the tag (or noted since) matches; the stored bytes
    // decide, as for the keys held in memory.
    TDBFKeyRange range;
    range.HasLow = range.HasHigh = range.HasExact = true;
    range.Exact = TDBFIndexReading::NormalKey(info.Type, TDBFProductionIndex::KeyOf(info, record));
    if (info.Type == 'C') {
        range.Low = range.Exact.leftJustified(info.Length, '\0');
        range.High = range.Exact.leftJustified(info.Length, ' ');
    } else {
        range.Low = range.High = TDBFProductionIndex::KeyOf(FTable.IndexFileType(), info, record);
    }
    if (!FTable.FIndexReading.Find(fieldNo, range, FCandidates))
        return kCannotSearch;
    return HolderAmong(keys, recNo);
}

int TDBFUniqueKeys::HolderAmong(const TTagKeys& keys, int recNo)
{
    const int length = FTable.RecordLength();
    FCandidate.resize(std::size_t(length));
    for (int r : FCandidates) {
        if (r == recNo)
            continue;
        if (FTable.FStream->ReadAt(FTable.RecordOffset(r), FCandidate.data(), length) != length)
            continue;
        if (FTable.FHasDeletedFlag && FCandidate[0] == '*')
            continue;
        if (KeyOf(keys, FCandidate.data(), FCandidateKey) && FCandidateKey == FKey)
            return r;
    }
    return -1;
}

void TDBFUniqueKeys::ReadRecords(int from, int to, TTagKeys* only)
{
    for (TTagKeys& keys : FTags) {
        if (only ? &keys == only : !keys.Searched && !keys.Ordered)
            keys.Holders.Reserve(std::size_t(std::max(to, 0)));
    }
    const int length = FTable.RecordLength();
    const std::int64_t perChunk = std::max<std::int64_t>(1, kReadChunk / length);
    QByteArray chunk;
    for (std::int64_t first = from; first < to; first += perChunk) {
        const std::int64_t n = std::min<std::int64_t>(perChunk, to - first);
        chunk.resize(qsizetype(n * length));
        const std::int64_t got = FTable.FStream->ReadAt(FTable.RecordOffset(int(first)), chunk.data(), chunk.size());
        const std::int64_t whole = got / length;
        for (std::int64_t r = 0; r < whole; ++r)
            AddRecord(int(first + r), chunk.constData() + r * length, only);
        if (whole < n)
            break;
    }
}

void TDBFUniqueKeys::AddRecord(int recNo, const char* record, TTagKeys* only)
{
    if (FTable.FHasDeletedFlag && record[0] == '*')
        return;
    // A table written elsewhere may hold a key twice already: the first record keeps it.
    for (TTagKeys& keys : FTags) {
        if ((only ? &keys != only : keys.Searched || keys.Disordered) || !KeyOf(keys, record, FCandidateKey))
            continue;
        if (!keys.Ordered) {
            keys.Holders.Add(TDBFIndexReading::HashOf(FCandidateKey), recNo);
        } else if (Follows(keys, FCandidateKey.data())) {
            std::memcpy(keys.Last.data(), FCandidateKey.data(), keys.Last.size());
            keys.HasLast = true;
        } else {
            keys.Disordered = true; // every key is read once this reading ends
        }
    }
}

bool TDBFUniqueKeys::FollowsInEveryTag(const char* record)
{
    // The common case of a Replace's rows read by their key, without the copies of the general path.
    for (TTagKeys& keys : FTags) {
        keys.Next = StoredKey(keys, record);
        if (keys.Next && !Follows(keys, keys.Next))
            return false;
    }
    TakeNext();
    return true;
}

const char* TDBFUniqueKeys::StoredKey(TTagKeys& keys, const char* record)
{
    const TDBFProductionIndex::TTag& tag = TagOf(keys);
    if (tag.OfFields() && !tag.Compound()) {
        const TDBFFieldInfo& info = FTable.Field(tag.FieldNo);
        if (info.NullMask != 0 && (static_cast<unsigned char>(record[info.NullByteOffset]) & info.NullMask))
            return nullptr;
        return record + info.Offset;
    }
    if (!KeyOf(keys, record, keys.Room))
        return nullptr;
    return keys.Room.data();
}

void TDBFUniqueKeys::TakeNext()
{
    for (TTagKeys& keys : FTags) {
        if (keys.Ordered && keys.Next) {
            std::memcpy(keys.Last.data(), keys.Next, keys.Last.size());
            keys.HasLast = true;
        }
    }
}

bool TDBFUniqueKeys::Follows(const TTagKeys& keys, const char* key) const
{
    // Any strict order of the stored keys tells that a key after the last is held by no earlier
    // record; the bytes' order is the numbers' for most keys (a character field, a date, a number
    // of one sign), not for little-endian integers and date-times, which are compared as numbers.
    if (!keys.HasLast)
        return true;
    const char* last = keys.Last.data();
    const auto word = [](const char* bytes) { return static_cast<std::int32_t>(ReadLE32(bytes)); };
    switch (keys.Order) {
    case TOrder::Integer:
        return word(key) > word(last);
    case TOrder::DateTime:
        return std::pair(word(key), word(key + 4)) > std::pair(word(last), word(last + 4));
    case TOrder::Bytes:
        break;
    }
    return std::memcmp(key, last, keys.Last.size()) > 0;
}

bool TDBFUniqueKeys::KeyOf(const TTagKeys& keys, const char* record, std::string& key) const
{
    // The fields' bytes as stored, not the index's key: number keys are doubles, which cannot
    // tell 20-digit numbers apart. A NULL (Visual FoxPro) holds no key, as in SQL.
    key.clear();
    const TDBFProductionIndex::TTag& tag = TagOf(keys);
    if (!tag.OfFields()) {
        // Another program's expression: its key as the tag holds it, where its FOR condition gives one.
        if (!TDBFProductionIndex::HasKey(tag, record))
            return false;
        const char* bytes = FTable.FProductionIndex.TagKey(tag, record, FRoom);
        key.assign(bytes, std::size_t(tag.KeyLength));
        return true;
    }
    for (int fieldNo : tag.FieldNos) {
        const TDBFFieldInfo& info = FTable.Field(fieldNo);
        if (info.NullMask != 0 && (static_cast<unsigned char>(record[info.NullByteOffset]) & info.NullMask))
            return false;
        key.append(record + info.Offset, std::size_t(info.Length));
    }
    return true;
}

QString TDBFUniqueKeys::KeyText(const TTagKeys& keys, const char* record) const
{
    const TDBFProductionIndex::TTag& tag = TagOf(keys);
    if (!tag.OfFields())
        return QString::fromLatin1(FTable.FProductionIndex.TagKey(tag, record, FRoom), tag.KeyLength).trimmed();
    QStringList parts;
    for (int fieldNo : tag.FieldNos) {
        const TDBFFieldInfo& info = FTable.Field(fieldNo);
        const char* data = record + info.Offset;
        if (info.Type == 'I' && info.Length == 4)
            parts << QString::number(static_cast<std::int32_t>(ReadLE32(data)));
        else if (info.Type == 'C' || info.Type == 'N' || info.Type == 'F' || info.Type == 'D')
            parts << QString::fromLatin1(data, info.Length).trimmed();
        else
            parts << QStringLiteral("(%1 bytes)").arg(info.Length);
    }
    return parts.join(QStringLiteral(", "));
}

void TDBFUniqueKeys::BeforeRecordWrite(int recNo, const char* record, const char* before)
{
    if (!Ensure())
        return;
    const bool appended = recNo >= FKnownRecords;
    if (!appended && !before) {
        FBefore.resize(std::size_t(FTable.RecordLength()));
        const std::int64_t got
            = FTable.FStream->ReadAt(FTable.RecordOffset(recNo), FBefore.data(), std::int64_t(FBefore.size()));
        before = got == std::int64_t(FBefore.size()) ? FBefore.data() : nullptr;
    }
    const bool live = !(FTable.FHasDeletedFlag && record[0] == '*');
    if (appended && live && FAllOrdered && FollowsInEveryTag(record)) {
        FKnownRecords = recNo + 1;
        return;
    }
    const bool wasLive = before && !(FTable.FHasDeletedFlag && before[0] == '*');
    for (TTagKeys& keys : FTags)
        keys.Next = nullptr;
    // Every tag is checked before any is changed: a refused record leaves the keys as they were.
    if (live) {
        for (TTagKeys& keys : FTags) {
            if (!KeyOf(keys, record, FKey))
                continue;
            // A live record that keeps its key adds no holder (also where another program's
            // table held the key twice already).
            if (wasLive && KeyOf(keys, before, FCandidateKey) && FCandidateKey == FKey)
                continue;
            if (keys.Ordered) {
                if (appended && Follows(keys, FKey.data())) {
                    keys.Room = FKey;
                    keys.Next = keys.Room.data();
                    continue;
                }
                // A key out of order (or a record changed): from now on every key is held.
                HoldAll(keys);
            }
            int holder = -1;
            if (keys.Searched) {
                holder = SearchHolder(keys, recNo, record);
                if (holder == kCannotSearch)
                    HoldAll(keys);
            }
            if (!keys.Searched) {
                FCandidates.clear();
                keys.Holders.Find(TDBFIndexReading::HashOf(FKey), FCandidates);
                std::sort(FCandidates.begin(), FCandidates.end());
                holder = HolderAmong(keys, recNo);
            }
            if (holder < 0)
                continue;
            FRefused = true;
            throw TException(QStringLiteral("The key %1 of the row is in the table %2 already (record %3): the tag %4 "
                                            "holds each key once; the row is not written")
                                 .arg(KeyText(keys, record), FStandingIn ? FKeptFile : FTable.FileName())
                                 .arg(holder + 1)
                                 .arg(TagOf(keys).Name));
        }
    }
    // The searches note the write themselves; a record's old key needs no removal (see Holders).
    TakeNext();
    for (TTagKeys& keys : FTags) {
        if (!keys.Searched && !keys.Ordered && live && KeyOf(keys, record, FKey))
            keys.Holders.Add(TDBFIndexReading::HashOf(FKey), recNo);
    }
    if (appended)
        FKnownRecords = recNo + 1;
}
