/*
 * Builds the wizard's page forms entirely in code: each page constructor fills its TWizardDlg grid
 * through Place with labels, lists, typed grids and buttons made by the small helpers at the top,
 * and sets row and column stretches so that the list or grid cell takes the spare room. The pages
 * hold only layout and a few initial states, such as hidden or disabled controls and a checked
 * radio, while the code that drives them finds each control by the object name given here.
 * TPreviewSummaryDlg extends the simple summary by continuing at the row its base records in
 * FNextRow. TOutputAllDlg reuses TOutputDlg's protected constructor to add a batch progress block.
 * CreateWizardPage maps an area and type pair to a new page and throws for any pair it does not
 * know.
 */
#include "wizard/WizardPages.h"

#include "platform/Exception.h"
#include "widgets/FileNameEdit.h"
#include "widgets/SqlEdit.h"
#include "widgets/TypedGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>

namespace {

QLabel* NewLabel(const QString& caption)
{
    return new QLabel(caption);
}

// Every list reserves width for 20 characters, so a schema or table list that starts empty and is
// filled later is already wide enough; the default item list is empty.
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
    // Starts with two rows and two columns and is read-only. Both Qt headers are hidden, so the
    // header row and column are ordinary cells that the caller fills. Each row is the font height
    // plus 6 pixels: for example, 16 + 6 = 22 pixels.
    auto* grid = new QTableWidget(2, 2);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->horizontalHeader()->setVisible(false);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    return grid;
}

// The upper bound is the largest int, so only the lower end limits the value; the summary passes 1
// for the row count and 0 for the skip and error counts.
QSpinBox* NewNumber(int minimum)
{
    auto* box = new QSpinBox;
    box->setRange(minimum, 2147483647);
    return box;
}

// "Select All" and "Select None" under a list.
QHBoxLayout* NewSelectionBar(QWidget* page)
{
    // Both buttons get the page as parent and a fixed object name. autoDefault is off so that
    // Enter in the page does not press them. The final stretch keeps them at the left, and any
    // widget added after it sits at the right.
    auto* bar = new QHBoxLayout;
    for (const auto& [name, caption] : {std::pair {"btnSelectAll", QObject::tr("Select All")},
             std::pair {"btnSelectNone", QObject::tr("Select None")}}) {
        auto* button = new QPushButton(caption, page);
        button->setObjectName(QString::fromLatin1(name));
        button->setAutoDefault(false);
        bar->addWidget(button);
    }
    bar->addStretch(1);
    return bar;
}

// A box above a long table list that shows only the tables whose name holds its text.
QLineEdit* NewTableFilter(TTypedGrid* grid, const QString& column)
{
    auto* filter = new QLineEdit;
    filter->setPlaceholderText(QObject::tr("Show only tables whose name contains..."));
    filter->setClearButtonEnabled(true);
    // The grid is the connection's context, so the connection ends when the grid is destroyed;
    // every text change refilters the named column at once, using the column name copied into the
    // lambda.
    QObject::connect(filter, &QLineEdit::textChanged, grid, [grid, column](const QString& text) { grid->FilterRows(column, text); });
    return filter;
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
    // Column 1 takes the spare width and row 3, the preview grid, takes the spare height; the
    // table list spans columns 1 and 2 under the schema list and the Show Views box.
    Work()->setColumnStretch(1, 1);
    Work()->setRowStretch(3, 1);
}

