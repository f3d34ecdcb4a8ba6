#pragma once

// The MySQL logon window: tab "MySQL" with the server fields, tab "SSH" with the tunnel's, tab
// "TLS" with the encryption's.

#include "db/MysqlLogonRules.h"
#include "mainwindow/LogonFrame.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class TFileNameEdit;

class TMysqlLogonForm : public TLogonWindow<TMysqlLogonRules> {
public:
    explicit TMysqlLogonForm(QObject* owner = nullptr);
    // Puts this window in the kind registry in place of the rules without a window.
    static void Register();

protected:
    void FieldsChanged() override;
    void ControlsToRules() override;

private:
    QWidget* BuildMysqlPage();
    QWidget* BuildSSHPage();
    QWidget* BuildTLSPage();
    void EnableSSHFields();
    void EnableTLSFields();

    QLineEdit* edServer = nullptr;
    QSpinBox* edPort = nullptr;
    QLineEdit* edUsername = nullptr;
    QLineEdit* edPassword = nullptr;
    QCheckBox* chkSavePassword = nullptr;
    QCheckBox* chkSavePasswordInKeyring = nullptr;
    TDropDownComboBox* cbbDatabase = nullptr;
    QCheckBox* chkUseUnicode = nullptr;
    QCheckBox* chkUseSSH = nullptr;
    QLineEdit* edSSHHost = nullptr;
    QSpinBox* seSSHPort = nullptr;
    QLineEdit* edSSHUserName = nullptr;
    QLineEdit* edSSHPassword = nullptr;
    QCheckBox* chkSSHSavePassword = nullptr;
    QComboBox* cbbTLSMode = nullptr;
    TFileNameEdit* edTLSCAFile = nullptr;
    TFileNameEdit* edTLSCertFile = nullptr;
    TFileNameEdit* edTLSKeyFile = nullptr;
};
