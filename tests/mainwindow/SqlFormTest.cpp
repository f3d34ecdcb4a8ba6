// The SQL window against a DBF folder of real files: typing and running SQL, selection against
// all, DEFINE scripts, errors, a large result read block by block, and closing during a run.
#include "WidgetTestUtil.h"
#include "db/DBTestUtil.h"

#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "mainwindow/DefinedValuesParser.h"
#include "mainwindow/ResultEditor.h"
#include "mainwindow/SqlForm.h"
#include "mainwindow/TextViewerForm.h"
#include "mainwindow/ViewDataForm.h"
#include "platform/MruList.h"
#include "widgets/DBNavigator.h"
#include "widgets/GridFilterBar.h"
#include "widgets/PanDBGrid.h"
#include "widgets/QueryModel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Each test gets a fresh temporary folder opened as a DBF database holding a people table, and a
// shown, active SQL window on it.
class SqlFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterKinds();
        TRecordingDialogs::Install();
        // SetUp stops here if the temporary folder could not be made.
        ASSERT_TRUE(FDir.isValid());
        FSource.SetProviderName(QStringLiteral("DBF"));
        FSource.SetDatabase(FDir.path());
        FSource.SetProviderOption(QStringLiteral("Direct"), QStringLiteral("True"));
        FSource.SetProviderOption(QStringLiteral("DBFFormat"), QStringLiteral("dfVisualFoxPro"));
        FSource.Connect();
        // The table has no key, so results read from it stay read-only (CopyModes checks this).
        FSource.ExecSQL(QStringLiteral("create table people (id numeric(10,0), name char(20))"));
        Form = std::make_unique<TSqlForm>();
        Form->SetConnectionFrom(FSource);
        Form->show();
        Form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    }

    // Clears the editor and types the text line by line, pressing Return between lines and none
    // after the last, as a user would type it.
    void Type(const QString& text)
    {
        auto* editor = Form->findChild<QPlainTextEdit*>(QStringLiteral("edtSql"));
        editor->clear();
        const QStringList lines = text.split(u'\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClicks(editor, lines[i]);
        }
    }
    // F8 on the editor runs the selection or, when there is none, the whole text.
    void PressF8() { QTest::keyClick(Form->findChild<QPlainTextEdit*>(QStringLiteral("edtSql")), Qt::Key_F8); }
    QString Info() const { return Form->findChild<QPlainTextEdit*>(QStringLiteral("memInfo"))->toPlainText(); }
    // Errors show by the info pane's text colour turning red.
    bool InfoIsRed() const
    {
        return Form->findChild<QPlainTextEdit*>(QStringLiteral("memInfo"))->palette().color(QPalette::Text) == Qt::red;
    }
    TQueryModel* Result() const { return Form->Grid()->QueryModel(); }
    QString Status() const { return Form->findChild<QStatusBar*>(QStringLiteral("SqlStatusBar"))->currentMessage(); }

    // Builds and runs a script of inserts with ids 1..rows and names p1..pn; Insert(2) adds (1,
    // 'p1') and (2, 'p2').
    void Insert(int rows)
    {
        QString script;
        for (int i = 1; i <= rows; ++i)
            script += QStringLiteral("insert into people values (%1, 'p%1');\n").arg(i);
        Form->SetStatement(script);
        Form->Run();
    }

    // Declared before FSource and Form, so the window is destroyed first, then the connection, and
    // the folder last.
    QTemporaryDir FDir;
    TDBConnection FSource;
    std::unique_ptr<TSqlForm> Form;
};

TEST_F(SqlFormTest, TypedSelectOpensAGridAndAnUpdateShowsItsCount)
{
    Type(QStringLiteral("insert into people values (1, 'Ann');\ninsert into people values (2, 'Bob');"));
    PressF8();
    // The count is summed over both inserts and followed by a newline, then the timing.
    EXPECT_TRUE(Info().startsWith(QStringLiteral("2 Affected\n"))) << Info().toStdString();
    EXPECT_TRUE(Info().contains(QStringLiteral(" seconds. ")));

    // Leading spaces and mixed case are still taken as a select, which opens a grid.
    Type(QStringLiteral("   SeLeCt id, name from people order by id"));
    PressF8();
    ASSERT_EQ(Result()->rowCount(), 2);
    EXPECT_EQ(Result()->CellText(1, 1), QStringLiteral("Bob"));
    EXPECT_TRUE(Status().startsWith(QStringLiteral("2 record(s)  "))) << Status().toStdString();
    EXPECT_TRUE(Status().endsWith(QStringLiteral(" second(s)")));

    Type(QStringLiteral("update people set name = 'Cy' where id = 2"));
    PressF8();
    EXPECT_TRUE(Info().startsWith(QStringLiteral("1 Affected"))) << Info().toStdString();
}

