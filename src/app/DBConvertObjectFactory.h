#pragma once

#include <QString>

#include <memory>

class TDataReader;
class TDataWriter;
class TDateFormatParser;
class TDBConnection;

// The reader, the writer and the date-format parser of one database side, created by the kind
// of the side's connection through the class registry.
class TDBConvertObjectFactory {
public:
    TDBConnection* DBConnection = nullptr; // not owned

    // DBTypeToClassKind of the connection's provider name.
    QString Kind() const;
    // The generic database reader, bound to DBConnection.
    std::unique_ptr<TDataReader> CreateReader() const;
    // CreateReader with the fetch size of the read-buffer setting (50 outside 1 to 65535).
    std::unique_ptr<TDataReader> CreateReaderWithFetchRows() const;
    // The class registered for the kind and the role "Writer", bound to DBConnection.
    std::unique_ptr<TDataWriter> CreateWriter() const;
    static std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const QString& dbType);

    // "U" + kind + role + ".T" + kind + role.
    static QString QualifiedName(const QString& kind, const QString& role);

private:
    TDBConnection& Connection() const;
};
