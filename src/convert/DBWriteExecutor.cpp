// The write strategies: parameterised rows, literal upserts, multi-row VALUES lists, parameter
// arrays and bulk loads.
#include "convert/DBWriteExecutor.h"

#include "convert/FieldValueBinder.h"
#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "log/Log.h"
#include "platform/Exception.h"
#include "platform/LineBreak.h"

#include <QScopeGuard>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace {

struct TWriteMode {
    const char* Name;
    std::function<std::unique_ptr<TDBWriteExecutor>()> Make;
};

const TWriteMode kWriteModes[] = {
    {"loader", [] { return std::make_unique<TLoaderExecutor>(); }},
    {"batch_operate", [] { return std::make_unique<TBatchOperateExecutor>(); }},
    {"values_array", [] { return std::make_unique<TValuesArrayExecutor>(); }},
    {"load_stream", [] { return std::make_unique<TLoadStreamExecutor>(); }},
    {"simple_upsert", [] { return std::make_unique<TSimpleUpsertExecutor>(); }},
};

} // namespace

// ---- TDBWriteExecutor

std::unique_ptr<TDBWriteExecutor> TDBWriteExecutor::Create(const QString& writeMode)
{
    for (const TWriteMode& mode : kWriteModes) {
        if (writeMode == QLatin1String(mode.Name))
            return mode.Make();
    }
    return std::make_unique<TOneByOneExecutor>();
}

qint64 TDBWriteExecutor::RunLiteral(const QString& sql)
{
    try {
        Query->Close();
        // The statement holds literals only: a colon inside one is data.
        Query->SetParamCheck(false);
        Query->SetSQL(sql);
        Query->Execute();
        return Query->RowsAffected();
    } catch (const TException& error) {
        FailStatement(sql, error.Message());
    }
}

void TDBWriteExecutor::FailStatement(const QString& sql, const QString& message) const
{
    // The statement's text is for whoever debugs the store; the operator gets the row and the fault.
    TLog::GlobalLogger().Debug(QStringLiteral("The failing statement: ") + sql);
    throw TException(message);
}

// ---- TOneByOneExecutor

TOneByOneExecutor::TOneByOneExecutor() = default;
TOneByOneExecutor::~TOneByOneExecutor() = default;

void TOneByOneExecutor::SetQuery(TDBQuery* query)
{
    TDBWriteExecutor::SetQuery(query);
    FHelper = TDBObjectFactory::CreateDBHelper(query->Connection()->ProviderName());
}

bool TOneByOneExecutor::HoldsRowsUntilCommit() const
{
    return FHelper && FHelper->UseTransactions();
}

void TOneByOneExecutor::PrepareSession()
{
    TDBConnection* connection = Query->Connection();
    FProvider = connection->ProviderName().toLower();
    CommitInterval = FHelper->GetCommitInterval();
    FUseUnicode = connection->ProviderOptions().BoolValue(QStringLiteral("UseUnicode"), false);
    if (FHelper->UseTransactions() && connection->InTransaction())
        connection->Rollback();
}

std::vector<TDBParam*> TOneByOneExecutor::PrepareStatement(TDBQuery& query, const QString& sql)
{
    query.Close();
    if (query.Prepared())
        query.Unprepare();
    query.SetParamCheck(true);
    query.SetSQL(sql);
    std::vector<TDBParam*> params;
    try {
        // Prepared even with large-object fields: both providers bind every parameter, large
        // objects included, afresh at each execution, so one plan serves all rows instead of a
        // parse and plan per row.
        query.Prepare();
        for (int i = 0; i < FieldCount(); ++i)
            params.push_back(&query.ParamByName(SqlCreator->ParamName(i)));
    } catch (const TException& error) {
        FailStatement(sql, error.Message());
    }
    return params;
}

void TOneByOneExecutor::Prepare()
{
    PrepareSession();
    FParams = PrepareStatement(*Query, SqlCreator->BuildWriteSql());
    Values->Prepare(*SqlCreator);
    PlanValueBytes();
    if (FHelper->UseTransactions())
        Query->Connection()->StartTransaction();
}

