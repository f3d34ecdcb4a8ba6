/*
 * The settings every database kind shares, namely the Unicode flag and the SSH tunnel, stored in
 * the registry list of recent logons and in session-file sections, and moved to and from a live
 * connection and tunnel. Each load and save first runs the shared TLogonOption part, then handles
 * UseUnicode and UseSSH, and reads or writes the SSH keys only when UseSSH is set. Kinds add their
 * own fields through ReadFromConnection, WriteToConnection and GetDBType, and can use the
 * PrepareConnection and AfterConnect hooks.
 */
#include "db/DBLogonOption.h"

#include "core/OptionsIni.h"
#include "db/LogonRegistry.h"
#include "db/PasswordCipher.h"
#include "db/SSHConnection.h"
#include "dbaccess/DBConnection.h"

TDBLogonOption::TDBLogonOption()
    : FSSHOption(std::make_unique<TSSHConnectionOption>())
{
}

TDBLogonOption::~TDBLogonOption() = default;

QString TDBLogonOption::GetRegistryPath() const
{
    return QStringLiteral("Software\\Tarnwell\\") + GetDBType() + QStringLiteral("List");
}

void TDBLogonOption::LoadFromRegistry(const QString& entryName)
{
    TLogonOption::LoadFromRegistry(entryName);
    const TLogonRegistryKey key(GetRegistryPath(), EncodeEntryName(entryName));
    const QString unicode = QStringLiteral("UseUnicode");
    // When the entry has no UseUnicode value, the flag reads as "0"; otherwise it holds the stored
    // boolean as text.
    UseUnicode = key.HasValue(unicode) ? BoolToText(key.ReadBool(unicode)) : QStringLiteral("0");
    UseSSH = key.ReadBool(QStringLiteral("UseSSH"), false);
    // With UseSSH off, the SSH option keeps whatever values it held before this load.
    if (!UseSSH)
        return;
    TSSHConnectionOption& ssh = SSHOption();
    ssh.Host = key.ReadString(QStringLiteral("SSHHost"));
    ssh.UserName = key.ReadString(QStringLiteral("SSHUserName"));
    ssh.Port = key.ReadInteger(QStringLiteral("SSHPort"));
    ssh.SavePassword = key.ReadBool(QStringLiteral("SSHSavePassword"));
    ssh.PasswordEncrypted = key.ReadBool(QStringLiteral("SSHPasswordEncrypted"), false);
    // Decrypts or keeps the stored password according to the entry's encrypted flag; the key name
    // and the entry's place are passed along for the helper's use.
    ssh.Password = ReadStoredPassword(key.ReadString(QStringLiteral("SSHPassword")), ssh.PasswordEncrypted,
        QStringLiteral("SSHPassword"), RegistryPlace(key));
}

void TDBLogonOption::SaveToRegistry(const QString& entryName)
{
    TLogonOption::SaveToRegistry(entryName);
    TLogonRegistryKey key(GetRegistryPath(), EncodeEntryName(entryName));
    key.WriteBool(QStringLiteral("UseUnicode"), TextToBool(UseUnicode, false));
    key.WriteBool(QStringLiteral("UseSSH"), UseSSH);
    if (!UseSSH)
        return;
    const TSSHConnectionOption& ssh = SSHOption();
    key.WriteString(QStringLiteral("SSHHost"), ssh.Host);
    key.WriteString(QStringLiteral("SSHUserName"), ssh.UserName);
    key.WriteInteger(QStringLiteral("SSHPort"), ssh.Port);
    key.WriteBool(QStringLiteral("SSHSavePassword"), ssh.SavePassword);
    // The password is always written encrypted, so the flag is always set. When SavePassword is
    // off or the password is empty, an empty value is written, which replaces any password stored
    // earlier.
    key.WriteBool(QStringLiteral("SSHPasswordEncrypted"), true);
    key.WriteString(QStringLiteral("SSHPassword"),
        ssh.SavePassword && !ssh.Password.isEmpty() ? EncryptPassword(ssh.Password) : QString());
}

