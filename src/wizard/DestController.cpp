/*
 * Drives the single-item target page: TTableDestController fills the schema, table, load-type and
 * update-key combo boxes from the destination dictionary, copies them to and from the table
 * destination options, and can create a table from a typed name or through the Create Table
 * creator. TTableFieldMapController fills a grid with one row per source column, pairing each with
 * a destination field and a date format, and on save selects the ticked columns and adds one
 * destination field per ticked row, so the k-th selected column feeds the k-th field. Both
 * controllers fill controls inside a TMutedView scope and then report one View->Changed. Each
 * view's Validate checks the page before the wizard moves on.
 */
#include "wizard/DestController.h"

#include "core/DBGlobalStore.h"
#include "core/TableStruct.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "log/Log.h"
#include "options/DestOptions.h"
#include "options/FieldAutoPairing.h"
#include "options/OptionsSide.h"
#include "options/SourceOptions.h"
#include "tables/CreateDestTableCommand.h"
#include "tables/DestTableCreator.h"
#include "tables/TableDateFormatMatcher.h"
#include "widgets/TypedGrid.h"
#include "widgets/UserDialogs.h"
#include "wizard/LastSchemas.h"
#include "wizard/UIPackage.h"

#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace {

// Null when no destination factory is set, so every caller checks the result before using it.
TDBDictionary* DestDictionary()
{
    return TDBGlobalStore::DestDBFactory ? TDBGlobalStore::DestDBFactory->GetDictionary() : nullptr;
}

// MatchFixedString compares whole strings without regard to letter case, so "orders" finds
// "ORDERS"; -1 when nothing matches.
int IndexIgnoringCase(const QComboBox* combo, const QString& text)
{
    return combo->findText(text, Qt::MatchFixedString);
}

} // namespace

namespace {

// The wizard's item source as the destination table creator sees it.
class TWizardTableSource : public TCreateTableSource {
public:
    // FTable stays null for a source that is not table source options, which makes IsTableSource
    // false and the schema and table names empty.
    explicit TWizardTableSource(TSourceOptions& source)
        : FSource(source)
        , FTable(dynamic_cast<TTableSourceOptions*>(&source))
    {
    }
    bool IsTableSource() const override { return FTable != nullptr; }
    QString DBType() const override
    {
        return TDBGlobalStore::SourceDBFactory ? TDBGlobalStore::SourceDBFactory->GetDBType() : QString();
    }
    QString SchemaName() const override { return FTable ? FTable->Schema->SourceSchema : QString(); }
    QString TableName() const override { return FTable ? FTable->ItemName() : QString(); }
    QString DisplayName() const override { return FSource.DisplayName(); }
    void RefreshStruct() override { FSource.BuildTableStruct(); }
    // Empty when the source has no structure; each field's entry joins its type value with its
    // precision value.
    TNameValueList GetFieldTypeNames() const override
    {
        TNameValueList types;
        if (const TTableStruct* structure = FSource.TableStruct()) {
            // With their sizes and digits: a DECIMAL(10,2) is no text field.
            for (const QString& field : structure->FieldNames)
                types.Add(field, structure->FieldTypes.Values(field) + structure->FieldPrecisions.Values(field));
        }
        return types;
    }

private:
    TSourceOptions& FSource;
    TTableSourceOptions* FTable;
};

} // namespace

TTableDestView::TTableDestView(TTableDestUIPackage& package)
    : Package(package)
{
}

// Checks run in order: a table name, then creating a typed new table, then a load type, then an
// update key only for load types that use one; a table that could not be created stops here with
// false.
bool TTableDestView::Validate()
{
    if (Package.cbbDestTable->currentText().trimmed().isEmpty())
        return Refuse(QStringLiteral("select table name"), Package.cbbDestTable);
    if (CreateNamedTable && !CreateNamedTable())
        return false;
    const QString loadType = Package.cbbLoadType->currentText().trimmed();
    if (loadType.isEmpty())
        return Refuse(QStringLiteral("select load type"), Package.cbbLoadType);
    if (TLoadTypes::UsesUpdateKey(loadType) && Package.cbbUpdateKey->currentText().trimmed().isEmpty())
        return Refuse(QStringLiteral("select update key"), Package.cbbUpdateKey);
    return true;
}

TTableDestOptions& TTableDestController::Dest() const
{
    return ModelAs<TTableDestOptions>(Options);
}

