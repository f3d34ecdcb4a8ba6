#include "ssh/SshTunnel.h"

#include "platform/Exception.h"
#include "platform/SystemError.h"
#include "platform/TcpKeepAlive.h"
#include "ssh/LocalSocket.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <list>
#include <vector>

namespace {

QString SshError(ssh_session session)
{
    return QString::fromUtf8(ssh_get_error(session));
}

// Sets an option of a session not yet connected; a refused option would connect somewhere or
// somehow else than asked, so it ends the connect.
void SetOption(ssh_session session, ssh_options_e option, const char* name, const void* value)
{
    if (ssh_options_set(session, option, value) == SSH_OK)
        return;
    const QString reason = SshError(session);
    throw TException(QStringLiteral("Could not set the SSH option %1%2. Check the SSH settings of the connection "
                                    "and that the installed libssh is current")
                         .arg(QLatin1String(name), reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason)));
}

// Reads the SSH wire format of a public key blob (RFC 4253 section 6.6).
class TBlobReader {
public:
    explicit TBlobReader(QByteArray blob)
        : FBlob(std::move(blob))
    {
    }
    QByteArray Next()
    {
        if (FPos + 4 > FBlob.size())
            return QByteArray();
        const auto* p = reinterpret_cast<const uchar*>(FBlob.constData() + FPos);
        const qsizetype length = qsizetype(quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]);
        FPos += 4;
        if (length > FBlob.size() - FPos)
            return QByteArray();
        const QByteArray field = FBlob.mid(FPos, length);
        FPos += length;
        return field;
    }

private:
    QByteArray FBlob;
    qsizetype FPos = 0;
};

int BitLength(const QByteArray& mpint)
{
    qsizetype first = 0;
    while (first < mpint.size() && mpint.at(first) == '\0')
        ++first;
    if (first == mpint.size())
        return 0;
    return int(mpint.size() - first - 1) * 8 + int(std::bit_width(uchar(mpint.at(first))));
}

int KeyBits(const QByteArray& blob)
{
    TBlobReader reader(blob);
    const QByteArray type = reader.Next();
    if (type == "ssh-rsa" || type == "ssh-dss") {
        // RSA: exponent, modulus; DSA: p first.
        const QByteArray first = reader.Next();
        return type == "ssh-rsa" ? BitLength(reader.Next()) : BitLength(first);
    }
    if (type.contains("ed25519"))
        return 256;
    if (type.contains("ed448"))
        return 456;
    for (int bits : {256, 384, 521}) {
        if (type.contains("nistp" + QByteArray::number(bits)))
            return bits;
    }
    return 0;
}

// The host as known-hosts lines name it, as OpenSSH writes it: lower case, "[host]:port" off port 22.
QString KnownHostsToken(const QString& host, int port)
{
    const QString name = host.toLower();
    return port == 0 || port == 22 ? name : QStringLiteral("[%1]:%2").arg(name).arg(port);
}

// What the known-hosts files say of the received key: the first line of each finding.
struct TKnownHostsFindings {
    struct TPlace {
        QString File;
        int Line = 0;
        bool Found() const { return Line > 0; }
        QString Text() const { return QStringLiteral("%1:%2").arg(QDir::toNativeSeparators(File)).arg(Line); }
    };
    TPlace Revoked; // "@revoked" for this key
    TPlace Known; // this key for the host
    TPlace Changed; // another key of the same type for the host
    TPlace OtherType; // a key of another type for the host

    static void Note(TPlace& place, const QString& file, int line)
    {
        if (!place.Found())
            place = TPlace {file, line};
    }
};

