#pragma once

// The four conversion kinds as the main window and the start dialog offer them: the commands'
// names and captions, the open-session dialog's filter and the kind's recent-session list.

#include <QString>
#include <QStringList>

#include <span>

struct TConvertKind {
    const char* ConvertType; // "TableToTable", ...
    const char* WizardAction; // "actTableToTable"
    const char* WizardCaption; // "Table To Table"
    const char* SessionAction; // "actTableToTableSession"
    const char* SessionCaption; // "Table To Table Session"
    const char* OpenFilter; // "Import Table Session File (*.uld)|*.uld"
    const char* DefaultExt; // "uld"
    const char* StartCaption; // "Import From Table" in the start dialog

    QString Type() const { return QString::fromLatin1(ConvertType); }
    // The full key of the kind's recent-session list; empty when no session factory is published.
    QString RecentKey() const;
    QStringList RecentSessions() const;
    void ForgetSession(const QString& file) const;
};

// In the order of the menus: Table To Table, Query To Table, Tables To Tables, Similar Tables To 1 Table.
std::span<const TConvertKind> ConvertKinds();
