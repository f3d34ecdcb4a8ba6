/*
 * Implements the source side of a conversion: small models for the schema, the table, the query
 * text and the chosen item names, plus the table and query sources built on them. Each model saves
 * and loads itself as keys of one INI section and compares itself with IsSame. TSourceOptions
 * holds the column selection, the last column names and preview rows read, and the structure.
 * PrepareConvert runs PrepareSource, Refresh, ValidateSelection, a default select-all and
 * BuildTableStruct in that order, then returns the reader's request. The table and query
 * subclasses supply the statements, the structure fill and the names used in messages.
 */
#include "options/SourceOptions.h"

#include "core/OptionsIni.h"
#include "core/OptionsText.h"
#include "db/DBDictionary.h"
#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "db/StatementCanceller.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "log/Log.h"
#include "platform/BusyWork.h"
#include "platform/Exception.h"
#include "platform/LineBreak.h"
#include "tables/DBTableStruct.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

const QString kColumns = QStringLiteral("Columns");
const QString kMapColumns = QStringLiteral("MapColumns");
const QString kSourceSchema = QStringLiteral("SourceSchema");
const QString kShowViews = QStringLiteral("ShowViews");
const QString kSourceTable = QStringLiteral("SourceTable");
const QString kSelectedFields = QStringLiteral("SelectedFields");
const QString kSql = QStringLiteral("Sql");
const QString kSelectedItems = QStringLiteral("SelectedItems");
const QString kTableMaps = QStringLiteral("TableMaps");

// The source's dialect, also before any logon (quoting needs no connection).
std::unique_ptr<TDBHelper> SourceHelper()
{
    // A missing factory raises; otherwise only its database type is taken, so no live connection
    // is needed.
    TDBObjectFactory* factory = TOptionsSide::Source().Factory();
    if (!factory)
        throw TException(QStringLiteral("No source database is logged on"));
    return TDBObjectFactory::CreateDBHelper(factory->GetDBType());
}

QString Unquoted(const QString& item)
{
    // Strips one pair of surrounding double quotes, so "\"a\"" gives a; a lone "\"" of size 1 is
    // returned unchanged.
    if (item.size() >= 2 && item.startsWith(u'"') && item.endsWith(u'"'))
        return item.mid(1, item.size() - 2);
    return item;
}

QString StructLines(const TTableStruct* tableStruct, bool dbTypes)
{
    // A structure that has not been built yet gives empty text.
    if (!tableStruct)
        return {};
    // dbTypes picks the database type names; otherwise the generic field type names are used, one
    // per line joined with CR LF.
    return (dbTypes ? tableStruct->FieldDBTypes : tableStruct->GetFieldTypeNames()).ToStrings().join(kCrLf);
}

} // namespace

// ---- TSourceSchemaOptions

TSourceSchemaOptions::TSourceSchemaOptions()
    : SourceSchema(TOptionsSide::Source().DefaultSchema())
{
    // The table list is read at once, for the default schema the initializer chose.
    Refresh();
}

void TSourceSchemaOptions::SaveToFile(const QString& fileName, const QString& section)
{
    TOptionsIniWriter writer(fileName, section);
    writer.WriteString(kSourceSchema, SourceSchema);
    writer.WriteBool(kShowViews, ShowViews);
    writer.Commit();
}

void TSourceSchemaOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    const TOptionsIniReader reader(fileName, section);
    // "Schema" is also accepted, as the older key.
    SourceSchema = reader.ReadStringOrOlder(kSourceSchema, {QStringLiteral("Schema")});
    // Loaded is decided before the default is filled in below, so it is false when the file held
    // no schema.
    Loaded = !SourceSchema.trimmed().isEmpty();
    // Without one, the logon's database is the source's, as for a new session.
    if (SourceSchema.trimmed().isEmpty())
        SourceSchema = TOptionsSide::Source().DefaultSchema();
    ShowViews = reader.ReadBool(kShowViews);
    // The table list is re-read for the loaded schema and views setting.
    Refresh();
}

bool TSourceSchemaOptions::IsSame(const TDataConvertModel& other) const
{
    const auto& o = SameClass<TSourceSchemaOptions>(other);
    return SourceSchema == o.SourceSchema && ShowViews == o.ShowViews;
}