// Reads one known-hosts file (OpenSSH format: plain or hashed host names, patterns, markers). A
// missing file says nothing; a line libssh cannot read (a key type it lacks) is passed over, as
// OpenSSH passes over what it does not know.
void ScanKnownHosts(const QString& fileName, const QByteArray& hostToken, ssh_key received, TKnownHostsFindings& findings)
{
    QFile file(fileName);
    if (fileName.isEmpty() || !file.open(QIODevice::ReadOnly))
        return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype index = 0; index < lines.size(); ++index) {
        QByteArray line = lines.at(index).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        bool revokedLine = false;
        if (line.startsWith('@')) {
            const qsizetype blank = line.indexOf(' ');
            const QByteArray marker = line.left(blank);
            if (marker != "@revoked" || blank < 0)
                continue; // certificate authorities are not used for host keys here
            revokedLine = true;
            line = line.mid(blank + 1).trimmed();
        }
        ssh_knownhosts_entry* parsed = nullptr;
        const int rc = ssh_known_hosts_parse_line(hostToken.constData(), line.constData(), &parsed);
        const TSshKnownHostsEntry entry(parsed);
        if (rc != SSH_OK || entry == nullptr || entry->publickey == nullptr)
            continue; // another host's line, or one that cannot be read
        const int lineNumber = int(index) + 1;
        const bool same = ssh_key_cmp(received, entry->publickey, SSH_KEY_CMP_PUBLIC) == 0;
        if (revokedLine) {
            if (same)
                TKnownHostsFindings::Note(findings.Revoked, fileName, lineNumber);
        } else if (same) {
            TKnownHostsFindings::Note(findings.Known, fileName, lineNumber);
        } else if (ssh_key_type(received) == ssh_key_type(entry->publickey)) {
            TKnownHostsFindings::Note(findings.Changed, fileName, lineNumber);
        } else {
            TKnownHostsFindings::Note(findings.OtherType, fileName, lineNumber);
        }
    }
}

// Data waiting to go one way through a forwarded connection.
class TBuffer {
public:
    qsizetype Size() const { return FData.size() - FPos; }
    const char* Data() const { return FData.constData() + FPos; }
    void Append(const char* data, qsizetype length) { FData.append(data, length); }
    // Room for up to length bytes at the end, to be filled in place and kept by Grow.
    char* Tail(qsizetype length)
    {
        FFilled = FData.size();
        FData.resize(FFilled + length);
        return FData.data() + FFilled;
    }
    // Keeps length bytes of the room Tail gave; the rest of it goes.
    void Grow(qsizetype length) { FData.resize(FFilled + length); }
    void Consume(qsizetype length)
    {
        FPos += length;
        if (FPos == FData.size()) {
            FData.resize(0); // keeps its room for the next data
            FPos = 0;
        } else if (FPos > FData.size() / 2) {
            FData.remove(0, FPos);
            FPos = 0;
        }
    }
    void Clear()
    {
        FData.clear();
        FPos = 0;
    }

private:
    QByteArray FData;
    qsizetype FPos = 0;
    qsizetype FFilled = 0;
};

// How much one direction of one connection may hold before reading from its source pauses;
// the SSH window and TCP then hold the sender back.
constexpr qsizetype BufferLimit = 512 * 1024;
constexpr qsizetype ChunkSize = 32 * 1024;
constexpr const char* kCipherPreference = "aes128-gcm@openssh.com,aes256-gcm@openssh.com,chacha20-poly1305@openssh.com,"
                                          "aes256-ctr,aes192-ctr,aes128-ctr";
// How long a stopping tunnel waits for the far ends of connections that just ended.
constexpr auto DrainTimeout = std::chrono::seconds(1);

} // namespace

// ---------------------------------------------------------------------------------------------
// TSshClient

TSshClient::TSshClient() = default;

TSshClient::~TSshClient()
{
    Disconnect();
}