TTableDestUIPackage& TTableDestController::Controls() const
{
    return TPartUIPackage::As<TTableDestUIPackage>(Package);
}

// The view's CreateNamedTable hook calls back into this controller, so Validate can create a typed
// table.
void TTableDestController::CreateView()
{
    TTableDestUIPackage& controls = Controls();
    auto view = std::make_unique<TTableDestView>(controls);
    view->CreateNamedTable = [this] { return CreateNamedTable(); };
    View = std::move(view);
    TMutedView muted(*View);
    // The schema chosen is the last used one if listed, else the dictionary's default, else the
    // first; e.g. schemas {dbo, sales}, no last schema and default "sales" gives index 1, and an
    // unlisted default gives 0.
    const QStringList schemas = DestDictionary() ? DestDictionary()->GetSchemaNames() : QStringList();
    controls.cbbDestSchema->addItems(schemas);
    if (schemas.isEmpty()) {
        controls.lblDestSchema->hide();
        controls.cbbDestSchema->hide();
    } else {
        const int last = schemas.indexOf(TLastSchemas::Dest);
        // DestDictionary() cannot be null here, since a non-empty schema list came from it.
        const int index = last >= 0 ? last : schemas.indexOf(DestDictionary()->GetDefaultSchema());
        controls.cbbDestSchema->setCurrentIndex(index < 0 ? 0 : index);
    }
    FillTables(QString());
    controls.cbbLoadType->setCurrentIndex(0);
    ShowUpdateKey();

    View->RegisterEvent(controls.cbbDestSchema, QStringLiteral("OnChange"));
    View->RegisterEvent(controls.cbbDestTable, QStringLiteral("OnChange"));
    View->RegisterEvent(controls.cbbLoadType, QStringLiteral("OnChange"));
    View->RegisterEvent(controls.cbbUpdateKey, QStringLiteral("OnChange"));
    // Each handler runs through GuardSlot.
    QObject::connect(controls.cbbDestSchema, &QComboBox::currentIndexChanged, controls.cbbDestSchema,
        [this] { GuardSlot([this] { SchemaChanged(); }); });
    QObject::connect(controls.cbbDestTable, &QComboBox::currentIndexChanged, controls.cbbDestTable,
        [this] { GuardSlot([this] { TableChanged(); }); });
    QObject::connect(controls.cbbLoadType, &QComboBox::currentIndexChanged, controls.cbbLoadType, [this] {
        GuardSlot([this] {
            ShowUpdateKey();
            View->Changed();
        });
    });
    // currentTextChanged rather than an index signal, so a key typed by hand also counts as a
    // change.
    QObject::connect(controls.cbbUpdateKey, &QComboBox::currentTextChanged, controls.cbbUpdateKey,
        [this] { GuardSlot([this] { View->Changed(); }); });
    // The "new table" label follows the text while it is typed, before any item is picked.
    QObject::connect(controls.cbbDestTable, &QComboBox::editTextChanged, controls.cbbDestTable,
        [this] { GuardSlot([this] { ShowNewName(); }); });
    QObject::connect(controls.btnNewTable, &QToolButton::clicked, controls.btnNewTable,
        [this] { GuardSlot([this] { NewTable(); }); });
    QObject::connect(controls.btnRefreshTables, &QToolButton::clicked, controls.btnRefreshTables,
        [this] { GuardSlot([this] { RefreshTables(); }); });
}

// Table names are read only when a dictionary exists, under a wait cursor. The name in select is
// chosen again without regard to case, or no row (-1) when it is not listed. Update keys and the
// new-name label are rebuilt after because both depend on the chosen table.
void TTableDestController::FillTables(const QString& select)
{
    TTableDestUIPackage& controls = Controls();
    QStringList tables;
    if (DestDictionary()) {
        TWaitCursor wait;
        tables = TOptionsSide::Dest().TableNames(controls.cbbDestSchema->currentText());
    }
    TMutedView muted(*View);
    controls.cbbDestTable->clear();
    controls.cbbDestTable->addItems(tables);
    controls.cbbDestTable->setCurrentIndex(IndexIgnoringCase(controls.cbbDestTable, select));
    FillUpdateKeys();
    ShowNewName();
}

