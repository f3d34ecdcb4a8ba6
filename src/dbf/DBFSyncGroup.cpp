#include "dbf/DBFSyncGroup.h"

#include "log/Log.h"
#include "platform/Exception.h"
#include "platform/FileHandle.h"
#include "platform/SystemError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

namespace {

std::mutex gMutex;
std::chrono::steady_clock::time_point gOldest;

QString KeyOf(const QString& fileName)
{
    return QFileInfo(fileName).absoluteFilePath().toCaseFolded();
}

// Removes a name the group made; one it cannot remove is logged and left (it names nothing a
// reader of the table uses).
void RemoveQuietly(const QString& fileName)
{
    if (const int error = TFileHandle::Remove(fileName); error != 0)
        TLog::GlobalLogger().Error(
            QStringLiteral("Cannot delete file \"%1\", error \"%2\"").arg(fileName, SystemError(error)));
}

// fdatasync of every file side by side: the waits of one group overlap instead of adding up.
// Returns the first failure as a message (empty: all on the disk).
QString SyncAll(const std::vector<QString>& files)
{
    std::atomic<std::size_t> next {0};
    std::mutex failureMutex;
    QString failure;
    const auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            const int error = TFileHandle::SyncFileData(files[i]);
            if (error != 0 && error != ENOENT) {
                const std::lock_guard lock(failureMutex);
                if (failure.isEmpty())
                    failure = QStringLiteral("Cannot write file \"%1\" to the disk: %2").arg(files[i], SystemError(error));
            }
        }
    };
    const std::size_t threads = std::min<std::size_t>(8, files.size());
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (std::thread& thread : pool)
        thread.join();
    return failure;
}

} // namespace

std::vector<TDBFSyncGroup::TEntry>& TDBFSyncGroup::Entries()
{
    static std::vector<TEntry> entries;
    return entries;
}

std::unordered_set<QString>& TDBFSyncGroup::CoveredNames()
{
    static std::unordered_set<QString> names;
    return names;
}

void TDBFSyncGroup::TakeRollbackPoint(const QString& tableFile, const QStringList& files, const QStringList& coveredFiles)
{
    const std::lock_guard lock(gMutex);
    TEntry entry;
    entry.Table = QFileInfo(tableFile).absoluteFilePath();
    entry.Folder = QFileInfo(tableFile).absolutePath();
    QStringList linked;
    const auto undo = [&linked] {
        for (const QString& file : linked)
            RemoveQuietly(OldNameOf(file));
    };
    for (const QString& file : files) {
        if (!TFileHandle::IsRegularFile(file))
            continue;
        const QString old = OldNameOf(file);
        // A second name left by a crash during an earlier commit holds nothing that counts.
        TFileHandle::Remove(old);
        if (const int error = TFileHandle::Link(file, old); error != 0) {
            undo();
            throw TException(QStringLiteral("Cannot make a second name \"%1\" for file \"%2\": %3")
                                 .arg(old, file, SystemError(error)));
        }
        linked.append(file);
    }
    // The marker after the second names: where it is, they are all there.
    const QString marker = MarkerOf(tableFile);
    int error = 0;
    TFileHandle created = TFileHandle::Open(marker, true, error);
    if (!created.Valid()) {
        undo();
        throw TException(QStringLiteral("Cannot create file \"%1\": %2").arg(marker, SystemError(error)));
    }
    created.Close();
    TFileHandle::SyncFolder(entry.Folder);
    entry.Files = linked;
    for (const QString& file : files + coveredFiles + QStringList {marker}) {
        const QString key = KeyOf(file);
        entry.Covered.push_back(key);
        CoveredNames().insert(key);
    }
    const bool first = Entries().empty();
    if (first)
        gOldest = std::chrono::steady_clock::now();
    Entries().push_back(std::move(entry));
    // Where an event loop runs (the window), a group that no later table fills is committed once
    // its first table has waited long enough; a command-line run commits at its end anyway.
    if (first && QCoreApplication::instance())
        QTimer::singleShot(kMaxWait, QCoreApplication::instance(), &TDBFSyncGroup::CommitWaiting);
}

