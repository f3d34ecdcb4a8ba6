// Statement building and literal making for every writer of rows.
#include "db/SqlCreator.h"

#include "db/DBHelper.h"
#include "db/DBKindNames.h"
#include "db/DBObjectFactory.h"
#include "log/Log.h"
#include "dbaccess/DBProvider.h"
#include "platform/Exception.h"
#include "dbaccess/SqlLexer.h"
#include "core/TableStruct.h"

#include <QRegularExpression>

namespace {

// Every set and hash key in this file goes through case folding, so "Name" and "NAME" count as one
// field.
QString Fold(const QString& name)
{
    return name.toCaseFolded();
}

// Compares exactly and with case; callers lower-case the text first where case must not matter.
bool IsOneOf(const QString& text, std::initializer_list<const char*> list)
{
    for (const char* item : list) {
        if (text == QLatin1String(item))
            return true;
    }
    return false;
}

bool IsNumberType(TFieldType t)
{
    using enum TFieldType;
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat || t == ftCurrency || t == ftBCD
        || t == ftFMTBcd || t == ftAutoInc || t == ftLargeint || t == ftShortint || t == ftLongWord || t == ftByte
        || t == ftExtended || t == ftSingle;
}

// Memo types count as LOB here but not in IsBinaryLobType; that difference is all that sets
// FHasBinaryLob.
bool IsLobType(TFieldType t)
{
    using enum TFieldType;
    return t == ftVarBytes || t == ftBlob || t == ftGraphic || t == ftOraBlob || IsMemoFieldType(t);
}

bool IsBinaryLobType(TFieldType t)
{
    using enum TFieldType;
    return t == ftVarBytes || t == ftBlob || t == ftGraphic || t == ftOraBlob;
}

// Characters a parameter name keeps: ASCII letters, digits and "_".
bool IsNameChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// One shared default TTargetField, returned for any index outside FTargetFields; callers test
// IsKnown before trusting it.
const TTargetField& UnknownTarget()
{
    static const TTargetField unknown;
    return unknown;
}

// The number of substitution places kept and logged; further substitutions are still counted.
constexpr int KSubstitutionsLogged = 5;

// "row 2, column " for the place of a substituted value in row index 1.
QString SubstitutedPlace(int row)
{
    return QStringLiteral("row %1, column ").arg(row + 1);
}

} // namespace

// ---- TSqlTemplate

TSqlTemplate::TSqlTemplate(const QString& text, const QStringList& paramNames, const TSqlSyntax& syntax)
    : FText(text)
{
    // Maps each folded name to its field index. BuildParamNames keeps names unique under folding,
    // so no entry overwrites another.
    QHash<QString, int> indexOf;
    for (qsizetype i = 0; i < paramNames.size(); ++i)
        indexOf.insert(Fold(paramNames[i]), int(i));
    qsizetype from = 0;
    for (const TSqlParamRef& ref : TSqlLexer::FindParameters(text, syntax)) {
        const auto found = indexOf.constFind(Fold(ref.Name));
        // A parameter that is not a field's name stays in the text and becomes part of the next
        // piece.
        if (found == indexOf.constEnd())
            continue;
        // FPieces always ends with one entry more than FSlots, and FPlaceholders runs parallel to
        // FSlots: with the parameter p_a_0, "values (:p_a_0, :x)" gives pieces "values (" and ",
        // :x)", slot 0 and placeholder ":p_a_0".
        FPieces.push_back(text.mid(from, ref.Position - from));
        FSlots.push_back(found.value());
        FPlaceholders.push_back(text.mid(ref.Position, ref.Length));
        from = ref.Position + ref.Length;
    }
    FPieces.push_back(text.mid(from));
}

QString TSqlTemplate::Render(const std::vector<QString>& literals) const
{
    QString result = FPieces[0];
    for (std::size_t i = 0; i < FSlots.size(); ++i) {
        const std::size_t slot = std::size_t(FSlots[i]);
        // A slot with no literal, because the vector is shorter, keeps its original placeholder
        // text.
        result += slot < literals.size() ? literals[slot] : FPlaceholders[i];
        result += FPieces[i + 1];
    }
    return result;
}

