#pragma once

#include "dbaccess/DBProvider.h"

#include <QString>

#include <memory>
#include <vector>

class TDBConnection;

// What a connection tells the data sets bound to it. Data sets close their results before the
// session goes away and forget the connection when it is destroyed.
class TDBConnectionClient {
public:
    virtual void ConnectionClosing() = 0;
    virtual void ConnectionDestroyed() = 0;

protected:
    TDBConnectionClient() = default;
    ~TDBConnectionClient() = default;
    TDBConnectionClient(const TDBConnectionClient&) = default;
    TDBConnectionClient& operator=(const TDBConnectionClient&) = default;
};

// A connection of the database-access layer. The provider is chosen by its name ("MySQL",
// "DBF") through TDBProviders, so nothing above this layer names a database kind.
class TDBConnection {
public:
    TDBConnection() = default;
    explicit TDBConnection(const QString& providerName);
    ~TDBConnection();
    TDBConnection(const TDBConnection&) = delete;
    TDBConnection& operator=(const TDBConnection&) = delete;

    const QString& ProviderName() const { return FProviderName; }
    // Changing the provider disconnects first.
    void SetProviderName(const QString& name);

    const QString& Database() const { return FSettings.Database; }
    // While connected the session switches database (or reconnects when the provider cannot).
    void SetDatabase(const QString& database);
    const QString& Server() const { return FSettings.Server; }
    void SetServer(const QString& server) { FSettings.Server = server; }
    int Port() const { return FSettings.Port; }
    void SetPort(int port) { FSettings.Port = port; }
    const QString& Username() const { return FSettings.Username; }
    void SetUsername(const QString& username) { FSettings.Username = username; }
    const QString& Password() const { return FSettings.Password; }
    void SetPassword(const QString& password) { FSettings.Password = password; }

    // Provider options by name; an empty value removes the option. They apply at the next Connect.
    QString ProviderOption(const QString& name) const { return FSettings.Options.Value(name); }
    void SetProviderOption(const QString& name, const QString& value) { FSettings.Options.SetValue(name, value); }
    const TDBOptions& ProviderOptions() const { return FSettings.Options; }

    // Connect does nothing when already connected (a session known to be dead is replaced).
    void Connect();
    // Closes every open result of the data sets on this connection, then the session. An open
    // transaction is rolled back by the database.
    void Disconnect();
    bool IsConnected() const;
    void SetConnected(bool connected) { connected ? Connect() : Disconnect(); }

    QString ServerVersion() const;
    QString ClientVersion() const;

    void StartTransaction(); // raises when a transaction is already active
    void Commit(); // does nothing without an active transaction
    void Rollback(); // likewise
    bool InTransaction() const { return FInTransaction; }
    // A write of the running transaction failed and undid it: nothing of it can be committed.
    bool TransactionFailed() const { return FInTransaction && FSession && FSession->TransactionFailed(); }

    // Runs one statement without parameters and returns the rows it affected (-1 when it
    // produced rows, which are discarded).
    qint64 ExecSQL(const QString& sql);

    // The provider's SQL syntax (available without a session).
    const TSqlSyntax& Syntax() const;

    // For the data sets of the layer.
    TDBProviderSession& Session();
    void Attach(TDBConnectionClient* client);
    void Detach(TDBConnectionClient* client);

private:
    TDBProvider& Provider() const;
    void CloseClients();
    void UndoFailedCommit() noexcept;

    QString FProviderName;
    TDBConnectSettings FSettings;
    mutable std::unique_ptr<TDBProvider> FProvider;
    std::unique_ptr<TDBProviderSession> FSession;
    bool FInTransaction = false;
    std::vector<TDBConnectionClient*> FClients;
};

// A new, unconnected connection with the provider, server, login, database and options of source:
// for work that must not wait for (or hold) the connection the rest of the program uses, such as
// a window that keeps a result open, or ending a running statement.
std::unique_ptr<TDBConnection> CopyConnection(const TDBConnection& source);