TEST_F(SqlFormTest, ASelectionRunsAloneAndWithoutOneEverythingRuns)
{
    Insert(3);
    auto* editor = Form->findChild<QPlainTextEdit*>(QStringLiteral("edtSql"));
    const QString update = QStringLiteral("update people set name = 'z';\n");
    editor->setPlainText(update + QStringLiteral("select name from people where id = 2"));
    QTextCursor cursor = editor->textCursor();
    // Selects from the start of the select line to the end, leaving the update outside the
    // selection.
    cursor.setPosition(int(update.size()));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    PressF8(); // the selected select alone: the update does not run
    ASSERT_EQ(Result()->rowCount(), 1);
    EXPECT_EQ(Result()->CellText(0, 0), QStringLiteral("p2"));

    // With no selection F8 runs both statements in order: every name becomes 'z', and the select
    // of id 2 then reads 'z'.
    cursor.clearSelection();
    editor->setTextCursor(cursor);
    PressF8(); // everything: the update runs, the select shows its effect
    ASSERT_EQ(Result()->rowCount(), 1);
    EXPECT_EQ(Result()->CellText(0, 0), QStringLiteral("z"));
}

TEST_F(SqlFormTest, DefinedValuesReplaceWholeNamesOnlyAndNeverReachTheServer)
{
    Insert(2);
    // One DEFINE line makes two definitions: n = 7 and who = p1, the quotes removed. '&&n' and
    // '&&who' are replaced, so p1 gets id 7; '&&nn' is a different name, has no definition and is
    // stored as written.
    Form->SetStatement(QStringLiteral("DEFINE n = 7 who=\"p1\"\nupdate people set id = &&n where name = '&&who';\n"
                                      "update people set name = '&&nn' where id = 2"));
    Form->Run();
    // No red: the DEFINE line was not sent as a statement.
    EXPECT_FALSE(InfoIsRed()) << Info().toStdString();
    Form->SetStatement(QStringLiteral("select id, name from people order by name"));
    Form->Run();
    ASSERT_EQ(Result()->rowCount(), 2);
    // Ordered by name, '&&nn' sorts before 'p1' because '&' comes before 'p': row 0 is id 2, row 1
    // is id 7.
    EXPECT_EQ(Result()->CellText(0, 0), QStringLiteral("2"));
    EXPECT_EQ(Result()->CellText(0, 1), QStringLiteral("&&nn")); // no definition named nn
    EXPECT_EQ(Result()->CellText(1, 0), QStringLiteral("7"));
}

TEST(DefinedValuesParserTest, DefinitionsAndReplacements)
{
    TDefinedValuesParser parser;
    // The DEFINE line is removed; '&&ab' is not read as '&&a' followed by 'b', and the undefined
    // '&&c' stays as written.
    EXPECT_EQ(parser.Apply(QStringLiteral("DEFINE a = 1 b = 2\nselect &&a, &&b, &&ab, &&c")),
        QStringLiteral("select 1, 2, &&ab, &&c"));
    EXPECT_EQ(parser.Values().Values(QStringLiteral("b")), QStringLiteral("2"));
    // DEFINE inside a string is not at the start of a line, so it defines nothing and '&&x' stays.
    EXPECT_EQ(parser.Apply(QStringLiteral("select 'DEFINE x=1', &&x")), QStringLiteral("select 'DEFINE x=1', &&x"));
    // Leading spaces before DEFINE are allowed, a quoted value may hold a space, and replacement
    // also works inside quotes.
    EXPECT_EQ(parser.Apply(QStringLiteral("  DEFINE t=\"two words\"\nselect '&&t'")), QStringLiteral("select 'two words'"));
}

