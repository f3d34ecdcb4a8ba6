// Unknown keys and sections of a session file.
#include "app/SessionKeyCheck.h"

#include "app/CmdLineCheck.h"
#include "options/SessionKeys.h"
#include "platform/IniFile.h"

namespace {
// One row: a group of section names that share one set of keys.
struct TSectionKeys {
    QStringList Sections;
    QStringList Keys;
};

// The conversion's section (any of its names, older ones included) and the two logon sections,
// with every key their readers take, older names included.
const QList<TSectionKeys>& KnownKeys()
{
    // Built once, on the first call.
    static const QList<TSectionKeys> known {
        {{"Load", "Unload", "Import", "Export", "Convert"}, SessionKeyNames()},
        {{"SourceDB", "TargetDB"},
            {"DBType", "Server", "Port", "Database", "Username", "Password", "PasswordEncrypted", "SavePassword",
                "UseUnicode", "UseSSH", "SSHHost", "SSHPort", "SSHUserName", "SSHPassword", "SSHPasswordEncrypted",
                "SSHSavePassword", "TLSMode", "TLSCAFile", "TLSCertFile", "TLSKeyFile", "DBFFormat", "CodePage"}},
        {{"DBRead"}, {"ReadBuffer"}},
    };
    return known;
}

const TSectionKeys* SectionOf(const QString& section)
{
    // Returns the first row naming the section, compared case-insensitively.
    for (const TSectionKeys& row : KnownKeys()) {
        if (row.Sections.contains(section, Qt::CaseInsensitive))
            return &row;
    }
    return nullptr;
}
} // namespace

QStringList TSessionKeyCheck::Warnings(const QString& fileName)
{
    const TIniFile ini(fileName);
    // An unreadable file gives no warnings at all rather than one for each section.
    if (!ini.ReadError().isEmpty())
        return {};
    QStringList warnings;
    for (const QString& section : ini.Sections()) {
        // A section with no name is skipped.
        if (section.isEmpty())
            continue;
        const TSectionKeys* known = SectionOf(section);
        if (!known) {
            warnings << QStringLiteral("The section [%1] of the session file %2 is not used: no part of Ferroquill reads it.")
                            .arg(section, fileName);
            continue;
        }
        // The known keys of this section become the candidates for the nearest-key suggestion, so
        // a suggestion always comes from the same section.
        QList<TCmdLineKey> candidates;
        for (const QString& key : known->Keys)
            candidates << TCmdLineKey {key, {}, {}};
        const TCmdLineCheck nearest(candidates);
        for (const QString& key : ini.ReadSection(section)) {
            // Blank keys, lines starting with ';' and known keys (trimmed and compared
            // case-insensitively) raise no warning.
            if (key.trimmed().isEmpty() || key.trimmed().startsWith(u';') || known->Keys.contains(key.trimmed(), Qt::CaseInsensitive))
                continue;
            // An empty suggestion drops the "did you mean" clause.
            const QString suggestion = nearest.NearestKey(key.trimmed());
            warnings << QStringLiteral("The key %1 in section [%2] of the session file %3 is unknown and has no effect%4.")
                            .arg(key.trimmed(), section, fileName,
                                suggestion.isEmpty() ? QString() : QStringLiteral(" (did you mean %1?)").arg(suggestion));
        }
    }
    return warnings;
}
