#pragma once

#include <QString>

#include <QByteArray>

#include <cstdint>
#include <vector>

// One open table or memo file, read and written at explicit offsets. Shared mode takes no lock;
// exclusive mode holds flock(LOCK_EX | LOCK_NB) while the file is open, so a second exclusive
// open fails at once with a clear message. All file access of the DBF storage goes through here.
//
// Writes go to the file at once unless buffering is switched on: then they are collected in a
// few byte ranges, which reads of this object see, and written when the buffer grows large, on
// Flush, when buffering is switched off and on Close. Other programs see buffered writes only then.
class TDBFFile {
public:
    explicit TDBFFile(QString fileName);
    ~TDBFFile();
    TDBFFile(const TDBFFile&) = delete;
    TDBFFile& operator=(const TDBFFile&) = delete;

    const QString& FileName() const { return FFileName; }
    bool IsOpen() const { return FHandle >= 0; }
    bool Exclusive() const { return FExclusive; }

    // Opens an existing file for reading and writing: "Cannot open file "%s". %s".
    void Open(bool exclusive);
    // Creates the file, or empties an existing one once the lock is held: "Cannot create file "%s". %s".
    void Create(bool exclusive);
    void Close();

    std::int64_t Size() const;
    // Reads up to count bytes at offset; returns how many were read (fewer at the end of the file).
    std::int64_t ReadAt(std::int64_t offset, void* data, std::int64_t count);
    // Writes count bytes at offset: "Written %d bytes instead of %d" when not all were written.
    void WriteAt(std::int64_t offset, const void* data, std::int64_t count);
    // Writes what it can and returns how many bytes were written.
    std::int64_t TryWriteAt(std::int64_t offset, const void* data, std::int64_t count);
    void Truncate(std::int64_t size);

    void SetBuffered(bool buffered);
    bool Buffered() const { return FBuffered; }
    void Flush();

    // Deletes a file; an absent file is no error: "Cannot delete file, error "%s"".
    static void DeleteFile(const QString& fileName);
    static bool Exists(const QString& fileName);

private:
    struct TSegment {
        std::int64_t Start = 0;
        QByteArray Data;
        std::int64_t End() const { return Start + Data.size(); }
    };
    void OpenHandle(int flags, bool exclusive, const char* failureText);
    void WriteThrough(std::int64_t offset, const void* data, std::int64_t count);
    void Buffer(std::int64_t offset, const char* data, std::int64_t count);

    QString FFileName;
    int FHandle = -1;
    bool FExclusive = false;
    bool FBuffered = false;
    std::vector<TSegment> FSegments;
    std::int64_t FBufferedBytes = 0;
};
