#include "dbf/DBFIndexReading.h"

#include "dbf/DBFCdx.h"
#include "dbf/DBFEncoding.h"
#include "dbf/DBFMdx.h"
#include "dbf/DBFNtx.h"
#include "dbf/DBFProductionIndex.h"
#include "dbf/DBFTable.h"
#include "log/Log.h"
#include "platform/Exception.h"
#include "platform/TextConverter.h"

#include <QHash>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

std::atomic<std::int64_t> GTagSearches {0};
// Number fields this wide always read as numbers (never as the exact text of a wider decimal),
// so their keys order the way SQLite compares their values.
constexpr int kMaxRangeNumberWidth = 15;
// Appended records in key order: one key kept per this many records (a search reads as many).
constexpr int kSampleEvery = 32;
// Past this many runs appends are hashed (keys that come in no order make runs of a record or two).
constexpr std::size_t kMaxRuns = 64;

} // namespace

// ---------------------------------------------------------------- keys of this run

void TDBFKeyHash::Add(std::uint32_t hash, int recNo)
{
    // Filled up to three quarters: a run that appends millions of rows notes 8 to 16 bytes a row
    // (linear probing stays short at that fill).
    if ((FUsed + 1) * 4 > FSlots.size() * 3) {
        std::vector<std::uint64_t> old = std::move(FSlots);
        FSlots.assign(std::max<std::size_t>(64, old.size() * 2), 0);
        FUsed = 0;
        for (std::uint64_t slot : old) {
            if (slot != 0)
                Add(std::uint32_t(slot >> 32), int(std::uint32_t(slot)) - 1);
        }
    }
    const std::size_t mask = FSlots.size() - 1;
    std::size_t i = hash & mask;
    const std::uint64_t entry = (std::uint64_t(hash) << 32) | std::uint32_t(recNo + 1);
    while (FSlots[i] != 0) {
        if (FSlots[i] == entry)
            return;
        i = (i + 1) & mask;
    }
    FSlots[i] = entry;
    ++FUsed;
}

void TDBFKeyHash::Find(std::uint32_t hash, std::vector<int>& out) const
{
    if (FSlots.empty())
        return;
    const std::size_t mask = FSlots.size() - 1;
    for (std::size_t i = hash & mask; FSlots[i] != 0; i = (i + 1) & mask) {
        if (std::uint32_t(FSlots[i] >> 32) == hash)
            out.push_back(int(std::uint32_t(FSlots[i])) - 1);
    }
}

void TDBFKeyHash::Reserve(std::size_t entries)
{
    std::size_t slots = 64;
    while (entries * 4 > slots * 3)
        slots *= 2;
    if (slots <= FSlots.size())
        return;
    std::vector<std::uint64_t> old = std::move(FSlots);
    FSlots.assign(slots, 0);
    FUsed = 0;
    for (std::uint64_t slot : old) {
        if (slot != 0)
            Add(std::uint32_t(slot >> 32), int(std::uint32_t(slot)) - 1);
    }
}

void TDBFKeyHash::Clear()
{
    FSlots.clear();
    FSlots.shrink_to_fit();
    FUsed = 0;
}

// ---------------------------------------------------------------- state

TDBFIndexReading::TDBFIndexReading(TDBFDBase& table)
    : FTable(table)
{
}

TDBFIndexReading::~TDBFIndexReading() = default;

void TDBFIndexReading::Reset()
{
    FState = TState::Unknown;
    FTags.clear();
    FFile.reset();
    FChangedBits.clear();
    FChangedBits.shrink_to_fit();
    FChanged.clear();
    FChanged.shrink_to_fit();
    FSynced = 0;
    FTrackedEnd = 0;
    FWrites = 0;
}

void TDBFIndexReading::Spoil()
{
    if (FState == TState::Ready)
        Reset();
}

void TDBFIndexReading::Warn(const QString& text) const
{
    TLog::GlobalLogger().Log(TLogLevel::Warn, text);
}

std::int64_t TDBFIndexReading::TagSearches()
{
    return GTagSearches;
}

