#pragma once

#include "db/LogonRules.h"

class TMysqlDBLogonOption;

// The MySQL logon form without its widgets. Tab "MySQL": edServer, edPort, edUsername,
// edPassword, chkSavePassword, chkSavePasswordInKeyring (enabled with chkSavePassword), cbbDatabase,
// chkUseUnicode; tab "SSH": chkUseSSH (enables the SSH
// fields), edSSHHost, seSSHPort (0 to 65535), edSSHUserName, edSSHPassword, chkSSHSavePassword;
// tab "TLS": cbbTLSMode (TLSModeNames), edTLSCAFile, edTLSCertFile, edTLSKeyFile.
class TMysqlLogonRules : public TLogonRules {
public:
    // The server a new form suggests: the local machine's loopback host name.
    static QString LoopbackHostName();
    static constexpr int kMinSSHPort = 0;
    static constexpr int kMaxSSHPort = 65535;

    QString Server = LoopbackHostName();
    int Port = 3306;
    QString Username;
    QString Password;
    bool SavePassword = false;
    // The saved password goes into the desktop keyring instead of the recent databases and session
    // files; a new logon has it ticked when a keyring answers.
    bool SavePasswordInKeyring = false;
    QString Database;
    bool UseUnicode = true;
    bool UseSSH = false;
    QString SSHHost;
    int SSHPort = 22;
    QString SSHUserName;
    QString SSHPassword;
    bool SSHSavePassword = false;
    QString TLSMode = DefaultTLSMode();
    QString TLSCAFile;
    QString TLSCertFile;
    QString TLSKeyFile;

    // The items of the "TLS mode" drop-down, and the one a new logon uses ("preferred").
    static QStringList TLSModeNames();
    static QString DefaultTLSMode();

    // The items of the "Database" drop-down.
    QStringList DatabaseItems;

    void InitForm() override;
    // Connects; with no database chosen it picks the first one that is not a system database.
    void DoConnect() override;
    // Checks the SSH tab when the tunnel is on, then the TLS tab.
    bool ValidateInput() override;
    void OptionToForm(TDBLogonOption& option) override;
    void FormToOption(TDBLogonOption& option) override;

    bool SSHFieldsEnabled() const { return UseSSH; }
    // Opening the "Database" drop-down: fills it from the server when it was never filled or its
    // text changed since. Returns whether it was filled; a database error is reported and ends it.
    bool DatabaseDropDown();
    // The database a connect without one chooses: the first name in list order that is not a
    // system database; none when the server has only those.
    static QString PickDatabase(const QStringList& names);

private:
    TMysqlDBLogonOption& MysqlOption(TDBLogonOption& option) const;
    void SetDefaults();

    bool FDatabaseItemsFilled = false;
    QString FDatabaseItemsText;
};
