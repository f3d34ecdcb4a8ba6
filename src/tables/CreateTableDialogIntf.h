#pragma once

#include "core/NameValueList.h"

#include <QString>

#include <functional>
#include <memory>

class TDBDictionary;
class TTableCreator;
class TTableInfo;

// What the table creation commands need of the Create Table dialog. The window implements it;
// tests answer it in its place.
class TCreateTableDialogIntf {
public:
    virtual ~TCreateTableDialogIntf() = default;

    virtual void SetDictionary(TDBDictionary* dictionary) = 0;
    // The dialog offers the creator's DataTypes and asks its Supports... answers.
    virtual void SetTableCreator(TTableCreator* creator) = 0;
    // Fills the dialog from a description; it proposes names through the creator's Normalize... .
    virtual void FillFromTableInfo(const TTableInfo& info) = 0;
    // Fills the dialog with a table name and its fields (field name = type text).
    virtual void FillFromFields(const QString& tableName, const TNameValueList& fields) = 0;
    // Shows the dialog modally; true when the user created the table in it.
    virtual bool ShowModal() = 0;
    virtual QString CreatedTableName() const = 0;

    using TCreator = std::function<std::unique_ptr<TCreateTableDialogIntf>()>;
    // The window module registers the dialog; without one, showing it fails with a message.
    static void SetCreator(TCreator creator);
    static std::unique_ptr<TCreateTableDialogIntf> Create();
};
