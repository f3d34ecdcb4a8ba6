// The Create Table dialog: every check with its message and the place the user is sent to, the
// grid editing rules, and tables created through it in a DBF folder and read back.
#include "WidgetTestUtil.h"
#include "db/DBTestUtil.h"

#include "core/TableInfo.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "mainwindow/CreateTableDlg.h"
#include "mainwindow/SqlMessageForm.h"
#include "tables/NewTableCreator.h"
#include "tables/TableCreator.h"
#include "widgets/TypedGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Turns a UTF-8 literal into a QString, which keeps the rows of the check table below short.
QString text(const char* s)
{
    return QString::fromUtf8(s);
}

// Each test gets a fresh temporary folder opened as a direct DBF connection in Visual FoxPro
// format, a table creator bound to that connection's SQL executor, and a shown dialog whose grids
// and name edit are looked up by object name.
class CreateTableDlgTest : public ::testing::Test {
public: // the check cases design through the helpers
    void SetUp() override
    {
        RegisterKinds();
        // From here on, every message the dialog raises is appended to
        // TRecordingDialogs::Messages, and the tests read their results from that list.
        TRecordingDialogs::Install();
        // A fatal failure in SetUp keeps gtest from running the test body, so no test runs against
        // a folder that could not be made.
        ASSERT_TRUE(FDir.isValid());
        Factory = std::make_unique<TDBObjectFactory>(QStringLiteral("DBF"));
        TDBConnection* connection = Factory->GetConnection();
        connection->SetDatabase(FDir.path());
        connection->SetProviderOption(QStringLiteral("Direct"), QStringLiteral("True"));
        connection->SetProviderOption(QStringLiteral("DBFFormat"), QStringLiteral("dfVisualFoxPro"));
        connection->Connect();
        Creator = TTableCreator::Create(QStringLiteral("DBF"));
        Creator->SetSqlExecutor(Factory->GetSqlExecutor());
        // The creator and dictionary are handed over before show(), because the visibility test
        // reads the dialog straight after SetUp.
        Dlg = std::make_unique<TCreateTableDlg>();
        Dlg->SetTableCreator(Creator.get());
        Dlg->SetDictionary(Factory->GetDictionary());
        // The dialog must be shown: isVisible() and focusWidget() give nothing useful for widgets
        // that were never shown, and the checks rely on both.
        Dlg->show();
        // The grids and the name edit are found by object name and used without a null check, so
        // renaming them in the form breaks every test here.
        Columns = Dlg->findChild<TTypedGrid*>(QStringLiteral("grdColumns"));
        Indexes = Dlg->findChild<TTypedGrid*>(QStringLiteral("grdIndexes"));
        Name = Dlg->findChild<QLineEdit*>(QStringLiteral("edtTableName"));
    }
    // Resets the creator held by TCreateTableDialogIntf to null, so a registration made by one
    // test does not carry into the next.
    void TearDown() override { TCreateTableDialogIntf::SetCreator(nullptr); }

    // Adds the row through the dialog's own InsertRow and then fills whatever row that call left
    // current. The pk flag ticks Not Null before the key, because unticking Not Null also unticks
    // the key (see the grid-editing test).
    void AddColumn(const QString& name, const QString& type, bool pk = false)
    {
        Dlg->InsertRow(Columns);
        const int row = Columns->CurrentRow();
        Columns->SetText(row, QStringLiteral("clmFieldName"), name);
        Columns->SetText(row, QStringLiteral("clmDataType"), type);
        Columns->SetChecked(row, QStringLiteral("clmNotNull"), pk);
        Columns->SetChecked(row, QStringLiteral("clmPK"), pk);
    }
    // Same path as AddColumn: the dialog inserts the row and makes it current, and the helper
    // fills in its name and column list.
    void AddIndex(const QString& name, const QString& columns)
    {
        Dlg->InsertRow(Indexes);
        const int row = Indexes->CurrentRow();
        Indexes->SetText(row, QStringLiteral("clmIndexName"), name);
        Indexes->SetText(row, QStringLiteral("clmColumns"), columns);
    }
    // QList::value returns an empty string for index -1, so this is empty rather than out of range
    // when nothing was recorded.
    QString LastMessage() const { return TRecordingDialogs::Messages.value(TRecordingDialogs::Messages.size() - 1); }
    // Empty when no widget inside the dialog holds focus, which then fails the focus check of any
    // case that expects a control.
    QString FocusName() const { return Dlg->focusWidget() ? Dlg->focusWidget()->objectName() : QString(); }
    // Maps the view's current column to the model column's object name, so cases can name the cell
    // they expect, such as clmPK.
    QString CurrentColumn(TTypedGrid* grid) const
    {
        return grid->GridModel()->Column(grid->currentIndex().column())->objectName();
    }

