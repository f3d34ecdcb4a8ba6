// Running the items of a session, classifying them and writing the summary.
#include "convert/ConvertSessionExecutor.h"

#include "convert/BatchOutputer.h"
#include "convert/ConvertItem.h"
#include "convert/ConvertOutputer.h"
#include "convert/ConvertSession.h"
#include "convert/GridDataConverter.h"
#include "convert/RunContext.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "log/ExceptionStat.h"
#include "log/Log.h"
#include "options/ConvertTypeOptions.h"
#include "options/DestOptions.h"
#include "options/DestSetOptions.h"
#include "options/ItemMapOptions.h"
#include "options/OptionsSide.h"
#include "options/SourceOptions.h"
#include "options/SourceSetOptions.h"
#include "platform/AppFolders.h"
#include "platform/Exception.h"
#include "platform/OwnerOnlyFile.h"
#include "platform/StopSignals.h"

#include <QFile>
#include <QScopeGuard>

#include <optional>
#include <utility>

namespace {

TLogger& Log()
{
    return TLog::GlobalLogger();
}

QString MessageOf(const std::exception& error)
{
    return TIterativeConverter::MessageOf(error);
}

} // namespace

TConvertSessionExecutor::TConvertSessionExecutor()
    : FConverter(std::make_unique<TGridDataConverter>())
{
    FConverter->OnStopSignal = [this] { Stop(); };
}

TConvertSessionExecutor::~TConvertSessionExecutor() = default;

bool TConvertSessionExecutor::IsWindowMode() const
{
    return WindowModeProbe && WindowModeProbe();
}

void TConvertSessionExecutor::SetSession(TConvertSession* session)
{
    TSessionExecutor::SetSession(session);
    FConverter->Item = session ? &session->ConvertItem() : nullptr;
}

void TConvertSessionExecutor::SetRunContext(TRunContext* context)
{
    FRunContext = context;
    FConverter->RunContext = context;
}

TItemRecord* TConvertSessionExecutor::BeginRecord()
{
    if (!FRunContext)
        return nullptr;
    TItemRecord& record = FRunContext->Items.emplace_back(RecordOfItem());
    record.DurationMs = TConvertStatus::Now(); // the start, until EndRecord
    return &record;
}

TItemOutcome TConvertSessionExecutor::DescribeItem(int index)
{
    TItemOutcome outcome;
    outcome.Index = index;
    outcome.HasRecord = true;
    outcome.Record.Kind = QStringLiteral("table");
    outcome.Record.Source = outcome.Name = Session->ItemMapOptions->SourceItemAt(index);
    try {
        Session->ConfigOne(index);
        outcome.Name = Session->ItemDescription();
        outcome.Record = RecordOfItem();
    } catch (const std::exception& error) {
        Log().Debug(QStringLiteral("Item %1 could not be described: ").arg(index + 1) + MessageOf(error));
    }
    return outcome;
}

TItemRecord TConvertSessionExecutor::RecordOfItem() const
{
    TItemRecord record;
    TSourceOptions& source = Session->SourceSetOptions->Source();
    if (const auto* query = dynamic_cast<const TQuerySourceOptions*>(&source)) {
        record.Kind = QStringLiteral("query");
        record.Source = query->Query ? query->Query->Sql : QString();
    } else {
        record.Kind = QStringLiteral("table");
        if (const auto* table = dynamic_cast<const TTableSourceOptions*>(&source); table && table->Schema)
            record.Schema = table->Schema->SourceSchema;
        record.Source = source.ItemName();
    }
    record.Target = Session->DestItemName();
    if (const auto* dest = dynamic_cast<const TTableDestOptions*>(&Session->DestSetOptions->Dest()); dest && dest->Table)
        record.LoadType = dest->Table->LoadType;
    return record;
}

