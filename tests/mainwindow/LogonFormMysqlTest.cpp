// The MySQL logon window against the MariaDB server (and the sshd) of scripts/test.
#include "WidgetTestUtil.h"
#include "db/DBTestUtil.h"

#include "db/DBLogon.h"
#include "db/LogonRegistry.h"
#include "db/MysqlDBDictionary.h"
#include "db/SSHConnection.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "mainwindow/DBToDBLogonForm.h"
#include "mainwindow/MysqlLogonForm.h"
#include "platform/Settings.h"
#include "widgets/FileNameEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

class MysqlLogonFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterKinds();
        TMysqlLogonForm::Register();
        // Removes the stored recent-database list so that every test starts with none and a logon
        // leaves exactly one entry to check.
        TSettingsStore::DeleteKey(QStringLiteral("Software\\Tarnwell\\MysqlList"));
        // Message boxes are captured into TRecordingDialogs::Messages, which the tests read to see
        // what the user would have been told.
        TRecordingDialogs::Install();
    }
    // The SSH test installs a prompt that accepts any server key; clearing it here keeps that
    // acceptance from carrying into later tests.
    void TearDown() override { TSSHConnection::SetServerKeyPrompt({}); }

    static TMysqlLogonForm& FormOf(TDBLogon& logon)
    {
        // The logon object builds its own window, so the form is reached by casting the logon's
        // window to the MySQL form.
        auto* form = dynamic_cast<TMysqlLogonForm*>(logon.GetLogonForm());
        EXPECT_NE(form, nullptr) << "the MySQL logon form is not the window";
        return *form;
    }
    static void Type(QWidget& form, const char* name, const QString& text)
    {
        auto* edit = FindControl<QLineEdit>(form, name);
        // Clearing first makes the typed text replace a remembered value instead of being appended
        // to it.
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    static void FillServer(QWidget& form, const TMysqlTestServer& db)
    {
        // Fills only the server page from the test server's settings; the database and any SSH or
        // TLS fields are left to each test.
        Type(form, "edServer", db.Host);
        FindControl<QSpinBox>(form, "edPort")->setValue(db.Port);
        Type(form, "edUsername", db.User);
        Type(form, "edPassword", db.Password);
    }
    // A real mouse click goes through the button's signal, the same path a user's click takes.
    static void Connect(QWidget& form) { QTest::mouseClick(FindControl<QPushButton>(form, "btnConnect"), Qt::LeftButton); }
};

