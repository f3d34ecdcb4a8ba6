/*
 * Moves one logon's settings between the registry's recent-database entries, session-file sections
 * and the desktop keyring, and parses the command-line and boolean text those settings arrive in.
 * Loading reads PasswordStore and its keyring reference into StoredKeyringService and
 * StoredKeyringAccount. It then either deciphers the stored Password or leaves it empty for
 * FetchKeyringPassword to fill. Saving writes the file or registry values first. After that,
 * MoveKeyringPassword puts the password under the current account, or RemoveOldKeyringEntry drops
 * the entry last read unless another recent database still names it. The Stored fields are what
 * later saves compare against to decide whether an old entry must move or go.
 */
#include "db/LogonOption.h"

#include "core/OptionsIni.h"
#include "db/Keyring.h"
#include "db/LogonRegistry.h"
#include "db/PasswordCipher.h"
#include "dbaccess/DBConnection.h"
#include "log/Log.h"
#include "platform/Exception.h"

#include <QFile>

// Plain or empty text is returned unchanged. Only non-empty enciphered text goes to
// DecryptPassword, and its failure is raised again with the value name and place, so the message
// says which entry is damaged.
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

// A place phrase for messages, such as 'of the key "<path>"', that follows the value name in
// ReadStoredPassword and ReadPasswordStore.
QString TLogonOption::RegistryPlace(const TLogonRegistryKey& key)
{
    return QStringLiteral("of the key \"%1\"").arg(key.Path());
}

// A place phrase such as 'in section "Source" of session.ini', built from the reader's own section
// and file name.
QString TLogonOption::IniPlace(const TOptionsIniReader& ini)
{
    return QStringLiteral("in section \"%1\" of %2").arg(ini.Section(), ini.FileName());
}

namespace {
// These value names are shared by registry entries and session-file sections, so the one
// ReadPasswordStore template reads both.
const QString kPasswordStoreKey = QStringLiteral("PasswordStore");
const QString kKeyringServiceKey = QStringLiteral("KeyringService");
const QString kKeyringAccountKey = QStringLiteral("KeyringAccount");

// The service that every new keyring entry is put under. A stored entry may name another service,
// which FetchKeyringPassword and RemoveOldKeyringEntry keep using.
QString DefaultKeyringService()
{
    return QLatin1String(TKeyring::kKeyringService);
}
} // namespace

QString TLogonOption::PasswordStoreName(TPasswordStore store)
{
    return store == TPasswordStore::Keyring ? QStringLiteral("keyring") : QStringLiteral("file");
}

// Compares the trimmed text with each store name. With no match, store is left untouched and false
// is returned, so callers preset the fallback. For example, " Keyring " gives Keyring, while
// "wallet" or "" gives false.
bool TLogonOption::ParsePasswordStore(const QString& text, TPasswordStore& store)
{
    for (const TPasswordStore candidate : {TPasswordStore::File, TPasswordStore::Keyring}) {
        if (text.trimmed().compare(PasswordStoreName(candidate), Qt::CaseInsensitive) == 0) {
            store = candidate;
            return true;
        }
    }
    return false;
}

// TSource is any reader with ReadString taking a value name; here that is a registry key or an ini
// reader.
template <class TSource> void TLogonOption::ReadPasswordStore(const TSource& source, const QString& where)
{
    const QString name = source.ReadString(kPasswordStoreKey);
    // Preset so that a missing or empty PasswordStore means File; a non-empty name that parses as
    // neither store raises instead.
    PasswordStore = TPasswordStore::File;
    if (!name.isEmpty() && !ParsePasswordStore(name, PasswordStore)) {
        throw TException(QStringLiteral("The value \"%1\" of PasswordStore %2 names no password store; the stores "
                                        "are file and keyring.")
                             .arg(name, where));
    }
    const bool keyring = PasswordStore == TPasswordStore::Keyring;
    // The keyring reference is read only for a keyring store, so a file logon ends with both
    // Stored fields empty and later saves remove nothing. An empty service falls back to the
    // default. An empty account stays empty, which the fetch and removal paths treat as no entry.
    StoredKeyringService = keyring ? source.ReadString(kKeyringServiceKey) : QString();
    if (keyring && StoredKeyringService.isEmpty())
        StoredKeyringService = DefaultKeyringService();
    StoredKeyringAccount = keyring ? source.ReadString(kKeyringAccountKey) : QString();
}

