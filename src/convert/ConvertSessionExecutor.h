#pragma once

#include "convert/RunContext.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

class TBatchOutputer;
class TConvertOutputer;
class TConvertSession;
class TDBDictionary;
class TGridDataConverter;
class TOutputer;

// Runs a whole session.
class TSessionExecutor {
public:
    virtual ~TSessionExecutor() = default;

    virtual void SetSession(TConvertSession* session) { Session = session; }
    virtual bool Execute() = 0;
    virtual void Stop() = 0;
    void SetOutputer(TOutputer* outputer) { Outputer = outputer; }
    // What the run counts for its caller; without one nobody asks.
    virtual void SetRunContext(TRunContext*) { }

protected:
    TConvertSession* Session = nullptr; // not owned
    TOutputer* Outputer = nullptr; // not owned
};

// Runs the items of a conversion session one after the other through one row converter,
// classifies every item ("Success", "Partly", "Failed", "Stopped"), keeps the totals and writes
// the summary through its outputer. A failing item never ends the run.
class TConvertSessionExecutor : public TSessionExecutor {
public:
    static inline const QString Success = QStringLiteral("Success");
    static inline const QString Partly = QStringLiteral("Partly");
    static inline const QString Failed = QStringLiteral("Failed");
    static inline const QString StoppedState = QStringLiteral("Stopped");

    TConvertSessionExecutor();
    ~TConvertSessionExecutor() override;

    // Whether the program runs with windows; the session object factory points it at the
    // application's answer. Unset, runs are command-line runs (no last-session copy, the stop
    // signals stop the run).
    std::function<bool()> WindowModeProbe;

    // A run split between processes. In the parent: runs all items elsewhere and returns what
    // became of each item that began, in item order; sets stopped when the run was stopped.
    std::function<std::vector<TItemOutcome>(int itemCount, bool& stopped)> RunItemsElsewhere;
    // In a process that runs a share: the index of the next item to run, -1 when none is left.
    std::function<int()> NextItem;
    // In a process that runs a share: told before an item begins (outcome null) and when it ended.
    std::function<void(int index, const TItemOutcome* outcome)> OnItem;

    void SetSession(TConvertSession* session) override;
    void SetRunContext(TRunContext* context) override;
    void SetBatchOutputer(TBatchOutputer* outputer) { BatchOutputer = outputer; }
    // Whether the run as a whole could be carried out, not whether every item succeeded.
    bool Execute() override;
    void Stop() override;

    // What the session says of an item (its name, source, target, load type), for an item whose
    // process could not report it; the state is left empty.
    TItemOutcome DescribeItem(int index);

    TGridDataConverter& Converter() const { return *FConverter; }
    bool Stopped() const { return FStopped; }
    int ItemCount() const { return FItemCount; }
    int TotalRecords() const { return FTotalRecords; }
    const QStringList& FailedItems() const { return FFailedItems; }
    const QStringList& SucceededItems() const { return FSucceededItems; }
    // The file the last session of this kind is copied to before a window-mode run.
    QString RecentSessionFile() const;

protected:
    virtual void ExecuteItems();

private:
    // The source side's dictionary when the run may read its metadata for all items at once.
    static TDBDictionary* SourceDictionaryOfRun();
    // Returns the item's state.
    QString ExecuteItem(int index);
    // The run of the items that other processes ran: their counts, names and records.
    int TakeOutcomes(const std::vector<TItemOutcome>& outcomes);
    bool IsWindowMode() const;
    void Output(const QString& text);
    // configured: the item got as far as its options; otherwise no target name is reported.
    // what: the step that failed, as the log's line before the message says it.
    // committed: rows the failed item stored all the same.
    void ReportItemException(const std::exception& error, const QString& what, bool configured = true, int committed = 0);
    // An error of the run (what: the step that failed, may be empty) through the outputer, and logged.
    void ReportError(const QString& what, const QString& message);
    void ReportItemResult(const QString& state, int records, bool configured = true);
    void DumpRecentSession();
    // Returns the item's state.
    QString RunItem(int index);
    void FinishRun();
    void OutputSummary(int converted, const QString& kindWord);
    // The record of the configured item, added to the run context (none without one).
    TItemRecord* BeginRecord();
    TItemRecord RecordOfItem() const;
    void EndRecord(TItemRecord* record, const QString& state, const QString& error = QString());

    std::unique_ptr<TGridDataConverter> FConverter;
    TConvertOutputer* ConvertOutputer = nullptr;
    TBatchOutputer* BatchOutputer = nullptr; // not owned
    TRunContext* FRunContext = nullptr; // not owned
    bool FStopped = false;
    int FItemCount = 0;
    int FTotalRecords = 0;
    QStringList FFailedItems;
    QStringList FSucceededItems;
};
