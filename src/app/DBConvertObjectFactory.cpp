// Creating the kind-specific reader, writer and date-format parser of a database side.
#include "app/DBConvertObjectFactory.h"

#include "convert/ConnDBReader.h"
#include "convert/DataWriter.h"
#include "convert/ReadSettings.h"
#include "convert/ReaderFactory.h"
#include "convert/WriterFactory.h"
#include "core/KindRegistry.h"
#include "dbaccess/DBConnection.h"
#include "parse/DateFormatParser.h"
#include "platform/Exception.h"

// Every reader, writer and kind below goes through this check, so none of them can be made before
// a logon sets DBConnection; they raise instead.
TDBConnection& TDBConvertObjectFactory::Connection() const
{
    if (!DBConnection)
        throw TException(QStringLiteral("No database is connected for the conversion; log on first."));
    return *DBConnection;
}

// The kind comes from the connected provider's name, so it follows whichever database is logged
// on.
QString TDBConvertObjectFactory::Kind() const
{
    return TKindRegistry::KindOf(Connection().ProviderName());
}

std::unique_ptr<TDataReader> TDBConvertObjectFactory::CreateReader() const
{
    return TReaderFactory::NewDBReader(Connection());
}

std::unique_ptr<TDataReader> TDBConvertObjectFactory::CreateReaderWithFetchRows() const
{
    std::unique_ptr<TDataReader> reader = CreateReader();
    // The fetch size comes from the shared read settings at the moment of the call, not from this
    // factory.
    reader->SetFetchRows(TReadSettings::ReaderFetchRows());
    return reader;
}

std::unique_ptr<TDataWriter> TDBConvertObjectFactory::CreateWriter() const
{
    return TWriterFactory::NewDatabaseWriter(Connection());
}

// Unlike the other creators, this one needs no connection: the kind comes from the given type
// name.
std::unique_ptr<TDateFormatParser> TDBConvertObjectFactory::CreateDateFormatParser(const QString& dbType)
{
    return TKindRegistry::Of(dbType).DateFormatParser();
}
