/*
 * Builds a new connection object with another connection's provider, database, server, port, login
 * and provider options, without connecting it.
 */
#include "mainwindow/OwnConnection.h"

#include "dbaccess/DBConnection.h"

std::unique_ptr<TDBConnection> NewConnectionLike(const TDBConnection& source)
{
    auto connection = std::make_unique<TDBConnection>(source.ProviderName());
    connection->SetDatabase(source.Database());
    connection->SetServer(source.Server());
    connection->SetPort(source.Port());
    connection->SetUsername(source.Username());
    connection->SetPassword(source.Password());
    // Options are copied name by name, so provider-specific settings carry over as well.
    for (const QString& name : source.ProviderOptions().Names())
        connection->SetProviderOption(name, source.ProviderOption(name));
    return connection;
}
