/*
 * A dialog for designing a new table: its name, an optional schema, a columns grid and an indexes
 * grid, with a read-only SQL view reached through the view button. A TTableCreator given through
 * SetTableCreator supplies the data types, the name rules and the statements, and SetDictionary
 * fills the schemas. The fill methods and validation use the creator without checking it, so it
 * must be set before them. After filling from a TTableInfo or a field list, ShowModal returns
 * whether the table was made. On OK the grids are validated and turned into a TTableInfo that is
 * lent to the creator only while statements are built and run; the outcome is shown in a
 * TSqlMessageForm.
 */
#include "mainwindow/CreateTableDlg.h"

#include "core/TableInfo.h"
#include "db/DBDictionary.h"
#include "mainwindow/SqlMessageForm.h"
#include "platform/Exception.h"
#include "tables/TableCreator.h"
#include "widgets/SqlEdit.h"
#include "widgets/TypedGrid.h"
#include "widgets/UserDialogs.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Grid column keys: cells are looked up by these names, not by position.
const QString kName = QStringLiteral("clmFieldName");
const QString kType = QStringLiteral("clmDataType");
const QString kStored = QStringLiteral("clmStoredField");
const QString kDefault = QStringLiteral("clmDefaultValue");
const QString kNotNull = QStringLiteral("clmNotNull");
const QString kPK = QStringLiteral("clmPK");
const QString kAutoInc = QStringLiteral("clmAutoInc");
const QString kIndexName = QStringLiteral("clmIndexName");
const QString kIndexColumns = QStringLiteral("clmColumns");
const QString kIndexType = QStringLiteral("clmIndexType");
// Index type values; the same text is written into the IndexTypes of the built TTableInfo.
const QString kUnique = QStringLiteral("UNIQUE");
const QString kNonUnique = QStringLiteral("NON_UNIQUE");

// Turns a 0-based grid row into the 1-based number used in messages, so row 0 gives "1".
QString Row(int row)
{
    return QString::number(row + 1);
}

QString Quoted(const QString& text)
{
    return u'"' + text + u'"';
}

QToolButton* SmallButton(QWidget* parent, const QString& name, const QString& hint, QStyle::StandardPixmap icon)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(hint);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setAutoRaise(true);
    return button;
}
} // namespace

TCreateTableDlg::TCreateTableDlg(QWidget* parent)
    : QDialog(parent)
    , FSqlMessage(new TSqlMessageForm(this))
{
    setObjectName(QStringLiteral("TCreateTableDlg"));
    setWindowTitle(QStringLiteral("Create Table"));
    // BuildDesign must run first: BuildButtons puts FDesign and FSqlPanel into the dialog's
    // layout.
    BuildDesign();
    BuildButtons();
    resize(760, 480);
}

TCreateTableDlg::~TCreateTableDlg() = default;

void TCreateTableDlg::Register()
{
    // Installs the factory through which TCreateTableDialogIntf makes this dialog; the dialog is
    // made with no parent.
    TCreateTableDialogIntf::SetCreator([] { return std::make_unique<TCreateTableDlg>(); });
}

void TCreateTableDlg::BuildDesign()
{
    FDesign = new QWidget(this);
    FDesign->setObjectName(QStringLiteral("pnlDesign"));
    auto* nameLabel = new QLabel(QStringLiteral("Table Name"), FDesign);
    nameLabel->setObjectName(QStringLiteral("lbl1"));
    FTableName = new QLineEdit(FDesign);
    FTableName->setObjectName(QStringLiteral("edtTableName"));
    FSchemaLabel = new QLabel(QStringLiteral("Schema"), FDesign);
    FSchemaLabel->setObjectName(QStringLiteral("lblSchema"));
    FSchema = new QComboBox(FDesign);
    FSchema->setObjectName(QStringLiteral("cbbSchema"));
    FSchema->setMinimumWidth(160);
    auto* top = new QHBoxLayout;
    top->addWidget(nameLabel);
    top->addWidget(FTableName, 1);
    top->addSpacing(12);
    top->addWidget(FSchemaLabel);
    top->addWidget(FSchema);

    // FPages must exist before the page builders run, because AddGridPage adds its tab to it.
    FPages = new QTabWidget(FDesign);
    FPages->setObjectName(QStringLiteral("pcTable"));
    BuildColumnsPage();
    BuildIndexesPage();

    auto* layout = new QVBoxLayout(FDesign);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(FPages, 1);

    FSqlPanel = new QWidget(this);
    FSqlPanel->setObjectName(QStringLiteral("pnlSql"));
    FSql = new TSqlEdit(FSqlPanel);
    FSql->setObjectName(QStringLiteral("synSql"));
    FSql->setReadOnly(true);
    auto* sqlLayout = new QVBoxLayout(FSqlPanel);
    sqlLayout->setContentsMargins(0, 0, 0, 0);
    sqlLayout->addWidget(FSql);
    // The form shows first; ViewSql swaps the two panels.
    FSqlPanel->hide();
}

