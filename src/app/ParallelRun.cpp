// Starting the processes of a run split between processes, waiting for them and taking their results.
#include "app/ParallelRun.h"

#include "app/ParallelPart.h"
#include "convert/ConvertSessionExecutor.h"
#include "log/Log.h"
#include "platform/Exception.h"
#include "platform/ItemQueue.h"
#include "platform/StopSignals.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>

namespace {
TLogger& Logger()
{
    return TLog::GetLogger(QStringLiteral("cmdline"));
}

// Reads the bytes of path from begin up to end; a negative end reads to the end of the file, so an
// item whose process died before noting its end still yields every line it wrote. A file that
// cannot be opened or seeked gives empty bytes. An end before begin reads nothing: begin 120 and
// end 80 clamp to a read of 0 bytes.
QByteArray ReadRange(const QString& path, qint64 begin, qint64 end)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(begin))
        return {};
    return end < 0 ? file.readAll() : file.read(qMax<qint64>(0, end - begin));
}

// A share's lines of one item into the run's log, as they were written.
void AppendToLog(const QString& logFile, const QByteArray& bytes)
{
    // Empty bytes return before the file is opened, so a run without a log file, whose lines are
    // always empty here, never opens an empty path.
    if (bytes.isEmpty())
        return;
    QFile file(logFile);
    // Opened in append mode, so each item's lines follow those added before them. A short write or
    // a failed flush raises with the error text from Qt.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size() || !file.flush())
        throw TException(QStringLiteral("I/O error writing log file \"%1\": %2").arg(logFile, file.errorString()));
}

void AppendToStdErr(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // Flushed after each item, so its lines appear before the lines of the next item.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QString LastLine(const QString& path)
{
    // Trimming drops a final newline, so the last line is never an empty one. An empty or
    // unreadable file gives an empty string.
    const QList<QByteArray> lines = ReadRange(path, 0, -1).trimmed().split('\n');
    return lines.isEmpty() ? QString() : QString::fromUtf8(lines.last()).trimmed();
}
} // namespace

TParallelRun::TParallelRun(int ways, QStringList arguments, QString logFile)
    : FWays(ways)
    , FArguments(std::move(arguments))
    , FLogFile(std::move(logFile))
{
}