TEST_F(SqlFormTest, ErrorsShowInRedAndTheConnectionStaysUsable)
{
    Form->SetStatement(QStringLiteral("select * from nosuchtable"));
    Form->Run();
    EXPECT_TRUE(InfoIsRed());
    EXPECT_TRUE(Info().contains(QStringLiteral("nosuchtable"))) << Info().toStdString();

    // The second of three inserts names a missing table.
    Form->SetStatement(QStringLiteral("insert into people values (1, 'a');\ninsert into nosuch values (1);\n"
                                      "insert into people values (2, 'b')"));
    Form->Run();
    EXPECT_TRUE(InfoIsRed());
    EXPECT_TRUE(Info().contains(QStringLiteral("nosuch")));
    // A later successful run turns the info pane back from red.
    Form->SetStatement(QStringLiteral("select count(*) from people"));
    Form->Run();
    EXPECT_FALSE(InfoIsRed());
    // A count of 1 shows that the third insert never ran.
    EXPECT_EQ(Result()->CellText(0, 0), QStringLiteral("1")); // the script stopped at the error
}

// The counted result opens at once; scrolling reads blocks and holds a bounded number of rows;
// a window smaller than the result moves as the grid is scrolled to either end, and the rows
// numbered as in the whole result; copying reads every row again.
TEST_F(SqlFormTest, AHundredThousandRowsOpenAtOnceAndScrollingHoldsBoundedRows)
{
    Form->resize(800, 600);
    TQueryModel* model = Result();
    // The model shows at most 30000 rows at a time and keeps at most 2000 rows read.
    model->SetWindowRows(30000);
    model->SetHeldRows(2000);
    Form->SetStatement(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) "
                                      "SELECT x, 'row ' || x AS label FROM c"));
    Form->Run();
    TPanDBGrid* grid = Form->Grid();
    ASSERT_EQ(model->columnCount(), 2);
    // The total is known (100000) while rowCount covers only the 30000-row window.
    EXPECT_EQ(model->ResultRows(), 100000);
    EXPECT_EQ(model->rowCount(), 30000);
    EXPECT_TRUE(Form->findChild<QStatusBar*>()->currentMessage().startsWith(QStringLiteral("100000 record(s)")));
    QScrollBar* bar = grid->verticalScrollBar();
    int most = 0;
    // Each scroll to the bottom may move the window forward; the loop stops when the window
    // reaches row 100000, or after 20 tries.
    for (int i = 0; i < 20 && model->FirstRow() + model->rowCount() < 100000; ++i) {
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        most = std::max(most, model->HeldRows());
    }
    EXPECT_EQ(model->FirstRow() + model->rowCount(), 100000);
    EXPECT_LE(most, 2000);
    const int last = model->rowCount() - 1;
    EXPECT_EQ(model->CellText(last, 1), QStringLiteral("row 100000"));
    // The vertical header numbers the row within the whole result, 100000, not within the window.
    EXPECT_EQ(model->headerData(last, Qt::Vertical, Qt::DisplayRole).toLongLong(), 100000);
    // Scrolling back up must bring the window to row 0 again, read anew from the start.
    for (int i = 0; i < 20 && model->FirstRow() > 0; ++i) {
        bar->setValue(bar->minimum());
        QCoreApplication::processEvents();
        most = std::max(most, model->HeldRows());
    }
    EXPECT_EQ(model->FirstRow(), 0);
    EXPECT_EQ(model->CellText(0, 1), QStringLiteral("row 1")); // read again from the start
    EXPECT_LE(most, 2000);
    // Copying column 0 reads all 100000 rows again, yet the rows held stay within the 2000 cap.
    grid->SetSelectionModeKind(TPanDBGrid::TSelectionMode::Column, 0);
    const QString copied = grid->CopyText();
    EXPECT_TRUE(copied.startsWith(QStringLiteral("x\r\n1\r\n2\r\n")));
    EXPECT_TRUE(copied.endsWith(QStringLiteral("\r\n99999\r\n100000\r\n")));
    EXPECT_LE(model->HeldRows(), 2000);
    EXPECT_TRUE(TRecordingDialogs::Messages.isEmpty()) << TRecordingDialogs::Messages.join(u'\n').toStdString();
}

