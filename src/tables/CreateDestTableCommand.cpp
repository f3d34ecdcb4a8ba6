#include "tables/CreateDestTableCommand.h"

#include "core/DBGlobalStore.h"
#include "core/TableInfo.h"
#include "db/DBObjectFactory.h"
#include "log/Log.h"
#include "platform/Exception.h"
#include "tables/TableCreator.h"
#include "tables/TableInfoMapper.h"

namespace {
// Binds a description to the creator for one creation; the creator never keeps a freed one.
class TBoundTableInfo {
public:
    TBoundTableInfo(TTableCreator& creator, TTableInfo& info)
        : FCreator(creator)
    {
        FCreator.SetTableInfo(&info);
    }
    ~TBoundTableInfo() { FCreator.SetTableInfo(nullptr); }
    TBoundTableInfo(const TBoundTableInfo&) = delete;
    TBoundTableInfo& operator=(const TBoundTableInfo&) = delete;

private:
    TTableCreator& FCreator;
};
} // namespace

TCreateDestTableCommand::TCreateDestTableCommand(TDBObjectFactory& destFactory)
    : FSqlExecutor(destFactory.GetSqlExecutor())
    , FCreator(TTableCreator::Create(destFactory.GetDBType()))
{
    FCreator->SetSqlExecutor(FSqlExecutor);
}

TCreateDestTableCommand::~TCreateDestTableCommand() = default;

TDBDictionary* TCreateDestTableCommand::SourceDictionary() const
{
    if (FSourceDictionary)
        return FSourceDictionary;
    if (TDBGlobalStore::SourceDBFactory)
        return TDBGlobalStore::SourceDBFactory->GetDictionary();
    throw TException(QStringLiteral("TCreateDestTableCommand: no source database to read the table from"));
}

QString TCreateDestTableCommand::CreateFromTable(const QString& sourceDBType, const QString& sourceSchema,
    const QString& destTable, const QString& destSchema, const QString& destDBType, const QString& sourceTable)
{
    TTableInfoMapper mapper(SourceDictionary());
    const std::unique_ptr<TTableInfo> info
        = mapper.Map(sourceDBType, sourceSchema, destTable, destSchema, destDBType, sourceTable);
    const TBoundTableInfo bound(*FCreator, *info);
    FFieldNameMap = FCreator->NormalizeNames();
    FCreator->CreateTableOnly();
    LogColumnMap(*info);
    return info->TableName;
}

void TCreateDestTableCommand::LogColumnMap(const TTableInfo& info) const
{
    // Which source column became which field: names may have been cut or numbered to fit.
    TLogger& log = TLog::GlobalLogger();
    log.Info(QStringLiteral("Columns of the new table %1 (source column -> field, type):").arg(info.TableName));
    for (int i = 0; i < FFieldNameMap.Count(); ++i) {
        const QString& source = FFieldNameMap.Name(i);
        const QString& field = FFieldNameMap.Value(i);
        const QString note = source.compare(field, Qt::CaseInsensitive) == 0 ? QString() : QStringLiteral(" (name shortened)");
        log.Info(QStringLiteral("  %1 -> %2, %3%4").arg(source, field, info.FieldTypes.Values(field), note));
    }
}

QString TCreateDestTableCommand::CreateFromFieldList(
    const QString& schema, const QString& tableName, const QStringList& fields)
{
    TTableInfo info;
    info.SchemaName = schema;
    info.TableName = tableName;
    const QString no = FlagToText(false);
    for (const QString& entry : fields) {
        const qsizetype equals = entry.indexOf(u'=');
        const QString name = equals < 0 ? entry : entry.left(equals);
        info.FieldNames.append(name);
        info.FieldTypes.Add(name, equals < 0 ? QString() : entry.mid(equals + 1));
        info.NotNulls.Add(name, no);
        info.PrimaryKeys.Add(name, no);
        info.AutoIncrements.Add(name, no);
    }
    const TBoundTableInfo bound(*FCreator, info);
    FFieldNameMap = FCreator->NormalizeNames();
    FCreator->Execute();
    return info.TableName;
}

QStringList TCreateDestTableCommand::CreatedFieldNames(
    const QString& destDBType, const QString& tableName, const QStringList& columns)
{
    const std::unique_ptr<TTableCreator> creator = TTableCreator::Create(destDBType);
    TTableInfo info;
    info.TableName = tableName;
    info.FieldNames = columns;
    const TBoundTableInfo bound(*creator, info);
    creator->NormalizeNames();
    return info.FieldNames;
}

void TCreateDestTableCommand::RunDeferredStatements()
{
    FCreator->RunDeferredStatements();
}
