#include "dbfstore/DBFQueryLayer.h"

#include "dbfstore/DBFData.h"
#include "dbfstore/DBFDatabase.h"
#include "dbfstore/DBFTokenizer.h"
#include "dbfstore/DBFUpdateCommand.h"
#include "dbfstore/DBFVirtualTable.h"
#include "platform/Exception.h"

#include <QScopeGuard>

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <cmath>

// A plain row insert: the registered table and, per field, the index of the statement parameter
// that gives its value (-1: the field is not listed and gets NULL, as SQLite gives it).
struct TDBFInsertPlan {
    TDBFData* Data = nullptr;
    std::vector<int> ParamOfField;
};

namespace {

// Free statements kept for reuse; older texts are finalised beyond this.
constexpr int kMaxCachedStatements = 64;

QString Utf16Text(const void* text, int bytes)
{
    return text ? QString(reinterpret_cast<const QChar*>(text), bytes / 2) : QString();
}

QString DoubleText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// Whether what follows a statement is only white space, comments and ";".
bool OnlyFiller(const QChar* tail, const QChar* end)
{
    while (tail < end) {
        if (tail->isSpace() || *tail == u';') {
            ++tail;
        } else if (*tail == u'-' && tail + 1 < end && tail[1] == u'-') {
            while (tail < end && *tail != u'\n')
                ++tail;
        } else if (*tail == u'/' && tail + 1 < end && tail[1] == u'*') {
            tail += 2;
            while (tail + 1 < end && !(tail[0] == u'*' && tail[1] == u'/'))
                ++tail;
            tail += 2;
        } else {
            return false;
        }
    }
    return true;
}

TFieldType FieldTypeOf(const TDBFColumn& column, bool useUnicode)
{
    switch (column.Desc.DataKind) {
    case dkText:
        return useUnicode ? TFieldType::ftWideString : TFieldType::ftString;
    case dkMemo:
        return useUnicode ? TFieldType::ftWideMemo : TFieldType::ftMemo;
    case dkDouble:
        return TFieldType::ftFloat;
    case dkInt64:
        return TFieldType::ftLargeint;
    case dkInt32:
        return column.Desc.IsAutoInc ? TFieldType::ftAutoInc : TFieldType::ftInteger;
    case dkDate:
        return TFieldType::ftDate;
    case dkDateTime:
        return TFieldType::ftDateTime;
    case dkBoolean:
        return TFieldType::ftBoolean;
    case dkCurrency:
        return TFieldType::ftCurrency;
    case dkVarBytes:
        return TFieldType::ftVarBytes;
    case dkBlob:
        return TFieldType::ftBlob;
    default:
        return TFieldType::ftUnknown;
    }
}

// What a result column that is a table's column says of it: type, size, NULL rules.
void DescribeColumn(const TDBFColumn& column, bool useUnicode, TDBFieldDef& def)
{
    def.DataType = FieldTypeOf(column, useUnicode);
    def.Required = column.Desc.IsRequired;
    def.NullStoredAsZero = column.Desc.NullStoredAsZero;
    if (column.Desc.DataKind == dkText || column.Desc.DataKind == dkVarBytes)
        def.Size = column.Desc.Length;
    if (column.Letter == 'N' || column.Letter == 'F') {
        def.Precision = column.Desc.Length;
        def.Scale = column.Desc.Scale;
    }
    // Visual FoxPro's T and dBase's @ keep milliseconds.
    if (column.Desc.DataKind == dkDateTime)
        def.Scale = 3;
}

// SELECT * | field, ... FROM table: a read of a whole table, a row per record; nullptr for any
// other statement. So is the count of such a read, SELECT COUNT(*) FROM (read) name, with count
// set: the rows of its damaged records are counted, and it has no row of its own to fault.
TDBFData* PlainReadTable(TDBFDatabase& database, const QString& text, bool& count);

// The rows of a SELECT. The first row is stepped to when the statement runs, so its failures
// reach the caller of Execute and columns that are expressions get a type from their value.
// The statement stays its command's: the data set closes a cursor before it runs the command
// again or drops it.
class TDBFQueryCursor : public TDBProviderCursor {
public:
    // readTable: the table a plain read reads, whose damaged records come as rows with a fault.
    TDBFQueryCursor(TDBFQueryLayer& layer, sqlite3_stmt* statement, bool hasFirstRow, TDBFData* readTable = nullptr)
        : FLayer(layer)
        , FStatement(statement)
        , FPendingRow(hasFirstRow)
        , FDone(!hasFirstRow)
        , FReadTable(readTable)
    {
        DescribeFields();
        TakeRowFault();
    }
    ~TDBFQueryCursor() override { sqlite3_reset(FStatement); }

    const std::vector<TDBFieldDef>& Fields() const override { return FFields; }

    bool Fetch() override
    {
        if (FPendingRow) {
            FPendingRow = false;
            FHasRow = true;
            return true;
        }
        FHasRow = false;
        if (FDone)
            return false;
        FLayer.ClearPendingError();
        const int rc = sqlite3_step(FStatement);
        if (rc == SQLITE_ROW) {
            FHasRow = true;
            TakeRowFault();
            return true;
        }
        FDone = true;
        if (rc != SQLITE_DONE)
            FLayer.RaiseError(rc);
        return false;
    }

    bool IsNull(int column) const override { return sqlite3_column_type(FStatement, Check(column)) == SQLITE_NULL; }

    QString RowFault() const override { return FRowFault; }

    QString Text(int column) const override
    {
        switch (sqlite3_column_type(FStatement, Check(column))) {
        case SQLITE_NULL:
            return QString();
        case SQLITE_INTEGER:
            return QString::number(sqlite3_column_int64(FStatement, column));
        case SQLITE_FLOAT:
            return DoubleText(sqlite3_column_double(FStatement, column));
        case SQLITE_BLOB: {
            const void* data = sqlite3_column_blob(FStatement, column);
            const int size = sqlite3_column_bytes(FStatement, column);
            // No bytes (SQLite gives no pointer for them) are an empty value, not NULL.
            return size == 0 ? QStringLiteral("") : QString::fromLatin1(static_cast<const char*>(data), size);
        }
        default: {
            const void* text = sqlite3_column_text16(FStatement, column);
            return Utf16Text(text, sqlite3_column_bytes16(FStatement, column));
        }
        }
    }

