#pragma once

// The keys of the command line, kept as data: --help lists them and the parsers read them from
// the same rows. The logon keys of a kind stand beside its logon option, the keys of the run
// itself beside the command-line processor.

#include "db/LogonOption.h"

#include <QString>
#include <QStringList>

#include <span>

// Checks a key's value; returns what is wrong with it ("is not a port number (1 to 65535)"), or
// an empty text when the value is good.
using TCmdLineValueCheck = QString (*)(const QString& value);

struct TCmdLineKey {
    QString Name; // "mysql_server"
    QString ShortForm; // "server", read when the key itself gives nothing; empty when there is none
    QString Help; // "MySQL server host"
    QString Default = {}; // what applies without the key, as --help and the man page state it
    TCmdLineValueCheck Check = nullptr; // refuses a bad value before anything runs

    // The help with the short form and the default named:
    // "MySQL server port (short form: port; default: 3306)".
    QString HelpLine() const;
    // The value of a key that CheckBoolValue accepted: "true" or "1" in any case.
    static bool BoolValue(const QString& value);
};

// The value checks the key tables share.
QString CheckPortValue(const QString& value);
QString CheckBoolValue(const QString& value);

// A logon key and the field of TOption it fills.
template <class TOption> struct TLogonCmdLineKey {
    TCmdLineKey Key;
    QString TOption::*Field;
    bool OmittedWhenEmpty = false; // GetBatchParams leaves it out when the field is empty
};

// Fills each key's field from the name=value arguments (the key, else its short form).
template <class TOption>
void ReadLogonCmdLineKeys(TOption& option, std::span<const TLogonCmdLineKey<TOption>> keys, const QStringList& params)
{
    for (const TLogonCmdLineKey<TOption>& key : keys) {
        option.*key.Field = key.Key.ShortForm.isEmpty()
            ? TLogonOption::CmdParamValue(params, key.Key.Name)
            : TLogonOption::CmdParamValue(params, key.Key.Name, key.Key.ShortForm);
    }
}

// Sets only the fields whose key (or short form) the arguments give a value: a key given on the
// command line overrides that one value of a logon loaded from a session file.
template <class TOption>
void OverrideLogonCmdLineKeys(TOption& option, std::span<const TLogonCmdLineKey<TOption>> keys, const QStringList& params)
{
    for (const TLogonCmdLineKey<TOption>& key : keys) {
        const QString value = key.Key.ShortForm.isEmpty()
            ? TLogonOption::CmdParamValue(params, key.Key.Name)
            : TLogonOption::CmdParamValue(params, key.Key.Name, key.Key.ShortForm);
        if (!value.isEmpty())
            option.*key.Field = value;
    }
}

// The keys with their fields' values as GetBatchParams writes them, in the table's order.
template <class TOption>
QString LogonCmdLineText(const TOption& option, std::span<const TLogonCmdLineKey<TOption>> keys)
{
    QString text;
    for (const TLogonCmdLineKey<TOption>& key : keys) {
        const QString& value = option.*key.Field;
        if (!(key.OmittedWhenEmpty && value.isEmpty()))
            text += TLogonOption::BatchParam(key.Key.Name, value);
    }
    return text;
}