QString TSqlTemplate::RenderOne(int fieldIndex, const QString& literal) const
{
    QString result = FPieces[0];
    for (std::size_t i = 0; i < FSlots.size(); ++i) {
        // Fills every occurrence of the one field's parameter and leaves all the other
        // placeholders as written.
        result += FSlots[i] == fieldIndex ? literal : FPlaceholders[i];
        result += FPieces[i + 1];
    }
    return result;
}

// ---- TSqlCreator

TSqlCreator::TSqlCreator()
    : FNumberParser(std::make_unique<TNumberFormatParser>())
{
}

TSqlCreator::~TSqlCreator() = default;

void TSqlCreator::SetTableStruct(TTableStruct* tableStruct)
{
    FTableStruct = tableStruct;
    // A null structure leaves FHelper empty, so Helper throws; the number parser is rebuilt with
    // the structure's locale, and kept as it was on null.
    FHelper = tableStruct ? TDBObjectFactory::CreateDBHelper(tableStruct->DBType()) : nullptr;
    if (tableStruct)
        FNumberParser = std::make_unique<TNumberFormatParser>(tableStruct->Locale());
}

TDBHelper& TSqlCreator::Helper() const
{
    if (!FHelper)
        throw TException(QStringLiteral("TSqlCreator: no table structure is set"));
    return *FHelper;
}

QString TSqlCreator::FieldName(int index) const
{
    return FTableStruct->SelectedFields.value(index);
}

void TSqlCreator::PrepareStatements()
{
    if (!FTableStruct)
        throw TException(QStringLiteral("TSqlCreator: no table structure is set"));
    if (TDateFormatParser* parser = FTableStruct->DateFormatParser())
        parser->ResetCaches();
    // The order matters: BuildParamExprs reads FParamNames by field position and the date and LOB
    // sets that ClassifyFields fills, and the number formats are reset so each preparation detects
    // them anew.
    BuildParamNames();
    ClassifyFields();
    FNumberFormats.assign(std::size_t(FTableStruct->SelectedFields.size()), TNumberFormat::nfUndefined);
    BuildParamExprs();
}

void TSqlCreator::BuildParamNames()
{
    FParamNames.clear();
    QSet<QString> taken;
    for (const QString& field : FTableStruct->SelectedFields) {
        QString name = field;
        // A field named "Amount/Total" becomes "Amount"; line breaks are removed, and any other
        // character outside ASCII letters, digits and "_" becomes "_".
        const qsizetype slash = name.indexOf(u'/');
        if (slash >= 0)
            name.truncate(slash);
        name.remove(u'\r');
        name.remove(u'\n');
        for (QChar& c : name) {
            if (!IsNameChar(c))
                c = u'_';
        }
        // "Order Date" gives "p_Order_Date_0"; the cut at 28 before adding "_0" caps a first name
        // at 30 characters.
        name = (QStringLiteral("p_") + name).left(28) + QStringLiteral("_0");
        // Statement parameters are matched without regard to case, so uniqueness is too.
        while (taken.contains(Fold(name)))
            name = NextUniqueName(name, 30, 4);
        taken.insert(Fold(name));
        FParamNames.append(name);
    }
}

