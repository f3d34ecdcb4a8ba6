#pragma once

#include "app/CmdLineProcessor.h"

#include <QString>
#include <QStringList>

#include <memory>

class TConvertSession;
class TSessionObjectFactory;

// Runs one session file from the command line: loads it, runs it with the command-line outputer
// and tells how it went.
class TConvertSessionCmdHandler {
public:
    explicit TConvertSessionCmdHandler(TSessionObjectFactory& factory)
        : SessionObjectFactory(factory)
    {
    }

    // Success only when the run could be carried out and every item succeeded (see Outcome). A session file
    // that cannot be loaded raises. verify, when given (the "verify" key), overrides the
    // session's VerifyAfterWrite.
    // largeFiles and columnMap (the "large_files" and "column_map" keys) override LargeFiles and
    // ColumnMapFile the same way, repair (the "repair" key) Repair and foreignTags ("foreign_tags")
    // ForeignTags.
    // run receives what became of each item.
    TExitCode Run(const QString& sessionFile, const QString& logFile, const QString& verify,
        const QString& largeFiles, const QString& columnMap, const QString& repair, const QString& foreignTags,
        TRunContext& run);
    TExitCode Run(const QString& sessionFile, const QString& logFile)
    {
        TRunContext run;
        return Run(sessionFile, logFile, {}, {}, {}, {}, {}, run);
    }
    // check=true: the session loaded, each item's source columns read and its target looked for in
    // folder; what would be created is logged, no row is written. Items whose source cannot be
    // read fail.
    TExitCode Check(const QString& sessionFile, const QString& folder, TRunContext& run);
    // The exit code of a session run: its worst item (a stop, a failed item, failed rows), else
    // substituted values, else success.
    static TExitCode Outcome(bool carriedOut, const TRunContext& run);

    // parallel=: with more than 1, the items of a TableSetToTableSet session run in that many
    // processes at once, each started with ParallelArguments (the run's command line without its
    // session, log, summary and parallel keys).
    int Parallel = 1;
    QStringList ParallelArguments;
    // In a process that runs a share of such a run: the share's base name (TParallelPart).
    QString PartBase;

private:
    // The session; null (with a failed item in run, the error logged) when the server cannot give
    // its source. Other faults of the file raise.
    std::unique_ptr<TConvertSession> LoadSession(const QString& sessionFile, TRunContext& run);

    TSessionObjectFactory& SessionObjectFactory;
};
