#include "dbfstore/DBFData.h"

#include "dbf/DBFDamage.h"
#include "dbf/DBFTableFactory.h"
#include "dbfstore/DBFDatabase.h"
#include "platform/Exception.h"

#include <sqlite3.h>

#include <algorithm>
#include <limits>

namespace {

TDBFKeyClass KeyClassOf(TVirtualDataKind kind)
{
    switch (kind) {
    case dkText:
    case dkMemo:
    case dkDate:
    case dkDateTime:
        return TDBFKeyClass::Text;
    case dkDouble:
    case dkInt64:
    case dkInt32:
    case dkBoolean:
    case dkCurrency:
        return TDBFKeyClass::Number;
    default:
        return TDBFKeyClass::None;
    }
}

bool IsIdentifierStart(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || c.unicode() > 0x7F;
}

bool IsIdentifierChar(QChar c)
{
    return IsIdentifierStart(c) || (c >= u'0' && c <= u'9');
}

} // namespace

bool DBFNameNeedsQuotes(const QString& name)
{
    if (name.isEmpty() || !IsIdentifierStart(name[0]))
        return true;
    for (const QChar c : name) {
        if (!IsIdentifierChar(c))
            return true;
    }
    const QByteArray utf8 = name.toUtf8();
    return sqlite3_keyword_check(utf8.constData(), int(utf8.size())) != 0;
}

QString DBFQuoteName(const QString& name)
{
    if (!DBFNameNeedsQuotes(name))
        return name;
    if (!name.contains(u']'))
        return u'[' + name + u']';
    QString quoted = name;
    quoted.replace(u'"', QLatin1String("\"\""));
    return u'"' + quoted + u'"';
}

QString DBFUnquoteName(const QString& name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.size() >= 2) {
        const QChar first = trimmed.front();
        const QChar last = trimmed.back();
        if (first == u'[' && last == u']')
            return trimmed.mid(1, trimmed.size() - 2);
        if ((first == u'"' || first == u'`') && last == first) {
            QString inner = trimmed.mid(1, trimmed.size() - 2);
            inner.replace(QString(2, first), QString(first));
            return inner;
        }
    }
    return trimmed;
}

TDBFData::TDBFData(TDBFDatabase& database, const QString& fileName, TDBFFormat requested, bool written)
    : FDatabase(database)
    , FTableName(fileName)
{
    FName = fileName;
    if (FName.endsWith(QLatin1String(".dbf"), Qt::CaseInsensitive))
        FName.chop(4);
    FQueryName = DBFQuoteName(FName);
    CreateTableObject(requested, written);
}

TDBFData::~TDBFData()
{
    if (!FSyncPending)
        return;
    try {
        File(); // closed by the table object's destructor, which waits for the disk
    } catch (const TException&) {
        // The file went away since it was created: nothing is left to wait for.
    }
}

// A file that cannot be recognised does not keep the folder from opening: its table is
// registered and raises the reason whenever it is used.
void TDBFData::CreateTableObject(TDBFFormat requested, bool written)
{
    const TDBFStoreSettings& settings = FDatabase.Settings();
    FFile.reset();
    FError.clear();
    try {
        // A file the store wrote in a known format needs no look at its header: the header is read
        // when the table is.
        FFile = written && requested != dfAuto
            ? CreateDBFTable(
                  requested, FDatabase.Path(), FileName(), settings.CodePage, settings.ConnectMode, settings.IndexOnReading)
            : CreateDBFTableForFile(requested, FDatabase.Path(), FileName(), settings.CodePage, settings.ConnectMode,
                  settings.IndexOnReading);
    } catch (const TException& error) {
        FError = error.Message();
    }
    // A redirected name writes the copy that takes the table's place: its header names the index
    // beside the table, which is rebuilt once the copy is in place.
    if (FFile && (FStandIn || !FFileName.isEmpty())) {
        FFile->SetStandIn(true);
        FFile->KeepUniqueTags(FKeptTags, FKeptFile);
    } else {
        FKeptTags.clear();
    }
}

TDBFDBase& TDBFData::Require() const
{
    if (!FFile)
        throw TException(FError);
    return *FFile;
}

