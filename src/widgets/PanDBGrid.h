#pragma once

// The result grid: a table view over a query model with a row-number column and a selection
// mode chosen by where the user clicks (column title, row number, cell, top-left corner), and
// copying by that mode. Its model gives it a window of a large result; scrolled to either end
// of the window, the grid moves it on, so every row of the result can be reached.

#include <QTableView>
#include <QVariant>

#include <vector>

class TQueryModel;

class TPanDBGrid : public QTableView {
    Q_OBJECT
public:
    enum class TSelectionMode { None, Column, Row, Cell, All };
    static constexpr int kMinColumnWidth = 40;
    static constexpr int kMaxColumnWidth = 300;

    explicit TPanDBGrid(QWidget* parent = nullptr);

    TQueryModel* QueryModel() const { return FModel; }
    TSelectionMode SelectionModeKind() const { return FMode; }
    void SetSelectionModeKind(TSelectionMode mode, int column = -1);
    int SelectedColumn() const { return FColumn; }
    // The text "Copy" puts on the clipboard for the current mode.
    QString CopyText();
    // Fits every column to its title and the contents of the rows in view, within the limits.
    void FitColumns(int maxWidth = kMaxColumnWidth);
    // The first and the last row of the whole result.
    void GoFirst();
    void GoLast();

Q_SIGNALS:
    // A memo cell was double-clicked: its text.
    void LongValueClicked(const QString& text);
    // A binary cell was double-clicked: its bytes.
    void BinaryValueClicked(const QByteArray& bytes);

protected:
    // Ctrl+C copies by the selection (a block of cells with its column names), not the one cell
    // the view itself would copy.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The selected block of cells (their bounding rectangle), tab-separated with the column
    // names first; empty when fewer than two cells are selected.
    QString BlockText() const;
    void CellClicked(const QModelIndex& index);
    void CellDoubleClicked(const QModelIndex& index);
    void UpdateIndicatorWidth();
    void MoveWindowAtEnds(int value);
    QString RowText(const std::vector<QVariant>& row) const;

    TQueryModel* FModel;
    TSelectionMode FMode = TSelectionMode::None;
    int FColumn = -1;
};
