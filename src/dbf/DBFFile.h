#pragma once

#include "platform/FileHandle.h"

#include <QString>

#include <QByteArray>

#include <cstdint>
#include <vector>

// Bytes from which a large read of a file just written maps its pages instead of copying them:
// below, the mapping's own system calls cost more than the copy.
inline constexpr std::int64_t kDBFMapFrom = 256 * 1024;

// One open table or memo file, read and written at explicit offsets. Shared mode takes no lock
// on opening; exclusive mode holds flock(LOCK_EX | LOCK_NB) while the file is open, so a second
// exclusive open fails at once with a clear message. All file access of the DBF storage goes
// through here, and every failure names the file and the system's reason.
//
// Writes go to the file at once unless buffering is switched on: then they are collected in a
// few byte ranges, which reads of this object see, and written when the buffer grows large, on
// Flush, when buffering is switched off and on Close. Other programs see buffered writes only then.
// A flush writes the ranges from the end of the file backwards and the header bytes last, after
// the buffered writes of the file it depends on (the memo file of a table), so a crash at any
// moment leaves a header that counts only what is already on the disk.
class TDBFFile {
public:
    explicit TDBFFile(QString fileName);
    ~TDBFFile();
    TDBFFile(const TDBFFile&) = delete;
    TDBFFile& operator=(const TDBFFile&) = delete;

    const QString& FileName() const { return FFileName; }
    bool IsOpen() const { return FHandle.Valid(); }
    bool Exclusive() const { return FExclusive; }

    // Opens an existing file for reading and writing: "Cannot open file "%s". %s".
    void Open(bool exclusive);
    // Creates the file, or empties an existing one once the lock is held: "Cannot create file "%s". %s".
    void Create(bool exclusive);
    void Close();

    // The size the file has once the buffered writes are in; kept here rather than asked of the
    // system on every append. RefreshSize asks the system again (another program may have written).
    std::int64_t Size() const { return FSize; }
    std::int64_t RefreshSize();
    // Reads up to count bytes at offset; returns how many were read (fewer at the end of the file).
    std::int64_t ReadAt(std::int64_t offset, void* data, std::int64_t count);
    // Reads of at most bytes (0: off) are served from one window of the file read at once: a scan
    // of small records costs one system call per window instead of one per record. The window is
    // forgotten at every write, size change and reopening; what this file buffers is laid over it
    // as over any read. Only for a reader that another program does not write meanwhile.
    void SetReadAhead(std::int64_t bytes)
    {
        FReadAhead = bytes;
        ForgetWindow();
    }
    // The same for a reader that goes over a file of at most bytes once: it is read whole at the
    // first read, in one call instead of one a page.
    void ReadWholeIfAtMost(std::int64_t bytes)
    {
        if (Size() > 0 && Size() <= bytes)
            SetReadAhead(Size());
    }
    // Writes count bytes at offset, or fails naming the file and the reason.
    void WriteAt(std::int64_t offset, const void* data, std::int64_t count);
    void Truncate(std::int64_t size);
    // A write that would make the file larger than bytes fails with message, and counts as a
    // failed write (the table goes back to its last commit). 0: no limit.
    void SetSizeLimit(std::int64_t bytes, const QString& message)
    {
        FSizeLimit = bytes;
        FSizeLimitMessage = message;
    }

    void SetBuffered(bool buffered);
    bool Buffered() const { return FBuffered; }
    // Whether writes wait in memory for the next flush (the file on the disk lacks them).
    bool HoldsWrites() const { return !FSegments.empty() || FHeaderChanged; }
    void Flush();
    // Forgets the buffered writes (the caller puts the file back to a state of its own).
    void DiscardBuffered();
    // The bytes at the start of the file that a flush writes last (the header).
    void SetHeaderLength(std::int64_t length) { FHeaderLength = length; }
    // Header bytes the file's owner keeps (at least the header length) and changes between flushes:
    // after MarkHeaderChanged the next flush writes them, after the other buffered ranges. An owner
    // that appends often rewrites its header once per flush instead of once per append.
    void SetHeaderSource(const QByteArray* header) { FHeaderSource = header; }
    void MarkHeaderChanged() { FHeaderChanged = true; }
    // A file whose buffered writes reach the disk before this file's (nullptr: none).
    void SetFlushFirst(TDBFFile* file) { FFlushFirst = file; }
    // Writes the buffered ranges and, when the file was written since the last call, waits
    // until the data is on the disk (fdatasync).
    void Sync();
    // Writes the buffered ranges without waiting for the disk: the wait is the next owner's, who
    // calls MarkUnsynced on the same file so that its Sync waits for these writes too.
    void LeaveUnsynced()
    {
        Flush();
        FUnsynced = false;
    }
    void MarkUnsynced() { FUnsynced = true; }
    // The message of the first write that failed since the last ClearWriteFailed (empty: none),
    // kept for the callers that meet the failure only later (a flush for a read).
    const QString& WriteFailure() const { return FWriteFailure; }
    bool WriteFailed() const { return !FWriteFailure.isEmpty(); }
    void ClearWriteFailed() { FWriteFailure.clear(); }

