#pragma once

// In command-line runs SIGINT and SIGTERM ask the running conversion to stop between rows, as
// the Stop button does in the window: rows written so far are committed and the run ends with
// its summary. While an instance lives the first of the two signals only raises the request; a
// second one ends the process at once (killed by that signal). The handlers that were there
// before come back when the instance is destroyed.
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
};
