#pragma once

#include "platform/Object.h"

#include <QString>
#include <QStringList>

class TDBConnection;
class TLogonRegistryKey;
class TOptionsIniReader;

// The settings of one database logon and the places they move between: the registry (the list of
// recent databases, one subkey per database named after its display name), a section of a
// session file, the command-line keys and the command-line text the batch-file dialog shows.
// Stored passwords are always written enciphered; in memory they are plain.
class TLogonOption : public TObject {
public:
    QString Password;
    bool SavePassword = false; // whether the registry entry keeps the password
    bool PasswordEncrypted = false; // as last read from storage
    QString ErrorMessage; // set by Validate when it fails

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
};

// The display name of a connection: user "@", server ":", port ":", database, each part only when
// set, and one trailing ":" dropped ("root@localhost:3306:shop", or a DBF folder alone).
QString ConnectionDisplayName(const TDBConnection& connection);
