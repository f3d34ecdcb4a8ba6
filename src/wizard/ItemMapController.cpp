/*
 * Runs the Tables To Tables map page and the Map Fields dialog it opens. The page controller keeps
 * the grid and the map options in step. UpdateFromModels and LoadFromOptions build the rows from
 * the source set and the target schema's table list. SaveToOptions reads every row back into
 * Map().Items, and each cell change or Select All ends with it. Column maps are kept in
 * FieldsMaps, keyed by source table. One is made automatically for a row whose destination exists,
 * removed when the destination stops being an existing table, and edited through a TFieldsMapper
 * made on first use. CanLeave checks each ticked row.
 */
#include "wizard/ItemMapController.h"

#include "core/DBGlobalStore.h"
#include "core/OptionsText.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "log/Log.h"
#include "mainwindow/ViewDataForm.h"
#include "options/DestSetOptions.h"
#include "options/FieldAutoPairing.h"
#include "options/FieldsMapStringTranslator.h"
#include "options/OptionsSide.h"
#include "options/SourceSetOptions.h"
#include "platform/Exception.h"
#include "tables/TableCreator.h"
#include "tables/TableDateFormatMatcher.h"
#include "widgets/TypedGrid.h"
#include "widgets/UserDialogs.h"
#include "wizard/DestController.h"
#include "wizard/MapFieldsDlg.h"
#include "wizard/UIPackage.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPushButton>
#include <QStyle>

namespace {

// Object names of the map grid's columns. Cells are addressed by these names, and the button
// handler compares column indexes against them.
const QString kInclude = QStringLiteral("clmInclude");
const QString kSource = QStringLiteral("clmSourceTable");
const QString kDest = QStringLiteral("clmDestTable");
const QString kFields = QStringLiteral("clmFields");

// The marker is compared without letter case, so any casing of it means the table is still to be
// created.
bool IsToBeCreated(const QString& destItem)
{
    return destItem.compare(TItemMapItem::ToBeCreated, Qt::CaseInsensitive) == 0;
}

void ShowWarning(const QString& text)
{
    TUserDialogs::Current().ShowMessage(nullptr, text, TUserDialogs::TKind::Warning);
}

// One entry of a stored field map.
struct TFieldMapEntry {
    bool Selected = false;
    QString Column;
    QString Field;
};

// Each split entry is read as its selected flag, source column and destination field. value()
// gives an empty string for a missing part, so a short entry yields empty names instead of
// failing.
QList<TFieldMapEntry> ParseFieldMap(const QString& text)
{
    QList<TFieldMapEntry> entries;
    for (const QStringList& parts : TOptionsText::SplitList(text))
        entries << TFieldMapEntry {TOptionsText::ListTextToBool(parts.value(0)), parts.value(1), parts.value(2)};
    return entries;
}

} // namespace

// ---- TFieldsMapper

TFieldsMapper::TFieldsMapper(TSourceOptions& source, TTableDestOptions& dest, QWidget* parent)
    : FSource(source)
    , FDest(dest)
    , FDialog(std::make_unique<TMapFieldsDlg>(parent))
    , FPackage(std::make_unique<TFieldMapUIPackage>(TFieldMapColumns::MapFieldsDialog()))
    , FController(std::make_unique<TTableFieldMapController>())
{
    // The controller is wired to the options and to the dialog's controls once, here, so that
    // every Edit call reuses them.
    FController->Source = &FSource;
    FController->DestOptions = &FDest;
    FPackage->Attach(FDialog.get());
    FController->AttachUI(FPackage.get());
}

TFieldsMapper::~TFieldsMapper()
{
    // The controller is released before the package and dialog it is attached to.
    FController.reset();
}

bool TFieldsMapper::Edit(const QString& sourceTable, const QString& destTable, const QString& storedMap, QString& map)
{
    TFieldsMapStringTranslator translator(&FSource, &FDest);
    bool paired = false;
    // A stored map is read into the options and then into the grid. If it cannot be read for this
    // source table, a warning is shown and the columns are paired anew below.
    if (!storedMap.isEmpty()) {
        try {
            translator.TextToFieldMap(storedMap, sourceTable);
            FController->LoadFromOptions();
            paired = true;
        } catch (const TException& error) {
            ShowWarning(error.Message() + QStringLiteral("; the columns are paired anew."));
        }
    }
    // With no stored map, or an unreadable one, the destination is refreshed and the controller
    // pairs the columns from the current models.
    if (!paired) {
        FDest.Refresh();
        FController->UpdateFromModels();
    }
    FDialog->SetTables(sourceTable, destTable);
    if (FDialog->exec() != QDialog::Accepted)
        return false;
    // The dialog keeps the map as text; the source's own setting is left as it was.
    const bool mapColumns = FSource.MapColumns;
    FController->SaveToOptions();
    FSource.MapColumns = mapColumns;
    // The options as saved by the dialog are turned back into the stored text, which the caller
    // keeps under the source table's name.
    map = translator.FieldMapToText();
    return true;
}

