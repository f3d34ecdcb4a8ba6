// The window mode and the session object factory of database-to-database conversion.
#include "app/DBToDB.h"

#include "app/DBToDBSessionObjectFactory.h"
#include "app/ExceptionDialog.h"
#include "batch/LogonBatchFileCreateDlg.h"
#include "log/ExceptionStat.h"
#include "mainwindow/CreateTableDlg.h"
#include "mainwindow/DBFLogonForm.h"
#include "mainwindow/MysqlLogonForm.h"
#include "widgets/UserDialogs.h"

#include <QApplication>
#include <QMainWindow>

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
    TLogonBatchFileCreateDlg::Register(*BatchFileCreator());
    QMainWindow mainWindow;
    mainWindow.setObjectName(QStringLiteral("MainForm"));
    mainWindow.setWindowTitle(QStringLiteral("Ferroquill"));
    mainWindow.resize(1024, 700);
    mainWindow.show();
    QApplication::exec();
    TExceptionStat::SetReportHandler({});
}
