/*
 * Integration tests of MySQL logon against a live server. Logon is tried from a session-file
 * section, from command-line keys, and through the interactive form and its database drop-down;
 * the tests also cover session upkeep after connect and on lost connections. Each test gets a
 * fresh TDBLogon, and the stored list of recent MySQL entries is cleared first, so any stored
 * entry comes from the test itself. Scalar reads one value through a connection, and TLogCapture
 * records the global log for the life of one scope.
 */
#include "DBTestUtil.h"

#include "db/DBDictionary.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/MysqlDBDictionary.h"
#include "db/MysqlDBLogonOption.h"
#include "db/MysqlLogonRules.h"
#include "db/PasswordCipher.h"
#include "db/SqlExecutor.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "log/Log.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Returns the first column of the first row, or an empty string when the query yields no row.
QString Scalar(TDBConnection& connection, const QString& sql)
{
    TDBQuery query(&connection);
    query.SetSQL(sql);
    query.Open();
    return query.Eof() ? QString() : query.AsText(0);
}

// Collects the global log while a test runs.
class TLogCapture {
public:
    // The appender is registered for the object's lifetime and removed in the destructor, before
    // the member it points to is destroyed.
    TLogCapture() { TLog::GlobalLogger().AddAppender(&FLog); }
    ~TLogCapture() { TLog::GlobalLogger().RemoveAppender(&FLog); }
    bool Contains(const QString& text) const { return FLog.GetText().contains(text); }

private:
    TMemoryLogAppender FLog;
};

class MysqlLogonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FQ_REQUIRE_MYSQL_IN(Server);
        RegisterKinds();
        // Clears recent entries saved by earlier tests, so the form starts from its defaults with
        // an empty recent list.
        TSettingsStore::DeleteKey(QStringLiteral("Software\\Tarnwell\\MysqlList"));
        Logon = std::make_unique<TDBLogon>(QStringLiteral("Mysql"));
    }

    // Keys are given as key=value strings; the password is a parameter so tests can pass a wrong
    // one.
    QStringList CmdParams(const QString& password) const
    {
        return {QStringLiteral("server=") + Server.Host, QStringLiteral("port=") + QString::number(Server.Port),
            QStringLiteral("username=") + Server.User, QStringLiteral("password=") + password,
            QStringLiteral("database=") + Server.Database, QStringLiteral("unicode=True")};
    }

    // Writes, or overwrites, a session file with a [SourceDB] section and CRLF line ends. The
    // password is stored encrypted with PasswordEncrypted=1 even though SavePassword is 0. Every
    // call reuses the same file name in the test's temporary folder.
    QString SessionFile(const QString& password)
    {
        const QString path = Folder.filePath(QStringLiteral("logon.uld"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QString text = QStringLiteral("[SourceDB]\r\nSavePassword=0\r\nPasswordEncrypted=1\r\nPassword=%1\r\n"
                                            "UseUnicode=1\r\nUseSSH=0\r\nDBType=Mysql\r\nServer=%2\r\nPort=%3\r\n"
                                            "Username=%4\r\nDatabase=%5\r\n")
                                 .arg(EncryptPassword(password), Server.Host, QString::number(Server.Port), Server.User,
                                     Server.Database);
        file.write(text.toUtf8());
        return path;
    }

    TMysqlTestServer Server;
    std::unique_ptr<TDBLogon> Logon;
    // The temporary folder and its session file are removed when the test object is destroyed.
    QTemporaryDir Folder;
};

TEST_F(MysqlLogonTest, LogsOnFromASessionFileSection)
{
    ASSERT_TRUE(Logon->LogonByIni(SessionFile(Server.Password), QStringLiteral("SourceDB")));
    EXPECT_TRUE(Logon->IsConnected());
    // The logon opens the database named in the section.
    EXPECT_EQ(Scalar(*Logon->Connection(), QStringLiteral("select database()")), Server.Database);
    EXPECT_EQ(Logon->Connection()->ProviderOption("UseUnicode"), "True");
    // The display name has the form user@host:port:database.
    EXPECT_EQ(Logon->GetDisplayName(),
        Server.User + "@" + Server.Host + ":" + QString::number(Server.Port) + ":" + Server.Database);
    Logon->Disconnect();
    EXPECT_FALSE(Logon->IsConnected());

    // The file is rewritten with a wrong password; the error names the database and the section
    // before the server's reason.
    const QString message = ErrorOf([&] { Logon->LogonByIni(SessionFile("wrong"), QStringLiteral("SourceDB")); });
    EXPECT_TRUE(message.startsWith("Cannot log on to the database \"" + Server.Database + "\" with the logon in section [SourceDB] of "))
        << message.toStdString();
    EXPECT_TRUE(message.contains(": Access denied"))
        << message.toStdString();
    EXPECT_TRUE(
        ErrorOf([&] { Logon->LogonByIni(Folder.filePath("none.uld"), "SourceDB"); }).startsWith("Unable to read from"));
}

TEST_F(MysqlLogonTest, LogsOnFromCommandLineKeys)
{
    ASSERT_TRUE(Logon->LogonByCmd(CmdParams(Server.Password)));
    EXPECT_EQ(Scalar(*Logon->Connection(), QStringLiteral("select database()")), Server.Database);
    Logon->Disconnect();

    // The long keys win over the short ones.
    QStringList params = CmdParams(Server.Password);
    // Both database keys are now present; the error below names the one given by mysql_database.
    params << QStringLiteral("mysql_database=logon_no_such_db");
    const QString message = ErrorOf([&] { Logon->LogonByCmd(params); });
    EXPECT_TRUE(message.startsWith("Cannot log on to the database \"logon_no_such_db\" with the command-line logon: "))
        << message.toStdString();
    // A failed logon leaves no session.
    EXPECT_FALSE(Logon->IsConnected());
    // A second logon is a new logon, not the earlier session under new settings.
    ASSERT_TRUE(Logon->LogonByCmd(CmdParams(Server.Password)));
    const QString denied = ErrorOf([&] { Logon->LogonByCmd(CmdParams("wrong")); });
    EXPECT_TRUE(denied.startsWith("Cannot log on to the database \"" + Server.Database + "\" with the command-line logon: Access denied"))
        << denied.toStdString();
    // The failure leaves no connection, not even the one made just before.
    EXPECT_FALSE(Logon->IsConnected());
}

TEST_F(MysqlLogonTest, PacketLimitIsRaisedAndTheSessionRenewed)
{
    // The connection object exists before the logon and is the one the logon then opens.
    TDBConnection& connection = *Logon->Connection();
    ASSERT_TRUE(Logon->LogonByCmd(CmdParams(Server.Password)));
    // The logon leaves the server's global max_allowed_packet at kMaxAllowedPacket or above.
    EXPECT_GE(
        Scalar(connection, "select @@global.max_allowed_packet").toLongLong(), TMysqlDBLogonOption::kMaxAllowedPacket);
    // Already high enough: no set statement, and the session stays (a new one costs a TLS
    // handshake). The look-up reads its result to the end, so no statement is ended from a
    // second connection.
    const QString before = Scalar(connection, QStringLiteral("select connection_id()"));
    // COM_KILL counts KILL statements server-wide, so an unchanged value shows the second
    // AfterConnect ended nothing.
    const auto kills = [&] {
        return Scalar(connection, QStringLiteral("select VARIABLE_VALUE from information_schema.GLOBAL_STATUS "
                                                 "where VARIABLE_NAME = 'COM_KILL'"));
    };
    const QString killsBefore = kills();
    TLogCapture log;
    // This second AfterConnect finds the limit already high enough.
    Logon->GetLogonOption()->AfterConnect(connection);
    EXPECT_TRUE(connection.IsConnected());
    EXPECT_EQ(Scalar(connection, QStringLiteral("select connection_id()")), before);
    EXPECT_EQ(kills(), killsBefore);
    // The option logs this text only when it sets the limit.
    EXPECT_FALSE(log.Contains(QStringLiteral("set max_allowed_packet to")));
    // Nothing happens to a connection that is not up.
    connection.Disconnect();
    Logon->GetLogonOption()->AfterConnect(connection);
    EXPECT_FALSE(connection.IsConnected());
}

TEST_F(MysqlLogonTest, EnsureConnectedReopensALostSession)
{
    ASSERT_TRUE(Logon->LogonByCmd(CmdParams(Server.Password)));
    TDBConnection& connection = *Logon->Connection();
    // With a live session, EnsureConnected returns true.
    EXPECT_TRUE(Logon->EnsureConnected());
    // Killed from another session: the probe fails and a new session replaces it.
    const QString id = Scalar(connection, QStringLiteral("select connection_id()"));
    TDBLogon other(QStringLiteral("Mysql"));
    ASSERT_TRUE(other.LogonByCmd(CmdParams(Server.Password)));
    // KILL takes the connection id read through the first logon.
    other.Connection()->ExecSQL(QStringLiteral("KILL ") + id);
    EXPECT_TRUE(Logon->EnsureConnected());
    // A different connection id shows the session was replaced on the same connection object.
    EXPECT_NE(Scalar(connection, QStringLiteral("select connection_id()")), id);
    Logon->Disconnect();
    // A disconnected logon is reopened too.
    EXPECT_TRUE(Logon->EnsureConnected());

    // A logon that cannot be reopened reports why.
    QStringList shown;
    // The handler captures the local list by reference, so it is reset before the assertions below
    // can end the test early.
    TDBLogon::SetMessageHandler([&](const QString& message) { shown << message; });
    connection.Disconnect();
    // With the session closed and the stored password wrong, reopening has to fail.
    connection.SetPassword(QStringLiteral("wrong"));
    EXPECT_FALSE(Logon->EnsureConnected());
    TDBLogon::SetMessageHandler(nullptr);
    // Exactly one message is shown for the failed reopen.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown.front().contains("Access denied"));
}

TEST_F(MysqlLogonTest, InteractiveLogonPicksADatabaseAndRemembersTheEntry)
{
    // The form for a Mysql logon is a TMysqlLogonRules, and the test drives it through its fields.
    auto* form = dynamic_cast<TMysqlLogonRules*>(Logon->GetLogonForm());
    ASSERT_NE(form, nullptr);
    // A first logon proposes root on this machine.
    EXPECT_EQ(form->Username, "root");
    EXPECT_EQ(form->Server, "localhost");
    EXPECT_EQ(form->Port, 3306);
    EXPECT_TRUE(form->UseUnicode);
    EXPECT_EQ(form->StatusText(), "Not Connected.");

    form->Server = Server.Host;
    form->Port = Server.Port;
    form->Username = Server.User;
    form->Password = QStringLiteral("wrong");
    // A failed connect reports an error, sets the status text and stores no recent entry.
    EXPECT_NE(ErrorOf([&] { form->ConnectClick(); }), "<no error>");
    EXPECT_EQ(form->StatusText(), "Cannot Connect.");
    EXPECT_TRUE(Logon->GetLogonOption()->GetRecentEntries().isEmpty());

    form->Password = Server.Password;
    form->SavePassword = true;
    // With no database typed, the connect picks one of the server's databases, none of the three
    // listed below, and writes it back to the form.
    form->Database.clear();
    ASSERT_TRUE(form->ConnectClick());
    EXPECT_EQ(form->StatusText(), "Connected.");
    const QString picked = Logon->Connection()->Database();
    EXPECT_FALSE(picked.isEmpty());
    EXPECT_FALSE(QStringList({"information_schema", "performance_schema", "mysql"}).contains(picked));
    EXPECT_EQ(form->Database, picked);
    EXPECT_EQ(Scalar(*Logon->Connection(), QStringLiteral("select database()")), picked);

    const QString name = Logon->GetDisplayName();
    // A fresh option object reads back what the connect stored: the display name as recent and
    // last entry, and the password, since SavePassword was set.
    TMysqlDBLogonOption stored;
    EXPECT_EQ(stored.GetRecentEntries(), QStringList {name});
    EXPECT_EQ(stored.ReadLastEntry(QString()), name);
    stored.LoadFromRegistry(name);
    EXPECT_EQ(stored.Password, Server.Password);

    // Connecting again with other settings is a new logon.
    form->Password = QStringLiteral("wrong");
    // The new connect fails and takes the earlier session down with it.
    EXPECT_NE(ErrorOf([&] { form->ConnectClick(); }), "<no error>");
    EXPECT_FALSE(Logon->IsConnected());

    // The next logon shows the last entry.
    TDBLogon next(QStringLiteral("Mysql"));
    // A new logon's form starts from the last stored entry rather than from the defaults.
    auto* nextForm = dynamic_cast<TMysqlLogonRules*>(next.GetLogonForm());
    ASSERT_NE(nextForm, nullptr);
    EXPECT_EQ(nextForm->RecentDatabases, QStringList {name});
    EXPECT_EQ(nextForm->Username, Server.User);
    EXPECT_EQ(nextForm->Password, Server.Password);
    // The entry keeps what was typed; the next connect picks again.
    EXPECT_EQ(nextForm->Database, "");
}

TEST_F(MysqlLogonTest, DatabaseDropDownListsTheServersDatabases)
{
    auto* form = dynamic_cast<TMysqlLogonRules*>(Logon->GetLogonForm());
    ASSERT_NE(form, nullptr);
    form->Server = Server.Host;
    form->Port = Server.Port;
    form->Username = Server.User;
    form->Password = Server.Password;
    form->Database = Server.Database;
    // The drop-down returns true when it fetched the list; it keeps the typed database and leaves
    // the logon unconnected.
    ASSERT_TRUE(form->DatabaseDropDown());
    EXPECT_TRUE(form->DatabaseItems.contains(Server.Database));
    EXPECT_TRUE(form->DatabaseItems.contains("information_schema"));
    EXPECT_EQ(form->Database, Server.Database);
    EXPECT_FALSE(Logon->IsConnected());
    // Unchanged text: no new round trip.
    EXPECT_FALSE(form->DatabaseDropDown());
    // The text has changed, so the fetch is tried again; the wrong password makes it fail, and the
    // reason is kept in LastError.
    form->Database = QStringLiteral("logon_not_there");
    form->Password = QStringLiteral("wrong");
    EXPECT_FALSE(form->DatabaseDropDown());
    EXPECT_TRUE(form->LastError().contains("Access denied"));
}

TEST_F(MysqlLogonTest, FactoryMakesTheSidesObjects)
{
    // Built from the type name alone; each getter gives the object for that database type.
    TDBObjectFactory factory(QStringLiteral("Mysql"));
    EXPECT_EQ(factory.GetDBType(), "Mysql");
    EXPECT_NE(dynamic_cast<TMysqlDBDictionary*>(factory.GetDictionary()), nullptr);
    // The factory and its logon share one connection.
    EXPECT_EQ(factory.GetConnection(), factory.GetLogon()->Connection());
    EXPECT_EQ(factory.GetConnection()->ProviderName(), "MySQL");
    ASSERT_TRUE(factory.GetLogon()->LogonByCmd(CmdParams(Server.Password)));
    // After logon, the dictionary's default schema is the logged-on database.
    EXPECT_EQ(factory.GetDictionary()->GetDefaultSchema(), Server.Database);
    EXPECT_TRUE(factory.GetDictionary()->HasSchemas());
    // The dictionary names its connection the way the logon displays it.
    EXPECT_EQ(factory.GetDictionary()->GetConnectionName(), factory.GetLogon()->GetDisplayName());
    EXPECT_TRUE(factory.GetSqlExecutor()->Execute(QStringLiteral("select 1")));
}

} // namespace
