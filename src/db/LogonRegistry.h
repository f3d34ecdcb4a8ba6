#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

// One key of the settings store as the logon options use it: typed values, and subkey names that
// may hold any character. The store takes "/" and "\" as key separators, so those characters
// (and the escape character "%") are written escaped inside a subkey's name.
class TLogonRegistryKey {
public:
    // Opens (creating when written) keyPath, or its subkey when one is given.
    explicit TLogonRegistryKey(const QString& keyPath, const QString& subkey = QString());

    // The full key path, for messages.
    const QString& Path() const { return FPath; }
    bool HasValue(const QString& name) const;
    QString ReadString(const QString& name) const; // empty when missing
    bool ReadBool(const QString& name, bool defaultValue) const;
    // Values read without a default: a missing or mistyped value raises TException.
    bool ReadBool(const QString& name) const;
    int ReadInteger(const QString& name) const;

    void WriteString(const QString& name, const QString& value);
    void WriteBool(const QString& name, bool value);
    void WriteInteger(const QString& name, int value);

    // The names of the subkeys, unescaped, in the store's order.
    QStringList SubkeyNames() const;

    static QString EscapeSubkey(const QString& name);
    static QString UnescapeSubkey(const QString& name);

private:
    [[noreturn]] void BadValue(const QString& name, const QString& expected) const;

    QString FPath;
    std::unique_ptr<QSettings> FSettings;
};
