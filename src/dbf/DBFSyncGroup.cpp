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
#include <array>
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

bool gTimerArmed = false;

// Whether a file of the folder belongs to the table named stem: its table, memo, index or code
// page file, a Replace's copy of them, or one of these with the suffix of a second name, a swap's
// marker or a temporary file.
bool IsFileOfTable(const QString& name, const QString& stem)
{
    static const std::array<QString, 5> kSuffixes {QStringLiteral(".fqold"), QStringLiteral(".fqundo"),
        QStringLiteral(".tmp"), QStringLiteral(".packing"), QStringLiteral(".pack")};
    static const std::array<QString, 7> kExtensions {QStringLiteral("dbf"), QStringLiteral("fpt"),
        QStringLiteral("dbt"), QStringLiteral("smt"), QStringLiteral("cdx"), QStringLiteral("mdx"),
        QStringLiteral("cpg")};
    QString folded = name.toCaseFolded();
    for (const QString& suffix : kSuffixes) {
        if (folded.endsWith(suffix)) {
            folded.chop(suffix.size());
            break;
        }
    }
    const QString own = stem.toCaseFolded() + u'.';
    const QString copy = stem.toCaseFolded() + TDBFSyncGroup::kCopySuffix.toCaseFolded() + u'.';
    QStringView extension;
    if (folded.startsWith(own))
        extension = QStringView(folded).mid(own.size());
    else if (folded.startsWith(copy))
        extension = QStringView(folded).mid(copy.size());
    else
        return false;
    return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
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
    entry.Key = entry.Table.toCaseFolded();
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
    AddEntry(std::move(entry), files + coveredFiles + QStringList {marker});
}

void TDBFSyncGroup::TakeCreationPoint(
    const QString& tableFile, const QStringList& files, const QStringList& coveredFiles)
{
    const std::lock_guard lock(gMutex);
    TEntry entry;
    entry.Table = QFileInfo(tableFile).absoluteFilePath();
    entry.Key = entry.Table.toCaseFolded();
    entry.Folder = QFileInfo(tableFile).absolutePath();
    entry.New = true;
    entry.Settled = true;
    entry.Files = files;
    const QString marker = NewMarkerOf(tableFile);
    // A marker a crash left (its table is gone) is taken over. Another process that finds the
    // marker unlocked for a moment and removes it as left over is told by the name: then again.
    for (int attempt = 0;; ++attempt) {
        int error = 0;
        entry.Marker = TFileHandle::Open(marker, true, error);
        if (!entry.Marker.Valid())
            throw TException(QStringLiteral("Cannot create file \"%1\": %2").arg(marker, SystemError(error)));
        const TFileHandle::TLock taken = entry.Marker.TryLockWhole(error);
        if (taken == TFileHandle::TLock::Failed) {
            // Without locks the table syncs on its own: no marker may outlive this call.
            entry.Marker.Close();
            RemoveQuietly(marker);
            throw TException(QStringLiteral("Cannot lock file \"%1\": %2").arg(marker, SystemError(error)));
        }
        if (taken == TFileHandle::TLock::Busy)
            throw TException(QStringLiteral("Cannot lock file \"%1\": another process holds it").arg(marker));
        if (entry.Marker.IsNamed(marker))
            break;
        if (attempt == 2)
            throw TException(QStringLiteral("Cannot create file \"%1\": another process removes it").arg(marker));
    }
    // On the disk before any file of the table: a crash from here on finds the marker.
    TFileHandle::SyncFolder(entry.Folder);
    AddEntry(std::move(entry), files + coveredFiles + QStringList {marker});
}

void TDBFSyncGroup::Cover(TEntry& entry, const QStringList& files)
{
    for (const QString& file : files) {
        const QString key = KeyOf(file);
        entry.Covered.push_back(key);
        CoveredNames().insert(key);
    }
}

std::vector<TDBFSyncGroup::TEntry>::iterator TDBFSyncGroup::Find(const QString& tableFile, bool newOnly)
{
    const QString key = KeyOf(tableFile);
    return std::find_if(Entries().begin(), Entries().end(), [&key, newOnly](const TEntry& entry) {
        return (!newOnly || entry.New) && entry.Key == key;
    });
}

void TDBFSyncGroup::AddEntry(TEntry entry, const QStringList& covered)
{
    Cover(entry, covered);
    if (Entries().empty())
        gOldest = std::chrono::steady_clock::now();
    Entries().push_back(std::move(entry));
    ArmTimer();
}

void TDBFSyncGroup::ArmTimer()
{
    // Where an event loop runs (the window), a group that no later table fills is committed once
    // its first table has waited long enough; a command-line run commits at its end anyway.
    if (gTimerArmed || !QCoreApplication::instance())
        return;
    gTimerArmed = true;
    QTimer::singleShot(kMaxWait, QCoreApplication::instance(), &TDBFSyncGroup::CommitWaiting);
}

bool TDBFSyncGroup::JoinCreated(const QString& tableFile, const QStringList& coveredFiles)
{
    const std::lock_guard lock(gMutex);
    const auto found = Find(tableFile, true);
    if (found == Entries().end())
        return false;
    Cover(*found, coveredFiles);
    found->Settled = false;
    return true;
}

bool TDBFSyncGroup::FillCreated(const QString& tableFile)
{
    const std::lock_guard lock(gMutex);
    const auto found = Find(tableFile, true);
    if (found == Entries().end())
        return false;
    found->Settled = false;
    found->Filling = true;
    return true;
}

