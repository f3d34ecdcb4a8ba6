// The DBF logon window: its checks, a logon to a folder and the recent-database list.
#include "WidgetTestUtil.h"
#include "db/DBTestUtil.h"

#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "mainwindow/DBFLogonForm.h"
#include "mainwindow/DBObjectView.h"
#include "platform/Settings.h"
#include "widgets/FileNameEdit.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

class DBFLogonFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterKinds();
        TDBFLogonForm::Register();
        // Removes the stored DBF recent list so that each test starts with an empty drop-down.
        TSettingsStore::DeleteKey(QStringLiteral("Software\\Tarnwell\\DBFList"));
        // Message boxes are captured into TRecordingDialogs::Messages; the recorded question about
        // creating a folder is answered so that the folder gets made.
        TRecordingDialogs::Install();
    }

    static TDBFLogonForm& FormOf(TDBLogon& logon)
    {
        // The logon builds its own window; casting it gives the DBF form whose controls the tests
        // drive.
        auto* form = dynamic_cast<TDBFLogonForm*>(logon.GetLogonForm());
        EXPECT_NE(form, nullptr) << "the DBF logon form is not the window";
        return *form;
    }
};

// A missing folder the user agrees to create is made, and the logon goes on into it.
TEST_F(DBFLogonFormTest, AMissingFolderIsCreatedWhenTheUserAgrees)
{
    QTemporaryDir folder;
    // Two levels are missing, so creating the folder also has to create its parent.
    const QString path = folder.filePath("new/tables");
    TDBLogon logon(QStringLiteral("DBF"));
    TDBFLogonForm& form = FormOf(logon);
    form.show();
    FindControl<TFileNameEdit>(form, "edtDbfPath")->SetFileName(path);
    TRecordingDialogs::Messages.clear();
    QTest::mouseClick(FindControl<QPushButton>(form, "btnConnect"), Qt::LeftButton);
    // The question is the first message, since Messages was cleared just before the click.
    EXPECT_EQ(TRecordingDialogs::Messages.value(0), "The folder " + path + " does not exist. Create it?");
    // The folder exists after the answer, which shows the form made it before logging on.
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_TRUE(logon.IsConnected()) << TRecordingDialogs::Messages.join('\n').toStdString();
}

TEST_F(DBFLogonFormTest, ChecksThePathThenLogsOnAndRemembersTheFolder)
{
    QTemporaryDir folder;
    const QString path = folder.path();
    {
        TDBLogon logon(QStringLiteral("DBF"));
        TDBFLogonForm& form = FormOf(logon);
        form.show();
        EXPECT_EQ(form.windowTitle(), "Logon - Ferroquill");
        auto* status = FindControl<QLabel>(form, "lblConnect");
        auto* connect = FindControl<QPushButton>(form, "btnConnect");
        EXPECT_EQ(status->text(), "Not Connected.");
        EXPECT_EQ(connect->text(), "Connect");
        EXPECT_EQ(FindControl<QComboBox>(form, "cbbDBFFormat")->currentText(), "Auto");
        // UTF-8 tables have to be chosen, so the box starts unticked.
        EXPECT_FALSE(FindControl<QCheckBox>(form, "chkUseUnicode")->isChecked()); // UTF-8 tables are a choice
        EXPECT_EQ(FindControl<QComboBox>(form, "cbbRecentDatabases")->count(), 0);

        QTest::mouseClick(connect, Qt::LeftButton);
        // With no path the only message is the request for one, and no logon is tried.
        EXPECT_EQ(TRecordingDialogs::Messages, QStringList {"Please input DBF path."});
        auto* pathEdit = FindControl<TFileNameEdit>(form, "edtDbfPath");
        // A missing folder is offered to be created; one that cannot be is said so.
        pathEdit->SetFileName("/proc/missing");
        QTest::mouseClick(connect, Qt::LeftButton);
        // Messages keeps every message of this test: index 0 is the path request, 1 the question
        // and 2 the failure.
        EXPECT_EQ(TRecordingDialogs::Messages.value(1), "The folder /proc/missing does not exist. Create it?");
        EXPECT_TRUE(TRecordingDialogs::Messages.value(2).startsWith("The folder /proc/missing cannot be created: "))
            << TRecordingDialogs::Messages.join('\n').toStdString();
        EXPECT_FALSE(logon.IsConnected());

        pathEdit->SetFileName(path);
        // A format other than Auto is chosen so the next window can show that it was remembered.
        FindControl<QComboBox>(form, "cbbDBFFormat")->setCurrentText(QStringLiteral("FoxPro2"));
        QTest::mouseClick(connect, Qt::LeftButton);
        ASSERT_TRUE(logon.IsConnected()) << TRecordingDialogs::Messages.join('\n').toStdString();
        EXPECT_EQ(status->text(), "Connected.");
        EXPECT_EQ(status->styleSheet(), "color: green");
        // A dialog of its own closes once connected.
        EXPECT_EQ(form.result(), QDialog::Accepted);
        // The form is its own dialog here, so accepting it after connecting also hides it.
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(logon.Connection()->Database(), path);
    }
    // The next logon window offers the folder and shows its settings.
    TDBLogon logon(QStringLiteral("DBF"));
    TDBFLogonForm& form = FormOf(logon);
    auto* recent = FindControl<QComboBox>(form, "cbbRecentDatabases");
    ASSERT_EQ(recent->count(), 1);
    EXPECT_EQ(recent->currentText(), path);
    EXPECT_EQ(FindControl<TFileNameEdit>(form, "edtDbfPath")->FileName(), path);
    EXPECT_EQ(FindControl<QComboBox>(form, "cbbDBFFormat")->currentText(), "FoxPro2");
}