void TOneByOneExecutor::PlanValueBytes()
{
    FDirect = nullptr;
    FDirectParams.clear();
    if (!PlansPlainInserts())
        return;
    TDBDirectFields* direct = Query->DirectFields();
    if (!direct || Query->Params().empty())
        return;
    const TDBParam* first = Query->Params().data();
    bool any = false;
    FDirectParams.assign(FParams.size(), -1);
    FDirectPlanned.assign(FParams.size(), {});
    for (std::size_t i = 0; i < FParams.size(); ++i) {
        const int param = int(FParams[i] - first);
        const TDBDirectField* field = direct->Field(param);
        if (field && Values->PlanBytes(int(i), *field)) {
            FDirectParams[i] = param;
            FDirectPlanned[i] = *field;
            any = true;
        }
    }
    if (any) {
        FDirect = direct;
    } else {
        FDirectParams.clear();
        FDirectPlanned.clear();
    }
}

bool TOneByOneExecutor::OffersPlannedFields(const TDBDirectFields& direct) const
{
    for (std::size_t i = 0; i < FDirectParams.size(); ++i) {
        if (FDirectParams[i] < 0)
            continue;
        const TDBDirectField* field = direct.Field(FDirectParams[i]);
        const TDBDirectField& planned = FDirectPlanned[i];
        if (!field || field->Type != planned.Type || field->Length != planned.Length || field->Decimals != planned.Decimals)
            return false;
    }
    return true;
}

bool TOneByOneExecutor::TakesValueBytes(int index) const
{
    return FDirect && index >= 0 && std::size_t(index) < FDirectParams.size() && FDirectParams[std::size_t(index)] >= 0;
}

bool TOneByOneExecutor::SetValueBytes(int row, int index, QByteArrayView utf8)
{
    if (!FDirect || index < 0 || std::size_t(index) >= FDirectParams.size())
        return false;
    const int param = FDirectParams[std::size_t(index)];
    if (param < 0 || !Values->PutBytes(row, index, utf8, FDirect->Room(param)))
        return false;
    FDirect->Give(param);
    return true;
}

void TOneByOneExecutor::BeginRecord()
{
    for (TDBParam* param : FParams)
        param->Clear();
    if (FDirectParams.empty())
        return;
    // Asked again for every row: a connection that closed under the statement took its prepared
    // command along, and a command made anew offers room of its own (or none), which the plans
    // made for the first must fit.
    TDBDirectFields* direct = Query->DirectFields();
    if (direct != FDirect && direct && !OffersPlannedFields(*direct))
        direct = nullptr;
    FDirect = direct;
    if (FDirect)
        FDirect->ForgetGiven();
}

void TOneByOneExecutor::Bind(const char* strategy, TDBParam& param, int row, int index, const QString& text, bool kept)
{
    try {
        Values->Bind(param, row, index, text, kept);
    } catch (const TException& error) {
        FailValue(strategy, row, index, text, error);
    }
}

void TOneByOneExecutor::FailValue(const char* strategy, int row, int index, const QString& text, const TException& error) const
{
    TLog::GlobalLogger().Debug(QLatin1String(strategy) + QStringLiteral(".SetValue ") + FieldName(index));
    throw TException(ValueFailure(row + 1, FieldName(index), text, error.Message()));
}

void TOneByOneExecutor::SetValue(int row, int index, const QString& text)
{
    Bind("TOneByOneExecutor", *FParams.at(std::size_t(index)), row, index, text, FKept);
}

void TOneByOneExecutor::SetKeptValue(int row, int index, const QString& text)
{
    // Each row is written at once, before the caller lets go of its values: the parameter shares
    // the text. Bound here, not through SetValue: this is every value of every row.
    Bind("TOneByOneExecutor", *FParams.at(std::size_t(index)), row, index, text, true);
}

void TOneByOneExecutor::Write(int row)
{
    CurrentRow = row;
    QString failure;
    try {
        Query->Execute();
    } catch (const TException& error) {
        failure = error.Message();
        if (row <= 20 && !Values->DateTrace().isEmpty())
            TLog::GlobalLogger().Error(QStringLiteral("The date values of the failed row: ") + Values->DateTrace());
    }
    Values->ClearDateTrace();
    if (!failure.isEmpty())
        CheckTransaction(Query->SQL(), QStringLiteral("Row %1: ").arg(row + 1) + failure);
    CommitAt(row);
    if (!failure.isEmpty())
        FailStatement(Query->SQL(), QStringLiteral("Row %1: ").arg(row + 1) + failure);
}

