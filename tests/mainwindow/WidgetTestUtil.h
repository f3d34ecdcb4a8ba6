#pragma once

// What the widget tests share: dialogs that answer as a user and record what they were shown,
// and a way to act on a modal window once it is open.

#include "common/TestEnv.h"
#include "widgets/UserDialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

class TRecordingDialogs : public TUserDialogs {
public:
    static inline QStringList Messages;
    static inline QString NextFileName;

    void ShowMessage(QWidget*, const QString& text, TKind) override { Messages << text; }
    bool Confirm(QWidget*, const QString& text) override
    {
        Messages << text;
        return true;
    }
    QString OpenFileName(QWidget*, const QString&, const QString&) override { return NextFileName; }
    QString SaveFileName(QWidget*, const QString&, const QString&) override { return NextFileName; }
    bool InputText(QWidget*, const QString&, const QString&, QString&) override { return false; }
    bool ChooseFont(QWidget*, QFont&) override { return false; }

    static void Install()
    {
        Messages.clear();
        NextFileName.clear();
        TUserDialogs::SetCurrent(std::make_unique<TRecordingDialogs>());
        SetGuiErrorHandler([](const QString& message) { Messages << message; });
    }
};

// Runs action on the next modal window named objectName once it is shown.
inline void WhenModal(const QString& objectName, std::function<void(QWidget*)> action)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, objectName, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal->objectName() != objectName)
            return;
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

// Pumps events until done() holds or ten seconds have passed; returns done().
inline bool WaitUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10000) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// The command-line logon keys of the test server ("mysql_server=...", ...).
inline QStringList MysqlLogonParams(const TMysqlTestServer& server)
{
    return {QStringLiteral("mysql_server=") + server.Host, QStringLiteral("mysql_port=") + QString::number(server.Port),
        QStringLiteral("mysql_username=") + server.User, QStringLiteral("mysql_password=") + server.Password,
        QStringLiteral("mysql_database=") + server.Database};
}

// The control of a window named as the window names it.
template <class T> T* FindControl(QWidget& window, const char* name)
{
    return window.findChild<T*>(QString::fromLatin1(name));
}
