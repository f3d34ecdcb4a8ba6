#pragma once

#include "convert/BadFileCreator.h"
#include "convert/ReaderFactory.h"
#include "convert/WriterFactory.h"

#include <functional>
#include <memory>
#include <optional>

class TConvertMiscOptions;
class TConvertRowsSelectOptions;
class TDataReader;
class TDataWriter;
class TDestOptions;
class TPartRowDataReader;
class TSourceOptions;

// The conversion item of a session: the reader and writer of the current item, made from the
// current source and destination options and owned here, and the writer's work across the items
// of a run. A reader is reused while the source options object is the same, a writer while the
// destination options object is.
//
// Tables-to-one-table sessions share one writer. It is prepared and started by the first item
// that reaches it (whatever happened to the items before), committed at the end of every item
// that ran, and finished exactly once: by the last item, or by the session after the run when
// the last item never reached it. A failure inside an item's rows rolls back that item's
// uncommitted rows; the next item goes on writing without emptying the target again.
class TConvertItem {
public:
    TConvertItem();
    ~TConvertItem();
    TConvertItem(const TConvertItem&) = delete;
    TConvertItem& operator=(const TConvertItem&) = delete;

    // Points the item at the current options (not owned).
    void SetOptions(TSourceOptions* source, TDestOptions* dest, TConvertRowsSelectOptions* rows,
        TConvertMiscOptions* misc);

    // Readers are made by maker from now on (an empty one: the source side's database reader).
    void SetReaderMaker(TReaderFactory::TMaker maker) { FReaders.SetMaker(std::move(maker)); }

    void Prepare();
    void ConfigDataReaderWithConvertRowsSelectOptions();
    void DoAfterDataReaderOpen();
    int ErrorsToAllow() const;
    // The session's or the command line's wish that unmappable characters become "?".
    bool ReplaceUnmappable() const;
    // The session's or the command line's wish that too fine fractions of a second are rounded.
    bool RoundTime() const;
    bool NullAsZero() const;
    // Whether number texts in parentheses are negatives (the number format "accounting").
    bool NegativeInParentheses() const;
    // Whether DOUBLE and FLOAT columns go into number fields of new tables (the running session's
    // DoubleField), whose values are then rounded to the field's decimals.
    bool RoundsNumbers() const;
    // The session's wish that the destination's files may grow past 2 GB.
    bool LargeFiles() const;
    // The session's wish that a damaged destination table is mended before rows go in.
    bool Repair() const;
    // What writes do with index tags of other programs this program cannot evaluate ("stop",
    // "drop" or "keep").
    QString ForeignTags() const;
    // The session's wish that verification compares every value written.
    bool VerifyValues() const;
    // The session's wish that the written tables are checked after their item.
    bool VerifyAfterWrite() const;
    bool WritesRows() const;

    TDataReader* DataReader() const { return FDataReader; }
    TDataWriter* DataWriter() const { return FDataWriter; }
    TBadFileCreator& BadFileCreator() { return FBadFileCreator; }
    TSourceOptions* SourceOptions() const { return FSource; }
    TDestOptions* DestOptions() const { return FDest; }

    // A run begins: no shared writer is started, the bad-record files of the last run are forgotten.
    void StartRun();
    // The writer's work for this item: started (BeforeWork) unless a shared writer is working.
    void StartWriter();
    // The item's rows are in: the writer finishes (AfterWork), or a shared writer commits them
    // and stays open for the next item. A failure raises.
    void EndWriter();
    // After a failure inside the item: its uncommitted rows are rolled back, the writer's work ends.
    // True when the item's committed rows went too (a Replace keeps the old table).
    bool AbortWriter();
    // A stop ends the item's rows: a Replace writing beside the old table drops its copy (the
    // old table stays as it was) and the rows the old table holds come back; any other writer is
    // left working for EndWriter (or FinishRun) to finish as usual.
    std::optional<qint64> AbandonWriter();
    // The run is over: a shared writer still working finishes, or, after a stop, is abandoned as
    // AbandonWriter does (kept: the rows the old table holds). Raises when its commit fails.
    void FinishRun(bool stopped = false, std::optional<qint64>* kept = nullptr);
    // The destination of the shared writer, for the summary of a stopped run.
    QString SharedDestDescription() const;
    bool SharedWriterWorking() const { return FSharedWorking; }
    // Whether the items of the session write into one shared target.
    bool SharesTarget() const { return InSet(); }
    // What the check of the written table found at the item's end ("Verified: ..."); empty when
    // nothing was checked (verification off, or a shared target that stays open).
    const QString& Verified() const { return FVerified; }
    // What comes after the item's rows (the index tags of a created table, built after them): run
    // by EndWriter before the check, so the check counts every tag. Set by the one running the
    // item; cleared once run.
    std::function<void()> AfterRowsWritten;

private:
    bool InSet() const;
    // Rolls back and ends whichever writer is working; true when its committed rows were dropped.
    bool AbortWorking();

    TSourceOptions* FSource = nullptr;
    TDestOptions* FDest = nullptr;
    TConvertRowsSelectOptions* FRows = nullptr;
    TConvertMiscOptions* FMisc = nullptr;
    TReaderFactory FReaders;
    TWriterFactory FWriters;
    TDataReader* FDataReader = nullptr;
    TDataWriter* FDataWriter = nullptr;
    std::unique_ptr<TPartRowDataReader> FRowWindow;
    TBadFileCreator FBadFileCreator;

    bool FReachedWriter = false; // the current item came as far as starting the writer
    bool FDroppedRows = false; // a failed finish dropped the item's committed rows (Replace)
    bool FItemWorking = false; // this item's writer is started and not finished
    TDataWriter* FSharedWriter = nullptr; // the writer of a shared target, once prepared
    bool FSharedWorking = false;
    bool FSharedTargetPrepared = false; // the shared target was emptied (Replace) in this run
    QString FVerified;
};
