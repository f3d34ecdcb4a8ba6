#pragma once

#include <QString>

#include <functional>

// Notes whether anything was logged at level error since the last clear, while the window mode
// runs, so the program can offer an error report after a run.
class TExceptionStat {
public:
    static constexpr int MaxSize = 1024;
    using TReportHandler = std::function<void(const QString& message)>;

    static void Start();
    static void Stop();
    static bool HasErrors();
    static void Clear();
    // Shows the error report (through the handler the window installs) when HasErrors, then clears.
    static void ShowIfErrors(const QString& message);
    static void SetReportHandler(TReportHandler handler);
};
