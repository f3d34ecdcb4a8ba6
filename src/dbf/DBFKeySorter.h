#pragma once

#include "dbf/DBFFile.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// One tag's entries (key bytes and 1-based record number) in key order, equal keys by record
// number: what the index builders write, one entry at a time.
class TDBFKeySource {
public:
    virtual ~TDBFKeySource() = default;
    // The next entry; key points at KeyLength bytes valid until the next call. False after the last.
    virtual bool Next(const char*& key, std::uint32_t& recNo) = 0;
    // The highest record number of all entries (the leaves' packing depends on it).
    virtual std::uint32_t MaxRecNo() const = 0;
};

// Sorts the entries of one tag (keys of one fixed length) within a bounded amount of memory:
// entries are kept in a flat buffer; once it holds bound bytes they are sorted and written as a
// run to a temporary file (runFileName, beside the index), and the runs are merged when the
// entries are read back. The temporary file is removed when the sorter goes, on every path.
class TDBFKeySorter : public TDBFKeySource {
public:
    // Small enough that a run's peak stays near the program's own size whatever the table's
    // (a spilled run costs a sequential write and read of its entries, far less than the rows).
    static constexpr std::size_t kDefaultBound = std::size_t(4) << 20;
    // How two keys go: below zero when a comes first, zero when they are equal. Empty: as bytes.
    using TKeyOrder = std::function<int(const char* a, const char* b)>;

    TDBFKeySorter(int keyLength, QString runFileName, std::size_t bound = kDefaultBound, TKeyOrder order = {});
    ~TDBFKeySorter() override;
    TDBFKeySorter(const TDBFKeySorter&) = delete;
    TDBFKeySorter& operator=(const TDBFKeySorter&) = delete;

    void Add(const char* key, std::uint32_t recNo);
    // Ends adding; the entries then come out of Next in order.
    void Finish();
    bool Next(const char*& key, std::uint32_t& recNo) override;
    std::uint32_t MaxRecNo() const override { return FMaxRecNo; }

    std::size_t Count() const { return FCount; }
    // Sorted runs written to the temporary file so far.
    std::size_t Runs() const { return FRuns.size(); }

private:
    struct TRun {
        std::int64_t Offset = 0; // of its first entry in the run file
        std::size_t Count = 0;
    };
    // A run being merged: a window of its entries read ahead.
    struct TCursor {
        std::int64_t Next = 0; // file offset of the entry after the window
        std::size_t Left = 0; // entries not yet read into the window
        std::vector<char> Window;
        std::size_t Position = 0;
        std::size_t Held = 0;
    };

    int EntryLength() const { return FKeyLength + 4; }
    bool Less(const char* a, const char* b) const;
    // Sorts what memory holds (FOrder), then writes it as a run when asked.
    void SortMemory();
    void SpillRun();
    // More room for entries in memory, within the bound.
    void GrowEntries();
    bool Refill(TCursor& cursor);
    const char* Head(const TCursor& cursor) const { return cursor.Window.data() + cursor.Position; }
    void SiftDown(std::size_t at);

    int FKeyLength;
    QString FRunFileName;
    TKeyOrder FOrderOf;
    std::size_t FBound;
    std::unique_ptr<TDBFFile> FRunFile;
    std::int64_t FRunEnd = 0;
    std::vector<TRun> FRuns;
    std::vector<char> FEntries; // key bytes then the record number, little-endian; filled up to FHeld
    std::size_t FHeld = 0; // entries in memory
    std::vector<std::uint32_t> FOrder; // entry numbers in sorted order
    std::size_t FCount = 0;
    std::uint32_t FMaxRecNo = 0;
    bool FFinished = false;
    std::size_t FMemoryNext = 0; // no runs: the next entry of FOrder
    std::vector<TCursor> FCursors;
    std::vector<std::size_t> FHeap; // cursors with entries left, least head first
    std::vector<char> FCurrent; // the entry Next gave last, out of the windows that move on
    bool FRunsInOrder = true; // each run's first entry comes after the run before's last
    std::vector<char> FLastSpilled; // the last entry of the last run written
    std::size_t FRunNext = 0; // runs in order: the run Next reads
};
