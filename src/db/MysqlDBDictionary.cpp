#include "db/MysqlDBDictionary.h"

#include <algorithm>

#include "core/TableInfo.h"
#include "db/MysqlDBHelper.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "log/Log.h"

#include <QSet>

namespace {
using TRowTexts = TMysqlDBDictionary::TRowTexts;

QString Text(const TDBQuery& query, const QString& name)
{
    return query.FieldByName(name).AsString();
}

// One row of TRowTexts: its fields, named as the query names them.
struct TRow {
    const QStringList& Fields;
    const QString* Values;
};

QString Text(const TRow& row, const QString& name)
{
    return row.Values[row.Fields.indexOf(name)];
}

// The rows of rows, each as TRow.
std::vector<TRow> Rows(const TRowTexts& rows, const QStringList& fields)
{
    std::vector<TRow> list;
    for (qsizetype at = 0; at + fields.size() <= rows.size(); at += fields.size())
        list.push_back({fields, rows.constData() + at});
    return list;
}

// The INFORMATION_SCHEMA columns the dictionary reads of a table's columns and of its indexes.
const QStringList& ColumnFields()
{
    static const QStringList fields {QStringLiteral("COLUMN_NAME"), QStringLiteral("DATA_TYPE"),
        QStringLiteral("COLUMN_TYPE"), QStringLiteral("COLUMN_DEFAULT"), QStringLiteral("IS_NULLABLE"),
        QStringLiteral("CHARACTER_MAXIMUM_LENGTH"), QStringLiteral("NUMERIC_PRECISION"),
        QStringLiteral("NUMERIC_SCALE"), QStringLiteral("DATETIME_PRECISION"), QStringLiteral("EXTRA")};
    return fields;
}

const QStringList& IndexFields()
{
    static const QStringList fields {QStringLiteral("INDEX_NAME"), QStringLiteral("COLUMN_NAME"),
        QStringLiteral("NON_UNIQUE"), QStringLiteral("COLLATION")};
    return fields;
}

// The fields of the query's current row, each read the way a row is read while the query is
// open, added to rows; texts met before are shared with their first copy.
void AddRow(const TDBQuery& query, const QStringList& fields, TRowTexts& rows, QSet<QString>* texts = nullptr)
{
    for (const QString& field : fields) {
        QString value = Text(query, field);
        if (texts)
            value = *texts->insert(value);
        rows.append(value);
    }
}

TRowTexts RowsOf(TDBQuery& query, const QStringList& fields)
{
    TRowTexts rows;
    for (; !query.Eof(); query.Next())
        AddRow(query, fields, rows);
    return rows;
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
QString TypeText(const TRow& row)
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
    return SortedSchemaNames(names);
}

bool TMysqlDBDictionary::IsSystemSchema(const QString& name)
{
    static const QStringList system = {QStringLiteral("information_schema"), QStringLiteral("mysql"),
        QStringLiteral("performance_schema"), QStringLiteral("sys")};
    return system.contains(name, Qt::CaseInsensitive);
}

QStringList TMysqlDBDictionary::SortedSchemaNames(QStringList names)
{
    std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const bool aSystem = IsSystemSchema(a);
        if (aSystem != IsSystemSchema(b))
            return !aSystem;
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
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
    if (!table.isNull()) // the whole schema's rows otherwise
        query->ParamByName(QStringLiteral("TableName")).SetText(table);
    query->Open();
    return query;
}

const TMysqlDBDictionary::TSchemaSnapshot* TMysqlDBDictionary::Snapshot(const QString& schema, const QString& table)
{
    if (!InRun())
        return nullptr;
    TSchemaSnapshot& snapshot = FSnapshots[schema];
    if (!snapshot.Read) {
        // A run of a few tables asks for them one by one: a schema may hold thousands more.
        snapshot.Asked.insert(table);
        if (snapshot.Asked.size() < kSnapshotAfter)
            return nullptr;
        TLog::GlobalLogger().Debug(QStringLiteral("Reading the columns and indexes of every table of %1").arg(schema));
        const auto columns = OpenTableQuery(
            QStringLiteral("SELECT TABLE_NAME, ") + ColumnFields().join(QStringLiteral(", "))
                + QStringLiteral(" FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_SCHEMA=:SchemaName "
                                 "ORDER BY TABLE_NAME, ORDINAL_POSITION"),
            schema, QString());
        QSet<QString> texts;
        for (; !columns->Eof(); columns->Next())
            AddRow(*columns, ColumnFields(), snapshot.Columns[Text(*columns, QStringLiteral("TABLE_NAME"))], &texts);
        const auto indexes = OpenTableQuery(
            QStringLiteral("SELECT TABLE_NAME, ") + IndexFields().join(QStringLiteral(", "))
                + QStringLiteral(" FROM INFORMATION_SCHEMA.STATISTICS WHERE TABLE_SCHEMA=:SchemaName "
                                 "ORDER BY TABLE_NAME, INDEX_NAME, SEQ_IN_INDEX"),
            schema, QString());
        for (; !indexes->Eof(); indexes->Next())
            AddRow(*indexes, IndexFields(), snapshot.Indexes[Text(*indexes, QStringLiteral("TABLE_NAME"))], &texts);
        // Whether each is a view, and its estimate: what reading a table asks first.
        const auto tables = OpenTableQuery(QStringLiteral("SELECT TABLE_NAME, TABLE_TYPE, TABLE_ROWS FROM "
                                                          "INFORMATION_SCHEMA.TABLES WHERE TABLE_SCHEMA=:SchemaName"),
            schema, QString());
        for (; !tables->Eof(); tables->Next()) {
            TTableEstimate& estimate = snapshot.Tables[tables->AsText(0)];
            estimate.View = TMysqlDBHelper::ReadsAsView(*tables, 1, estimate.Rows);
        }
        snapshot.Read = true;
        snapshot.Asked.clear();
    }
    return &snapshot;
}

std::optional<TDBDictionary::TTableEstimate> TMysqlDBDictionary::TableInRun(const QString& schema, const QString& table)
{
    // Only a reading already made answers: asking whether a table is a view does not start one.
    if (!InRun())
        return std::nullopt;
    const auto snapshot = FSnapshots.find(schema);
    if (snapshot == FSnapshots.end() || !snapshot->second.Read)
        return std::nullopt;
    const auto found = snapshot->second.Tables.find(table);
    if (found == snapshot->second.Tables.end())
        return std::nullopt;
    return found->second;
}

void TMysqlDBDictionary::DropRunSnapshot()
{
    FSnapshots.clear();
}

TMysqlDBDictionary::TRowTexts TMysqlDBDictionary::ColumnRows(const QString& schema, const QString& table)
{
    // A table the reading does not hold by its exact name (made since, or named in other letter
    // case) is asked for on its own, as outside a run.
    if (const TSchemaSnapshot* snapshot = Snapshot(schema, table)) {
        const auto found = snapshot->Columns.find(table);
        if (found != snapshot->Columns.end())
            return found->second;
    }
    const auto query = OpenTableQuery(QStringLiteral("SELECT ") + ColumnFields().join(QStringLiteral(", "))
            + QStringLiteral(" FROM INFORMATION_SCHEMA.COLUMNS "
                             "WHERE TABLE_SCHEMA=:SchemaName and TABLE_NAME =:TableName ORDER BY ORDINAL_POSITION"),
        schema, table);
    return RowsOf(*query, ColumnFields());
}

TMysqlDBDictionary::TRowTexts TMysqlDBDictionary::IndexRows(const QString& schema, const QString& table)
{
    // A table with columns in the reading but without index rows has no index.
    if (const TSchemaSnapshot* snapshot = Snapshot(schema, table); snapshot && snapshot->Columns.count(table)) {
        const auto found = snapshot->Indexes.find(table);
        return found == snapshot->Indexes.end() ? TRowTexts() : found->second;
    }
    const auto query = OpenTableQuery(QStringLiteral("SELECT ") + IndexFields().join(QStringLiteral(","))
            + QStringLiteral("  FROM INFORMATION_SCHEMA.STATISTICS  WHERE TABLE_SCHEMA = :SchemaName and "
                             "TABLE_NAME=:TableName ORDER BY INDEX_NAME, SEQ_IN_INDEX"),
        schema, table);
    return RowsOf(*query, IndexFields());
}

TNameValueList TMysqlDBDictionary::GetDBFieldTypes(const QString& schema, const QString& table)
{
    TLog::GlobalLogger().Debug(QStringLiteral("TMysqlDBDictionary.GetDBFieldTypes: ") + schema + u'.' + table);
    TNameValueList types;
    const TRowTexts rows = ColumnRows(schema, table);
    for (const TRow& row : Rows(rows, ColumnFields()))
        types.SetValue(Text(row, QStringLiteral("COLUMN_NAME")), Text(row, QStringLiteral("COLUMN_TYPE")).toLower());
    return types;
}

std::unique_ptr<TTableInfo> TMysqlDBDictionary::GetTableInfo(const QString& schema, const QString& table)
{
    TLog::GlobalLogger().Debug(QStringLiteral("TMysqlDBDictionary.GetTableInfo: ") + schema + u'.' + table);
    auto info = std::make_unique<TTableInfo>();
    info->SchemaName = schema;
    info->TableName = table;
    const TRowTexts columns = ColumnRows(schema, table);
    for (const TRow& column : Rows(columns, ColumnFields())) {
        const QString name = Text(column, QStringLiteral("COLUMN_NAME"));
        info->FieldNames.append(name);
        info->FieldTypes.SetValue(name, TypeText(column));
        info->NotNulls.SetValue(name, FlagToText(Text(column, QStringLiteral("IS_NULLABLE")) == u"NO"));
        info->AutoIncrements.SetValue(name, FlagToText(Text(column, QStringLiteral("EXTRA")) == u"auto_increment"));
        info->Defaults.SetValue(name, Text(column, QStringLiteral("COLUMN_DEFAULT")));
    }
    // COLLATION is "D" for a column in descending order.
    const TRowTexts indexes = IndexRows(schema, table);
    for (const TRow& row : Rows(indexes, IndexFields())) {
        const QString index = Text(row, QStringLiteral("INDEX_NAME"));
        const QString column = Text(row, QStringLiteral("COLUMN_NAME"));
        if (index == u"PRIMARY") {
            info->PrimaryKeys.SetValue(column, FlagToText(true));
            continue;
        }
        info->AddIndexColumn(index, column);
        const QString order
            = Text(row, QStringLiteral("COLLATION")) == u"D" ? QStringLiteral("D") : QStringLiteral("A");
        const QString orders = info->IndexOrders.Values(index);
        info->IndexOrders.SetValue(index, orders.isEmpty() ? order : orders + u',' + order);
        info->IndexTypes.SetValue(index,
            Text(row, QStringLiteral("NON_UNIQUE")) == u"0" ? QStringLiteral("UNIQUE")
                                                                 : QStringLiteral("NON_UNIQUE"));
    }
    return info;
}
