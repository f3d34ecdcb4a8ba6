#pragma once

#include "tables/TableCreator.h"

// The table creator of MySQL (tables made from the main window's database tree): backquoted
// names, defaults, AUTO_INCREMENT and a UTF-8 table.
class TMysqlTableCreator : public TTableCreator {
public:
    TMysqlTableCreator();

    std::unique_ptr<TDBHelper> CreateDBHelper() const override;
    QString GetDefaultClause() const override;
    QString GetAutoIncrementClause() const override;
    QString GetTableSuffix() const override;
    void FillDataTypes() override;
    void FillLargeObjectTypes() override;
    int MaxTableNameLength() const override;
    int MaxFieldNameLength() const override;
    QString AdjustName(const QString& name) const override;
    bool SupportsAutoIncrement() const override;
};
