/*
 * Writes the rows an item could not deliver to a CSV file, which is created lazily on the first
 * failing row through EnsureCreated. Prepare switches to the next item: it resets the per-item
 * state and reserves a name no earlier item of the run used, while StartRun forgets those names.
 * Create picks the proposed path or a fallback folder, moves an existing file aside with
 * KeepEarlierFile, and writes the byte-order mark and optional header. WriteRecord appends one
 * line and rolls back a partial one, and Finish reports lost rows and removes an empty file this
 * item created.
 */
#include "convert/BadFileCreator.h"

#include "convert/DataReader.h"
#include "convert/FileWriter.h"
#include "log/Log.h"
#include "platform/AppFolders.h"
#include "platform/Exception.h"
#include "platform/OwnerOnlyFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QByteArray kBom = QByteArrayLiteral("\xEF\xBB\xBF");
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");


// Whether a file can be written there, leaving an existing file as it is.
bool CanWrite(const QString& path)
{
    // A folder Ensure cannot provide fails the test before any file is touched.
    if (!TAppFolders::Ensure(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    // An existing file is opened for append, which tests write access without truncating it; the
    // QFile closes it when it goes out of scope.
    if (file.exists())
        return file.open(QIODevice::Append);
    // A new file is created only as a probe and removed again, so the test leaves nothing behind;
    // a failed remove counts as not writable.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.close();
    return file.remove();
}

TLogger& Log()
{
    return TLog::GlobalLogger();
}

QStringList& FallbackFolders()
{
    // Shared by every creator in the process; SetFallbackFolders replaces it as a whole.
    static QStringList folders;
    return folders;
}

} // namespace

void TBadFileCreator::SetFallbackFolders(const QStringList& folders)
{
    FallbackFolders() = folders;
}

TBadFileCreator::TBadFileCreator() = default;

TBadFileCreator::~TBadFileCreator()
{
    Close();
}

void TBadFileCreator::StartRun()
{
    Close();
    FUsedNames.clear();
}

QString TBadFileCreator::Key(const QString& fileName)
{
    // Absolute and case-folded, so "Out/Bad.csv" and "out/bad.csv" from the same working folder
    // are one name.
    return QFileInfo(fileName).absoluteFilePath().toCaseFolded();
}

QString TBadFileCreator::UnusedName(const QString& fileName) const
{
    if (!FUsedNames.contains(Key(fileName)))
        return fileName;
    const QFileInfo info(fileName);
    // Only the last extension is the suffix: "orders.csv" taken gives "orders_2.csv", then
    // "orders_3.csv"; "a.tar.gz" gives "a.tar_2.gz".
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString stem = info.fileName().left(info.fileName().size() - suffix.size());
    for (int n = 2;; ++n) {
        const QString candidate = info.dir().filePath(QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(suffix));
        if (!FUsedNames.contains(Key(candidate)))
            return candidate;
    }
}

void TBadFileCreator::Prepare(const QString& proposedFileName, bool hasHeader, const QStringList& columnNames)
{
    // The previous item's file is closed first, before FFile and its name are replaced.
    Close();
    FDataReader = nullptr;
    // The name is reserved at once, so a later item gets a number even when this item never fails
    // a row and no file is made.
    FFileName = UnusedName(proposedFileName);
    FUsedNames.insert(Key(FFileName));
    FHasHeader = hasHeader;
    FColumnNames = columnNames;
    FWritten = false;
    FCreated = false;
    FLost = 0;
    FLostReported = 0;
    // Clearing it lets this item try to create its file, even if the previous item could not.
    FCreateError.clear();
}

void TBadFileCreator::Prepare(TDataReader& reader, const QString& destName)
{
    QStringList columnNames;
    for (int i = 0; i < reader.ColumnCount(); ++i)
        columnNames << reader.ColumnName(i);
    QString fileName = reader.BadFileName();
    const QFileInfo proposed(fileName);
    // "_bad.csv" alone would be shared, and replaced, by every query session.
    if (proposed.fileName().startsWith(u'_') && !destName.trimmed().isEmpty())
        fileName = proposed.dir().filePath(destName.trimmed().toLower() + proposed.fileName());
    Prepare(fileName, reader.HasHeader(), columnNames);
    // Set after the other Prepare, which clears FDataReader.
    FDataReader = &reader;
}

void TBadFileCreator::WriteCurrentRecord(const QString& reason)
{
    // Without a reader no row can be read, so nothing is written, though the file is still
    // created.
    if (!FDataReader) {
        EnsureCreated();
        Log().Debug(QStringLiteral("Write bad file error: no reader is prepared"));
        return;
    }
    QStringList values;
    QString why = reason;
    for (int i = 0; i < ColumnCount(); ++i) {
        try {
            values << FDataReader->Value(i);
        } catch (const std::exception& error) {
            // The row is kept all the same: its other values and why this one is missing.
            values << QString();
            // The application's own exception gives its message, and any other exception its
            // what() text, e.g. "too long; column Price cannot be read: ...".
            const auto* own = dynamic_cast<const TException*>(&error);
            why += QStringLiteral("; column %1 cannot be read: ").arg(FColumnNames.value(i))
                + (own ? own->Message() : QString::fromUtf8(error.what()));
        }
    }
    WriteRecord(values, why);
}

QString TBadFileCreator::ReplacePlaceholders(const QString& fileName)
{
    // The placeholders take the time at which the file is opened.
    return ExpandDatePlaceholders(fileName, QDateTime::currentDateTime());
}

QString TBadFileCreator::FallbackFolder()
{
    return QDir(TAppFolders::DocumentsFolder()).filePath(QStringLiteral("Ferroquill"));
}

QByteArray TBadFileCreator::CsvLine(const QStringList& values)
{
    QByteArray line;
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += ',';
        // Example: values a"b, NULL and an empty text give "a""b",,"" — isNull, not isEmpty, tells
        // NULL from empty.
        if (values[i].isNull())
            continue; // NULL: nothing between the commas
        line += '"';
        line += QString(values[i]).replace(u'"', QStringLiteral("\"\"")).toUtf8();
        line += '"';
    }
    return line;
}

