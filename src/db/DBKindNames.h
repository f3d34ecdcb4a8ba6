#pragma once

#include <QChar>
#include <QString>
#include <QStringList>

// Kind names ("Mysql", "DBF", see TKindRegistry::KindOf) pick the creators of a database kind;
// provider names ("MySQL", "DBF") pick the provider of the database-access layer.

// "Mysql" -> "MySQL"; any other kind ("DBF") unchanged.
QString GetProviderName(const QString& kind);

// A name made unique within maxLength - reserve characters: "name_1", then "name_2", ...
QString NextUniqueName(const QString& name, int maxLength, int reserve);
// The index of the last item equal to name (case-sensitive), -1 when none.
int IndexOfExact(const QString& name, const QStringList& list);
// Removes the quotes around every item (doubled quotes inside become single).
void DequoteAll(QStringList& list, QChar quoteChar);
