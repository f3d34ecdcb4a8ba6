#pragma once

// The four conversion kinds as the main window and the start dialog offer them: the commands'
// names and the start dialog's caption here; title, open-session filter and extension come from
// the kind's session-file row.

#include <QString>
#include <QStringList>

#include <span>

struct TSessionKind;

struct TConvertKind {
    const char* ConvertType; // "TableToTable", ...
    const char* WizardAction; // "actTableToTable"
    const char* SessionAction; // "actTableToTableSession"

    QString Type() const { return QString::fromLatin1(ConvertType); }
    const TSessionKind& SessionKind() const;
    QString WizardCaption() const; // "Table To Table"
    QString SessionCaption() const; // "Table To Table Session"
    QString OpenFilter() const; // "Import Table Session File (*.uld)|*.uld"
    QString DefaultExt() const; // "uld"
    // The full key of the kind's recent-session list; empty when no session factory is published.
    QString RecentKey() const;
    QStringList RecentSessions() const;
    void ForgetSession(const QString& file) const;
};

// In the order of the menus: Table To Table, Query To Table, Tables To Tables, Similar Tables To 1 Table.
std::span<const TConvertKind> ConvertKinds();
