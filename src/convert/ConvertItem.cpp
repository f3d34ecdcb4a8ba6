// Assembling the reader and writer of the current item, and the writer's work across items.
#include "convert/ConvertItem.h"

#include "convert/DataReader.h"
#include "convert/DataWriter.h"
#include "convert/FilterDataReader.h"
#include "core/ConvertGlobalStore.h"
#include "core/TableStruct.h"
#include "log/Log.h"
#include "options/ConvertRowsSelectOptions.h"
#include "options/DestOptions.h"
#include "options/FieldAutoPairing.h"
#include "options/SourceOptions.h"
#include "platform/Exception.h"

#include <QRegularExpression>

#include <utility>

namespace {

TLogger& Log()
{
    return TLog::GlobalLogger();
}

} // namespace

TConvertItem::TConvertItem() = default;
TConvertItem::~TConvertItem() = default;

void TConvertItem::SetOptions(TSourceOptions* source, TDestOptions* dest, TConvertRowsSelectOptions* rows,
    TConvertMiscOptions* misc)
{
    FSource = source;
    FDest = dest;
    FRows = rows;
    FMisc = misc;
}

// A destination that is in a set shares one writer and one target with the other items of the run;
// with no destination options the item is never in a set.
bool TConvertItem::InSet() const
{
    return FDest && FDest->InSet;
}

bool TConvertItem::ReplaceUnmappable() const
{
    // The command line's setting wins, and the session's is asked only when it is off; with no
    // misc options only the command line's counts.
    return TConvertGlobalStore::ReplaceUnmappable || (FMisc && FMisc->ReplaceUnmappable);
}

bool TConvertItem::RoundTime() const
{
    return TConvertGlobalStore::RoundTime || (FMisc && FMisc->RoundTime);
}

bool TConvertItem::NullAsZero() const
{
    return TConvertGlobalStore::NullAsZero || (FMisc && FMisc->NullAsZero);
}

bool TConvertItem::NegativeInParentheses() const
{
    // A non-empty global number format hides the session's; with neither, the empty text gives
    // false. The match ignores case, so "Accounting" also counts.
    const QString format = !TConvertGlobalStore::NumberFormat.isEmpty() ? TConvertGlobalStore::NumberFormat
        : FMisc                                                        ? FMisc->NumberFormat
                                                                       : QString();
    return format.compare(QLatin1String("accounting"), Qt::CaseInsensitive) == 0;
}

bool TConvertItem::RoundsNumbers() const
{
    // The form the type mapping takes (any other text leaves such columns text).
    static const QRegularExpression number(QStringLiteral("\\A[NFnf]\\s*\\(\\s*\\d{1,2}\\s*,\\s*\\d{1,2}\\s*\\)\\z"));
    // The text is trimmed first, so " N(18,4) " and "f ( 10 , 2 )" match; "N(100,2)" does not,
    // since each number has at most two digits.
    return number.match(TConvertGlobalStore::DoubleField.trimmed()).hasMatch();
}

bool TConvertItem::LargeFiles() const
{
    return FMisc && FMisc->LargeFiles;
}

bool TConvertItem::Repair() const
{
    return FMisc && FMisc->Repair;
}

QString TConvertItem::ForeignTags() const
{
    // Without misc options a foreign tag stops the write.
    return FMisc ? FMisc->ForeignTags : QStringLiteral("stop");
}

bool TConvertItem::VerifyAfterWrite() const
{
    return FMisc && FMisc->VerifyAfterWrite;
}

bool TConvertItem::VerifyValues() const
{
    // Value comparison is part of verification, so it counts only while verification is on.
    return FMisc && FMisc->VerifyAfterWrite && FMisc->VerifyValues;
}

int TConvertItem::ErrorsToAllow() const
{
    return FMisc ? FMisc->ErrorsToAllow : 0;
}

bool TConvertItem::WritesRows() const
{
    return FDest && FDest->WritesRows();
}

