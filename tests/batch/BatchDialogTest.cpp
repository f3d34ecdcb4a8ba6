// The "Create Batch File" dialog and the "Task Scheduler" window driven as a user drives them:
// names checked before anything is written, the batch file and the session's logon sections
// written on OK, a task created for the batch file, tasks edited and deleted in a stand-in
// crontab whose foreign lines stay byte for byte, and crontab failures shown.
#include "FakeCrontab.h"
#include "mainwindow/WidgetTestUtil.h"

#include "batch/LogonBatchFileCreateDlg.h"
#include "batch/LogonBatchFileCreator.h"
#include "batch/TaskSchedulerForm.h"
#include "common/KindSetup.h"
#include "common/QtPrinters.h"
#include "db/DBObjectFactory.h"
#include "db/MysqlDBLogonOption.h"
#include "platform/IniFile.h"
#include "widgets/FileCreatedDlg.h"
#include "widgets/FileNameEdit.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Lines this program did not write: a CRLF-ended variable line, a line with a non-ASCII byte, a
// line in the task-marker format followed by an @reboot entry, which the list does not count as a
// task, and a last line without a line end; the tests check these bytes after every change.
const QByteArray kForeign = "MAILTO=ops@example.com\r\n"
                            "*/5 * * * * /usr/bin/backup --tag caf\xe9\n"
                            "# Ferroquill task: handmade\n"
                            "@reboot /usr/bin/start-agent";

// Returns an empty array when the file cannot be opened, so a missing file compares as empty.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed ASSERT here only leaves this helper; the calling test goes on.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The name fields are TFileNameEdit composites; their text sits in the inner line edit.
QLineEdit* EditOf(QWidget* window, const char* name)
{
    return FindControl<TFileNameEdit>(*window, name)->Edit();
}

void Click(QWidget* window, const char* button)
{
    // A missing button fails the test with its name instead of passing null to the click.
    QPushButton* control = FindControl<QPushButton>(*window, button);
    ASSERT_NE(control, nullptr) << button;
    QTest::mouseClick(control, Qt::LeftButton);
}

// Replaces a line edit's text the way typing does (textEdited follows).
void Retype(QWidget* window, const char* name, const QString& text)
{
    // setText would not emit textEdited, so handlers that react only to typing, such as the preset
    // turning to Custom, would not run.
    auto* edit = FindControl<QLineEdit>(*window, name);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}

class BatchDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterKinds();
        // From here message texts go to TRecordingDialogs::Messages, which the tests compare in
        // order.
        TRecordingDialogs::Install();
        // The folder name holds a space, so every path built from it needs quoting in the script.
        Folder = Dir.filePath("My Jobs");
        ASSERT_TRUE(QDir().mkpath(Folder));
        Session = Folder + "/orders.uld";
        // A minimal session file: a blank line and the Load section, as a save writes it.
        WriteBytes(Session, "\r\n[Load]\r\nConvertType=TableToTable\r\n");
        Source = TDBObjectFactory::CreateLogonOption("Mysql");
        auto& mysql = dynamic_cast<TMysqlDBLogonOption&>(*Source);
        mysql.Server = "db.example";
        mysql.Database = "shop";
        mysql.Port = "3306";
        mysql.Username = "clerk";
        // A quote and a space in the password test both the masking and that the clear value
        // reaches neither the script nor the session file.
        mysql.Password = "pa\"ss word";
        Dest = TDBObjectFactory::CreateLogonOption("DBF");
        // The destination is set from a command-line style parameter that points at the same
        // folder.
        Dest->LoadFromCmdParams({"dbf_database=" + Folder});
        Creator.SourceLogonOption = Source.get();
        Creator.DestLogonOption = Dest.get();
        TLogonBatchFileCreateDlg::Register(Creator);
        // Opened files are recorded instead, so tests can check that nothing is opened; TearDown
        // clears the hook with an empty function.
        TLogonBatchFileCreateDlg::SetFileOpener([this](const QString& file) { Opened << file; });
    }
    void TearDown() override { TLogonBatchFileCreateDlg::SetFileOpener({}); }

    QTemporaryDir Dir;
    QString Folder;
    QString Session;
    std::unique_ptr<TLogonOption> Source;
    std::unique_ptr<TLogonOption> Dest;
    TLogonBatchFileCreator Creator;
    QStringList Opened;
};

