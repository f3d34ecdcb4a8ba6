/*
 * Builds a connection of the "MySQL" provider set to a test server's host, port, logon and
 * database, with its UseUnicode option on.
 */
#pragma once

#include "common/TestEnv.h"
#include "platform/DBConnection.h"
#include "platform/MysqlProvider.h"

#include <memory>

// A connection of the "MySQL" provider to the test server of scripts/test.
inline std::unique_ptr<TDBConnection> NewMysqlTestConnection(const TMysqlTestServer& server)
{
    // Registers the provider before a connection is created by its name.
    RegisterMysqlProvider();
    auto connection = std::make_unique<TDBConnection>(QStringLiteral("MySQL"));
    connection->SetServer(server.Host);
    connection->SetPort(server.Port);
    connection->SetUsername(server.User);
    connection->SetPassword(server.Password);
    connection->SetDatabase(server.Database);
    connection->SetProviderOption(QStringLiteral("UseUnicode"), QStringLiteral("True"));
    return connection;
}