    QByteArray Bytes(int column) const override
    {
        if (sqlite3_column_type(FStatement, Check(column)) == SQLITE_BLOB) {
            const void* data = sqlite3_column_blob(FStatement, column);
            const int size = sqlite3_column_bytes(FStatement, column);
            return size == 0 ? QByteArray("", 0) : QByteArray(static_cast<const char*>(data), size);
        }
        return Text(column).toUtf8();
    }

private:
    void TakeRowFault() { FRowFault = FReadTable ? FReadTable->RowFault() : QString(); }

    int Check(int column) const
    {
        if (!FHasRow)
            throw TException(QStringLiteral("No current row"));
        if (column < 0 || column >= int(FFields.size()))
            throw TException(QStringLiteral("Column index %1 out of range").arg(column));
        return column;
    }

    void DescribeFields()
    {
        const bool useUnicode = FLayer.Database().Settings().UseUnicode;
        const int count = sqlite3_column_count(FStatement);
        for (int i = 0; i < count; ++i) {
            TDBFieldDef def;
            def.Name = Name16(sqlite3_column_name16(FStatement, i));
            if (!DescribeTableColumn(i, def, useUnicode))
                DescribeExpression(i, def, useUnicode);
            FFields.push_back(def);
        }
    }

    static QString Name16(const void* text)
    {
        if (!text)
            return QString();
        return QString(reinterpret_cast<const QChar*>(text),
            qsizetype(std::char_traits<char16_t>::length(static_cast<const char16_t*>(text))));
    }

    bool DescribeTableColumn(int i, TDBFieldDef& def, bool useUnicode)
    {
        TDBFData* data = FLayer.DeclaredTable(Name16(sqlite3_column_table_name16(FStatement, i)));
        const QString origin = Name16(sqlite3_column_origin_name16(FStatement, i));
        if (!data || origin.isEmpty())
            return false;
        for (const TDBFColumn& column : data->Columns()) {
            if (column.Desc.Name.compare(origin, Qt::CaseInsensitive) != 0)
                continue;
            DescribeColumn(column, useUnicode, def);
            return true;
        }
        return false;
    }

    void DescribeExpression(int i, TDBFieldDef& def, bool useUnicode) const
    {
        switch (FPendingRow ? sqlite3_column_type(FStatement, i) : SQLITE_NULL) {
        case SQLITE_INTEGER:
            def.DataType = TFieldType::ftLargeint;
            break;
        case SQLITE_FLOAT:
            def.DataType = TFieldType::ftFloat;
            break;
        case SQLITE_BLOB:
            def.DataType = TFieldType::ftBlob;
            break;
        default:
            def.DataType = useUnicode ? TFieldType::ftWideString : TFieldType::ftString;
            break;
        }
    }

    TDBFQueryLayer& FLayer;
    sqlite3_stmt* FStatement;
    std::vector<TDBFieldDef> FFields;
    bool FPendingRow;
    bool FDone;
    TDBFData* FReadTable;
    QString FRowFault;
    bool FHasRow = false;
};

// One statement for SQLite: compiled once, run with new parameter values each time.
class TDBFQueryCommand : public TDBProviderCommand {
public:
    TDBFQueryCommand(TDBFQueryLayer& layer, const TDBStatement& statement)
        : FLayer(layer)
        , FText(statement.Text())
        , FParamNames(statement.ParamNames())
    {
        Compile();
    }

    ~TDBFQueryCommand() override
    {
        if (FStatement)
            FLayer.Release(FText, std::move(FStatement));
    }

    std::unique_ptr<TDBProviderCursor> Execute(const std::vector<TDBParam>& params) override
    {
        FRowsAffected = 0;
        if (FGeneration != FLayer.TableGeneration()) {
            // A table went away since the statement was compiled: SQLite would find it missing
            // even when it is registered again, as tables are declared only while compiling.
            FStatement.reset();
            Compile();
        }
        const int rc = Run(params);
        if (rc == SQLITE_ROW)
            return std::make_unique<TDBFQueryCursor>(FLayer, FStatement.get(), true, FCountsRead ? nullptr : FReadTable);
        if (rc != SQLITE_DONE) {
            sqlite3_reset(FStatement.get());
            FLayer.RaiseError(rc);
        }
        if (sqlite3_column_count(FStatement.get()) > 0) {
            FRowsAffected = -1;
            return std::make_unique<TDBFQueryCursor>(FLayer, FStatement.get(), false);
        }
        FRowsAffected = sqlite3_total_changes64(FLayer.Handle()) - FChangesBefore;
        sqlite3_reset(FStatement.get());
        return nullptr;
    }

    qint64 RowsAffected() const override { return FRowsAffected; }

private:
    void Compile()
    {
        FGeneration = FLayer.TableGeneration();
        FStatement = FLayer.Acquire(FText);
        // Every SQLite parameter is matched by name (":name", any case) to one of the statement's.
        const int count = sqlite3_bind_parameter_count(FStatement.get());
        FBindings.assign(std::size_t(count), -1);
        for (int i = 1; i <= count; ++i) {
            const char* name = sqlite3_bind_parameter_name(FStatement.get(), i);
            if (!name || name[0] != ':')
                continue;
            const QString wanted = QString::fromUtf8(name + 1);
            for (qsizetype k = 0; k < FParamNames.size(); ++k) {
                if (FParamNames[k].compare(wanted, Qt::CaseInsensitive) == 0) {
                    FBindings[std::size_t(i - 1)] = int(k);
                    break;
                }
            }
        }
        FProducesRows = sqlite3_column_count(FStatement.get()) > 0;
        FReadTable = FProducesRows ? PlainReadTable(FLayer.Database(), FText, FCountsRead) : nullptr;
        FKeepText.assign(FProducesRows ? std::size_t(count) : 0, QString());
        FKeepBytes.assign(FProducesRows ? std::size_t(count) : 0, QByteArray());
    }

    int Run(const std::vector<TDBParam>& params)
    {
        sqlite3_reset(FStatement.get());
        for (std::size_t i = 0; i < FBindings.size(); ++i)
            Bind(int(i) + 1,
                FBindings[i] >= 0 && std::size_t(FBindings[i]) < params.size() ? &params[std::size_t(FBindings[i])]
                                                                               : nullptr,
                i);
        FChangesBefore = sqlite3_total_changes64(FLayer.Handle());
        FLayer.ClearPendingError();
        // The table's scan starts with the first step: only then does it look at the setting.
        if (FReadTable)
            FReadTable->SetFaultRows(true);
        const int rc = sqlite3_step(FStatement.get());
        if (FReadTable)
            FReadTable->SetFaultRows(false);
        return rc;
    }

