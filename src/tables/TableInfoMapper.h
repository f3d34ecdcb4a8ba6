#pragma once

#include "platform/Object.h"
#include "tables/DBFieldTypeMap.h"

#include <QString>

#include <memory>

class TDBDictionary;
class TTableInfo;

// Maps a whole table description from a source kind to a target kind: types, default values and
// keys. The source description is read from the source dictionary (not owned).
class TTableInfoMapper : public TObject {
public:
    explicit TTableInfoMapper(TDBDictionary* sourceDictionary);

    // A new description of the destination table named destSchema.destTable.
    std::unique_ptr<TTableInfo> Map(const QString& sourceDBType, const QString& sourceSchema, const QString& destTable,
        const QString& destSchema, const QString& destDBType, const QString& sourceTable);
    // The same for a description already read (the dialog and the tests).
    void MapInfo(TTableInfo& info, const QString& sourceDBType, const QString& destDBType);

    // Reduces a default expression to its value: "('abc')" -> abc, "N'x'" -> x, "'it''s'" -> it's.
    static QString SimplifyDefaultValue(const QString& value);

private:
    void SetKinds(const QString& sourceDBType, const QString& destDBType);
    void ConvertDefaultValuesBySourceDBType(TTableInfo& info) const;
    void AdjustTypes(TTableInfo& info) const;
    void ConvertDefaultValuesByDestDBType(TTableInfo& info) const;
    // A DBF table's fields into another kind: nullable, no defaults, autoincrement fields counted
    // up, the primary key from a unique tag.
    static void KeysOfDBFFields(TTableInfo& info);
    static void AutoIncrementsArePrimaryKeys(TTableInfo& info);

    TDBDictionary* FSourceDictionary;
    TDBFieldTypeMap FTypeMap;
    QString FSourceDBType, FDestDBType;
    QString FSourceKind, FDestKind; // normalised, lower case
};