    // Members are destroyed in reverse order: the grid pointers and dialog go first, then the
    // creator, then the factory and its connection, and the folder is removed last.
    QTemporaryDir FDir;
    std::unique_ptr<TDBObjectFactory> Factory;
    std::unique_ptr<TTableCreator> Creator;
    std::unique_ptr<TCreateTableDlg> Dlg;
    TTypedGrid* Columns = nullptr;
    TTypedGrid* Indexes = nullptr;
    QLineEdit* Name = nullptr;
};

// Message is left empty for names the creator refuses, because its wording is the creator's own;
// any non-empty message is accepted then.
struct TCheckCase {
    const char* Label;
    std::function<void(CreateTableDlgTest&)> Design;
    QString Message;
    QString Focus; // the focused control
    int Row; // the selected row of the focused grid, -1 for none
    QString Column; // and its column
};

// Every case starts from empty grids and an empty name, builds its design, presses OK, and must
// produce exactly one message, the expected focus, no created table and no .dbf file.
TEST_F(CreateTableDlgTest, EveryCheckNamesTheFaultAndSendsTheUserThere)
{
    const std::vector<TCheckCase> cases = {
        {"empty name", [](auto&) {}, text("Please input Table Name"), text("edtTableName"), -1, {}},
        {"name the creator refuses", [](auto& t) { t.Name->setText(text("a b")); },
            {}, text("edtTableName"), -1, {}},
        {"no columns", [](auto& t) { t.Name->setText(text("t1")); }, text("No Field, Please add"), text("grdColumns"), -1, {}},
        {"column without name",
            [](auto& t) {
                t.Name->setText(text("t1"));
                t.AddColumn(text("id"), text("Integer"));
                // A name of spaces only counts as missing. The message gives row 2 because it
                // counts from one, while the expected grid row is the zero-based 1.
                t.AddColumn(text("  "), text("Integer"));
            },
            text("Please input Field Name, Row: 2"), text("grdColumns"), 1, text("clmFieldName")},
        {"column name the creator refuses",
            [](auto& t) {
                t.Name->setText(text("t1"));
                // The space makes the creator refuse the name. Its text is accepted as it stands,
                // and later the loop checks that the row suffix is appended.
                t.AddColumn(text("a b"), text("Integer"));
            },
            {}, text("grdColumns"), 0, text("clmFieldName")},
        {"column without type",
            [](auto& t) {
                t.Name->setText(text("t1"));
                t.AddColumn(text("id"), QString());
            },
            text("Please select Data Type, Row: 1"), text("grdColumns"), 0, text("clmDataType")},
        {"primary key on a memo",
            [](auto& t) {
                t.Name->setText(text("t1"));
                // Only the primary-key flag is at fault here, so the check sends the user to the
                // clmPK cell rather than to the type.
                t.AddColumn(text("notes"), text("Memo"), true);
            },
            text("can not set primary key to data type Memo"), text("grdColumns"), 0, text("clmPK")},
        {"duplicate column",
            [](auto& t) {
                t.Name->setText(text("t1"));
                t.AddColumn(text("ID"), text("Integer"));
                // A duplicate is reported at its later row, which becomes current, while the
                // message names both rows counted from one.
                t.AddColumn(text("ID"), text("Integer"));
            },
            text("Duplicate column name \"ID\" at row 1 and row 2"), text("grdColumns"), 1, text("clmFieldName")},
        {"columns differing in case only",
            [](auto& t) {
                t.Name->setText(text("t1"));
                t.AddColumn(text("Code"), text("Integer"));
                t.AddColumn(text("name"), text("Integer"));
                // The comparison ignores case. The message quotes the later spelling "CODE" and
                // pairs it with row 1, its first match, passing over row 2.
                t.AddColumn(text("CODE"), text("Integer"));
            },
            text("Duplicate column name \"CODE\" at row 1 and row 3"), text("grdColumns"), 2, text("clmFieldName")},
        {"index without name",
            [](auto& t) {
                t.Name->setText(text("t1"));
                t.AddColumn(text("id"), text("Integer"));
                // Index checks run only after the column checks pass, so every index case first
                // adds a valid column.
                t.AddIndex(QString(), text("id"));
            },
            text("Please input Index Name, Row: 1"), text("grdIndexes"), 0, text("clmIndexName")},
        {"index name the creator refuses",
            [](auto& t) {
                t.Name->setText(text("t1"));
                t.AddColumn(text("id"), text("Integer"));
                t.AddIndex(text("a b"), text("id"));
            },
            {}, text("grdIndexes"), 0, text("clmIndexName")},
        {"index without columns",
            [](auto& t) {
                t.Name->setText(text("t1"));
                t.AddColumn(text("id"), text("Integer"));
                t.AddIndex(text("ix"), QString());
            },
            text("Please input Columns, Row: 1"), text("grdIndexes"), 0, text("clmColumns")},
        {"duplicate index",
            [](auto& t) {
                t.Name->setText(text("t1"));
                t.AddColumn(text("id"), text("Integer"));
                t.AddIndex(text("ix"), text("id"));
                // The trailing space is ignored when names are compared, so "ix " clashes with
                // "ix", and the message quotes the trimmed name.
                t.AddIndex(text("ix "), text("id"));
            },
            text("Duplicate index name \"ix\" at row 1 and row 2"), text("grdIndexes"), 1, text("clmIndexName")},
    };
    for (const TCheckCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // Empties both grids. Later index cases expect their index at row 0, so the previous
        // case's rows must go.
        Dlg->FillFromFieldList({});
        Name->clear();
        // Cleared so that the size check below counts only this case's messages.
        TRecordingDialogs::Messages.clear();
        c.Design(*this);
        Dlg->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        // ASSERT ends the whole test at the first case with a wrong message count; the trace names
        // that case.
        ASSERT_EQ(TRecordingDialogs::Messages.size(), 1);
        if (c.Message.isEmpty())
            EXPECT_FALSE(LastMessage().isEmpty());
        else
            EXPECT_EQ(LastMessage(), c.Message);
        // For names the creator refuses, the row is appended to the creator's own text; each such
        // case puts its bad row first, hence " Row: 1".
        if (c.Label == std::string("column name the creator refuses") || c.Label == std::string("index name the creator refuses")) {
            EXPECT_TRUE(LastMessage().endsWith(QStringLiteral(" Row: 1"))) << LastMessage().toStdString();
        }
        EXPECT_EQ(FocusName(), c.Focus);
        // Only grid cases carry a row. The grid's page must also be the current tab of pcTable, so
        // the focused cell is the one on screen.
        if (c.Row >= 0) {
            auto* grid = Dlg->findChild<TTypedGrid*>(c.Focus);
            EXPECT_EQ(grid->CurrentRow(), c.Row);
            EXPECT_EQ(CurrentColumn(grid), c.Column);
            EXPECT_EQ(Dlg->findChild<QTabWidget*>(QStringLiteral("pcTable"))->currentWidget(), grid->parentWidget());
        }
        EXPECT_FALSE(Dlg->Created());
        // Checks the folder itself as well as the flag: a refused design must not leave a
        // half-written table behind.
        EXPECT_TRUE(QDir(FDir.path()).entryList({QStringLiteral("*.dbf")}, QDir::Files).isEmpty());
    }
}

