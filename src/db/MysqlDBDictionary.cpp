#include "db/MysqlDBDictionary.h"

#include "core/TableInfo.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "log/Log.h"

namespace {
QString Text(const TDBQuery& query, const QString& name)
{
    return query.FieldByName(name).AsString();
}

// The parentheses of a full column type as written ("enum('S','ML')" keeps its values' case).
QString ColumnTypeArgs(const QString& columnType)
{
    const qsizetype open = columnType.indexOf(u'(');
    const qsizetype close = columnType.lastIndexOf(u')');
    return open < 0 || close < open ? QString() : columnType.mid(open, close - open + 1);
}

bool TakesUnsigned(const QString& type)
{
    static const QStringList types = {QStringLiteral("tinyint"), QStringLiteral("smallint"),
        QStringLiteral("mediumint"), QStringLiteral("int"), QStringLiteral("integer"), QStringLiteral("bigint"),
        QStringLiteral("float"), QStringLiteral("double"), QStringLiteral("real")};
    return types.contains(type);
}

// The type text of an INFORMATION_SCHEMA.COLUMNS row, with what the type mapping needs to size a
// field that holds every value: precision and scale of exact numbers, the length of character
// and binary types, the values of enumerations and sets, the width of bit(n), the fraction
// digits of times, and "unsigned". Display widths ("int(11)") are left out.
QString TypeText(const TDBQuery& row)
{
    const QString type = Text(row, QStringLiteral("DATA_TYPE")).toLower();
    const QString columnType = Text(row, QStringLiteral("COLUMN_TYPE"));
    const QString unsignedText
        = columnType.contains(QLatin1String("unsigned"), Qt::CaseInsensitive) ? QStringLiteral(" unsigned") : QString();
    if (type.contains(u"decimal") || type.contains(u"numeric"))
        return type + u'(' + Text(row, QStringLiteral("NUMERIC_PRECISION")) + u','
            + Text(row, QStringLiteral("NUMERIC_SCALE")) + u')' + unsignedText;
    if (type == u"char" || type == u"varchar" || type == u"binary" || type == u"varbinary")
        return type + u'(' + Text(row, QStringLiteral("CHARACTER_MAXIMUM_LENGTH")) + u')';
    if (type == u"enum" || type == u"set" || type == u"bit")
        return type + ColumnTypeArgs(columnType);
    if (TakesUnsigned(type))
        return type + unsignedText;
    if (type == u"datetime" || type == u"timestamp" || type == u"time") {
        const QString fraction = Text(row, QStringLiteral("DATETIME_PRECISION"));
        return fraction.isEmpty() || fraction == u"0" ? type : type + u'(' + fraction + u')';
    }
    return type;
}
} // namespace

QStringList TMysqlDBDictionary::GetSchemaNames()
{
    const std::unique_ptr<TDBQuery> query = CreateQuery();
    query->SetSQL(QStringLiteral("select SCHEMA_NAME from INFORMATION_SCHEMA.SCHEMATA"));
    query->Open();
    QStringList names;
    for (; !query->Eof(); query->Next())
        names.append(Text(*query, QStringLiteral("SCHEMA_NAME")));
    return names;
}

QString TMysqlDBDictionary::GetDefaultSchema()
{
    return GetDatabaseName();
}

QStringList TMysqlDBDictionary::GetTableNames(const QString& schema)
{
    return GetTablesByType(schema, QStringLiteral("BASE TABLE"));
}

std::unique_ptr<TDBQuery> TMysqlDBDictionary::OpenTableQuery(
    const QString& sql, const QString& schema, const QString& table)
{
    std::unique_ptr<TDBQuery> query = CreateQuery();
    query->SetSQL(sql);
    // Bound, not pasted into the text: a quote in a name must not end the literal.
    query->ParamByName(QStringLiteral("SchemaName")).SetText(schema);
    query->ParamByName(QStringLiteral("TableName")).SetText(table);
    query->Open();
    return query;
}