TOpenQueryDlg::TOpenQueryDlg(QWidget* parent)
    : TWizardDlg(QStringLiteral("TOpenQueryDlg"), true, parent)
{
    Place(NewLabel(tr("Query")), "lblQuery", 0, 0);
    Place(new TSqlEdit, "edtSql", 1, 0, 1, 2);
    // The caption and the Show Data button share row 2, with the caption on the left; autoDefault
    // is off so the button never acts as the dialog's default button for Enter.
    Place(new QPushButton(tr("Show Data")), "btnGetFields", 2, 1)->setAutoDefault(false);
    Place(NewLabel(tr("Max show 10 records in this grid")), "Label1", 2, 0);
    Place(NewStringGrid(), "grdData", 3, 0, 1, 2);
    // The SQL editor and the preview grid share the spare height in the ratio 2 to 3.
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
    // A name typed that the target does not hold yet is created on Next.
    QComboBox* table = Place(NewList(), "cbbDestTable", 1, 1);
    // NoInsert keeps a typed name out of the list itself, so the list holds only the tables it was
    // filled with.
    table->setEditable(true);
    table->setInsertPolicy(QComboBox::NoInsert);
    Place(NewSmallButton(QStringLiteral("+"), tr("Create New Table")), "btnNewTable", 1, 2);
    Place(NewSmallButton(QStringLiteral("\u21BB"), tr("Refresh Tables")), "btnRefreshTables", 1, 3);
    // The "(to be created)" note sits in column 4 beside the two small buttons and starts hidden.
    Place(NewLabel(tr("(to be created)")), "lblNewTable", 1, 4)->hide();
    Place(NewLabel(tr("Load Type ")), "lbl1", 2, 0);
    Place(NewList({tr("Append"), tr("Replace"), tr("Update"), tr("Upsert")}), "cbbLoadType", 2, 1);
    Place(NewLabel(tr("Update Key")), "lblUpdateKey", 3, 0)->hide();
    // The update key row starts hidden; its list is editable so that a key not in the list can be
    // typed.
    QComboBox* key = Place(NewList(), "cbbUpdateKey", 3, 1);
    key->setEditable(true);
    key->hide();
    Place(NewLabel(tr("Columns Map")), "lbl4", 4, 0);
    // The columns map spans all five grid columns. The file column is read-only, the field and
    // format cells are chosen from lists, and the NULLIF column starts hidden.
    auto* grid = Place(new TTypedGrid, "grdFields", 5, 0, 1, 5);
    grid->AddColumn(QStringLiteral("clmInclude"), TGridColumnKind::CheckBox, tr("Include"), 60);
    grid->AddColumn(QStringLiteral("clmFileData"), TGridColumnKind::Text, tr("File Column"), 150)->SetReadOnly(true);
    grid->AddColumn(QStringLiteral("clmFieldName"), TGridColumnKind::DropDownList, tr("Table Field"), 150);
    grid->AddColumn(QStringLiteral("clmDataFormat"), TGridColumnKind::ComboBox, tr("Date/Number Format"), 150);
    grid->AddColumn(QStringLiteral("clmNullIf"), TGridColumnKind::Text, tr("NULLIF"), 80);
    grid->SetColumnVisible(QStringLiteral("clmNullIf"), false);
    Work()->addLayout(NewSelectionBar(this), 6, 0, 1, 4);
    Work()->setColumnStretch(1, 1);
    Work()->setRowStretch(5, 1);
}

TSelectSourceDBSchemaDlg::TSelectSourceDBSchemaDlg(QWidget* parent)
    : TWizardDlg(QStringLiteral("TSelectSourceDBSchemaDlg"), true, parent)
{
    // The first page of a set wizard has nowhere to go back to.
    delete Button(QStringLiteral("btnBack"));
    Place(NewLabel(tr("Schema")), "lblSourceSchema", 0, 0);
    Place(NewList(), "cbbSourceSchema", 0, 1);
    Place(new QCheckBox(tr("Show Views")), "chkShowViews", 0, 2);
    // The grid is made before it is placed because the filter box above it needs the grid to
    // connect to.
    auto* grid = new TTypedGrid;
    grid->AddColumn(QStringLiteral("clmSourceInclude"), TGridColumnKind::CheckBox, tr("Include"), 60);
    grid->AddColumn(QStringLiteral("clmSourceTable"), TGridColumnKind::Text, tr("Table"), 300)->SetReadOnly(true);
    Place(NewLabel(tr("Filter")), "lblTableFilter", 1, 0);
    Place(NewTableFilter(grid, QStringLiteral("clmSourceTable")), "edtTableFilter", 1, 1, 1, 2);
    Place(grid, "grdTableList", 2, 0, 1, 3);
    // What is ticked counts also the rows the filter hides.
    QHBoxLayout* bar = NewSelectionBar(this);
    // The count label is added after the bar's stretch, so it sits at the right end; it starts
    // with no text.
    auto* ticked = new QLabel(this);
    ticked->setObjectName(QStringLiteral("lblTickedCount"));
    bar->addWidget(ticked);
    Work()->addLayout(bar, 3, 0, 1, 3);
    Work()->setColumnStretch(1, 1);
    Work()->setRowStretch(2, 1);
}

