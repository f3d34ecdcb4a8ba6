#pragma once

#include "convert/DataReader.h"

#include <memory>
#include <vector>

class TDBConnection;
class TDBDictionary;
class TDBHelper;
class TDBQuery;
class TDBScript;
enum class TFieldType;

// A database reader over the query and script of the database-access layer. Rows stream from
// the source (nothing is buffered to count them); the count and the rows come from one
// consistent snapshot where the source kind offers one.
class TConnDBReader : public TDBReader {
public:
    TConnDBReader();
    ~TConnDBReader() override;

    void Open() override;
    void Close() override;
    void OpenFirst(int count) override;
    void GotoIndex(int index) override;
    bool HasNext() override;
    void Next() override;
    QString ColumnName(int index) override;
    QString Value(int index) override { return Text(index); }
    QString RowFault() override;
    const QString& FilteredValue(int index) override { return Text(index); }
    bool FilteredBytes(int index, QByteArrayView& utf8) override;
    void SetFetchRows(int count) override;
    int GetFetchRows() override;
    void CalcRecordCount() override;
    virtual void SetConnection(TDBConnection* connection);
    // The source's dictionary (not owned): within a run it may already know whether the table is
    // a view and its estimate, which spares the question to the server.
    void SetDictionary(TDBDictionary* dictionary) { FDictionary = dictionary; }

    TDBQuery* Query() const { return FQuery.get(); }

private:
    void NewQuery();
    void CountBeforeReading();
    // Whether the rows may be counted before they are read: a table's, not a view's or a query's.
    // Notes the server's estimate of a table's rows.
    bool IsCountCheap();
    // A large table read whole: its estimate stands in for a count that would scan it.
    bool UsesEstimate() const;
    // A table of a few rows: they arrive whole when the result opens, which counts them.
    bool CountsByReading() const;
    void RunScript();
    void EndSnapshot();
    // The value of the current row, kept in the column's buffers.
    const QString& Text(int index);
    // A floating-point value as the shortest text that reads back as the same number.
    void ShortenFloatText(int index, QString& text, bool single) const;
    [[noreturn]] void FailValue(int index, const QString& value, const QString& reason) const;

    // What a column's values need, found once when the result opens, and where they are read to.
    struct TColumnRead {
        bool Binary = false;
        bool Float = false; // a floating-point number, written in its shortest form
        bool Single = false; // of single precision
        bool Moment = false; // a date or date-time, whose zero value ("0000-00-00") is no value
        // Two, their storage reused from row to row: the writer may still hold the value of
        // the row before while the next is read.
        QString Texts[2];
    };
    void DescribeColumns();

    TDBConnection* FConnection = nullptr;
    TDBDictionary* FDictionary = nullptr;
    std::vector<TColumnRead> FColumns;
    std::unique_ptr<TDBQuery> FQuery;
    std::unique_ptr<TDBScript> FScript;
    std::unique_ptr<TDBHelper> FHelper;
    bool FInSnapshot = false;
    bool FCountByReading = false;
    qint64 FEstimatedRows = -1;
};
