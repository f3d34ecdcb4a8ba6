#include "db/DBFDBDictionary.h"

#include "core/TableInfo.h"
#include "dbaccess/DBMetaData.h"
#include "platform/Exception.h"

void TDBFDBDictionary::GetIndexes(const QString& schema, const QString& table, TTableInfo& tableInfo)
{
    std::unique_ptr<TDBMetaData> columns;
    try {
        columns = OpenTableMetaData(QStringLiteral("IndexColumns"), schema, table);
    } catch (const TException&) {
        // The store may know the table only under its bracketed name.
        columns = OpenTableMetaData(QStringLiteral("IndexColumns"), schema, u'[' + table + u']');
    }
    // A row per field of each tag of the production index, in key order.
    for (; !columns->Eof(); columns->Next()) {
        const QString column = columns->FieldByName(QStringLiteral("COLUMN_NAME")).AsString();
        if (column == u"DELETED")
            continue;
        const QString index = columns->FieldByName(QStringLiteral("INDEX_NAME")).AsString();
        const bool unique = columns->FieldByName(QStringLiteral("UNIQUE")).AsString() == u"1";
        tableInfo.IndexTypes.SetValue(index, unique ? QStringLiteral("UNIQUE") : QStringLiteral("NON_UNIQUE"));
        tableInfo.AddIndexColumn(index, column);
        const QString order = columns->FieldByName(QStringLiteral("SORT_ORDER")).AsString() == u"D"
            ? QStringLiteral("D")
            : QStringLiteral("A");
        const QString orders = tableInfo.IndexOrders.Values(index);
        tableInfo.IndexOrders.SetValue(index, orders.isEmpty() ? order : orders + u',' + order);
    }
}

void TDBFDBDictionary::AfterGetTableInfo(const QString& schema, const QString& table, TTableInfo& tableInfo)
{
    const auto rows = OpenTableMetaData(QStringLiteral("SkippedColumns"), schema, table);
    for (; !rows->Eof(); rows->Next())
        tableInfo.SkippedFields.SetValue(rows->FieldByName(QStringLiteral("COLUMN_NAME")).AsString(),
            QStringLiteral("type letter %1, skipped").arg(rows->FieldByName(QStringLiteral("TYPE_LETTER")).AsString()));
}

QStringList TDBFDBDictionary::GetSchemaNames()
{
    return QStringList();
}

QString TDBFDBDictionary::GetDefaultSchema()
{
    return QString();
}

QStringList TDBFDBDictionary::GetViewNames(const QString& schema)
{
    Q_UNUSED(schema);
    return QStringList();
}

QStringList TDBFDBDictionary::GetKeyColumns(const QString& schema, const QString& table)
{
    TTableInfo info;
    GetIndexes(schema, table, info);
    QStringList columns;
    // A tag of one field keys that field; a tag over several fields keys none of them alone.
    for (const TNameValueList::TEntry& index : info.IndexColumns) {
        if (!index.Value.contains(u',') && !columns.contains(index.Value))
            columns.append(index.Value);
    }
    return columns;
}

QString TDBFDBDictionary::GetDropTableSql(const QString& schema, const QString& table)
{
    Q_UNUSED(schema);
    // The store lists a name it must quote in brackets ("[order items]"); the name inside goes in
    // double quotes, its own double quotes doubled, so that no name can reach another table.
    const bool bracketed = table.size() >= 2 && table.startsWith(u'[') && table.endsWith(u']') && table.count(u']') == 1;
    QString quoted = bracketed ? table.mid(1, table.size() - 2) : table;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return QStringLiteral("drop table \"") + quoted + u'"';
}
