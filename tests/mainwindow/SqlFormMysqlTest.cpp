// The SQL window and the Create Table dialog against the MariaDB server of scripts/test.
#include "WidgetTestUtil.h"
#include "db/DBTestUtil.h"

#include "core/TableInfo.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "mainwindow/CreateTableDlg.h"
#include "mainwindow/SqlForm.h"
#include "mainwindow/SqlMessageForm.h"
#include "mainwindow/ViewDataForm.h"
#include "platform/BusyWork.h"
#include "tables/TableCreator.h"
#include "widgets/BusyDialog.h"
#include "widgets/PanDBGrid.h"
#include "widgets/QueryModel.h"
#include "widgets/TypedGrid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Returns the text of the window's info pane, found by its object name "memInfo"; run counts and
// error messages are checked through it, and it assumes that child exists.
QString Info(TSqlForm& form)
{
    return form.findChild<QPlainTextEdit*>(QStringLiteral("memInfo"))->toPlainText();
}

// Runs a typed script with F5, then only a selected statement with F8, and checks that a failing
// statement leaves the window able to run the next one.
TEST(SqlFormMysqlTest, SelectionAllDefineAndErrorsOnItsOwnConnection)
{
    // Makes `server` available to the factory calls below.
    FQ_REQUIRE_MYSQL(server);
    // Messages raised during the test are read back from TRecordingDialogs::Messages.
    TRecordingDialogs::Install();
    std::unique_ptr<TDBObjectFactory> factory(NewMysqlTestFactory(server));
    TSqlForm form;
    form.SetDatabase(factory.get());
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The window must not share the factory's connection: the update made through the factory's
    // connection while the result is open depends on this.
    EXPECT_NE(form.Connection(), factory->GetConnection());
    auto* editor = form.findChild<QPlainTextEdit*>(QStringLiteral("edtSql"));
    // Each line is typed and followed by Return, so the editor holds four lines; DEFINE sets who
    // to Ann and '&&who' becomes 'Ann' before the insert runs, so row 1 is named Ann. The expected
    // "2 Affected" is the count of the two inserted rows.
    for (const char* line : {"drop table if exists sqlform_t;", "create table sqlform_t (id int primary key, name varchar(20));",
             "DEFINE who=Ann", "insert into sqlform_t values (1, '&&who'), (2, 'Bob')"}) {
        QTest::keyClicks(editor, QString::fromLatin1(line));
        QTest::keyClick(editor, Qt::Key_Return);
    }
    QTest::keyClick(editor, Qt::Key_F5);
    EXPECT_TRUE(Info(form).startsWith(QStringLiteral("2 Affected"))) << Info(form).toStdString();

    // The editor holds two statements; only the first is then selected.
    editor->setPlainText(QStringLiteral("select name from sqlform_t where id = 1;\nselect * from sqlform_t"));
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(0);
    // The selection runs from 0 to the length of the first statement without its semicolon, 39
    // characters, so the second statement lies outside it.
    cursor.setPosition(int(QStringLiteral("select name from sqlform_t where id = 1").size()), QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
    // F8 runs only the selection: one row and one column, although the unselected `select *` would
    // give two columns.
    QTest::keyClick(editor, Qt::Key_F8);
    // The model is fetched once and asked again after later runs, so the same model object must
    // carry each new result.
    TQueryModel* result = form.Grid()->QueryModel();
    ASSERT_EQ(result->rowCount(), 1);
    ASSERT_EQ(result->columnCount(), 1);
    EXPECT_EQ(result->CellText(0, 0), QStringLiteral("Ann"));

    // The open result holds only the window's connection: the program's own stays free.
    factory->GetConnection()->ExecSQL(QStringLiteral("update sqlform_t set name = 'Cy' where id = 2"));

    // A failing statement names the missing table in the info pane; the next Run on the same
    // window must still work and sees the update made on the other connection ('Cy').
    form.SetStatement(QStringLiteral("select * from no_such_table"));
    form.Run();
    EXPECT_TRUE(Info(form).contains(QStringLiteral("no_such_table"))) << Info(form).toStdString();
    form.SetStatement(QStringLiteral("select name from sqlform_t order by id"));
    form.Run();
    ASSERT_EQ(result->rowCount(), 2);
    EXPECT_EQ(result->CellText(1, 0), QStringLiteral("Cy"));
    factory->GetConnection()->ExecSQL(QStringLiteral("drop table sqlform_t"));
}

// A database that could not read an expression on the first try ("Invalid expression") gets one
// more try, and the result shows as for any query.
TEST(SqlFormMysqlTest, AnInvalidExpressionFailureIsTriedOnceMore)
{
    FQ_REQUIRE_MYSQL(server);
    TRecordingDialogs::Install();
    std::unique_ptr<TDBObjectFactory> factory(NewMysqlTestFactory(server));
    TDBConnection& db = *factory->GetConnection();
    // Dropped first so a function left over from an earlier run does not make the create fail.
    db.ExecSQL(QStringLiteral("drop function if exists sqlform_flaky"));
    // Fails the first time it runs on a session, then returns 7.
    db.ExecSQL(QStringLiteral("create function sqlform_flaky() returns int not deterministic no sql begin "
                              "if @sqlform_flaky is null then set @sqlform_flaky = 1; "
                              "signal sqlstate '45000' set message_text = 'Invalid expression'; end if; "
                              "return 7; end"));
    {
        // Scoped in a block so the window is gone before the function is dropped.
        TSqlForm form;
        form.SetDatabase(factory.get());
        form.show();
        form.SetStatement(QStringLiteral("select sqlform_flaky() as v"));
        // The window runs on its own connection, whose session has not set @sqlform_flaky, so the
        // first try signals "Invalid expression" and the second returns 7.
        form.Run();
        TQueryModel* result = form.Grid()->QueryModel();
        ASSERT_EQ(result->rowCount(), 1) << Info(form).toStdString();
        EXPECT_EQ(result->CellText(0, 0), QStringLiteral("7"));
        // The first failure must not be reported once the retry has succeeded.
        EXPECT_FALSE(Info(form).contains(QStringLiteral("Invalid expression"))) << Info(form).toStdString();
    }
    db.ExecSQL(QStringLiteral("drop function sqlform_flaky"));
}

// A result grid takes edits only when its rows come from one table with its key among the columns;
// each edit writes one row at once, and an edit that would touch no row is rolled back in the grid
// and reported.
TEST(SqlFormMysqlTest, EditsPostOnlyToKeyedSingleTableResultsAndOnlyForOneRow)
{
    FQ_REQUIRE_MYSQL(server);
    TRecordingDialogs::Install();
    std::unique_ptr<TDBObjectFactory> factory(NewMysqlTestFactory(server));
    TDBConnection& db = *factory->GetConnection();
    db.ExecSQL(QStringLiteral("drop table if exists sqlform_e"));
    db.ExecSQL(QStringLiteral("create table sqlform_e (id int primary key, name varchar(20))"));
    db.ExecSQL(QStringLiteral("insert into sqlform_e values (1, 'Ann'), (2, 'Bob'), (3, 'Cy')"));
    TSqlForm form;
    form.SetDatabase(factory.get());
    // The window is never shown; the model fetched before any run is the one each Run fills.
    TQueryModel* result = form.Grid()->QueryModel();

    form.SetStatement(QStringLiteral("select name from sqlform_e")); // no key among the columns
    form.Run();
    EXPECT_FALSE(result->Editable());
    // One table read twice under two aliases still counts as more than one table, so the result
    // stays read-only.
    form.SetStatement(QStringLiteral("select a.id, b.name from sqlform_e a join sqlform_e b on a.id = b.id"));
    form.Run();
    EXPECT_FALSE(result->Editable());

    form.SetStatement(QStringLiteral("select * from sqlform_e order by id"));
    form.Run();
    ASSERT_TRUE(result->Editable());
    // With `order by id`, row index 1 is id 2 and column 1 is name; the separate query below reads
    // 'Bea' from the server, so the edit was written through at once.
    EXPECT_TRUE(result->setData(result->index(1, 1), QStringLiteral("Bea"), Qt::EditRole));
    EXPECT_EQ(result->CellText(1, 1), QStringLiteral("Bea"));
    TDBQuery check(&db);
    check.SetSQL(QStringLiteral("select name from sqlform_e where id = 2"));
    check.Open();
    EXPECT_EQ(check.AsText(0), QStringLiteral("Bea"));
    check.Close();

    // The row went away meanwhile: the edit changes no row, is undone and says so.
    db.ExecSQL(QStringLiteral("delete from sqlform_e where id = 3"));
    // Row index 2 is id 3, which was deleted through another connection: setData returns false and
    // the cell goes back to 'Cy'.
    EXPECT_FALSE(result->setData(result->index(2, 1), QStringLiteral("Dee"), Qt::EditRole));
    EXPECT_EQ(result->CellText(2, 1), QStringLiteral("Cy"));
    EXPECT_EQ(TRecordingDialogs::Messages.value(0),
        QStringLiteral("The edit of column \"name\" in row 3 would change 0 rows of table \"sqlform_e\"; it was undone"));
    db.ExecSQL(QStringLiteral("drop table sqlform_e"));
}

// A Create Table dialog over the test server, the table it will make dropped beforehand.
struct TMysqlDialog {
    // Drops the table so the dialog's CREATE TABLE starts from nothing, and passes the "Mysql"
    // creator the factory's SQL executor, so the dialog's statements go through the factory.
    TMysqlDialog(const TMysqlTestServer& server, const QString& table)
        : Factory(NewMysqlTestFactory(server))
        , Creator(TTableCreator::Create(QStringLiteral("Mysql")))
    {
        TRecordingDialogs::Install();
        Factory->GetConnection()->ExecSQL(QStringLiteral("drop table if exists ") + table);
        Creator->SetSqlExecutor(Factory->GetSqlExecutor());
        Dlg.SetTableCreator(Creator.get());
    }
    std::unique_ptr<TDBObjectFactory> Factory;
    std::unique_ptr<TTableCreator> Creator;
    // Declared last, so it is destroyed first and never outlives the creator it was given; Factory
    // is built before Creator because members initialise in declaration order.
    TCreateTableDlg Dlg;
};

TEST(CreateTableDlgMysqlTest, ATableCreatedInMariaDBReadsBack)
{
    FQ_REQUIRE_MYSQL(server);
    TMysqlDialog setup(server, QStringLiteral("dlg_made"));
    TDBObjectFactory* factory = setup.Factory.get();
    TCreateTableDlg& dlg = setup.Dlg;
    // The columns are read back below through this same dictionary.
    dlg.SetDictionary(factory->GetDictionary());
    TNameValueList fields;
    fields.Add(QStringLiteral("id"), QStringLiteral("int"));
    fields.Add(QStringLiteral("Label"), QStringLiteral("varchar(40)"));
    // One grid row per field in the order added, so row 0 is id and the checks below set its
    // flags.
    dlg.FillFromFields(QStringLiteral("dlg_made"), fields);
    auto* columns = dlg.findChild<TTypedGrid*>(QStringLiteral("grdColumns"));
    // The auto-increment column is shown for the "Mysql" creator.
    EXPECT_TRUE(columns->IsColumnVisible(QStringLiteral("clmAutoInc")));
    columns->SetChecked(0, QStringLiteral("clmNotNull"), true);
    columns->SetChecked(0, QStringLiteral("clmPK"), true);
    columns->SetChecked(0, QStringLiteral("clmAutoInc"), true);
    auto* indexes = dlg.findChild<TTypedGrid*>(QStringLiteral("grdIndexes"));
    dlg.InsertRow(indexes);
    indexes->SetText(0, QStringLiteral("clmIndexName"), QStringLiteral("ix_label"));
    indexes->SetText(0, QStringLiteral("clmColumns"), QStringLiteral("Label"));
    // Registered before OkClicked because the message form appears modally during it; accepting it
    // lets OkClicked return.
    WhenModal(QStringLiteral("TSqlMessageForm"), [](QWidget* message) { static_cast<QDialog*>(message)->accept(); });
    dlg.OkClicked();
    // On failure, prints every recorded message to show why.
    ASSERT_TRUE(dlg.Created()) << TRecordingDialogs::Messages.join(u'\n').toStdString();
    EXPECT_EQ(dlg.SqlMessageForm()->Message(), QStringLiteral("Table created."));
    const auto info = factory->GetDictionary()->GetTableInfo(server.Database, QStringLiteral("dlg_made"));
    // The server reports the column as "label", although "Label" was typed.
    EXPECT_EQ(info->FieldNames, QStringList({QStringLiteral("id"), QStringLiteral("label")}));
    EXPECT_TRUE(info->IsAutoIncrement(QStringLiteral("id")));
    EXPECT_TRUE(info->IndexColumns.Contains(QStringLiteral("ix_label")));
    factory->GetConnection()->ExecSQL(QStringLiteral("drop table dlg_made"));
}

// The CREATE TABLE runs but an index statement fails: the table exists, so the dialog says it
// was created, names the index failure, and counts as a creation.
TEST(CreateTableDlgMysqlTest, AFailingIndexAfterTheTableReportsItAndCountsAsCreated)
{
    FQ_REQUIRE_MYSQL(server);
    TMysqlDialog setup(server, QStringLiteral("dlg_ix"));
    TDBObjectFactory* factory = setup.Factory.get();
    TCreateTableDlg& dlg = setup.Dlg;
    TNameValueList fields;
    fields.Add(QStringLiteral("id"), QStringLiteral("int"));
    dlg.FillFromFields(QStringLiteral("dlg_ix"), fields);
    auto* indexes = dlg.findChild<TTypedGrid*>(QStringLiteral("grdIndexes"));
    dlg.InsertRow(indexes);
    indexes->SetText(0, QStringLiteral("clmIndexName"), QStringLiteral("ix_missing"));
    // The index names a column the table lacks, so CREATE TABLE succeeds and only the index
    // statement fails.
    indexes->SetText(0, QStringLiteral("clmColumns"), QStringLiteral("no_such_column"));
    WhenModal(QStringLiteral("TSqlMessageForm"), [](QWidget* message) { static_cast<QDialog*>(message)->accept(); });
    dlg.OkClicked();
    EXPECT_TRUE(dlg.Created());
    EXPECT_EQ(dlg.CreatedTableName(), QStringLiteral("dlg_ix"));
    const QString message = dlg.SqlMessageForm()->Message();
    // The success line and the index failure are joined by "\r\n", and the failure text names the
    // missing column.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Table created.\r\nIndex creation failed: "))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("no_such_column"))) << message.toStdString();
    EXPECT_TRUE(dlg.SqlMessageForm()->IsError());
    // Checks the server itself through the dictionary, not only the dialog's own report.
    EXPECT_TRUE(factory->GetDictionary()->GetTableNames(server.Database).contains(QStringLiteral("dlg_ix")));
    factory->GetConnection()->ExecSQL(QStringLiteral("drop table dlg_ix"));
}

} // namespace

