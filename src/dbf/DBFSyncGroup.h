#pragma once

#include "platform/FileHandle.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <unordered_set>
#include <vector>

// The disk waits of many table swaps in a run, done together. A table joins the group before
// its files change (TakeRollbackPoint): each of them gets a second name (<file>.fqold, a hard
// link to the old contents, which are on the disk already) and an empty marker <table>.fqundo
// says that they count; one folder sync puts these names on the disk. From then on the swap,
// the rebuilt index and the table's own writes do not wait for the disk: the syncs that would
// wait for a file of the table are left to the group. Commit waits for every file of the
// group at once (their fdatasync side by side, one sync per folder) and only then drops the
// markers and the second names.
//
// A crash (kill -9, power loss) before a table's marker is gone leaves the marker: the next open
// of the table puts the old files back under their names (RollBackInterrupted), so the table is
// the old one, or, after the commit, the new one, never a mix.
//
// A table made in the run joins before its first file exists (TakeCreationPoint): its marker
// <table>.fqnew, on the disk first (one folder sync), says that the table counts only once the
// commit is through. The creation's own syncs (the empty index, the folder) and those of its
// Replace are the group's; a crash before the commit leaves the marker, and the next look at the
// table or its folder removes the table's files (RemoveUnfinished): the table is absent, or new
// and whole. While a process holds the table the marker stays locked (flock), so that another
// process in the folder (items side by side) leaves a table being made alone instead of taking it
// for one a crash left.
class TDBFSyncGroup {
public:
    // Before the files of the table change: its existing files (table, memo, index) keep their
    // old contents under a second name until the commit. coveredFiles names the other files whose
    // syncs the group takes over (the copies renamed over the table's files, temporary files).
    // Fails naming the file when a name cannot be made; then nothing was changed and the caller
    // goes the way of single syncs.
    static void TakeRollbackPoint(const QString& tableFile, const QStringList& files, const QStringList& coveredFiles);
    // Before the first file of a new table is made: its marker, on the disk before any of them.
    // files names the table's files (table, memo, index), synced at the commit; coveredFiles as
    // above. Fails naming the file when the marker cannot be made or locked; then nothing was
    // changed and the caller goes the way of single syncs.
    static void TakeCreationPoint(const QString& tableFile, const QStringList& files, const QStringList& coveredFiles);
    // A table the group holds as made in this run takes the syncs of coveredFiles too (a Replace's
    // copies): still removed whole after a crash before the commit, and no longer settled (below)
    // until Settle. False when the group does not hold the table as new.
    static bool JoinCreated(const QString& tableFile, const QStringList& coveredFiles);
    // A table the group holds as made in this run whose Replace writes its rows into the table
    // itself: no commit takes it until Settle, so that its marker stays and a crash until then
    // removes it whole, the rows written so far with it. False when the group does not hold the
    // table as new.
    static bool FillCreated(const QString& tableFile);
    // Whether the group holds the table as made in this run.
    static bool HoldsCreated(const QString& tableFile);
    // A creation that failed: its files are gone; the removals reach the disk, then the marker goes.
    static void DropCreated(const QString& tableFile);
    // The table's Replace is over (swapped in, index rebuilt, or given up). Only settled tables go
    // with a commit of the window's timer, which runs beside the run: one that came between a swap
    // and its index, or while a new table's copy is being filled, would end a rollback too early.
    // A new table is settled when it is made (a table made by a statement of its own is done with
    // it), a Replace's table from the time it joins; the run's own commits (Commit) take them all.
    static void Settle(const QString& tableFile);
    // Whether a sync of the file (or of the folder, for its name) is the group's.
    static bool Covers(const QString& fileName);
    // Tables in the group, and whether it should be committed now (many tables, or the oldest
    // waiting long).
    static int Size();
    static bool Due();
    static bool Holds(const QString& tableFile);
    // Waits for every file of the group, then ends the rollback of each table (but of those being
    // filled, see FillCreated). Fails naming the file that could not be written to the disk; the
    // tables stay covered by their markers then (the next open finds the old ones).
    static void Commit();

    // Before a table file is opened: a marker left by a crash puts the old files back, or, when
    // the crash came while the commit dropped the second names, drops the rest of them.
    // Returns whether a marker was found.
    static bool RollBackInterrupted(const QString& tableFile);
    // A new table's marker without a process that holds it (a crash before the commit): the
    // table's files (table, memo, index, code page, copies, second names, temporary files) go,
    // then the marker. Busy: another process is making the table now; leave it alone.
    enum class TUnfinished { None, Removed, Busy };
    static TUnfinished RemoveUnfinished(const QString& tableFile);

    static QString MarkerOf(const QString& tableFile) { return tableFile + QStringLiteral(".fqundo"); }
    static QString OldNameOf(const QString& file) { return file + QStringLiteral(".fqold"); }
    static QString NewMarkerOf(const QString& tableFile) { return tableFile + QStringLiteral(".fqnew"); }
    // A Replace's copy of a table and its memo: <name>__fqnew.dbf.
    static inline const QString kCopySuffix = QStringLiteral("__fqnew");

    // Tables a group holds at most, and the longest a table waits in it, before a commit.
    static constexpr int kMaxTables = 64;
    static constexpr std::chrono::milliseconds kMaxWait {2000};

private:
    // The timer's commit of the settled tables, its failure logged.
    static void CommitWaiting();
    struct TEntry {
        QString Table;
        QString Key; // Table case-folded: tables are looked up often, in groups of many
        QString Folder;
        QStringList Files; // with a second name, or (a new table) its files
        std::vector<QString> Covered; // case-folded file names
        bool New = false; // made in this run: its marker is NewMarkerOf
        bool Settled = false; // see Settle
        bool Filling = false; // see FillCreated
        TFileHandle Marker; // a new table's marker, locked while the group holds it
    };
    static std::vector<TEntry>& Entries();
    static std::unordered_set<QString>& CoveredNames();
    static void DropEntry(const TEntry& entry);
    static void AddEntry(TEntry entry, const QStringList& covered);
    // The files whose syncs become the entry's.
    static void Cover(TEntry& entry, const QStringList& files);
    // The entry of the table (only a new table's with newOnly), or the end; the caller holds the lock.
    static std::vector<TEntry>::iterator Find(const QString& tableFile, bool newOnly = false);
    static void CommitEntries(bool settledOnly);
    static void ArmTimer();
};
