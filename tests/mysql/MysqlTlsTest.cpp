// TLS to the test server of scripts/test, whose certificate a throwaway authority signed for the
// name "localhost" only: each mode's logon succeeds or is refused with the reason, and the server
// says whether the session is encrypted.
#include "MysqlTestConnection.h"
#include "common/ErrorOf.h"

#include "dbaccess/DBQuery.h"
#include "mysql/MysqlTls.h"

#include <gtest/gtest.h>

#include <QProcessEnvironment>
#include <QTemporaryDir>

namespace {

// Reads a variable from the process environment; an unset one gives an empty string, which SetUp
// takes as a run outside the test script.
QString Env(const char* name)
{
    return QProcessEnvironment::systemEnvironment().value(QString::fromLatin1(name));
}

// The files the test script made for the server.
struct TTlsFiles {
    // The paths are read when the fixture is constructed, before SetUp runs; CA is the authority
    // that signed the server's certificate, and OtherCA is one that did not, as the refusals below
    // show.
    QString CA = Env("FQ_MYSQL_TLS_CA");
    QString OtherCA = Env("FQ_MYSQL_TLS_OTHER_CA");
    // The client certificate and key are used only for the account that demands them in the second
    // test.
    QString ClientCert = Env("FQ_MYSQL_TLS_CLIENT_CERT");
    QString ClientKey = Env("FQ_MYSQL_TLS_CLIENT_KEY");
};

// Each test runs only with a test server and a CA path; the connections that Connection makes are
// not connected yet, so each test decides when Connect runs and can catch its error.
class MysqlTlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FQ_REQUIRE_MYSQL_IN(Server);
        // Only the CA path decides the skip; the other three paths are used as read.
        if (Files.CA.isEmpty())
            GTEST_SKIP() << "FQ_MYSQL_TLS_CA is not set; run the tests through scripts/test";
    }

    // A connection with the TLS options; host empty: the test server's own (127.0.0.1).
    std::unique_ptr<TDBConnection> Connection(const QString& mode, const QString& ca, const QString& host = QString())
    {
        auto connection = NewMysqlTestConnection(Server);
        if (!host.isEmpty())
            connection->SetServer(host);
        // Mode and CA are set even when empty, so an empty mode takes the provider's default,
        // which the cases expect to encrypt like preferred.
        connection->SetProviderOption(kMysqlTlsModeOption, mode);
        connection->SetProviderOption(kMysqlTlsCAOption, ca);
        return connection;
    }
    // The session's cipher as the server reports it; empty for clear text.
    static QString Cipher(TDBConnection& connection)
    {
        TDBQuery query(&connection);
        // SHOW STATUS gives a name column and a value column; the cipher is the value in column 1.
        query.SetSQL(QStringLiteral("SHOW STATUS LIKE 'Ssl_cipher'"));
        query.Open();
        // A missing row gives a marker that is not empty, so it can never pass for a clear-text
        // session.
        return query.Eof() ? QStringLiteral("<no row>") : query.AsText(1);
    }

    TMysqlTestServer Server;
    TTlsFiles Files;
};

TEST_F(MysqlTlsTest, EachModeEncryptsOrRefusesWithTheReason)
{
    struct TCase {
        const char* Mode;
        QString CA;
        const char* Host; // empty: 127.0.0.1, which the certificate does not name
        bool Encrypted;
        const char* Refusal; // part of the message of a refused logon; empty when it succeeds
    };
    // The first seven cases log on: every mode without a CA file encrypts except off, mode names
    // are read in upper case with an underscore, and verify-identity needs host localhost. The
    // last five are refused: a foreign CA fails even under required once a CA file is given, and
    // verify-identity names its cause for a wrong authority, for a host the certificate does not
    // name, and for no CA file at all.
    const TCase cases[] = {
        {"off", QString(), "", false, ""},
        {"", QString(), "", true, ""}, // preferred: the server offers TLS
        {"preferred", QString(), "", true, ""},
        {"required", QString(), "", true, ""},
        {"verify-ca", Files.CA, "", true, ""},
        {"VERIFY_CA", Files.CA, "", true, ""},
        {"verify-identity", Files.CA, "localhost", true, ""},
        {"verify-ca", Files.OtherCA, "", false, "self-signed certificate in certificate chain (TLS mode \"verify-ca\", CA file"},
        {"required", Files.OtherCA, "", false, "self-signed certificate in certificate chain (TLS mode \"required\", CA file"},
        {"verify-identity", Files.OtherCA, "localhost", false, "certificate must be signed by the authority in the CA file"},
        {"verify-identity", Files.CA, "", false, "name the server as the logon gives it (\"127.0.0.1\")"},
        {"verify-identity", QString(), "localhost", false, "the system's certificate authorities"},
    };
    for (const TCase& test : cases) {
        // The trace names the mode, the CA path and the host, since the same mode appears in
        // several cases.
        SCOPED_TRACE(std::string(test.Mode) + " " + test.CA.toStdString() + " " + test.Host);
        auto connection = Connection(QString::fromLatin1(test.Mode), test.CA, QString::fromLatin1(test.Host));
        // ErrorOf turns what Connect throws into its message; a logon that throws nothing is
        // checked against "<no error>" below.
        const QString error = ErrorOf([&] { connection->Connect(); });
        // A refusal is expected whenever its text is not empty, and only that part of the message
        // is compared.
        if (*test.Refusal != '\0') {
            EXPECT_TRUE(error.contains(QString::fromLatin1(test.Refusal))) << error.toStdString();
            // A refused logon must leave the connection unconnected.
            EXPECT_FALSE(connection->IsConnected());
            continue;
        }
        // ASSERT ends the test here, since Cipher would run a query on a connection that failed to
        // log on.
        ASSERT_EQ(error, QStringLiteral("<no error>"));
        const QString cipher = Cipher(*connection);
        // Encryption is judged by whether the server reports any cipher, not by which one.
        EXPECT_EQ(!cipher.isEmpty(), test.Encrypted) << cipher.toStdString();
    }
}