void TSqlCreator::ClassifyFields()
{
    FDateFields.clear();
    FNumberFields.clear();
    FLobFields.clear();
    FHasBinaryLob = false;
    // With no field types known, date fields are those that have a date format and number fields
    // come from SetNumericNames, or from the structure's NumberFields when that list is empty; no
    // field is treated as a LOB.
    if (FTableStruct->FieldTypes.IsEmpty()) {
        for (const QString& name : FTableStruct->DateFormats.Names())
            FDateFields.insert(Fold(name));
        for (const QString& name : FNumericNames.isEmpty() ? FTableStruct->NumberFields : FNumericNames)
            FNumberFields.insert(Fold(name));
        return;
    }
    for (const QString& field : FTableStruct->SelectedFields) {
        const TFieldType type = FTableStruct->FieldType(field);
        // The checks run in order (date, number, LOB), so a type lands in the first set that
        // accepts it; types matching none are text.
        if (IsDateTimeFieldType(type))
            FDateFields.insert(Fold(field));
        else if (IsNumberType(type))
            FNumberFields.insert(Fold(field));
        else if (IsLobType(type)) {
            FLobFields.insert(Fold(field));
            FHasBinaryLob = FHasBinaryLob || IsBinaryLobType(type);
        }
    }
}

void TSqlCreator::BuildParamExprs()
{
    FParamExprs.clear();
    const QStringList& fields = FTableStruct->SelectedFields;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString& p = FParamNames[i];
        const QString type = FTableStruct->FieldDBTypes.Values(fields[i]);
        // A LOB field always takes the helper's update parameter, before any date handling.
        if (FLobFields.contains(Fold(fields[i]))) {
            FParamExprs.append(Helper().GetUpdateParam(p, type));
            continue;
        }
        // A date field gets a conversion only when the helper has a string-to-date function and
        // the parser turns the field's setting into a non-empty format; otherwise it falls through
        // to the plain insert parameter.
        if (FDateFields.contains(Fold(fields[i])) && Helper().HasStringToDateFunction()) {
            TDateFormatParser* parser = FTableStruct->DateFormatParser();
            const QString setting = FTableStruct->DateFormats.Values(fields[i]);
            const QString format = parser && !setting.isEmpty() ? parser->GetFunctionFormat(setting) : QString();
            if (!format.isEmpty()) {
                const QString fieldType = FTableStruct->FieldTypes.IsEmpty() ? QStringLiteral("DateTime")
                                                                             : FTableStruct->FieldTypes.Values(fields[i]);
                // Three shapes: "auto detect" leaves ":p" bare; a format containing "ParamName"
                // has its first occurrence (9 characters) replaced by ":p"; any other format gives
                // the helper's function as F(:p,'format'), with the format escaped.
                if (format.compare(QLatin1String("auto detect"), Qt::CaseInsensitive) == 0)
                    FParamExprs.append(u':' + p);
                else if (format.contains(QLatin1String("ParamName")))
                    FParamExprs.append(QString(format).replace(format.indexOf(QLatin1String("ParamName")), 9, u':' + p));
                else
                    FParamExprs.append(Helper().GetStringToDateFunction(fieldType) + QStringLiteral("(:") + p
                        + QStringLiteral(",'") + Helper().EscapeString(format) + QStringLiteral("')"));
                continue;
            }
        }
        FParamExprs.append(Helper().GetInsertParam(p, type));
    }
}

QString TSqlCreator::GetQualifiedTableName() const
{
    return Helper().GetQualifiedName(FTableStruct->SchemaName, FTableStruct->TableName);
}

QString TSqlCreator::GetTruncateSql() const
{
    return QStringLiteral("truncate table ") + GetQualifiedTableName();
}

QString TSqlCreator::GetDeleteSql() const
{
    return QStringLiteral("delete from ") + GetQualifiedTableName();
}

QString TSqlCreator::LoadTypeLower() const
{
    // Any value other than "update" or "upsert", including empty, writes with insert.
    return FTableStruct ? FTableStruct->LoadType.trimmed().toLower() : QString();
}

void TSqlCreator::CheckUpdateKey() const
{
    const QString loadType = LoadTypeLower();
    if (loadType != QLatin1String("update") && loadType != QLatin1String("upsert"))
        return;
    // The key must be non-empty and selected, compared without case, or update and upsert stop
    // before building a statement.
    const QString key = FTableStruct->UpdateKey.trimmed();
    if (key.isEmpty())
        throw TException(QStringLiteral("Load type %1 into table %2 needs a key field, but no update key is set")
                             .arg(FTableStruct->LoadType, FTableStruct->TableName));
    bool selected = false;
    for (const QString& field : FTableStruct->SelectedFields)
        selected = selected || field.compare(key, Qt::CaseInsensitive) == 0;
    if (!selected)
        throw TException(QStringLiteral("Load type %1 into table %2 needs its key field %3 among the selected fields")
                             .arg(FTableStruct->LoadType, FTableStruct->TableName, key));
}

