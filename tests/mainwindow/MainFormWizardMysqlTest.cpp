// The main window with the application's wiring and with a running conversion: the commands reach
// the wizards, the batch-file creator and the database information; Logoff pressed while a
// conversion runs stops it and logs off once the run has returned; the start dialog turns the
// window to loading a DBF folder into MySQL and offers the direction chosen last time; Save & Make
// Batch File in that direction writes a batch file that runs the session.
#include "wizard/WizardTestUtil.h"

#include "app/Direction.h"
#include "app/Ferroquill.h"
#include "batch/BatchOptions.h"
#include "batch/Crontab.h"
#include "batch/LogonBatchFileCreateDlg.h"
#include "convert/ConvertTestUtil.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "mainwindow/DBObjectView.h"
#include "mainwindow/MainForm.h"
#include "platform/IniFile.h"
#include "widgets/FileNameEdit.h"
#include "widgets/SqlEdit.h"
#include "widgets/TypedGrid.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

QString LastMessage()
{
    return TRecordingDialogs::Messages.value(TRecordingDialogs::Messages.size() - 1);
}

TEST(MainFormAppTest, CommandsReachTheWizardsTheBatchCreatorAndTheDatabaseInformation)
{
    FQ_REQUIRE_MYSQL(db);
    RegisterConvertClasses();
    TRecordingDialogs::Install();
    QTemporaryDir folder;
    TFerroquill& app = TFerroquill::Instance(QStringLiteral("/usr/bin/ferroquill"), {});
    ASSERT_TRUE(app.SourceDBFactory()->GetLogon()->LogonByCmd(MysqlLogonParams(db)));
    ASSERT_TRUE(app.DestDBFactory()->GetLogon()->LogonByCmd({"dbf_database=" + folder.path(), "dbf_format=dfVisualFoxPro"}));
    {
        TMainForm form(app.SourceDBFactory(), app.DestDBFactory());
        app.ConnectMainForm(form);
        form.show();
        form.Logon();
        ASSERT_TRUE(form.LoggedOn());

        QString info;
        WhenModal(QStringLiteral("TDBInfoDlg"), [&](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), "Database Information");
            info = dialog->findChild<QPlainTextEdit*>(QStringLiteral("memInfo"))->toPlainText();
            dialog->findChild<QPushButton*>(QStringLiteral("btnCopy"))->click();
            dialog->findChild<QPushButton*>(QStringLiteral("btnClose"))->click();
        });
        form.Action("actDatabaseInfo")->trigger();
        EXPECT_TRUE(info.startsWith("[Source DB]\nDB Type: Mysql\nVersion: ")) << info.toStdString();
        EXPECT_TRUE(info.contains("\n\n[Target DB]\nDB Type: Dbf\nVersion: ")) << info.toStdString();
        // Where each side is and what it holds.
        for (const char* line : {"\nServer: ", "\nUser: ", "\nDatabase: ", "\nCharacter set: ", "\nFolder: ", "\nFormat: ", "\nTables: "})
            EXPECT_TRUE(info.contains(QString::fromLatin1(line))) << line << " in " << info.toStdString();
        EXPECT_TRUE(info.endsWith("\n\n")) << info.toStdString();
        EXPECT_EQ(QApplication::clipboard()->text(), info);

        QString wizardTitle;
        WhenModal(QStringLiteral("TWizardHost"), [&](QWidget* host) {
            wizardTitle = host->windowTitle();
            host->close();
        });
        form.Action("actQueryToTable")->trigger();
        EXPECT_FALSE(wizardTitle.isEmpty()) << LastMessage().toStdString();

        // Without its dialog the batch command says so instead of doing nothing.
        form.Action("actCreateBatchFile")->trigger();
        EXPECT_EQ(LastMessage(), "Create Batch File is not available");

        TLogonBatchFileCreateDlg::Register(*app.BatchFileCreator());
        QString batchTitle;
        WhenModal(QStringLiteral("TLogonBatchFileCreateDlg"), [&](QWidget* dialog) {
            batchTitle = dialog->windowTitle();
            dialog->close();
        });
        form.Action("actCreateBatchFile")->trigger();
        EXPECT_EQ(batchTitle, "Create Batch File");

        // A stand-in that does not exist: the window must open and report it, never touch a crontab.
        TCrontab::SetProgram(folder.filePath(QStringLiteral("no-crontab")));
        QString schedulerTitle;
        WhenModal(QStringLiteral("TTaskSchedulerForm"), [&](QWidget* window) {
            schedulerTitle = window->windowTitle();
            window->close();
        });
        form.Action("actScheduledTasks")->trigger();
        TCrontab::SetProgram({});
        EXPECT_EQ(schedulerTitle, "Task Scheduler");
    }
    TFerroquill::Free();
}