    // Texts and bytes are bound without a copy. A statement without result has run to its end
    // before Execute returns, while the caller's parameters still hold them; for one with a
    // result FKeepText / FKeepBytes hold a reference until the next run.
    void Bind(int index, const TDBParam* param, std::size_t slot)
    {
        sqlite3_stmt* statement = FStatement.get();
        int rc = SQLITE_OK;
        switch (param ? param->Kind() : TDBValueKind::Null) {
        case TDBValueKind::Null:
            rc = sqlite3_bind_null(statement, index);
            break;
        case TDBValueKind::Integer:
            rc = sqlite3_bind_int64(statement, index, param->AsInteger());
            break;
        case TDBValueKind::Double:
            rc = sqlite3_bind_double(statement, index, param->AsDouble());
            break;
        case TDBValueKind::Text: {
            const QString& text = FProducesRows ? (FKeepText[slot] = param->TextValue()) : param->TextValue();
            // With its length the text is bound without being scanned for its end (and a NUL
            // inside stays part of it). SQLite copies it into its own buffer, reused from row to
            // row, only where a terminated text is asked for.
            rc = sqlite3_bind_text16(statement, index, text.utf16(), int(text.size() * 2), SQLITE_STATIC);
            break;
        }
        case TDBValueKind::Bytes: {
            const QByteArray& bytes = FProducesRows ? (FKeepBytes[slot] = param->AsBytes()) : param->AsBytes();
            // Bytes of a wide memo are UTF-16LE text.
            if (param->DataType() == TFieldType::ftWideMemo || param->DataType() == TFieldType::ftWideString)
                rc = sqlite3_bind_text16(
                    statement, index, bytes.constData(), int(bytes.size() & ~qsizetype(1)), SQLITE_STATIC);
            else if (bytes.isEmpty())
                rc = sqlite3_bind_zeroblob(statement, index, 0); // no bytes: an empty value, never NULL
            else
                rc = sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()), SQLITE_STATIC);
            break;
        }
        }
        if (rc != SQLITE_OK) {
            // Before, a value SQLite refused (one too large) went in as NULL without a word.
            const char* name = sqlite3_bind_parameter_name(statement, index);
            throw TDBException(QStringLiteral("Could not bind the value of parameter \"%1\": %2. "
                                              "Make the value smaller or leave it out")
                                   .arg(name ? QString::fromUtf8(name + 1) : QString::number(index),
                                       QString::fromUtf8(sqlite3_errstr(rc))),
                rc);
        }
    }

    TDBFQueryLayer& FLayer;
    QString FText;
    QStringList FParamNames;
    TSqliteStatement FStatement;
    quint64 FGeneration = 0; // the layer's table generation FStatement was compiled in
    std::vector<int> FBindings; // per SQLite parameter: index into FParamNames, or -1
    bool FProducesRows = false;
    TDBFData* FReadTable = nullptr; // a plain read's table (see PlainReadTable)
    bool FCountsRead = false; // the statement counts the rows of that read
    std::vector<QString> FKeepText;
    std::vector<QByteArray> FKeepBytes;
    sqlite3_int64 FChangesBefore = 0;
    qint64 FRowsAffected = 0;
};

// A name as SQLite reads it: quoted, or a bare word that is no SQL keyword.
bool TakeName(TDBFTokenStream& tokens, QString& name)
{
    const TDBFToken& token = tokens.Current();
    if (!token.IsName())
        return false;
    if (token.Kind != TDBFTokenKind::QuotedIdentifier) {
        const QByteArray word = token.Text.toUtf8();
        if (sqlite3_keyword_check(word.constData(), int(word.size())))
            return false;
    }
    name = tokens.Next().Value;
    return true;
}

bool TakePlainRead(TDBFTokenStream& tokens, QString& table)
{
    if (!tokens.AcceptWord("SELECT"))
        return false;
    if (!tokens.AcceptSymbol(u'*')) {
        do {
            QString field;
            if (!TakeName(tokens, field))
                return false;
        } while (tokens.AcceptSymbol(u','));
    }
    return tokens.AcceptWord("FROM") && TakeName(tokens, table);
}

TDBFData* PlainReadTable(TDBFDatabase& database, const QString& text, bool& count)
{
    TDBFTokenStream tokens(text);
    QString table;
    count = false;
    if (tokens.Current().IsWord("SELECT") && tokens.Peek().IsWord("COUNT")) {
        tokens.Next();
        tokens.Next();
        QString alias;
        if (!tokens.AcceptSymbol(u'(') || !tokens.AcceptSymbol(u'*') || !tokens.AcceptSymbol(u')')
            || !tokens.AcceptWord("FROM") || !tokens.AcceptSymbol(u'(') || !TakePlainRead(tokens, table)
            || !tokens.AcceptSymbol(u')'))
            return nullptr;
        tokens.AcceptWord("AS");
        TakeName(tokens, alias);
        count = true;
    } else if (!TakePlainRead(tokens, table)) {
        return nullptr;
    }
    tokens.AcceptSymbol(u';');
    return tokens.AtEnd() ? database.FindTable(table) : nullptr;
}

// name, name, ...: at least one.
bool TakeNames(TDBFTokenStream& tokens, QStringList& names)
{
    do {
        QString name;
        if (!TakeName(tokens, name))
            return false;
        names << name;
    } while (tokens.AcceptSymbol(u','));
    return true;
}

// INSERT INTO table (field, ...) VALUES (:parameter, ...) with as many parameters as fields;
// false for anything else.
bool ParsePlainInsert(const QString& text, QString& table, QStringList& fields, QStringList& params)
{
    TDBFTokenStream tokens(text);
    if (!tokens.AcceptWord("INSERT") || !tokens.AcceptWord("INTO") || !TakeName(tokens, table)
        || !tokens.AcceptSymbol(u'('))
        return false;
    if (!TakeNames(tokens, fields))
        return false;
    if (!tokens.AcceptSymbol(u')') || !tokens.AcceptWord("VALUES") || !tokens.AcceptSymbol(u'('))
        return false;
    do {
        const TDBFToken& colon = tokens.Current();
        const TDBFToken& name = tokens.Peek();
        const bool word = name.Kind == TDBFTokenKind::Identifier || name.Kind == TDBFTokenKind::Keyword;
        if (!colon.IsSymbol(u':') || !word || name.Position != colon.Position + 1)
            return false;
        params << name.Text;
        tokens.Next();
        tokens.Next();
    } while (tokens.AcceptSymbol(u','));
    if (!tokens.AcceptSymbol(u')'))
        return false;
    tokens.AcceptSymbol(u';');
    return tokens.AtEnd() && fields.size() == params.size();
}

