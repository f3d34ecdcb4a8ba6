#pragma once

// Message boxes, questions, file and font choosers behind one replaceable interface, so tests
// can answer what a user would; and the guard that keeps exceptions out of Qt's slots.

#include <QFont>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

class TUserDialogs {
public:
    enum class TKind { Information, Warning, Error };

    virtual ~TUserDialogs() = default;
    virtual void ShowMessage(QWidget* parent, const QString& text, TKind kind) = 0;
    virtual bool Confirm(QWidget* parent, const QString& text) = 0;
    // Asks without waiting for the answer: answered gets it once the user gives it, while the
    // caller's work goes on (a conversion keeps converting while the question is open). Dialogs
    // that answer at once call it before returning.
    virtual void ConfirmLater(QWidget* parent, const QString& text, std::function<void(bool yes)> answered)
    {
        answered(Confirm(parent, text));
    }
    // Empty when the user cancels.
    virtual QString OpenFileName(QWidget* parent, const QString& filter, const QString& defaultExt) = 0;
    virtual QString SaveFileName(QWidget* parent, const QString& filter, const QString& defaultExt) = 0;
    // False when the user cancels.
    virtual bool InputText(QWidget* parent, const QString& caption, const QString& prompt, QString& value) = 0;
    virtual bool ChooseFont(QWidget* parent, QFont& font) = 0;
    // Says a file was written, with its path to copy and its folder to open; a plain message
    // where a kind of dialogs has nothing better.
    virtual void ShowFileCreated(QWidget* parent, const QString& text, const QString& file)
    {
        Q_UNUSED(file);
        ShowMessage(parent, text, TKind::Information);
    }

    // The window a box opens over when its own is gone or none was named: the modal window on
    // top, else the active one, so a box never hides behind a wizard.
    static QWidget* OwnerFor(QWidget* parent);

    // The dialogs in use (the Qt ones unless a test set others).
    static TUserDialogs& Current();
    // Replaces the dialogs; an empty pointer brings the Qt ones back.
    static void SetCurrent(std::unique_ptr<TUserDialogs> dialogs);
};

// The Qt dialogs themselves.
class TQtUserDialogs : public TUserDialogs {
public:
    void ShowMessage(QWidget* parent, const QString& text, TKind kind) override;
    bool Confirm(QWidget* parent, const QString& text) override;
    void ConfirmLater(QWidget* parent, const QString& text, std::function<void(bool yes)> answered) override;
    QString OpenFileName(QWidget* parent, const QString& filter, const QString& defaultExt) override;
    QString SaveFileName(QWidget* parent, const QString& filter, const QString& defaultExt) override;
    bool InputText(QWidget* parent, const QString& caption, const QString& prompt, QString& value) override;
    bool ChooseFont(QWidget* parent, QFont& font) override;
    void ShowFileCreated(QWidget* parent, const QString& text, const QString& file) override;
};

// Runs a slot's work; a failure goes to the error handler instead of unwinding through Qt.
// The default handler shows the message as an error box; the application installs its own.
using TGuiErrorHandler = std::function<void(const QString& message)>;
void SetGuiErrorHandler(TGuiErrorHandler handler);
void GuardSlot(const std::function<void()>& work);

// The hourglass for one scope, while a list is read from a database.
class TWaitCursor {
public:
    TWaitCursor();
    ~TWaitCursor();
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};