TDBFDBase& TDBFData::File()
{
    Require();
    if (!FFile->Active()) {
        ++FOpens;
        FLoadedRecNo = -1;
        FFile->SetLargeFiles(FDatabase.LargeFiles());
        FFile->SetValueSums(FDatabase.ValueSums(Name()));
        FFile->Open();
        if (FSyncPending) {
            FFile->MarkUnsynced();
            FSyncPending = false;
        }
        if (FDatabase.InTransaction())
            BeginWork();
    }
    return *FFile;
}

void TDBFData::Close()
{
    FRecordFaults.reset();
    if (FSyncPending && FFile)
        File();
    if (FFile)
        FFile->Close();
    FLoadedRecNo = -1;
}

void TDBFData::Reset(TDBFFormat format)
{
    FRecordFaults.reset();
    if (FFile)
        FFile->Close();
    FLoadedRecNo = -1;
    FColumns.clear();
    DropIndexes();
    CreateTableObject(format, true);
}

void TDBFData::Redirect(const QString& fileName)
{
    const TDBFFormat format = Format();
    FFileName = fileName;
    Reset(format);
}

void TDBFData::SetStandIn(bool standIn)
{
    // The same file and fields: only how the table object treats its index changes. It begins to
    // stand in as it is, open or not; it stops at its next open, which reads the index.
    FStandIn = standIn;
    FRecordFaults.reset();
    if (FFile) {
        if (!standIn)
            FFile->Close();
        FFile->SetStandIn(FStandIn || !FFileName.isEmpty());
        FFile->KeepUniqueTags(FKeptTags, FKeptFile);
    }
    FLoadedRecNo = -1;
    DropIndexes();
}

void TDBFData::KeepUniqueTags()
{
    TDBFDBase& table = File();
    FKeptTags = table.IndexTags();
    FKeptFile = table.FileName();
}

const std::vector<TDBFColumn>& TDBFData::Columns()
{
    if (!FColumns.empty())
        return FColumns;
    Require();
    if (!FFile->Active())
        FFile->Prepare();
    std::vector<TDBFColumn> columns;
    int idx = 1;
    for (int i = 0; i < FFile->FieldCount(); ++i) {
        TDBFColumn column;
        FFile->DescribeField(i, idx, column.Desc);
        column.Letter = FFile->Field(i).Type;
        column.KeyClass = KeyClassOf(column.Desc.DataKind);
        columns.push_back(std::move(column));
    }
    FColumns = std::move(columns);
    return FColumns;
}

const TDBFData::TRecordFaults& TDBFData::RecordFaults()
{
    if (FRecordFaults)
        return *FRecordFaults;
    const TDBFDamage damage = File().FindDamage();
    auto faults = std::make_unique<TRecordFaults>();
    faults->HeaderCount = int(std::min<std::int64_t>(damage.HeaderCount, std::numeric_limits<int>::max()));
    faults->WholeRecords = int(std::min<std::int64_t>(damage.WholeRecords, faults->HeaderCount));
    faults->Sentences = damage.Faults;
    for (const TDBFDamagedRecord& record : damage.Records) {
        if (record.RecNo < 1 || record.RecNo > faults->HeaderCount)
            continue;
        QString& text = faults->Faults[int(record.RecNo - 1)];
        const QString what = record.Field.isEmpty() ? record.Fault
                                                    : QStringLiteral("memo field %1: %2").arg(record.Field, record.Fault);
        text = text.isEmpty() ? what : text + QStringLiteral("; ") + what;
    }
    FRecordFaults = std::move(faults);
    return *FRecordFaults;
}

int TDBFData::RecordCount()
{
    return File().GetRecordCount();
}

int TDBFData::ScanEnd(bool faultRows)
{
    return faultRows ? RecordFaults().HeaderCount : RecordCount();
}

