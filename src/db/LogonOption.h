#pragma once

#include "platform/Object.h"

#include <QString>
#include <QStringList>

class TDBConnection;
class TLogonRegistryKey;
class TOptionsIniReader;

// Where a saved password is kept: enciphered in the session file or registry entry itself, or in
// the desktop keyring (db/Keyring.h), the file or entry then naming only the keyring's service and
// the logon's account key.
enum class TPasswordStore { File, Keyring };

// The settings of one database logon and the places they move between: the registry (the list of
// recent databases, one subkey per database named after its display name), a section of a
// session file, the command-line keys and the command-line text the batch-file dialog shows.
// Stored passwords are always written enciphered; in memory they are plain.
//
// SavePassword: in the registry, whether the entry keeps the password (the "Save Password" box);
// written into a session file, whether the section keeps one (a session file keeps the password it
// is given, in the file or the keyring). PasswordEncrypted: whether the stored Password value is
// enciphered (always so when written; a hand-written section may give it plain).
class TLogonOption : public TObject {
public:
    QString Password;
    bool SavePassword = false;
    bool PasswordEncrypted = false; // as last read from storage
    TPasswordStore PasswordStore = TPasswordStore::File;
    QString ErrorMessage; // set by Validate when it fails

    // The keyring entry the storage last read names (empty: none). A logon saved into the file
    // removes it; a keyring logon with an empty password fetches its password from it.
    QString StoredKeyringService;
    QString StoredKeyringAccount;
    // Why SaveToRegistry could not put the password into the keyring (empty: it could, or was
    // not asked to); the entry is then kept without the password.
    QString KeyringProblem;

    // "file" or "keyring"; ParsePasswordStore takes either in any letter case.
    static QString PasswordStoreName(TPasswordStore store);
    static bool ParsePasswordStore(const QString& text, TPasswordStore& store);
    // The keyring account key of the logon's current values (kind, host, port, user, database);
    // empty for a kind whose passwords stay in the file.
    virtual QString KeyringAccount() const { return QString(); }
    // The ways to give the password unattended, for messages ("mysql_password_file= or ...").
    virtual QString UnattendedPasswordWays() const { return QString(); }
    // When the storage last read named a keyring entry and no password was given in another way,
    // reads the password from that entry. Raises naming logonName and the ways that work unattended when no
    // keyring answers or the entry is missing.
    void FetchKeyringPassword(const QString& logonName);

    virtual QString GetRegistryPath() const = 0;
    virtual bool Validate() = 0;
    virtual void LoadFromRegistry(const QString& entryName);
    virtual void SaveToRegistry(const QString& entryName);
    virtual void LoadFromIni(const QString& fileName, const QString& section);
    virtual void SaveToIni(const QString& fileName, const QString& section);
    virtual QString GetKindName() const = 0;
    // params: the command line's "name=value" arguments.
    virtual void LoadFromCmdParams(const QStringList& params) = 0;
    // Over a logon already loaded (from a session file): only the values the arguments give, and
    // the passwords from their other sources (a password file, the environment).
    virtual void OverrideFromCmdParams(const QStringList& params) { Q_UNUSED(params); }
    virtual QString GetBatchParams() const = 0;
    virtual QString GetDescription() const;

    // The registry key of an entry: GetRegistryPath + "\" + EncodeEntryName(entryName).
    QString GetEntryKey(const QString& entryName) const;
    // "\" is kept as "//" in entry names.
    static QString EncodeEntryName(const QString& name);
    static QString DecodeEntryName(const QString& name);
    // The decoded names of the known databases, without the "LastTime" subkey.
    QStringList GetRecentEntries() const;
    // The display name of the last interactive logon of the role ("Source", "Dest" or empty).
    QString ReadLastEntry(const QString& role) const;
    void WriteLastEntry(const QString& entryName, const QString& role) const;

    // The trimmed value of the first argument named key (without regard to case); empty when none.
    static QString CmdParamValue(const QStringList& params, const QString& key);
    // The value of key, or of fallbackKey when that is empty.
    static QString CmdParamValue(const QStringList& params, const QString& key, const QString& fallbackKey);
    // "True"/"False" in any case, or an integer (non-zero is true); anything else gives defaultValue.
    static bool TextToBool(const QString& text, bool defaultValue);
    static QString BoolToText(bool value); // "True" / "False"
    // The first line of a file that holds a password; raises naming the file when it cannot be read.
    static QString ReadPasswordFile(const QString& fileName);
    // " key=\"value\"": one key of GetBatchParams, value unescaped.
    static QString BatchParam(const QString& key, const QString& value);

protected:
    // Reads the enciphered value when encrypted says so and the text is not empty. A text that cannot
    // be deciphered raises TException naming the value and where it is stored ("of the key ...",
    // "in section ... of <file>").
    static QString ReadStoredPassword(
        const QString& stored, bool encrypted, const QString& valueName, const QString& storedWhere);
    static QString RegistryPlace(const TLogonRegistryKey& key);
    static QString IniPlace(const TOptionsIniReader& ini);

private:
    // Reads PasswordStore and the keyring reference of a section or entry; raises naming where
    // when the store is none of the two.
    template <class TSource> void ReadPasswordStore(const TSource& source, const QString& where);
    // The keyring gets the password under the current account; the old entry goes when the logon
    // leaves the keyring or its account key changed, unless another recent database of the kind
    // still names it.
    void MoveKeyringPassword(const QString& exceptEntry);
    void RemoveOldKeyringEntry(const QString& exceptEntry);
    bool UsesKeyring() const { return PasswordStore == TPasswordStore::Keyring && !KeyringAccount().isEmpty(); }
};

// The display name of a connection: user "@", server ":", port ":", database, each part only when
// set, and one trailing ":" dropped ("root@localhost:3306:shop", or a DBF folder alone).
QString ConnectionDisplayName(const TDBConnection& connection);
