#pragma once

#include "dbf/DBFDamage.h"
#include "dbf/DBFFieldDescriptors.h"
#include "dbf/DBFFieldFacts.h"
#include "dbf/DBFFileNames.h"
#include "dbf/DBFFormatFacts.h"
#include "dbf/DBFIndexReading.h"
#include "dbf/DBFMemo.h"
#include "dbf/DBFProductionIndex.h"
#include "dbf/DBFRecordWriter.h"
#include "dbf/DBFTypes.h"
#include "dbf/DBFUndoLog.h"
#include "dbf/DBFUniqueKeys.h"
#include "dbf/DBFValueCodec.h"
#include "dbf/DBFVerifier.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TDBFFile;
class TDBFTextEncoder;
class TTextConverter;

// Why a table file with this version byte cannot be read (dBase II files and bytes that name no
// format).
QString DBFUnreadableVersionMessage(const QString& fileName, std::uint8_t version);

// One DBF table file of one format: header and field descriptors, navigation, reading and
// writing records, appending, editing and deleting them. The facts of the format (DBFFormatFacts.h)
// decide its header, descriptors and files; the value encodings are the subclasses' (DBFDBaseIII.h,
// DBFFormats.h); the writes of records are TDBFRecordWriter's, the transaction TDBFUndoLog's,
// packing and zapping TDBFPack's. Every failure raises TException with its message.
class TDBFDBase {
public:
    virtual ~TDBFDBase();
    TDBFDBase(const TDBFDBase&) = delete;
    TDBFDBase& operator=(const TDBFDBase&) = delete;

    static QString BuildFileName(const QString& database, const QString& tableName)
    {
        return DBFTableFileName(database, tableName);
    }
    static QString NewTableFileName(const QString& tableName) { return DBFNewTableFileName(tableName); }

    TDBFFormat DBFFormat() const { return FFacts->Format; }
    const TDBFFormatFacts& FormatFacts() const { return *FFacts; }
    const QString& FileName() const { return FFileName; }
    // The bytes of a field name a new descriptor keeps: 10, ended by a zero in the 11-byte field
    // (other programs read no further); dBase VII's 32-byte field keeps 31 and a zero.
    int FieldNameLimit() const { return FFacts->NameLimit; }
    TDBFCodePage CodePage() const { return FCodePage; }
    TDBFConnectMode ConnectMode() const { return FConnectMode; }
    TDBFIndexKind IndexOnReading() const { return FIndexOnReading; }
    TIndexFileType IndexFileType() const { return FFacts->IndexKind; }
    int NullMaskFieldIndex() const { return FNullMaskFieldIndex; }
    bool HasMemoFile() const { return FHasDbtMemoFiles; }
    bool HasDeletedFlag() const { return FHasDeletedFlag; }
    TDBFMemoFile* Memo() const { return FMemo.get(); }
    // The code page of C-field and memo text (the system ANSI code page when none is chosen).
    int TextCodePage() const { return FCodec.TextCodePage(); }

    // Writes a new, empty table file (and memo file) and leaves it open.
    void CreateTable(const QString& database, const QString& tableName, const TTableMembers& members);
    // Reads and checks header and descriptors.
    void Prepare() { Prepare(false); }
    // Opens the table file, then the memo file; returns true.
    bool Open();
    // Writes what is buffered, puts a table that was written on the disk (fdatasync) and
    // releases the files, the memo object and the undo log.
    void Close();
    // Close without waiting for the disk, for a table just created: whoever opens it next calls
    // MarkUnsynced, so the sync at the end of its item covers the new files as well.
    void CloseLeavingSync();
    void MarkUnsynced();
    bool Active() const;

    // Off (the default): every write goes to the file at once. On: writes of the table and memo
    // file are collected in memory (reads see them) and reach the files on FlushWrites, when the
    // buffer grows large, when buffering is switched off and on Close; other programs see them only then.
    void SetWriteBuffering(bool buffered);
    bool WriteBuffering() const { return FWriteBuffering; }
    void FlushWrites();
    // On for a scan that reads the records in order while nothing writes the table: records and
    // memos are read a window of the files at a time (TDBFFile::SetReadAhead).
    void SetReadAhead(bool on);
    // Whether the table and memo file may grow up to the format's own limit instead of 2 GB
    // (DBFSizePolicy.h); a write past the limit fails and the table goes back to its last commit.
    void SetLargeFiles(bool largeFiles);
    // The running checksums of what is appended from now on, for the full check after the write
    // (not owned; nullptr: none kept). An edit or deletion makes them unusable.
    void SetValueSums(TDBFValueSums* sums) { FValueSums = sums; }
    // The end of an item: what is buffered is written and the written files reach the disk
    // (fdatasync), memo file first.
    void Flush();

