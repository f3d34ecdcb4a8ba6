/*
 * Resolves the source or destination side of an option model to the factory that start-up
 * publishes in TDBGlobalStore, and answers table and schema questions through it. Live is the
 * gate: without a factory, a connection or an open connection it yields nullptr, and then
 * TableNames, HasTable and DefaultSchema answer empty or false instead of raising. Only Require,
 * and through it Dictionary and Connection, throw when no side is logged on. IndexOfName prefers
 * an exact match over one that differs in letter case.
 */
#include "options/OptionsSide.h"

#include "core/DBGlobalStore.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "platform/Exception.h"

const TOptionsSide& TOptionsSide::Source()
{
    // One instance per kind, built on the first call and shared by every later caller.
    static const TOptionsSide side(TOptionsSideKind::Source);
    return side;
}

const TOptionsSide& TOptionsSide::Dest()
{
    static const TOptionsSide side(TOptionsSideKind::Dest);
    return side;
}

TDBObjectFactory* TOptionsSide::Factory() const
{
    // The global is read on every call, so a factory published after a side was first asked for is
    // still seen.
    return FKind == TOptionsSideKind::Source ? TDBGlobalStore::SourceDBFactory : TDBGlobalStore::DestDBFactory;
}

TDBObjectFactory* TOptionsSide::Live() const
{
    TDBObjectFactory* factory = Factory();
    // The checks short-circuit in this order, so GetConnection is never called on a null factory,
    // nor IsConnected on a null connection.
    if (!factory || !factory->GetConnection() || !factory->GetConnection()->IsConnected())
        return nullptr;
    return factory;
}

QString TOptionsSide::DatabaseName() const
{
    TDBObjectFactory* factory = Factory();
    return factory && factory->GetConnection() ? factory->GetConnection()->Database() : QString();
}

QString TOptionsSide::SideWord() const
{
    return FKind == TOptionsSideKind::Source ? QStringLiteral("source") : QStringLiteral("destination");
}

TDBObjectFactory& TOptionsSide::Require() const
{
    if (TDBObjectFactory* factory = Live())
        return *factory;
    throw TException(QStringLiteral("No %1 database is logged on").arg(SideWord()));
}

TDBDictionary& TOptionsSide::Dictionary() const
{
    return *Require().GetDictionary();
}

TDBConnection& TOptionsSide::Connection() const
{
    return *Require().GetConnection();
}

QStringList TOptionsSide::TableNames(const QString& schema, bool withViews) const
{
    if (!Live())
        return {};
    TDBDictionary& dictionary = Dictionary();
    QStringList names = dictionary.GetTableNames(schema);
    if (withViews)
        names += dictionary.GetViewNames(schema);
    return names;
}

bool TOptionsSide::HasTable(const QString& schema, const QString& table) const
{
    // Live is tested first, so Dictionary cannot throw here.
    return Live() && Dictionary().HasTable(schema, table);
}

QString TOptionsSide::DefaultSchema() const
{
    // A kind without schemas (a DBF folder) names its tables without one.
    if (!Live() || !Dictionary().HasSchemas())
        return {};
    // A logon naming database "shop" gives "shop"; a logon naming none falls back to the
    // dictionary's default schema.
    const QString database = Connection().Database();
    return database.isEmpty() ? Dictionary().GetDefaultSchema() : database;
}

qsizetype IndexOfName(const QStringList& names, const QString& name)
{
    // The name exactly as written first: a server may hold tables whose names differ only in
    // letter case ("Cased", "cased"), and each must find itself.
    if (const qsizetype exact = names.indexOf(name); exact >= 0)
        return exact;
    // First case-insensitive hit wins: for {"Orders", "ORDERS"}, looking up "orders" gives 0,
    // while "ORDERS" finds itself at 1 through the exact pass.
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
