/*
 * Builds the Map Fields dialog in code: a label naming the two tables, a five-column field grid
 * and a row of buttons. Each control gets an object name so it can be found by name later. The
 * dialog itself connects only OK and Cancel; Select All and Select None are not connected here.
 */
#include "wizard/MapFieldsDlg.h"

#include "widgets/TypedGrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TMapFieldsDlg::TMapFieldsDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TMapFieldsDlg"));
    setWindowTitle(tr("Map Fields"));
    auto* layout = new QVBoxLayout(this);
    auto* tables = new QLabel(this);
    tables->setObjectName(QStringLiteral("lblTables"));
    layout->addWidget(tables);
    auto* grid = new TTypedGrid(this);
    grid->setObjectName(QStringLiteral("grdFields"));
    grid->AddColumn(QStringLiteral("clmInclude"), TGridColumnKind::CheckBox, tr("Include"), 60);
    grid->AddColumn(QStringLiteral("clmSourceField"), TGridColumnKind::Text, tr("Source Field"), 170)->SetReadOnly(true);
    grid->AddColumn(QStringLiteral("clmDestField"), TGridColumnKind::DropDownList, tr("Destination Field"), 170);
    grid->AddColumn(QStringLiteral("clmDateFormat"), TGridColumnKind::ComboBox, tr("Date Format"), 150);
    grid->AddColumn(QStringLiteral("clmNullIf"), TGridColumnKind::Text, tr("NULLIF"), 80);
    // The NULLIF column is built but hidden.
    grid->SetColumnVisible(QStringLiteral("clmNullIf"), false);
    layout->addWidget(grid, 1);
    auto* bar = new QHBoxLayout;
    const auto addButton = [this, bar](const QString& name, const QString& caption) {
        auto* button = new QPushButton(caption, this);
        button->setObjectName(name);
        // With autoDefault off, Enter triggers OK, the one default button, rather than whichever
        // button has focus.
        button->setAutoDefault(false);
        bar->addWidget(button);
        return button;
    };
    addButton(QStringLiteral("btnSelectAll"), tr("Select All"));
    addButton(QStringLiteral("btnSelectNone"), tr("Select None"));
    bar->addStretch(1);
    QPushButton* ok = addButton(QStringLiteral("OKBtn"), tr("OK"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    // Escape rejects the dialog, which is what Cancel does.
    connect(addButton(QStringLiteral("CancelBtn"), tr("Cancel")), &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(bar);
    resize(640, 420);
}

void TMapFieldsDlg::SetTables(const QString& sourceTable, const QString& destTable)
{
    // The label is found by the object name the constructor gave it. For ORDERS and SALES it reads
    // "Columns of ORDERS into the fields of SALES".
    findChild<QLabel*>(QStringLiteral("lblTables"))->setText(tr("Columns of %1 into the fields of %2").arg(sourceTable, destTable));
}