// ---- TItemMapView

TItemMapView::TItemMapView(TItemMapUIPackage& package)
    : Package(package)
{
}

bool TItemMapView::Validate()
{
    TTypedGrid* grid = Package.grdTables;
    // The page passes once any row is ticked; an empty grid fails.
    for (int row = 0; row < grid->RowCount(); ++row) {
        if (grid->Checked(row, kInclude))
            return true;
    }
    return Refuse(QStringLiteral("please select items"), grid);
}

// ---- TNToNItemMapController

TNToNItemMapController::TNToNItemMapController() = default;
TNToNItemMapController::~TNToNItemMapController() = default;

TNToNItemMapOptions& TNToNItemMapController::Map() const
{
    return ModelAs<TNToNItemMapOptions>(Options);
}

TNItemSourceSetOptions& TNToNItemMapController::SourceSet() const
{
    return ModelAs<TNItemSourceSetOptions>(Map().SourceSet());
}

TNItemDestSetOptions& TNToNItemMapController::DestSet() const
{
    return ModelAs<TNItemDestSetOptions>(Map().DestSet());
}

TSchemaContainOptions& TNToNItemMapController::Contain() const
{
    return ModelAs<TSchemaContainOptions>(&DestSet().Contain());
}

TItemMapUIPackage& TNToNItemMapController::Controls() const
{
    return TPartUIPackage::As<TItemMapUIPackage>(Package);
}

void TNToNItemMapController::CreateView()
{
    TItemMapUIPackage& controls = Controls();
    View = std::make_unique<TItemMapView>(controls);
    // Every handler below runs its work inside GuardSlot.
    View->RegisterEvent(controls.grdTables, QStringLiteral("OnCellChange"));
    QObject::connect(controls.grdTables, &TTypedGrid::CellChanged, controls.grdTables,
        [this](int row, int column) { GuardSlot([this, row, column] { CellChanged(row, column); }); });
    QObject::connect(controls.grdTables, &TTypedGrid::ButtonClicked, controls.grdTables, [this](int row, int column) {
        GuardSlot([this, row, column] {
            // Column indexes are looked up at click time, so a button in any other column does
            // nothing.
            if (column == Controls().grdTables->ColumnIndex(kFields))
                EditFields(row);
            else if (column == Controls().grdTables->ColumnIndex(kSource))
                ViewSourceTable(row);
        });
    });
    QObject::connect(controls.btnSelectAll, &QPushButton::clicked, controls.btnSelectAll,
        [this] { GuardSlot([this] { SelectAll(true); }); });
    QObject::connect(controls.btnSelectNone, &QPushButton::clicked, controls.btnSelectNone,
        [this] { GuardSlot([this] { SelectAll(false); }); });
}

std::function<QString(const QString&)> TNToNItemMapController::TableNameRules() const
{
    // With no live destination there are no naming rules, and an empty function is returned for
    // the callers to pass on as is.
    TDBObjectFactory* dest = TOptionsSide::Dest().Live();
    if (!dest)
        return {};
    // The lambda captures the shared_ptr, so the creator lives as long as the returned function.
    std::shared_ptr<TTableCreator> creator = TTableCreator::Create(dest->GetDBType());
    return [creator](const QString& name) { return creator->NormalizeTableName(name); };
}

bool TNToNItemMapController::Exists(const QString& destItem) const
{
    // Only a real table of the target schema counts; empty text and the ToBeCreated marker are
    // ruled out before the name is looked up.
    return !destItem.isEmpty() && !IsToBeCreated(destItem) && IndexOfName(Contain().TableList, destItem) >= 0;
}

void TNToNItemMapController::FillRows(const TItemMapItems& items)
{
    TTypedGrid* grid = Controls().grdTables;
    TMutedView muted(*View);
    // The drop-down offers the schema's tables plus the ToBeCreated marker.
    grid->ColumnByName(kDest)->SetItems(Contain().TableList + QStringList {TItemMapItem::ToBeCreated});
    const QIcon fields = QApplication::style()->standardIcon(QStyle::SP_FileDialogDetailedView);
    // The rows are rebuilt from scratch while the view is muted.
    grid->Clear();
    for (int row = 0; row < items.size(); ++row) {
        grid->InsertRow(row);
        grid->SetChecked(row, kInclude, items[row].Include);
        grid->SetText(row, kSource, items[row].SourceItem);
        grid->SetText(row, kDest, items[row].DestItem);
        grid->SetValue(row, kFields, fields);
    }
}

