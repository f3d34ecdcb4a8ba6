/*
 * Holds a MySQL logon's settings and moves them between the registry, session ini files, the
 * command line, a live connection and a keyring account name. Each load or save hands its own part
 * to the base class, then handles Server, Username, Database, Port and the four TLS settings, with
 * the TLS keys taken from the kTlsKeys table. The CmdLineKeys table drives both reading the
 * command line and writing batch text. OverrideFromCmdParams then resolves the password and copies
 * the tunnel keys into the SSH option. After a connect, AfterConnect tries to raise the server's
 * packet limit and reconnects only when that worked.
 */
#include "db/MysqlDBLogonOption.h"

#include "core/OptionsIni.h"
#include "db/LogonRegistry.h"
#include "db/SSHConnection.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "log/Log.h"
#include "mysql/MysqlTls.h"

// Only the first empty field is reported. With both Username and Server empty, the message asks
// for Username. When all four are set, the result depends only on the TLS check.
bool TMysqlDBLogonOption::Validate()
{
    const std::pair<const QString*, const char*> checks[] = {
        {&Username, "Please enter Username."},
        {&Password, "Please enter Password."},
        {&Server, "Please enter Server (hostname or ip)."},
        {&Port, "Please enter Port."},
    };
    for (const auto& [field, message] : checks) {
        if (field->isEmpty()) {
            ErrorMessage = QString::fromLatin1(message);
            return false;
        }
    }
    // ErrorMessage is always overwritten here, so a message from an earlier failed call is cleared
    // when the TLS settings pass. An empty problem text means the option is valid.
    ErrorMessage = MysqlTlsSettingsProblem(TLSMode, TLSCAFile, TLSCertFile, TLSKeyFile);
    return ErrorMessage.isEmpty();
}

namespace {
// The TLS settings' names in the registry and in session files, beside the fields they fill. They
// are written only when set, so a logon without them reads and writes as before.
struct TTlsKey {
    const char* Name;
    // A pointer to member, so one loop can read or write any of the four TLS fields on whichever
    // option it is applied to.
    QString TMysqlDBLogonOption::*Field;
};
constexpr TTlsKey kTlsKeys[] = {
    {"TLSMode", &TMysqlDBLogonOption::TLSMode},
    {"TLSCAFile", &TMysqlDBLogonOption::TLSCAFile},
    {"TLSCertFile", &TMysqlDBLogonOption::TLSCertFile},
    {"TLSKeyFile", &TMysqlDBLogonOption::TLSKeyFile},
};
} // namespace

void TMysqlDBLogonOption::LoadFromRegistry(const QString& entryName)
{
    TDBLogonOption::LoadFromRegistry(entryName);
    const TLogonRegistryKey key(GetRegistryPath(), EncodeEntryName(entryName));
    Server = key.ReadString(QStringLiteral("Server"));
    Username = key.ReadString(QStringLiteral("Username"));
    Database = key.ReadString(QStringLiteral("Database"));
    // The registry keeps the port as an integer, so it always comes back as number text.
    // SaveToRegistry writes PortNumber, so a Port that is not a number is saved as 3306 and
    // reloads as "3306".
    Port = QString::number(key.ReadInteger(QStringLiteral("Port")));
    for (const TTlsKey& tls : kTlsKeys)
        this->*tls.Field = key.ReadString(QLatin1String(tls.Name));
}

void TMysqlDBLogonOption::SaveToRegistry(const QString& entryName)
{
    TDBLogonOption::SaveToRegistry(entryName);
    TLogonRegistryKey key(GetRegistryPath(), EncodeEntryName(entryName));
    key.WriteString(QStringLiteral("Server"), Server);
    key.WriteString(QStringLiteral("Username"), Username);
    key.WriteString(QStringLiteral("Database"), Database);
    key.WriteInteger(QStringLiteral("Port"), PortNumber());
    for (const TTlsKey& tls : kTlsKeys) {
        // The key is also written when it already exists, so clearing a setting overwrites the old
        // stored value with empty text. Otherwise the old value would come back on the next load.
        if (!(this->*tls.Field).isEmpty() || key.HasValue(QLatin1String(tls.Name)))
            key.WriteString(QLatin1String(tls.Name), this->*tls.Field);
    }
}

void TMysqlDBLogonOption::LoadFromIni(const QString& fileName, const QString& section)
{
    TDBLogonOption::LoadFromIni(fileName, section);
    const TOptionsIniReader ini(fileName, section);
    Server = ini.ReadString(QStringLiteral("Server"));
    // Unlike the registry, a session file without a Port key gives "3306" here rather than empty
    // text.
    Port = ini.ReadString(QStringLiteral("Port"), QStringLiteral("3306"));
    Username = ini.ReadString(QStringLiteral("Username"));
    Database = ini.ReadString(QStringLiteral("Database"));
    for (const TTlsKey& tls : kTlsKeys)
        this->*tls.Field = ini.ReadString(QLatin1String(tls.Name));
}

