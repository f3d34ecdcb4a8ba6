#pragma once

#include <QString>

// "%.2d:%.2d:%.2d": hours, minutes and seconds of the time rounded to whole seconds (ties to even).
QString FormatElapsed(double milliseconds);

// A progress bar with its texts, redrawn at most every Step units.
class TProgressMonitor {
public:
    virtual ~TProgressMonitor() = default;

    int Step() const { return FStep; }
    // 0 is taken as 1.
    void SetStep(int step) { FStep = step < 1 ? 1 : step; }

    virtual void SetTotal(int count) = 0;
    virtual void Progress(int count) = 0;
    virtual void Finish(int count) = 0;
    virtual void Reset() = 0;
    virtual void ShowMessage(const QString& text) = 0;
    virtual void ShowProgressText(const QString& text) = 0;

    double StartTick = 0;

private:
    int FStep = 1;
};

// Shows nothing.
class TMockProgressMonitor : public TProgressMonitor {
public:
    void SetTotal(int) override { }
    void Progress(int) override { }
    void Finish(int) override { }
    void Reset() override { }
    void ShowMessage(const QString&) override { }
    void ShowProgressText(const QString&) override { }
};

// The four controls a progress monitor draws on: a bar, the progress text, the percent and the
// message (blue). A window supplies them; the texts and the update rules are the monitor's.
class TProgressView {
public:
    virtual ~TProgressView() = default;
    virtual int BarMaximum() const = 0;
    virtual void SetBarMaximum(int maximum) = 0;
    virtual void SetBarPosition(int position) = 0;
    virtual QString ProgressText() const = 0;
    // The label's text and its hint.
    virtual void SetProgressText(const QString& text) = 0;
    virtual void SetPercentText(const QString& text) = 0;
    virtual void SetMessageText(const QString& text) = 0;
};

// The progress monitor of the conversion pages.
class TGUIProgressMonitor : public TProgressMonitor {
public:
    explicit TGUIProgressMonitor(TProgressView& view)
        : FView(view)
    {
    }

    QString UnitWord = QStringLiteral("records");
    int Total = 0; // -1: the row count is not available
    bool CountUnknown = false;

    void SetTotal(int count) override;
    void Progress(int count) override;
    void Finish(int count) override;
    void Reset() override;
    void ShowMessage(const QString& text) override { FView.SetMessageText(text); }
    void ShowProgressText(const QString& text) override { FView.SetProgressText(text); }
    void AppendProgressText(const QString& text);

private:
    void SetPosition(int count);
    void ShowPercent(int count);

    TProgressView& FView;
};