QString TSqlCreator::BuildInsertSql() const
{
    return QStringLiteral("insert into ") + GetQualifiedTableName() + QStringLiteral(" (")
        + Helper().QuoteNameList(FTableStruct->SelectedFields) + QStringLiteral(") \r\n  values (")
        + FParamExprs.join(u',') + QStringLiteral(") ");
}

QString TSqlCreator::BuildUpdateSql() const
{
    CheckUpdateKey();
    const QString key = FTableStruct->UpdateKey.trimmed();
    const QStringList& fields = FTableStruct->SelectedFields;
    QStringList sets;
    QString where;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        // Every selected field is assigned, and the key's assignment becomes the WHERE condition:
        // fields id and name with key id give "set name=:p_name_0 where id=:p_id_0", with names as
        // QuoteName writes them.
        const QString assignment = Helper().QuoteName(fields[i]) + u'=' + FParamExprs[i];
        if (fields[i].compare(key, Qt::CaseInsensitive) == 0)
            where = assignment;
        else
            sets.append(assignment);
    }
    // With nothing but the key selected the row is set to what it holds, so the count of
    // matched rows still tells whether it exists.
    if (sets.isEmpty())
        sets.append(where);
    return QStringLiteral("update ") + GetQualifiedTableName() + QStringLiteral(" set ") + sets.join(u',')
        + QStringLiteral("\r\nwhere ") + where + u' ';
}

QString TSqlCreator::BuildUpsertSql() const
{
    CheckUpdateKey();
    return Helper().BuildUpsertSql(
        FTableStruct->SchemaName, FTableStruct->TableName, FParamExprs, FTableStruct->SelectedFields, FTableStruct->UpdateKey.trimmed());
}

// Uses the bare parameters with no conversion expressions; FParamNames must come from an earlier
// PrepareStatements.
QString TSqlCreator::BuildParamInsertSql() const
{
    QStringList params;
    for (const QString& p : FParamNames)
        params.append(u':' + p);
    return QStringLiteral("insert into ") + GetQualifiedTableName() + QStringLiteral(" (")
        + Helper().QuoteNameList(FTableStruct->SelectedFields) + QStringLiteral(") \r\n  values (")
        + params.join(u',') + QStringLiteral(") ");
}

QString TSqlCreator::BuildWriteSql()
{
    PrepareStatements();
    const QString loadType = LoadTypeLower();
    if (loadType == QLatin1String("update"))
        return BuildUpdateSql();
    if (loadType == QLatin1String("upsert"))
        return BuildUpsertSql();
    return BuildInsertSql();
}

TSqlTemplate TSqlCreator::MakeTemplate(const QString& sqlText) const
{
    // Matches parameters against FParamNames, so templates are only meaningful after
    // PrepareStatements.
    return TSqlTemplate(sqlText, FParamNames, Helper().SqlSyntax());
}

bool TSqlCreator::IsNullText(const QString& fieldName, const QString& text) const
{
    const std::optional<QString> nullText = NullTextOf(fieldName);
    return nullText && nullText->compare(text, Qt::CaseInsensitive) == 0;
}

std::optional<QString> TSqlCreator::NullTextOf(const QString& fieldName) const
{
    if (!FTableStruct || FTableStruct->NullIfs.IsEmpty())
        return std::nullopt;
    const int at = FTableStruct->NullIfs.IndexOfName(fieldName);
    if (at < 0)
        return std::nullopt;
    // The null text found here is compared by IsNullText without regard to case.
    return FTableStruct->NullIfs.Value(at);
}

