#pragma once

#include <QString>

#include <functional>
#include <memory>

class TConvertStatus;
class TFileLogAppender;
class TProgressMonitor;

// Where a session run says what it does: lines, and, for conversion outputers, the events of
// the converter's status.
class TOutputer {
public:
    TOutputer();
    virtual ~TOutputer();

    QString FileName; // may be empty: no file

    virtual void Attach() = 0;
    virtual void Clear() { }
    // "[" + timestamp + "] " + text + CR LF appended to FileName, as the file log writes it but
    // without a level word.
    virtual void WriteLine(const QString& text);
    // An error of the run: the step that failed (may be empty) and why, each as a line.
    virtual void WriteError(const QString& what, const QString& message);

private:
    std::unique_ptr<TFileLogAppender> FFileAppender;
};

class TConvertOutputer : public TOutputer {
public:
    TConvertStatus* Status = nullptr; // the converter's; not owned

    // Connects the status events to ShowError, ShowMessage, ItemStarted, ItemEnded, ItemProgress.
    void Attach() override;

    virtual void ShowError() = 0;
    virtual void ShowMessage() = 0;
    virtual void ItemStarted() = 0;
    virtual void ItemEnded() = 0;
    virtual void ItemProgress() = 0;
};

// The log file of a command-line run.
class TLogConvertOutputer : public TConvertOutputer {
public:
    void ShowError() override;
    void ShowMessage() override;
    void ItemStarted() override { }
    // The two descriptions (when both are known), then the records, the elapsed time and the errors.
    void ItemEnded() override;
    void ItemProgress() override { }
};

// The execute page of the wizard: its output list (given as two functions), its progress
// monitor, and the log file.
class TProgressConvertOutputer : public TConvertOutputer {
public:
    explicit TProgressConvertOutputer(TProgressMonitor& monitor)
        : Monitor(monitor)
    {
    }

    TProgressMonitor& Monitor;
    std::function<void(const QString&)> AppendToList;
    std::function<void()> ClearList;

    void Clear() override;
    void WriteLine(const QString& text) override;
    void ShowError() override;
    void ShowMessage() override { }
    void ItemStarted() override;
    void ItemEnded() override;
    void ItemProgress() override;

    // 1 under 100 rows, a hundredth (rounded up) up to 10000 rows, 100 above.
    static int StepFor(int totalRows);
};
