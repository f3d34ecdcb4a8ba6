#include "dbf/DBFKeySorter.h"

#include "dbf/DBFEncoding.h"
#include "log/Log.h"
#include "platform/Exception.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kWriteChunk = std::size_t(256) << 10;
// A run's read-ahead window, in entries: at least this many, however many runs share the bound.
constexpr std::size_t kMinWindow = 256;

} // namespace

TDBFKeySorter::TDBFKeySorter(int keyLength, QString runFileName, std::size_t bound, TKeyOrder order)
    : FKeyLength(keyLength)
    , FRunFileName(std::move(runFileName))
    , FOrderOf(std::move(order))
    , FBound(std::max<std::size_t>(bound, std::size_t(keyLength + 8)))
{
}

TDBFKeySorter::~TDBFKeySorter()
{
    if (!FRunFile)
        return;
    try {
        FRunFile->Close();
        TDBFFile::DeleteFile(FRunFileName);
    } catch (const TException& error) {
        TLog::GlobalLogger().Log(TLogLevel::Warn, error.Message());
    }
}

bool TDBFKeySorter::Less(const char* a, const char* b) const
{
    const int c = FOrderOf ? FOrderOf(a, b) : std::memcmp(a, b, std::size_t(FKeyLength));
    return c < 0 || (c == 0 && ReadLE32(a + FKeyLength) < ReadLE32(b + FKeyLength));
}

void TDBFKeySorter::Add(const char* key, std::uint32_t recNo)
{
    const std::size_t length = std::size_t(EntryLength());
    // Each entry in memory costs its bytes and its place in the order.
    if ((FHeld + 1) * (length + 4) > FBound)
        SpillRun();
    const std::size_t at = FHeld * length;
    if (at + length > FEntries.size())
        GrowEntries();
    char* entry = FEntries.data() + at;
    std::memcpy(entry, key, std::size_t(FKeyLength));
    WriteLE32(entry + FKeyLength, recNo);
    ++FHeld;
    FMaxRecNo = std::max(FMaxRecNo, recNo);
    ++FCount;
}

void TDBFKeySorter::GrowEntries()
{
    // Reserved address space for the most entries memory holds; only what is filled takes memory.
    // The filled part grows in steps, so that an entry is not a resize of its own.
    const std::size_t length = std::size_t(EntryLength());
    const std::size_t most = std::max<std::size_t>(FBound / (length + 4), 1) * length;
    if (FEntries.capacity() == 0)
        FEntries.reserve(most);
    const std::size_t step = std::max<std::size_t>(FEntries.size(), std::size_t(64) << 10) / length * length;
    FEntries.resize(std::max(std::min(FEntries.size() + step, most), FHeld * length + length));
}

void TDBFKeySorter::SortMemory()
{
    const std::size_t held = FHeld;
    FOrder.resize(held);
    for (std::size_t n = 0; n < held; ++n)
        FOrder[n] = std::uint32_t(n);
    const char* base = FEntries.data();
    const std::size_t length = std::size_t(EntryLength());
    const auto less = [&](std::uint32_t a, std::uint32_t b) { return Less(base + a * length, base + b * length); };
    // Keys often come in their order (a table copied in the order of its key): one pass finds
    // that. The order is total (equal keys by record), so the result is the sort's either way.
    if (!std::is_sorted(FOrder.begin(), FOrder.end(), less))
        std::sort(FOrder.begin(), FOrder.end(), less);
}

void TDBFKeySorter::SpillRun()
{
    SortMemory();
    if (!FRunFile) {
        FRunFile = std::make_unique<TDBFFile>(FRunFileName);
        FRunFile->Create(false);
    }
    TRun run {FRunEnd, FOrder.size()};
    const std::size_t length = std::size_t(EntryLength());
    // Runs that follow each other in order (keys that came in their order) are read back one
    // after the other, without a merge.
    if (!FOrder.empty()) {
        const char* first = FEntries.data() + std::size_t(FOrder.front()) * length;
        if (!FRuns.empty() && !Less(FLastSpilled.data(), first))
            FRunsInOrder = false;
        const char* last = FEntries.data() + std::size_t(FOrder.back()) * length;
        FLastSpilled.assign(last, last + length);
    }
    std::vector<char> chunk(kWriteChunk + length);
    std::size_t filled = 0;
    for (std::uint32_t n : FOrder) {
        std::memcpy(chunk.data() + filled, FEntries.data() + n * length, length);
        filled += length;
        if (filled >= kWriteChunk) {
            FRunFile->WriteAt(FRunEnd, chunk.data(), std::int64_t(filled));
            FRunEnd += std::int64_t(filled);
            filled = 0;
        }
    }
    if (filled > 0) {
        FRunFile->WriteAt(FRunEnd, chunk.data(), std::int64_t(filled));
        FRunEnd += std::int64_t(filled);
    }
    FRuns.push_back(run);
    FHeld = 0;
    FOrder.clear();
}

