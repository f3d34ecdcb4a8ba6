#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class TFileLogAppender;

// The root of the application object. Exactly one exists per process; it chooses between the
// command-line mode (any parameter at all) and the window mode.
class TApp {
public:
    // arguments: the process parameters without the program; program: the executable's path.
    TApp(QString program, QStringList arguments);
    virtual ~TApp();
    TApp(const TApp&) = delete;
    TApp& operator=(const TApp&) = delete;

    virtual bool IsCommandLineMode() const;
    // The singleton; raises "The application has not started yet." when none exists.
    static TApp& Instance();
    static bool Exists();
    // The singleton as the class T; raises as Instance does when none exists, and an error when it
    // is of another class (className goes to the debug trace only).
    template <class T>
    static T& TypedInstance(const QString& className);
    virtual void Run();
    virtual bool RunCommandLine();
    virtual void RunWindow() = 0;
    virtual void GetSystemInfo(QString& text) const;

    static bool IsWindowMode();
    // The application-wide handler of exceptions nothing else caught.
    void HandleException(const QString& message);

    // The process exit code a run settles on (0 unless the command-line run says otherwise).
    int ExitCode() const { return FExitCode; }
    void SetExitCode(int code) { FExitCode = code; }

    const QString& AppName() const { return FAppName; }
    const QStringList& Arguments() const { return FArguments; }
    bool WindowMode() const { return FWindowMode; }

    // The file name without folder, with the first ".exe" removed (case-sensitive).
    static QString AppNameFromProgram(const QString& program);

protected:
    void SetupLog();
    void TearDownLog();

private:
    static void RaiseTypeError(const QString& className, bool exists);

    QString FAppName;
    QStringList FArguments;
    bool FWindowMode = false;
    int FExitCode = 0;
    std::unique_ptr<TFileLogAppender> FLogFileAppender;
};

template <class T>
T& TApp::TypedInstance(const QString& className)
{
    T* app = Exists() ? dynamic_cast<T*>(&Instance()) : nullptr;
    if (!app)
        RaiseTypeError(className, Exists());
    return *app;
}