TEST_F(CreateTableDlgTest, ADBFTargetHidesWhatItCannotHoldAndCutsLongNames)
{
    // On a DBF target, default value, not null and auto-increment are hidden, while the
    // primary-key column stays.
    EXPECT_FALSE(Columns->IsColumnVisible(QStringLiteral("clmDefaultValue")));
    EXPECT_FALSE(Columns->IsColumnVisible(QStringLiteral("clmNotNull")));
    EXPECT_FALSE(Columns->IsColumnVisible(QStringLiteral("clmAutoInc")));
    EXPECT_TRUE(Columns->IsColumnVisible(QStringLiteral("clmPK")));
    auto* pages = Dlg->findChild<QTabWidget*>(QStringLiteral("pcTable"));
    // The index page is shown exactly when the creator supports indexes, whatever that answer is
    // for DBF.
    EXPECT_EQ(pages->isTabVisible(1), Creator->SupportsIndexes());
    EXPECT_FALSE(Dlg->findChild<QWidget*>(QStringLiteral("cbbSchema"))->isVisible());

    TNameValueList fields;
    fields.Add(QStringLiteral("customer_name_1"), QString());
    fields.Add(QStringLiteral("customer_name_2"), QStringLiteral("Memo"));
    fields.Add(QStringLiteral("customer_name_3"), QString());
    Dlg->FillFromFields(QStringLiteral("orders"), fields);
    ASSERT_EQ(Columns->RowCount(), 3);
    const QString first = Columns->Text(0, QStringLiteral("clmFieldName"));
    // A 15-character name is cut to 10. The next two would collide with it after the cut, so each
    // takes the first six characters of the first name plus _1 or _2, giving 8 characters.
    EXPECT_EQ(first.size(), 10);
    EXPECT_EQ(Columns->Text(1, QStringLiteral("clmFieldName")), first.left(6) + QStringLiteral("_1"));
    EXPECT_EQ(Columns->Text(2, QStringLiteral("clmFieldName")), first.left(6) + QStringLiteral("_2"));
    // An empty type in the field list becomes the creator's default type; a given type such as
    // Memo is kept.
    EXPECT_EQ(Columns->Text(0, QStringLiteral("clmDataType")), Creator->DefaultFieldType());
    EXPECT_EQ(Columns->Text(1, QStringLiteral("clmDataType")), QStringLiteral("Memo"));
}

