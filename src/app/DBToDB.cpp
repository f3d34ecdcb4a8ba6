// The window mode and the session object factory of database-to-database conversion.
#include "app/DBToDB.h"

#include "app/DBToDBSessionObjectFactory.h"
#include "app/ExceptionDialog.h"
#include "core/DBGlobalStore.h"
#include "log/ExceptionStat.h"
#include "mainwindow/CreateTableDlg.h"
#include "mainwindow/DBFLogonForm.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MysqlLogonForm.h"
#include "widgets/UserDialogs.h"

#include <QApplication>
#include <QTimer>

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
    TCreateTableDlg::Register();
    TMysqlLogonForm::Register();
    TDBFLogonForm::Register();
    TMainForm mainWindow(TDBGlobalStore::SourceDBFactory, TDBGlobalStore::DestDBFactory);
    mainWindow.resize(1024, 700);
    mainWindow.show();
    // The logon windows follow once the main window is on screen.
    QTimer::singleShot(0, &mainWindow, [&mainWindow] { GuardSlot([&mainWindow] { mainWindow.Logon(); }); });
    QApplication::exec();
    TExceptionStat::SetReportHandler({});
}
