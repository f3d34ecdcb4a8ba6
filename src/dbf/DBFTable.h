#pragma once

#include "dbf/DBFFieldFacts.h"
#include "dbf/DBFMemo.h"
#include "dbf/DBFTypes.h"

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

enum TDBFTransactionAction { trActionInsert, trActionEdit, trActionDelete };

// One entry of the undo log: the record and, for edits and deletions, its bytes before.
struct TDBFTransactionBuffer {
    int RecNo = 0;
    TDBFTransactionAction Action = trActionInsert;
    QByteArray Buffer;
};

// A dBase VII standard property (15 bytes in the file).
struct TDBFDBase7StandardDescriptor {
    std::uint16_t GenNum = 0;
    std::uint16_t Offset = 0; // field number, 1-based; 0 for the table
    std::uint8_t Prop = 0;
    std::uint8_t FieldType = 0;
    std::uint8_t IsConstraint = 0;
    std::uint16_t DataOffset = 0;
    std::uint16_t DataLength = 0;
};

// What the table keeps per field once the descriptors are read.
struct TDBFFieldInfo {
    QString Name;
    char Type = 0;
    int Offset = 0;
    int Length = 0;
    int Decimals = 0;
    std::uint8_t Flags = 0; // Visual FoxPro field flags
    int NullBit = 0; // 1-based bit number in "_NullFlags", 0 for none
    int LengthBit = 0;
    // Where those two bits sit in the record, worked out once when the fields are read so that
    // writing a record looks nothing up: the byte's offset and the bit's mask (0 for no bit).
    int NullByteOffset = 0;
    std::uint8_t NullMask = 0;
    int LengthByteOffset = 0;
    std::uint8_t LengthMask = 0;
    bool IsKey = false;
    // The facts of the field's letter in the table's format (never null for a field in use).
    const TDBFFieldFacts* Facts = nullptr;
    // Position of the field's descriptor among all descriptors (skipped fields have one too).
    int DescriptorNo = 0;
};

// One DBF table file of one format: header and field descriptors, navigation, reading and
// writing values, appending, editing and deleting records, the undo log of a transaction, and
// maintenance (pack, zap, drop). TDBFDBase itself is the dBase III format; the subclasses in
// DBFFormats.h are the other eight. Every failure raises TException with its message.
class TDBFDBase {
public:
    TDBFDBase(const QString& database, const QString& tableName, TDBFCodePage codePage = dpDefault,
        TDBFConnectMode connectMode = cmShared, TDBFIndexKind indexOnReading = ikNative);
    virtual ~TDBFDBase();
    TDBFDBase(const TDBFDBase&) = delete;
    TDBFDBase& operator=(const TDBFDBase&) = delete;

    // The folder with a path delimiter, then the table name; when it has no extension, the
    // existing table file "name.dbf" or "name.DBF", else a new one with the system's case
    // (lower case on Linux, ".DBF" on Windows).
    static QString BuildFileName(const QString& database, const QString& tableName);
    // The file name of a new table: ".dbf" on Linux, ".DBF" on Windows.
    static QString NewTableFileName(const QString& tableName);

    TDBFFormat DBFFormat() const { return FDBFFormat; }
    const QString& FileName() const { return FFileName; }
    // The bytes of a field name a new descriptor keeps: 10, ended by a zero in the 11-byte field
    // (other programs read no further); dBase VII's 32-byte field holds 32.
    int FieldNameLimit() const { return FNameLimit; }
    TDBFCodePage CodePage() const { return FCodePage; }
    TDBFConnectMode ConnectMode() const { return FConnectMode; }
    TDBFIndexKind IndexOnReading() const { return FIndexOnReading; }
    TIndexFileType IndexFileType() const { return FIndexFileType; }
    int NullMaskFieldIndex() const { return FNullMaskFieldIndex; }
    bool HasMemoFile() const { return FHasDbtMemoFiles; }
    bool HasDeletedFlag() const { return FHasDeletedFlag; }
    TDBFMemoFile* Memo() const { return FMemo.get(); }
    // The code page of C-field and memo text (the system ANSI code page when none is chosen).
    int TextCodePage() const;

