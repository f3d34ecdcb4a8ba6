/*
 * Reads, writes and compares the destination options of a session: load type names and numbers,
 * the schema and table of a single destination, the load type of a many-table destination, and the
 * field list. TTableDestOptions owns a schema model and a table model and saves them with a
 * DestFields list into the same section. On load it parses that list back into FieldNames,
 * DateFormats and NullIfs. Refresh rebuilds the table structure from the live destination side,
 * and PrepareConvert runs Refresh, then ValidateFields against that structure, then returns the
 * writer request. TLoadTypes maps any letter case or number form of a load type to one canonical
 * name.
 */
#include "options/DestOptions.h"

#include "core/OptionsIni.h"
#include "core/OptionsText.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "log/Log.h"
#include "options/OptionsSide.h"
#include "platform/LineBreak.h"
#include "tables/DBTableStruct.h"
#include "tables/TableDateFormatMatcher.h"

#include <algorithm>

namespace {

// Keys of the session's INI section; when they are read, the schema and table keys fall back to
// the older keys "Schema" and "Table".
const QString kDestSchema = QStringLiteral("DestSchema");
const QString kDestTable = QStringLiteral("DestTable");
const QString kLoadType = QStringLiteral("LoadType");
const QString kUpdateKey = QStringLiteral("UpdateKey");
const QString kSaveToSqlFile = QStringLiteral("SaveToSqlFile");
const QString kSqlToSqlEncoding = QStringLiteral("SqlToSqlEncoding");
const QString kDestTableMustExist = QStringLiteral("DestTableMustExist");
const QString kDestFields = QStringLiteral("DestFields");
const QString kParseFieldsError = QStringLiteral(
    "The destination field list (DestFields) of the session is damaged; correct or remove it in the session file.");

// In number order: single-table sessions save a load type by its position here.
const QString* const kNumberedLoadTypes[] = {&TLoadTypes::Append, &TLoadTypes::Replace, &TLoadTypes::Update,
    &TLoadTypes::Upsert};
// The numbers older batch sessions saved, in the order of the N-to-N page's choices.
const QString* const kOlderBatchLoadTypes[] = {&TLoadTypes::Replace, &TLoadTypes::Append};

// The part separator of a field list: ";" when it holds one, else the first older separator in it.
QChar FieldPartSeparator(const QString& value)
{
    // A value holding ";" anywhere uses it, even if older separators also appear. With none of the
    // four present, for example in an empty value, ";" is returned. Example: "ID,int,,x" gives
    // ','.
    if (value.contains(u';'))
        return u';';
    for (const QChar separator : {u',', u'#', u'*'}) {
        if (value.contains(separator))
            return separator;
    }
    return u';';
}

} // namespace

// ---- TLoadTypes

QString TLoadTypes::Canonical(const QString& name)
{
    // Trims and compares ignoring case, so " upsert " returns Upsert. Struct Only is accepted here
    // although it has no number.
    for (const QString* known : {&Append, &Replace, &Update, &Upsert, &StructOnly}) {
        if (name.trimmed().compare(*known, Qt::CaseInsensitive) == 0)
            return *known;
    }
    return {};
}

int TLoadTypes::NumberOf(const QString& name)
{
    // Goes through Canonical first, so "replace" gives 1, while Struct Only and unknown names give
    // -1.
    const QString canonical = Canonical(name);
    for (int i = 0; i < int(std::size(kNumberedLoadTypes)); ++i) {
        if (canonical == *kNumberedLoadTypes[i])
            return i;
    }
    return -1;
}

QString TLoadTypes::NameOf(int number)
{
    // Bounds-checked: 4 or -1 give an empty string, which callers treat as no load type.
    return number >= 0 && number < int(std::size(kNumberedLoadTypes)) ? *kNumberedLoadTypes[number] : QString();
}

bool TLoadTypes::UsesUpdateKey(const QString& name)
{
    const QString canonical = Canonical(name);
    return canonical == Update || canonical == Upsert;
}

QString TLoadTypes::RunDescription(const QString& stored, bool batch)
{
    const QString value = stored.trimmed();
    // An empty stored value is reported as Replace.
    if (value.isEmpty())
        return Replace + QStringLiteral(" (the session names none)");
    bool isNumber = false;
    const int number = value.toInt(&isNumber);
    QString name = Canonical(value);
    // A numeric value is read by the kind it was saved under: "0" is Append for a single table but
    // Replace for a batch, and "2" names nothing in a batch. Non-numeric text keeps its Canonical
    // name.
    if (isNumber && batch)
        name = number >= 0 && number < int(std::size(kOlderBatchLoadTypes)) ? *kOlderBatchLoadTypes[number] : QString();
    else if (isNumber)
        name = NameOf(number);
    // An unresolved value shows as "none" with the raw text, e.g. "none (the session's
    // LoadType=7)".
    return QStringLiteral("%1 (the session's LoadType=%2)").arg(name.isEmpty() ? QStringLiteral("none") : name, value);
}

