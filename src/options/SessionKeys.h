#pragma once

// The keys of a session file's [Load] section, one row each: the key check, the documentation's
// key table (docs/sessions.md, checked by a test), the command line's session keys and the
// defaults they state read them here. A new key is one new row.

#include <QString>
#include <QStringList>

#include <span>

struct TSessionKey {
    const char* Key; // "ErrorsToAllow"
    const char* Kinds; // "all", or the extensions it applies to: ".uld, .ulq, .uls"
    const char* Meaning; // Markdown
    const char* Default; // what applies without the key, Markdown; "" when nothing does
    const char* OlderNames = ""; // earlier spellings the readers still take, separated by commas
    const char* CmdLineKey = ""; // the command-line key that writes or overrides it ("error_limit")
};

// In the order docs/sessions.md lists them.
std::span<const TSessionKey> SessionKeys();
// The row of a key (any letter case); nullptr when the key is none of them.
const TSessionKey* FindSessionKey(const QString& key);
// Every key of [Load] a reader takes, older names included.
QStringList SessionKeyNames();
// The documentation's table of the keys, in Markdown.
QString SessionKeyTable();
