/*
 * Creates a destination table through a TTableCreator picked for the destination database type,
 * from one of three descriptions: a source table read through the source dictionary and mapped to
 * destination types, a list of "name=type" entries, or a query's columns. Each creation binds its
 * description to the creator for the call, lets the creator normalize the names (FFieldNameMap
 * then pairs each source name with its field), and creates the table. The table and query paths
 * also log the column map and write it as CSV. CreateFromTable creates only the table and keeps
 * the mapped types, so RunDeferredStatements can write the map again once index files exist.
 */
#include "tables/CreateDestTableCommand.h"

#include "core/ConvertGlobalStore.h"
#include "core/DBGlobalStore.h"
#include "core/TableInfo.h"
#include "core/TableStruct.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "log/Log.h"
#include "platform/Exception.h"
#include "tables/DataAccessFieldTypeMap.h"
#include "tables/TableCreator.h"
#include "tables/TableInfoMapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

namespace {
// Binds a description to the creator for one creation; the creator never keeps a freed one.
class TBoundTableInfo {
public:
    // Sets the creator's description for the guard's scope; the destructor clears it even when
    // creation throws, so the creator never points into a TTableInfo that has gone out of scope.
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
    // The creator runs its statements through the destination's SQL executor.
    FCreator->SetSqlExecutor(FSqlExecutor);
}

TCreateDestTableCommand::~TCreateDestTableCommand() = default;

// A dictionary set on the command wins; otherwise the global source factory's is used, and with
// neither this throws.
TDBDictionary* TCreateDestTableCommand::SourceDictionary() const
{
    if (FSourceDictionary)
        return FSourceDictionary;
    if (TDBGlobalStore::SourceDBFactory)
        return TDBGlobalStore::SourceDBFactory->GetDictionary();
    throw TException(QStringLiteral("No source database is connected to read the table from; log on to the source first."));
}

namespace {
// The description cut to the chosen columns, in their order, each under its field's name; an index
// keeps its place only when all its columns are chosen.
void KeepChosenColumns(TTableInfo& info, TNameValueList& sourceTypes, const QList<TCreateDestTableCommand::TChosenColumn>& chosen)
{
    // An empty choice leaves the whole description and its source types untouched.
    if (chosen.isEmpty())
        return;
    TTableInfo kept;
    kept.SchemaName = info.SchemaName;
    kept.TableName = info.TableName;
    TNameValueList keptTypes;
    QHash<QString, QString> fieldOf;
    for (const auto& column : chosen) {
        if (!info.FieldNames.contains(column.Column))
            throw TException(QStringLiteral("The source table %1 has no column %2 that the session chooses")
                                 .arg(info.TableName, column.Column));
        // An empty Field keeps the column's name: {Column "name", Field "Customer"} gives the
        // field "Customer", with every attribute still looked up under "name".
        const QString field = column.Field.isEmpty() ? column.Column : column.Field;
        kept.FieldNames << field;
        kept.FieldTypes.Add(field, info.FieldTypes.Values(column.Column));
        kept.NotNulls.Add(field, info.NotNulls.Values(column.Column));
        kept.PrimaryKeys.Add(field, info.PrimaryKeys.Values(column.Column));
        kept.AutoIncrements.Add(field, info.AutoIncrements.Values(column.Column));
        kept.Defaults.Add(field, info.Defaults.Values(column.Column));
        keptTypes.Add(field, sourceTypes.Values(column.Column));
        // Source column to field, used below to rename index columns.
        fieldOf.insert(column.Column, field);
    }
    for (int i = 0; i < info.IndexColumns.Count(); ++i) {
        QStringList fields;
        // Stops at the first column that was not chosen, so the size check below drops the index:
        // "a,b" with only "a" chosen yields one field against two columns.
        for (const QString& column : info.IndexColumns.Value(i).split(u',')) {
            if (!fieldOf.contains(column))
                break;
            fields << fieldOf.value(column);
        }
        const QString& index = info.IndexColumns.Name(i);
        if (fields.size() != info.IndexColumns.Value(i).split(u',').size())
            continue;
        kept.IndexColumns.Add(index, fields.join(u','));
        // Index types and orders are copied only where the source had them.
        if (info.IndexTypes.Contains(index))
            kept.IndexTypes.Add(index, info.IndexTypes.Values(index));
        if (info.IndexOrders.Contains(index))
            kept.IndexOrders.Add(index, info.IndexOrders.Values(index));
    }
    // From here on, sourceTypes is keyed by field names, as the column map expects.
    info = kept;
    sourceTypes = keptTypes;
}
} // namespace

QString TCreateDestTableCommand::CreateFromTable(const QString& sourceDBType, const QString& sourceSchema,
    const QString& destTable, const QString& destSchema, const QString& destDBType, const QString& sourceTable,
    const QList<TChosenColumn>& chosen)
{
    TTableInfoMapper mapper(SourceDictionary());
    const std::unique_ptr<TTableInfo> info = SourceDictionary()->GetTableInfo(sourceSchema, sourceTable);
    // The source's own types, for the column map: what the mapping chose may differ.
    TNameValueList sourceTypes = info->FieldTypes;
    KeepChosenColumns(*info, sourceTypes, chosen);
    // The destination names are set before mapping, so the creator, the log and the map file all
    // see the destination table.
    info->SchemaName = destSchema;
    info->TableName = destTable;
    mapper.MapInfo(*info, sourceDBType, destDBType);
    const TBoundTableInfo bound(*FCreator, *info);
    // Must run while the description is bound; it may rename fields in info, and the pairs it
    // returns drive LogColumnMap and WriteColumnMapFile.
    FFieldNameMap = FCreator->NormalizeNames();
    // Only the table is created here, so the mapped types are kept below for
    // RunDeferredStatements.
    FCreator->CreateTableOnly();
    LogColumnMap(*info);
    WriteColumnMapFile(info->TableName, info->FieldTypes, sourceTypes);
    FMappedTable = info->TableName;
    FMappedFieldTypes = info->FieldTypes;
    FMappedSourceTypes = sourceTypes;
    return info->TableName;
}

namespace {

// Source types whose values are text already: a character field holding them is no change.
bool IsTextType(const QString& typeText)
{
    static const QStringList kinds {QStringLiteral("char"), QStringLiteral("varchar"), QStringLiteral("tinytext"),
        QStringLiteral("text"), QStringLiteral("mediumtext"), QStringLiteral("longtext"), QStringLiteral("nchar"),
        QStringLiteral("nvarchar"), QStringLiteral("national"), QStringLiteral("string"), QStringLiteral("memo"),
        QStringLiteral("enum"), QStringLiteral("set"), QStringLiteral("ftstring"), QStringLiteral("ftwidestring"),
        QStringLiteral("ftfixedchar"), QStringLiteral("ftfixedwidechar"), QStringLiteral("ftmemo"),
        QStringLiteral("ftwidememo")};
    // Takes the first word before any parenthesis: " VARCHAR(40) " gives "varchar", "national char
    // varying" gives "national".
    const QString base = typeText.trimmed().toLower().section(u'(', 0, 0).section(u' ', 0, 0);
    return kinds.contains(base);
}

QString CsvField(const QString& text)
{
    // Quotes only when needed and doubles inner quotes: say "x" becomes "say ""x""".
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

} // namespace

void TCreateDestTableCommand::WriteColumnMapFile(
    const QString& tableName, const TNameValueList& fieldTypes, const TNameValueList& sourceTypes) const
{
    // An empty path means the table lives on a server rather than in a file.
    const QString tableFile = FCreator->TableFilePath(tableName);
    // A server's table has no file to stand beside: its map goes beside the run's session, and
    // says every field, since each has a type of another kind than its source column.
    const bool server = tableFile.isEmpty();
    // With no folder configured, a server table gets no map, and no earlier map is removed.
    if (server && TConvertGlobalStore::ColumnMapFolder.isEmpty())
        return;
    // A file table "data/CUST.DBF" gets "data/CUST.map.csv"; a server table "orders" gets
    // "orders.map.csv" in the folder.
    const QString mapFile = server
        ? QDir(TConvertGlobalStore::ColumnMapFolder).filePath(tableName + QStringLiteral(".map.csv"))
        : QFileInfo(tableFile).dir().filePath(QFileInfo(tableFile).completeBaseName() + QStringLiteral(".map.csv"));
    QStringList lines {QStringLiteral("source column,field,type,width,decimals,note")};
    // A server map is always written while maps are enabled; a file map only when some row has a
    // note or the table has index files.
    bool changed = server;
    for (int i = 0; i < FFieldNameMap.Count(); ++i) {
        const QString& source = FFieldNameMap.Name(i);
        const QString& field = FFieldNameMap.Value(i);
        const TTableCreator::TCreatedField made = FCreator->DescribeCreatedField(fieldTypes.Values(field));
        QStringList notes;
        // A field that begins the source name counts as shortened ("CUSTOMER_NAME" to
        // "CUSTOMER_N"); any other difference ("AMOUNT" to "AMT") as changed.
        if (source.compare(field, Qt::CaseInsensitive) != 0)
            notes << (source.startsWith(field, Qt::CaseInsensitive) ? QStringLiteral("name shortened")
                                                                    : QStringLiteral("name changed"));
        // C, M and V are the text field kinds; "stored as text" is noted only when the source type
        // was not text already.
        const bool textField = made.Type == u"C" || made.Type == u"M" || made.Type == u"V";
        if (server)
            notes << QStringLiteral("from ") + sourceTypes.Values(source);
        else if (textField && !IsTextType(sourceTypes.Values(source)))
            notes << QStringLiteral("stored as text");
        changed = changed || !notes.isEmpty();
        lines << QStringList {CsvField(source), CsvField(field), CsvField(made.Type), made.Width, made.Decimals,
            CsvField(notes.join(QStringLiteral("; ")))}
                     .join(u',');
    }
    // Each index file gets a row with no source column and the type NTX.
    const std::vector<TTableCreator::TIndexFile> indexFiles = FCreator->IndexFilesOf(tableName);
    for (const TTableCreator::TIndexFile& index : indexFiles)
        lines << QStringList {QString(), CsvField(index.File), QStringLiteral("NTX"), QString(), QString(),
            CsvField(QStringLiteral("index file of the tag %1 on %2").arg(index.Tag, index.Expression))}
                     .join(u',');
    // A map left by an earlier table of the name would describe fields this one does not have.
    if (!TConvertGlobalStore::ColumnMapFiles || (!changed && indexFiles.empty())) {
        QFile::remove(mapFile);
        return;
    }
    // QSaveFile replaces the target only on commit, so a failed write keeps any previous map
    // whole.
    QSaveFile file(mapFile);
    if (!file.open(QIODevice::WriteOnly)) {
        TLog::GlobalLogger().Error(
            QStringLiteral("The column map %1 cannot be written: %2").arg(mapFile, file.errorString()));
        return;
    }
    // Lines end in CRLF, the last one included, and the text is encoded as UTF-8.
    file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    if (!file.commit()) {
        TLog::GlobalLogger().Error(
            QStringLiteral("The column map %1 cannot be written: %2").arg(mapFile, file.errorString()));
        return;
    }
    TLog::GlobalLogger().Info(QStringLiteral("Column map of %1 written to %2").arg(tableName, mapFile));
}

void TCreateDestTableCommand::LogColumnMap(const TTableInfo& info) const
{
    // Which source column became which field: names may have been cut or numbered to fit.
    TLogger& log = TLog::GlobalLogger();
    log.Info(QStringLiteral("Columns of the new table %1 (source column -> field, type):").arg(info.TableName));
    for (int i = 0; i < FFieldNameMap.Count(); ++i) {
        const QString& source = FFieldNameMap.Name(i);
        const QString& field = FFieldNameMap.Value(i);
        // Any name difference is logged as shortened here, unlike the map file's two notes.
        const QString note = source.compare(field, Qt::CaseInsensitive) == 0 ? QString() : QStringLiteral(" (name shortened)");
        log.Info(QStringLiteral("  %1 -> %2, %3%4").arg(source, field, info.FieldTypes.Values(field), note));
    }
}

namespace {
// A field that may hold NULL and is neither a key nor counted up: what a list or a query gives.
void AddPlainField(TTableInfo& info, const QString& name, const QString& type)
{
    // Every flag is stored as FlagToText(false); no default is added.
    const QString no = FlagToText(false);
    info.FieldNames.append(name);
    info.FieldTypes.Add(name, type);
    info.NotNulls.Add(name, no);
    info.PrimaryKeys.Add(name, no);
    info.AutoIncrements.Add(name, no);
}
} // namespace

QString TCreateDestTableCommand::CreateFromFieldList(
    const QString& schema, const QString& tableName, const QStringList& fields)
{
    TTableInfo info;
    info.SchemaName = schema;
    info.TableName = tableName;
    for (const QString& entry : fields) {
        const qsizetype equals = entry.indexOf(u'=');
        // Splits at the first '=': "a=b=c" gives the name "a" and the type "b=c", and an entry
        // without '=' gets an empty type.
        AddPlainField(info, equals < 0 ? entry : entry.left(equals), equals < 0 ? QString() : entry.mid(equals + 1));
    }
    const TBoundTableInfo bound(*FCreator, info);
    FFieldNameMap = FCreator->NormalizeNames();
    // Creates everything at once and writes neither log nor column map.
    FCreator->Execute();
    return info.TableName;
}

QString TCreateDestTableCommand::CreateFromQuery(const QString& schema, const QString& tableName,
    const TTableStruct* columns, const QStringList& names, const QString& destDBType, const QList<TChosenColumn>& chosen)
{
    TDataAccessFieldTypeMap types;
    types.SetDestDBType(destDBType);
    QList<TChosenColumn> wanted = chosen;
    if (wanted.isEmpty()) {
        // With no names given, every column of the query is used; with neither names nor columns
        // the table gets no fields.
        for (const QString& name : names.isEmpty() && columns ? columns->FieldNames : names)
            wanted.append({name, {}});
    }
    TTableInfo info;
    info.SchemaName = schema;
    info.TableName = tableName;
    // The query's own types, for the column map.
    TNameValueList sourceTypes;
    for (const TChosenColumn& column : wanted) {
        const QString& name = column.Field.isEmpty() ? column.Column : column.Field;
        // The source type is the type text followed by the precision text; without columns it is
        // empty.
        const QString sourceType = columns
            ? columns->FieldTypes.Values(column.Column) + columns->FieldPrecisions.Values(column.Column)
            : QString();
        sourceTypes.Add(name, sourceType);
        // Each field takes the destination type converted from the query's source type.
        AddPlainField(info, name, types.ConvertFieldType(sourceType));
    }
    const TBoundTableInfo bound(*FCreator, info);
    FFieldNameMap = FCreator->NormalizeNames();
    FCreator->Execute();
    LogColumnMap(info);
    WriteColumnMapFile(info.TableName, info.FieldTypes, sourceTypes);
    return info.TableName;
}

QStringList TCreateDestTableCommand::CreatedFieldNames(
    const QString& destDBType, const QString& tableName, const QStringList& columns)
{
    // A separate creator without an executor: it only normalizes names and creates nothing.
    const std::unique_ptr<TTableCreator> creator = TTableCreator::Create(destDBType);
    TTableInfo info;
    info.TableName = tableName;
    info.FieldNames = columns;
    const TBoundTableInfo bound(*creator, info);
    creator->NormalizeNames();
    // The names as the destination would store them, in the given order.
    return info.FieldNames;
}

void TCreateDestTableCommand::RunDeferredStatements()
{
    FCreator->RunDeferredStatements();
    // The first map was written before the index files existed; it is rewritten only if any exist
    // now.
    if (!FMappedTable.isEmpty() && !FCreator->IndexFilesOf(FMappedTable).empty())
        WriteColumnMapFile(FMappedTable, FMappedFieldTypes, FMappedSourceTypes);
    // Cleared so a later call does not rewrite the same map.
    FMappedTable.clear();
}