TException TLoadTypes::UnknownError(const QString& key, const QString& value, const QString& fileName)
{
    return TException(QStringLiteral("%1=%2 in %3 is not a load type (0 Append, 1 Replace, 2 Update, 3 Upsert, or "
                                     "Append, Replace, Update, Upsert, Struct Only)")
            .arg(key, value, fileName));
}

// ---- TDestSchemaOptions

void TDestSchemaOptions::SaveToFile(const QString& fileName, const QString& section)
{
    TOptionsIniWriter writer(fileName, section);
    writer.WriteString(kDestSchema, DestSchema);
    writer.Commit();
}

void TDestSchemaOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    // Falls back to the older "Schema" key when DestSchema is absent.
    DestSchema = TOptionsIniReader(fileName, section).ReadStringOrOlder(kDestSchema, {QStringLiteral("Schema")});
}

bool TDestSchemaOptions::IsSame(const TDataConvertModel& other) const
{
    return DestSchema == SameClass<TDestSchemaOptions>(other).DestSchema;
}

// ---- TDestTableOptions

void TDestTableOptions::SaveToFile(const QString& fileName, const QString& section)
{
    // An empty LoadType saves as Replace. Any other text must be a known load type, and this is
    // checked before the writer is created.
    const QString loadType = LoadType.isEmpty() ? TLoadTypes::Replace : TLoadTypes::Canonical(LoadType);
    if (loadType.isEmpty())
        throw TLoadTypes::UnknownError(kLoadType, LoadType, fileName);
    TOptionsIniWriter writer(fileName, section);
    writer.WriteString(kDestTable, DestTable);
    // The four row-writing types are saved as the numbers 0 to 3, e.g. Upsert as 3. Struct Only
    // has no number and is saved by name.
    const int number = TLoadTypes::NumberOf(loadType);
    if (number >= 0)
        writer.WriteInteger(kLoadType, number);
    else
        writer.WriteString(kLoadType, loadType); // "Struct Only" has no number
    // UpdateKey is written only for Update and Upsert and is left out of the file for the other
    // types.
    if (TLoadTypes::UsesUpdateKey(loadType))
        writer.WriteString(kUpdateKey, UpdateKey);
    writer.WriteString(kSaveToSqlFile, SaveToSqlFile);
    writer.WriteString(kSqlToSqlEncoding, SqlToSqlEncoding);
    // Written only when set; LoadFromFile reads a missing key as 0, i.e. false.
    if (MustExist)
        writer.WriteInteger(kDestTableMustExist, 1);
    writer.Commit();
}

void TDestTableOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    const TOptionsIniReader reader(fileName, section);
    DestTable = reader.ReadStringOrOlder(kDestTable, {QStringLiteral("Table")});
    // An absent or empty value is Replace, as for every kind (and as the documentation says).
    QString loadType = reader.ReadString(kLoadType).trimmed();
    if (loadType.isEmpty())
        loadType = TLoadTypes::Replace;
    int number = -1;
    try {
        // Numeric text is tried first; non-numeric text makes TextToInt raise, which drops to the
        // name lookup.
        number = TOptionsText::TextToInt(loadType);
    } catch (const TException&) {
        number = -1;
    }
    // A number outside 0 to 3 and an unknown name both leave name empty and raise. Example: "2"
    // gives Update, "upsert" gives Upsert, and "9" or "-1" raise.
    QString name = number >= 0 ? TLoadTypes::NameOf(number) : TLoadTypes::Canonical(loadType);
    if (name.isEmpty())
        throw TLoadTypes::UnknownError(kLoadType, loadType, reader.FileName());
    LoadType = name;
    // UpdateKey is read whatever the load type, though SaveToFile writes it only for Update and
    // Upsert.
    UpdateKey = reader.ReadString(kUpdateKey);
    SaveToSqlFile = reader.ReadString(kSaveToSqlFile);
    SqlToSqlEncoding = reader.ReadString(kSqlToSqlEncoding);
    MustExist = reader.ReadInteger(kDestTableMustExist, 0) != 0;
}