void TSourceSchemaOptions::Refresh()
{
    TableList = TOptionsSide::Source().TableNames(SourceSchema, ShowViews);
}

// ---- TSourceTableOptions

void TSourceTableOptions::SaveToFile(const QString& fileName, const QString& section)
{
    TOptionsIniWriter writer(fileName, section);
    writer.WriteString(kSourceTable, SourceTable);
    writer.Commit();
}

void TSourceTableOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    // "Table" is also accepted, as the older key.
    SourceTable = TOptionsIniReader(fileName, section).ReadStringOrOlder(kSourceTable, {QStringLiteral("Table")});
}

bool TSourceTableOptions::IsSame(const TDataConvertModel& other) const
{
    return SourceTable == SameClass<TSourceTableOptions>(other).SourceTable;
}

// ---- TSourceQueryOptions

void TSourceQueryOptions::SaveToFile(const QString& fileName, const QString& section)
{
    TOptionsIniWriter writer(fileName, section);
    writer.WriteString(kSql, Sql);
    writer.Commit();
}

void TSourceQueryOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    Sql = TOptionsIniReader(fileName, section).ReadString(kSql);
}

bool TSourceQueryOptions::IsSame(const TDataConvertModel& other) const
{
    // Surrounding whitespace is ignored, so a trailing newline added to the text does not count as
    // a change.
    return Sql.trimmed() == SameClass<TSourceQueryOptions>(other).Sql.trimmed();
}

// ---- TSourceItemsOptions

void TSourceItemsOptions::SaveToFile(const QString& fileName, const QString& section)
{
    TOptionsIniWriter writer(fileName, section);
    writer.WriteCommaText(kSelectedItems, SelectedItems);
    writer.Commit();
}

void TSourceItemsOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    const TOptionsIniReader reader(fileName, section);
    SelectedItems = reader.ReadCommaText(kSelectedItems);
    // An older key is tried only while nothing has been found, so "SelectedItems" wins over
    // "Tables", which wins over "Collections".
    for (const QString& older : {QStringLiteral("Tables"), QStringLiteral("Collections")}) {
        if (SelectedItems.isEmpty())
            SelectedItems = reader.ReadCommaText(older);
    }
    // As a last resort, the included sources are taken from an older TableMaps value, read raw.
    if (SelectedItems.isEmpty())
        SelectedItems = IncludedSourcesOfTableMaps(reader.ReadRawString(kTableMaps));
}

bool TSourceItemsOptions::IsSame(const TDataConvertModel& other) const
{
    return SelectedItems == SameClass<TSourceItemsOptions>(other).SelectedItems;
}

QStringList TSourceItemsOptions::IncludedSourcesOfTableMaps(const QString& rawTableMaps)
{
    QString value = rawTableMaps;
    // A value with no ';' uses '#' between parts, so "-1#a#b" becomes "-1;a;b" before splitting.
    if (!value.contains(u';'))
        value.replace(u'#', u';');
    QStringList sources;
    int number = 0;
    for (const QStringList& parts : TOptionsText::SplitList(value)) {
        ++number;
        // number counts entries from 1 for the message; an entry with fewer than two parts has no
        // source and stops the load.
        if (parts.size() < 2)
            throw TException(QStringLiteral("TableMaps entry %1 (\"%2\") has no source table")
                    .arg(number)
                    .arg(parts.join(u';')));
        // Only entries whose first part reads as true are included, and their second part is the
        // source name.
        if (TOptionsText::ListTextToBool(parts[0]))
            sources << parts[1];
    }
    return sources;
}

// ---- TSourceOptions

TSourceOptions::TSourceOptions() = default;
TSourceOptions::~TSourceOptions() = default;

void TSourceOptions::SaveToFile(const QString& fileName, const QString& section)
{
    QList<QStringList> entries;
    for (const TSelectedColumn& column : SelectedColumns) {
        // Positions are written 1-based, followed by the name when there is one, so position 0
        // named "id" becomes the entry ["1", "id"].
        QStringList parts {QString::number(column.Position + 1)};
        if (!column.Name.isEmpty())
            parts << column.Name;
        entries << parts;
    }
    TOptionsIniWriter writer(fileName, section);
    writer.WriteList(kColumns, entries);
    writer.WriteBool(kMapColumns, MapColumns);
    writer.Commit();
}

void TSourceOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    const TOptionsIniReader reader(fileName, section);
    const QList<QStringList> entries = reader.ReadList(kColumns);
    // A missing or empty Columns key keeps the current selection instead of clearing it.
    if (!entries.isEmpty()) {
        SelectedColumns.clear();
        for (const QStringList& parts : entries) {
            const QString position = parts.value(0);
            int number = 0;
            // A non-numeric position is reported under "Columns", with the reader's reason
            // attached.
            try {
                number = TOptionsText::TextToInt(position);
            } catch (const TException& error) {
                throw TException::Wrap(QStringLiteral("Columns: a column position is wrong"), error.Message());
            }
            // Saved positions are 1-based, so "3" becomes Position 2, while 0 or less is refused.
            if (number < 1)
                throw TException(QStringLiteral("Columns: the column position %1 is not a position").arg(position));
            // A missing name part gives an empty Name, which ValidateSelection checks only by
            // position.
            SelectedColumns << TSelectedColumn {number - 1, parts.value(1)};
        }
    }
    MapColumns = reader.ReadBool(kMapColumns);
}

bool TSourceOptions::IsSame(const TDataConvertModel& other) const
{
    const auto& o = SameClass<TSourceOptions>(other);
    return SelectedColumns == o.SelectedColumns && MapColumns == o.MapColumns;
}

QString TSourceOptions::Describe() const
{
    return TDataConvertModel::Describe() + kCrLf + QStringLiteral("Source:") + ItemDescription();
}

void TSourceOptions::Refresh()
{
    // Everything last read is cleared first, so a source that is not live leaves empty names and
    // rows rather than stale ones.
    ColumnNames.clear();
    PreviewRows.clear();
    if (FTableStruct)
        FTableStruct->Clear();
    if (!TOptionsSide::Source().Live())
        return;
    FillColumnsAndPreview(PreparePreviewReader());
}

bool TSourceOptions::ReadsPreviewRows = true;

void TSourceOptions::EnsurePreviewRows()
{
    // Does nothing when rows are already present or the source is not live.
    if (!PreviewRows.isEmpty() || !TOptionsSide::Source().Live())
        return;
    // ReadsPreviewRows is forced on for this read only; the scope guard restores it even when the
    // read raises or is cancelled.
    const bool reads = ReadsPreviewRows;
    ReadsPreviewRows = true;
    const auto restore = qScopeGuard([reads] { ReadsPreviewRows = reads; });
    FillColumnsAndPreview(PreparePreviewReader());
}

TSampleRows TSourceOptions::SelectedPreviewRows() const
{
    // When every column is selected in order, the rows are returned as read.
    if (AllColumnsSelectedInOrder())
        return PreviewRows;
    TSampleRows rows;
    rows.reserve(PreviewRows.size());
    for (const QStringList& row : PreviewRows) {
        QStringList picked;
        picked.reserve(SelectedColumns.size());
        // A column the row lacks stays missing, so that a short sample is still refused by name.
        for (const TSelectedColumn& column : SelectedColumns) {
            // This is a break, not a continue, so the rest of that row's picks are dropped:
            // selected positions 0, 12, 1 against a 10-value row give a single value.
            if (column.Position < 0 || column.Position >= row.size())
                break;
            picked << row[column.Position];
        }
        rows << picked;
    }
    return rows;
}

