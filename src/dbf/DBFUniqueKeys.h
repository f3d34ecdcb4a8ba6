#pragma once

#include "dbf/DBFIndexReading.h"
#include "dbf/DBFProductionIndex.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <vector>

class TDBFDBase;

// The keys of a table's unique tags (a primary key, a unique key), as xBase programs keep a
// candidate index: a record whose key another live record holds is refused before it is written,
// with a message naming the tag and the key. Deleted records hold no key.
//
// A tag over one field that the searches through the index files can use (see TDBFIndexReading)
// is checked through it: the records the tag and this run's noted writes give for the key are read and
// compared, so the memory stays a few index pages whatever the table's size. Other tags (several
// fields, an expression, an index that does not fit) keep a hash entry per record: the keys are read from
// the records at the first write that needs them and kept current by each write through this
// table; records other programs appended since are read when the count grows.
class TDBFUniqueKeys {
public:
    explicit TDBFUniqueKeys(TDBFDBase& table)
        : FTable(table)
    {
    }

    // The table opened, closed, was packed or zapped, its tags or a transaction's records changed:
    // the keys are read again when next needed.
    void Reset();
    // Record recNo (0-based) is about to be written with these bytes; before: its bytes until now
    // (nullptr: a new record, or read from the file). Fails naming the tag and the key when another
    // live record holds the key; the caller then writes nothing.
    void BeforeRecordWrite(int recNo, const char* record, const char* before);
    // Before a change of the table's records: reads what the checks need while the index file is
    // still current.
    void Prepare()
    {
        // Only the searches read the index file; other keys are read at the write all the same.
        if (!FBuilt || FSearches)
            Ensure();
    }
    // Whether the last failure was a refused key (no write was attempted), and forgets it.
    bool TakeRefused();
    // The unique tags of the table this object stands in for, and that table's file (the one the
    // messages name); kept until replaced, checked while the table stands in.
    void KeepForStandIn(const std::vector<TDBFProductionIndex::TTag>& tags, const QString& tableFile);

private:
    // How the stored keys of an ordered tag are compared.
    enum class TOrder { Bytes, Integer, DateTime };

    struct TTagKeys {
        std::size_t TagNo = 0;
        // Checked through the tag's searches (see above); otherwise Holders has every key, unless
        // the keys came in order so far (standing in).
        bool Searched = false;
        bool Ordered = false;
        TOrder Order = TOrder::Bytes;
        // Ordered: the stored key of the last record that has one (a tag's keys are of one length).
        std::vector<char> Last;
        bool HasLast = false;
        // Ordered: the key of the record being written (null: it has none, or is not checked yet),
        // in the record itself or in Room.
        const char* Next = nullptr;
        std::string Room;
        // Ordered no more: every key is read into Holders before the next check.
        bool Disordered = false;
        // Not searched: the records (0-based) by the hash of their keys, read to be sure. A record
        // whose key changed keeps its old entry, which its bytes then no longer match.
        TDBFKeyHash Holders;
    };

    bool Ensure();
    const TDBFProductionIndex::TTag& TagOf(const TTagKeys& keys) const;
    TOrder OrderOf(const TDBFProductionIndex::TTag& tag) const;
    int LengthOf(const TDBFProductionIndex::TTag& tag) const;
    // Every tag ordered and the appended record's keys after their last: noted as the last.
    bool FollowsInEveryTag(const char* record);
    // Ordered: whether the stored key comes after the last.
    bool Follows(const TTagKeys& keys, const char* key) const;
    // The record's stored key in an ordered tag, without a copy where it is one field's bytes
    // (null: it holds none).
    const char* StoredKey(TTagKeys& keys, const char* record);
    // Next becomes the last key of the ordered tags that have one.
    void TakeNext();
    // only: the one tag whose keys are read (otherwise every tag that holds its keys).
    void ReadRecords(int from, int to, TTagKeys* only = nullptr);
    // Whether the tag can be checked through the searches now.
    bool CanSearch(const TTagKeys& keys) const;
    // The tag's searches stopped (a transaction undone, a write from elsewhere): every key is read.
    void HoldAll(TTagKeys& keys);
    // Another live record than recNo whose key is FKey, found through the tag (-1: none).
    int SearchHolder(const TTagKeys& keys, int recNo, const char* record);
    // The first live record of FCandidates other than recNo whose key is FKey (-1: none).
    int HolderAmong(const TTagKeys& keys, int recNo);
    void AddRecord(int recNo, const char* record, TTagKeys* only);
    // The record's key in the tag; false when it holds none (a NULL).
    bool KeyOf(const TTagKeys& keys, const char* record, std::string& key) const;
    QString KeyText(const TTagKeys& keys, const char* record) const;

    TDBFDBase& FTable;
    bool FBuilt = false;
    // The tags were taken from FKept (standing in), not from the table's index.
    bool FStandingIn = false;
    // Some tag was checked through the searches when the tags were read; every tag is Ordered.
    bool FSearches = false;
    bool FAllOrdered = false;
    std::vector<TDBFProductionIndex::TTag> FKept;
    QString FKeptFile;
    int FKnownRecords = 0;
    std::vector<TTagKeys> FTags;
    std::string FKey;
    mutable QByteArray FRoom; // keys of evaluated expressions
    std::vector<char> FBefore;
    std::vector<int> FCandidates;
    std::vector<char> FCandidate;
    std::string FCandidateKey;
    bool FRefused = false;
};
