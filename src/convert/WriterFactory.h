#pragma once

#include <memory>

class TDataWriter;
class TDBConnection;
class TDestOptions;
class TSqlWriter;
struct TWriteRequest;

// Makes the writer of a destination item from its options and keeps it: the database writer and
// the SQL-file writer are each made once for a destination options object and reused, pointed
// anew at each request, for as long as the same object asks. The items of a tables-to-one-table
// session, which share their destination options, thus share one writer.
class TWriterFactory {
public:
    TWriterFactory();
    ~TWriterFactory();
    TWriterFactory(const TWriterFactory&) = delete;
    TWriterFactory& operator=(const TWriterFactory&) = delete;

    // The writer of dest for the request its PrepareConvert returned, bound to the destination's
    // table structure; none for TWriterKind::None. Owned here.
    TDataWriter* Writer(const TDestOptions& dest, const TWriteRequest& request);

    // The writer class registered for the kind of the connection ("U<kind>Writer.T<kind>Writer"),
    // bound to the connection when it writes through one.
    static std::unique_ptr<TDataWriter> NewDatabaseWriter(TDBConnection& connection);

private:
    const TDestOptions* FDest = nullptr; // the options the writers were made for
    std::unique_ptr<TDataWriter> FDatabaseWriter;
    std::unique_ptr<TSqlWriter> FSqlWriter;
};
