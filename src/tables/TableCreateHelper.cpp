/*
 * Converts each query column's data-access type into a target type text through the field type
 * map, logging the source and the resulting lists at debug level.
 */
#include "tables/TableCreateHelper.h"

#include "log/Log.h"

void TTableCreateHelper::MapFieldTypes(const TNameValueList& fieldTypeNames, const QString& destDBType)
{
    // Chooses the map's table before any conversion; an unsupported kind makes every type empty.
    FTypeMap.SetDestDBType(destDBType);
    TLogger& log = TLog::GlobalLogger();
    log.Debug(QStringLiteral("Source DB Type: Query"));
    log.Debug(fieldTypeNames.ToStrings().join(QStringLiteral("\r\n")));
    // Cleared so fields from an earlier mapping do not remain.
    FieldTypes.Clear();
    for (const TNameValueList::TEntry& entry : fieldTypeNames)
        FieldTypes.SetValue(entry.Name, FTypeMap.ConvertFieldType(entry.Value));
    log.Debug(QStringLiteral("Dest DB Type: ") + destDBType);
    log.Debug(FieldTypes.ToStrings().join(QStringLiteral("\r\n")));
}
