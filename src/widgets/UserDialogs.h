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
    // Empty when the user cancels.
    virtual QString OpenFileName(QWidget* parent, const QString& filter, const QString& defaultExt) = 0;
    virtual QString SaveFileName(QWidget* parent, const QString& filter, const QString& defaultExt) = 0;
    // False when the user cancels.
    virtual bool InputText(QWidget* parent, const QString& caption, const QString& prompt, QString& value) = 0;
    virtual bool ChooseFont(QWidget* parent, QFont& font) = 0;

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
    QString OpenFileName(QWidget* parent, const QString& filter, const QString& defaultExt) override;
    QString SaveFileName(QWidget* parent, const QString& filter, const QString& defaultExt) override;
    bool InputText(QWidget* parent, const QString& caption, const QString& prompt, QString& value) override;
    bool ChooseFont(QWidget* parent, QFont& font) override;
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
