#pragma once

#include "dbf/DBFLocalIndex.h"
#include "dbf/DBFTable.h"
#include "dbf/DBFTypes.h"
#include "platform/Exception.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TDBFDatabase;

// One field as the query layer sees it.
struct TDBFColumn {
    TVirtualFieldDesc Desc;
    char Letter = 0;
    TDBFKeyClass KeyClass = TDBFKeyClass::None;
};

// One registered table of the folder: the table object of its file (owned, opened on first use
// and kept open), the description of its fields for the query layer, the in-memory indexes of
// equality searches, and the part of the connection's transaction that concerns it.
//
// All record access of the query layer goes through here, so the record the table object holds
// in its buffer is always known (FLoadedRecNo) and the indexes stay current.
class TDBFData {
public:
    // fileName: the file name in the folder, with its extension. The table object's class follows
    // from the requested format; dfAuto recognises it from the file. written: the store wrote the
    // file in that format itself, so it is not read to be recognised.
    TDBFData(TDBFDatabase& database, const QString& fileName, TDBFFormat requested, bool written = false);
    ~TDBFData();
    TDBFData(const TDBFData&) = delete;
    TDBFData& operator=(const TDBFData&) = delete;

    TDBFDatabase& Database() const { return FDatabase; }
    // A plain read of the whole table as a source hands on its damaged records as rows of their
    // own, each with what is wrong with it, so the rest of the table can be loaded. Set by the
    // query layer only while such a statement starts its scan.
    bool FaultRows() const { return FFaultRows; }
    void SetFaultRows(bool on) { FFaultRows = on; }
    // What is wrong with the record the scan is on (empty: nothing), for the row it gives.
    const QString& RowFault() const { return FRowFault; }
    // The records the files' damage touches (0-based number → what is wrong), found once (until
    // the table is written or closed).
    struct TRecordFaults {
        std::map<int, QString> Faults;
        QStringList Sentences; // one per kind of damage, each naming its file
        int HeaderCount = 0; // the records the header counts
        int WholeRecords = 0; // of them, those the file holds whole
    };
    const TRecordFaults& RecordFaults();
    // The file name with extension ("Orders.dbf").
    const QString& TableName() const { return FTableName; }
    // The table name: the file name without extension ("Orders").
    const QString& Name() const { return FName; }
    // The name as the query layer and the metadata give it: Name, in brackets when its characters
    // or its being an SQL keyword need quoting ("[order items]").
    const QString& QueryName() const { return FQueryName; }
    // dfAuto when the file could not be recognised.
    TDBFFormat Format() const { return FFile ? FFile->DBFFormat() : dfAuto; }
    // Why the file could not be recognised (empty when it could); every use of the table raises it.
    const QString& Error() const { return FError; }

    // The table object, opened when it is not open yet.
    TDBFDBase& File();
    // The table object as it is (open or not).
    TDBFDBase& Table() { return Require(); }
    bool IsOpen() const { return FFile && FFile->Active(); }
    // Closes the files (the transaction's undo log of this table goes with them).
    void Close();
    // The files were just created and closed without waiting for the disk: the next close or
    // item end of the table waits for them (one sync per file instead of one more at creation).
    void SetSyncPending() { FSyncPending = true; }
    bool SyncPending() const { return FSyncPending; }
    // How often File() opened the table: every write after a close opens it first.
    std::uint64_t Opens() const { return FOpens; }
    // A fresh table object of the given format (the one the file was written in), closed; indexes
    // and field descriptions are dropped.
    void Reset(TDBFFormat format);
    // The table's rows come from (and go to) another file of the folder (empty: its own again);
    // the table keeps its name. A Replace writes its new rows so, beside the old file.
    void Redirect(const QString& fileName);
    // The table's own file takes a Replace's new rows (a table made in this run): its table object
    // stands in as the copy's would (TDBFDBase::SetStandIn) until this is switched off again, which
    // closes it.
    void SetStandIn(bool standIn);
    // Before a Replace: the unique tags of the table as it is now are kept, so that its new rows,
    // written through a table object that stands in, are refused a key another new row holds.
    void KeepUniqueTags();
    // The file the table object reads and writes (TableName unless redirected).
    const QString& FileName() const { return FFileName.isEmpty() ? FTableName : FFileName; }