// One page of the page control: the insert and delete buttons above a grid.
TTypedGrid* TCreateTableDlg::AddGridPage(QWidget*& page, const QString& pageName, const QString& title,
    const QString& gridName, const QString& insertName, const QString& deleteName)
{
    // The page is returned through the reference, so the caller can reach its layout and use it in
    // later tab calls.
    page = new QWidget(FPages);
    page->setObjectName(pageName);
    auto* insert = SmallButton(page, insertName, QStringLiteral("Insert Column"), QStyle::SP_FileDialogNewFolder);
    auto* remove = SmallButton(page, deleteName, QStringLiteral("Delete Column"), QStyle::SP_TrashIcon);
    auto* grid = new TTypedGrid(page);
    grid->setObjectName(gridName);
    // Each lambda captures its own grid, so the same InsertRow and DeleteRow serve both pages.
    connect(insert, &QToolButton::clicked, this, [this, grid] { InsertRow(grid); });
    connect(remove, &QToolButton::clicked, this, [this, grid] { DeleteRow(grid); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(insert);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(buttons);
    layout->addWidget(grid, 1);
    FPages->addTab(page, title);
    return grid;
}

void TCreateTableDlg::BuildColumnsPage()
{
    FColumns = AddGridPage(FColumnsPage, QStringLiteral("tsColumns"), QStringLiteral("Columns"), QStringLiteral("grdColumns"),
        QStringLiteral("btnInsertColumn"), QStringLiteral("btnDeleteColumn"));
    FColumns->AddColumn(kName, TGridColumnKind::Text, QStringLiteral("Field Name"), 160);
    FColumns->AddColumn(kType, TGridColumnKind::ComboBox, QStringLiteral("Data Type"), 130);
    // What the type becomes in the file, for kinds whose store has its own field types.
    FColumns->AddColumn(kStored, TGridColumnKind::Text, QStringLiteral("Field In File"), 110)->SetReadOnly(true);
    FColumns->AddColumn(kDefault, TGridColumnKind::Text, QStringLiteral("Default "), 90);
    FColumns->AddColumn(kNotNull, TGridColumnKind::CheckBox, QStringLiteral("Not Null"), 70);
    FColumns->AddColumn(kPK, TGridColumnKind::CheckBox, QStringLiteral("Primary Key"), 85);
    FColumns->AddColumn(kAutoInc, TGridColumnKind::CheckBox, QStringLiteral("Auto Increament"), 110);
    FSkipped = new QLabel(FColumnsPage);
    FSkipped->setObjectName(QStringLiteral("lblSkipped"));
    FSkipped->setWordWrap(true);
    FSkipped->hide();
    // layout() is the QVBoxLayout built in AddGridPage, so the note line sits below the columns
    // grid.
    FColumnsPage->layout()->addWidget(FSkipped);
    // NotNullChanged filters on the Not Null column itself, so it can take every cell change.
    connect(FColumns, &TTypedGrid::CellChanged, this, &TCreateTableDlg::NotNullChanged);
    connect(FColumns, &TTypedGrid::CellChanged, this, [this](int row, int column) {
        if (column == FColumns->ColumnIndex(kType))
            GuardSlot([this, row] {
                // While AddColumnRow fills, FFilling is true, so proposed types are not checked or
                // rewritten. The stored-field text is refreshed in either case.
                if (!FFilling)
                    AcceptTypedType(row);
                ShowStoredField(row);
            });
    });
}

QString TCreateTableDlg::UnknownTypeMessage(const QString& type, int row) const
{
    // Lists the creator's own types so the user sees what is accepted.
    QStringList types = FCreator->DataTypes();
    return QStringLiteral("The data type \"%1\" in row %2 is not known. Choose one of %3, or type a MySQL type "
                          "such as int, bigint, decimal(12,2), varchar(40), text or boolean.")
        .arg(type, Row(row), types.join(QStringLiteral(", ")));
}

void TCreateTableDlg::AcceptTypedType(int row)
{
    // Does nothing without a creator or for a row outside the grid, for example when a change
    // arrives for a row that is gone.
    if (!FCreator || row < 0 || row >= FColumns->RowCount())
        return;
    const QString typed = FColumns->Text(row, kType).trimmed();
    if (typed.isEmpty())
        return;
    // The creator may return a rewritten form of the typed type; an empty result means it is not
    // known.
    const QString accepted = FCreator->AcceptedFieldType(typed);
    if (accepted.isEmpty()) {
        // Said while the user is at the cell, not first when OK is pressed.
        TUserDialogs::Current().ShowMessage(this, UnknownTypeMessage(typed, row), TUserDialogs::TKind::Warning);
        return;
    }
    // The cell is written only when the text differs. If that write raises the change signal
    // again, the second pass finds the text already accepted and stops.
    if (accepted != typed)
        FColumns->SetText(row, kType, accepted);
}

void TCreateTableDlg::ShowStoredField(int row)
{
    if (!FCreator || row < 0 || row >= FColumns->RowCount())
        return;
    const QString stored = FCreator->StoredFieldText(FColumns->Text(row, kType));
    // Written only on a difference, so an unchanged type causes no extra cell change.
    if (FColumns->Text(row, kStored) != stored)
        FColumns->SetText(row, kStored, stored);
}

void TCreateTableDlg::BuildIndexesPage()
{
    FIndexes = AddGridPage(FIndexesPage, QStringLiteral("tsIndexes"), QStringLiteral("Indexes"), QStringLiteral("grdIndexes"),
        QStringLiteral("btnInsertIndex"), QStringLiteral("btnDeleteIndex"));
    FIndexes->AddColumn(kIndexName, TGridColumnKind::Text, QStringLiteral("Index Name"), 180);
    FIndexes->AddColumn(kIndexColumns, TGridColumnKind::Text, QStringLiteral("Columns"), 260);
    // A drop-down list, so an index type can only be one of the two values.
    FIndexes->AddColumn(kIndexType, TGridColumnKind::DropDownList, QStringLiteral("Index Type"), 120)
        ->SetItems({kUnique, kNonUnique});
}

void TCreateTableDlg::BuildButtons()
{
    FChangeView = new QToolButton(this);
    FChangeView->setObjectName(QStringLiteral("btnChangeView"));
    FChangeView->setText(QStringLiteral("View Form"));
    // A click on the button toggles the view; its arrow opens the menu with the two choices.
    FChangeView->setPopupMode(QToolButton::MenuButtonPopup);
    FChangeView->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto* menu = new QMenu(FChangeView);
    auto* viewSql = menu->addAction(QStringLiteral("View SQL"));
    viewSql->setObjectName(QStringLiteral("pmiViewSQL"));
    auto* viewForm = menu->addAction(QStringLiteral("View Form"));
    viewForm->setObjectName(QStringLiteral("pmiViewForm"));
    FChangeView->setMenu(menu);
    // ViewSql is guarded because building statements can throw; ViewForm only swaps panels.
    connect(viewSql, &QAction::triggered, this, [this] { GuardSlot([this] { ViewSql(); }); });
    connect(viewForm, &QAction::triggered, this, [this] { ViewForm(); });
    connect(FChangeView, &QToolButton::clicked, this, [this] {
        // Toggles by which panel is visible now.
        GuardSlot([this] { FSqlPanel->isVisible() ? ViewForm() : ViewSql(); });
    });
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("CancelBtn"));
    connect(ok, &QPushButton::clicked, this, [this] { GuardSlot([this] { OkClicked(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(FChangeView);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FDesign, 1);
    // Both panels sit in the layout with the same stretch, and only one of them is visible at a
    // time.
    layout->addWidget(FSqlPanel, 1);
    layout->addLayout(buttons);
}

void TCreateTableDlg::SetTableCreator(TTableCreator* creator)
{
    // A null creator is stored but leaves the grids as they were set before.
    FCreator = creator;
    if (!creator)
        return;
    FColumns->ColumnByName(kType)->SetItems(creator->DataTypes());
    FColumns->SetColumnVisible(kAutoInc, creator->SupportsAutoIncrement());
    FColumns->SetColumnVisible(kDefault, creator->SupportsDefault());
    FColumns->SetColumnVisible(kNotNull, creator->SupportsNotNull());
    // The Field In File column appears only when the creator gives a stored text for its default
    // type.
    FColumns->SetColumnVisible(kStored, !creator->StoredFieldText(creator->DefaultFieldType()).isEmpty());
    // Rows already in the grid get the stored text of the new creator.
    for (int row = 0; row < FColumns->RowCount(); ++row)
        ShowStoredField(row);
    // Hides the Indexes tab when the creator has no index support.
    FPages->setTabVisible(FPages->indexOf(FIndexesPage), creator->SupportsIndexes());
}

void TCreateTableDlg::SetDictionary(TDBDictionary* dictionary)
{
    FDictionary = dictionary;
    // The schema label and box show only for a dictionary that has schemas.
    const bool schemas = dictionary && dictionary->HasSchemas();
    FSchemaLabel->setVisible(schemas);
    FSchema->setVisible(schemas);
    if (!schemas)
        return;
    FSchema->clear();
    FSchema->addItems(dictionary->GetSchemaNames());
    const QString database = dictionary->GetDatabaseName();
    // Picks the current database name, or the default schema when that name is empty. A name not
    // in the list gives index -1, which leaves nothing selected.
    FSchema->setCurrentIndex(FSchema->findText(database.isEmpty() ? dictionary->GetDefaultSchema() : database));
}

void TCreateTableDlg::SetViewOnly(bool viewOnly)
{
    FViewOnly = viewOnly;
    // Only the insert and delete buttons are hidden; OkClicked is what stops a view-only dialog
    // from creating.
    for (const char* name : {"btnInsertColumn", "btnDeleteColumn", "btnInsertIndex", "btnDeleteIndex"})
        findChild<QToolButton*>(QString::fromLatin1(name))->setVisible(!viewOnly);
}

// While the name is taken, it is cut to leave room for a number, and the number counts up.
QString TCreateTableDlg::UniqueFieldName(QString name) const
{
    // Names are compared case-insensitively, as ValidateColumns does. A rename that is still taken
    // runs the loop again.
    auto taken = [this](const QString& candidate) {
        for (int r = 0; r < FColumns->RowCount(); ++r)
            if (FColumns->Text(r, kName).compare(candidate, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    // Keeps 4 characters for the "_" and the number, and never less than 1 for the name.
    const int room = std::max(1, FCreator->MaxFieldNameLength() - 4);
    while (taken(name)) {
        // A name within the room gets "_1" appended. With MaxFieldNameLength 10 the room is 6, so
        // a taken "AMOUNT" becomes "AMOUNT_1".
        if (name.size() <= room) {
            name += QStringLiteral("_1");
            continue;
        }
        const QString tail = name.mid(room);
        bool isNumber = false;
        const qint64 n = tail.startsWith(u'_') ? tail.mid(1).toLongLong(&isNumber) : 0;
        // A longer name is cut to the room. A numeric "_n" tail counts up, so a taken "AMOUNT_1"
        // becomes "AMOUNT_2". Any other tail becomes "_1", so a taken "CUSTOMERNO" becomes
        // "CUSTOM_1".
        name = name.left(room) + (isNumber ? u'_' + QString::number(n + 1) : QStringLiteral("_1"));
    }
    return name;
}

void TCreateTableDlg::AddColumnRow(const QString& name, const QString& type)
{
    // Proposed types come from the mapping: they are not checked as typed ones are.
    const QScopedValueRollback filling(FFilling, true);
    const int row = FColumns->RowCount();
    // The name is normalized by the creator, then made unique against the rows already present.
    const QString unique = UniqueFieldName(FCreator->NormalizeFieldName(name));
    FColumns->InsertRow(row);
    FColumns->SetText(row, kName, unique);
    // An empty proposed type falls back to the creator's default field type.
    FColumns->SetText(row, kType, type.isEmpty() ? FCreator->DefaultFieldType() : type);
    ShowStoredField(row);
}

void TCreateTableDlg::FillFromTableInfo(const TTableInfo& info)
{
    // The schema is chosen only when the box has it; otherwise the current choice stays.
    const int schema = FSchema->findText(info.SchemaName);
    if (schema >= 0)
        FSchema->setCurrentIndex(schema);
    FTableName->setText(FCreator->NormalizeTableName(info.TableName));
    FColumns->Clear();
    FIndexes->Clear();
    // Source column -> the field proposed for it (names may be cut and numbered), and its type.
    QHash<QString, int> rowOf;
    for (const QString& field : info.FieldNames) {
        AddColumnRow(field, info.FieldTypes.Values(field));
        const int row = FColumns->RowCount() - 1;
        // The key is case-folded, so index columns match source fields whatever their letter case.
        rowOf.insert(field.toCaseFolded(), row);
        FColumns->SetText(row, kDefault, info.Defaults.Values(field));
        FColumns->SetChecked(row, kNotNull, info.IsNotNull(field));
        FColumns->SetChecked(row, kPK, info.IsPrimaryKey(field));
        FColumns->SetChecked(row, kAutoInc, info.IsAutoIncrement(field));
    }
    QStringList notes;
    QStringList skipped;
    // Each skipped field is listed as "name (reason)" in the note below the grid.
    for (const TNameValueList::TEntry& field : info.SkippedFields)
        skipped << field.Name + QStringLiteral(" (") + field.Value + u')';
    if (!skipped.isEmpty())
        notes << QStringLiteral("Not read: ") + skipped.join(QStringLiteral(", "));
    const QStringList largeObjects = FCreator->LargeObjectTypes();
    QStringList leftOut;
    QStringList used;
    for (const TNameValueList::TEntry& index : info.IndexColumns) {
        QStringList columns;
        QString memo;
        for (const QString& column : index.Value.split(u',')) {
            // An index column found among the source fields takes that field's proposed name; any
            // other column is passed through AdjustName.
            const int row = rowOf.value(column.trimmed().toCaseFolded(), -1);
            columns << (row < 0 ? FCreator->AdjustName(column.trimmed()) : FColumns->Text(row, kName));
            // The base type before any '(' is compared, so "varchar(40)" is checked as "varchar"
            // against the large-object types.
            const QString type = row < 0 ? QString() : FColumns->Text(row, kType).section(u'(', 0, 0).trimmed();
            if (!type.isEmpty() && largeObjects.contains(type, Qt::CaseInsensitive))
                memo = FColumns->Text(row, kName) + QStringLiteral(" is ") + type;
        }
        // No index file keys a memo or general field: the index is left out, and said so.
        if (!memo.isEmpty()) {
            leftOut << index.Name + QStringLiteral(" (") + memo + u')';
            continue;
        }
        // Passing the names used so far lets the creator keep proposed index names distinct.
        const QString name = FCreator->ProposeIndexName(index.Name, used);
        used << name;
        const int row = FIndexes->RowCount();
        FIndexes->InsertRow(row);
        FIndexes->SetText(row, kIndexName, name);
        FIndexes->SetText(row, kIndexColumns, columns.join(u','));
        // Any type text other than exactly "UNIQUE" becomes NON_UNIQUE.
        FIndexes->SetText(row, kIndexType, info.IndexTypes.Values(index.Name) == kUnique ? kUnique : kNonUnique);
    }
    if (!leftOut.isEmpty())
        notes << QStringLiteral("Indexes left out, their fields cannot be indexed: ") + leftOut.join(QStringLiteral(", "));
    // The notes are joined one per line; the label shows only when there are notes.
    FSkipped->setText(notes.join(u'\n'));
    FSkipped->setVisible(!notes.isEmpty());
}

void TCreateTableDlg::FillFromFieldList(const TNameValueList& fields)
{
    // A plain field list has no skipped fields or indexes, so the note and both grids are reset.
    FSkipped->hide();
    FColumns->Clear();
    FIndexes->Clear();
    for (const TNameValueList::TEntry& field : fields)
        AddColumnRow(field.Name, field.Value);
}

void TCreateTableDlg::FillFromFields(const QString& tableName, const TNameValueList& fields)
{
    FTableName->setText(FCreator->NormalizeTableName(tableName));
    FillFromFieldList(fields);
}

QString TCreateTableDlg::GetTableName() const
{
    return FTableName->text();
}

// Empty unless the last ShowModal created a table.
QString TCreateTableDlg::CreatedTableName() const
{
    return FCreatedName;
}

bool TCreateTableDlg::ShowModal()
{
    // The result is reset so that a second ShowModal does not report an earlier create.
    FCreated = false;
    FCreatedName.clear();
    // Centers on the primary screen when there is one; without one the position is left as is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    exec();
    // FCreated is set only by CreateTable when the table was made.
    return FCreated;
}

void TCreateTableDlg::NotNullChanged(int row, int column)
{
    // Acts only when Not Null is unchecked; checking it changes nothing else.
    if (column != FColumns->ColumnIndex(kNotNull) || FColumns->Checked(row, kNotNull))
        return;
    // A primary key and auto increment are cleared with Not Null. Checking them does not set Not
    // Null.
    if (FColumns->Checked(row, kPK))
        FColumns->SetChecked(row, kPK, false);
    if (FColumns->Checked(row, kAutoInc))
        FColumns->SetChecked(row, kAutoInc, false);
}

void TCreateTableDlg::InsertRow(TTypedGrid* grid)
{
    const int selected = grid->CurrentRow();
    // The new row goes after the current row, or at the end when no row is current. With 3 rows
    // and row 1 current, it goes at 2; with none current, at 3.
    const int row = grid->RowCount() == 0 ? 0 : (selected < 0 || selected >= grid->RowCount() ? grid->RowCount() : selected + 1);
    grid->InsertRow(row);
    if (grid == FIndexes)
        grid->SetText(row, kIndexType, kUnique);
    // Selects the name cell so the user can type the name right away.
    grid->SelectCell(row, grid == FIndexes ? kIndexName : kName);
}

void TCreateTableDlg::DeleteRow(TTypedGrid* grid)
{
    // An empty grid has nothing to delete and gives no message.
    if (grid->RowCount() == 0)
        return;
    const int selected = grid->CurrentRow();
    if (selected < 0) {
        TUserDialogs::Current().ShowMessage(this,
            grid == FIndexes ? QStringLiteral("Please select the INDEX you want to delete.")
                             : QStringLiteral("Please select the COLUMN you want to delete."),
            TUserDialogs::TKind::Warning);
        return;
    }
    grid->RemoveRow(selected);
}

std::unique_ptr<TTableInfo> TCreateTableDlg::BuildTableInfo() const
{
    // Every text is trimmed, and the flags are stored as text through FlagToText.
    auto info = std::make_unique<TTableInfo>();
    info->SchemaName = FSchema->currentText();
    info->TableName = FTableName->text().trimmed();
    for (int r = 0; r < FColumns->RowCount(); ++r) {
        const QString name = FColumns->Text(r, kName).trimmed();
        info->FieldNames << name;
        info->FieldTypes.SetValue(name, FColumns->Text(r, kType).trimmed());
        info->Defaults.SetValue(name, FColumns->Text(r, kDefault).trimmed());
        info->NotNulls.SetValue(name, FlagToText(FColumns->Checked(r, kNotNull)));
        info->PrimaryKeys.SetValue(name, FlagToText(FColumns->Checked(r, kPK)));
        info->AutoIncrements.SetValue(name, FlagToText(FColumns->Checked(r, kAutoInc)));
    }
    for (int r = 0; r < FIndexes->RowCount(); ++r) {
        const QString name = FIndexes->Text(r, kIndexName).trimmed();
        info->IndexColumns.SetValue(name, FIndexes->Text(r, kIndexColumns).trimmed());
        // As in FillFromTableInfo, anything other than "UNIQUE" becomes NON_UNIQUE.
        info->IndexTypes.SetValue(name, FIndexes->Text(r, kIndexType) == kUnique ? kUnique : kNonUnique);
    }
    return info;
}

void TCreateTableDlg::ViewSql()
{
    // The panels swap before the statements are built, so a throw leaves the SQL panel showing its
    // previous text.
    FChangeView->setText(QStringLiteral("View SQL"));
    FDesign->hide();
    FSqlPanel->show();
    const auto info = BuildTableInfo();
    // The info is lent only for BuildStatements and taken back on both the throwing and the normal
    // path, because it is destroyed when this method returns.
    FCreator->SetTableInfo(info.get());
    try {
        FCreator->BuildStatements();
    } catch (...) {
        FCreator->SetTableInfo(nullptr);
        throw;
    }
    FCreator->SetTableInfo(nullptr);
    FSql->setPlainText(FCreator->GetSqlText());
}

void TCreateTableDlg::ViewForm()
{
    FChangeView->setText(QStringLiteral("View Form"));
    FSqlPanel->hide();
    FDesign->show();
}

bool TCreateTableDlg::Refuse(const QString& message, QWidget* focus)
{
    TUserDialogs::Current().ShowMessage(this, message, TUserDialogs::TKind::Warning);
    if (focus)
        focus->setFocus();
    // Always returns false, so validators can end with return Refuse(...).
    return false;
}

bool TCreateTableDlg::RefuseCell(const QString& message, TTypedGrid* grid, int row, const QString& column)
{
    // Switches back to the form and the right tab so the selected cell is visible.
    ViewForm();
    FPages->setCurrentWidget(grid == FIndexes ? FIndexesPage : FColumnsPage);
    grid->SelectCell(row, column);
    return Refuse(message, grid);
}

bool TCreateTableDlg::ValidateColumns()
{
    // Checks run row by row in this order: empty name, the creator's name rule, empty type,
    // unknown type, primary key on a large-object type, then a name repeated from an earlier row.
    // The first failure stops the check.
    const QStringList largeObjects = FCreator->LargeObjectTypes();
    for (int r = 0; r < FColumns->RowCount(); ++r) {
        const QString name = FColumns->Text(r, kName).trimmed();
        const QString type = FColumns->Text(r, kType).trimmed();
        if (name.isEmpty())
            return RefuseCell(QStringLiteral("Please input Field Name, Row: ") + Row(r), FColumns, r, kName);
        const QString nameError = FCreator->CheckFieldName(name);
        if (!nameError.isEmpty())
            return RefuseCell(nameError + QStringLiteral(" Row: ") + Row(r), FColumns, r, kName);
        if (type.isEmpty())
            return RefuseCell(QStringLiteral("Please select Data Type, Row: ") + Row(r), FColumns, r, kType);
        if (FCreator->AcceptedFieldType(type).isEmpty())
            return RefuseCell(UnknownTypeMessage(type, r), FColumns, r, kType);
        if (FColumns->Checked(r, kPK) && largeObjects.contains(type, Qt::CaseInsensitive))
            return RefuseCell(QStringLiteral("can not set primary key to data type ") + type, FColumns, r, kPK);
        // Names that differ only in letter case are one column to the databases.
        for (int q = 0; q < r; ++q)
            if (FColumns->Text(q, kName).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return RefuseCell(QStringLiteral("Duplicate column name ") + Quoted(name) + QStringLiteral(" at row ")
                        + Row(q) + QStringLiteral(" and row ") + Row(r),
                    FColumns, r, kName);
    }
    return true;
}

bool TCreateTableDlg::ValidateIndexes()
{
    // Index columns are only checked for being non-empty, not against the column names.
    for (int r = 0; r < FIndexes->RowCount(); ++r) {
        const QString name = FIndexes->Text(r, kIndexName).trimmed();
        if (name.isEmpty())
            return RefuseCell(QStringLiteral("Please input Index Name, Row: ") + Row(r), FIndexes, r, kIndexName);
        const QString nameError = FCreator->CheckIndexName(name);
        if (!nameError.isEmpty())
            return RefuseCell(nameError + QStringLiteral(" Row: ") + Row(r), FIndexes, r, kIndexName);
        if (FIndexes->Text(r, kIndexColumns).trimmed().isEmpty())
            return RefuseCell(QStringLiteral("Please input Columns, Row: ") + Row(r), FIndexes, r, kIndexColumns);
        for (int q = 0; q < r; ++q)
            if (FIndexes->Text(q, kIndexName).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return RefuseCell(QStringLiteral("Duplicate index name ") + Quoted(name) + QStringLiteral(" at row ")
                        + Row(q) + QStringLiteral(" and row ") + Row(r),
                    FIndexes, r, kIndexName);
    }
    return true;
}

bool TCreateTableDlg::Validate()
{
    const QString name = FTableName->text().trimmed();
    // Table name first, then at least one column, then columns and indexes. The && skips the index
    // check once a column fails.
    if (name.isEmpty())
        return Refuse(QStringLiteral("Please input Table Name"), FTableName);
    const QString nameError = FCreator->CheckTableName(name);
    if (!nameError.isEmpty())
        return Refuse(nameError, FTableName);
    if (FColumns->RowCount() == 0) {
        ViewForm();
        FPages->setCurrentWidget(FColumnsPage);
        return Refuse(QStringLiteral("No Field, Please add"), FColumns);
    }
    return ValidateColumns() && ValidateIndexes();
}

// A CREATE TABLE that ran but whose index statements failed still made the table: the user
// hears of the index failure, and the table counts as created.
void TCreateTableDlg::CreateTable()
{
    // The info must outlive Execute, so it is taken back from the creator on every path below.
    const auto info = BuildTableInfo();
    FCreator->SetTableInfo(info.get());
    bool created = false;
    QString indexError;
    try {
        FCreator->BuildStatements();
        // Records whether there were index statements before Execute runs.
        const bool hasIndexStatements = !FCreator->DeferredStatements().isEmpty();
        try {
            created = FCreator->Execute();
        } catch (const TException& error) {
            // Execute empties the index statements only once the table itself was made.
            if (!hasIndexStatements || !FCreator->DeferredStatements().isEmpty())
                throw;
            created = true;
            indexError = error.Message();
        }
    } catch (...) {
        FCreator->SetTableInfo(nullptr);
        throw;
    }
    FCreator->SetTableInfo(nullptr);
    FCreated = created;
    if (created)
        FCreatedName = info->TableName;
    QStringList lines {created ? QStringLiteral("Table created.") : QStringLiteral("Table create failed.")};
    for (const QString& failed : FCreator->FailedStatements())
        lines << QStringLiteral("Index not created: ") + failed;
    if (!indexError.isEmpty())
        lines << QStringLiteral("Index creation failed: ") + indexError;
    // The second argument is whether any lines follow the first.
    FSqlMessage->SetMessage(lines.join(QStringLiteral("\r\n")), lines.size() > 1);
    // Every statement that ran, the index statements included.
    FSqlMessage->SetSql(FCreator->RunStatements().join(QStringLiteral(";\r\n")) + u';');
    FSqlMessage->exec();
}

void TCreateTableDlg::OkClicked()
{
    // Reset so that a validation failure or a view-only close reports nothing created.
    FCreated = false;
    if (FViewOnly) {
        // A view-only dialog closes through reject and never reaches validation.
        reject();
        return;
    }
    if (!Validate())
        return;
    CreateTable();
    // The dialog closes only when the table was made; a failure leaves it open for edits.
    if (FCreated)
        accept();
}