void TBadFileCreator::KeepEarlierFile(const QString& path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString stem = info.fileName().left(info.fileName().size() - suffix.size());
    // The stamp is the earlier file's own modification time, so the earlier run is named by when
    // it wrote.
    const QString stamp = info.lastModified().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString kept = info.dir().filePath(stem + u'_' + stamp + suffix);
    // Equal stamps get a number: <stem>_<stamp>_2, then _3.
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = info.dir().filePath(QStringLiteral("%1_%2_%3%4").arg(stem, stamp).arg(n).arg(suffix));
    // A failed rename throws before Create opens the path with Truncate, so the earlier rows are
    // never overwritten.
    if (!QFile::rename(path, kept))
        throw TException(QStringLiteral("Cannot rename %1 to %2").arg(path, kept));
    // Only the stamped files of this name: the stamp sorts by time.
    const QRegularExpression stamped(QStringLiteral("^") + QRegularExpression::escape(stem)
        + QStringLiteral("_\\d{8}-\\d{6}(_\\d+)?") + QRegularExpression::escape(suffix) + u'$');
    QStringList earlier;
    for (const QString& name : info.dir().entryList(QDir::Files, QDir::Name)) {
        if (stamped.match(name).hasMatch())
            earlier << name;
    }
    // Names come sorted and share one stem, so the fixed-width stamp puts the oldest first; only
    // the newest kKeptEarlierFiles stay.
    while (earlier.size() > kKeptEarlierFiles)
        QFile::remove(info.dir().filePath(earlier.takeFirst()));
}

void TBadFileCreator::EnsureCreated()
{
    if (FOpened)
        return;
    // Not open means no row is stored in a file yet.
    FWritten = false;
    if (!FCreateError.isEmpty())
        return; // tried once for this item, and said why
    try {
        Create();
    } catch (const TException& error) {
        FCreateError = error.Message();
        Log().Error(QStringLiteral("The bad-record file cannot be created: %1. The rows that fail are lost; give a "
                                   "logfile= in a folder you may write to (the file goes beside it).")
                        .arg(FCreateError));
    }
}

QString TBadFileCreator::FallbackPath(const QString& fileName) const
{
    // A copy, so the documents folder is added last without changing the shared list, and only
    // when the home folder is usable.
    QStringList folders = FallbackFolders();
    if (TAppFolders::HomeUsable())
        folders << FallbackFolder();
    for (const QString& folder : std::as_const(folders)) {
        if (folder.isEmpty())
            continue;
        // Numbered like any other name, so a fallback file never takes an earlier item's file.
        const QString path = UnusedName(QDir(folder).filePath(fileName));
        if (CanWrite(path))
            return path;
    }
    return {};
}