void TOneByOneExecutor::CheckTransaction(const QString& sql, const QString& failure)
{
    TDBConnection* connection = Query->Connection();
    if (!connection->TransactionFailed())
        return;
    // Going on would store later rows on top of a transaction that is gone.
    Undone = true;
    connection->Rollback();
    FailStatement(sql,
        failure + kCrLf + QStringLiteral("The rows written since the last commit were undone; the work stops."));
}

void TOneByOneExecutor::Commit()
{
    try {
        Query->Connection()->Commit();
    } catch (const TException& error) {
        Undone = true;
        throw TException(error.Message() + kCrLf
            + QStringLiteral("The rows written since the last commit were undone; the work stops."));
    }
    ++Commits;
}

void TOneByOneExecutor::CommitAt(int row)
{
    if (FHelper->UseTransactions() && CommitInterval > 0 && (row + 1) % CommitInterval == 0) {
        Commit();
        Query->Connection()->StartTransaction();
    }
}

void TOneByOneExecutor::Finish()
{
    if (FHelper->UseTransactions())
        Commit();
    Query->Unprepare();
    Values->ClearDateTrace();
}

// ---- TSimpleUpsertExecutor

TSimpleUpsertExecutor::TSimpleUpsertExecutor() = default;
TSimpleUpsertExecutor::~TSimpleUpsertExecutor() = default;

void TSimpleUpsertExecutor::Prepare()
{
    PrepareSession();
    SqlCreator->PrepareStatements();
    FParams = PrepareStatement(*Query, SqlCreator->BuildUpdateSql());
    FInsert = std::make_unique<TDBQuery>(Query->Connection());
    FInsertParams = PrepareStatement(*FInsert, SqlCreator->BuildInsertSql());
    Values->Prepare(*SqlCreator);
    if (FHelper->UseTransactions())
        Query->Connection()->StartTransaction();
    BeginRecord();
}

void TSimpleUpsertExecutor::BeginRecord()
{
    TOneByOneExecutor::BeginRecord();
    for (TDBParam* param : FInsertParams)
        param->Clear();
    FSet.assign(std::size_t(FieldCount()), false);
}

void TSimpleUpsertExecutor::SetValue(int row, int index, const QString& text)
{
    Bind("TSimpleUpsertExecutor", *FParams.at(std::size_t(index)), row, index, text, FKept);
    FSet[std::size_t(index)] = true;
}

void TSimpleUpsertExecutor::SetKeptValue(int row, int index, const QString& text)
{
    // The row is written at once too, but through SetValue, which notes the values set.
    FKept = true;
    const auto reset = qScopeGuard([this] { FKept = false; });
    SetValue(row, index, text);
}

void TSimpleUpsertExecutor::Write(int row)
{
    CurrentRow = row;
    // Whatever happens, the next row starts from cleared parameters.
    const auto reset = qScopeGuard([this] { BeginRecord(); });
    for (int i = 0; i < FieldCount(); ++i) {
        if (!FSet[std::size_t(i)])
            throw TException(QStringLiteral("Row %1 has no value for column %2").arg(row + 1).arg(FieldName(i)));
    }
    QString failure;
    TDBQuery* failed = Query;
    try {
        Query->Execute();
        if (Query->RowsAffected() == 0) {
            // Only a row that is not there yet needs the INSERT's values.
            for (std::size_t i = 0; i < FParams.size(); ++i)
                *FInsertParams[i] = *FParams[i];
            failed = FInsert.get();
            FInsert->Execute();
        }
    } catch (const TException& error) {
        failure = error.Message();
    }
    if (!failure.isEmpty())
        CheckTransaction(failed->SQL(), QStringLiteral("Row %1: ").arg(row + 1) + failure);
    CommitAt(row);
    if (!failure.isEmpty())
        FailStatement(failed->SQL(), QStringLiteral("Row %1: ").arg(row + 1) + failure);
}

