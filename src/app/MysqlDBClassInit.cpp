#include "app/ClassInit.h"

#include "app/RttiUtil.h"
#include "platform/MysqlProvider.h"

void MysqlDBClassInit()
{
    // The "MySQL" provider of the database-access layer, and the class the logon keeps of it.
    RegisterMysqlProvider();
    TRttiUtil::RegisterClass<TMySQLConnProvider>(QStringLiteral("MySQLConnProvider.TMySQLConnProvider"));
}