TEST_F(MysqlLogonFormTest, LogsOnPicksADatabaseAndOffersItNextTime)
{
    // db describes the test server: host, port, user, password and a database the tests log on to.
    FQ_REQUIRE_MYSQL(db);
    {
        // This logon lives only in the inner block; destroying it before the second logon is made
        // lets the second window read what the first stored.
        TDBLogon logon(QStringLiteral("Mysql"));
        TMysqlLogonForm& form = FormOf(logon);
        form.show();
        EXPECT_EQ(FindControl<QLineEdit>(form, "edServer")->text(), "localhost");
        EXPECT_EQ(FindControl<QSpinBox>(form, "edPort")->value(), 3306);
        EXPECT_EQ(FindControl<QSpinBox>(form, "seSSHPort")->value(), 22);
        EXPECT_FALSE(FindControl<QLineEdit>(form, "edSSHHost")->isEnabled());
        FillServer(form, db);
        // The database list comes from the server when the drop-down opens.
        auto* database = FindControl<QComboBox>(form, "cbbDatabase");
        // Opening the drop-down is what asks the server for its databases; closing it again leaves
        // the filled list behind.
        database->showPopup();
        database->hidePopup();
        EXPECT_GE(database->findText(db.Database), 0) << TRecordingDialogs::Messages.join('\n').toStdString();
        // By name, the server's own schemas last.
        QStringList items;
        for (int i = 0; i < database->count(); ++i)
            items << database->itemText(i);
        // Comparing the list with its own sorted form checks that it already arrives in that
        // order.
        EXPECT_EQ(items, TMysqlDBDictionary::SortedSchemaNames(items));
        // The last item must be a server schema and the first must not, which holds because the
        // test database sorts ahead of them.
        EXPECT_TRUE(TMysqlDBDictionary::IsSystemSchema(items.value(items.size() - 1))) << items.join(u' ').toStdString();
        EXPECT_FALSE(TMysqlDBDictionary::IsSystemSchema(items.value(0))) << items.join(u' ').toStdString();
        database->setEditText(db.Database);
        Connect(form);
        ASSERT_TRUE(logon.IsConnected()) << TRecordingDialogs::Messages.join('\n').toStdString();
        EXPECT_EQ(FindControl<QLabel>(form, "lblConnect")->text(), "Connected.");
        // A successful Connect accepts the dialog.
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(logon.Connection()->Database(), db.Database);
    }
    TDBLogon logon(QStringLiteral("Mysql"));
    TMysqlLogonForm& form = FormOf(logon);
    auto* recent = FindControl<QComboBox>(form, "cbbRecentDatabases");
    // SetUp cleared the list, so the one entry is the logon made above.
    ASSERT_EQ(recent->count(), 1);
    // The entry's text is user@host:port:database; user root on host localhost, port 3306 and
    // database shop gives root@localhost:3306:shop.
    EXPECT_EQ(recent->currentText(), db.User + "@" + db.Host + ":" + QString::number(db.Port) + ":" + db.Database);
    EXPECT_EQ(FindControl<QLineEdit>(form, "edServer")->text(), db.Host);
    EXPECT_EQ(FindControl<QComboBox>(form, "cbbDatabase")->currentText(), db.Database);
    // The password was not saved: the cursor waits in its empty box.
    form.show();
    form.activateWindow();
    // The focus widget is only reported once the window is really active, so the test waits for
    // that first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    EXPECT_EQ(QApplication::focusWidget(), FindControl<QLineEdit>(form, "edPassword"))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");

    // A refused password is shown in an error box and in red.
    Type(form, "edPassword", QStringLiteral("wrong"));
    // The remembered entry already fills server, port, user and database, so only the wrong
    // password is typed before connecting.
    Connect(form);
    EXPECT_FALSE(logon.IsConnected());
    EXPECT_EQ(FindControl<QLabel>(form, "lblConnect")->text(), "Cannot Connect.");
    EXPECT_EQ(FindControl<QLabel>(form, "lblConnect")->styleSheet(), "color: red");
    EXPECT_TRUE(TRecordingDialogs::Messages.last().contains("Access denied")) << TRecordingDialogs::Messages.join('\n').toStdString();
    // Besides the server's own refusal, the message carries advice about the credentials.
    EXPECT_TRUE(TRecordingDialogs::Messages.last().contains("check the user name and the password"));
}

// Without a keyring (test programs have no session bus) the keyring box starts unticked; ticked by
// hand, the logon still stands and is remembered, and a box says the password could not be saved.
TEST_F(MysqlLogonFormTest, KeyringThatDoesNotAnswerLeavesTheLogonStanding)
{
    // Both checkboxes are ticked after the server fields are filled, so the logon asks to keep the
    // password in the keyring.
    FQ_REQUIRE_MYSQL(db);
    TDBLogon logon(QStringLiteral("Mysql"));
    TMysqlLogonForm& form = FormOf(logon);
    form.show();
    auto* inKeyring = FindControl<QCheckBox>(form, "chkSavePasswordInKeyring");
    EXPECT_FALSE(inKeyring->isChecked());
    FillServer(form, db);
    FindControl<QComboBox>(form, "cbbDatabase")->setEditText(db.Database);
    FindControl<QCheckBox>(form, "chkSavePassword")->setChecked(true);
    inKeyring->setChecked(true);
    Connect(form);
    // The keyring failure must not undo the connection: the logon still counts as connected.
    ASSERT_TRUE(logon.IsConnected());
    EXPECT_EQ(FindControl<QLabel>(form, "lblConnect")->text(), "Connected.");
    ASSERT_FALSE(TRecordingDialogs::Messages.isEmpty());
    EXPECT_TRUE(TRecordingDialogs::Messages.last().contains("could not be saved in the keyring")) << TRecordingDialogs::Messages.join('\n').toStdString();
    // The stored entry is keyed by the same user@host:port:database text as the recent-database
    // list.
    const TLogonRegistryKey entry(QStringLiteral("Software\\Tarnwell\\MysqlList"),
        db.User + "@" + db.Host + ":" + QString::number(db.Port) + ":" + db.Database);
    EXPECT_TRUE(entry.HasValue("Server")) << "the logon is remembered without its password";
    // Where the keyring was chosen, the password is not written into the settings either, so the
    // stored value stays empty.
    EXPECT_EQ(entry.ReadString("Password"), "") << "no password where the keyring was asked for";
}