void TDBFKeySorter::Finish()
{
    if (FFinished)
        return;
    FFinished = true;
    if (FRuns.empty()) {
        SortMemory();
        return;
    }
    if (FHeld > 0)
        SpillRun();
    // The memory of the entries goes back before the merge takes its windows.
    std::vector<char>().swap(FEntries);
    FHeld = 0;
    std::vector<std::uint32_t>().swap(FOrder);
    const std::size_t length = std::size_t(EntryLength());
    const std::size_t window = std::max(kMinWindow, FBound / FRuns.size() / length);
    FCursors.resize(FRuns.size());
    for (std::size_t r = 0; r < FRuns.size(); ++r) {
        FCursors[r].Next = FRuns[r].Offset;
        FCursors[r].Left = FRuns[r].Count;
        FCursors[r].Window.resize(std::min(window, std::max<std::size_t>(FRuns[r].Count, 1)) * length);
        if (!Refill(FCursors[r]))
            continue;
        if (!FRunsInOrder)
            FHeap.push_back(r);
    }
    for (std::size_t at = FHeap.size() / 2; at-- > 0;)
        SiftDown(at);
    FCurrent.resize(length);
}

bool TDBFKeySorter::Refill(TCursor& cursor)
{
    const std::size_t length = std::size_t(EntryLength());
    const std::size_t take = std::min(cursor.Left, cursor.Window.size() / length);
    if (take == 0)
        return false;
    const std::int64_t bytes = std::int64_t(take * length);
    if (FRunFile->ReadAt(cursor.Next, cursor.Window.data(), bytes) != bytes)
        throw TException(QStringLiteral("The sort file %1 ends early: the index is not written. Check the disk and "
                                        "write the table again")
                             .arg(FRunFileName));
    cursor.Next += bytes;
    cursor.Left -= take;
    cursor.Position = 0;
    cursor.Held = std::size_t(bytes);
    return true;
}

void TDBFKeySorter::SiftDown(std::size_t at)
{
    for (;;) {
        std::size_t least = at;
        for (std::size_t child : {2 * at + 1, 2 * at + 2})
            if (child < FHeap.size() && Less(Head(FCursors[FHeap[child]]), Head(FCursors[FHeap[least]])))
                least = child;
        if (least == at)
            return;
        std::swap(FHeap[at], FHeap[least]);
        at = least;
    }
}

bool TDBFKeySorter::Next(const char*& key, std::uint32_t& recNo)
{
    if (!FFinished)
        Finish();
    if (FRuns.empty()) {
        if (FMemoryNext >= FOrder.size())
            return false;
        key = FEntries.data() + std::size_t(FOrder[FMemoryNext++]) * std::size_t(EntryLength());
        recNo = ReadLE32(key + FKeyLength);
        return true;
    }
    const std::size_t length = std::size_t(EntryLength());
    if (FRunsInOrder) {
        // The runs in their order: an entry is read where its window holds it, which stays
        // until the next call.
        for (; FRunNext < FCursors.size(); ++FRunNext) {
            TCursor& cursor = FCursors[FRunNext];
            if (cursor.Position < cursor.Held || Refill(cursor)) {
                key = Head(cursor);
                recNo = ReadLE32(key + FKeyLength);
                cursor.Position += length;
                return true;
            }
            cursor.Window = {};
        }
        return false;
    }
    if (FHeap.empty())
        return false;
    TCursor& cursor = FCursors[FHeap.front()];
    std::memcpy(FCurrent.data(), Head(cursor), length);
    cursor.Position += length;
    if (cursor.Position >= cursor.Held && !Refill(cursor)) {
        cursor.Window = {};
        FHeap.front() = FHeap.back();
        FHeap.pop_back();
    }
    if (!FHeap.empty())
        SiftDown(0);
    key = FCurrent.data();
    recNo = ReadLE32(key + FKeyLength);
    return true;
}