int TDBFData::CheckBeforeScan(bool faultRows)
{
    FRowFault.clear();
    // Memos read as NULL would be lost without a word: only a folder opened to do without
    // its memo files reads such a table.
    if (const TDBFDBase& file = File(); file.MemoFileMissing() && !Database().Settings().WithoutMemos)
        throw TException(QStringLiteral("The memo file %1 of the table %2 is missing, so its memo fields cannot be "
                                        "read. Put the memo file beside the table, or read the table without its "
                                        "memos (dbf_without_memos=true: they become NULL).")
                             .arg(file.MemoFileName(), file.FileName()));
    if (!Database().Settings().ReadAsSource)
        return 0;
    // The count as the file holds it: a read before may have stopped at the damage.
    RefreshForScan();
    const TRecordFaults& faults = RecordFaults();
    // Other statements over a damaged source would miss rows without a word: they stop and say which.
    if (!faultRows && !faults.Faults.empty()) {
        QStringList records;
        for (const auto& [recNo, fault] : faults.Faults) {
            if (records.size() == 20) {
                records << QStringLiteral("%1 more").arg(faults.Faults.size() - 20);
                break;
            }
            records << QString::number(recNo + 1);
        }
        throw TException(QStringLiteral("The table %1 is damaged (%2): records %3 cannot be read whole. Nothing "
                                        "of it was loaded: put a whole copy of the table and its memo file in "
                                        "its place and run again, or load the table itself rather than a "
                                        "query over it (its damaged records then go to the bad-record file "
                                        "and the rest is loaded).")
                             .arg(File().FileName(), faults.Sentences.join(QStringLiteral("; ")),
                                 records.join(QStringLiteral(", "))));
    }
    return faults.WholeRecords;
}

bool TDBFData::NoteRecordFault(int recNo, int wholeRecords)
{
    const TRecordFaults& faults = RecordFaults();
    const auto known = faults.Faults.find(recNo);
    QString fault = known != faults.Faults.end() ? known->second : QString();
    if (fault.isEmpty() && recNo < wholeRecords && Load(recNo)) {
        if (const char flag = File().DamagedRecordFlag())
            fault = QStringLiteral("its deletion flag is the byte 0x%1, neither a blank nor '*': the record is not "
                                   "where the table says or was overwritten")
                        .arg(uint(uchar(flag)), 2, 16, QLatin1Char('0'));
    }
    if (fault.isEmpty()) {
        FRowFault.clear();
        return false;
    }
    FRowFault = QStringLiteral("Record %1 of the table %2 is damaged: %3. Its values were not read.")
                    .arg(recNo + 1)
                    .arg(File().FileName(), fault);
    return true;
}

bool TDBFData::Load(int recNo)
{
    if (FLoadedRecNo == recNo && IsOpen() && FFile->RecNo() == recNo)
        return true;
    TDBFDBase& file = File();
    FLoadedRecNo = -1;
    file.SetRecno(recNo);
    if (!file.ReadRecord())
        return false;
    FLoadedRecNo = recNo;
    return true;
}

TVirtualValue TDBFData::FieldValue(int fieldNo)
{
    if (FFile->GetFieldNull(fieldNo)) {
        // Read as a source for another kind, a blank character field without a null flag is the
        // empty text it stands for: only a null flag says NULL.
        if (FDatabase.Settings().ReadAsSource && FFile->Field(fieldNo).Type == 'C' && !FFile->GetFieldNullable(fieldNo))
            return TVirtualValue::FromText(QString());
        return {};
    }
    return FFile->GetFieldValue(fieldNo);
}

void TDBFData::DropIndexesAfterUndoneTransaction()
{
    // A failed write put the table back to its last commit, behind the indexes' back.
    if (FFile->TransactionFailed())
        DropIndexes();
}

std::vector<std::pair<int, std::uint64_t>> TDBFData::CurrentKeys(const std::vector<bool>& keep)
{
    std::vector<std::pair<int, std::uint64_t>> keys;
    for (const auto& [fieldNo, index] : FIndexedSearchIndex) {
        // A field an edit leaves as it is keeps its key.
        if (std::size_t(fieldNo) < keep.size() && keep[std::size_t(fieldNo)])
            continue;
        std::uint64_t key = 0;
        if (TDBFIndexKey::OfValue(FColumns[std::size_t(fieldNo)].KeyClass, FieldValue(fieldNo), key))
            keys.emplace_back(fieldNo, key);
    }
    return keys;
}

void TDBFData::AddKeys(const std::vector<std::pair<int, std::uint64_t>>& keys, int recNo)
{
    for (const auto& [fieldNo, key] : keys)
        FIndexedSearchIndex[fieldNo]->Add(key, recNo);
}

void TDBFData::RemoveKeys(const std::vector<std::pair<int, std::uint64_t>>& keys, int recNo)
{
    for (const auto& [fieldNo, key] : keys)
        FIndexedSearchIndex[fieldNo]->Remove(key, recNo);
}

