// One session file run from the command line.
#include "app/ConvertSessionCmdHandler.h"

#include "app/CmdLineConvertOutputer.h"
#include "app/SessionKeyCheck.h"
#include "convert/ConvertSession.h"
#include "convert/ConvertSessionExecutor.h"
#include "core/ConvertGlobalStore.h"
#include "core/SessionObjectFactory.h"
#include "log/Log.h"
#include "platform/Exception.h"

TExitCode TConvertSessionCmdHandler::Run(const QString& sessionFile, const QString& logFile)
{
    for (const QString& warning : TSessionKeyCheck::Warnings(sessionFile))
        TLog::GetLogger(QStringLiteral("cmdline")).Log(TLogLevel::Warn, warning);
    std::unique_ptr<TConvertSession> session = SessionObjectFactory.LoadSession(sessionFile);
    // The command line's own outputer: it also reports on standard error when there is no log file.
    TCmdLineConvertOutputer outputer;
    outputer.FileName = logFile;
    std::unique_ptr<TSessionExecutor> executor = SessionObjectFactory.CreateExecutor(sessionFile);
    session->Publish();
    const int substitutedBefore = TConvertGlobalStore::SubstitutedValues;
    executor->SetSession(session.get());
    executor->SetOutputer(&outputer);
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
    const auto* convertExecutor = dynamic_cast<const TConvertSessionExecutor*>(executor.get());
    const bool allSucceeded = convertExecutor
        && convertExecutor->SucceededItems().size() == convertExecutor->ItemCount()
        && convertExecutor->FailedItems().isEmpty();
    if (!carriedOut || !allSucceeded)
        return TExitCode::ItemFailed;
    return TConvertGlobalStore::SubstitutedValues > substitutedBefore ? TExitCode::ValuesChanged : TExitCode::Success;
}