    // Shared mode, nothing of this table's own waiting to be written: reads the record count
    // again, so that a scan sees what other programs appended since the file was opened.
    void RefreshForRead();

    // Header.
    int GetRecordCount() const;
    void SetRecordCount(int count);
    std::uint8_t Version() const { return FHeader[0]; }
    std::uint8_t TableFlags() const { return FHeader[TDBFProductionIndex::kTableFlagsOffset]; }
    std::uint8_t LanguageDriver() const { return FHeader[29]; }
    int HeaderSize() const { return FHeaderSize; }
    int DataOffset() const;
    int RecordLength() const;

    // Navigation over record numbers 0..count-1.
    void First();
    void Next();
    // True when no record is current or the current number is at or past the record count.
    bool Eof() const;
    int RecNo() const { return FCurrentRecNo; }
    void SetRecno(int recNo);
    // Loads the current record into the buffer; false when no record is current.
    bool ReadRecord();
    bool RecordDeleted() const;
    // The read record's deletion flag byte when it is neither ' ' nor '*' (the record is not
    // where the table says, or was overwritten); 0 when it is one of them or the format has none.
    char DamagedRecordFlag() const;
    void SetRecordDeleted(bool deleted) { FRecordWriter.SetDeleted(deleted); }

    // Field descriptors.
    int FieldCount() const { return static_cast<int>(FFieldInfo.size()); }
    // A field's name, letter, length, decimals and flags; raises for a number out of range.
    const TDBFFieldInfo& Field(int fieldNo) const;
    TVirtualDataKind GetFieldDbfType(int fieldNo) const;
    virtual bool GetFieldNullable(int fieldNo) const;
    // Whether values of the letter live in the memo file (the format's field facts).
    bool GetFieldTypeIsMemo(char letter) const;
    // The format's facts of a letter; nullptr when the format does not accept it.
    const TDBFFieldFacts* FieldFacts(char letter) const { return DBFFieldFacts(FFacts->Format, letter); }
    int GetFieldNo(const QString& name) const;
    virtual int GetNullableFieldCount() const;
    virtual int GetNullFlagsLength(int count) const;
    // Fills the description the query layer asks for; idx is the null-bit counter, starting at 1.
    virtual void DescribeField(int fieldNo, int& idx, TVirtualFieldDesc& fieldDesc) const;

    // Values of the current record: the encodings of the format.
    virtual bool GetFieldNull(int fieldNo) = 0;
    virtual TVirtualValue GetFieldValue(int fieldNo) = 0;
    // Whether a text field's values are bytes that no code page applies to (Visual FoxPro's
    // NOCPTRANS): they are read as bytes, exactly as stored.
    virtual bool FieldKeepsBytes(int fieldNo) const
    {
        (void)fieldNo;
        return false;
    }
    QString GetFieldAsString(int fieldNo);
    double GetFieldAsFloat(int fieldNo);
    // The values of all fields of the current record, in field order.
    std::vector<TVirtualValue> GetRecordValues();
    // Encodes a value into the current record; autoincrement fields take their next number when
    // generateAutoInc is true and hand it back in value.
    virtual void SetFieldValue(int fieldNo, TVirtualValue& value, bool generateAutoInc) = 0;
    // Whether an insert's value of the field (one that is not NULL) is its bytes alone, which a
    // caller may then make itself (vkRecordBytes): nothing else of the record, no null or length
    // bit, counter or memo, depends on it.
    virtual bool TakesRecordBytes(int fieldNo) const
    {
        Q_UNUSED(fieldNo);
        return false;
    }
    // Asked for every field of every record written: inline, as no format answers otherwise.
    bool VirtualContainsValue(const TVirtualValue& value) const { return value.ValueType != vkNull; }

    // Records. In shared mode an append holds a lock on the header while it re-reads the record
    // count, the autoincrement counters and the memo file's end, and writes; inside a
    // transaction, or while writes are buffered, the lock is kept from the first append to the
    // commit, rollback or end of buffering, because the records waiting already have their numbers.
    void InsertRecord(std::vector<TVirtualValue>& values) { FRecordWriter.Insert(values); }
    void EditRecord(std::vector<TVirtualValue>& values) { FRecordWriter.Edit(values, {}); }
    // The same, but the fields whose entry in keep is true are left as they are in the record
    // (an UPDATE that does not set them must not re-encode what it read).
    void EditRecord(std::vector<TVirtualValue>& values, const std::vector<bool>& keep)
    {
        FRecordWriter.Edit(values, keep);
    }

