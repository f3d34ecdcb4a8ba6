/*
 * Runs the source page of the one-item wizards, for either a table or a query source. Free
 * functions fill, select and check the schema combo, both for this page and for the set page. Each
 * controller builds its view in CreateView. SaveToOptions copies the controls into the session's
 * item source, and LoadFromOptions copies them back. RefreshOptions rereads the columns and
 * preview rows from the model and redraws the grid through FillPreviewGrid.
 */
#include "wizard/SourceController.h"

#include "core/DBGlobalStore.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "options/SourceSetOptions.h"
#include "widgets/SqlEdit.h"
#include "widgets/UserDialogs.h"
#include "wizard/LastSchemas.h"
#include "wizard/PreviewGrid.h"
#include "wizard/UIPackage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace {

TDBDictionary* SourceDictionary()
{
    // Null when no source database factory is set, which makes FillSourceSchemas see no schemas.
    return TDBGlobalStore::SourceDBFactory ? TDBGlobalStore::SourceDBFactory->GetDictionary() : nullptr;
}

void ShowNotExists(const QString& what, const QString& name)
{
    TUserDialogs::Current().ShowMessage(nullptr, what + QStringLiteral("\"") + name + QStringLiteral("\" not exists."),
        TUserDialogs::TKind::Warning);
}

} // namespace

void FillSourceSchemas(QLabel* label, QComboBox* combo, const QString& current, bool fresh)
{
    const QStringList schemas = SourceDictionary() ? SourceDictionary()->GetSchemaNames() : QStringList();
    combo->addItems(schemas);
    if (schemas.isEmpty()) {
        label->hide();
        combo->hide();
    }
    // A new wizard (no schema of its own yet) starts where the last one left off.
    const int last = fresh || current.isEmpty() ? schemas.indexOf(TLastSchemas::Source) : -1;
    combo->setCurrentIndex(last >= 0 ? last : schemas.indexOf(current));
}

void SelectSourceSchema(QComboBox* combo, const QString& schema)
{
    const int index = combo->findText(schema);
    // With no schemas in the combo a missing name is not reported, since FillSourceSchemas hides
    // the combo in that case.
    if (combo->count() > 0 && index < 0)
        ShowNotExists(QStringLiteral("Source DB Schema: "), schema);
    combo->setCurrentIndex(index);
}

bool ValidateSourceSchema(QComboBox* combo)
{
    // An empty combo, which is the no-schema case, always passes.
    if (combo->count() > 0 && combo->currentIndex() < 0) {
        TUserDialogs::Current().ShowMessage(combo->window(), QStringLiteral("choice or input schema name"), TUserDialogs::TKind::Warning);
        combo->setFocus();
        return false;
    }
    return true;
}

TTableSourceView::TTableSourceView(TTableSourceUIPackage& package)
    : Package(package)
{
}

bool TTableSourceView::Validate()
{
    if (!ValidateSourceSchema(Package.cbbSourceSchema))
        return false;
    // Only the trimmed text is checked, not whether it is in the table list.
    if (Package.cbbSourceTable->currentText().trimmed().isEmpty())
        return Refuse(QStringLiteral("choice or input table name"), Package.cbbSourceTable);
    return true;
}

TTableSourceOptions& TTableSourceController::Source() const
{
    return ModelAs<TTableSourceOptions>(&ModelAs<TSourceSetOptions>(Options).Source());
}

TTableSourceUIPackage& TTableSourceController::Controls() const
{
    return TPartUIPackage::As<TTableSourceUIPackage>(Package);
}

void TTableSourceController::CreateView()
{
    TTableSourceUIPackage& controls = Controls();
    View = std::make_unique<TTableSourceView>(controls);
    TMutedView muted(*View);
    // The model starts at the logon's database, else the default schema; a new wizard at the
    // schema the last one used.
    const bool fresh = !Source().Schema->Loaded;
    FillSourceSchemas(controls.lblSourceSchema, controls.cbbSourceSchema, Source().Schema->SourceSchema, fresh);
    // When a fresh wizard's combo chose a different schema, the model takes it and rereads its
    // tables, so the table list below matches the combo.
    if (fresh && controls.cbbSourceSchema->currentIndex() >= 0
        && controls.cbbSourceSchema->currentText() != Source().Schema->SourceSchema) {
        Source().SetSchema(controls.cbbSourceSchema->currentText());
        Source().Schema->Refresh();
    }
    FillTables(QString());
    // No table is selected at first, and the preview stays empty until one is loaded.
    controls.cbbSourceTable->setCurrentIndex(-1);
    ResetGrid(controls.grdData);

    // The signals are connected after the combos are filled, so the filling above does not call
    // SchemaChanged or TableChanged.
    View->RegisterEvent(controls.cbbSourceSchema, QStringLiteral("OnChange"));
    View->RegisterEvent(controls.chkShowViews, QStringLiteral("OnClick"));
    View->RegisterEvent(controls.cbbSourceTable, QStringLiteral("OnChange"));
    QObject::connect(controls.cbbSourceSchema, &QComboBox::currentIndexChanged, controls.cbbSourceSchema,
        [this] { GuardSlot([this] { SchemaChanged(); }); });
    QObject::connect(controls.chkShowViews, &QCheckBox::toggled, controls.chkShowViews,
        [this] { GuardSlot([this] { SchemaChanged(); }); });
    QObject::connect(controls.cbbSourceTable, &QComboBox::currentIndexChanged, controls.cbbSourceTable,
        [this] { GuardSlot([this] { TableChanged(); }); });
}

