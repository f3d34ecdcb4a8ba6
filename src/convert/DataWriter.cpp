// The writing interface, the database writer and the writer over a connection.
#include "convert/DataWriter.h"

#include "convert/DBWriteExecutor.h"
#include "convert/DataReader.h"
#include "convert/FieldValueBinder.h"
#include "convert/SqlCreator.h"
#include "convert/TargetField.h"
#include "core/TableStruct.h"
#include "db/DBHelper.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "log/Log.h"
#include "platform/Exception.h"

#include <QScopeGuard>

#include <algorithm>
#include <utility>

// ---- TDataWriter

QString TDataWriter::ClassName() const
{
    return ShortClassName(typeid(*this));
}

QString TDataWriter::LongDescription()
{
    return QStringLiteral("DataWriter class ") + ClassName() + QStringLiteral("\r\n Desc: ") + Describe();
}

// ---- TDBWriter

TDBWriter::TDBWriter()
    : FSqlCreator(std::make_unique<TSqlCreator>())
    , FValues(std::make_unique<TFieldValueBinder>())
{
}

TDBWriter::~TDBWriter() = default;

void TDBWriter::SetTableStruct(TTableStruct* tableStruct)
{
    FTableStruct = tableStruct;
    FSqlCreator->SetTableStruct(tableStruct);
    FValues->SetTableStruct(tableStruct);
}

QString TDBWriter::GetLoadType() const
{
    return FTableStruct ? FTableStruct->LoadType : QString();
}

QStringList TDBWriter::SelectedFields()
{
    return FTableStruct ? FTableStruct->SelectedFields : QStringList();
}

namespace {

// Whether the source column at index is a typed date or moment: its values arrive as ISO texts.
bool DeliversIsoDates(const TTableStruct* source, int index)
{
    if (!source || index < 0 || index >= int(source->SelectedFields.size()))
        return false;
    const TFieldType type = source->FieldType(source->SelectedFields[index]);
    return type == TFieldType::ftDate || type == TFieldType::ftDateTime || type == TFieldType::ftTimeStamp;
}

} // namespace

bool TDBWriter::NeedReadSourceSample(const TTableStruct* source)
{
    // An ISO text is read as what it says before any format is tried, so where the destination
    // reads the texts itself a typed date column's sample decides nothing; a database that is
    // handed the format in its statements still needs it.
    const bool formatInStatements = FSqlCreator->Helper().HasStringToDateFunction();
    for (const auto& entry : FTableStruct->DateFormats) {
        if (entry.Value.compare(QLatin1String("auto detect"), Qt::CaseInsensitive) != 0)
            continue;
        const int index = FTableStruct->SelectedIndexOf(entry.Name);
        if (index < 0)
            continue; // a field that is not written needs no format
        if (formatInStatements || !DeliversIsoDates(source, index))
            return true;
    }
    return false;
}

void TDBWriter::ReadSourceSample(const TSampleRows& rows)
{
    FTableStruct->ReadSourceSample(rows);
}

// ---- TConnDBWriter

TConnDBWriter::TConnDBWriter()
    : FQuery(std::make_unique<TDBQuery>())
{
}

TConnDBWriter::~TConnDBWriter() = default;

void TConnDBWriter::SetConnection(TDBConnection* connection)
{
    FQuery->SetConnection(connection);
}

void TConnDBWriter::SetReplaceUnmappable(bool replace)
{
    FValues->SetReplaceUnmappable(replace);
}

void TConnDBWriter::SetRoundTime(bool round)
{
    FValues->SetRoundTime(round);
}

void TConnDBWriter::SetNullAsZero(bool zero)
{
    FValues->SetNullAsZero(zero);
}

void TConnDBWriter::SetNegativeInParentheses(bool negative)
{
    FValues->SetNegativeInParentheses(negative);
}

void TConnDBWriter::SetRoundNumbers(bool round)
{
    FValues->SetRoundNumbers(round);
}

int TConnDBWriter::RoundedValues() const
{
    return FValues->RoundedValues();
}

