#include "dbfstore/DBFUpdateCommand.h"

#include "dbf/DBFIndexReading.h"
#include "dbfstore/DBFData.h"
#include "dbfstore/DBFDatabase.h"
#include "dbfstore/DBFQueryLayer.h"
#include "dbfstore/DBFTokenizer.h"
#include "platform/Exception.h"

#include <QScopeGuard>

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

TKeyMatch Answer(bool same)
{
    return same ? TKeyMatch::Yes : TKeyMatch::No;
}

// Two numbers as SQLite compares them; Unknown when one is not a number.
TKeyMatch CompareNumbers(const TVirtualValue& a, const TVirtualValue& b)
{
    if (a.ValueType == vkInteger && b.ValueType == vkInteger)
        return Answer(a.IntValue == b.IntValue);
    if (a.ValueType == vkFloat && b.ValueType == vkFloat)
        return Answer(a.FloatValue == b.FloatValue);
    if (a.ValueType == vkInteger && b.ValueType == vkFloat)
        return Answer(SameNumber(a.IntValue, b.FloatValue));
    if (a.ValueType == vkFloat && b.ValueType == vkInteger)
        return Answer(SameNumber(b.IntValue, a.FloatValue));
    return TKeyMatch::Unknown;
}

} // namespace

// What the query layer's search makes of one key value: the value SQLite compares (for a text
// bound for a number field, the number SQLite makes of it), the index key, and the exact text
// the candidates of a number field are checked against.
struct TDBFUpdateCommand::TKey {
    TDBFKeyClass Class = TDBFKeyClass::None;
    TVirtualValue Bound; // as bound (its text a view of the parameter's)
    TVirtualValue Compared;
    bool Searchable = false; // false for NULL and bytes: no index candidates
    std::uint64_t IndexKey = 0;
    bool CheckExact = false;
    mutable QByteArray Exact;

    // Whether the exact check says what comparing the numbers says, so it can be spared: an
    // integer against an integer, or against a double below 2^53 (whose shortest text is the
    // integer's digits when they are equal).
    bool ExactAsNumbers(const TVirtualValue& stored) const
    {
        constexpr double kTwo53 = 9007199254740992.0;
        return Bound.ValueType == vkInteger
            && (stored.ValueType == vkInteger || (stored.ValueType == vkFloat && std::fabs(stored.FloatValue) < kTwo53));
    }

    // SQLite's "field = value" for a stored value, as far as it is plain to decide.
    TKeyMatch Match(const TVirtualValue& stored) const
    {
        // NULL equals nothing; SQLite holds a NaN as NULL.
        if (Bound.IsNull() || stored.IsNull() || (stored.ValueType == vkFloat && std::isnan(stored.FloatValue)))
            return TKeyMatch::No;
        // Bytes equal only bytes.
        if (Bound.ValueType == vkBytes || stored.ValueType == vkBytes)
            return Bound.ValueType == stored.ValueType ? TKeyMatch::Unknown : TKeyMatch::No;
        if (Class == TDBFKeyClass::Text)
            return stored.IsText() ? Answer(Bound.TextValue == stored.TextValue) : TKeyMatch::Unknown;
        if (CheckExact && !ExactAsNumbers(stored)) {
            // An integer's digits are written only for the few candidates that need them.
            if (Bound.ValueType == vkInteger && Exact.isEmpty())
                Exact = QByteArray::number(Bound.IntValue);
            if (TDBFIndexKey::DiffersFromExact(stored, std::string_view(Exact.constData(), std::size_t(Exact.size()))))
                return TKeyMatch::No;
        }
        // A number kept as its exact text: SQLite parses both texts, which gives one number at
        // least when they are the same text.
        if (stored.IsText())
            return Bound.IsText() && Bound.TextValue == stored.TextValue ? TKeyMatch::Yes : TKeyMatch::Unknown;
        // A text that is no number never equals a number.
        return Compared.IsText() ? TKeyMatch::No : CompareNumbers(Compared, stored);
    }
};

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
    const auto dropViews = qScopeGuard([this] {
        for (TVirtualValue& value : FValues)
            value.TextValue = QString();
        for (TKey& key : FKeys)
            key.Bound.TextValue = key.Compared.TextValue = QString();
    });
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
    FKeys.resize(plan.Keys.size());
    for (std::size_t k = 0; k < plan.Keys.size(); ++k) {
        TKey& key = FKeys[k];
        key.Class = columns[std::size_t(plan.Keys[k].Field)].KeyClass;
        if (!DBFBoundValue(param(plan.Keys[k].Param), key.Bound) || !DescribeKey(key))
            return false;
    }
    return true;
}