bool TSqlCreator::IsNullDate(const QString& text)
{
    // Literal passes the trimmed, lower-cased text, which is why only "null" is checked in lower
    // case.
    if (text.isEmpty())
        return true;
    // Every NULL text starts with "0", "1" or "n": other values are told apart at their first character.
    switch (text[0].unicode()) {
    case u'0': {
        // Matches "0000-00-00", "0000-00-00 00:00:00" and a zero fraction such as "0000-00-00
        // 00:00:00.000".
        static const QRegularExpression zeroDate(QStringLiteral("\\A0000-00-00(?: 00:00:00(?:\\.0+)?)?\\z"));
        return IsOneOf(text, {"00-00-0000", "0/0/0 0:0:0.0"}) || zeroDate.match(text).hasMatch();
    }
    case u'1':
        // All four listed texts are at most 19 characters long, so the length test rejects longer
        // texts before the list is compared.
        return text.size() <= 19
            && IsOneOf(text, {"1899-12-31", "1899-12-31 00:00:00", "1900-01-01", "1900-01-01 00:00:00"});
    case u'n':
    case u'N':
        return text == QLatin1String("null") || text.compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0;
    default:
        return false;
    }
}

void TSqlCreator::ClearDateFormats()
{
    FTableStruct->DateFormats.Clear();
}

TFieldType TSqlCreator::FieldType(int index) const
{
    return FTableStruct->FieldType(FieldName(index));
}

bool TSqlCreator::IsDateField(int index) const
{
    return FDateFields.contains(Fold(FieldName(index)));
}

bool TSqlCreator::IsNumberField(int index) const
{
    return FNumberFields.contains(Fold(FieldName(index)));
}

bool TSqlCreator::IsLobField(int index) const
{
    return FLobFields.contains(Fold(FieldName(index)));
}

void TSqlCreator::ReadSample(const TSampleRows& rows)
{
    // After a sample the date set is rebuilt from the formats just detected; the number and LOB
    // sets stay as they were.
    FTableStruct->ReadSourceSampleForToFile(rows);
    FDateFields.clear();
    for (const QString& name : FTableStruct->DateFormats.Names())
        FDateFields.insert(Fold(name));
}

void TSqlCreator::SetNumericNames(const TNameValueList& typeMap)
{
    // Keeps only names whose type text maps to a number type; ClassifyFields uses them only when
    // the structure has no field types, so this must come before PrepareStatements.
    FNumericNames.clear();
    for (const auto& entry : typeMap) {
        if (IsNumberType(TextToFieldType(entry.Value)))
            FNumericNames.append(entry.Name);
    }
}

const TTargetField& TSqlCreator::TargetField(int index) const
{
    return index >= 0 && std::size_t(index) < FTargetFields.size() ? FTargetFields[std::size_t(index)]
                                                                     : UnknownTarget();
}

QString TSqlCreator::ParseNumber(int index, const QString& text, const QString& flavour)
{
    // Grows the format list when the index lies beyond the prepared field count.
    if (FNumberFormats.size() <= std::size_t(index))
        FNumberFormats.resize(std::size_t(index) + 1, TNumberFormat::nfUndefined);
    TNumberFormat& format = FNumberFormats[std::size_t(index)];
    // The first value seen in a column fixes its number format; later rows reuse it until
    // PrepareStatements resets the list.
    if (format == TNumberFormat::nfUndefined) {
        format = FNumberParser->DetectFormat(text);
        TLog::GlobalLogger().Debug(QStringLiteral("In TSqlCreator.ParseNumber, ") + FieldName(index)
            + QStringLiteral(" => ") + NumberFormatName(format));
    }
    return FNumberParser->Normalize(text, format, flavour);
}

QString TSqlCreator::ConvertDate(const QString& fieldName, const QString& text)
{
    TDateFormatParser* parser = FTableStruct->DateFormatParser();
    // Without a date parser the text passes unchanged.
    if (!parser)
        return text;
    return parser->ConvertValue(text, FTableStruct->DateFormats.Values(fieldName));
}

