#pragma once

#include "db/LogonOption.h"

#include <memory>

class TDBConnection;
class TSSHConnection;

// The SSH server and account of a tunnelled logon.
class TSSHConnectionOption : public TObject {
public:
    QString Host;
    int Port = 22;
    QString UserName;
    bool SavePassword = false;
    QString Password;
    bool PasswordEncrypted = false;
    // From the command line only: a private key file and the passphrase that opens it.
    QString KeyFile;
    QString KeyPassphrase;
};

// The logon settings of a database kind: what every kind shares (Unicode, the SSH tunnel) and
// how the settings reach a connection. Each kind adds its own fields.
class TDBLogonOption : public TLogonOption {
public:
    // A boolean as text ("True"/"False"), handed to the connection as it is.
    QString UseUnicode;
    bool UseSSH = false;

    TDBLogonOption();
    ~TDBLogonOption() override;
    TDBLogonOption(const TDBLogonOption&) = delete;
    TDBLogonOption& operator=(const TDBLogonOption&) = delete;

    TSSHConnectionOption& SSHOption() const { return *FSSHOption; }

    // "Software\Tarnwell\" + GetDBType + "List".
    QString GetRegistryPath() const override;
    void LoadFromRegistry(const QString& entryName) override;
    void SaveToRegistry(const QString& entryName) override;
    void LoadFromIni(const QString& fileName, const QString& section) override;
    void SaveToIni(const QString& fileName, const QString& section) override;
    QString GetKindName() const override;
    QString GetDescription() const override;

    virtual void ReadFromConnection(const TDBConnection& connection) = 0;
    virtual void WriteToConnection(TDBConnection& connection) = 0;
    virtual QString GetDBType() const = 0;
    // Reads the tunnel's settings back, then the connection's.
    virtual void ReadFromConnections(const TDBConnection& connection, const TSSHConnection& ssh);
    // Hands the SSH settings to the tunnel, then the rest to the connection.
    virtual void WriteToConnections(TDBConnection& connection, TSSHConnection& ssh);
    virtual void PrepareConnection(TDBConnection& connection);
    // Runs after a logon from a session file or the command line.
    virtual void AfterConnect(TDBConnection& connection);
    virtual QString GetDisplayName(const TDBConnection& connection) const;

private:
    std::unique_ptr<TSSHConnectionOption> FSSHOption;
};
