#include "app/Ferroquill.h"

#include "app/ExceptionDialog.h"
#include "log/ExceptionStat.h"
#include "mainwindow/CreateTableDlg.h"
#include "widgets/UserDialogs.h"

#include <QApplication>
#include <QMainWindow>

#include <memory>

namespace {
std::unique_ptr<TFerroquill>& Singleton()
{
    static std::unique_ptr<TFerroquill> app;
    return app;
}
} // namespace

TFerroquill& TFerroquill::Instance(const QString& program, const QStringList& arguments)
{
    if (!Singleton())
        Singleton().reset(new TFerroquill(program, arguments));
    return *Singleton();
}

void TFerroquill::Free()
{
    Singleton().reset();
}

void TFerroquill::RunWindow()
{
    QApplication::setApplicationDisplayName(QStringLiteral("Ferroquill"));
    TExceptionStat::SetReportHandler([](const QString& message) { ShowExceptionDialog(message); });
    // Failures inside the windows' slots and the dialog the table creation commands show.
    SetGuiErrorHandler([](const QString& message) { TApp::Instance().HandleException(message); });
    TCreateTableDlg::Register();
    QMainWindow mainWindow;
    mainWindow.setObjectName(QStringLiteral("MainForm"));
    mainWindow.setWindowTitle(QStringLiteral("Ferroquill"));
    mainWindow.resize(1024, 700);
    mainWindow.show();
    QApplication::exec();
    TExceptionStat::SetReportHandler({});
}