QDateTime TSqlCreator::DateTimeValue(int index, const QString& text)
{
    TDateFormatParser* parser = FTableStruct->DateFormatParser();
    if (!parser)
        throw TException(QStringLiteral("TSqlCreator: no date parser"));
    const QString field = FieldName(index);
    QString format = FTableStruct->DateFormats.Values(field);
    // The first value's detected format is stored in DateFormats, so later rows of the field read
    // with it.
    if (format.isEmpty()) {
        format = parser->Detect(text);
        FTableStruct->DateFormats.SetValue(field, format);
    }
    return parser->ParseDateTime(text, format);
}

QString TSqlCreator::CheckedDate(int index, const QString& value)
{
    const TTargetField& target = TargetField(index);
    if (target.IsKnown() && target.IsDateTime())
        return CheckedDateFor(target, index, value);
    // Without the destination's description the value is read as a date-time.
    TDBFieldDef def;
    def.Name = FieldName(index);
    // Date and time types keep their kind; every other type is checked as a date-time.
    def.DataType = FieldType(index) == TFieldType::ftDate ? TFieldType::ftDate
        : FieldType(index) == TFieldType::ftTime           ? TFieldType::ftTime
                                                           : TFieldType::ftDateTime;
    def.Scale = 9;
    return CheckedDateFor(TTargetField(def, -1), index, value);
}

QString TSqlCreator::CheckedDateFor(const TTargetField& field, int index, const QString& value)
{
    try {
        // The value is tried as it stands first; only on failure is it converted with the field's
        // date format and checked again, and that second failure propagates.
        return field.CheckedDateTime(value);
    } catch (const TException&) {
        // Not an ISO text: the field's date format reads it.
    }
    return field.CheckedDateTime(ConvertDate(FieldName(index), value));
}

void TSqlCreator::NoteSubstitution(int row, int index)
{
    // Counts per row, so ForgetSubstitutions can take back exactly the latest row's count.
    if (row != FLastSubstitutedRow) {
        FLastSubstitutedRow = row;
        FLastRowSubstitutions = 0;
    }
    ++FLastRowSubstitutions;
    ++FSubstitutedValues;
    // Beyond five places, substitutions are counted but neither listed nor logged.
    if (FSubstitutedPlaces.size() >= KSubstitutionsLogged)
        return;
    FSubstitutedPlaces << SubstitutedPlace(row) + FieldName(index);
    TLog::GlobalLogger().Log(TLogLevel::Warn,
        QStringLiteral("Row %1, column %2: characters that the code page of table %3 cannot hold are stored as \"?\"")
            .arg(row + 1)
            .arg(FieldName(index), FTableStruct->TableName));
}

void TSqlCreator::ForgetSubstitutions(int row)
{
    // Only the most recently noted row can be forgotten; any other row leaves everything as it is.
    if (row != FLastSubstitutedRow)
        return;
    FSubstitutedValues -= FLastRowSubstitutions;
    FLastSubstitutedRow = -1;
    FLastRowSubstitutions = 0;
    const QString place = SubstitutedPlace(row);
    // The comma in the prefix keeps "row 1, column " from matching places of row 12.
    FSubstitutedPlaces.removeIf([&](const QString& named) { return named.startsWith(place); });
}

QString TSqlCreator::NumberLiteral(int index, const QString& value)
{
    const QString text = InsideParentheses(value).toString();
    const QString v = text.trimmed().toLower();
    // These spellings mean NULL after trimming and lower-casing; an empty value also gives null.
    if (IsOneOf(v, {"null", "n/a", "na", "nan", "-", "--", ""}))
        return QStringLiteral("null");
    // A plain decimal is taken as it is; the number parser reads the other forms.
    const QString normalized = IsPlainDecimal(text.trimmed()) ? text.trimmed() : ParseNumber(index, text, QStringLiteral("SQL"));
    // Whatever the target, only a plain decimal number reaches the statement unquoted.
    const TTargetField& target = TargetField(index);
    QString number;
    // A known numeric target checks the number itself; otherwise the text must be a plain decimal
    // or "not a number" is thrown, which Literal wraps with the row and field.
    if (target.IsKnown() && target.IsNumber()) {
        number = target.CheckedNumber(normalized);
    } else {
        if (!IsPlainDecimal(normalized.trimmed()))
            throw TException(QStringLiteral("not a number"));
        number = CanonicalDecimal(normalized);
    }
    // SQL engines read a long unquoted number as a double; quoted, it reaches the field digit for digit.
    qsizetype digits = 0;
    for (QChar c : number)
        digits += c.isDigit() ? 1 : 0;
    return digits > 15 ? u'\'' + number + u'\'' : number;
}