    // The transaction (TDBFUndoLog).
    bool InTransaction() const { return FUndoLog.Active(); }
    // Whether a write of the running transaction failed and the files went back to the last commit.
    bool TransactionFailed() const { return FUndoLog.Failed(); }
    void StartTransaction() { FUndoLog.Start(); }
    void CommitTransaction()
    {
        try {
            FUndoLog.Commit();
        } catch (...) {
            // A failed commit puts the files back behind the searches' back.
            FIndexReading.Spoil();
            FUniqueKeys.Reset();
            throw;
        }
    }
    void RollbackTransaction()
    {
        FIndexReading.Spoil();
        FUniqueKeys.Reset();
        FUndoLog.Rollback();
    }
    void ClearTransactionData() { FUndoLog.Clear(); }
    const std::vector<TDBFTransactionBuffer>& TransactionData() const { return FUndoLog.Entries(); }

    // Files.
    void DropTable();
    void DropMemoFile();
    void DropIndexFile();
    void OpenMemoFile();
    void OpenIndexFile() { }
    // The tags of the production index kept current with the records (empty: none).
    const std::vector<TDBFProductionIndex::TTag>& IndexTags() const { return FProductionIndex.Tags(); }
    // Whether the next Flush builds the production index again (records changed since it was written).
    bool IndexBuildPending() const { return FProductionIndex.Changed() && !FProductionIndex.Tags().empty(); }
    // Searches through the tags of the production index ("IndexOnReading" = "ikNative").
    TDBFIndexReading& IndexReading() { return FIndexReading; }
    // A Replace's new rows are written through this object: into a copy that takes the table's
    // place (the index its header names is the table's and is missing beside the copy on purpose),
    // or into a table made in this run and not written yet. Either way it keeps no index tags and
    // leaves the index file alone; the tags are built for the new rows once the Replace ends.
    // An open table that begins to stand in forgets the tags it read; one that stops reads them
    // again at its next open.
    void SetStandIn(bool standIn);
    bool StandIn() const { return FStandIn; }
    // The unique tags of the table this object stands in for (its file names it in messages):
    // its rows are refused a key another of them holds, as the table's own tags would.
    void KeepUniqueTags(const std::vector<TDBFProductionIndex::TTag>& tags, const QString& tableFile)
    {
        FUniqueKeys.KeepForStandIn(tags, tableFile);
    }
    // CREATE INDEX name ON table (field): a tag of the production index; REINDEX: every tag
    // rebuilt from the records.
    void CreateIndexTag(const QString& name, int fieldNo);
    // A tag over the joined fields (one field: that field's own key), descending when asked.
    void CreateIndexTag(const QString& name, const std::vector<int>& fieldNos, bool descending);
    // Removes a tag from the production index (the file goes with the last one).
    void DropIndexTag(const QString& name);
    void Reindex();
    // Before rows are written: what becomes of index tags this program cannot keep current (fails
    // naming them under Stop).
    void PrepareForeignTags(TDBFProductionIndex::TForeignTags foreignTags)
    {
        CheckActive();
        FProductionIndex.PrepareForWrite(foreignTags);
    }
    // The same for a table that is not open: its header and index file are read.
    const std::vector<TDBFProductionIndex::TTag>& ReadIndexTags();
    QString GetMemoExt() const { return QLatin1String(FFacts->MemoExtension); }
    QString GetIndexExt() const { return QLatin1String(FFacts->IndexExtension); }
    // The memo file: the table's name with the memo extension in the table extension's case;
    // an existing one is found in either case.
    QString MemoFileName() const;
    // Writes the ".cpg" file of a new table whose code page has no language-driver byte (and
    // removes a stale one).
    void WriteCodePageFile(int codePage);
    // The code page the table's ".cpg" names; fallback without one (or one naming no known page).
    int CpgCodePage(int fallback) const;
    // A file beside the table with the extension in the table extension's case; with existing,
    // the one of either case that is there.
    QString SiblingFileName(const QString& extension, bool existing) const
    {
        return DBFSiblingFileName(FFileName, extension, existing);
    }
    // A memo object of the format's layout.
    std::unique_ptr<TDBFMemoFile> GetMemoClass();

