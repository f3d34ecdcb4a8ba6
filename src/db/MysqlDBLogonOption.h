#pragma once

#include "db/CmdLineKey.h"
#include "db/DBLogonOption.h"

#include <span>

// The logon settings of a MySQL server.
class TMysqlDBLogonOption : public TDBLogonOption {
public:
    QString Username;
    QString Server;
    QString Database;
    QString Port; // decimal text; 3306 is used when it is not a number
    // TLS to the server (mysql/MysqlTls.h): the mode's name (empty: "preferred"), the CA file and
    // the client certificate and key (empty: none).
    QString TLSMode;
    QString TLSCAFile;
    QString TLSCertFile;
    QString TLSKeyFile;
    // Command-line only: the file that holds the password, and the SSH tunnel's settings.
    QString PasswordFile;
    QString SSHHost;
    QString SSHPort;
    QString SSHUserName;
    QString SSHPassword;
    QString SSHKeyFile;

    // The environment variables that may hold the passwords (kept out of the process list), and
    // the passphrase of the SSH key file.
    static constexpr const char* kPasswordVariable = "FERROQUILL_MYSQL_PASSWORD";
    static constexpr const char* kSSHPasswordVariable = "FERROQUILL_SSH_PASSWORD";
    static constexpr const char* kSSHPassphraseVariable = "FERROQUILL_SSH_PASSPHRASE";

    // The packet limit asked of the server after a logon from a session file or the command line.
    static constexpr int kMaxAllowedPacket = 500 * 1024 * 1024;

    bool Validate() override;
    void LoadFromRegistry(const QString& entryName) override;
    void SaveToRegistry(const QString& entryName) override;
    void LoadFromIni(const QString& fileName, const QString& section) override;
    void SaveToIni(const QString& fileName, const QString& section) override;
    void LoadFromCmdParams(const QStringList& params) override;
    void OverrideFromCmdParams(const QStringList& params) override;
    QString GetBatchParams() const override;
    // "mysql://user@server:port/database", followed by " via ssh://user@host:port" through a tunnel.
    QString KeyringAccount() const override;
    QString UnattendedPasswordWays() const override;
    void ReadFromConnection(const TDBConnection& connection) override;
    void WriteToConnection(TDBConnection& connection) override;
    QString GetDBType() const override;
    void ReadFromConnections(const TDBConnection& connection, const TSSHConnection& ssh) override;
    // Raises the server's max_allowed_packet when it is lower (when permitted), then reconnects.
    void AfterConnect(TDBConnection& connection) override;
    QString GetDisplayName(const TDBConnection& connection) const override;

    // The command-line keys of a MySQL logon, in the order GetBatchParams writes them.
    static std::span<const TLogonCmdLineKey<TMysqlDBLogonOption>> CmdLineKeys();

    // The port WriteToConnection uses: the number in Port, else 3306.
    int PortNumber() const;

private:
    static qint64 ReadMaxAllowedPacket(TDBConnection& connection);
};