void TSshClient::Connect()
{
    if (BeforeConnect)
        BeforeConnect();
    Disconnect();
    FSession.reset(ssh_new());
    if (FSession == nullptr)
        throw TException(QStringLiteral("Cannot create an SSH session."));
    ssh_session session = FSession.get();
    try {
        const QByteArray host = HostName.toUtf8();
        const QByteArray user = User.toUtf8();
        const QByteArray knownHosts = QFile::encodeName(KnownHostsFile);
        const unsigned int port = unsigned(Port);
        const long timeout = TimeoutSeconds;
        const bool processConfig = false; // ~/.ssh/config must not redirect the program's connection
        SetOption(session, SSH_OPTIONS_PROCESS_CONFIG, "SSH_OPTIONS_PROCESS_CONFIG", &processConfig);
        // Without a host, or with port 0, libssh keeps its defaults (no host, port 22): the
        // connect then reports what is missing.
        if (!host.isEmpty())
            SetOption(session, SSH_OPTIONS_HOST, "SSH_OPTIONS_HOST", host.constData());
        if (Port > 0)
            SetOption(session, SSH_OPTIONS_PORT, "SSH_OPTIONS_PORT", &port);
        if (!user.isEmpty())
            SetOption(session, SSH_OPTIONS_USER, "SSH_OPTIONS_USER", user.constData());
        if (timeout >= 0)
            SetOption(session, SSH_OPTIONS_TIMEOUT, "SSH_OPTIONS_TIMEOUT", &timeout);
        // libssh offers first the key types these files hold for the host; the check itself reads
        // every file (ReceivedKey).
        const QByteArray userKnownHosts = TrustedKnownHostsFiles.isEmpty()
            ? knownHosts
            : QFile::encodeName(TrustedKnownHostsFiles.constFirst());
        SetOption(session, SSH_OPTIONS_KNOWNHOSTS, "SSH_OPTIONS_KNOWNHOSTS", userKnownHosts.constData());
        // The ciphers libssh offers by default, AES-GCM first: with the processor's AES
        // instructions it costs both ends a fraction of ChaCha20-Poly1305, whose per-packet set-up
        // took most of the tunnel's own CPU. A server without AES-GCM still agrees on the others.
        SetOption(session, SSH_OPTIONS_CIPHERS_C_S, "SSH_OPTIONS_CIPHERS_C_S", kCipherPreference);
        SetOption(session, SSH_OPTIONS_CIPHERS_S_C, "SSH_OPTIONS_CIPHERS_S_C", kCipherPreference);
        SetOption(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "SSH_OPTIONS_GLOBAL_KNOWNHOSTS", knownHosts.constData());
        if (ssh_connect(session) != SSH_OK)
            throw TException(QStringLiteral("Cannot connect to SSH server %1:%2: %3")
                                 .arg(HostName, QString::number(Port == 0 ? 22 : Port), SshError(session)));
        // The forwarding thread waits on this socket; only probes reveal a server that vanished silently.
        EnableTcpKeepAlive(ssh_get_fd(session));
        const TSshServerKey key = ReceivedKey();
        bool accept = key.State == TSshServerKey::TState::Known;
        if (OnServerKeyValidate)
            OnServerKeyValidate(key, accept);
        if (!accept)
            throw TException(QStringLiteral("The key of SSH server %1 was not accepted.").arg(key.KeyName));
        Authenticate();
    } catch (...) {
        Disconnect();
        throw;
    }
}

void TSshClient::Disconnect()
{
    // The forwarding channels go before the session.
    if (FChannel != nullptr)
        FChannel->Disconnect();
    FSession.reset();
}

bool TSshClient::Connected() const
{
    if (FSession == nullptr)
        return false;
    if (FChannel != nullptr && FChannel->FThread.joinable())
        return FChannel->FAlive;
    return ssh_is_connected(FSession.get()) != 0;
}

TSshServerKey TSshClient::ReceivedKey()
{
    ssh_key received = nullptr;
    const int rc = ssh_get_server_publickey(FSession.get(), &received);
    const TSshKey key(received);
    if (rc != SSH_OK)
        throw TException(
            QStringLiteral("Cannot read the key of SSH server %1: %2").arg(HostName, SshError(FSession.get())));
    TSshServerKey result;
    result.KeyName = HostName;
    result.HostToken = KnownHostsToken(HostName, Port);
    result.KeyType = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key.get())));
    unsigned char* hashBytes = nullptr;
    size_t hashLength = 0;
    if (ssh_get_publickey_hash(key.get(), SSH_PUBLICKEY_HASH_SHA256, &hashBytes, &hashLength) == 0) {
        const TSshHash hash(hashBytes);
        // The form OpenSSH prints (ssh-keygen -l, the ssh prompt): unpadded base64 of SHA-256.
        result.Fingerprint = QStringLiteral("SHA256:")
            + QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(hash.get()), qsizetype(hashLength))
                                      .toBase64(QByteArray::OmitTrailingEquals));
    }
    char* base64Text = nullptr;
    if (ssh_pki_export_pubkey_base64(key.get(), &base64Text) == SSH_OK) {
        const TSshText base64(base64Text);
        result.Bits = KeyBits(QByteArray::fromBase64(QByteArray(base64.get())));
    }
    // The files the user trusts in OpenSSH come first, then the program's own.
    TKnownHostsFindings findings;
    const QByteArray token = result.HostToken.toUtf8();
    for (const QString& file : TrustedKnownHostsFiles + QStringList {KnownHostsFile})
        ScanKnownHosts(file, token, key.get(), findings);
    using TState = TSshServerKey::TState;
    const std::pair<const TKnownHostsFindings::TPlace*, TState> decisions[] = {
        {&findings.Revoked, TState::Revoked},
        {&findings.Known, TState::Known},
        {&findings.Changed, TState::Changed},
        {&findings.OtherType, TState::Unknown},
    };
    for (const auto& [place, state] : decisions) {
        if (place->Found()) {
            result.State = state;
            result.Where = place->Text();
            result.WhereFile = QDir::toNativeSeparators(place->File);
            break;
        }
    }
    return result;
}

