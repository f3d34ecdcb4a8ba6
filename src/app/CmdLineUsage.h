#pragma once

#include "db/CmdLineKey.h"

#include <QList>
#include <QString>
#include <QStringList>

// The parameters outside the key=value grammar: --help (-h) prints the usage with every key,
// --version the version, --man the manual page; all go to standard output.
class TCmdLineUsage {
public:
    // The text to print for the arguments, or a null text when they ask for neither.
    static QString Answer(const QStringList& arguments, const QString& program);
    static QString Usage(const QString& program);
    static QString Version();
    // The manual page in roff, from the same keys, examples and exit codes as Usage.
    static QString ManPage();
    // Every key the command line reads: the run's, then each kind's logon keys.
    static QList<TCmdLineKey> Keys();
    // The README's table of the run's keys in Markdown (key, meaning, default, example), made from
    // the rows --help lists; a test keeps the README's copy equal to it.
    static QString RunKeyTable();
};
