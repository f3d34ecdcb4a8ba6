#pragma once

#include "dbf/DBFTypes.h"

#include <vector>

class TDBFDBase;
class TException;

// The writes of an open table's records: appending (in shared mode under the header lock, with
// the running checksums), editing and setting the deletion flag. Each write is noted in the undo
// log, and a failed one puts the files back to the last commit inside a transaction.
class TDBFRecordWriter {
public:
    explicit TDBFRecordWriter(TDBFDBase& table)
        : FTable(table)
    {
    }
    TDBFRecordWriter(const TDBFRecordWriter&) = delete;
    TDBFRecordWriter& operator=(const TDBFRecordWriter&) = delete;

    void Insert(std::vector<TVirtualValue>& values);
    // keep: the fields whose entry is true are left as they are in the record.
    void Edit(std::vector<TVirtualValue>& values, const std::vector<bool>& keep);
    void SetDeleted(bool deleted);

private:
    // before: the record's bytes as they were, when the caller has them (nullptr: read again
    // where the searches need them).
    void WriteRecord(int recNo, bool withEndOfFile, const char* before = nullptr);
    void Append(std::vector<TVirtualValue>& values);
    // Shared mode: takes the header lock and reads what other writers changed.
    void LockForAppend();
    // A failed write: inside a transaction the files go back to the last commit.
    void FailedWrite(const TException& error);
    void AddValueSums(int recNo);

    TDBFDBase& FTable;
    std::vector<char> FRecordBeforeEdit; // an edited record as it was, for the tag searches' notes
};