void TBadFileCreator::Create()
{
    QString path = ReplacePlaceholders(FFileName);
    // Without a usable home the documents folder would be made under "/" (or refused): the file
    // goes where the run's other files are instead, keeping its name.
    const bool inUnusableHome = !TAppFolders::HomeUsable()
        && QFileInfo(path).absoluteFilePath().startsWith(QDir(TAppFolders::DocumentsFolder()).absolutePath() + u'/');
    if (inUnusableHome || !CanWrite(path)) {
        const QString fallback = FallbackPath(QFileInfo(path).fileName());
        if (fallback.isEmpty())
            throw TException(QStringLiteral("no folder can hold %1 (not %2, nor the folder of the log or of the "
                                            "target)")
                                 .arg(QFileInfo(path).fileName(), QFileInfo(path).absolutePath()));
        path = fallback;
    }
    // The existing file is moved aside before the open, which truncates.
    if (QFileInfo::exists(path))
        KeepEarlierFile(path);
    auto file = std::make_unique<QFile>(path);
    // The rows it holds are the user's data: readable by the owner only.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate, TOwnerOnlyFile::Permissions()))
        throw TException(QStringLiteral("Cannot create %1: %2").arg(path, file->errorString()));
    QByteArray start = kBom;
    if (FHasHeader)
        start += CsvLine(FColumnNames + QStringList {kReasonColumn}) + kLineEnd;
    // A short write of the mark or header fails creation; the local file object is then dropped
    // and FOpened stays false.
    if (file->write(start) != start.size())
        throw TException(QStringLiteral("Cannot write %1: %2").arg(path, file->errorString()));
    FFile = std::move(file);
    // The real path can differ from FFileName by placeholders or a fallback folder; it is reserved
    // too and is what Finish may delete.
    FFileName = QFileInfo(path).absoluteFilePath();
    FUsedNames.insert(Key(FFileName));
    FOpened = true;
    FCreated = true;
    Log().Info(QStringLiteral("Bad-record file: ") + FFileName);
}

bool TBadFileCreator::WriteRecord(const QStringList& rawValues, const QString& reason)
{
    EnsureCreated();
    if (!FOpened) {
        // Finish reports this count.
        ++FLost;
        return false;
    }
    const qint64 start = FFile->pos();
    // A null reason becomes an empty text, so the reason column is written as "" and never as
    // NULL.
    const QByteArray line = CsvLine(rawValues + QStringList {reason.isNull() ? QStringLiteral("") : reason}) + kLineEnd;
    // Each row is flushed, so a full disk fails at this row.
    if (FFile->write(line) == line.size() && FFile->flush()) {
        FWritten = true;
        return true;
    }
    // A full disk: the part of the row that was written goes, so the file ends with a whole row.
    const QString why = FFile->errorString();
    // The error is cleared, then the partial row is cut off and the position moved back to where
    // the row began.
    FFile->unsetError();
    FFile->resize(start);
    FFile->seek(start);
    // Logged only for the item's first lost row; Finish reports the total.
    if (FLost++ == 0)
        Log().Error(QStringLiteral("The bad-record file %1 cannot be written: %2. The rows that fail from now on are "
                                   "lost; free space on its disk and run the item again.")
                        .arg(FFileName, why));
    return false;
}

void TBadFileCreator::Close()
{
    if (!FOpened)
        return;
    FFile->close();
    // On a close error the file stays marked open, so Finish does not delete it.
    if (FFile->error() != QFileDevice::NoError) {
        Log().Debug(QStringLiteral("Close bad file error: ") + FFile->errorString());
        return;
    }
    FFile.reset();
    FOpened = false;
}

void TBadFileCreator::Finish()
{
    // FLostReported keeps a second Finish without new losses from logging again.
    if (FLost > FLostReported)
        Log().Error(QStringLiteral("%1 rows that failed could not be stored in the bad-record file %2 and are lost.")
                        .arg(FLost)
                        .arg(FFileName));
    FLostReported = FLost;
    Close();
    // Only a file this item created and left empty goes; an earlier run's file stays.
    if (FCreated && !FWritten && !FOpened)
        QFile::remove(FFileName);
    // Cleared so a later Finish cannot delete the file.
    FCreated = false;
}
