// Finding and mending the damage a write would make worse.
#include "dbf/DBFDamage.h"

#include "dbf/DBFFile.h"
#include "dbf/DBFMemoReference.h"
#include "dbf/DBFTable.h"
#include "dbf/DBFTypes.h"
#include "platform/Exception.h"

#include <algorithm>

namespace {

// Records whose memo references were counted in a fault's sentence by number.
constexpr int kNamedRecords = 5;

QString RecordList(const std::vector<std::int64_t>& numbers)
{
    QStringList names;
    for (std::size_t i = 0; i < numbers.size() && i < std::size_t(kNamedRecords); ++i)
        names << QString::number(numbers[i]);
    QString text = names.join(QStringLiteral(", "));
    if (numbers.size() > std::size_t(kNamedRecords))
        text += QStringLiteral(" and %1 more").arg(numbers.size() - std::size_t(kNamedRecords));
    return text;
}

void FindRecordDamage(const TDBFDBase& table, TDBFDamage& damage, std::int64_t size)
{
    const std::int64_t length = table.RecordLength();
    const std::int64_t data = std::max<std::int64_t>(0, size - table.DataOffset());
    damage.WholeRecords = data / length;
    const std::int64_t rest = data % length;
    if (damage.HeaderCount <= damage.WholeRecords)
        return; // bytes after the counted records are what an interrupted write left: not counted, not read
    // A single byte after the whole records is the end mark (or what is left of it).
    const bool torn = rest > 1;
    std::int64_t next = damage.WholeRecords + 1;
    if (torn) {
        damage.Records.push_back({next, QString(),
            QStringLiteral("torn: the file holds only %1 of its %2 bytes").arg(rest).arg(length)});
        damage.Faults << QStringLiteral("record %1 of %2 is torn: the file ends %3 bytes into it")
                             .arg(next)
                             .arg(table.FileName())
                             .arg(rest);
        ++next;
    }
    if (next <= damage.HeaderCount) {
        for (std::int64_t recNo = next; recNo <= damage.HeaderCount; ++recNo)
            damage.Records.push_back({recNo, QString(), QStringLiteral("counted by the header, not in the file")});
        damage.Faults << QStringLiteral("the header of %1 counts %2 records, but the file holds %3")
                             .arg(table.FileName())
                             .arg(damage.HeaderCount)
                             .arg(damage.WholeRecords + (torn ? 1 : 0));
    }
}

void FindMemoDamage(const TDBFDBase& table, TDBFDamage& damage, TDBFFile& file)
{
    TDBFMemoFile* memo = table.Memo();
    if (!memo || !memo->File())
        return;
    std::vector<int> memoFields;
    for (int i = 0; i < table.FieldCount(); ++i) {
        if (table.GetFieldTypeIsMemo(table.Field(i).Type))
            memoFields.push_back(i);
    }
    if (memoFields.empty())
        return;
    const std::int64_t memoSize = memo->File()->RefreshSize();
    const std::int64_t blockSize = std::max<std::int64_t>(1, memo->BlockSize());
    const TDBFMemoReference kind = table.FormatFacts().MemoReference;
    const std::int64_t length = table.RecordLength();
    const std::int64_t records = std::min(damage.HeaderCount, damage.WholeRecords);
    const std::int64_t perRun = std::max<std::int64_t>(1, (256 * 1024) / length);
    std::vector<std::int64_t> past;
    std::vector<TDBFDamagedRecord> found;
    // The value that starts last inside the file is the only one a cut can have split (values lie
    // one after another): its references are checked once the scan is done.
    std::uint32_t lastBlock = 0;
    std::int64_t lastLength = -1;
    std::vector<TDBFDamagedRecord> lastReferences;
    QByteArray run;
    for (std::int64_t first = 0; first < records; first += perRun) {
        const std::int64_t count = std::min(perRun, records - first);
        run.resize(count * length);
        if (file.ReadAt(table.DataOffset() + first * length, run.data(), run.size()) != run.size())
            throw TException(QStringLiteral("The records of %1 cannot be read from record %2 on").arg(table.FileName()).arg(first + 1));
        for (std::int64_t i = 0; i < count; ++i) {
            const char* record = run.constData() + i * length;
            bool named = false;
            for (const int fieldNo : memoFields) {
                const TDBFFieldInfo& info = table.Field(fieldNo);
                std::uint32_t block = 0;
                std::int64_t valueLength = -1;
                // A reference with a length of 0 (SMT memos) reads nothing, wherever it points.
                if (!DBFReadMemoReference(kind, record + info.Offset, info.Length, block, valueLength) || valueLength == 0)
                    continue;
                if (std::int64_t(block) * blockSize < memoSize) {
                    if (block > lastBlock) {
                        lastBlock = block;
                        lastLength = valueLength;
                        lastReferences.clear();
                    }
                    if (block == lastBlock)
                        lastReferences.push_back({first + i + 1, info.Name, QString()});
                    continue;
                }
                found.push_back({first + i + 1, info.Name,
                    QStringLiteral("memo block %1 lies past the end of the memo file (%2 bytes)").arg(block).arg(memoSize)});
                if (!named)
                    past.push_back(first + i + 1);
                named = true;
            }
        }
    }
    if (!lastReferences.empty()) {
        QByteArray value;
        try {
            memo->Read(value, lastBlock, lastLength);
        } catch (const TException&) {
            for (TDBFDamagedRecord& record : lastReferences) {
                record.Fault = QStringLiteral("the memo value at block %1 runs past the end of the memo file (%2 bytes)")
                                   .arg(lastBlock)
                                   .arg(memoSize);
                found.push_back(record);
                if (past.empty() || past.back() != record.RecNo)
                    past.push_back(record.RecNo);
            }
            std::stable_sort(found.begin(), found.end(),
                [](const TDBFDamagedRecord& a, const TDBFDamagedRecord& b) { return a.RecNo < b.RecNo; });
            std::sort(past.begin(), past.end());
            past.erase(std::unique(past.begin(), past.end()), past.end());
        }
    }
    if (past.empty())
        return;
    damage.Faults << QStringLiteral("the memo file %1 holds %2 bytes, but %3 records reference values that run past "
                                    "its end (records %4)")
                         .arg(memo->FileName())
                         .arg(memoSize)
                         .arg(past.size())
                         .arg(RecordList(past));
    // The records that reference lost values come before those the file lacks.
    damage.Records.insert(damage.Records.begin(), found.begin(), found.end());
}

QByteArray CsvField(const QString& text)
{
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return (u'"' + quoted + u'"').toUtf8();
}

} // namespace