TEST_F(MysqlTlsTest, AnAccountThatDemandsAClientCertificateGetsIt)
{
    // A copy of the server settings with the account that demands a client certificate; the
    // database is cleared so the logon names none.
    TMysqlTestServer account = Server;
    account.User = QStringLiteral("fqtls");
    account.Password = QStringLiteral("fq-Tls-pw1");
    account.Database.clear();
    auto without = NewMysqlTestConnection(account);
    // Verify-ca with the right authority lets TLS succeed, so the expected "Access denied" is the
    // account's refusal, not a TLS failure.
    without->SetProviderOption(kMysqlTlsModeOption, QStringLiteral("verify-ca"));
    without->SetProviderOption(kMysqlTlsCAOption, Files.CA);
    EXPECT_TRUE(ErrorOf([&] { without->Connect(); }).contains(QStringLiteral("Access denied")));

    auto with = NewMysqlTestConnection(account);
    with->SetProviderOption(kMysqlTlsModeOption, QStringLiteral("verify-ca"));
    with->SetProviderOption(kMysqlTlsCAOption, Files.CA);
    // With both certificate and key, the same account logs on and the session is encrypted.
    with->SetProviderOption(kMysqlTlsCertOption, Files.ClientCert);
    with->SetProviderOption(kMysqlTlsKeyOption, Files.ClientKey);
    ASSERT_EQ(ErrorOf([&] { with->Connect(); }), QStringLiteral("<no error>"));
    EXPECT_FALSE(Cipher(*with).isEmpty());
}

// Settings that cannot work are refused before any connect, naming the setting.
TEST(MysqlTlsSettingsTest, WhatASettingLacksIsNamed)
{
    // An empty file that exists stands in as a certificate or key, while the second path is never
    // created.
    QTemporaryDir dir;
    const QString file = dir.filePath("ca.pem");
    QFile touch(file);
    ASSERT_TRUE(touch.open(QIODevice::WriteOnly));
    touch.close();
    const QString missing = dir.filePath("missing.pem");
    struct TCase {
        QString Mode, CA, Cert, Key;
        const char* Problem; // empty: usable
    };
    // Usable: no mode, any letter case, "disabled" even with a missing CA file, and
    // verify-identity without a CA file because it falls back to the system's authorities.
    // Refused: an unknown mode, verify-ca without a CA file, a certificate without its key or a
    // key without its certificate, and a CA file that does not exist.
    const TCase cases[] = {
        {"", "", "", "", ""},
        {"Preferred", "", "", "", ""},
        {"disabled", missing, "", "", ""}, // off uses no file
        {"verify-identity", "", "", "", ""}, // the system's authorities
        {"sometimes", "", "", "", "The TLS mode \"sometimes\" of the MySQL logon is unknown: use one of off, preferred, "
                                  "required, verify-ca, verify-identity."},
        {"verify-ca", "", "", "", "checks the server's certificate against a CA file: please enter the CA file"},
        {"required", "", file, "", "names a TLS client certificate without its key"},
        {"required", "", "", file, "names a TLS client key without its certificate"},
        {"verify-ca", missing, "", "", "The TLS CA file \""},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Mode.toStdString());
        // The check needs no connection; an empty result means the settings can be used.
        const QString problem = MysqlTlsSettingsProblem(test.Mode, test.CA, test.Cert, test.Key);
        if (*test.Problem == '\0')
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        else
            EXPECT_TRUE(problem.contains(QString::fromUtf8(test.Problem))) << problem.toStdString();
    }
    // Each name the provider lists parses in upper case and prints back as the same name, so
    // parsing ignores letter case and names round-trip; each parse overwrites the starting value
    // of mode.
    TMysqlTlsMode mode = TMysqlTlsMode::Off;
    for (const QString& name : MysqlTlsModeNames()) {
        ASSERT_TRUE(ParseMysqlTlsMode(name.toUpper(), mode));
        EXPECT_EQ(MysqlTlsModeName(mode), name);
    }
}

} // namespace
