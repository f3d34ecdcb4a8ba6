#pragma once

#include "db/CmdLineKey.h"

#include <QList>
#include <QString>
#include <QStringList>

// The two parameters outside the key=value grammar: --help (-h) prints the usage with every key,
// --version the version; both go to standard output.
class TCmdLineUsage {
public:
    // The text to print for the arguments, or a null text when they ask for neither.
    static QString Answer(const QStringList& arguments, const QString& program);
    static QString Usage(const QString& program);
    static QString Version();
    // Every key the command line reads: the run's, then each kind's logon keys.
    static QList<TCmdLineKey> Keys();
};