TEST_F(MysqlLogonFormTest, LogsOnThroughTheSshPage)
{
    // The SSH test server is needed as well as the MySQL one; ssh holds its host, port, user and
    // password.
    FQ_REQUIRE_SSH(ssh);
    FQ_REQUIRE_MYSQL(db);
    TDBLogon logon(QStringLiteral("Mysql"));
    TMysqlLogonForm& form = FormOf(logon);
    form.show();
    FillServer(form, db);
    FindControl<QComboBox>(form, "cbbDatabase")->setEditText(db.Database);
    auto* tabs = FindControl<QTabWidget>(form, "pcLogon");
    FindControl<QCheckBox>(form, "chkUseSSH")->setChecked(true);
    // Ticking the SSH box enables the SSH fields that start disabled.
    EXPECT_TRUE(FindControl<QLineEdit>(form, "edSSHHost")->isEnabled());

    // A missing SSH field is reported on the SSH page.
    Connect(form);
    EXPECT_EQ(TRecordingDialogs::Messages.value(0), "Please input SSH Host Address.");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "SSH");

    Type(form, "edSSHHost", ssh.Host);
    FindControl<QSpinBox>(form, "seSSHPort")->setValue(ssh.Port);
    Type(form, "edSSHUserName", ssh.User);
    Type(form, "edSSHPassword", ssh.Password);
    // Accepting every server key keeps the test sshd's unknown key from stopping the tunnel;
    // TearDown removes this prompt.
    TSSHConnection::SetServerKeyPrompt([](const QString&) { return true; });
    Connect(form);
    ASSERT_TRUE(logon.IsConnected()) << TRecordingDialogs::Messages.join('\n').toStdString();
    EXPECT_TRUE(logon.SSHConnection()->ChannelConnected());
    // The database connection goes to the tunnel's local port rather than to the server's own
    // port.
    EXPECT_EQ(logon.Connection()->Port(), logon.SSHConnection()->LocalPort());
}