    // A write lock on the first length bytes (the header), as the xBase family locks a header
    // for an append; it excludes other table objects of this process as well (open file
    // description locks). Waits while another holder keeps it, then fails naming the file.
    void LockHeader(std::int64_t length);
    void UnlockHeader();
    bool HeaderLocked() const { return FLockedLength > 0; }

    // Deletes a file; an absent file is no error.
    static void DeleteFile(const QString& fileName);
    static bool Exists(const QString& fileName);
    // Renames a file, replacing the target: fails naming both files and the reason.
    static void Rename(const QString& from, const QString& to);
    // Waits until the names in the folder of fileName (renames, new and deleted files) are on the
    // disk; a failure is ignored where the system cannot sync a folder.
    static void SyncFolderOf(const QString& fileName);

    // Test seam: the nth physical write or rename from now on (1 = the next one) fails with the
    // system error `error` (ENOSPC: a full disk); error 0 ends the process at once instead, as a
    // crash would. nth 0 switches it off. Syncs() counts the fdatasync calls made, FolderSyncs()
    // the folders synced.
    static void InjectFault(int nth, int error);
    static std::int64_t Syncs();
    static std::int64_t FolderSyncs();

private:
    struct TSegment {
        std::int64_t Start = 0;
        std::vector<char> Data;
        std::int64_t End() const { return Start + std::int64_t(Data.size()); }
    };
    void OpenHandle(bool create, bool exclusive, const char* failureText);
    void WriteThrough(std::int64_t offset, const void* data, std::int64_t count);
    // Writes to the file itself, past the buffer: the bytes written, and the system's error when
    // fewer than count were.
    std::int64_t WriteDirect(std::int64_t offset, const void* data, std::int64_t count, int& error);
    void Buffer(std::int64_t offset, const char* data, std::int64_t count);
    // Writes out what is buffered once it holds too many ranges or bytes.
    void FlushWhenLarge();
    // A new range at offset, in a buffer kept from an earlier flush when there is one.
    TSegment& AddSegment(std::int64_t offset);
    // Keeps the buffers of flushed ranges for the next ones: a file written in batches would
    // otherwise allocate and free the same large buffers for every batch.
    void KeepSpareBuffers(std::vector<TSegment>& flushed);
    void CheckWritten(std::int64_t done, std::int64_t count, int error);
    // Asks the system to start writing what a large run of writes left in its cache, so that the
    // Sync ending the run waits for the last part only.
    void StartWriteBackWhenLarge();
    [[noreturn]] void Fail(const QString& action, int error) const;
    void CheckSizeLimit(std::int64_t offset, std::int64_t count);
    // A negative offset or a closed file fails before any read or write.
    void CheckReachable(std::int64_t offset) const;
    // Bytes from the file itself at offset, through the read-ahead window when it is on.
    std::int64_t ReadFromFile(std::int64_t offset, char* out, std::int64_t count, int& error);
    void ForgetWindow()
    {
        FWindow.clear();
        FWindowStart = 0;
    }

    QString FFileName;
    TFileHandle FHandle;
    bool FExclusive = false;
    bool FBuffered = false;
    QString FWriteFailure;
    std::int64_t FSizeLimit = 0;
    QString FSizeLimitMessage;
    bool FUnsynced = false; // written since the last Sync
    std::int64_t FNotWrittenBack = 0; // bytes written since the disk was last asked to take them
    std::int64_t FSize = 0;
    std::int64_t FHeaderLength = 0;
    std::int64_t FLockedLength = 0;
    TDBFFile* FFlushFirst = nullptr;
    const QByteArray* FHeaderSource = nullptr;
    bool FHeaderChanged = false;
    std::vector<TSegment> FSegments;
    std::vector<std::vector<char>> FSpareBuffers;
    std::int64_t FBufferedBytes = 0;
    std::int64_t FReadAhead = 0;
    std::vector<char> FWindow; // the file's bytes from FWindowStart, as read last
    std::int64_t FWindowStart = 0;
};
