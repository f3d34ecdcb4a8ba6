#pragma once

#include <QString>

// In command-line runs SIGINT, SIGTERM and SIGHUP ask the running conversion to stop between
// rows, as the Stop button does in the window: the item under way ends (a Replace keeps the old
// table, other load types keep their committed rows) and the run ends with its summary. While an
// instance lives the first of these signals only raises the request; a second one ends the
// process at once (killed by that signal), after removing the files registered as
// AddLeftover. The handlers that were there before come back when the instance is destroyed.
class TStopSignals {
public:
    TStopSignals();
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    // A signal arrived since the instance was made (async-signal-safe to set, cheap to read).
    static bool Requested();
    // For tests and for a stop that did not come from a signal.
    static void Request();

    // A file that is worth nothing once the process ends at once (the copy a Replace writes
    // beside the old table): a second signal removes it before the process ends. A few files
    // at a time; past that a file is left for its owner to clean up later. Paths are kept per
    // file, so the same path twice needs two DropLeftover.
    static void AddLeftover(const QString& path);
    // The file is about to be used or removed by its owner: a second signal leaves it alone from
    // now on. When that signal is already being handled, this call does not return, so the owner
    // never works on a file the handler removes.
    static void DropLeftover(const QString& path);
};
