#pragma once

#include "convert/RunContext.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The items of one session run by several processes of this program at once, each on its own
// connections, taking the items one at a time from a shared work list. Each process logs into
// files of its own; when all have ended, the lines of each item are added to the run's log (or
// standard error) in item order, and what became of each item goes back to the run, so the
// summary reads as a run in one process would. A stop is passed on to every process; an item
// whose process ended without finishing it fails, named.
class TParallelRun {
public:
    // ways: the processes; arguments: the command line of each, without its log file, summary and
    // share (added here); logFile: the run's log, empty when the lines go to standard error.
    TParallelRun(int ways, QStringList arguments, QString logFile);

    // Returns what became of every item that began, in item order; stopped is set when the run
    // was stopped. describe names an item whose process could not report it.
    std::vector<TItemOutcome> Run(int itemCount, const std::function<TItemOutcome(int)>& describe, bool& stopped);

private:
    int FWays;
    QStringList FArguments;
    QString FLogFile;
};
