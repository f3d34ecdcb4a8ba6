#pragma once

#include "dbf/DBFPack.h"
#include "dbf/DBFSyncGroup.h"
#include "dbf/DBFTypes.h"
#include "dbf/DBFVerifier.h"
#include "dbfstore/DBFData.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QDir;
class TDBOptions;
class TDBProviderCursor;

// The settings every table of a folder is opened with (the connection's provider options).
struct TDBFStoreSettings {
    TDBFFormat Format = dfAuto;
    TDBFCodePage CodePage = dpDefault;
    TDBFConnectMode ConnectMode = cmShared;
    TDBFIndexKind IndexOnReading = ikNative;
    bool UseUnicode = false;
    // Reading a source folder: records marked deleted are read as well (scans only).
    bool IncludeDeleted = false;
    // Reading a table whose memo file is missing gives NULL memos instead of failing.
    bool WithoutMemos = false;
    // The folder is read as the source of another kind: a blank character field (one without a
    // null flag) reads as an empty text, not NULL, and a table with torn or missing records or
    // memo references past its memo file is refused before its first row.
    bool ReadAsSource = false;
};

// The folder as a database: its registered tables (one per ".dbf" file), the connection's
// transaction over their undo logs, and the metadata lists.
class TDBFDatabase {
public:
    TDBFDatabase(const QString& path, const TDBFStoreSettings& settings);
    ~TDBFDatabase();
    TDBFDatabase(const TDBFDatabase&) = delete;
    TDBFDatabase& operator=(const TDBFDatabase&) = delete;

    const QString& Path() const { return FPath; }
    const TDBFStoreSettings& Settings() const { return FSettings; }

    // Checks the folder ("\"%s\" is not a valid path") and registers every ".dbf" file in it.
    void Open();

    const std::vector<std::unique_ptr<TDBFData>>& DataSets() const { return FDataSets; }
    // The registered table of the name (quotes removed, without regard to case), or nullptr.
    TDBFData* FindTable(const QString& name) const;
    // Registers the file (name with extension) the store wrote in the format; a table of the same name
    // is replaced.
    TDBFData& RegisterTable(const QString& fileName, TDBFFormat format);
    // Closes and forgets the table; the query layer is told first.
    void UnregisterTable(TDBFData& data);
    void SetBeforeUnregister(std::function<void(TDBFData&)> handler) { FBeforeUnregister = std::move(handler); }

    bool InTransaction() const { return FInTransaction; }
    void StartTransaction();
    void Commit();
    void Rollback();
    // A write of the transaction failed on one of the tables, which went back to its last commit.
    bool TransactionFailed() const;

    // Replace without emptying the table first: BeginReplace makes an empty copy beside it
    // (<name>__fqnew, with its memo file) that the table's name reads and writes from then on;
    // CommitReplace puts the copy in place of the old pair (crash-safe, see TDBFPack::SwapIn),
    // AbortReplace removes it and the old table is there again as it was. Copies a crash left
    // behind are removed when the folder is opened.
    // A table this process made in this run and has not written yet takes the rows itself: the
    // run's sync group removes it whole after a crash until the Replace ends (FillCreated), and
    // AbortReplace puts back its files as they were made. Its index is built at the end as the
    // copy's would be.
    void BeginReplace(const QString& name);
    void CommitReplace(const QString& name);
    // The swaps whose disk waits are still gathered (see CommitReplace) reach the disk now; done
    // when the database closes at the latest. Fails naming a file that could not be written.
    static void CommitSyncGroup();
    // This process shares its folders with other processes of one run, and the process that
    // started them cleared what crashes left before: an open here leaves alone the copies it
    // finds, which may be another process's Replace under way.
    static void SetFoldersShared(bool shared);
    // Before a new table's first file is made at tableFile: its creation joins the run's sync
    // group (DBFSyncGroup.h), so that a crash before the group's commit leaves no table at all;
    // false: it syncs on its own.
    static bool JoinSyncGroupAsNew(const TDBFDBase& table, const QString& tableFile);
    void AbortReplace(const QString& name);
    bool Replacing(const QString& name) const;
    static inline const QString kReplaceSuffix = TDBFSyncGroup::kCopySuffix;
    // Before rows are written into the table itself (not a Replace's copy): a table whose files a
    // write would damage further (DBFDamage.h) fails with a message naming the file, the fault
    // and the way out. With repair the damage is mended first and a report of the records it
    // touched is written beside the table as <table>.repair.csv; its path is returned (empty when
    // the table was sound).
    QString PrepareForWrite(const QString& name, bool repair);
    // The end of an item written to the table: its files reach the disk (fdatasync) and, outside
    // a transaction, are closed. A table that is not open reached it when it was closed.
    void FlushTable(const QString& name);
    // The table's next FlushTable is followed by a VerifyTable (with values or not): when an
    // index build ends the item, the check of the records and memo values goes beside it.
    void WillVerify(const QString& name, bool values);
    // After FlushTable: the table's files read again from the disk and checked (DBFVerifier.h)
    // against its format and language-driver byte.
    // With values, the records appended since StartValueSums are read back too and compared with
    // the checksums kept while they were written.
    TDBFVerifyResult VerifyTable(const QString& name, bool values = false);
    // From now on the table keeps running checksums of the records appended to it (for a
    // VerifyTable with values); the sums of an earlier start are dropped.
    void StartValueSums(const QString& name);
    // The sums the table keeps (nullptr: none).
    TDBFValueSums* ValueSums(const QString& name) const;

