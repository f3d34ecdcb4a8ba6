/*
 * Drives the Tables To Tables target page: a schema combo filled from the destination dictionary,
 * a grid listing the chosen schema's tables as the contain options hold them, and a radio group of
 * import types. The chosen schema is written to the contain options before each Refresh, so the
 * table list follows the combo. Saving stores the schema and the checked radio's caption as the
 * batch load type, and loading restores them the same way.
 */
#include "wizard/DestSetController.h"

#include "core/DBGlobalStore.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "options/DestSetOptions.h"
#include "widgets/TypedGrid.h"
#include "widgets/UserDialogs.h"
#include "wizard/UIPackage.h"
#include "wizard/LastSchemas.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

namespace {

const QString kTable = QStringLiteral("clmDestTable");

QList<QRadioButton*> ImportTypes(QGroupBox* group)
{
    return group->findChildren<QRadioButton*>();
}

} // namespace

TSchemaContainOptions& TNItemDestSetController::Contain() const
{
    // The schema-contain options are reached through the set options' Contain().
    return ModelAs<TSchemaContainOptions>(&ModelAs<TNItemDestSetOptions>(Options).Contain());
}

TDestSetUIPackage& TNItemDestSetController::Controls() const
{
    return TPartUIPackage::As<TDestSetUIPackage>(Package);
}

// The schema is picked as on the single-table page: the last used one, else the dictionary's
// default, else the first. It is written to the options before Refresh so the listed tables match
// it.
void TNItemDestSetController::CreateView()
{
    TDestSetUIPackage& controls = Controls();
    View = std::make_unique<TDataConvertView>();
    TMutedView muted(*View);
    TDBDictionary* dictionary = TDBGlobalStore::DestDBFactory ? TDBGlobalStore::DestDBFactory->GetDictionary() : nullptr;
    const QStringList schemas = dictionary ? dictionary->GetSchemaNames() : QStringList();
    controls.cbbDestSchema->addItems(schemas);
    if (schemas.isEmpty()) {
        controls.lblDestSchema->hide();
        controls.cbbDestSchema->hide();
    } else {
        const int last = schemas.indexOf(TLastSchemas::Dest);
        const int index = last >= 0 ? last : schemas.indexOf(dictionary->GetDefaultSchema());
        controls.cbbDestSchema->setCurrentIndex(index < 0 ? 0 : index);
        Contain().Schema->DestSchema = controls.cbbDestSchema->currentText();
    }
    Contain().Refresh();
    FillTables();
    View->RegisterEvent(controls.cbbDestSchema, QStringLiteral("OnChange"));
    QObject::connect(controls.cbbDestSchema, &QComboBox::currentIndexChanged, controls.cbbDestSchema,
        [this] { GuardSlot([this] { SchemaChanged(); }); });
}

void TNItemDestSetController::SchemaChanged()
{
    {
        TWaitCursor wait;
        Contain().Schema->DestSchema = Controls().cbbDestSchema->currentText();
        Contain().Refresh();
        FillTables();
    }
    View->Changed();
}

void TNItemDestSetController::RefreshOptions()
{
    Contain().Refresh();
}

// The grid is cleared and gets one row per table of the options' list, in the clmDestTable column.
void TNItemDestSetController::FillTables()
{
    TTypedGrid* grid = Controls().grdTableList;
    grid->Clear();
    const QStringList& tables = Contain().TableList;
    for (int row = 0; row < tables.size(); ++row) {
        grid->InsertRow(row);
        grid->SetText(row, kTable, tables[row]);
    }
}

// Returns the caption of the first checked radio button found in the group.
QString TNItemDestSetController::ImportType() const
{
    for (QRadioButton* radio : ImportTypes(Controls().rgConvertType)) {
        if (radio->isChecked())
            return radio->text();
    }
    return QString();
}

// Auto-exclusive buttons cannot be unchecked with setChecked(false), so exclusivity is off while
// the states are set. A caption matches without regard to letter case.
void TNItemDestSetController::SelectImportType(const QString& caption)
{
    QList<QRadioButton*> radios = ImportTypes(Controls().rgConvertType);
    // A value that is none of the captions leaves nothing chosen.
    for (QRadioButton* radio : radios)
        radio->setAutoExclusive(false);
    for (QRadioButton* radio : radios)
        radio->setChecked(radio->text().compare(caption, Qt::CaseInsensitive) == 0);
    for (QRadioButton* radio : radios)
        radio->setAutoExclusive(true);
}

// The schema is stored only when the combo lists schemas.
void TNItemDestSetController::SaveToOptions()
{
    TDestSetUIPackage& controls = Controls();
    TSchemaContainOptions& contain = Contain();
    if (controls.cbbDestSchema->count() > 0)
        contain.Schema->DestSchema = controls.cbbDestSchema->currentText();
    contain.Batch->LoadType = ImportType();
}

void TNItemDestSetController::LoadFromOptions()
{
    TDestSetUIPackage& controls = Controls();
    TSchemaContainOptions& contain = Contain();
    TMutedView muted(*View);
    // A stored schema that is not listed falls back to the first one, which is written back to the
    // options.
    if (controls.cbbDestSchema->count() > 0) {
        const int schema = controls.cbbDestSchema->findText(contain.Schema->DestSchema);
        controls.cbbDestSchema->setCurrentIndex(schema < 0 ? 0 : schema);
        contain.Schema->DestSchema = controls.cbbDestSchema->currentText();
    }
    contain.Refresh();
    FillTables();
    SelectImportType(contain.Batch->LoadType);
}