void TSimpleUpsertExecutor::Finish()
{
    TOneByOneExecutor::Finish();
    if (FInsert && FInsert->Prepared())
        FInsert->Unprepare();
}

// ---- TValuesArrayExecutor

void TValuesArrayExecutor::Prepare()
{
    CommitInterval = BatchSize();
    SqlCreator->PrepareStatements();
    // A plain INSERT: "insert ignore" would drop or change failing rows without a word.
    FHead = QStringLiteral("insert into ") + SqlCreator->GetQualifiedTableName() + QStringLiteral(" (")
        + SqlCreator->Helper().QuoteNameList(*SelectedFields) + QStringLiteral(") values");
    FRowTemplate = SqlCreator->MakeTemplate(QStringLiteral("\r\n(") + SqlCreator->ParamExprs().join(u',') + u')');
    Values->Prepare(*SqlCreator);
    FPending.clear();
    FPendingRows.clear();
    FStatementsRun = 0;
    BeginRecord();
}

void TValuesArrayExecutor::BeginRecord()
{
    FLiterals.assign(std::size_t(FieldCount()), QString());
    FSet.assign(std::size_t(FieldCount()), false);
}

QString TValuesArrayExecutor::LiteralOf(int row, int index, const QString& text)
{
    return Values->Literal(index, text, row);
}

void TValuesArrayExecutor::SetValue(int row, int index, const QString& text)
{
    try {
        FLiterals.at(std::size_t(index)) = LiteralOf(row, index, text);
        FSet[std::size_t(index)] = true;
    } catch (const TException&) {
        // The message names the row, field and value already.
        TLog::GlobalLogger().Debug(StrategyName() + QStringLiteral(".SetValue ") + FieldName(index));
        throw;
    }
}

void TValuesArrayExecutor::Write(int row)
{
    CurrentRow = row;
    for (int i = 0; i < FieldCount(); ++i) {
        if (!FSet[std::size_t(i)]) {
            BeginRecord();
            throw TException(QStringLiteral("Row %1 has no value for column %2").arg(row + 1).arg(FieldName(i)));
        }
    }
    FPending.append(FRowTemplate.Render(FLiterals));
    FPendingRows.push_back(row);
    BeginRecord();
    if (FPending.size() >= BatchSize())
        Flush();
}

void TValuesArrayExecutor::Flush()
{
    if (FPending.isEmpty())
        return;
    const QStringList rows = std::exchange(FPending, {});
    const std::vector<int> numbers = std::exchange(FPendingRows, {});
    ++FStatementsRun;
    // Each statement stands on its own: once it ran, every row of the batch is stored or refused.
    const auto settled = qScopeGuard([this] { ++Commits; });
    try {
        RunLiteral(FHead + rows.join(u','));
        return;
    } catch (const TException&) {
        // One bad row must not take the batch with it: the rows are stored one by one and only
        // the failing ones are reported.
    }
    for (qsizetype i = 0; i < rows.size(); ++i) {
        try {
            RunLiteral(FHead + rows[i]);
        } catch (const TException& error) {
            const int row = numbers[std::size_t(i)];
            Refused.push_back({row, QStringLiteral("Row %1: ").arg(row + 1) + error.Message()});
        }
    }
}

void TValuesArrayExecutor::Finish()
{
    Flush();
}

// ---- TLoadStreamExecutor

