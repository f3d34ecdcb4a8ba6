/*
 * Opens the Create Table dialog for an empty table proposal on one side. The command, an empty
 * helper and the kind's creator live only for one Execute call and are wired to the side's
 * dictionary and SQL executor. Only the created table's name outlives them.
 */
#include "tables/NewTableCreator.h"

#include "db/DBObjectFactory.h"
#include "tables/CreateTableCommand.h"
#include "tables/TableCreateHelper.h"
#include "tables/TableCreator.h"

TNewTableCreator::TNewTableCreator(TDBObjectFactory& factory)
    : FFactory(factory)
{
}

bool TNewTableCreator::Execute()
{
    TCreateTableCommand command;
    TTableCreateHelper helper;
    const std::unique_ptr<TTableCreator> creator = TTableCreator::Create(FFactory.GetDBType());
    creator->SetSqlExecutor(FFactory.GetSqlExecutor());
    command.SetDictionary(FFactory.GetDictionary());
    command.SetCreateHelper(&helper);
    command.SetTableCreator(creator.get());
    const bool created = command.ShowForHelper();
    // Read before the command is destroyed at the end of the call.
    FCreatedTableName = command.GetCreatedTableName();
    return created;
}