// A non-empty name that no list item matches in any letter case; e.g. typing "Orders" while
// "ORDERS" is listed is not new.
bool TTableDestController::IsNewName() const
{
    const QComboBox* box = Controls().cbbDestTable;
    const QString name = box->currentText().trimmed();
    return !name.isEmpty() && IndexIgnoringCase(box, name) < 0;
}

void TTableDestController::ShowNewName()
{
    Controls().lblNewTable->setVisible(IsNewName());
}

// Returns true when there is nothing to create: the name is listed, or there is no destination
// factory or no source.
bool TTableDestController::CreateNamedTable()
{
    if (!IsNewName() || !TDBGlobalStore::DestDBFactory || !Source)
        return true;
    TTableDestUIPackage& controls = Controls();
    const QString wanted = controls.cbbDestTable->currentText().trimmed();
    const QString schema = controls.cbbDestSchema->currentText();
    TDBObjectFactory& dest = *TDBGlobalStore::DestDBFactory;
    // The target is asked again, so a table made after the list was read is selected rather than
    // created twice.
    if (TOptionsSide::Dest().HasTable(schema, wanted)) {
        // Made since the list was read: listed now, not created again.
        FillTables(wanted);
        View->Changed();
        return true;
    }
    TWaitCursor wait;
    TCreateDestTableCommand command(dest);
    QString created;
    // A table source is created from its table in the source database; any other source first
    // builds its structure and is created from that structure and its column names.
    if (auto* table = dynamic_cast<TTableSourceOptions*>(Source); table && TDBGlobalStore::SourceDBFactory) {
        created = command.CreateFromTable(TDBGlobalStore::SourceDBFactory->GetDBType(), table->Schema->SourceSchema,
            wanted, schema, dest.GetDBType(), table->ItemName());
    } else {
        // The run from the command line makes a query's table the same way.
        Source->BuildTableStruct();
        created = command.CreateFromQuery(schema, wanted, Source->TableStruct(), Source->ColumnNames, dest.GetDBType());
    }
    // Statements the command put off are run once the table has been created.
    command.RunDeferredStatements();
    Dest().Table->MadeForTypedName = created;
    TLog::GlobalLogger().Info(QStringLiteral("Table ") + created + QStringLiteral(" created for ") + Source->DisplayName());
    // The list is read again and the name the command returned is selected.
    FillTables(created);
    View->Changed();
    return true;
}

// Key columns come first, then the table's other fields not already among them, compared without
// regard to case; e.g. keys {ID} and fields {id, Name} give {ID, Name}. No key is preselected:
// both index and edit text are cleared.
void TTableDestController::FillUpdateKeys()
{
    TTableDestUIPackage& controls = Controls();
    QStringList keys;
    const QString table = controls.cbbDestTable->currentText();
    if (DestDictionary() && !table.isEmpty()) {
        const QString schema = controls.cbbDestSchema->currentText();
        keys = DestDictionary()->GetKeyColumns(schema, table);
        for (const QString& field : DestDictionary()->GetFieldNames(schema, table)) {
            if (!keys.contains(field, Qt::CaseInsensitive))
                keys << field;
        }
    }
    TMutedView muted(*View);
    controls.cbbUpdateKey->clear();
    controls.cbbUpdateKey->addItems(keys);
    controls.cbbUpdateKey->setCurrentIndex(-1);
    controls.cbbUpdateKey->setEditText(QString());
}

void TTableDestController::ShowUpdateKey()
{
    TTableDestUIPackage& controls = Controls();
    // Label and combo are shown only for load types that use an update key.
    const bool visible = TLoadTypes::UsesUpdateKey(controls.cbbLoadType->currentText());
    controls.lblUpdateKey->setVisible(visible);
    controls.cbbUpdateKey->setVisible(visible);
}

// The current table name is kept selected if the new schema also lists it.
void TTableDestController::SchemaChanged()
{
    FillTables(Controls().cbbDestTable->currentText());
    View->Changed();
}

void TTableDestController::TableChanged()
{
    FillUpdateKeys();
    View->Changed();
}

void TTableDestController::RefreshTables()
{
    FillTables(Controls().cbbDestTable->currentText());
    View->Changed();
}


