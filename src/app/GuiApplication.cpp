/*
 * Wraps event delivery: an abort exception is swallowed silently, and any other standard exception
 * goes to the application's handler when one exists. In both cases the event is reported as
 * unhandled.
 */
#include "app/GuiApplication.h"

#include "app/App.h"
#include "platform/Exception.h"

TGuiApplication::TGuiApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TGuiApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const TAbortException&) {
    } catch (const std::exception& e) {
        if (TApp::Exists())
            TApp::Instance().HandleException(QString::fromUtf8(e.what()));
    }
    return false;
}