QStringList TConnDBWriter::RoundedPlaces() const
{
    return FValues->RoundedPlaces();
}

int TConnDBWriter::SubstitutedValues() const
{
    return FValues->SubstitutedValues();
}

QStringList TConnDBWriter::SubstitutedPlaces() const
{
    return FValues->SubstitutedPlaces();
}

bool TConnDBWriter::HoldsRowsUntilCommit() const
{
    return FExecutor && FExecutor->HoldsRowsUntilCommit();
}

int TConnDBWriter::CommitCount() const
{
    return FCommits + (FExecutor ? FExecutor->Commits : 0);
}

int TConnDBWriter::RowsInFlight() const
{
    return FExecutor ? FExecutor->RowsInFlight() : 0;
}

bool TConnDBWriter::BatchUndone() const
{
    return FUndone || (FExecutor && FExecutor->Undone);
}

std::vector<TRefusedRow> TConnDBWriter::TakeRefusedRows()
{
    return std::exchange(FRefused, {});
}

void TConnDBWriter::SettleRows(TDBWriteExecutor& executor)
{
    std::vector<int> refusedAt;
    for (TDBWriteExecutor::TRefused& refused : std::exchange(executor.Refused, {})) {
        const auto at = std::lower_bound(FSinceCommit.begin(), FSinceCommit.end(), refused.Row);
        if (at == FSinceCommit.end() || *at != refused.Row) {
            // Not a row the caller holds as written (it failed on Write already): nothing to move.
            TLog::GlobalLogger().Debug(QStringLiteral("A refused row that was not written: ") + refused.Message);
            continue;
        }
        const int position = int(at - FSinceCommit.begin());
        FRefused.push_back({position, std::move(refused.Message)});
        refusedAt.push_back(position);
    }
    const int commits = FCommits + executor.Commits;
    if (commits != FSeenCommits) {
        // The commit stored every row written before the ones still in flight.
        FSeenCommits = commits;
        const std::size_t inFlight = std::min(FSinceCommit.size(), std::size_t(executor.RowsInFlight()));
        FSinceCommit.erase(FSinceCommit.begin(), FSinceCommit.end() - qsizetype(inFlight));
        return;
    }
    // The caller drops the refused rows from what it holds; the positions after them move up.
    std::sort(refusedAt.begin(), refusedAt.end());
    for (auto row = refusedAt.rbegin(); row != refusedAt.rend(); ++row)
        FSinceCommit.erase(FSinceCommit.begin() + *row);
}

QString TConnDBWriter::Describe()
{
    return QStringLiteral("To Table: ") + FSqlCreator->GetQualifiedTableName();
}

void TConnDBWriter::BeforeWork()
{
    StartWork(true);
}

void TConnDBWriter::ResumeWork()
{
    StartWork(false);
}

void TConnDBWriter::StartWork(bool emptyTarget)
{
    FRowCount = 0;
    FRowOpen = false;
    FUndone = false;
    FExecutor.reset();
    FSinceCommit.clear();
    FRefused.clear();
    FSeenCommits = FCommits;
    if (SelectedFields().isEmpty())
        throw TException(QStringLiteral("No destination field is chosen for table %1; map at least one field.")
                             .arg(FSqlCreator->GetQualifiedTableName()));
    // An Update or Upsert without a usable key is refused before the table is touched.
    FSqlCreator->CheckUpdateKey();
    FValues->ResetSubstitutions();
    BeforePrepareTable();
    if (emptyTarget)
        PrepareTable();
    // Rows that go into the table itself must not bury a damage of its files.
    if (emptyTarget && !FReplacing)
        FSqlCreator->Helper().PrepareForWrite(FQuery->Connection(), FTableStruct->SchemaName, FTableStruct->TableName, FRepair);
    BeforePrepare();
    DescribeTarget();
    CreateExecutor();
}