// Without a count the rows appear as they are read, the window moves on at its end, and the
// navigator's Last reads to the end and then knows the number of rows.
TEST_F(SqlFormTest, AnUncountedResultGrowsAsItIsReadAndLastReachesItsEnd)
{
    // The query is opened directly and given to a bare grid, outside any window.
    TDBQuery query(&FSource);
    query.SetSQL(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000) SELECT x FROM c"));
    query.Open();
    TPanDBGrid grid;
    grid.resize(400, 300);
    TQueryModel* model = grid.QueryModel();
    model->SetWindowRows(1000);
    model->SetHeldRows(300);
    model->SetQuery(&query);
    // Gives the model a way to read the result from its first row again, as GoFirst needs after
    // the window has moved on.
    model->SetReopen([&] {
        query.Close();
        query.Open();
    });
    grid.show();
    // With no count the total is unknown and the model starts with one block of rows.
    EXPECT_FALSE(model->RowCountKnown());
    EXPECT_EQ(model->rowCount(), TQueryModel::kDefaultBlockRows);
    // Up to 200 scrolls to the bottom, until the window first moves past row 0.
    for (int i = 0; i < 200 && model->FirstRow() == 0; ++i) {
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_GT(model->FirstRow(), 0);
    EXPECT_LE(model->rowCount(), 1000);
    EXPECT_LE(model->HeldRows(), 300);
    // GoLast reads to the end, after which the count is known: 5000.
    grid.GoLast();
    EXPECT_TRUE(model->RowCountKnown());
    EXPECT_EQ(model->ResultRows(), 5000);
    EXPECT_EQ(model->CellText(grid.currentIndex().row(), 0), QStringLiteral("5000"));
    grid.GoFirst();
    EXPECT_EQ(model->CellText(0, 0), QStringLiteral("1"));
    // Detaches the model from the local query before both go out of scope.
    model->SetQuery(nullptr);
}

// Ctrl+End, Ctrl+Home and the navigator's Last and First reach the ends of the whole result, not
// of the rows the view holds (the window's move must not be taken for scrolling back).
TEST_F(SqlFormTest, EndKeysAndLastReachTheTrueEndsOfAResultLargerThanTheWindow)
{
    Form->resize(800, 600);
    TQueryModel* model = Result();
    model->SetWindowRows(1000);
    model->SetHeldRows(400);
    Form->SetStatement(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 5000) SELECT x FROM c"));
    Form->Run();
    TPanDBGrid* grid = Form->Grid();
    ASSERT_EQ(model->ResultRows(), 5000);
    // Reads the current row's number in the whole result from the vertical header, not its place
    // in the window.
    auto currentNumber = [&] {
        QTest::qWait(80); // the view's delayed layout and the grid's own timers
        return model->headerData(grid->currentIndex().row(), Qt::Vertical, Qt::DisplayRole).toLongLong();
    };
    grid->setFocus();
    // The click gives the grid a current cell for the keys to move.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(model->index(0, 0)).center());
    auto* navigator = Form->findChild<TDBNavigator*>(QStringLiteral("dbnvgr1"));
    // Scrolled part way first: the window's move sets the scroll bar back to its top.
    auto scrollPartWay = [&] {
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 3);
        QTest::qWait(30);
    };
    // Two rounds, so the second starts from the state the first left behind.
    for (int round = 0; round < 2; ++round) {
        scrollPartWay();
        // Ctrl+End must reach row 5000 although the window holds only 1000 rows.
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        EXPECT_EQ(currentNumber(), 5000) << "round " << round;
        EXPECT_EQ(model->CellText(grid->currentIndex().row(), 0), QStringLiteral("5000"));
        QTest::keyClick(grid, Qt::Key_Home, Qt::ControlModifier);
        EXPECT_EQ(currentNumber(), 1);
        EXPECT_EQ(model->FirstRow(), 0);
        scrollPartWay();
        navigator->Button(QStringLiteral("nbLast"))->click();
        EXPECT_EQ(currentNumber(), 5000);
        EXPECT_EQ(model->FirstRow() + model->rowCount(), 5000);
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum() / 2);
        QTest::qWait(30);
        navigator->Button(QStringLiteral("nbFirst"))->click();
        EXPECT_EQ(currentNumber(), 1);
    }
}

