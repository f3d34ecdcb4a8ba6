#pragma once

#include <QFile>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class TDataReader;

// The bad-record file of a conversion item: the raw values of every row the target refused, as
// comma-separated UTF-8 text with a byte-order mark, so the user can see, correct and load them
// again. The file is created when the first row fails and removed at the end of an item that
// stored no row.
//
// Every value is enclosed in double quotes with inner quotes doubled; line breaks and commas stay
// inside the quotes, so any standard CSV reader gets the values back exactly.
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
    // The same for an item's reader (not owned), whose current row WriteCurrentRecord stores.
    void Prepare(TDataReader& reader);
    // Stores the reader's current row: its raw values, not the filtered ones.
    void WriteCurrentRecord();
    void StartCreate() { FWritten = false; }
    // Stores one row's raw values; creates the file first. Failures are logged, never raised.
    void WriteRecord(const QStringList& rawValues);
    // Closes the file, and deletes it when the item stored no row in it.
    void Finish();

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
    // fileName, or fileName with a number when an earlier item of the run used that name.
    QString UnusedName(const QString& fileName) const;
    static QString Key(const QString& fileName);

    TDataReader* FDataReader = nullptr;
    QString FFileName;
    bool FHasHeader = false;
    QStringList FColumnNames;
    bool FWritten = false;
    bool FOpened = false;
    std::unique_ptr<QFile> FFile;
    QSet<QString> FUsedNames; // case-folded full paths of this run's files
};
