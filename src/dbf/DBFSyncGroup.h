#pragma once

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
class TDBFSyncGroup {
public:
    // Before the files of the table change: its existing files (table, memo, index) keep their
    // old contents under a second name until the commit. coveredFiles names the other files whose
    // syncs the group takes over (the copies renamed over the table's files, temporary files).
    // Fails naming the file when a name cannot be made; then nothing was changed and the caller
    // goes the way of single syncs.
    static void TakeRollbackPoint(const QString& tableFile, const QStringList& files, const QStringList& coveredFiles);
    // Whether a sync of the file (or of the folder, for its name) is the group's.
    static bool Covers(const QString& fileName);
    // Tables in the group, and whether it should be committed now (many tables, or the oldest
    // waiting long).
    static int Size();
    static bool Due();
    static bool Holds(const QString& tableFile);
    // Waits for every file of the group, then ends the rollback of each table. Fails naming the
    // file that could not be written to the disk; the tables stay covered by their markers then
    // (the next open finds the old ones).
    static void Commit();

    // Before a table file is opened: a marker left by a crash puts the old files back, or, when
    // the crash came while the commit dropped the second names, drops the rest of them.
    // Returns whether a marker was found.
    static bool RollBackInterrupted(const QString& tableFile);

    static QString MarkerOf(const QString& tableFile) { return tableFile + QStringLiteral(".fqundo"); }
    static QString OldNameOf(const QString& file) { return file + QStringLiteral(".fqold"); }

    // Tables a group holds at most, and the longest a table waits in it, before a commit.
    static constexpr int kMaxTables = 64;
    static constexpr std::chrono::milliseconds kMaxWait {2000};

private:
    // Commit, its failure logged.
    static void CommitWaiting();
    struct TEntry {
        QString Table;
        QString Folder;
        QStringList Files; // with a second name
        std::vector<QString> Covered; // case-folded file names
    };
    static std::vector<TEntry>& Entries();
    static std::unordered_set<QString>& CoveredNames();
    static void DropEntry(const TEntry& entry);
};
