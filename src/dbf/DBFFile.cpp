#include "dbf/DBFFile.h"

#include "platform/Exception.h"

#include <QFile>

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
    return info.st_size;
}

std::int64_t TDBFFile::ReadAt(std::int64_t offset, void* data, std::int64_t count) const
{
    if (offset < 0 || FHandle < 0)
        throw TException(QStringLiteral("DBFData seek error"));
    std::int64_t done = 0;
    auto* out = static_cast<char*>(data);
    while (done < count) {
        const ssize_t n = ::pread(FHandle, out + done, static_cast<size_t>(count - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

void TDBFFile::WriteAt(std::int64_t offset, const void* data, std::int64_t count)
{
    const std::int64_t done = TryWriteAt(offset, data, count);
    if (done != count)
        throw TException(QStringLiteral("Written %1 bytes instead of %2").arg(done).arg(count));
}

std::int64_t TDBFFile::TryWriteAt(std::int64_t offset, const void* data, std::int64_t count)
{
    if (offset < 0 || FHandle < 0)
        throw TException(QStringLiteral("DBFData seek error"));
    std::int64_t done = 0;
    const auto* in = static_cast<const char*>(data);
    while (done < count) {
        const ssize_t n = ::pwrite(FHandle, in + done, static_cast<size_t>(count - done), offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

void TDBFFile::Truncate(std::int64_t size)
{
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
