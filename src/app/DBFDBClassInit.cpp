#include "app/ClassInit.h"

#include "app/RttiUtil.h"
#include "dbf/DBFConnection.h"

void DBFDBClassInit()
{
    // The "DBF" provider of the database-access layer, and the class the logon keeps of it.
    RegisterDBFProvider();
    TRttiUtil::RegisterClass<TDBFConnProvider>(QStringLiteral("DBFConnProvider.TDBFConnProvider"));
}