void TConnDBWriter::PrepareTable()
{
    if (GetLoadType().trimmed().toLower() != QLatin1String("replace"))
        return;
    FQuery->Close();
    // Where the database can, the new rows go beside the old table, which stays whole until the
    // work succeeds: a stop, a failure or a crash on the way leaves it as it was.
    FReplacing = false;
    if (FSqlCreator->Helper().BeginReplace(FQuery->Connection(), FTableStruct->SchemaName, FTableStruct->TableName)) {
        FReplacing = true;
        const QString writeTable = FSqlCreator->Helper().ReplacingTableName(FTableStruct->TableName);
        FSqlCreator->SetWriteTableName(writeTable == FTableStruct->TableName ? QString() : writeTable);
        return;
    }
    FQuery->SetParamCheck(false);
    QString sql = FSqlCreator->GetTruncateSql();
    try {
        FQuery->SetSQL(sql);
        FQuery->Execute();
        return;
    } catch (const TException&) {
        sql = FSqlCreator->GetDeleteSql();
    }
    try {
        FQuery->SetSQL(sql);
        FQuery->Execute();
    } catch (const TException& error) {
        // The statement is for whoever debugs the store; the operator gets the table and the fault.
        TLog::GlobalLogger().Debug(QStringLiteral("The failing statement: ") + sql);
        throw TException(QStringLiteral("The rows of table %1 cannot be removed before the load (Replace): %2")
                             .arg(FTableStruct->TableName, error.Message()));
    }
}

void TConnDBWriter::DescribeTarget()
{
    const QString sql = QStringLiteral("select * from ") + FSqlCreator->GetQualifiedTableName() + QStringLiteral(" where 1=0");
    TDBConnection* connection = FQuery->Connection();
    std::vector<TTargetField> targets;
    try {
        FQuery->Close();
        FQuery->SetParamCheck(false);
        FQuery->SetSQL(sql);
        FQuery->Execute();
        const int codePage = FSqlCreator->Helper().TableTextCodePage(
            connection, FTableStruct->SchemaName, FTableStruct->TableName);
        for (const QString& field : FTableStruct->SelectedFields) {
            const TDBField* def = FQuery->FindField(field);
            if (!def)
                throw TException(QStringLiteral("Table %1 has no field %2").arg(FTableStruct->TableName, field));
            targets.emplace_back(def->Def(), codePage);
        }
        FQuery->Close();
    } catch (const TException& error) {
        FQuery->Close();
        throw TException(QStringLiteral("The fields of table %1 cannot be read\r\n").arg(FTableStruct->TableName)
            + error.Message());
    }
    FValues->SetTargetFields(std::move(targets));
}

void TConnDBWriter::CreateExecutor()
{
    ChooseWriteMode();
    std::unique_ptr<TDBWriteExecutor> executor = TDBWriteExecutor::Create(FWriteMode);
    executor->SqlCreator = FSqlCreator.get();
    executor->Values = FValues.get();
    executor->SelectedFields = &FTableStruct->SelectedFields;
    executor->SetQuery(FQuery.get());
    executor->Prepare();
    FExecutor = std::move(executor);
}

void TConnDBWriter::AfterWork()
{
    CloseFailedRow();
    // A BeforeWork that failed before it made an executor leaves nothing to finish.
    if (FExecutor) {
        std::unique_ptr<TDBWriteExecutor> executor = std::move(FExecutor);
        const auto keep = qScopeGuard([this, finished = executor.get()] {
            SettleRows(*finished);
            FCommits += finished->Commits;
            FUndone = FUndone || finished->Undone;
        });
        executor->Finish();
    }
    if (FReplacing) {
        FReplacing = false;
        FSqlCreator->SetWriteTableName({});
        FSqlCreator->Helper().EndReplace(FQuery->Connection(), FTableStruct->SchemaName, FTableStruct->TableName, true);
    }
    if (const int substituted = SubstitutedValues())
        TLog::GlobalLogger().Log(TLogLevel::Warn,
            QStringLiteral("%1 values written to table %2 hold \"?\" for characters its code page cannot hold")
                .arg(substituted)
                .arg(FTableStruct->TableName));
    if (const int rounded = RoundedValues())
        TLog::GlobalLogger().Log(TLogLevel::Warn,
            QStringLiteral("%1 values written to table %2 are rounded to what their fields keep")
                .arg(rounded)
                .arg(FTableStruct->TableName));
    AfterWorkHook();
}

