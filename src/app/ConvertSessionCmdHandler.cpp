// One session file run from the command line.
#include "app/ConvertSessionCmdHandler.h"

#include "app/CmdLineConvertOutputer.h"
#include "app/ParallelPart.h"
#include "app/ParallelRun.h"
#include "app/RunSummary.h"
#include "app/SessionKeyCheck.h"
#include "convert/ConvertSession.h"
#include "convert/ConvertSessionExecutor.h"
#include "convert/RunContext.h"
#include "core/OptionsIni.h"
#include "core/SessionObjectFactory.h"
#include "db/CmdLineKey.h"
#include "dbaccess/DBProvider.h"
#include "dbfstore/DBFDatabase.h"
#include "log/Log.h"
#include "options/ConvertRowsSelectOptions.h"
#include "options/ConvertTypeOptions.h"
#include "options/DestOptions.h"
#include "options/DestSetOptions.h"
#include "options/ItemMapOptions.h"
#include "options/OptionsSide.h"
#include "options/SourceOptions.h"
#include "options/SourceSetOptions.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"

#include <QScopeGuard>

#include <optional>

std::unique_ptr<TConvertSession> TConvertSessionCmdHandler::LoadSession(const QString& sessionFile, TRunContext& run)
{
    try {
        return SessionObjectFactory.LoadSession(sessionFile);
    } catch (const TDBException& error) {
        // A sound session whose source the server cannot give (a table dropped since) is a failed
        // item, as it is for a session of many tables, not a bad session file.
        const TIniFile ini(sessionFile);
        // The failed load left no session object to ask, so the [Load] section is read again
        // straight from the file. Sql, SourceTable and SelectedItems are the three keys that can
        // name a source.
        const QString query = ini.ReadString(QStringLiteral("Load"), QStringLiteral("Sql"));
        const QString table = ini.ReadString(QStringLiteral("Load"), QStringLiteral("SourceTable"));
        const QString tables = ini.ReadString(QStringLiteral("Load"), QStringLiteral("SelectedItems"));
        // trimmed() makes a key that holds only spaces count as absent. With all three keys empty,
        // the database error cannot stand for a missing table, so it is raised as a fault of the
        // file, with the server's message appended.
        if (query.trimmed().isEmpty() && table.trimmed().isEmpty() && tables.trimmed().isEmpty())
            throw TException(QStringLiteral("The session file %1 names no source (SourceTable=, SelectedItems= or Sql= "
                                            "in its [Load] section): %2. Save it again from the wizard, or write one "
                                            "with write_session=.")
                                 .arg(sessionFile, error.Message()));
        // The failed item goes into run.Items so that the summary and Outcome count it like any
        // other failed item of a run of many tables.
        TItemRecord& record = run.Items.emplace_back();
        // A non-empty Sql makes the item a query, and its text becomes Source even when
        // SourceTable is also set. Otherwise the item is a table named by SourceTable, which stays
        // empty when only SelectedItems was given.
        record.Kind = query.isEmpty() ? QStringLiteral("table") : QStringLiteral("query");
        record.Schema = ini.ReadString(QStringLiteral("Load"), QStringLiteral("SourceSchema"));
        record.Source = query.isEmpty() ? table : query;
        record.LoadType = ini.ReadString(QStringLiteral("Load"), QStringLiteral("LoadType"));
        record.State = TConvertSessionExecutor::Failed;
        record.Error = error.Message();
        TLog::GetLogger(QStringLiteral("cmdline"))
            .Error(QStringLiteral("The source of the session %1 cannot be read: %2").arg(sessionFile, error.Message()));
        // Only a TDBException reaches this null result; any other exception from the factory's
        // LoadSession passes straight through to the caller.
        return nullptr;
    }
}

