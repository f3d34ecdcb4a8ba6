// Log lines on standard error.
#include "app/StdErrLogAppender.h"

#include "app/TerminalLine.h"

void TStdErrLogAppender::Append(const QString& line)
{
    TTerminalLine::WriteLine(line);
}
