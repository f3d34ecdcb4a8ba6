#pragma once

// The result grid: a table view over a query model with a row-number column and a selection
// mode chosen by where the user clicks (column title, row number, cell, top-left corner), and
// copying by that mode. Its model gives it a window of a large result; scrolled to either end
// of the window, the grid moves it on, so every row of the result can be reached.
//
// Columns widen to the rows scrolled into view (never narrower than their names or, for numbers
// and dates, their field's declared width). With a reshaper set by the grid's owner, a column
// title click sorts by that column (again: the other way round) and a filter condition narrows
// the rows: the owner runs its statement again sorted and filtered where the rows live.

#include <QTableView>
#include <QTimer>
#include <QVariant>

#include <functional>
#include <set>
#include <vector>

class TQueryModel;

// How the owner's statement is run again: the rows that meet Filter (a condition in the
// database's SQL; empty: every row), sorted by the column named SortColumn (empty: as they come).
struct TResultShape {
    QString Filter;
    QString SortColumn;
    bool Descending = false;
    bool IsPlain() const { return Filter.trimmed().isEmpty() && SortColumn.isEmpty(); }
};

// The statement wrapped so that its rows are filtered and sorted by the database.
QString ShapedStatement(const QString& sql, const TResultShape& shape);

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

    // Runs the owner's statement again shaped; it may raise. Without one, a column title click
    // selects the column.
    using TReshaper = std::function<void(const TResultShape& shape)>;
    void SetReshaper(TReshaper reshaper) { FReshaper = std::move(reshaper); }
    bool CanReshape() const { return bool(FReshaper); }
    const TResultShape& Shape() const { return FShape; }
    // A new statement: its rows as they come (nothing is run).
    void ForgetShape();
    // Sorts by a column (the same column again: the other way round).
    void SortBy(int column);
    // Shows only the rows that meet the condition; empty shows every row.
    void SetFilter(const QString& condition);
    // Neither filtered nor sorted.
    void ClearShape();

Q_SIGNALS:
    // The shape changed (after the statement ran again).
    void ShapeChanged();

    // A memo cell was double-clicked: its text.
    void LongValueClicked(const QString& text);
    // A binary cell was double-clicked: its bytes.
    void BinaryValueClicked(const QByteArray& bytes);

protected:
    // Ctrl+C copies by the selection (a block of cells with its column names), not the one cell
    // the view itself would copy.
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The selected block of cells (their bounding rectangle), tab-separated with the column
    // names first; empty when fewer than two cells are selected.
    QString BlockText() const;
    void CellClicked(const QModelIndex& index);
    void CellDoubleClicked(const QModelIndex& index);
    void UpdateIndicatorWidth();
    void MoveWindowAtEnds(int value);
    QString RowText(const std::vector<QVariant>& row) const;
    void HeaderClicked(int column);
    void Reshape(const TResultShape& shape);
    void ShowSortIndicator();
    // The narrowest a column may be: its name, and the declared width of a number or date.
    int LeastWidth(int column) const;
    // Widens the columns to the rows in view (columns the user sized are left alone).
    void WidenToRowsInView();
    void SetWidth(int column, int width);

    TQueryModel* FModel;
    TSelectionMode FMode = TSelectionMode::None;
    int FColumn = -1;
    TReshaper FReshaper;
    TResultShape FShape;
    // The window is being moved by the grid itself (Ctrl+Home/End, First, Last): the scroll bar's
    // jump that comes with it is no scrolling of the user's.
    bool FMovingWindow = false;
    bool FSizing = false;
    std::set<int> FUserSized;
    QTimer FWidenLater;
};