// Returns without a word when there is no destination factory or no source, or when the creator
// does not create the table.
void TTableDestController::NewTable()
{
    if (!TDBGlobalStore::DestDBFactory || !Source)
        return;
    // The same creator and type mapping as a run that creates its missing table: a table source
    // is described by its dictionary (types, keys, defaults), a query by its columns' types. The
    // creator runs its statements through the destination's executor.
    TWizardTableSource source(*Source);
    TDestTableCreator creator(*TDBGlobalStore::DestDBFactory);
    creator.SetSourceOptions(&source);
    creator.DestSchema = Controls().cbbDestSchema->currentText();
    if (!creator.CreateDestTable())
        return;
    FillTables(creator.GetCreatedTableName());
    View->Changed();
}

// Selects the table named like the source's display name, or none. The change is then saved to the
// options and their structure read again, so later pages see the new table.
void TTableDestController::UpdateFromModels()
{
    if (!Source)
        return;
    TTableDestUIPackage& controls = Controls();
    {
        TMutedView muted(*View);
        controls.cbbDestTable->setCurrentIndex(IndexIgnoringCase(controls.cbbDestTable, Source->DisplayName()));
        FillUpdateKeys();
    }
    SaveToOptions();
    RefreshOptions();
}

void TTableDestController::RefreshOptions()
{
    Dest().Refresh();
}

// The schema is remembered as the last one only when the list has schemas. The update key is
// stored only for load types that use one, and empty otherwise.
void TTableDestController::SaveToOptions()
{
    TTableDestUIPackage& controls = Controls();
    TTableDestOptions& dest = Dest();
    dest.SetSchema(controls.cbbDestSchema->currentText());
    if (controls.cbbDestSchema->count() > 0)
        TLastSchemas::Dest = controls.cbbDestSchema->currentText();
    dest.Table->DestTable = controls.cbbDestTable->currentText();
    dest.Table->LoadType = controls.cbbLoadType->currentText();
    dest.Table->UpdateKey = TLoadTypes::UsesUpdateKey(dest.Table->LoadType) ? controls.cbbUpdateKey->currentText().trimmed()
                                                                             : QString();
}

// A stored schema that is not listed falls back to the first schema, or to -1 when the list is
// empty. The load type is matched in its canonical form without regard to case, defaulting to the
// first entry, and the update key goes into the edit text.
void TTableDestController::LoadFromOptions()
{
    TTableDestUIPackage& controls = Controls();
    TTableDestOptions& dest = Dest();
    TMutedView muted(*View);
    const int schema = controls.cbbDestSchema->findText(dest.Schema->DestSchema);
    controls.cbbDestSchema->setCurrentIndex(schema < 0 && controls.cbbDestSchema->count() > 0 ? 0 : schema);
    FillTables(dest.Table->DestTable);
    if (controls.cbbDestTable->currentIndex() < 0 && !dest.Table->DestTable.isEmpty()) {
        // A table the session names that is not listed (yet) is still shown, so the run can
        // create or report it.
        controls.cbbDestTable->addItem(dest.Table->DestTable);
        controls.cbbDestTable->setCurrentIndex(controls.cbbDestTable->count() - 1);
    }
    const int loadType = IndexIgnoringCase(controls.cbbLoadType, TLoadTypes::Canonical(dest.Table->LoadType));
    controls.cbbLoadType->setCurrentIndex(loadType < 0 ? 0 : loadType);
    ShowUpdateKey();
    controls.cbbUpdateKey->setEditText(dest.Table->UpdateKey);
}

// ---- field map

TFieldMapView::TFieldMapView(TFieldMapUIPackage& package, TTableDestOptions& dest)
    : Package(package)
    , Dest(dest)
{
}

