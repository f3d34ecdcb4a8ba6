#pragma once

// Makes a file really unreadable for the current thread: mode 000, and, when the tests run as root
// (whose override ignores the mode), the calling thread's capabilities to override file permissions
// are dropped for the guard's lifetime. Restores both on destruction.

#include <QFile>
#include <QString>

#ifdef __linux__
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

class TUnreadableFile {
public:
    explicit TUnreadableFile(QString fileName)
        : FFileName(std::move(fileName))
        , FPermissions(QFile::permissions(FFileName))
    {
        QFile::setPermissions(FFileName, QFile::Permissions());
#ifdef __linux__
        if (syscall(SYS_capget, &FHeader, FSaved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {FSaved[0], FSaved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        // Capabilities belong to the thread, so only this test's thread loses the override.
        FLowered = syscall(SYS_capset, &FHeader, lowered) == 0;
#endif
    }
    ~TUnreadableFile()
    {
#ifdef __linux__
        if (FLowered)
            syscall(SYS_capset, &FHeader, FSaved);
#endif
        QFile::setPermissions(FFileName, FPermissions);
    }
    TUnreadableFile(const TUnreadableFile&) = delete;
    TUnreadableFile& operator=(const TUnreadableFile&) = delete;

    // Whether opening the file for reading really fails now.
    bool Effective() const
    {
        QFile probe(FFileName);
        return !probe.open(QIODevice::ReadOnly);
    }

private:
    QString FFileName;
    QFile::Permissions FPermissions;
#ifdef __linux__
    __user_cap_header_struct FHeader {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct FSaved[2] {};
    bool FLowered = false;
#endif
};
