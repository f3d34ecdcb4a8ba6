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
    const TSqlSyntax& SqlSyntax() const override;
    // The code page of the table's character and memo text, as the store encodes it.
    int TableTextCodePage(TDBConnection* connection, const QString& schema, const QString& table) const override;
    void FlushTable(TDBConnection* connection, const QString& schema, const QString& table) const override;
    void WillVerify(TDBConnection* connection, const QString& schema, const QString& table, bool values) const override;
    bool BeginReplace(TDBConnection* connection, const QString& schema, const QString& table) const override;
    void EndReplace(TDBConnection* connection, const QString& schema, const QString& table, bool keep) const override;
    QString PrepareForWrite(TDBConnection* connection, const QString& schema, const QString& table, bool repair) const override;
    QString VerifyTable(
        TDBConnection* connection, const QString& schema, const QString& table, bool values = false) const override;
    void StartValueCheck(TDBConnection* connection, const QString& schema, const QString& table) const override;
    void SetLargeFiles(TDBConnection* connection, bool largeFiles) const override;
    void SetForeignTags(TDBConnection* connection, const QString& foreignTags) const override;
};