void TLogonOption::FetchKeyringPassword(const QString& logonName)
{
    // The entry last read counts, not the store chosen since: a logon moving out of the keyring
    // needs the password it kept there.
    if (!Password.isEmpty() || StoredKeyringAccount.isEmpty())
        return;
    // entry and ways only build messages. The subclass's own unattended options come first when it
    // has any, giving "give the password with <own>, or keep the password in the session file
    // ...".
    const QString entry = QStringLiteral("service \"%1\", account \"%2\"").arg(StoredKeyringService, StoredKeyringAccount);
    QString ways = QStringLiteral("keep the password in the session file (PasswordStore=file, or write_session= with "
                                  "password_store=file)");
    if (const QString own = UnattendedPasswordWays(); !own.isEmpty())
        ways = QStringLiteral("give the password with %1, or ").arg(own) + ways;
    std::optional<QString> secret;
    // An unreachable keyring and an absent entry raise different messages: the first carries the
    // keyring's reason, the second asks for the password to be stored again.
    try {
        secret = TKeyring::Get(StoredKeyringService, StoredKeyringAccount);
    } catch (const TException& error) {
        throw TException(QStringLiteral("The password of %1 is kept in the desktop keyring (%2), and no keyring "
                                        "answers: %3. Where no desktop keyring is open (cron, a locked keyring), %4.")
                             .arg(logonName, entry, error.Message(), ways));
    }
    if (!secret) {
        throw TException(QStringLiteral("The desktop keyring holds no password for %1 (%2). Store it again (log on "
                                        "from the window with \"Save password in the keyring\", or write_session= with "
                                        "password_store=keyring and the password), or %3.")
                             .arg(logonName, entry, ways));
    }
    Password = *secret;
}

// Put comes first. If it raises, nothing is removed and the Stored fields still name the old
// entry, so the password stays reachable. The old entry is removed only when its service or
// account differs from the new one, because a Put on the same entry already replaced it.
void TLogonOption::MoveKeyringPassword(const QString& exceptEntry)
{
    TKeyring::Put(DefaultKeyringService(), KeyringAccount(), Password);
    if (StoredKeyringAccount != KeyringAccount() || StoredKeyringService != DefaultKeyringService())
        RemoveOldKeyringEntry(exceptEntry);
    StoredKeyringService = DefaultKeyringService();
    StoredKeyringAccount = KeyringAccount();
}

// exceptEntry, the recent database being saved, is not counted as a holder of the old entry; an
// empty exceptEntry counts every recent database.
void TLogonOption::RemoveOldKeyringEntry(const QString& exceptEntry)
{
    if (StoredKeyringAccount.isEmpty())
        return;
    // A recent database that still names the entry keeps it (a session file that names it cannot be
    // known here; README says how to clear entries).
    for (const QString& name : GetRecentEntries()) {
        if (name == exceptEntry)
            continue;
        // Each other recent database is opened by its encoded name. It keeps the old entry only
        // when its PasswordStore parses as keyring and its KeyringAccount equals the stored
        // account; the service is not compared.
        const TLogonRegistryKey other(GetRegistryPath(), EncodeEntryName(name));
        TPasswordStore store = TPasswordStore::File;
        if (ParsePasswordStore(other.ReadString(kPasswordStoreKey), store) && store == TPasswordStore::Keyring
            && other.ReadString(kKeyringAccountKey) == StoredKeyringAccount)
            return;
    }
    try {
        TKeyring::Remove(StoredKeyringService, StoredKeyringAccount);
    } catch (const TException& error) {
        // The password is kept in its new place; only the old copy stays behind.
        TLog::GlobalLogger().Error(error.Message()
            + QStringLiteral(" The old copy stays in the keyring; clear it with secret-tool clear server \"%1\" user \"%2\".")
                  .arg(StoredKeyringService, StoredKeyringAccount));
    }
    // Cleared whether or not removal succeeded, so the logon no longer points at the old copy and
    // a later save does not try again.
    StoredKeyringService.clear();
    StoredKeyringAccount.clear();
}

