#pragma once

#include "core/NameValueList.h"
#include "platform/Object.h"

#include <QString>

#include <memory>

class TCreateTableCommand;
class TDBDictionary;
class TDBObjectFactory;
class TTableCreateHelper;
class TTableCreator;

// The item source a destination table is proposed for: one table, or a query's result.
class TCreateTableSource {
public:
    virtual ~TCreateTableSource() = default;
    virtual bool IsTableSource() const = 0;
    virtual QString DBType() const = 0;
    virtual QString SchemaName() const = 0;
    virtual QString TableName() const = 0;
    // The name shown for the item ("Data" for a query).
    virtual QString DisplayName() const = 0;
    // Reads the source's structure again.
    virtual void RefreshStruct() = 0;
    // Selected field = data-access field type name ("ftString", ...).
    virtual TNameValueList GetFieldTypeNames() const = 0;
};

// Lets the user create the destination table of the current item in the Create Table dialog,
// proposed from the item's source table or query.
class TDestTableCreator : public TObject {
public:
    // sourceDictionary reads table sources; by default the source factory's.
    explicit TDestTableCreator(TDBObjectFactory& destFactory, TDBDictionary* sourceDictionary = nullptr);
    ~TDestTableCreator() override;
    TDestTableCreator(const TDestTableCreator&) = delete;
    TDestTableCreator& operator=(const TDestTableCreator&) = delete;

    void SetSourceOptions(TCreateTableSource* source) { FSource = source; }
    QString DestSchema;

    bool CreateDestTable();
    QString GetCreatedTableName() const;

    TTableCreateHelper& Helper() const { return *FHelper; }
    TTableCreator& Creator() const { return *FCreator; }

private:
    QString FDestKind;
    TDBDictionary* FSourceDictionary;
    TCreateTableSource* FSource = nullptr;
    std::unique_ptr<TTableCreator> FCreator;
    std::unique_ptr<TTableCreateHelper> FHelper;
    std::unique_ptr<TCreateTableCommand> FCommand;
};
