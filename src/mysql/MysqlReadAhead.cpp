// Rows of a streaming MySQL result in batches, and the thread that reads them ahead.
#include "mysql/MysqlReadAhead.h"

#include "platform/Exception.h"

#include <mysql.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

// ---- TGrowBuffer

template <typename T>
qsizetype TGrowBuffer<T>::Extend(qsizetype count)
{
    const qsizetype offset = FSize;
    if (FSize + count > FCapacity) {
        const qsizetype capacity = std::max({FSize + count, FCapacity * 2, qsizetype(1024)});
        auto data = std::make_unique_for_overwrite<T[]>(std::size_t(capacity));
        if (FSize > 0)
            std::memcpy(data.get(), FData.get(), std::size_t(FSize) * sizeof(T));
        FData = std::move(data);
        FCapacity = capacity;
    }
    FSize += count;
    return offset;
}

template class TGrowBuffer<char>;

// ---- TMysqlRowBatch

namespace {
// The longest length prefix of a value in the text protocol.
constexpr std::ptrdiff_t kMostPrefixBytes = 9;

// The span of a row's values when they lie in one stretch of the network buffer, in column order
// and apart only by their length prefixes, as the client library leaves a streamed row: one copy
// then takes the whole row. Empty when they lie otherwise (or the row has no bytes).
std::pair<const char*, const char*> PacketSpan(char** row, const unsigned long* lengths, std::size_t columns)
{
    const char* first = nullptr;
    const char* end = nullptr;
    std::size_t endColumn = 0;
    for (std::size_t i = 0; i < columns; ++i) {
        const char* value = row[i];
        if (!value)
            continue;
        if (first) {
            const std::ptrdiff_t gap = value - end;
            if (gap < 0 || gap > kMostPrefixBytes * std::ptrdiff_t(i - endColumn))
                return {};
        } else {
            first = value;
        }
        end = value + lengths[i];
        endColumn = i;
    }
    if (first == end)
        return {};
    return {first, end};
}
} // namespace

void TMysqlRowBatch::AppendRow(char** row, const unsigned long* lengths)
{
    const auto columns = std::size_t(FColumns);
    const auto [first, end] = PacketSpan(row, lengths, columns);
    qsizetype bytes = 0;
    if (first) {
        bytes = end - first;
    } else {
        for (std::size_t i = 0; i < columns; ++i)
            bytes += row[i] ? qsizetype(lengths[i]) : 0;
    }
    if (FBytes.Size() + bytes > std::numeric_limits<qint32>::max())
        throw TException(QStringLiteral("A row of %1 bytes is too large to be read").arg(bytes));
    const qsizetype start = FBytes.Extend(bytes);
    FValues.resize(FValues.size() + columns);
    TValue* values = &FValues[std::size_t(FRows) * columns];
    ++FRows;
    if (first) {
        std::memcpy(FBytes.At(start), first, std::size_t(bytes));
        for (std::size_t i = 0; i < columns; ++i) {
            if (!row[i])
                continue; // stays NULL
            values[i].Offset = quint32(start + (row[i] - first));
            values[i].Length = qint32(lengths[i]);
        }
        return;
    }
    qsizetype offset = start;
    for (std::size_t i = 0; i < columns; ++i) {
        if (!row[i])
            continue; // stays NULL
        const auto length = qsizetype(lengths[i]);
        values[i].Offset = quint32(offset);
        values[i].Length = qint32(length);
        if (length > 0)
            std::memcpy(FBytes.At(offset), row[i], std::size_t(length));
        offset += length;
    }
}

void TMysqlRowBatch::Clear(qsizetype keepBytes)
{
    FRows = 0;
    FValues.clear();
    FBytes.Truncate(0);
    if (FBytes.Capacity() > keepBytes)
        FBytes.Release();
    Last = false;
    ReadFailed = false;
}

// ---- TMysqlReadAhead

TMysqlReadAhead::TMysqlReadAhead(st_mysql* connection, st_mysql_res* result, TMysqlReadAheadLimits limits)
    : FConnection(connection)
    , FResult(result)
    , FLimits(limits)
    , FColumns(qsizetype(mysql_num_fields(result)))
{
    // Room for one batch at least; waiting for more free batches than there are would never end.
    FLimits.QueuedBatches = std::max(FLimits.QueuedBatches, 1);
    FLimits.ResumeWithFree = std::clamp(FLimits.ResumeWithFree, qsizetype(1), qsizetype(FLimits.QueuedBatches) + 2);
    // The first batch is read here: a result that fits in it (a small table) needs no thread,
    // whose start and hand-overs would cost more than its rows.
    char** next = nullptr;
    try {
        std::unique_ptr<TMysqlRowBatch> first = TakeFree();
        next = Fill(*first, nullptr);
        Deliver(std::move(first));
    } catch (...) {
        FFailure = std::current_exception();
        FEnded = true;
        return;
    }
    if (next)
        FThread = std::thread([this, next] { Run(next); });
}

