#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class TDBFDBase;

// The keys of a table's unique tags (a primary key, a unique key), as xBase programs keep a
// candidate index: a record whose key another live record holds is refused before it is written,
// with a message naming the tag and the key. Deleted records hold no key.
//
// The keys are read from the records at the first write that needs them and kept current by each
// write through this table; records other programs appended since are read when the count grows.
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
    // Whether the last failure was a refused key (no write was attempted), and forgets it.
    bool TakeRefused();

private:
    struct TTagKeys {
        std::size_t TagNo = 0;
        // Key bytes to the 0-based record number holding them.
        std::unordered_map<std::string, int> Holders;
    };

    bool Ensure();
    void ReadRecords(int from, int to);
    void AddRecord(int recNo, const char* record);
    // The record's key in the tag; false when it holds none (a NULL).
    bool KeyOf(const TTagKeys& keys, const char* record, std::string& key) const;
    QString KeyText(const TTagKeys& keys, const char* record) const;

    TDBFDBase& FTable;
    bool FBuilt = false;
    int FKnownRecords = 0;
    std::vector<TTagKeys> FTags;
    std::string FKey;
    mutable QByteArray FRoom; // keys of evaluated expressions
    std::vector<char> FBefore;
    bool FRefused = false;
};
