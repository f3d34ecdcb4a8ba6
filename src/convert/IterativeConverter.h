#pragma once

#include "convert/ConvertStatus.h"

#include <QString>

#include <exception>
#include <functional>

// The loop of a row converter: counting, the error limit, the end of the counted rows and the
// stop request, with the steps of one row left to descendants.
//
// Between rows the loop lets the outside reach it: in window mode it processes the window's
// pending events at most every ~20 ms (one clock reading per row), so the Stop button works
// without costing a full event pass per row; in command-line mode it only looks at the stop
// request that SIGINT and SIGTERM raise.
class TIterativeConverter {
public:
    TIterativeConverter();
    virtual ~TIterativeConverter();
    TIterativeConverter(const TIterativeConverter&) = delete;
    TIterativeConverter& operator=(const TIterativeConverter&) = delete;

    static constexpr double kPumpIntervalMs = 20;

    int ErrorsToAllow = 0; // 0 or less: no limit
    int LoggedErrors = 0;
    int LoopCount = 0;
    QString CurrentStep;
    // The message of the failure that ended the last Execute; empty when it did not fail.
    QString FailureText;

    TConvertStatus& Status() { return FStatus; }

    // Converts the current item; raises when it failed to start, the loop failed, or its rows
    // could not be committed. Done runs in every case.
    void Execute();
    void Stop() { FStopped = true; }
    bool IsStopped() const { return FStopped; }

    void SetWindowMode(bool windowMode) { FWindowMode = windowMode; }
    bool WindowMode() const { return FWindowMode; }

    // The English text of any exception the steps raise.
    static QString MessageOf(const std::exception& error);
    // Called when a stop signal is seen between rows of a command-line run; Stop when unset.
    std::function<void()> OnStopSignal;

protected:
    virtual void Init() { }
    virtual void StartConvert();
    virtual void EndConvert();
    // failed: a step raised and the exception goes on to the caller.
    virtual void Done(bool failed) { Q_UNUSED(failed); }
    virtual bool HasNext() = 0;
    virtual void Next() = 0;
    virtual void ConvertOneRecord() = 0;
    virtual bool IsCountUnknown() { return FStatus.TotalRows == -1; }
    virtual void CalcTotalRows() = 0;
    virtual int RecNo() = 0;

    // A row error (already counted): ErrorText, OnError, and the first five of an item logged.
    void ReportError(const QString& text, const std::exception& error);
    // A failure outside the rows: ErrorText and OnError, always logged; not counted.
    void ReportRecordError(const QString& message);

private:
    void Loop();
    bool ShouldStop();
    void DoAfterConvertOneRecord();
    void LetOutsideIn();
    void RunDone(bool failed);

    TConvertStatus FStatus;
    bool FStopped = false;
    bool FWindowMode = false;
    double FLastPump = 0;
};