bool TNToNItemMapController::PrepareRow(const QString& source, const QString& dest)
{
    TNItemSourceSetOptions& sourceSet = SourceSet();
    // A source table no longer in the set returns false with nothing prepared, and the caller
    // skips the row.
    const int index = sourceSet.IndexOfItem(source);
    if (index < 0)
        return false;
    sourceSet.SelectItem(index);
    // This sets up the destination options for the pair, which the default map and the Map Fields
    // dialog then read.
    DestSet().PrepareItem({source, dest});
    return true;
}

void TNToNItemMapController::MakeDefaultFieldMap(const QString& source, const QString& dest)
{
    if (!PrepareRow(source, dest))
        return;
    TDestOptions& destOptions = DestSet().Dest();
    std::unique_ptr<TTableDateFormatMatcher> matcher;
    // The date-format matcher exists only when the destination has a table structure; otherwise
    // null is passed.
    if (destOptions.TableStruct())
        matcher = std::make_unique<TTableDateFormatMatcher>(destOptions.TableStruct());
    Map().DestColumns().FieldsMaps.SetValue(source, DefaultFieldMapText(SourceSet().Source(), destOptions, matcher.get()));
}

void TNToNItemMapController::UpdateFromModels()
{
    TWaitCursor wait;
    Contain().Refresh();
    const QStringList& tables = Contain().TableList;
    const auto rules = TableNameRules();
    TItemMapItems items;
    for (const QString& source : SourceSet().Items())
        items << TItemMapItem {true, source, DefaultDestItem(source, tables, rules)};
    Map().Items = items;
    // The old maps are cleared first, so no map made for an earlier destination survives.
    Map().DestColumns().FieldsMaps.Clear();
    FillRows(items);
    // Only rows with an existing destination get an automatic map; rows still to be created get
    // none.
    for (const TItemMapItem& item : items) {
        if (Exists(item.DestItem))
            MakeDefaultFieldMap(item.SourceItem, item.DestItem);
    }
}

void TNToNItemMapController::LoadFromOptions()
{
    TWaitCursor wait;
    Contain().Refresh();
    const TItemMapItems rows = ShownItemMap(SourceSet().Items(), Map().Items, Contain().TableList, TableNameRules());
    FillRows(rows);
    for (const TItemMapItem& row : rows) {
        // Stored maps are kept. A default map is made only for an existing destination that has no
        // map yet.
        if (Exists(row.DestItem) && !Map().DestColumns().FieldsMaps.Contains(row.SourceItem))
            MakeDefaultFieldMap(row.SourceItem, row.DestItem);
    }
}

void TNToNItemMapController::SaveToOptions()
{
    TTypedGrid* grid = Controls().grdTables;
    TItemMapItems items;
    for (int row = 0; row < grid->RowCount(); ++row)
        items << TItemMapItem {grid->Checked(row, kInclude), grid->Text(row, kSource), grid->Text(row, kDest)};
    Map().Items = items;
}

void TNToNItemMapController::CellChanged(int row, int column)
{
    TTypedGrid* grid = Controls().grdTables;
    if (column == grid->ColumnIndex(kDest)) {
        // A new destination gets the map of its own fields; a map of the old table's fields
        // would write into fields the new table may not have.
        const QString source = grid->Text(row, kSource);
        const QString dest = grid->Text(row, kDest);
        TWaitCursor wait;
        if (Exists(dest))
            MakeDefaultFieldMap(source, dest);
        else
            Map().DestColumns().FieldsMaps.Remove(source);
    }
    // Any change, a tick included, is written back into the options.
    SaveToOptions();
}

void TNToNItemMapController::SelectAll(bool checked)
{
    TTypedGrid* grid = Controls().grdTables;
    {
        // The inner scope ends the mute before SaveToOptions runs.
        TMutedView muted(*View);
        for (int row = 0; row < grid->RowCount(); ++row)
            grid->SetChecked(row, kInclude, checked);
    }
    SaveToOptions();
}

void TNToNItemMapController::EditFields(int row)
{
    TTypedGrid* grid = Controls().grdTables;
    const QString source = grid->Text(row, kSource);
    const QString dest = grid->Text(row, kDest);
    // A table that does not exist yet has no fields to map.
    if (dest.isEmpty() || IsToBeCreated(dest)) {
        ShowWarning(QStringLiteral("You need choice a destination item before config fields."));
        return;
    }
    if (!PrepareRow(source, dest))
        return;
    // The mapper is made once and reused for later rows. It is bound to the destination options
    // object in place at the first edit.
    if (!FMapper) {
        auto* destTable = dynamic_cast<TTableDestOptions*>(&DestSet().Dest());
        if (!destTable)
            throw TException(QStringLiteral("The destination of ") + dest + QStringLiteral(" is no table"));
        FMapper = std::make_unique<TFieldsMapper>(SourceSet().Source(), *destTable, Package->Form);
    }
    TNameValueList& maps = Map().DestColumns().FieldsMaps;
    QString map;
    // The stored map is passed in, or an empty string when there is none. Only OK stores the
    // edited text.
    if (FMapper->Edit(source, dest, maps.Values(source), map))
        maps.SetValue(source, map);
}