// Field names compare as SQLite compares them (ASCII letters without regard to case).
int FieldOfName(const std::vector<TDBFColumn>& columns, const QString& name)
{
    const QByteArray wanted = name.toUtf8();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (sqlite3_stricmp(columns[i].Desc.Name.toUtf8().constData(), wanted.constData()) == 0)
            return int(i);
    }
    return -1;
}

std::shared_ptr<const TDBFInsertPlan> MakeInsertPlan(TDBFDatabase& database, const TDBStatement& statement)
{
    QString table;
    QStringList fields;
    QStringList params;
    if (!ParsePlainInsert(statement.Text(), table, fields, params))
        return nullptr;
    TDBFData* data = database.FindTable(table);
    if (!data)
        return nullptr;
    const std::vector<TDBFColumn>& columns = data->Columns();
    auto plan = std::make_shared<TDBFInsertPlan>();
    plan->Data = data;
    plan->ParamOfField.assign(columns.size(), -1);
    // Two fields of one name (a damaged file) are declared to SQLite under other names.
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (FieldOfName(columns, columns[i].Desc.Name) != int(i))
            return nullptr;
    }
    for (qsizetype k = 0; k < fields.size(); ++k) {
        const int field = FieldOfName(columns, fields[k]);
        if (field < 0 || plan->ParamOfField[std::size_t(field)] >= 0)
            return nullptr;
        int param = -1;
        for (qsizetype n = 0; n < statement.ParamNames().size() && param < 0; ++n) {
            if (statement.ParamNames()[n].compare(params[k], Qt::CaseInsensitive) == 0)
                param = int(n);
        }
        if (param < 0)
            return nullptr;
        plan->ParamOfField[std::size_t(field)] = param;
    }
    return plan;
}

// The value a bound parameter reaches the table with through SQLite (TDBFQueryCommand::Bind,
// then the virtual table's xUpdate); false for bytes of wide text, which SQLite reads as UTF-16
// with its own rules. Inline: the row insert asks it for every value of every row.
inline bool ParamValue(const TDBParam* param, TVirtualValue& out)
{
    out.MomentKnown = false;
    switch (param ? param->Kind() : TDBValueKind::Null) {
    case TDBValueKind::Null:
        out.ValueType = vkNull;
        return true;
    case TDBValueKind::Integer:
        out.ValueType = vkInteger;
        out.IntValue = param->AsInteger();
        return true;
    case TDBValueKind::Double:
        // SQLite keeps no NaN: it binds one as NULL.
        out.ValueType = std::isnan(param->AsDouble()) ? vkNull : vkFloat;
        out.FloatValue = param->AsDouble();
        return true;
    case TDBValueKind::Text: {
        out.ValueType = vkText;
        // A view of the parameter's text, not a counted copy: the row is written while the
        // parameter holds it, and the command drops the view right after.
        const QString& text = param->TextValue();
        if (!text.isNull())
            out.TextValue = QString::fromRawData(text.constData(), text.size());
        else if (!out.TextValue.isNull())
            out.TextValue = QString();
        if (param->HasMoment()) {
            out.MomentKnown = true;
            out.JulianDay = param->JulianDay();
            out.MsecsOfDay = param->MsecsOfDay();
        }
        return true;
    }
    case TDBValueKind::Bytes:
        if (param->DataType() == TFieldType::ftWideMemo || param->DataType() == TFieldType::ftWideString)
            return false;
        out.ValueType = vkBytes;
        out.BytesValue = param->AsBytes();
        return true;
    }
    return false;
}

// A plain row insert, run by the store itself; values it does not take, and a statement that
// no longer names a registered table, go through SQLite. Fields whose values are their bytes
// alone (TDBFDBase::TakesRecordBytes) may be given those bytes by the caller.
class TDBFInsertCommand : public TDBProviderCommand {
public:
    TDBFInsertCommand(TDBFQueryLayer& layer, const TDBStatement& statement, std::shared_ptr<const TDBFInsertPlan> plan)
        : FLayer(layer)
        , FStatement(statement)
        , FPlan(std::move(plan))
        , FGeneration(layer.TableGeneration())
    {
    }

    std::unique_ptr<TDBProviderCursor> Execute(const std::vector<TDBParam>& params) override
    {
        FRowsAffected = 0;
        if (FGeneration != FLayer.TableGeneration()) {
            FPlan = FLayer.InsertPlan(FStatement);
            FGeneration = FLayer.TableGeneration();
        }
        // The values view the parameters' texts only while this runs; bytes given count once.
        const auto dropViews = qScopeGuard([this] {
            for (TVirtualValue& value : FValues) {
                if (!value.TextValue.isNull())
                    value.TextValue = QString();
            }
            FDirect.ForgetGiven();
        });
        if (!FPlan || !TakeValues(params)) {
            if (FDirect.AnyGiven())
                throw TDBException(QStringLiteral("The row cannot be written: table %1 changed while its rows were "
                                                  "being written; run the item again")
                                       .arg(FPlan ? FPlan->Data->TableName() : QString()),
                    SQLITE_ERROR);
            if (!FEngine)
                FEngine = std::make_unique<TDBFQueryCommand>(FLayer, FStatement);
            std::unique_ptr<TDBProviderCursor> cursor = FEngine->Execute(params);
            FRowsAffected = FEngine->RowsAffected();
            return cursor;
        }
        // Failures carry the same message and code as through SQLite.
        try {
            FPlan->Data->Insert(FValues);
        } catch (const TDBException&) {
            throw;
        } catch (const TException& error) {
            throw TDBException(error.Message(), SQLITE_ERROR);
        } catch (const std::exception& error) {
            throw TDBException(QString::fromUtf8(error.what()), SQLITE_ERROR);
        }
        FRowsAffected = 1;
        return nullptr;
    }

    qint64 RowsAffected() const override { return FRowsAffected; }

    TDBDirectFields* DirectFields() override
    {
        if (!FPlan)
            return nullptr;
        if (!FDirectMade)
            MakeDirect();
        return FDirect.Offered() > 0 ? &FDirect : nullptr;
    }

private:
    bool TakeValues(const std::vector<TDBParam>& params)
    {
        const std::vector<int>& map = FPlan->ParamOfField;
        const std::size_t count = map.size();
        if (FValues.size() != count)
            FValues.resize(count);
        TVirtualValue* values = FValues.data();
        const TDBParam* bound = params.data();
        const std::size_t boundCount = params.size();
        const bool anyGiven = FDirect.AnyGiven();
        for (std::size_t i = 0; i < count; ++i) {
            const int at = map[i];
            if (anyGiven && FDirect.IsGiven(at)) {
                values[i].ValueType = vkRecordBytes;
                values[i].MomentKnown = false;
                values[i].RecordBytes = FDirect.GivenBytes(at);
                continue;
            }
            if (!ParamValue(at >= 0 && std::size_t(at) < boundCount ? bound + at : nullptr, values[i]))
                return false;
        }
        return true;
    }