namespace {

// A long statement runs on a worker: the window answers, Cancel ends it on the server at once,
// and the statement reached the server once (no second run to count its rows).
TEST(SqlFormMysqlTest, CancelEndsALongStatementOnTheServerAndItRanOnce)
{
    FQ_REQUIRE_MYSQL(server);
    TRecordingDialogs::Install();
    // Installed before the window runs and cleared with SetBusyRunner({}) after the run, so the
    // runner does not carry over to later tests.
    InstallWindowBusyRunner();
    std::unique_ptr<TDBObjectFactory> factory(NewMysqlTestFactory(server));
    TDBConnection& db = *factory->GetConnection();
    // Sends the general query log to the mysql.general_log table, which is counted at the end and
    // then switched off and emptied.
    db.ExecSQL(QStringLiteral("set global log_output = 'TABLE'"));
    db.ExecSQL(QStringLiteral("set global general_log = 1"));
    TSqlForm form;
    form.SetDatabase(factory.get());
    form.show();
    // One row that sleeps 25 s on the server; count(*) makes it an aggregate query.
    form.SetStatement(QStringLiteral("select count(*) as n, sleep(25) as s from (select 1) as one"));
    QElapsedTimer clock;
    qint64 cancelledAt = -1;
    bool answered = false;
    // The window keeps answering while the statement runs.
    QTimer::singleShot(200, &form, [&] { answered = true; });
    // By 900 ms the busy dialog must be the active modal widget; cancelledAt is taken just before
    // its button is clicked.
    QTimer::singleShot(900, &form, [&] {
        auto* busy = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(busy, nullptr) << "no busy sign";
        EXPECT_EQ(busy->objectName(), QStringLiteral("dlgBusy"));
        cancelledAt = clock.elapsed();
        busy->findChild<QPushButton*>()->click();
    });
    clock.start();
    form.Run();
    const qint64 ended = clock.elapsed();
    SetBusyRunner({});
    EXPECT_TRUE(answered);
    ASSERT_GE(cancelledAt, 0);
    // The run must end within 1000 ms of the click, far short of the 25 s sleep, so the statement
    // was ended on the server and not waited out.
    EXPECT_LT(ended - cancelledAt, 1000) << "the run ended " << ended - cancelledAt << " ms after Cancel";
    EXPECT_TRUE(Info(form).contains(QStringLiteral("Cancelled"))) << Info(form).toStdString();
    EXPECT_FALSE(form.IsRunning());

    // The statement reached the server once (the log's own query names it only in pieces).
    TDBQuery count(&db);
    // The pattern is built with concat so the count query's own logged text, which holds only 'sl'
    // and 'eep(25)' apart, does not match it; 1 means the window's select was sent once.
    count.SetSQL(QStringLiteral("select count(*) from mysql.general_log where command_type = 'Query' "
                                "and argument like concat('%sl', 'eep(25)%')"));
    count.Open();
    EXPECT_EQ(count.AsText(0), QStringLiteral("1"));
    count.Close();
    // Restores the server: logging off and the log table emptied for later runs.
    db.ExecSQL(QStringLiteral("set global general_log = 0"));
    db.ExecSQL(QStringLiteral("truncate table mysql.general_log"));
}

// The data viewer reads on a worker too: the window answers, Cancel ends the statement on the
// server long before it would end and the viewer says that no rows were read; sorting runs on the server.
TEST(SqlFormMysqlTest, TheDataViewerReadsOffTheWindowAndCancels)
{
    FQ_REQUIRE_MYSQL(server);
    TRecordingDialogs::Install();
    InstallWindowBusyRunner();
    std::unique_ptr<TDBObjectFactory> factory(NewMysqlTestFactory(server));
    TDBConnection& db = *factory->GetConnection();
    TViewDataForm viewer;
    viewer.show();
    QElapsedTimer clock;
    qint64 cancelledAt = -1;
    bool answered = false;
    QTimer::singleShot(200, &viewer, [&] { answered = true; });
    QTimer::singleShot(900, &viewer, [&] {
        auto* busy = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(busy, nullptr) << "no busy sign";
        cancelledAt = clock.elapsed();
        busy->findChild<QPushButton*>()->click();
    });
    clock.start();
    // Open returns only when the read has ended or been cancelled, so ended is measured after it.
    viewer.Open(db, QStringLiteral("select sleep(25) as s"));
    const qint64 ended = clock.elapsed();
    EXPECT_TRUE(answered);
    ASSERT_GE(cancelledAt, 0);
    // Far sooner than the statement's 25 s; the end waits for a second connection's KILL, which a
    // loaded machine may take a few seconds to open.
    EXPECT_LT(ended - cancelledAt, 5000) << "the read ended " << ended - cancelledAt << " ms after Cancel";
    EXPECT_TRUE(viewer.CountText().startsWith(QStringLiteral("Cancelled"))) << viewer.CountText().toStdString();
    // A cancelled read leaves no rows in the model.
    EXPECT_EQ(viewer.Grid()->QueryModel()->rowCount(), 0);

    // A second, uncancelled read; sorting on column 0 gives 1, 2, 10, in numeric order, whereas a
    // text sort would put "10" before "2".
    viewer.Open(db, QStringLiteral("select 2 as n union all select 10 union all select 1"));
    viewer.Grid()->SortBy(0);
    // Cleared only after SortBy, since the sort is also run through the busy runner.
    SetBusyRunner({});
    TQueryModel* model = viewer.Grid()->QueryModel();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->CellText(0, 0), QStringLiteral("1"));
    EXPECT_EQ(model->CellText(2, 0), QStringLiteral("10"));
    // Neither the cancel nor the sort may raise a message box.
    EXPECT_TRUE(TRecordingDialogs::Messages.isEmpty()) << TRecordingDialogs::Messages.join(u'\n').toStdString();
}

} // namespace