void TConvertSessionExecutor::EndRecord(TItemRecord* record, const QString& state, const QString& error)
{
    if (!record)
        return;
    const TConvertStatus& status = FConverter->Status();
    record->State = state;
    record->Error = error;
    record->RowsRead = status.RowsRead;
    record->Converted = status.Processed;
    record->Failed = status.ErrorCount;
    record->NotConverted = status.NotConverted;
    if (state != Success && state != Partly && status.TotalRows > status.RowsRead)
        record->NotReached = status.TotalRows - status.RowsRead;
    TBadFileCreator& badFile = Session->ConvertItem().BadFileCreator();
    if (badFile.Written() || badFile.Lost() > 0)
        record->BadFile = badFile.FileName();
    record->Lost = badFile.Lost();
    record->Verified = status.Verified;
    record->Substituted = status.Substituted;
    record->DurationMs = TConvertStatus::Now() - record->DurationMs;
}

void TConvertSessionExecutor::Output(const QString& text)
{
    if (Outputer)
        Outputer->WriteLine(text);
    Log().Debug(text);
}

bool TConvertSessionExecutor::Execute()
{
    const bool windowMode = IsWindowMode();
    if (windowMode)
        DumpRecentSession();
    std::unique_ptr<TStopSignals> signals;
    if (!windowMode)
        signals = std::make_unique<TStopSignals>();
    // Without a window nobody sees preview rows: the sources give their columns only.
    const bool readsPreviewRows = TSourceOptions::ReadsPreviewRows;
    TSourceOptions::ReadsPreviewRows = windowMode;
    const auto restorePreview = qScopeGuard([readsPreviewRows] { TSourceOptions::ReadsPreviewRows = readsPreviewRows; });
    FConverter->SetWindowMode(windowMode);
    bool result = false;
    try {
        if (!Session)
            throw TException(QStringLiteral("The conversion has no session to run."));
        Session->Publish();
        FItemCount = Session->ItemCount();
        if (BatchOutputer) {
            BatchOutputer->Reset();
            BatchOutputer->SetItemCount(FItemCount);
        }
        ConvertOutputer = dynamic_cast<TConvertOutputer*>(Outputer);
        if (!ConvertOutputer)
            throw TException(QStringLiteral("The conversion has no place to report its progress."));
        ConvertOutputer->Status = &FConverter->Status();
        ConvertOutputer->Attach();
        const TDBDictionaryRun metadata(SourceDictionaryOfRun());
        ExecuteItems();
        result = true;
    } catch (const std::exception& error) {
        ReportError(QString(), MessageOf(error));
    }
    // The outputer may not outlive the run; the status must not call it afterwards.
    TConvertStatus& status = FConverter->Status();
    status.OnStart = status.OnEnd = status.OnError = status.OnMessage = status.OnProgress = nullptr;
    if (windowMode)
        TExceptionStat::ShowIfErrors(QStringLiteral("Convert Has Exception."));
    return result;
}

TDBDictionary* TConvertSessionExecutor::SourceDictionaryOfRun()
{
    // The run reads the source's tables without changing them, so their columns and indexes may
    // be read for the whole run at once; not when both sides are of one kind (perhaps one
    // database), where the run may change the tables it reads later.
    TDBObjectFactory* source = TOptionsSide::Source().Live();
    if (!source)
        return nullptr;
    const TDBObjectFactory* dest = TOptionsSide::Dest().Factory();
    const TDBConnection* destConnection = dest ? dest->GetConnection() : nullptr;
    if (destConnection && destConnection->ProviderName().compare(source->GetConnection()->ProviderName(), Qt::CaseInsensitive) == 0)
        return nullptr;
    return source->GetDictionary();
}

void TConvertSessionExecutor::Stop()
{
    FStopped = true;
    FConverter->Stop();
    Output(QStringLiteral("Stopped"));
}