void TNToNItemMapController::ViewSourceTable(int row)
{
    TDBObjectFactory* side = TOptionsSide::Source().Live();
    if (!side)
        return;
    // The table lives in the schema the tables were chosen from, which need not be the logon's.
    const QString schema = ModelAs<TSchemaChoiceOptions>(&SourceSet().Choice()).Schema->SourceSchema;
    // The viewer is parented to the form and deletes itself on close, so nothing here keeps a
    // pointer to it.
    auto* viewer = new TViewDataForm(Package->Form);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->Open(*side->GetConnection(), side->GetDictionary()->GetSelectSql(schema, Controls().grdTables->Text(row, kSource)));
    viewer->show();
}

QString TNToNItemMapController::CheckFieldMap(int number, const QString& source, const QString& dest) const
{
    // For row 2 with source ORDERS, this reads "please config table #2 ORDERS".
    const QString table = QStringLiteral("please config table #") + QString::number(number) + u' ' + source;
    const TNameValueList& maps = Map().DestColumns().FieldsMaps;
    // A row with no stored map at all is reported as needing its fields configured.
    if (!maps.Contains(source))
        return table + QStringLiteral(" fields");
    const QStringList fields = TOptionsSide::Dest().Dictionary().GetFieldNames(Contain().Schema->DestSchema, dest);
    const QList<TFieldMapEntry> entries = ParseFieldMap(maps.Values(source));
    QStringList used;
    // j counts every entry, unselected ones too, so the field number in a message is the entry's
    // place in the whole map.
    for (int j = 0; j < entries.size(); ++j) {
        const TFieldMapEntry& entry = entries[j];
        if (!entry.Selected)
            continue;
        const QString prefix = table + QStringLiteral(" field #") + QString::number(j + 1) + u' ' + entry.Column;
        // The first fault found ends the check with its message.
        if (entry.Column.isEmpty() || entry.Field.isEmpty())
            return prefix;
        if (IndexOfName(fields, entry.Field) < 0)
            return prefix + QStringLiteral(": ") + dest + QStringLiteral(" has no field ") + entry.Field;
        // used collects each accepted field, so a second column mapped to the same field is
        // reported.
        if (IndexOfName(used, entry.Field) >= 0)
            return prefix + QStringLiteral(": the field ") + entry.Field + QStringLiteral(" is fed by another column");
        used << entry.Field;
    }
    return QString();
}

bool TNToNItemMapController::CanLeave()
{
    TTypedGrid* grid = Controls().grdTables;
    // The schema's table list is refreshed before any row is checked.
    Contain().Refresh();
    for (int row = 0; row < grid->RowCount(); ++row) {
        if (!grid->Checked(row, kInclude))
            continue;
        const QString source = grid->Text(row, kSource);
        const QString dest = grid->Text(row, kDest);
        QString message;
        // A blank or spaces-only destination fails. A ToBeCreated row needs no field map.
        if (dest.trimmed().isEmpty())
            message = QStringLiteral("please config dest table #") + QString::number(row + 1);
        else if (!IsToBeCreated(dest))
            message = CheckFieldMap(row + 1, source, dest);
        if (!message.isEmpty()) {
            // The first failing row's destination cell is selected, the warning is shown, and
            // leaving is refused.
            grid->SelectCell(row, kDest);
            ShowWarning(message);
            return false;
        }
    }
    return true;
}

void TNToNItemMapController::RefreshAfterRun()
{
    TTypedGrid* grid = Controls().grdTables;
    Contain().Refresh();
    const auto rules = TableNameRules();
    TGridColumn* column = grid->ColumnByName(kDest);
    TMutedView muted(*View);
    for (int row = 0; row < grid->RowCount(); ++row) {
        // Only ticked rows still reading ToBeCreated are looked at.
        if (!grid->Checked(row, kInclude) || !IsToBeCreated(grid->Text(row, kDest)))
            continue;
        // After the refresh, the default naming is tried again. If it still yields the marker, the
        // row is left as it is.
        const QString made = DefaultDestItem(grid->Text(row, kSource), Contain().TableList, rules);
        if (IsToBeCreated(made))
            continue;
        // The made table is added to the drop-down's items when it is missing, before the cell
        // gets it.
        if (!column->Items().contains(made))
            column->SetItems(QStringList(column->Items()) << made);
        grid->SetText(row, kDest, made);
    }
    // The new destinations are written back into Map().Items.
    SaveToOptions();
}