bool TDestTableOptions::IsSame(const TDataConvertModel& other) const
{
    const auto& o = SameClass<TDestTableOptions>(other);
    // DestSchema and MadeForTypedName are not part of the comparison.
    return DestTable == o.DestTable && LoadType == o.LoadType && UpdateKey == o.UpdateKey
        && SaveToSqlFile == o.SaveToSqlFile && SqlToSqlEncoding == o.SqlToSqlEncoding && MustExist == o.MustExist;
}

// ---- TDestBatchDBOptions

void TDestBatchDBOptions::SaveToFile(const QString& fileName, const QString& section)
{
    TOptionsIniWriter writer(fileName, section);
    // Saved as the text it holds, never as a number, unlike the single-table LoadType.
    writer.WriteString(kLoadType, LoadType);
    writer.Commit();
}

void TDestBatchDBOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    const TOptionsIniReader reader(fileName, section);
    const QString value = reader.ReadString(kLoadType);
    // An empty value leaves LoadType empty instead of Replace; RunDescription reports such a value
    // as Replace.
    if (value.isEmpty()) {
        LoadType.clear();
        return;
    }
    bool isNumber = false;
    const int number = value.trimmed().toInt(&isNumber);
    // Numbers here are only the older batch numbers: 0 is Replace and 1 is Append. Any other
    // number raises, even one such as 3 that is valid for a single table.
    if (isNumber) {
        if (number < 0 || number >= int(std::size(kOlderBatchLoadTypes)))
            throw TLoadTypes::UnknownError(kLoadType, value, reader.FileName());
        LoadType = *kOlderBatchLoadTypes[number];
        return;
    }
    // Any other text must name a load type in some letter case and is stored in its canonical
    // form.
    LoadType = TLoadTypes::Canonical(value);
    if (LoadType.isEmpty())
        throw TLoadTypes::UnknownError(kLoadType, value, reader.FileName());
}

bool TDestBatchDBOptions::IsSame(const TDataConvertModel& other) const
{
    return LoadType == SameClass<TDestBatchDBOptions>(other).LoadType;
}

// ---- TDestOptions

TDestOptions::TDestOptions() = default;
TDestOptions::~TDestOptions() = default;

void TDestOptions::ClearFields()
{
    // All four lists are cleared together, so no date format, NULLIF text or key outlives its
    // field name.
    FieldNames.clear();
    DateFormats.Clear();
    NullIfs.Clear();
    KeyFields.clear();
}

void TDestOptions::AddEntry(const TDestItemInfo& entry, bool keepAnyDateFormat)
{
    // The name is appended even when empty, which keeps positions aligned with the source's
    // columns; ValidateFields later rejects an empty name.
    FieldNames << entry.Name;
    // A date format is kept only for a named field and, unless keepAnyDateFormat is set, only when
    // IsDateField marks the destination field as a date field.
    if (!entry.DateFormat.isEmpty() && !entry.Name.isEmpty() && (keepAnyDateFormat || IsDateField(entry.Name)))
        DateFormats.SetValue(entry.Name, entry.DateFormat);
    if (!entry.NullIf.isEmpty())
        NullIfs.SetValue(entry.Name, entry.NullIf);
    if (entry.IsKey)
        KeyFields << entry.Name;
}

void TDestOptions::AddField(const TDestItemInfo& entry)
{
    AddEntry(entry, false);
}

void TDestOptions::AddLoadedField(const TDestItemInfo& entry)
{
    AddEntry(entry, true);
}

bool TDestOptions::IsSame(const TDataConvertModel& other) const
{
    const auto& o = SameClass<TDestOptions>(other);
    // Compares field names in order, and compares the date format and NULLIF lists through their
    // string forms.
    return FieldNames == o.FieldNames && DateFormats.ToStrings() == o.DateFormats.ToStrings()
        && NullIfs.ToStrings() == o.NullIfs.ToStrings();
}

TWriteRequest TDestOptions::PrepareConvert()
{
    // Order matters: ValidateFields checks against the structure that Refresh has just read, and
    // without Refresh it would check a stale or empty one.
    Refresh();
    ValidateFields();
    return WriteRequest();
}

// ---- TTableDestOptions

TTableDestOptions::TTableDestOptions()
    : Schema(std::make_unique<TDestSchemaOptions>())
    , Table(std::make_unique<TDestTableOptions>())
    , FStruct(std::make_unique<TDBTableStruct>())
    , FDateMatcher(std::make_unique<TTableDateFormatMatcher>(FStruct.get()))
{
    // The structure reads through the destination side's object factory; the default schema is
    // only asked for when that side is live.
    FStruct->SetObjectFactory(TOptionsSide::Dest().Factory());
    if (TOptionsSide::Dest().Live())
        SetSchema(TOptionsSide::Dest().Dictionary().GetDefaultSchema());
}

