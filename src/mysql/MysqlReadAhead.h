#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Rows of a streaming MySQL result copied out of the client library's network buffer, and a
// thread that reads them ahead in batches, so that fetching overlaps the caller's work on
// earlier rows.

struct st_mysql;
struct st_mysql_res;

// A buffer that grows without initialising what it adds; values refer to it by offset, as
// growing moves it.
template <typename T>
class TGrowBuffer {
public:
    qsizetype Size() const { return FSize; }
    qsizetype Capacity() const { return FCapacity; }
    const T* Data() const { return FData.get(); }
    // Room for count more elements at the end (contents undefined); returns their offset.
    qsizetype Extend(qsizetype count);
    T* At(qsizetype offset) { return FData.get() + offset; }
    void Truncate(qsizetype size) { FSize = size; }
    void Release()
    {
        FData.reset();
        FSize = FCapacity = 0;
    }

private:
    std::unique_ptr<T[]> FData;
    qsizetype FSize = 0;
    qsizetype FCapacity = 0;
};

// Rows of values, every value's bytes in one buffer. NULL stays apart from an empty value.
class TMysqlRowBatch {
public:
    // Small, as they pass from the reading thread to the caller's. 32 bits are enough: a row is
    // at most 1 GB (the protocol's largest packet) and a batch holds more than one row only
    // while it is below its cut size (AppendRow checks all the same).
    struct TValue {
        quint32 Offset = 0;
        qint32 Length = -1; // -1 for NULL
    };

    explicit TMysqlRowBatch(qsizetype columns)
        : FColumns(columns)
    {
    }

    qsizetype Rows() const { return FRows; }
    qsizetype ByteSize() const { return FBytes.Size(); }
    const TValue& Value(qsizetype row, qsizetype column) const
    {
        return FValues[std::size_t(row * FColumns + column)];
    }
    // The value's bytes; empty values point at an empty text, NULL gives nullptr.
    const char* Bytes(const TValue& value) const
    {
        if (value.Length < 0)
            return nullptr;
        return value.Length == 0 ? "" : FBytes.Data() + value.Offset;
    }

    // Copies a row given as the client library gives it.
    void AppendRow(char** row, const unsigned long* lengths);
    // Empties the batch for reuse; storage far beyond what a batch normally needs (left by a
    // huge value) is given back.
    void Clear(qsizetype keepBytes = 1 << 20);

    bool Last = false; // no row follows this batch
    bool ReadFailed = false; // reading stopped at an error of the connection, after these rows

private:
    qsizetype FColumns;
    qsizetype FRows = 0;
    std::vector<TValue> FValues;
    TGrowBuffer<char> FBytes;
};

// How batches are cut and how many may wait.
struct TMysqlReadAheadLimits {
    qsizetype BatchRows = 512;
    qsizetype BatchBytes = 256 * 1024;
    int QueuedBatches = 4;
    qsizetype ResumeWithFree = 3; // free batches that wake the thread when it waits for room
};

// Reads a streaming result (mysql_use_result) on a thread of its own into batches waiting in a
// bounded queue, so memory stays flat whatever the result's size. The first batch is read when
// the reader is made; only a longer result starts the thread, which is then the only user of
// the connection. The final batch is marked Last; taking it joins the thread, so the connection
// is the caller's again. Destroying the reader earlier stops the thread (it
// may still finish the row it is reading) and joins it; the rest of the result is left unread.
// The connection and the result stay their owner's, who destroys the reader before either.
class TMysqlReadAhead {
public:
    TMysqlReadAhead(st_mysql* connection, st_mysql_res* result, TMysqlReadAheadLimits limits = {});
    ~TMysqlReadAhead();
    TMysqlReadAhead(const TMysqlReadAhead&) = delete;
    TMysqlReadAhead& operator=(const TMysqlReadAhead&) = delete;

    // The next batch, waiting for it; done (the batch taken before, may be null) goes back to be
    // reused. A failure other than the connection's (out of memory) is raised here once the rows
    // before it were taken.
    std::unique_ptr<TMysqlRowBatch> Next(std::unique_ptr<TMysqlRowBatch> done);

private:
    // row: the result's current row, fetched but not yet in a batch.
    void Run(char** row);
    void ReadRows(char** row);
    // Appends rows (row first, when given) until the batch is full or the result ends; returns
    // the fetched row that did not fit, or nullptr at the end, with the batch marked Last.
    char** Fill(TMysqlRowBatch& batch, char** row);
    // A batch to fill, waiting while all are in use; nullptr once stopped.
    std::unique_ptr<TMysqlRowBatch> TakeFree();
    void Deliver(std::unique_ptr<TMysqlRowBatch> batch);
    void Join();

    st_mysql* FConnection;
    st_mysql_res* FResult;
    TMysqlReadAheadLimits FLimits;
    qsizetype FColumns;

    std::mutex FLock;
    std::condition_variable FReadyChanged; // the caller waits for a batch
    std::condition_variable FFreeChanged; // the thread waits for room
    std::deque<std::unique_ptr<TMysqlRowBatch>> FReady;
    std::vector<std::unique_ptr<TMysqlRowBatch>> FFree;
    int FMade = 0;
    bool FStopping = false;
    bool FEnded = false; // the thread delivers nothing more
    std::exception_ptr FFailure;
    std::thread FThread;
};