    // The fields that take ready bytes, by parameter.
    void MakeDirect()
    {
        FDirectMade = true;
        const std::vector<int>& map = FPlan->ParamOfField;
        TDBFDBase& file = FPlan->Data->File();
        int params = 0;
        for (const int at : map)
            params = std::max(params, at + 1);
        FDirect.Start(params);
        for (std::size_t i = 0; i < map.size(); ++i) {
            if (map[i] < 0 || !file.TakesRecordBytes(int(i)))
                continue;
            const TDBFFieldInfo& info = file.Field(int(i));
            FDirect.Offer(map[i], {info.Type, info.Length, info.Decimals});
        }
    }

    TDBFQueryLayer& FLayer;
    TDBStatement FStatement;
    std::shared_ptr<const TDBFInsertPlan> FPlan;
    quint64 FGeneration;
    std::vector<TVirtualValue> FValues; // reused by every row
    std::unique_ptr<TDBFQueryCommand> FEngine;
    qint64 FRowsAffected = 0;
    bool FDirectMade = false;
    TDBDirectFields FDirect;
};

// SELECT field, ... FROM table with plain field names; false for anything else.
bool ParsePlainSelect(const QString& text, QString& table, QStringList& fields)
{
    TDBFTokenStream tokens(text);
    if (!tokens.AcceptWord("SELECT"))
        return false;
    if (!TakeNames(tokens, fields))
        return false;
    if (!tokens.AcceptWord("FROM") || !TakeName(tokens, table))
        return false;
    tokens.AcceptSymbol(u';');
    return tokens.AtEnd();
}

// SELECT * FROM table WHERE 1=0: the question of what a table's fields are, asked of every table
// before it is read or written; false for anything else.
bool ParseDescribe(const QString& text, QString& table)
{
    TDBFTokenStream tokens(text);
    if (!tokens.AcceptWord("SELECT") || !tokens.AcceptSymbol(u'*') || !tokens.AcceptWord("FROM")
        || !TakeName(tokens, table) || !tokens.AcceptWord("WHERE"))
        return false;
    for (const char* part : {"1", "=", "0"}) {
        if (tokens.Current().Text != QLatin1String(part))
            return false;
        tokens.Next();
    }
    tokens.AcceptSymbol(u';');
    return tokens.AtEnd();
}

// The fields of a plain SELECT of a registered table, or nothing when SQLite has to run it (a
// table it cannot read, a field it does not have, two fields of one name in a damaged file).
// No names: the fields SELECT * gives, all but the hidden ones.
std::vector<int> PlainSelectFields(TDBFData& data, const QStringList& names)
{
    if (!data.Error().isEmpty())
        return {};
    const std::vector<TDBFColumn>& columns = data.Columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (FieldOfName(columns, columns[i].Desc.Name) != int(i))
            return {};
    }
    std::vector<int> fields;
    if (names.isEmpty()) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            if (!columns[i].Desc.IsHidden)
                fields.push_back(int(i));
        }
        return fields;
    }
    for (const QString& name : names) {
        const int field = FieldOfName(columns, name);
        if (field < 0)
            return {};
        fields.push_back(field);
    }
    return fields;
}

// The result columns of a plain SELECT of a table: as SQLite's cursor describes them.
std::vector<TDBFieldDef> DescribeFields(const TDBFQueryLayer& layer, TDBFData& data, const std::vector<int>& fieldNos)
{
    const bool useUnicode = layer.Database().Settings().UseUnicode;
    const std::vector<TDBFColumn>& columns = data.Columns();
    std::vector<TDBFieldDef> fields;
    for (const int fieldNo : fieldNos) {
        const TDBFColumn& column = columns[std::size_t(fieldNo)];
        TDBFieldDef def;
        def.Name = column.Desc.Name;
        DescribeColumn(column, useUnicode, def);
        fields.push_back(def);
    }
    return fields;
}

// The rows of a plain SELECT of one table, read by the store itself in file order: the records
// and values a scan through SQLite gives, with the same checks and failures, without a trip
// through SQLite's values for every field.
class TDBFScanCursor : public TDBProviderCursor {
public:
    TDBFScanCursor(TDBFQueryLayer& layer, TDBFData& data, std::vector<int> fields)
        : FLayer(layer)
        , FData(data)
        , FFieldNos(std::move(fields))
        , FFields(DescribeFields(layer, data, FFieldNos))
    {
        FValues.resize(FFieldNos.size());
        Guarded([this] {
            // A whole table read as a source hands on its damaged records as rows with their faults.
            FFaultRows = FData.Database().Settings().ReadAsSource;
            FWholeRecords = FData.CheckBeforeScan(FFaultRows);
            FData.RefreshForScan();
            FEnd = FData.ScanEnd(FFaultRows);
            FData.File().SetReadAhead(true);
        });
        FLayer.ScanOpened(FData);
    }
    ~TDBFScanCursor() override
    {
        FLayer.ScanClosed(FData);
        if (FData.IsOpen())
            FData.File().SetReadAhead(false);
    }

    const std::vector<TDBFieldDef>& Fields() const override { return FFields; }

    bool Fetch() override
    {
        FHasRow = false;
        Guarded([this] {
            const bool includeDeleted = FData.Database().Settings().IncludeDeleted;
            FRowFault.clear();
            while (++FRecNo < FEnd) {
                // A damaged record's values are not read: its row carries its fault instead.
                if (FFaultRows && FData.NoteRecordFault(FRecNo, FWholeRecords)) {
                    FRowFault = FData.RowFault();
                    std::fill(FValues.begin(), FValues.end(), TVirtualValue());
                    FHasRow = true;
                    return;
                }
                if (!FData.Load(FRecNo))
                    break;
                if (FData.LoadedDeleted() && !includeDeleted)
                    continue;
                // Every value is read with its row, as SQLite reads them when it steps.
                for (std::size_t i = 0; i < FFieldNos.size(); ++i)
                    FValues[i] = FData.FieldValue(FFieldNos[i]);
                FHasRow = true;
                return;
            }
            FRecNo = FEnd;
        });
        return FHasRow;
    }

    bool IsNull(int column) const override { return Value(column).ValueType == vkNull; }

    QString RowFault() const override { return FRowFault; }

