#pragma once

// Ending a statement that runs on a connection from another thread: for MySQL a KILL QUERY of the
// connection's server thread, sent over a short second connection with the same settings (an SSH
// tunnel forwards it as well), so the server stops at once and the waiting reader gets its end.
// Connections of other kinds are not ended early; their reader stops when it next looks.

#include <QString>

#include <memory>
#include <mutex>

class TDBConnection;


class TStatementCanceller {
public:
    // Notes which server thread runs the connection's statements (asks the server, so call it on
    // the connection's thread before the statement runs).
    void Watch(TDBConnection& connection);
    // Thread-safe; true once asked, whether or not the server could be reached.
    void Cancel();
    bool Cancelled() const;

private:
    mutable std::mutex FLock;
    std::unique_ptr<TDBConnection> FKiller;
    QString FThreadId;
    bool FCancelled = false;
};