TEST_F(BatchDialogTest, OkChecksTheNamesThenWritesTheBatchFileAndTheLogons)
{
    const QByteArray sessionBefore = ReadBytes(Session);
    const QString batch = Folder + "/orders.sh";
    QStringList shown;
    QString focusAfterClash;
    // The handler is set before the dialog opens, because ShowForSession returns only when the
    // dialog closes.
    WhenModal("TLogonBatchFileCreateDlg", [&](QWidget* dialog) {
        EXPECT_EQ(dialog->windowTitle(), "Create Batch File");
        // The log and batch names come from the session: orders.uld gives orders.log and
        // orders.sh.
        EXPECT_EQ(EditOf(dialog, "edtSessionFile")->text(), Session);
        EXPECT_EQ(EditOf(dialog, "edtLogFile")->text(), Folder + "/orders.log");
        EXPECT_EQ(EditOf(dialog, "edtBatchFile")->text(), batch);
        for (const char* label : {"lblSourceDBType", "lblSourceDBOptionString", "lblDestDBType", "lblDestDBOptionString"})
            shown << FindControl<QLabel>(*dialog, label)->text();
        // In a Qt button text "&&" stands for one literal ampersand.
        EXPECT_EQ(FindControl<QPushButton>(*dialog, "btnScheduleTask")->text(), "Create && Schedule Task");

        // A batch file named like the session would overwrite it: refused, nothing written.
        EditOf(dialog, "edtBatchFile")->setText(Session);
        Click(dialog, "btnOK");
        // The focused widget is the inner line edit; its parent is the TFileNameEdit named
        // edtBatchFile, so focus went to the field at fault.
        focusAfterClash = dialog->focusWidget() ? dialog->focusWidget()->parentWidget()->objectName() : QString();
        EditOf(dialog, "edtBatchFile")->setText(batch);
        // With the log name empty the next OK gives the second message.
        EditOf(dialog, "edtLogFile")->clear();
        Click(dialog, "btnOK");
        EXPECT_TRUE(dialog->isVisible()) << "a failed check keeps the dialog open";
        EditOf(dialog, "edtLogFile")->setText(Folder + "/orders.log");
        // A file that cannot be written is an error of the window; the dialog stays.
        EditOf(dialog, "edtBatchFile")->setText(Folder + "/no folder/orders.sh");
        Click(dialog, "btnOK");
        EXPECT_TRUE(dialog->isVisible());
        EditOf(dialog, "edtBatchFile")->setText(batch);
        // With every name valid, this OK writes the files, shows the success text and closes the
        // dialog.
        Click(dialog, "btnOK");
    });
    // True because the dialog ended with a successful OK; the cancelled dialog below returns
    // false.
    EXPECT_TRUE(Creator.ShowForSession(Session));

    EXPECT_EQ(shown[0], "Mysql (Source DB)");
    // The labels show the logon text with the password replaced by six stars.
    EXPECT_TRUE(shown[1].contains("mysql_password=\"******\"")) << shown[1].toStdString();
    EXPECT_FALSE(shown[1].contains("pa\"ss")) << "the password is hidden";
    EXPECT_TRUE(shown[1].contains("mysql_server=\"db.example\""));
    EXPECT_EQ(shown[2], "DBF (Target DB)");
    EXPECT_TRUE(shown[3].contains(Folder));
    EXPECT_EQ(focusAfterClash, "edtBatchFile");
    // One message for each refused OK, then the success text, in that order.
    EXPECT_EQ(TRecordingDialogs::Messages,
        QStringList({"Batch file \"" + Session + "\" is the session file; choose another name.",
            "Please enter log file name.",
            "Can not write batch file \"" + Folder + "/no folder/orders.sh\": No such file or directory",
            "File " + batch + " Created."}));
    EXPECT_TRUE(Opened.isEmpty()) << "the batch file is never opened: a desktop may run it";

    // The script is written with the execute permission.
    ASSERT_TRUE(QFileInfo(batch).isExecutable());
    const QByteArray script = ReadBytes(batch);
    EXPECT_TRUE(script.startsWith("#!/bin/sh\n")) << script.toStdString();
    // Both paths follow the program name in single quotes, as session='...' and logfile='...'.
    EXPECT_TRUE(script.contains(" session='" + Session.toUtf8() + "' logfile='" + Folder.toUtf8() + "/orders.log'"));
    // No logon value reaches the script; the logons go into the session file instead.
    for (const char* logonValue : {"pa\"ss", "clerk", "db.example"})
        EXPECT_FALSE(script.contains(logonValue)) << logonValue;
    const QByteArray sessionAfter = ReadBytes(Session);
    // The session's old bytes remain as a prefix; the logon sections are added after them.
    EXPECT_TRUE(sessionAfter.startsWith(sessionBefore)) << "the session itself stays";
    const TIniFile ini(Session);
    EXPECT_EQ(ini.ReadString("SourceDB", "Server"), "db.example");
    EXPECT_TRUE(ini.SectionExists("TargetDB"));
    EXPECT_FALSE(sessionAfter.contains("pa\"ss")) << "stored enciphered";
}