// A column title click sorts on the store (again: the other way round); the filter row keeps
// the rows that meet its condition; a bad condition says why and leaves the rows to Clear;
// Clear and a new run show the rows as they come.
TEST_F(SqlFormTest, AColumnTitleSortsAndTheFilterRowNarrowsTheRowsWhereTheyLive)
{
    // Inserted as cherry, apple, banana, date; without ORDER BY the rows show in that order.
    for (const char* row : {"(1, 'cherry')", "(2, 'apple')", "(3, 'banana')", "(4, 'date')"})
        FSource.ExecSQL(QStringLiteral("insert into people values ") + QString::fromLatin1(row));
    Form->SetStatement(QStringLiteral("select id, name from people;"));
    Form->Run();
    TPanDBGrid* grid = Form->Grid();
    auto names = [&] {
        QStringList all;
        for (int r = 0; r < Result()->rowCount(); ++r)
            all << Result()->CellText(r, 1);
        return all.join(u',');
    };
    auto clickTitle = [&](int column) {
        QHeaderView* header = grid->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2));
    };
    ASSERT_EQ(names(), QStringLiteral("cherry,apple,banana,date"));
    // The first click sorts ascending, the second descending.
    clickTitle(1);
    EXPECT_EQ(names(), QStringLiteral("apple,banana,cherry,date"));
    EXPECT_TRUE(grid->horizontalHeader()->isSortIndicatorShown());
    clickTitle(1);
    EXPECT_EQ(names(), QStringLiteral("date,cherry,banana,apple"));
    EXPECT_EQ(grid->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    EXPECT_EQ(grid->CopyText(), QStringLiteral("name\r\ndate\r\ncherry\r\nbanana\r\napple\r\n")); // still chosen

    auto* filter = Form->FilterBar()->Edit();
    // id <> 2 drops apple, and only banana among the rest contains "an".
    filter->setText(QStringLiteral("id <> 2 and name like '%an%'"));
    QTest::keyClick(filter, Qt::Key_Return);
    EXPECT_EQ(names(), QStringLiteral("banana")); // filtered, still sorted
    Form->findChild<TDBNavigator*>()->Button(QStringLiteral("nbRefresh"))->click();
    EXPECT_EQ(names(), QStringLiteral("banana")); // Refresh keeps the filter and the order
    EXPECT_EQ(grid->Shape().SortColumn, QStringLiteral("name"));
    // An unreadable condition turns the info pane red and leaves Clear enabled.
    filter->setText(QStringLiteral("id >> nothing"));
    QTest::keyClick(filter, Qt::Key_Return);
    EXPECT_TRUE(InfoIsRed()) << Info().toStdString();
    auto* clear = Form->FilterBar()->findChild<QPushButton*>(QStringLiteral("btnClearFilter"));
    EXPECT_TRUE(clear->isEnabled());
    // Clear removes both filter and sort: rows in stored order, no sort indicator, an empty filter
    // edit and a disabled Clear.
    clear->click();
    EXPECT_EQ(names(), QStringLiteral("cherry,apple,banana,date"));
    EXPECT_FALSE(grid->horizontalHeader()->isSortIndicatorShown());
    EXPECT_TRUE(filter->text().isEmpty());
    EXPECT_FALSE(clear->isEnabled());

    // Two clicks sort id descending: 4, 3, 2, 1 gives date, banana, apple, cherry.
    clickTitle(0);
    clickTitle(0);
    EXPECT_EQ(names(), QStringLiteral("date,banana,apple,cherry"));
    // Rerunning drops the sort, and the grid's shape is plain again.
    PressF8(); // the editor's statement runs as written
    EXPECT_EQ(names(), QStringLiteral("cherry,apple,banana,date"));
    EXPECT_TRUE(grid->Shape().IsPlain());
}

// The data viewer sorts and filters the same way and Refresh keeps both.
TEST_F(SqlFormTest, TheDataViewerSortsAndFiltersItsStatement)
{
    Insert(12);
    TViewDataForm viewer;
    viewer.Open(FSource, QStringLiteral("select id, name from people"));
    EXPECT_EQ(viewer.CountText(), QStringLiteral("12 Records"));
    // Two sorts on column 0 give descending order; the filter then keeps ids 10, 11 and 12.
    viewer.Grid()->SortBy(0);
    viewer.Grid()->SortBy(0);
    viewer.FilterBar()->Edit()->setText(QStringLiteral("id > 9"));
    viewer.FilterBar()->Apply();
    EXPECT_EQ(viewer.CountText(), QStringLiteral("3 Records"));
    // Refresh keeps both: three rows, 12 first and 10 last.
    viewer.findChild<TDBNavigator*>()->Button(QStringLiteral("nbRefresh"))->click();
    TQueryModel* model = viewer.Grid()->QueryModel();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->CellText(0, 0), QStringLiteral("12"));
    EXPECT_EQ(model->CellText(2, 0), QStringLiteral("10"));
    // Clearing the shape brings back all 12 rows.
    viewer.Grid()->ClearShape();
    EXPECT_EQ(viewer.CountText(), QStringLiteral("12 Records"));
}

