/*
 * Rewrites a source table description for a destination kind. Map reads the description from the
 * source dictionary and renames it. MapInfo then runs its steps in a fixed order: DBF field rules
 * (only for DBF into another kind), defaults simplified while the types are still the source's,
 * types converted by the type map, the steps that read the converted types, and last autoincrement
 * fields made primary keys.
 */
#include "tables/TableInfoMapper.h"

#include "core/KindRegistry.h"
#include "core/TableInfo.h"
#include "db/DBDictionary.h"
#include "log/Log.h"
#include "platform/Exception.h"

namespace {
// Logs a debug line only when the step changed the value.
void LogChange(const QString& step, const QString& before, const QString& after)
{
    if (before != after)
        TLog::GlobalLogger().Debug(QStringLiteral("TTableInfoMapper.") + step + QStringLiteral(": ") + before
            + QStringLiteral(" => ") + after);
}

// Strips one pair of enclosing single quotes and undoes doubled quotes inside, so "'it''s'" gives
// it's. A lone "'" or text quoted on one side only comes back as it is.
QString WithoutEnclosingQuotes(const QString& text)
{
    if (text.size() >= 2 && text.startsWith(u'\'') && text.endsWith(u'\''))
        return text.mid(1, text.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
    return text;
}
} // namespace

TTableInfoMapper::TTableInfoMapper(TDBDictionary* sourceDictionary)
    : FSourceDictionary(sourceDictionary)
{
}

std::unique_ptr<TTableInfo> TTableInfoMapper::Map(const QString& sourceDBType, const QString& sourceSchema,
    const QString& destTable, const QString& destSchema, const QString& destDBType, const QString& sourceTable)
{
    TLog::GlobalLogger().Debug(QStringLiteral("TTableInfoMapper.Map: ") + sourceDBType + u' ' + sourceSchema + u'.'
        + sourceTable + QStringLiteral(" to ") + destDBType + u' ' + destSchema + u'.' + destTable);
    if (!FSourceDictionary)
        throw TException(QStringLiteral("Cannot map table %1: no source database is connected.").arg(sourceTable));
    std::unique_ptr<TTableInfo> info = FSourceDictionary->GetTableInfo(sourceSchema, sourceTable);
    // Only the names change here; fields, types and indexes stay the source's until MapInfo
    // converts them.
    info->SchemaName = destSchema;
    info->TableName = destTable;
    MapInfo(*info, sourceDBType, destDBType);
    return info;
}

void TTableInfoMapper::MapInfo(TTableInfo& info, const QString& sourceDBType, const QString& destDBType)
{
    SetKinds(sourceDBType, destDBType);
    // The DBF rules run first, so the defaults they clear and the autoincrement flags they set are
    // what the later steps see.
    if (FSourceKind == u"dbf" && FDestKind != u"dbf")
        KeysOfDBFFields(info);
    ConvertDefaultValuesBySourceDBType(info);
    FTypeMap.SetSourceDBType(sourceDBType);
    FTypeMap.SetDestDBType(destDBType);
    info.FieldTypes = FTypeMap.ConvertTypes(info.FieldTypes);
    AdjustTypes(info);
    ConvertDefaultValuesByDestDBType(info);
    // Indexes stay as read for a DBF target; the creator decides what it can build of them.
    AutoIncrementsArePrimaryKeys(info);
}

void TTableInfoMapper::SetKinds(const QString& sourceDBType, const QString& destDBType)
{
    FSourceDBType = sourceDBType;
    FDestDBType = destDBType;
    FSourceKind = TKindRegistry::KindOf(sourceDBType).toLower();
    FDestKind = TKindRegistry::KindOf(destDBType).toLower();
}

QString TTableInfoMapper::SimplifyDefaultValue(const QString& value)
{
    QString result = value;
    const qsizetype open = result.indexOf(u'(');
    // Keeps the text inside the first parentheses unless it holds "()": "((0))" gives "(0", then 0
    // after the inner '('. "(getdate())" stays whole.
    if (open >= 0 && result.contains(u')') && !result.contains(QLatin1String("()"))) {
        const qsizetype close = result.indexOf(u')', open);
        if (close > open) {
            result = result.mid(open + 1, close - open - 1);
            const qsizetype inner = result.indexOf(u'(');
            if (inner >= 0)
                result = result.mid(inner + 1);
        }
    }
    if (result.contains(QLatin1String("::")))
        result = result.contains(QLatin1String("seq")) ? QString() : result.left(result.indexOf(QLatin1String("::")));
    if (result.contains(QLatin1String("N'")))
        result = result.mid(result.indexOf(u'N') + 1);
    result = WithoutEnclosingQuotes(result);
    TLog::GlobalLogger().Debug(
        QStringLiteral("TTableInfoMapper.SimplifyDefaultValue: ") + value + QStringLiteral(" => ") + result);
    return result;
}

void TTableInfoMapper::ConvertDefaultValuesBySourceDBType(TTableInfo& info) const
{
    for (qsizetype i = info.FieldNames.size() - 1; i >= 0; --i) {
        const QString& field = info.FieldNames[i];
        const QString old = info.Defaults.Values(field);
        QString value = SimplifyDefaultValue(old);
        if (FSourceKind != FDestKind && FSourceKind == u"mysql") {
            const QString type = TColumnTypeText::Parse(info.FieldTypes.Values(field)).Base;
            // For a MySQL source going into another kind, a bit default is 1 when any '1' appears,
            // so b'1' gives 1 and an empty default gives 0.
            if (type == u"bit")
                value = value.contains(u'1') ? QStringLiteral("1") : QStringLiteral("0");
            else if (type.contains(QLatin1String("int")))
                value.remove(u'"');
        }
        // A field without a default gains an entry only when the rules produced a value, such as
        // the 0 of a MySQL bit field.
        if (value != old || info.Defaults.Contains(field))
            info.Defaults.SetValue(field, value);
        LogChange(QStringLiteral("ConvertDefaultValuesBySourceDBType"), old, value);
    }
}

void TTableInfoMapper::AdjustTypes(TTableInfo& info) const
{
    if (FSourceKind == FDestKind)
        return;
    for (const QString& field : std::as_const(info.FieldNames)) {
        // Only an autoincrement field whose converted type is exactly numeric(18,0) becomes
        // bigint.
        if (info.IsAutoIncrement(field) && info.FieldTypes.Values(field) == u"numeric(18,0)")
            info.FieldTypes.SetValue(field, QStringLiteral("bigint"));
    }
}

void TTableInfoMapper::ConvertDefaultValuesByDestDBType(TTableInfo& info) const
{
    if (FSourceKind == FDestKind)
        return;
    for (qsizetype i = info.FieldNames.size() - 1; i >= 0; --i) {
        const QString& field = info.FieldNames[i];
        const QString old = info.Defaults.Values(field);
        // Only a default spelled null, in any letter case, is replaced: by 0 where the converted
        // type text contains int, otherwise by an empty default.
        if (old.compare(QLatin1String("null"), Qt::CaseInsensitive) != 0)
            continue;
        const QString value
            = info.FieldTypes.Values(field).contains(QLatin1String("int")) ? QStringLiteral("0") : QString();
        info.Defaults.SetValue(field, value);
        LogChange(QStringLiteral("ConvertDefaultValuesByDestDBType"), old, value);
    }
}

void TTableInfoMapper::KeysOfDBFFields(TTableInfo& info)
{
    // A blank date or number of a DBF field is NULL in the new table, so every field may be NULL;
    // a DBF default is a rule of the program that wrote the file, not of the data, and stays behind.
    TNameValueList primaryKeys;
    for (const QString& field : std::as_const(info.FieldNames)) {
        info.NotNulls.SetValue(field, FlagToText(false));
        info.Defaults.SetValue(field, QString());
        // A field is autoincrement when its source type text starts with autoinc; every other
        // field is set to not.
        info.AutoIncrements.SetValue(field, FlagToText(info.FieldTypes.Values(field).startsWith(QLatin1String("autoinc"))));
        primaryKeys.SetValue(field, FlagToText(false));
    }
    // The first primary or candidate tag on one plain field is the primary key; its tag is then
    // no index of its own.
    for (int i = 0; i < info.IndexColumns.Count(); ++i) {
        const QString index = info.IndexColumns.Name(i);
        const QString column = info.IndexColumns.Value(i);
        // Skipped are tags that are not unique, tags on several columns (a comma in the value) and
        // expressions that name no field.
        if (!info.IsUniqueIndex(index) || column.contains(u',') || !info.FieldNames.contains(column))
            continue;
        primaryKeys.SetValue(column, FlagToText(true));
        info.IndexColumns.Remove(index);
        break;
    }
    // Replaces the whole key list, so keys the DBF description held are dropped and every other
    // field is marked false.
    info.PrimaryKeys = primaryKeys;
}

void TTableInfoMapper::AutoIncrementsArePrimaryKeys(TTableInfo& info)
{
    // Adds keys without clearing any, so an autoincrement field joins a key already set; same-kind
    // mappings pass here too.
    for (const QString& field : std::as_const(info.FieldNames)) {
        if (info.IsAutoIncrement(field))
            info.PrimaryKeys.SetValue(field, FlagToText(true));
    }
}