class MainFormRunTest : public WizardMysqlTest { };

TEST_F(MainFormRunTest, LogoffDuringAConversionStopsItAndLogsOffOnceTheRunHasReturned)
{
    const QString table = SourceTable("big", "id int, name varchar(20)");
    FillRows(table, 100000, "concat('n', seq)");
    DestSql("create table " + table + " (id numeric(8,0), name char(20))");
    TMainForm form(Source.get(), Dest.get());
    form.show();
    form.Logon();
    ASSERT_TRUE(form.LoggedOn());
    bool loggedOnDuringRun = false;
    bool hostOpenDuringRun = false;
    form.StartWizard = [&](const QString& kind) {
        const TMainForm::TRunScope scope(form, [this] { Wizard->Host()->close(); });
        NewWizard(kind);
        Choose("cbbSourceTable", table);
        Click("btnNext");
        Click("btnNext");
        auto* timer = new QTimer(Wizard->Host());
        timer->setInterval(0);
        QObject::connect(timer, &QTimer::timeout, [&, timer] {
            if (!Wizard->Running())
                return;
            timer->stop();
            form.Action("actLogoff")->trigger();
            loggedOnDuringRun = form.LoggedOn();
            hostOpenDuringRun = Wizard->Host()->isVisible();
        });
        timer->start();
        Click("btnNext");
    };
    form.Action("actTableToTable")->trigger();
    EXPECT_TRUE(loggedOnDuringRun);
    EXPECT_TRUE(hostOpenDuringRun);
    EXPECT_FALSE(Wizard->Host()->isVisible());
    EXPECT_TRUE(WaitUntil([&] { return !form.LoggedOn(); }));
    EXPECT_TRUE(Output().contains("Stopped")) << Output().toStdString();

    ASSERT_TRUE(Source->GetLogon()->LogonByCmd(MysqlLogonParams(MysqlTestServer())));
    ASSERT_TRUE(Dest->GetLogon()->LogonByCmd({"dbf_database=" + DataFolder(), "dbf_format=dfVisualFoxPro"}));
    const int rows = DestCount(table);
    EXPECT_GT(rows, 0);
    EXPECT_LT(rows, 100000);
    Wizard.reset();
}

class MainFormDirectionTest : public WizardMysqlTest {
protected:
    // A folder table of three rows, one name blank.
    void MakeItems()
    {
        DestSql("create table items (id numeric(6,0), name char(20), price numeric(8,2))");
        DestSql("insert into items (id, name, price) values (1, 'one', 1.5)");
        DestSql("insert into items (id, name, price) values (2, '', 2.25)");
        DestSql("insert into items (id, name, price) values (3, 'three', 3)");
    }
    // Two folder tables of one layout (dropped from MySQL after the test too); their names.
    QStringList MakeSimilarTables()
    {
        const QStringList tables {Prefix + "a", Prefix + "b"};
        for (const QString& table : tables) {
            DestSql("create table " + table + " (id numeric(6,0), name char(20))");
            DestSql("insert into " + table + " (id, name) values (1, 'x')");
            DestSql("insert into " + table + " (id, name) values (2, '" + table + "')");
            Created << table;
        }
        return tables;
    }
    // The window turned to the folder into MySQL, a wizard of the kind open at its first page of
    // the folder's tables with this test's tables ticked.
    void OpenSetWizard(TMainForm& form, const QString& kind)
    {
        form.show();
        form.Logon();
        ASSERT_TRUE(form.UseDirection(1));
        NewWizard(kind);
        ASSERT_EQ(Page()->objectName(), "TSelectSourceDBSchemaDlg");
        Click("btnSelectNone");
        Control<QLineEdit>("edtTableFilter")->setText(Prefix);
        Click("btnSelectAll");
        Control<QLineEdit>("edtTableFilter")->clear();
        Click("btnNext");
    }
    // The application logged on to the test's server and folder, as the window starts.
    TFerroquill& LoggedOnApp()
    {
        TFerroquill& app = TFerroquill::Instance(QStringLiteral("/usr/bin/ferroquill"), {});
        EXPECT_TRUE(app.SourceDBFactory()->GetLogon()->LogonByCmd(MysqlLogonParams(MysqlTestServer())));
        EXPECT_TRUE(app.DestDBFactory()->GetLogon()->LogonByCmd({"dbf_database=" + DataFolder(), "dbf_format=dfVisualFoxPro"}));
        return app;
    }
};

