#pragma once

#include "core/TableStruct.h"

class TDBObjectFactory;

// An item structure filled from a live database through its side's object factory (not owned):
// field names, database type texts and data-access field types.
class TDBTableStruct : public TTableStruct {
public:
    using TTableStruct::TTableStruct;

    TDBObjectFactory* ObjectFactory() const { return FObjectFactory; }
    // Keeps the factory and takes its database kind.
    void SetObjectFactory(TDBObjectFactory* factory);

    // Fills the structure of SchemaName.TableName. Database errors reach the caller.
    void FillStruct();
    // Fills names and types from the result columns of a statement (a query source's text).
    void FetchFieldNamesAndTypes(const QString& sql);

private:
    TDBObjectFactory& Factory() const;

    TDBObjectFactory* FObjectFactory = nullptr;
};
