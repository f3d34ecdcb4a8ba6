#pragma once

#include <functional>
#include <memory>

class TConnDBReader;
class TDataReader;
class TDBConnection;
class TPartColumnDataReaderAdapter;
class TSourceOptions;
struct TReadRequest;

// Makes the reader of a source item from its options and keeps it: one reader is made for a
// source options object and reused, aimed anew at each request, for as long as the same object
// asks; another object gets a reader of its own.
class TReaderFactory {
public:
    using TMaker = std::function<std::unique_ptr<TDataReader>()>;

    TReaderFactory();
    ~TReaderFactory();
    TReaderFactory(const TReaderFactory&) = delete;
    TReaderFactory& operator=(const TReaderFactory&) = delete;

    // The reader of source for the request its PrepareConvert returned: the reader itself when it
    // delivers the selected columns in order, else a column window over it. Owned here.
    TDataReader* Reader(const TSourceOptions& source, const TReadRequest& request);
    // Readers are made by maker from now on (an empty one: NewSourceReader again); the reader made
    // before is dropped.
    void SetMaker(TMaker maker);

    // The generic database reader, bound to connection.
    static std::unique_ptr<TConnDBReader> NewDBReader(TDBConnection& connection);
    // The database reader on the source connection, with the fetch size of the read-buffer setting.
    static std::unique_ptr<TDataReader> NewSourceReader();

private:
    void Drop();

    const TSourceOptions* FSource = nullptr; // the options FReader was made for
    TMaker FMaker;
    std::unique_ptr<TDataReader> FReader;
    std::unique_ptr<TPartColumnDataReaderAdapter> FColumnAdapter;
};