void TConvertSessionExecutor::ExecuteItems()
{
    // A session written by hand may leave SourceType out; its ConvertType says the same.
    QString sourceType = Session->ConvertTypeOptions->SourceType;
    if (sourceType.isEmpty())
        sourceType = TConvertTypeOptions::SourceTypeOf(Session->ConvertTypeOptions->ConvertType);
    const QString kindWord = TConvertTypeOptions::ItemKindWord(sourceType);
    FTotalRecords = 0;
    int converted = 0;
    FFailedItems.clear();
    FSucceededItems.clear();
    Session->ConvertItem().StartRun();
    Output(QStringLiteral("Start Convert"));
    if (RunItemsElsewhere) {
        bool stopped = false;
        converted = TakeOutcomes(RunItemsElsewhere(FItemCount, stopped));
        FStopped = FStopped || stopped;
    }
    for (int next = 0; !RunItemsElsewhere && !FStopped;) {
        if (!FConverter->WindowMode() && TStopSignals::Requested()) {
            Stop();
            break;
        }
        const int i = NextItem ? NextItem() : next++;
        if (i < 0 || i >= FItemCount)
            break;
        ++converted;
        if (!OnItem) {
            ExecuteItem(i);
            continue;
        }
        // What the item adds to the run is its outcome, for the process that hands out the items.
        OnItem(i, nullptr);
        const qsizetype failedBefore = FFailedItems.size();
        const qsizetype recordsBefore = FRunContext ? qsizetype(FRunContext->Items.size()) : 0;
        const int substitutedBefore = FRunContext ? FRunContext->SubstitutedValues : 0;
        const int totalBefore = FTotalRecords;
        TItemOutcome outcome;
        outcome.Index = i;
        outcome.State = ExecuteItem(i);
        outcome.Name = FFailedItems.size() > failedBefore ? FFailedItems.last()
                                                          : FSucceededItems.isEmpty() ? QString() : FSucceededItems.last();
        outcome.Records = FTotalRecords - totalBefore;
        if (FRunContext && qsizetype(FRunContext->Items.size()) > recordsBefore) {
            outcome.HasRecord = true;
            outcome.Record = FRunContext->Items.back();
        }
        if (FRunContext)
            outcome.Substituted = FRunContext->SubstitutedValues - substitutedBefore;
        OnItem(i, &outcome);
    }
    FinishRun();
    const bool stopped = std::exchange(FStopped, false);
    if (FRunContext)
        FRunContext->Stopped = FRunContext->Stopped || stopped;
    Output(QStringLiteral("Total Convert Records: %1").arg(FTotalRecords));
    Output(QStringLiteral("End Convert"));
    // A stopped run must never read as a finished one, wherever its summary is read.
    if (stopped && FItemCount > 1)
        Output(QStringLiteral("Stopped: %1 of %2 %3 succeeded before the run was stopped")
                   .arg(FSucceededItems.size())
                   .arg(FItemCount)
                   .arg(kindWord));
    else if (stopped)
        Output(QStringLiteral("Stopped: the run was stopped before its end"));
    if (FItemCount > 1)
        OutputSummary(converted, kindWord);
    if (BatchOutputer)
        BatchOutputer->SetTotalRecords(FTotalRecords);
}

QString TConvertSessionExecutor::ExecuteItem(int i)
{
    try {
        Session->ConfigOne(i);
    } catch (const std::exception& error) {
        // The destination options may still name the previous item's target.
        ReportItemException(error, QStringLiteral("Item %1 could not be prepared:").arg(i + 1), false);
        // The item that failed, not the one before it whose description the options may still hold.
        const QString item = Session->ItemMapOptions->SourceItemAt(i);
        QString name;
        try {
            name = Session->ItemDescription();
        } catch (const std::exception&) {
        }
        if (!item.isEmpty() && !name.endsWith(u'.' + item) && !name.endsWith(QStringLiteral(": ") + item))
            name = item;
        FFailedItems << (name.isEmpty() ? QStringLiteral("Item on index: %1").arg(i) : name);
        if (FRunContext) {
            // What the options say of the item when they got as far as naming it.
            TItemRecord record;
            try {
                if (TItemRecord* named = BeginRecord()) {
                    record = *named;
                    FRunContext->Items.pop_back();
                }
            } catch (const std::exception&) {
            }
            if (record.Source.isEmpty() || !name.contains(record.Source)) {
                record = TItemRecord();
                record.Source = name;
            }
            record.Target.clear(); // may still be the previous item's
            record.State = Failed;
            record.Error = MessageOf(error);
            record.DurationMs = 0;
            FRunContext->Items.push_back(record);
        }
        return Failed;
    }
    const QString name = Session->ItemDescription();
    const QString state = RunItem(i);
    (state == Success ? FSucceededItems : FFailedItems) << name;
    if (state == StoppedState)
        FStopped = true;
    return state;
}

