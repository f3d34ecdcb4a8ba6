/*
 * A single application object, found through a file-level pointer: the constructor refuses a
 * second instance, and Instance, Exists and IsWindowMode read that pointer. Run chooses the mode
 * from the argument list. With arguments it turns off preview rows and the in-memory debug log,
 * then calls RunCommandLine, turning any escaping std::exception into the Internal exit code.
 * Without arguments it sets up the error log file, runs the window and tears the log down.
 * TearDownLog returns early once the appender is gone, so the destructor may call it again after
 * Run.
 */
#include "app/App.h"

#include "app/CmdLineProcessor.h"
#include "app/TerminalLine.h"
#include "log/DebugHelper.h"
#include "log/ExceptionStat.h"
#include "log/Log.h"
#include "options/SourceOptions.h"
#include "platform/AppFolders.h"
#include "platform/Exception.h"

#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>

namespace {
TApp* singleton = nullptr;
}

TApp::TApp(QString program, QStringList arguments)
    : FAppName(AppNameFromProgram(program)), FArguments(std::move(arguments))
{
    // A second instance throws before taking the pointer, so the first object stays registered.
    if (singleton)
        throw TAbortException();
    singleton = this;
}

TApp::~TApp()
{
    TearDownLog();
    // The pointer is cleared only when it still names this object.
    if (singleton == this)
        singleton = nullptr;
}

QString TApp::AppNameFromProgram(const QString& program)
{
    QString name = QFileInfo(program).fileName();
    // The first ".exe" found anywhere in the name is removed, e.g. "tool.exe" becomes "tool" and
    // "a.exe.b" becomes "a.b".
    const qsizetype exe = name.indexOf(QStringLiteral(".exe"));
    if (exe >= 0)
        name.remove(exe, 4);
    return name;
}

bool TApp::IsCommandLineMode() const
{
    // Even a single argument selects command-line mode.
    return !FArguments.isEmpty();
}

TApp& TApp::Instance()
{
    if (!singleton)
        throw TException(QStringLiteral("The application has not started yet."));
    return *singleton;
}

bool TApp::Exists()
{
    return singleton != nullptr;
}

void TApp::RaiseTypeError(const QString& className, bool exists)
{
    if (!exists)
        throw TException(QStringLiteral("The application has not started yet."));
    TLog::GlobalLogger().Debug(QStringLiteral("The application object is no ") + className);
    throw TException(QStringLiteral("The application is of another kind than this part of it needs."));
}

bool TApp::IsWindowMode()
{
    return singleton && singleton->FWindowMode;
}

void TApp::Run()
{
    TLog::GlobalLogger().Debug(QStringLiteral("Start ") + FAppName);
    if (IsCommandLineMode()) {
        // No window shows preview rows: loading a session reads its sources' columns only.
        TSourceOptions::ReadsPreviewRows = false;
        // Nor the debug log kept in memory for the window's error dialog: a run of many small
        // tables spent a few percent of its CPU keeping it.
        TDebugHelper::Shutdown();
        try {
            RunCommandLine();
        } catch (const std::exception& e) {
            // The command-line processor reports its own failures; what escapes it is unexpected
            // and must still reach the caller.
            TLog::GlobalLogger().Debug(QString::fromUtf8(e.what()));
            TTerminalLine::WriteLine(QString::fromUtf8(e.what()));
            FExitCode = int(TExitCode::Internal);
        }
        return;
    }
    FWindowMode = true;
    SetupLog();
    RunWindow();
    TearDownLog();
}

// This class does no command-line work and reports false.
bool TApp::RunCommandLine()
{
    return false;
}

void TApp::GetSystemInfo(QString& text) const
{
    const QLocale locale = QLocale::system();
    text = QSysInfo::prettyProductName() + QStringLiteral(" (kernel ") + QSysInfo::kernelType() + u' '
        + QSysInfo::kernelVersion() + QStringLiteral(", ") + QSysInfo::currentCpuArchitecture() + u')'
        + QStringLiteral("\r\nSystem Language: ") + QLocale::languageToString(locale.language())
        + QStringLiteral("\r\nSystem Decimal Separator: ") + locale.decimalPoint();
}

void TApp::HandleException(const QString& message)
{
    TLog::GlobalLogger().Error(message);
    // The error dialog appears only in window mode, but the collected statistics are cleared on
    // every call.
    if (FWindowMode)
        TExceptionStat::ShowIfErrors(message);
    TExceptionStat::Clear();
}

void TApp::SetupLog()
{
    const QString folder = TAppFolders::ExecutableFolder(FAppName);
    if (!TAppFolders::Ensure(folder))
        throw TException(QStringLiteral("Cannot create \"") + folder + u'"');
    // Only messages at error level reach exception.log in the executable's folder.
    FLogFileAppender = std::make_unique<TFileLogAppender>(folder + QStringLiteral("/exception.log"));
    FLogFileAppender->SetLevelError();
    TLog::GlobalLogger().AddAppender(FLogFileAppender.get());
    TExceptionStat::Start();
}

void TApp::TearDownLog()
{
    // Without an appender, SetupLog never ran or the log is already torn down, so nothing is
    // removed or stopped.
    if (!FLogFileAppender)
        return;
    TLog::GlobalLogger().RemoveAppender(FLogFileAppender.get());
    FLogFileAppender.reset();
    TExceptionStat::Stop();
}
