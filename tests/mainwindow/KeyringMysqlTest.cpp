// Passwords kept in the desktop keyring instead of the recent databases and session files: the
// logon window saving into it and moving out of it, and a session written from the command line
// that names only its keyring entry, run with and without a keyring. Runs in the D-Bus session
// with GNOME Keyring of tests/common/under-keyring, against the MariaDB server of scripts/test.
#include "WidgetTestUtil.h"
#include "app/RunFerroquill.h"
#include "convert/EngineTestUtil.h"

#include "db/DBLogon.h"
#include "db/LogonRegistry.h"
#include "db/MysqlDBLogonOption.h"
#include "db/PasswordCipher.h"
#include "mainwindow/MysqlLogonForm.h"
#include "platform/IniFile.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

namespace {

// Skips unless FQ_TEST_KEYRING is "1". It expands to an if plus GTEST_SKIP, so it must be used as
// a statement in a test body or SetUp.
#define FQ_REQUIRE_KEYRING()                                                                        \
    if (qEnvironmentVariable("FQ_TEST_KEYRING") != u"1")                                            \
    GTEST_SKIP() << "no keyring of its own: run through tests/common/under-keyring (needs dbus-run-session and " \
                    "gnome-keyring-daemon)"

QString AccountOf(const TMysqlTestServer& db)
{
    return QStringLiteral("mysql://%1@%2:%3/%4").arg(db.User, db.Host, QString::number(db.Port), db.Database);
}

// secret-tool's answer for the entry: the secret, or no value when the keyring holds none.
std::optional<QString> LookUp(const QString& account)
{
    // Looks the entry up by its server and user attributes; a nonzero exit code means no entry is
    // held.
    const TRunResult found = RunProgram(QStringLiteral("secret-tool"),
        {QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("Ferroquill"), QStringLiteral("user"), account});
    if (found.Code != 0)
        return std::nullopt;
    return found.Out;
}

// The record count in the header of the folder's DBF file of the table (name in any letter case).
int DbfRecordCount(const QString& folder, const QString& table)
{
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
        if (name.compare(table + QStringLiteral(".dbf"), Qt::CaseInsensitive) != 0)
            continue;
        QFile file(folder + u'/' + name);
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray header = file.read(8);
        return header.size() < 8 ? -1 : int(qFromLittleEndian<quint32>(header.constData() + 4));
    }
    return -1;
}

// Each test starts with the recent MySQL list key deleted, so no saved logon or password from an
// earlier run fills the form.
class KeyringLogonFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterKinds();
        TMysqlLogonForm::Register();
        TSettingsStore::DeleteKey(QStringLiteral("Software\\Tarnwell\\MysqlList"));
        TRecordingDialogs::Install();
    }
    static TMysqlLogonForm& FormOf(TDBLogon& logon)
    {
        // The logon builds the form; the dynamic cast fails the test when the window is of another
        // kind.
        auto* form = dynamic_cast<TMysqlLogonForm*>(logon.GetLogonForm());
        EXPECT_NE(form, nullptr) << "the MySQL logon form is not the window";
        return *form;
    }
    // Clears the edit and then types key by key, so the form's edit handlers see input as a user
    // makes it.
    static void Type(QWidget& form, const char* name, const QString& text)
    {
        auto* edit = FindControl<QLineEdit>(form, name);
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    static void Connect(QWidget& form) { QTest::mouseClick(FindControl<QPushButton>(form, "btnConnect"), Qt::LeftButton); }
    QTemporaryDir Folder;
    // The recent-database entry the form writes, keyed "user@host:port:database" under the list
    // key.
    static TLogonRegistryKey Entry(const TMysqlTestServer& db)
    {
        return TLogonRegistryKey(QStringLiteral("Software\\Tarnwell\\MysqlList"),
            db.User + "@" + db.Host + ":" + QString::number(db.Port) + ":" + db.Database);
    }
};