int TConvertSessionExecutor::TakeOutcomes(const std::vector<TItemOutcome>& outcomes)
{
    for (const TItemOutcome& outcome : outcomes) {
        (outcome.State == Success ? FSucceededItems : FFailedItems) << outcome.Name;
        FTotalRecords += outcome.Records;
        if (outcome.State == StoppedState)
            FStopped = true;
        if (!FRunContext)
            continue;
        if (outcome.HasRecord)
            FRunContext->Items.push_back(outcome.Record);
        FRunContext->SubstitutedValues += outcome.Substituted;
    }
    return int(outcomes.size());
}

QString TConvertSessionExecutor::RunItem(int index)
{
    TItemRecord* record = BeginRecord();
    {
        // An item that fails before its rows start must not report the counts of the one before.
        TConvertStatus& status = FConverter->Status();
        status.TotalRows = status.RowsRead = status.Processed = status.ErrorCount = status.NotConverted = 0;
        status.Substituted = 0;
        status.Verified.clear();
    }
    int processed = 0;
    int errors = 0;
    bool stopped = false;
    // The item's statements after its rows run before the check of the written table, when the
    // item gets that far; otherwise here.
    bool afterRan = false;
    Session->ConvertItem().AfterRowsWritten = [&] {
        afterRan = true;
        Session->AfterConvertOne(index);
    };
    if (Session->WritesRows()) {
        try {
            FConverter->Execute();
        } catch (const std::exception& error) {
            Session->ConvertItem().AfterRowsWritten = {}; // it refers to this call's locals
            const QString reason = FConverter->CurrentStep.isEmpty() ? MessageOf(error) : FConverter->CurrentStep;
            Log().Debug(QStringLiteral("MaybeExceptReason: ") + reason
                + QStringLiteral(" , DataIndex: %1. ").arg(FConverter->LoopCount));
            // Rows committed before the failure are in the target: a caller that re-runs must know.
            const int committed = FConverter->Status().Processed;
            FTotalRecords += committed;
            ReportItemException(error, QStringLiteral("Copying the rows failed:"), true, committed);
            EndRecord(record, Failed, MessageOf(error));
            return Failed;
        }
        processed = FConverter->Status().Processed;
        errors = FConverter->Status().ErrorCount;
        stopped = FConverter->IsStopped();
    }
    Session->ConvertItem().AfterRowsWritten = {};
    try {
        if (!afterRan)
            Session->AfterConvertOne(index);
    } catch (const std::exception& error) {
        Log().Debug(QStringLiteral("ConvertSession.AfterConvertOne(%1): ").arg(index) + MessageOf(error));
    }
    FTotalRecords += processed;
    // A stop dropped the copy a shared Replace target wrote: the rows of the items before are gone too.
    if (!FConverter->Status().Kept.isEmpty() && Session->ConvertItem().SharesTarget())
        FTotalRecords = 0;
    const QString state = stopped ? StoppedState : errors > 0 ? Partly : Success;
    ReportItemResult(state, processed);
    EndRecord(record, state);
    return state;
}

