#include "dbf/DBFUpdateCommand.h"

#include "dbf/DBFData.h"
#include "dbf/DBFDatabase.h"
#include "dbf/DBFQueryLayer.h"
#include "dbf/DBFTokenizer.h"
#include "platform/Exception.h"

#include <sqlite3.h>

#include <cmath>

namespace {

// ":name" written as one piece; its index among the statement's parameters.
bool TakeParam(TDBFTokenStream& tokens, const TDBStatement& statement, int& param)
{
    const TDBFToken& colon = tokens.Current();
    const TDBFToken& name = tokens.Peek();
    const bool word = name.Kind == TDBFTokenKind::Identifier || name.Kind == TDBFTokenKind::Keyword;
    if (!colon.IsSymbol(u':') || !word || name.Position != colon.Position + 1)
        return false;
    const QStringList& names = statement.ParamNames();
    for (qsizetype n = 0; n < names.size(); ++n) {
        if (names[n].compare(name.Text, Qt::CaseInsensitive) == 0) {
            param = int(n);
            tokens.Next();
            tokens.Next();
            return true;
        }
    }
    return false;
}

// field = :parameter, the field one SQLite finds by that name.
bool TakeTerm(TDBFTokenStream& tokens, const TDBStatement& statement, const std::vector<TDBFColumn>& columns,
    TDBFUpdatePlan::TTerm& term)
{
    QString field;
    if (!DBFTakeSqlName(tokens, field) || !tokens.AcceptSymbol(u'=') || !TakeParam(tokens, statement, term.Param))
        return false;
    term.Field = DBFFieldOfSqlName(columns, field);
    return term.Field >= 0 && !columns[std::size_t(term.Field)].Desc.IsHidden;
}

bool ParsePlainUpdate(const TDBStatement& statement, TDBFDatabase& database, TDBFUpdatePlan& plan)
{
    TDBFTokenStream tokens(statement.Text());
    QString table;
    if (!tokens.AcceptWord("UPDATE") || !DBFTakeSqlName(tokens, table) || !tokens.AcceptWord("SET"))
        return false;
    plan.Data = database.FindTable(table);
    if (!plan.Data)
        return false;
    const std::vector<TDBFColumn>& columns = plan.Data->Columns();
    // Two fields of one name (a damaged file) are declared to SQLite under other names.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (DBFFieldOfSqlName(columns, columns[i].Desc.Name) != int(i))
            return false;
    }
    plan.Keep.assign(columns.size(), true);
    do {
        TDBFUpdatePlan::TTerm term;
        // A field set twice takes the last value in SQLite; rare enough to leave to it.
        if (!TakeTerm(tokens, statement, columns, term) || !plan.Keep[std::size_t(term.Field)])
            return false;
        plan.Keep[std::size_t(term.Field)] = false;
        plan.Sets.push_back(term);
    } while (tokens.AcceptSymbol(u','));
    if (!tokens.AcceptWord("WHERE"))
        return false;
    do {
        TDBFUpdatePlan::TTerm term;
        // Only fields the query layer searches through an index (binary ones are scanned).
        if (!TakeTerm(tokens, statement, columns, term)
            || columns[std::size_t(term.Field)].KeyClass == TDBFKeyClass::None)
            return false;
        plan.Keys.push_back(term);
    } while (tokens.AcceptWord("AND"));
    tokens.AcceptSymbol(u';');
    return tokens.AtEnd();
}

enum class TKeyMatch { No, Yes, Unknown };

// Whether an integer and a double are the same number, as SQLite compares them (exactly).
bool SameNumber(qint64 integer, double number)
{
    constexpr double kTwo63 = 9223372036854775808.0;
    return number >= -kTwo63 && number < kTwo63 && number == std::floor(number) && qint64(number) == integer;
}

// SQLite's "field = value" for a field of the class (declared TEXT or NUMERIC) and a bound value,
// as far as it is plain to decide; Unknown for the rest. The query layer also passes over index
// candidates of a number field whose exact decimal text differs from an integer searched for;
// that is the same answer for every pair decided here (a double below 2^53 that equals an
// integer reads as that integer's digits).
TKeyMatch MatchKey(TDBFKeyClass keyClass, const TVirtualValue& wanted, const TVirtualValue& stored)
{
    // NULL equals nothing; SQLite holds a NaN as NULL.
    if (wanted.IsNull() || stored.IsNull() || (stored.ValueType == vkFloat && std::isnan(stored.FloatValue)))
        return TKeyMatch::No;
    // Bytes equal only bytes.
    if (wanted.ValueType == vkBytes || stored.ValueType == vkBytes)
        return wanted.ValueType == stored.ValueType ? TKeyMatch::Unknown : TKeyMatch::No;
    if (keyClass == TDBFKeyClass::Text) {
        if (wanted.IsText() && stored.IsText())
            return wanted.TextValue == stored.TextValue ? TKeyMatch::Yes : TKeyMatch::No;
        return TKeyMatch::Unknown;
    }
    auto answer = [](bool same) { return same ? TKeyMatch::Yes : TKeyMatch::No; };
    if (wanted.ValueType == vkInteger && stored.ValueType == vkInteger)
        return answer(wanted.IntValue == stored.IntValue);
    if (wanted.ValueType == vkFloat && stored.ValueType == vkFloat)
        return answer(wanted.FloatValue == stored.FloatValue);
    if (wanted.ValueType == vkFloat && stored.ValueType == vkInteger)
        return answer(SameNumber(stored.IntValue, wanted.FloatValue));
    // Beyond 2^53 a double's shortest text may be another integer's: the exact check decides.
    constexpr double kTwo53 = 9007199254740992.0;
    if (wanted.ValueType == vkInteger && stored.ValueType == vkFloat && std::fabs(stored.FloatValue) < kTwo53)
        return answer(SameNumber(wanted.IntValue, stored.FloatValue));
    return TKeyMatch::Unknown;
}