void TLogonOption::LoadFromRegistry(const QString& entryName)
{
    const TLogonRegistryKey key(GetRegistryPath(), EncodeEntryName(entryName));
    SavePassword = key.ReadBool(QStringLiteral("Save Password"), false);
    PasswordEncrypted = key.ReadBool(QStringLiteral("PasswordEncrypted"), false);
    ReadPasswordStore(key, RegistryPlace(key));
    // Read after ReadPasswordStore. A keyring logon written by SaveToRegistry has an empty
    // Password value, so the keyring is asked only when SavePassword is set and the entry gave no
    // password.
    Password = ReadStoredPassword(
        key.ReadString(QStringLiteral("Password")), PasswordEncrypted, QStringLiteral("Password"), RegistryPlace(key));
    if (!SavePassword || !Password.isEmpty())
        return;
    try {
        FetchKeyringPassword(QStringLiteral("the recent database \"%1\"").arg(entryName));
    } catch (const TException& error) {
        // The form opens without the password; the user types it.
        TLog::GlobalLogger().Error(error.Message());
    }
}

void TLogonOption::SaveToRegistry(const QString& entryName)
{
    TLogonRegistryKey key(GetRegistryPath(), EncodeEntryName(entryName));
    const bool keyring = UsesKeyring();
    // keep says whether a password is remembered at all. For example, with SavePassword true and a
    // keyring account, the registry Password is written empty and the password goes to the
    // keyring. With SavePassword false, the value is cleared and the keyring is left alone.
    const bool keep = SavePassword && !Password.isEmpty();
    key.WriteBool(QStringLiteral("Save Password"), SavePassword);
    key.WriteBool(QStringLiteral("PasswordEncrypted"), true);
    key.WriteString(QStringLiteral("Password"), keep && !keyring ? EncryptPassword(Password) : QString());
    // The keyring values are written for a keyring logon, or to overwrite an earlier keyring
    // reference with "file" and empties. An entry that never had PasswordStore gets none.
    if (keyring || key.HasValue(kPasswordStoreKey)) {
        key.WriteString(kPasswordStoreKey, PasswordStoreName(keyring ? TPasswordStore::Keyring : TPasswordStore::File));
        key.WriteString(kKeyringServiceKey, keyring ? DefaultKeyringService() : QString());
        key.WriteString(kKeyringAccountKey, keyring ? KeyringAccount() : QString());
    }
    // Cleared before the attempt, so a problem left from an earlier save is not reported again.
    KeyringProblem.clear();
    // The registry values above are already written, so only the keyring step can fail here; the
    // entry stays remembered even when the keyring refuses.
    try {
        if (keyring && keep)
            MoveKeyringPassword(entryName);
        else if (!keyring && SavePassword)
            RemoveOldKeyringEntry(entryName);
    } catch (const TException& error) {
        // The entry is remembered without its password; the caller shows why.
        KeyringProblem = error.Message();
    }
}

void TLogonOption::LoadFromIni(const QString& fileName, const QString& section)
{
    const TOptionsIniReader ini(fileName, section);
    // A session file spells the flag SavePassword, while the registry spells it "Save Password".
    SavePassword = ini.ReadBool(QStringLiteral("SavePassword"), false);
    PasswordEncrypted = ini.ReadBool(QStringLiteral("PasswordEncrypted"), false);
    ReadPasswordStore(ini, IniPlace(ini));
    // With the keyring, the password is fetched when the logon is made (FetchKeyringPassword), so
    // a password given on the command line needs no keyring at all.
    Password = PasswordStore == TPasswordStore::Keyring
        ? QString()
        : ReadStoredPassword(ini.ReadString(QStringLiteral("Password")), PasswordEncrypted, QStringLiteral("Password"),
              IniPlace(ini));
}