QString ReadFile(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The start dialog turns the window around: the DBF folder becomes the source, MySQL the target,
// and Table To Table loads a folder's table into a new MySQL table, saves a session the command
// line runs, and the window turns back on request.
TEST_F(MainFormDirectionTest, TheStartDialogTurnsTheWindowAndTableToTableLoadsTheFolderIntoMysql)
{
    MakeItems();
    const QString target = Prefix + "items";
    Created << target;
    TFerroquill& app = LoggedOnApp();
    const QString session = Dir.filePath("back.uld");
    {
        TMainForm form(app.SourceDBFactory(), app.DestDBFactory());
        app.ConnectMainForm(form);
        form.show();
        form.Logon();
        ASSERT_TRUE(form.LoggedOn());
        form.StartWizard = [&](const QString& kind) {
            NewWizard(kind);
            ASSERT_EQ(Page()->objectName(), "TOpenTableDlg");
            Choose("cbbSourceTable", "items");
            Click("btnNext");
            ASSERT_EQ(Page()->objectName(), "TSetTableDlg");
            Control<QComboBox>("cbbDestTable")->setEditText(target);
            EXPECT_TRUE(Control<QLabel>("lblNewTable")->isVisibleTo(Page()));
            Click("btnNext");
            ASSERT_EQ(Page()->objectName(), "TPreviewSummaryDlg") << TRecordingDialogs::Messages.join(u'\n').toStdString();
            Control<TFileNameEdit>("edtLogFile")->SetFileName(Dir.filePath("back.log"));
            Click("btnNext");
            ASSERT_EQ(Page()->objectName(), "TOutputDlg");
            SaveSessionAs(session);
            Wizard->Host()->close();
        };
        WhenModal(QStringLiteral("TStartTaskDlg"), [&](QWidget* dialog) {
            auto* direction = dialog->findChild<QComboBox*>(QStringLiteral("cbDirection"));
            ASSERT_NE(direction, nullptr);
            EXPECT_TRUE(direction->isVisible());
            EXPECT_EQ(direction->currentIndex(), 0);
            direction->setCurrentIndex(1);
            EXPECT_EQ(direction->currentText(), "DBF \u2192 MySQL");
            dialog->findChild<QPushButton*>(QStringLiteral("lnkWizardTableToTable"))->click();
        });
        form.ShowStartDialog();
        EXPECT_EQ(form.Direction(), 1);
        EXPECT_EQ(app.SourceDBFactory()->GetDBType(), "Dbf");
        EXPECT_EQ(app.DestDBFactory()->GetDBType(), "Mysql");
        EXPECT_EQ(form.SourceView()->Factory(), app.SourceDBFactory());
        EXPECT_EQ(form.TargetView()->Factory(), app.DestDBFactory());
        for (const char* action : {"actTableToTable", "actQueryToTable", "actTablesToTables", "actTablesToTable"})
            EXPECT_TRUE(form.Action(QString::fromLatin1(action))->isEnabled()) << action;
        // A blank character field is an empty text in MySQL, not NULL.
        const QList<QStringList> rows = ReadRows(*Source->GetConnection(),
            "select id, coalesce(name, '<null>'), price from `" + target + "` order by id");
        EXPECT_EQ(rows, (QList<QStringList> {{"1", "one", "1.50"}, {"2", "", "2.25"}, {"3", "three", "3.00"}}))
            << Output().toStdString();
        const TIniFile ini(session);
        EXPECT_EQ(ini.ReadString("SourceDB", "DBType").toLower(), "dbf");
        EXPECT_EQ(RunDirection({"session=" + session}), TDirection::DbfToMysql);
        // The real executable runs the saved session with only the MySQL logon given: the rows
        // are appended once more.
        const TMysqlTestServer server = MysqlTestServer();
        QProcess process;
        process.start(QStringLiteral(FQ_BINARY_DIR "/src/app/ferroquill"),
            {"session=" + session, "mysql_server=" + server.Host, "mysql_port=" + QString::number(server.Port),
                "mysql_username=" + server.User, "mysql_password=" + server.Password, "mysql_database=" + server.Database,
                "logfile=" + Dir.filePath("cmdline.log")});
        ASSERT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString() << ReadFile(session).toStdString();
        EXPECT_EQ(ReadRows(*Source->GetConnection(), "select count(*) from `" + target + "`"), (QList<QStringList> {{"6"}}));

        // Back again: the folder is the target once more.
        EXPECT_TRUE(form.UseDirection(0));
        EXPECT_EQ(app.SourceDBFactory()->GetDBType(), "Mysql");
        EXPECT_EQ(form.TargetView()->Factory(), app.DestDBFactory());
        EXPECT_TRUE(form.LoggedOn());
        // Opening the saved session turns the window to the session's direction first.
        QString sourceKindInWizard;
        WhenModal(QStringLiteral("TWizardHost"), [&](QWidget* host) {
            sourceKindInWizard = app.SourceDBFactory()->GetDBType();
            host->close();
        });
        app.ConnectMainForm(form); // the application's own hooks again, the test's StartWizard gone
        form.LoadSession("TableToTable", session);
        EXPECT_EQ(sourceKindInWizard, "Dbf");
        EXPECT_EQ(form.Direction(), 1);
        Wizard.reset();
    }
    TFerroquill::Free();
}

// The start dialog of a new window offers the direction chosen in the last one (the settings keep
// it by name), also when it was closed without a task.
TEST_F(MainFormDirectionTest, TheStartDialogOffersTheDirectionChosenLastTime)
{
    // -1: whatever an earlier window chose.
    for (const auto& [offered, chosen] : {std::pair {-1, 1}, std::pair {1, 0}, std::pair {0, 0}}) {
        TFerroquill& app = LoggedOnApp();
        {
            TMainForm form(app.SourceDBFactory(), app.DestDBFactory());
            app.ConnectMainForm(form);
            form.show();
            form.Logon();
            ASSERT_TRUE(form.LoggedOn());
            int shown = -1;
            WhenModal(QStringLiteral("TStartTaskDlg"), [&](QWidget* dialog) {
                auto* direction = dialog->findChild<QComboBox*>(QStringLiteral("cbDirection"));
                shown = direction->currentIndex();
                direction->setCurrentIndex(chosen);
                dialog->close();
            });
            form.ShowStartDialog();
            if (offered >= 0) {
                EXPECT_EQ(shown, offered);
            }
            EXPECT_EQ(form.Direction(), chosen);
            EXPECT_EQ(app.SourceDBFactory()->GetDBType(), chosen == 1 ? "Dbf" : "Mysql");
        }
        TFerroquill::Free();
    }
}

// "Save & Make Batch File" with the window turned to the folder into MySQL: the batch file runs
// the saved session under sh with nothing else given and appends the folder's rows again; the
// summary page shows no setting only a DBF target takes.
TEST_F(MainFormDirectionTest, SaveAndMakeBatchFileWritesABatchFileThatLoadsTheFolderIntoMysql)
{
    MakeItems();
    const QString target = Prefix + "items";
    Created << target;
    TFerroquill& app = LoggedOnApp();
    const QString folder = Dir.filePath("Night Jobs");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString session = folder + "/folder's run.uld";
    const QString batch = folder + "/folder's run.sh";
    const QString log = folder + "/folder's run.log";
    {
        TMainForm form(app.SourceDBFactory(), app.DestDBFactory());
        app.ConnectMainForm(form);
        form.show();
        form.Logon();
        ASSERT_TRUE(form.UseDirection(1));
        TLogonBatchFileCreateDlg::Register(*app.BatchFileCreator());
        TLogonBatchFileCreateDlg::SetFileOpener([](const QString&) { });
        TBatchOptions::SetExeName(QStringLiteral(FQ_BINARY_DIR "/src/app/ferroquill"));
        NewWizard("TableToTable");
        Choose("cbbSourceTable", "items");
        Click("btnNext");
        Control<QComboBox>("cbbDestTable")->setEditText(target);
        Click("btnNext");
        ASSERT_EQ(Page()->objectName(), "TPreviewSummaryDlg") << TRecordingDialogs::Messages.join(u'\n').toStdString();
        EXPECT_FALSE(Control<QComboBox>("cbbDoubleField")->isVisibleTo(Page()));
        EXPECT_FALSE(Control<QLabel>("lblDoubleField")->isVisibleTo(Page()));
        EXPECT_FALSE(Control<QCheckBox>("chkVerifyAfterWrite")->isVisibleTo(Page()));
        EXPECT_TRUE(Control<QSpinBox>("edtErrorsToAllow")->isVisibleTo(Page()));
        Click("btnNext");
        ASSERT_EQ(Page()->objectName(), "TOutputDlg");
        QString sourceOptions;
        QString destOptions;
        WhenModal(QStringLiteral("TSessionSaveDlg"), [&](QWidget* dialog) {
            WhenModal(QStringLiteral("TLogonBatchFileCreateDlg"), [&](QWidget* create) {
                create->findChild<TFileNameEdit*>("edtLogFile")->SetFileName(log);
                create->findChild<TFileNameEdit*>("edtBatchFile")->SetFileName(batch);
                sourceOptions = create->findChild<QLabel*>("lblSourceDBOptionString")->text();
                destOptions = create->findChild<QLabel*>("lblDestDBOptionString")->text();
                create->findChild<QPushButton*>("btnOK")->click();
            });
            dialog->findChild<TFileNameEdit*>("edtSessionFile")->SetFileName(session);
            dialog->findChild<QPushButton*>("btnSaveBatch")->click();
        });
        Click("btnSaveConfig");
        // The source is the folder, the target the server; no password is shown.
        EXPECT_TRUE(sourceOptions.contains(DataFolder())) << sourceOptions.toStdString();
        EXPECT_TRUE(destOptions.contains(MysqlTestServer().Database)) << destOptions.toStdString();
        EXPECT_FALSE(destOptions.contains(MysqlTestServer().Password)) << destOptions.toStdString();
        EXPECT_TRUE(TRecordingDialogs::Messages.contains("File " + batch + " Created."))
            << TRecordingDialogs::Messages.join("; ").toStdString();
        Wizard.reset();
    }
    TLogonBatchFileCreateDlg::SetFileOpener({});
    TBatchOptions::SetExeName({});
    TFerroquill::Free();
    // Nothing but the batch file: the folder and the server's logon come from what it holds.
    QProcess run;
    run.start("/bin/sh", {batch});
    ASSERT_TRUE(run.waitForFinished(120000));
    EXPECT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString() << ReadFile(batch).toStdString()
                                 << ReadFile(log).toStdString();
    EXPECT_TRUE(ReadFile(log).contains("Total Convert Records: 3")) << ReadFile(log).toStdString();
    EXPECT_EQ(ReadRows(*Source->GetConnection(), "select count(*) from `" + target + "`"), (QList<QStringList> {{"6"}}));
}

// A query over the folder (the SQL store's SQL) into a new MySQL table.
TEST_F(MainFormDirectionTest, QueryToTableLoadsAQueryOverTheFolderIntoMysql)
{
    MakeItems();
    const QString target = Prefix + "twice";
    Created << target;
    TFerroquill& app = LoggedOnApp();
    {
        TMainForm form(app.SourceDBFactory(), app.DestDBFactory());
        app.ConnectMainForm(form);
        form.show();
        form.Logon();
        ASSERT_TRUE(form.UseDirection(1));
        NewWizard("QueryToTable");
        ASSERT_EQ(Page()->objectName(), "TOpenQueryDlg");
        Control<TSqlEdit>("edtSql")->setPlainText("select id, price * 2 as twice from items where id > 1");
        Click("btnGetFields");
        Click("btnNext");
        ASSERT_EQ(Page()->objectName(), "TSetTableDlg") << TRecordingDialogs::Messages.join(u'\n').toStdString();
        Control<QComboBox>("cbbDestTable")->setEditText(target);
        Click("btnNext");
        ASSERT_EQ(Page()->objectName(), "TPreviewSummaryDlg") << TRecordingDialogs::Messages.join(u'\n').toStdString();
        Control<TFileNameEdit>("edtLogFile")->SetFileName(Dir.filePath("twice.log"));
        Click("btnNext");
        ASSERT_EQ(Page()->objectName(), "TOutputDlg");
        EXPECT_EQ(ReadRows(*Source->GetConnection(), "select id, twice from `" + target + "` order by id"),
            (QList<QStringList> {{"2", "4.5"}, {"3", "6"}}))
            << Output().toStdString();
        Wizard.reset();
    }
    TFerroquill::Free();
}

// Many folder tables into as many new MySQL tables ("To Be Created").
TEST_F(MainFormDirectionTest, TablesToTablesLoadsEveryTickedFolderTableIntoANewMysqlTable)
{
    const QStringList tables = MakeSimilarTables();
    TFerroquill& app = LoggedOnApp();
    {
        TMainForm form(app.SourceDBFactory(), app.DestDBFactory());
        app.ConnectMainForm(form);
        OpenSetWizard(form, "TableSetToTableSet");
        ASSERT_EQ(Page()->objectName(), "TSelectDestDBSchemaDlg") << TRecordingDialogs::Messages.join(u'\n').toStdString();
        Click("btnNext");
        ASSERT_EQ(Page()->objectName(), "TItemMapDlg") << TRecordingDialogs::Messages.join(u'\n').toStdString();
        auto* map = Control<TTypedGrid>("grdTables");
        ASSERT_EQ(map->RowCount(), 2);
        for (int row = 0; row < map->RowCount(); ++row)
            EXPECT_EQ(map->Text(row, "clmDestTable"), "To Be Created") << row;
        Click("btnNext");
        ASSERT_EQ(Page()->objectName(), "TSimpleSummaryDlg") << TRecordingDialogs::Messages.join(u'\n').toStdString();
        Control<TFileNameEdit>("edtLogFile")->SetFileName(Dir.filePath("set.log"));
        Click("btnNext");
        ASSERT_EQ(Page()->objectName(), "TOutputAllDlg");
        for (const QString& table : tables) {
            EXPECT_EQ(ReadRows(*Source->GetConnection(), "select id, name from `" + table + "` order by id"),
                (QList<QStringList> {{"1", "x"}, {"2", table}}))
                << Output().toStdString();
        }
        Wizard.reset();
    }
    TFerroquill::Free();
}

// Similar folder tables gathered into one new MySQL table.
TEST_F(MainFormDirectionTest, SimilarTablesToOneTableGathersTheFolderTablesIntoOneMysqlTable)
{
    const QStringList tables = MakeSimilarTables();
    const QString target = Prefix + "all";
    Created << target;
    TFerroquill& app = LoggedOnApp();
    {
        TMainForm form(app.SourceDBFactory(), app.DestDBFactory());
        app.ConnectMainForm(form);
        OpenSetWizard(form, "TableSetToTable");
        ASSERT_EQ(Page()->objectName(), "TSetTableDlg") << TRecordingDialogs::Messages.join(u'\n').toStdString();
        Control<QComboBox>("cbbDestTable")->setEditText(target);
        Click("btnNext");
        ASSERT_EQ(Page()->objectName(), "TPreviewSummaryDlg") << TRecordingDialogs::Messages.join(u'\n').toStdString();
        Control<TFileNameEdit>("edtLogFile")->SetFileName(Dir.filePath("all.log"));
        Click("btnNext");
        ASSERT_EQ(Page()->objectName(), "TOutputAllDlg");
        EXPECT_EQ(ReadRows(*Source->GetConnection(), "select id, name from `" + target + "` order by id, name"),
            (QList<QStringList> {{"1", "x"}, {"1", "x"}, {"2", tables[0]}, {"2", tables[1]}}))
            << Output().toStdString();
        Wizard.reset();
    }
    TFerroquill::Free();
}

} // namespace