TEST_F(CreateTableDlgTest, UntickingNotNullUnticksKeyAndAutoIncrementAndRowCommandsFollowTheSelection)
{
    AddColumn(QStringLiteral("id"), QStringLiteral("Integer"), true);
    Columns->SetChecked(0, QStringLiteral("clmAutoInc"), true);
    // AddColumn ticked Not Null and the key; unticking Not Null must also clear the key and
    // auto-increment, which need it.
    Columns->SetChecked(0, QStringLiteral("clmNotNull"), false);
    EXPECT_FALSE(Columns->Checked(0, QStringLiteral("clmPK")));
    EXPECT_FALSE(Columns->Checked(0, QStringLiteral("clmAutoInc")));

    AddColumn(QStringLiteral("b"), QStringLiteral("Integer"));
    Columns->SelectCell(0, QStringLiteral("clmFieldName"));
    // With row 0 selected, the new row goes in at 1 and becomes current, pushing "b" from row 1 to
    // row 2.
    Dlg->InsertRow(Columns); // after the selected row
    EXPECT_EQ(Columns->Text(2, QStringLiteral("clmFieldName")), QStringLiteral("b"));
    EXPECT_EQ(Columns->CurrentRow(), 1);
    // Deletes the current row, which is the inserted one, leaving "id" and "b".
    Dlg->DeleteRow(Columns);
    EXPECT_EQ(Columns->RowCount(), 2);
    Columns->setCurrentIndex({});
    // With no current index, nothing is deleted and the user is told to select a row; the index
    // grid below keeps the same rule.
    Dlg->DeleteRow(Columns);
    EXPECT_EQ(LastMessage(), QStringLiteral("Please select the COLUMN you want to delete."));
    Dlg->InsertRow(Indexes);
    // A new index row starts as UNIQUE.
    EXPECT_EQ(Indexes->Text(0, QStringLiteral("clmIndexType")), QStringLiteral("UNIQUE"));
    Indexes->setCurrentIndex({});
    Dlg->DeleteRow(Indexes);
    EXPECT_EQ(LastMessage(), QStringLiteral("Please select the INDEX you want to delete."));
}