    // Writes a new, empty table file (and memo file) and leaves it open.
    void CreateTable(const QString& database, const QString& tableName, const TTableMembers& members);
    // Reads and checks header and descriptors.
    virtual void Prepare();
    // Opens the table file, then the memo file; returns true.
    virtual bool Open();
    // Writes what is buffered, puts a table that was written on the disk (fdatasync) and
    // releases the files, the memo object and the undo log.
    void Close();
    bool Active() const;

    // Off (the default): every write goes to the file at once. On: writes of the table and memo
    // file are collected in memory (reads see them) and reach the files on FlushWrites, when the
    // buffer grows large, when buffering is switched off and on Close; other programs see them only then.
    void SetWriteBuffering(bool buffered);
    bool WriteBuffering() const { return FWriteBuffering; }
    void FlushWrites();
    // The end of an item: what is buffered is written and the written files reach the disk
    // (fdatasync), memo file first.
    void Flush();

    // Header.
    int GetRecordCount() const;
    void SetRecordCount(int count);
    std::uint8_t Version() const { return FHeader[0]; }
    std::uint8_t TableFlags() const { return FHeader[28]; }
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
    void SetRecordDeleted(bool deleted);

    // Field descriptors.
    int GetFieldCount() const { return static_cast<int>(FFieldInfo.size()); }
    int FieldCount() const { return GetFieldCount(); }
    const TDBFFieldInfo& Field(int fieldNo) const;
    QByteArray GetField(int fieldNo) const;
    virtual char GetFieldType(int fieldNo) const;
    TVirtualDataKind GetFieldDbfType(int fieldNo) const;
    virtual int GetFieldLength(int fieldNo) const;
    virtual int GetFieldNumDecimal(int fieldNo) const;
    virtual std::uint8_t GetFieldFlags(int fieldNo) const;
    virtual bool GetFieldNullable(int fieldNo) const;
    // Whether values of the letter live in the memo file (the format's field facts).
    bool GetFieldTypeIsMemo(char letter) const;
    // The format's facts of a letter; nullptr when the format does not accept it.
    const TDBFFieldFacts* FieldFacts(char letter) const { return DBFFieldFacts(FDBFFormat, letter); }
    virtual QString GetFieldName(int fieldNo) const;
    int GetFieldNo(const QString& name) const;
    bool GetFieldIsKey(int fieldNo) const;
    virtual int GetNullableFieldCount() const;
    virtual int GetNullFlagsLength(int count) const;
    // Fills the description the query layer asks for; idx is the null-bit counter, starting at 1.
    virtual void DescribeField(int fieldNo, int& idx, TVirtualFieldDesc& fieldDesc) const;

    // Values of the current record.
    virtual bool GetFieldNull(int fieldNo);
    virtual TVirtualValue GetFieldValue(int fieldNo);
    QString GetFieldAsString(int fieldNo);
    double GetFieldAsFloat(int fieldNo);
    // The values of all fields of the current record, in field order.
    std::vector<TVirtualValue> GetRecordValues();
    // Encodes a value into the current record; autoincrement fields take their next number when
    // generateAutoInc is true and hand it back in value.
    virtual void SetFieldValue(int fieldNo, TVirtualValue& value, bool generateAutoInc);
    // Asked for every field of every record written: inline, as no format answers otherwise.
    bool VirtualContainsValue(const TVirtualValue& value) const { return value.ValueType != vkNull; }

    // Records. In shared mode an append holds a lock on the header while it re-reads the record
    // count, the autoincrement counters and the memo file's end, and writes; inside a
    // transaction, or while writes are buffered, the lock is kept from the first append to the
    // commit, rollback or end of buffering, because the records waiting already have their numbers.
    void InsertRecord(std::vector<TVirtualValue>& values);
    void EditRecord(std::vector<TVirtualValue>& values);
    // The same, but the fields whose entry in keep is true are left as they are in the record
    // (an UPDATE that does not set them must not re-encode what it read).
    void EditRecord(std::vector<TVirtualValue>& values, const std::vector<bool>& keep);