// The first rows are read on a worker thread through a connection of their own while the window
// stays responsive with a busy sign; Cancel ends the statement on the server.
void TSourceOptions::FillColumnsAndPreview(const TReadRequest& request)
{
    // Without preview rows, only the column names are fetched through OpenForColumns on the
    // logon's connection, and PreviewRows stays as Refresh cleared it.
    if (!ReadsPreviewRows) {
        TDBQuery query(&TOptionsSide::Source().Connection());
        query.OpenForColumns(request.SqlText);
        ColumnNames = query.FieldNames();
        query.Close();
        return;
    }
    // Without a window the rows are read where this is called, through the logon's own connection:
    // a second TLS session (handshake, certificate store) cost more than reading them.
    const bool elsewhere = BusyWorkRunsElsewhere();
    // When the busy work runs elsewhere, a copied connection is used and owned by this function;
    // otherwise the logon's connection is borrowed.
    std::unique_ptr<TDBConnection> copy = elsewhere ? CopyConnection(TOptionsSide::Source().Connection()) : nullptr;
    TDBConnection* connection = elsewhere ? copy.get() : &TOptionsSide::Source().Connection();
    const std::unique_ptr<TDBHelper> helper = SourceHelper();
    TStatementCanceller canceller;
    QStringList names;
    TSampleRows rows;
    const QString sql = request.SqlText;
    auto read = [&] {
        if (elsewhere) {
            // The copy is connected on the worker and only then registered with the canceller, so
            // a Cancel from then on can end its statement.
            connection->Connect();
            canceller.Watch(*connection);
        }
        // A Cancel that arrives before the statement starts skips the read altogether.
        if (canceller.Cancelled())
            return;
        TDBQuery query(connection);
        query.SetParamCheck(false);
        // As OpenFirstRows, but a cancelled statement is not run again whole.
        const QString limited = helper->LimitRows(sql, kPreviewRowCount);
        try {
            query.SetSQL(limited);
            query.Open();
        } catch (const TException& error) {
            // The unlimited statement is tried only when LimitRows changed the text and the
            // failure was not a cancel; otherwise the error goes up.
            if (limited == sql || canceller.Cancelled())
                throw;
            TLog::GlobalLogger().Debug(QStringLiteral("the statement runs whole, as it cannot be cut: ") + error.Message());
            query.SetSQL(sql);
            query.Open();
        }
        names = query.FieldNames();
        // At most kPreviewRowCount rows are read, each as one text per field.
        for (int row = 0; row < kPreviewRowCount && query.Active() && !query.Eof(); ++row) {
            QStringList values;
            for (int column = 0; column < query.FieldCount(); ++column)
                values << query.AsText(column);
            rows << values;
            query.Next();
        }
        query.Close();
    };
    // A failure caused by a cancel is logged instead of raised; any other failure propagates.
    try {
        RunBusy(QStringLiteral("Reading the first rows of the source..."), read, [&] { canceller.Cancel(); });
    } catch (const TException& error) {
        if (!canceller.Cancelled())
            throw;
        TLog::GlobalLogger().Info(QStringLiteral("The preview was cancelled; its statement was ended: ") + error.Message());
    }
    // A cancel ends in TAbortException even when the read returned normally, and ColumnNames and
    // PreviewRows keep their earlier values.
    if (canceller.Cancelled())
        throw TAbortException();
    // The results are stored only after a complete read, so a failed read leaves the previous
    // values in place.
    ColumnNames = names;
    PreviewRows = rows;
}

std::unique_ptr<TTableStruct> TSourceOptions::CreateTableStruct() const
{
    // The default is a plain structure; the table and query sources override this with one bound
    // to the source database.
    return std::make_unique<TTableStruct>();
}

void TSourceOptions::BuildTableStruct()
{
    if (!FTableStruct)
        FTableStruct = CreateTableStruct();
    FTableStruct->Clear();
    // The structure holds names only: the selected columns in selection order, all of them
    // selected.
    FTableStruct->FieldNames = SelectedColumnNames();
    FTableStruct->SetSelectedFields(FTableStruct->FieldNames);
}

std::unique_ptr<TTableStruct> TSourceOptions::NewSourceDBTableStruct()
{
    auto tableStruct = std::make_unique<TDBTableStruct>();
    tableStruct->SetObjectFactory(TOptionsSide::Source().Factory());
    return tableStruct;
}

void TSourceOptions::BuildDBTableStruct(const std::function<void(TDBTableStruct&)>& fill)
{
    if (!TOptionsSide::Source().Live()) {
        // The call is qualified because the subclasses' BuildTableStruct would lead back here;
        // without a live source, the names-only build is all there is.
        TSourceOptions::BuildTableStruct();
        return;
    }
    if (!FTableStruct)
        FTableStruct = CreateTableStruct();
    auto* tableStruct = dynamic_cast<TDBTableStruct*>(FTableStruct.get());
    // A CreateTableStruct that returns a structure not bound to a database is refused here.
    if (!tableStruct)
        throw TException(QStringLiteral("The structure of the source %1 is not bound to a database").arg(MessageName()));
    tableStruct->Clear();
    fill(*tableStruct);
    // The filled structure is narrowed to the selection only when column names were read;
    // otherwise it is left as filled.
    if (!ColumnNames.isEmpty())
        tableStruct->SetSelectedFields(SelectedColumnNames());
}