QByteArray TDBFIndexReading::NormalKey(char letter, const QByteArray& key)
{
    if (letter != 'C')
        return key;
    qsizetype end = key.size();
    while (end > 0 && (key[end - 1] == ' ' || key[end - 1] == '\0'))
        --end;
    return key.left(end);
}

std::uint32_t TDBFIndexReading::HashOf(QByteArrayView key)
{
    const std::size_t hash = qHash(key);
    return std::uint32_t(hash ^ (std::uint64_t(hash) >> 32));
}

void TDBFIndexReading::BeforeRecordWrite(int recNo, const char* record, const char* before)
{
    ++FWrites;
    if (FState != TState::Ready)
        return;
    if (recNo < 0 || recNo > FTrackedEnd) {
        // Records between the last noted one and this one came from elsewhere.
        Reset();
        return;
    }
    const bool append = recNo == FTrackedEnd;
    QByteArray read;
    const char* old = before;
    if (!append && !old) {
        read.resize(FTable.RecordLength());
        if (FTable.FStream->ReadAt(FTable.RecordOffset(recNo), read.data(), read.size()) != read.size()) {
            Reset();
            return;
        }
        old = read.constData();
    }
    bool keyChanged = append;
    for (std::size_t t = 0; t < FTags.size() && !keyChanged; ++t) {
        const TDBFFieldInfo& info = FTable.Field(FTags[t].FieldNo);
        // A nullable field's key changes with its null bit too (NULL and blank share their bytes).
        keyChanged = std::memcmp(old + info.Offset, record + info.Offset, std::size_t(info.Length)) != 0
            || ((old[info.NullByteOffset] ^ record[info.NullByteOffset]) & info.NullMask) != 0;
    }
    // A record whose keys changed is passed over in every tag of the file: each tag finds it by its
    // key noted here, also where that key stayed the same.
    if (keyChanged) {
        for (TFieldTag& tag : FTags) {
            if (append && AddToRun(tag, recNo, record))
                continue;
            const TDBFFieldInfo& info = FTable.Field(tag.FieldNo);
            tag.Written.Add(HashOf(NormalKey(tag.Letter, TDBFProductionIndex::KeyOf(info, record))), recNo);
        }
    }
    if (append)
        ++FTrackedEnd;
    else if (keyChanged && recNo < FSynced) {
        if (FChangedBits.empty())
            FChangedBits.resize(std::size_t(FSynced), false);
        if (!FChangedBits[std::size_t(recNo)]) {
            FChangedBits[std::size_t(recNo)] = true;
            FChanged.push_back(recNo);
        }
    }
}

bool TDBFIndexReading::AddToRun(TFieldTag& tag, int recNo, const char* record)
{
    // A nullable field's NULLs key apart from their bytes: hashed.
    if (tag.Nullable)
        return false;
    const QByteArray key = TDBFProductionIndex::KeyOf(FTable.IndexFileType(), FTable.Field(tag.FieldNo), record);
    if (key.size() != tag.KeyLength)
        return false;
    if (!tag.Runs.empty()) {
        TAppendRun& run = tag.Runs.back();
        if (run.First + run.Count == recNo && CompareKey(tag, key, run.LastKey) >= 0) {
            if (run.Count % kSampleEvery == 0)
                run.Samples.insert(run.Samples.end(), key.begin(), key.end());
            ++run.Count;
            run.LastKey = key;
            return true;
        }
    }
    if (tag.Runs.size() >= kMaxRuns)
        return false;
    TAppendRun& run = tag.Runs.emplace_back();
    run.First = recNo;
    run.Count = 1;
    run.Samples.assign(key.begin(), key.end());
    run.LastKey = key;
    return true;
}

