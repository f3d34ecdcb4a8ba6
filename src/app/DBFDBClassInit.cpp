#include "app/ClassInit.h"

#include "core/RttiUtil.h"
#include "db/DBFDBDictionary.h"
#include "db/DBFDBHelper.h"
#include "db/DBFDBLogonOption.h"
#include "db/DBFLogonRules.h"
#include "db/LogonRules.h"
#include "dbfstore/DBFConnection.h"
#include "tables/DBFTableCreator.h"

void DBFDBClassInit()
{
    // The "DBF" provider of the database-access layer, and the class the logon keeps of it.
    RegisterDBFProvider();
    TRttiUtil::RegisterClass<TDBFConnProvider>(QStringLiteral("DBFConnProvider.TDBFConnProvider"));

    // The DBF kind's classes; the logon form as for MySQL.
    TRttiUtil::RegisterComponent<TNonVisualLogonForm<TDBFLogonRules>>(QStringLiteral("UDBFLogonForm.TDBFLogonForm"));
    TRttiUtil::RegisterClass<TDBFDBLogonOption>(QStringLiteral("UDBFDBLogonOption.TDBFDBLogonOption"));
    TRttiUtil::RegisterClass<TDBFDBHelper>(QStringLiteral("UDBFDBHelper.TDBFDBHelper"));
    TRttiUtil::RegisterClass<TDBFDBDictionary>(QStringLiteral("UDBFDBDictionary.TDBFDBDictionary"));
    TRttiUtil::RegisterClass<TDBFTableCreator>(QStringLiteral("UDBFTableCreator.TDBFTableCreator"));
}
