#pragma once

// The rows of an open query as a table model that stays small whatever the size of the result.
// The query reads forward only; the model reads it in blocks as the view asks for rows and keeps
// a bounded number of blocks (the ones used last). A row whose block was dropped is read again
// by reopening the query and reading forward to it. The view is given a window of at most
// WindowRows rows (a view's row header costs memory per row); the grid moves the window when it
// is scrolled to either end, and the row numbers shown are those of the whole result.
//
// With the row count known (counted before the query opened) the window spans the result at
// once; without it the rows appear as they are read (canFetchMore / fetchMore).

#include "dbaccess/DBFieldType.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>
#include <map>
#include <vector>

class TDBQuery;

class TQueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kDefaultBlockRows = 50;
    static constexpr int kDefaultWindowRows = 100000;
    static constexpr int kDefaultHeldRows = 20000;
    using TRow = std::vector<QVariant>;

    explicit TQueryModel(QObject* parent = nullptr);

    // Takes the columns of the open query (not owned), its row count when it was counted, and
    // reads its first block; nullptr empties the model.
    void SetQuery(TDBQuery* query);
    TDBQuery* Query() const { return FQuery; }
    // Runs the query again from its first row (without it, rows once dropped stay empty).
    void SetReopen(std::function<void()> reopen) { FReopen = std::move(reopen); }
    void SetBlockRows(int rows) { FBlockRows = rows; }
    void SetWindowRows(int rows) { FWindowRows = rows; }
    void SetHeldRows(int rows);
    // Posts an edited cell; raises when it cannot. Without one the model is read-only.
    using TCellWriter = std::function<void(int row, int column, const QVariant& value)>;
    void SetCellWriter(TCellWriter writer) { FWriter = std::move(writer); }
    bool Editable() const { return bool(FWriter); }
    // Reads to the end of the result, so that its number of rows is known.
    void FetchAll();
    // The query is about to close (another statement needs the connection): rows read later come
    // from reopening it.
    void DetachQuery();

    // Rows of the whole result: counted, or read so far.
    qint64 ResultRows() const { return FShown; }
    bool RowCountKnown() const { return FTotal >= 0 || FEnded; }
    // The result row of model row 0, and moving the window (the model resets).
    qint64 FirstRow() const { return FFirst; }
    void MoveWindow(qint64 firstRow);
    bool HasRowsAfterWindow() const;
    // Rows held in memory now.
    int HeldRows() const;
    // A row of the whole result by its number, read when needed; nullptr past the end.
    const TRow* ResultRow(qint64 row) const;
    // The last failure to read (empty when none); reading stops after one.
    const QString& ReadError() const { return FReadError; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    TFieldType ColumnType(int column) const { return FTypes[std::size_t(column)]; }
    // The characters a number or date of the column's declared type takes; 0 for other columns.
    int DeclaredChars(int column) const { return FDeclaredChars[std::size_t(column)]; }
    const QStringList& ColumnNames() const { return FNames; }
    // The cell of a model row as stored: invalid for NULL, QByteArray for binary columns,
    // QString otherwise.
    const QVariant& Cell(int row, int column) const;
    // The cell as the grid copies it (binary as hexadecimal digits).
    QString CellText(int row, int column) const;
    QString ValueText(const QVariant& value) const;
    // The cell as the grid shows it: the start of a long text, the size and kind of binary data.
    QString DisplayText(int row, int column) const;

private:
    struct TBlock {
        std::vector<TRow> Rows;
        quint64 Used = 0;
    };
    const TBlock* Block(qint64 index) const;
    bool ReadBlock(qint64 index) const;
    bool ReadOn() const;
    bool SkipTo(qint64 row) const;
    void Reopen() const;
    void DropOldBlocks() const;
    void NoteEnd() const;

    TDBQuery* FQuery = nullptr;
    std::function<void()> FReopen;
    QStringList FNames;
    std::vector<TFieldType> FTypes;
    std::vector<int> FDeclaredChars;
    std::vector<int> FScales; // digits after the point a number column is shown with; 0: as it comes
    int FBlockRows = kDefaultBlockRows;
    int FWindowRows = kDefaultWindowRows;
    int FHeldRows = kDefaultHeldRows;
    TCellWriter FWriter;
    qint64 FTotal = -1; // the count taken before the query opened
    qint64 FShown = 0; // rows of the result the view knows of
    qint64 FFirst = 0;
    // The reading state changes while the view asks for rows.
    mutable std::map<qint64, TBlock> FBlocks;
    mutable quint64 FTick = 0;
    mutable qint64 FStreamRow = 0; // the row the query stands on; -1 when it must be reopened
    mutable qint64 FRead = 0; // rows known to exist
    mutable bool FEnded = false; // FRead is the number of rows of the result
    mutable QString FReadError;
};
