/*
 * Maps isatty and fileno to the POSIX or Windows runtime names, so both functions share one body.
 */
#include "platform/Terminal.h"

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

bool StandardErrorIsTerminal()
{
    return FQ_ISATTY(FQ_FILENO(stderr)) != 0;
}

void WriteStandardError(const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}
