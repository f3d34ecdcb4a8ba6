#pragma once

// The four kinds of session file, one row each: every place that names a kind's extension,
// filters, conversion type, recent list or title reads it here.

#include <QString>

#include <span>

struct TSessionKind {
    const char* Extension; // ".uld"
    const char* ConvertType; // "TableToTable"
    const char* RecentKey; // "TableSessions": the settings subkey of the kind's recent-session list
    const char* SaveFilter; // "Import From Table Session(*.uld)|*.uld": the session's own, when it is saved
    const char* OpenFilter; // "Import Table Session File (*.uld)|*.uld": the main window's open command
    const char* Title; // "Table To Table": the kind's commands in the main window

    QString DefaultExt() const; // "uld": the extension without its dot
};

// In the order of the session factory: .uld, .ulq, .uls, .ula.
std::span<const TSessionKind> SessionKinds();
// The row of a conversion type; raises for a type that is no session kind.
const TSessionKind& SessionKindOfType(const QString& convertType);
// One open-dialog filter for every kind: "Session files (*.uld *.ulq *.uls *.ula)|*.uld;*.ulq;*.uls;*.ula".
QString AnySessionFilter();
// ".uld, .ulq, .uls, .ula".
QString SessionExtensionList();