std::vector<TItemOutcome> TParallelRun::Run(int itemCount, const std::function<TItemOutcome(int)>& describe, bool& stopped)
{
    // The folder and the files of every share are removed when this object goes out of scope at
    // the end of Run, after every process has ended and its files have been read.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/ferroquill-parallel-XXXXXX"));
    if (!folder.isValid())
        throw TException(QStringLiteral("No folder for the processes of the run: %1. Free space in %2 or run with parallel=1.")
                             .arg(folder.errorString(), QDir::tempPath()));
    // The work list exists before any process starts, so every share finds it when it takes its
    // first item.
    TItemQueue::Create(TParallelPart::WorkList(folder.path()));
    // FWays 8 with 3 items gives 3 processes, and FWays 0 gives 1. With 0 items, qMax keeps the
    // upper bound at 1, so one process still starts.
    const int ways = qBound(1, FWays, qMax(1, itemCount));
    Logger().Info(QStringLiteral("%1 items in %2 processes at once").arg(itemCount).arg(ways));
    std::vector<std::unique_ptr<QProcess>> processes;
    QStringList bases;
    for (int k = 0; k < ways; ++k) {
        // The base names are "<folder>/0", "<folder>/1" and so on. Their index k also finds the
        // share's process and its notes below.
        const QString base = folder.filePath(QString::number(k));
        bases << base;
        // The share key comes first. The log file is added only when the run logs to a file, and
        // the caller's arguments follow.
        QStringList arguments {TParallelPart::Key() + u'=' + base};
        if (!FLogFile.isEmpty())
            arguments << QStringLiteral("logfile=") + TParallelPart::LogFile(base);
        arguments << FArguments;
        auto& process = processes.emplace_back(std::make_unique<QProcess>());
        process->setProgram(QCoreApplication::applicationFilePath());
        process->setArguments(arguments);
        // Standard output is discarded. Standard error goes to the share's own file, so its lines
        // can later be cut by item using the noted offsets.
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(TParallelPart::ErrorFile(base));
        TItemQueue::SetUpChild(*process);
        process->start();
    }
    // Wait for all; a stop asked of this process is passed on once to every other.
    bool passedOn = false;
    // Each pass waits up to 50 ms on each running process, so a stop request is seen within about
    // 50 ms per running process.
    for (bool running = true; running;) {
        running = false;
        // passedOn also marks, for the checks after the wait, that this run was stopped from
        // outside.
        if (!passedOn && TStopSignals::Requested()) {
            passedOn = true;
            for (auto& process : processes) {
                if (process->state() != QProcess::NotRunning)
                    process->terminate();
            }
        }
        for (auto& process : processes) {
            // waitForFinished returns false while the process is still running after 50 ms, which
            // keeps the loop going.
            if (process->state() != QProcess::NotRunning && !process->waitForFinished(50))
                running = true;
        }
    }
    // Every item that began, by its number.
    std::map<int, std::pair<int, TParallelPart::TNote>> begun;
    // Shares are read in order. emplace keeps the first note for an index, so if two shares note
    // the same item, the lower share number wins.
    for (int k = 0; k < ways; ++k) {
        for (TParallelPart::TNote& note : TParallelPart::ReadNotes(bases[k]))
            begun.emplace(note.Index, std::make_pair(k, std::move(note)));
    }
    // A stop that came after the last item ended stops nothing.
    stopped = passedOn && int(begun.size()) < itemCount;
    std::vector<TItemOutcome> outcomes;
    // The map iterates in ascending item index, so lines reach the log in item order whichever
    // share ran each item.
    for (auto& [index, share] : begun) {
        auto& [k, note] = share;
        const QString base = bases[k];
        // LogEnd is -1 for an item that never ended, which reads the share's log to its end.
        const QByteArray lines = FLogFile.isEmpty() ? QByteArray() : ReadRange(TParallelPart::LogFile(base), note.LogBegin, note.LogEnd);
        AppendToLog(FLogFile, lines);
        AppendToStdErr(ReadRange(TParallelPart::ErrorFile(base), note.ErrorBegin, note.ErrorEnd));
        if (note.Ended) {
            outcomes.push_back(note.Outcome);
            // An item that reported itself stopped marks the run stopped even when no stop was
            // passed on.
            if (note.Outcome.State == TConvertSessionExecutor::StoppedState)
                stopped = true;
            continue;
        }
        // Its process ended in the middle of it (crashed, or killed by a second signal).
        const QProcess& process = *processes[size_t(k)];
        // describe supplies what the share could not report. Both the outcome and its record are
        // marked Failed.
        TItemOutcome& lost = outcomes.emplace_back(describe(index));
        lost.State = lost.Record.State = TConvertSessionExecutor::Failed;
        // A crash exit has no meaningful exit code, so only a normal exit names its code.
        lost.Record.Error = process.exitStatus() == QProcess::CrashExit
            ? QStringLiteral("the process that ran it ended abnormally (killed or crashed) before the item did; run the "
                             "session again for this table")
            : QStringLiteral("the process that ran it ended (exit code %1) before the item did; run the session again "
                             "for this table")
                  .arg(process.exitCode());
        Logger().Error(QStringLiteral("%1 failed: %2").arg(lost.Name, lost.Record.Error));
    }
    // A process that ended before it took any item (its logon failed, say) leaves the rest of
    // the items to the others; when none is left to run them, they fail.
    for (int k = 0; k < ways; ++k) {
        const QProcess& process = *processes[size_t(k)];
        const bool notStarted = process.error() == QProcess::FailedToStart;
        // Only processes that failed to start, crashed or exited with a nonzero code are checked
        // for having taken no item.
        if (notStarted || process.exitStatus() == QProcess::CrashExit || process.exitCode() != 0) {
            bool tookAny = false;
            for (const auto& [index, share] : begun)
                tookAny = tookAny || share.first == k;
            // Not logged after a stop was passed on: a process terminated by the stop before its
            // first item is no error.
            if (!tookAny && !passedOn)
                Logger().Error(QStringLiteral("Process %1 of the run ended before its first item: %2")
                                   .arg(k + 1)
                                   .arg(notStarted ? process.errorString() : LastLine(TParallelPart::ErrorFile(bases[k]))));
        }
    }
    // After a stop, untaken items are left out, and the outcomes are already in index order from
    // the map. Otherwise each item no share began fails, so every item has one outcome. Example:
    // with items 0–4 and begun {0,1,3}, outcomes 0, 1, 3 are followed by 2 and 4, and the sort
    // gives 0–4.
    if (!stopped) {
        for (int index = 0; index < itemCount; ++index) {
            if (begun.contains(index))
                continue;
            TItemOutcome& missed = outcomes.emplace_back(describe(index));
            missed.State = missed.Record.State = TConvertSessionExecutor::Failed;
            missed.Record.Error = QStringLiteral("no process of the run was left to run it");
            Logger().Error(QStringLiteral("%1 failed: %2").arg(missed.Name, missed.Record.Error));
        }
        std::sort(outcomes.begin(), outcomes.end(), [](const TItemOutcome& a, const TItemOutcome& b) { return a.Index < b.Index; });
    }
    return outcomes;
}