TEST_F(CreateTableDlgTest, ViewOnlyClosesWithoutCreatingAndStillShowsTheStatements)
{
    TTableInfo info;
    info.TableName = QStringLiteral("shown");
    info.FieldNames = {QStringLiteral("id"), QStringLiteral("label")};
    info.FieldTypes.Add(QStringLiteral("id"), QStringLiteral("Integer"));
    info.FieldTypes.Add(QStringLiteral("label"), QString());
    info.PrimaryKeys.Add(QStringLiteral("id"), QStringLiteral("-1"));
    // Skipped fields map a name to a reason, and the label lists them as "Not read: name
    // (reason)".
    info.SkippedFields.Add(QStringLiteral("SEVEN"), QStringLiteral("type letter 7, skipped"));
    // View-only is set before filling, and the row commands are hidden afterwards.
    Dlg->SetViewOnly(true);
    Dlg->FillFromTableInfo(info);
    EXPECT_FALSE(Dlg->findChild<QToolButton*>(QStringLiteral("btnInsertColumn"))->isVisible());
    // A field the table does not read is named under the columns.
    const QLabel* skipped = Dlg->findChild<QLabel*>(QStringLiteral("lblSkipped"));
    EXPECT_EQ(skipped->text(), QStringLiteral("Not read: SEVEN (type letter 7, skipped)"));
    EXPECT_FALSE(skipped->isHidden());
    EXPECT_TRUE(Columns->Checked(0, QStringLiteral("clmPK")));
    EXPECT_EQ(Columns->Text(1, QStringLiteral("clmDataType")), Creator->DefaultFieldType());
    // Even in view-only mode the SQL page is generated from the grid, so it contains the table
    // name.
    Dlg->ViewSql();
    EXPECT_EQ(Dlg->findChild<QToolButton*>(QStringLiteral("btnChangeView"))->text(), QStringLiteral("View SQL"));
    EXPECT_TRUE(Dlg->findChild<QPlainTextEdit*>(QStringLiteral("synSql"))->toPlainText().contains(QStringLiteral("shown")));
    Dlg->ViewForm();
    // In view-only mode OK just closes: nothing is created and no file appears.
    Dlg->OkClicked();
    EXPECT_FALSE(Dlg->Created());
    EXPECT_TRUE(QDir(FDir.path()).entryList({QStringLiteral("*.dbf")}, QDir::Files).isEmpty());
}

// The whole way a user goes: the tree's Create Table command shows the dialog, the user designs
// a table and presses OK, reads the message and closes it; the table is then in the folder.
TEST_F(CreateTableDlgTest, ATableCreatedInADBFFolderReadsBack)
{
    // The fixture's dialog is destroyed so that the only one left is the dialog the command opens
    // after Register.
    Dlg.reset();
    TCreateTableDlg::Register();
    WhenModal(QStringLiteral("TCreateTableDlg"), [this](QWidget* window) {
        auto* dlg = static_cast<TCreateTableDlg*>(window);
        // The fixture's pointer holds the modal dialog only so AddColumn and AddIndex can reach
        // it. It is released before the dialog closes, so the dialog is not deleted twice.
        Dlg.reset(dlg); // borrowed only for the helpers; released below
        Columns = dlg->findChild<TTypedGrid*>(QStringLiteral("grdColumns"));
        Indexes = dlg->findChild<TTypedGrid*>(QStringLiteral("grdIndexes"));
        dlg->findChild<QLineEdit*>(QStringLiteral("edtTableName"))->setText(QStringLiteral("fresh"));
        AddColumn(QStringLiteral("id"), QStringLiteral("Integer"), true);
        // Short enough for a key: a field of the default 254 characters has none in the index file.
        AddColumn(QStringLiteral("label"), QStringLiteral("Varchar(20)"));
        AddIndex(QStringLiteral("ix_label"), QStringLiteral("label"));
        Dlg.release();
        // Armed before OK is pressed, so the success message is answered when it opens modally,
        // and the text is checked there.
        WhenModal(QStringLiteral("TSqlMessageForm"), [](QWidget* message) {
            EXPECT_EQ(static_cast<TSqlMessageForm*>(message)->Message(), QStringLiteral("Table created."));
            static_cast<QDialog*>(message)->accept();
        });
        dlg->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        // If the checks refused, the dialog is still open. Rejecting it ends the modal loop, so
        // Execute returns and the ASSERT below prints the recorded messages.
        if (dlg->isVisible()) // refused: the test fails below with the messages
            dlg->reject();
    });
    TNewTableCreator command(*Factory);
    ASSERT_TRUE(command.Execute()) << TRecordingDialogs::Messages.join(u'\n').toStdString();
    EXPECT_EQ(command.CreatedTableName(), QStringLiteral("fresh"));
    // Read back through the dictionary from the folder, with an empty schema, which confirms the
    // DBF file holds both fields in order and the index.
    const auto info = Factory->GetDictionary()->GetTableInfo(QString(), QStringLiteral("fresh"));
    EXPECT_EQ(info->FieldNames, QStringList({QStringLiteral("id"), QStringLiteral("label")}));
    EXPECT_TRUE(info->IndexColumns.Contains(QStringLiteral("ix_label"))) << info->IndexColumns.ToStrings().join(u' ').toStdString();
}

