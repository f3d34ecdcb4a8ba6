/*
 * Builds and owns the objects of one side: a logon holding the connection, then a dictionary and a
 * SQL executor that both work on that connection. Static creators look up the kind in the kind
 * registry, so callers above never name a kind.
 */
#include "db/DBObjectFactory.h"

#include "core/KindRegistry.h"
#include "db/DBDictionary.h"
#include "db/DBHelper.h"
#include "db/DBKindNames.h"
#include "db/DBLogon.h"
#include "db/DBLogonOption.h"
#include "db/LogonRules.h"
#include "db/SqlExecutor.h"
#include "dbaccess/DBConnection.h"

TDBObjectFactory::TDBObjectFactory(const QString& dbType)
    : FDBType(dbType)
{
    // The logon comes first because the dictionary and the executor are given its connection.
    FLogon = CreateLogon(dbType);
    FDictionary = CreateDictionary(FLogon->Connection());
    FSqlExecutor = CreateSqlExecutor(FLogon->Connection());
}

TDBObjectFactory::~TDBObjectFactory()
{
    // Releases in reverse order of creation, so the objects holding the connection pointer go
    // before the logon that owns the connection.
    FSqlExecutor.reset();
    FDictionary.reset();
    FLogon.reset();
}

QString TDBObjectFactory::GetDBType() const
{
    return FDBType;
}

TDBDictionary* TDBObjectFactory::GetDictionary() const
{
    return FDictionary.get();
}

TDBLogon* TDBObjectFactory::GetLogon() const
{
    return FLogon.get();
}

TSqlExecutor* TDBObjectFactory::GetSqlExecutor() const
{
    return FSqlExecutor.get();
}

TDBConnection* TDBObjectFactory::GetConnection() const
{
    return FLogon->Connection();
}

std::unique_ptr<TDBDictionary> TDBObjectFactory::CreateDictionary(TDBConnection* connection)
{
    // The lookup uses the connection's provider name, for example "MySQL", rather than the kind
    // name.
    std::unique_ptr<TDBDictionary> dictionary = TKindRegistry::Of(connection->ProviderName()).Dictionary();
    dictionary->SetConnection(connection);
    return dictionary;
}

bool TDBObjectFactory::HasTargetSetting(const QString& key) const
{
    // Checks IsKnown first, so an unknown kind gives false instead of reaching Of. The key is
    // compared without regard to case.
    return TKindRegistry::IsKnown(FDBType) && TKindRegistry::Of(FDBType).TargetSettings.contains(key, Qt::CaseInsensitive);
}

std::unique_ptr<TDBHelper> TDBObjectFactory::CreateDBHelper(const QString& kindOrProvider)
{
    return TKindRegistry::Of(kindOrProvider).Helper();
}

std::unique_ptr<TLogonRules> TDBObjectFactory::CreateLogonForm(const QString& kind)
{
    return TKindRegistry::Of(kind).LogonForm();
}

std::unique_ptr<TDBLogonOption> TDBObjectFactory::CreateLogonOption(const QString& kind)
{
    return TKindRegistry::Of(kind).LogonOption();
}

std::unique_ptr<TDBConnection> TDBObjectFactory::CreateConnection(const QString& kind)
{
    // For example, a kind given as "Mysql" becomes a connection for provider "MySQL"; "DBF" stays
    // "DBF".
    return std::make_unique<TDBConnection>(GetProviderName(TKindRegistry::KindOf(kind)));
}

std::unique_ptr<TDBLogon> TDBObjectFactory::CreateLogon(const QString& kind)
{
    return std::make_unique<TDBLogon>(kind);
}

std::unique_ptr<TSqlExecutor> TDBObjectFactory::CreateSqlExecutor(TDBConnection* connection)
{
    return std::make_unique<TConnSqlExecutor>(connection);
}
