#pragma once

#include <QString>

// Settings of the services scripts/test starts on 127.0.0.1, read from the environment.
struct TMysqlTestServer {
    QString Host;
    int Port = 0;
    QString User;
    QString Password;
    QString Database;
    bool Available() const { return Port != 0; }
};
struct TSshTestServer {
    QString Host;
    int Port = 0;
    QString User;
    QString Password;
    QString HostKeyFile; // the server's public host key (.pub), for comparing fingerprints
    bool Available() const { return Port != 0; }
};

TMysqlTestServer MysqlTestServer();
TSshTestServer SshTestServer();

// The folder the test main points $XDG_DATA_HOME / $XDG_CONFIG_HOME / $HOME into.
QString TestHomeFolder();
// Debian's own python3 (another python3 earlier on PATH cannot see Debian's modules).
QString DebianPython();

#define FQ_REQUIRE_MYSQL(server)                                                                  \
    const TMysqlTestServer server = MysqlTestServer();                                           \
    if (!server.Available())                                                                      \
    GTEST_SKIP() << "FQ_MYSQL_PORT is not set; run the tests through scripts/test"

// FQ_REQUIRE_MYSQL for a fixture that keeps the server in a member.
#define FQ_REQUIRE_MYSQL_IN(member)                                                               \
    member = MysqlTestServer();                                                                   \
    if (!member.Available())                                                                      \
    GTEST_SKIP() << "FQ_MYSQL_PORT is not set; run the tests through scripts/test"

#define FQ_REQUIRE_SSH(server)                                                                    \
    const TSshTestServer server = SshTestServer();                                               \
    if (!server.Available())                                                                      \
    GTEST_SKIP() << "FQ_SSH_PORT is not set; run the tests through scripts/test"