// Columns widen to longer values scrolled into view, and a column is never narrower than its name
// or, for a number, its declared digits.
TEST_F(SqlFormTest, ColumnsWidenToTheRowsScrolledIntoViewAndKeepTheirNamesWhole)
{
    Form->resize(900, 500);
    // numeric(12,2) allows "123456789.12", nine digits, the point and two decimals, which sets the
    // column's least width.
    FSource.ExecSQL(QStringLiteral("create table wide (id numeric(12,2))"));
    FSource.ExecSQL(QStringLiteral("insert into wide values (1)"));
    Form->SetStatement(QStringLiteral("select id, 1 as a_rather_long_column_name from wide"));
    Form->Run();
    TPanDBGrid* grid = Form->Grid();
    const QFontMetrics header(grid->horizontalHeader()->font());
    EXPECT_GE(grid->columnWidth(1), header.horizontalAdvance(QStringLiteral("a_rather_long_column_name")));
    EXPECT_GE(grid->columnWidth(0), grid->fontMetrics().horizontalAdvance(QStringLiteral("123456789.12")));

    // The first measure reads the first thousand rows; the long labels come later.
    Form->SetStatement(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000) "
                                      "SELECT x, CASE WHEN x > 2900 THEN 'a much longer label of the later rows ' || x "
                                      "ELSE 'short' END AS label FROM c"));
    Form->Run();
    QTest::qWait(100);
    // The long labels begin at row 2901, beyond the first thousand rows that were measured.
    const int before = grid->columnWidth(1);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QTest::qWait(200);
    EXPECT_GT(grid->columnWidth(1), before);
    EXPECT_GE(grid->columnWidth(1), grid->fontMetrics().horizontalAdvance(QStringLiteral("a much longer label of the later rows 3000")));
    // A width the user chose stays.
    grid->horizontalHeader()->resizeSection(1, 60);
    // Scrolling to the top and back to the bottom measures the long rows again; the chosen width
    // of 60 must stay.
    grid->verticalScrollBar()->setValue(0);
    grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
    QTest::qWait(200);
    EXPECT_EQ(grid->columnWidth(1), 60);
}

// Numbers show with their field's decimals: 999.90 is not "999.9", nor 0.00 "0".
TEST_F(SqlFormTest, NumbersShowWithTheirFieldsDecimals)
{
    // amount has two decimals, so 999.9 shows as "999.90" and 0 as "0.00", while numeric(5,0)
    // shows "2" with no point.
    FSource.ExecSQL(QStringLiteral("create table prices (id numeric(5,0), amount numeric(10,2))"));
    FSource.ExecSQL(QStringLiteral("insert into prices values (1, 999.9)"));
    FSource.ExecSQL(QStringLiteral("insert into prices values (2, 0)"));
    Form->SetStatement(QStringLiteral("select id, amount from prices order by id"));
    Form->Run();
    ASSERT_EQ(Result()->rowCount(), 2);
    auto shown = [&](int row, int column) { return Result()->data(Result()->index(row, column), Qt::DisplayRole).toString(); };
    EXPECT_EQ(shown(0, 1), QStringLiteral("999.90"));
    EXPECT_EQ(shown(1, 1), QStringLiteral("0.00"));
    EXPECT_EQ(shown(1, 0), QStringLiteral("2"));
}

TEST_F(SqlFormTest, CopyModes)
{
    Insert(2);
    Form->SetStatement(QStringLiteral("select id, name from people order by id"));
    Form->Run();
    TPanDBGrid* grid = Form->Grid();
    // The people table has no key, so its results cannot be edited.
    EXPECT_FALSE(Result()->Editable()); // the table has no key
    EXPECT_EQ(grid->CopyText(), QString()); // nothing selected yet
    grid->SetSelectionModeKind(TPanDBGrid::TSelectionMode::All);
    // All: column names first, tab between cells, each row ending in "\r\n".
    EXPECT_EQ(grid->CopyText(), QStringLiteral("id\tname\r\n1\tp1\r\n2\tp2\r\n"));
    grid->setCurrentIndex(Result()->index(1, 1));
    // Row copies only the current row (index 1), without names or a line end.
    grid->SetSelectionModeKind(TPanDBGrid::TSelectionMode::Row);
    EXPECT_EQ(grid->CopyText(), QStringLiteral("2\tp2"));
    grid->SetSelectionModeKind(TPanDBGrid::TSelectionMode::Cell, 1);
    EXPECT_EQ(grid->CopyText(), QStringLiteral("p2"));
    grid->SetSelectionModeKind(TPanDBGrid::TSelectionMode::Column, 1);
    EXPECT_EQ(grid->CopyText(), QStringLiteral("name\r\np1\r\np2\r\n"));
    // Ctrl+C copies a block of cells chosen with Shift and the arrows, with the column names first.
    grid->setFocus();
    // Click on (0,0), then Shift+Down and Shift+Right, choose a two-by-two block.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(Result()->index(0, 0)).center());
    QTest::keyClick(grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(grid, Qt::Key_Right, Qt::ShiftModifier);
    // Cleared so the check cannot pass on text left from earlier.
    QApplication::clipboard()->clear();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("id\tname\r\n1\tp1\r\n2\tp2\r\n"));
}

