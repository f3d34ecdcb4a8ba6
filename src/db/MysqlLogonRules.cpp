/*
 * Backs the MySQL logon form: it holds the form's fields, fills defaults when there is no recent
 * database, and checks SSH and TLS input with the failing control's name. It also copies between
 * the form and a TMysqlDBLogonOption, throwing for any other option kind. A connect without a
 * database picks the first schema that is not a system one. The database drop-down connects with
 * the form's settings, lists the schemas, disconnects, and caches the list against the database
 * text, so it is not fetched again until that text changes.
 */
#include "db/MysqlLogonRules.h"

#include "db/MysqlDBDictionary.h"

#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "db/Keyring.h"
#include "db/MysqlDBLogonOption.h"
#include "db/SSHConnection.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBProvider.h"
#include "mysql/MysqlTls.h"
#include "platform/Exception.h"

QString TMysqlLogonRules::LoopbackHostName()
{
    return QStringLiteral("localhost");
}

TMysqlDBLogonOption& TMysqlLogonRules::MysqlOption(TDBLogonOption& option) const
{
    // Both OptionToForm and FormToOption go through this, so a non-MySQL option fails before any
    // field is copied.
    auto* mysql = dynamic_cast<TMysqlDBLogonOption*>(&option);
    if (!mysql)
        throw TException(QStringLiteral("The MySQL logon form needs a MySQL logon option"));
    return *mysql;
}

QStringList TMysqlLogonRules::TLSModeNames()
{
    return MysqlTlsModeNames();
}

QString TMysqlLogonRules::DefaultTLSMode()
{
    // FormToOption compares the form's mode with this name to decide whether to store no mode.
    return MysqlTlsModeName(TMysqlTlsMode::Preferred);
}

void TMysqlLogonRules::SetDefaults()
{
    Username = QStringLiteral("root");
    Password.clear();
    SavePasswordInKeyring = TKeyring::Answers();
    Server = LoopbackHostName();
    Database.clear();
    Port = 3306;
    UseUnicode = true;
    TLSMode = DefaultTLSMode();
    TLSCAFile.clear();
    TLSCertFile.clear();
    TLSKeyFile.clear();
}

void TMysqlLogonRules::InitForm()
{
    TLogonRules::InitForm();
    // Defaults are applied only when RecentDatabases is empty after the base setup, so a form with
    // history is not overwritten.
    if (RecentDatabases.isEmpty()) {
        SetDefaults();
        FieldsChanged();
    }
}

bool TMysqlLogonRules::ValidateInput()
{
    // The SSH fields are checked only with the tunnel on, in the order host, user name, password.
    // Text made only of spaces counts as empty.
    if (UseSSH) {
        const QString tab = QStringLiteral("SSH");
        if (SSHHost.trimmed().isEmpty())
            return InputError(QStringLiteral("Please input SSH Host Address."), QStringLiteral("edSSHHost"), tab);
        if (SSHUserName.trimmed().isEmpty())
            return InputError(QStringLiteral("Please input SSH Username."), QStringLiteral("edSSHUserName"), tab);
        if (SSHPassword.trimmed().isEmpty())
            return InputError(QStringLiteral("Please input SSH Password."), QStringLiteral("edSSHPassword"), tab);
    }
    // The TLS check also reports which setting failed, so the error can point at that control on
    // the TLS tab.
    TMysqlTlsSetting setting = TMysqlTlsSetting::None;
    const QString problem = MysqlTlsSettingsProblem(TLSMode, TLSCAFile, TLSCertFile, TLSKeyFile, &setting);
    if (problem.isEmpty())
        return true;
    const std::pair<TMysqlTlsSetting, const char*> controls[] = {
        {TMysqlTlsSetting::Mode, "cbbTLSMode"},
        {TMysqlTlsSetting::CAFile, "edTLSCAFile"},
        {TMysqlTlsSetting::CertFile, "edTLSCertFile"},
        {TMysqlTlsSetting::KeyFile, "edTLSKeyFile"},
    };
    // This is used when the failing setting is None or matches no entry in the table.
    QString control = QStringLiteral("cbbTLSMode");
    for (const auto& [which, name] : controls) {
        if (which == setting)
            control = QLatin1String(name);
    }
    return InputError(problem, control, QStringLiteral("TLS"));
}

