// The write strategies: parameterised rows, literal upserts, multi-row VALUES lists, parameter
// arrays and bulk loads.
#include "convert/DBWriteExecutor.h"

#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "db/TargetValue.h"
#include "log/Log.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "platform/Exception.h"

#include <functional>

namespace {

const QString KCrLf = QStringLiteral("\r\n");

bool IsNullWord(const QString& text)
{
    // Told apart by size and first character, as nearly every value is neither word.
    switch (text.size()) {
    case 4:
        return text.front() == u'n' && text == QLatin1String("null");
    case 6:
        return text.front() == u'(' && text == QLatin1String("(null)");
    default:
        return false;
    }
}

bool IsNotApplicable(QStringView trimmed)
{
    return trimmed.size() == 3 && trimmed.compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0;
}

bool IsNoNumber(QStringView trimmed)
{
    return trimmed.isEmpty() || trimmed == u"-" || trimmed == u"--" || IsNotApplicable(trimmed);
}

// A date text that stands for NULL, blanks at either end aside; no copy is made of a text that
// has none.
bool IsNullDateText(const QString& text)
{
    if (text.isEmpty() || (!text.front().isSpace() && !text.back().isSpace()))
        return TSqlCreator::IsNullDate(text);
    return TSqlCreator::IsNullDate(text.trimmed());
}

// The view's text in text, written into text's own storage when nothing else holds it (a
// shared string is never written into: it gets storage of its own).
const QString& AssignReusing(QString& text, QStringView view)
{
    if (text.isDetached() && text.capacity() >= view.size())
        text.resize(view.size());
    else
        text = QString(view.size(), Qt::Uninitialized);
    std::copy(view.begin(), view.end(), text.data());
    return text;
}

// The text bound to the parameter, shared with the caller when it keeps the text until the row
// is written (see SetKeptValue), else copied.
void PutText(TDBParam& param, const QString& text, bool share)
{
    if (share)
        param.ShareText(text);
    else
        param.SetText(text);
}

// A date or date-time text with its moment already read, shared or copied as by PutText.
void PutDateTime(TDBParam& param, const QString& text, qint64 julianDay, qint64 msecsOfDay, bool share)
{
    if (share)
        param.ShareDateTime(text, julianDay, msecsOfDay);
    else
        param.SetDateTime(text, julianDay, msecsOfDay);
}

bool IsBinaryFloat(const TTargetField& target, TFieldType type)
{
    return (type == TFieldType::ftFloat || type == TFieldType::ftSingle || type == TFieldType::ftExtended)
        && (!target.IsKnown() || target.Precision() == 0);
}

struct TWriteMode {
    const char* Name;
    std::function<std::unique_ptr<TDBWriteExecutor>()> Make;
};

const TWriteMode KWriteModes[] = {
    {"loader", [] { return std::make_unique<TLoaderExecutor>(); }},
    {"batch_operate", [] { return std::make_unique<TBatchOperateExecutor>(); }},
    {"values_array", [] { return std::make_unique<TValuesArrayExecutor>(); }},
    {"simple_upsert", [] { return std::make_unique<TSimpleUpsertExecutor>(); }},
};

} // namespace

// ---- TDBWriteExecutor

