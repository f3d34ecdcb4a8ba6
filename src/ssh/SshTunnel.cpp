#include "ssh/SshTunnel.h"

#include "platform/Exception.h"
#include "platform/TcpKeepAlive.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString SshError(ssh_session session)
{
    return QString::fromUtf8(ssh_get_error(session));
}

QString SystemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A socket bound to 127.0.0.1:port (listening when asked), or -1 with the reason in `error`.
// SO_REUSEADDR keeps connections of an earlier tunnel that linger in TIME_WAIT from counting as use.
int BindLoopback(int port, bool listening, int& error)
{
    if (port < 1 || port > 65535) {
        error = EINVAL;
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || (listening && listen(fd, SOMAXCONN) != 0)) {
        error = errno;
        close(fd);
        return -1;
    }
    return fd;
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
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

// Data waiting to go one way through a forwarded connection.
class TBuffer {
public:
    qsizetype Size() const { return FData.size() - FPos; }
    const char* Data() const { return FData.constData() + FPos; }
    void Append(const char* data, qsizetype length) { FData.append(data, length); }
    void Consume(qsizetype length)
    {
        FPos += length;
        if (FPos == FData.size()) {
            FData.clear();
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
};

// How much one direction of one connection may hold before reading from its source pauses;
// the SSH window and TCP then hold the sender back.
constexpr qsizetype BufferLimit = 512 * 1024;
constexpr qsizetype ChunkSize = 32 * 1024;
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
    FSession = ssh_new();
    if (FSession == nullptr)
        throw TException(QStringLiteral("Cannot create an SSH session."));
    try {
        const QByteArray host = HostName.toUtf8();
        const QByteArray user = User.toUtf8();
        const QByteArray knownHosts = QFile::encodeName(KnownHostsFile);
        const unsigned int port = unsigned(Port);
        const long timeout = TimeoutSeconds;
        const bool processConfig = false; // ~/.ssh/config must not redirect the program's connection
        ssh_options_set(FSession, SSH_OPTIONS_PROCESS_CONFIG, &processConfig);
        ssh_options_set(FSession, SSH_OPTIONS_HOST, host.constData());
        ssh_options_set(FSession, SSH_OPTIONS_PORT, &port);
        if (!user.isEmpty())
            ssh_options_set(FSession, SSH_OPTIONS_USER, user.constData());
        ssh_options_set(FSession, SSH_OPTIONS_TIMEOUT, &timeout);
        ssh_options_set(FSession, SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData());
        ssh_options_set(FSession, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, knownHosts.constData());
        if (ssh_connect(FSession) != SSH_OK)
            throw TException(QStringLiteral("Cannot connect to SSH server %1:%2: %3")
                                 .arg(HostName, QString::number(Port == 0 ? 22 : Port), SshError(FSession)));
        // The forwarding thread waits on this socket; only probes reveal a server that vanished silently.
        EnableTcpKeepAlive(ssh_get_fd(FSession));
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
    if (FChannel != nullptr)
        FChannel->Disconnect();
    if (FSession == nullptr)
        return;
    ssh_set_blocking(FSession, 0); // a vanished server must not hold up the goodbye
    ssh_disconnect(FSession);
    ssh_free(FSession);
    FSession = nullptr;
}

bool TSshClient::Connected() const
{
    if (FSession == nullptr)
        return false;
    if (FChannel != nullptr && FChannel->FThread.joinable())
        return FChannel->FAlive;
    return ssh_is_connected(FSession) != 0;
}

TSshServerKey TSshClient::ReceivedKey()
{
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(FSession, &key) != SSH_OK)
        throw TException(QStringLiteral("Cannot read the key of SSH server %1: %2").arg(HostName, SshError(FSession)));
    TSshServerKey result;
    result.KeyName = HostName;
    result.KeyType = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key)));
    unsigned char* hash = nullptr;
    size_t hashLength = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA1, &hash, &hashLength) == 0) {
        result.Fingerprint
            = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(hash), qsizetype(hashLength)).toHex(':'));
        ssh_clean_pubkey_hash(&hash);
    }
    char* base64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &base64) == SSH_OK) {
        result.Bits = KeyBits(QByteArray::fromBase64(QByteArray(base64)));
        ssh_string_free_char(base64);
    }
    ssh_key_free(key);
    switch (ssh_session_is_known_server(FSession)) {
    case SSH_KNOWN_HOSTS_OK:
        result.State = TSshServerKey::TState::Known;
        break;
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER:
        result.State = TSshServerKey::TState::Changed;
        break;
    default:
        result.State = TSshServerKey::TState::Unknown;
        break;
    }
    return result;
}

