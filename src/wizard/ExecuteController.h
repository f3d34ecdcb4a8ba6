#pragma once

// The Convert page of the one-item wizards: it runs the session through the executor and shows
// the progress, the output lines and the log file's lines as the run goes.

#include "convert/ProgressMonitor.h"
#include "wizard/DataConvertController.h"

#include <memory>

class QLabel;
class QProgressBar;
class TBatchOutputer;
class TConvertSession;
class TConvertSessionExecutor;
class TExecuteUIPackage;
class TProgressConvertOutputer;
class TSessionExecutor;

// The four controls of one progress bar of the Convert page.
class TOutputProgressView : public TProgressView {
public:
    TOutputProgressView(QProgressBar* bar, QLabel* notify, QLabel* percent, QLabel* message)
        : FBar(bar)
        , FNotify(notify)
        , FPercent(percent)
        , FMessage(message)
    {
    }
    int BarMaximum() const override;
    void SetBarMaximum(int maximum) override;
    void SetBarPosition(int position) override;
    QString ProgressText() const override;
    void SetProgressText(const QString& text) override;
    void SetPercentText(const QString& text) override;
    void SetMessageText(const QString& text) override;
    // A stopped run's bar never reads as complete; the percent says Stopped and the message what was done.
    void ShowStopped(const QString& done);

private:
    QProgressBar* FBar;
    QLabel* FNotify;
    QLabel* FPercent;
    QLabel* FMessage;
};

class T1ItemExecuteController : public TDataConvertController {
public:
    T1ItemExecuteController();
    ~T1ItemExecuteController() override;

    TConvertSession* RunSession = nullptr; // the session it runs (not an option model); not owned

    void CreateView() override;

    // Checks both connections, then runs the session; false when nothing ran.
    bool Run();
    void Stop();
    bool Running() const { return FRunning; }
    // Whether the last run was stopped before its end.
    bool WasStopped() const { return FStopRequested; }
    TConvertSessionExecutor* Executor() const;

protected:
    // What a kind adds to the executor before each run.
    virtual void PrepareExecutor(TConvertSessionExecutor& executor) { Q_UNUSED(executor); }
    // The page after a stopped run: what was done, never a full bar.
    virtual void ShowStopped(const TConvertSessionExecutor& executor);
    TConvertSession& Session() const;
    TExecuteUIPackage& Controls() const;

private:
    bool ConnectionsUsable();

    std::unique_ptr<TOutputProgressView> FProgressView;
    std::unique_ptr<TGUIProgressMonitor> FMonitor;
    std::unique_ptr<TProgressConvertOutputer> FOutputer;
    std::unique_ptr<TSessionExecutor> FExecutor;
    bool FRunning = false;
    bool FStopRequested = false;
};

// The Convert page of a source set: also one result per table, in the page's result grid or in
// the progress bar over the tables.
class TNItemExecuteController : public T1ItemExecuteController {
public:
    TNItemExecuteController();
    ~TNItemExecuteController() override;

    void CreateView() override;
    TBatchOutputer* BatchOutputer() const { return FBatchOutputer.get(); }

protected:
    void PrepareExecutor(TConvertSessionExecutor& executor) override;
    void ShowStopped(const TConvertSessionExecutor& executor) override;

private:
    std::unique_ptr<TOutputProgressView> FBatchView;
    std::unique_ptr<TGUIProgressMonitor> FBatchMonitor;
    std::unique_ptr<TBatchOutputer> FBatchOutputer;
};
