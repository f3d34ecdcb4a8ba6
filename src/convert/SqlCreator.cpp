// Statement building for every writer of rows.
#include "convert/SqlCreator.h"

#include "core/TableStruct.h"
#include "db/DBHelper.h"
#include "db/DBKindNames.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/SqlLexer.h"
#include "platform/Exception.h"

namespace {

// The case-folded form is the key of every name set and of the parameter lookup, so "OrderDate"
// and "ORDERDATE" are one key everywhere here.
QString Fold(const QString& name)
{
    return name.toCaseFolded();
}

// These types count as numbers. With known field types they decide FNumberFields, and
// SetNumericNames keeps only source names whose type text maps to one of them.
bool IsNumberType(TFieldType t)
{
    using enum TFieldType;
    return t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat || t == ftCurrency || t == ftBCD
        || t == ftFMTBcd || t == ftAutoInc || t == ftLargeint || t == ftShortint || t == ftLongWord || t == ftByte
        || t == ftExtended || t == ftSingle;
}

// Binary large-object types plus every memo type; BuildParamExprs gives such fields the helper's
// update-parameter form.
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

} // namespace

// ---- TSqlTemplate

TSqlTemplate::TSqlTemplate(const QString& text, const QStringList& paramNames, const TSqlSyntax& syntax)
    : FText(text)
{
    // Maps each folded parameter name to its position, which is the field index the placeholders
    // render with. A later duplicate would replace an earlier one, but BuildParamNames keeps the
    // names unique.
    QHash<QString, int> indexOf;
    for (qsizetype i = 0; i < paramNames.size(); ++i)
        indexOf.insert(Fold(paramNames[i]), int(i));
    qsizetype from = 0;
    // References not among paramNames are skipped and stay inside the surrounding piece as plain
    // text. Example: "values (:p_A_0,:x)" with paramNames ["p_A_0"] gives the pieces "values ("
    // and ",:x)" and slot 0.
    for (const TSqlParamRef& ref : TSqlLexer::FindParameters(text, syntax)) {
        const auto found = indexOf.constFind(Fold(ref.Name));
        if (found == indexOf.constEnd())
            continue;
        // The slicing advances from past each reference, so it relies on the references coming in
        // ascending, non-overlapping order.
        FPieces.push_back(text.mid(from, ref.Position - from));
        FSlots.push_back(found.value());
        FPlaceholders.push_back(text.mid(ref.Position, ref.Length));
        from = ref.Position + ref.Length;
    }
    // The tail after the last placeholder, or the whole text when there is none, so FPieces always
    // ends up one longer than FSlots.
    FPieces.push_back(text.mid(from));
}

// Walks pieces and slots alternately. Literals are indexed by field index, and a slot whose index
// lies beyond literals keeps its placeholder text.
QString TSqlTemplate::Render(const std::vector<QString>& literals) const
{
    QString result = FPieces[0];
    for (std::size_t i = 0; i < FSlots.size(); ++i) {
        const std::size_t slot = std::size_t(FSlots[i]);
        result += slot < literals.size() ? literals[slot] : FPlaceholders[i];
        result += FPieces[i + 1];
    }
    return result;
}

// A field used more than once in the statement has each of its placeholders replaced.
QString TSqlTemplate::RenderOne(int fieldIndex, const QString& literal) const
{
    QString result = FPieces[0];
    for (std::size_t i = 0; i < FSlots.size(); ++i) {
        result += FSlots[i] == fieldIndex ? literal : FPlaceholders[i];
        result += FPieces[i + 1];
    }
    return result;
}

// ---- TSqlCreator

TSqlCreator::TSqlCreator() = default;

TSqlCreator::~TSqlCreator() = default;

// A null structure drops the helper, so Helper() and every builder that uses it throw until a
// structure is set again. Each call makes a fresh helper for the structure's database kind.
void TSqlCreator::SetTableStruct(TTableStruct* tableStruct)
{
    FTableStruct = tableStruct;
    FHelper = tableStruct ? TDBObjectFactory::CreateDBHelper(tableStruct->DBType()) : nullptr;
}

TDBHelper& TSqlCreator::Helper() const
{
    if (!FHelper)
        throw TException(QStringLiteral("No destination table is set to build the statements for."));
    return *FHelper;
}