void TMysqlDBLogonOption::SaveToIni(const QString& fileName, const QString& section)
{
    TOptionsIniWriter ini(fileName, section);
    TDBLogonOption::SaveToIni(fileName, section);
    ini.WriteString(QStringLiteral("Server"), Server);
    ini.WriteString(QStringLiteral("Port"), Port);
    ini.WriteString(QStringLiteral("Username"), Username);
    ini.WriteString(QStringLiteral("Database"), Database);
    for (const TTlsKey& tls : kTlsKeys) {
        // The same rule as in the registry: a cleared TLS setting that an earlier save wrote to
        // this section is overwritten with empty text.
        if (!(this->*tls.Field).isEmpty() || ini.HasKey(QLatin1String(tls.Name)))
            ini.WriteString(QLatin1String(tls.Name), this->*tls.Field);
    }
    // Commit comes after every write, including the base class's part and the TLS keys.
    ini.Commit();
}

namespace {
// The checker for mysql_tls=. It returns empty text when the value parses as a mode. Otherwise it
// returns a message that lists every mode name, for example for mysql_tls=strict.
QString CheckTlsModeValue(const QString& value)
{
    TMysqlTlsMode mode;
    return ParseMysqlTlsMode(value, mode) ? QString()
                                          : QStringLiteral("names no TLS mode; the modes are ") + MysqlTlsModeNames().join(QStringLiteral(", "));
}
} // namespace

// The table is a function-local static, built on the first call. The returned span therefore
// points at storage that lives for the rest of the program.
std::span<const TLogonCmdLineKey<TMysqlDBLogonOption>> TMysqlDBLogonOption::CmdLineKeys()
{
    using T = TMysqlDBLogonOption;
    static const TLogonCmdLineKey<T> keys[] = {
        {{QStringLiteral("mysql_username"), QStringLiteral("username"), QStringLiteral("MySQL user name")}, &T::Username},
        {{QStringLiteral("mysql_password"), QStringLiteral("password"),
             QStringLiteral("MySQL password (visible to other users in the process list: prefer mysql_password_file= "
                            "or FERROQUILL_MYSQL_PASSWORD)")},
            &T::Password},
        {{QStringLiteral("mysql_server"), QStringLiteral("server"), QStringLiteral("MySQL server host")}, &T::Server},
        {{QStringLiteral("mysql_database"), QStringLiteral("database"), QStringLiteral("MySQL database")}, &T::Database},
        {{QStringLiteral("mysql_port"), QStringLiteral("port"), QStringLiteral("MySQL server port"), QStringLiteral("3306"),
             CheckPortValue},
            &T::Port},
        {{QStringLiteral("mysql_unicode"), QStringLiteral("unicode"), QStringLiteral("true/false: talk to MySQL in Unicode"),
             QStringLiteral("false"), CheckBoolValue},
            &T::UseUnicode},
        {{QStringLiteral("mysql_tls"), QString(),
             QStringLiteral("TLS to MySQL: off, preferred, required, verify-ca or verify-identity"),
             QStringLiteral("preferred"), CheckTlsModeValue},
            &T::TLSMode, true},
        {{QStringLiteral("mysql_tls_ca"), QString(), QStringLiteral("CA file that signed the MySQL server's certificate")},
            &T::TLSCAFile, true},
        {{QStringLiteral("mysql_tls_cert"), QString(), QStringLiteral("client certificate file for MySQL TLS")},
            &T::TLSCertFile, true},
        {{QStringLiteral("mysql_tls_key"), QString(), QStringLiteral("client key file for MySQL TLS")}, &T::TLSKeyFile,
            true},
        // The keys below are left out of batch texts when not given, so those stay as they were.
        {{QStringLiteral("mysql_password_file"), {},
             QStringLiteral("file whose first line is the MySQL password; without mysql_password= and this key the "
                            "environment variable FERROQUILL_MYSQL_PASSWORD is used when set")},
            &T::PasswordFile, true},
        {{QStringLiteral("ssh_host"), {},
             QStringLiteral("SSH server to reach MySQL through (a tunnel from this machine; mysql_server= is then the "
                            "host as the SSH server sees it)")},
            &T::SSHHost, true},
        {{QStringLiteral("ssh_port"), {}, QStringLiteral("SSH server port"), QStringLiteral("22"), CheckPortValue}, &T::SSHPort,
            true},
        {{QStringLiteral("ssh_username"), {}, QStringLiteral("SSH user name")}, &T::SSHUserName, true},
        {{QStringLiteral("ssh_password"), {},
             QStringLiteral("SSH password (prefer FERROQUILL_SSH_PASSWORD, ssh_keyfile= or the SSH agent)")},
            &T::SSHPassword, true},
        {{QStringLiteral("ssh_keyfile"), {},
             QStringLiteral("private key file for the SSH logon; its passphrase comes from FERROQUILL_SSH_PASSPHRASE. "
                            "Without a key file or password the running SSH agent is asked")},
            &T::SSHKeyFile, true},
    };
    return keys;
}

