#pragma once

#include <QApplication>

// The GUI application object. Exceptions that escape an event handler reach the application
// object's handler here instead of ending the process; the message loop goes on.
class TGuiApplication : public QApplication {
    Q_OBJECT
public:
    TGuiApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
