/*
 * Runs one logon's SSH tunnel: an SSH client plus a port-forwarding channel built on that client.
 * The constructor hooks two client callbacks, so FClient->Connect runs PrepareClient, which copies
 * the stored settings into the client, and ValidateServerKey, which decides on the server's key.
 * Connect then looks for a free local port starting from FLocalPort and opens the channel; any
 * failure after the client is up takes the whole tunnel down. The key prompt is one static
 * function object shared by every connection. The program's own known-hosts file is kept alongside
 * OpenSSH's files.
 */
#include "db/SSHConnection.h"

#include "log/Log.h"
#include "platform/AppFolders.h"
#include "platform/Exception.h"

#include <QDir>

namespace {

TSSHServerKeyPrompt& ServerKeyPrompt()
{
    static TSSHServerKeyPrompt prompt;
    return prompt;
}

// The fingerprint is the one OpenSSH shows, so the user can compare it with `ssh-keygen -lf` run
// on the server.
QString KeyQuestion(const TSshServerKey& key)
{
    QString question = QStringLiteral("The authenticity of server can not be verified.\r\n")
        + QStringLiteral("Fingerprint for the key received from server: ") + key.Fingerprint + QStringLiteral("\r\n")
        + QStringLiteral("Key type: ") + key.KeyType + QStringLiteral(", length: ") + QString::number(key.Bits)
        + QStringLiteral(" bits.\r\n");
    if (!key.Where.isEmpty())
        question += QStringLiteral("A key of another type is stored for this server (%1).\r\n").arg(key.Where);
    return question + QStringLiteral("Are you sure you want to continue connecting?");
}

// A run without a window cannot ask; a scheduled run must fail rather than wait for an answer.
QString CannotAskMessage(const TSshServerKey& key)
{
    return QStringLiteral("The key of SSH server %1 is not known yet (fingerprint %2).").arg(key.KeyName, key.Fingerprint)
        + QStringLiteral(" A run without the window cannot ask whether to trust it: "
                         "log on through this SSH server once from the window and accept its key, or add it to "
                         "~/.ssh/known_hosts.");
}

// A changed or revoked key is never offered for acceptance, in either run mode: the user must
// remove the stored key on purpose, as with OpenSSH.
QString RefusedKeyMessage(const TSshServerKey& key)
{
    if (key.State == TSshServerKey::TState::Revoked)
        return QStringLiteral("The key of SSH server %1 (fingerprint %2) is marked as revoked in %3. The connection "
                              "was refused; ask the server's administrator for its current key.")
            .arg(key.KeyName, key.Fingerprint, key.Where);
    return QStringLiteral("The key of SSH server %1 differs from the key stored for it in %2 (fingerprint of the key "
                          "received: %3). Someone may be intercepting the connection, or the server's key was "
                          "replaced. The connection was refused; if the server's key was replaced on purpose, "
                          "remove the old key with: ssh-keygen -R \"%4\" -f \"%5\"")
        .arg(key.KeyName, key.Where, key.Fingerprint, key.HostToken, key.WhereFile);
}

} // namespace

TSSHConnection::TSSHConnection()
    : FClient(std::make_unique<TSshClient>())
{
    // The channel is constructed over *FClient, so the client must exist first; the member
    // initialiser guarantees that.
    FChannel = std::make_unique<TSshChannel>(*FClient);
    FChannel->TimeoutSeconds = 15;
    FClient->TimeoutSeconds = 15;
    // The callbacks capture this; copying is deleted and no move is declared, so the object never
    // moves and the pointer stays valid for its lifetime.
    FClient->BeforeConnect = [this] { PrepareClient(); };
    FClient->OnServerKeyValidate = [this](const TSshServerKey& key, bool& accept) { ValidateServerKey(key, accept); };
}

TSSHConnection::~TSSHConnection()
{
    Disconnect();
    // Releases the channel explicitly, after Disconnect has taken down the channel and then the
    // client, and before the client member is destroyed.
    FChannel.reset();
}

void TSSHConnection::Connect()
{
    // Stays outside the try: if the client fails to connect, the exception propagates directly,
    // without the cleanup below.
    FClient->Connect();
    try {
        FindFreeLocalPort();
        FChannel->SourcePort = FLocalPort;
        FChannel->DestPort = FDestPort;
        // The database is reached under the SSH server's host name, as the SSH server resolves it.
        FChannel->DestHost = FHost;
        FChannel->Connect();
    } catch (...) {
        // Disconnect also logs whatever notices the channel collected, so the cause of a failed
        // forwarding reaches the log before the exception is rethrown.
        Disconnect();
        throw;
    }
    TLog::GlobalLogger().Debug(
        QStringLiteral("SSH tunnel 127.0.0.1:%1 -> %2:%3 through %4@%2:%5")
            .arg(QString::number(FLocalPort), FHost, QString::number(FDestPort), FUserName, QString::number(FPort)));
}

