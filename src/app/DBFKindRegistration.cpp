#include "app/KindRegistration.h"

#include "convert/DBFWriter.h"
#include "core/KindRegistry.h"
#include "db/DBFDBDictionary.h"
#include "db/DBFDBHelper.h"
#include "db/DBFDBLogonOption.h"
#include "db/DBFLogonRules.h"
#include "db/LogonRules.h"
#include "dbfstore/DBFConnection.h"
#include "parse/DBFDateFormatParser.h"
#include "tables/DBFTableCreator.h"

void RegisterDBFKind()
{
    // The "DBF" provider of the database-access layer.
    RegisterDBFProvider();

    // The logon form as for MySQL.
    TKindFactories dbf;
    dbf.Kind = QStringLiteral("DBF");
    dbf.Provider = [] { return std::make_unique<TDBFConnProvider>(); };
    dbf.LogonForm = [] { return std::make_unique<TNonVisualLogonForm<TDBFLogonRules>>(); };
    dbf.LogonOption = [] { return std::make_unique<TDBFDBLogonOption>(); };
    dbf.Helper = [] { return std::make_unique<TDBFDBHelper>(); };
    dbf.Dictionary = [] { return std::make_unique<TDBFDBDictionary>(); };
    dbf.TableCreator = [] { return std::make_unique<TDBFTableCreator>(); };
    dbf.Writer = [] { return std::make_unique<TDBFWriter>(); };
    dbf.DateFormatParser = [] { return std::make_unique<TDBFDateFormatParser>(); };
    // The field for doubles of new tables, and the reading back of what was written.
    dbf.TargetSettings = {QStringLiteral("DoubleField"), QStringLiteral("VerifyAfterWrite")};
    TKindRegistry::Register(std::move(dbf));
}