    // Whether the tables may grow past 2 GB, up to their format's limit (DBFSizePolicy.h); the
    // tables open now follow at once.
    void SetLargeFiles(bool largeFiles);
    // What writes into existing tables do with index tags this program cannot keep current:
    // "stop", "drop" or "keep" (see TDBFProductionIndex::PrepareForWrite).
    void SetForeignTags(const QString& foreignTags) { FForeignTags = foreignTags.trimmed().toLower(); }
    bool LargeFiles() const { return FLargeFiles; }

    // The metadata lists (kinds "MetaDataKinds", "Restrictions", "Tables", "Columns", "Indexes",
    // "IndexColumns", "Constraints", "ConstraintColumns").
    std::unique_ptr<TDBProviderCursor> MetaData(const QString& kind, const TDBOptions& restrictions);

private:
    QString FPath;
    TDBFStoreSettings FSettings;
    std::vector<std::unique_ptr<TDBFData>> FDataSets;
    std::unordered_map<QString, TDBFData*> FByName; // the tables by case-folded name
    std::function<void(TDBFData&)> FBeforeUnregister;
    bool FInTransaction = false;
    bool FLargeFiles = false;
    QString FForeignTags = QStringLiteral("stop");
    // Applies FForeignTags to an opened table about to be written (fails under "stop" when it
    // has tags that cannot be kept current).
    void PrepareForeignTags(TDBFDBase& table) const;
    struct TReplace {
        QString Table, Memo, NewTable, NewMemo; // full paths; the memos empty without a memo file
        // The rows go into the table itself (NewTable, NewMemo empty); its files as they were made.
        bool InPlace = false;
        TDBFPack::TEmptyFiles Made;
    };
    std::map<QString, TReplace> FReplaces; // by the table's case-folded name
    // The language-driver byte a Replace meant its copy to carry (the old table's), by the
    // table's case-folded name, until the table is verified: once the copy is in place the table
    // object reads its header from the copy, which would only be compared with itself.
    std::map<QString, int> FMeantLanguage;
    std::map<QString, std::unique_ptr<TDBFValueSums>> FValueSums; // by the table's case-folded name
    // Tables whose next FlushTable a check follows (WillVerify), and whether with values; by the
    // table's case-folded name.
    std::map<QString, bool> FWillVerify;
    // The records' checks started by FlushTable beside an index build, for VerifyTable.
    struct TCheckAhead {
        std::shared_ptr<TDBFRecordsAhead> Check;
        bool Values = false;
        std::uint64_t Opens = 0; // of the table when its item ended: another open may have written it
    };
    std::map<QString, TCheckAhead> FChecksAhead;
    // The check of the records and memo values of a table whose index is about to be built,
    // started when a VerifyTable follows (WillVerify): into FChecksAhead.
    void StartCheckAhead(TDBFData& data);
    // Ends the table's Replace, if one is running: its files closed, what it wrote returned.
    std::optional<TReplace> TakeReplace(TDBFData& data);
    TDBFData& RequireTable(const QString& name) const;
    TDBFData& AddTable(std::unique_ptr<TDBFData> data);
    static void RemoveReplaceLeftover(const QDir& dir, const QString& stem);
    // The copy's files are no longer removed by a second stop signal.
    static void ForgetLeftovers(const TReplace& replace);
    // A table made in this run and not written yet: the Replace writes into it (see BeginReplace).
    bool BeginInPlace(TDBFData& data, TReplace& replace) const;
    // The in-place Replace's rows given up: the table's files as they were made.
    static void PutBackMade(TDBFData& data, const TReplace& replace);
    // The end of a Replace's rows: the tags of the production index beside the table are built
    // from its records, and the table is closed.
    void RebuildTags(TDBFData& data);
    // Puts the table's swap into the run's sync group (DBFSyncGroup.h); false: it syncs on its own.
    static bool JoinSyncGroup(const TDBFDBase& table, const TReplace& replace);
};
