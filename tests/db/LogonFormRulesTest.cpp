/*
 * Drives the logon form rules, TLogonRules and its MySQL and DBF subclasses, without any widgets.
 * The tests cover the mode-dependent button text, status and caption, and input checks that name
 * the offending control and tab. They also cover moving values between form fields and logon
 * options, and prefilling from recently used databases kept in the settings store. Each form comes
 * from a TDBLogon through GetLogonForm and is cast to its concrete rules type. SetUp erases both
 * recent-database keys, so no test sees another's entries. TearDown clears the global source and
 * destination factories, which one test points at objects on its own stack.
 */
#include "DBTestUtil.h"

#include "core/DBGlobalStore.h"
#include "db/DBFDBLogonOption.h"
#include "db/DBFLogonRules.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/MysqlDBLogonOption.h"
#include "db/MysqlLogonRules.h"
#include "dbaccess/DBConnection.h"
#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace {

class LogonFormRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterKinds();
        // Settings outlive a test run, and the recent-database test expects exactly the entries it
        // saves itself.
        TSettingsStore::DeleteKey(QStringLiteral("Software\\Tarnwell\\MysqlList"));
        TSettingsStore::DeleteKey(QStringLiteral("Software\\Tarnwell\\DBFList"));
    }
    void TearDown() override
    {
        // Without this reset the globals would point at the destroyed stack factories of the last
        // test, and any later form that reads them would use freed memory.
        TDBGlobalStore::SourceDBFactory = nullptr;
        TDBGlobalStore::DestDBFactory = nullptr;
    }

    // Saves a recent DBF entry named by its folder, with the given stored format and unicode on.
    static void SaveDBFEntry(const QString& folder, const QString& format)
    {
        TDBFDBLogonOption option;
        option.Database = folder;
        option.DBFFormat = format;
        option.UseUnicode = QStringLiteral("True");
        option.SaveToRegistry(folder);
    }
};

TEST_F(LogonFormRulesTest, ModesDecideButtonStatusAndCaption)
{
    TDBLogon logon(QStringLiteral("Mysql"));
    TLogonRules& form = *logon.GetLogonForm();
    // One expected outcome per mode: button text, idle and success status, window caption, whether
    // connect controls show and whether the form closes after connecting.
    struct TCase {
        TFormUseMode Mode;
        QString Button, Idle, Success, Caption;
        bool Controls, Closes;
    };
    // Only config mode tests the connection without an idle status. Only single logon sets a
    // caption and closes after connecting. Switch logon hides the connect controls.
    const TCase cases[] = {
        {TFormUseMode::fumConfig, "Test Connection", "", "Successful!", "", true, false},
        {TFormUseMode::fumSingleLogon, "Connect", "Not Connected.", "Connected.", "Logon - Ferroquill", true, true},
        {TFormUseMode::fumMultiLogon, "Connect", "Not Connected.", "Connected.", "", true, false},
        {TFormUseMode::fumSwitchLogon, "Connect", "Not Connected.", "Connected.", "", false, false},
    };
    for (const TCase& c : cases) {
        form.SetFormUseMode(c.Mode);
        // Status text depends on the mode, so it is refreshed after each switch before it is
        // compared.
        form.ShowConnectionState();
        EXPECT_EQ(form.ConnectButtonText(), c.Button);
        EXPECT_EQ(form.StatusText(), c.Idle);
        EXPECT_EQ(form.Caption(), c.Caption);
        EXPECT_EQ(form.HasConnectControls(), c.Controls);
        EXPECT_EQ(form.ClosesAfterConnect(), c.Closes);
        // Only config mode widens the button, by 16.
        EXPECT_EQ(form.ConnectButtonExtraWidth(), c.Mode == TFormUseMode::fumConfig ? 16 : 0);
    }
    // The two-sided dialog sends the user to the side that is not connected.
    TDBConnection source(QStringLiteral("MySQL"));
    TDBConnection target(QStringLiteral("DBF"));
    // Neither side is connected, and the check points at tab 0, the source, whose message names
    // its type.
    EXPECT_EQ(CheckDBToDBLogon(source, target).TabIndex, 0);
    EXPECT_EQ(CheckDBToDBLogon(source, target).Message, "Please log on to source MySQL");
    // The caption is the connection's type name followed by its role in parentheses.
    EXPECT_EQ(DBToDBTabCaption(source, true), "MySQL (Source)");
    EXPECT_EQ(DBToDBTabCaption(target, false), "DBF (Target)");
}

