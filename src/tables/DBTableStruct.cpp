/*
 * Reads a table's column layout through the object factory's dictionary. FillStruct first takes
 * the database's own field types, then opens the dictionary's select with "where 1=0", so no rows
 * come back and only the column descriptions are read. For each column it records the name, the
 * field type and either its precision and scale or its text length. Every step goes through
 * Factory, which throws when no object factory was set.
 */
#include "tables/DBTableStruct.h"

#include "db/DBDictionary.h"
#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBQuery.h"
#include "log/Log.h"
#include "platform/Exception.h"

void TDBTableStruct::SetObjectFactory(TDBObjectFactory* factory)
{
    FObjectFactory = factory;
    // A null factory leaves the previous DBType in place; only a real factory replaces it.
    if (factory)
        SetDBType(factory->GetDBType());
}

TDBObjectFactory& TDBTableStruct::Factory() const
{
    if (!FObjectFactory)
        throw TException(QStringLiteral("Table %1 has no database connection to read its structure from.").arg(TableName));
    return *FObjectFactory;
}

void TDBTableStruct::FillStruct()
{
    TLogger& log = TLog::GlobalLogger();
    log.Debug(QStringLiteral("TDBTableStruct.FillStruct, DBType: ") + DBType());
    TDBDictionary& dictionary = *Factory().GetDictionary();
    FieldDBTypes = dictionary.GetDBFieldTypes(SchemaName, TableName);
    log.Debug(QStringLiteral("TDBTableStruct.FillStruct, GetDBFieldTypes: ") + SchemaName + u'.' + TableName);
    const QString sql = dictionary.GetSelectSql(SchemaName, TableName) + QStringLiteral(" where 1=0");
    FetchFieldNamesAndTypes(sql);
    log.Debug(QStringLiteral("TDBTableStruct.FillStruct, FetchFieldNamesAndTypes: ") + sql);
}

namespace {
bool IsSizedText(TFieldType type)
{
    return type == TFieldType::ftString || type == TFieldType::ftWideString || type == TFieldType::ftFixedChar
        || type == TFieldType::ftFixedWideChar;
}
} // namespace

void TDBTableStruct::FetchFieldNamesAndTypes(const QString& sql)
{
    // The lists are cleared first, so a second call does not append columns to those of the
    // previous one.
    FieldNames.clear();
    SelectedFields.clear();
    FieldTypes.Clear();
    FieldPrecisions.Clear();
    TDBQuery query(Factory().GetConnection());
    query.SetColumnsOnly();
    Factory().GetDictionary()->Helper().OpenFirstRows(query, sql, 0);
    // Each column lands in FieldNames and SelectedFields in query order. Precision is checked
    // before size, so a sized text column that also reports a precision keeps that precision and
    // gets no "(n)" length entry.
    for (int i = 0; i < query.FieldCount(); ++i) {
        const TDBField& field = query.Field(i);
        FieldNames.append(field.FieldName());
        SelectedFields.append(field.FieldName());
        SetFieldType(field.FieldName(), field.DataType());
        // A time's digits of a second's fraction decide the width of the text it becomes.
        if (field.Def().Precision > 0 || (field.DataType() == TFieldType::ftTime && field.Def().Scale > 0))
            SetFieldPrecision(field.FieldName(), field.Def().Precision, field.Def().Scale);
        // A text column's length, so a VARCHAR(40) becomes a field of 40 characters, not 254.
        else if (IsSizedText(field.DataType()) && field.Def().Size > 0)
            FieldPrecisions.SetValue(field.FieldName(), QStringLiteral("(%1)").arg(field.Def().Size));
    }
}
