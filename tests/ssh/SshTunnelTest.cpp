#include "common/ErrorOf.h"
#include "common/TcpKeepAliveProbe.h"
#include "common/TestEnv.h"
#include "db/SSHConnection.h"
#include "mysql/MysqlHandle.h"
#include "platform/AppFolders.h"
#include "platform/Exception.h"
#include "platform/UniqueHandle.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtEndian>

#include <mysql.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

// A MariaDB client connection with timeouts, so that a stalled tunnel fails the test instead of hanging it.
class TMysqlClient {
public:
    TMysqlClient()
        : FHandle(mysql_init(nullptr))
    {
    }

    bool Connect(const TMysqlTestServer& db, int port)
    {
        const unsigned int connectTimeout = 20;
        const unsigned int readTimeout = 60;
        MYSQL* mysql = FHandle.get();
        // Without its timeouts the client could hang the test: a refused option fails it.
        if (mysql == nullptr || mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout) != 0
            || mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &readTimeout) != 0
            || mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4") != 0)
            return false;
        return mysql_real_connect(mysql, "127.0.0.1", db.User.toUtf8().constData(), db.Password.toUtf8().constData(),
                   db.Database.toUtf8().constData(), unsigned(port), nullptr, 0)
            != nullptr;
    }
    bool Query(const QString& sql) { return mysql_query(FHandle.get(), sql.toUtf8().constData()) == 0; }
    QString Error() const { return QString::fromUtf8(mysql_error(FHandle.get())); }
    MYSQL* Handle() const { return FHandle.get(); }

private:
    TMysqlHandle FHandle;
};

// A streamed result of `rows` numbered rows; Next adds each number to Sum.
class TRowStream {
public:
    static constexpr const char* Sql = "SELECT seq, REPEAT('x', 60) FROM seq_1_to_100000";
    static constexpr long long Rows = 100000;
    static constexpr long long ExpectedSum = Rows * (Rows + 1) / 2;

    explicit TRowStream(TMysqlClient& client)
        : FClient(client)
    {
        if (FClient.Query(QString::fromLatin1(Sql)))
            FResult.reset(mysql_use_result(FClient.Handle()));
    }
    bool Started() const { return FResult != nullptr; }
    bool Next()
    {
        MYSQL_ROW row = mysql_fetch_row(FResult.get());
        if (row == nullptr)
            return false;
        Sum += QByteArray(row[0]).toLongLong();
        Count += std::strlen(row[1]) == 60 ? 1 : 0;
        return true;
    }
    long long Sum = 0;
    long long Count = 0;

private:
    TMysqlClient& FClient;
    TMysqlResult FResult;
};

// A port with `count` free ports from it on, below the ephemeral range and away from the ports
// other tests start at.
int FreePortRun(int count)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const int base = 20000 + int(QRandomGenerator::global()->bounded(12000));
        bool free = true;
        for (int port = base; free && port < base + count; ++port)
            free = !TSshChannel::IsLocalPortInUse(port);
        if (free)
            return base;
    }
    return 0;
}