// QStringList::value gives an empty name for an index out of range, so the field queries below
// look up an empty name instead of failing.
QString TSqlCreator::FieldName(int index) const
{
    return FTableStruct->SelectedFields.value(index);
}

// The order matters: BuildParamExprs reads FParamNames by field index, and it also reads the kind
// sets that ClassifyFields fills.
void TSqlCreator::PrepareStatements()
{
    if (!FTableStruct)
        throw TException(QStringLiteral("No destination table is set to build the statements for."));
    BuildParamNames();
    ClassifyFields();
    BuildParamExprs();
}

// Gives one name per selected field, in field order. Example: "Order Date/x" is cut at the slash
// to "Order Date", becomes "Order_Date", then "p_Order_Date_0".
void TSqlCreator::BuildParamNames()
{
    FParamNames.clear();
    QSet<QString> taken;
    for (const QString& field : FTableStruct->SelectedFields) {
        QString name = field;
        const qsizetype slash = name.indexOf(u'/');
        if (slash >= 0)
            name.truncate(slash);
        // Line breaks are dropped, not replaced, so "a\r\nb" gives "ab".
        name.remove(u'\r');
        name.remove(u'\n');
        for (QChar& c : name) {
            if (!IsNameChar(c))
                c = u'_';
        }
        // The name is cut to 28 characters before "_0" is added, so every first try has at most 30
        // characters, the limit passed to NextUniqueName.
        name = (QStringLiteral("p_") + name).left(28) + QStringLiteral("_0");
        // Statement parameters are matched without regard to case, so uniqueness is too.
        while (taken.contains(Fold(name)))
            name = NextUniqueName(name, 30, 4);
        taken.insert(Fold(name));
        FParamNames.append(name);
    }
}

// Works in two modes. Without field types, dates come from the date-format settings, numbers from
// FNumericNames or, when that is empty, from the structure's NumberFields, and no field counts as
// a large object. With types, each selected field falls into at most one set, and date is checked
// first.
void TSqlCreator::ClassifyFields()
{
    FDateFields.clear();
    FNumberFields.clear();
    FLobFields.clear();
    FHasBinaryLob = false;
    if (FTableStruct->FieldTypes.IsEmpty()) {
        for (const QString& name : FTableStruct->DateFormats.Names())
            FDateFields.insert(Fold(name));
        for (const QString& name : FNumericNames.isEmpty() ? FTableStruct->NumberFields : FNumericNames)
            FNumberFields.insert(Fold(name));
        return;
    }
    for (const QString& field : FTableStruct->SelectedFields) {
        const TFieldType type = FTableStruct->FieldType(field);
        if (IsDateTimeFieldType(type))
            FDateFields.insert(Fold(field));
        else if (IsNumberType(type))
            FNumberFields.insert(Fold(field));
        else if (IsLobType(type)) {
            FLobFields.insert(Fold(field));
            // Stays true once any binary large-object field is seen; memo fields alone leave it
            // false.
            FHasBinaryLob = FHasBinaryLob || IsBinaryLobType(type);
        }
    }
}