TEST_F(KeyringLogonFormTest, SavesThePasswordIntoTheKeyringAndMovesItBackIntoTheList)
{
    FQ_REQUIRE_KEYRING();
    FQ_REQUIRE_MYSQL(db);
    const QString account = AccountOf(db);
    {
        TDBLogon logon(QStringLiteral("Mysql"));
        TMysqlLogonForm& form = FormOf(logon);
        form.show();
        auto* save = FindControl<QCheckBox>(form, "chkSavePassword");
        auto* inKeyring = FindControl<QCheckBox>(form, "chkSavePasswordInKeyring");
        ASSERT_NE(inKeyring, nullptr);
        // A new logon chooses the keyring when one answers, but the box stays disabled until Save
        // Password is ticked.
        EXPECT_TRUE(inKeyring->isChecked()) << "a keyring answers, so a new logon chooses it";
        EXPECT_FALSE(inKeyring->isEnabled()) << "without Save Password there is nothing to keep";
        Type(form, "edServer", db.Host);
        FindControl<QSpinBox>(form, "edPort")->setValue(db.Port);
        Type(form, "edUsername", db.User);
        Type(form, "edPassword", db.Password);
        FindControl<QComboBox>(form, "cbbDatabase")->setEditText(db.Database);
        save->setChecked(true);
        EXPECT_TRUE(inKeyring->isEnabled());
        Connect(form);
        ASSERT_TRUE(logon.IsConnected()) << TRecordingDialogs::Messages.join('\n').toStdString();
        // "Save & Make Batch File" writes the logon's option into the session: the entry, no password.
        const QString session = Folder.filePath(QStringLiteral("shop.ula"));
        // The session section must name the store and the account only: no Password key, and the
        // password text nowhere in the file.
        logon.GetLogonOption()->SaveToIni(session, QStringLiteral("SourceDB"));
        const TIniFile ini(session);
        EXPECT_EQ(ini.ReadString(QStringLiteral("SourceDB"), QStringLiteral("PasswordStore")), "keyring");
        EXPECT_EQ(ini.ReadString(QStringLiteral("SourceDB"), QStringLiteral("KeyringAccount")), account);
        EXPECT_FALSE(ini.ValueExists(QStringLiteral("SourceDB"), QStringLiteral("Password")));
        EXPECT_FALSE(ReadText(session).contains(db.Password));
    }
    EXPECT_EQ(LookUp(account), db.Password);
    // The recent entry holds an empty password next to the store and account that point at the
    // keyring.
    EXPECT_EQ(Entry(db).ReadString("Password"), "") << "the recent database names only the keyring entry";
    EXPECT_EQ(Entry(db).ReadString("PasswordStore"), "keyring");
    EXPECT_EQ(Entry(db).ReadString("KeyringAccount"), account);

    // The next form shows the password from the keyring; saved without the keyring it goes back
    // into the list, enciphered, and the keyring's copy is removed.
    TDBLogon logon(QStringLiteral("Mysql"));
    TMysqlLogonForm& form = FormOf(logon);
    form.show();
    EXPECT_EQ(FindControl<QLineEdit>(form, "edPassword")->text(), db.Password);
    auto* inKeyring = FindControl<QCheckBox>(form, "chkSavePasswordInKeyring");
    EXPECT_TRUE(inKeyring->isChecked());
    // Saving without the keyring moves the password back: the keyring entry goes, and the list
    // holds the enciphered password with store "file".
    inKeyring->setChecked(false);
    Connect(form);
    ASSERT_TRUE(logon.IsConnected()) << TRecordingDialogs::Messages.join('\n').toStdString();
    EXPECT_EQ(LookUp(account), std::nullopt);
    EXPECT_EQ(Entry(db).ReadString("Password"), EncryptPassword(db.Password));
    EXPECT_EQ(Entry(db).ReadString("PasswordStore"), "file");
}

class KeyringCmdLineTest : public EngineMysqlTest {
protected:
    // The keyring check comes before the base SetUp, and a skip in the base SetUp returns before
    // any table is made.
    void SetUp() override
    {
        FQ_REQUIRE_KEYRING();
        EngineMysqlTest::SetUp();
        if (IsSkipped())
            return;
        Table = SourceTable("people", "id int, name varchar(30)");
        // Twelve rows, so a run can be checked by the record count of the DBF file it writes.
        FillRows(Table, 12, "concat('name ', seq)");
        Session = Dir.filePath("people.ula");
        Log = Dir.filePath("run.log");
    }
    // Key=value arguments for the MySQL source and a Visual FoxPro DBF target. The password
    // appears here only while the session is written.
    QStringList LogonKeys() const
    {
        const TMysqlTestServer server = MysqlTestServer();
        return {"mysql_server=" + server.Host, "mysql_port=" + QString::number(server.Port),
            "mysql_username=" + server.User, "mysql_password=" + server.Password, "mysql_database=" + server.Database,
            "dbf_database=" + DataFolder(), "dbf_format=dfVisualFoxPro"};
    }
    // The session run without any keyring: no session bus, as under cron.
    TRunResult RunWithoutKeyring(const QString& session)
    {
        // A fresh, empty runtime folder together with the unset bus address leaves the program no
        // session bus, so no keyring can be reached.
        const QString runtime = Dir.filePath("no-bus");
        QDir().mkpath(runtime);
        return RunShell(QStringLiteral("env -u DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR='%1' \"$FQ_EXE\" 'session=%2' "
                                       "'logfile=%3'")
                            .arg(runtime, session, Log));
    }

