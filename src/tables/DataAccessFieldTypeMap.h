#pragma once

#include "core/NameValueList.h"
#include "platform/Object.h"

#include <QString>

// Maps data-access field types ("ftString", "ftInteger", ...) to a target kind's type texts, for
// sources that have no database types of their own (query results): tables for the "dbf" and the
// "mysql" targets.
class TDataAccessFieldTypeMap : public TObject {
public:
    void SetDestDBType(const QString& name);
    // Empty when no table is chosen; a field type the table lacks takes its "unknown" entry.
    QString ConvertFieldType(const QString& fieldTypeName) const;

private:
    QString FDestDBType;
    const TNameValueList* FTable = nullptr;
    bool FMysql = false;
};
