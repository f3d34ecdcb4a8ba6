#include "db/LogonOption.h"

#include "core/OptionsIni.h"
#include "db/LogonRegistry.h"
#include "db/PasswordCipher.h"
#include "dbaccess/DBConnection.h"
#include "platform/Exception.h"

#include <QFile>

QString TLogonOption::ReadStoredPassword(
    const QString& stored, bool encrypted, const QString& valueName, const QString& storedWhere)
{
    if (!encrypted || stored.isEmpty())
        return stored;
    try {
        return DecryptPassword(stored);
    } catch (const TException& error) {
        // Logging on with what a damaged text deciphers to would only be refused later, and less clearly.
        throw TException(QStringLiteral("The stored password \"%1\" %2 cannot be deciphered: %3")
                             .arg(valueName, storedWhere, error.Message()));
    }
}

QString TLogonOption::RegistryPlace(const TLogonRegistryKey& key)
{
    return QStringLiteral("of the key \"%1\"").arg(key.Path());
}

QString TLogonOption::IniPlace(const TOptionsIniReader& ini)
{
    return QStringLiteral("in section \"%1\" of %2").arg(ini.Section(), ini.FileName());
}

void TLogonOption::LoadFromRegistry(const QString& entryName)
{
    const TLogonRegistryKey key(GetRegistryPath(), EncodeEntryName(entryName));
    SavePassword = key.ReadBool(QStringLiteral("Save Password"), false);
    PasswordEncrypted = key.ReadBool(QStringLiteral("PasswordEncrypted"), false);
    Password = ReadStoredPassword(
        key.ReadString(QStringLiteral("Password")), PasswordEncrypted, QStringLiteral("Password"), RegistryPlace(key));
}

void TLogonOption::SaveToRegistry(const QString& entryName)
{
    TLogonRegistryKey key(GetRegistryPath(), EncodeEntryName(entryName));
    key.WriteBool(QStringLiteral("Save Password"), SavePassword);
    key.WriteBool(QStringLiteral("PasswordEncrypted"), true);
    key.WriteString(
        QStringLiteral("Password"), SavePassword && !Password.isEmpty() ? EncryptPassword(Password) : QString());
}

void TLogonOption::LoadFromIni(const QString& fileName, const QString& section)
{
    const TOptionsIniReader ini(fileName, section);
    SavePassword = ini.ReadBool(QStringLiteral("SavePassword"), false);
    PasswordEncrypted = ini.ReadBool(QStringLiteral("PasswordEncrypted"), false);
    Password = ReadStoredPassword(
        ini.ReadString(QStringLiteral("Password")), PasswordEncrypted, QStringLiteral("Password"), IniPlace(ini));
}

void TLogonOption::SaveToIni(const QString& fileName, const QString& section)
{
    TOptionsIniWriter ini(fileName, section);
    ini.WriteBool(QStringLiteral("SavePassword"), SavePassword);
    ini.WriteBool(QStringLiteral("PasswordEncrypted"), true);
    // A session file must log on without asking, so it keeps the password whatever SavePassword says.
    ini.WriteString(QStringLiteral("Password"), Password.isEmpty() ? QString() : EncryptPassword(Password));
    ini.Commit();
}

QString TLogonOption::GetDescription() const
{
    return QString();
}

QString TLogonOption::GetEntryKey(const QString& entryName) const
{
    return GetRegistryPath() + u'\\' + EncodeEntryName(entryName);
}

QString TLogonOption::EncodeEntryName(const QString& name)
{
    QString encoded = name;
    encoded.replace(u'\\', QStringLiteral("//"));
    return encoded;
}

QString TLogonOption::DecodeEntryName(const QString& name)
{
    QString decoded = name;
    decoded.replace(QStringLiteral("//"), QStringLiteral("\\"));
    decoded.replace(QStringLiteral("_$slash$_"), QStringLiteral("\\"));
    return decoded;
}

QStringList TLogonOption::GetRecentEntries() const
{
    QStringList entries;
    for (const QString& name : TLogonRegistryKey(GetRegistryPath()).SubkeyNames()) {
        if (name != u"LastTime")
            entries.append(DecodeEntryName(name));
    }
    return entries;
}

QString TLogonOption::ReadLastEntry(const QString& role) const
{
    return TLogonRegistryKey(GetRegistryPath()).ReadString(QStringLiteral("Last") + role + QStringLiteral("Server"));
}

void TLogonOption::WriteLastEntry(const QString& entryName, const QString& role) const
{
    TLogonRegistryKey(GetRegistryPath())
        .WriteString(QStringLiteral("Last") + role + QStringLiteral("Server"), entryName);
}

QString TLogonOption::CmdParamValue(const QStringList& params, const QString& key)
{
    for (const QString& param : params) {
        const qsizetype equals = param.indexOf(u'=');
        if (equals < 0)
            continue;
        if (QStringView(param).left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return param.mid(equals + 1).trimmed();
    }
    return QString();
}

QString TLogonOption::CmdParamValue(const QStringList& params, const QString& key, const QString& fallbackKey)
{
    const QString value = CmdParamValue(params, key);
    return value.isEmpty() ? CmdParamValue(params, fallbackKey) : value;
}

bool TLogonOption::TextToBool(const QString& text, bool defaultValue)
{
    const QString trimmed = text.trimmed();
    if (trimmed.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (trimmed.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    bool isNumber = false;
    const qint64 number = trimmed.toLongLong(&isNumber);
    return isNumber ? number != 0 : defaultValue;
}

QString TLogonOption::BoolToText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QString TLogonOption::ReadPasswordFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TException(QStringLiteral("Cannot read the password file \"%1\": %2").arg(fileName, file.errorString()));
    const QByteArray firstLine = file.readLine();
    QString password = QString::fromUtf8(firstLine);
    while (password.endsWith(u'\n') || password.endsWith(u'\r'))
        password.chop(1);
    return password;
}

QString TLogonOption::BatchParam(const QString& key, const QString& value)
{
    return u' ' + key + QStringLiteral("=\"") + value + u'"';
}

QString ConnectionDisplayName(const TDBConnection& connection)
{
    QString name;
    if (!connection.Username().isEmpty())
        name += connection.Username() + u'@';
    if (!connection.Server().isEmpty())
        name += connection.Server() + u':';
    if (connection.Port() > 0)
        name += QString::number(connection.Port()) + u':';
    if (!connection.Database().isEmpty())
        name += connection.Database();
    if (name.endsWith(u':'))
        name.chop(1);
    return name;
}