TEST_F(BatchDialogTest, EmptyDialogChecksInOrderAndCancelWritesNothing)
{
    // No session file exists for this test.
    QFile::remove(Session);
    WhenModal("TLogonBatchFileCreateDlg", [&](QWidget* dialog) {
        for (const char* name : {"edtSessionFile", "edtLogFile", "edtBatchFile"})
            EXPECT_TRUE(EditOf(dialog, name)->text().isEmpty()) << name;
        // With everything empty, OK gives the first message.
        Click(dialog, "btnOK");
        // A session chosen with the browse button brings its log and batch names along.
        TRecordingDialogs::NextFileName = Session;
        QTest::mouseClick(FindControl<TFileNameEdit>(*dialog, "edtSessionFile")->BrowseButton(), Qt::LeftButton);
        EXPECT_EQ(EditOf(dialog, "edtSessionFile")->text(), Session);
        EXPECT_EQ(EditOf(dialog, "edtLogFile")->text(), Folder + "/orders.log");
        EXPECT_EQ(EditOf(dialog, "edtBatchFile")->text(), Folder + "/orders.sh");
        // The names are filled now but the session file is missing, which gives the second
        // message.
        Click(dialog, "btnOK");
        Click(dialog, "btnCancel");
    });
    EXPECT_FALSE(Creator.Show());
    EXPECT_EQ(TRecordingDialogs::Messages,
        QStringList({"Please enter sessoin file name.",
            "Session file \"" + Session + "\" does not exist; save the session first."}));
    // Neither the session file nor the batch file may appear after the cancel.
    EXPECT_FALSE(QFile::exists(Session)) << "no session file is made up";
    EXPECT_FALSE(QFile::exists(Folder + "/orders.sh"));
}

TEST_F(BatchDialogTest, CreateAndScheduleAddsATaskForTheBatchFile)
{
    // The crontab starts as the foreign lines only.
    TFakeCrontab crontab(Dir.path());
    crontab.SetTable(kForeign);
    const QString batch = Folder + "/orders.sh";
    QString when;
    QStringList row;
    // Each window's handler is set before the click that opens it; the scheduler's handler sits in
    // the editor's, and the grid read there already holds the new task, so the editor's OK writes
    // the crontab first.
    WhenModal("TLogonBatchFileCreateDlg", [&](QWidget* dialog) {
        // The Task Scheduler opens for the new file with the editor of its task.
        WhenModal("TTaskEditDlg", [&](QWidget* editor) {
            EXPECT_EQ(editor->windowTitle(), "New Task");
            // The task name defaults to the batch file's base name without extension.
            EXPECT_EQ(FindControl<QLineEdit>(*editor, "edtTaskName")->text(), "orders");
            EXPECT_EQ(EditOf(editor, "edtBatchFile")->text(), batch);
            auto* preset = FindControl<QComboBox>(*editor, "cbbSchedule");
            preset->setCurrentText("Every weekday (Monday to Friday)");
            // setCurrentText does not emit activated, so it is emitted here to have the preset
            // fill the fields.
            Q_EMIT preset->activated(preset->currentIndex());
            // Hour 3 and minute 45 differ from the preset's time, so the combo shows Custom while
            // the days stay Monday to Friday.
            Retype(editor, "edtHour", "3");
            Retype(editor, "edtMinute", "45");
            when = FindControl<QLabel>(*editor, "lblWhen")->text();
            EXPECT_EQ(preset->currentText(), "Custom") << "the fields no longer match the preset";
            WhenModal("TTaskSchedulerForm", [&](QWidget* scheduler) {
                auto* grid = FindControl<QTableWidget>(*scheduler, "grdTasks");
                // The row-count check keeps item() from returning null on an empty grid.
                for (int column = 0; column < grid->columnCount() && grid->rowCount() > 0; ++column)
                    row << grid->item(0, column)->text();
                Click(scheduler, "btnClose");
            });
            Click(editor, "btnOK");
        });
        Click(dialog, "btnScheduleTask");
    });
    EXPECT_TRUE(Creator.ShowForSession(Session));
    EXPECT_TRUE(QFileInfo(batch).isExecutable());
    EXPECT_EQ(when, "Runs at 03:45 on Monday to Friday.");
    EXPECT_EQ(row, QStringList({"orders", "at 03:45 on Monday to Friday", "45 3 * * 1-5", batch}));
    // The task goes after a line end added to the foreign last line: a marker comment, then "45 3
    // * * 1-5" (minute 45, hour 3, days 1 to 5) running the batch through /bin/sh with its path in
    // single quotes.
    EXPECT_EQ(crontab.Table(), kForeign + "\n# Ferroquill task: orders\n45 3 * * 1-5 /bin/sh '" + batch.toUtf8() + "'\n");
    EXPECT_TRUE(TRecordingDialogs::Messages.isEmpty()) << TRecordingDialogs::Messages.join("; ").toStdString();
    EXPECT_TRUE(Opened.isEmpty()) << "scheduling does not open an editor";
}