void TDBFSyncGroup::CommitWaiting()
{
    try {
        Commit();
    } catch (const TException& error) {
        TLog::GlobalLogger().Error(error.Message());
    }
}

bool TDBFSyncGroup::Covers(const QString& fileName)
{
    const std::lock_guard lock(gMutex);
    return !CoveredNames().empty() && CoveredNames().count(KeyOf(fileName)) > 0;
}

int TDBFSyncGroup::Size()
{
    const std::lock_guard lock(gMutex);
    return int(Entries().size());
}

bool TDBFSyncGroup::Due()
{
    const std::lock_guard lock(gMutex);
    return !Entries().empty()
        && (int(Entries().size()) >= kMaxTables || std::chrono::steady_clock::now() - gOldest >= kMaxWait);
}

bool TDBFSyncGroup::Holds(const QString& tableFile)
{
    const std::lock_guard lock(gMutex);
    const QString table = QFileInfo(tableFile).absoluteFilePath();
    return std::any_of(Entries().begin(), Entries().end(),
        [&table](const TEntry& entry) { return entry.Table.compare(table, Qt::CaseInsensitive) == 0; });
}

void TDBFSyncGroup::DropEntry(const TEntry& entry)
{
    for (const QString& key : entry.Covered)
        CoveredNames().erase(key);
}

void TDBFSyncGroup::Commit()
{
    const std::lock_guard lock(gMutex);
    std::vector<TEntry>& entries = Entries();
    if (entries.empty())
        return;
    std::vector<QString> files;
    std::set<QString> folders;
    for (const TEntry& entry : entries) {
        for (const QString& file : entry.Files)
            files.push_back(file);
        folders.insert(entry.Folder);
    }
    if (const QString failure = SyncAll(files); !failure.isEmpty()) {
        // The markers stay: a crash from here on finds the old tables.
        for (const TEntry& entry : entries)
            DropEntry(entry);
        entries.clear();
        throw TException(failure);
    }
    for (const QString& folder : folders)
        TFileHandle::SyncFolder(folder);
    // The new files are on the disk under their names: the markers go first, on the disk before
    // any second name goes, so that a marker always finds all of its table's old files.
    for (const TEntry& entry : entries)
        RemoveQuietly(MarkerOf(entry.Table));
    for (const QString& folder : folders)
        TFileHandle::SyncFolder(folder);
    for (const TEntry& entry : entries) {
        // The table file's second name last: while it is there, the next open looks for the rest.
        for (auto file = entry.Files.rbegin(); file != entry.Files.rend(); ++file)
            RemoveQuietly(OldNameOf(*file));
        DropEntry(entry);
    }
    entries.clear();
}

bool TDBFSyncGroup::RollBackInterrupted(const QString& tableFile)
{
    const QString marker = MarkerOf(tableFile);
    const bool interrupted = TFileHandle::IsRegularFile(marker);
    // Without a marker, second names are left only by a crash while a commit dropped them: the
    // table file's goes last, so it tells (one look per open).
    if ((!interrupted && !TFileHandle::IsRegularFile(OldNameOf(tableFile))) || Holds(tableFile))
        return false; // nothing left, or this run's own group
    const QFileInfo table(tableFile);
    const QString stem = table.completeBaseName();
    const QString suffix = OldNameOf(QString());
    QDir folder = table.absoluteDir();
    if (interrupted)
        TLog::GlobalLogger().Info(QStringLiteral("Putting back the old files of %1 (a run was interrupted)").arg(tableFile));
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden)) {
        if (!name.endsWith(suffix)
            || QFileInfo(name.chopped(suffix.size())).completeBaseName().compare(stem, Qt::CaseInsensitive) != 0)
            continue;
        const QString old = folder.filePath(name);
        const QString file = old.chopped(suffix.size());
        if (interrupted) {
            if (const int error = TFileHandle::Rename(old, file); error != 0)
                throw TException(
                    QStringLiteral("Cannot rename file \"%1\" to \"%2\": %3").arg(old, file, SystemError(error)));
        }
        // Both names of one file (the crash came before the swap): the rename left both.
        RemoveQuietly(old);
    }
    if (!interrupted)
        return false;
    TFileHandle::SyncFolder(folder.absolutePath());
    RemoveQuietly(marker);
    return true;
}