TTableDestOptions::~TTableDestOptions() = default;

void TTableDestOptions::SetSchema(const QString& schema)
{
    // Both models hold the schema. The table model's copy is not saved, so it is kept in step here
    // and after loading.
    Schema->DestSchema = schema;
    Table->DestSchema = schema;
}

TTableStruct* TTableDestOptions::TableStruct() const
{
    return FStruct.get();
}

bool TTableDestOptions::IsDateField(const QString& name) const
{
    return FDateMatcher->IsDateField(name);
}

void TTableDestOptions::SaveToFile(const QString& fileName, const QString& section)
{
    QList<QStringList> entries;
    for (int i = 0; i < FieldNames.size(); ++i)
        entries << QStringList {FieldName(i), FStruct->FieldDBTypes.Values(FieldName(i)), DateFormatOf(i), NullIfOf(i)};
    TOptionsIniWriter writer(fileName, section);
    Schema->SaveToFile(fileName, section);
    Table->SaveToFile(fileName, section);
    writer.WriteList(kDestFields, entries);
    writer.Commit();
}

void TTableDestOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    Schema->LoadFromFile(fileName, section);
    Table->LoadFromFile(fileName, section);
    // The table model's DestSchema is not saved, so it is copied from the schema model after
    // loading.
    Table->DestSchema = Schema->DestSchema;
    const TOptionsIniReader reader(fileName, section);
    QString fields = reader.ReadRawString(kDestFields);
    // Falls back to the older "Fields" key when DestFields is absent or empty; the raw string
    // keeps its separators for ParseFields.
    if (fields.isEmpty())
        fields = reader.ReadRawString(QStringLiteral("Fields"));
    ParseFields(fields);
}

void TTableDestOptions::ParseFields(const QString& rawValue)
{
    ClearFields();
    int number = 0;
    QList<TDestItemInfo> entries;
    for (const QStringList& parts : TOptionsText::SplitList(rawValue, FieldPartSeparator(rawValue))) {
        ++number;
        // Fewer than three parts raise with the entry's 1-based number. Three parts are name, DB
        // type and NULLIF text; four or more are name, DB type, date format and NULLIF text, and
        // any later part is ignored. Example: "ID;int;;x" gives Name ID, no date format and NULLIF
        // x.
        if (parts.size() < 3) {
            throw TException::Wrap(kParseFieldsError,
                QStringLiteral("DestFields entry %1 (\"%2\") has %3 parts; at least 3 are needed")
                    .arg(number)
                    .arg(parts.join(u';'))
                    .arg(parts.size()));
        }
        TDestItemInfo entry;
        entry.Name = parts[0];
        if (parts.size() == 3) {
            entry.NullIf = parts[2];
        } else {
            entry.DateFormat = parts[2];
            entry.NullIf = parts[3];
        }
        entries << entry;
    }
    // Sessions saved by earlier versions of the wizard carry the NULLIF text "NULL" in every entry,
    // a default nobody chose that turned the source's words "NULL" and "null" into NULL: ignored.
    // A NULLIF text named for some fields only, or any other text, was named by hand and is kept.
    const bool formerDefault = !entries.isEmpty()
        && std::all_of(entries.begin(), entries.end(), [](const TDestItemInfo& e) { return e.NullIf == QLatin1String("NULL"); });
    // Example: two entries that both carry "NULL" are cleared, while entries carrying "NULL" and
    // "" keep their texts.
    if (formerDefault) {
        for (TDestItemInfo& entry : entries)
            entry.NullIf.clear();
        TLog::GlobalLogger().Info(QStringLiteral("The destination fields of the session all carry the NULLIF text "
                                                 "\"NULL\" that earlier versions stored by default; it is ignored, so "
                                                 "only the source's NULL values become NULL"));
    }
    // AddLoadedField keeps every non-empty date format without asking IsDateField.
    for (const TDestItemInfo& entry : entries)
        AddLoadedField(entry);
}

bool TTableDestOptions::IsSame(const TDataConvertModel& other) const
{
    const auto& o = SameClass<TTableDestOptions>(other);
    // The base comparison checks other again as a TDestOptions for the field lists.
    return Schema->IsSame(*o.Schema) && Table->IsSame(*o.Table) && TDestOptions::IsSame(other);
}

