#pragma once

#include "db/CmdLineKey.h"

#include <QList>
#include <QString>
#include <QStringList>

// Refuses a command line before anything runs: an argument that is no key=value pair, a key no
// row of the key table names (with the nearest known key as a suggestion), or a value the key's
// check refuses. Empty values count as absent and are not checked.
class TCmdLineCheck {
public:
    explicit TCmdLineCheck(QList<TCmdLineKey> keys);

    // The first fault of the arguments as a message for the user; empty when there is none.
    QString FirstFault(const QStringList& params) const;
    // The known key (or short form) nearest to a name by edit distance; empty when none is near.
    QString NearestKey(const QString& name) const;

private:
    const TCmdLineKey* Find(const QString& name) const;
    QString ArgumentFault(const QString& argument) const;

    QList<TCmdLineKey> FKeys;
};
