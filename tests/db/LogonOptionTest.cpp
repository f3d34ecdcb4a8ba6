/*
 * Exercises TMysqlDBLogonOption and TDBFDBLogonOption, the values of one logon, as they move
 * between several places. Those places are the settings store of recent databases, session files
 * in ini form, command-line parameters, batch parameter strings, connections and the keyring.
 * SetUp clears both recent-database keys, and each fixture owns a temporary folder that
 * SessionFile writes into. FillSshMysqlOption fills a MySQL logon that uses an SSH tunnel and
 * saves both passwords. Several tests read the stored form directly through TLogonRegistryKey or
 * TIniFile, checking key names, key order and enciphered passwords as well as the values loaded
 * back.
 */
#include "DBTestUtil.h"

#include "db/DBFDBLogonOption.h"
#include "db/LogonRegistry.h"
#include "db/MysqlDBLogonOption.h"
#include "db/PasswordCipher.h"
#include "db/SSHConnection.h"
#include "dbaccess/DBConnection.h"
#include "platform/IniFile.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// Every test starts with empty lists of recent databases.
class LogonOptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterKinds();
        TSettingsStore::DeleteKey(QStringLiteral("Software\\Tarnwell\\MysqlList"));
        TSettingsStore::DeleteKey(QStringLiteral("Software\\Tarnwell\\DBFList"));
    }

    // Always the same path, opened with Truncate, so each call replaces the file's earlier
    // contents; called without text it leaves an empty file. EXPECT rather than ASSERT is used
    // because gtest's ASSERT macros only compile in functions returning void.
    QString SessionFile(const QByteArray& text = QByteArray())
    {
        const QString path = Folder.filePath(QStringLiteral("session.uld"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        return path;
    }

    // Fills every main and SSH value, with SavePassword on for both, so a round trip can compare
    // them all.
    static void FillSshMysqlOption(TMysqlDBLogonOption& option)
    {
        option.Username = QStringLiteral("admin");
        option.Password = QStringLiteral("s3cret!pw");
        option.SavePassword = true;
        option.Server = QStringLiteral("db.example.org");
        option.Port = QStringLiteral("3307");
        option.Database = QStringLiteral("shop");
        option.UseUnicode = QStringLiteral("True");
        option.UseSSH = true;
        option.SSHOption().Host = QStringLiteral("gate.example.org");
        option.SSHOption().Port = 2200;
        option.SSHOption().UserName = QStringLiteral("tunnel");
        option.SSHOption().Password = QStringLiteral("ssh-pw");
        option.SSHOption().SavePassword = true;
    }

    // One folder per fixture instance, removed with it.
    QTemporaryDir Folder;
};

TEST_F(LogonOptionTest, MysqlRegistryEntryRoundTrip)
{
    TMysqlDBLogonOption saved;
    FillSshMysqlOption(saved);
    // The entry is stored under this name below the MySQL list key.
    saved.SaveToRegistry(QStringLiteral("SSH admin@gate.example.org:3307:shop"));

    const TLogonRegistryKey raw(saved.GetRegistryPath(), QStringLiteral("SSH admin@gate.example.org:3307:shop"));
    EXPECT_EQ(saved.GetRegistryPath(), "Software\\Tarnwell\\MysqlList");
    // Matching EncryptPassword's output means the enciphering gives the same text for the same
    // password each time.
    EXPECT_EQ(raw.ReadString("Password"), EncryptPassword("s3cret!pw"));
    EXPECT_EQ(raw.ReadString("SSHPassword"), EncryptPassword("ssh-pw"));
    // The port is held as a string in the option but stored as an integer.
    EXPECT_EQ(raw.ReadInteger("Port"), 3307);
    EXPECT_TRUE(raw.ReadBool("PasswordEncrypted"));

    TMysqlDBLogonOption loaded;
    loaded.LoadFromRegistry(QStringLiteral("SSH admin@gate.example.org:3307:shop"));
    EXPECT_EQ(loaded.Username, "admin");
    EXPECT_EQ(loaded.Password, "s3cret!pw");
    EXPECT_TRUE(loaded.SavePassword);
    EXPECT_TRUE(loaded.PasswordEncrypted);
    EXPECT_EQ(loaded.Server, "db.example.org");
    EXPECT_EQ(loaded.Port, "3307");
    EXPECT_EQ(loaded.Database, "shop");
    EXPECT_EQ(loaded.UseUnicode, "True");
    EXPECT_TRUE(loaded.UseSSH);
    EXPECT_EQ(loaded.SSHOption().Host, "gate.example.org");
    EXPECT_EQ(loaded.SSHOption().Port, 2200);
    EXPECT_EQ(loaded.SSHOption().UserName, "tunnel");
    EXPECT_EQ(loaded.SSHOption().Password, "ssh-pw");
    EXPECT_TRUE(loaded.SSHOption().SavePassword);
    // The saved name is the only recent entry, since SetUp emptied the list.
    EXPECT_EQ(loaded.GetRecentEntries(), QStringList {"SSH admin@gate.example.org:3307:shop"});
}

TEST_F(LogonOptionTest, UnsavedPasswordStaysOutOfTheRegistryButNotOutOfSessionFiles)
{
    TMysqlDBLogonOption option;
    FillSshMysqlOption(option);
    option.SavePassword = false;
    option.SSHOption().SavePassword = false;
    option.SaveToRegistry(QStringLiteral("entry"));
    const TLogonRegistryKey raw(option.GetRegistryPath(), QStringLiteral("entry"));
    // With SavePassword off, both stored passwords are empty.
    EXPECT_EQ(raw.ReadString("Password"), "");
    EXPECT_EQ(raw.ReadString("SSHPassword"), "");

    const QString file = SessionFile();
    option.SaveToIni(file, QStringLiteral("SourceDB"));
    const TIniFile ini(file);
    // The session file still carries both passwords enciphered, and SavePassword is written as "1"
    // whatever the option says.
    EXPECT_EQ(ini.ReadString("SourceDB", "Password"), EncryptPassword("s3cret!pw"));
    EXPECT_EQ(ini.ReadString("SourceDB", "SSHPassword"), EncryptPassword("ssh-pw"));
    EXPECT_EQ(ini.ReadString("SourceDB", "SavePassword"), "1") << "the section keeps the password";
}

// Stored passwords are enciphered with a fixed key, so only the file's permissions keep other
// users of the machine from them, as the per-user registry does on Windows.
TEST_F(LogonOptionTest, SavedPasswordsAreReadableByTheUserAlone)
{
    TMysqlDBLogonOption option;
    FillSshMysqlOption(option);
    option.SavePassword = true;
    // Round 0 creates the settings file and round 1 rewrites the existing one, and both must leave
    // it private.
    for (int round = 0; round < 2; ++round) { // created, then rewritten
        option.SaveToRegistry(QStringLiteral("entry %1").arg(round));
        const QString file = TSettingsStore::OpenKey(option.GetRegistryPath())->fileName();
        ASSERT_TRUE(QFile::exists(file)) << file.toStdString();
        // The User bits describe the current user and may be reported alongside the Owner bits, so
        // they are masked out. What remains must be owner read and write, with no group or other
        // bits. The hex print shows the raw bits on failure.
        EXPECT_EQ(QFile::permissions(file) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner)
            << std::hex << int(QFile::permissions(file));
    }
}

TEST_F(LogonOptionTest, SessionFileSectionKeysAndRoundTrip)
{
    TMysqlDBLogonOption saved;
    FillSshMysqlOption(saved);
    // The existing [Load] section must survive the save, as checked below.
    const QString file = SessionFile("[Load]\r\nLoadType=Append\r\n");
    saved.SaveToIni(file, QStringLiteral("SourceDB"));
    const TIniFile ini(file);
    // Exact key order: the 16 keys of a logon with a tunnel, SSH keys coming between DBType and
    // Server.
    EXPECT_EQ(ini.ReadSection("SourceDB"),
        (QStringList {"SavePassword", "PasswordEncrypted", "Password", "UseUnicode", "UseSSH", "DBType", "SSHHost",
            "SSHPort", "SSHUserName", "SSHSavePassword", "SSHPasswordEncrypted", "SSHPassword", "Server", "Port",
            "Username", "Database"}));
    EXPECT_EQ(ini.ReadString("SourceDB", "DBType"), "Mysql");
    // "True" is written as "1" and read back as "True".
    EXPECT_EQ(ini.ReadString("SourceDB", "UseUnicode"), "1");
    EXPECT_EQ(ini.ReadString("SourceDB", "PasswordEncrypted"), "1");
    EXPECT_EQ(ini.ReadString("Load", "LoadType"), "Append");

    TMysqlDBLogonOption loaded;
    loaded.LoadFromIni(file, QStringLiteral("SourceDB"));
    EXPECT_EQ(loaded.Password, "s3cret!pw");
    EXPECT_EQ(loaded.UseUnicode, "True");
    EXPECT_EQ(loaded.Port, "3307");
    EXPECT_EQ(loaded.SSHOption().Host, "gate.example.org");
    EXPECT_EQ(loaded.SSHOption().Port, 2200);
    EXPECT_EQ(loaded.SSHOption().Password, "ssh-pw");

    // Without the tunnel no SSH key is written.
    TDBFDBLogonOption dbf;
    dbf.Database = QStringLiteral("/data/dbf");
    dbf.DBFFormat = QStringLiteral("dfFoxPro2");
    dbf.SaveToIni(file, QStringLiteral("TargetDB"));
    // Without the tunnel no SSH key is written and neither are Server or Port, but DBFFormat is
    // appended. The Password key is written even when empty.
    EXPECT_EQ(TIniFile(file).ReadSection("TargetDB"),
        (QStringList {"SavePassword", "PasswordEncrypted", "Password", "UseUnicode", "UseSSH", "DBType", "Username",
            "Database", "DBFFormat"}));
    EXPECT_EQ(TIniFile(file).ReadString("TargetDB", "Password"), "");
}

// A damaged stored password is refused with its place, never turned into an empty or shorter one.
TEST_F(LogonOptionTest, StoredPasswordsThatCannotBeDecipheredAreRefusedNamingTheirPlace)
{
    // The damaged versions of good: the first two characters replaced by non-hex ones, the last
    // character dropped, or only the first 22 characters kept.
    const QString good = EncryptPassword(QStringLiteral("s3cret!pw"));
    const struct {
        const char* Key;
        QString Stored;
        const char* Reason;
    } cases[] = {
        {"Password", QStringLiteral("zz") + good.mid(2), "not a Hex String"},
        {"Password", good.left(good.size() - 1), "not a whole number of cipher blocks"},
        {"SSHPassword", good.left(16 + 6), "not a whole number of cipher blocks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key);
        // Only the key named by the case gets the damaged text, and the other key keeps good, so
        // the error can come from that key alone.
        const bool ssh = QByteArray(c.Key) == "SSHPassword";
        // Both "Encrypted" flags are set and UseSSH is on, so both passwords are deciphered on
        // load.
        const QString file = SessionFile(QStringLiteral("[SourceDB]\r\nPasswordEncrypted=1\r\nPassword=%1\r\n"
                                                        "UseSSH=1\r\nSSHPasswordEncrypted=1\r\nSSHPassword=%2\r\n")
                                             .arg(ssh ? good : c.Stored, ssh ? c.Stored : good)
                                             .toUtf8());
        TMysqlDBLogonOption fromFile;
        const QString fileError = ErrorOf([&] { fromFile.LoadFromIni(file, QStringLiteral("SourceDB")); });
        // The file error names the key, the section and the file, then carries the deciphering
        // error after "Error: ".
        EXPECT_TRUE(fileError.startsWith(QStringLiteral("The stored password \"%1\" in section \"SourceDB\" of %2 "
                                                        "cannot be deciphered: Error: ")
                                             .arg(QString::fromLatin1(c.Key), file)))
            << fileError.toStdString();
        EXPECT_TRUE(fileError.contains(QString::fromLatin1(c.Reason))) << fileError.toStdString();

        TMysqlDBLogonOption saved;
        FillSshMysqlOption(saved);
        saved.SaveToRegistry(QStringLiteral("entry"));
        TLogonRegistryKey raw(saved.GetRegistryPath(), QStringLiteral("entry"));
        // Overwrites one value of an entry that was saved correctly.
        raw.WriteString(QString::fromLatin1(c.Key), c.Stored);
        TMysqlDBLogonOption fromRegistry;
        const QString registryError = ErrorOf([&] { fromRegistry.LoadFromRegistry(QStringLiteral("entry")); });
        // The registry message ends with exactly the error DecryptPassword gives for the same
        // text.
        EXPECT_EQ(registryError,
            QStringLiteral("The stored password \"%1\" of the key \"%2\\entry\" cannot be deciphered: %3")
                .arg(QString::fromLatin1(c.Key), saved.GetRegistryPath(), ErrorOf([&] { DecryptPassword(c.Stored); })));
    }
}

TEST_F(LogonOptionTest, SessionFileDefaults)
{
    // A minimal file, so every value it leaves out shows its default.
    const QString file = SessionFile("[SourceDB]\r\nServer=h\r\nUseSSH=1\r\nSSHHost=g\r\nPassword=plain\r\n"
                                     "[TargetDB]\r\nDatabase=/x\r\n");
    TMysqlDBLogonOption mysql;
    mysql.LoadFromIni(file, QStringLiteral("SourceDB"));
    // The defaults are port 3306, SSH port 22 and UseUnicode "False".
    EXPECT_EQ(mysql.Port, "3306");
    EXPECT_EQ(mysql.SSHOption().Port, 22);
    EXPECT_EQ(mysql.UseUnicode, "False");
    // Without "PasswordEncrypted" the password is taken as written.
    EXPECT_EQ(mysql.Password, "plain");
    TDBFDBLogonOption dbf;
    dbf.LoadFromIni(file, QStringLiteral("TargetDB"));
    // A DBF section without a format loads as "dfdBaseVII".
    EXPECT_EQ(dbf.DBFFormat, "dfdBaseVII");
    EXPECT_EQ(dbf.Database, "/x");
    EXPECT_FALSE(dbf.UseSSH);
}

TEST_F(LogonOptionTest, CommandLineKeys)
{
    TMysqlDBLogonOption mysql;
    // Keys are trimmed and case-insensitive. Values are trimmed at both ends but keep inner
    // spaces, as in "p 1". Unknown keys such as "session" are ignored, and the empty
    // "mysql_server=" does not replace "h1". The value "TRUE" is lower-cased to "true".
    mysql.LoadFromCmdParams({"session=a.uld", " SERVER = h1 ", "database=db1", "username=u1", "password= p 1 ",
        "port=3310", "unicode=TRUE", "mysql_server="});
    EXPECT_EQ(mysql.Server, "h1");
    EXPECT_EQ(mysql.Database, "db1");
    EXPECT_EQ(mysql.Username, "u1");
    EXPECT_EQ(mysql.Password, "p 1");
    EXPECT_EQ(mysql.Port, "3310");
    EXPECT_EQ(mysql.UseUnicode, "true");
    // The "mysql_" key wins over the plain one whatever their order, and a call that gives no
    // unicode key resets UseUnicode to "".
    mysql.LoadFromCmdParams({"Mysql_Server=h2", "server=h1", "mysql_port=3320", "port=1"});
    EXPECT_EQ(mysql.Server, "h2");
    EXPECT_EQ(mysql.Port, "3320");
    EXPECT_EQ(mysql.UseUnicode, "");

    TDBFDBLogonOption dbf;
    // For DBF, "dbf_database" wins over "database" and a password is not taken. Without a unicode
    // key, UseUnicode becomes "False".
    dbf.LoadFromCmdParams({"database=/nowhere", "dbf_database=/data", "dbf_format=dfFoxPro2", "password=x"});
    EXPECT_EQ(dbf.Database, "/data");
    EXPECT_EQ(dbf.DBFFormat, "dfFoxPro2");
    EXPECT_EQ(dbf.Password, "");
    EXPECT_EQ(dbf.UseUnicode, "False");
    dbf.LoadFromCmdParams({"dbf_unicode=True"});
    EXPECT_EQ(dbf.UseUnicode, "true");
}

TEST_F(LogonOptionTest, BatchParamsDescriptionsAndDisplayNames)
{
    TMysqlDBLogonOption mysql;
    FillSshMysqlOption(mysql);
    // Prefixed keys with quoted values, beginning with a space. The password appears as typed, and
    // no SSH value is included.
    EXPECT_EQ(mysql.GetBatchParams(),
        " mysql_username=\"admin\" mysql_password=\"s3cret!pw\" "
        "mysql_server=\"db.example.org\" mysql_database=\"shop\" mysql_port=\"3307\" "
        "mysql_unicode=\"True\"");
    // UseSSH is shown as -1 when on and 0 when off.
    EXPECT_EQ(mysql.GetDescription(), "DBType: Mysql, UseSSH: -1, UseUnicode: True");

    TDBFDBLogonOption dbf;
    dbf.Database = QStringLiteral("/data");
    dbf.DBFFormat = QStringLiteral("dfClipper");
    dbf.UseUnicode = QStringLiteral("False");
    EXPECT_EQ(dbf.GetBatchParams(),
        " dbf_username=\"\" dbf_password=\"\" dbf_database=\"/data\" dbf_format=\"dfClipper\" dbf_unicode=\"False\"");
    EXPECT_EQ(dbf.GetDescription(), "DBType: DBF, UseSSH: 0, UseUnicode: False, DBFFormat: dfClipper");

    TDBConnection connection(QStringLiteral("MySQL"));
    connection.SetUsername("root");
    connection.SetServer("localhost");
    connection.SetPort(3306);
    // The display name is user@server:port, with ":database" appended once a database is set.
    EXPECT_EQ(ConnectionDisplayName(connection), "root@localhost:3306");
    connection.SetDatabase("shop");
    EXPECT_EQ(ConnectionDisplayName(connection), "root@localhost:3306:shop");
    mysql.Database.clear();
    // The name is built from the option's own values and SSH host, not from the connection's. With
    // no database it ends in a bare colon.
    EXPECT_EQ(mysql.GetDisplayName(connection), "SSH admin@gate.example.org:3307:");
    TDBConnection folder(QStringLiteral("DBF"));
    folder.SetDatabase("/data/dbf");
    // A DBF connection shows its folder, prefixed by "user@" once a user is set.
    EXPECT_EQ(ConnectionDisplayName(folder), "/data/dbf");
    folder.SetUsername("u");
    EXPECT_EQ(ConnectionDisplayName(folder), "u@/data/dbf");
}

TEST_F(LogonOptionTest, ConnectionsGetTheSettings)
{
    TMysqlDBLogonOption mysql;
    FillSshMysqlOption(mysql);
    // A port that does not parse reaches the connection as 3306.
    mysql.Port = QStringLiteral("abc");
    TDBConnection connection(QStringLiteral("MySQL"));
    TSSHConnection ssh;
    mysql.WriteToConnections(connection, ssh);
    EXPECT_EQ(connection.Server(), "db.example.org");
    EXPECT_EQ(connection.Port(), 3306);
    EXPECT_EQ(connection.Username(), "admin");
    EXPECT_EQ(connection.Password(), "s3cret!pw");
    EXPECT_EQ(connection.Database(), "shop");
    EXPECT_EQ(connection.ProviderOption("UseUnicode"), "True");
    EXPECT_EQ(ssh.Host(), "gate.example.org");
    EXPECT_EQ(ssh.Port(), 2200);
    EXPECT_EQ(ssh.UserName(), "tunnel");
    EXPECT_EQ(ssh.Password(), "ssh-pw");

    TMysqlDBLogonOption back;
    back.ReadFromConnections(connection, ssh);
    // UseSSH comes back false even though the SSH host is read back from ssh.
    EXPECT_FALSE(back.UseSSH);
    EXPECT_EQ(back.Port, "3306");
    EXPECT_EQ(back.SSHOption().Host, "gate.example.org");

    TDBFDBLogonOption dbf;
    dbf.Database = QStringLiteral("/data");
    dbf.DBFFormat = QStringLiteral("dfVisualFoxPro");
    dbf.UseUnicode = QStringLiteral("True");
    TDBConnection folder(QStringLiteral("DBF"));
    // The preset format is overwritten, and Direct is set to "True".
    folder.SetProviderOption("DBFFormat", "dfClipper");
    dbf.WriteToConnection(folder);
    EXPECT_EQ(folder.Database(), "/data");
    EXPECT_EQ(folder.ProviderOption("DBFFormat"), "dfVisualFoxPro");
    EXPECT_EQ(folder.ProviderOption("Direct"), "True");
    // An empty format leaves the store's default.
    dbf.DBFFormat.clear();
    dbf.WriteToConnection(folder);
    // The key is removed, not left holding the earlier format.
    EXPECT_FALSE(folder.ProviderOptions().Contains("DBFFormat"));
}

TEST_F(LogonOptionTest, ValidationMessages)
{
    TMysqlDBLogonOption mysql;
    // The steps build on each other: username, then password, then server, then port.
    const std::pair<std::function<void()>, QString> steps[] = {
        {[] {}, "Please enter Username."},
        {[&] { mysql.Username = "u"; }, "Please enter Password."},
        {[&] { mysql.Password = "p"; }, "Please enter Server (hostname or ip)."},
        {[&] { mysql.Server = "h"; }, "Please enter Port."},
    };
    for (const auto& [change, message] : steps) {
        change();
        EXPECT_FALSE(mysql.Validate());
        EXPECT_EQ(mysql.ErrorMessage, message);
    }
    mysql.Port = "3306";
    EXPECT_TRUE(mysql.Validate());

    TDBFDBLogonOption dbf;
    // For DBF the checks are an empty path, then a missing folder, and the existing folder passes.
    EXPECT_FALSE(dbf.Validate());
    EXPECT_EQ(dbf.ErrorMessage, "Please choose DBF path.");
    dbf.Database = Folder.filePath("missing");
    EXPECT_FALSE(dbf.Validate());
    EXPECT_EQ(dbf.ErrorMessage, "Path " + Folder.filePath("missing") + " not exists.");
    dbf.Database = Folder.path();
    EXPECT_TRUE(dbf.Validate());
}

TEST_F(LogonOptionTest, RecentEntryNamesKeepSlashesAndBackslashes)
{
    TDBFDBLogonOption dbf;
    dbf.Database = QStringLiteral("C:\\data\\dbf");
    EXPECT_EQ(dbf.GetEntryKey("C:\\data\\dbf"), "Software\\Tarnwell\\DBFList\\C://data//dbf");
    dbf.SaveToRegistry(QStringLiteral("C:\\data\\dbf"));
    dbf.Database = QStringLiteral("/home/u/dbf 100%");
    dbf.SaveToRegistry(QStringLiteral("/home/u/dbf 100%"));
    // An older spelling of "\" in entry names.
    TLogonRegistryKey(dbf.GetRegistryPath(), QStringLiteral("D:_$slash$_old")).WriteString("Database", "D:\\old");
    // "LastTime" holds the last entries and is not listed as a recent database.
    TLogonRegistryKey(dbf.GetRegistryPath(), QStringLiteral("LastTime")).WriteString("x", "y");
    dbf.WriteLastEntry(QStringLiteral("/home/u/dbf 100%"), QStringLiteral("Dest"));

    QStringList entries = dbf.GetRecentEntries();
    // Sorted because the order of GetRecentEntries is not what is being checked.
    entries.sort();
    EXPECT_EQ(entries, (QStringList {"/home/u/dbf 100%", "C:\\data\\dbf", "D:\\old"}));
    EXPECT_EQ(dbf.ReadLastEntry("Dest"), "/home/u/dbf 100%");
    // Only the "Dest" role has a last entry.
    EXPECT_EQ(dbf.ReadLastEntry(""), "");

    TDBFDBLogonOption loaded;
    loaded.LoadFromRegistry(QStringLiteral("/home/u/dbf 100%"));
    EXPECT_EQ(loaded.Database, "/home/u/dbf 100%");
    loaded.LoadFromRegistry(QStringLiteral("C:\\data\\dbf"));
    EXPECT_EQ(loaded.Database, "C:\\data\\dbf");
    // An entry saved without a unicode value loads as "False".
    EXPECT_EQ(loaded.UseUnicode, "False");
}

TEST_F(LogonOptionTest, RegistryEntryWithoutRequiredValuesFailsToLoad)
{
    // Holding only Server, the entry fails to load, and writing Port is enough to make it load.
    TLogonRegistryKey key(QStringLiteral("Software\\Tarnwell\\MysqlList"), QStringLiteral("broken"));
    key.WriteString("Server", "h");
    TMysqlDBLogonOption option;
    EXPECT_NE(ErrorOf([&] { option.LoadFromRegistry("broken"); }), "<no error>");
    key.WriteInteger("Port", 3306);
    option.LoadFromRegistry("broken");
    // UseUnicode comes back as "0", not "False", when the key is missing.
    EXPECT_EQ(option.UseUnicode, "0");
    EXPECT_EQ(option.Port, "3306");
    // With the tunnel on, SSHPort alone is not enough, and the load fails again.
    key.WriteBool("UseSSH", true);
    key.WriteInteger("SSHPort", 22);
    EXPECT_NE(ErrorOf([&] { option.LoadFromRegistry("broken"); }), "<no error>");
}

// The TLS settings travel with the logon: session file, recent databases, command line, batch
// parameters and the connection's provider options; a logon without them keeps its old form.
TEST_F(LogonOptionTest, TlsSettingsTravelWithTheLogonAndAreWrittenOnlyWhenSet)
{
    TMysqlDBLogonOption saved;
    FillSshMysqlOption(saved);
    saved.TLSMode = QStringLiteral("verify-identity");
    saved.TLSCAFile = QStringLiteral("/etc/ssl/shop-ca.pem");
    saved.TLSCertFile = QStringLiteral("/home/u/client.pem");
    saved.TLSKeyFile = QStringLiteral("/home/u/client-key.pem");
    const QString file = SessionFile();
    saved.SaveToIni(file, QStringLiteral("SourceDB"));
    // The four TLS keys follow the 16 keys of the layout without TLS.
    EXPECT_EQ(TIniFile(file).ReadSection("SourceDB").mid(16),
        (QStringList {"TLSMode", "TLSCAFile", "TLSCertFile", "TLSKeyFile"}));
    saved.SaveToRegistry(QStringLiteral("shop"));

    TMysqlDBLogonOption fromIni;
    fromIni.LoadFromIni(file, QStringLiteral("SourceDB"));
    TMysqlDBLogonOption fromRegistry;
    fromRegistry.LoadFromRegistry(QStringLiteral("shop"));
    TMysqlDBLogonOption fromCommandLine;
    fromCommandLine.LoadFromCmdParams({"mysql_tls=verify-identity", "mysql_tls_ca=/etc/ssl/shop-ca.pem",
        "mysql_tls_cert=/home/u/client.pem", "mysql_tls_key=/home/u/client-key.pem"});
    TDBConnection connection(QStringLiteral("MySQL"));
    saved.WriteToConnection(connection);
    TMysqlDBLogonOption fromConnection;
    fromConnection.ReadFromConnection(connection);
    // The same four values must arrive through each route: ini file, stored entry, command line
    // and connection.
    for (const TMysqlDBLogonOption* option : {&fromIni, &fromRegistry, &fromCommandLine, &fromConnection}) {
        EXPECT_EQ(option->TLSMode, "verify-identity");
        EXPECT_EQ(option->TLSCAFile, "/etc/ssl/shop-ca.pem");
        EXPECT_EQ(option->TLSCertFile, "/home/u/client.pem");
        EXPECT_EQ(option->TLSKeyFile, "/home/u/client-key.pem");
    }
    EXPECT_EQ(connection.ProviderOption("TLSMode"), "verify-identity");
    EXPECT_TRUE(saved.GetBatchParams().endsWith(
        " mysql_tls=\"verify-identity\" mysql_tls_ca=\"/etc/ssl/shop-ca.pem\" mysql_tls_cert=\"/home/u/client.pem\" "
        "mysql_tls_key=\"/home/u/client-key.pem\""))
        << saved.GetBatchParams().toStdString();

    // Cleared settings are cleared in the file too, not left as they were.
    saved.TLSMode.clear();
    saved.TLSCAFile.clear();
    saved.TLSCertFile.clear();
    saved.TLSKeyFile.clear();
    // Saving to the same file must clear the TLS keys written earlier.
    saved.SaveToIni(file, QStringLiteral("SourceDB"));
    TMysqlDBLogonOption cleared;
    cleared.LoadFromIni(file, QStringLiteral("SourceDB"));
    EXPECT_EQ(cleared.TLSMode, "");
    EXPECT_EQ(cleared.TLSCAFile, "");
    EXPECT_FALSE(saved.GetBatchParams().contains("mysql_tls"));

    // Settings that cannot work fail the check of the logon, naming the setting.
    TMysqlDBLogonOption checked;
    FillSshMysqlOption(checked);
    // Without TLS settings the filled logon passes, and verify-ca without a CA file fails naming
    // it.
    EXPECT_TRUE(checked.Validate()) << checked.ErrorMessage.toStdString();
    checked.TLSMode = QStringLiteral("verify-ca");
    EXPECT_FALSE(checked.Validate());
    EXPECT_TRUE(checked.ErrorMessage.contains("please enter the CA file")) << checked.ErrorMessage.toStdString();
}

} // namespace

// A section that keeps its password in the keyring is read without asking the keyring: the
// password is fetched when the logon is made, and only when no other way gave one. Without a
// keyring (test programs have no session bus) the fetch names the logon and the unattended ways.
TEST_F(LogonOptionTest, KeyringSectionIsReadWithoutTheKeyringAndFetchedOnlyWhenNeeded)
{
    // This section keeps no password, only the keyring store and its account.
    const QString file = SessionFile("[SourceDB]\r\nSavePassword=1\r\nPasswordStore=keyring\r\nKeyringService=Ferroquill\r\n"
                                     "KeyringAccount=mysql://shop@db.example.org:3306/shop\r\nDBType=Mysql\r\n"
                                     "Server=db.example.org\r\nPort=3306\r\nUsername=shop\r\nDatabase=shop\r\n");
    TMysqlDBLogonOption option;
    option.LoadFromIni(file, QStringLiteral("SourceDB"));
    EXPECT_EQ(option.PasswordStore, TPasswordStore::Keyring);
    // Loading neither fetches nor fills the password. The account read from the file equals the
    // one rebuilt from the logon's values.
    EXPECT_EQ(option.Password, "");
    EXPECT_EQ(option.StoredKeyringAccount, "mysql://shop@db.example.org:3306/shop");
    EXPECT_EQ(option.KeyringAccount(), option.StoredKeyringAccount) << "the account key is made from the logon's values";
    TMysqlDBLogonOption tunnelled;
    FillSshMysqlOption(tunnelled);
    EXPECT_EQ(tunnelled.KeyringAccount(), "mysql://admin@db.example.org:3307/shop via ssh://tunnel@gate.example.org:2200")
        << "logons behind different tunnels never share an entry";

    // With no keyring the fetch fails, and the error must name the label passed in, the account
    // and every unattended way to give the password.
    const QString error = ErrorOf([&] { option.FetchKeyringPassword(QStringLiteral("the logon in section [SourceDB]")); });
    for (const char* part : {"the logon in section [SourceDB]", "mysql://shop@db.example.org:3306/shop", "mysql_password_file=",
             "FERROQUILL_MYSQL_PASSWORD", "PasswordStore=file"})
        EXPECT_TRUE(error.contains(QLatin1String(part))) << part << ": " << error.toStdString();

    // A password given on the command line makes the fetch succeed and keeps that password.
    option.OverrideFromCmdParams({QStringLiteral("mysql_password=given")});
    EXPECT_EQ(ErrorOf([&] { option.FetchKeyringPassword(QStringLiteral("the logon")); }), "<no error>");
    EXPECT_EQ(option.Password, "given");

    // A store the program does not know is refused, naming the value and where it stands.
    const QString unknown = SessionFile("[SourceDB]\r\nPasswordStore=wallet\r\nDBType=Mysql\r\n");
    const QString refused = ErrorOf([&] { option.LoadFromIni(unknown, QStringLiteral("SourceDB")); });
    // The error quotes the unknown value, the key, the section and the file.
    EXPECT_TRUE(refused.contains("\"wallet\" of PasswordStore in section \"SourceDB\" of " + unknown)) << refused.toStdString();
}
