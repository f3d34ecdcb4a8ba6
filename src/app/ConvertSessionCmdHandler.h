#pragma once

#include "app/CmdLineProcessor.h"

#include <QString>

class TSessionObjectFactory;

// Runs one session file from the command line: loads it, runs it with the command-line outputer
// and tells how it went.
class TConvertSessionCmdHandler {
public:
    explicit TConvertSessionCmdHandler(TSessionObjectFactory& factory)
        : SessionObjectFactory(factory)
    {
    }

    // Success only when the run could be carried out and every item succeeded. A session file
    // that cannot be loaded raises. verify, when given (the "verify" key), overrides the
    // session's VerifyAfterWrite.
    // largeFiles and columnMap (the "large_files" and "column_map" keys) override LargeFiles and
    // ColumnMapFile the same way, and repair (the "repair" key) Repair.
    TExitCode Run(const QString& sessionFile, const QString& logFile, const QString& verify = {},
        const QString& largeFiles = {}, const QString& columnMap = {}, const QString& repair = {});

private:
    TSessionObjectFactory& SessionObjectFactory;
};
