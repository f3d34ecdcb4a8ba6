// One session file run from the command line.
#include "app/ConvertSessionCmdHandler.h"

#include "app/CmdLineConvertOutputer.h"
#include "app/SessionKeyCheck.h"
#include "convert/ConvertSession.h"
#include "convert/ConvertSessionExecutor.h"
#include "core/SessionObjectFactory.h"
#include "db/CmdLineKey.h"
#include "log/Log.h"
#include "options/ConvertRowsSelectOptions.h"

TExitCode TConvertSessionCmdHandler::Run(const QString& sessionFile, const QString& logFile, const QString& verify)
{
    for (const QString& warning : TSessionKeyCheck::Warnings(sessionFile))
        TLog::GetLogger(QStringLiteral("cmdline")).Log(TLogLevel::Warn, warning);
    std::unique_ptr<TConvertSession> session = SessionObjectFactory.LoadSession(sessionFile);
    if (!verify.isEmpty() && session->MiscOptions)
        session->MiscOptions->VerifyAfterWrite = TCmdLineKey::BoolValue(verify);
    // The command line's own outputer: it also reports on standard error when there is no log file.
    TCmdLineConvertOutputer outputer;
    outputer.FileName = logFile;
    std::unique_ptr<TSessionExecutor> executor = SessionObjectFactory.CreateExecutor(sessionFile);
    session->Publish();
    executor->SetSession(session.get());
    executor->SetOutputer(&outputer);
    const bool carriedOut = executor->Execute();
    const auto* convertExecutor = dynamic_cast<const TConvertSessionExecutor*>(executor.get());
    const bool allSucceeded = convertExecutor
        && convertExecutor->SucceededItems().size() == convertExecutor->ItemCount()
        && convertExecutor->FailedItems().isEmpty();
    return carriedOut && allSucceeded ? TExitCode::Success : TExitCode::ItemFailed;
}
