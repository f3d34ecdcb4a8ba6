#pragma once

#include "core/NameValueList.h"
#include "platform/Object.h"
#include "tables/DataAccessFieldTypeMap.h"

#include <QString>
#include <QStringList>

// Proposes a new table for a query's columns: their data-access field types become the target
// kind's type texts.
class TTableCreateHelper : public TObject {
public:
    QString SchemaName;
    QString TableName; // the proposed table name
    TNameValueList FieldTypes; // field name = target type text
    QStringList FieldNames; // bare names, used when FieldTypes is empty

    // fieldTypeNames: field name = data-access field type name ("ftString", ...).
    void MapFieldTypes(const TNameValueList& fieldTypeNames, const QString& destDBType);

private:
    TDataAccessFieldTypeMap FTypeMap;
};