    QString Table;
    QString Session;
    QString Log;
};

TEST_F(KeyringCmdLineTest, WrittenSessionNamesOnlyTheEntryAndRunsWithTheKeyringAlone)
{
    const TMysqlTestServer db = MysqlTestServer();
    // Writing with password_store=keyring stores the password in the keyring and leaves only the
    // entry's name in the session.
    const TRunResult written = RunFerroquill(QStringList {"write_session=" + Session, "password_store=keyring",
                                                 "source_schema=" + Schema, "source_tables=" + Table, "load_type=Replace"}
        + LogonKeys());
    ASSERT_EQ(written.Code, 0) << written.Err.toStdString();
    const QString text = ReadText(Session);
    EXPECT_FALSE(text.contains(db.Password)) << text.toStdString();
    EXPECT_FALSE(text.contains(EncryptPassword(db.Password))) << text.toStdString();
    EXPECT_FALSE(TIniFile(Session).ValueExists(QStringLiteral("SourceDB"), QStringLiteral("Password")));
    EXPECT_FALSE(TIniFile(Session).ValueExists(QStringLiteral("SourceDB"), QStringLiteral("PasswordEncrypted")));
    // The three keyring lines must follow each other in this order, with CRLF line ends.
    EXPECT_TRUE(text.contains(QStringLiteral("PasswordStore=keyring\r\nKeyringService=Ferroquill\r\nKeyringAccount=")
                    + AccountOf(db)))
        << text.toStdString();
    EXPECT_EQ(LookUp(AccountOf(db)), db.Password);

    // A normal run reads the password from the keyring; the replace load then leaves exactly the
    // 12 source rows.
    const TRunResult run = RunFerroquill({"session=" + Session, "logfile=" + Log});
    ASSERT_EQ(run.Code, 0) << ReadText(Log).toStdString();
    EXPECT_EQ(DbfRecordCount(DataFolder(), Table), 12);

    // Without a keyring the run ends as a failed logon, saying which logon and what works unattended.
    const TRunResult alone = RunWithoutKeyring(Session);
    // Exit code 3 marks the failed logon. The log must name the section, the keyring, and the ways
    // to give a password unattended.
    EXPECT_EQ(alone.Code, 3) << alone.Err.toStdString();
    const QString log = ReadText(Log);
    for (const char* part : {"section [SourceDB] of", "desktop keyring", "mysql_password_file=", "FERROQUILL_MYSQL_PASSWORD",
             "PasswordStore=file"})
        EXPECT_TRUE(log.contains(QLatin1String(part))) << part << "\n" << log.toStdString();
    // A password from the environment needs no keyring.
    const TRunResult fromEnvironment = RunShell(QStringLiteral("FERROQUILL_MYSQL_PASSWORD='%1' env -u DBUS_SESSION_BUS_ADDRESS "
                                                               "\"$FQ_EXE\" 'session=%2' 'logfile=%3'")
                                                    .arg(db.Password, Session, Log));
    EXPECT_EQ(fromEnvironment.Code, 0) << ReadText(Log).toStdString();

    // Moved into the file: the keyring's copy goes, and the session runs without a keyring.
    const QString inFile = Dir.filePath("people-in-file.ula");
    // Rewriting the session with password_store=file puts the enciphered password in the file,
    // drops every keyring key, and removes the keyring's copy.
    const TRunResult moved = RunFerroquill({"write_session=" + inFile, "session=" + Session, "password_store=file"});
    ASSERT_EQ(moved.Code, 0) << moved.Err.toStdString();
    EXPECT_TRUE(ReadText(inFile).contains("Password=" + EncryptPassword(db.Password))) << ReadText(inFile).toStdString();
    EXPECT_FALSE(ReadText(inFile).contains(QStringLiteral("Keyring")));
    EXPECT_EQ(LookUp(AccountOf(db)), std::nullopt);
    // The rewritten session must run with no session bus at all.
    EXPECT_EQ(RunWithoutKeyring(inFile).Code, 0) << ReadText(Log).toStdString();
}

} // namespace