int TDBFData::Insert(std::vector<TVirtualValue>& values)
{
    FRecordFaults.reset();
    TDBFDBase& file = File();
    FLoadedRecNo = -1;
    WithUndoneTransactionHandled([&] { file.InsertRecord(values); });
    // The buffer holds the record just written; its number is not always the old count (a header
    // that counts records the file does not hold).
    const int recNo = file.RecNo();
    FLoadedRecNo = recNo;
    if (!FIndexedSearchIndex.empty())
        AddKeys(CurrentKeys(), recNo);
    return recNo;
}

void TDBFData::Edit(int recNo, std::vector<TVirtualValue>& values, const std::vector<bool>& keep)
{
    FRecordFaults.reset();
    if (!Load(recNo))
        throw TException(QStringLiteral("Record %1 of the table %2 does not exist").arg(recNo + 1).arg(FName));
    const auto oldKeys = FIndexedSearchIndex.empty() ? std::vector<std::pair<int, std::uint64_t>>() : CurrentKeys(keep);
    FLoadedRecNo = -1;
    WithUndoneTransactionHandled([&] { FFile->EditRecord(values, keep); });
    FLoadedRecNo = recNo;
    if (!FIndexedSearchIndex.empty()) {
        RemoveKeys(oldKeys, recNo);
        AddKeys(CurrentKeys(keep), recNo);
    }
}

void TDBFData::Delete(int recNo)
{
    FRecordFaults.reset();
    if (!Load(recNo))
        throw TException(QStringLiteral("Record %1 of the table %2 does not exist").arg(recNo + 1).arg(FName));
    if (!FIndexedSearchIndex.empty())
        RemoveKeys(CurrentKeys(), recNo);
    FLoadedRecNo = -1;
    WithUndoneTransactionHandled([&] { FFile->SetRecordDeleted(true); });
    FLoadedRecNo = recNo;
}

const TDBFLocalIndex* TDBFData::Index(int fieldNo)
{
    if (!FUseIndexedSearch)
        return nullptr;
    const std::vector<TDBFColumn>& columns = Columns();
    if (fieldNo < 0 || fieldNo >= int(columns.size()) || columns[std::size_t(fieldNo)].KeyClass == TDBFKeyClass::None)
        return nullptr;
    auto found = FIndexedSearchIndex.find(fieldNo);
    if (found != FIndexedSearchIndex.end())
        return found->second.get();
    auto index = std::make_unique<TDBFLocalIndex>();
    const TDBFKeyClass keyClass = columns[std::size_t(fieldNo)].KeyClass;
    const int count = RecordCount();
    // The header's count may be far larger than the file (or negative): a table that really is
    // larger lets the index grow as it fills.
    index->Reserve(std::size_t(std::clamp(count, 0, 1 << 20)));
    for (int recNo = 0; recNo < count; ++recNo) {
        if (!Load(recNo))
            break;
        if (LoadedDeleted())
            continue;
        std::uint64_t key = 0;
        if (TDBFIndexKey::OfValue(keyClass, FieldValue(fieldNo), key))
            index->Add(key, recNo);
    }
    return FIndexedSearchIndex.emplace(fieldNo, std::move(index)).first->second.get();
}

TDBFIndexReading* TDBFData::TagSearch()
{
    if (!FFile)
        return nullptr;
    return &File().IndexReading();
}

void TDBFData::DropIndexes()
{
    FIndexedSearchIndex.clear();
}

// Inside a transaction the table's writes are collected in memory (reads on this connection
// see them) and reach the files at commit, rollback and close; outside one they go straight through.
void TDBFData::BeginWork()
{
    FFile->StartTransaction();
    FFile->SetWriteBuffering(true);
}

void TDBFData::StartTransaction()
{
    if (IsOpen())
        BeginWork();
}

void TDBFData::Commit()
{
    if (!IsOpen())
        return;
    try {
        FFile->CommitTransaction();
    } catch (const TException&) {
        // The table went back to its last commit: records of the indexes may be gone.
        FLoadedRecNo = -1;
        DropIndexes();
        FFile->SetWriteBuffering(false);
        throw;
    }
    FFile->SetWriteBuffering(false);
}

void TDBFData::Rollback()
{
    if (!IsOpen())
        return;
    FLoadedRecNo = -1;
    // The undo log rewrites records behind the indexes' back.
    DropIndexes();
    FFile->RollbackTransaction();
    FFile->SetWriteBuffering(false);
}
