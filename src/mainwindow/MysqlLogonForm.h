#pragma once

// The MySQL logon window: tab "MySQL" with the server fields, tab "SSH" with the tunnel's.

#include "db/MysqlLogonRules.h"
#include "mainwindow/LogonFrame.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSpinBox;

class TMysqlLogonForm : public QDialog, public TMysqlLogonRules {
public:
    explicit TMysqlLogonForm(QObject* owner = nullptr);
    // Puts this window in the class registry in place of the rules without a window.
    static void Register();

protected:
    void FieldsChanged() override;
    void StatusChanged() override { FFrame.ShowStatus(); }
    void ReportInputError(const TLogonInputError& error) override { FFrame.ShowInputError(error); }
    void ReportError(const QString& message) override { FFrame.ShowError(message); }

private:
    QWidget* BuildMysqlPage();
    QWidget* BuildSSHPage();
    void ControlsToRules();
    void EnableSSHFields();

    TLogonFrame FFrame;
    QLineEdit* edServer = nullptr;
    QSpinBox* edPort = nullptr;
    QLineEdit* edUsername = nullptr;
    QLineEdit* edPassword = nullptr;
    QCheckBox* chkSavePassword = nullptr;
    TDropDownComboBox* cbbDatabase = nullptr;
    QCheckBox* chkUseUnicode = nullptr;
    QCheckBox* chkUseSSH = nullptr;
    QLineEdit* edSSHHost = nullptr;
    QSpinBox* seSSHPort = nullptr;
    QLineEdit* edSSHUserName = nullptr;
    QLineEdit* edSSHPassword = nullptr;
    QCheckBox* chkSSHSavePassword = nullptr;
};