TEST_F(LogonFormRulesTest, MysqlSshTabIsCheckedOnlyWhenTheTunnelIsOn)
{
    TDBLogon logon(QStringLiteral("Mysql"));
    // A reference dynamic_cast throws std::bad_cast if the form is not the MySQL rules, which
    // fails the test.
    auto& form = dynamic_cast<TMysqlLogonRules&>(*logon.GetLogonForm());
    // With the tunnel off, the untouched defaults pass.
    EXPECT_TRUE(form.ValidateInput());
    form.UseSSH = true;
    EXPECT_TRUE(form.SSHFieldsEnabled());
    // The steps build on each other. Each one fixes the previous error and uncovers the next, so
    // the checks run host, then user name, then password. The host " " counts as empty.
    const std::pair<std::function<void()>, TLogonInputError> steps[] = {
        {[&] { form.SSHHost = " "; }, {"Please input SSH Host Address.", "edSSHHost", "SSH"}},
        {[&] { form.SSHHost = "gate"; }, {"Please input SSH Username.", "edSSHUserName", "SSH"}},
        {[&] { form.SSHUserName = "u"; }, {"Please input SSH Password.", "edSSHPassword", "SSH"}},
    };
    for (const auto& [change, error] : steps) {
        change();
        EXPECT_FALSE(form.ValidateInput());
        EXPECT_EQ(form.LastInputError().Message, error.Message);
        EXPECT_EQ(form.LastInputError().Control, error.Control);
        EXPECT_EQ(form.LastInputError().Tab, error.Tab);
    }
    form.SSHPassword = "p";
    EXPECT_TRUE(form.ValidateInput());
    // A failed check stops the connect before anything happens.
    form.SSHHost.clear();
    // Validation fails on the cleared host, so ConnectClick returns false.
    EXPECT_FALSE(form.ConnectClick());
    EXPECT_EQ(form.StatusText(), "Not Connected.");
}

TEST_F(LogonFormRulesTest, MysqlFieldsMoveToTheOptionAndBack)
{
    TDBLogon logon(QStringLiteral("Mysql"));
    auto& form = dynamic_cast<TMysqlLogonRules&>(*logon.GetLogonForm());
    form.Server = "h";
    form.Port = 3310;
    form.Username = "u";
    form.Password = "p";
    form.UseUnicode = false;
    form.UseSSH = true;
    form.SSHHost = "g";
    form.SSHPort = 2222;
    TMysqlDBLogonOption option;
    // The numeric port becomes the string "3310" and the bool becomes "False", while the SSH port
    // stays an integer in SSHOption.
    form.FormToOption(option);
    EXPECT_EQ(option.Port, "3310");
    EXPECT_EQ(option.UseUnicode, "False");
    EXPECT_EQ(option.SSHOption().Port, 2222);
    // A port that does not parse falls back to 3306 when copied back into the form.
    option.Port = "not a number";
    option.UseUnicode = "True";
    form.OptionToForm(option);
    EXPECT_EQ(form.Port, 3306);
    EXPECT_TRUE(form.UseUnicode);
    // The SSH host comes back from the option, which still holds the "g" written above.
    EXPECT_EQ(form.SSHHost, "g");
    // System schemas are never picked. The choice does not follow list order: "zoo" comes before
    // "Archive", yet "Archive" is returned. An empty list, or one with only system schemas, gives
    // "".
    EXPECT_EQ(TMysqlLogonRules::PickDatabase({"information_schema", "mysql", "shop", "sys"}), "shop");
    EXPECT_EQ(TMysqlLogonRules::PickDatabase({"sys", "zoo", "Archive"}), "Archive");
    EXPECT_EQ(TMysqlLogonRules::PickDatabase({"mysql", "performance_schema", "sys"}), "") << "never a system schema";
    EXPECT_EQ(TMysqlLogonRules::PickDatabase({}), "");
}