// Beside each type the dialog shows the field the file gets, as it is edited; the table created
// holds exactly those fields, as an independent reader (python3-dbfread) sees them.
TEST_F(CreateTableDlgTest, EachRowShowsTheFieldTheFileGetsAndTheCreatedFileHoldsIt)
{
    // The stored-field column is visible for a DBF target and shows the field each type becomes in
    // the file.
    EXPECT_TRUE(Columns->IsColumnVisible(QStringLiteral("clmStoredField")));
    const QStringList types = {QStringLiteral("Numeric(6,2)"), QStringLiteral("Varchar(20)"), QStringLiteral("Memo"),
        QStringLiteral("Date"), QStringLiteral("Integer"), QStringLiteral("Double"), QStringLiteral("Logical")};
    Dlg.reset();
    TCreateTableDlg::Register();
    QStringList shown;
    QString widened;
    WhenModal(QStringLiteral("TCreateTableDlg"), [&](QWidget* window) {
        auto* dlg = static_cast<TCreateTableDlg*>(window);
        Dlg.reset(dlg); // borrowed only for the helpers; released below
        Columns = dlg->findChild<TTypedGrid*>(QStringLiteral("grdColumns"));
        Indexes = dlg->findChild<TTypedGrid*>(QStringLiteral("grdIndexes"));
        dlg->findChild<QLineEdit*>(QStringLiteral("edtTableName"))->setText(QStringLiteral("shown"));
        for (int i = 0; i < types.size(); ++i)
            AddColumn(QStringLiteral("f%1").arg(i), types[i]);
        // Edited: the field follows the type text.
        Columns->SetText(1, QStringLiteral("clmDataType"), QStringLiteral("Varchar(40)"));
        widened = Columns->Text(1, QStringLiteral("clmStoredField"));
        // Collected after the edit, so the list holds what each row finally shows and can be
        // compared with the file.
        for (int row = 0; row < Columns->RowCount(); ++row)
            shown << Columns->Text(row, QStringLiteral("clmStoredField"));
        Dlg.release();
        WhenModal(QStringLiteral("TSqlMessageForm"), [](QWidget* message) { static_cast<QDialog*>(message)->accept(); });
        dlg->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        if (dlg->isVisible())
            dlg->reject();
    });
    TNewTableCreator command(*Factory);
    ASSERT_TRUE(command.Execute()) << TRecordingDialogs::Messages.join(u'\n').toStdString();
    EXPECT_EQ(widened, QStringLiteral("C(40)"));
    EXPECT_EQ(shown.value(0), QStringLiteral("N(6,2)"));
    EXPECT_EQ(shown.value(2), QStringLiteral("M, memo"));

    QString file;
    // The file name's letter case is not fixed, so the match ignores it.
    for (const QString& name : QDir(FDir.path()).entryList(QDir::Files)) {
        if (name.compare(QStringLiteral("shown.dbf"), Qt::CaseInsensitive) == 0)
            file = FDir.filePath(name);
    }
    ASSERT_FALSE(file.isEmpty());
    // Type "0" is Visual FoxPro's own null-flags field, no column of the table.
    QProcess python;
    // A dbfread script prints each field as type(length), type(length,decimals), or "M, memo",
    // joined by '|', which is the same form the grid shows.
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import sys\nfrom dbfread import DBF\n"
                           "out = []\n"
                           "for f in DBF(sys.argv[1], load=True).fields:\n"
                           "    if f.type == '0': continue\n"
                           "    if f.type == 'M': out.append('M, memo')\n"
                           "    elif f.decimal_count: out.append('%s(%d,%d)' % (f.type, f.length, f.decimal_count))\n"
                           "    else: out.append('%s(%d)' % (f.type, f.length))\n"
                           "print('|'.join(out))\n"),
            file});
    // The script gets 60 seconds; a timeout or a nonzero exit fails with its error output.
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // Only equal when every row, in order, shows exactly the field the file holds.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), shown.join(u'|'));
}

} // namespace

