#include "dbf/DBFFile.h"

#include "platform/Exception.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QByteArray NativePath(const QString& fileName)
{
    return QFile::encodeName(fileName);
}

// Repeats a pread or pwrite (transfer(done) moves the bytes from done on) until count bytes
// are moved, the call fails or the file ends; returns the bytes moved.
template <typename TTransfer> std::int64_t TransferAll(std::int64_t count, TTransfer transfer)
{
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n = transfer(done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

void CheckWritten(std::int64_t done, std::int64_t count)
{
    if (done != count)
        throw TException(QStringLiteral("Written %1 bytes instead of %2").arg(done).arg(count));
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

void TDBFFile::OpenHandle(int flags, bool exclusive, const char* failureText)
{
    Close();
    const int handle = ::open(NativePath(FFileName).constData(), flags | O_CLOEXEC, 0644);
    if (handle < 0) {
        const int error = errno;
        throw TException(QString::fromLatin1(failureText).arg(FFileName, SystemError(error)));
    }
    if (exclusive && ::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(handle);
        if (error == EWOULDBLOCK)
            throw TException(QString::fromLatin1(failureText)
                                 .arg(FFileName,
                                     QStringLiteral("The file is opened exclusively by another user "
                                                    "or program.")));
        throw TException(QString::fromLatin1(failureText).arg(FFileName, SystemError(error)));
    }
    FHandle = handle;
    FExclusive = exclusive;
}

void TDBFFile::Open(bool exclusive)
{
    OpenHandle(O_RDWR, exclusive, "Cannot open file \"%1\". %2");
}

void TDBFFile::Create(bool exclusive)
{
    // Truncate only after the lock is held, so another program's exclusive file is left alone.
    OpenHandle(O_RDWR | O_CREAT, exclusive, "Cannot create file \"%1\". %2");
    if (::ftruncate(FHandle, 0) != 0) {
        const int error = errno;
        Close();
        throw TException(QStringLiteral("Cannot create file \"%1\". %2").arg(FFileName, SystemError(error)));
    }
}

void TDBFFile::Close()
{
    if (FHandle >= 0 && !FSegments.empty()) {
        try {
            Flush();
        } catch (const TException&) {
            FSegments.clear(); // the caller flushes first when it needs to know
        }
    }
    if (FHandle >= 0) {
        ::close(FHandle); // closing releases the flock
        FHandle = -1;
    }
    FExclusive = false;
}

std::int64_t TDBFFile::Size() const
{
    struct stat info { };
    if (FHandle < 0 || ::fstat(FHandle, &info) != 0)
        return 0;
    std::int64_t size = info.st_size;
    for (const TSegment& segment : FSegments)
        size = std::max(size, segment.End());
    return size;
}

std::int64_t TDBFFile::ReadAt(std::int64_t offset, void* data, std::int64_t count)
{
    if (offset < 0 || FHandle < 0)
        throw TException(QStringLiteral("DBFData seek error"));
    auto* out = static_cast<char*>(data);
    std::int64_t got = TransferAll(count, [&](std::int64_t done) {
        return ::pread(FHandle, out + done, static_cast<size_t>(count - done), offset + done);
    });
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
            out + (from - offset), segment.Data.constData() + (from - segment.Start), static_cast<size_t>(to - from));
        got = std::max(got, to - offset);
    }
    return got;
}

void TDBFFile::WriteAt(std::int64_t offset, const void* data, std::int64_t count)
{
    const std::int64_t done = TryWriteAt(offset, data, count);
    CheckWritten(done, count);
}

std::int64_t TDBFFile::TryWriteAt(std::int64_t offset, const void* data, std::int64_t count)
{
    if (offset < 0 || FHandle < 0)
        throw TException(QStringLiteral("DBFData seek error"));
    if (FBuffered) {
        Buffer(offset, static_cast<const char*>(data), count);
        return count;
    }
    const auto* in = static_cast<const char*>(data);
    return TransferAll(count, [&](std::int64_t done) {
        return ::pwrite(FHandle, in + done, static_cast<size_t>(count - done), offset + done);
    });
}

void TDBFFile::WriteThrough(std::int64_t offset, const void* data, std::int64_t count)
{
    const bool buffered = FBuffered;
    FBuffered = false;
    const std::int64_t done = TryWriteAt(offset, data, count);
    FBuffered = buffered;
    CheckWritten(done, count);
}

void TDBFFile::Buffer(std::int64_t offset, const char* data, std::int64_t count)
{
    // The usual case: a write inside or right after a range (appended records, memo blocks).
    auto target = std::find_if(FSegments.begin(), FSegments.end(),
        [&](const TSegment& segment) { return segment.Start <= offset && offset <= segment.End(); });
    if (target == FSegments.end()) {
        FSegments.push_back(TSegment {offset, QByteArray()});
        target = FSegments.end() - 1;
    }
    const std::int64_t end = std::max(target->End(), offset + count);
    FBufferedBytes += end - target->End();
    if (target->Data.capacity() < end - target->Start)
        target->Data.reserve(std::max<std::int64_t>(end - target->Start, 2 * target->Data.capacity()));
    target->Data.resize(end - target->Start);
    std::memcpy(target->Data.data() + (offset - target->Start), data, static_cast<size_t>(count));
    // Ranges the grown one now overlaps or touches are merged into it. They were disjoint from it
    // before, so where they overlap, the bytes are this write's and win.
    TSegment grown = std::move(*target);
    FSegments.erase(target);
    for (auto it = FSegments.begin(); it != FSegments.end();) {
        if (it->Start > grown.End() || it->End() < grown.Start) {
            ++it;
            continue;
        }
        const std::int64_t start = std::min(it->Start, grown.Start);
        const std::int64_t stop = std::max(it->End(), grown.End());
        QByteArray bytes(stop - start, '\0');
        std::memcpy(bytes.data() + (it->Start - start), it->Data.constData(), static_cast<size_t>(it->Data.size()));
        std::memcpy(
            bytes.data() + (grown.Start - start), grown.Data.constData(), static_cast<size_t>(grown.Data.size()));
        FBufferedBytes -= (it->End() - it->Start) + (grown.End() - grown.Start) - (stop - start);
        grown = TSegment {start, std::move(bytes)};
        it = FSegments.erase(it);
    }
    FSegments.push_back(std::move(grown));
    constexpr std::int64_t kFlushAbove = 4 << 20;
    if (FSegments.size() > 16 || FBufferedBytes > kFlushAbove)
        Flush();
}

void TDBFFile::Flush()
{
    std::vector<TSegment> segments;
    segments.swap(FSegments);
    FBufferedBytes = 0;
    for (const TSegment& segment : segments)
        WriteThrough(segment.Start, segment.Data.constData(), segment.Data.size());
}

void TDBFFile::SetBuffered(bool buffered)
{
    if (!buffered)
        Flush();
    FBuffered = buffered;
}

void TDBFFile::Truncate(std::int64_t size)
{
    if (!FSegments.empty())
        Flush();
    if (FHandle < 0 || ::ftruncate(FHandle, size) != 0) {
        const int error = FHandle < 0 ? EBADF : errno;
        throw TException(
            QStringLiteral("Cannot change the size of file \"%1\". %2").arg(FFileName, SystemError(error)));
    }
}

void TDBFFile::DeleteFile(const QString& fileName)
{
    if (::unlink(NativePath(fileName).constData()) != 0) {
        const int error = errno;
        if (error != ENOENT)
            throw TException(QStringLiteral("Cannot delete file, error \"%1\"").arg(SystemError(error)));
    }
}

bool TDBFFile::Exists(const QString& fileName)
{
    struct stat info { };
    return ::stat(NativePath(fileName).constData(), &info) == 0 && S_ISREG(info.st_mode);
}