namespace {

// The stream's escape letter of each ASCII byte that needs one (0: written as it is).
constexpr std::array<char, 128> kStreamEscapes = [] {
    std::array<char, 128> escapes {};
    escapes['\\'] = '\\';
    escapes['\t'] = 't';
    escapes['\n'] = 'n';
    escapes['\r'] = 'r';
    escapes[0] = '0';
    return escapes;
}();

// A value in the stream's form: UTF-8 with the separators, the escape character and NUL escaped.
void AppendStreamText(QByteArray& stream, const QString& text)
{
    const char16_t* chars = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype length = text.size();
    // Most values are ASCII: written straight into the stream in one pass, without a UTF-8 copy
    // first; the first character beyond ASCII sends the value the long way.
    const qsizetype at = stream.size();
    if (stream.capacity() < at + 2 * length)
        stream.reserve(std::max(2 * stream.capacity(), at + 2 * length));
    stream.resize(at + 2 * length);
    char* out = stream.data() + at;
    qsizetype i = 0;
    for (; i < length; ++i) {
        const char16_t c = chars[i];
        if (c >= 0x80)
            break;
        if (const char escaped = kStreamEscapes[c]) {
            *out++ = '\\';
            *out++ = escaped;
        } else {
            *out++ = char(c);
        }
    }
    if (i == length) {
        stream.resize(out - stream.constData());
        return;
    }
    stream.resize(at);
    const QByteArray utf8 = text.toUtf8();
    const char* data = utf8.constData();
    const qsizetype size = utf8.size();
    qsizetype plain = 0; // the start of the characters not yet appended
    for (qsizetype k = 0; k < size; ++k) {
        const unsigned char c = static_cast<unsigned char>(data[k]);
        const char escaped = c < 0x80 ? kStreamEscapes[c] : 0;
        if (!escaped)
            continue;
        stream.append(data + plain, k - plain);
        stream.append('\\');
        stream.append(escaped);
        plain = k + 1;
    }
    stream.append(data + plain, size - plain);
}

// The values of one line of the stream: a null text for \N, the unescaped text otherwise.
QStringList StreamLineValues(QByteArrayView line)
{
    QStringList values;
    QByteArray field;
    bool escaped = false;
    bool isNull = false;
    for (const char c : line) {
        if (escaped) {
            escaped = false;
            switch (c) {
            case 't': field.append('\t'); break;
            case 'n': field.append('\n'); break;
            case 'r': field.append('\r'); break;
            case '0': field.append('\0'); break;
            case 'N': isNull = true; break;
            default: field.append(c);
            }
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '\t') {
            values.append(isNull ? QString() : QString::fromUtf8(field));
            field.clear();
            isNull = false;
        } else {
            field.append(c);
        }
    }
    values.append(isNull ? QString() : QString::fromUtf8(field));
    return values;
}

// Bytes handed to the load at a time.
constexpr qsizetype kChunkBytes = 256 * 1024;

} // namespace

class TLoadStreamExecutor::TLoader {
public:
    TLoader(TDBConnection* connection, const QString& sql)
        : FThread([this, connection, sql] { Run(connection, sql); })
    {
    }
    ~TLoader() { End(); }

    void Add(const QByteArray& chunk)
    {
        Parts.push_back(chunk);
        const std::lock_guard lock(FMutex);
        FChunks.push_back(chunk); // shared: neither side changes it
        FReady.notify_one();
    }
    // No more parts; the load ends once the server stored what it has.
    void Close()
    {
        const std::lock_guard lock(FMutex);
        FEnded = true;
        FReady.notify_one();
    }
    // Whether the load's answer is there.
    bool Answered() const { return FAnswered.load(std::memory_order_acquire); }
    // No more parts; waits for the load's answer.
    void End()
    {
        Close();
        if (FThread.joinable())
            FThread.join();
    }

    std::vector<QByteArray> Parts; // the batch, kept to write it again
    qint64 Stored = -1;
    QStringList Warnings;
    QString Failure;

private:
    void Run(TDBConnection* connection, const QString& sql)
    {
        try {
            Stored = connection->Session().LoadStream(
                sql, [this](char* buffer, qsizetype size) { return Read(buffer, size); }, Warnings);
        } catch (const TException& error) {
            Failure = error.Message();
        } catch (const std::exception& error) {
            Failure = QString::fromUtf8(error.what());
        }
        // What the server did not ask for is not waited for.
        const std::lock_guard lock(FMutex);
        FChunks.clear();
        FAnswered.store(true, std::memory_order_release);
    }

