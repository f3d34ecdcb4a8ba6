#include "wizard/WizardPages.h"

#include "platform/Exception.h"
#include "widgets/FileNameEdit.h"
#include "widgets/SqlEdit.h"
#include "widgets/TypedGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

namespace {

QLabel* NewLabel(const QString& caption)
{
    return new QLabel(caption);
}

QComboBox* NewList(const QStringList& items = {})
{
    auto* combo = new QComboBox;
    combo->addItems(items);
    combo->setMinimumContentsLength(20);
    return combo;
}

// The preview grid of the single-source pages: a string grid with a fixed header row and column.
QTableWidget* NewStringGrid()
{
    auto* grid = new QTableWidget(2, 2);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setVisible(false);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    return grid;
}

QSpinBox* NewNumber(int minimum)
{
    auto* box = new QSpinBox;
    box->setRange(minimum, 2147483647);
    return box;
}

QToolButton* NewSmallButton(const QString& text, const QString& hint)
{
    auto* button = new QToolButton;
    button->setText(text);
    button->setToolTip(hint);
    return button;
}

} // namespace

TOpenTableDlg::TOpenTableDlg(QWidget* parent)
    : TWizardDlg(QStringLiteral("TOpenTableDlg"), true, parent)
{
    Place(NewLabel(tr("Schema")), "lblSourceSchema", 0, 0);
    Place(NewList(), "cbbSourceSchema", 0, 1);
    Place(new QCheckBox(tr("Show Views")), "chkShowViews", 0, 2);
    Place(NewLabel(tr("Table")), "lblSourceTable", 1, 0);
    Place(NewList(), "cbbSourceTable", 1, 1, 1, 2);
    Place(NewLabel(tr("Max show 10 records in this grid")), "Label1", 2, 0, 1, 3);
    Place(NewStringGrid(), "grdData", 3, 0, 1, 3);
    Work()->setColumnStretch(1, 1);
    Work()->setRowStretch(3, 1);
}

TOpenQueryDlg::TOpenQueryDlg(QWidget* parent)
    : TWizardDlg(QStringLiteral("TOpenQueryDlg"), true, parent)
{
    Place(NewLabel(tr("Query")), "lblQuery", 0, 0);
    Place(new TSqlEdit, "edtSql", 1, 0, 1, 2);
    Place(new QPushButton(tr("Show Data")), "btnGetFields", 2, 1)->setAutoDefault(false);
    Place(NewLabel(tr("Max show 10 records in this grid")), "Label1", 2, 0);
    Place(NewStringGrid(), "grdData", 3, 0, 1, 2);
    Work()->setRowStretch(1, 2);
    Work()->setRowStretch(3, 3);
    Work()->setColumnStretch(0, 1);
}

TSetTableDlg::TSetTableDlg(QWidget* parent)
    : TWizardDlg(QStringLiteral("TSetTableDlg"), true, parent)
{
    Place(NewLabel(tr("Schema")), "lblDestSchema", 0, 0);
    Place(NewList(), "cbbDestSchema", 0, 1, 1, 3);
    Place(NewLabel(tr("Table")), "lbl3", 1, 0);
    Place(NewList(), "cbbDestTable", 1, 1);
    Place(NewSmallButton(QStringLiteral("+"), tr("Create New Table")), "btnNewTable", 1, 2);
    Place(NewSmallButton(QStringLiteral("\u21BB"), tr("Refresh Tables")), "btnRefreshTables", 1, 3);
    Place(NewLabel(tr("Load Type ")), "lbl1", 2, 0);
    Place(NewList({tr("Append"), tr("Replace"), tr("Update"), tr("Upsert")}), "cbbLoadType", 2, 1);
    Place(NewLabel(tr("Update Key")), "lblUpdateKey", 3, 0)->hide();
    QComboBox* key = Place(NewList(), "cbbUpdateKey", 3, 1);
    key->setEditable(true);
    key->hide();
    Place(NewLabel(tr("Columns Map")), "lbl4", 4, 0);
    auto* grid = Place(new TTypedGrid, "grdFields", 5, 0, 1, 4);
    grid->AddColumn(QStringLiteral("clmInclude"), TGridColumnKind::CheckBox, tr("Include"), 60);
    grid->AddColumn(QStringLiteral("clmFileData"), TGridColumnKind::Text, tr("File Column"), 150)->SetReadOnly(true);
    grid->AddColumn(QStringLiteral("clmFieldName"), TGridColumnKind::DropDownList, tr("Table Field"), 150);
    grid->AddColumn(QStringLiteral("clmDataFormat"), TGridColumnKind::ComboBox, tr("Date/Number Format"), 150);
    grid->AddColumn(QStringLiteral("clmNullIf"), TGridColumnKind::Text, tr("NULLIF"), 80);
    grid->SetColumnVisible(QStringLiteral("clmNullIf"), false);
    auto* selectAll = new QPushButton(tr("Select All"), this);
    selectAll->setObjectName(QStringLiteral("btnSelectAll"));
    selectAll->setAutoDefault(false);
    auto* selectNone = new QPushButton(tr("Select None"), this);
    selectNone->setObjectName(QStringLiteral("btnSelectNone"));
    selectNone->setAutoDefault(false);
    auto* selection = new QHBoxLayout;
    selection->addWidget(selectAll);
    selection->addWidget(selectNone);
    selection->addStretch(1);
    Work()->addLayout(selection, 6, 0, 1, 4);
    Work()->setColumnStretch(1, 1);
    Work()->setRowStretch(5, 1);
}

