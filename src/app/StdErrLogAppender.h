#pragma once

#include "log/Log.h"

// Writes each log line to standard error (UTF-8), so a command-line run without a log file
// still tells what failed.
class TStdErrLogAppender : public TLogAppender {
public:
    void Append(const QString& line) override;
};