void TConvertItem::Prepare()
{
    if (!FSource || !FDest)
        throw TException(QStringLiteral("The item has no source or destination settings."));
    // The reader is cleared before the window it may point into is reset, and a throw below then
    // leaves no reader from the item before.
    FDataReader = nullptr;
    FRowWindow.reset();
    FReachedWriter = false;
    Log().Debug(QStringLiteral("SourceOptions.PrepareConvert"));
    const TReadRequest readRequest = FSource->PrepareConvert();
    Log().Debug(QStringLiteral("ReaderFactory.Reader"));
    FDataReader = FReaders.Reader(*FSource, readRequest);
    if (!FDataReader)
        throw TException(QStringLiteral("The source ") + FSource->ItemDescription() + QStringLiteral(" gives no reader"));
    // The fields are paired only where the writer is about to be prepared again; a working shared
    // writer keeps the fields it started with.
    if ((!InSet() || !FSharedWorking) && FDest->FieldCount() == 0) {
        // A session written by hand names the destination table but lists no fields: its columns
        // go into the fields of the same name, all of them, since the reader reads them all.
        FDest->Refresh();
        if (FSource->AllColumnsSelectedInOrder() && FDest->TableStruct() && !FDest->TableStruct()->FieldNames.isEmpty())
            PairFieldsByName(*FSource, *FDest, FSource->ItemDescription(), false);
    }
    if (!InSet() || !FSharedWorking) {
        // A shared writer that is working keeps its table; only one not started yet is (re)prepared.
        Log().Debug(QStringLiteral("DestOptions.PrepareConvert"));
        const TWriteRequest writeRequest = FDest->PrepareConvert();
        Log().Debug(QStringLiteral("WriterFactory.Writer"));
        FDataWriter = FWriters.Writer(*FDest, writeRequest);
        // Until a shared writer starts, each item of the set prepares it again and it replaces the
        // stored one; after it starts, later items take it from the else branch.
        if (InSet())
            FSharedWriter = FDataWriter;
    } else {
        FDataWriter = FSharedWriter;
    }
    if (!FDataWriter)
        throw TException(QStringLiteral("The destination ") + FDest->ItemDescription() + QStringLiteral(" gives no writer"));
    Log().Debug(QStringLiteral("ConfigDataReaderWithConvertRowsSelectOptions"));
    // The window has to wrap the reader before the writer is initialised, so that every later call
    // goes through the window.
    ConfigDataReaderWithConvertRowsSelectOptions();
    if (FDataWriter->NeedInitBySourceTableStruct()) {
        Log().Debug(QStringLiteral("FDataWriter.InitBySourceTableStruct"));
        FDataWriter->InitBySourceTableStruct(FSource->TableStruct());
    }
    if (FDataWriter->NeedReadSourceSample(FSource->TableStruct())) {
        Log().Debug(QStringLiteral("FDataWriter.ReadSourceSample"));
        FSource->EnsurePreviewRows();
        FDataWriter->ReadSourceSample(FSource->SelectedPreviewRows());
    }
    // Four long texts an item, for a debug log only.
    if (Log().Takes(TLogLevel::Debug)) {
        Log().Debug(FSource->Describe());
        Log().Debug(FDest->Describe());
        Log().Debug(FDataReader->Describe());
        Log().Debug(FDataWriter->LongDescription());
    }
}

void TConvertItem::ConfigDataReaderWithConvertRowsSelectOptions()
{
    // Example: SkipRows 10 and LoadRows 100 give a window of 100 rows starting at row 11; a
    // negative LoadRows becomes 0.
    if (!FRows || !FRows->IsPart())
        return;
    // The count of a streaming source is known once it is open: the skip count is checked then.
    FRowWindow = std::make_unique<TPartRowDataReader>(FDataReader, std::max(0, FRows->LoadRows), FRows->SkipRows + 1);
    // From here on the item reads through the window, which FRowWindow owns.
    FDataReader = FRowWindow.get();
}

void TConvertItem::DoAfterDataReaderOpen()
{
    if (FRowWindow) {
        // An estimate is no reason to refuse: the window then ends where the rows do.
        const int total = FRowWindow->Inner()->IsCountUnknown() ? -1 : FRowWindow->Inner()->RecordCount();
        // Example: with SkipRows 10, a total of 10 raises, since 10 < 11, while 11 leaves one row.
        // A total of 0 or an unknown one never raises here.
        if (total > 0 && total < FRows->SkipRows + 1)
            throw TException(QStringLiteral("Error: Skip rows (%1) >= Total rows (%2)").arg(FRows->SkipRows).arg(total));
    }
    FBadFileCreator.Prepare(*FDataReader, FDest->ItemName());
    const int readCount = FDataReader->ColumnCount();
    const int writeCount = int(FDataWriter->SelectedFields().size());
    // More writer fields than source columns is allowed; only source columns that no field would
    // take are refused.
    if (writeCount < readCount) {
        // No field at all: the target may be there but unreadable, and its reason is the one to give.
        const TTableStruct* target = FDest->TableStruct();
        if (writeCount == 0 && target && !target->ReadFault.isEmpty())
            throw TException(QStringLiteral("The fields of the destination table %1 cannot be read: %2")
                                 .arg(FDest->ItemName(), target->ReadFault));
        throw TException(QStringLiteral("The source gives %1 columns but only %2 destination fields take them (%3 of the "
                                        "source's %4 columns are selected); give every selected column a destination "
                                        "field.")
                             .arg(readCount)
                             .arg(writeCount)
                             .arg(FSource->SelectedColumnCount())
                             .arg(FSource->OriginColumnCount()));
    }
}

void TConvertItem::StartRun()
{
    // Every flag of the last run is cleared, so the first item that reaches the shared writer
    // prepares it afresh.
    FItemWorking = false;
    FSharedWriter = nullptr;
    FSharedWorking = false;
    FSharedTargetPrepared = false;
    FBadFileCreator.StartRun();
}