std::unique_ptr<TDBWriteExecutor> TDBWriteExecutor::Create(const QString& writeMode)
{
    for (const TWriteMode& mode : KWriteModes) {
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
    throw TException(sql + KCrLf + message);
}

// ---- TOneByOneExecutor

TOneByOneExecutor::TOneByOneExecutor() = default;
TOneByOneExecutor::~TOneByOneExecutor() = default;

void TOneByOneExecutor::SetQuery(TDBQuery* query)
{
    TDBWriteExecutor::SetQuery(query);
    FHelper = TDBObjectFactory::CreateDBHelper(query->Connection()->ProviderName());
}

void TOneByOneExecutor::PrepareSession()
{
    TDBConnection* connection = Query->Connection();
    FDateTrace.clear();
    FProvider = connection->ProviderName().toLower();
    CommitInterval = FHelper->GetCommitInterval();
    FUseUnicode = connection->ProviderOptions().BoolValue(QStringLiteral("UseUnicode"), false);
    if (FHelper->UseTransactions() && connection->InTransaction())
        connection->Rollback();
    DescribeFields();
}

void TOneByOneExecutor::DescribeFields()
{
    FFieldTypes.clear();
    FBindings.clear();
    for (int i = 0; i < FieldCount(); ++i) {
        FFieldTypes.push_back(SqlCreator->FieldType(i));
        TFieldBinding binding;
        binding.Target = SqlCreator->TargetField(i);
        const TTargetField& target = binding.Target;
        binding.Type = target.IsKnown() ? target.Type() : FFieldTypes.back();
        const TFieldType type = binding.Type;
        if (IsMemoFieldType(type))
            binding.Kind = TBindKind::Memo;
        else if (IsBinaryFieldType(type))
            binding.Kind = TBindKind::Binary;
        else if (IsIntegerFieldType(type) || IsFloatFieldType(type))
            binding.Kind = TBindKind::Number;
        else if (type == TFieldType::ftBoolean)
            binding.Kind = TBindKind::Boolean;
        else if (IsDateTimeFieldType(type))
            binding.Kind = TBindKind::DateTime;
        binding.Integer = IsIntegerFieldType(type);
        binding.BinaryFloat = IsBinaryFloat(target, type);
        binding.NullText = SqlCreator->NullTextOf(FieldName(i));
        FBindings.push_back(std::move(binding));
    }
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
    if (FHelper->UseTransactions())
        Query->Connection()->StartTransaction();
}

void TOneByOneExecutor::BeginRecord()
{
    for (TDBParam* param : FParams)
        param->Clear();
}

void TOneByOneExecutor::Bind(TDBParam& param, int row, int index, const QString& text)
{
    if (std::size_t(index) >= FBindings.size())
        DescribeFields();
    TFieldBinding& field = FBindings.at(std::size_t(index));
    param.Clear();
    param.SetDataType(field.Type);
    if (text.isNull() || IsNullWord(text) || (field.NullText && field.NullText->compare(text, Qt::CaseInsensitive) == 0))
        return;
    switch (field.Kind) {
    case TBindKind::Memo:
    case TBindKind::Text:
        // An empty memo text is an empty text, not NULL; the store encodes it in the table's code page.
        CheckText(row, index, field, text);
        PutText(param, text, FKept);
        return;
    case TBindKind::Binary: {
        const TTargetField& target = field.Target;
        const QString hex = text.trimmed();
        param.SetBytes(target.IsKnown() ? target.CheckedBytes(hex) : QByteArray::fromHex(hex.toLatin1()));
        return;
    }
    case TBindKind::Number:
        BindNumber(param, index, field, text);
        return;
    case TBindKind::Boolean: {
        const QStringView trimmed = QStringView(text).trimmed();
        if (trimmed.isEmpty() || IsNotApplicable(trimmed))
            return;
        bool flag = false;
        if (!ReadBooleanText(trimmed, flag))
            throw TException(QStringLiteral("not a boolean value"));
        param.SetInteger(flag ? 1 : 0);
        return;
    }
    case TBindKind::DateTime:
        BindDate(param, row, index, field, text);
        return;
    }
}

// Inline, as SetNumber below: small steps taken for every value of their kind.
inline void TOneByOneExecutor::CheckText(int row, int index, const TFieldBinding& field, const QString& text)
{
    const TTargetField& target = field.Target;
    if (!target.IsKnown())
        return;
    bool substituted = false;
    target.CheckText(text, substituted);
    if (substituted)
        SqlCreator->NoteSubstitution(row, index);
}

void TOneByOneExecutor::BindNumber(TDBParam& param, int index, TFieldBinding& field, const QString& text)
{
    const TTargetField& target = field.Target;
    // Database sources deliver numbers in canonical form: checked where they stand, no copy made.
    TCanonicalNumber parts;
    // A canonical text has no fraction zeros to drop, so one reading serves both forms.
    if (ReadCanonicalDecimal(WithoutFractionZeros(text), parts)) {
        if (target.IsKnown())
            target.CheckCanonicalNumber(parts);
        if (field.Integer && parts.Whole) {
            param.SetInteger(parts.Value);
            return;
        }
        if (parts.Text.size() == text.size())
            SetNumber(param, field, parts.Text, text, FKept);
        else
            SetNumber(param, field, parts.Text, AssignReusing(field.NumberText, parts.Text), false);
        return;
    }
    const QStringView trimmed = QStringView(text).trimmed();
    if (IsNoNumber(trimmed))
        return;
    // Other forms go through the number parser, whose format detection cannot misread a
    // plain decimal.
    const QString inner = InsideParentheses(trimmed).toString();
    const QString normalized
        = IsPlainDecimal(inner) ? inner : SqlCreator->ParseNumber(index, inner, QStringLiteral("SQL"));
    QString number;
    if (target.IsKnown()) {
        number = target.CheckedNumber(normalized);
    } else {
        if (!IsPlainDecimal(QStringView(normalized).trimmed()))
            throw TException(QStringLiteral("not a number"));
        number = CanonicalDecimal(normalized);
    }
    SetNumber(param, field, number, number, false);
}

inline void TOneByOneExecutor::SetNumber(
    TDBParam& param, const TFieldBinding& field, QStringView canonical, const QString& number, bool shared)
{
    qint64 integer = 0;
    if (field.Integer && ReadWholeNumber(canonical, integer))
        param.SetInteger(integer);
    else if (field.BinaryFloat)
        param.SetDouble(canonical.toDouble());
    else
        PutText(param, number, shared); // exact decimal text: never through a double
}

void TOneByOneExecutor::BindDate(TDBParam& param, int row, int index, const TFieldBinding& field, const QString& text)
{
    if (row <= 20) // only the first rows' dates are ever logged
        FDateTrace += FieldName(index) + QStringLiteral("=>\"") + text + QStringLiteral("\"    ");
    if (IsNullDateText(text))
        return;
    const TTargetField& target = field.Target;
    qint64 julianDay = 0;
    qint64 msecsOfDay = 0;
    if (target.IsKnown() && target.TakesDateTimeAsIs(text, julianDay, msecsOfDay)) {
        // The form database sources deliver, read once here for a store that can take the moment.
        PutDateTime(param, text, julianDay, msecsOfDay, FKept);
        return;
    }
    param.SetText(SqlCreator->CheckedDate(index, text));
}

void TOneByOneExecutor::FailValue(const char* strategy, int row, int index, const QString& text, const TException& error) const
{
    throw TException(QLatin1String(strategy) + QStringLiteral(".SetValue ") + FieldName(index) + KCrLf
        + ValueFailure(row + 1, FieldName(index), text, error.Message()));
}

void TOneByOneExecutor::SetValue(int row, int index, const QString& text)
{
    try {
        Bind(*FParams.at(std::size_t(index)), row, index, text);
    } catch (const TException& error) {
        FailValue("TOneByOneExecutor", row, index, text, error);
    }
}

void TOneByOneExecutor::SetKeptValue(int row, int index, const QString& text)
{
    // Each row is written at once, before the caller lets go of its values.
    FKept = true;
    struct TReset {
        bool& Kept;
        ~TReset() { Kept = false; }
    } reset {FKept};
    SetValue(row, index, text);
}

void TOneByOneExecutor::Write(int row)
{
    CurrentRow = row;
    QString failure;
    try {
        Query->Execute();
    } catch (const TException& error) {
        failure = error.Message();
        if (row <= 20 && !FDateTrace.isEmpty())
            TLog::GlobalLogger().Error(QStringLiteral("In TConnDBWriter.Write, All Date: ") + FDateTrace);
    }
    FDateTrace.clear();
    CommitAt(row);
    if (!failure.isEmpty())
        FailStatement(Query->SQL(), QStringLiteral("Row %1: ").arg(row + 1) + failure);
}

void TOneByOneExecutor::CommitAt(int row)
{
    if (FHelper->UseTransactions() && CommitInterval > 0 && (row + 1) % CommitInterval == 0) {
        Query->Connection()->Commit();
        Query->Connection()->StartTransaction();
    }
}

void TOneByOneExecutor::Finish()
{
    if (FHelper->UseTransactions())
        Query->Connection()->Commit();
    Query->Unprepare();
    FDateTrace.clear();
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
    TDBParam& param = *FParams.at(std::size_t(index));
    try {
        Bind(param, row, index, text);
    } catch (const TException& error) {
        FailValue("TSimpleUpsertExecutor", row, index, text, error);
    }
    FSet[std::size_t(index)] = true;
}

void TSimpleUpsertExecutor::Write(int row)
{
    CurrentRow = row;
    // Whatever happens, the next row starts from cleared parameters.
    struct TReset {
        TSimpleUpsertExecutor* Self;
        ~TReset() { Self->BeginRecord(); }
    } reset {this};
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
    return SqlCreator->Literal(index, text, row);
}

void TValuesArrayExecutor::SetValue(int row, int index, const QString& text)
{
    try {
        FLiterals.at(std::size_t(index)) = LiteralOf(row, index, text);
        FSet[std::size_t(index)] = true;
    } catch (const TException& error) {
        throw TException(StrategyName() + QStringLiteral(".SetValue ") + FieldName(index) + KCrLf
            + error.Message());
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
    try {
        RunLiteral(FHead + rows.join(u','));
        return;
    } catch (const TException&) {
        // One bad row must not take the batch with it: the rows are stored one by one and only
        // the failing ones are reported.
    }
    QStringList failures;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        try {
            RunLiteral(FHead + rows[i]);
        } catch (const TException& error) {
            failures.append(QStringLiteral("Row %1: ").arg(numbers[std::size_t(i)] + 1) + error.Message());
        }
    }
    if (!failures.isEmpty())
        throw TException(QStringLiteral("%1 of %2 rows of the batch failed:\r\n").arg(failures.size()).arg(rows.size())
            + failures.join(KCrLf));
}

void TValuesArrayExecutor::Finish()
{
    Flush();
}

// ---- TBatchOperateExecutor

void TBatchOperateExecutor::Prepare()
{
    TDBConnection* connection = Query->Connection();
    CommitInterval = 1000;
    FDateTrace.clear();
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
    DescribeFields();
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
    try {
        Bind(FRows.back().at(std::size_t(index)), row, index, text);
    } catch (const TException& error) {
        FailValue("TBatchOperateExecutor", row, index, text, error);
    }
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
        FailStatement(Query->SQL(), failures.join(KCrLf));
}

void TBatchOperateExecutor::Finish()
{
    ExecuteArray();
    Query->Unprepare();
}