    // The fields in file order. The table is read for it when needed and left as it was.
    const std::vector<TDBFColumn>& Columns();

    // Records (0-based numbers).
    int RecordCount();
    // Before a scan: fails when the memo file is missing (unless the folder reads without memos).
    // For a folder read as a source it reads the count again and, unless the scan hands on damaged
    // records as rows (faultRows), fails when records cannot be read whole, naming them. Returns
    // the records the file holds whole (0 when not read as a source). No row fault is noted after it.
    int CheckBeforeScan(bool faultRows);
    // The record number a scan ends before: the header's count where damaged records are rows too.
    int ScanEnd(bool faultRows);
    // In a scan handing on damaged records: whether record recNo is damaged; if so RowFault()
    // says how, else it is cleared. Records from wholeRecords on are known only by RecordFaults.
    bool NoteRecordFault(int recNo, int wholeRecords);
    // The count read again from the file at the start of a scan (see TDBFDBase::RefreshForRead).
    void RefreshForScan() { File().RefreshForRead(); }
    // Makes the record current; false when it is past the end of the file.
    bool Load(int recNo);
    bool LoadedDeleted() const { return FFile->RecordDeleted(); }
    int LoadedRecNo() const { return FLoadedRecNo; }
    bool FieldNull(int fieldNo) { return FFile->GetFieldNull(fieldNo); }
    TVirtualValue FieldValue(int fieldNo);
    // Appends a record; returns its number.
    int Insert(std::vector<TVirtualValue>& values);
    // Rewrites a record with one value per field; fields whose keep entry is true stay as they are.
    void Edit(int recNo, std::vector<TVirtualValue>& values, const std::vector<bool>& keep = {});
    void Delete(int recNo);

    // The in-memory index of a field (built on first use from the live records), or nullptr when
    // the field's values cannot be searched through one.
    const TDBFLocalIndex* Index(int fieldNo);
    // The searches through the production index's tags; nullptr when the table cannot be opened.
    TDBFIndexReading* TagSearch();
    void DropIndexes();

    // The connection's transaction (the table object's undo log).
    void StartTransaction();
    void Commit();
    void Rollback();

private:
    void CreateTableObject(TDBFFormat requested, bool written);
    void BeginWork();
    TDBFDBase& Require() const;
    // The keys of the current record for every index that exists (but those of kept fields).
    std::vector<std::pair<int, std::uint64_t>> CurrentKeys(const std::vector<bool>& keep = {});
    void AddKeys(const std::vector<std::pair<int, std::uint64_t>>& keys, int recNo);
    void RemoveKeys(const std::vector<std::pair<int, std::uint64_t>>& keys, int recNo);
    // Runs a write of the table object; when it undid the transaction, the indexes go too.
    // A template: every row insert runs through it.
    template <typename TWrite>
    void WithUndoneTransactionHandled(TWrite&& write)
    {
        try {
            write();
        } catch (const TException&) {
            DropIndexesAfterUndoneTransaction();
            throw;
        }
    }
    void DropIndexesAfterUndoneTransaction();

    TDBFDatabase& FDatabase;
    bool FFaultRows = false;
    QString FRowFault;
    std::unique_ptr<TRecordFaults> FRecordFaults;
    QString FTableName;
    QString FFileName; // redirected to; empty: FTableName
    bool FStandIn = false; // see SetStandIn
    // See KeepUniqueTags: the tags, and the table's own file for the messages.
    std::vector<TDBFProductionIndex::TTag> FKeptTags;
    QString FKeptFile;
    QString FName;
    QString FQueryName;
    std::unique_ptr<TDBFDBase> FFile;
    QString FError;
    std::vector<TDBFColumn> FColumns;
    int FLoadedRecNo = -1;
    bool FSyncPending = false;
    std::uint64_t FOpens = 0;
    // Index-driven searches: one index per searched field.
    bool FUseIndexedSearch = true;
    std::map<int, std::unique_ptr<TDBFLocalIndex>> FIndexedSearchIndex;
};

// Whether a table name has to be quoted in a statement ([name]).
bool DBFNameNeedsQuotes(const QString& name);
// The name in brackets when it needs them (in double quotes when it holds a "]").
QString DBFQuoteName(const QString& name);
// A name without the quotes a statement may put around it ([name], "name", `name`).
QString DBFUnquoteName(const QString& name);