// The TLS page: a CA file that did not sign the server's certificate is refused with the reason; the
// right one logs on encrypted, and the recent database remembers the page.
TEST_F(MysqlLogonFormTest, LogsOnWithAVerifiedServerFromTheTlsPage)
{
    FQ_REQUIRE_MYSQL(db);
    const QString ca = qEnvironmentVariable("FQ_MYSQL_TLS_CA");
    const QString otherCA = qEnvironmentVariable("FQ_MYSQL_TLS_OTHER_CA");
    // Without the CA file from the test script the TLS checks cannot run, so the test is skipped.
    if (ca.isEmpty())
        GTEST_SKIP() << "FQ_MYSQL_TLS_CA is not set; run the tests through scripts/test";
    {
        TDBLogon logon(QStringLiteral("Mysql"));
        TMysqlLogonForm& form = FormOf(logon);
        form.show();
        auto* mode = FindControl<QComboBox>(form, "cbbTLSMode");
        EXPECT_EQ(mode->currentText(), "preferred");
        FillServer(form, db);
        // verify-ca needs a CA file, and none is given yet.
        mode->setCurrentText(QStringLiteral("verify-ca"));
        Connect(form);
        EXPECT_FALSE(logon.IsConnected());
        EXPECT_TRUE(TRecordingDialogs::Messages.value(0).contains("please enter the CA file"))
            << TRecordingDialogs::Messages.join('\n').toStdString();
        auto* tabs = FindControl<QTabWidget>(form, "pcLogon");
        // The refusal switches to the TLS tab, where the missing field is.
        EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "TLS");

        FindControl<TFileNameEdit>(form, "edTLSCAFile")->SetFileName(otherCA);
        // Clearing the messages lets the check below see only what this attempt reported.
        TRecordingDialogs::Messages.clear();
        Connect(form);
        EXPECT_FALSE(logon.IsConnected());
        // A CA that did not sign the server's certificate is refused with the reason, not a bare
        // failure.
        EXPECT_TRUE(TRecordingDialogs::Messages.join('\n').contains("certificate must be signed by the authority in the CA file"))
            << TRecordingDialogs::Messages.join('\n').toStdString();

        FindControl<TFileNameEdit>(form, "edTLSCAFile")->SetFileName(ca);
        Connect(form);
        ASSERT_TRUE(logon.IsConnected()) << TRecordingDialogs::Messages.join('\n').toStdString();
        TDBQuery query(logon.Connection());
        query.SetSQL(QStringLiteral("SHOW STATUS LIKE 'Ssl_cipher'"));
        query.Open();
        // Column 1 is the status value; a non-empty cipher name means the session is encrypted.
        EXPECT_FALSE(query.AsText(1).isEmpty());
    }
    TDBLogon logon(QStringLiteral("Mysql"));
    TMysqlLogonForm& form = FormOf(logon);
    // The TLS mode and CA file come back from the recent entry made by the logon above.
    EXPECT_EQ(FindControl<QComboBox>(form, "cbbTLSMode")->currentText(), "verify-ca");
    EXPECT_EQ(FindControl<TFileNameEdit>(form, "edTLSCAFile")->FileName(), ca);
}

// The two-sided logon's Ok: a database typed after Connect is connected to, one the server lacks
// leaves the side unconnected with the server's reason and the side's report.
TEST_F(MysqlLogonFormTest, TwoSidedOkAppliesADatabaseChangedAfterConnectOrSaysWhyNot)
{
    FQ_REQUIRE_MYSQL(db);
    TDBLogon source(QStringLiteral("Mysql"));
    // The target side is a DBF folder, logged on from command-line options so the dialog only has
    // to handle the MySQL side.
    TDBLogon target(QStringLiteral("DBF"));
    QTemporaryDir folder;
    ASSERT_TRUE(target.LogonByCmd({"dbf_database=" + folder.path(), "dbf_format=dfVisualFoxPro"}));
    TDBToDBLogonForm dialog(source, target);
    dialog.show();
    // The two-sided dialog holds the MySQL form on its source page, so controls are looked up
    // inside that page.
    QWidget* page = dialog.findChild<QWidget*>(QStringLiteral("tsSource"));
    ASSERT_NE(page, nullptr);
    FillServer(*page, db);
    auto* database = FindControl<QComboBox>(*page, "cbbDatabase");
    database->setEditText(db.Database);
    Connect(*page);
    ASSERT_TRUE(source.IsConnected()) << TRecordingDialogs::Messages.join('\n').toStdString();

    // Changing the database after Connect makes the dialog's Ok connect again to the new one.
    database->setEditText(QStringLiteral("information_schema"));
    FindControl<QPushButton>(dialog, "btConnect")->click();
    EXPECT_EQ(source.Connection()->Database(), "information_schema");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    TRecordingDialogs::Messages.clear();
    database->setEditText(QStringLiteral("no_such_database_here"));
    FindControl<QPushButton>(dialog, "btConnect")->click();
    EXPECT_FALSE(source.IsConnected());
    // Two messages: the server's error for the missing database, then the dialog's report of both
    // sides.
    ASSERT_EQ(TRecordingDialogs::Messages.size(), 2) << TRecordingDialogs::Messages.join('\n').toStdString();
    EXPECT_TRUE(TRecordingDialogs::Messages[0].contains("no_such_database_here")) << TRecordingDialogs::Messages[0].toStdString();
    EXPECT_EQ(TRecordingDialogs::Messages[1], "MySQL (Source): not connected\nDBF (Target): connected\nPlease log on to source MySQL");
}

} // namespace
