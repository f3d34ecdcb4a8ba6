#pragma once

#include "convert/ConvertOutputer.h"

#include <QString>

// The outputer of a command-line session run: the log file when "logfile" names one, standard
// error otherwise, and on a terminal a live progress line per item (rows done/total, rate, item)
// that the item's summary line replaces when it ends.
class TCmdLineConvertOutputer : public TLogConvertOutputer {
public:
    void WriteLine(const QString& text) override;
    // The run's loggers carry errors and notices to the log and standard error, once.
    void ShowError() override { }
    // One error line in the log and on standard error.
    void WriteError(const QString& what, const QString& message) override;
    void ShowMessage() override;
    void ItemStarted() override;
    void ItemProgress() override;
    void ItemEnded() override;

    // "1200/5000 rows  3400 rows/s  customers".
    static QString ProgressText(int done, int total, double elapsedMs, const QString& item);

private:
    QString ItemName() const;
    double FLastShown = 0;
    bool FLive = false; // standard error is a terminal that shows the live line
};