void TTableDestOptions::Refresh()
{
    // The structure is cleared first, so with no table name or no live destination it stays empty
    // and ValidateFields skips its checks.
    FStruct->Clear();
    if (Table->DestTable.trimmed().isEmpty() || !TOptionsSide::Dest().Live())
        return;
    FStruct->SetObjectFactory(TOptionsSide::Dest().Factory());
    FStruct->SchemaName = Schema->DestSchema;
    FStruct->TableName = Table->DestTable;
    // An empty LoadType is read as Replace, the same default SaveToFile uses.
    FStruct->LoadType = Table->LoadType.isEmpty() ? TLoadTypes::Replace : Table->LoadType;
    FStruct->UpdateKey = Table->UpdateKey;
    try {
        FStruct->FillStruct();
    } catch (const TException& error) {
        // A table that does not exist yet has no structure; the writer meets it later.
        TLog::GlobalLogger().Debug(QStringLiteral("TTableDestOptions.Refresh: ") + error.Message());
        // ReadFault is set after Clear, so the emptied structure still carries the error message.
        FStruct->Clear();
        // Kept for the item that finds no field to write into: a damaged table says why.
        FStruct->ReadFault = error.Message();
        return;
    }
    // With an empty field list the structure keeps all its fields; otherwise it is narrowed to the
    // list and given its formats and NULLIF texts.
    if (!FieldNames.isEmpty()) {
        FStruct->SetSelectedFields(FieldNames);
        FStruct->DateFormats = DateFormats;
        FStruct->NullIfs = NullIfs;
    }
}

void TTableDestOptions::ValidateFields() const
{
    if (FStruct->FieldNames.isEmpty())
        return; // no table: nothing to check against
    for (int i = 0; i < FieldNames.size(); ++i) {
        const QString& name = FieldNames[i];
        if (name.isEmpty()) {
            throw TException(QStringLiteral("The field list of the destination table %1 gives its entry %2 no "
                                            "destination field.")
                    .arg(DisplayName())
                    .arg(i + 1));
        }
        // Example: the list names "Price" but the table now has only ID and Cost, so this raises
        // naming Price. An empty name raises earlier with its 1-based position.
        if (IndexOfName(FStruct->FieldNames, name) < 0) {
            throw TException(QStringLiteral("The destination table %1 has changed since the session was saved: it has "
                                            "no field \"%2\" any more.")
                    .arg(DisplayName(), name));
        }
    }
}

TWriteRequest TTableDestOptions::WriteRequest() const
{
    // An empty SaveToSqlFile selects the database writer, with no file or encoding.
    if (Table->SaveToSqlFile.isEmpty())
        return {TWriterKind::Database, QString(), QString()};
    return {TWriterKind::SqlFile, Table->SaveToSqlFile, Table->SqlToSqlEncoding};
}

bool TTableDestOptions::WritesRows() const
{
    // An empty or unknown LoadType is not Struct Only, so it counts as writing rows.
    return TLoadTypes::Canonical(Table->LoadType) != TLoadTypes::StructOnly;
}

QString TTableDestOptions::DisplayName() const
{
    const QString schema = Schema->DestSchema.trimmed();
    const QString table = Table->DestTable.trimmed();
    // Example: schema "dbo" and table "Orders" give "dbo.Orders"; an empty schema gives just
    // "Orders".
    return schema.isEmpty() ? table : schema + u'.' + table;
}

QString TTableDestOptions::ItemDescription() const
{
    return QStringLiteral("DB: ") + TOptionsSide::Dest().DatabaseName() + QStringLiteral(", Table: ") + DisplayName();
}

void TTableDestOptions::FillDefaultFields()
{
    // Adds every table field in table order with the date format "auto detect", which AddField
    // keeps only for fields that IsDateField marks as dates.
    for (const QString& name : FStruct->FieldNames)
        AddField({name, QStringLiteral("auto detect"), QString(), false});
}

QString TTableDestOptions::Describe() const
{
    // Appends to the base description, one per line, the structure's field type names and then the
    // DB type of every field.
    return TDataConvertModel::Describe() + kCrLf + QStringLiteral("Dest Field Type:") + kCrLf
        + FStruct->GetFieldTypeNames().ToStrings().join(kCrLf) + kCrLf + QStringLiteral("Dest All Field DB Type:")
        + kCrLf + FStruct->FieldDBTypes.ToStrings().join(kCrLf);
}

std::unique_ptr<TDestOptions> NewDestOptions(const QString& itemType)
{
    // Only the "Table" type has options, and the comparison is case-sensitive.
    if (itemType == u"Table")
        return std::make_unique<TTableDestOptions>();
    throw TException(QStringLiteral("There are no destination options for the destination type \"%1\"").arg(itemType));
}
