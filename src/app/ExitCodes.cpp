// The exit codes of a command-line run and what each means.
#include "app/ExitCodes.h"

namespace {
// Rows follow the enum's declaration order, and Rank is kept apart from the numeric code. Ranks
// run Success 0, ValuesChanged 1, RowsFailed 2, ItemFailed 3, Stopped 4, BadInput 5, LogonFailed
// 6, Internal 7.
const TExitCodeFacts kExitCodes[] = {
    {TExitCode::Success, "success", 0, "every item of every session succeeded (or the script ran)"},
    {TExitCode::ItemFailed, "item_failed", 3,
        "an item failed: its source or target is missing or cannot be read or written (a full disk, a lost server or "
        "tunnel, a server silent for mysql_timeout=), or its bad-record file could not be written; a script failed"},
    {TExitCode::BadInput, "bad_input", 5,
        "bad command line (an unknown key, a bad value, no logon, nothing to run, a session key such as load_type= "
        "beside session=), or a session, workspace, script or password file missing, unreadable or invalid (also a "
        "ConvertType that disagrees with the extension); a log or summary file that cannot be written (refused before "
        "anything is converted)"},
    {TExitCode::LogonFailed, "logon_failed", 6,
        "a database could not be logged on to, or its password is kept in the desktop keyring and no keyring answers"},
    {TExitCode::Internal, "internal", 7, "the program itself failed (could not start, unexpected error)"},
    {TExitCode::ValuesChanged, "values_substituted", 1,
        "every item succeeded, but characters the target code page lacks were stored as \"?\" (asked for by "
        "dbf_replace_unmappable=true or the session's ReplaceUnmappable=1)"},
    {TExitCode::RowsFailed, "rows_failed", 2,
        "every item ran to its end, but some rows failed and are in the bad-record file (or an item stopped at its "
        "error limit)"},
    {TExitCode::Stopped, "stopped", 4, "the run was stopped (Ctrl-C, SIGTERM) before its end"},
};
} // namespace

std::span<const TExitCodeFacts> TExitCodes::All()
{
    return kExitCodes;
}

const TExitCodeFacts& TExitCodes::Of(TExitCode code)
{
    // This is a linear search by code. The fallback indexes by the enum value, which matches the
    // Internal row only because rows follow enum order: Internal is 4, the fifth row.
    for (const TExitCodeFacts& facts : kExitCodes) {
        if (facts.Code == code)
            return facts;
    }
    return kExitCodes[int(TExitCode::Internal)];
}

TExitCode TExitCodes::Worse(TExitCode a, TExitCode b)
{
    // Compares ranks, not codes, and a tie keeps a. Example: Worse(ValuesChanged, ItemFailed)
    // compares rank 1 with rank 3 and returns ItemFailed, even though its code 1 is lower than 5.
    return Of(b).Rank > Of(a).Rank ? b : a;
}

QString TExitCodes::MarkdownTable()
{
    QString table = QStringLiteral("| Code | Meaning |\n|---|---|\n");
    // Rows come in table order and show the numeric code, so the table lists codes 0 to 7 in
    // order.
    for (const TExitCodeFacts& facts : kExitCodes)
        table += QStringLiteral("| %1 | %2 |\n").arg(int(facts.Code)).arg(QString::fromUtf8(facts.Meaning));
    return table;
}