TMysqlReadAhead::~TMysqlReadAhead()
{
    {
        const std::lock_guard lock(FLock);
        FStopping = true;
        FFreeChanged.notify_all();
    }
    Join();
}

void TMysqlReadAhead::Join()
{
    if (FThread.joinable())
        FThread.join();
}

void TMysqlReadAhead::Run(char** row)
{
    std::exception_ptr failure;
    try {
        ReadRows(row);
    } catch (...) {
        failure = std::current_exception();
    }
    {
        const std::lock_guard lock(FLock);
        FFailure = failure;
        FEnded = true;
        FReadyChanged.notify_all();
    }
}

char** TMysqlReadAhead::Fill(TMysqlRowBatch& batch, char** row)
{
    if (!row)
        row = mysql_fetch_row(FResult);
    while (row) {
        // A batch is handed over only once another row is known to follow, so the final row
        // always comes in the batch marked Last.
        if (batch.Rows() >= FLimits.BatchRows || batch.ByteSize() >= FLimits.BatchBytes)
            return row;
        batch.AppendRow(row, mysql_fetch_lengths(FResult));
        row = mysql_fetch_row(FResult);
    }
    // The end, or a failure: the caller asks the connection which, once reading ended.
    batch.Last = true;
    batch.ReadFailed = mysql_errno(FConnection) != 0;
    return nullptr;
}

void TMysqlReadAhead::ReadRows(char** row)
{
    while (row) {
        std::unique_ptr<TMysqlRowBatch> batch = TakeFree();
        if (!batch)
            return;
        row = Fill(*batch, row);
        Deliver(std::move(batch));
    }
}

std::unique_ptr<TMysqlRowBatch> TMysqlReadAhead::TakeFree()
{
    // The queue is bounded by the number of batches: those waiting, the one the caller reads
    // and the one being filled.
    const int most = FLimits.QueuedBatches + 2;
    std::unique_lock lock(FLock);
    // Once it had to wait, the thread sleeps until it can fill a few batches in a row: each
    // wake-up costs more than reading a batch.
    if (FFree.empty() && FMade >= most)
        FFreeChanged.wait(lock, [&] { return FStopping || qsizetype(FFree.size()) >= FLimits.ResumeWithFree; });
    if (FStopping)
        return nullptr;
    if (FFree.empty()) {
        ++FMade;
        lock.unlock();
        return std::make_unique<TMysqlRowBatch>(FColumns);
    }
    std::unique_ptr<TMysqlRowBatch> batch = std::move(FFree.back());
    FFree.pop_back();
    lock.unlock();
    batch->Clear(std::max(FLimits.BatchBytes, qsizetype(1 << 20)));
    return batch;
}

void TMysqlReadAhead::Deliver(std::unique_ptr<TMysqlRowBatch> batch)
{
    // Signalled while the lock is held, as race checkers (helgrind) expect.
    const std::lock_guard lock(FLock);
    FReady.push_back(std::move(batch));
    FReadyChanged.notify_one();
}

std::unique_ptr<TMysqlRowBatch> TMysqlReadAhead::Next(std::unique_ptr<TMysqlRowBatch> done)
{
    std::unique_lock lock(FLock);
    if (done) {
        FFree.push_back(std::move(done));
        if (qsizetype(FFree.size()) == FLimits.ResumeWithFree)
            FFreeChanged.notify_one();
    }
    FReadyChanged.wait(lock, [this] { return !FReady.empty() || FEnded; });
    if (!FReady.empty()) {
        std::unique_ptr<TMysqlRowBatch> batch = std::move(FReady.front());
        FReady.pop_front();
        lock.unlock();
        if (batch->Last)
            Join();
        return batch;
    }
    const std::exception_ptr failure = FFailure;
    lock.unlock();
    Join();
    if (failure)
        std::rethrow_exception(failure);
    throw TException(QStringLiteral("Reading ahead ended before the last row of the result"));
}
