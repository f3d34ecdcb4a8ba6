#pragma once

#include "core/NameValueList.h"
#include "platform/Object.h"
#include "tables/CreateTableDialogIntf.h"

#include <QString>

#include <memory>

class TDBDictionary;
class TTableCreateHelper;
class TTableCreator;
class TTableInfo;

// Interactive table creation: hands a description, or a helper's proposed fields, to the Create
// Table dialog (owned, made at construction) and tells what the user created.
class TCreateTableCommand : public TObject {
public:
    TCreateTableCommand();
    ~TCreateTableCommand() override;
    TCreateTableCommand(const TCreateTableCommand&) = delete;
    TCreateTableCommand& operator=(const TCreateTableCommand&) = delete;

    void SetDictionary(TDBDictionary* dictionary) { FDictionary = dictionary; }
    void SetTableCreator(TTableCreator* creator) { FCreator = creator; }
    void SetCreateHelper(TTableCreateHelper* helper) { FHelper = helper; }

    bool ShowForTableInfo(const TTableInfo& info);
    bool ShowForHelper();
    QString GetCreatedTableName() const;

    // The fields the dialog gets from the helper: its FieldTypes, or one entry per FieldNames
    // item with the creator's default type ("Field_<n>" for an empty name, "name_2", "name_3"...
    // for a name already listed).
    const TNameValueList& FieldList() const { return FFieldList; }

private:
    TCreateTableDialogIntf& Dialog() const;
    void FillFieldList();

    std::unique_ptr<TCreateTableDialogIntf> FDialog;
    TNameValueList FFieldList;
    TDBDictionary* FDictionary = nullptr;
    TTableCreator* FCreator = nullptr;
    TTableCreateHelper* FHelper = nullptr;
};