QString TSqlCreator::TextLiteral(int index, const QString& value, int row)
{
    const TTargetField& target = TargetField(index);
    // A binary target gets a hex literal built from the checked bytes of the trimmed value, in
    // upper case, e.g. X'0AFF'.
    if (target.IsKnown() && target.IsBinary()) {
        const QByteArray bytes = target.CheckedBytes(value.trimmed());
        return QStringLiteral("X'") + QString::fromLatin1(bytes.toHex().toUpper()) + u'\'';
    }
    // Only a known target can report characters its code page cannot hold; without one the text is
    // quoted unchecked.
    if (target.IsKnown()) {
        bool substituted = false;
        target.CheckText(value, substituted);
        if (substituted)
            NoteSubstitution(row, index);
    }
    // Quotes, "'&" and line breaks are data: only the kind's escaping touches the text.
    return u'\'' + Helper().EscapeString(value) + u'\'';
}

QString TSqlCreator::Literal(int index, const QString& value, int row)
{
    const QString field = FieldName(index);
    // A null QString or the field's null text gives NULL, but an empty string does not: for a text
    // field it becomes '' and for a date field IsNullDate maps it to null.
    if (value.isNull() || IsNullText(field, value))
        return QStringLiteral("null");
    // The destination's own field type decides when it is known; the structure's types otherwise.
    const TTargetField& target = TargetField(index);
    const bool isDate = target.IsKnown() ? target.IsDateTime() : IsDateField(index);
    const bool isBoolean = target.IsKnown() ? target.IsBoolean() : FieldType(index) == TFieldType::ftBoolean;
    const bool isNumber = target.IsKnown() ? target.IsNumber() : IsNumberField(index);
    const QString v = value.trimmed().toLower();
    try {
        if (isDate) {
            if (IsNullDate(v))
                return QStringLiteral("null");
            // A value equal to the helper's date keyword, ignoring case, is emitted unquoted in
            // lower case.
            const QString keyword = Helper().GetDateKeyword();
            if (!keyword.isEmpty() && v == keyword.toLower())
                return v;
            return u'\'' + Helper().EscapeString(CheckedDate(index, value)) + u'\'';
        }
        if (isBoolean) {
            if (v.isEmpty() || v == QLatin1String("null"))
                return QStringLiteral("null");
            bool flag = false;
            if (!ReadBooleanText(value, flag))
                throw TException(QStringLiteral("not a boolean value"));
            // Helpers whose class name contains "Postgres" get True or False; all others get 1 or
            // 0.
            if (Helper().ClassName().contains(QLatin1String("Postgres"), Qt::CaseInsensitive))
                return flag ? QStringLiteral("True") : QStringLiteral("False");
            return flag ? QStringLiteral("1") : QStringLiteral("0");
        }
        if (isNumber)
            return NumberLiteral(index, value);
        if (v == QLatin1String("null"))
            return QStringLiteral("null");
        return TextLiteral(index, value, row);
    } catch (const TException& error) {
        throw TException(ValueFailure(row + 1, field, value, error.Message()));
    }
}

QString TSqlCreator::SubstituteValue(const QString& sqlText, int index, const QString& value)
{
    // Builds a new template on every call; only the given field's placeholders are filled.
    return MakeTemplate(sqlText).RenderOne(index, Literal(index, value));
}