    // Undo log and commit. A commit writes memo data, memo header, records and the table header
    // last. A commit that fails, or a transaction in which a write failed, puts the files back
    // to the last commit (sizes, headers, edited records) before the error is reported.
    bool InTransaction() const { return FInTransaction; }
    // Whether a write of the running transaction failed and the files went back to the last commit.
    bool TransactionFailed() const { return !FTransactionFailure.isEmpty(); }
    void StartTransaction();
    void CommitTransaction();
    void RollbackTransaction();
    void ClearTransactionData();
    const std::vector<TDBFTransactionBuffer>& TransactionData() const { return FDBFTransactionData; }

    // Files.
    void DropTable();
    void DropMemoFile();
    void DropIndexFile();
    void OpenMemoFile();
    void OpenIndexFile() { }
    virtual QString GetMemoExt() const { return QStringLiteral(".DBT"); }
    virtual QString GetIndexExt() const { return QString(); }
    // The memo file: the table's name with the memo extension in the table extension's case;
    // an existing one is found in either case.
    QString MemoFileName() const;
    // A file beside the table with the extension in the table extension's case; with existing,
    // the one of either case that is there.
    QString SiblingFileName(const QString& extension, bool existing) const;
    virtual std::unique_ptr<TDBFMemoFile> GetMemoClass();

    // Maintenance.
    virtual void PackTable(bool packMemo, bool packDbf);
    virtual void ZapTable();

    // Indexes the later production-index code will create (primary keys of CreateTable).
    struct TPendingIndex {
        int FieldNo = 0;
        QString Name;
    };
    const std::vector<TPendingIndex>& PendingIndexes() const { return FPendingIndexes; }

    // Fields of an opened file this table cannot read (a letter the format does not know, a
    // length it cannot hold): they are left out of the field list, the rest stays readable,
    // and records cannot be appended (their bytes would be unknown).
    struct TSkippedField {
        QString Name;
        QString Reason;
    };
    const std::vector<TSkippedField>& SkippedFields() const { return FSkippedFields; }

protected:
    // Virtual operations of the formats.
    virtual void SetMemoBlockRef(int fieldNo, std::uint32_t block, std::int64_t length);
    virtual bool IsNullFlagsField(int fieldNo) const;
    bool IsFieldTypeAllowed(char letter) const { return FieldFacts(letter) != nullptr; }
    bool IsFieldTypeIndexable(char letter) const;
    void BuildFieldDescriptor(unsigned char* descriptor, const TColumnInfo& column, int offset);
    // The format's own descriptor bytes of a new field (Visual FoxPro flags, dBase VII
    // autoincrement); typeLetter is the letter the type name gave, before DBFCreatedLetter.
    virtual void CompleteDescriptor(unsigned char* descriptor, const TColumnInfo& column, char typeLetter, int offset);
    virtual void SetFieldIndexFlag(unsigned char* descriptor, const TConstraintInfo& constraint);
    virtual void SetMemoFlag(bool hasMemo);
    // Sets or clears the bits in header byte offset (the memo marks of the formats).
    void SetHeaderBits(std::size_t offset, std::uint8_t bits, bool set);
    virtual void OpenProductionIndex() { }
    virtual std::uint8_t BaseVersion() const { return 0x03; }
    virtual int HeaderYear(int year) const { return (year - 1900) & 0xFF; }
    // Bytes after the descriptor terminator before the first record.
    virtual int DescriptorAreaExtra() const { return 0; }
    // Reads the table's format-specific parts after the descriptors (dBase VII properties).
    virtual void ReadExtraHeader(std::int64_t positionAfterTerminator);

    // The dBase family encodings every format falls back to.
    void SetDBaseFieldValue(int fieldNo, TVirtualValue& value);
    bool GetDBaseFieldNull(int fieldNo);
    TVirtualValue GetDBaseFieldValue(int fieldNo);
    // An N or F cell: a number, or no value for a blank, "*" or unreadable cell.
    TVirtualValue NumberCellValue(int fieldNo);
    // Memo values: compared with the stored one, appended only when different.
    void SetMemoValue(int fieldNo, const TVirtualValue& value);
    virtual bool MemoIsText(char letter) const { return letter == 'M'; }
    // The block (and, for HiPerSix, the length) the field references; false when none.
    virtual bool MemoReference(int fieldNo, std::uint32_t& block, std::int64_t& length) const;
    // The memo value the field references; false when it references none.
    bool ReadMemo(int fieldNo, QByteArray& blob);
    void SetDecimalMemoRef(int fieldNo, std::uint32_t block, bool zeroForNone);
    TVirtualValue MemoValue(int fieldNo, const QByteArray& bytes) const;