    QString Text(int column) const override
    {
        QString text;
        TextInto(column, text);
        return text;
    }

    bool TextInto(int column, QString& text) const override
    {
        const TVirtualValue& value = Value(column);
        switch (value.ValueType) {
        case vkNull:
            return false;
        case vkInteger:
            text.setNum(value.IntValue);
            return true;
        case vkFloat:
            text = DoubleText(value.FloatValue);
            return true;
        case vkBytes:
            // Latin-1, one character per byte, as a blob through SQLite.
            text = value.BytesValue.isEmpty() ? QStringLiteral("") : QString::fromLatin1(value.BytesValue);
            return true;
        default:
            // A blank character field is an empty text, never NULL.
            text = value.TextValue.isNull() ? QStringLiteral("") : value.TextValue;
            return true;
        }
    }

    QByteArray Bytes(int column) const override
    {
        const TVirtualValue& value = Value(column);
        if (value.ValueType == vkBytes)
            return value.BytesValue.isEmpty() ? QByteArray("", 0) : value.BytesValue;
        return Text(column).toUtf8();
    }

private:
    const TVirtualValue& Value(int column) const
    {
        if (!FHasRow)
            throw TException(QStringLiteral("No current row"));
        if (column < 0 || column >= int(FFields.size()))
            throw TException(QStringLiteral("Column index %1 out of range").arg(column));
        return FValues[std::size_t(column)];
    }

    // Failures carry the same message and code as through SQLite.
    template <typename F> void Guarded(F&& body)
    {
        QString message;
        try {
            body();
            return;
        } catch (const TDBException&) {
            throw;
        } catch (const TException& error) {
            message = error.Message();
        } catch (const std::exception& error) {
            message = QString::fromUtf8(error.what());
        }
        FLayer.ClearPendingError();
        FLayer.RaiseError(SQLITE_ERROR, message);
    }

    TDBFQueryLayer& FLayer;
    TDBFData& FData;
    std::vector<int> FFieldNos;
    std::vector<TDBFieldDef> FFields;
    std::vector<TVirtualValue> FValues; // of the current row
    int FRecNo = -1;
    int FEnd = 0;
    bool FHasRow = false;
    bool FFaultRows = false;
    int FWholeRecords = 0;
    QString FRowFault; // of the current row
};

// A plain SELECT of one table, run by the store itself; a statement that no longer names a
// registered table (or names what the store does not read itself) goes through SQLite.
class TDBFScanCommand : public TDBProviderCommand {
public:
    // fields: the fields read; none for SELECT * FROM table WHERE 1=0, which reads no row.
    TDBFScanCommand(TDBFQueryLayer& layer, const TDBStatement& statement, QString table, QStringList fields)
        : FLayer(layer)
        , FStatement(statement)
        , FTable(std::move(table))
        , FFieldNames(std::move(fields))
    {
    }

    std::unique_ptr<TDBProviderCursor> Execute(const std::vector<TDBParam>& params) override
    {
        TDBFData* data = FLayer.Database().FindTable(FTable);
        const bool describe = FFieldNames.isEmpty();
        std::vector<int> fields;
        if (data)
            fields = PlainSelectFields(*data, FFieldNames);
        if (fields.empty()) {
            if (!FEngine)
                FEngine = std::make_unique<TDBFQueryCommand>(FLayer, FStatement);
            return FEngine->Execute(params);
        }
        // A table's fields and no row: what SELECT * FROM table WHERE 1=0 answers.
        if (describe)
            return std::make_unique<TDBMemoryCursor>(DescribeFields(FLayer, *data, fields));
        return std::make_unique<TDBFScanCursor>(FLayer, *data, std::move(fields));
    }

    qint64 RowsAffected() const override { return FEngine ? FEngine->RowsAffected() : -1; }

private:
    TDBFQueryLayer& FLayer;
    TDBStatement FStatement;
    QString FTable;
    QStringList FFieldNames;
    std::unique_ptr<TDBFQueryCommand> FEngine;
};

} // namespace

TDBFQueryLayer::TDBFQueryLayer(TDBFDatabase& database)
    : FDatabase(database)
{
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(":memory:", &db,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY | SQLITE_OPEN_NOMUTEX, nullptr);
    FDb.reset(db); // a handle comes back even when opening fails
    if (rc != SQLITE_OK) {
        const QString message = FDb ? QString::fromUtf8(sqlite3_errmsg(FDb.get())) : QStringLiteral("out of memory");
        throw TException(QStringLiteral("Cannot start the SQL engine: %1").arg(message));
    }
    // QString is UTF-16: texts pass between the engine and the store without conversion.
    Exec(QStringLiteral("PRAGMA encoding = 'UTF-16le'"));
    const int moduleRc = sqlite3_create_module_v2(FDb.get(), "dbf", &DBFVirtualTableModule(), this, nullptr);
    if (moduleRc != SQLITE_OK)
        throw TException(QStringLiteral("Cannot start the SQL engine: could not register the table module \"dbf\" "
                                        "(%1). Free some memory and connect again")
                             .arg(QString::fromUtf8(sqlite3_errstr(moduleRc))));
    KeepTransaction();
}

TDBFQueryLayer::~TDBFQueryLayer()
{
    // The statements go first. Closing then destroys the virtual tables, whose registered tables
    // belong to the folder; they tell the layer as they go, so it closes while the other members
    // still stand.
    FEcho.reset();
    DropCache();
    FDb.reset();
}

std::unique_ptr<TDBProviderCommand> TDBFQueryLayer::Prepare(const TDBStatement& statement)
{
    if (auto plan = InsertPlan(statement))
        return std::make_unique<TDBFInsertCommand>(*this, statement, std::move(plan));
    if (auto plan = UpdatePlan(statement))
        return std::make_unique<TDBFUpdateCommand>(*this, statement, std::move(plan));
    QString table;
    QStringList fields;
    if (statement.ParamNames().isEmpty()
        && (ParsePlainSelect(statement.Text(), table, fields) || ParseDescribe(statement.Text(), table)))
        return std::make_unique<TDBFScanCommand>(*this, statement, table, fields);
    return std::make_unique<TDBFQueryCommand>(*this, statement);
}

std::unique_ptr<TDBProviderCommand> TDBFQueryLayer::EngineCommand(const TDBStatement& statement)
{
    return std::make_unique<TDBFQueryCommand>(*this, statement);
}