TEST_F(LogonFormRulesTest, DbfFormatBoxAndPathChecks)
{
    QTemporaryDir folder;
    TDBLogon logon(QStringLiteral("DBF"));
    auto& form = dynamic_cast<TDBFLogonRules&>(*logon.GetLogonForm());
    // "Auto" is both the first list item and a new form's format.
    EXPECT_EQ(TDBFLogonRules::FormatItems().first(), "Auto");
    EXPECT_EQ(form.DBFFormat, "Auto");
    EXPECT_FALSE(form.UseUnicode);

    // The path checks run in order: an empty path first, then a folder that does not exist, and
    // the existing temporary folder passes.
    EXPECT_FALSE(form.ValidateInput());
    EXPECT_EQ(form.LastInputError().Message, "Please input DBF path.");
    EXPECT_EQ(form.LastInputError().Control, "edtDbfPath");
    form.DbfPath = folder.filePath("gone");
    EXPECT_FALSE(form.ValidateInput());
    EXPECT_EQ(form.LastInputError().Message, "Path " + folder.filePath("gone") + " not exists.");
    form.DbfPath = folder.path();
    EXPECT_TRUE(form.ValidateInput());

    TDBFDBLogonOption option;
    // The shown name is stored with a "df" prefix.
    form.DBFFormat = "FoxPro2";
    form.FormToOption(option);
    EXPECT_EQ(option.DBFFormat, "dfFoxPro2");
    EXPECT_EQ(option.Database, folder.path());
    // No item chosen names no format, so the store's default applies.
    form.DBFFormat.clear();
    form.FormToOption(option);
    EXPECT_EQ(option.DBFFormat, "");
    // Reading back strips "df". An unprefixed value such as "Clipper" or an unknown one such as
    // "dfNothing" leaves no item chosen.
    const std::pair<QString, QString> formats[]
        = {{"dfVisualFoxPro", "VisualFoxPro"}, {"dfAuto", "Auto"}, {"Clipper", ""}, {"dfNothing", ""}};
    for (const auto& [stored, shown] : formats) {
        option.DBFFormat = stored;
        form.OptionToForm(option);
        EXPECT_EQ(form.DBFFormat, shown) << stored.toStdString();
    }

    // The code page of new tables: the default stays unnamed, so saved logons keep their form.
    EXPECT_EQ(TDBFLogonRules::CodePageItems().first(), "Default");
    // The shown text "Name (number)" is stored as "dp" plus the name, and "Default" is stored as
    // empty.
    const std::pair<QString, QString> codePages[] = {{"GreekANSI (1253)", "dpGreekANSI"},
        {"UnitedStatesOEM (437)", "dpUnitedStatesOEM"}, {"Default", ""}};
    for (const auto& [shown, stored] : codePages) {
        form.CodePage = shown;
        form.FormToOption(option);
        EXPECT_EQ(option.CodePage, stored) << shown.toStdString();
        // Clearing the form first proves the shown text is rebuilt from the option, not left over.
        form.CodePage.clear();
        form.OptionToForm(option);
        EXPECT_EQ(form.CodePage, shown) << stored.toStdString();
    }
    // A stored code page that matches no item shows as "Default".
    option.CodePage = "dpNothing";
    form.OptionToForm(option);
    EXPECT_EQ(form.CodePage, "Default");
}

TEST_F(LogonFormRulesTest, RecentDatabasesShowTheLastEntryOfTheRole)
{
    // Two entries: the roleless last entry points at /data/b, and the "Dest" one at /data/a.
    SaveDBFEntry("/data/a", "dfClipper");
    SaveDBFEntry("/data/b", "dfFoxPro2");
    TDBFDBLogonOption().WriteLastEntry("/data/b", QString());
    TDBFDBLogonOption().WriteLastEntry("/data/a", "Dest");
    {
        TDBLogon logon(QStringLiteral("DBF"));
        auto& form = dynamic_cast<TDBFLogonRules&>(*logon.GetLogonForm());
        EXPECT_EQ(form.RecentDatabases, (QStringList {"/data/a", "/data/b"}));
        // With no role, the form prefills from the roleless last entry, /data/b, and shows its
        // stored format without "df".
        EXPECT_EQ(form.DbfPath, "/data/b");
        EXPECT_EQ(form.DBFFormat, "FoxPro2");
        EXPECT_EQ(form.LogonRole(), "");
        // Choosing index 0 loads that entry's path and format into the form.
        form.SelectRecentDatabase(0);
        EXPECT_EQ(form.DbfPath, "/data/a");
        EXPECT_EQ(form.DBFFormat, "Clipper");
    }
    // With a factory per side the target's form uses its own last entry and proposes Visual FoxPro.
    TDBObjectFactory source(QStringLiteral("Mysql"));
    TDBObjectFactory target(QStringLiteral("DBF"));
    // Once both globals are set, each factory's form gets a role and reads that role's last entry.
    TDBGlobalStore::SourceDBFactory = &source;
    TDBGlobalStore::DestDBFactory = &target;
    auto& form = dynamic_cast<TDBFLogonRules&>(*target.GetLogon()->GetLogonForm());
    EXPECT_EQ(form.LogonRole(), "Dest");
    EXPECT_TRUE(form.IsTargetSide());
    EXPECT_EQ(form.DbfPath, "/data/a");
    EXPECT_EQ(form.DBFFormat, "VisualFoxPro");
    // The factory held as SourceDBFactory gives its form the "Source" role.
    EXPECT_EQ(source.GetLogon()->GetLogonForm()->LogonRole(), "Source");
}