    // Helpers for the encodings.
    char* FieldData(int fieldNo) { return FCurrentRecordBuffer.data() + FFieldInfo[fieldNo].Offset; }
    const char* FieldData(int fieldNo) const { return FCurrentRecordBuffer.data() + FFieldInfo[fieldNo].Offset; }
    const TTextConverter& TextConverter() const;
    // The direct encoder of the text code page; nullptr for a code page of more bytes a character.
    const TDBFTextEncoder* TextEncoder() const;
    QByteArray ValueBytes(const TVirtualValue& value) const;
    // A text value encoded straight into width bytes at out, as ValueBytes and CutToCharBoundary
    // would give them; -1 when the value is no text or the code page needs the converter.
    int EncodeText(const TVirtualValue& value, char* out, int width) const;
    // The bytes of a memo value, in a buffer the table reuses (valid until the next call).
    const QByteArray& MemoBytes(const TVirtualValue& value);
    QString ValueText(const TVirtualValue& value) const;
    double ValueAsFloat(int fieldNo, const TVirtualValue& value) const;
    qint64 ValueAsInteger(int fieldNo, const TVirtualValue& value, qint64 minimum, qint64 maximum) const;
    bool ValueAsBool(const TVirtualValue& value) const;
    // The byte of an L field: blank for no value.
    char LogicalByte(const TVirtualValue& value, bool present) const
    {
        return present ? (ValueAsBool(value) ? 'T' : 'F') : ' ';
    }
    void WriteNumberText(int fieldNo, const TVirtualValue& value, bool present);
    // The number text of a value with exactly `decimals` fraction digits, right for `width`
    // characters; 0 for a blank text (no value). A value that is no number or does not fit
    // fails with a message naming the field and the value.
    int NumberText(int fieldNo, const TVirtualValue& value, int width, int decimals, char* out) const;
    // The eight characters of a D value; false when they are no valid yyyymmdd date.
    bool DateDigits(const TVirtualValue& value, char* digits) const;
    void CopyText(int fieldNo, const QByteArray& bytes, char fill, int codePage);
    // A C field: the value's text in the table's code page, blank-filled.
    void WriteCharField(int fieldNo, const TVirtualValue& value, bool present);
    void WriteDescriptor(int fieldNo);
    unsigned char* Descriptor(int fieldNo)
    {
        return reinterpret_cast<unsigned char*>(FFields.data())
            + std::size_t(FFieldInfo[std::size_t(fieldNo)].DescriptorNo) * FFieldSize;
    }
    const unsigned char* Descriptor(int fieldNo) const
    {
        return reinterpret_cast<const unsigned char*>(FFields.constData())
            + std::size_t(FFieldInfo[std::size_t(fieldNo)].DescriptorNo) * FFieldSize;
    }
    void CheckField(int fieldNo) const
    {
        if (fieldNo < 0 || fieldNo >= GetFieldCount())
            FieldOutOfRange(fieldNo);
    }
    [[noreturn]] void FieldOutOfRange(int fieldNo) const;
    void CheckActive() const;
    [[noreturn]] void UnknownType(char letter) const;
    QString LetterText(char letter) const;
    // Descriptor field positions (dBase VII has its own).
    int FNameWidth = 11;
    int FNameLimit = 10;
    int FTypeOffset = 11;
    int FLengthOffset = 16;
    int FDecimalsOffset = 17;