void TDBFIndexReading::FindInRuns(const TFieldTag& tag, const TDBFKeyRange& range, std::vector<int>& out)
{
    const TDBFFieldInfo& info = FTable.Field(tag.FieldNo);
    const std::size_t keyLength = std::size_t(tag.KeyLength);
    const bool boundsFit = range.Low.size() == qsizetype(keyLength) && range.High.size() == qsizetype(keyLength);
    const int recordLength = FTable.RecordLength();
    for (const TAppendRun& run : tag.Runs) {
        if (!boundsFit) { // never for the searches of one value; every record of the run is a candidate
            for (int r = run.First; r < run.First + run.Count; ++r)
                out.push_back(r);
            continue;
        }
        if (CompareKey(tag, range.High, QByteArray::fromRawData(run.Samples.data(), qsizetype(keyLength))) < 0
            || CompareKey(tag, range.Low, run.LastKey) > 0)
            continue;
        // Block j holds records First + j * kSampleEvery onwards, keys from sample j to sample j + 1.
        const std::size_t samples = run.Samples.size() / keyLength;
        const auto sample = [&](std::size_t j) {
            return QByteArray::fromRawData(run.Samples.data() + j * keyLength, qsizetype(keyLength));
        };
        std::size_t below = 0; // samples under Low
        for (std::size_t lo = 0, hi = samples; lo < hi;) {
            const std::size_t mid = (lo + hi) / 2;
            if (CompareKey(tag, sample(mid), range.Low) < 0)
                below = lo = mid + 1;
            else
                hi = mid;
        }
        std::size_t upTo = 0; // samples at or under High
        for (std::size_t lo = 0, hi = samples; lo < hi;) {
            const std::size_t mid = (lo + hi) / 2;
            if (CompareKey(tag, sample(mid), range.High) <= 0)
                upTo = lo = mid + 1;
            else
                hi = mid;
        }
        const int first = run.First + int(below == 0 ? 0 : below - 1) * kSampleEvery;
        const int end = std::min(run.First + run.Count, run.First + int(upTo) * kSampleEvery);
        if (end <= first)
            continue;
        // The records as they are now: a key changed since is hashed with its new value too.
        FRunRecords.resize(std::size_t(end - first) * std::size_t(recordLength));
        const std::int64_t size = std::int64_t(FRunRecords.size());
        if (FTable.FStream->ReadAt(FTable.RecordOffset(first), FRunRecords.data(), size) != size) {
            for (int r = first; r < end; ++r)
                out.push_back(r);
            continue;
        }
        for (int r = first; r < end; ++r) {
            const char* record = FRunRecords.data() + std::size_t(r - first) * std::size_t(recordLength);
            const QByteArray key = TDBFProductionIndex::KeyOf(FTable.IndexFileType(), info, record);
            if (CompareKey(tag, key, range.Low) >= 0 && CompareKey(tag, key, range.High) <= 0)
                out.push_back(r);
        }
    }
}

bool TDBFIndexReading::Ensure()
{
    if (FTable.IndexOnReading() != ikNative || !FTable.Active())
        return false;
    // Clipper's files are current unless this table object changed records since they were written
    // or read (what another program did is found by the walk, see MatchNtxKeys).
    const bool current = FTable.IndexFileType() == itNTX
        ? !FTable.FProductionIndex.Changed()
        : (FTable.TableFlags() & TDBFProductionIndex::kIndexFlag) != 0;
    // Rejected: tried again once the file was written anew (writes since, and the flag is on).
    if (FState == TState::Unknown || (FState == TState::Rejected && FWrites > 0)) {
        if (current)
            Verify();
        else
            FState = TState::Rejected;
    }
    return FState == TState::Ready;
}

