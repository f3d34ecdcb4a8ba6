#pragma once

#include "dbaccess/DBDataSet.h"

#include <QString>

// A metadata list of the connection's database: kinds "Tables", "Columns", "Indexes",
// "IndexColumns" (and whatever else the provider lists), filtered by named restrictions
// ("TABLE_SCHEMA", "TABLE_NAME", ...); the rows have the named columns ("TABLE_NAME",
// "COLUMN_NAME", "DATA_TYPE", ...). A restriction with an empty value filters nothing.
class TDBMetaData : public TDBDataSet {
public:
    explicit TDBMetaData(TDBConnection* connection = nullptr);

    const QString& MetaDataKind() const { return FKind; }
    void SetMetaDataKind(const QString& kind);

    QString Restriction(const QString& name) const { return FRestrictions.Value(name); }
    void SetRestriction(const QString& name, const QString& value) { FRestrictions.SetValue(name, value); }
    void ClearRestrictions() { FRestrictions.Clear(); }
    const TDBOptions& Restrictions() const { return FRestrictions; }

    // Reads the list (held in memory, so other statements may run while it is open).
    void Open();

private:
    QString FKind;
    TDBOptions FRestrictions;
};