void TSourceOptions::ValidateSelection()
{
    for (const TSelectedColumn& column : SelectedColumns) {
        const QString stored = column.Name.isEmpty() ? QString() : QStringLiteral(" (\"%1\")").arg(column.Name);
        // As an example, a session saved with column 3 named "qty" raises this message against a
        // source that now has two columns, and the next one when the third column is now "price".
        if (column.Position < 0 || column.Position >= ColumnNames.size()) {
            throw TException(QStringLiteral("The source %1 has changed since the session was saved: the session "
                                            "converts its column %2%3, but it has %4 columns now.")
                    .arg(MessageName())
                    .arg(column.Position + 1)
                    .arg(stored)
                    .arg(ColumnNames.size()));
        }
        const QString& now = ColumnNames[column.Position];
        // Names compare case-insensitively, and a saved column without a name is checked only for
        // its position.
        if (!column.Name.isEmpty() && now.compare(column.Name, Qt::CaseInsensitive) != 0) {
            throw TException(QStringLiteral("The source %1 has changed since the session was saved: its column %2 "
                                            "is \"%3\" now, where the session expects \"%4\".")
                    .arg(MessageName())
                    .arg(column.Position + 1)
                    .arg(now, column.Name));
        }
    }
}

void TSourceOptions::SetItemName(const QString& name)
{
    // The base uses one text as both the item name and the display name.
    SetNames(name, name);
}

void TSourceOptions::SetNames(const QString& itemName, const QString& displayName)
{
    FItemName = itemName;
    FDisplayName = displayName;
}

TReadRequest TSourceOptions::PrepareConvert()
{
    // Refresh must come before ValidateSelection and SelectAllColumns, because both read the
    // ColumnNames it fills; the structure is then built from the final selection.
    PrepareSource();
    Refresh();
    ValidateSelection();
    // An empty selection means all columns, in table order.
    if (SelectedColumns.isEmpty())
        SelectAllColumns();
    BuildTableStruct();
    return PrepareReader();
}

bool TSourceOptions::IsColumnSelected(int position) const
{
    return std::any_of(SelectedColumns.begin(), SelectedColumns.end(),
        [&](const TSelectedColumn& column) { return column.Position == position; });
}

void TSourceOptions::SelectColumn(int position)
{
    // A position beyond ColumnNames is appended as given, with an empty name.
    SelectedColumns << TSelectedColumn {position, ColumnNames.value(position)};
}

void TSourceOptions::SelectAllColumns()
{
    SelectedColumns.clear();
    for (int i = 0; i < ColumnNames.size(); ++i)
        SelectColumn(i);
}

QStringList TSourceOptions::SelectedColumnNames() const
{
    QStringList names;
    for (const TSelectedColumn& column : SelectedColumns)
        names << ColumnNames.value(column.Position, column.Name);
    return names;
}

QStringList TSourceOptions::SelectedColumnIndexes() const
{
    QStringList indexes;
    for (const TSelectedColumn& column : SelectedColumns)
        indexes << QString::number(column.Position);
    return indexes;
}

bool TSourceOptions::AllColumnsSelectedInOrder() const
{
    // A count mismatch fails first; after that, entry i must have position i, so 0,1,2 over three
    // columns passes and 0,2,1 does not.
    if (SelectedColumns.size() != ColumnNames.size())
        return false;
    for (int i = 0; i < SelectedColumns.size(); ++i) {
        if (SelectedColumns[i].Position != i)
            return false;
    }
    return true;
}

void TSourceOptions::ClearSelectionIfNotMapped()
{
    if (!MapColumns)
        ClearSelection();
}

// ---- TTableSourceOptions

TTableSourceOptions::TTableSourceOptions()
    : Schema(std::make_unique<TSourceSchemaOptions>())
    , Table(std::make_unique<TSourceTableOptions>())
{
    // The table model's schema copy starts equal to the schema model's default.
    Table->SourceSchema = Schema->SourceSchema;
}

TTableSourceOptions::~TTableSourceOptions() = default;

