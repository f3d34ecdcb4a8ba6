#pragma once

#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class TDataReader;

// The bad-record file of a conversion item: the raw values of every row that did not reach the
// target (refused while read, converted, written or committed), each followed by the reason in a
// last column, as comma-separated UTF-8 text with a byte-order mark, so the user can see, correct
// and load them again. The file is created when the first row fails.
//
// Every value is enclosed in double quotes with inner quotes doubled; line breaks and commas stay
// inside the quotes, so any standard CSV reader gets the values back exactly. A NULL is written as
// nothing at all between the commas, an empty text as "" (as PostgreSQL's CSV does).
//
// The file of an earlier run is never deleted: when a new one takes its name, the earlier one is
// renamed with its time stamp (<name>_<yyyyMMdd-hhmmss>.csv) and only the newest few of those stay.
//
// One creator serves all items of a run. Within a run each item gets a file of its own: a name an
// earlier item used (letter case ignored, as on the file systems users share these files on) gets
// a number, so a later item never replaces or deletes the rows of an earlier one.
class TBadFileCreator {
public:
    TBadFileCreator();
    // Closes an open file without deleting it.
    ~TBadFileCreator();
    TBadFileCreator(const TBadFileCreator&) = delete;
    TBadFileCreator& operator=(const TBadFileCreator&) = delete;

    // Forgets the files of the previous run.
    void StartRun();
    // Switches to the next item: the file name its reader proposes ("#yyyy#", "#mm#", "#dd#",
    // "#hh#", "#mi#", "#ss#" are replaced when it is opened), whether its source has a header line,
    // and its column names.
    void Prepare(const QString& proposedFileName, bool hasHeader, const QStringList& columnNames);
    // The same for an item's reader (not owned), whose current row WriteCurrentRecord stores. A
    // reader without a table of its own (a query) gets its file named after destName instead.
    void Prepare(TDataReader& reader, const QString& destName = QString());
    static constexpr int kKeptEarlierFiles = 5;
    static inline const QString kReasonColumn = QStringLiteral("Reason");

    // Stores the reader's current row with the reason: its raw values, not the filtered ones. A
    // value the reader cannot give is written as NULL and named in the reason.
    void WriteCurrentRecord(const QString& reason);
    void StartCreate() { FWritten = false; }
    // Stores one row's raw values and the reason; creates the file first. Failures are logged,
    // never raised; false when the row could not be stored.
    bool WriteRecord(const QStringList& rawValues, const QString& reason = QString());
    // Closes the file, and deletes it when this item created it and stored no row in it. Rows
    // that could not be stored are reported as an error naming the file.
    void Finish();
    // Rows of this item that could not be stored (the file could not be created or written).
    int Lost() const { return FLost; }
    // Folders the files go to when the proposed one cannot be written or lies in a home folder
    // that cannot hold files (a service, "env -i"): the log's folder, the target folder. Tried in
    // order, before the documents folder.
    static void SetFallbackFolders(const QStringList& folders);

    // The file that holds (or would hold) this item's rows: after the file was opened, the path it
    // really has.
    const QString& FileName() const { return FFileName; }
    bool Written() const { return FWritten; }
    bool Opened() const { return FOpened; }
    int ColumnCount() const { return int(FColumnNames.size()); }

    // One CSV line without its line end.
    static QByteArray CsvLine(const QStringList& values);
    static QString ReplacePlaceholders(const QString& fileName);

private:
    void EnsureCreated();
    void Create();
    void Close();
    // The documents sub-folder the files go to when their own folder cannot be written.
    static QString FallbackFolder();
    // The first writable place for a file of this name: the fallback folders, then the documents
    // folder; empty when there is none.
    QString FallbackPath(const QString& fileName) const;
    // fileName, or fileName with a number when an earlier item of the run used that name.
    QString UnusedName(const QString& fileName) const;
    static QString Key(const QString& fileName);
    // Moves the earlier run's file at path aside under its time stamp and drops the oldest of those.
    static void KeepEarlierFile(const QString& path);

    TDataReader* FDataReader = nullptr;
    QString FFileName;
    bool FHasHeader = false;
    QStringList FColumnNames;
    bool FWritten = false;
    bool FOpened = false;
    bool FCreated = false; // this item created the file
    int FLost = 0;
    int FLostReported = 0;
    QString FCreateError; // why the file could not be created, once per item
    std::unique_ptr<QFile> FFile;
    QSet<QString> FUsedNames; // case-folded full paths of this run's files
};
