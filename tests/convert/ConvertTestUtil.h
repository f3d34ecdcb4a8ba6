#pragma once

// Shared pieces of the reader and writer tests: class registration, DBF folders, copying rows
// the way the row converter does.
#include "common/KindSetup.h"
#include "common/QtPrinters.h"
#include "convert/DataReader.h"
#include "convert/DataWriter.h"
#include "core/TableStruct.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "dbfstore/DBFConnection.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <memory>

inline void RegisterConvertClasses()
{
    static const bool done = [] {
        RegisterKinds();
        RegisterDBFProvider();
        return true;
    }();
    (void)done;
}

inline std::unique_ptr<TDBConnection> ConnectDBF(
    const QString& folder, const QString& format, const QString& codePage = QString())
{
    auto connection = std::make_unique<TDBConnection>(QStringLiteral("DBF"));
    connection->SetDatabase(folder);
    connection->SetProviderOption(QStringLiteral("Direct"), QStringLiteral("True"));
    connection->SetProviderOption(QStringLiteral("DBFFormat"), format);
    connection->SetProviderOption(QStringLiteral("CodePage"), codePage);
    connection->Connect();
    return connection;
}

// The destination structure of a table as the destination options give it: every field
// selected, with the data-access types of the table's own columns.
inline void DescribeDestination(TTableStruct& item, TDBConnection& connection, const QString& dbType,
    const QString& table, const QString& loadType, const QString& updateKey = QString())
{
    item.Clear();
    item.SetDBType(dbType);
    item.TableName = table;
    item.LoadType = loadType;
    item.UpdateKey = updateKey;
    TDBQuery query(&connection);
    query.SetParamCheck(false);
    query.SetSQL(QStringLiteral("select * from ") + table + QStringLiteral(" where 1=0"));
    query.Open();
    for (int i = 0; i < query.FieldCount(); ++i) {
        item.FieldNames.append(query.Field(i).FieldName());
        item.SetFieldType(query.Field(i).FieldName(), query.Field(i).DataType());
    }
    item.SetSelectedFields(item.FieldNames);
}

// What the row converter does: every row's values through the writer, kept by the reader until the
// row is written; failures are caught per row and returned, as they would go to the bad-record file.
inline QStringList CopyRows(TDataReader& reader, TDataWriter& writer)
{
    QStringList failures;
    reader.Open();
    writer.BeforeWork();
    reader.GotoIndex(1);
    while (reader.HasNext()) {
        try {
            writer.BeginRecord();
            for (int i = 0; i < reader.ColumnCount(); ++i)
                writer.SetKeptValue(i, reader.FilteredValue(i));
            writer.Write();
        } catch (const TException& error) {
            failures.append(error.Message());
        }
        for (const TRefusedRow& refused : writer.TakeRefusedRows())
            failures.append(refused.Message);
        reader.Next();
    }
    writer.AfterWork();
    for (const TRefusedRow& refused : writer.TakeRefusedRows())
        failures.append(refused.Message);
    reader.Close();
    return failures;
}

// The rows of a statement, one list of texts per row; NULL as a null QString.
inline QList<QStringList> ReadRows(TDBConnection& connection, const QString& sql)
{
    QList<QStringList> rows;
    TDBQuery query(&connection);
    query.SetParamCheck(false);
    query.SetSQL(sql);
    query.Open();
    while (!query.Eof()) {
        QStringList row;
        for (int i = 0; i < query.FieldCount(); ++i)
            row.append(query.IsNull(i) ? QString() : query.AsText(i));
        rows.append(row);
        query.Next();
    }
    return rows;
}

// Rows held in memory, read like a database source (NULL as a null QString).
class TMemoryReader : public TDataReader {
public:
    TMemoryReader(QStringList columns, QList<QStringList> rows)
        : FColumns(std::move(columns))
        , FRows(std::move(rows))
    {
    }
    void Open() override { RowIndex = 1; }
    void Close() override { }
    void GotoIndex(int index) override
    {
        while (RowIndex < index && HasNext())
            Next();
    }
    bool HasNext() override { return RowIndex <= FRows.size(); }
    void Next() override { ++RowIndex; }
    QString ColumnName(int index) override { return FColumns.value(index); }
    QString Value(int index) override { return FRows[RowIndex - 1][index]; }
    int RecordCount() override { return int(FRows.size()); }
    int ColumnCount() override { return int(FColumns.size()); }
    QString SourceDescription() override { return QStringLiteral("memory"); }
    QString BadFileName() override { return QString(); }
    void SetFetchRows(int) override { }
    int GetFetchRows() override { return 50; }

private:
    QStringList FColumns;
    QList<QStringList> FRows;
};
