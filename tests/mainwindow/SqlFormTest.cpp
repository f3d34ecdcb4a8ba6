// The SQL window against a DBF folder of real files: typing and running SQL, selection against
// all, DEFINE scripts, errors, a large result read block by block, and closing during a run.
#include "WidgetTestUtil.h"
#include "db/DBTestUtil.h"

#include "mainwindow/DefinedValuesParser.h"
#include "mainwindow/SqlForm.h"
#include "platform/DBConnection.h"
#include "widgets/MruList.h"
#include "widgets/PanDBGrid.h"
#include "widgets/QueryModel.h"

#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

class SqlFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterDBKindClasses();
        TRecordingDialogs::Install();
        ASSERT_TRUE(FDir.isValid());
        FSource.SetProviderName(QStringLiteral("DBF"));
        FSource.SetDatabase(FDir.path());
        FSource.SetProviderOption(QStringLiteral("Direct"), QStringLiteral("True"));
        FSource.SetProviderOption(QStringLiteral("DBFFormat"), QStringLiteral("dfVisualFoxPro"));
        FSource.Connect();
        FSource.ExecSQL(QStringLiteral("create table people (id numeric(10,0), name char(20))"));
        Form = std::make_unique<TSqlForm>();
        Form->SetConnectionFrom(FSource);
        Form->show();
    }

    void Type(const QString& text)
    {
        auto* editor = Form->findChild<QPlainTextEdit*>(QStringLiteral("edtSql"));
        editor->clear();
        QTest::keyClicks(editor, text);
    }
    void PressF8() { QTest::keyClick(Form->findChild<QPlainTextEdit*>(QStringLiteral("edtSql")), Qt::Key_F8); }
    QString Info() const { return Form->findChild<QPlainTextEdit*>(QStringLiteral("memInfo"))->toPlainText(); }
    bool InfoIsRed() const
    {
        return Form->findChild<QPlainTextEdit*>(QStringLiteral("memInfo"))->palette().color(QPalette::Text) == Qt::red;
    }
    TQueryModel* Result() const { return Form->Grid()->QueryModel(); }
    QString Status() const { return Form->findChild<QStatusBar*>(QStringLiteral("SqlStatusBar"))->currentMessage(); }

    void Insert(int rows)
    {
        QString script;
        for (int i = 1; i <= rows; ++i)
            script += QStringLiteral("insert into people values (%1, 'p%1');\n").arg(i);
        Form->SetStatement(script);
        Form->Run();
    }

    QTemporaryDir FDir;
    TDBConnection FSource;
    std::unique_ptr<TSqlForm> Form;
};

TEST_F(SqlFormTest, TypedSelectOpensAGridAndAnUpdateShowsItsCount)
{
    Type(QStringLiteral("insert into people values (1, 'Ann');\ninsert into people values (2, 'Bob');"));
    PressF8();
    EXPECT_TRUE(Info().startsWith(QStringLiteral("2 Affected\n"))) << Info().toStdString();
    EXPECT_TRUE(Info().contains(QStringLiteral(" seconds. ")));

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
    cursor.setPosition(int(update.size()));
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    PressF8(); // the selected select alone: the update does not run
    ASSERT_EQ(Result()->rowCount(), 1);
    EXPECT_EQ(Result()->CellText(0, 0), QStringLiteral("p2"));

    cursor.clearSelection();
    editor->setTextCursor(cursor);
    PressF8(); // everything: the update runs, the select shows its effect
    ASSERT_EQ(Result()->rowCount(), 1);
    EXPECT_EQ(Result()->CellText(0, 0), QStringLiteral("z"));
}

