#pragma once

#include "batch/BatchOptions.h"

#include <QString>

#include <functional>

class TLogonOption;

// Makes batch files for saved sessions with the logons of both sides (given by the application at
// start). The "Create Batch File" dialog plugs in through Dialog; without one, a batch file for a
// session is written at once under the derived names.
class TLogonBatchFileCreator {
public:
    TLogonOption* SourceLogonOption = nullptr; // not owned
    TLogonOption* DestLogonOption = nullptr; // not owned

    // Shows the dialog for the options; true after OK or "Create & Schedule Task".
    std::function<bool(TLogonBatchOptions& options)> Dialog;

    // The dialog with empty fields.
    bool Show();
    // The dialog with the session file filled in and the log and batch files derived from it;
    // without a dialog, validates and writes at once (raising ErrorMessage when invalid).
    bool ShowForSession(const QString& sessionFile);

    TLogonBatchOptions NewOptions() const;
    // The session file's path with its extension replaced (folder names keep theirs).
    static QString DerivedName(const QString& sessionFile, const QString& extension);
    // ".sh" on Linux, ".bat" on Windows.
    static QString BatchExtension();
    // The kind label of a side: kind name + " (Source DB)" or " (Target DB)".
    static QString KindLabel(const TLogonOption& option, bool source);
    // The side's logon text with the whole password shown as six asterisks, whatever it holds.
    static QString MaskedLogonText(TLogonOption& option);
};