    // Maintenance (TDBFPack).
    void PackTable(bool packMemo, bool packDbf);
    void ZapTable();

    // Indexes the later production-index code will create (primary keys of CreateTable).
    struct TPendingIndex {
        int FieldNo = 0;
        QString Name;
    };
    const std::vector<TPendingIndex>& PendingIndexes() const { return FPendingIndexes; }

    // Fields of an opened file this table cannot read (a letter the format does not know, a
    // length it cannot hold): they are left out of the field list, the rest stays readable,
    // and records cannot be appended (their bytes would be unknown).
    using TSkippedField = TDBFSkippedField;
    const std::vector<TSkippedField>& SkippedFields() const { return FSkippedFields; }
    // The memo file the header announces is not there: the table is open read-only and its memo
    // fields read as NULL.
    bool MemoFileMissing() const { return FMemoMissing; }

    // What a write would make worse (DBFDamage.h), read from the open table's files: records torn
    // or missing, memo references past the end of the memo file.
    TDBFDamage FindDamage();
    // Mends what FindDamage found: memo references past the memo file become "no value"; a torn
    // last record and records the header counts but the file lacks are dropped (the header then
    // counts the whole records, and the end mark follows them). The production index is rebuilt
    // when the table's writes end. The files reach the disk before it returns.
    void RepairDamage(const TDBFDamage& damage);

protected:
    // keepOpen: the table file opened for the reading stays open (the caller opens the table).
    void Prepare(bool keepOpen);
    TDBFDBase(TDBFFormat format, const QString& database, const QString& tableName, TDBFCodePage codePage,
        TDBFConnectMode connectMode, TDBFIndexKind indexOnReading);

    bool IsNullFlagsField(int fieldNo) const { return FNullMaskFieldIndex >= 0 && fieldNo == FNullMaskFieldIndex; }
    bool IsFieldTypeIndexable(char letter) const;
    void BuildFieldDescriptor(unsigned char* descriptor, const TColumnInfo& column, int offset);
    // The format's own descriptor bytes of a new field (Visual FoxPro flags, dBase VII
    // autoincrement); typeLetter is the letter the type name gave, before DBFCreatedLetter.
    virtual void CompleteDescriptor(unsigned char* descriptor, const TColumnInfo& column, char typeLetter, int offset);
    // Reads the table's format-specific parts after the descriptors (dBase VII properties).
    virtual void ReadExtraHeader(std::int64_t positionAfterTerminator);
    virtual void AssignNullBits();

    // Memo values: compared with the stored one, appended only when different.
    void SetMemoValue(int fieldNo, const TVirtualValue& value);
    bool MemoIsText(char letter) const { return letter == 'M'; }
    // The block (and, for HiPerSix, the length) the field references; false when none.
    bool MemoReference(int fieldNo, std::uint32_t& block, std::int64_t& length) const;
    void SetMemoBlockRef(int fieldNo, std::uint32_t block, std::int64_t length);
    // The memo value the field references; false when it references none.
    bool ReadMemo(int fieldNo, QByteArray& blob);
    TVirtualValue MemoValue(int fieldNo, const QByteArray& bytes) const;
    // The memo values kept per field are no longer those of the files.
    void ForgetMemoValues();

    // Helpers for the encodings.
    char* FieldData(int fieldNo) { return FCurrentRecordBuffer.data() + FFieldInfo[fieldNo].Offset; }
    const char* FieldData(int fieldNo) const { return FCurrentRecordBuffer.data() + FFieldInfo[fieldNo].Offset; }
    const QString& NameOf(int fieldNo) const { return FFieldInfo[std::size_t(fieldNo)].Name; }
    const TTextConverter& TextConverter() const { return FCodec.TextConverter(); }
    QByteArray ValueBytes(const TVirtualValue& value) const { return FCodec.ValueBytes(value); }
    int EncodeText(const TVirtualValue& value, char* out, int width) const
    {
        return FCodec.EncodeText(value, out, width);
    }
    QString ValueText(const TVirtualValue& value) const { return TDBFValueCodec::ValueText(value); }
    double ValueAsFloat(int fieldNo, const TVirtualValue& value) const
    {
        return TDBFValueCodec::AsFloat(NameOf(fieldNo), value);
    }
    qint64 ValueAsInteger(int fieldNo, const TVirtualValue& value, qint64 minimum, qint64 maximum) const
    {
        return TDBFValueCodec::AsInteger(NameOf(fieldNo), value, minimum, maximum);
    }
    int NumberText(int fieldNo, const TVirtualValue& value, int width, int decimals, char* out) const
    {
        return TDBFValueCodec::NumberText(NameOf(fieldNo), value, width, decimals, out);
    }
    bool DateDigits(const TVirtualValue& value, char* digits) const
    {
        return TDBFValueCodec::DateDigits(value, digits);
    }
    void WriteDescriptor(int fieldNo);
    unsigned char* Descriptor(int fieldNo)
    {
        return reinterpret_cast<unsigned char*>(FFields.data())
            + std::size_t(FFieldInfo[std::size_t(fieldNo)].DescriptorNo) * FFacts->DescriptorSize;
    }
    const unsigned char* Descriptor(int fieldNo) const
    {
        return reinterpret_cast<const unsigned char*>(FFields.constData())
            + std::size_t(FFieldInfo[std::size_t(fieldNo)].DescriptorNo) * FFacts->DescriptorSize;
    }
    void CheckField(int fieldNo) const
    {
        if (fieldNo < 0 || fieldNo >= FieldCount())
            FieldOutOfRange(fieldNo);
    }
    [[noreturn]] void FieldOutOfRange(int fieldNo) const;
    void CheckActive() const;
    [[noreturn]] void UnknownType(char letter) const;
    QString LetterText(char letter) const;