TDBFDamage TDBFDBase::FindDamage()
{
    CheckActive();
    // What waits in memory reaches the files first: the check reads what the disk holds.
    FlushWrites();
    TDBFDamage damage;
    damage.HeaderCount = GetRecordCount();
    FindRecordDamage(*this, damage, FStream->RefreshSize());
    FindMemoDamage(*this, damage, *FStream);
    if (!FProductionIndex.Unreadable().isEmpty()) {
        // Other programs open it because the flag says it is current; its tags are unknown here.
        damage.UnreadableIndex = FProductionIndex.ExistingFileName();
        damage.IndexFault = FProductionIndex.Unreadable();
        damage.Faults << QStringLiteral("the index %1, which the table marks as current, cannot be read (%2), so its "
                                        "tags cannot be rebuilt")
                             .arg(damage.UnreadableIndex, damage.IndexFault);
    }
    return damage;
}

void TDBFDBase::RepairDamage(const TDBFDamage& damage)
{
    CheckActive();
    CheckWritable();
    if (!damage.Any())
        return;
    FlushWrites();
    // Other programs stop trusting the index before a record changes; it is rebuilt at the end.
    FProductionIndex.BeforeChange();
    FIndexReading.Reset();
    const std::int64_t length = RecordLength();
    QByteArray record(int(length), '\0');
    for (const TDBFDamagedRecord& damaged : damage.Records) {
        if (damaged.Field.isEmpty())
            continue;
        const int fieldNo = GetFieldNo(damaged.Field);
        if (fieldNo < 0)
            continue;
        const std::int64_t offset = RecordOffset(int(damaged.RecNo - 1));
        if (FStream->ReadAt(offset, record.data(), length) != length)
            throw TException(QStringLiteral("Record %1 of %2 cannot be read").arg(damaged.RecNo).arg(FFileName));
        const TDBFFieldInfo& info = Field(fieldNo);
        DBFWriteMemoReference(FFacts->MemoReference, record.data() + info.Offset, info.Length, 0, -1, info.Name);
        FStream->WriteAt(offset + info.Offset, record.constData() + info.Offset, info.Length);
    }
    if (damage.HeaderCount > damage.WholeRecords) {
        // The records end where the last whole one does, followed by the end mark.
        const std::int64_t end = RecordOffset(int(damage.WholeRecords));
        FStream->Truncate(end);
        FStream->WriteAt(end, &kDBFEndOfFile, 1);
        SetRecordCount(int(damage.WholeRecords));
    }
    ForgetMemoValues();
    FCurrentRecNo = -1;
    FStream->Sync();
}

QByteArray DBFRepairReport(const TDBFDamage& damage)
{
    QByteArray report = "record,field,fault,repair\r\n";
    for (const TDBFDamagedRecord& record : damage.Records) {
        const QString repair = record.Field.isEmpty() ? QStringLiteral("record dropped")
                                                      : QStringLiteral("memo reference emptied");
        report += QByteArray::number(record.RecNo) + ',' + CsvField(record.Field) + ',' + CsvField(record.Fault) + ','
            + CsvField(repair) + "\r\n";
    }
    // The index is no record: its line leaves the record number empty and names the file.
    if (!damage.UnreadableIndex.isEmpty())
        report += ',' + CsvField(damage.UnreadableIndex) + ',' + CsvField(damage.IndexFault) + ','
            + CsvField(QStringLiteral("index flag off: other programs no longer use the file, left as it is; CREATE INDEX "
                                      "makes a new one"))
            + "\r\n";
    return report;
}