TEST_F(LogonFormRulesTest, DamagedEntryDoesNotKeepTheFormFromOpening)
{
    TMysqlDBLogonOption option;
    option.Server = "h";
    option.Port = "3306";
    option.UseSSH = true;
    option.SaveToRegistry("h-entry");
    // Removing SSHPort from an entry that uses the tunnel leaves it unloadable.
    TSettingsStore::OpenKey("Software\\Tarnwell\\MysqlList\\h-entry")->remove("SSHPort");
    TDBLogon logon(QStringLiteral("Mysql"));
    auto& form = dynamic_cast<TMysqlLogonRules&>(*logon.GetLogonForm());
    // The damaged entry is still listed, but the form keeps its default server instead of the
    // entry's "h".
    EXPECT_EQ(form.RecentDatabases, QStringList {"h-entry"});
    EXPECT_EQ(form.Server, "localhost");
}

TEST_F(LogonFormRulesTest, MysqlTlsTabIsCheckedAndMovesToTheOption)
{
    TDBLogon logon(QStringLiteral("Mysql"));
    auto& form = dynamic_cast<TMysqlLogonRules&>(*logon.GetLogonForm());
    // A new form starts in "preferred" mode.
    EXPECT_EQ(form.TLSMode, "preferred");
    EXPECT_EQ(TMysqlLogonRules::TLSModeNames(),
        (QStringList {"off", "preferred", "required", "verify-ca", "verify-identity"}));
    EXPECT_TRUE(form.ValidateInput());
    // The steps build on each other, and every error points at the TLS tab. An unknown mode blames
    // the mode box. verify-ca without a CA file blames the CA file, and so does a CA file that
    // does not exist. required with a key file but no certificate blames the certificate.
    const std::pair<std::function<void()>, const char*> steps[] = {
        {[&] { form.TLSMode = "sometimes"; }, "cbbTLSMode"},
        {[&] { form.TLSMode = "verify-ca"; }, "edTLSCAFile"},
        {[&] { form.TLSCAFile = "/nowhere/ca.pem"; }, "edTLSCAFile"},
        {[&] { form.TLSMode = "required"; form.TLSCAFile.clear(); form.TLSKeyFile = "/nowhere/key.pem"; }, "edTLSCertFile"},
    };
    for (const auto& [change, control] : steps) {
        change();
        EXPECT_FALSE(form.ValidateInput());
        EXPECT_EQ(form.LastInputError().Control, control) << form.LastInputError().Message.toStdString();
        EXPECT_EQ(form.LastInputError().Tab, "TLS");
    }
    // In required mode, with no files at all, the check passes.
    form.TLSKeyFile.clear();
    EXPECT_TRUE(form.ValidateInput());

    TMysqlDBLogonOption option;
    form.TLSMode = "verify-identity";
    form.TLSCAFile = "/etc/ssl/ca.pem";
    form.FormToOption(option);
    EXPECT_EQ(option.TLSMode, "verify-identity");
    EXPECT_EQ(option.TLSCAFile, "/etc/ssl/ca.pem");
    form.TLSMode = "preferred";
    form.FormToOption(option);
    EXPECT_EQ(option.TLSMode, "") << "the default is kept as no mode";
    // The stored spelling is normalised to the lower-case, hyphenated list name.
    option.TLSMode = "VERIFY_CA";
    form.OptionToForm(option);
    EXPECT_EQ(form.TLSMode, "verify-ca");
    option.TLSMode.clear();
    // An empty stored mode reads back as the default "preferred".
    form.OptionToForm(option);
    EXPECT_EQ(form.TLSMode, "preferred");
}

} // namespace