TSimpleSummaryDlg::TSimpleSummaryDlg(QWidget* parent, const QString& className)
    : TWizardDlg(className, true, parent)
{
    Place(NewLabel(tr("Summary")), "lbl1", 0, 0, 1, 4);
    auto* memo = Place(new QPlainTextEdit, "memSummary", 1, 0, 1, 4);
    memo->setReadOnly(true);
    memo->setMaximumHeight(90);
    Place(NewLabel(tr("Convert Rows ")), "lbl2", 2, 0);
    QComboBox* rows = Place(NewList({tr("All"), tr("Part")}), "cbbConvertRows", 2, 1);
    rows->setMinimumContentsLength(8);
    // A part of no rows converts nothing; the box starts at one row.
    Place(NewNumber(1), "edtConvertRows", 2, 2)->hide();
    Place(NewLabel(tr("Skip Rows")), "lblSkipRows", 3, 0)->hide();
    Place(NewNumber(0), "edtSkipRows", 3, 1)->hide();
    Place(NewLabel(tr("Errors to allow")), "lblErrorsToAllow", 4, 0);
    Place(NewNumber(0), "edtErrorsToAllow", 4, 1);
    Place(NewLabel(tr("Log File")), "Label1", 5, 0);
    auto* log = Place(new TFileNameEdit, "edtLogFile", 5, 1, 1, 3);
    log->SetSaveMode(true);
    log->Edit()->setReadOnly(true);
    log->SetFilter(tr("Log File(*.log)|*.log"), QStringLiteral("log"));
    Work()->setColumnStretch(3, 1);
    FNextRow = 6;
    Work()->setRowStretch(FNextRow, 1);
}

TPreviewSummaryDlg::TPreviewSummaryDlg(QWidget* parent)
    : TSimpleSummaryDlg(parent, QStringLiteral("TPreviewSummaryDlg"))
{
    Work()->setRowStretch(FNextRow, 0);
    Place(NewLabel(tr("Preview")), "Label2", FNextRow, 0, 1, 4);
    Place(NewStringGrid(), "grdPreview", FNextRow + 1, 0, 1, 4);
    Work()->setRowStretch(FNextRow + 1, 1);
}

TOutputDlg::TOutputDlg(QWidget* parent)
    : TWizardDlg(QStringLiteral("TOutputDlg"), false, parent)
{
    Place(NewLabel(QString()), "lblNotify", 0, 0, 1, 2)->setWordWrap(true);
    auto* bar = Place(new QProgressBar, "pbConvert", 1, 0);
    bar->setTextVisible(false);
    Place(NewLabel(QString()), "lblPercent", 1, 1)->setMinimumWidth(50);
    auto* message = Place(NewLabel(QString()), "lblMessage", 2, 0, 1, 2);
    message->setWordWrap(true);
    message->setStyleSheet(QStringLiteral("color: blue"));
    Place(NewLabel(tr("Output")), "lbl1", 3, 0, 1, 2);
    auto* output = Place(new QPlainTextEdit, "memOutput", 4, 0, 1, 2);
    output->setReadOnly(true);
    output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Work()->setRowStretch(4, 1);
    Work()->setColumnStretch(0, 1);
    connect(AddButton(QStringLiteral("btnBack"), tr("Back")), &QPushButton::clicked, this, &TWizardDlg::BackClicked);
    AddButton(QStringLiteral("btnStop"), tr("Stop"))->setEnabled(false);
    AddButton(QStringLiteral("btnClose"), tr("Close"))->setToolTip(tr("Close wizard and see import results"));
    AddButton(QStringLiteral("btnSaveConfig"), tr("Save Session"));
    AddButton(QStringLiteral("btnView"), tr("View"))->setEnabled(false);
}

TWizardDlg* CreateWizardPage(const QString& area, const QString& type)
{
    if (area == u"Source" && type == u"Table")
        return new TOpenTableDlg;
    if (area == u"Source" && type == u"Query")
        return new TOpenQueryDlg;
    if (area == u"Dest" && type == u"Table")
        return new TSetTableDlg;
    if (area == u"Summary")
        return type == u"Table" ? static_cast<TWizardDlg*>(new TPreviewSummaryDlg) : new TSimpleSummaryDlg;
    if (area == u"Convert" && type == u"Single")
        return new TOutputDlg;
    throw TException(QStringLiteral("Error ItemType/DlgType: ") + type + QStringLiteral("/") + area);
}