void TSshClient::StoreServerKey()
{
    if (FSession == nullptr)
        throw TException(QStringLiteral("The SSH client is not connected."));
    char* exported = nullptr;
    if (ssh_session_export_known_hosts_entry(FSession, &exported) != SSH_OK)
        throw TException(QStringLiteral("Cannot store the key of SSH server %1: %2").arg(HostName, SshError(FSession)));
    const QByteArray entry = QByteArray(exported).trimmed();
    ssh_string_free_char(exported);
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
    const int rc = ssh_userauth_password(FSession, nullptr, Password.toUtf8().constData());
    if (rc != SSH_AUTH_SUCCESS)
        throw TException(
            QStringLiteral("SSH authentication of user %1 at %2 failed: %3").arg(User, HostName, SshError(FSession)));
}

// ---------------------------------------------------------------------------------------------
// The forwarding loop. It runs on the channel's thread and is the only user of the session
// while it runs.

class TSshChannel::TForwarder {
public:
    explicit TForwarder(TSshChannel& owner)
        : FOwner(owner)
        , FSession(owner.FClient.FSession)
        , FDestHost(owner.DestHost.toUtf8())
        , FDestPort(owner.DestPort)
        , FOpenTimeout(std::chrono::seconds(std::max(1, owner.TimeoutSeconds)))
    {
    }
    void Run();

private:
    // One accepted local connection and its channel.
    struct TForward {
        int Fd = -1;
        int PeerPort = 0;
        ssh_channel Channel = nullptr;
        ssh_channel_callbacks_struct Callbacks {};
        std::chrono::steady_clock::time_point Accepted;
        short Revents = 0; // what the last poll saw on the local socket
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
    void Close(TForward& forward);

    TSshChannel& FOwner;
    ssh_session FSession;
    QByteArray FDestHost;
    int FDestPort;
    std::chrono::steady_clock::duration FOpenTimeout;
    std::list<std::unique_ptr<TForward>> FForwards;
    char FChunk[ChunkSize];
};

void TSshChannel::TForwarder::Run()
{
    ssh_event event = ssh_event_new();
    if (event == nullptr || ssh_event_add_session(event, FSession) != SSH_OK) {
        FOwner.Note(QStringLiteral("Cannot start the SSH tunnel: %1").arg(SshError(FSession)));
        FOwner.FAlive = false;
        if (event != nullptr)
            ssh_event_free(event);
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
        Accept();
        busy = ServiceAll();
    }
    DrainBeforeStop(event);
    for (auto& forward : FForwards)
        Close(*forward);
    FForwards.clear();
    ssh_event_dopoll(event, 0);
    ssh_event_remove_session(event, FSession);
    ssh_event_free(event);
}

void TSshChannel::TForwarder::Wait(int timeoutMs)
{
    std::vector<pollfd> fds;
    fds.push_back({FOwner.FWakeRead, POLLIN, 0});
    fds.push_back({FOwner.FListenFd, POLLIN, 0});
    if (FOwner.FAlive) {
        const bool writePending = (ssh_get_poll_flags(FSession) & SSH_WRITE_PENDING) != 0;
        fds.push_back({ssh_get_fd(FSession), short(POLLIN | (writePending ? POLLOUT : 0)), 0});
    }
    const size_t firstForward = fds.size();
    for (const auto& f : FForwards) {
        short events = 0;
        if (f->Open && !f->LocalEof && f->ToRemote.Size() < BufferLimit)
            events |= POLLIN;
        if (f->ToLocal.Size() > 0)
            events |= POLLOUT;
        fds.push_back({f->Fd, events, 0});
    }
    const int ready = poll(fds.data(), nfds_t(fds.size()), timeoutMs);
    size_t index = firstForward;
    for (auto& f : FForwards)
        f->Revents = ready > 0 ? fds[index++].revents : 0;
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
        char drain[64];
        while (read(FOwner.FWakeRead, drain, sizeof drain) > 0) { }
    }
}