namespace {

// Types typed into the type cell through its editor, as a user types them and presses Enter.
class CreateTableTypeEntryTest : public CreateTableDlgTest {
protected:
    // Types as a user would: the helper opens the editor on the type cell, replaces its text, and
    // commits it with Return.
    void TypeInto(int row, const QString& typed)
    {
        const QModelIndex cell = Columns->model()->index(row, Columns->ColumnIndex(QStringLiteral("clmDataType")));
        Columns->setCurrentIndex(cell);
        Columns->edit(cell);
        // The editor just opened: closed ones wait for their deletion.
        QComboBox* box = nullptr;
        // The last visible combo box is taken, because editors closed earlier may still be
        // children waiting for deferred deletion.
        for (QComboBox* candidate : Columns->findChildren<QComboBox*>())
            if (candidate->isVisible())
                box = candidate;
        ASSERT_NE(box, nullptr);
        // Selecting all first makes the typed text replace the cell's old type instead of being
        // added to it.
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), typed);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        // Lets the commit and any message it raises happen before the caller reads the cell.
        QApplication::processEvents();
    }
};

TEST_F(CreateTableTypeEntryTest, AnExactNameWinsOverTheNamesItBegins)
{
    AddColumn(QStringLiteral("born"), QStringLiteral("Integer"));
    // "Date" begins "DateTime", yet the exact name must be kept rather than completed. The match
    // ignores case, so "date" is accepted too.
    for (const char* typed : {"Date", "date", "DateTime", "Double", "Currency"}) {
        SCOPED_TRACE(typed);
        TypeInto(0, QLatin1String(typed));
        EXPECT_EQ(Columns->Text(0, QStringLiteral("clmDataType")).toLower(), QString::fromLatin1(typed).toLower());
    }
    TypeInto(0, QStringLiteral("Date"));
    // The final "Date" must give a field whose type letter is D.
    EXPECT_TRUE(Columns->Text(0, QStringLiteral("clmStoredField")).startsWith(u'D'))
        << Columns->Text(0, QStringLiteral("clmStoredField")).toStdString();
    EXPECT_TRUE(TRecordingDialogs::Messages.isEmpty()) << TRecordingDialogs::Messages.join(u'\n').toStdString();
}

// MySQL types become the field a MySQL column of the type becomes; an unknown one is refused
// when it is typed, with the types that can be chosen.
TEST_F(CreateTableTypeEntryTest, MysqlTypesAreTakenAndUnknownOnesRefusedWhenTyped)
{
    // Each MySQL type typed is paired with the letter of the field it must become, such as
    // "decimal(25,3)" becoming N.
    const struct {
        const char* Typed;
        char Letter;
    } known[] = {{"bigint", 'N'}, {"text", 'M'}, {"boolean", 'L'}, {"decimal(25,3)", 'N'}, {"varchar(40)", 'C'},
        {"int", 'I'}};
    AddColumn(QStringLiteral("v"), QStringLiteral("Integer"));
    for (const auto& c : known) {
        SCOPED_TRACE(c.Typed);
        TRecordingDialogs::Messages.clear();
        TypeInto(0, QLatin1String(c.Typed));
        EXPECT_TRUE(TRecordingDialogs::Messages.isEmpty()) << TRecordingDialogs::Messages.join(u'\n').toStdString();
        const QString stored = Columns->Text(0, QStringLiteral("clmStoredField"));
        EXPECT_TRUE(stored.startsWith(QLatin1Char(c.Letter))) << stored.toStdString() << " for "
                                                              << Columns->Text(0, QStringLiteral("clmDataType")).toStdString();
    }
    TRecordingDialogs::Messages.clear();
    // An unknown type is refused as soon as it is typed, with one message that quotes it, gives
    // its row counted from one, and lists the types that can be chosen.
    TypeInto(0, QStringLiteral("bogus(3)"));
    ASSERT_EQ(TRecordingDialogs::Messages.size(), 1);
    EXPECT_TRUE(LastMessage().contains(QStringLiteral("\"bogus(3)\" in row 1 is not known"))) << LastMessage().toStdString();
    EXPECT_TRUE(LastMessage().contains(QStringLiteral("Varchar(254), Memo"))) << LastMessage().toStdString();
    // OK refuses it too, in the same words, instead of failing in the store.
    Name->setText(QStringLiteral("typed"));
    TRecordingDialogs::Messages.clear();
    Dlg->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
    ASSERT_EQ(TRecordingDialogs::Messages.size(), 1);
    EXPECT_TRUE(LastMessage().contains(QStringLiteral("is not known"))) << LastMessage().toStdString();
    EXPECT_FALSE(Dlg->Created());
}

} // namespace