    void ReadFieldInfo();
    // A header part that the file does not hold whole.
    [[noreturn]] void HeaderReadShort(std::int64_t offset, std::int64_t got, std::int64_t wanted) const;
    void WriteHeader();
    std::int64_t RecordOffset(int recNo) const;
    // Reads the record count, autoincrement counters and memo file's end other writers changed.
    void RefreshFromFile();
    void UnlockUnlessInTransaction();
    bool WriteFailed() const;
    void ClearWriteFailures();
    void OpenTableFile();
    // Removes the half-written index copy a crash left beside the table.
    void RemoveIndexLeftover() const;
    // The table file's header is written last, after the memo file's buffered writes.
    void AttachFiles();
    void ApplySizeLimits();
    void ReleaseMemo();
    QString FormatName() const { return DBFFormatToText(FFacts->Format); }

    const TDBFFormatFacts* FFacts;
    QString FFileName;
    std::unique_ptr<TDBFFile> FStream;
    std::unique_ptr<TDBFMemoFile> FMemo;
    QByteArray FFields;
    std::vector<TDBFFieldInfo> FFieldInfo;
    std::array<std::uint8_t, 68> FHeader {};
    int FHeaderSize = 32;
    int FCurrentRecNo = -1;
    std::vector<char> FCurrentRecordBuffer; // recLen bytes and one more for the end-of-file mark
    bool FHasDbtMemoFiles = false;
    bool FPrepared = false;
    std::int64_t FPropDataOffs = 0;
    int FNullMaskFieldIndex = -1;
    TDBFCodePage FCodePage = dpDefault;
    TDBFValueCodec FCodec;
    TDBFConnectMode FConnectMode = cmShared;
    TDBFIndexKind FIndexOnReading = ikNative;
    bool FHasDeletedFlag = true;
    std::vector<TPendingIndex> FPendingIndexes;
    std::vector<TSkippedField> FSkippedFields;
    bool FMemoMissing = false;
    // Refuses a change of a table open read-only (its memo file is missing).
    void CheckWritable() const;
    // One warning per table for numbers that cannot be read.
    bool FNumberWarningGiven = false;
    bool FWriteBuffering = false;
    bool FLargeFiles = false;
    TDBFValueSums* FValueSums = nullptr;
    std::vector<std::uint64_t> FValueHashes; // per field, of the record being appended
    // Only an edit of a record may keep its memo block when the value is unchanged.
    bool FMayKeepMemo = false;
    TDBFUndoLog FUndoLog {*this};
    TDBFProductionIndex FProductionIndex {*this};
    TDBFIndexReading FIndexReading {*this};
    TDBFUniqueKeys FUniqueKeys {*this};
    TDBFRecordWriter FRecordWriter {*this};
    bool FStandIn = false;
    // The memo value last written or read per field, so an unchanged value is compared without I/O.
    struct TMemoCache {
        QByteArray Reference; // the field's bytes that pointed at the value
        QByteArray Bytes;
    };
    std::vector<TMemoCache> FMemoCache;

    friend class TDBFUndoLog;
    friend class TDBFPack;
    friend class TDBFProductionIndex;
    friend class TDBFIndexReading;
    friend class TDBFRecordWriter;
    friend class TDBFUniqueKeys;
};
