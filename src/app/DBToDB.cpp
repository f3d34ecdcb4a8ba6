// The window mode and the session object factory of database-to-database conversion.
#include "app/DBToDB.h"

#include "app/AppSettings.h"
#include "app/DBToDBSessionObjectFactory.h"
#include "app/Direction.h"
#include "app/ExceptionDialog.h"
#include "batch/LogonBatchFileCreateDlg.h"
#include "batch/LogonBatchFileCreator.h"
#include "batch/TaskSchedulerForm.h"
#include "log/ExceptionStat.h"
#include "mainwindow/CreateTableDlg.h"
#include "mainwindow/DBFLogonForm.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MysqlLogonForm.h"
#include "platform/AppFolders.h"
#include "platform/Exception.h"
#include "widgets/BusyDialog.h"
#include "widgets/UserDialogs.h"
#include "wizard/ConvertWizard.h"

#include <QApplication>
#include <QTimer>

namespace {
// A wizard shown modally; Logoff or Exit meanwhile closes it, which stops a running conversion.
void RunWizard(TMainForm& form, std::unique_ptr<TConvertWizard> wizard, const std::function<void(TConvertWizard&)>& show)
{
    TConvertWizard* open = wizard.get();
    const TMainForm::TRunScope scope(form, [open] { open->CloseStoppingRun(); });
    // The trees show the tables a run created or filled.
    open->RunEnded = [&form] { form.RefreshTrees(); };
    show(*open);
}

// The directions in the order the start dialog lists them; the first is where the window starts.
constexpr TDirection WindowDirections[] = {TDirection::MysqlToDbf, TDirection::DbfToMysql};

QString DirectionCaption(TDirection direction)
{
    return direction == TDirection::DbfToMysql ? QStringLiteral("DBF \u2192 MySQL") : QStringLiteral("MySQL \u2192 DBF");
}

int DirectionIndex(TDirection direction)
{
    return direction == TDirection::DbfToMysql ? 1 : 0;
}
} // namespace

void TDBToDB::CreateSessionObjectFactory()
{
    FSessionObjectFactory = TDBToDBSessionObjectFactory::Create();
}

void TDBToDB::RunWindow()
{
    QApplication::setApplicationDisplayName(QStringLiteral("Ferroquill"));
    TExceptionStat::SetReportHandler([](const QString& message) { ShowExceptionDialog(message); });
    // Failures inside the windows' slots and the dialog the table creation commands show.
    SetGuiErrorHandler([](const QString& message) { TApp::Instance().HandleException(message); });
    // Previews read on a worker thread behind a busy sign with Cancel.
    InstallWindowBusyRunner();
    TCreateTableDlg::Register();
    TMysqlLogonForm::Register();
    TDBFLogonForm::Register();
    TLogonBatchFileCreateDlg::Register(*BatchFileCreator());
    TMainForm mainForm(SourceDBFactory(), DestDBFactory());
    ConnectMainForm(mainForm);
    mainForm.RestorePlace();
    mainForm.show();
    // The logon and the start dialog come once the window is up and the event loop runs, so the
    // window shows behind them (and a test can find and answer them).
    QTimer::singleShot(0, &mainForm, [&mainForm] {
        if (mainForm.isVisible())
            GuardSlot([&mainForm] { mainForm.StartUp(); });
    });
    QApplication::exec();
    TExceptionStat::SetReportHandler({});
}

void TDBToDB::ConnectMainForm(TMainForm& form)
{
    form.StartWizard = [&form](const QString& kind) {
        RunWizard(form, TConvertWizard::Create(kind), [](TConvertWizard& wizard) { wizard.Start(); });
    };
    for (TDirection direction : WindowDirections)
        form.Directions << DirectionCaption(direction);
    form.TurnTo = [this](int index) {
        UseDirection(WindowDirections[index]);
        return std::pair(SourceDBFactory(), DestDBFactory());
    };
    form.LoadSession = [&form](const QString& kind, const QString& file) {
        // A session turns the window to its own direction first: its logons name the sides.
        const TDirection direction = RunDirection({QStringLiteral("session=") + file});
        if (!form.UseDirection(DirectionIndex(direction)))
            return;
        RunWizard(form, TConvertWizard::Create(kind), [file](TConvertWizard& wizard) { wizard.LoadSession(file); });
    };
    TLogonBatchFileCreator* creator = BatchFileCreator();
    form.CreateBatchFile = [creator] {
        // Without its dialog the creator would silently do nothing.
        if (!creator->Dialog)
            throw TException(QStringLiteral("Create Batch File is not available"));
        creator->Show();
    };
    form.ShowScheduledTasks = [&form] { ShowTaskScheduler(&form); };
    form.DatabaseInfo = [this](QString& source, QString& target) {
        SourceDBInfo(source);
        DestDBInfo(target);
    };
    form.StartDialogWanted = [] { return TAppSettings::ShowStartTaskDialog; };
    form.SetStartDialogWanted = [](bool wanted) {
        TAppSettings::ShowStartTaskDialog = wanted;
        TAppSettings::SaveShowStartTaskDialog();
    };
    form.ExceptionLogFile = TAppFolders::ExecutableFolder(AppName()) + QStringLiteral("/exception.log");
}
