/*
 * Wraps one settings-store key for the logon options. Values are read as text and parsed into
 * booleans and integers, and a missing or mistyped value raises TException. Subkey names are
 * percent-escaped when opened and unescaped when listed. FPath keeps the unescaped path for
 * messages, while the settings object is opened on the escaped one.
 */
#include "db/LogonRegistry.h"

#include "platform/Exception.h"
#include "platform/Settings.h"

// For example, subkey "a/b" gives FPath "<keyPath>\a/b" but opens "<keyPath>\a%2Fb", so the "/" is
// not taken as a separator.
TLogonRegistryKey::TLogonRegistryKey(const QString& keyPath, const QString& subkey)
    : FPath(subkey.isEmpty() ? keyPath : keyPath + u'\\' + subkey)
    , FSettings(TSettingsStore::OpenKey(subkey.isEmpty() ? keyPath : keyPath + u'\\' + EscapeSubkey(subkey)))
{
}

bool TLogonRegistryKey::HasValue(const QString& name) const
{
    return FSettings->contains(name);
}

QString TLogonRegistryKey::ReadString(const QString& name) const
{
    return FSettings->value(name).toString();
}

// Only a missing value gives defaultValue; a value that is present but unparseable still raises
// through the strict overload.
bool TLogonRegistryKey::ReadBool(const QString& name, bool defaultValue) const
{
    return HasValue(name) ? ReadBool(name) : defaultValue;
}

bool TLogonRegistryKey::ReadBool(const QString& name) const
{
    if (!HasValue(name))
        BadValue(name, QStringLiteral("boolean"));
    const QString text = ReadString(name).trimmed();
    if (text.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(u"false", Qt::CaseInsensitive) == 0)
        return false;
    bool isNumber = false;
    const int number = text.toInt(&isNumber);
    if (!isNumber)
        BadValue(name, QStringLiteral("boolean"));
    return number != 0;
}

int TLogonRegistryKey::ReadInteger(const QString& name) const
{
    bool isNumber = false;
    // A missing value leaves isNumber false, so it raises just like text that is not an integer.
    const int number = HasValue(name) ? ReadString(name).trimmed().toInt(&isNumber) : 0;
    if (!isNumber)
        BadValue(name, QStringLiteral("integer"));
    return number;
}

void TLogonRegistryKey::WriteString(const QString& name, const QString& value)
{
    FSettings->setValue(name, value);
}

void TLogonRegistryKey::WriteBool(const QString& name, bool value)
{
    FSettings->setValue(name, value);
}

void TLogonRegistryKey::WriteInteger(const QString& name, int value)
{
    FSettings->setValue(name, value);
}

QStringList TLogonRegistryKey::SubkeyNames() const
{
    QStringList names;
    for (const QString& group : FSettings->childGroups())
        names.append(UnescapeSubkey(group));
    return names;
}

// "%" is escaped too, so a name that literally holds "%2F" comes back unchanged. For example,
// "50%/x" becomes "50%25%2Fx".
QString TLogonRegistryKey::EscapeSubkey(const QString& name)
{
    QString escaped;
    escaped.reserve(name.size());
    for (const QChar c : name) {
        if (c == u'%')
            escaped += QStringLiteral("%25");
        else if (c == u'/')
            escaped += QStringLiteral("%2F");
        else if (c == u'\\')
            escaped += QStringLiteral("%5C");
        else
            escaped += c;
    }
    return escaped;
}

// Looks at three characters at each position, without regard to case, and skips the two extra
// characters after a match. Any other "%" is copied as is. Near the end, mid yields fewer than
// three characters, which match no code.
QString TLogonRegistryKey::UnescapeSubkey(const QString& name)
{
    QString text;
    text.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QStringView code = QStringView(name).mid(i, 3);
        if (code.compare(u"%25", Qt::CaseInsensitive) == 0) {
            text += u'%';
            i += 2;
        } else if (code.compare(u"%2F", Qt::CaseInsensitive) == 0) {
            text += u'/';
            i += 2;
        } else if (code.compare(u"%5C", Qt::CaseInsensitive) == 0) {
            text += u'\\';
            i += 2;
        } else {
            text += name[i];
        }
    }
    return text;
}

void TLogonRegistryKey::BadValue(const QString& name, const QString& expected) const
{
    throw TException(
        QStringLiteral("The value \"%1\" of the key \"%2\" is missing or is not a %3").arg(name, FPath, expected));
}