    qsizetype Read(char* buffer, qsizetype size)
    {
        while (FAt == FCurrent.size()) {
            std::unique_lock lock(FMutex);
            FReady.wait(lock, [this] { return !FChunks.empty() || FEnded; });
            if (FChunks.empty())
                return 0;
            FCurrent = std::move(FChunks.front());
            FChunks.pop_front();
            FAt = 0;
        }
        const qsizetype n = std::min(size, FCurrent.size() - FAt);
        std::memcpy(buffer, FCurrent.constData() + FAt, std::size_t(n));
        FAt += n;
        return n;
    }

    std::mutex FMutex;
    std::condition_variable FReady;
    std::deque<QByteArray> FChunks;
    bool FEnded = false;
    std::atomic<bool> FAnswered = false;
    QByteArray FCurrent; // the loader thread's own
    qsizetype FAt = 0;
    std::thread FThread; // last: starts once the rest is there
};

TLoadStreamExecutor::TLoadStreamExecutor() = default;

TLoadStreamExecutor::~TLoadStreamExecutor()
{
    // A batch cut short ends its load with the rows sent so far, and a batch ended but not
    // settled ends its load; neither transaction is committed, so whoever abandons the work
    // undoes it.
    FLoader.reset();
    FSettling.reset();
}

void TLoadStreamExecutor::Prepare()
{
    TValuesArrayExecutor::Prepare();
    TDBConnection* connection = Query->Connection();
    FLoadSql = SqlCreator->Helper().LoadStreamSql(connection, SqlCreator->GetQualifiedTableName(), *SelectedFields);
    // The loads run in transactions of their own, so that a batch can be undone.
    if (!FLoadSql.isEmpty() && connection->InTransaction())
        connection->Rollback();
    FChunk = QByteArray();
    FChunk.reserve(kChunkBytes + kChunkBytes / 4);
    FBatchBytes = 0;
    FStreamRows.clear();
    FLoader.reset();
    FWaiting.clear();
    FSettling.reset();
    FSettlingRows.clear();
    FStreamsRun = 0;
    CommitInterval = StreamRows();
}

void TLoadStreamExecutor::BeginRecord()
{
    const std::size_t count = std::size_t(FieldCount());
    if (FLoadSql.isEmpty() || FForms.size() != count || FLiterals.size() != count) {
        TValuesArrayExecutor::BeginRecord();
        FForms.assign(count, {});
        return;
    }
    // Asked twice for every row: only the marks are cleared. A value counts once it is set for
    // this row (FSet), so those of the row before are overwritten, never used.
    FSet.assign(count, false);
}

void TLoadStreamExecutor::SetValue(int row, int index, const QString& text)
{
    if (FLoadSql.isEmpty()) {
        TValuesArrayExecutor::SetValue(row, index, text);
        return;
    }
    try {
        FForms.at(std::size_t(index)) = Values->Form(index, text, row);
        FSet[std::size_t(index)] = true;
    } catch (const TException&) {
        // The message names the row, field and value already.
        TLog::GlobalLogger().Debug(StrategyName() + QStringLiteral(".SetValue ") + FieldName(index));
        throw;
    }
}

void TLoadStreamExecutor::Write(int row)
{
    if (FLoadSql.isEmpty()) {
        TValuesArrayExecutor::Write(row);
        return;
    }
    CurrentRow = row;
    bool streamable = true;
    for (int i = 0; i < FieldCount(); ++i) {
        if (!FSet[std::size_t(i)]) {
            BeginRecord();
            throw TException(QStringLiteral("Row %1 has no value for column %2").arg(row + 1).arg(FieldName(i)));
        }
        const TFieldValueBinder::TValueForm::TKind kind = FForms[std::size_t(i)].Kind;
        streamable = streamable && kind != TFieldValueBinder::TValueForm::TKind::Bytes
            && kind != TFieldValueBinder::TValueForm::TKind::Keyword;
    }
    if (!streamable) {
        // Bytes and the kind's date keywords go as literals, which wait for no batch: the one
        // stored meanwhile is settled first.
        Settle();
        for (int i = 0; i < FieldCount(); ++i)
            FLiterals[std::size_t(i)] = Values->LiteralOf(FForms[std::size_t(i)]);
        FPending.append(FRowTemplate.Render(FLiterals));
        FPendingRows.push_back(row);
        BeginRecord();
        if (FPending.size() >= BatchSize()) {
            // The connection is free for the INSERT only between loads.
            FlushStream();
            Flush();
        }
        return;
    }
    const qsizetype before = FChunk.size();
    for (int i = 0; i < FieldCount(); ++i) {
        if (i > 0)
            FChunk.append('\t');
        const TFieldValueBinder::TValueForm& form = FForms[std::size_t(i)];
        if (form.Kind == TFieldValueBinder::TValueForm::TKind::Null)
            FChunk.append("\\N", 2);
        else
            AppendStreamText(FChunk, form.Text);
    }
    FChunk.append('\n');
    FBatchBytes += FChunk.size() - before;
    FStreamRows.push_back(row);
    BeginRecord();
    if (int(FStreamRows.size()) >= StreamRows() || FBatchBytes >= StreamBytes())
        FlushStream();
    else if (FChunk.size() >= kChunkBytes)
        Publish();
}