void TTableSourceController::SchemaChanged()
{
    TTableSourceUIPackage& controls = Controls();
    TTableSourceOptions& source = Source();
    // The Show Views flag goes to both the schema and the table options, then the schema's table
    // list is read again.
    source.SetSchema(controls.cbbSourceSchema->currentText());
    source.Schema->ShowViews = controls.chkShowViews->isChecked();
    source.Table->ShowViews = source.Schema->ShowViews;
    source.Schema->Refresh();
    {
        TMutedView muted(*View);
        // The table name in the box before the change is selected again if the new list has it,
        // otherwise nothing is selected. View->Changed runs after the muted scope ends.
        FillTables(controls.cbbSourceTable->currentText());
    }
    View->Changed();
}

void TTableSourceController::TableChanged()
{
    View->Changed();
}

void TTableSourceController::FillTables(const QString& select)
{
    TTableSourceUIPackage& controls = Controls();
    controls.cbbSourceTable->clear();
    controls.cbbSourceTable->addItems(Source().Schema->TableList);
    controls.cbbSourceTable->setCurrentIndex(Source().Schema->TableList.indexOf(select));
}

void TTableSourceController::SaveToOptions()
{
    TTableSourceUIPackage& controls = Controls();
    TTableSourceOptions& source = Source();
    // The schema is written only when the combo shows or holds schemas. It is also kept in
    // TLastSchemas::Source for the next fresh wizard.
    if (controls.cbbSourceSchema->isVisible() || controls.cbbSourceSchema->count() > 0) {
        source.SetSchema(controls.cbbSourceSchema->currentText());
        TLastSchemas::Source = controls.cbbSourceSchema->currentText();
    }
    source.Schema->ShowViews = controls.chkShowViews->isChecked();
    source.Table->ShowViews = source.Schema->ShowViews;
    source.SetItemName(controls.cbbSourceTable->currentText());
}

void TTableSourceController::LoadFromOptions()
{
    TTableSourceUIPackage& controls = Controls();
    TTableSourceOptions& source = Source();
    TMutedView muted(*View);
    SelectSourceSchema(controls.cbbSourceSchema, source.Schema->SourceSchema);
    controls.chkShowViews->setChecked(source.Schema->ShowViews);
    FillTables(source.Table->SourceTable);
    // A saved table that the list lacks is reported, while an empty saved name is not.
    if (controls.cbbSourceTable->currentIndex() < 0 && !source.Table->SourceTable.isEmpty())
        ShowNotExists(QStringLiteral("Source DB Table: "), source.Table->SourceTable);
    FillPreview();
}

void TTableSourceController::RefreshOptions()
{
    TTableSourceOptions& source = Source();
    // An empty table name clears the columns and preview rows without calling source.Refresh.
    if (source.Table->SourceTable.trimmed().isEmpty()) {
        source.ColumnNames.clear();
        source.PreviewRows.clear();
    } else {
        source.Refresh();
    }
    FillPreview();
}

void TTableSourceController::FillPreview()
{
    FillPreviewGrid(Controls().grdData, Source().ColumnNames, Source().PreviewRows);
}

TQuerySourceView::TQuerySourceView(TQuerySourceUIPackage& package)
    : Package(package)
{
}

bool TQuerySourceView::Validate()
{
    if (Package.edtSql->toPlainText().trimmed().isEmpty())
        return Refuse(QStringLiteral("Please input query."), Package.edtSql);
    return true;
}

TQuerySourceOptions& TQuerySourceController::Source() const
{
    return ModelAs<TQuerySourceOptions>(&ModelAs<TSourceSetOptions>(Options).Source());
}

TQuerySourceUIPackage& TQuerySourceController::Controls() const
{
    return TPartUIPackage::As<TQuerySourceUIPackage>(Package);
}

void TQuerySourceController::CreateView()
{
    TQuerySourceUIPackage& controls = Controls();
    View = std::make_unique<TQuerySourceView>(controls);
    ResetGrid(controls.grdData);
    View->RegisterEvent(controls.btnGetFields, QStringLiteral("OnClick"));
    QObject::connect(controls.btnGetFields, &QPushButton::clicked, controls.btnGetFields,
        [this] { GuardSlot([this] { ShowData(); }); });
}

void TQuerySourceController::ShowData()
{
    OnViewChanged();
}

void TQuerySourceController::RefreshOptions()
{
    Source().Refresh();
    FillPreview();
}

bool TQuerySourceController::CanLeave()
{
    // Returns true in every case; an editor text that differs from the model's SQL only triggers
    // ShowData first.
    if (Controls().edtSql->toPlainText() != Source().Query->Sql)
        ShowData();
    return true;
}

void TQuerySourceController::SaveToOptions()
{
    // The text is stored as typed; Validate trims it only for its check.
    Source().Query->Sql = Controls().edtSql->toPlainText();
}

void TQuerySourceController::LoadFromOptions()
{
    TMutedView muted(*View);
    Controls().edtSql->setPlainText(Source().Query->Sql);
    FillPreview();
}

void TQuerySourceController::FillPreview()
{
    FillPreviewGrid(Controls().grdData, Source().ColumnNames, Source().PreviewRows);
}
