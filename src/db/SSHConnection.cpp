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

QString KeyQuestion(const TSshServerKey& key)
{
    QString question;
    if (key.State == TSshServerKey::TState::Changed)
        question = QStringLiteral("WARNING: the key received from server %1 differs from the key stored for it. "
                                  "The server may have a new key, or someone may be intercepting the connection.\r\n")
                       .arg(key.KeyName);
    return question + QStringLiteral("The authenticity of server can not be verified.\r\n")
        + QStringLiteral("Fingerprint for the key received from server: ") + key.Fingerprint + QStringLiteral(".\r\n")
        + QStringLiteral("Key length: ") + QString::number(key.Bits) + QStringLiteral(" bits.\r\n")
        + QStringLiteral("Are you sure you want to continue connecting?");
}

// A run without a window cannot ask; a scheduled run must fail rather than wait for an answer.
QString CannotAskMessage(const TSshServerKey& key)
{
    const QString what = key.State == TSshServerKey::TState::Changed
        ? QStringLiteral("The key of SSH server %1 differs from the key stored for it (fingerprint %2).")
        : QStringLiteral("The key of SSH server %1 is not known yet (fingerprint %2).");
    return what.arg(key.KeyName, key.Fingerprint)
        + QStringLiteral(" A run without the window cannot ask whether to trust it: "
                         "log on through this SSH server once from the window and accept its key.");
}

} // namespace

TSSHConnection::TSSHConnection()
    : FClient(std::make_unique<TSshClient>())
{
    FChannel = std::make_unique<TSshChannel>(*FClient);
    FChannel->TimeoutSeconds = 15;
    FClient->TimeoutSeconds = 15;
    FClient->BeforeConnect = [this] { PrepareClient(); };
    FClient->OnServerKeyValidate = [this](const TSshServerKey& key, bool& accept) { ValidateServerKey(key, accept); };
}

TSSHConnection::~TSSHConnection()
{
    Disconnect();
    FChannel.reset();
}

void TSSHConnection::Connect()
{
    FClient->Connect();
    try {
        FindFreeLocalPort();
        FChannel->SourcePort = FLocalPort;
        FChannel->DestPort = FDestPort;
        // The database is reached under the SSH server's host name, as the SSH server resolves it.
        FChannel->DestHost = FHost;
        FChannel->Connect();
    } catch (...) {
        Disconnect();
        throw;
    }
    TLog::GlobalLogger().Debug(
        QStringLiteral("SSH tunnel 127.0.0.1:%1 -> %2:%3 through %4@%2:%5")
            .arg(QString::number(FLocalPort), FHost, QString::number(FDestPort), FUserName, QString::number(FPort)));
}

void TSSHConnection::Disconnect()
{
    FChannel->Disconnect();
    FClient->Disconnect();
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
    FChannel->Disconnect();
    FClient->Disconnect();
    const QString folder = KeyStoreFolder();
    if (!TAppFolders::Ensure(folder))
        throw TException(QStringLiteral("Cannot create \"%1\"").arg(QDir::toNativeSeparators(folder)));
    FClient->KnownHostsFile = KnownHostsFile();
    FClient->HostName = FHost;
    FClient->Port = FPort;
    FClient->User = FUserName;
    FClient->Password = FPassword;
    FClient->KeyFile = FKeyFile;
    FClient->KeyPassphrase = FKeyPassphrase;
}

void TSSHConnection::ValidateServerKey(const TSshServerKey& key, bool& accept)
{
    if (key.State == TSshServerKey::TState::Known)
        return; // the stored key matched
    const TSSHServerKeyPrompt& prompt = ServerKeyPrompt();
    if (!prompt)
        throw TException(CannotAskMessage(key));
    if (!prompt(KeyQuestion(key)))
        return;
    FClient->StoreServerKey();
    accept = true;
}

void TSSHConnection::SetServerKeyPrompt(TSSHServerKeyPrompt prompt)
{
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

void TSSHConnection::FindFreeLocalPort()
{
    // The first port and 19 more are tried.
    for (int tested = 1; TSshChannel::IsLocalPortInUse(FLocalPort); ++tested) {
        if (tested == 20)
            throw TException(QStringLiteral("Can not use SSH tunneling: bing listen port error."));
        ++FLocalPort;
    }
}

void TSSHConnection::LogTunnelNotices()
{
    for (const QString& notice : FChannel->TakeNotices())
        TLog::GlobalLogger().Error(notice);
}
