#pragma once

#include "platform/Object.h"

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <limits>

#include <typeinfo>

// The class's own name ("TConnDBReader") without any scope, for debug traces.
QString ShortClassName(const std::type_info& type);

// The reading interface of the conversion: the rows of one source, one row at a time and one
// column at a time, every value as text. A NULL value is a null QString (isNull()), an empty
// value an empty one, so a nullable destination field can receive NULL.
class TDataReader : public TObject {
public:
    int RowIndex = 1; // the 1-based number of the current row
    bool HeaderFlag = false;

    virtual int RecNo() { return RowIndex; }
    virtual QString PositionText() { return QStringLiteral(" Row ") + QString::number(RecNo()); }
    virtual bool HasHeader() { return HeaderFlag; }
    virtual QString Describe();
    virtual void Open() = 0;
    virtual void Close() = 0;
    virtual int OpenAll();
    virtual void OpenFirst(int count);
    virtual void GotoIndex(int index) = 0;
    virtual bool HasNext() = 0;
    virtual void Next() = 0;
    virtual QString ColumnName(int index) = 0;
    virtual QString Value(int index) = 0;
    // Why the current row could not be read from the source (a damaged record), or empty: such a
    // row fails as a whole, named by this text, and the reading goes on.
    virtual QString RowFault() { return QString(); }
    // The value the converter writes, without a copy where the reader keeps it: valid until the
    // reader moves on or is asked for the column again. Copying a text per value costs more than
    // the rest of its way to the writer.
    virtual const QString& FilteredValue(int index);
    // The UTF-8 bytes of the text FilteredValue would give, where the reader holds the value so
    // and gives it unchanged (valid until the reader moves on); false otherwise (NULL, an empty
    // text, and every value the reader makes a text of), and FilteredValue gives it instead. A
    // value FilteredValue cannot read fails here too (the caller then asks FilteredValue, which
    // says why): a reader that overrides one overrides both.
    virtual bool FilteredBytes(int index, QByteArrayView& utf8)
    {
        Q_UNUSED(index);
        Q_UNUSED(utf8);
        return false;
    }
    virtual int RecordCount() = 0;
    virtual int ColumnCount() = 0;
    // True when the number of rows is not known (a count that failed): readers go on to the
    // last row instead of stopping at RecordCount.
    virtual bool IsCountUnknown() { return false; }
    virtual QString SourceDescription() = 0;
    virtual QString BadFileName() = 0;
    virtual void SetFetchRows(int count) = 0;
    virtual int GetFetchRows() = 0;

    QString ClassName() const;

private:
    // What FilteredValue gives for readers that keep no values of their own, one per column: the
    // values of a row stay apart until the row is written. A deque, so that a column added later
    // moves none of the values already given.
    std::deque<QString> FFilteredValues;
};

// What every database reader keeps: what is read, the column names, the row count.
class TDBReader : public TDataReader {
public:
    QString ItemKind; // "Table" or "Query"
    QString SqlText;
    QString SchemaName;
    QString TableName;
    // Single-precision columns the statement reads as doubles (the server's own text of them
    // keeps only six digits): each value arrives as the shortest text of its single value.
    QStringList SingleColumns;
    qint64 TotalRows = 0; // -1 when the count failed
    // TotalRows is the server's estimate, for progress only: the rows are read to their end.
    bool CountEstimated = false;
    QStringList ColumnNames;

    int RecordCount() override { return int(std::clamp<qint64>(TotalRows, -1, std::numeric_limits<int>::max())); }
    int ColumnCount() override { return int(ColumnNames.size()); }
    bool IsCountUnknown() override { return TotalRows < 0 || CountEstimated; }
    QString SourceDescription() override;
    QString BadFileName() override;
    virtual void CalcRecordCount() = 0;
};
