/*
 * Runs the source page of the set wizards: a schema combo, a Show Views box and a grid of the
 * schema's tables with tick boxes. A change of schema or Show Views rereads the table list and
 * ticks every table. Select All and Select None touch only the shown rows, and a label counts the
 * ticked rows. NextFromPage saves the page and checks it. It then compares a key of schema, views
 * flag and ticked tables with the last shown key, and notifies the later pages only when they
 * differ.
 */
#include "wizard/SourceSetController.h"

#include "options/SourceSetOptions.h"
#include "widgets/TypedGrid.h"
#include "widgets/UserDialogs.h"
#include "wizard/LastSchemas.h"
#include "wizard/SourceController.h"
#include "wizard/UIPackage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {

const QString kInclude = QStringLiteral("clmSourceInclude");
const QString kTable = QStringLiteral("clmSourceTable");

QStringList ChoiceKey(const TSchemaChoiceOptions& choice)
{
    // Example: schema S with views shown and T1, T2 ticked gives {S, 1, T1, T2}. The order of the
    // ticked names counts in the comparison.
    return QStringList {choice.Schema->SourceSchema, choice.Schema->ShowViews ? QStringLiteral("1") : QStringLiteral("0")}
    + choice.SelectedItems->SelectedItems;
}

} // namespace

TSourceSetView::TSourceSetView(TSourceSetUIPackage& package)
    : Package(package)
{
}

bool TSourceSetView::Validate()
{
    if (!ValidateSourceSchema(Package.cbbSourceSchema))
        return false;
    TTypedGrid* grid = Package.grdTableList;
    // Every row counts, including rows the filter hides.
    for (int row = 0; row < grid->RowCount(); ++row) {
        if (grid->Checked(row, kInclude))
            return true;
    }
    return Refuse(QStringLiteral("Please select items."), grid);
}

TNItemSourceSetOptions& TNItemSourceSetController::SourceSet() const
{
    return ModelAs<TNItemSourceSetOptions>(Options);
}

TSchemaChoiceOptions& TNItemSourceSetController::Choice() const
{
    return ModelAs<TSchemaChoiceOptions>(&SourceSet().Choice());
}

TSourceSetUIPackage& TNItemSourceSetController::Controls() const
{
    return TPartUIPackage::As<TSourceSetUIPackage>(Package);
}

void TNItemSourceSetController::CreateView()
{
    TSourceSetUIPackage& controls = Controls();
    View = std::make_unique<TSourceSetView>(controls);
    TMutedView muted(*View);
    // The model starts at the logon's database, else the default schema; a new wizard at the
    // schema the last one used.
    const bool fresh = !Choice().Schema->Loaded;
    FillSourceSchemas(controls.lblSourceSchema, controls.cbbSourceSchema, Choice().Schema->SourceSchema, fresh);
    // A fresh wizard whose combo chose another schema moves the model there and rereads its tables
    // before the grid is filled.
    if (fresh && controls.cbbSourceSchema->currentIndex() >= 0
        && controls.cbbSourceSchema->currentText() != Choice().Schema->SourceSchema) {
        Choice().Schema->SourceSchema = controls.cbbSourceSchema->currentText();
        Choice().Schema->Refresh();
    }
    // A new page starts with every table ticked.
    FillTables({}, true);

    View->RegisterEvent(controls.cbbSourceSchema, QStringLiteral("OnChange"));
    View->RegisterEvent(controls.chkShowViews, QStringLiteral("OnClick"));
    View->RegisterEvent(controls.grdTableList, QStringLiteral("OnCellChange"));
    QObject::connect(controls.cbbSourceSchema, &QComboBox::currentIndexChanged, controls.cbbSourceSchema,
        [this] { GuardSlot([this] { SchemaChanged(); }); });
    QObject::connect(controls.chkShowViews, &QCheckBox::toggled, controls.chkShowViews,
        [this] { GuardSlot([this] { SchemaChanged(); }); });
    // Each cell change recounts the ticked tables for the label.
    QObject::connect(controls.grdTableList, &TTypedGrid::CellChanged, controls.grdTableList, [this] { ShowTickedCount(); });
    QObject::connect(controls.btnSelectAll, &QPushButton::clicked, controls.btnSelectAll,
        [this] { GuardSlot([this] { SelectAll(true); }); });
    QObject::connect(controls.btnSelectNone, &QPushButton::clicked, controls.btnSelectNone,
        [this] { GuardSlot([this] { SelectAll(false); }); });
}