TExitCode TConvertSessionCmdHandler::Run(const QString& sessionFile, const QString& logFile, const QString& verify,
    const QString& largeFiles, const QString& columnMap, const QString& repair, const QString& foreignTags,
    TRunContext& run)
{
    // A misspelt key silently does nothing: the warning reaches standard error too (the run's
    // standard-error log), not only the log file.
    for (const QString& warning : TSessionKeyCheck::Warnings(sessionFile))
        TLog::GetLogger(QStringLiteral("cmdline")).Log(TLogLevel::Warn, warning);
    // Order matters: the key check runs before loading, the command-line overrides are applied
    // before Publish, and the parallel hooks are set on the executor before Execute.
    std::unique_ptr<TConvertSession> session = LoadSession(sessionFile, run);
    if (!session)
        return TExitCode::ItemFailed;
    // The description uses the raw LoadType key of the session's own section and whether the
    // session is N-to-N, not any option parsed from the file.
    TLog::GetLogger(QStringLiteral("cmdline"))
        .Info(QStringLiteral("Load type: ")
            + TLoadTypes::RunDescription(TOptionsIniReader(sessionFile, session->Section).ReadString(QStringLiteral("LoadType")),
                session->ConvertTypeOptions->IsNToN()));
    // An empty argument means the key was not given and leaves the saved setting as it is. A
    // session without MiscOptions ignores all five overrides. "full" (in any case, spaces ignored)
    // turns on both flags; any other value sets VerifyAfterWrite through BoolValue and sets
    // VerifyValues to false.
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
    // foreign_tags is not read as a boolean: it is stored as trimmed lower-case text.
    if (!foreignTags.isEmpty() && session->MiscOptions)
        session->MiscOptions->ForeignTags = foreignTags.trimmed().toLower();
    // The command line's own outputer: it also reports on standard error when there is no log file.
    TCmdLineConvertOutputer outputer;
    outputer.FileName = logFile;
    // The session, outputer and run are only lent to the executor as raw pointers. They are locals
    // of this call, so they outlive Execute.
    std::unique_ptr<TSessionExecutor> executor = SessionObjectFactory.CreateExecutor(sessionFile);
    session->Publish();
    executor->SetSession(session.get());
    executor->SetOutputer(&outputer);
    executor->SetRunContext(&run);
    // Both are declared before the lambdas that capture them by reference, and they live until Run
    // returns.
    std::optional<TParallelPart> part;
    std::optional<TParallelRun> parallel;
    // A process that runs a share (PartBase set) takes precedence over parallel=, so a share is
    // never split again. The hooks are set only when the executor really is a
    // TConvertSessionExecutor.
    if (auto* convert = dynamic_cast<TConvertSessionExecutor*>(executor.get()); convert && !PartBase.isEmpty()) {
        part.emplace(PartBase);
        // The part chooses which item runs next, given the session's item count.
        convert->NextItem = [&] { return part->Next(session->ItemCount()); };
        convert->OnItem = [&](int index, const TItemOutcome* outcome) {
            // A null outcome goes to the part as it is, with no commit of the sync group.
            if (!outcome) {
                part->Note(index, nullptr);
                return;
            }
            // What an item reports must hold after a crash of this process: its tables reach the
            // disk before the item counts as ended (a table whose swap never did comes back old).
            TItemOutcome ended = *outcome;
            try {
                TDBFDatabase::CommitSyncGroup();
            } catch (const TException& error) {
                TLog::GetLogger(QStringLiteral("cmdline")).Error(error.Message());
                // A failed commit marks both the outcome and its record Failed, so Outcome counts
                // the item as ItemFailed even though its rows were written.
                ended.State = ended.Record.State = TConvertSessionExecutor::Failed;
                ended.Record.Error = error.Message() + QStringLiteral("; the table stays the old one");
            }
            part->Note(index, &ended);
        };
    } else if (convert && Parallel > 1) {
        // A session written by hand may leave SourceType and DestType out; its ConvertType says the same.
        const TConvertTypeOptions& kind = *session->ConvertTypeOptions;
        // Only a session that is N-to-N, or whose ConvertType is TableSetToTableSet in any case,
        // is split; any other kind logs why and runs serially.
        if (!kind.IsNToN() && kind.ConvertType.compare(TConvertTypeOptions::TableSetToTableSet, Qt::CaseInsensitive) != 0) {
            TLog::GetLogger(QStringLiteral("cmdline"))
                .Info(QStringLiteral("parallel=%1 applies to TableSetToTableSet sessions only; this session's items run "
                                     "one after the other.")
                          .arg(Parallel));
        } else {
            parallel.emplace(Parallel, ParallelArguments, logFile);
            // The executor hands its item count to the parallel runner, which gets each item's
            // description from the executor and sets stopped through the reference.
            convert->RunItemsElsewhere = [&parallel, convert](int count, bool& stopped) {
                return parallel->Run(count, [convert](int index) { return convert->DescribeItem(index); }, stopped);
            };
        }
    }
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

TExitCode TConvertSessionCmdHandler::Check(const QString& sessionFile, const QString& folder, TRunContext& run)
{
    TLogger& log = TLog::GetLogger(QStringLiteral("cmdline"));
    for (const QString& warning : TSessionKeyCheck::Warnings(sessionFile))
        log.Log(TLogLevel::Warn, warning);
    // No table may be created during a check, so the option is switched off for the load and all
    // items. The scope guard switches it back on at every exit, including the early return and any
    // exception.
    T1To1ItemMapOptions::CreatesMissingTables = false;
    const auto restore = qScopeGuard([] { T1To1ItemMapOptions::CreatesMissingTables = true; });
    std::unique_ptr<TConvertSession> session = LoadSession(sessionFile, run);
    if (!session)
        return TExitCode::ItemFailed;
    session->Publish();
    // Items are checked one at a time. A failure is logged and recorded, the code becomes
    // ItemFailed, and the loop goes on to the next item.
    TExitCode code = TExitCode::Success;
    for (int i = 0; i < session->ItemCount(); ++i) {
        // The record is added before the item is tried, so a failing item keeps whatever fields
        // were set before the throw.
        TItemRecord& record = run.Items.emplace_back();
        try {
            // ConfigOne selects item i; after it, Source() and Dest() refer to that item.
            session->ConfigOne(i);
            TSourceOptions& source = session->SourceSetOptions->Source();
            record.Kind = dynamic_cast<TQuerySourceOptions*>(&source) ? QStringLiteral("query") : QStringLiteral("table");
            record.Source = source.ItemName();
            record.Target = session->DestItemName();
            // LoadType is known only for a table destination that has a Table.
            if (const auto* dest = dynamic_cast<const TTableDestOptions*>(&session->DestSetOptions->Dest()); dest && dest->Table)
                record.LoadType = dest->Table->LoadType;
            // Refresh reads the columns; an empty list is the only sign here that the source could
            // not be read, so it becomes a failure.
            source.Refresh();
            if (source.ColumnNames.isEmpty())
                throw TException(QStringLiteral("the columns of %1 cannot be read: check that it exists and that the "
                                                "logon may read it")
                                     .arg(source.ItemDescription()));
            // A DBF target names its file; a server's table is looked up among the target's tables.
            QString file = TRunSummary::TableFile(folder, record.Target);
            const auto* tableDest = dynamic_cast<const TTableDestOptions*>(&session->DestSetOptions->Dest());
            // For a server target (no folder), a name found among the destination schema's tables
            // replaces file, so the log reads "exists, table X". When file stays empty, the log
            // reads "would be created".
            if (folder.isEmpty() && tableDest
                && IndexOfName(TOptionsSide::Dest().TableNames(tableDest->Schema->DestSchema, false), record.Target) >= 0)
                file = QStringLiteral("table %1").arg(record.Target);
            log.Info(QStringLiteral("Check, item %1: %2 (%3 columns: %4) -> %5: %6 (%7)")
                         .arg(i + 1)
                         .arg(source.ItemDescription())
                         .arg(source.ColumnNames.size())
                         .arg(source.ColumnNames.join(QStringLiteral(", ")), record.Target,
                             file.isEmpty() ? QStringLiteral("would be created") : QStringLiteral("exists, ") + file,
                             record.LoadType));
            // A checked item gets the state "Checked", not Success. Check decides its exit code
            // itself and does not call Outcome.
            record.State = QStringLiteral("Checked");
        } catch (const std::exception& error) {
            const auto* own = dynamic_cast<const TException*>(&error);
            record.State = TConvertSessionExecutor::Failed;
            record.Error = own ? own->Message() : QString::fromUtf8(error.what());
            log.Error(QStringLiteral("Check, item %1: %2").arg(i + 1).arg(record.Error));
            code = TExitCode::ItemFailed;
        }
    }
    return code;
}

TExitCode TConvertSessionCmdHandler::Outcome(bool carriedOut, const TRunContext& run)
{
    // A stopped run wins over everything, and a run that could not be carried out comes next.
    // After that the code starts at ValuesChanged if any value was substituted, and each item can
    // only make it worse through TExitCodes::Worse.
    if (run.Stopped)
        return TExitCode::Stopped;
    if (!carriedOut)
        return TExitCode::ItemFailed;
    TExitCode code = run.SubstitutedValues > 0 ? TExitCode::ValuesChanged : TExitCode::Success;
    for (const TItemRecord& item : run.Items) {
        // An item with lost rows counts as failed whatever its state. Any state other than Failed,
        // StoppedState or Success gives RowsFailed.
        if (item.State == TConvertSessionExecutor::Failed || item.Lost > 0)
            code = TExitCodes::Worse(code, TExitCode::ItemFailed);
        else if (item.State == TConvertSessionExecutor::StoppedState)
            code = TExitCodes::Worse(code, TExitCode::Stopped);
        else if (item.State != TConvertSessionExecutor::Success)
            code = TExitCodes::Worse(code, TExitCode::RowsFailed);
    }
    return code;
}