void TLoadStreamExecutor::Publish()
{
    if (!FChunk.isEmpty()) {
        FWaiting.push_back(std::exchange(FChunk, {}));
        FChunk.reserve(kChunkBytes + kChunkBytes / 4);
    }
    if (FWaiting.empty())
        return;
    if (!FLoader) {
        // The connection is the batch's before's until its load answered and it is committed.
        if (FSettling && !FSettling->Answered())
            return;
        Settle();
        if (FWaiting.empty())
            return; // the server refused the load: these rows went as statements
        Query->Connection()->StartTransaction();
        ++FStreamsRun;
        FLoader = std::make_unique<TLoader>(Query->Connection(), FLoadSql);
    }
    for (QByteArray& part : FWaiting)
        FLoader->Add(part);
    FWaiting.clear();
}

void TLoadStreamExecutor::FlushStream()
{
    if (FStreamRows.empty())
        return;
    Settle();
    if (FStreamRows.empty())
        return; // the server refused the load: these rows went as statements
    Publish();
    FSettling = std::exchange(FLoader, {});
    FSettlingRows = std::exchange(FStreamRows, {});
    FBatchBytes = 0;
    FSettling->Close();
    // Rows waiting as literals go after the batch's commit, so that at a commit every row written
    // is settled: that batch is not left to the server alone.
    if (!FPending.isEmpty())
        Settle();
}

void TLoadStreamExecutor::Settle()
{
    if (!FSettling)
        return;
    const std::unique_ptr<TLoader> loader = std::move(FSettling);
    const std::vector<int> rows = std::exchange(FSettlingRows, {});
    loader->End();
    TDBConnection* connection = Query->Connection();
    QString why = loader->Failure;
    if (why.isEmpty() && !loader->Warnings.isEmpty())
        why = loader->Warnings.join(QStringLiteral("; "));
    else if (why.isEmpty() && loader->Stored != qint64(rows.size()))
        why = QStringLiteral("the server stored %1 of %2 rows").arg(loader->Stored).arg(rows.size());
    if (why.isEmpty()) {
        try {
            connection->Commit();
            ++Commits;
        } catch (const TException& error) {
            why = error.Message();
        }
        if (why.isEmpty()) {
            // Rows waiting as literals go too, so that at a commit every row written is settled.
            Flush();
            return;
        }
    }
    if (connection->InTransaction())
        connection->Rollback();
    if (!loader->Failure.isEmpty()) {
        // The server refused the load itself (a server that takes no local loads, say): the
        // remaining rows go as INSERTs rather than trying again with every batch.
        TLog::GlobalLogger().Info(QStringLiteral("The rows of table %1 go as INSERT statements: the server refused "
                                                 "to load them as a stream (%2)")
                                      .arg(SqlCreator->GetQualifiedTableName(), loader->Failure));
        FLoadSql.clear();
    }
    QByteArray stream;
    for (const QByteArray& part : loader->Parts)
        stream += part;
    WriteAsLiterals(stream, rows, why);
    if (FLoadSql.isEmpty() && !FStreamRows.empty()) {
        // The rows of the next batch made so far go the same way.
        QByteArray next;
        for (const QByteArray& part : FWaiting)
            next += part;
        next += FChunk;
        FWaiting.clear();
        FChunk.clear();
        FBatchBytes = 0;
        WriteAsLiterals(next, std::exchange(FStreamRows, {}), loader->Failure);
    }
}