TEST_F(SqlFormTest, DefinedValuesReplaceWholeNamesOnlyAndNeverReachTheServer)
{
    Insert(2);
    Form->SetStatement(QStringLiteral("DEFINE n = 7 who=\"p1\"\nupdate people set id = &&n where name = '&&who';\n"
                                      "update people set name = '&&nn' where id = 2"));
    Form->Run();
    EXPECT_FALSE(InfoIsRed()) << Info().toStdString();
    Form->SetStatement(QStringLiteral("select id, name from people order by name"));
    Form->Run();
    ASSERT_EQ(Result()->rowCount(), 2);
    EXPECT_EQ(Result()->CellText(0, 0), QStringLiteral("2"));
    EXPECT_EQ(Result()->CellText(0, 1), QStringLiteral("&&nn")); // no definition named nn
    EXPECT_EQ(Result()->CellText(1, 0), QStringLiteral("7"));
}

TEST(DefinedValuesParserTest, DefinitionsAndReplacements)
{
    TDefinedValuesParser parser;
    EXPECT_EQ(parser.Apply(QStringLiteral("DEFINE a = 1 b = 2\nselect &&a, &&b, &&ab, &&c")),
        QStringLiteral("select 1, 2, &&ab, &&c"));
    EXPECT_EQ(parser.Values().Values(QStringLiteral("b")), QStringLiteral("2"));
    EXPECT_EQ(parser.Apply(QStringLiteral("select 'DEFINE x=1', &&x")), QStringLiteral("select 'DEFINE x=1', &&x"));
    EXPECT_EQ(parser.Apply(QStringLiteral("  DEFINE t=\"two words\"\nselect '&&t'")), QStringLiteral("select 'two words'"));
}

TEST_F(SqlFormTest, ErrorsShowInRedAndTheConnectionStaysUsable)
{
    Form->SetStatement(QStringLiteral("select * from nosuchtable"));
    Form->Run();
    EXPECT_TRUE(InfoIsRed());
    EXPECT_TRUE(Info().contains(QStringLiteral("nosuchtable"))) << Info().toStdString();

    Form->SetStatement(QStringLiteral("insert into people values (1, 'a');\ninsert into nosuch values (1);\n"
                                      "insert into people values (2, 'b')"));
    Form->Run();
    EXPECT_TRUE(InfoIsRed());
    EXPECT_TRUE(Info().contains(QStringLiteral("nosuch")));
    Form->SetStatement(QStringLiteral("select count(*) from people"));
    Form->Run();
    EXPECT_FALSE(InfoIsRed());
    EXPECT_EQ(Result()->CellText(0, 0), QStringLiteral("1")); // the script stopped at the error
}

TEST_F(SqlFormTest, AHundredThousandRowsOpenAtOnceAndScrollingReadsBlocks)
{
    Form->resize(800, 600);
    Form->SetStatement(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100000) "
                                      "SELECT x, 'row ' || x AS label FROM c"));
    Form->Run();
    TPanDBGrid* grid = Form->Grid();
    ASSERT_EQ(Result()->columnCount(), 2);
    EXPECT_EQ(Result()->rowCount(), TQueryModel::kDefaultBlockRows);
    for (int i = 0; i < 20; ++i) {
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    const int read = Result()->rowCount();
    EXPECT_GT(read, TQueryModel::kDefaultBlockRows);
    EXPECT_LT(read, 100000);
    EXPECT_EQ(Result()->CellText(read - 1, 1), QStringLiteral("row ") + QString::number(read));
    // Copying everything reads the rest.
    grid->SetSelectionModeKind(TPanDBGrid::TSelectionMode::Column, 0);
    const QString copied = grid->CopyText();
    EXPECT_EQ(Result()->rowCount(), 100000);
    EXPECT_TRUE(copied.endsWith(QStringLiteral("\r\n99999\r\n100000\r\n")));
}

