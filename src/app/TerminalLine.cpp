// Whole lines and one live progress line on standard error.
#include "app/TerminalLine.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#define FQ_ISATTY _isatty
#define FQ_FILENO _fileno
#else
#include <unistd.h>
#define FQ_ISATTY isatty
#define FQ_FILENO fileno
#endif

namespace {
int terminalOverride = -1;
bool liveLineShown = false;

void Put(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}
} // namespace

void TTerminalLine::OverrideTerminal(int isTerminal)
{
    terminalOverride = isTerminal;
}

bool TTerminalLine::IsTerminal()
{
    if (terminalOverride >= 0)
        return terminalOverride != 0;
    return FQ_ISATTY(FQ_FILENO(stderr)) != 0;
}

void TTerminalLine::Show(const QString& text)
{
    if (!IsTerminal())
        return;
    // Carriage return, the text, then erase what an older, longer line left to the right.
    Put("\r" + text.toUtf8() + "\x1b[K");
    liveLineShown = true;
}

void TTerminalLine::Clear()
{
    if (!liveLineShown)
        return;
    Put("\r\x1b[K");
    liveLineShown = false;
}

void TTerminalLine::WriteLine(const QString& text)
{
    Clear();
    Put(text.toUtf8() + '\n');
}