void TDBFIndexReading::Verify()
{
    Reset();
    FState = TState::Rejected;
    const TIndexFileType kind = FTable.IndexFileType();
    if (kind == itNTX) {
        VerifyNtx(FTable.GetRecordCount());
        return;
    }
    if (kind != itCDX && kind != itMDX)
        return;
    const QString name = FTable.SiblingFileName(FTable.GetIndexExt(), true);
    if (!TDBFFile::Exists(name))
        return;
    const int records = FTable.GetRecordCount();
    std::vector<TDBFTagEntry> entries;
    try {
        FFile = std::make_unique<TDBFFile>(name);
        FFile->Open(false);
        entries = TDBFTagReader::ListTags(*FFile, kind);
    } catch (const TException& error) {
        Warn(QStringLiteral("%1: the table %2 is searched without it").arg(error.Message(), FTable.FileName()));
        FFile.reset();
        return;
    }
    for (const TDBFTagEntry& entry : entries)
        VerifyTag(*FFile, entry, records);
    if (FTags.empty()) {
        FFile.reset();
        return;
    }
    FSynced = records;
    FTrackedEnd = records;
    FState = TState::Ready;
}

void TDBFIndexReading::VerifyNtx(int records)
{
    // The files the table's tags were read from (a folder of many tables is not listed for none).
    if (FTable.FProductionIndex.Tags().empty())
        return;
    for (const auto& [tagName, name] : DBFNtx::TagFilesBeside(FTable.FileName())) {
        std::vector<TDBFTagEntry> entries;
        auto file = std::make_unique<TDBFFile>(name);
        try {
            file->Open(false);
            entries = TDBFTagReader::ListTags(*file, itNTX);
        } catch (const TException& error) {
            Warn(QStringLiteral("%1: the table %2 is searched without it").arg(error.Message(), FTable.FileName()));
            continue;
        }
        for (TDBFTagEntry& entry : entries) {
            entry.Name = tagName;
            if (VerifyTag(*file, entry, records)) {
                FTags.back().File = std::move(file);
                break;
            }
        }
    }
    if (!FTags.empty())
        MatchNtxKeys(records);
    if (FTags.empty())
        return;
    FSynced = records;
    FTrackedEnd = records;
    FState = TState::Ready;
}

namespace {

// A (record number, key) pair's share of a tag's sum: equal sums of the tag's walk and of the
// records say the file holds each record's key now.
std::uint64_t KeyShare(std::uint32_t recNo, const char* key, int keyLength)
{
    std::uint64_t h = qHash(QByteArrayView(key, keyLength), std::size_t(recNo) * 0x9E3779B97F4A7C15ULL);
    h ^= std::uint64_t(recNo) * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 29;
    return h * 0xBF58476D1CE4E5B9ULL;
}

constexpr std::int64_t kReadChunk = 1 << 20;

// Clipper's key of a field in a record: its bytes for a character field; for a number whose text
// is already in the key's form (blanks, then digits and the point at its place, 15 digits at most,
// which a double reads exactly) those bytes with the blanks as zeros, else made the long way.
const char* NtxKey(const TDBFFieldInfo& info, const char* record, QByteArray& room)
{
    const char* text = record + info.Offset;
    if (info.Type == 'C')
        return text;
    const int length = info.Length;
    const int point = info.Decimals > 0 ? length - info.Decimals - 1 : length;
    bool plain = point >= 0 && length - (point < length ? 1 : 0) <= 15;
    int at = 0;
    while (plain && at < length && text[at] == ' ')
        ++at;
    // Blanks alone where a point belongs read as zero, whose key has the point.
    plain = plain && (point == length || at <= point);
    for (int i = at; plain && i < length; ++i)
        plain = i == point ? text[i] == '.' : text[i] >= '0' && text[i] <= '9';
    if (!plain) {
        room = TDBFProductionIndex::KeyOf(itNTX, info, record);
        return room.constData();
    }
    room.resize(length);
    std::memset(room.data(), '0', std::size_t(at));
    std::memcpy(room.data() + at, text + at, std::size_t(length - at));
    return room.constData();
}

} // namespace