    // Reads the descriptors up to their terminator; returns the position after it.
    std::int64_t ReadDescriptors();
    void ReadFieldInfo();
    void PlanFlagBits();
    std::vector<TDBFFieldInfo> DecodeDescriptors() const;
    // Field lengths (wide C fields included), offsets and the deletion-flag byte.
    void ApplyRecordLayout(std::vector<TDBFFieldInfo>& fields);
    // Why the table cannot read a field; empty when it can.
    QString UnreadableFieldReason(const TDBFFieldInfo& info) const;
    void SkipUnreadableFields();
    // A header part that the file does not hold whole.
    [[noreturn]] void HeaderReadShort(std::int64_t offset, std::int64_t got, std::int64_t wanted) const;
    virtual void AssignNullBits();
    void WriteHeader();
    void WriteRecord(int recNo, bool withEndOfFile);
    std::int64_t RecordOffset(int recNo) const;
    void RememberRecordForUndo(TDBFTransactionAction action);
    void AppendRecord(std::vector<TVirtualValue>& values);
    // Shared mode: takes the header lock and reads what other writers changed.
    void LockForAppend();
    void RefreshFromFile();
    void UnlockUnlessInTransaction();
    void EndTransaction();
    // The header a transaction's appends changed, written at its end.
    void WritePendingHeader();
    // Inside a transaction: the state the first write of the transaction found.
    void KeepCommitPoint();
    void RestoreCommitPoint();
    // After a failed write: inside a transaction the files go back to the last commit.
    void HandleWriteFailure(const QString& message);
    bool WriteFailed() const;
    void ClearWriteFailures();
    void OpenTableFile();
    // The table file's header is written last, after the memo file's buffered writes.
    void AttachFiles();
    void ReleaseMemo();
    // Writes the packed table (and memo file, when memoTemp is not empty) under the temporary names.
    void WritePackedFiles(const QString& tableTemp, const QString& memoTemp, bool packDbf);
    QString FormatName() const { return DBFFormatToText(FDBFFormat); }

    TDBFFormat FDBFFormat = dfdBaseIII;
    QString FFileName;
    std::unique_ptr<TDBFFile> FStream;
    std::unique_ptr<TDBFMemoFile> FMemo;
    QByteArray FFields;
    int FFieldSize = 32;
    std::vector<TDBFFieldInfo> FFieldInfo;
    std::array<std::uint8_t, 68> FHeader {};
    int FHeaderSize = 32;
    int FCurrentRecNo = -1;
    std::vector<char> FCurrentRecordBuffer; // recLen bytes and one more for the end-of-file mark
    bool FHasDbtMemoFiles = false;
    bool FPrepared = false;
    TIndexFileType FIndexFileType = itNone;
    std::vector<TDBFDBase7StandardDescriptor> FConstraints;
    std::int64_t FPropDataOffs = 0;
    int FNullMaskFieldIndex = -1;
    bool FInTransaction = false;
    std::vector<TDBFTransactionBuffer> FDBFTransactionData;
    TDBFCodePage FCodePage = dpDefault;
    const TTextConverter* FEncoding = nullptr;
    // Without a code page of its own the table follows the system's, looked up again only when
    // that changes; the direct encoder belongs to the converter last asked for.
    mutable int FAnsiCodePage = -1;
    mutable const TTextConverter* FAnsiConverter = nullptr;
    mutable const TTextConverter* FEncoderConverter = nullptr;
    mutable const TDBFTextEncoder* FEncoder = nullptr;
    QByteArray FMemoBytes;
    TDBFConnectMode FConnectMode = cmShared;
    TDBFIndexKind FIndexOnReading = ikNative;
    bool FHasDeletedFlag = true;
    std::vector<TPendingIndex> FPendingIndexes;
    std::vector<TSkippedField> FSkippedFields;
    // One warning per table for numbers that cannot be read.
    bool FNumberWarningGiven = false;
    bool FWriteBuffering = false;
    // Only an edit of a record may keep its memo block when the value is unchanged.
    bool FMayKeepMemo = false;
    // The files as the last commit left them.
    struct TCommitPoint {
        bool Valid = false;
        std::int64_t TableSize = 0;
        std::array<std::uint8_t, 68> Header {};
        QByteArray Fields;
        bool HasMemo = false;
        TDBFMemoFile::TState Memo;
    };
    TCommitPoint FCommitPoint;
    bool FHeaderPending = false;
    QString FTransactionFailure;
    // The memo value last written or read per field, so an unchanged value is compared without I/O.
    struct TMemoCache {
        QByteArray Reference; // the field's bytes that pointed at the value
        QByteArray Bytes;
    };
    std::vector<TMemoCache> FMemoCache;
};