// Needs at least one ticked row, a field on every ticked row, no field used by two ticked rows,
// and a set update key among the mapped fields. Row numbers in messages count from 1; e.g. ticked
// rows 0 and 2 both set to "ID" report field #3 as the same as field #1.
bool TFieldMapView::Validate()
{
    TTypedGrid* grid = Package.grdFields;
    const TFieldMapColumns& columns = Package.Columns;
    QList<int> ticked;
    for (int row = 0; row < grid->RowCount(); ++row) {
        if (grid->Checked(row, columns.Include))
            ticked << row;
    }
    if (ticked.isEmpty())
        return Refuse(QStringLiteral("please select table fields."), grid);
    for (int row : ticked) {
        if (grid->Text(row, columns.Field).isEmpty()) {
            grid->SelectCell(row, columns.Field);
            return Refuse(QStringLiteral("please config field #") + QString::number(row + 1), grid);
        }
    }
    // Each ticked row is compared with every earlier ticked row, so the message names the later
    // row of the first pair found.
    for (int j = 0; j < ticked.size(); ++j) {
        for (int i = 0; i < j; ++i) {
            if (grid->Text(ticked[i], columns.Field) == grid->Text(ticked[j], columns.Field)) {
                grid->SelectCell(ticked[j], columns.Field);
                return Refuse(QStringLiteral("field #") + QString::number(ticked[j] + 1)
                        + QStringLiteral(" should not same as field #") + QString::number(ticked[i] + 1)
                        + QStringLiteral(" please change it."),
                    grid);
            }
        }
    }
    const QString key = Dest.Table->UpdateKey;
    if (!key.isEmpty()) {
        bool mapped = false;
        for (int row : ticked)
            mapped = mapped || grid->Text(row, columns.Field) == key;
        if (!mapped)
            return Refuse(QStringLiteral("Please check Update Key: ") + key, nullptr);
    }
    return true;
}

TFieldMapUIPackage& TTableFieldMapController::Controls() const
{
    return TPartUIPackage::As<TFieldMapUIPackage>(Package);
}

// The view gets the destination options so Validate can check the update key. The NullIf column is
// hidden from the start.
void TTableFieldMapController::CreateView()
{
    TFieldMapUIPackage& controls = Controls();
    const TFieldMapColumns& columns = Controls().Columns;
    View = std::make_unique<TFieldMapView>(controls, *DestOptions);
    controls.grdFields->SetColumnVisible(columns.NullIf, false);
    View->RegisterEvent(controls.grdFields, QStringLiteral("OnCellChange"));
    View->RegisterEvent(controls.btnSelectAll, QStringLiteral("OnClick"));
    View->RegisterEvent(controls.btnSelectNone, QStringLiteral("OnClick"));
    QObject::connect(controls.grdFields, &TTypedGrid::CellChanged, controls.grdFields,
        [this](int row, int column) { GuardSlot([this, row, column] { CellChanged(row, column); }); });
    QObject::connect(controls.btnSelectAll, &QPushButton::clicked, controls.btnSelectAll,
        [this] { GuardSlot([this] { SelectAll(true); }); });
    QObject::connect(controls.btnSelectNone, &QPushButton::clicked, controls.btnSelectNone,
        [this] { GuardSlot([this] { SelectAll(false); }); });
}

// Every row is set in one muted pass, followed by a single change.
void TTableFieldMapController::SelectAll(bool checked)
{
    TTypedGrid* grid = Controls().grdFields;
    const TFieldMapColumns& columns = Controls().Columns;
    {
        TMutedView muted(*View);
        for (int row = 0; row < grid->RowCount(); ++row)
            grid->SetChecked(row, columns.Include, checked);
    }
    View->Changed();
}

void TTableFieldMapController::CellChanged(int row, int column)
{
    TTypedGrid* grid = Controls().grdFields;
    const TFieldMapColumns& columns = Controls().Columns;
    // A format is proposed only when the Field column changed and the destination has a structure;
    // it is matched from the row's field and the source's preview rows.
    if (column == grid->ColumnIndex(columns.Field) && DestOptions->TableStruct()) {
        TTableDateFormatMatcher matcher(DestOptions->TableStruct());
        TMutedView muted(*View);
        grid->SetText(row, columns.Format, matcher.MatchFormat(grid->Text(row, columns.Field), row, Source->PreviewRows));
    }
    View->Changed();
}