void TMysqlLogonRules::OptionToForm(TDBLogonOption& option)
{
    const TMysqlDBLogonOption& mysql = MysqlOption(option);
    Server = mysql.Server;
    // PortNumber shows a port that is not a number as 3306 in the form.
    Port = mysql.PortNumber();
    Username = mysql.Username;
    Password = mysql.Password;
    SavePassword = mysql.SavePassword;
    SavePasswordInKeyring = mysql.PasswordStore == TPasswordStore::Keyring;
    Database = mysql.Database;
    UseUnicode = TLogonOption::TextToBool(mysql.UseUnicode, false);
    UseSSH = mysql.UseSSH;
    const TSSHConnectionOption& ssh = mysql.SSHOption();
    SSHHost = ssh.Host;
    SSHPort = ssh.Port;
    SSHUserName = ssh.UserName;
    SSHPassword = ssh.Password;
    SSHSavePassword = ssh.SavePassword;
    // The drop-down shows a mode by its name as written here, whatever spelling the option had.
    TMysqlTlsMode mode = TMysqlTlsMode::Preferred;
    // A mode that does not parse is shown unchanged, so ValidateInput then reports it on the mode
    // control.
    TLSMode = ParseMysqlTlsMode(mysql.TLSMode, mode) ? MysqlTlsModeName(mode) : mysql.TLSMode;
    TLSCAFile = mysql.TLSCAFile;
    TLSCertFile = mysql.TLSCertFile;
    TLSKeyFile = mysql.TLSKeyFile;
}

void TMysqlLogonRules::FormToOption(TDBLogonOption& option)
{
    TMysqlDBLogonOption& mysql = MysqlOption(option);
    mysql.Server = Server;
    // The form's integer port becomes the option's text, so a saved port is always number text.
    mysql.Port = QString::number(Port);
    mysql.Username = Username;
    mysql.Password = Password;
    mysql.SavePassword = SavePassword;
    mysql.PasswordStore = SavePasswordInKeyring ? TPasswordStore::Keyring : TPasswordStore::File;
    mysql.Database = Database;
    mysql.UseUnicode = TLogonOption::BoolToText(UseUnicode);
    mysql.UseSSH = UseSSH;
    TSSHConnectionOption& ssh = mysql.SSHOption();
    ssh.Host = SSHHost;
    ssh.Port = SSHPort;
    ssh.UserName = SSHUserName;
    ssh.Password = SSHPassword;
    ssh.SavePassword = SSHSavePassword;
    // The default mode is kept as no mode, so logons without TLS settings keep their form.
    mysql.TLSMode = TLSMode == DefaultTLSMode() ? QString() : TLSMode;
    mysql.TLSCAFile = TLSCAFile;
    mysql.TLSCertFile = TLSCertFile;
    mysql.TLSKeyFile = TLSKeyFile;
}

QString TMysqlLogonRules::PickDatabase(const QStringList& names)
{
    // The first schema in SortedSchemaNames order that is not a system schema. The result is empty
    // when the list is empty or holds only system schemas.
    for (const QString& name : TMysqlDBDictionary::SortedSchemaNames(names)) {
        if (!TMysqlDBDictionary::IsSystemSchema(name))
            return name;
    }
    return QString();
}

void TMysqlLogonRules::DoConnect()
{
    TLogonRules::DoConnect();
    TDBConnection& connection = RequireConnection();
    // A schema is picked only after a successful connect with no database set. A database already
    // given is never replaced.
    if (!connection.IsConnected() || !connection.Database().isEmpty())
        return;
    const QString database = PickDatabase(TDBObjectFactory::CreateDictionary(&connection)->GetSchemaNames());
    connection.SetDatabase(database);
    Database = database;
    FieldsChanged();
}

bool TMysqlLogonRules::DatabaseDropDown()
{
    // The list is reused while the database text still equals the text it was filled for. In that
    // case no connect is made and the result is false.
    if (FDatabaseItemsFilled && Database == FDatabaseItemsText)
        return false;
    if (!ValidateInput())
        return false;
    TDBLogonOption& option = Option();
    FormToOption(option);
    // The typed text is saved first. With the database cleared below, DoConnect writes its own
    // pick into Database.
    const QString typed = Database;
    TDBConnection& connection = RequireConnection();
    if (!SSHConnection())
        throw TException(QStringLiteral("The logon form has no SSH connection"));
    option.WriteToConnections(connection, *SSHConnection());
    // The connect uses no database, so a typed name the server lacks does not make the listing
    // fail.
    connection.SetDatabase(QString());
    try {
        DoConnect();
    } catch (const TDBException& error) {
        Error(error.Message());
        return false;
    }
    DatabaseItems = TDBObjectFactory::CreateDictionary(&connection)->GetSchemaNames();
    // The connection is closed again, so the drop-down never leaves the form connected.
    connection.Disconnect();
    // A typed name stays (the connect says whether the server has it); none gets the first that
    // is not the server's own.
    Database = typed.isEmpty() ? PickDatabase(DatabaseItems) : typed;
    FDatabaseItemsFilled = true;
    // This records the text the list was filled for. The check at the top compares against it.
    FDatabaseItemsText = Database;
    FieldsChanged();
    return true;
}