// A key value the search can take: texts for text fields, numbers for number fields (a text
// becomes a number by SQLite's own parsing, which only SQLite does exactly); NULL and bytes
// match nothing.
bool Searchable(TDBFKeyClass keyClass, const TVirtualValue& value)
{
    if (value.IsNull() || value.ValueType == vkBytes)
        return true;
    if (keyClass == TDBFKeyClass::Text)
        return value.IsText();
    return value.ValueType == vkInteger || value.ValueType == vkFloat;
}

} // namespace

std::shared_ptr<const TDBFUpdatePlan> TDBFUpdatePlan::Make(TDBFDatabase& database, const TDBStatement& statement)
{
    auto plan = std::make_shared<TDBFUpdatePlan>();
    if (!ParsePlainUpdate(statement, database, *plan))
        return nullptr;
    return plan;
}

TDBFUpdateCommand::TDBFUpdateCommand(
    TDBFQueryLayer& layer, const TDBStatement& statement, std::shared_ptr<const TDBFUpdatePlan> plan)
    : FLayer(layer)
    , FStatement(statement)
    , FPlan(std::move(plan))
    , FGeneration(layer.TableGeneration())
{
}

TDBFUpdateCommand::~TDBFUpdateCommand() = default;

std::unique_ptr<TDBProviderCursor> TDBFUpdateCommand::Execute(const std::vector<TDBParam>& params)
{
    FRowsAffected = 0;
    if (FGeneration != FLayer.TableGeneration()) {
        FPlan = FLayer.UpdatePlan(FStatement);
        FGeneration = FLayer.TableGeneration();
    }
    // The values view the parameters' texts only while this runs.
    struct TDropViews {
        std::vector<TVirtualValue>& Values;
        std::vector<TVirtualValue>& Keys;
        ~TDropViews()
        {
            for (TVirtualValue& value : Values)
                value.TextValue = QString();
            for (TVirtualValue& value : Keys)
                value.TextValue = QString();
        }
    } dropViews {FValues, FKeyValues};
    if (!FPlan || !TakeValues(params) || !FindRecords()) {
        if (!FEngine)
            FEngine = FLayer.EngineCommand(FStatement);
        std::unique_ptr<TDBProviderCursor> cursor = FEngine->Execute(params);
        FRowsAffected = FEngine->RowsAffected();
        return cursor;
    }
    EditRecords();
    return nullptr;
}

bool TDBFUpdateCommand::TakeValues(const std::vector<TDBParam>& params)
{
    auto param = [&](int index) { return std::size_t(index) < params.size() ? &params[std::size_t(index)] : nullptr; };
    const TDBFUpdatePlan& plan = *FPlan;
    FValues.resize(plan.Keep.size());
    for (const TDBFUpdatePlan::TTerm& set : plan.Sets) {
        if (!DBFBoundValue(param(set.Param), FValues[std::size_t(set.Field)]))
            return false;
    }
    const std::vector<TDBFColumn>& columns = plan.Data->Columns();
    FKeyValues.resize(plan.Keys.size());
    for (std::size_t k = 0; k < plan.Keys.size(); ++k) {
        const TDBFUpdatePlan::TTerm& key = plan.Keys[k];
        if (!DBFBoundValue(param(key.Param), FKeyValues[k])
            || !Searchable(columns[std::size_t(key.Field)].KeyClass, FKeyValues[k]))
            return false;
    }
    return true;
}

// The live records every key matches, in record order, as the query layer's index search and
// SQLite's check of each row give them; false when a record needs SQLite's judgement. Nothing
// is changed before every record is judged, as SQLite collects the rows of an UPDATE first.
bool TDBFUpdateCommand::FindRecords()
{
    FRecords.clear();
    TDBFData& data = *FPlan->Data;
    const std::vector<TDBFColumn>& columns = data.Columns();
    const TDBFUpdatePlan::TTerm& first = FPlan->Keys.front();
    std::uint64_t key = 0;
    if (!TDBFIndexKey::OfValue(columns[std::size_t(first.Field)].KeyClass, FKeyValues.front(), key))
        return true;
    // A record that cannot be read or indexed fails the statement through SQLite, with its message.
    try {
        const TDBFLocalIndex* index = data.Index(first.Field);
        if (!index)
            return false;
        for (const int recNo : index->Find(key)) {
            if (!data.Load(recNo) || data.LoadedDeleted())
                continue;
            TKeyMatch match = TKeyMatch::Yes;
            for (std::size_t k = 0; k < FPlan->Keys.size() && match == TKeyMatch::Yes; ++k) {
                const int field = FPlan->Keys[k].Field;
                match = MatchKey(columns[std::size_t(field)].KeyClass, FKeyValues[k], data.FieldValue(field));
            }
            if (match == TKeyMatch::Unknown)
                return false;
            if (match == TKeyMatch::Yes)
                FRecords.push_back(recNo);
        }
    } catch (const TException&) {
        return false;
    }
    return true;
}

// Failures carry the message and code they have through SQLite; records changed before a failing
// one stay changed there too.
void TDBFUpdateCommand::EditRecords()
{
    TDBFData& data = *FPlan->Data;
    try {
        for (const int recNo : FRecords)
            data.Edit(recNo, FValues, FPlan->Keep);
    } catch (const TException& error) {
        throw TDBException(error.Message(), SQLITE_ERROR);
    } catch (const std::exception& error) {
        throw TDBException(QString::fromUtf8(error.what()), SQLITE_ERROR);
    }
    FRowsAffected = qint64(FRecords.size());
}