void TLoadStreamExecutor::WriteAsLiterals(const QByteArray& stream, const std::vector<int>& rows, const QString& why)
{
    // The server's words about the load name no row: the rows written one statement each do.
    TLog::GlobalLogger().Debug(QStringLiteral("The loaded batch was undone and is written again as statements: ") + why);
    qsizetype start = 0;
    for (const int row : rows) {
        const qsizetype end = stream.indexOf('\n', start);
        const QStringList values = StreamLineValues(QByteArrayView(stream).sliced(start, end - start));
        start = end + 1;
        for (int i = 0; i < FieldCount(); ++i) {
            const QString& value = values.at(i);
            FLiterals[std::size_t(i)] = value.isNull()
                ? QStringLiteral("null")
                : u'\'' + SqlCreator->Helper().EscapeString(value) + u'\'';
        }
        FPending.append(FRowTemplate.Render(FLiterals));
        FPendingRows.push_back(row);
        // Every row of the batch is tried; the refused ones are named in Refused.
        if (FPending.size() >= BatchSize() || start >= stream.size())
            Flush();
    }
}

void TLoadStreamExecutor::Finish()
{
    FlushStream();
    Settle();
    TValuesArrayExecutor::Finish();
}

// ---- TBatchOperateExecutor

void TBatchOperateExecutor::Prepare()
{
    TDBConnection* connection = Query->Connection();
    CommitInterval = 1000;
    FProvider = connection->ProviderName().toLower();
    SqlCreator->PrepareStatements();
    const QString sql = SqlCreator->BuildParamInsertSql();
    Query->Close();
    Query->SetParamCheck(true);
    Query->SetSQL(sql);
    try {
        Query->Prepare();
    } catch (const TException& error) {
        FailStatement(sql, error.Message());
    }
    Values->Prepare(*SqlCreator);
    FRows.clear();
    FRowNumbers.clear();
}

void TBatchOperateExecutor::BeginRecord()
{
    // A row whose values failed was never written: its place is taken by the new row.
    if (FRows.size() > FRowNumbers.size())
        FRows.pop_back();
    std::vector<TDBParam> row;
    for (int i = 0; i < FieldCount(); ++i) {
        row.emplace_back(SqlCreator->ParamName(i));
        row.back().Clear();
    }
    FRows.push_back(std::move(row));
}

void TBatchOperateExecutor::SetValue(int row, int index, const QString& text)
{
    if (FRows.size() <= FRowNumbers.size())
        BeginRecord();
    Bind("TBatchOperateExecutor", FRows.back().at(std::size_t(index)), row, index, text, FKept);
}

void TBatchOperateExecutor::Write(int row)
{
    CurrentRow = row;
    if (FRows.size() <= FRowNumbers.size())
        BeginRecord();
    FRowNumbers.push_back(row);
    if (int(FRowNumbers.size()) >= CommitInterval)
        ExecuteArray();
}

void TBatchOperateExecutor::ExecuteArray()
{
    if (FRows.size() > FRowNumbers.size())
        FRows.pop_back();
    std::vector<std::vector<TDBParam>> rows = std::exchange(FRows, {});
    const std::vector<int> numbers = std::exchange(FRowNumbers, {});
    TDBConnection* connection = Query->Connection();
    const bool ownTransaction = !connection->InTransaction();
    if (ownTransaction)
        connection->StartTransaction();
    QStringList failures;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<TDBParam>& params = Query->Params();
        for (std::size_t i = 0; i < params.size() && i < rows[r].size(); ++i)
            params[i] = rows[r][i];
        try {
            Query->Execute();
        } catch (const TException& error) {
            failures.append(QStringLiteral("Row %1: ").arg(numbers[r] + 1) + error.Message());
        }
    }
    if (ownTransaction)
        connection->Commit();
    if (!failures.isEmpty())
        FailStatement(Query->SQL(), failures.join(kCrLf));
}

void TBatchOperateExecutor::Finish()
{
    ExecuteArray();
    Query->Unprepare();
}