void TConnDBWriter::AbortWork()
{
    if (FExecutor)
        FCommits += FExecutor->Commits;
    FExecutor.reset();
    FQuery->Close();
    if (FQuery->Prepared())
        FQuery->Unprepare();
    if (TDBConnection* connection = FQuery->Connection(); connection && connection->InTransaction())
        connection->Rollback();
}

bool TConnDBWriter::DiscardWork()
{
    if (!FReplacing)
        return false;
    FReplacing = false;
    FSqlCreator->SetWriteTableName({});
    FSqlCreator->Helper().EndReplace(FQuery->Connection(), FTableStruct->SchemaName, FTableStruct->TableName, false);
    return true;
}

std::optional<qint64> TConnDBWriter::AbandonWork()
{
    if (!FReplacing)
        return std::nullopt;
    AbortWork();
    DiscardWork();
    // The name reads the old table again; its rows are what the stop kept.
    const QString sql = QStringLiteral("select count(1) from ") + FSqlCreator->GetQualifiedTableName();
    try {
        TDBQuery count(FQuery->Connection());
        count.SetParamCheck(false);
        count.SetSQL(sql);
        count.Open();
        const qint64 rows = count.Eof() ? 0 : count.AsText(0).toLongLong();
        count.Close();
        return rows;
    } catch (const TException& error) {
        // The copy is gone all the same; only the figure is missing.
        TLog::GlobalLogger().Error(QStringLiteral("The rows of table %1 cannot be counted: ").arg(FTableStruct->TableName)
            + error.Message());
        return -1;
    }
}

void TConnDBWriter::CommitWork()
{
    CloseFailedRow();
    if (FExecutor) {
        FExecutor->EndBatch();
        SettleRows(*FExecutor);
    }
    TDBConnection* connection = FQuery->Connection();
    if (!FExecutor || !connection || !connection->InTransaction())
        return;
    try {
        connection->Commit();
    } catch (const TException&) {
        FUndone = true;
        throw;
    }
    ++FCommits;
    FSeenCommits = CommitCount();
    FSinceCommit.clear();
    connection->StartTransaction();
}

void TConnDBWriter::FlushRows()
{
    CloseFailedRow();
    if (!FExecutor)
        return;
    FExecutor->EndBatch();
    SettleRows(*FExecutor);
}

void TConnDBWriter::CloseFailedRow()
{
    // A row whose values failed is never written, yet it keeps its number; what it would have
    // substituted is not in the table.
    if (!FRowOpen)
        return;
    FRowOpen = false;
    FValues->ForgetSubstitutions(FRowCount);
    ++FRowCount;
}

void TConnDBWriter::BeginRecord()
{
    CloseFailedRow();
    FRowOpen = true;
    if (FExecutor)
        FExecutor->BeginRecord();
}

void TConnDBWriter::SetValue(int index, const QString& text)
{
    FExecutor->SetValue(FRowCount, index, text);
}

void TConnDBWriter::SetKeptValue(int index, const QString& text)
{
    FExecutor->SetKeptValue(FRowCount, index, text);
}

bool TConnDBWriter::TakesValueBytes(int index)
{
    return FExecutor && FExecutor->TakesValueBytes(index);
}

bool TConnDBWriter::SetValueBytes(int index, QByteArrayView utf8)
{
    return FExecutor && FExecutor->SetValueBytes(FRowCount, index, utf8);
}

void TConnDBWriter::Write()
{
    // The row counts whether it was stored or failed, so row numbers stay those of the source.
    const auto count = qScopeGuard([this] {
        ++FRowCount;
        SettleRows(*FExecutor);
    });
    FRowOpen = false;
    FExecutor->Write(FRowCount);
    if (FExecutor->HoldsRowsUntilCommit())
        FSinceCommit.push_back(FRowCount);
}
