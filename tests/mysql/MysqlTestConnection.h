#pragma once

#include "common/TestEnv.h"
#include "dbaccess/DBConnection.h"
#include "mysql/MysqlProvider.h"

#include <gtest/gtest.h>

#include <memory>

// A connection of the "MySQL" provider to the test server of scripts/test.
inline std::unique_ptr<TDBConnection> NewMysqlTestConnection(const TMysqlTestServer& server)
{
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

// A test holding a connected connection to the test server; skipped when there is no server.
class TMysqlConnectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FQ_REQUIRE_MYSQL_IN(Server);
        Connection = NewMysqlTestConnection(Server);
        Connection->Connect();
    }

    void Exec(const QString& sql) { Connection->ExecSQL(sql); }

    TMysqlTestServer Server;
    std::unique_ptr<TDBConnection> Connection;
};