void TTableSourceOptions::SaveToFile(const QString& fileName, const QString& section)
{
    TOptionsIniWriter writer(fileName, section);
    TSourceOptions::SaveToFile(fileName, section);
    Schema->SaveToFile(fileName, section);
    Table->SaveToFile(fileName, section);
    // Unload field names, when present, are saved as SelectedFields in place of the selected
    // column names.
    writer.WriteCommaText(kSelectedFields, SelectedFieldNames.isEmpty() ? SelectedColumnNames() : SelectedFieldNames);
    writer.Commit();
}

void TTableSourceOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    TSourceOptions::LoadFromFile(fileName, section);
    Schema->LoadFromFile(fileName, section);
    Table->LoadFromFile(fileName, section);
    // The table's copies of schema and views are set from the schema model, because the table
    // model saves neither.
    Table->SourceSchema = Schema->SourceSchema;
    Table->ShowViews = Schema->ShowViews;
    SetNames(Table->SourceTable, Table->SourceTable);
    // SelectedFieldNames is loaded only from a section named "unload" in any case; other sections
    // leave it as it was.
    if (section.toLower() != u"unload")
        return;
    const TOptionsIniReader reader(fileName, section);
    QString fields = reader.ReadString(kSelectedFields);
    if (fields.isEmpty())
        fields = reader.ReadString(QStringLiteral("UnloadFields"));
    SelectedFieldNames.clear();
    if (!fields.isEmpty()) {
        // The text is split at every comma, and each item loses one pair of surrounding quotes, so
        // "\"a\",b" gives a and b.
        for (const QString& item : fields.split(u','))
            SelectedFieldNames << Unquoted(item);
    }
}

bool TTableSourceOptions::IsSame(const TDataConvertModel& other) const
{
    const auto& o = SameClass<TTableSourceOptions>(other);
    // The base comparison covers the column selection, and the schema and table parts cover the
    // rest.
    return Schema->IsSame(*o.Schema) && Table->IsSame(*o.Table) && TSourceOptions::IsSame(other);
}

QString TTableSourceOptions::Describe() const
{
    return TSourceOptions::Describe() + kCrLf + QStringLiteral("Source Field Type:") + kCrLf
        + StructLines(TableStruct(), false) + kCrLf + QStringLiteral("Source Field DB Type:") + kCrLf
        + StructLines(TableStruct(), true);
}

std::unique_ptr<TTableStruct> TTableSourceOptions::CreateTableStruct() const
{
    return NewSourceDBTableStruct();
}

void TTableSourceOptions::SetSchema(const QString& schema)
{
    Schema->SourceSchema = schema;
    Table->SourceSchema = schema;
}

QString TTableSourceOptions::QualifiedTableName() const
{
    return SourceHelper()->GetQualifiedName(Schema->SourceSchema.trimmed(), Table->SourceTable.trimmed());
}

QString TTableSourceOptions::SelectSql(QStringList* singleColumns) const
{
    const std::unique_ptr<TDBHelper> helper = SourceHelper();
    // Loaded Unload field names take the place of the selected columns.
    const QStringList names = SelectedFieldNames.isEmpty() ? SelectedColumnNames() : SelectedFieldNames;
    const TTableStruct* tableStruct = TableStruct();
    QStringList columns;
    for (const QString& name : names) {
        bool single = false;
        // The helper may wrap a column and flag it as single precision; its DB type is looked up
        // by name in the built structure, and is empty when no structure exists.
        columns << helper->SelectColumn(name, tableStruct ? tableStruct->FieldDBTypes.Values(name) : QString(), single);
        if (single && singleColumns)
            *singleColumns << name;
    }
    return QStringLiteral("select ") + columns.join(u',') + QStringLiteral(" from ")
        + helper->GetQualifiedName(Schema->SourceSchema.trimmed(), Table->SourceTable.trimmed());
}

TReadRequest TTableSourceOptions::PrepareReader() const
{
    // SingleColumns is filled by the same SelectSql call that builds the statement.
    TReadRequest request {QStringLiteral("Table"), Schema->SourceSchema, Table->SourceTable, QString(), {}};
    request.SqlText = SelectSql(&request.SingleColumns);
    return request;
}

TReadRequest TTableSourceOptions::PreparePreviewReader() const
{
    // The preview reads every column, so ColumnNames is the table's whole column list whatever the
    // selection.
    return {QStringLiteral("Table"), Schema->SourceSchema, Table->SourceTable,
        QStringLiteral("select * from ") + QualifiedTableName()};
}

