// The shared queue file of a run split between processes, and the child processes' setup.
#include "platform/ItemQueue.h"

#include "platform/Exception.h"
#include "platform/SystemError.h"
#include "platform/UniqueHandle.h"

#include <QFile>
#include <QProcess>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {
// Reads errno at the moment of the call, so each throw below builds its message straight after the
// failing system call.
QString Reason()
{
    return SystemError(errno);
}
} // namespace

void TItemQueue::Create(const QString& path)
{
    QFile file(path);
    // The text "0" makes the first Take hand out piece 0. The flush makes a failed write show here
    // instead of going unreported when the file closes.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write("0") != 1 || !file.flush())
        throw TException(QStringLiteral("The work list \"%1\" cannot be written: %2.").arg(path, file.errorString()));
}

int TItemQueue::Take(const QString& path, int count)
{
    const QByteArray name = QFile::encodeName(path);
    // Closing the descriptor also drops the lock.
    const TUniqueFd file(::open(name.constData(), O_RDWR | O_CLOEXEC));
    if (!file)
        throw TException(QStringLiteral("The work list \"%1\" cannot be opened: %2.").arg(path, Reason()));
    const int fd = file.Get();
    // Blocks while another process holds the lock. An interrupting signal (EINTR) only retries the
    // wait.
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR)
            throw TException(QStringLiteral("The work list \"%1\" cannot be locked: %2.").arg(path, Reason()));
    }
    // Zero-filled, with one byte kept back, so atoi always sees a terminated string; an empty file
    // reads as 0.
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got < 0)
        throw TException(QStringLiteral("The work list \"%1\" cannot be read: %2.").arg(path, Reason()));
    const int next = std::atoi(text);
    // With count 3, a file holding "2" returns 2 and writes "3"; the next Take reads 3 and returns
    // -1 without writing.
    if (next >= count)
        return -1;
    const QByteArray after = QByteArray::number(next + 1);
    // ftruncate cuts any bytes past the new number.
    if (::pwrite(fd, after.constData(), size_t(after.size()), 0) != after.size() || ::ftruncate(fd, after.size()) != 0)
        throw TException(QStringLiteral("The work list \"%1\" cannot be written: %2.").arg(path, Reason()));
    return next;
}

void TItemQueue::SetUpChild(QProcess& process)
{
    // Runs in the child before exec: setpgid gives it its own group, and PR_SET_PDEATHSIG sends it
    // SIGTERM when its parent ends.
    process.setChildProcessModifier([] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    });
}
