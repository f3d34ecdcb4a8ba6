#pragma once

#include "dbf/DBFFile.h"
#include "dbf/DBFIndexSeek.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TDBFDBase;

// The keys a search looks for, in the bytes of the tag's keys; both ends included. A search for
// one value also has the value's key as the records written in this run are hashed by it.
struct TDBFKeyRange {
    bool HasLow = false;
    bool HasHigh = false;
    QByteArray Low;
    QByteArray High;
    bool HasExact = false;
    QByteArray Exact; // normalised (see TDBFIndexReading::NormalKey)
    bool Empty = false; // no record can match
};

// Open-addressing hash of (32-bit key hash, record number), 8 bytes an entry filled up to three
// quarters: the records whose key may be a given one; the caller reads them to be sure.
class TDBFKeyHash {
public:
    void Add(std::uint32_t hash, int recNo);
    void Find(std::uint32_t hash, std::vector<int>& out) const;
    void Clear();
    // Room for this many entries in all, so that filling it never holds two tables at once.
    void Reserve(std::size_t entries);

private:
    std::vector<std::uint64_t> FSlots;
    std::size_t FUsed = 0;
};

// Searches of a table's fields through the tags of its production index (ours or another
// program's) or its Clipper index files, used while "IndexOnReading" is "ikNative".
//
// A tag is used only after it proved to match the records: the table flag says the file is
// current, the tag is over a plain field with the key form of that field, ascending, without a FOR
// condition, and a walk of it finds one key per record, in order. Clipper's tables have no such
// flag: there the walk's keys and record numbers must also sum to what one read of the records
// gives. The multiple index's number keys (decimal digits) and Clipper's (text) are searched from
// keys a little below and above the number sought, so that every stored number that reads as it
// is found. From then on every record this
// table object writes is noted (its number and, when a tagged field changed, its new key), because
// the index file on the disk is rebuilt only when the run of writes ends. A search gives the
// records of the tag's keys in the range, but those written since, plus the written ones whose new
// key may match, plus records the file gained from elsewhere: candidates, which the caller checks
// against the condition. What is noted grows with this run's writes, not with the table.
//
// Damage met on the way, or writes that are not noted (a transaction undone behind its back, a
// pack), put the tags out of use until the index file is current again.
class TDBFIndexReading {
public:
    explicit TDBFIndexReading(TDBFDBase& table);
    ~TDBFIndexReading();
    TDBFIndexReading(const TDBFIndexReading&) = delete;
    TDBFIndexReading& operator=(const TDBFIndexReading&) = delete;

    // The table opened, closed, was packed or zapped: nothing is known of its index.
    void Reset();
    // Records changed in a way not noted here (a transaction undone).
    void Spoil();
    // A record (0-based) is about to be written with these bytes; before: its bytes until now
    // when the caller has them (nullptr: read from the file where needed).
    void BeforeRecordWrite(int recNo, const char* record, const char* before = nullptr);
    // Whether writes are noted now (a caller about to change a record may keep its bytes for it).
    bool NotesWrites() const { return FState == TState::Ready; }

    // Whether the field can be searched through a tag now.
    bool CanSearch(int fieldNo);
    // The records (0-based, ascending) whose key may be in the range; false when the field cannot
    // be searched through a tag (the caller searches otherwise).
    bool Find(int fieldNo, const TDBFKeyRange& range, std::vector<int>& out);

    // Keys of search values for a field: false when the value has no key that finds every record
    // equal to it (the caller searches otherwise).
    bool EqualText(int fieldNo, QStringView text, TDBFKeyRange& range) const;
    bool EqualNumber(int fieldNo, double value, TDBFKeyRange& range) const;
    // A bound of a range over a number field (the bound itself included).
    void NumberBound(int fieldNo, double value, bool low, TDBFKeyRange& range) const;
    // A date field's bound or value given as "yyyy-MM-dd"; false for any other text.
    bool DateBound(int fieldNo, QStringView text, bool low, TDBFKeyRange& range) const;
    bool EqualDate(int fieldNo, QStringView text, TDBFKeyRange& range) const;
    // The field's letter, when it can be searched (0 otherwise).
    char SearchLetter(int fieldNo);

    // Searches answered through a tag since the program started (for tests and benchmarks).
    static std::int64_t TagSearches();

    // The bytes a record's key is hashed by: a character key without its trailing blanks.
    static QByteArray NormalKey(char letter, const QByteArray& key);
    // The hash TDBFKeyHash keeps of key bytes.
    static std::uint32_t HashOf(QByteArrayView key);

private:
    using TRunKeys = TDBFKeyHash;

    // Records appended one after another with keys that do not descend (a source read in key
    // order): searched by the key of every kSampleEvery-th record, kept here, and one read of the
    // records between two of them, instead of a hash entry per record.
    struct TAppendRun {
        int First = 0;
        int Count = 0;
        std::vector<char> Samples; // the keys of records First, First + kSampleEvery, ...
        QByteArray LastKey;
    };

    struct TFieldTag {
        int FieldNo = 0;
        char Letter = 0;
        char KeyType = 'C'; // how its keys compare (TDBFTagReader::CompareKeys)
        bool Nullable = false; // keys begin with the null marker byte
        int KeyLength = 0;
        std::unique_ptr<TDBFFile> File; // Clipper: the tag's own file
        std::unique_ptr<TDBFTagReader> Reader;
        TRunKeys Written;
        std::vector<TAppendRun> Runs;
    };

    enum class TState { Unknown, Ready, Rejected };

    bool Ensure();
    void Verify();
    void VerifyNtx(int records);
    bool VerifyTag(TDBFFile& file, const TDBFTagEntry& entry, int records);
    // Clipper: whether every tag's keys and record numbers are those of the records now; the tags
    // that are not are dropped with a warning.
    void MatchNtxKeys(int records);
    TFieldTag* FieldTag(int fieldNo);
    const TFieldTag* FieldTag(int fieldNo) const;
    int CompareKey(const TFieldTag& tag, const QByteArray& a, const QByteArray& b) const;
    // The key of a number a little beyond value (below it for side -1, above for +1) in a tag whose
    // number keys are decimal digits (the multiple index, Clipper); false when it has none.
    bool DecimalKeyNear(const TFieldTag& tag, double value, int side, QByteArray& key) const;
    // Notes an appended record in the tag's runs; false when it does not fit one (hashed instead).
    bool AddToRun(TFieldTag& tag, int recNo, const char* record);
    // Adds the records of the runs whose key (as the record holds it now) is in the range.
    void FindInRuns(const TFieldTag& tag, const TDBFKeyRange& range, std::vector<int>& out);
    // Adds the records whose key in the file is exactly key.
    void CollectKey(TFieldTag& tag, const QByteArray& key, std::vector<int>& out);
    void Warn(const QString& text) const;

    TDBFDBase& FTable;
    TState FState = TState::Unknown;
    std::unique_ptr<TDBFFile> FFile;
    std::vector<TFieldTag> FTags;
    // Records the file's tags hold (0..FSynced-1), and the end of the records this table appended
    // after them, one after another.
    int FSynced = 0;
    int FTrackedEnd = 0;
    // Records below FSynced whose key changed since: their keys in the file are stale.
    std::vector<bool> FChangedBits;
    std::vector<int> FChanged;
    // Records written since the tags were verified (Rejected: since the verification failed).
    std::uint64_t FWrites = 0;
    std::vector<char> FRunRecords; // records of a run read for a search
};