TNameValueList TMysqlDBDictionary::GetDBFieldTypes(const QString& schema, const QString& table)
{
    TLog::GlobalLogger().Debug(QStringLiteral("TMysqlDBDictionary.GetDBFieldTypes: ") + schema + u'.' + table);
    const auto query = OpenTableQuery(QStringLiteral("SELECT COLUMN_NAME, COLUMN_TYPE FROM INFORMATION_SCHEMA.COLUMNS "
                                                     "WHERE TABLE_SCHEMA=:SchemaName and TABLE_NAME =:TableName "
                                                     "ORDER BY ORDINAL_POSITION"),
        schema, table);
    TNameValueList types;
    for (; !query->Eof(); query->Next())
        types.SetValue(
            Text(*query, QStringLiteral("COLUMN_NAME")), Text(*query, QStringLiteral("COLUMN_TYPE")).toLower());
    return types;
}

std::unique_ptr<TTableInfo> TMysqlDBDictionary::GetTableInfo(const QString& schema, const QString& table)
{
    TLog::GlobalLogger().Debug(QStringLiteral("TMysqlDBDictionary.GetTableInfo: ") + schema + u'.' + table);
    auto info = std::make_unique<TTableInfo>();
    info->SchemaName = schema;
    info->TableName = table;
    {
        const auto columns = OpenTableQuery(
            QStringLiteral("SELECT COLUMN_NAME, DATA_TYPE, COLUMN_TYPE, COLUMN_DEFAULT, IS_NULLABLE, "
                           "CHARACTER_MAXIMUM_LENGTH, NUMERIC_PRECISION, NUMERIC_SCALE, DATETIME_PRECISION, EXTRA "
                           "FROM INFORMATION_SCHEMA.COLUMNS "
                           "WHERE TABLE_SCHEMA=:SchemaName and TABLE_NAME =:TableName ORDER BY ORDINAL_POSITION"),
            schema, table);
        for (; !columns->Eof(); columns->Next()) {
            const QString name = Text(*columns, QStringLiteral("COLUMN_NAME"));
            info->FieldNames.append(name);
            info->FieldTypes.SetValue(name, TypeText(*columns));
            info->NotNulls.SetValue(name, FlagToText(Text(*columns, QStringLiteral("IS_NULLABLE")) == u"NO"));
            info->AutoIncrements.SetValue(
                name, FlagToText(Text(*columns, QStringLiteral("EXTRA")) == u"auto_increment"));
            info->Defaults.SetValue(name, Text(*columns, QStringLiteral("COLUMN_DEFAULT")));
        }
    }
    // COLLATION is "D" for a column in descending order.
    const auto indexes = OpenTableQuery(QStringLiteral("SELECT INDEX_NAME,COLUMN_NAME,NON_UNIQUE,COLLATION  FROM "
                                                       "INFORMATION_SCHEMA.STATISTICS  WHERE TABLE_SCHEMA = "
                                                       ":SchemaName and TABLE_NAME=:TableName "
                                                       "ORDER BY INDEX_NAME, SEQ_IN_INDEX"),
        schema, table);
    for (; !indexes->Eof(); indexes->Next()) {
        const QString index = Text(*indexes, QStringLiteral("INDEX_NAME"));
        const QString column = Text(*indexes, QStringLiteral("COLUMN_NAME"));
        if (index == u"PRIMARY") {
            info->PrimaryKeys.SetValue(column, FlagToText(true));
            continue;
        }
        info->AddIndexColumn(index, column);
        const QString order
            = Text(*indexes, QStringLiteral("COLLATION")) == u"D" ? QStringLiteral("D") : QStringLiteral("A");
        const QString orders = info->IndexOrders.Values(index);
        info->IndexOrders.SetValue(index, orders.isEmpty() ? order : orders + u',' + order);
        info->IndexTypes.SetValue(index,
            Text(*indexes, QStringLiteral("NON_UNIQUE")) == u"0" ? QStringLiteral("UNIQUE")
                                                                 : QStringLiteral("NON_UNIQUE"));
    }
    return info;
}
