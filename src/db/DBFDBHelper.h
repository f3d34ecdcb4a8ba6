#pragma once

#include "db/DBHelper.h"

// The dialect of the DBF store: names in square brackets, no SQL text-to-date function, and the
// DBF field types for large objects.
class TDBFDBHelper : public TDBHelper {
public:
    QString QuoteName(const QString& name) const override;
    bool HasStringToDateFunction() const override;
    QString GetBlobTypeName() const override;
    QString GetClobTypeName() const override;
};