void TSshChannel::TForwarder::Accept()
{
    for (;;) {
        sockaddr_in peer {};
        socklen_t length = sizeof peer;
        const int fd
            = accept4(FOwner.FListenFd, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        if (!FOwner.FAlive) {
            close(fd); // nothing to forward to: let the client fail at once
            continue;
        }
        const int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto forward = std::make_unique<TForward>();
        forward->Fd = fd;
        forward->PeerPort = ntohs(peer.sin_port);
        forward->Accepted = std::chrono::steady_clock::now();
        forward->Channel = ssh_channel_new(FSession);
        if (forward->Channel == nullptr) {
            FOwner.Note(QStringLiteral("Cannot open an SSH channel: %1").arg(SshError(FSession)));
            close(fd);
            continue;
        }
        ssh_callbacks_init(&forward->Callbacks);
        forward->Callbacks.userdata = forward.get();
        forward->Callbacks.channel_data_function = &OnData;
        forward->Callbacks.channel_eof_function = &OnEvent;
        forward->Callbacks.channel_close_function = &OnEvent;
        forward->Callbacks.channel_write_wontblock_function = &OnWindow;
        ssh_set_channel_callbacks(forward->Channel, &forward->Callbacks);
        FForwards.push_back(std::move(forward));
    }
}

void TSshChannel::TForwarder::CheckSession()
{
    if (!FOwner.FAlive || ssh_is_connected(FSession) != 0)
        return;
    FOwner.FAlive = false;
    FOwner.Note(QStringLiteral("The SSH connection was lost: %1").arg(SshError(FSession)));
    for (auto& forward : FForwards)
        Close(*forward);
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
            LocalToChannel(*forward);
            waiting |= forward->EofSent && !forward->Done && ssh_channel_is_closed(forward->Channel) == 0
                && ssh_channel_is_eof(forward->Channel) == 0;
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
                Close(**it);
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
    if ((forward.Revents & POLLERR) != 0 || ((forward.Revents & POLLHUP) != 0 && forward.LocalEof)) {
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
    const bool remoteClosed = ssh_channel_is_closed(forward.Channel) != 0;
    if (!forward.Done && forward.LocalShut && (forward.EofSent || remoteClosed)) {
        forward.Done = true;
        progress = true;
    }
    return progress;
}

// True once the channel's state changed (opened or failed).
bool TSshChannel::TForwarder::OpenChannel(TForward& forward)
{
    const int rc
        = ssh_channel_open_forward(forward.Channel, FDestHost.constData(), FDestPort, "127.0.0.1", forward.PeerPort);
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
        const auto room = uint32_t(std::min(ChunkSize, BufferLimit - forward.ToLocal.Size()));
        const int n = ssh_channel_read_nonblocking(forward.Channel, FChunk, room, 0);
        if (n > 0) {
            forward.ToLocal.Append(FChunk, n);
            progress = true;
            continue;
        }
        if (n == SSH_EOF
            || (n == 0 && (ssh_channel_is_eof(forward.Channel) || ssh_channel_is_closed(forward.Channel)))) {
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
        const ssize_t sent = send(forward.Fd, forward.ToLocal.Data(), size_t(forward.ToLocal.Size()), MSG_NOSIGNAL);
        if (sent > 0) {
            forward.ToLocal.Consume(sent);
            progress = true;
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            break;
        forward.Done = true; // the local client went away
        return true;
    }
    if (forward.RemoteEof && forward.ToLocal.Size() == 0 && !forward.LocalShut) {
        shutdown(forward.Fd, SHUT_WR);
        forward.LocalShut = true;
        progress = true;
    }
    return progress;
}

bool TSshChannel::TForwarder::LocalToChannel(TForward& forward)
{
    bool progress = false;
    while (!forward.LocalEof && forward.ToRemote.Size() < BufferLimit) {
        const ssize_t got
            = recv(forward.Fd, FChunk, size_t(std::min(ChunkSize, BufferLimit - forward.ToRemote.Size())), 0);
        if (got > 0) {
            forward.ToRemote.Append(FChunk, got);
            progress = true;
            continue;
        }
        if (got == 0) {
            forward.LocalEof = true;
            progress = true;
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            forward.Done = true; // reset by the local client
            return true;
        }
        break;
    }
    if (ssh_channel_is_closed(forward.Channel)) {
        forward.ToRemote.Clear(); // the far end is gone; nobody can take this any more
        return progress;
    }
    while (forward.ToRemote.Size() > 0) {
        const uint32_t window = ssh_channel_window_size(forward.Channel);
        if (window == 0)
            break;
        const auto length = uint32_t(std::min({forward.ToRemote.Size(), qsizetype(window), ChunkSize}));
        const int written = ssh_channel_write(forward.Channel, forward.ToRemote.Data(), length);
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
        ssh_channel_send_eof(forward.Channel);
        forward.EofSent = true;
        progress = true;
    }
    return progress;
}

void TSshChannel::TForwarder::Close(TForward& forward)
{
    if (forward.Channel != nullptr) {
        // libssh may keep the channel until the server confirms the close; it must not call
        // back into a connection that no longer exists.
        ssh_remove_channel_callbacks(forward.Channel, &forward.Callbacks);
        ssh_channel_free(forward.Channel);
        forward.Channel = nullptr;
    }
    CloseFd(forward.Fd);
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
    if (FClient.FSession == nullptr || ssh_is_connected(FClient.FSession) == 0)
        throw TException(QStringLiteral("The SSH client is not connected."));
    int error = 0;
    FListenFd = BindLoopback(SourcePort, true, error);
    if (FListenFd < 0)
        throw TException(QStringLiteral("Cannot listen on local port %1: %2").arg(SourcePort).arg(SystemError(error)));
    fcntl(FListenFd, F_SETFL, fcntl(FListenFd, F_GETFL) | O_NONBLOCK);
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = errno;
        CloseFd(FListenFd);
        throw TException(QStringLiteral("Cannot start the SSH tunnel: %1").arg(SystemError(error)));
    }
    FWakeRead = wake[0];
    FWakeWrite = wake[1];
    FStop = false;
    FAlive = true;
    ssh_set_blocking(FClient.FSession, 0);
    try {
        FThread = std::thread([this] { Run(); });
    } catch (const std::exception& e) {
        FAlive = false;
        ssh_set_blocking(FClient.FSession, 1);
        CloseFd(FListenFd);
        CloseFd(FWakeRead);
        CloseFd(FWakeWrite);
        throw TException(QStringLiteral("Cannot start the SSH tunnel: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

void TSshChannel::Disconnect()
{
    if (FThread.joinable()) {
        FStop = true;
        const char wake = 1;
        [[maybe_unused]] const ssize_t written = write(FWakeWrite, &wake, 1);
        FThread.join();
        if (FClient.FSession != nullptr)
            ssh_set_blocking(FClient.FSession, 1);
    }
    FAlive = false;
    CloseFd(FListenFd);
    CloseFd(FWakeRead);
    CloseFd(FWakeWrite);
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
    int fd = BindLoopback(port, false, error);
    if (fd < 0)
        return true;
    CloseFd(fd);
    return false;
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