void TLogonOption::SaveToIni(const QString& fileName, const QString& section)
{
    TOptionsIniWriter ini(fileName, section);
    const bool keyring = UsesKeyring();
    // Moving out of the keyring, or to another account, needs the password itself.
    if (!StoredKeyringAccount.isEmpty() && (!keyring || StoredKeyringAccount != KeyringAccount()))
        FetchKeyringPassword(QStringLiteral("the logon saved into section [%1] of %2").arg(section, fileName));
    // An empty password leaves the keyring untouched and only the reference is written. With a
    // password, the entry is put again under the current account even when that account is
    // unchanged.
    if (keyring && !Password.isEmpty())
        MoveKeyringPassword(QString());
    // A session file must log on without asking, so it keeps the password it is given, whatever
    // the "Save Password" box of the window says; SavePassword records that it does.
    ini.WriteBool(QStringLiteral("SavePassword"), !Password.isEmpty() || (keyring && !StoredKeyringAccount.isEmpty()));
    // The keyring branch drops both Password values, so no enciphered copy stays in the file. The
    // file branch drops the keyring reference and rewrites PasswordStore only when the section
    // already had one.
    if (keyring) {
        ini.WriteString(kPasswordStoreKey, PasswordStoreName(TPasswordStore::Keyring));
        ini.WriteString(kKeyringServiceKey, DefaultKeyringService());
        ini.WriteString(kKeyringAccountKey, KeyringAccount());
        ini.DeleteKey(QStringLiteral("PasswordEncrypted"));
        ini.DeleteKey(QStringLiteral("Password"));
    } else {
        if (ini.HasKey(kPasswordStoreKey))
            ini.WriteString(kPasswordStoreKey, PasswordStoreName(TPasswordStore::File));
        ini.DeleteKey(kKeyringServiceKey);
        ini.DeleteKey(kKeyringAccountKey);
        ini.WriteBool(QStringLiteral("PasswordEncrypted"), true);
        ini.WriteString(QStringLiteral("Password"), Password.isEmpty() ? QString() : EncryptPassword(Password));
    }
    // The old keyring entry is removed only after Commit returns, so a Commit that raises never
    // reaches the removal.
    ini.Commit();
    if (!keyring)
        RemoveOldKeyringEntry(QString());
}

QString TLogonOption::GetDescription() const
{
    return QString();
}

QString TLogonOption::GetEntryKey(const QString& entryName) const
{
    // The entry name is encoded the same way as in LoadFromRegistry and SaveToRegistry, so the key
    // matches the one they open.
    return GetRegistryPath() + u'\\' + EncodeEntryName(entryName);
}

QString TLogonOption::EncodeEntryName(const QString& name)
{
    QString encoded = name;
    encoded.replace(u'\\', QStringLiteral("//"));
    return encoded;
}

// Both "//" and "_$slash$_" decode to "\". With EncodeEntryName, "a\b" round-trips through "a//b".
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
        // "LastTime" is a subkey of the same path but not a database, so it is left out of the
        // list.
        if (name != u"LastTime")
            entries.append(DecodeEntryName(name));
    }
    return entries;
}

QString TLogonOption::ReadLastEntry(const QString& role) const
{
    // For example, role "Source" reads the value LastSourceServer, and an empty role reads
    // LastServer.
    return TLogonRegistryKey(GetRegistryPath()).ReadString(QStringLiteral("Last") + role + QStringLiteral("Server"));
}

void TLogonOption::WriteLastEntry(const QString& entryName, const QString& role) const
{
    TLogonRegistryKey(GetRegistryPath())
        .WriteString(QStringLiteral("Last") + role + QStringLiteral("Server"), entryName);
}

// Splits each argument at its first "=", so a value may itself hold "=". For example, " User =
// sa=1 " with key "user" gives "sa=1". Arguments without "=" are skipped, and the first match wins
// even when its value is empty.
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
    // An empty value, whether the key is absent or given as "key=", falls back to fallbackKey.
    return value.isEmpty() ? CmdParamValue(params, fallbackKey) : value;
}

// For example, " TRUE " gives true, "0" gives false, "-3" gives true, and "yes" or "" gives
// defaultValue.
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
    // Only the first line counts. Any number of trailing CR and LF characters are chopped, so a
    // file with Windows line ends works, while leading and inner spaces stay in the password. An
    // empty file gives an empty password.
    const QByteArray firstLine = file.readLine();
    QString password = QString::fromUtf8(firstLine);
    while (password.endsWith(u'\n') || password.endsWith(u'\r'))
        password.chop(1);
    return password;
}

QString TLogonOption::BatchParam(const QString& key, const QString& value)
{
    // For example, key "user" and value "sa" give ' user="sa"'.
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
    // Only one trailing ":" is dropped. For example, with no database "sa@host:3306:" becomes
    // "sa@host:3306".
    if (name.endsWith(u':'))
        name.chop(1);
    return name;
}
