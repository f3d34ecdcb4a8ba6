// Making the reader of a source item and keeping it while its source options are the same.
#include "convert/ReaderFactory.h"

#include "convert/ConnDBReader.h"
#include "convert/FilterDataReader.h"
#include "convert/ReadSettings.h"
#include "db/DBObjectFactory.h"
#include "options/OptionsSide.h"
#include "options/SourceOptions.h"

TReaderFactory::TReaderFactory()
    : FColumnAdapter(std::make_unique<TPartColumnDataReaderAdapter>())
{
}

TReaderFactory::~TReaderFactory() = default;

void TReaderFactory::Drop()
{
    // The window first: it reads through the reader.
    FColumnAdapter = std::make_unique<TPartColumnDataReaderAdapter>();
    FReader.reset();
    // Cleared so the next Reader call makes a reader anew.
    FSource = nullptr;
}

void TReaderFactory::SetMaker(TMaker maker)
{
    Drop();
    FMaker = std::move(maker);
}

TDataReader* TReaderFactory::Reader(const TSourceOptions& source, const TReadRequest& request)
{
    // Matched by address, not contents: another object with equal options gets a fresh reader, and
    // the request fields are set anew on each call.
    if (&source != FSource)
        Drop();
    if (!FReader) {
        // A maker may return null, and Reader then returns null without a column window.
        FReader = FMaker ? FMaker() : NewSourceReader();
        FSource = &source;
    }
    // Only readers derived from TDBReader are aimed at the request; others are returned as they
    // stand.
    if (auto* reader = dynamic_cast<TDBReader*>(FReader.get())) {
        reader->ItemKind = request.ItemKind;
        reader->SchemaName = request.SchemaName;
        reader->TableName = request.TableName;
        reader->SqlText = request.SqlText;
        reader->SingleColumns = request.SingleColumns;
    }
    if (!FReader || source.ReaderGivesSelectedColumns())
        return FReader.get();
    // The same adapter wraps again on every call, with the selected column indexes of this source.
    return FColumnAdapter->Wrap(FReader.get(), source.SelectedColumnIndexes());
}

std::unique_ptr<TConnDBReader> TReaderFactory::NewDBReader(TDBConnection& connection)
{
    auto reader = std::make_unique<TConnDBReader>();
    reader->SetConnection(&connection);
    return reader;
}

std::unique_ptr<TDataReader> TReaderFactory::NewSourceReader()
{
    std::unique_ptr<TConnDBReader> reader = NewDBReader(TOptionsSide::Source().Connection());
    if (const TDBObjectFactory* source = TOptionsSide::Source().Live())
        reader->SetDictionary(source->GetDictionary());
    // Out-of-range settings fall back to 50 here, not in FetchRows.
    reader->SetFetchRows(TReadSettings::ReaderFetchRows());
    return reader;
}