void TDBFIndexReading::MatchNtxKeys(int records)
{
    std::vector<std::uint64_t> walked(FTags.size(), 0);
    std::vector<std::uint64_t> read(FTags.size(), 0);
    try {
        for (std::size_t t = 0; t < FTags.size(); ++t) {
            TDBFTagReader& reader = *FTags[t].Reader;
            reader.Seek(nullptr, 0);
            const char* key = nullptr;
            std::uint32_t recNo = 0;
            while (reader.Next(key, recNo))
                walked[t] += KeyShare(recNo, key, FTags[t].KeyLength);
        }
    } catch (const TException& error) {
        Warn(QStringLiteral("%1. The table %2 is searched without it").arg(error.Message(), FTable.FileName()));
        FTags.clear();
        return;
    }
    const int length = FTable.RecordLength();
    const std::int64_t perChunk = std::max<std::int64_t>(1, kReadChunk / length);
    QByteArray chunk;
    QByteArray room;
    for (std::int64_t first = 0; first < records; first += perChunk) {
        const std::int64_t n = std::min<std::int64_t>(perChunk, records - first);
        chunk.resize(qsizetype(n * length));
        if (FTable.FStream->ReadAt(FTable.RecordOffset(int(first)), chunk.data(), chunk.size()) != chunk.size()) {
            FTags.clear();
            return;
        }
        for (std::int64_t r = 0; r < n; ++r) {
            const char* record = chunk.constData() + r * length;
            for (std::size_t t = 0; t < FTags.size(); ++t) {
                const char* key = NtxKey(FTable.Field(FTags[t].FieldNo), record, room);
                read[t] += KeyShare(std::uint32_t(first + r + 1), key, FTags[t].KeyLength);
            }
        }
    }
    for (std::size_t t = FTags.size(); t-- > 0;) {
        if (walked[t] == read[t])
            continue;
        Warn(QStringLiteral("The index %1 does not hold the keys of the records of the table %2 now: it is not used "
                            "for searches (it is rebuilt at the next change of the table)")
                 .arg(FTags[t].File ? FTags[t].File->FileName() : QString(), FTable.FileName()));
        FTags.erase(FTags.begin() + std::ptrdiff_t(t));
    }
}

bool TDBFIndexReading::VerifyTag(TDBFFile& file, const TDBFTagEntry& entry, int records)
{
    const TIndexFileType kind = FTable.IndexFileType();
    const int fieldNo = FTable.GetFieldNo(QString::fromLatin1(entry.Expression));
    // A tag over an expression other than a field is not for searches of a field's values; nor
    // are descending tags and the date keys of dBase and Clipper (searches make date keys of
    // the compact index only), which this program writes itself: sound tags, passed over without
    // a warning.
    if (fieldNo < 0 || entry.Descending)
        return false;
    const TDBFFieldInfo& info = FTable.Field(fieldNo);
    if ((kind == itMDX || kind == itNTX) && info.Type == 'D')
        return false;
    // dBase VII's other field types key as numbers this program does not make.
    if (kind == itMDX && info.Type != 'C' && info.Type != 'N' && info.Type != 'F' && entry.KeyType != 'C')
        return false;
    int keyLength = 0;
    char pad = ' ';
    const bool nullable = FTable.GetFieldNullable(fieldNo);
    QString problem;
    if (!TDBFProductionIndex::KeyFormOf(kind, info, nullable, keyLength, pad))
        problem = QStringLiteral("its field's type has no key this program reads");
    else if (keyLength != entry.KeyLength
        || (kind == itMDX && entry.KeyType != TDBFProductionIndex::KeyTypeOf(kind, info)))
        problem = QStringLiteral("its keys are of another form than the field's (%1 bytes, type %2)")
                      .arg(entry.KeyLength)
                      .arg(QChar::fromLatin1(entry.KeyType));
    else if (entry.Filtered)
        problem = QStringLiteral("it has a FOR condition");
    if (!problem.isEmpty()) {
        Warn(QStringLiteral("The tag %1 of the index %2 is not used for searches: %3")
                 .arg(entry.Name, file.FileName(), problem));
        return false;
    }
    auto reader = std::make_unique<TDBFTagReader>(file, kind, entry, pad);
    try {
        const TDBFTagReader::TKeyCount count = reader->CountKeys();
        const bool inRange
            = count.Keys == 0 || (count.MinRecNo >= 1 && count.MaxRecNo <= std::uint32_t(std::max(records, 0)));
        if (count.Keys != records || !inRange) {
            Warn(QStringLiteral("The tag %1 of the index %2 does not match the %3 records of the table %4: it is not "
                                "used for searches")
                     .arg(entry.Name, file.FileName())
                     .arg(records)
                     .arg(FTable.FileName()));
            return false;
        }
    } catch (const TException& error) {
        Warn(QStringLiteral("%1. The table %2 is searched without it").arg(error.Message(), FTable.FileName()));
        return false;
    }
    if (FieldTag(fieldNo))
        return false;
    TFieldTag tag;
    tag.FieldNo = fieldNo;
    tag.Letter = info.Type;
    tag.KeyType = kind == itMDX ? entry.KeyType : 'C';
    tag.Nullable = nullable;
    tag.KeyLength = keyLength;
    tag.Reader = std::move(reader);
    FTags.push_back(std::move(tag));
    return true;
}