bool TDBFQueryLayer::TextAsNumber(QStringView text, TVirtualValue& number)
{
    if (!FEcho) {
        const QString sql = QStringLiteral("SELECT ?1");
        sqlite3_stmt* echo = nullptr;
        const int rc = sqlite3_prepare16_v3(
            FDb.get(), sql.utf16(), int(sql.size() * 2), SQLITE_PREPARE_PERSISTENT, &echo, nullptr);
        FEcho.reset(echo);
        if (rc != SQLITE_OK)
            RaiseError(rc);
    }
    // Bound as statements bind texts, so SQLite parses the very same UTF-16.
    const int bound = sqlite3_bind_text16(FEcho.get(), 1, text.utf16(), int(text.size() * 2), SQLITE_STATIC);
    if (bound != SQLITE_OK)
        RaiseError(bound);
    ClearPendingError();
    const int rc = sqlite3_step(FEcho.get());
    const TSqliteValue copy(rc == SQLITE_ROW ? sqlite3_value_dup(sqlite3_column_value(FEcho.get(), 0)) : nullptr);
    sqlite3_reset(FEcho.get());
    sqlite3_clear_bindings(FEcho.get());
    if (rc != SQLITE_ROW)
        RaiseError(rc);
    if (!copy)
        throw TDBException(QStringLiteral("Out of memory"), SQLITE_NOMEM);
    // Numeric affinity, as a comparison with a NUMERIC column applies it.
    const int type = sqlite3_value_numeric_type(copy.get());
    if (type == SQLITE_INTEGER)
        number = TVirtualValue::FromInteger(sqlite3_value_int64(copy.get()));
    else if (type == SQLITE_FLOAT)
        number = TVirtualValue::FromFloat(sqlite3_value_double(copy.get()));
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT;
}

std::shared_ptr<const TDBFUpdatePlan> TDBFQueryLayer::UpdatePlan(const TDBStatement& statement)
{
    const QString& text = statement.Text();
    const QStringView trimmed = QStringView(text).trimmed();
    if (!trimmed.startsWith(QLatin1String("update"), Qt::CaseInsensitive))
        return nullptr;
    const auto cached = FUpdatePlans.constFind(text);
    if (cached != FUpdatePlans.cend())
        return *cached;
    std::shared_ptr<const TDBFUpdatePlan> plan;
    try {
        plan = TDBFUpdatePlan::Make(FDatabase, statement);
    } catch (const TException&) {
        // A table that cannot be read: SQLite reports it when the statement runs.
    }
    // As with inserts, only plans are kept.
    if (plan)
        FUpdatePlans.insert(text, plan);
    return plan;
}

std::shared_ptr<const TDBFInsertPlan> TDBFQueryLayer::InsertPlan(const TDBStatement& statement)
{
    const QString& text = statement.Text();
    // Only a text that starts with INSERT is looked at further.
    qsizetype start = 0;
    while (start < text.size() && text[start].isSpace())
        ++start;
    if (QStringView(text).mid(start, 6).compare(QLatin1String("insert"), Qt::CaseInsensitive) != 0)
        return nullptr;
    const auto cached = FInsertPlans.constFind(text);
    if (cached != FInsertPlans.cend())
        return *cached;
    std::shared_ptr<const TDBFInsertPlan> plan;
    try {
        plan = MakeInsertPlan(FDatabase, statement);
    } catch (const TException&) {
        // A table that cannot be read: SQLite reports it when the statement runs.
    }
    // Only plans are kept (a table that goes away clears them): a text that is no plain insert
    // now may be one once its table is created.
    if (plan)
        FInsertPlans.insert(text, plan);
    return plan;
}

void TDBFQueryLayer::Exec(const QString& sql)
{
    ClearPendingError();
    sqlite3_stmt* compiled = nullptr;
    int rc = sqlite3_prepare16_v2(FDb.get(), sql.utf16(), int(sql.size() * 2), &compiled, nullptr);
    TSqliteStatement statement(compiled);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(statement.get());
        if (rc == SQLITE_DONE || rc == SQLITE_ROW)
            rc = SQLITE_OK;
    }
    statement.reset(); // finalised before the failure is raised, as RaiseError may run statements
    if (rc != SQLITE_OK)
        RaiseError(rc);
}

TSqliteStatement TDBFQueryLayer::Acquire(const QString& text)
{
    auto cached = FCache.find(text);
    if (cached != FCache.end() && !cached->second.empty()) {
        TSqliteStatement statement = std::move(cached->second.back());
        cached->second.pop_back();
        --FCachedCount;
        return statement;
    }
    ForgetOldDeclarations();
    // Each round declares one more table the statement names; a statement names finitely many.
    std::exception_ptr declareFailure;
    for (;;) {
        sqlite3_stmt* compiled = nullptr;
        const void* tail = nullptr;
        ClearPendingError();
        const int rc = sqlite3_prepare16_v3(
            FDb.get(), text.utf16(), int(text.size() * 2), SQLITE_PREPARE_PERSISTENT, &compiled, &tail);
        TSqliteStatement statement(compiled);
        if (rc == SQLITE_OK) {
            const QChar* end = text.constData() + text.size();
            if (statement && tail && !OnlyFiller(static_cast<const QChar*>(tail), end))
                throw TDBException(QStringLiteral("Only one statement can run at a time: %1").arg(text.trimmed()));
            if (!statement)
                throw TDBException(QStringLiteral("The statement is empty"));
            return statement;
        }
        // A table SQLite does not know is a plain SQLITE_ERROR. When the text names a registered
        // table SQLite does not know yet, that may be the one: declare it and compile again.
        const QString message = QString::fromUtf8(sqlite3_errmsg(FDb.get()));
        if (sqlite3_extended_errcode(FDb.get()) == SQLITE_ERROR && DeclareNamedTable(text, declareFailure))
            continue;
        // A table that could not be declared is the likeliest reason the statement failed.
        if (declareFailure)
            std::rethrow_exception(declareFailure);
        RaiseError(rc, message);
    }
}