void TConvertSessionExecutor::FinishRun()
{
    // A target shared by all items is committed and closed once, whatever happened to the last
    // item; after a stop, a Replace of it keeps the old table.
    try {
        std::optional<qint64> kept;
        Session->ConvertItem().FinishRun(FStopped, &kept);
        if (kept) {
            FTotalRecords = 0; // every item's rows went into the copy that was dropped
            Output((*kept < 0 ? QStringLiteral("Stopped: the old table was kept")
                              : QStringLiteral("Stopped: the old table was kept (%1 rows)").arg(*kept))
                + QStringLiteral(". ") + Session->ConvertItem().SharedDestDescription());
        }
    } catch (const std::exception& error) {
        Output(QStringLiteral("Convert Failed"));
        ReportError(QStringLiteral("Finishing the destination failed:"), MessageOf(error));
    }
}

void TConvertSessionExecutor::OutputSummary(int converted, const QString& kindWord)
{
    const int failed = int(FFailedItems.size());
    Output(QStringLiteral("Total %1 ").arg(FItemCount) + kindWord);
    Output(QStringLiteral("Converted %1 ").arg(converted) + kindWord);
    Output(QStringLiteral("Succeeded %1 ").arg(converted - failed) + kindWord);
    Output(QStringLiteral("Failed (partly) %1 ").arg(failed) + kindWord);
    if (failed == 0)
        return;
    Output(QStringLiteral("Failed (partly) ") + kindWord + u':');
    for (const QString& name : FFailedItems)
        Output(name);
}

void TConvertSessionExecutor::ReportItemException(const std::exception& error, const QString& what, bool configured, int committed)
{
    const QString message = MessageOf(error);
    Output(QStringLiteral("Convert Failed"));
    ReportError(what, message);
    if (message.trimmed() == QLatin1String("I/O error 32"))
        Output(QStringLiteral("Please close data file if it is opened in other application."));
    if (committed > 0)
        Output(QStringLiteral("%1 rows were converted before the failure and stay in the target.").arg(committed));
    ReportItemResult(Failed, committed, configured);
}

void TConvertSessionExecutor::ReportError(const QString& what, const QString& message)
{
    if (Outputer)
        Outputer->WriteError(what, message);
    // The outputer has it already: the window's error report counts it, a command-line run's log
    // (which also receives the program's own log) must not say it twice.
    Log().Log(FConverter->WindowMode() ? TLogLevel::Error : TLogLevel::Debug, what.isEmpty() ? message : what + u' ' + message);
}

void TConvertSessionExecutor::ReportItemResult(const QString& state, int records, bool configured)
{
    if (!BatchOutputer)
        return;
    BatchOutputer->BeginItem(Session->SourceItemName());
    BatchOutputer->SetResult(state);
    if (state != Failed || records > 0)
        BatchOutputer->SetRecords(records);
    BatchOutputer->SetDestName(configured ? Session->DestItemName() : QString());
}

QString TConvertSessionExecutor::RecentSessionFile() const
{
    return TAppFolders::ProductFolder() + QStringLiteral("/recent.") + (Session ? Session->DefaultExt : QString());
}

void TConvertSessionExecutor::DumpRecentSession()
{
    if (!Session)
        return;
    const QString path = RecentSessionFile();
    TAppFolders::Ensure(TAppFolders::ProductFolder());
    // The copy holds both logons with their passwords: owner-only, also when an older copy was not,
    // and never quoted in the log (the exception dialog shows the log).
    QFile trial(path);
    if (!trial.open(QIODevice::WriteOnly | QIODevice::Truncate, TOwnerOnlyFile::Permissions())
        || !TOwnerOnlyFile::Restrict(path)) {
        Log().Debug(QStringLiteral("Cannot create template session file \"") + path + QStringLiteral("\": ") + trial.errorString());
        return;
    }
    trial.close();
    try {
        Session->SaveOptions(path);
    } catch (const std::exception& error) {
        Log().Debug(QStringLiteral("Cannot dump session file: ") + MessageOf(error));
    }
}
