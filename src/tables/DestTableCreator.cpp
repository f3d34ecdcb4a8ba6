/*
 * Wires a table creator, a helper and the Create Table command for the destination side, then
 * opens the dialog for the current source. A table source is read through the source dictionary
 * and mapped to a description for the destination kind. A query source is re-read and its field
 * types are mapped into the helper. The source must be set with SetSourceOptions before
 * CreateDestTable, which throws otherwise.
 */
#include "tables/DestTableCreator.h"

#include "core/DBGlobalStore.h"
#include "core/TableInfo.h"
#include "db/DBObjectFactory.h"
#include "platform/Exception.h"
#include "tables/CreateTableCommand.h"
#include "tables/TableCreateHelper.h"
#include "tables/TableCreator.h"
#include "tables/TableInfoMapper.h"

TDestTableCreator::TDestTableCreator(TDBObjectFactory& destFactory, TDBDictionary* sourceDictionary)
    : FDestKind(destFactory.GetDBType())
    , FSourceDictionary(sourceDictionary)
    , FCreator(TTableCreator::Create(FDestKind))
    , FHelper(std::make_unique<TTableCreateHelper>())
    , FCommand(std::make_unique<TCreateTableCommand>())
{
    // The creator runs statements on the destination, and the command reads the destination's
    // dictionary and shares the owned helper and creator.
    FCreator->SetSqlExecutor(destFactory.GetSqlExecutor());
    FCommand->SetDictionary(destFactory.GetDictionary());
    FCommand->SetCreateHelper(FHelper.get());
    FCommand->SetTableCreator(FCreator.get());
    // Falls back to the global source factory's dictionary when none is given; with no such
    // factory it stays null.
    if (!FSourceDictionary && TDBGlobalStore::SourceDBFactory)
        FSourceDictionary = TDBGlobalStore::SourceDBFactory->GetDictionary();
}

TDestTableCreator::~TDestTableCreator() = default;

bool TDestTableCreator::CreateDestTable()
{
    if (!FSource)
        throw TException(QStringLiteral("The destination table has no source to be created from."));
    if (FSource->IsTableSource()) {
        TTableInfoMapper mapper(FSourceDictionary);
        const std::unique_ptr<TTableInfo> info = mapper.Map(FSource->DBType(), FSource->SchemaName(),
            FSource->DisplayName(), DestSchema, FDestKind, FSource->TableName());
        return FCommand->ShowForTableInfo(*info);
    }
    FHelper->SchemaName = DestSchema;
    FHelper->TableName = FSource->DisplayName();
    // Re-read first so the field types mapped next match the query's current columns.
    FSource->RefreshStruct();
    FHelper->MapFieldTypes(FSource->GetFieldTypeNames(), FDestKind);
    return FCommand->ShowForHelper();
}

QString TDestTableCreator::GetCreatedTableName() const
{
    return FCommand->GetCreatedTableName();
}