TEST_F(SqlFormTest, CopyModes)
{
    Insert(2);
    Form->SetStatement(QStringLiteral("select id, name from people order by id"));
    Form->Run();
    TPanDBGrid* grid = Form->Grid();
    EXPECT_EQ(grid->CopyText(), QString()); // nothing selected yet
    grid->SetSelectionModeKind(TPanDBGrid::TSelectionMode::All);
    EXPECT_EQ(grid->CopyText(), QStringLiteral("id\tname\r\n1\tp1\r\n2\tp2\r\n"));
    grid->setCurrentIndex(Result()->index(1, 1));
    grid->SetSelectionModeKind(TPanDBGrid::TSelectionMode::Row);
    EXPECT_EQ(grid->CopyText(), QStringLiteral("2\tp2"));
    grid->SetSelectionModeKind(TPanDBGrid::TSelectionMode::Cell, 1);
    EXPECT_EQ(grid->CopyText(), QStringLiteral("p2"));
    grid->SetSelectionModeKind(TPanDBGrid::TSelectionMode::Column, 1);
    EXPECT_EQ(grid->CopyText(), QStringLiteral("name\r\np1\r\np2\r\n"));
}

TEST_F(SqlFormTest, ClosingDuringARunStopsItAndFreesTheWindowAfterwards)
{
    auto* form = Form.release();
    form->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<TSqlForm> alive(form);
    QString script;
    for (int i = 1; i <= 20000; ++i)
        script += QStringLiteral("insert into people values (%1, 'x');\n").arg(i);
    form->SetStatement(script);
    bool closedDuringRun = false;
    QTimer::singleShot(30, form, [&] {
        closedDuringRun = form->IsRunning();
        EXPECT_FALSE(form->close()); // refused while running: it means Stop
    });
    form->Run();
    EXPECT_TRUE(closedDuringRun);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    const qint64 rows = FSource.ExecSQL(QStringLiteral("delete from people"));
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 20000);
}

TEST_F(SqlFormTest, SaveAndLoadReportFailuresAndKeepTheRecentList)
{
    Form->SetStatement(QStringLiteral("select 1"));
    TRecordingDialogs::NextFileName = FDir.path() + QStringLiteral("/q.sql");
    Form->findChild<QToolButton*>(QStringLiteral("tbSave"))->click();
    ASSERT_EQ(TRecordingDialogs::Messages.value(0), QStringLiteral("Sql File \"") + TRecordingDialogs::NextFileName + QStringLiteral("\" Saved"));
    TRecordingDialogs::Messages.clear();
    TRecordingDialogs::NextFileName = FDir.path() + QStringLiteral("/missing/folder/q.sql");
    Form->findChild<QToolButton*>(QStringLiteral("tbSave"))->click();
    ASSERT_EQ(TRecordingDialogs::Messages.size(), 1);
    EXPECT_TRUE(TRecordingDialogs::Messages[0].startsWith(QStringLiteral("Can not save the Sql file"))) << TRecordingDialogs::Messages[0].toStdString();

    Form->SetStatement(QString());
    TRecordingDialogs::NextFileName = FDir.path() + QStringLiteral("/q.sql");
    Form->findChild<QToolButton*>(QStringLiteral("tbLoad"))->click();
    EXPECT_EQ(Form->findChild<QPlainTextEdit*>(QStringLiteral("edtSql"))->toPlainText(), QStringLiteral("select 1"));
    EXPECT_EQ(TMruList(QStringLiteral("Software\\Tarnwell\\Ferroquill\\SqlFileList")).Items().value(0), TRecordingDialogs::NextFileName);
}

TEST(MruListTest, TenEntriesMostRecentFirst)
{
    TMruList list(QStringLiteral("Software\\Tarnwell\\Ferroquill\\TestList"));
    for (int i = 0; i < 12; ++i)
        list.Add(QStringLiteral("/f%1.sql").arg(i));
    list.Add(QStringLiteral("/f5.sql"));
    const QStringList items = list.Items();
    ASSERT_EQ(items.size(), TMruList::kMaxEntries);
    EXPECT_EQ(items[0], QStringLiteral("/f5.sql"));
    EXPECT_EQ(items[1], QStringLiteral("/f11.sql"));
    EXPECT_FALSE(items.contains(QStringLiteral("/f1.sql")));
    EXPECT_EQ(items.count(QStringLiteral("/f5.sql")), 1);
}

} // namespace