// Builds one expression per selected field, in the same order, so FParamExprs[i] belongs to
// SelectedFields[i]. Large objects take the helper's update form, dates with a usable format take
// a conversion, and the rest take the helper's insert form.
void TSqlCreator::BuildParamExprs()
{
    FParamExprs.clear();
    const QStringList& fields = FTableStruct->SelectedFields;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString& p = FParamNames[i];
        const QString type = FTableStruct->FieldDBTypes.Values(fields[i]);
        if (FLobFields.contains(Fold(fields[i]))) {
            FParamExprs.append(Helper().GetUpdateParam(p, type));
            continue;
        }
        // When this kind has no string-to-date function, a date field falls through to the plain
        // insert form.
        if (FDateFields.contains(Fold(fields[i])) && Helper().HasStringToDateFunction()) {
            TDateFormatParser* parser = FTableStruct->DateFormatParser();
            const QString setting = FTableStruct->DateFormats.Values(fields[i]);
            // With no parser or no format setting the format stays empty, and the field also falls
            // through to the insert form.
            const QString format = parser && !setting.isEmpty() ? parser->GetFunctionFormat(setting) : QString();
            if (!format.isEmpty()) {
                const QString fieldType = FTableStruct->FieldTypes.IsEmpty() ? QStringLiteral("DateTime")
                                                                             : FTableStruct->FieldTypes.Values(fields[i]);
                // "auto detect" binds the bare parameter. A format containing "ParamName" is a
                // ready expression whose first "ParamName" (9 characters) becomes ":p". Any other
                // format is wrapped: "dd.mm.yyyy" gives Func(:p_D_0,'dd.mm.yyyy'), with the
                // helper's function name for the field type, or for "DateTime" when types are
                // unknown.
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

// The write table name replaces only the table part; the schema stays the structure's.
QString TSqlCreator::GetQualifiedTableName() const
{
    return Helper().GetQualifiedName(
        FTableStruct->SchemaName, FWriteTableName.isEmpty() ? FTableStruct->TableName : FWriteTableName);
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
    return FTableStruct ? FTableStruct->LoadType.trimmed().toLower() : QString();
}

// Only Update and Upsert are checked. The key is one field name, trimmed, and matched against the
// selected fields without regard to case.
void TSqlCreator::CheckUpdateKey() const
{
    const QString loadType = LoadTypeLower();
    if (loadType != QLatin1String("update") && loadType != QLatin1String("upsert"))
        return;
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

// Needs PrepareStatements first, as it joins FParamExprs.
QString TSqlCreator::BuildInsertSql() const
{
    return QStringLiteral("insert into ") + GetQualifiedTableName() + QStringLiteral(" (")
        + Helper().QuoteNameList(FTableStruct->SelectedFields) + QStringLiteral(") \r\n  values (")
        + FParamExprs.join(u',') + QStringLiteral(") ");
}

// Example: fields A, K, B with key K give "update T set A=e0,B=e2\r\nwhere K=e1 ", where each e is
// that field's parameter expression.
QString TSqlCreator::BuildUpdateSql() const
{
    CheckUpdateKey();
    const QString key = FTableStruct->UpdateKey.trimmed();
    const QStringList& fields = FTableStruct->SelectedFields;
    QStringList sets;
    QString where;
    for (qsizetype i = 0; i < fields.size(); ++i) {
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

// The helper builds the kind's statement from the structure's own schema and table name, the
// expressions and the key. CheckUpdateKey first refuses a missing or unselected key.
QString TSqlCreator::BuildUpsertSql() const
{
    CheckUpdateKey();
    return Helper().BuildUpsertSql(
        FTableStruct->SchemaName, FTableStruct->TableName, FParamExprs, FTableStruct->SelectedFields, FTableStruct->UpdateKey.trimmed());
}

// Binds every field as a bare ":name", without the type-specific expressions of BuildInsertSql.
QString TSqlCreator::BuildParamInsertSql() const
{
    QStringList params;
    for (const QString& p : FParamNames)
        params.append(u':' + p);
    return QStringLiteral("insert into ") + GetQualifiedTableName() + QStringLiteral(" (")
        + Helper().QuoteNameList(FTableStruct->SelectedFields) + QStringLiteral(") \r\n  values (")
        + params.join(u',') + QStringLiteral(") ");
}

// Prepares anew on each call. Any load type other than update or upsert, including replace and an
// empty one, gives the INSERT.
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

// The placeholder names are FParamNames, so slot i of the template is field index i.
TSqlTemplate TSqlCreator::MakeTemplate(const QString& sqlText) const
{
    return TSqlTemplate(sqlText, FParamNames, Helper().SqlSyntax());
}

// Clears only the structure's date settings; FDateFields keeps its names until the next
// ClassifyFields or ReadSample.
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

// After the structure reads the sample, the date set is rebuilt from the date-format names it now
// holds. The number and large-object sets are left as they are.
void TSqlCreator::ReadSample(const TSampleRows& rows)
{
    FTableStruct->ReadSourceSampleForToFile(rows);
    FDateFields.clear();
    for (const QString& name : FTableStruct->DateFormats.Names())
        FDateFields.insert(Fold(name));
}

// Keeps, in the map's order, the names whose type text converts to a number type. ClassifyFields
// uses them only when the structure has no field types.
void TSqlCreator::SetNumericNames(const TNameValueList& typeMap)
{
    FNumericNames.clear();
    for (const auto& entry : typeMap) {
        if (IsNumberType(TextToFieldType(entry.Value)))
            FNumericNames.append(entry.Name);
    }
}
