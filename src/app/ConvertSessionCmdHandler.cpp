// One session file run from the command line.
#include "app/ConvertSessionCmdHandler.h"

#include "app/CmdLineConvertOutputer.h"
#include "convert/ConvertSession.h"
#include "convert/ConvertSessionExecutor.h"
#include "core/ConvertGlobalStore.h"
#include "core/SessionObjectFactory.h"

TExitCode TConvertSessionCmdHandler::Run(const QString& sessionFile, const QString& logFile)
{
    std::unique_ptr<TConvertSession> session = SessionObjectFactory.LoadSession(sessionFile);
    // The command line's own outputer: it also reports on standard error when there is no log file.
    TCmdLineConvertOutputer outputer;
    outputer.FileName = logFile;
    std::unique_ptr<TSessionExecutor> executor = SessionObjectFactory.CreateExecutor(sessionFile);
    session->Publish();
    const int substitutedBefore = TConvertGlobalStore::SubstitutedValues;
    executor->SetSession(session.get());
    executor->SetOutputer(&outputer);
    const bool carriedOut = executor->Execute();
    const auto* convertExecutor = dynamic_cast<const TConvertSessionExecutor*>(executor.get());
    const bool allSucceeded = convertExecutor
        && convertExecutor->SucceededItems().size() == convertExecutor->ItemCount()
        && convertExecutor->FailedItems().isEmpty();
    if (!carriedOut || !allSucceeded)
        return TExitCode::ItemFailed;
    return TConvertGlobalStore::SubstitutedValues > substitutedBefore ? TExitCode::ValuesChanged : TExitCode::Success;
}
