#pragma once

#include "platform/UniqueHandle.h"
#include "ssh/SshHandle.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// An SSH client (libssh) with password authentication and local port forwarding: the pieces a
// database connection needs to reach its server through an SSH server.

// The key a server presented, as far as the user is shown it, and what the known-hosts files
// say of it.
struct TSshServerKey {
    // Known: a file holds this key for the host. Changed: no file holds it, and a file holds
    // another key of the same type for the host. Revoked: a file marks this key "@revoked".
    // Unknown: none of these (keys of other types may be stored, see Where).
    enum class TState { Known, Unknown, Changed, Revoked };
    QString KeyName; // the host the key is stored under
    QString HostToken; // the host as known-hosts lines name it: "host", or "[host]:port" off port 22
    QString KeyType; // "ssh-ed25519", "ssh-rsa", ...
    QString Fingerprint; // "SHA256:<base64>", as ssh-keygen -l prints it
    int Bits = 0;
    TState State = TState::Unknown;
    // "file:line" of the entry that decided the state (for Unknown: a key of another type); empty
    // when no file names the host.
    QString Where;
    QString WhereFile; // the file part of Where
};

class TSshChannel;

class TSshClient {
public:
    TSshClient();
    ~TSshClient();
    TSshClient(const TSshClient&) = delete;
    TSshClient& operator=(const TSshClient&) = delete;

    QString HostName;
    int Port = 22;
    QString User;
    QString Password;
    // A private key file (OpenSSH or PEM) to authenticate with instead of the password, and the
    // passphrase that opens it (empty when it has none).
    QString KeyFile;
    QString KeyPassphrase;
    int TimeoutSeconds = 15;
    // The known-hosts file that keeps the keys accepted in this program (OpenSSH format).
    QString KnownHostsFile;
    // Known-hosts files consulted before KnownHostsFile and never written (the user's and the
    // system's of OpenSSH). A key is known when any file holds it for the host.
    QStringList TrustedKnownHostsFiles;

    // Runs first in Connect, before any setting is read.
    std::function<void()> BeforeConnect;
    // Runs after the server presented its key; `accept` comes in true only when the stored key
    // matches. Leaving it false ends the connect; the handler may also throw its own failure.
    std::function<void(const TSshServerKey& key, bool& accept)> OnServerKeyValidate;

    // Connects, checks the server key and authenticates: with the key file when one is set, else
    // with the password when one is set, else through the running SSH agent. Throws TException.
    void Connect();
    // Takes down the forwarding channel first, then the session. Safe to call at any time.
    void Disconnect();
    bool Connected() const;
    // During OnServerKeyValidate: keeps the key just received as the one of its host,
    // replacing any key stored for that host before.
    void StoreServerKey();

private:
    friend class TSshChannel;
    void SetChannel(TSshChannel* channel) { FChannel = channel; }
    TSshServerKey ReceivedKey();
    void Authenticate();

    TSshSession FSession;
    TSshChannel* FChannel = nullptr;
};

// Listens on 127.0.0.1:SourcePort and carries every accepted connection to DestHost:DestPort as
// seen from the SSH server, on a background thread that owns the client's session while the
// channel is connected.
class TSshChannel {
public:
    explicit TSshChannel(TSshClient& client);
    ~TSshChannel();
    TSshChannel(const TSshChannel&) = delete;
    TSshChannel& operator=(const TSshChannel&) = delete;

    int SourcePort = 0;
    QString DestHost;
    int DestPort = 0;
    // How long one forwarded connection may wait for the server to open its end.
    int TimeoutSeconds = 15;

    // Starts listening and forwarding; the client must be connected. Throws TException.
    void Connect();
    // Stops the thread, closes every forwarded connection and the listening socket.
    void Disconnect();
    // True while forwarding runs and the SSH session is alive.
    bool Connected() const;
    // Failures met by the forwarding thread since the last call, oldest first.
    QStringList TakeNotices();

    // Whether something already listens on (or holds) 127.0.0.1:port.
    static bool IsLocalPortInUse(int port);

private:
    friend class TSshClient;
    class TForwarder;
    void Run();
    void Note(const QString& text);

    TSshClient& FClient;
    TUniqueFd FListenFd;
    TUniqueFd FWakeRead;
    TUniqueFd FWakeWrite;
    std::thread FThread;
    std::atomic<bool> FStop {false};
    std::atomic<bool> FAlive {false};
    std::mutex FNoticesLock;
    QStringList FNotices;
};
