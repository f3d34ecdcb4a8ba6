// One session file run from the command line.
#include "app/ConvertSessionCmdHandler.h"

#include "app/CmdLineConvertOutputer.h"
#include "app/SessionKeyCheck.h"
#include "app/StdErrLogAppender.h"
#include "convert/ConvertSession.h"
#include "convert/ConvertSessionExecutor.h"
#include "convert/RunContext.h"
#include "core/OptionsIni.h"
#include "core/SessionObjectFactory.h"
#include "db/CmdLineKey.h"
#include "log/Log.h"
#include "options/ConvertRowsSelectOptions.h"
#include "options/ConvertTypeOptions.h"
#include "options/DestOptions.h"
#include "platform/Exception.h"

TExitCode TConvertSessionCmdHandler::Run(const QString& sessionFile, const QString& logFile, const QString& verify,
    const QString& largeFiles, const QString& columnMap, const QString& repair)
{
    // A misspelt key silently does nothing: the operator reads standard error, not only the log.
    for (const QString& warning : TSessionKeyCheck::Warnings(sessionFile)) {
        TLog::GetLogger(QStringLiteral("cmdline")).Log(TLogLevel::Warn, warning);
        TStdErrLogAppender().Append(warning);
    }
    std::unique_ptr<TConvertSession> session = SessionObjectFactory.LoadSession(sessionFile);
    TLog::GetLogger(QStringLiteral("cmdline"))
        .Info(QStringLiteral("Load type: ")
            + TLoadTypes::RunDescription(TOptionsIniReader(sessionFile, session->Section).ReadString(QStringLiteral("LoadType")),
                session->ConvertTypeOptions->IsNToN()));
    if (!verify.isEmpty() && session->MiscOptions) {
        const bool full = verify.trimmed().compare(QLatin1String("full"), Qt::CaseInsensitive) == 0;
        session->MiscOptions->VerifyAfterWrite = full || TCmdLineKey::BoolValue(verify);
        session->MiscOptions->VerifyValues = full;
    }
    if (!largeFiles.isEmpty() && session->MiscOptions)
        session->MiscOptions->LargeFiles = TCmdLineKey::BoolValue(largeFiles);
    if (!columnMap.isEmpty() && session->MiscOptions)
        session->MiscOptions->ColumnMapFile = TCmdLineKey::BoolValue(columnMap);
    if (!repair.isEmpty() && session->MiscOptions)
        session->MiscOptions->Repair = TCmdLineKey::BoolValue(repair);
    // The command line's own outputer: it also reports on standard error when there is no log file.
    TCmdLineConvertOutputer outputer;
    outputer.FileName = logFile;
    std::unique_ptr<TSessionExecutor> executor = SessionObjectFactory.CreateExecutor(sessionFile);
    session->Publish();
    TRunContext run;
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
    const auto* convertExecutor = dynamic_cast<const TConvertSessionExecutor*>(executor.get());
    const bool allSucceeded = convertExecutor
        && convertExecutor->SucceededItems().size() == convertExecutor->ItemCount()
        && convertExecutor->FailedItems().isEmpty();
    if (!carriedOut || !allSucceeded)
        return TExitCode::ItemFailed;
    return run.SubstitutedValues > 0 ? TExitCode::ValuesChanged : TExitCode::Success;
}
