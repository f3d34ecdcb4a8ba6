#pragma once

#include "platform/UniqueHandle.h"

#include <QString>

#include <cstdint>

// An open file read and written at explicit offsets, and the calls on file names that go with
// it: each member is one system call (or a fixed few) and gives back the system's error number,
// 0 on success, so the callers decide what a failure means without knowing the system.
class TFileHandle {
public:
    // What a lock that does not wait found: taken, held by someone else, or failed with an error.
    enum class TLock { Taken, Busy, Failed };

    TFileHandle() = default;

    // Opens fileName for reading and writing (created when create and missing, mode 0644); an
    // invalid handle with the reason in error when the system refuses.
    static TFileHandle Open(const QString& fileName, bool create, int& error);
    bool Valid() const { return FFd.Valid(); }
    void Close() { FFd.Reset(); }

    // The size of the file on the disk.
    int Size(std::int64_t& size) const;
    // One read or write of up to count bytes at offset: the bytes moved, or -1 with the reason in
    // error. Interrupted tells when the same call may simply be repeated.
    std::int64_t ReadSome(std::int64_t offset, void* data, std::int64_t count, int& error) const;
    std::int64_t WriteSome(std::int64_t offset, const void* data, std::int64_t count, int& error) const;
    static bool Interrupted(int error);
    // Cuts or extends the file to size bytes (an invalid handle: EBADF, without asking the system).
    int Truncate(std::int64_t size) const;
    // Waits until the file's data is on the disk (fdatasync).
    int SyncData() const;
    // Asks the system to start writing the file's cached changes, without waiting (a hint only).
    void StartWriteBack() const;

    // An exclusive lock on the whole file (flock), held until the handle closes.
    TLock TryLockWhole(int& error) const;
    // A write lock on the first length bytes, owned by this open file so that other handles of
    // the same process are excluded too (open file description locks where the system has them).
    TLock TryLockStart(std::int64_t length, int& error) const;
    void UnlockStart(std::int64_t length) const;

    // Deletes a file; an absent file is no error.
    static int Remove(const QString& fileName);
    static bool IsRegularFile(const QString& fileName);
    // Whether fileName names the file open as descriptor fd (false when it names none, or
    // another file: the open one was removed or renamed).
    static bool NamesOpenFile(const QString& fileName, int fd);
    // Whether fileName names this open file.
    bool IsNamed(const QString& fileName) const { return NamesOpenFile(fileName, FFd.Get()); }
    // Which file descriptor fd is open on (device and inode), for NamesFile to ask by name
    // alone later: an open file stays the same file however it is renamed. False on failure.
    struct TIdentity {
        std::uint64_t Device = 0;
        std::uint64_t Inode = 0;
    };
    static bool Identify(int fd, TIdentity& identity);
    // Whether fileName names the file identity was taken of (one system call).
    static bool NamesFile(const QString& fileName, const TIdentity& identity);
    // Renames a file, replacing the target.
    static int Rename(const QString& from, const QString& to);
    // A second name for the file's contents (a hard link); an existing name to is an error.
    static int Link(const QString& from, const QString& to);
    // Waits until the data of the named file is on the disk (opened for it, then fdatasync).
    static int SyncFileData(const QString& fileName);
    // Waits until the names in a folder (renames, new and deleted files) are on the disk; where the
    // system cannot open or sync a folder nothing happens.
    static void SyncFolder(const QString& folder);

private:
    explicit TFileHandle(int fd)
        : FFd(fd)
    {
    }

    TUniqueFd FFd;
};
