#pragma once

#include "app/ClassInit.h"
#include "common/ErrorOf.h"
#include "common/QtPrinters.h"
#include "common/TestEnv.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "platform/Exception.h"

#include <QString>
#include <QStringList>

#include <functional>

// The classes of both database kinds, as start-up registers them.
inline void RegisterDBKindClasses()
{
    MysqlDBClassInit();
    MysqlConvertClassInit();
    DBFDBClassInit();
    DBFConvertClassInit();
}

// A "Mysql" factory logged on to the test server (the classes of both kinds registered); the
// caller frees it.
inline TDBObjectFactory* NewMysqlTestFactory(const TMysqlTestServer& server)
{
    RegisterDBKindClasses();
    auto* factory = new TDBObjectFactory(QStringLiteral("Mysql"));
    factory->GetLogon()->LogonByCmd({QStringLiteral("mysql_server=") + server.Host,
        QStringLiteral("mysql_port=") + QString::number(server.Port), QStringLiteral("mysql_username=") + server.User,
        QStringLiteral("mysql_password=") + server.Password, QStringLiteral("mysql_database=") + server.Database});
    return factory;
}