TEST_F(SqlFormTest, ClosingDuringARunStopsItAndFreesTheWindowAfterwards)
{
    // Released from the unique_ptr because WA_DeleteOnClose lets the window delete itself, which
    // would otherwise be a second delete.
    auto* form = Form.release();
    form->setAttribute(Qt::WA_DeleteOnClose);
    // Becomes null once the window is deleted.
    QPointer<TSqlForm> alive(form);
    QString script;
    for (int i = 1; i <= 20000; ++i)
        script += QStringLiteral("insert into people values (%1, 'x');\n").arg(i);
    form->SetStatement(script);
    bool closedDuringRun = false;
    // At 30 ms the 20000-insert script is still running; close is refused but stops the run.
    QTimer::singleShot(30, form, [&] {
        closedDuringRun = form->IsRunning();
        EXPECT_FALSE(form->close()); // refused while running: it means Stop
    });
    form->Run();
    EXPECT_TRUE(closedDuringRun);
    // Runs the pending deletions: the window must be gone once the run has stopped.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    // Some inserts ran before the stop, but not all 20000.
    const qint64 rows = FSource.ExecSQL(QStringLiteral("delete from people"));
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 20000);
}

TEST_F(SqlFormTest, AMemoCellShowsItsFirstLineAndOpensTheTextViewerOnDoubleClick)
{
    FSource.ExecSQL(QStringLiteral("create table notes (id numeric(5,0), body memo)"));
    // The first row's memo holds two lines joined by CR LF.
    FSource.ExecSQL(QStringLiteral("insert into notes values (1, 'first line' || char(13) || char(10) || 'second line')"));
    FSource.ExecSQL(QStringLiteral("insert into notes values (2, 'only line')"));
    FSource.ExecSQL(QStringLiteral("insert into notes values (3, null)"));
    Form->SetStatement(QStringLiteral("select id, body from notes order by id"));
    Form->Run();
    TPanDBGrid* grid = Form->Grid();
    ASSERT_EQ(Result()->rowCount(), 3);
    auto shown = [&](int row) { return Result()->data(Result()->index(row, 1), Qt::DisplayRole).toString(); };
    // A memo of more than one line shows its first line followed by an ellipsis (U+2026).
    EXPECT_EQ(shown(0), QStringLiteral("first line") + QChar(0x2026));
    EXPECT_EQ(shown(1), QStringLiteral("only line"));
    // NULL is drawn as NULL, grey and slanted; it copies as nothing.
    EXPECT_EQ(shown(2), QStringLiteral("NULL"));
    EXPECT_EQ(Result()->data(Result()->index(2, 1), Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::gray));
    EXPECT_EQ(Result()->CellText(2, 1), QString());
    const QPoint cell = grid->visualRect(Result()->index(0, 1)).center();
    // A single click only selects; the double click on the same cell opens the viewer.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_FALSE(Form->TextViewer()->isVisible()); // a click selects
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_TRUE(Form->TextViewer()->isVisible());
    // The CR LF shows in the viewer as a single "\n".
    EXPECT_EQ(Form->TextViewer()->Text(), QStringLiteral("first line\nsecond line")); // the viewer shows line ends as lines
}