TSelectDestDBSchemaDlg::TSelectDestDBSchemaDlg(QWidget* parent)
    : TWizardDlg(QStringLiteral("TSelectDestDBSchemaDlg"), true, parent)
{
    Place(NewLabel(tr("Schema")), "lblDestSchema", 0, 0);
    Place(NewList(), "cbbDestSchema", 0, 1);
    auto* grid = new TTypedGrid;
    grid->AddColumn(QStringLiteral("clmDestTable"), TGridColumnKind::Text, tr("Table"), 300)->SetReadOnly(true);
    Place(NewLabel(tr("Filter")), "lblTableFilter", 1, 0);
    Place(NewTableFilter(grid, QStringLiteral("clmDestTable")), "edtTableFilter", 1, 1);
    Place(grid, "grdTableList", 2, 0, 1, 2);
    Place(NewLabel(tr("Import Type")), "lblSaveType", 3, 0);
    // An untitled group box holds three radios in one row with equal stretch. Sharing the box as
    // parent, they exclude each other. Replace is found by comparing translated captions, so it
    // starts checked in any language.
    auto* group = Place(new QGroupBox, "rgConvertType", 3, 1);
    auto* radios = new QHBoxLayout(group);
    for (const QString& caption : {tr("Replace"), tr("Append"), tr("Struct Only")}) {
        auto* radio = new QRadioButton(caption, group);
        radio->setChecked(caption == tr("Replace"));
        radios->addWidget(radio, 1);
    }
    Work()->setColumnStretch(1, 1);
    Work()->setRowStretch(2, 1);
}

TItemMapDlg::TItemMapDlg(QWidget* parent)
    : TWizardDlg(QStringLiteral("TItemMapDlg"), true, parent)
{
    // This column order must match kSourceColumn 1, kDestColumn 2, kResultColumn 4 and kRowsColumn
    // 5 in the header; Result and Rows start hidden.
    auto* grid = Place(new TTypedGrid, "grdTables", 0, 0);
    grid->AddColumn(QStringLiteral("clmInclude"), TGridColumnKind::CheckBox, tr("Include"), 60);
    grid->AddColumn(QStringLiteral("clmSourceTable"), TGridColumnKind::Button, tr("Source Item"), 220);
    grid->AddColumn(QStringLiteral("clmDestTable"), TGridColumnKind::DropDownList, tr("Destination Item"), 220);
    grid->AddColumn(QStringLiteral("clmFields"), TGridColumnKind::Image, tr("Fields"), 50);
    grid->AddColumn(QStringLiteral("clmResult"), TGridColumnKind::Text, tr("Result"), 80)->SetReadOnly(true);
    grid->AddColumn(QStringLiteral("clmRows"), TGridColumnKind::Button, tr("Rows"), 80);
    grid->SetColumnVisible(QStringLiteral("clmResult"), false);
    grid->SetColumnVisible(QStringLiteral("clmRows"), false);
    Work()->addLayout(NewSelectionBar(this), 1, 0);
    Work()->setRowStretch(0, 1);
}

// The className parameter lets TPreviewSummaryDlg pass its own name while reusing this layout.
TSimpleSummaryDlg::TSimpleSummaryDlg(QWidget* parent, const QString& className)
    : TWizardDlg(className, true, parent)
{
    Place(NewLabel(tr("Summary")), "lbl1", 0, 0, 1, 4);
    auto* memo = Place(new QPlainTextEdit, "memSummary", 1, 0, 1, 4);
    memo->setReadOnly(true);
    // Room for the tables, load type, format and code page lines; a long table list scrolls.
    memo->setMaximumHeight(150);
    Place(NewLabel(tr("Convert Rows ")), "lbl2", 2, 0);
    // The row count box beside this list starts hidden.
    QComboBox* rows = Place(NewList({tr("All"), tr("Part")}), "cbbConvertRows", 2, 1);
    rows->setMinimumContentsLength(8);
    // A part of no rows converts nothing; the box starts at one row.
    Place(NewNumber(1), "edtConvertRows", 2, 2)->hide();
    // Skip Rows starts hidden and shares row 3 with the double/float choice in columns 2 and 3.
    Place(NewLabel(tr("Skip Rows")), "lblSkipRows", 3, 0)->hide();
    Place(NewNumber(0), "edtSkipRows", 3, 1)->hide();
    Place(NewLabel(tr("Errors to allow")), "lblErrorsToAllow", 4, 0);
    Place(NewNumber(0), "edtErrorsToAllow", 4, 1);
    Place(new QCheckBox(tr("Verify tables after writing")), "chkVerifyAfterWrite", 4, 2, 1, 2);
    // The type mapping's choice for double and float columns of new tables: exact text, or a
    // number field whose decimals the values are rounded to.
    Place(NewLabel(tr("Double/float columns as")), "lblDoubleField", 3, 2);
    QComboBox* doubles = Place(NewList({QStringLiteral("text"), QStringLiteral("N(20,6)"), QStringLiteral("F(20,6)")}),
        "cbbDoubleField", 3, 3);
    // The list is editable, so a width and decimals other than the two listed can be typed, for
    // example N(12,2).
    doubles->setEditable(true);
    doubles->setToolTip(tr("text keeps every double exactly; N(w,d) or F(w,d) gives a number field, whose values are "
                           "rounded to d decimals (the summary counts them)"));
    Place(NewLabel(tr("Log File")), "Label1", 5, 0);
    auto* log = Place(new TFileNameEdit, "edtLogFile", 5, 1, 1, 3);
    log->SetSaveMode(true);
    // The edit is read-only, so the path can only come from the file dialog, which is in save mode
    // and filters on *.log with log as the extension.
    log->Edit()->setReadOnly(true);
    log->SetFilter(tr("Log File(*.log)|*.log"), QStringLiteral("log"));
    Work()->setColumnStretch(3, 1);
    // FNextRow is the first free row, 6. Its stretch takes the spare height, so the rows above
    // stay packed at the top when nothing more is placed.
    FNextRow = 6;
    Work()->setRowStretch(FNextRow, 1);
}