TEST_F(BatchDialogTest, TasksAreEditedAndDeletedAroundForeignLinesAndOutsideChanges)
{
    TFakeCrontab crontab(Dir.path());
    const QString batch = Folder + "/orders.sh";
    WriteBytes(batch, "#!/bin/sh\n");
    // Our task: a marker line and a daily run at 02:00.
    const QByteArray ours = "# Ferroquill task: orders\n0 2 * * * /bin/sh '" + batch.toUtf8() + "'\n";
    crontab.SetTable(kForeign + "\n" + ours);
    TTaskSchedulerForm form;
    // Refresh reads the crontab; only our task becomes a row, the foreign marker line does not.
    form.Refresh();
    form.show();
    auto* grid = FindControl<QTableWidget>(form, "grdTasks");
    ASSERT_EQ(grid->rowCount(), 1);
    grid->selectRow(0);

    // The editor refuses what cron cannot run and names the field.
    QStringList faults;
    WhenModal("TTaskEditDlg", [&](QWidget* editor) {
        EXPECT_EQ(editor->windowTitle(), "Edit Task");
        // Hour 24 is outside cron's 0 to 23; the When label shows the fault at once, and OK then
        // leaves focus on the hour field.
        Retype(editor, "edtHour", "24");
        faults << FindControl<QLabel>(*editor, "lblWhen")->text();
        Click(editor, "btnOK");
        faults << (editor->focusWidget() ? editor->focusWidget()->objectName() : QString());
        Retype(editor, "edtHour", "23");
        Retype(editor, "edtTaskName", "orders at night");
        // The second OK passes and closes the editor.
        Click(editor, "btnOK");
    });
    Click(&form, "btnEdit");
    EXPECT_EQ(faults, QStringList({"Hour \"24\" is not valid: 24 is outside 0 to 23.", "edtHour"}));
    const QByteArray edited = "# Ferroquill task: orders at night\n0 23 * * * /bin/sh '" + batch.toUtf8() + "'\n";
    // Only our two lines change, the marker's name and the hour from 2 to 23; the foreign bytes
    // are unchanged.
    EXPECT_EQ(crontab.Table(), kForeign + "\n" + edited);
    EXPECT_EQ(grid->item(0, 0)->text(), "orders at night");

    // Another program changed the task meanwhile: nothing is overwritten, the list is read again.
    TRecordingDialogs::Messages.clear();
    // The minute changes to 5 after the grid was read; the unchanged OK finds the mismatch, writes
    // nothing and reloads, so the grid shows "5 23 * * *".
    const QByteArray outside = "# Ferroquill task: orders at night\n5 23 * * * /bin/sh '" + batch.toUtf8() + "'\n";
    crontab.SetTable(kForeign + "\n" + outside);
    WhenModal("TTaskEditDlg", [&](QWidget* editor) { Click(editor, "btnOK"); });
    grid->selectRow(0);
    Click(&form, "btnEdit");
    EXPECT_EQ(TRecordingDialogs::Messages,
        QStringList {"The task was changed or deleted outside this window; the list shows the crontab as it is now."});
    EXPECT_EQ(crontab.Table(), kForeign + "\n" + outside);
    EXPECT_EQ(grid->item(0, 2)->text(), "5 23 * * *");

    // Delete asks first and takes only our two lines, also with a line added meanwhile.
    TRecordingDialogs::Messages.clear();
    // An unrelated line is added after our task; the delete has to remove exactly the marker and
    // the command line.
    crontab.SetTable(kForeign + "\n" + outside + "1 1 * * * /usr/bin/true\n");
    grid->selectRow(0);
    Click(&form, "btnDelete");
    // The crontab changes afterwards, so the recorded confirmation was answered yes.
    EXPECT_EQ(TRecordingDialogs::Messages, QStringList {"Delete the task \"orders at night\"? Its batch file stays."});
    EXPECT_EQ(crontab.Table(), kForeign + "\n1 1 * * * /usr/bin/true\n");
    EXPECT_EQ(grid->rowCount(), 0);
    EXPECT_TRUE(QFile::exists(batch));
    // With no row left, Delete is disabled.
    EXPECT_FALSE(FindControl<QPushButton>(form, "btnDelete")->isEnabled());
}