void TSshClient::StoreServerKey()
{
    if (FSession == nullptr)
        throw TException(QStringLiteral("The SSH client is not connected."));
    char* exportedText = nullptr;
    const int rc = ssh_session_export_known_hosts_entry(FSession.get(), &exportedText);
    const TSshText exported(exportedText);
    if (rc != SSH_OK)
        throw TException(
            QStringLiteral("Cannot store the key of SSH server %1: %2").arg(HostName, SshError(FSession.get())));
    const QByteArray entry = QByteArray(exported.get()).trimmed();
    const QByteArray hostField = entry.left(entry.indexOf(' '));

    // Keep every other host's lines; the host's own older keys go.
    QByteArray content;
    QFile existing(KnownHostsFile);
    if (existing.open(QIODevice::ReadOnly)) {
        for (const QByteArray& raw : existing.readAll().split('\n')) {
            const QByteArray line = raw.trimmed();
            if (line.isEmpty())
                continue;
            const QByteArray hosts = line.left(line.indexOf(' '));
            if (hosts.split(',').contains(hostField))
                continue;
            content += line + '\n';
        }
        existing.close();
    }
    content += entry + '\n';
    QSaveFile file(KnownHostsFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        throw TException(QStringLiteral("Cannot write \"%1\"").arg(QDir::toNativeSeparators(KnownHostsFile)));
}

void TSshClient::Authenticate()
{
    int rc = SSH_AUTH_DENIED;
    QString method;
    if (!KeyFile.isEmpty()) {
        method = QStringLiteral("with the key file \"%1\"").arg(QDir::toNativeSeparators(KeyFile));
        ssh_key key = nullptr;
        const QByteArray passphrase = KeyPassphrase.toUtf8();
        if (ssh_pki_import_privkey_file(QFile::encodeName(KeyFile).constData(),
                passphrase.isEmpty() ? nullptr : passphrase.constData(), nullptr, nullptr, &key)
            != SSH_OK) {
            throw TException(QStringLiteral("Cannot read the SSH key file \"%1\": it is missing, unreadable, not a "
                                            "private key, or its passphrase (FERROQUILL_SSH_PASSPHRASE) is wrong")
                                 .arg(QDir::toNativeSeparators(KeyFile)));
        }
        rc = ssh_userauth_publickey(FSession.get(), nullptr, key);
        ssh_key_free(key);
    } else if (!Password.isEmpty()) {
        method = QStringLiteral("with the password");
        rc = ssh_userauth_password(FSession.get(), nullptr, Password.toUtf8().constData());
    } else {
        method = QStringLiteral("through the SSH agent (no password or key file was given)");
        rc = ssh_userauth_agent(FSession.get(), nullptr);
    }
    if (rc != SSH_AUTH_SUCCESS)
        throw TException(QStringLiteral("SSH authentication of user %1 at %2 %3 failed: %4")
                             .arg(User, HostName, method, SshError(FSession.get())));
}

// ---------------------------------------------------------------------------------------------
// The forwarding loop. It runs on the channel's thread and is the only user of the session
// while it runs.

class TSshChannel::TForwarder {
public:
    explicit TForwarder(TSshChannel& owner)
        : FOwner(owner)
        , FSession(owner.FClient.FSession.get())
        , FDestHost(owner.DestHost.toUtf8())
        , FDestPort(owner.DestPort)
        , FOpenTimeout(std::chrono::seconds(std::max(1, owner.TimeoutSeconds)))
    {
    }
    void Run();

private:
    // One accepted local connection and its channel; both close when it goes.
    struct TForward {
        TForward() = default;
        TForward(const TForward&) = delete;
        TForward& operator=(const TForward&) = delete;
        ~TForward()
        {
            // libssh may keep the channel until the server confirms the close; it must not call
            // back into a connection that no longer exists.
            if (Channel && CallbacksSet)
                ssh_remove_channel_callbacks(Channel.get(), &Callbacks);
        }

        TUniqueFd Fd;
        int PeerPort = 0;
        TSshChannelHandle Channel;
        ssh_channel_callbacks_struct Callbacks {};
        bool CallbacksSet = false;
        std::chrono::steady_clock::time_point Accepted;
        // What the last wait saw on the local socket: an error, the client closed.
        bool SocketFailed = false;
        bool SocketHungUp = false;
        // Data waits on the local socket: set by the wait, cleared once a read finds none. Reads
        // are tried only then (the client sends little while a result streams to it).
        bool SocketReadable = false;
        bool Open = false;
        // Set by libssh when something arrived for this channel (data, EOF, close, window).
        bool Dirty = true;
        bool LocalEof = false;
        bool RemoteEof = false;
        bool EofSent = false;
        bool LocalShut = false;
        bool Done = false;
        TBuffer ToLocal;
        TBuffer ToRemote;
    };

    static int OnData(ssh_session, ssh_channel, void*, uint32_t, int, void* forward)
    {
        static_cast<TForward*>(forward)->Dirty = true;
        return 0; // left in the channel's buffer until the local side can take it
    }
    static void OnEvent(ssh_session, ssh_channel, void* forward) { static_cast<TForward*>(forward)->Dirty = true; }
    static int OnWindow(ssh_session, ssh_channel, uint32_t, void* forward)
    {
        static_cast<TForward*>(forward)->Dirty = true;
        return 0;
    }

    void Wait(int timeoutMs);
    void Accept();
    void CheckSession();
    void DrainBeforeStop(ssh_event event);
    bool ServiceAll();
    bool Service(TForward& forward);
    bool OpenChannel(TForward& forward);
    bool ChannelToLocal(TForward& forward);
    bool LocalToChannel(TForward& forward);

    TSshChannel& FOwner;
    ssh_session FSession;
    QByteArray FDestHost;
    int FDestPort;
    std::chrono::steady_clock::duration FOpenTimeout;
    std::list<std::unique_ptr<TForward>> FForwards;
    // A connection waits on the listening socket (as the last wait saw).
    bool FListenReady = false;
    char FChunk[ChunkSize];
};

// The poll context of the forwarding loop with the session in it; the session leaves it before
// it is freed.
class TSessionEvent {
public:
    explicit TSessionEvent(ssh_session session)
        : FEvent(ssh_event_new())
        , FSession(session)
    {
        FAdded = FEvent && ssh_event_add_session(FEvent.get(), FSession) == SSH_OK;
    }
    ~TSessionEvent()
    {
        if (FAdded)
            ssh_event_remove_session(FEvent.get(), FSession);
    }
    TSessionEvent(const TSessionEvent&) = delete;
    TSessionEvent& operator=(const TSessionEvent&) = delete;

    bool Ready() const { return FAdded; }
    ssh_event Get() const { return FEvent.get(); }

private:
    TSshEvent FEvent;
    ssh_session FSession;
    bool FAdded = false;
};

void TSshChannel::TForwarder::Run()
{
    const TSessionEvent sessionEvent(FSession);
    const ssh_event event = sessionEvent.Get();
    if (!sessionEvent.Ready()) {
        FOwner.Note(QStringLiteral("Cannot start the SSH tunnel: %1").arg(SshError(FSession)));
        FOwner.FAlive = false;
        return;
    }
    bool busy = false;
    while (!FOwner.FStop) {
        const bool opening = std::any_of(FForwards.begin(), FForwards.end(), [](const auto& f) { return !f->Open; });
        Wait(busy ? 0 : opening ? 10 : 1000);
        if (FOwner.FStop)
            break;
        ssh_event_dopoll(event, 0); // take in what arrived, send what waits
        CheckSession();
        if (FListenReady)
            Accept();
        busy = ServiceAll();
    }
    DrainBeforeStop(event);
    FForwards.clear();
    ssh_event_dopoll(event, 0);
}

void TSshChannel::TForwarder::Wait(int timeoutMs)
{
    std::vector<LocalSocket::TSocketWait> sockets;
    sockets.push_back({.Fd = FOwner.FWakeRead.Get(), .Read = true});
    sockets.push_back({.Fd = FOwner.FListenFd.Get(), .Read = true});
    if (FOwner.FAlive) {
        const bool writePending = (ssh_get_poll_flags(FSession) & SSH_WRITE_PENDING) != 0;
        sockets.push_back({.Fd = ssh_get_fd(FSession), .Read = true, .Write = writePending});
    }
    const size_t firstForward = sockets.size();
    for (const auto& f : FForwards) {
        sockets.push_back({.Fd = f->Fd.Get(),
            .Read = f->Open && !f->LocalEof && f->ToRemote.Size() < BufferLimit,
            .Write = f->ToLocal.Size() > 0});
    }
    LocalSocket::WaitForSockets(sockets, timeoutMs);
    size_t index = firstForward;
    for (auto& f : FForwards) {
        f->SocketFailed = sockets[index].Failed;
        f->SocketHungUp = sockets[index].HungUp;
        f->SocketReadable = f->SocketReadable || sockets[index].Readable;
        ++index;
    }
    FListenReady = sockets[1].Readable;
    if (sockets[0].Readable)
        LocalSocket::DrainWakes(FOwner.FWakeRead);
}

void TSshChannel::TForwarder::Accept()
{
    for (;;) {
        int peerPort = 0;
        TUniqueFd fd = LocalSocket::AcceptConnection(FOwner.FListenFd, peerPort);
        if (!fd)
            return;
        if (!FOwner.FAlive)
            continue; // nothing to forward to: closing lets the client fail at once
        // Best effort: without it small writes only wait a little longer.
        LocalSocket::SetNoDelay(fd);
        auto forward = std::make_unique<TForward>();
        forward->Fd = std::move(fd);
        forward->PeerPort = peerPort;
        forward->Accepted = std::chrono::steady_clock::now();
        forward->Channel.reset(ssh_channel_new(FSession));
        if (forward->Channel == nullptr) {
            FOwner.Note(QStringLiteral("Cannot open an SSH channel: %1").arg(SshError(FSession)));
            continue;
        }
        ssh_callbacks_init(&forward->Callbacks);
        forward->Callbacks.userdata = forward.get();
        forward->Callbacks.channel_data_function = &OnData;
        forward->Callbacks.channel_eof_function = &OnEvent;
        forward->Callbacks.channel_close_function = &OnEvent;
        forward->Callbacks.channel_write_wontblock_function = &OnWindow;
        if (ssh_set_channel_callbacks(forward->Channel.get(), &forward->Callbacks) != SSH_OK) {
            // Without them the loop would never learn that data arrived for the connection.
            FOwner.Note(
                QStringLiteral("Cannot open an SSH channel: could not set its callbacks (%1)").arg(SshError(FSession)));
            continue;
        }
        forward->CallbacksSet = true;
        FForwards.push_back(std::move(forward));
    }
}

void TSshChannel::TForwarder::CheckSession()
{
    if (!FOwner.FAlive || ssh_is_connected(FSession) != 0)
        return;
    FOwner.FAlive = false;
    FOwner.Note(QStringLiteral("The SSH connection was lost: %1").arg(SshError(FSession)));
    FForwards.clear();
}

// What a client wrote just before the tunnel was stopped (a database connection's goodbye as it
// closes) still reaches the far end: the SSH server drops what it has not delivered when the
// session ends, so the tunnel waits until the far end of each finished connection has closed.
void TSshChannel::TForwarder::DrainBeforeStop(ssh_event event)
{
    if (!FOwner.FAlive)
        return;
    const auto deadline = std::chrono::steady_clock::now() + DrainTimeout;
    for (;;) {
        bool waiting = false;
        for (auto& forward : FForwards) {
            if (!forward->Open || forward->Done)
                continue;
            forward->SocketReadable = true; // no wait before this: the client's last words are read
            LocalToChannel(*forward);
            waiting |= forward->EofSent && !forward->Done && ssh_channel_is_closed(forward->Channel.get()) == 0
                && ssh_channel_is_eof(forward->Channel.get()) == 0;
        }
        if (!waiting || std::chrono::steady_clock::now() >= deadline)
            return;
        ssh_event_dopoll(event, 10);
    }
}

// Moves data until nothing moves any more; true when it stopped early with work left.
bool TSshChannel::TForwarder::ServiceAll()
{
    for (int pass = 0; pass < 64; ++pass) {
        bool progress = false;
        for (auto& forward : FForwards)
            progress |= Service(*forward);
        for (auto it = FForwards.begin(); it != FForwards.end();) {
            if ((*it)->Done) {
                it = FForwards.erase(it);
            } else {
                ++it;
            }
        }
        const bool dirty = std::any_of(FForwards.begin(), FForwards.end(), [](const auto& f) { return f->Dirty; });
        if (!progress && !dirty)
            return false;
        if (FOwner.FStop)
            return false;
    }
    return true;
}

bool TSshChannel::TForwarder::Service(TForward& forward)
{
    forward.Dirty = false;
    // A reset, or a client that closed both ways after all it sent was read: nothing left to carry.
    if (forward.SocketFailed || (forward.SocketHungUp && forward.LocalEof)) {
        forward.Done = true;
        return true;
    }
    if (!forward.Open && !OpenChannel(forward))
        return false;
    if (forward.Done)
        return true;
    bool progress = ChannelToLocal(forward);
    if (!forward.Done)
        progress |= LocalToChannel(forward);
    const bool remoteClosed = ssh_channel_is_closed(forward.Channel.get()) != 0;
    if (!forward.Done && forward.LocalShut && (forward.EofSent || remoteClosed)) {
        forward.Done = true;
        progress = true;
    }
    return progress;
}

// True once the channel's state changed (opened or failed).
bool TSshChannel::TForwarder::OpenChannel(TForward& forward)
{
    const int rc = ssh_channel_open_forward(
        forward.Channel.get(), FDestHost.constData(), FDestPort, "127.0.0.1", forward.PeerPort);
    if (rc == SSH_OK) {
        forward.Open = true;
        return true;
    }
    if (rc == SSH_AGAIN && std::chrono::steady_clock::now() - forward.Accepted < FOpenTimeout)
        return false;
    const QString reason = rc == SSH_AGAIN ? QStringLiteral("no answer from the SSH server") : SshError(FSession);
    FOwner.Note(QStringLiteral("Cannot forward a connection to %1:%2 through the SSH server: %3")
                    .arg(QString::fromUtf8(FDestHost), QString::number(FDestPort), reason));
    forward.Done = true;
    return true;
}

bool TSshChannel::TForwarder::ChannelToLocal(TForward& forward)
{
    bool progress = false;
    while (!forward.RemoteEof && forward.ToLocal.Size() < BufferLimit) {
        // All the channel holds in one read, straight into the buffer: libssh moves what is left
        // in its own buffer to the front after each read, so small reads of a full window cost
        // a copy of the window each.
        const auto room = uint32_t(BufferLimit - forward.ToLocal.Size());
        const int n = ssh_channel_read_nonblocking(forward.Channel.get(), forward.ToLocal.Tail(room), room, 0);
        forward.ToLocal.Grow(std::max(n, 0));
        if (n > 0) {
            progress = true;
            continue;
        }
        if (n == SSH_EOF
            || (n == 0
                && (ssh_channel_is_eof(forward.Channel.get()) || ssh_channel_is_closed(forward.Channel.get())))) {
            forward.RemoteEof = true;
            progress = true;
        } else if (n < 0) {
            FOwner.Note(QStringLiteral("SSH channel read failed: %1").arg(SshError(FSession)));
            forward.Done = true;
            return true;
        }
        break;
    }
    while (forward.ToLocal.Size() > 0) {
        int error = 0;
        const std::int64_t sent
            = LocalSocket::SendSome(forward.Fd, forward.ToLocal.Data(), forward.ToLocal.Size(), error);
        if (sent > 0) {
            forward.ToLocal.Consume(sent);
            progress = true;
            continue;
        }
        if (sent < 0 && LocalSocket::TryLater(error))
            break;
        forward.Done = true; // the local client went away
        return true;
    }
    if (forward.RemoteEof && forward.ToLocal.Size() == 0 && !forward.LocalShut) {
        LocalSocket::ShutdownSending(forward.Fd);
        forward.LocalShut = true;
        progress = true;
    }
    return progress;
}

bool TSshChannel::TForwarder::LocalToChannel(TForward& forward)
{
    bool progress = false;
    const bool tryRead = forward.SocketReadable || forward.SocketHungUp || forward.SocketFailed;
    while (tryRead && !forward.LocalEof && forward.ToRemote.Size() < BufferLimit) {
        int error = 0;
        const std::int64_t got = LocalSocket::ReceiveSome(
            forward.Fd, FChunk, std::min(ChunkSize, BufferLimit - forward.ToRemote.Size()), error);
        if (got > 0) {
            forward.ToRemote.Append(FChunk, got);
            progress = true;
            continue;
        }
        if (got == 0) {
            forward.LocalEof = true;
            progress = true;
        } else if (!LocalSocket::TryLater(error)) {
            forward.Done = true; // reset by the local client
            return true;
        } else {
            forward.SocketReadable = false;
        }
        break;
    }
    if (ssh_channel_is_closed(forward.Channel.get())) {
        forward.ToRemote.Clear(); // the far end is gone; nobody can take this any more
        return progress;
    }
    while (forward.ToRemote.Size() > 0) {
        const uint32_t window = ssh_channel_window_size(forward.Channel.get());
        if (window == 0)
            break;
        const auto length = uint32_t(std::min({forward.ToRemote.Size(), qsizetype(window), ChunkSize}));
        const int written = ssh_channel_write(forward.Channel.get(), forward.ToRemote.Data(), length);
        if (written > 0) {
            forward.ToRemote.Consume(written);
            progress = true;
            continue;
        }
        if (written < 0) {
            FOwner.Note(QStringLiteral("SSH channel write failed: %1").arg(SshError(FSession)));
            forward.Done = true;
            return true;
        }
        break;
    }
    if (forward.LocalEof && forward.ToRemote.Size() == 0 && !forward.EofSent) {
        if (ssh_channel_send_eof(forward.Channel.get()) == SSH_ERROR) {
            FOwner.Note(QStringLiteral("SSH channel write failed: %1").arg(SshError(FSession)));
            forward.Done = true;
            return true;
        }
        forward.EofSent = true;
        progress = true;
    }
    return progress;
}

// ---------------------------------------------------------------------------------------------
// TSshChannel

TSshChannel::TSshChannel(TSshClient& client)
    : FClient(client)
{
    FClient.SetChannel(this);
}

TSshChannel::~TSshChannel()
{
    Disconnect();
    FClient.SetChannel(nullptr);
}

void TSshChannel::Connect()
{
    Disconnect();
    ssh_session session = FClient.FSession.get();
    if (session == nullptr || ssh_is_connected(session) == 0)
        throw TException(QStringLiteral("The SSH client is not connected."));
    int error = 0;
    TUniqueFd listening = LocalSocket::BindLoopback(SourcePort, true, error);
    if (!listening)
        throw TException(QStringLiteral("Cannot listen on local port %1: %2").arg(SourcePort).arg(SystemError(error)));
    // The loop accepts until nothing waits: a blocking socket would stop it there.
    if ((error = LocalSocket::MakeNonBlocking(listening)) != 0)
        throw TException(QStringLiteral("Cannot listen on local port %1: %2").arg(SourcePort).arg(SystemError(error)));
    TUniqueFd wakeRead;
    TUniqueFd wakeWrite;
    if ((error = LocalSocket::OpenWakePipe(wakeRead, wakeWrite)) != 0)
        throw TException(QStringLiteral("Cannot start the SSH tunnel: %1").arg(SystemError(error)));
    FListenFd = std::move(listening);
    FWakeRead = std::move(wakeRead);
    FWakeWrite = std::move(wakeWrite);
    FStop = false;
    FAlive = true;
    ssh_set_blocking(session, 0);
    try {
        FThread = std::thread([this] { Run(); });
    } catch (const std::exception& e) {
        FAlive = false;
        ssh_set_blocking(session, 1);
        FListenFd.Reset();
        FWakeRead.Reset();
        FWakeWrite.Reset();
        throw TException(QStringLiteral("Cannot start the SSH tunnel: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

void TSshChannel::Disconnect()
{
    if (FThread.joinable()) {
        FStop = true;
        LocalSocket::Wake(FWakeWrite);
        FThread.join();
        if (FClient.FSession != nullptr)
            ssh_set_blocking(FClient.FSession.get(), 1);
    }
    FAlive = false;
    FListenFd.Reset();
    FWakeRead.Reset();
    FWakeWrite.Reset();
}

bool TSshChannel::Connected() const
{
    return FThread.joinable() && FAlive;
}

QStringList TSshChannel::TakeNotices()
{
    std::lock_guard lock(FNoticesLock);
    QStringList notices;
    notices.swap(FNotices);
    return notices;
}

bool TSshChannel::IsLocalPortInUse(int port)
{
    int error = 0;
    return !LocalSocket::BindLoopback(port, false, error);
}

void TSshChannel::Run()
{
    TForwarder(*this).Run();
}

void TSshChannel::Note(const QString& text)
{
    std::lock_guard lock(FNoticesLock);
    FNotices.append(text);
}