// The search the virtual table makes of a bound value; false when only SQLite can make it.
bool TDBFUpdateCommand::DescribeKey(TKey& key)
{
    const TVirtualValue& bound = key.Bound;
    key.Compared = bound;
    key.CheckExact = false;
    key.Searchable = !bound.IsNull() && bound.ValueType != vkBytes;
    if (!key.Searchable)
        return true;
    if (key.Class == TDBFKeyClass::Text) {
        // A number bound for a text field becomes text by SQLite's own formatting.
        if (!bound.IsText())
            return false;
        key.IndexKey = TDBFIndexKey::OfText(bound.TextValue);
        return true;
    }
    if (bound.ValueType == vkInteger) {
        key.CheckExact = true;
        key.Exact.clear();
    } else if (bound.IsText()) {
        key.CheckExact = true;
        // As the virtual table reads it: a C string, ending at a NUL.
        key.Exact = bound.TextValue.toUtf8();
        if (const qsizetype nul = key.Exact.indexOf('\0'); nul >= 0)
            key.Exact.truncate(nul);
        if (!FLayer.TextAsNumber(bound.TextValue, key.Compared)) {
            key.IndexKey = TDBFIndexKey::OfText(bound.TextValue);
            return true;
        }
    }
    return TDBFIndexKey::OfValue(key.Class, key.Compared, key.IndexKey);
}

namespace {

// The records a tag of the production index gives for the key: candidates, checked like those of
// the in-memory index. With a tag a keyed update into a large table does not hold its whole key
// column in memory. bound: the value as bound; compared: the number SQLite makes of it for a
// number field. False when no tag can answer.
bool TagCandidates(
    TDBFData& data, int fieldNo, const TVirtualValue& bound, const TVirtualValue& compared, std::vector<int>& out)
{
    TDBFIndexReading* reading = data.TagSearch();
    const char letter = reading ? reading->SearchLetter(fieldNo) : 0;
    if (letter == 0)
        return false;
    TDBFKeyRange range;
    bool keyed = false;
    if (letter == 'C')
        keyed = bound.IsText() && reading->EqualText(fieldNo, bound.TextValue, range);
    else if (letter == 'D')
        keyed = bound.IsText() && reading->EqualDate(fieldNo, bound.TextValue, range);
    else if (compared.ValueType == vkInteger)
        keyed = reading->EqualNumber(fieldNo, double(compared.IntValue), range);
    else if (compared.ValueType == vkFloat)
        keyed = reading->EqualNumber(fieldNo, compared.FloatValue, range);
    out.clear();
    return keyed && reading->Find(fieldNo, range, out);
}

} // namespace

// The live records every key matches, in record order, as the query layer's index search and
// SQLite's check of each row give them; false when a record needs SQLite's judgement. Nothing
// is changed before every record is judged, as SQLite collects the rows of an UPDATE first.
bool TDBFUpdateCommand::FindRecords()
{
    FRecords.clear();
    if (!FKeys.front().Searchable)
        return true;
    TDBFData& data = *FPlan->Data;
    // A record that cannot be read or indexed fails the statement through SQLite, with its message.
    try {
        const int fieldNo = FPlan->Keys.front().Field;
        std::vector<int> candidates;
        if (!TagCandidates(data, fieldNo, FKeys.front().Bound, FKeys.front().Compared, candidates)) {
            const TDBFLocalIndex* index = data.Index(fieldNo);
            if (!index)
                return false;
            candidates = index->Find(FKeys.front().IndexKey);
        }
        for (const int recNo : candidates) {
            if (!data.Load(recNo) || data.LoadedDeleted())
                continue;
            TKeyMatch match = TKeyMatch::Yes;
            for (std::size_t k = 0; k < FKeys.size() && match == TKeyMatch::Yes; ++k)
                match = FKeys[k].Match(data.FieldValue(FPlan->Keys[k].Field));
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
