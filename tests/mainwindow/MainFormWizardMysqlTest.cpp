// The main window with the application's wiring and with a running conversion: the commands reach
// the wizards, the batch-file creator and the database information; Logoff pressed while a
// conversion runs stops it and logs off once the run has returned.
#include "wizard/WizardTestUtil.h"

#include "app/Ferroquill.h"
#include "batch/Crontab.h"
#include "batch/LogonBatchFileCreateDlg.h"
#include "db/DBLogon.h"
#include "mainwindow/MainForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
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

} // namespace