bool TDBFSyncGroup::HoldsCreated(const QString& tableFile)
{
    const std::lock_guard lock(gMutex);
    return Find(tableFile, true) != Entries().end();
}

void TDBFSyncGroup::DropCreated(const QString& tableFile)
{
    const std::lock_guard lock(gMutex);
    const auto found = Find(tableFile, true);
    if (found == Entries().end())
        return;
    TFileHandle::SyncFolder(found->Folder);
    RemoveQuietly(NewMarkerOf(found->Table));
    DropEntry(*found);
    Entries().erase(found);
}

void TDBFSyncGroup::Settle(const QString& tableFile)
{
    const std::lock_guard lock(gMutex);
    // A table is in the group once at most: a second Replace of it commits the first.
    if (const auto found = Find(tableFile); found != Entries().end()) {
        found->Settled = true;
        found->Filling = false;
    }
}

void TDBFSyncGroup::CommitWaiting()
{
    try {
        CommitEntries(true);
    } catch (const TException& error) {
        TLog::GlobalLogger().Error(error.Message());
    }
    // Tables still being written wait for the next round.
    const std::lock_guard lock(gMutex);
    gTimerArmed = false;
    if (!Entries().empty()) {
        gOldest = std::chrono::steady_clock::now();
        ArmTimer();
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
    return !Entries().empty() && Find(tableFile) != Entries().end();
}

void TDBFSyncGroup::DropEntry(const TEntry& entry)
{
    for (const QString& key : entry.Covered)
        CoveredNames().erase(key);
}

void TDBFSyncGroup::Commit()
{
    CommitEntries(false);
}

void TDBFSyncGroup::CommitEntries(bool settledOnly)
{
    const std::lock_guard lock(gMutex);
    std::vector<TEntry> entries;
    std::vector<TEntry> kept;
    for (TEntry& entry : Entries())
        (entry.Filling || (settledOnly && !entry.Settled) ? kept : entries).push_back(std::move(entry));
    Entries() = std::move(kept);
    // A table left for later waits anew: the group is not due again at once on its account.
    if (!Entries().empty())
        gOldest = std::chrono::steady_clock::now();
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
        // The markers stay: a crash from here on finds the old tables (or no new ones).
        for (const TEntry& entry : entries)
            DropEntry(entry);
        throw TException(failure);
    }
    for (const QString& folder : folders)
        TFileHandle::SyncFolder(folder);
    // The new files are on the disk under their names: the markers go first, on the disk before
    // any second name goes, so that a marker always finds all of its table's old files.
    for (const TEntry& entry : entries)
        RemoveQuietly(entry.New ? NewMarkerOf(entry.Table) : MarkerOf(entry.Table));
    for (const QString& folder : folders)
        TFileHandle::SyncFolder(folder);
    for (const TEntry& entry : entries) {
        // The table file's second name last: while it is there, the next open looks for the rest.
        if (!entry.New) {
            for (auto file = entry.Files.rbegin(); file != entry.Files.rend(); ++file)
                RemoveQuietly(OldNameOf(*file));
        }
        DropEntry(entry);
    }
}

bool TDBFSyncGroup::RollBackInterrupted(const QString& tableFile)
{
    // This run's own table: its marker and second names are the group's (asked first, it spares
    // the looks for them at every open of a table the run makes or replaces).
    if (Holds(tableFile))
        return false;
    if (RemoveUnfinished(tableFile) == TUnfinished::Removed)
        return true;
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

TDBFSyncGroup::TUnfinished TDBFSyncGroup::RemoveUnfinished(const QString& tableFile)
{
    const QString marker = NewMarkerOf(tableFile);
    if (!TFileHandle::IsRegularFile(marker) || Holds(tableFile))
        return TUnfinished::None; // none, or this run's own table
    int error = 0;
    const TFileHandle handle = TFileHandle::Open(marker, false, error);
    if (!handle.Valid())
        return TUnfinished::None; // committed meanwhile
    // Held: a live process is making the table. Locks the folder's file system does not keep
    // cannot have been taken by its maker either: then the marker was left by a crash.
    if (handle.TryLockWhole(error) == TFileHandle::TLock::Busy)
        return TUnfinished::Busy;
    if (!handle.IsNamed(marker))
        return TUnfinished::None; // its maker committed it before it let go
    const QFileInfo table(tableFile);
    const QDir folder = table.absoluteDir();
    TLog::GlobalLogger().Info(
        QStringLiteral("Removing the unfinished new table %1 (the run that made it was interrupted)").arg(tableFile));
    // Everything else before the marker, on the disk before it goes: a crash while the files go
    // leaves the marker to finish the work.
    const QString markerName = QFileInfo(marker).fileName();
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.compare(markerName, Qt::CaseInsensitive) == 0 || !IsFileOfTable(name, table.completeBaseName()))
            continue;
        if (const int removeError = TFileHandle::Remove(folder.filePath(name)); removeError != 0)
            throw TException(QStringLiteral("Cannot delete file \"%1\" of the new table %2, which an interrupted run "
                                            "left unfinished: %3. Delete the table's files and %4 by hand.")
                                 .arg(folder.filePath(name), tableFile, SystemError(removeError), marker));
    }
    TFileHandle::SyncFolder(folder.absolutePath());
    RemoveQuietly(marker);
    return TUnfinished::Removed;
}