void TConvertItem::StartWriter()
{
    // AbortWriter rolls back only items that set this flag.
    FReachedWriter = true;
    FDroppedRows = false;
    if (!InSet()) {
        Log().Debug(QStringLiteral("TConvertItem.StartWriter DataWriter.BeforeWork"));
        FItemWorking = true;
        FDataWriter->BeforeWork();
        return;
    }
    // The shared work is already open; this item's rows go into it.
    if (FSharedWorking)
        return;
    FSharedWorking = true;
    // The target was emptied earlier in this run, for example before a failed item rolled back, so
    // ResumeWork carries on without BeforeWork emptying it again.
    if (FSharedTargetPrepared) {
        Log().Debug(QStringLiteral("TConvertItem.StartWriter DataWriter.ResumeWork"));
        FSharedWriter->ResumeWork();
        return;
    }
    Log().Debug(QStringLiteral("TConvertItem.StartWriter DataWriter.BeforeWork"));
    FSharedWriter->BeforeWork();
    FSharedTargetPrepared = true;
}

void TConvertItem::EndWriter()
{
    TDataWriter* writer = InSet() ? FSharedWriter : FDataWriter;
    // A shared writer commits and stays open after each item, and finishes only with the item
    // marked last.
    const bool finish = !InSet() || FDest->IsLastItem;
    FVerified.clear();
    try {
        if (!finish) {
            writer->CommitWork();
            return;
        }
        Log().Debug(QStringLiteral("TConvertItem.EndWriter DataWriter.AfterWork"));
        FItemWorking = false;
        FSharedWorking = false;
        writer->AfterWork();
    } catch (...) {
        FItemWorking = true;
        FSharedWorking = InSet();
        FDroppedRows = AbortWorking();
        throw;
    }
    // The rows are committed; the tags built after them go on the disk before the check.
    if (AfterRowsWritten) {
        // The callback is taken out before it runs, so it runs at most once even when it throws.
        // Its failure is only logged and does not fail the item.
        const std::function<void()> after = std::exchange(AfterRowsWritten, {});
        try {
            after();
        } catch (const std::exception& error) {
            Log().Debug(QStringLiteral("TConvertItem.EndWriter AfterRowsWritten: ") + QString::fromUtf8(error.what()));
        }
    }
    // A fault found now fails the item but has nothing left to roll back.
    if (FMisc && FMisc->VerifyAfterWrite)
        FVerified = writer->VerifyWritten();
}

bool TConvertItem::AbortWriter()
{
    // A failure before the item reached the writer leaves a shared writer's rows alone.
    if (!FReachedWriter)
        return false;
    FReachedWriter = false;
    // AbortWorking runs first even when a failed finish already dropped the rows, and either cause
    // makes the result true.
    const bool dropped = AbortWorking() || FDroppedRows;
    FDroppedRows = false;
    return dropped;
}

bool TConvertItem::AbortWorking()
{
    TDataWriter* writer = nullptr;
    if (InSet() && FSharedWorking)
        writer = FSharedWriter;
    else if (!InSet() && FItemWorking)
        writer = FDataWriter;
    // The flags are cleared before the rollback, so the work counts as ended even when AbortWork
    // fails.
    FItemWorking = false;
    FSharedWorking = false;
    if (!writer)
        return false;
    try {
        // A failed rollback is logged and swallowed, so the caller still gets an answer and the
        // item's own failure stays the one raised.
        writer->AbortWork();
    } catch (const std::exception& error) {
        Log().Error(QStringLiteral("Rolling back the rows of the failed item: ") + QString::fromUtf8(error.what()));
    }
    // A shared target goes on with the next item; an item's own work ends here.
    if (InSet())
        return false;
    try {
        return writer->DiscardWork();
    } catch (const std::exception& error) {
        Log().Error(QStringLiteral("Dropping the rows of the failed item: ") + QString::fromUtf8(error.what()));
        return false;
    }
}

std::optional<qint64> TConvertItem::AbandonWriter()
{
    TDataWriter* writer = nullptr;
    if (InSet() && FSharedWorking)
        writer = FSharedWriter;
    else if (!InSet() && FItemWorking)
        writer = FDataWriter;
    if (!writer)
        return std::nullopt;
    // No value means nothing was abandoned: the flags stay set, and EndWriter or FinishRun later
    // finishes the writer as usual.
    const std::optional<qint64> kept = writer->AbandonWork();
    if (kept) {
        FItemWorking = false;
        FSharedWorking = false;
    }
    return kept;
}

QString TConvertItem::SharedDestDescription() const
{
    return FSharedWriter ? FSharedWriter->Describe() : QString();
}

void TConvertItem::FinishRun(bool stopped, std::optional<qint64>* kept)
{
    // Only a shared writer can still be working here; an item's own writer finished in EndWriter.
    if (!FSharedWorking)
        return;
    if (stopped) {
        const std::optional<qint64> rows = AbandonWriter();
        if (kept)
            *kept = rows;
        // If the writer could not be abandoned, control falls through and the shared work is
        // finished normally.
        if (rows)
            return;
    }
    FSharedWorking = false;
    try {
        Log().Debug(QStringLiteral("TConvertItem.FinishRun DataWriter.AfterWork"));
        FSharedWriter->AfterWork();
    } catch (...) {
        // If the finish fails, the work is marked as open again so that AbortWorking rolls it back
        // before the failure is raised again.
        FSharedWorking = true;
        AbortWorking();
        throw;
    }
}
