#include "app/Ferroquill.h"
#include "app/GuiApplication.h"
#include "app/ModuleInit.h"
#include "platform/Exception.h"

#include <QCoreApplication>

#include <memory>

int main(int argc, char** argv)
{
    // Command-line mode must not need a display, so only the window mode gets a GUI application.
    std::unique_ptr<QCoreApplication> qtApp;
    if (argc > 1)
        qtApp = std::make_unique<QCoreApplication>(argc, argv);
    else
        qtApp = std::make_unique<TGuiApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tarnwell"));
    QCoreApplication::setApplicationName(QStringLiteral("Ferroquill"));

    TModuleInit modules;
    const QStringList arguments = QCoreApplication::arguments();
    try {
        TFerroquill::Instance(QString::fromLocal8Bit(argv[0]), arguments.mid(1)).Run();
    } catch (const TAbortException&) {
    } catch (const std::exception&) {
        // Reported where it was raised; the exit code stays 0 in both modes.
    }
    TFerroquill::Free();
    return 0;
}
