#pragma once

#include "dbfstore/DBFDatabase.h"
#include "dbfstore/DBFQueryLayer.h"

#include <QString>

#include <memory>

class TDBProviderCommand;
class TDBStatement;

// The store behind a "DBF" connection with "Direct" on: the folder (owned) and the query layer
// over its tables (owned). A statement becomes a store command when it is one of the store's
// own, and a query-layer command otherwise.
class TDBFDirectConnector {
public:
    TDBFDirectConnector(const QString& path, const TDBFStoreSettings& settings);
    ~TDBFDirectConnector();
    TDBFDirectConnector(const TDBFDirectConnector&) = delete;
    TDBFDirectConnector& operator=(const TDBFDirectConnector&) = delete;

    // Lists and registers the folder's tables.
    void Connect();

    TDBFDatabase& Database() const { return *FDatabase; }
    TDBFQueryLayer& QueryLayer() const { return *FQueryLayer; }

    std::unique_ptr<TDBProviderCommand> Prepare(const TDBStatement& statement);

private:
    std::unique_ptr<TDBFDatabase> FDatabase;
    // Declared after the folder: it goes first, while the tables it refers to still exist.
    std::unique_ptr<TDBFQueryLayer> FQueryLayer;
};
