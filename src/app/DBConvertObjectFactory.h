#pragma once

#include <QString>

#include <memory>

class TDataReader;
class TDataWriter;
class TDateFormatParser;
class TDBConnection;

// The reader, the writer and the date-format parser of one database side, created by the kind
// of the side's connection through the kind registry.
class TDBConvertObjectFactory {
public:
    TDBConnection* DBConnection = nullptr; // not owned

    // The kind of the connection's provider name (TKindRegistry::KindOf).
    QString Kind() const;
    // The generic database reader, bound to DBConnection.
    std::unique_ptr<TDataReader> CreateReader() const;
    // CreateReader with the fetch size of the read-buffer setting (50 outside 1 to 65535).
    std::unique_ptr<TDataReader> CreateReaderWithFetchRows() const;
    // The kind's writer, bound to DBConnection.
    std::unique_ptr<TDataWriter> CreateWriter() const;
    static std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const QString& dbType);

private:
    TDBConnection& Connection() const;
};
