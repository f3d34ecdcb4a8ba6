/*
 * Maps data-access field type names to DBF column type texts with one static table. The table is
 * chosen only when the normalized target kind is "dbf"; for any other kind ConvertFieldType
 * returns empty.
 */
#include "tables/DelphiFieldTypeMap.h"

#include "db/DBKindNames.h"

namespace {
// Field type without "ft", lower case = DBF type text.
const TNameValueList& DBFTable()
{
    static const TNameValueList table = [] {
        TNameValueList list;
        const std::pair<const char*, const char*> entries[]
            = {{"integer", "integer"}, {"largeint", "numeric"}, {"bytes", "varchar(254)"}, {"boolean", "logical"},
                {"string", "varchar(254)"}, {"widestring", "varchar(254)"}, {"datetime", "datetime"}, {"date", "date"},
                {"time", "datetime"}, {"timestamp", "datetime"}, {"float", "float"}, {"blob", "blob"}, {"memo", "memo"},
                {"unknown", "varchar(254)"}};
        for (const auto& [name, value] : entries)
            list.Add(QLatin1String(name), QLatin1String(value));
        return list;
    }();
    return table;
}
} // namespace

void TDelphiFieldTypeMap::SetDestDBType(const QString& name)
{
    FDestDBType = name;
    // Any kind other than dbf clears the table, so later conversions give empty.
    FTable = NormalizeDBKind(name).toLower() == u"dbf" ? &DBFTable() : nullptr;
}

QString TDelphiFieldTypeMap::ConvertFieldType(const QString& fieldTypeName) const
{
    if (!FTable)
        return QString();
    // Lowercases and removes every "ft" in the name, so "ftString" becomes "string"; a sized name
    // such as "ftString(40)" becomes "string(40)", misses the table and takes "unknown".
    const QString key = fieldTypeName.toLower().remove(QStringLiteral("ft"));
    const int index = FTable->IndexOfName(key);
    return index >= 0 ? FTable->Value(index) : FTable->Values(QStringLiteral("unknown"));
}
