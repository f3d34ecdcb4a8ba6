#pragma once

// What the logon windows of every kind share around their fields: the "Recent Databases" box
// above them, the connect button, the help button and the status label below, and how the rules'
// reports (status, input errors, errors) appear in the window.

#include "db/LogonRules.h"

#include <QComboBox>
#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QLineEdit;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

// A drop-down that lets its owner fill the list just before it opens.
class TDropDownComboBox : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> BeforePopup;
    void showPopup() override;
};

class TLogonFrame {
public:
    // controlsToRules copies the window's controls into the rules' fields before an operation.
    TLogonFrame(QDialog& dialog, TLogonRules& rules, std::function<void()> controlsToRules);

    // Lays out the recent box, the body (the fields or their tabs) and the connect row.
    void Build(QWidget* body, QTabWidget* tabs = nullptr);
    // Shows the rules' recent databases and their selection.
    void ShowRecent();
    // Shows the status text and colour, the connect button and the caption of the rules' mode.
    void ShowStatus();
    void ShowInputError(const TLogonInputError& error);
    void ShowError(const QString& message);

    QComboBox* Recent = nullptr;
    QPushButton* Connect = nullptr;
    QPushButton* Help = nullptr;
    QLabel* Status = nullptr;

private:
    void ConnectClicked();

    QDialog& FDialog;
    TLogonRules& FRules;
    QTabWidget* FTabs = nullptr;
    std::function<void()> FControlsToRules;
    bool FShowingRecent = false;
};

// The controls of the logon windows, named as the rules name them in their input errors.
template <class T> T* NamedControl(QWidget* parent, const char* name)
{
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
QLineEdit* PasswordEdit(QWidget* parent, const char* name);
QCheckBox* NamedCheckBox(QWidget* parent, const char* name, const QString& text);

// A kind's logon window: a dialog over the kind's rules, showing their reports in its frame.
template <class TRules> class TLogonWindow : public QDialog, public TRules {
public:
    explicit TLogonWindow(QObject* owner)
        : QDialog(qobject_cast<QWidget*>(owner))
        , FFrame(*this, *this, [this] { ControlsToRules(); })
    {
    }

protected:
    // Copies the controls into the rules' fields.
    virtual void ControlsToRules() = 0;
    void StatusChanged() override { FFrame.ShowStatus(); }
    void ReportInputError(const TLogonInputError& error) override { FFrame.ShowInputError(error); }
    void ReportError(const QString& message) override { FFrame.ShowError(message); }

    TLogonFrame FFrame;
};