TEST_F(DBFLogonFormTest, ModesShapeTheConnectRow)
{
    TDBLogon logon(QStringLiteral("DBF"));
    TDBFLogonForm& form = FormOf(logon);
    auto* connect = FindControl<QPushButton>(form, "btnConnect");
    // The mode is set before the first show, so the window first appears in config mode.
    form.SetFormUseMode(TFormUseMode::fumConfig);
    form.show();
    EXPECT_EQ(connect->text(), "Test Connection");
    // In config mode the connect button reads Test Connection and the status label starts empty.
    EXPECT_EQ(FindControl<QLabel>(form, "lblConnect")->text(), "");
    form.SetFormUseMode(TFormUseMode::fumSwitchLogon);
    // Switching logons hides the whole connect row: button, help and status label.
    EXPECT_FALSE(connect->isVisible());
    EXPECT_FALSE(FindControl<QPushButton>(form, "btnHelp")->isVisible());
    EXPECT_FALSE(FindControl<QLabel>(form, "lblConnect")->isVisible());
}

} // namespace

namespace {

// The tree lists a DBF folder's tables in name order, tables made after the logon included.
TEST(DBObjectViewTest, TheTablesOfAFolderAreInNameOrderAlsoAfterOnesAreMade)
{
    RegisterKinds();
    TRecordingDialogs::Install();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TDBObjectFactory factory(QStringLiteral("DBF"));
    TDBConnection& db = *factory.GetConnection();
    db.SetDatabase(dir.path());
    db.SetProviderOption(QStringLiteral("Direct"), QStringLiteral("True"));
    db.SetProviderOption(QStringLiteral("DBFFormat"), QStringLiteral("dfVisualFoxPro"));
    db.Connect();
    // Two tables exist before the view is attached and three more are made after, so the order has
    // to hold for tables the view learns of on Refresh.
    for (const char* table : {"orders", "Customers"})
        db.ExecSQL(QStringLiteral("create table %1 (id numeric(5,0))").arg(QLatin1String(table)));
    TDBObjectView view(QStringLiteral("Target"));
    view.SetFactory(&factory);
    for (const char* table : {"zeta", "alpha", "Beta"})
        db.ExecSQL(QStringLiteral("create table %1 (id numeric(5,0))").arg(QLatin1String(table)));
    view.Refresh();
    // The first top-level item is the connection and its first child holds the tables.
    QTreeWidgetItem* tables = view.Tree()->topLevelItem(0)->child(0);
    QStringList names;
    for (int i = 0; i < tables->childCount(); ++i)
        names << tables->child(i)->text(0);
    // The order ignores case: by plain character codes Beta and Customers would sort ahead of
    // alpha.
    EXPECT_EQ(names, QStringList({"alpha", "Beta", "Customers", "orders", "zeta"}));
}

} // namespace
