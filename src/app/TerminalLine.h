#pragma once

#include <QString>

// Standard error of a command-line run: whole lines, and on a terminal one live line that the
// next whole line replaces. Standard error that is no terminal (a log, a cron mail) only ever
// receives whole lines.
class TTerminalLine {
public:
    static bool IsTerminal();
    // Replaces the live line (terminals only; ignored otherwise).
    static void Show(const QString& text);
    // Removes the live line, if any, and writes text and a line break.
    static void WriteLine(const QString& text);
    // Removes the live line, if any.
    static void Clear();
    // Lets tests claim or deny a terminal; unset, standard error itself is asked.
    static void OverrideTerminal(int isTerminal);
};
