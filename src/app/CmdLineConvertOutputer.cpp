// Session output of a command-line run: log file or standard error, and a live progress line.
#include "app/CmdLineConvertOutputer.h"

#include "app/TerminalLine.h"
#include "convert/ConvertStatus.h"
#include "convert/ProgressMonitor.h"
#include "log/Log.h"
#include "platform/Exception.h"

namespace {
// The live line is redrawn at most this often (milliseconds): enough to look alive, cheap.
constexpr double kRedrawInterval = 100;
} // namespace

QString TCmdLineConvertOutputer::ProgressText(int done, int total, double elapsedMs, const QString& item)
{
    QString text = QString::number(done);
    if (total >= 0)
        text += u'/' + QString::number(total);
    text += QStringLiteral(" rows");
    if (elapsedMs > 0)
        text += QStringLiteral("  %1 rows/s").arg(qint64(done * 1000.0 / elapsedMs));
    return text + QStringLiteral("  ") + item;
}

QString TCmdLineConvertOutputer::ItemName() const
{
    return Status->SourceDescription.isEmpty() ? QStringLiteral("item") : Status->SourceDescription;
}

void TCmdLineConvertOutputer::WriteLine(const QString& text)
{
    if (FileName.isEmpty())
        return TTerminalLine::WriteLine(text);
    // Whoever watches the run (or reads the cron mail) learns that it was stopped, not only the log.
    if (text.startsWith(QLatin1String("Stopped")))
        TTerminalLine::WriteLine(text);
    try {
        TLogConvertOutputer::WriteLine(text);
    } catch (const TException& error) {
        // The log file cannot be written: the line still reaches the caller.
        TTerminalLine::WriteLine(text + QStringLiteral("    (") + error.Message() + u')');
    }
}

void TCmdLineConvertOutputer::WriteError(const QString& what, const QString& message)
{
    TLog::GetLogger(QStringLiteral("cmdline")).Error(what.isEmpty() ? message : what + u' ' + message);
}

void TCmdLineConvertOutputer::ShowMessage()
{
    // Notices are logged at the info level, which reaches the log file but not standard error;
    // without a log file standard error is the run's only record.
    if (FileName.isEmpty())
        TTerminalLine::WriteLine(Status->Message);
}

void TCmdLineConvertOutputer::ItemStarted()
{
    FLastShown = TConvertStatus::Now();
    FLive = TTerminalLine::IsTerminal();
    TTerminalLine::Show(ProgressText(0, Status->TotalRows, 0, ItemName()));
}

void TCmdLineConvertOutputer::ItemProgress()
{
    // Called for every row: without a live line (cron, a pipe) not even the clock is read.
    if (!FLive)
        return;
    const double now = TConvertStatus::Now();
    if (now - FLastShown < kRedrawInterval)
        return;
    FLastShown = now;
    TTerminalLine::Show(ProgressText(Status->Processed, Status->TotalRows, Status->Elapsed(), ItemName()));
}

void TCmdLineConvertOutputer::ItemEnded()
{
    TLogConvertOutputer::ItemEnded();
    if (FileName.isEmpty() || !TTerminalLine::IsTerminal())
        return; // the summary went to standard error already, or there is no live line to replace
    QString line = ItemName() + QStringLiteral(": ") + QString::number(Status->Processed)
        + QStringLiteral(" records    Elapsed: ") + FormatElapsed(Status->Elapsed());
    if (Status->ErrorCount > 0)
        line += QStringLiteral(".  %1 rows can not convert.").arg(Status->ErrorCount);
    if (!Status->Verified.isEmpty())
        line += QStringLiteral(", verified");
    TTerminalLine::WriteLine(line);
    if (Status->Substituted > 0)
        TTerminalLine::WriteLine(Status->SubstitutionText());
    if (Status->Rounded > 0)
        TTerminalLine::WriteLine(Status->RoundingText());
}
