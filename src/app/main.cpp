#include "app/CmdLineProcessor.h"
#include "app/CmdLineUsage.h"
#include "app/Ferroquill.h"
#include "app/GuiApplication.h"
#include "app/ModuleInit.h"
#include "db/Keyring.h"
#include "platform/Exception.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>
#include <memory>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
// The parameters by the command line's own grammar: on Windows split from the raw command line
// (quotes group, no escapes); elsewhere the shell has split them already.
QStringList Parameters()
{
#ifdef _WIN32
    return TCmdLineProcessor::SplitCommandLine(QString::fromWCharArray(GetCommandLineW())).mid(1);
#else
    return QCoreApplication::arguments().mid(1);
#endif
}

// Ties the windows to the desktop entry (the Wayland app id) and gives them the program icon.
void SetDesktopIdentity()
{
    QGuiApplication::setDesktopFileName(QStringLiteral("ferroquill"));
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/ferroquill-32.png"));
    icon.addFile(QStringLiteral(":/icons/ferroquill-256.png"));
    QGuiApplication::setWindowIcon(icon);
}

const char* const kNoDisplay
    = "ferroquill: there is no display to open the window on. Run it from a desktop session, or run a session "
      "without a window: ferroquill session=FILE ... (ferroquill --help lists the keys and shows examples).\n";

// Whether the window mode can hope for a display: a platform chosen explicitly (offscreen, vnc)
// or a display named in the environment. Over ssh without X forwarding there is none.
bool DisplayAvailable()
{
#ifdef _WIN32
    return true;
#else
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#endif
}

// A display that is named but cannot be reached makes Qt give up with advice to reinstall; the
// user gets the one line that says what is wrong instead.
void RefuseUnusableDisplay(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type != QtFatalMsg) {
        std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
        return;
    }
    std::fputs(kNoDisplay, stderr);
    std::_Exit(int(TExitCode::BadInput));
}
} // namespace

int main(int argc, char** argv)
{
    // Command-line mode must not need a display, so only the window mode gets a GUI application.
    std::unique_ptr<QCoreApplication> qtApp;
    if (argc > 1)
        qtApp = std::make_unique<QCoreApplication>(argc, argv);
    else {
        if (!DisplayAvailable()) {
            std::fputs(kNoDisplay, stderr);
            return int(TExitCode::BadInput);
        }
        const QtMessageHandler previous = qInstallMessageHandler(RefuseUnusableDisplay);
        qtApp = std::make_unique<TGuiApplication>(argc, argv);
        qInstallMessageHandler(previous);
        SetDesktopIdentity();
        // A window user can answer the keyring's unlock prompt; a command-line run never waits for it.
        TKeyring::SetAnswerTimeoutMs(TKeyring::kPromptTimeoutMs);
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnwell"));
    QCoreApplication::setApplicationName(QStringLiteral("Ferroquill"));

    const QStringList arguments = Parameters();
    const QString answer = TCmdLineUsage::Answer(arguments, QString::fromLocal8Bit(argv[0]));
    if (!answer.isNull()) {
        std::fputs(answer.toLocal8Bit().constData(), stdout);
        return 0;
    }

    TModuleInit modules;
    int exitCode = 0;
    try {
        TFerroquill& app = TFerroquill::Instance(QString::fromLocal8Bit(argv[0]), arguments);
        app.Run();
        exitCode = app.ExitCode();
    } catch (const TAbortException&) {
        // The set-up failed and was reported where it failed.
        exitCode = int(TExitCode::Internal);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        exitCode = int(TExitCode::Internal);
    }
    TFerroquill::Free();
    return exitCode;
}