// UseUnicode is lowercased, so a given "TRUE" is stored as "true", the same spelling as a default
// of "false".
void TMysqlDBLogonOption::LoadFromCmdParams(const QStringList& params)
{
    ReadLogonCmdLineKeys(*this, CmdLineKeys(), params);
    UseUnicode = UseUnicode.toLower();
}

// The password's precedence is mysql_password=, then mysql_password_file=, then
// FERROQUILL_MYSQL_PASSWORD, then whatever was loaded before. For example, with no mysql_password=
// and a password file given, the file's first line is used and the environment variable is
// ignored.
void TMysqlDBLogonOption::OverrideFromCmdParams(const QStringList& params)
{
    // This is taken from the parameters before the override. Password may already hold a value
    // loaded from a session, so testing Password could not tell whether the command line gave one.
    const bool passwordGiven = !CmdParamValue(params, QStringLiteral("mysql_password"), QStringLiteral("password")).isEmpty();
    OverrideLogonCmdLineKeys(*this, CmdLineKeys(), params);
    UseUnicode = UseUnicode.toLower();
    const QString variable = qEnvironmentVariable(kPasswordVariable);
    if (!passwordGiven && !PasswordFile.isEmpty())
        Password = ReadPasswordFile(PasswordFile);
    else if (!passwordGiven && !variable.isEmpty())
        Password = variable;
    // Each SSH key changes only the field it names. Giving ssh_host= turns the tunnel on, but
    // leaving it out never turns off a tunnel that was loaded.
    TSSHConnectionOption& ssh = SSHOption();
    if (!SSHHost.isEmpty()) {
        UseSSH = true;
        ssh.Host = SSHHost;
    }
    if (!SSHPort.isEmpty())
        ssh.Port = SSHPort.toInt();
    if (!SSHUserName.isEmpty())
        ssh.UserName = SSHUserName;
    const QString sshVariable = qEnvironmentVariable(kSSHPasswordVariable);
    // ssh_password= wins over FERROQUILL_SSH_PASSWORD. When neither is given, the loaded SSH
    // password stays.
    if (!SSHPassword.isEmpty())
        ssh.Password = SSHPassword;
    else if (!sshVariable.isEmpty())
        ssh.Password = sshVariable;
    if (!SSHKeyFile.isEmpty())
        ssh.KeyFile = SSHKeyFile;
    // The passphrase is always replaced. When FERROQUILL_SSH_PASSPHRASE is unset it becomes empty,
    // since qEnvironmentVariable returns an empty string.
    ssh.KeyPassphrase = qEnvironmentVariable(kSSHPassphraseVariable);
}

// The text is built from the same key table that LoadFromCmdParams and OverrideFromCmdParams read.
QString TMysqlDBLogonOption::GetBatchParams() const
{
    return LogonCmdLineText(*this, CmdLineKeys());
}

QString TMysqlDBLogonOption::KeyringAccount() const
{
    const QString account =
        QStringLiteral("mysql://%1@%2:%3/%4").arg(Username, Server, QString::number(PortNumber()), Database);
    if (!UseSSH)
        return account;
    // Behind a tunnel the server's name is the SSH server's view ("localhost" behind many of them):
    // the tunnel keeps two such logons from sharing one entry.
    const TSSHConnectionOption& ssh = SSHOption();
    return account + QStringLiteral(" via ssh://%1@%2:%3").arg(ssh.UserName, ssh.Host, QString::number(ssh.Port));
}

QString TMysqlDBLogonOption::UnattendedPasswordWays() const
{
    // The text names the two ways a password can be supplied without a prompt, with the
    // environment variable's name filled in.
    return QStringLiteral("mysql_password_file= or the environment variable %1").arg(QLatin1String(kPasswordVariable));
}

// This is the mirror of WriteToConnection: the TLS settings come back from the same provider
// option names it sets. PasswordFile and the SSH fields are left as they are.
void TMysqlDBLogonOption::ReadFromConnection(const TDBConnection& connection)
{
    Server = connection.Server();
    Port = QString::number(connection.Port());
    Username = connection.Username();
    Password = connection.Password();
    Database = connection.Database();
    UseUnicode = connection.ProviderOption(QStringLiteral("UseUnicode"));
    TLSMode = connection.ProviderOption(kMysqlTlsModeOption);
    TLSCAFile = connection.ProviderOption(kMysqlTlsCAOption);
    TLSCertFile = connection.ProviderOption(kMysqlTlsCertOption);
    TLSKeyFile = connection.ProviderOption(kMysqlTlsKeyOption);
}

