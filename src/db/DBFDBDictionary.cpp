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
    for (; !columns->Eof(); columns->Next()) {
        const QString column = columns->FieldByName(QStringLiteral("COLUMN_NAME")).AsString();
        if (column == u"DELETED")
            continue;
        tableInfo.IndexTypes.SetValue(column, QStringLiteral("NON_UNIQUE"));
        tableInfo.IndexColumns.SetValue(column, column);
    }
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
    for (const TNameValueList::TEntry& index : info.IndexColumns)
        columns.append(index.Value);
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
