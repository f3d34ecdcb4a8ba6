#include "app/ClassInit.h"

#include "core/RttiUtil.h"
#include "db/LogonRules.h"
#include "db/MysqlDBDictionary.h"
#include "db/MysqlDBHelper.h"
#include "db/MysqlDBLogonOption.h"
#include "db/MysqlLogonRules.h"
#include "mysql/MysqlProvider.h"
#include "tables/MysqlTableCreator.h"

void MysqlDBClassInit()
{
    // The "MySQL" provider of the database-access layer, and the class the logon keeps of it.
    RegisterMysqlProvider();
    TRttiUtil::RegisterClass<TMySQLConnProvider>(QStringLiteral("MySQLConnProvider.TMySQLConnProvider"));

    // The MySQL kind's classes. The logon form is its rules without a window until a window class
    // is registered in its place; it is made only when the window asks for it.
    TRttiUtil::RegisterComponent<TNonVisualLogonForm<TMysqlLogonRules>>(
        QStringLiteral("UMysqlLogonForm.TMysqlLogonForm"));
    TRttiUtil::RegisterClass<TMysqlDBLogonOption>(QStringLiteral("UMysqlDBLogonOption.TMysqlDBLogonOption"));
    TRttiUtil::RegisterClass<TMysqlDBHelper>(QStringLiteral("UMysqlDBHelper.TMysqlDBHelper"));
    TRttiUtil::RegisterClass<TMysqlDBDictionary>(QStringLiteral("UMysqlDBDictionary.TMysqlDBDictionary"));
    TRttiUtil::RegisterClass<TMysqlTableCreator>(QStringLiteral("UMysqlTableCreator.TMysqlTableCreator"));
}