void TSSHConnection::Disconnect()
{
    // The channel runs over the client's session, so it is closed first.
    FChannel->Disconnect();
    FClient->Disconnect();
    // Takes the notices and logs them, so TakeTunnelNotices afterwards returns only later ones.
    LogTunnelNotices();
}

bool TSSHConnection::ClientConnected() const
{
    return FClient->Connected();
}

bool TSSHConnection::ChannelConnected() const
{
    return FChannel->Connected();
}

QStringList TSSHConnection::TakeTunnelNotices()
{
    return FChannel->TakeNotices();
}

void TSSHConnection::PrepareClient()
{
    // Runs on every client connect, so a second Connect first closes the earlier tunnel and the
    // new session uses the current settings.
    FChannel->Disconnect();
    FClient->Disconnect();
    const QString folder = KeyStoreFolder();
    // The folder is created before connecting because the known-hosts file set next lives in it.
    if (!TAppFolders::Ensure(folder))
        throw TException(QStringLiteral("Cannot create \"%1\"").arg(QDir::toNativeSeparators(folder)));
    FClient->KnownHostsFile = KnownHostsFile();
    FClient->TrustedKnownHostsFiles = OpenSshKnownHostsFiles();
    FClient->HostName = FHost;
    FClient->Port = FPort;
    FClient->User = FUserName;
    FClient->Password = FPassword;
    FClient->KeyFile = FKeyFile;
    FClient->KeyPassphrase = FKeyPassphrase;
}

void TSSHConnection::ValidateServerKey(const TSshServerKey& key, bool& accept)
{
    // Known means a stored key matched; Changed and Revoked are refused outright. Any other state
    // is an unknown key, which only the prompt can accept.
    if (key.State == TSshServerKey::TState::Known)
        return; // a stored key matched
    if (key.State == TSshServerKey::TState::Changed || key.State == TSshServerKey::TState::Revoked)
        throw TException(RefusedKeyMessage(key));
    const TSSHServerKeyPrompt& prompt = ServerKeyPrompt();
    if (!prompt)
        throw TException(CannotAskMessage(key));
    // A declined question leaves accept unchanged and stores nothing; no exception is thrown here.
    if (!prompt(KeyQuestion(key)))
        return;
    // The accepted key is stored through the client before accepting, so it is kept for later
    // logons.
    FClient->StoreServerKey();
    accept = true;
}

void TSSHConnection::SetServerKeyPrompt(TSSHServerKeyPrompt prompt)
{
    // Replaces the one process-wide prompt for every connection; an empty function makes
    // CanAskServerKey false and unknown keys fail with CannotAskMessage.
    ServerKeyPrompt() = std::move(prompt);
}

bool TSSHConnection::CanAskServerKey()
{
    return static_cast<bool>(ServerKeyPrompt());
}

QString TSSHConnection::KeyStoreFolder()
{
    return TAppFolders::ProductFolder();
}

QString TSSHConnection::KnownHostsFile()
{
    return KeyStoreFolder() + QStringLiteral("/ssh_known_hosts");
}

QStringList TSSHConnection::OpenSshKnownHostsFiles()
{
#ifdef Q_OS_WIN
    // Falls back to C:/ProgramData when the ProgramData variable is not set.
    const QString system = qEnvironmentVariable("ProgramData", QStringLiteral("C:/ProgramData"))
        + QStringLiteral("/ssh/ssh_known_hosts");
#else
    const QString system = QStringLiteral("/etc/ssh/ssh_known_hosts");
#endif
    // The user's file comes before the system's file.
    return {QDir::homePath() + QStringLiteral("/.ssh/known_hosts"), system};
}

void TSSHConnection::FindFreeLocalPort()
{
    // The first port and 19 more are tried.
    for (int tested = 1; TSshChannel::IsLocalPortInUse(FLocalPort); ++tested) {
        // The start port plus 19 more gives 20 tries: from 4217 the last port tried is 4236, and
        // the throw comes when that one is also in use.
        if (tested == 20)
            throw TException(QStringLiteral("Can not use SSH tunneling: bing listen port error."));
        // FLocalPort keeps the advanced value, so a later search and the logged tunnel both use
        // the port actually found.
        ++FLocalPort;
    }
}

void TSSHConnection::LogTunnelNotices()
{
    for (const QString& notice : FChannel->TakeNotices())
        TLog::GlobalLogger().Error(notice);
}