// Holds 127.0.0.1:port the way another program's server would.
class TListener {
public:
    explicit TListener(int port)
    {
        FFd.Reset(socket(AF_INET, SOCK_STREAM, 0));
        const int on = 1;
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_port = htons(uint16_t(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        FListening = setsockopt(FFd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0
            && bind(FFd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
            && listen(FFd.Get(), 4) == 0;
    }
    bool Listening() const { return FListening; }

private:
    TUniqueFd FFd;
    bool FListening = false;
};

// Whether a TCP connection to address:port is accepted.
bool Accepts(in_addr_t address, int port)
{
    const TUniqueFd fd(socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in target {};
    target.sin_family = AF_INET;
    target.sin_port = htons(uint16_t(port));
    target.sin_addr.s_addr = address;
    return ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0;
}

// An IPv4 address of this machine other than loopback, in network order; 0 when there is none.
in_addr_t OutwardAddress()
{
    ifaddrs* first = nullptr;
    if (getifaddrs(&first) != 0)
        return 0;
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> list(first, &freeifaddrs);
    in_addr_t found = 0;
    for (const ifaddrs* entry = list.get(); entry != nullptr && found == 0; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const in_addr_t address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        if ((ntohl(address) >> 24) != 127)
            found = address;
    }
    return found;
}

QString KnownHostsText()
{
    QFile file(TSSHConnection::KnownHostsFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString HostToken(const TSshTestServer& ssh)
{
    return ssh.Port == 22 ? ssh.Host : QStringLiteral("[%1]:%2").arg(ssh.Host).arg(ssh.Port);
}

// Runs an OpenSSH tool; its standard output, or a note of what went wrong.
QByteArray RunTool(const QString& program, const QStringList& arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0)
        return "failed: " + program.toUtf8() + ' ' + tool.readAllStandardError();
    return tool.readAllStandardOutput();
}

// The fingerprint field of `ssh-keygen -lf` ("256 SHA256:... comment (ED25519)") for the server's key.
QString KeygenFingerprint(const TSshTestServer& ssh)
{
    const QList<QByteArray> fields
        = RunTool(QStringLiteral("ssh-keygen"), {QStringLiteral("-lf"), ssh.HostKeyFile}).trimmed().split(' ');
    return fields.size() > 1 ? QString::fromLatin1(fields.at(1)) : QString::fromLatin1(fields.value(0));
}

// The server's key as a known-hosts line for its host token ("[127.0.0.1]:port ssh-ed25519 AAAA...").
QByteArray ServerKeyLine(const TSshTestServer& ssh)
{
    QFile file(ssh.HostKeyFile);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QList<QByteArray> fields = file.readAll().trimmed().split(' ');
    return fields.size() < 2 ? QByteArray()
                             : HostToken(ssh).toUtf8() + ' ' + fields.at(0) + ' ' + fields.at(1);
}

// A known-hosts line for the host with an ed25519 key that is not the server's.
QByteArray ForeignKeyLine(const QString& hostToken)
{
    QByteArray blob;
    const QByteArray type = "ssh-ed25519";
    const QByteArray otherKey(32, '\x5a');
    for (const QByteArray& field : {type, otherKey}) {
        const quint32 length = qToBigEndian(quint32(field.size()));
        blob += QByteArray(reinterpret_cast<const char*>(&length), 4) + field;
    }
    return hostToken.toUtf8() + " ssh-ed25519 " + blob.toBase64();
}

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QString UserKnownHostsFile()
{
    return QDir::homePath() + QStringLiteral("/.ssh/known_hosts");
}

class SshTunnelTest : public ::testing::Test {
protected:
    void TearDown() override { TSSHConnection::SetServerKeyPrompt({}); }

    // Accepts every server key and keeps the questions asked.
    void AnswerKeyQuestions(bool answer)
    {
        TSSHConnection::SetServerKeyPrompt([this, answer](const QString& question) {
            Questions << question;
            return answer;
        });
    }

    static void Fill(TSSHConnection& tunnel, const TSshTestServer& ssh, int destPort)
    {
        tunnel.SetHost(ssh.Host);
        tunnel.SetPort(ssh.Port);
        tunnel.SetUserName(ssh.User);
        tunnel.SetPassword(ssh.Password);
        tunnel.SetDestPort(destPort);
        tunnel.SetLocalPort(FreePortRun(20));
    }

    QStringList Questions;
};

TEST_F(SshTunnelTest, LogsOnToMysqlThroughTheTunnelReadsRowsAndDisconnects)
{
    FQ_REQUIRE_SSH(ssh);
    FQ_REQUIRE_MYSQL(db);
    AnswerKeyQuestions(true);
    TSSHConnection tunnel;
    Fill(tunnel, ssh, db.Port);
    const int firstPort = tunnel.LocalPort();
    tunnel.Connect();
    EXPECT_TRUE(tunnel.ClientConnected());
    EXPECT_TRUE(tunnel.ChannelConnected());
    EXPECT_EQ(tunnel.LocalPort(), firstPort);

    // The unknown key was asked about once, with the fingerprint OpenSSH prints for it, then stored.
    ASSERT_EQ(Questions.size(), 1);
    const QRegularExpression question(
        QStringLiteral("^The authenticity of server can not be verified\\.\r\n"
                       "Fingerprint for the key received from server: (SHA256:[A-Za-z0-9+/]{43})\r\n"
                       "Key type: ssh-ed25519, length: 256 bits\\.\r\n"
                       "Are you sure you want to continue connecting\\?$"));
    const QRegularExpressionMatch match = question.match(Questions.at(0));
    ASSERT_TRUE(match.hasMatch()) << Questions.at(0).toStdString();
    EXPECT_EQ(match.captured(1), KeygenFingerprint(ssh));
    EXPECT_TRUE(KnownHostsText().startsWith(HostToken(ssh) + QStringLiteral(" ssh-ed25519 ")));

    {
        TMysqlClient client;
        ASSERT_TRUE(client.Connect(db, tunnel.LocalPort())) << client.Error().toStdString();
        const QString table = QStringLiteral("fq_ssh_rows_%1").arg(getpid());
        ASSERT_TRUE(client.Query(
            QStringLiteral("CREATE OR REPLACE TABLE %1 (id INT PRIMARY KEY, name VARCHAR(20))").arg(table)))
            << client.Error().toStdString();
        ASSERT_TRUE(client.Query(
            QString::fromUtf8("INSERT INTO %1 VALUES (1, 'one'), (2, 'zwei'), (3, '\xE4\xB8\x89')").arg(table)));
        ASSERT_TRUE(client.Query(QStringLiteral("SELECT id, name FROM %1 ORDER BY id").arg(table)));
        TMysqlResult result(mysql_store_result(client.Handle()));
        ASSERT_NE(result, nullptr);
        QStringList rows;
        while (MYSQL_ROW row = mysql_fetch_row(result.get()))
            rows << QString::fromUtf8(row[0]) + u'=' + QString::fromUtf8(row[1]);
        result.reset();
        EXPECT_EQ(rows,
            QStringList({QStringLiteral("1=one"), QStringLiteral("2=zwei"), QString::fromUtf8("3=\xE4\xB8\x89")}));
        EXPECT_TRUE(client.Query(QStringLiteral("DROP TABLE %1").arg(table)));
    }

    tunnel.Disconnect();
    EXPECT_FALSE(tunnel.ChannelConnected());
    EXPECT_FALSE(tunnel.ClientConnected());
    TMysqlClient late;
    EXPECT_FALSE(late.Connect(db, tunnel.LocalPort())) << "the local port still listens after Disconnect";

    // Connecting again reuses the kept local port and asks nothing: the key is known now.
    TSSHConnection::SetServerKeyPrompt({});
    tunnel.Connect();
    EXPECT_EQ(tunnel.LocalPort(), firstPort);
    TMysqlClient again;
    EXPECT_TRUE(again.Connect(db, tunnel.LocalPort())) << again.Error().toStdString();
}

// An SSH server that vanishes without closing the link must end the tunnel within minutes, so the
// database client waiting behind it fails instead of waiting for ever.
TEST_F(SshTunnelTest, ProbesAQuietSshLinkSoAVanishedServerIsNoticed)
{
    FQ_REQUIRE_SSH(ssh);
    AnswerKeyQuestions(true);
    TSSHConnection tunnel;
    Fill(tunnel, ssh, 3306);
    tunnel.Connect();
    const std::vector<TKeepAliveState> sockets = KeepAliveOfSocketsTo(ssh.Port);
    ASSERT_EQ(sockets.size(), 1u);
    EXPECT_EQ(sockets[0].On, 1);
    EXPECT_GT(sockets[0].IdleSeconds, 0);
    EXPECT_LE(sockets[0].IdleSeconds, 60);
}

// Several clients stream large results at once, read in turns, so each connection's data
// must wait in the tunnel while the others move.
TEST_F(SshTunnelTest, CarriesLargeResultsOfSeveralClientsAtOnce)
{
    FQ_REQUIRE_SSH(ssh);
    FQ_REQUIRE_MYSQL(db);
    AnswerKeyQuestions(true);
    TSSHConnection tunnel;
    Fill(tunnel, ssh, db.Port);
    tunnel.Connect();

    constexpr int clientCount = 3;
    std::vector<std::unique_ptr<TMysqlClient>> clients;
    std::vector<std::unique_ptr<TRowStream>> streams;
    for (int i = 0; i < clientCount; ++i) {
        clients.push_back(std::make_unique<TMysqlClient>());
        ASSERT_TRUE(clients.back()->Connect(db, tunnel.LocalPort())) << clients.back()->Error().toStdString();
        streams.push_back(std::make_unique<TRowStream>(*clients.back()));
        ASSERT_TRUE(streams.back()->Started()) << clients.back()->Error().toStdString();
    }
    // The first client reads its whole result before the others take their turns row by row.
    while (streams[0]->Next()) { }
    for (bool more = true; more;) {
        more = false;
        for (int i = 1; i < clientCount; ++i)
            more |= streams[i]->Next();
    }
    for (int i = 0; i < clientCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mysql_errno(clients[i]->Handle()), 0u) << clients[i]->Error().toStdString();
        EXPECT_EQ(streams[i]->Count, TRowStream::Rows);
        EXPECT_EQ(streams[i]->Sum, TRowStream::ExpectedSum);
    }
    EXPECT_TRUE(tunnel.TakeTunnelNotices().isEmpty());
}

// Disconnect while a client is in the middle of a result: the thread ends, the client gets an
// error instead of waiting, and destroying a connected tunnel is as orderly.
TEST_F(SshTunnelTest, DisconnectWithBusyClientsEndsEverything)
{
    FQ_REQUIRE_SSH(ssh);
    FQ_REQUIRE_MYSQL(db);
    AnswerKeyQuestions(true);
    TMysqlClient client;
    {
        auto tunnel = std::make_unique<TSSHConnection>();
        Fill(*tunnel, ssh, db.Port);
        tunnel->Connect();
        ASSERT_TRUE(client.Connect(db, tunnel->LocalPort())) << client.Error().toStdString();
        TRowStream stream(client);
        ASSERT_TRUE(stream.Started());
        ASSERT_TRUE(stream.Next());
        tunnel->Disconnect();
        EXPECT_FALSE(tunnel->ChannelConnected());
        while (stream.Next()) { }
        EXPECT_LT(stream.Count, TRowStream::Rows);
        EXPECT_NE(mysql_errno(client.Handle()), 0u);

        tunnel->Connect();
        TMysqlClient other;
        ASSERT_TRUE(other.Connect(db, tunnel->LocalPort())) << other.Error().toStdString();
        TRowStream busy(other);
        ASSERT_TRUE(busy.Next());
        tunnel.reset(); // with the result still streaming
    }
}

// The tunnel hands out a database logon without any check of its own, so only this machine may use it.
TEST_F(SshTunnelTest, ListensOnLoopbackOnly)
{
    FQ_REQUIRE_SSH(ssh);
    const in_addr_t outward = OutwardAddress();
    if (outward == 0)
        GTEST_SKIP() << "this machine has no address besides loopback";
    AnswerKeyQuestions(true);
    TSSHConnection tunnel;
    Fill(tunnel, ssh, 9);
    tunnel.Connect();
    EXPECT_TRUE(Accepts(htonl(INADDR_LOOPBACK), tunnel.LocalPort()));
    EXPECT_FALSE(Accepts(outward, tunnel.LocalPort()));
}

TEST_F(SshTunnelTest, TwentyBusyPortsFailTheTunnel)
{
    FQ_REQUIRE_SSH(ssh);
    AnswerKeyQuestions(true);
    TSSHConnection tunnel;
    Fill(tunnel, ssh, 0);
    const int base = tunnel.LocalPort();
    ASSERT_NE(base, 0);
    std::vector<std::unique_ptr<TListener>> busy;
    for (int port = base; port < base + 20; ++port) {
        busy.push_back(std::make_unique<TListener>(port));
        ASSERT_TRUE(busy.back()->Listening());
    }
    EXPECT_EQ(
        ErrorOf([&] { tunnel.Connect(); }), QStringLiteral("Can not use SSH tunneling: bing listen port error."));
    EXPECT_FALSE(tunnel.ClientConnected());
    EXPECT_FALSE(tunnel.ChannelConnected());
    EXPECT_EQ(tunnel.LocalPort(), base + 19);

    // With the twentieth port free again, the nineteen busy ones are passed over.
    busy.pop_back();
    tunnel.SetLocalPort(base);
    tunnel.Connect();
    EXPECT_EQ(tunnel.LocalPort(), base + 19);
    EXPECT_TRUE(tunnel.ChannelConnected());
}

TEST_F(SshTunnelTest, UnknownOrChangedKeysNeedSomeoneToAccept)
{
    FQ_REQUIRE_SSH(ssh);
    TSSHConnection tunnel;
    Fill(tunnel, ssh, 3306);

    // No window: refused with the way out, nothing stored.
    const QString refused = ErrorOf([&] { tunnel.Connect(); });
    EXPECT_TRUE(
        refused.startsWith(QStringLiteral("The key of SSH server %1 is not known yet (fingerprint ").arg(ssh.Host)))
        << refused.toStdString();
    EXPECT_TRUE(refused.contains(QStringLiteral("once from the window"))) << refused.toStdString();
    EXPECT_FALSE(tunnel.ClientConnected());
    EXPECT_TRUE(KnownHostsText().isEmpty());

    // Cancel in the window: refused, nothing stored.
    AnswerKeyQuestions(false);
    EXPECT_EQ(ErrorOf([&] { tunnel.Connect(); }),
        QStringLiteral("The key of SSH server %1 was not accepted.").arg(ssh.Host));
    EXPECT_EQ(Questions.size(), 1);
    EXPECT_TRUE(KnownHostsText().isEmpty());

    // OK in the window stores the key; a run without a window then gets through.
    AnswerKeyQuestions(true);
    tunnel.Connect();
    tunnel.Disconnect();
    TSSHConnection::SetServerKeyPrompt({});
    tunnel.Connect();
    EXPECT_TRUE(tunnel.ClientConnected());
    tunnel.Disconnect();

    // Another key stored for the host (as after a server reinstall, or an interception): refused
    // with and without the window, nobody is asked, and the stored keys stay as they are.
    const QByteArray otherHost = ForeignKeyLine(QStringLiteral("[other.example]:2200"));
    const QByteArray stale = ForeignKeyLine(HostToken(ssh));
    const QByteArray stored = otherHost + '\n' + stale + '\n';
    ASSERT_TRUE(WriteFile(TSSHConnection::KnownHostsFile(), stored));
    for (const bool window : {false, true}) {
        SCOPED_TRACE(window ? "window" : "command line");
        if (window)
            AnswerKeyQuestions(true);
        Questions.clear();
        const QString changed = ErrorOf([&] { tunnel.Connect(); });
        EXPECT_TRUE(changed.startsWith(QStringLiteral("The key of SSH server %1 differs from the key stored for it in %2:2 ")
                                           .arg(ssh.Host, QDir::toNativeSeparators(TSSHConnection::KnownHostsFile()))))
            << changed.toStdString();
        EXPECT_TRUE(changed.contains(QStringLiteral("(fingerprint of the key received: %1)").arg(KeygenFingerprint(ssh))))
            << changed.toStdString();
        EXPECT_TRUE(changed.contains(QStringLiteral("ssh-keygen -R \"%1\"").arg(HostToken(ssh)))) << changed.toStdString();
        EXPECT_TRUE(Questions.isEmpty());
        EXPECT_FALSE(tunnel.ClientConnected());
        EXPECT_EQ(KnownHostsText().toUtf8(), stored);
    }
}

// Hosts the user already trusts in OpenSSH (~/.ssh/known_hosts, plain or hashed) are known
// without a question; a different or revoked key stored there is refused even where a window
// would accept anything.
TEST_F(SshTunnelTest, OpenSshKnownHostsDecideBeforeAnyQuestion)
{
    FQ_REQUIRE_SSH(ssh);
    const QByteArray serverKey = ServerKeyLine(ssh);
    ASSERT_FALSE(serverKey.isEmpty()) << "FQ_SSH_HOST_KEY names no readable public key";
    AnswerKeyQuestions(true);
    struct TCase {
        const char* Name;
        QByteArray Lines;
        bool Hash; // ssh-keygen -H hashes the host names, as HashKnownHosts does
        const char* Refusal; // empty: accepted without a question
    };
    const TCase cases[] = {
        {"plain entry among others", "# keys\n" + ForeignKeyLine(QStringLiteral("elsewhere.example")) + '\n' + serverKey + '\n',
            false, ""},
        {"hashed entry", serverKey + '\n', true, ""},
        {"changed key", ForeignKeyLine(HostToken(ssh)) + '\n', false, "differs from the key stored for it in "},
        {"changed key, hashed", ForeignKeyLine(HostToken(ssh)) + '\n', true, "differs from the key stored for it in "},
        {"revoked key", "@revoked " + serverKey + '\n' + serverKey + '\n', false, "is marked as revoked in "},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Name);
        QFile::remove(TSSHConnection::KnownHostsFile());
        ASSERT_TRUE(WriteFile(UserKnownHostsFile(), test.Lines));
        if (test.Hash) {
            const QByteArray hashed = RunTool(QStringLiteral("ssh-keygen"), {QStringLiteral("-H"), QStringLiteral("-f"), UserKnownHostsFile()});
            ASSERT_FALSE(hashed.startsWith("failed")) << hashed.toStdString();
            QFile::remove(UserKnownHostsFile() + QStringLiteral(".old"));
            ASSERT_TRUE(QFile(UserKnownHostsFile()).open(QIODevice::ReadOnly));
        }
        const QByteArray userFile = [] {
            QFile file(UserKnownHostsFile());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        Questions.clear();
        TSSHConnection tunnel;
        Fill(tunnel, ssh, 3306);
        const QString error = ErrorOf([&] { tunnel.Connect(); });
        if (*test.Refusal == '\0') {
            EXPECT_EQ(error, QStringLiteral("<no error>"));
            EXPECT_TRUE(tunnel.ClientConnected());
        } else {
            EXPECT_TRUE(error.contains(QString::fromLatin1(test.Refusal) + QDir::toNativeSeparators(UserKnownHostsFile())))
                << error.toStdString();
            EXPECT_FALSE(tunnel.ClientConnected());
        }
        tunnel.Disconnect();
        EXPECT_TRUE(Questions.isEmpty());
        // OpenSSH's file is only read; the program's own file gets nothing either.
        QFile after(UserKnownHostsFile());
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), userFile);
        EXPECT_TRUE(KnownHostsText().isEmpty());
    }
}

TEST_F(SshTunnelTest, FailuresLeaveNothingConnected)
{
    FQ_REQUIRE_SSH(ssh);
    AnswerKeyQuestions(true);
    struct TCase {
        const char* Name;
        QString Password;
        int Port;
        const char* MessageStart;
    };
    const int closedPort = FreePortRun(1);
    const TCase cases[] = {
        {"wrong password", ssh.Password + QStringLiteral("-wrong"), ssh.Port, "SSH authentication of user "},
        {"nothing listens", ssh.Password, closedPort, "Cannot connect to SSH server "},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSSHConnection tunnel;
        Fill(tunnel, ssh, 3306);
        tunnel.SetPassword(c.Password);
        tunnel.SetPort(c.Port);
        const QString message = ErrorOf([&] { tunnel.Connect(); });
        EXPECT_TRUE(message.startsWith(QString::fromLatin1(c.MessageStart))) << message.toStdString();
        EXPECT_FALSE(tunnel.ClientConnected());
        EXPECT_FALSE(tunnel.ChannelConnected());
    }
}

// A database port that refuses: the client fails at once and the reason is kept for the log.
TEST_F(SshTunnelTest, RefusedDatabasePortIsReported)
{
    FQ_REQUIRE_SSH(ssh);
    FQ_REQUIRE_MYSQL(db);
    AnswerKeyQuestions(true);
    TSSHConnection tunnel;
    const int closedPort = FreePortRun(1);
    Fill(tunnel, ssh, closedPort);
    tunnel.Connect();
    TMysqlClient client;
    EXPECT_FALSE(client.Connect(db, tunnel.LocalPort()));
    const QStringList notices = tunnel.TakeTunnelNotices();
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.at(0).startsWith(
        QStringLiteral("Cannot forward a connection to %1:%2 through the SSH server: ").arg(ssh.Host).arg(closedPort)))
        << notices.at(0).toStdString();
    EXPECT_TRUE(tunnel.ChannelConnected());
}

TEST(SshKeyStoreTest, FolderThatCannotBeCreatedIsReported)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile blocker(dir.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker.fileName() + QStringLiteral("/data")));
    const QString folder = TSSHConnection::KeyStoreFolder();
    TSSHConnection tunnel;
    tunnel.SetHost(QStringLiteral("127.0.0.1"));
    const QString message = ErrorOf([&] { tunnel.Connect(); });
    qputenv("XDG_DATA_HOME", saved);
    EXPECT_TRUE(folder.startsWith(blocker.fileName()));
    EXPECT_EQ(message, QStringLiteral("Cannot create \"%1\"").arg(QDir::toNativeSeparators(folder)));
}

} // namespace
