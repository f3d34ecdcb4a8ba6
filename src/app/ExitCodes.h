#pragma once

#include <QString>

#include <span>

// The exit codes of a command-line run, one per cause, the same for every session kind. The
// table below makes the --help text, the manual page, the README's table and the summary file's
// meaning, so they cannot disagree.
enum class TExitCode : int {
    Success = 0,
    ItemFailed = 1,
    BadInput = 2,
    LogonFailed = 3,
    Internal = 4,
    ValuesChanged = 5,
    RowsFailed = 6,
    Stopped = 7,
};

struct TExitCodeFacts {
    TExitCode Code;
    const char* Name; // the summary file's word for it
    int Rank; // the worse outcome ranks higher; the run exits with the worst it met
    const char* Meaning;
};

class TExitCodes {
public:
    static std::span<const TExitCodeFacts> All();
    static const TExitCodeFacts& Of(TExitCode code);
    // The worse of two outcomes.
    static TExitCode Worse(TExitCode a, TExitCode b);
    // The README's table (Markdown), as scripts/exit-codes-table checks it.
    static QString MarkdownTable();
};