bool TDBFQueryLayer::KnowsTable(const QString& sqliteName) const
{
    // Asks for the table alone (no column); a virtual table counts.
    return sqlite3_table_column_metadata(
               FDb.get(), "main", sqliteName.toUtf8().constData(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)
        == SQLITE_OK;
}

bool TDBFQueryLayer::DeclareNamedTable(const QString& text, std::exception_ptr& declareFailure)
{
    std::vector<TDBFToken> tokens;
    try {
        tokens = TDBFTokenizer::Tokenize(text);
    } catch (const TException&) {
        return false; // text SQLite could not read either; its own message says why
    }
    for (const TDBFToken& token : tokens) {
        if (!token.IsName())
            continue;
        TDBFData* data = FDatabase.FindTable(token.Value);
        if (!data || KnowsTable(token.Value))
            continue;
        try {
            Declare(*data, token.Value);
            return true;
        } catch (const TException&) {
            // Perhaps only a column of that name: the statement may still do without it.
            if (!declareFailure)
                declareFailure = std::current_exception();
        }
    }
    return false;
}

void TDBFQueryLayer::Release(const QString& text, TSqliteStatement statement)
{
    sqlite3_reset(statement.get());
    sqlite3_clear_bindings(statement.get());
    auto& list = FCache[text];
    if (list.empty())
        FCacheOrder.append(text);
    list.push_back(std::move(statement));
    ++FCachedCount;
    while (FCachedCount > kMaxCachedStatements && !FCacheOrder.isEmpty()) {
        const auto oldest = FCache.find(FCacheOrder.takeFirst());
        if (oldest == FCache.end())
            continue;
        FCachedCount -= int(oldest->second.size());
        FCache.erase(oldest);
    }
}

void TDBFQueryLayer::DropCache()
{
    FCache.clear();
    FCacheOrder.clear();
    FCachedCount = 0;
}

namespace {

// Declarations kept: from more than kMaxDeclared down to kKeptDeclared at once, so the statement
// cache that a drop empties is emptied once every few dozen tables, not for every table.
constexpr std::size_t kMaxDeclared = 64;
constexpr std::size_t kKeptDeclared = 32;

} // namespace

void TDBFQueryLayer::Declare(TDBFData& data, const QString& sqliteName)
{
    QString quoted = sqliteName;
    quoted.replace(u'"', QLatin1String("\"\""));
    FPendingDeclaration = &data;
    try {
        Exec(QStringLiteral("CREATE VIRTUAL TABLE main.\"%1\" USING dbf").arg(quoted));
    } catch (...) {
        FPendingDeclaration = nullptr;
        throw;
    }
    FPendingDeclaration = nullptr;
    FDeclared[sqliteName] = &data;
    FDeclarationOrder.push_back(sqliteName);
    // Names SQLite forgot by itself stay in the order until it is tidied.
    if (FDeclarationOrder.size() > 4 * kMaxDeclared)
        std::erase_if(FDeclarationOrder, [this](const QString& name) { return !DeclaredTable(name); });
}

void TDBFQueryLayer::ForgetOldDeclarations()
{
    if (FDeclared.size() <= kMaxDeclared)
        return;
    // A running statement or an open read of the store's own may read any of them (and SQLite
    // refuses to drop a table in use).
    if (!FOpenScans.empty())
        return;
    for (sqlite3_stmt* statement = sqlite3_next_stmt(FDb.get(), nullptr); statement;
         statement = sqlite3_next_stmt(FDb.get(), statement)) {
        if (sqlite3_stmt_busy(statement))
            return;
    }
    while (FDeclared.size() > kKeptDeclared && !FDeclarationOrder.empty()) {
        const QString name = FDeclarationOrder.front();
        FDeclarationOrder.pop_front();
        if (TDBFData* data = DeclaredTable(name))
            Undeclare(*data);
    }
}

void TDBFQueryLayer::Undeclare(TDBFData& data)
{
    if (FOpenScans.count(&data))
        throw TDBException(QStringLiteral("Table %1 is in use by an open query").arg(data.Name()));
    ++FTableGeneration;
    FInsertPlans.clear();
    FUpdatePlans.clear();
    QStringList names;
    for (const auto& [name, declared] : FDeclared) {
        if (declared == &data)
            names << name;
    }
    if (names.isEmpty())
        return;
    // Statements compiled for the old table would fail on their next run anyway.
    DropCache();
    for (const QString& name : names) {
        QString quoted = name;
        quoted.replace(u'"', QLatin1String("\"\""));
        ClearPendingError();
        sqlite3_stmt* compiled = nullptr;
        const QString sql = QStringLiteral("DROP TABLE main.\"%1\"").arg(quoted);
        int rc = sqlite3_prepare16_v2(FDb.get(), sql.utf16(), int(sql.size() * 2), &compiled, nullptr);
        TSqliteStatement statement(compiled);
        if (rc == SQLITE_OK)
            rc = sqlite3_step(statement.get());
        statement.reset();
        if (rc == SQLITE_LOCKED)
            throw TDBException(QStringLiteral("Table %1 is in use by an open query").arg(data.Name()));
        if (rc != SQLITE_DONE && rc != SQLITE_OK)
            RaiseError(rc);
        FDeclared.erase(name);
        std::erase(FDeclarationOrder, name);
    }
}

void TDBFQueryLayer::Remember(const QString& sqliteName, TDBFData* data)
{
    FDeclared[sqliteName] = data;
    ++FConnections[sqliteName];
}

void TDBFQueryLayer::Forget(const QString& sqliteName)
{
    // Forgetting a name while another object of the table lives would keep that object, and the
    // table it reads, from being dropped when the table is unregistered.
    const auto live = FConnections.find(sqliteName);
    if (live != FConnections.end() && --live->second > 0)
        return;
    if (live != FConnections.end())
        FConnections.erase(live);
    FDeclared.erase(sqliteName);
}

TDBFData* TDBFQueryLayer::DeclaredTable(const QString& sqliteName) const
{
    const auto found = FDeclared.find(sqliteName);
    return found == FDeclared.end() ? nullptr : found->second;
}

void TDBFQueryLayer::KeepTransaction()
{
    if (!sqlite3_get_autocommit(FDb.get()))
        return;
    const int rc = sqlite3_exec(FDb.get(), "BEGIN", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throw TDBException(QString::fromUtf8(sqlite3_errmsg(FDb.get())), rc);
}

void TDBFQueryLayer::RaiseError(int resultCode)
{
    RaiseError(resultCode, QString::fromUtf8(sqlite3_errmsg(FDb.get())));
}

void TDBFQueryLayer::RaiseError(int resultCode, const QString& engineMessage)
{
    QString message = FPendingError;
    FPendingError.clear();
    if (message.isEmpty()) {
        message = engineMessage;
        if (message.isEmpty())
            message = QString::fromUtf8(sqlite3_errstr(resultCode));
    }
    KeepTransaction();
    throw TDBException(message, resultCode);
}

bool DBFTakeSqlName(TDBFTokenStream& tokens, QString& name)
{
    return TakeName(tokens, name);
}

int DBFFieldOfSqlName(const std::vector<TDBFColumn>& columns, const QString& name)
{
    return FieldOfName(columns, name);
}

bool DBFBoundValue(const TDBParam* param, TVirtualValue& out)
{
    return ParamValue(param, out);
}
