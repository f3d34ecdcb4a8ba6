#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// What TDBTableFiles::VerifyTable checked of one table.
struct TDBTableCheck {
    std::int64_t Records = 0;
    std::int64_t MemoValues = 0; // values kept in the table's memo file
    std::int64_t ValuesCompared = 0; // fields of appended records compared with their checksums
    int IndexTags = 0; // index tags whose key count was checked
    bool ValuesUnusable = false; // the checksums no longer describe the file (records changed in place)
};

// The tables of a session that the program keeps as files itself (a folder of DBF tables), and
// what a writer does to them beyond SQL: put them on the disk, write a replacement beside the old
// table, check them after the write, and choose how large they may grow. A session offers them
// through TDBProviderSession::TableFiles; a server keeps its tables itself and offers none.
class TDBTableFiles {
public:
    // The end of an item written to the table: what was written reaches the disk.
    virtual void FlushTable(const QString& table) = 0;
    // The table's next FlushTable is followed by VerifyTable (values as there): the check may
    // start while the item's end goes on.
    virtual void WillVerify(const QString& table, bool values) = 0;

    // Replace without emptying the table first: the new rows go to a copy that the table's name
    // reads and writes until EndReplace puts it in place of the old table (keep) or drops it. A
    // table made in this run and not written yet takes them itself; dropped, it is again as made.
    virtual void BeginReplace(const QString& table) = 0;
    virtual void EndReplace(const QString& table, bool keep) = 0;

    // Before rows are written into the table itself (not a Replace's copy): a table whose files a
    // write would damage further fails with a message naming the file, the fault and the way out;
    // with repair, what cannot be read is dropped first and the path of the report of it returned.
    virtual QString PrepareForWrite(const QString& table, bool repair) = 0;

    // After FlushTable: the table's files read again from the disk and checked; a fault fails
    // with its message. values: the records appended since StartValueCheck are compared too.
    virtual TDBTableCheck VerifyTable(const QString& table, bool values) = 0;
    // From now on the table keeps checksums of the values appended to it, for VerifyTable.
    virtual void StartValueCheck(const QString& table) = 0;

    // Whether the tables may grow past 2 GB, up to their format's limit.
    virtual void SetLargeFiles(bool largeFiles) = 0;
    // What writes into existing tables do with index tags of other programs that cannot be kept
    // current: "stop" (PrepareForWrite and a Replace fail naming them), "drop", "keep".
    virtual void SetForeignTags(const QString& foreignTags) = 0;

    // The code page of the table's text; none when there is no such table.
    virtual std::optional<int> TableTextCodePage(const QString& table) const = 0;
    // The full path of the table's file; empty when there is no such table.
    virtual QString TableFilePath(const QString& table) const = 0;

protected:
    TDBTableFiles() = default;
    ~TDBTableFiles() = default;
    TDBTableFiles(const TDBTableFiles&) = default;
    TDBTableFiles& operator=(const TDBTableFiles&) = default;
};
