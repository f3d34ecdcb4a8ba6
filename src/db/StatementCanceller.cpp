/*
 * Finds which MySQL server thread runs a connection's statements and ends that thread's running
 * statement from another thread. Watch asks the watched connection for its id, then under the lock
 * keeps the id with an unconnected copy of the connection; Cancel, under the same lock, sets the
 * flag and, when both are there, connects the copy briefly and sends KILL QUERY. Watch must come
 * first, or Cancel only sets the flag.
 */
#include "db/StatementCanceller.h"

#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "log/Log.h"
#include "mysql/MysqlProvider.h"
#include "platform/Exception.h"

void TStatementCanceller::Watch(TDBConnection& connection)
{
    // Other providers keep no thread id or copy, so Cancel only sets the flag for them.
    if (connection.ProviderName().compare(kMysqlProviderName, Qt::CaseInsensitive) != 0)
        return;
    TDBQuery query(&connection);
    query.SetSQL(QStringLiteral("select connection_id()"));
    query.Open();
    const QString id = query.AsText(0);
    query.Close();
    // The lock is taken only after the query, so asking the server never holds up Cancel.
    std::lock_guard<std::mutex> hold(FLock);
    FThreadId = id;
    FKiller = CopyConnection(connection);
}

void TStatementCanceller::Cancel()
{
    std::lock_guard<std::mutex> hold(FLock);
    // Set before the early return, so Cancelled reports true even when nothing can be sent.
    FCancelled = true;
    TLog::GlobalLogger().Info(QStringLiteral("Ending the running statement of server thread ") + FThreadId);
    if (!FKiller || FThreadId.isEmpty())
        return;
    // A stop must not wait long for a server that does not answer.
    FKiller->SetProviderOption(QStringLiteral("ConnectionTimeout"), QStringLiteral("5"));
    try {
        FKiller->Connect();
        FKiller->ExecSQL(QStringLiteral("KILL QUERY ") + FThreadId);
        FKiller->Disconnect();
    } catch (const TException& error) {
        TLog::GlobalLogger().Error(QStringLiteral("The running statement could not be ended on the server: ") + error.Message());
    }
}

bool TStatementCanceller::Cancelled() const
{
    std::lock_guard<std::mutex> hold(FLock);
    return FCancelled;
}
