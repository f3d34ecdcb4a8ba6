#pragma once

#include "convert/DataReader.h"

#include <memory>

// A reader that forwards everything to an inner reader (not owned); OpenAll and OpenFirst are the
// base's, which call Open, that is the inner Open.
class TFilterDataReader : public TDataReader {
public:
    explicit TFilterDataReader(TDataReader* inner)
        : FInner(inner)
    {
    }

    TDataReader* Inner() const { return FInner; }

    int RecNo() override { return FInner->RecNo(); }
    QString PositionText() override { return FInner->PositionText(); }
    bool HasHeader() override { return FInner->HasHeader(); }
    QString Describe() override;
    void Open() override { FInner->Open(); }
    void Close() override { FInner->Close(); }
    void GotoIndex(int index) override { FInner->GotoIndex(index); }
    bool HasNext() override { return FInner->HasNext(); }
    void Next() override { FInner->Next(); }
    QString ColumnName(int index) override { return FInner->ColumnName(index); }
    QString Value(int index) override { return FInner->Value(index); }
    const QString& FilteredValue(int index) override { return FInner->FilteredValue(index); }
    QString RowFault() override { return FInner->RowFault(); }
    int RecordCount() override { return FInner->RecordCount(); }
    int ColumnCount() override { return FInner->ColumnCount(); }
    bool IsCountUnknown() override { return FInner->IsCountUnknown(); }
    QString SourceDescription() override { return FInner->SourceDescription(); }
    QString BadFileName() override { return FInner->BadFileName(); }
    void SetFetchRows(int count) override { FInner->SetFetchRows(count); }
    int GetFetchRows() override { return FInner->GetFetchRows(); }

protected:
    TDataReader* FInner;
};

// A subset of the inner reader's columns in a chosen order: entry i of ColumnIndexes (a decimal
// text) is the inner column of column i.
class TPartColumnDataReader : public TFilterDataReader {
public:
    // Raises for an entry that is no column number.
    TPartColumnDataReader(TDataReader* inner, const QStringList& columnIndexes);

    QString ColumnName(int index) override { return FInner->ColumnName(InnerIndex(index)); }
    QString Value(int index) override { return FInner->Value(InnerIndex(index)); }
    const QString& FilteredValue(int index) override { return FInner->FilteredValue(InnerIndex(index)); }
    int ColumnCount() override { return int(FIndexes.size()); }
    int InnerIndex(int index) const;

private:
    std::vector<int> FIndexes;
};

// A window of the inner reader's rows: inner row StartRow becomes row 1, at most MaxRows rows.
class TPartRowDataReader : public TFilterDataReader {
public:
    TPartRowDataReader(TDataReader* inner, int maxRows, int startRow);

    int StartRow() const { return FStartRow; }
    int MaxRows() const { return FMaxRows; }

    void GotoIndex(int index) override { FInner->GotoIndex(index + FStartRow - 1); }
    int RecNo() override { return FInner->RecNo() - FStartRow + 1; }
    // The window's own row number, the one the writer's messages give (not the inner reader's).
    QString PositionText() override { return TDataReader::PositionText(); }
    int RecordCount() override;
    // Skipping rows of a source whose size is not known leaves the window's size unknown too.
    bool IsCountUnknown() override { return FInner->IsCountUnknown(); }
    // No row is current past the window's last row, even when the inner reader has more.
    bool HasNext() override { return RecNo() <= FMaxRows && FInner->HasNext(); }

private:
    int FMaxRows;
    int FStartRow;
};

// Makes the column-subset wrapper of the source options; owns the one it made last.
class TPartColumnDataReaderAdapter {
public:
    TDataReader* Wrap(TDataReader* inner, const QStringList& columnIndexes);

private:
    std::unique_ptr<TPartColumnDataReader> FWrapper;
};
