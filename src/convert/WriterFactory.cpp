// Making the writer of a destination item and keeping it while its destination options are the same.
#include "convert/WriterFactory.h"

#include "convert/DataWriter.h"
#include "convert/SqlWriter.h"
#include "core/KindRegistry.h"
#include "dbaccess/DBConnection.h"
#include "options/DestOptions.h"
#include "options/OptionsSide.h"

TWriterFactory::TWriterFactory() = default;
TWriterFactory::~TWriterFactory() = default;

TDataWriter* TWriterFactory::Writer(const TDestOptions& dest, const TWriteRequest& request)
{
    // Cached writers are kept per options object, known by its address; another object drops both
    // writers, so only items sharing one object reuse them.
    if (&dest != FDest) {
        FDatabaseWriter.reset();
        FSqlWriter.reset();
        FDest = &dest;
    }
    switch (request.Kind) {
    case TWriterKind::SqlFile:
        if (!FSqlWriter)
            FSqlWriter = std::make_unique<TSqlWriter>();
        // A reused SQL writer is pointed anew at each request's file and table structure; an empty
        // encoding keeps the encoding set before.
        FSqlWriter->SetFileName(request.SqlFileName);
        if (!request.SqlEncoding.isEmpty())
            FSqlWriter->SetEncoding(request.SqlEncoding);
        FSqlWriter->SetTableStruct(dest.TableStruct());
        return FSqlWriter.get();
    case TWriterKind::Database:
        // The database writer is made once from the destination side's connection; only a
        // TDBWriter is given the table structure.
        if (!FDatabaseWriter)
            FDatabaseWriter = NewDatabaseWriter(TOptionsSide::Dest().Connection());
        if (auto* writer = dynamic_cast<TDBWriter*>(FDatabaseWriter.get()))
            writer->SetTableStruct(dest.TableStruct());
        return FDatabaseWriter.get();
    case TWriterKind::None:
        break;
    }
    return nullptr;
}

std::unique_ptr<TDataWriter> TWriterFactory::NewDatabaseWriter(TDBConnection& connection)
{
    // Of raises for a provider of no registered kind; a writer that is no TConnDBWriter is
    // returned without a connection.
    std::unique_ptr<TDataWriter> writer = TKindRegistry::Of(connection.ProviderName()).Writer();
    if (auto* connWriter = dynamic_cast<TConnDBWriter*>(writer.get()))
        connWriter->SetConnection(&connection);
    return writer;
}
