// Whole lines and one live progress line on standard error.
#include "app/TerminalLine.h"

#include "platform/Terminal.h"

namespace {
int terminalOverride = -1;
bool liveLineShown = false;
} // namespace

void TTerminalLine::OverrideTerminal(int isTerminal)
{
    terminalOverride = isTerminal;
}

bool TTerminalLine::IsTerminal()
{
    if (terminalOverride >= 0)
        return terminalOverride != 0;
    return StandardErrorIsTerminal();
}

void TTerminalLine::Show(const QString& text)
{
    if (!IsTerminal())
        return;
    // Carriage return, the text, then erase what an older, longer line left to the right.
    WriteStandardError("\r" + text.toUtf8() + "\x1b[K");
    liveLineShown = true;
}

void TTerminalLine::Clear()
{
    if (!liveLineShown)
        return;
    WriteStandardError("\r\x1b[K");
    liveLineShown = false;
}

void TTerminalLine::WriteLine(const QString& text)
{
    Clear();
    WriteStandardError(text.toUtf8() + '\n');
}