int TMysqlDBLogonOption::PortNumber() const
{
    bool isNumber = false;
    // Surrounding spaces are ignored: " 3307 " gives 3307, while "" or "abc" gives 3306. Any
    // integer text is used as given, including "0".
    const int number = Port.trimmed().toInt(&isNumber);
    return isNumber ? number : 3306;
}

// Port goes out through PortNumber, so text that is not a number connects on 3306.
void TMysqlDBLogonOption::WriteToConnection(TDBConnection& connection)
{
    connection.SetServer(Server);
    connection.SetPort(PortNumber());
    connection.SetUsername(Username);
    connection.SetPassword(Password);
    connection.SetDatabase(Database);
    connection.SetProviderOption(QStringLiteral("UseUnicode"), UseUnicode);
    connection.SetProviderOption(kMysqlTlsModeOption, TLSMode);
    connection.SetProviderOption(kMysqlTlsCAOption, TLSCAFile);
    connection.SetProviderOption(kMysqlTlsCertOption, TLSCertFile);
    connection.SetProviderOption(kMysqlTlsKeyOption, TLSKeyFile);
}

QString TMysqlDBLogonOption::GetDBType() const
{
    return QStringLiteral("Mysql");
}

void TMysqlDBLogonOption::ReadFromConnections(const TDBConnection& connection, const TSSHConnection& ssh)
{
    TDBLogonOption::ReadFromConnections(connection, ssh);
    // Through a tunnel the connection points at the local end; the database's own port is the far end.
    if (ssh.ChannelConnected())
        Port = QString::number(ssh.DestPort());
}

// This returns 0 when there is no row, fewer than two columns, a value that is not a number, or a
// TException. The caller treats 0 like a low value and tries the raise.
qint64 TMysqlDBLogonOption::ReadMaxAllowedPacket(TDBConnection& connection)
{
    try {
        TDBQuery query(&connection);
        // One row, read to its end: a result left before its end is ended on the server through
        // a connection of its own, which costs more than the whole look-up.
        query.SetSQL(QStringLiteral("SHOW VARIABLES LIKE 'max_allowed_packet'"));
        query.Open();
        if (query.Eof() || query.FieldCount() < 2)
            return 0;
        bool isNumber = false;
        // The value is read before the drain loop below, because stepping past the row leaves
        // nothing to read. Column 1 is the Value column of SHOW VARIABLES.
        const qint64 value = query.AsText(1).trimmed().toLongLong(&isNumber);
        while (!query.Eof())
            query.Next();
        return isNumber ? value : 0;
    } catch (const TException&) {
        return 0;
    }
}

void TMysqlDBLogonOption::AfterConnect(TDBConnection& connection)
{
    if (!connection.IsConnected())
        return;
    bool raised = false;
    try {
        const qint64 value = ReadMaxAllowedPacket(connection);
        // kMaxAllowedPacket is 524288000. A server at 67108864 (64 MiB), or one whose value could
        // not be read (0), gets the SET GLOBAL.
        if (value < kMaxAllowedPacket) {
            const QString size = QString::number(kMaxAllowedPacket);
            try {
                connection.ExecSQL(QStringLiteral("set global max_allowed_packet = ") + size);
                raised = true;
                TLog::GlobalLogger().Debug(QStringLiteral("set max_allowed_packet to ") + size);
            } catch (const TException& error) {
                TLog::GlobalLogger().Debug(
                    QStringLiteral("max_allowed_packet system value: ") + QString::number(value));
                TLog::GlobalLogger().Debug(QStringLiteral("max_allowed_packet set exception: ") + error.Message());
            }
        }
    } catch (const std::exception&) {
        // The packet limit is a tuning step; a logon never fails over it.
    }
    // A new session takes the new limit; with the limit unchanged the session serves as it is
    // (each new TLS session costs a handshake and a read of the system's certificate store).
    if (!raised)
        return;
    connection.Disconnect();
    connection.Connect();
}

QString TMysqlDBLogonOption::GetDisplayName(const TDBConnection& connection) const
{
    // With a tunnel, the name shows the SSH host and the Port text as stored, not Server, for
    // example "SSH root@gateway:3306:sales".
    if (!UseSSH)
        return TDBLogonOption::GetDisplayName(connection);
    return QStringLiteral("SSH ") + Username + u'@' + SSHOption().Host + u':' + Port + u':' + Database;
}
