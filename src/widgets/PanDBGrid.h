#pragma once

// The result grid: a table view over a query model with a row-number column and a selection
// mode chosen by where the user clicks (column title, row number, cell, top-left corner), and
// copying by that mode.

#include <QTableView>

class TQueryModel;

class TPanDBGrid : public QTableView {
    Q_OBJECT
public:
    enum class TSelectionMode { None, Column, Row, Cell, All };
    static constexpr int kMaxColumnWidth = 200;

    explicit TPanDBGrid(QWidget* parent = nullptr);

    TQueryModel* QueryModel() const { return FModel; }
    TSelectionMode SelectionModeKind() const { return FMode; }
    void SetSelectionModeKind(TSelectionMode mode, int column = -1);
    int SelectedColumn() const { return FColumn; }
    // The text "Copy" puts on the clipboard for the current mode.
    QString CopyText();
    // Caps every column at the given width after fitting them to their contents.
    void FitColumns(int maxWidth = kMaxColumnWidth);

Q_SIGNALS:
    // A memo or binary cell was clicked: its text (binary as hexadecimal digits).
    void LongValueClicked(const QString& text);

private:
    void CellClicked(const QModelIndex& index);
    void UpdateIndicatorWidth();
    QString RowText(int row) const;

    TQueryModel* FModel;
    TSelectionMode FMode = TSelectionMode::None;
    int FColumn = -1;
};
