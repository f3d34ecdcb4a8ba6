/*
 * Opens the folder's database, then builds the query layer over it. Prepare gives the store's own
 * statements to a direct command and hands every other statement to the query layer.
 */
#include "dbfstore/DBFDirectConnector.h"

#include "dbfstore/DBFDirectCommand.h"

TDBFDirectConnector::TDBFDirectConnector(const QString& path, const TDBFStoreSettings& settings)
    : FDatabase(std::make_unique<TDBFDatabase>(path, settings))
    , FQueryLayer(std::make_unique<TDBFQueryLayer>(*FDatabase))
{
    // Before a table leaves the folder, the query layer drops its declaration, so SQLite stops
    // reading it.
    FDatabase->SetBeforeUnregister([this](TDBFData& data) { FQueryLayer->Undeclare(data); });
}

TDBFDirectConnector::~TDBFDirectConnector()
{
    FQueryLayer.reset();
}

void TDBFDirectConnector::Connect()
{
    FDatabase->Open();
}

std::unique_ptr<TDBProviderCommand> TDBFDirectConnector::Prepare(const TDBStatement& statement)
{
    if (auto command = TDBFDirectCommand::Parse(*this, statement.Text()))
        return command;
    return FQueryLayer->Prepare(statement);
}
