#include "app/KindRegistration.h"

#include "convert/MysqlWriter.h"
#include "core/KindRegistry.h"
#include "db/LogonRules.h"
#include "db/MysqlDBDictionary.h"
#include "db/MysqlDBHelper.h"
#include "db/MysqlDBLogonOption.h"
#include "db/MysqlLogonRules.h"
#include "mysql/MysqlProvider.h"
#include "parse/MysqlDateFormatParser.h"
#include "tables/MysqlTableCreator.h"

void RegisterMysqlKind()
{
    // The "MySQL" provider of the database-access layer.
    RegisterMysqlProvider();

    // The logon form is its rules without a window until the windows put theirs in its place;
    // it is made only when the window asks for it.
    TKindFactories mysql;
    mysql.Kind = QStringLiteral("Mysql");
    mysql.Provider = [] { return std::make_unique<TMySQLConnProvider>(); };
    mysql.LogonForm = [] { return std::make_unique<TNonVisualLogonForm<TMysqlLogonRules>>(); };
    mysql.LogonOption = [] { return std::make_unique<TMysqlDBLogonOption>(); };
    mysql.Helper = [] { return std::make_unique<TMysqlDBHelper>(); };
    mysql.Dictionary = [] { return std::make_unique<TMysqlDBDictionary>(); };
    mysql.TableCreator = [] { return std::make_unique<TMysqlTableCreator>(); };
    mysql.Writer = [] { return std::make_unique<TMysqlWriter>(); };
    mysql.DateFormatParser = [] { return std::make_unique<TMysqlDateFormatParser>(); };
    TKindRegistry::Register(std::move(mysql));
}