TEST_F(BatchDialogTest, CrontabFailuresAreShownAndChangeNothing)
{
    // The program path does not exist, so running it with -l cannot start.
    TCrontab::SetProgram(Dir.filePath("no such crontab"));
    {
        TTaskSchedulerForm form;
        form.Refresh();
        // One message, repeated in the status label, and New is disabled.
        ASSERT_EQ(TRecordingDialogs::Messages.size(), 1);
        EXPECT_TRUE(TRecordingDialogs::Messages[0].startsWith("Can not run \"" + Dir.filePath("no such crontab") + " -l\": "))
            << TRecordingDialogs::Messages[0].toStdString();
        EXPECT_TRUE(TRecordingDialogs::Messages[0].endsWith("Scheduled tasks need the cron package installed."));
        EXPECT_EQ(FindControl<QLabel>(form, "lblStatus")->text(), TRecordingDialogs::Messages[0]);
        EXPECT_FALSE(FindControl<QPushButton>(form, "btnNew")->isEnabled());
    }

    TFakeCrontab crontab(Dir.path());
    TRecordingDialogs::Messages.clear();
    const QString batch = Folder + "/orders.sh";
    WriteBytes(batch, "#!/bin/sh\n");
    // Installing now fails with this text, and the expected message below shows exit code 1.
    crontab.Refuse("\"-\":1: bad minute\nerrors in crontab file, can't install.\n");
    TTaskSchedulerForm form(batch);
    form.Refresh();
    // The window was opened for a batch file with no task, so it offers a new one.
    EXPECT_TRUE(form.ShouldOfferNewTask());
    EXPECT_EQ(FindControl<QLabel>(form, "lblStatus")->text(), "No batch file is scheduled yet; New... schedules one.");
    // Without a cron daemon the window says the tasks will not start.
    for (const bool runs : {false, true}) {
        // The hook decides whether a cron daemon is found; the warning label is visible and starts
        // with its text only when it answers false.
        TTaskSchedulerForm::CronRuns = [runs] { return runs; };
        form.Refresh();
        auto* cron = FindControl<QLabel>(form, "lblCron");
        EXPECT_EQ(cron->isVisibleTo(&form), !runs);
        EXPECT_EQ(cron->text().startsWith("No cron daemon runs on this computer"), !runs) << cron->text().toStdString();
    }
    // An empty function puts the default detection back.
    TTaskSchedulerForm::CronRuns = {};
    WhenModal("TTaskEditDlg", [&](QWidget* editor) { Click(editor, "btnOK"); });
    form.NewTask();
    // The message names the program with "-" as its argument, the exit code and the error text
    // without its last line end; the table stays empty.
    EXPECT_EQ(TRecordingDialogs::Messages,
        QStringList {"\"" + crontab.Program + " -\" failed with exit code 1: \"-\":1: bad minute\nerrors in crontab file, can't install."});
    EXPECT_TRUE(crontab.Table().isEmpty());
    EXPECT_EQ(FindControl<QTableWidget>(form, "grdTasks")->rowCount(), 0);
}

// The box that says a batch file was written shows its path, copies it and opens its folder,
// never the file.
TEST(FileCreatedDlgTest, ShowsThePathCopiesItAndOpensTheFolder)
{
    // The path holds a space and an apostrophe.
    const QString file = QStringLiteral("/tmp/night jobs/people's run.sh");
    QStringList opened;
    // The folder opener is replaced by a recorder and restored with an empty function at the end.
    TFileCreatedDlg::SetFolderOpener([&opened](const QString& folder) { opened << folder; });
    TFileCreatedDlg dialog("File " + file + " Created.", file);
    EXPECT_EQ(FindControl<QLabel>(dialog, "lblMessage")->text(), "File " + file + " Created.");
    auto* path = FindControl<QLineEdit>(dialog, "edtPath");
    EXPECT_EQ(path->text(), file);
    EXPECT_TRUE(path->isReadOnly());
    FindControl<QPushButton>(dialog, "btnCopyPath")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), file);
    FindControl<QPushButton>(dialog, "btnOpenFolder")->click();
    // Open Folder passes the file's folder, never the file.
    EXPECT_EQ(opened, QStringList {"/tmp/night jobs"});
    TFileCreatedDlg::SetFolderOpener({});
}

} // namespace