void TTableSourceOptions::BuildTableStruct()
{
    BuildDBTableStruct([&](TDBTableStruct& tableStruct) {
        tableStruct.SchemaName = Schema->SourceSchema;
        tableStruct.TableName = Table->SourceTable;
        tableStruct.FillStruct();
    });
}

QString TTableSourceOptions::QualifiedDisplayName() const
{
    const QString schema = Schema->SourceSchema.trimmed();
    const QString table = Table->SourceTable.trimmed();
    // No quoting is applied: schema "db" with table "t" gives "db.t", and an empty schema gives
    // "t".
    return schema.isEmpty() ? table : schema + u'.' + table;
}

// The database is the table's schema (the one chosen, which need not be the logon's).
QString TTableSourceOptions::ItemDescription() const
{
    const QString schema = Schema->SourceSchema.trimmed();
    return QStringLiteral("DB: ") + (schema.isEmpty() ? TOptionsSide::Source().DatabaseName() : schema)
        + QStringLiteral(", Table: ") + Table->SourceTable.trimmed();
}

QString TTableSourceOptions::ItemName() const
{
    return Table->SourceTable.trimmed();
}

void TTableSourceOptions::SetItemName(const QString& name)
{
    Table->SourceTable = name;
    // The table model and the base names both follow the new name.
    SetNames(name, name);
}

QString TTableSourceOptions::MessageName() const
{
    return QStringLiteral("table ") + QualifiedDisplayName();
}

// ---- TQuerySourceOptions

TQuerySourceOptions::TQuerySourceOptions()
    : Query(std::make_unique<TSourceQueryOptions>())
{
    // A query has no item name of its own, so both names start as "Data".
    SetNames(QStringLiteral("Data"), QStringLiteral("Data"));
}

TQuerySourceOptions::~TQuerySourceOptions() = default;

void TQuerySourceOptions::SaveToFile(const QString& fileName, const QString& section)
{
    TOptionsIniWriter writer(fileName, section);
    TSourceOptions::SaveToFile(fileName, section);
    Query->SaveToFile(fileName, section);
    writer.Commit();
}

void TQuerySourceOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    TSourceOptions::LoadFromFile(fileName, section);
    Query->LoadFromFile(fileName, section);
}

bool TQuerySourceOptions::IsSame(const TDataConvertModel& other) const
{
    return Query->IsSame(*SameClass<TQuerySourceOptions>(other).Query) && TSourceOptions::IsSame(other);
}

QString TQuerySourceOptions::Describe() const
{
    return TSourceOptions::Describe() + kCrLf + QStringLiteral("Source Field Type:") + kCrLf
        + StructLines(TableStruct(), false);
}

std::unique_ptr<TTableStruct> TQuerySourceOptions::CreateTableStruct() const
{
    return NewSourceDBTableStruct();
}

QString TQuerySourceOptions::Statement() const
{
    QString statement = Query->Sql.trimmed();
    // Only one final ";" is removed, so "select 1;;" keeps one.
    if (statement.endsWith(u';'))
        statement.chop(1);
    return statement;
}

TReadRequest TQuerySourceOptions::PrepareReader() const
{
    return {QStringLiteral("Query"), QString(), QString(), Statement()};
}

void TQuerySourceOptions::BuildTableStruct()
{
    BuildDBTableStruct([&](TDBTableStruct& tableStruct) { tableStruct.FetchFieldNamesAndTypes(Statement()); });
}

void TQuerySourceOptions::ValidateSelection()
{
    TSourceOptions::ValidateSelection();
    // With no live destination, a partial selection is dropped, and PrepareConvert then selects
    // every column.
    if (!TOptionsSide::Dest().Live() && SelectedColumns.size() != ColumnNames.size())
        ClearSelection();
}

QString TQuerySourceOptions::ItemDescription() const
{
    const QString& sql = Query->Sql;
    // Texts under 85 characters are shown whole; longer ones are cut to 80 characters plus " ...",
    // so the result never exceeds 84.
    return sql.size() < 85 ? sql : sql.left(80) + QStringLiteral(" ...");
}

QString TQuerySourceOptions::MessageName() const
{
    return QStringLiteral("query");
}