void TDBLogonOption::LoadFromIni(const QString& fileName, const QString& section)
{
    TLogonOption::LoadFromIni(fileName, section);
    const TOptionsIniReader ini(fileName, section);
    UseUnicode = BoolToText(ini.ReadBool(QStringLiteral("UseUnicode"), false));
    UseSSH = ini.ReadBool(QStringLiteral("UseSSH"), false);
    if (!UseSSH)
        return;
    TSSHConnectionOption& ssh = SSHOption();
    ssh.Host = ini.ReadString(QStringLiteral("SSHHost"));
    // A section without SSHPort uses 22; the registry load passes no default.
    ssh.Port = ini.ReadInteger(QStringLiteral("SSHPort"), 22);
    ssh.UserName = ini.ReadString(QStringLiteral("SSHUserName"));
    ssh.SavePassword = ini.ReadBool(QStringLiteral("SSHSavePassword"), false);
    ssh.PasswordEncrypted = ini.ReadBool(QStringLiteral("SSHPasswordEncrypted"), false);
    ssh.Password = ReadStoredPassword(ini.ReadString(QStringLiteral("SSHPassword")), ssh.PasswordEncrypted,
        QStringLiteral("SSHPassword"), IniPlace(ini));
}

void TDBLogonOption::SaveToIni(const QString& fileName, const QString& section)
{
    // Keys are appended in the order first written: the shared ones come first.
    TOptionsIniWriter ini(fileName, section);
    TLogonOption::SaveToIni(fileName, section);
    ini.WriteBool(QStringLiteral("UseUnicode"), TextToBool(UseUnicode, false));
    ini.WriteBool(QStringLiteral("UseSSH"), UseSSH);
    ini.WriteString(QStringLiteral("DBType"), GetDBType());
    if (UseSSH) {
        const TSSHConnectionOption& ssh = SSHOption();
        ini.WriteString(QStringLiteral("SSHHost"), ssh.Host);
        ini.WriteInteger(QStringLiteral("SSHPort"), ssh.Port);
        ini.WriteString(QStringLiteral("SSHUserName"), ssh.UserName);
        // As SavePassword: whether the section keeps the SSH password.
        ini.WriteBool(QStringLiteral("SSHSavePassword"), !ssh.Password.isEmpty());
        ini.WriteBool(QStringLiteral("SSHPasswordEncrypted"), true);
        ini.WriteString(
            QStringLiteral("SSHPassword"), ssh.Password.isEmpty() ? QString() : EncryptPassword(ssh.Password));
    }
    // Nothing written above is kept until this commit.
    ini.Commit();
}

QString TDBLogonOption::GetKindName() const
{
    return GetDBType();
}

QString TDBLogonOption::GetDescription() const
{
    // UseSSH is shown as "-1" or "0", and UseUnicode as its stored text.
    return QStringLiteral("DBType: %1, UseSSH: %2, UseUnicode: %3")
        .arg(GetDBType(), UseSSH ? QStringLiteral("-1") : QStringLiteral("0"), UseUnicode);
}

void TDBLogonOption::ReadFromConnections(const TDBConnection& connection, const TSSHConnection& ssh)
{
    // UseSSH follows whether the tunnel's channel is connected at this moment, not the earlier
    // setting.
    UseSSH = ssh.ChannelConnected();
    TSSHConnectionOption& option = SSHOption();
    option.Host = ssh.Host();
    option.Port = ssh.Port();
    option.UserName = ssh.UserName();
    option.Password = ssh.Password();
    ReadFromConnection(connection);
}

void TDBLogonOption::WriteToConnections(TDBConnection& connection, TSSHConnection& ssh)
{
    // The SSH settings reach the tunnel even when UseSSH is off; only the callers decide whether
    // the tunnel is opened. The key file and passphrase, which are set from the command line only,
    // go along too.
    const TSSHConnectionOption& option = SSHOption();
    ssh.SetHost(option.Host);
    ssh.SetPort(option.Port);
    ssh.SetUserName(option.UserName);
    ssh.SetPassword(option.Password);
    ssh.SetKeyFile(option.KeyFile);
    ssh.SetKeyPassphrase(option.KeyPassphrase);
    WriteToConnection(connection);
}

void TDBLogonOption::PrepareConnection(TDBConnection& connection)
{
    // A hook run once, when the logon is created; it does nothing here.
    Q_UNUSED(connection);
}

void TDBLogonOption::AfterConnect(TDBConnection& connection)
{
    Q_UNUSED(connection);
}

QString TDBLogonOption::GetDisplayName(const TDBConnection& connection) const
{
    return ConnectionDisplayName(connection);
}
