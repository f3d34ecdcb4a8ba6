/*
 * Keeps a provider chosen by name, created on first use, and a session that exists only between
 * Connect and Disconnect. Settings are stored and take effect at the next Connect. Attached
 * clients are told before the session closes and when the connection is destroyed. The transaction
 * flag is kept here, so Commit and Rollback without a transaction do nothing. Session,
 * StartTransaction and ExecSQL need a connected session.
 */
#include "dbaccess/DBConnection.h"

#include <algorithm>

TDBConnection::TDBConnection(const QString& providerName)
    : FProviderName(providerName)
{
}

TDBConnection::~TDBConnection()
{
    // Disconnect closes clients and may raise; a destructor must not let that escape.
    try {
        Disconnect();
    } catch (...) {
        // Nothing sensible is left to do with a failure while the connection goes away.
    }
    // Cleared first, so a client calling Detach from ConnectionDestroyed finds nothing and cannot
    // change the list being walked.
    const std::vector<TDBConnectionClient*> clients = FClients;
    FClients.clear();
    for (TDBConnectionClient* client : clients)
        client->ConnectionDestroyed();
}

void TDBConnection::SetProviderName(const QString& name)
{
    if (name == FProviderName)
        return;
    Disconnect();
    FProviderName = name;
    // The next Provider call creates the provider of the new name.
    FProvider.reset();
}

TDBProvider& TDBConnection::Provider() const
{
    // FProvider is mutable, so Syntax works on a const connection that has never connected.
    if (!FProvider)
        FProvider = TDBProviders::Create(FProviderName);
    return *FProvider;
}

const TSqlSyntax& TDBConnection::Syntax() const
{
    return Provider().Syntax();
}

void TDBConnection::SetDatabase(const QString& database)
{
    const bool changed = database != FSettings.Database;
    FSettings.Database = database;
    // Without a session the new name is only stored and is used at the next Connect.
    if (!changed || !IsConnected())
        return;
    if (!FSession->ChangeDatabase(database)) {
        Disconnect();
        Connect();
    }
}

void TDBConnection::Connect()
{
    if (FSession && FSession->IsAlive())
        return;
    // A dead session goes through Disconnect, so clients close their results before it is
    // replaced.
    if (FSession)
        Disconnect();
    FSession = Provider().Connect(FSettings);
    // A fresh session has no transaction, whatever the old one had.
    FInTransaction = false;
}

void TDBConnection::CloseClients()
{
    // A client may detach itself while it closes, so walk a copy.
    const std::vector<TDBConnectionClient*> clients = FClients;
    for (TDBConnectionClient* client : clients)
        client->ConnectionClosing();
}

void TDBConnection::Disconnect()
{
    if (!FSession)
        return;
    // Clients close their results while the session still exists; resetting first would leave them
    // on a destroyed session.
    CloseClients();
    FInTransaction = false;
    FSession.reset();
}

bool TDBConnection::IsConnected() const
{
    return FSession && FSession->IsAlive();
}

TDBProviderSession& TDBConnection::Session()
{
    if (!FSession)
        throw TException(QStringLiteral("The connection is not connected"));
    return *FSession;
}

QString TDBConnection::ServerVersion() const
{
    return FSession ? FSession->ServerVersion() : QString();
}

QString TDBConnection::ClientVersion() const
{
    return FSession ? FSession->ClientVersion() : QString();
}

void TDBConnection::StartTransaction()
{
    if (FInTransaction)
        throw TException(QStringLiteral("A transaction is already active on this connection"));
    Session().StartTransaction();
    FInTransaction = true;
}

void TDBConnection::Commit()
{
    if (!FInTransaction)
        return;
    // The transaction ends either way: a commit that fails is undone, so the next transaction
    // starts from the last commit.
    FInTransaction = false;
    try {
        Session().Commit();
    } catch (const TException&) {
        UndoFailedCommit();
        throw;
    }
}

void TDBConnection::UndoFailedCommit() noexcept
{
    try {
        Session().Rollback();
    } catch (const TException&) {
        // The commit's own error is the one the caller needs; a session that cannot roll back
        // either has nothing left to undo.
    }
}

void TDBConnection::Rollback()
{
    if (!FInTransaction)
        return;
    // Cleared before the call, so a rollback that raises still leaves no transaction marked.
    FInTransaction = false;
    Session().Rollback();
}

qint64 TDBConnection::ExecSQL(const QString& sql)
{
    const TDBStatement statement(sql, Syntax(), false);
    std::unique_ptr<TDBProviderCommand> command = Session().Prepare(statement, TDBOptions());
    std::unique_ptr<TDBProviderCursor> cursor = command->Execute({});
    // A cursor means the statement produced rows, so no affected-row count is given.
    if (cursor) {
        // Read to the end: a procedure may fail after its rows.
        while (cursor->Fetch()) { }
        return -1;
    }
    return command->RowsAffected();
}

void TDBConnection::Attach(TDBConnectionClient* client)
{
    // Attaching a client twice keeps a single entry, so it is told once.
    if (std::find(FClients.begin(), FClients.end(), client) == FClients.end())
        FClients.push_back(client);
}

void TDBConnection::Detach(TDBConnectionClient* client)
{
    FClients.erase(std::remove(FClients.begin(), FClients.end(), client), FClients.end());
}

std::unique_ptr<TDBConnection> CopyConnection(const TDBConnection& source)
{
    // The copy is unconnected, so SetDatabase here only stores the name.
    auto connection = std::make_unique<TDBConnection>(source.ProviderName());
    connection->SetDatabase(source.Database());
    connection->SetServer(source.Server());
    connection->SetPort(source.Port());
    connection->SetUsername(source.Username());
    connection->SetPassword(source.Password());
    for (const QString& name : source.ProviderOptions().Names())
        connection->SetProviderOption(name, source.ProviderOption(name));
    return connection;
}