TPreviewSummaryDlg::TPreviewSummaryDlg(QWidget* parent)
    : TSimpleSummaryDlg(parent, QStringLiteral("TPreviewSummaryDlg"))
{
    // The base gave the spare height to row 6. Here the caption goes into row 6 and the spare
    // height moves to the preview grid in row 7.
    Work()->setRowStretch(FNextRow, 0);
    Place(NewLabel(tr("Preview")), "Label2", FNextRow, 0, 1, 4);
    Place(NewStringGrid(), "grdPreview", FNextRow + 1, 0, 1, 4);
    Work()->setRowStretch(FNextRow + 1, 1);
}

// Delegates with no batch block and the class name TOutputDlg.
TOutputDlg::TOutputDlg(QWidget* parent)
    : TOutputDlg(parent, QStringLiteral("TOutputDlg"), false)
{
}

TOutputDlg::TOutputDlg(QWidget* parent, const QString& className, bool withBatch)
    : TWizardDlg(className, false, parent)
{
    int row = 0;
    // A progress bar with its notice above and its message below: batch and item alike.
    const auto placeProgress = [this, &row](const char* notify, const char* bar, const char* percent, const char* message) {
        Place(NewLabel(QString()), notify, row++, 0, 1, 2)->setWordWrap(true);
        Place(new QProgressBar, bar, row, 0)->setTextVisible(false);
        Place(NewLabel(QString()), percent, row++, 1)->setMinimumWidth(50);
        auto* label = Place(NewLabel(QString()), message, row++, 0, 1, 2);
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color: blue"));
    };
    if (withBatch)
        placeProgress("lblBatchNotify", "pbBatch", "lblBatchPercent", "lblBatchMessage");
    placeProgress("lblNotify", "pbConvert", "lblPercent", "lblMessage");
    Place(NewLabel(tr("Output")), "lbl1", row++, 0, 1, 2);
    auto* output = Place(new QPlainTextEdit, "memOutput", row, 0, 1, 2);
    output->setReadOnly(true);
    output->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The output memo takes all the spare height, and column 0, holding the bars, the spare width.
    Work()->setRowStretch(row, 1);
    Work()->setColumnStretch(0, 1);
    // Back is the only button this constructor connects, to BackClicked; the others get no slot
    // here.
    connect(AddButton(QStringLiteral("btnBack"), tr("Back")), &QPushButton::clicked, this, &TWizardDlg::BackClicked);
    QPushButton* stop = AddButton(QStringLiteral("btnStop"), tr("Stop"));
    // Escape stops a run; the button (and so its key) is enabled only while one goes.
    stop->setShortcut(QKeySequence(Qt::Key_Escape));
    stop->setToolTip(tr("Stop the run (Esc)"));
    stop->setEnabled(false);
    AddButton(QStringLiteral("btnClose"), tr("Close"))->setToolTip(tr("Close wizard and see import results"));
    AddButton(QStringLiteral("btnSaveConfig"), tr("Save Session"));
    // View starts disabled, like Stop.
    AddButton(QStringLiteral("btnView"), tr("View"))->setEnabled(false);
}

TOutputAllDlg::TOutputAllDlg(QWidget* parent)
    : TOutputDlg(parent, QStringLiteral("TOutputAllDlg"), true)
{
}

// Pairs are tested in this order with case-sensitive comparisons. Map accepts any type. Summary
// gives the preview page only for Table and the simple page for every other type.
TWizardDlg* CreateWizardPage(const QString& area, const QString& type)
{
    if (area == u"SourceSet" && type == u"TableSet")
        return new TSelectSourceDBSchemaDlg;
    if (area == u"DestSet" && type == u"TableSet")
        return new TSelectDestDBSchemaDlg;
    if (area == u"Map")
        return new TItemMapDlg;
    if (area == u"Convert" && type == u"Set")
        return new TOutputAllDlg;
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
    // Any other pair, including one that differs only in letter case, throws with both values in
    // the message; for example, area Dest with type Query.
    throw TException(QStringLiteral("The wizard has no %1 page for the type \"%2\".").arg(area, type));
}
