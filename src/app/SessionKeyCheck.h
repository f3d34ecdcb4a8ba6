#pragma once

#include <QString>
#include <QStringList>

// The keys a session file may hold, section by section, as data: a key or section no part of the
// program reads (a misspelt "LoadTyp") would otherwise be ignored without a word.
class TSessionKeyCheck {
public:
    // One warning per unknown key (naming the key, its section and the file, with the nearest
    // known key when one is near) and per unknown section. Empty for a file that cannot be read.
    static QStringList Warnings(const QString& fileName);
};
