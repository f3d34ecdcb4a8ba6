#pragma once

#include "ssh/SshTunnel.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Shows the question about an unverified server key and returns true for OK. The window installs
// one when it starts; without one (command-line runs) such a key is refused, since nobody could answer.
using TSSHServerKeyPrompt = std::function<bool(const QString& question)>;

// The SSH tunnel of one logon: an SSH client, a port-forwarding channel from 127.0.0.1:LocalPort
// to the database port as the SSH server sees its own host, and the file that keeps server keys.
class TSSHConnection {
public:
    TSSHConnection();
    ~TSSHConnection();
    TSSHConnection(const TSSHConnection&) = delete;
    TSSHConnection& operator=(const TSSHConnection&) = delete;

    const QString& Host() const { return FHost; }
    void SetHost(const QString& host) { FHost = host; }
    int Port() const { return FPort; }
    void SetPort(int port) { FPort = port; }
    const QString& UserName() const { return FUserName; }
    void SetUserName(const QString& userName) { FUserName = userName; }
    const QString& Password() const { return FPassword; }
    void SetPassword(const QString& password) { FPassword = password; }
    // A private key file to authenticate with instead of the password, and its passphrase.
    const QString& KeyFile() const { return FKeyFile; }
    void SetKeyFile(const QString& keyFile) { FKeyFile = keyFile; }
    void SetKeyPassphrase(const QString& passphrase) { FKeyPassphrase = passphrase; }
    // The kind a session's logon form offers; the command line also offers a key file and the agent.
    static QString AuthenticationKind() { return QStringLiteral("Password"); }
    // The local end of the tunnel. It keeps the last port used, so a later search starts there.
    int LocalPort() const { return FLocalPort; }
    void SetLocalPort(int port) { FLocalPort = port; }
    // The database port at the far end.
    int DestPort() const { return FDestPort; }
    void SetDestPort(int port) { FDestPort = port; }

    // Connects the client, finds a free local port and starts forwarding. Throws TException;
    // after a failure nothing of the tunnel stays up.
    void Connect();
    // Channel first, then client. Failures the forwarding met are logged.
    void Disconnect();
    bool ClientConnected() const;
    bool ChannelConnected() const;
    // Failures the forwarding met since the last call (a refused database port, a lost session).
    QStringList TakeTunnelNotices();

    // The client's BeforeConnect: takes down an earlier tunnel and hands the settings over.
    void PrepareClient();
    // The client's server-key check.
    void ValidateServerKey(const TSshServerKey& key, bool& accept);

    static void SetServerKeyPrompt(TSSHServerKeyPrompt prompt);
    static bool CanAskServerKey();
    // The application-data folder that holds the server keys, and the keys' file there.
    static QString KeyStoreFolder();
    static QString KnownHostsFile();
    // The known-hosts files of OpenSSH, the user's and the system's: consulted before the
    // program's own, never written.
    static QStringList OpenSshKnownHostsFiles();

private:
    void FindFreeLocalPort();
    void LogTunnelNotices();

    std::unique_ptr<TSshClient> FClient;
    std::unique_ptr<TSshChannel> FChannel;
    QString FHost;
    int FPort = 0;
    QString FUserName;
    QString FPassword;
    QString FKeyFile;
    QString FKeyPassphrase;
    int FLocalPort = 4217;
    int FDestPort = 0;
};