TDBFIndexReading::TFieldTag* TDBFIndexReading::FieldTag(int fieldNo)
{
    for (TFieldTag& tag : FTags) {
        if (tag.FieldNo == fieldNo)
            return &tag;
    }
    return nullptr;
}

const TDBFIndexReading::TFieldTag* TDBFIndexReading::FieldTag(int fieldNo) const
{
    for (const TFieldTag& tag : FTags) {
        if (tag.FieldNo == fieldNo)
            return &tag;
    }
    return nullptr;
}

int TDBFIndexReading::CompareKey(const TFieldTag& tag, const QByteArray& a, const QByteArray& b) const
{
    if (tag.KeyType == 'C' || a.size() != tag.KeyLength || b.size() != tag.KeyLength)
        return a.compare(b);
    return TDBFTagReader::CompareKeys(FTable.IndexFileType(), tag.KeyType, a.constData(), b.constData(), tag.KeyLength);
}

bool TDBFIndexReading::CanSearch(int fieldNo)
{
    return Ensure() && FieldTag(fieldNo) != nullptr;
}

char TDBFIndexReading::SearchLetter(int fieldNo)
{
    const TFieldTag* tag = CanSearch(fieldNo) ? FieldTag(fieldNo) : nullptr;
    if (!tag)
        return 0;
    // Wide numbers may read as text, which SQLite orders after every number.
    if ((tag->Letter == 'N' || tag->Letter == 'F') && FTable.Field(fieldNo).Length > kMaxRangeNumberWidth)
        return 'n';
    return tag->Letter;
}

bool TDBFIndexReading::Find(int fieldNo, const TDBFKeyRange& range, std::vector<int>& out)
{
    if (!Ensure())
        return false;
    TFieldTag* tag = FieldTag(fieldNo);
    if (!tag)
        return false;
    out.clear();
    if (range.Empty) {
        ++GTagSearches;
        return true;
    }
    // A nullable field's keys begin with the null marker: NULLs (first) match no condition, so the
    // walk starts at the first value.
    const QByteArray marker = tag->Nullable ? QByteArray(1, char(TDBFProductionIndex::kNotNullMarker)) : QByteArray();
    const QByteArray high = tag->Nullable ? marker + range.High : range.High;
    try {
        tag->Reader->Seek(range.HasLow ? (tag->Nullable ? marker + range.Low : range.Low) : marker);
        const int keyLength = tag->Reader->Tag().KeyLength;
        const char* key = nullptr;
        std::uint32_t recNo = 0;
        while (tag->Reader->Next(key, recNo)) {
            if (range.HasHigh && CompareKey(*tag, QByteArray::fromRawData(key, keyLength), high) > 0)
                break;
            const int r = int(recNo) - 1;
            if (r < 0 || r >= FSynced || (!FChangedBits.empty() && FChangedBits[std::size_t(r)]))
                continue;
            out.push_back(r);
        }
        // A date field's cell that is no date keys as zero but reads as its text.
        if (tag->Letter == 'D' && !range.HasExact)
            CollectKey(*tag, marker + DBFCdx::NumberKey(0.0), out);
    } catch (const TException& error) {
        Warn(QStringLiteral("%1. The table %2 is searched without it").arg(error.Message(), FTable.FileName()));
        Reset();
        FState = TState::Rejected;
        return false;
    }
    if (range.HasExact) {
        tag->Written.Find(HashOf(range.Exact), out);
        FindInRuns(*tag, range, out);
    } else {
        out.insert(out.end(), FChanged.begin(), FChanged.end());
        for (int r = FSynced; r < FTrackedEnd; ++r)
            out.push_back(r);
    }
    // Records the file gained from other programs since.
    for (int r = FTrackedEnd, count = FTable.GetRecordCount(); r < count; ++r)
        out.push_back(r);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    ++GTagSearches;
    return true;
}

