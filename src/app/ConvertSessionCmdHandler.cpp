// One session file run from the command line.
#include "app/ConvertSessionCmdHandler.h"

#include "app/CmdLineConvertOutputer.h"
#include "app/SessionKeyCheck.h"
#include "convert/ConvertSession.h"
#include "convert/ConvertSessionExecutor.h"
#include "convert/RunContext.h"
#include "core/SessionObjectFactory.h"
#include "db/CmdLineKey.h"
#include "log/Log.h"
#include "platform/Exception.h"
#include "options/ConvertRowsSelectOptions.h"

TExitCode TConvertSessionCmdHandler::Run(const QString& sessionFile, const QString& logFile, const QString& verify,
    const QString& largeFiles, const QString& columnMap, TRunContext& run)
{
    for (const QString& warning : TSessionKeyCheck::Warnings(sessionFile))
        TLog::GetLogger(QStringLiteral("cmdline")).Log(TLogLevel::Warn, warning);
    std::unique_ptr<TConvertSession> session = SessionObjectFactory.LoadSession(sessionFile);
    if (!verify.isEmpty() && session->MiscOptions) {
        const bool full = verify.trimmed().compare(QLatin1String("full"), Qt::CaseInsensitive) == 0;
        session->MiscOptions->VerifyAfterWrite = full || TCmdLineKey::BoolValue(verify);
        session->MiscOptions->VerifyValues = full;
    }
    if (!largeFiles.isEmpty() && session->MiscOptions)
        session->MiscOptions->LargeFiles = TCmdLineKey::BoolValue(largeFiles);
    if (!columnMap.isEmpty() && session->MiscOptions)
        session->MiscOptions->ColumnMapFile = TCmdLineKey::BoolValue(columnMap);
    // The command line's own outputer: it also reports on standard error when there is no log file.
    TCmdLineConvertOutputer outputer;
    outputer.FileName = logFile;
    std::unique_ptr<TSessionExecutor> executor = SessionObjectFactory.CreateExecutor(sessionFile);
    session->Publish();
    executor->SetSession(session.get());
    executor->SetOutputer(&outputer);
    executor->SetRunContext(&run);
    bool carriedOut = false;
    try {
        carriedOut = executor->Execute();
    } catch (const std::exception& error) {
        // The session was valid and its run began: whatever ends it now (a lost server or tunnel)
        // is a failed item, with the rows it committed counted, not a bad parameter.
        const auto* own = dynamic_cast<const TException*>(&error);
        TLog::GetLogger(QStringLiteral("cmdline")).Error(own ? own->Message() : QString::fromUtf8(error.what()));
        return TExitCode::ItemFailed;
    }
    return Outcome(carriedOut, run);
}

TExitCode TConvertSessionCmdHandler::Outcome(bool carriedOut, const TRunContext& run)
{
    if (run.Stopped)
        return TExitCode::Stopped;
    if (!carriedOut)
        return TExitCode::ItemFailed;
    TExitCode code = run.SubstitutedValues > 0 ? TExitCode::ValuesChanged : TExitCode::Success;
    for (const TItemRecord& item : run.Items) {
        if (item.State == TConvertSessionExecutor::Failed || item.Lost > 0)
            code = TExitCodes::Worse(code, TExitCode::ItemFailed);
        else if (item.State == TConvertSessionExecutor::StoppedState)
            code = TExitCodes::Worse(code, TExitCode::Stopped);
        else if (item.State != TConvertSessionExecutor::Success)
            code = TExitCodes::Worse(code, TExitCode::RowsFailed);
    }
    return code;
}