void TNItemSourceSetController::SchemaChanged()
{
    // The tables of the new schema are every table there, ticked; the later pages follow at Next.
    TSourceSetUIPackage& controls = Controls();
    TSchemaChoiceOptions& choice = Choice();
    choice.Schema->SourceSchema = controls.cbbSourceSchema->currentText();
    // The schema is recorded for the next fresh wizard right away, not only at SaveToOptions.
    TLastSchemas::Source = choice.Schema->SourceSchema;
    choice.Schema->ShowViews = controls.chkShowViews->isChecked();
    choice.Schema->Refresh();
    FillTables({}, true);
}

void TNItemSourceSetController::FillTables(const QStringList& ticked, bool tickAll)
{
    TTypedGrid* grid = Controls().grdTableList;
    TMutedView muted(*View);
    grid->Clear();
    const QStringList& tables = Choice().Schema->TableList;
    for (int row = 0; row < tables.size(); ++row) {
        grid->InsertRow(row);
        grid->SetText(row, kTable, tables[row]);
        // Exact comparison: a schema may hold tables whose names differ only in letter case.
        grid->SetChecked(row, kInclude, tickAll || ticked.contains(tables[row]));
    }
    ShowTickedCount();
}

void TNItemSourceSetController::ShowTickedCount()
{
    TSourceSetUIPackage& controls = Controls();
    // Both counts cover all rows, shown or not.
    controls.lblTickedCount->setText(
        QObject::tr("%1 of %2 tables ticked").arg(TickedTables().size()).arg(controls.grdTableList->RowCount()));
}

void TNItemSourceSetController::SelectAll(bool checked)
{
    TTypedGrid* grid = Controls().grdTableList;
    TMutedView muted(*View);
    for (int row = 0; row < grid->RowCount(); ++row) {
        // Rows the filter hides keep their ticks.
        if (grid->RowShown(row))
            grid->SetChecked(row, kInclude, checked);
    }
    ShowTickedCount();
}

QStringList TNItemSourceSetController::TickedTables() const
{
    TTypedGrid* grid = Controls().grdTableList;
    QStringList tables;
    for (int row = 0; row < grid->RowCount(); ++row) {
        if (grid->Checked(row, kInclude))
            tables << grid->Text(row, kTable);
    }
    return tables;
}

void TNItemSourceSetController::SaveToOptions()
{
    TSourceSetUIPackage& controls = Controls();
    TSchemaChoiceOptions& choice = Choice();
    // An empty combo means there are no schemas, so the model's schema is left as it is.
    if (controls.cbbSourceSchema->count() > 0) {
        choice.Schema->SourceSchema = controls.cbbSourceSchema->currentText();
        TLastSchemas::Source = choice.Schema->SourceSchema;
    }
    choice.Schema->ShowViews = controls.chkShowViews->isChecked();
    choice.SelectedItems->SelectedItems = TickedTables();
}

void TNItemSourceSetController::LoadFromOptions()
{
    TSourceSetUIPackage& controls = Controls();
    TSchemaChoiceOptions& choice = Choice();
    TMutedView muted(*View);
    SelectSourceSchema(controls.cbbSourceSchema, choice.Schema->SourceSchema);
    controls.chkShowViews->setChecked(choice.Schema->ShowViews);
    // The table list is read again before the grid is filled, so the saved ticks apply to the
    // schema's current tables. Saved names the schema no longer holds get no row.
    choice.Schema->Refresh();
    FillTables(choice.SelectedItems->SelectedItems, false);
    // The later pages load theirs from the same session.
    FShownChoice = ChoiceKey(choice);
}

bool TNItemSourceSetController::NextFromPage()
{
    // The page goes into the model before the checks, so a refused Next still leaves the model
    // holding the page's values.
    SaveToOptions();
    if (!Validate())
        return false;
    // Item 0, the first ticked table, becomes the current item for the later pages.
    SourceSet().SelectItem(0);
    const QStringList choice = ChoiceKey(Choice());
    // An unchanged choice only saves the session options, so the later pages keep their edits. A
    // changed one is saved with notification and becomes the new shown key.
    if (choice == FShownChoice) {
        SaveSessionOptions();
        return true;
    }
    SaveAndNotify();
    FShownChoice = choice;
    return true;
}