void TDBFIndexReading::CollectKey(TFieldTag& tag, const QByteArray& key, std::vector<int>& out)
{
    tag.Reader->Seek(key);
    const int keyLength = tag.Reader->Tag().KeyLength;
    const char* found = nullptr;
    std::uint32_t recNo = 0;
    while (tag.Reader->Next(found, recNo) && QByteArray::fromRawData(found, keyLength).compare(key) == 0) {
        const int r = int(recNo) - 1;
        if (r >= 0 && r < FSynced && (FChangedBits.empty() || !FChangedBits[std::size_t(r)]))
            out.push_back(r);
    }
}

// ---------------------------------------------------------------- search keys

bool TDBFIndexReading::EqualText(int fieldNo, QStringView text, TDBFKeyRange& range) const
{
    const TDBFFieldInfo& info = FTable.Field(fieldNo);
    if (info.Type != 'C')
        return false;
    const QString whole = text.toString();
    const TTextConverter& converter = FTable.TextConverter();
    if (!converter.CanEncode(whole))
        return false;
    const QByteArray bytes = converter.Encode(whole);
    if (converter.Decode(bytes) != whole)
        return false;
    // A stored value never reads longer than its field, nor with blanks at its end.
    if (bytes.size() > info.Length || NormalKey('C', bytes).size() != bytes.size()) {
        range.Empty = true;
        return true;
    }
    // The stored bytes may end in blanks or zeros.
    range.HasLow = range.HasHigh = true;
    range.Low = bytes.leftJustified(info.Length, '\0');
    range.High = bytes.leftJustified(info.Length, ' ');
    range.HasExact = true;
    range.Exact = bytes;
    return true;
}

bool TDBFIndexReading::EqualNumber(int fieldNo, double value, TDBFKeyRange& range) const
{
    const TDBFFieldInfo& info = FTable.Field(fieldNo);
    const TFieldTag* tag = FieldTag(fieldNo);
    if (tag && (info.Type == 'N' || info.Type == 'F') && FTable.IndexFileType() != itCDX) {
        // The stored text's digits are keyed, not the value read from them: from a little below to
        // a little above. Records written in this run are hashed by the value.
        if (!DecimalKeyNear(*tag, value, -1, range.Low) || !DecimalKeyNear(*tag, value, 1, range.High))
            return false;
        range.HasLow = range.HasHigh = range.HasExact = true;
        range.Exact = DBFCdx::NumberKey(value);
        return true;
    }
    QByteArray key;
    switch (info.Type) {
    case 'N':
    case 'F':
        key = DBFCdx::NumberKey(value);
        break;
    case 'I':
        if (value != std::floor(value) || value < std::numeric_limits<std::int32_t>::min()
            || value > std::numeric_limits<std::int32_t>::max()) {
            range.Empty = true;
            return true;
        }
        key = DBFCdx::IntegerKey(std::int32_t(value));
        break;
    default:
        return false;
    }
    range.HasLow = range.HasHigh = range.HasExact = true;
    range.Low = range.High = range.Exact = key;
    return true;
}

