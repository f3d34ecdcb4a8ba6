#include "dbf/DBFFile.h"

#include "dbf/DBFSyncGroup.h"
#include "platform/Exception.h"
#include "platform/SystemError.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <utility>

namespace {

// How long an append waits for another writer's header lock before it gives up.
constexpr std::chrono::seconds kLockWait {30};

// Buffered bytes beyond which a file writes them out.
constexpr std::int64_t kFlushAbove = 4 << 20;

// The fault seam: operations left until the failing one (0: off), and its error.
int gFaultCountdown = 0;
int gFaultError = 0;
std::int64_t gSyncs = 0;
std::int64_t gFolderSyncs = 0;

// Counts one write or rename; the error the seam makes it fail with, 0 when it goes ahead.
int InjectedFailure()
{
    if (gFaultCountdown <= 0 || --gFaultCountdown > 0)
        return 0;
    if (gFaultError == 0)
        std::_Exit(86); // a crash: nothing after this reaches the disk
    return gFaultError;
}

// Repeats a read or write (transfer(done, callError) moves the bytes from done on) until count
// bytes are moved, the call fails or the file ends; returns the bytes moved, and in error the
// system's error of a failed call (0 when the file ended or all bytes were moved).
template <typename TTransfer> std::int64_t TransferAll(std::int64_t count, int& error, TTransfer transfer)
{
    std::int64_t done = 0;
    error = 0;
    while (done < count) {
        int callError = 0;
        const std::int64_t n = transfer(done, callError);
        if (n < 0 && TFileHandle::Interrupted(callError))
            continue;
        if (n < 0)
            error = callError;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

} // namespace

TDBFFile::TDBFFile(QString fileName)
    : FFileName(std::move(fileName))
{
}

TDBFFile::~TDBFFile()
{
    Close();
}

void TDBFFile::Fail(const QString& action, int error) const
{
    throw TException(action.arg(FFileName, SystemError(error)));
}

void TDBFFile::OpenHandle(bool create, bool exclusive, const char* failureText)
{
    Close();
    int error = 0;
    TFileHandle handle = TFileHandle::Open(FFileName, create, error);
    if (!handle.Valid())
        throw TException(QString::fromLatin1(failureText).arg(FFileName, SystemError(error)));
    if (exclusive) {
        const TFileHandle::TLock lock = handle.TryLockWhole(error);
        if (lock == TFileHandle::TLock::Busy)
            throw TException(QString::fromLatin1(failureText)
                                 .arg(FFileName,
                                     QStringLiteral("The file is opened exclusively by another user "
                                                    "or program.")));
        if (lock == TFileHandle::TLock::Failed)
            throw TException(QString::fromLatin1(failureText).arg(FFileName, SystemError(error)));
    }
    FHandle = std::move(handle);
    FExclusive = exclusive;
    FWriteFailure.clear();
    FUnsynced = false;
    RefreshSize();
}

void TDBFFile::Open(bool exclusive)
{
    OpenHandle(false, exclusive, "Cannot open file \"%1\". %2");
}

void TDBFFile::Create(bool exclusive)
{
    // Truncate only after the lock is held, so another program's exclusive file is left alone.
    OpenHandle(true, exclusive, "Cannot create file \"%1\". %2");
    // A new file is empty already. Cutting it anyway would cost a write-back at its close: the
    // system takes a file cut to nothing and written again for one replaced in place.
    if (FSize == 0) {
        FUnsynced = true;
        return;
    }
    if (const int error = FHandle.Truncate(0); error != 0) {
        Close();
        throw TException(QStringLiteral("Cannot create file \"%1\". %2").arg(FFileName, SystemError(error)));
    }
    FSize = 0;
    FUnsynced = true;
}

void TDBFFile::Close()
{
    if (FHandle.Valid() && (!FSegments.empty() || FHeaderChanged)) {
        try {
            Flush();
        } catch (const TException&) {
            FSegments.clear(); // the caller flushes first when it needs to know
            FHeaderChanged = false;
        }
    }
    FSpareBuffers.clear();
    FSpareBuffers.shrink_to_fit();
    FHandle.Close(); // closing releases the flock and the header lock
    ForgetWindow();
    FExclusive = false;
    FLockedLength = 0;
    FSize = 0;
}

std::int64_t TDBFFile::RefreshSize()
{
    ForgetWindow();
    if (!FHandle.Valid())
        return FSize = 0;
    if (const int error = FHandle.Size(FSize); error != 0)
        Fail(QStringLiteral("Cannot read the size of file \"%1\": %2"), error);
    for (const TSegment& segment : FSegments)
        FSize = std::max(FSize, segment.End());
    return FSize;
}

void TDBFFile::CheckReachable(std::int64_t offset) const
{
    if (offset < 0 || !FHandle.Valid())
        throw TException(QStringLiteral("DBFData seek error"));
}

std::int64_t TDBFFile::ReadAt(std::int64_t offset, void* data, std::int64_t count)
{
    CheckReachable(offset);
    auto* out = static_cast<char*>(data);
    int error = 0;
    std::int64_t got = ReadFromFile(offset, out, count, error);
    if (error != 0)
        Fail(QStringLiteral("Cannot read file \"%1\": %2"), error);
    // Buffered writes are newer than the file: they are laid over what it gave, so a read does
    // not end the buffering (keyed updates in a transaction read the record they rewrite).
    for (const TSegment& segment : FSegments) {
        const std::int64_t from = std::max(offset, segment.Start);
        const std::int64_t to = std::min(offset + count, segment.End());
        if (from >= to)
            continue;
        // Bytes between the file's end and a buffered range past it read as they will be written.
        if (from > offset + got)
            std::memset(out + got, 0, static_cast<size_t>(from - offset - got));
        std::memcpy(
            out + (from - offset), segment.Data.data() + (from - segment.Start), static_cast<size_t>(to - from));
        got = std::max(got, to - offset);
    }
    return got;
}

std::int64_t TDBFFile::ReadFromFile(std::int64_t offset, char* out, std::int64_t count, int& error)
{
    const auto direct = [&](std::int64_t at, char* into, std::int64_t size) {
        return TransferAll(size, error, [&](std::int64_t moved, int& callError) {
            return FHandle.ReadSome(at + moved, into + moved, size - moved, callError);
        });
    };
    if (FReadAhead <= 0 || count > FReadAhead)
        return direct(offset, out, count);
    const std::int64_t windowEnd = FWindowStart + std::int64_t(FWindow.size());
    if (offset < FWindowStart || offset + count > windowEnd) {
        FWindow.resize(std::size_t(FReadAhead));
        const std::int64_t got = direct(offset, FWindow.data(), FReadAhead);
        FWindow.resize(std::size_t(std::max<std::int64_t>(got, 0)));
        FWindowStart = offset;
        if (error != 0) {
            ForgetWindow();
            return got;
        }
    }
    const std::int64_t available = std::min(count, FWindowStart + std::int64_t(FWindow.size()) - offset);
    if (available <= 0)
        return 0;
    std::memcpy(out, FWindow.data() + (offset - FWindowStart), std::size_t(available));
    return available;
}

void TDBFFile::CheckWritten(std::int64_t done, std::int64_t count, int error)
{
    if (done == count)
        return;
    const QString message = error != 0
        ? QStringLiteral("Cannot write file \"%1\": %2").arg(FFileName, SystemError(error))
        : QStringLiteral("Cannot write file \"%1\": only %2 of %3 bytes were written")
              .arg(FFileName)
              .arg(done)
              .arg(count);
    if (FWriteFailure.isEmpty())
        FWriteFailure = message;
    throw TException(message);
}

void TDBFFile::CheckSizeLimit(std::int64_t offset, std::int64_t count)
{
    if (FSizeLimit <= 0 || offset + count <= std::max(FSizeLimit, FSize))
        return;
    if (FWriteFailure.isEmpty())
        FWriteFailure = FSizeLimitMessage;
    throw TException(FSizeLimitMessage);
}

void TDBFFile::WriteAt(std::int64_t offset, const void* data, std::int64_t count)
{
    CheckSizeLimit(offset, count);
    if (FBuffered) {
        CheckReachable(offset);
        Buffer(offset, static_cast<const char*>(data), count);
        return;
    }
    WriteThrough(offset, data, count);
}

std::int64_t TDBFFile::WriteDirect(std::int64_t offset, const void* data, std::int64_t count, int& error)
{
    ForgetWindow();
    const auto* in = static_cast<const char*>(data);
    const std::int64_t done = TransferAll(count, error, [&](std::int64_t moved, int& callError) -> std::int64_t {
        if ((callError = InjectedFailure()) != 0)
            return -1;
        return FHandle.WriteSome(offset + moved, in + moved, count - moved, callError);
    });
    FSize = std::max(FSize, offset + done);
    FUnsynced = FUnsynced || done > 0;
    FNotWrittenBack += done;
    return done;
}

void TDBFFile::WriteThrough(std::int64_t offset, const void* data, std::int64_t count)
{
    CheckReachable(offset);
    int error = 0;
    const std::int64_t done = WriteDirect(offset, data, count, error);
    CheckWritten(done, count, error);
}

void TDBFFile::Buffer(std::int64_t offset, const char* data, std::int64_t count)
{
    FSize = std::max(FSize, offset + count);
    // The usual case: a write inside or right after a range (appended records, memo blocks).
    auto target = std::find_if(FSegments.begin(), FSegments.end(),
        [&](const TSegment& segment) { return segment.Start <= offset && offset <= segment.End(); });
    if (target == FSegments.end()) {
        AddSegment(offset);
        target = FSegments.end() - 1;
    }
    // The bytes that land on buffered ones replace them; the rest is appended (an appended record
    // starts on the end-of-file mark written after the one before).
    const std::int64_t oldEnd = target->End();
    const std::int64_t inside = std::min(count, oldEnd - offset);
    if (inside > 0)
        std::memcpy(target->Data.data() + (offset - target->Start), data, static_cast<size_t>(inside));
    if (inside < count)
        target->Data.insert(target->Data.end(), data + inside, data + count);
    FBufferedBytes += target->End() - oldEnd;
    const auto touches = [](const TSegment& a, const TSegment& b) { return !(a.Start > b.End() || a.End() < b.Start); };
    const bool merge = std::any_of(FSegments.begin(), FSegments.end(),
        [&](const TSegment& other) { return &other != &*target && touches(other, *target); });
    if (!merge) {
        FlushWhenLarge();
        return;
    }
    // Ranges the grown one now overlaps or touches are merged into it. They were disjoint from it
    // before, so where they overlap, the bytes are this write's and win.
    TSegment grown = std::move(*target);
    FSegments.erase(target);
    for (auto it = FSegments.begin(); it != FSegments.end();) {
        if (!touches(*it, grown)) {
            ++it;
            continue;
        }
        const std::int64_t start = std::min(it->Start, grown.Start);
        const std::int64_t stop = std::max(it->End(), grown.End());
        std::vector<char> bytes(std::size_t(stop - start), '\0');
        std::memcpy(bytes.data() + (it->Start - start), it->Data.data(), it->Data.size());
        std::memcpy(bytes.data() + (grown.Start - start), grown.Data.data(), grown.Data.size());
        FBufferedBytes -= (it->End() - it->Start) + (grown.End() - grown.Start) - (stop - start);
        grown = TSegment {start, std::move(bytes)};
        it = FSegments.erase(it);
    }
    FSegments.push_back(std::move(grown));
    FlushWhenLarge();
}

TDBFFile::TSegment& TDBFFile::AddSegment(std::int64_t offset)
{
    TSegment segment {offset, {}};
    if (!FSpareBuffers.empty()) {
        segment.Data = std::move(FSpareBuffers.back());
        FSpareBuffers.pop_back();
    }
    FSegments.push_back(std::move(segment));
    return FSegments.back();
}

void TDBFFile::KeepSpareBuffers(std::vector<TSegment>& flushed)
{
    // As many as a batch of appends uses (the records or blocks, and the header); none larger
    // than the flush threshold, so a file left open holds little.
    constexpr std::size_t kKeptBuffers = 2;
    for (TSegment& segment : flushed) {
        if (FSpareBuffers.size() >= kKeptBuffers)
            break;
        if (segment.Data.capacity() > std::size_t(kFlushAbove))
            continue;
        segment.Data.clear();
        FSpareBuffers.push_back(std::move(segment.Data));
    }
}

void TDBFFile::FlushWhenLarge()
{
    if (FSegments.size() > 16 || FBufferedBytes > kFlushAbove)
        Flush();
}

void TDBFFile::Flush()
{
    // What this file's new bytes point at goes first (records point into the memo file).
    if (FFlushFirst)
        FFlushFirst->Flush();
    if (FHeaderChanged && FHeaderSource) {
        FHeaderChanged = false;
        Buffer(0, FHeaderSource->constData(), FHeaderLength);
    }
    if (FSegments.empty())
        return;
    std::vector<TSegment> segments;
    segments.swap(FSegments);
    FBufferedBytes = 0;
    std::sort(segments.begin(), segments.end(),
        [](const TSegment& a, const TSegment& b) { return a.Start > b.Start; });
    try {
        // From the end backwards; the header part, which counts what the rest holds, last.
        const TSegment* head = nullptr;
        for (const TSegment& segment : segments) {
            if (segment.Start < FHeaderLength) {
                head = &segment;
                const std::int64_t skip = std::min(FHeaderLength, segment.End()) - segment.Start;
                const auto size = std::int64_t(segment.Data.size());
                if (skip < size)
                    WriteThrough(segment.Start + skip, segment.Data.data() + skip, size - skip);
                continue;
            }
            WriteThrough(segment.Start, segment.Data.data(), std::int64_t(segment.Data.size()));
        }
        if (head) {
            const std::int64_t length = std::min(FHeaderLength, head->End()) - head->Start;
            WriteThrough(head->Start, head->Data.data(), length);
        }
    } catch (const TException&) {
        // The ranges not written are gone: the size is the file's own again.
        RefreshSize();
        throw;
    }
    KeepSpareBuffers(segments);
    StartWriteBackWhenLarge();
}

void TDBFFile::StartWriteBackWhenLarge()
{
    constexpr std::int64_t kWriteBackAbove = 8 << 20;
    if (FNotWrittenBack < kWriteBackAbove || !FHandle.Valid())
        return;
    FNotWrittenBack = 0;
    FHandle.StartWriteBack(); // a failure shows in the Sync
}

void TDBFFile::DiscardBuffered()
{
    FSegments.clear();
    FHeaderChanged = false;
    FBufferedBytes = 0;
    RefreshSize();
}

void TDBFFile::SetBuffered(bool buffered)
{
    if (!buffered)
        Flush();
    FBuffered = buffered;
}

void TDBFFile::Sync()
{
    Flush();
    if (!FHandle.Valid() || !FUnsynced)
        return;
    // A file of a table in a sync group waits for the disk with the group's other files.
    if (TDBFSyncGroup::Covers(FFileName)) {
        FUnsynced = false;
        FNotWrittenBack = 0;
        return;
    }
    ++gSyncs;
    if (const int error = FHandle.SyncData(); error != 0)
        Fail(QStringLiteral("Cannot write file \"%1\" to the disk: %2"), error);
    FUnsynced = false;
    FNotWrittenBack = 0;
}

void TDBFFile::Truncate(std::int64_t size)
{
    ForgetWindow();
    if (!FSegments.empty())
        Flush();
    if (const int error = FHandle.Truncate(size); error != 0)
        Fail(QStringLiteral("Cannot change the size of file \"%1\": %2"), error);
    FSize = size;
    FUnsynced = true;
}

void TDBFFile::LockHeader(std::int64_t length)
{
    if (FLockedLength > 0 || !FHandle.Valid())
        return;
    const auto deadline = std::chrono::steady_clock::now() + kLockWait;
    auto pause = std::chrono::microseconds(200);
    for (;;) {
        int error = 0;
        const TFileHandle::TLock lock = FHandle.TryLockStart(length, error);
        if (lock == TFileHandle::TLock::Taken)
            break;
        if (lock == TFileHandle::TLock::Failed)
            Fail(QStringLiteral("Cannot lock the header of file \"%1\": %2"), error);
        if (std::chrono::steady_clock::now() >= deadline)
            throw TException(QStringLiteral("Cannot lock the header of file \"%1\": another program kept it locked "
                                            "for %2 seconds")
                                 .arg(FFileName)
                                 .arg(kLockWait.count()));
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(5000));
    }
    FLockedLength = length;
}

void TDBFFile::UnlockHeader()
{
    if (FLockedLength <= 0 || !FHandle.Valid())
        return;
    const std::int64_t length = std::exchange(FLockedLength, 0);
    FHandle.UnlockStart(length);
}

void TDBFFile::DeleteFile(const QString& fileName)
{
    if (const int error = TFileHandle::Remove(fileName); error != 0)
        throw TException(QStringLiteral("Cannot delete file \"%1\", error \"%2\"").arg(fileName, SystemError(error)));
}

bool TDBFFile::Exists(const QString& fileName)
{
    return TFileHandle::IsRegularFile(fileName);
}

void TDBFFile::Rename(const QString& from, const QString& to)
{
    int error = InjectedFailure();
    if (error == 0)
        error = TFileHandle::Rename(from, to);
    if (error != 0)
        throw TException(QStringLiteral("Cannot rename file \"%1\" to \"%2\": %3").arg(from, to, SystemError(error)));
}

void TDBFFile::SyncFolderOf(const QString& fileName)
{
    if (TDBFSyncGroup::Covers(fileName))
        return;
    ++gFolderSyncs;
    TFileHandle::SyncFolder(QFileInfo(fileName).absolutePath());
}

void TDBFFile::InjectFault(int nth, int error)
{
    gFaultCountdown = nth;
    gFaultError = error;
}

std::int64_t TDBFFile::Syncs()
{
    return gSyncs;
}

std::int64_t TDBFFile::FolderSyncs()
{
    return gFolderSyncs;
}
