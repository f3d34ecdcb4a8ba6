#pragma once

// The MySQL logon window: tab "MySQL" with the server fields, tab "SSH" with the tunnel's.

#include "db/MysqlLogonRules.h"
#include "mainwindow/LogonFrame.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

class TMysqlLogonForm : public TLogonWindow<TMysqlLogonRules> {
public:
    explicit TMysqlLogonForm(QObject* owner = nullptr);
    // Puts this window in the class registry in place of the rules without a window.
    static void Register();

protected:
    void FieldsChanged() override;
    void ControlsToRules() override;

private:
    QWidget* BuildMysqlPage();
    QWidget* BuildSSHPage();
    void EnableSSHFields();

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