// The Field column offers the destination structure's fields. The Format column offers its format
// choices and is hidden when there are none. Rows are cleared and one row is made per source
// column; a row with no entry in included is ticked.
void TTableFieldMapController::FillRows(
    const QStringList& fields, const QStringList& formats, const QList<bool>& included, const QStringList& nullIfs)
{
    TTypedGrid* grid = Controls().grdFields;
    const TFieldMapColumns& columns = Controls().Columns;
    TMutedView muted(*View);
    TTableStruct* structure = DestOptions->TableStruct();
    const QStringList destFields = structure ? structure->FieldNames : QStringList();
    grid->ColumnByName(columns.Field)->SetItems(destFields);
    QStringList choices;
    if (structure)
        choices = TTableDateFormatMatcher(structure).GetFormatChoices();
    grid->ColumnByName(columns.Format)->SetItems(choices);
    grid->SetColumnVisible(columns.Format, !choices.isEmpty());
    grid->Clear();
    const QStringList& names = Source->ColumnNames;
    for (int i = 0; i < names.size(); ++i) {
        grid->InsertRow(i);
        grid->SetChecked(i, columns.Include, included.value(i, true));
        grid->SetText(i, columns.Column, names[i]);
        // A stored field the table no longer has shows empty, so Next asks for it.
        const qsizetype field = IndexOfName(destFields, fields.value(i));
        // The grid shows the field as spelled in the destination's field list.
        grid->SetText(i, columns.Field, field < 0 ? QString() : destFields[field]);
        grid->SetText(i, columns.Format, formats.value(i));
        // Only a NULLIF text a session names by hand: the source's NULL is NULL without one.
        grid->SetText(i, columns.NullIf, nullIfs.value(i));
    }
}

// The matcher stays null without a destination structure, and the pairing then gets no field
// names. The included list is left empty, so every row comes out ticked, with no NullIf text.
void TTableFieldMapController::UpdateFromModels()
{
    TTableStruct* structure = DestOptions->TableStruct();
    std::unique_ptr<TTableDateFormatMatcher> matcher;
    if (structure)
        matcher = std::make_unique<TTableDateFormatMatcher>(structure);
    // Table and query sources pair alike, the names a run's table creator gave the columns included.
    const QList<TFieldPairRow> pairs = AutoPairFields(Source->ColumnNames,
        structure ? structure->FieldNames : QStringList(), matcher.get(), Source->PreviewRows,
        CreatedFieldNamesOf(structure ? structure->TableName : QString(), Source->ColumnNames));
    QStringList fields;
    QStringList formats;
    for (const TFieldPairRow& pair : pairs) {
        fields << pair.DestField;
        formats << pair.Format;
    }
    FillRows(fields, formats, {});
}

// Selection and fields are cleared and rebuilt from the grid. Each ticked row selects its source
// column and adds one field with its format and NullIf, in row order.
void TTableFieldMapController::SaveToOptions()
{
    TTypedGrid* grid = Controls().grdFields;
    const TFieldMapColumns& columns = Controls().Columns;
    Source->MapColumns = true;
    Source->ClearSelection();
    DestOptions->ClearFields();
    for (int row = 0; row < grid->RowCount(); ++row) {
        if (!grid->Checked(row, columns.Include))
            continue;
        Source->SelectColumn(row);
        DestOptions->AddField({grid->Text(row, columns.Field), grid->Text(row, columns.Format), grid->Text(row, columns.NullIf), false});
    }
}

// Stored fields are spread back onto the rows. E.g. 4 columns, selected positions {2, 0} and
// fields {A, B}: row 2 gets A, row 0 gets B, and rows 1 and 3 stay unticked.
void TTableFieldMapController::LoadFromOptions()
{
    DestOptions->Refresh();
    // A session without a field list gets the automatic pairing.
    if (DestOptions->FieldCount() == 0) {
        UpdateFromModels();
        return;
    }
    // The k-th selected column feeds the k-th stored field, whatever the order of the selection.
    const int columns = int(Source->ColumnNames.size());
    QStringList fields;
    QStringList formats;
    QStringList nullIfs;
    QList<bool> included;
    for (int i = 0; i < columns; ++i) {
        fields << QString();
        formats << QString();
        nullIfs << QString();
        // With no stored selection every row starts ticked, and the first min(columns, fields)
        // rows take the fields in order.
        included << (Source->SelectedColumns.isEmpty());
    }
    const int pairs = Source->SelectedColumns.isEmpty() ? std::min(columns, DestOptions->FieldCount())
                                                        : std::min(int(Source->SelectedColumns.size()), DestOptions->FieldCount());
    for (int k = 0; k < pairs; ++k) {
        const int position = Source->SelectedColumns.isEmpty() ? k : Source->SelectedColumns[k].Position;
        // A stored position outside the current columns is skipped, and its field is dropped.
        if (position < 0 || position >= columns)
            continue;
        included[position] = true;
        fields[position] = DestOptions->FieldName(k);
        formats[position] = DestOptions->DateFormatOf(k);
        nullIfs[position] = DestOptions->NullIfOf(k);
    }
    FillRows(fields, formats, included, nullIfs);
}