TEST_F(SqlFormTest, TheModalResultWindowRunsItsTextAndIsFreedWhenClosed)
{
    Insert(3);
    // Released so the unique_ptr does not delete it; the window must be freed when it is closed.
    auto* form = Form.release();
    QPointer<TSqlForm> alive(form);
    form->SetStatement(QStringLiteral("select * from people"));
    int rows = -1;
    // Runs while the result window is modal: it records the row count and closes the window, which
    // lets ShowResultModal return.
    WhenModal(QStringLiteral("TSqlForm"), [&](QWidget* window) {
        rows = static_cast<TSqlForm*>(window)->Grid()->QueryModel()->rowCount();
        window->close();
    });
    form->ShowResultModal();
    EXPECT_EQ(rows, 3);
    EXPECT_TRUE(alive.isNull());
}

TEST_F(SqlFormTest, SaveAndLoadReportFailuresAndKeepTheRecentList)
{
    Form->SetStatement(QStringLiteral("select 1"));
    // The next save dialog answers with this path.
    TRecordingDialogs::NextFileName = FDir.path() + QStringLiteral("/q.sql");
    Form->findChild<QToolButton*>(QStringLiteral("tbSave"))->click();
    ASSERT_EQ(TRecordingDialogs::Messages.value(0), QStringLiteral("Sql File \"") + TRecordingDialogs::NextFileName + QStringLiteral("\" Saved"));
    TRecordingDialogs::Messages.clear();
    // A path inside folders that do not exist makes the save fail with one message.
    TRecordingDialogs::NextFileName = FDir.path() + QStringLiteral("/missing/folder/q.sql");
    Form->findChild<QToolButton*>(QStringLiteral("tbSave"))->click();
    ASSERT_EQ(TRecordingDialogs::Messages.size(), 1);
    EXPECT_TRUE(TRecordingDialogs::Messages[0].startsWith(QStringLiteral("Can not save the Sql file"))) << TRecordingDialogs::Messages[0].toStdString();

    Form->SetStatement(QString());
    TRecordingDialogs::NextFileName = FDir.path() + QStringLiteral("/q.sql");
    // Loads the file saved above back into the emptied editor.
    Form->findChild<QToolButton*>(QStringLiteral("tbLoad"))->click();
    EXPECT_EQ(Form->findChild<QPlainTextEdit*>(QStringLiteral("edtSql"))->toPlainText(), QStringLiteral("select 1"));
    // The loaded file heads the recent-files list.
    EXPECT_EQ(TMruList(QStringLiteral("Software\\Tarnwell\\Ferroquill\\SqlFileList")).Items().value(0), TRecordingDialogs::NextFileName);
}

TEST(ResultEditorTest, OnlyPlainSingleTableSelectsNameATable)
{
    // Only a plain select from one table names it: a quoted schema.table gives "shop.people" and
    // brackets are removed, while an alias, several tables, a join, DISTINCT, GROUP BY, UNION or a
    // non-select give "".
    const std::pair<const char*, const char*> cases[] = {
        {"select * from people", "people"},
        {"  SELECT id, name FROM `shop`.`people` WHERE id > 2 ORDER BY id;", "shop.people"},
        {"select * from [people] limit 5", "people"},
        {"select * from people p", ""},
        {"select * from a, b", ""},
        {"select * from a join b on a.id = b.id", ""},
        {"select distinct name from people", ""},
        {"select city, count(*) from people group by city", ""},
        {"select 1 union select 2 from people", ""},
        {"update people set id = 1", ""},
    };
    for (const auto& [statement, table] : cases)
        EXPECT_EQ(TResultEditor::SingleTable(QString::fromLatin1(statement)), QString::fromLatin1(table)) << statement;
}

TEST(MruListTest, TenEntriesMostRecentFirst)
{
    TMruList list(QStringLiteral("Software\\Tarnwell\\Ferroquill\\TestList"));
    // Twelve adds overflow the list: with kMaxEntries at ten, as the test name has it, /f0 and /f1
    // drop out and /f11 leads.
    for (int i = 0; i < 12; ++i)
        list.Add(QStringLiteral("/f%1.sql").arg(i));
    // Adding an entry already listed moves it to the front without a second copy.
    list.Add(QStringLiteral("/f5.sql"));
    const QStringList items = list.Items();
    ASSERT_EQ(items.size(), TMruList::kMaxEntries);
    EXPECT_EQ(items[0], QStringLiteral("/f5.sql"));
    EXPECT_EQ(items[1], QStringLiteral("/f11.sql"));
    EXPECT_FALSE(items.contains(QStringLiteral("/f1.sql")));
    EXPECT_EQ(items.count(QStringLiteral("/f5.sql")), 1);
}

} // namespace
