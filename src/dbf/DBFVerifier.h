#pragma once

// A second look at a table just written: the table file and its memo file are opened afresh from
// the disk and their structure checked, without the writer's objects or what they cached. Each
// fault fails with a message that names the file and what is wrong in it.

#include "dbf/DBFTypes.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// What the writer wrote, for the full check: a running checksum per field over the records an
// item appended (memo fields: over the values in the memo file, not their references). The sums
// do not depend on the order of the records; each record's number takes part.
struct TDBFValueSums {
    std::int64_t FirstRecord = -1; // 0-based number of the first record appended; -1: none yet
    std::int64_t Records = 0; // appended since, one after the other
    std::vector<std::uint64_t> Sums; // per field, in descriptor order
    // Records were changed in place, deleted, or appended out of order: the sums no longer
    // describe what the file should hold, and values are not compared.
    bool Unusable = false;

    void AddRecord(std::int64_t recNo, const std::vector<std::uint64_t>& fieldHashes);
    bool operator==(const TDBFValueSums&) const = default;
};
// The hash of one field's bytes (or one memo value's).
std::uint64_t DBFValueHash(const char* data, std::int64_t size);
// The hash of a memo field whose record references no value.
inline constexpr std::uint64_t kDBFNoMemoValue = 0x6E6F206D656D6F21ull;

struct TDBFVerifyExpect {
    TDBFFormat Format = dfAuto;
    // The language-driver byte the header must carry; -1: not checked.
    int LanguageDriver = -1;
    // With sums, every value of the appended records is read back and its checksum compared.
    const TDBFValueSums* Values = nullptr;
};

// What the check found in a sound file (for the log).
struct TDBFVerifyResult {
    std::int64_t Records = 0;
    std::int64_t MemoValues = 0;
    std::int64_t ValuesCompared = 0; // fields of records compared with the writer's checksums
    int IndexTags = 0; // tags of the production index whose key count was checked
    bool ValuesUnusable = false; // the writer's sums did not describe the file (records changed in place)
    bool RecordsCheckedAhead = false; // the records' check started ahead (DBFCheckRecordsAhead) stood
};

// Checks the header length and the 0x0D after the field descriptors, the record count against the
// file's size, the 0x1A end mark, the language-driver byte, every memo reference (inside the
// memo file, its block header and length sound, no block taken by the values of two records),
// the key count of each tag of a production index
// the table flags, and with expect.Values every appended value. Throws TException for the first
// fault.
// ahead: the records checked while other work went on (DBFCheckRecordsAhead); their outcome
// stands for that part of the check when the table's records are still the ones it read, else
// they are checked again.
struct TDBFRecordsAhead;
TDBFVerifyResult DBFVerifyTableFile(
    const QString& fileName, const TDBFVerifyExpect& expect, const std::shared_ptr<TDBFRecordsAhead>& ahead = {});

// Records from which a table's checks are worth threads of their own: below, a thread (and the
// files opened again for it) costs more than the walk, which then goes on the caller's thread.
inline constexpr std::int64_t kDBFRecordsForAThread = 20000;

// Starts the check of the records and memo values of a table whose rows are all written, on
// threads of its own, beside the work that ends its item (the build of its index, which does not
// change them); the header is read now and read again by the whole check. Null when the file
// cannot be read now: the whole check then finds and names what is wrong. The result's end waits
// for the check's.
std::shared_ptr<TDBFRecordsAhead> DBFCheckRecordsAhead(const QString& fileName, const TDBFVerifyExpect& expect);
// Waits until the check started ahead is done; its outcome stays for DBFVerifyTableFile.
void DBFAwaitRecordsAhead(const TDBFRecordsAhead& ahead);

// Test seam: called with the table file's name after an item's table reached the disk and before
// it is verified (a test damages the file there); for a table whose index is built at the item's
// end, before that build, beside which its records are checked. An empty function removes it.
void DBFSetBeforeVerifyHook(std::function<void(const QString& fileName)> hook);
void DBFBeforeVerify(const QString& fileName);
