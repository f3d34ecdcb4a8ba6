#pragma once

// The Convert page of the one-item wizards: it runs the session through the executor and shows
// the progress, the output lines and the log file's lines as the run goes.

#include "convert/ProgressMonitor.h"
#include "wizard/DataConvertController.h"

#include <memory>

class TConvertSession;
class TConvertSessionExecutor;
class TExecuteUIPackage;
class TProgressConvertOutputer;
class TSessionExecutor;

// The four progress controls of the Convert page.
class TOutputProgressView : public TProgressView {
public:
    explicit TOutputProgressView(TExecuteUIPackage& package)
        : FPackage(package)
    {
    }
    int BarMaximum() const override;
    void SetBarMaximum(int maximum) override;
    void SetBarPosition(int position) override;
    QString ProgressText() const override;
    void SetProgressText(const QString& text) override;
    void SetPercentText(const QString& text) override;
    void SetMessageText(const QString& text) override;

private:
    TExecuteUIPackage& FPackage;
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
    TConvertSessionExecutor* Executor() const;

private:
    TConvertSession& Session() const;
    TExecuteUIPackage& Controls() const;
    bool ConnectionsUsable();

    std::unique_ptr<TOutputProgressView> FProgressView;
    std::unique_ptr<TGUIProgressMonitor> FMonitor;
    std::unique_ptr<TProgressConvertOutputer> FOutputer;
    std::unique_ptr<TSessionExecutor> FExecutor;
    bool FRunning = false;
};