void TDBFIndexReading::NumberBound(int fieldNo, double value, bool low, TDBFKeyRange& range) const
{
    const TDBFFieldInfo& info = FTable.Field(fieldNo);
    const TFieldTag* tag = FieldTag(fieldNo);
    QByteArray key;
    if (tag && (info.Type == 'N' || info.Type == 'F') && FTable.IndexFileType() != itCDX) {
        // A bound without a key leaves that end open: more candidates.
        if (!DecimalKeyNear(*tag, value, low ? -1 : 1, key))
            return;
        if (low && (!range.HasLow || CompareKey(*tag, key, range.Low) > 0))
            range.Low = key;
        if (!low && (!range.HasHigh || CompareKey(*tag, key, range.High) < 0))
            range.High = key;
        (low ? range.HasLow : range.HasHigh) = true;
        return;
    }
    if (info.Type == 'I') {
        const double whole = low ? std::floor(value) : std::ceil(value);
        const double clamped = std::clamp(
            whole, double(std::numeric_limits<std::int32_t>::min()), double(std::numeric_limits<std::int32_t>::max()));
        key = DBFCdx::IntegerKey(std::int32_t(clamped));
    } else {
        key = DBFCdx::NumberKey(value);
    }
    if (low) {
        if (!range.HasLow || key.compare(range.Low) > 0)
            range.Low = key;
        range.HasLow = true;
    } else {
        if (!range.HasHigh || key.compare(range.High) < 0)
            range.High = key;
        range.HasHigh = true;
    }
}

bool TDBFIndexReading::EqualDate(int fieldNo, QStringView text, TDBFKeyRange& range) const
{
    if (!DateBound(fieldNo, text, true, range) || !DateBound(fieldNo, text, false, range))
        return false;
    range.HasExact = true;
    range.Exact = range.Low;
    return true;
}

bool TDBFIndexReading::DateBound(int fieldNo, QStringView text, bool low, TDBFKeyRange& range) const
{
    if (FTable.Field(fieldNo).Type != 'D' || text.size() != 10)
        return false;
    const QDate date = QDate::fromString(text.toString(), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid() || JulianDayToDateText(date.toJulianDay()) != text)
        return false;
    NumberBound(fieldNo, DBFCdx::JulianDay(date), low, range);
    return true;
}

bool TDBFIndexReading::DecimalKeyNear(const TFieldTag& tag, double value, int side, QByteArray& key) const
{
    if (!std::isfinite(value))
        return false;
    const TDBFFieldInfo& info = FTable.Field(tag.FieldNo);
    const int decimals = std::clamp(int(info.Decimals), 0, 30);
    // Past the double's own rounding (a 20-digit number reads as the nearest double) and the
    // rounding of the text to the field's decimals.
    const double magnitude = std::fabs(value);
    const double ulp = std::nextafter(magnitude, std::numeric_limits<double>::infinity()) - magnitude;
    const double margin = 2 * ulp + std::pow(10.0, -decimals);
    const QByteArray text = QByteArray::number(value + side * margin, 'f', decimals);
    if (FTable.IndexFileType() == itNTX) {
        // A number wider than the field: beyond every key on its side.
        if (text.size() > info.Length) {
            key = QByteArray(tag.KeyLength, side < 0 ? '\0' : '\xFF');
            return true;
        }
        key = DBFNtx::NumberKey(text.rightJustified(info.Length, ' ').constData(), info.Length, decimals);
        return key.size() == tag.KeyLength;
    }
    // The multiple index keeps 20 digits: a number of more has no key that bounds it.
    QByteArray whole = text;
    whole.replace('-', QByteArray());
    QByteArray fraction;
    if (const qsizetype point = whole.indexOf('.'); point >= 0) {
        fraction = whole.mid(point + 1);
        whole.truncate(point);
    }
    while (whole.startsWith('0'))
        whole.remove(0, 1);
    while (fraction.endsWith('0'))
        fraction.chop(1);
    QByteArray digits = whole + fraction;
    while (whole.isEmpty() && digits.startsWith('0'))
        digits.remove(0, 1);
    if (digits.size() > 20)
        return false;
    key = DBFMdx::NumberKey(text);
    return key.size() == tag.KeyLength;
}
