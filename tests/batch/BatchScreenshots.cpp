// Renders the "Create Batch File" dialog, the "Task Scheduler" window and its task editor with
// realistic content into a folder (offscreen, QWidget::grab), for people to look at.
#include "FakeCrontab.h"
#include "common/SaveWindowPicture.h"
#include "mainwindow/WidgetTestUtil.h"

#include "batch/LogonBatchFileCreateDlg.h"
#include "batch/LogonBatchFileCreator.h"
#include "batch/TaskEditDlg.h"
#include "batch/TaskSchedulerForm.h"
#include "common/KindSetup.h"
#include "db/DBObjectFactory.h"
#include "db/MysqlDBLogonOption.h"
#include "widgets/FileCreatedDlg.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// Output folder that every Save call writes into; main sets it from the command line and creates
// it before the first window is saved.
QString Folder;

// All pictures share Folder, so main has to set and create it before calling this.
void Save(QWidget& window, const QString& name)
{
    SaveWindowPicture(window, Folder, name);
}
} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, because the platform plugin is picked at construction;
    // with "offscreen" the windows still lay out and render for grab without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The first argument names the output folder; without one, pictures go to "screenshots" under
    // the current directory.
    Folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    // mkpath also creates missing parents and succeeds when the folder exists; if it fails, the
    // only sign is the "Can not write" lines SaveWindowPicture prints later.
    QDir().mkpath(Folder);
    // Messages are recorded, not shown: nobody is there to close them.
    TRecordingDialogs::Install();
    RegisterKinds();
    // Holds the crontab script and its table; declared before crontab, so it is removed only after
    // TFakeCrontab's destructor has run.
    QTemporaryDir home;
    // The names a user would see; the windows do not need the files to exist.
    const QString jobs = QStringLiteral("/home/ana/Sessions");

    auto source = TDBObjectFactory::CreateLogonOption(QStringLiteral("Mysql"));
    // The Mysql fields exist only on the concrete type; a reference dynamic_cast throws
    // std::bad_cast if the factory returns anything else.
    auto& mysql = dynamic_cast<TMysqlDBLogonOption&>(*source);
    mysql.Server = QStringLiteral("db.shop.example");
    mysql.Port = QStringLiteral("3306");
    mysql.Database = QStringLiteral("shop");
    mysql.Username = QStringLiteral("reporting");
    mysql.Password = QStringLiteral("secret");
    auto dest = TDBObjectFactory::CreateLogonOption(QStringLiteral("DBF"));
    // The destination is filled through name=value parameters instead of its fields.
    dest->LoadFromCmdParams({QStringLiteral("dbf_database=/srv/exports/shop"), QStringLiteral("dbf_format=dfVisualFoxPro")});
    {
        TLogonBatchOptions options;
        // The options keep raw pointers; source and dest outlive the dialog because this block
        // closes first.
        options.SourceLogonOption = source.get();
        options.DestLogonOption = dest.get();
        options.SessionFile = jobs + QStringLiteral("/nightly orders.ula");
        options.LogFileName = TLogonBatchFileCreator::DerivedName(options.SessionFile, QStringLiteral(".log"));
        options.BatchFile = TLogonBatchFileCreator::DerivedName(options.SessionFile, TLogonBatchFileCreator::BatchExtension());
        TLogonBatchFileCreateDlg dialog(options);
        Save(dialog, QStringLiteral("LogonBatchFileCreateDlg"));
        TFileCreatedDlg created(QStringLiteral("File ") + options.BatchFile + QStringLiteral(" Created."), options.BatchFile);
        Save(created, QStringLiteral("FileCreatedDlg"));
    }

    // The constructor installs its script as the crontab program, and the destructor clears it at
    // the end of main, so both forms below read the table written here.
    TFakeCrontab crontab(home.path());
    // Lines that are not tasks come first, so the form is pictured with tasks mixed among other
    // entries.
    QByteArray table = "MAILTO=ops@shop.example\n# m h dom mon dow command\n*/10 * * * * /usr/local/bin/sync-mail\n";
    const struct {
        const char* Name;
        const char* Fields;
        const char* File;
    } tasks[] = {
        {"nightly orders", "30 2 * * 1-5", "nightly orders.sh"},
        {"customers to FoxPro", "0 6 * * 1", "customers.sh"},
        {"stock every quarter hour", "*/15 7-19 * * *", "stock.sh"},
        {"month-end ledger", "45 23 28-31 * *", "ledger.sh"},
    };
    for (const auto& task : tasks) {
        const QString file = jobs + u'/' + QString::fromUtf8(task.File);
        // Each task is a marker comment with its name, then its five fields and the command
        // TCronTable::Command builds for the path, e.g. "30 2 * * 1-5 /bin/sh '…/nightly
        // orders.sh'".
        table += "# Ferroquill task: " + QByteArray(task.Name) + '\n' + task.Fields + ' ' + TCronTable::Command(file) + '\n';
    }
    crontab.SetTable(table);
    {
        TTaskSchedulerForm form;
        // Refresh reads the table through the installed program, which prints the file SetTable
        // wrote.
        form.Refresh();
        Save(form, QStringLiteral("TaskSchedulerForm"));
    }
    {
        TCronTask task;
        task.Name = QStringLiteral("nightly orders");
        task.BatchFile = jobs + QStringLiteral("/nightly orders.sh");
        // Parse returns an optional; dereferencing it is only sound because these five fields
        // parse.
        task.Schedule = *TCronSchedule::Parse(QStringLiteral("30 2 * * 1-5"));
        TTaskEditDlg editor(task, {});
        editor.setWindowTitle(QStringLiteral("New Task"));
        Save(editor, QStringLiteral("TaskEditDlg"));
        // setText does not emit textEdited, which Qt sends only for user edits, so the next line
        // emits it by hand; 25 falls outside hours 0 to 23 and puts the editor in its invalid
        // state.
        editor.findChild<QLineEdit*>(QStringLiteral("edtHour"))->setText(QStringLiteral("25"));
        Q_EMIT editor.findChild<QLineEdit*>(QStringLiteral("edtHour"))->textEdited(QStringLiteral("25"));
        Save(editor, QStringLiteral("TaskEditDlg-invalid"));
    }
    {
        // A program path that does not exist, so Refresh meets a failed start; TFakeCrontab's
        // destructor still resets the program when main ends.
        TCrontab::SetProgram(QStringLiteral("/usr/bin/crontab-missing"));
        TTaskSchedulerForm form;
        form.Refresh();
        Save(form, QStringLiteral("TaskSchedulerForm-no-crontab"));
    }
    return 0;
}
