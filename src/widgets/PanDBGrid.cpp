/*
 * Implements the result grid and ShapedStatement. Clicks on cells, titles, row numbers and the
 * corner set the selection mode and column (FMode, FColumn), and CopyText builds clipboard text
 * from them. Scrolling to either end of the model's row window moves that window through the
 * model. FMovingWindow and a signal blocker keep the grid's own scrolling from moving it again.
 * Column widths come from LeastWidth and the rows in view, revisited by a single-shot timer after
 * scrolls, resizes and resets, while FUserSized spares columns the user dragged. Sorting and
 * filtering go through Reshape, which hands a TResultShape to the owner's reshaper and rolls it
 * back if that throws.
 */
#include "widgets/PanDBGrid.h"

#include "platform/LineBreak.h"
#include "widgets/QueryModel.h"
#include "widgets/UserDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <utility>

namespace {
// Each scroll restarts the timer, so widening runs once, 60 ms after scrolling stops, not on every
// step.
constexpr int kWidenDelayMs = 60;

QString QuotedName(const QString& name)
{
    // Backquotes inside the name are doubled; for example, a`b becomes `a``b`.
    return u'`' + QString(name).replace(u'`', QStringLiteral("``")) + u'`';
}
} // namespace

// The statement becomes a derived table, so that any query (with its own ORDER BY, LIMIT or
// UNION) can be filtered and sorted; backquoted names serve both the server and the DBF store.
QString ShapedStatement(const QString& sql, const TResultShape& shape)
{
    // A plain shape leaves the statement exactly as given, trailing semicolons included.
    if (shape.IsPlain())
        return sql;
    QString inner = sql.trimmed();
    // A statement ending in ';' cannot sit inside parentheses, so trailing semicolons and the
    // spaces between them go; "SELECT 1;; " becomes "SELECT 1".
    while (inner.endsWith(u';'))
        inner = inner.chopped(1).trimmed();
    QString text = QStringLiteral("SELECT * FROM (\n") + inner + QStringLiteral("\n) AS fq_rows");
    // The condition is kept whole in parentheses; filter "a > 1" sorted descending by name gives
    // SELECT * FROM (…) AS fq_rows, then WHERE (a > 1), then ORDER BY `name` DESC.
    if (!shape.Filter.trimmed().isEmpty())
        text += QStringLiteral("\nWHERE (") + shape.Filter.trimmed() + u')';
    if (!shape.SortColumn.isEmpty())
        text += QStringLiteral("\nORDER BY ") + QuotedName(shape.SortColumn) + (shape.Descending ? QStringLiteral(" DESC") : QString());
    return text;
}

TPanDBGrid::TPanDBGrid(QWidget* parent)
    : QTableView(parent)
    , FModel(new TQueryModel(this))
{
    setModel(FModel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A block of cells is chosen by dragging or with Shift.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    verticalHeader()->setMinimumWidth(30);
    // Row height follows the font: one line plus 6 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, QColor(0, 0, 255));
    colours.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(colours);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &TPanDBGrid::HeaderClicked);
    // Any width change made while FSizing is unset counts as the user's, so later widening leaves
    // that column alone.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        if (!FSizing)
            FUserSized.insert(column);
    });
    FWidenLater.setSingleShot(true);
    FWidenLater.setInterval(kWidenDelayMs);
    connect(&FWidenLater, &QTimer::timeout, this, &TPanDBGrid::WidenToRowsInView);
    // qOverload picks the argument-less start(), so each change restarts the full delay.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, &FWidenLater, qOverload<>(&QTimer::start));
    connect(verticalHeader(), &QHeaderView::sectionClicked, this,
        [this](int) { SetSelectionModeKind(TSelectionMode::Row); });
    // The corner button is looked up once, here; a later one would not be connected.
    if (auto* corner = findChild<QAbstractButton*>())
        connect(corner, &QAbstractButton::clicked, this, [this] { SetSelectionModeKind(TSelectionMode::All); });
    connect(this, &QTableView::clicked, this, &TPanDBGrid::CellClicked);
    connect(this, &QTableView::doubleClicked, this, &TPanDBGrid::CellDoubleClicked);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TPanDBGrid::MoveWindowAtEnds);
    connect(FModel, &QAbstractItemModel::rowsInserted, this, &TPanDBGrid::UpdateIndicatorWidth);
    // New rows drop the selection mode, recompute the sort arrow against the new column names, and
    // revisit widths once they are laid out.
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
        FMode = TSelectionMode::None;
        FColumn = -1;
        UpdateIndicatorWidth();
        ShowSortIndicator();
        FWidenLater.start();
    });
}

void TPanDBGrid::SetSelectionModeKind(TSelectionMode mode, int column)
{
    // The previous mode is needed by the Cell case below.
    const TSelectionMode before = std::exchange(FMode, mode);
    switch (mode) {
    case TSelectionMode::Column:
        FColumn = column;
        setSelectionBehavior(QAbstractItemView::SelectColumns);
        selectColumn(column);
        break;
    case TSelectionMode::Row:
        setSelectionBehavior(QAbstractItemView::SelectRows);
        // Without a current cell, the window's first row is taken.
        selectRow(currentIndex().isValid() ? currentIndex().row() : 0);
        break;
    case TSelectionMode::All:
        setSelectionBehavior(QAbstractItemView::SelectItems);
        setSelectionMode(QAbstractItemView::MultiSelection);
        selectAll();
        setSelectionMode(QAbstractItemView::ExtendedSelection);
        break;
    case TSelectionMode::Cell:
        FColumn = column;
        setSelectionBehavior(QAbstractItemView::SelectItems);
        // A row, column or everything selected before gives way to the cell; a block dragged
        // over in cell mode stays.
        if (before != TSelectionMode::Cell && before != TSelectionMode::None && currentIndex().isValid())
            selectionModel()->select(currentIndex(), QItemSelectionModel::ClearAndSelect);
        break;
    case TSelectionMode::None:
        clearSelection();
        break;
    }
}

void TPanDBGrid::CellClicked(const QModelIndex& index)
{
    SetSelectionModeKind(TSelectionMode::Cell, index.column());
    setCurrentIndex(index);
}

void TPanDBGrid::CellDoubleClicked(const QModelIndex& index)
{
    // Only binary and memo columns react; other types ignore a double click.
    const TFieldType type = FModel->ColumnType(index.column());
    const QVariant& value = FModel->Cell(index.row(), index.column());
    if (IsBinaryFieldType(type))
        Q_EMIT BinaryValueClicked(value.toByteArray());
    else if (IsMemoFieldType(type))
        Q_EMIT LongValueClicked(value.toString());
}

// The row-number column grows with the digits of the largest row number known.
void TPanDBGrid::UpdateIndicatorWidth()
{
    // FirstRow plus rowCount is the highest number shown; a window at 9990 holding 100 rows gives
    // 10090, so five digits and the width of "99999" plus 14.
    const int digits = int(QString::number(FModel->FirstRow() + FModel->rowCount()).size());
    const int wanted = fontMetrics().horizontalAdvance(QString(digits, u'9')) + 14;
    // The header only grows, so the row numbers do not jump when the window moves back.
    if (wanted > verticalHeader()->minimumWidth())
        verticalHeader()->setMinimumWidth(wanted);
}

// At either end of the model's window the window moves by half its size, the same rows staying
// in view.
void TPanDBGrid::MoveWindowAtEnds(int value)
{
    if (FMovingWindow)
        return;
    QScrollBar* bar = verticalScrollBar();
    const qint64 first = FModel->FirstRow();
    // At least 1, so even a one-row window moves.
    const int half = std::max(1, FModel->rowCount() / 2);
    qint64 target = first;
    // A bar with nothing to scroll sits at both ends at once; the maximum check keeps it from
    // moving forward. For example, with first 1000 and 200 rows, the bottom moves to 1100 and the
    // top to 900; a top at 50 moves to 0.
    if (value == bar->maximum() && bar->maximum() > 0 && FModel->HasRowsAfterWindow())
        target = first + half;
    else if (value == bar->minimum() && first > 0)
        target = std::max<qint64>(0, first - half);
    if (target == first)
        return;
    // The absolute number of the row at the top of the view, so that the same row can be found
    // again in the moved window.
    const qint64 top = first + rowAt(0);
    // The reset sets the scroll bar back; that is no scrolling of the user's.
    QSignalBlocker quiet(bar);
    FModel->MoveWindow(target);
    UpdateIndicatorWidth();
    updateGeometries();
    // The clamp covers a window that no longer holds that row; top 1150 with new first 1100 gives
    // row 50.
    const int row = int(std::clamp<qint64>(top - FModel->FirstRow(), 0, std::max(0, FModel->rowCount() - 1)));
    scrollTo(FModel->index(row, 0), QAbstractItemView::PositionAtTop);
}

// The window moves by the grid's own doing: the scroll bar's jumps that come with the model's reset
// and the scroll to the row are no scrolling of the user's and must not move the window again.
void TPanDBGrid::GoFirst()
{
    const int column = std::max(0, currentIndex().column());
    // The flag is restored on return, also if the model throws.
    const QScopedValueRollback<bool> own(FMovingWindow, true);
    FModel->MoveWindow(0);
    UpdateIndicatorWidth();
    updateGeometries();
    if (FModel->rowCount() > 0) {
        const QModelIndex first = FModel->index(0, column);
        setCurrentIndex(first);
        scrollTo(first, QAbstractItemView::PositionAtTop);
    }
}

void TPanDBGrid::GoLast()
{
    const int column = std::max(0, currentIndex().column());
    const QScopedValueRollback<bool> own(FMovingWindow, true);
    // Every row is fetched first, so that ResultRows is the full count; then the last row of the
    // resulting window is made current.
    FModel->FetchAll();
    FModel->MoveWindow(FModel->ResultRows());
    UpdateIndicatorWidth();
    updateGeometries();
    if (FModel->rowCount() > 0) {
        const QModelIndex last = FModel->index(FModel->rowCount() - 1, column);
        setCurrentIndex(last);
        scrollTo(last, QAbstractItemView::PositionAtBottom);
    }
}

int TPanDBGrid::LeastWidth(int column) const
{
    const QFontMetrics header(horizontalHeader()->font());
    // The name, its margins and room for the sort arrow.
    const int name = header.horizontalAdvance(FModel->ColumnNames().value(column)) + 28;
    // A declared width of 10 gives the width of ten 9s plus 12; a column with none adds nothing.
    const int declared = FModel->DeclaredChars(column) > 0
        ? fontMetrics().horizontalAdvance(QString(FModel->DeclaredChars(column), u'9')) + 12
        : 0;
    return std::max({kMinColumnWidth, name, declared});
}

void TPanDBGrid::SetWidth(int column, int width)
{
    // FSizing marks this change as the grid's own, so the column is not taken as user-sized.
    const QScopedValueRollback<bool> own(FSizing, true);
    setColumnWidth(column, width);
}

void TPanDBGrid::FitColumns(int maxWidth)
{
    // Every user-sized mark is dropped, so all columns are refitted and widened again later.
    FUserSized.clear();
    const QScopedValueRollback<bool> own(FSizing, true);
    resizeColumnsToContents();
    const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
    for (int c = 0; c < FModel->columnCount(); ++c) {
        const int least = LeastWidth(c);
        // std::max keeps the clamp's bounds in order: with least 40 and a 300 limit, 350 of
        // content gives 300, but a least of 320 gives 320.
        setColumnWidth(c, std::clamp(columnWidth(c) + padding, least, std::max(least, maxWidth)));
    }
}

// Rows scrolled into view may hold longer values than the first screen did: their columns widen
// (never narrow, so the grid does not jump back and forth), up to the usual limit.
void TPanDBGrid::WidenToRowsInView()
{
    if (FModel->rowCount() == 0)
        return;
    const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
    for (int c = 0; c < FModel->columnCount(); ++c) {
        // Columns the user dragged and hidden columns are skipped.
        if (FUserSized.count(c) || isColumnHidden(c))
            continue;
        const int least = LeastWidth(c);
        const int wanted = std::clamp(sizeHintForColumn(c) + padding, least, std::max(least, int(kMaxColumnWidth)));
        if (wanted > columnWidth(c))
            SetWidth(c, wanted);
    }
}

void TPanDBGrid::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // A taller or wider view shows other rows, so widths are revisited after the delay.
    FWidenLater.start();
}

void TPanDBGrid::HeaderClicked(int column)
{
    if (!FReshaper) {
        SetSelectionModeKind(TSelectionMode::Column, column);
        return;
    }
    GuardSlot([this, column] { SortBy(column); });
}

void TPanDBGrid::SortBy(int column)
{
    const QString name = FModel->ColumnNames().value(column);
    if (name.isEmpty())
        return;
    TResultShape shape = FShape;
    // Descending only when the same column is clicked while ascending: amount ascending, then
    // descending, then ascending again; a new column starts ascending.
    shape.Descending = shape.SortColumn == name && !shape.Descending;
    shape.SortColumn = name;
    // If this throws, the column selection below is not made.
    Reshape(shape);
    // The sorted column stays chosen, for copying it.
    if (const int at = int(FModel->ColumnNames().indexOf(name)); at >= 0)
        SetSelectionModeKind(TSelectionMode::Column, at);
}

void TPanDBGrid::SetFilter(const QString& condition)
{
    TResultShape shape = FShape;
    // Trimmed here so that the filter bar's trimmed comparisons match.
    shape.Filter = condition.trimmed();
    Reshape(shape);
}

void TPanDBGrid::ClearShape()
{
    Reshape(TResultShape());
}

void TPanDBGrid::ForgetShape()
{
    // Unlike ClearShape, this changes only what the grid holds; it does not call the reshaper.
    FShape = TResultShape();
    ShowSortIndicator();
    Q_EMIT ShapeChanged();
}

void TPanDBGrid::Reshape(const TResultShape& shape)
{
    // Without a reshaper, the shape stays and no ShapeChanged is emitted.
    if (!FReshaper)
        return;
    // FShape is set before the rerun, so a model reset during it draws the sort arrow for the new
    // shape.
    const TResultShape before = std::exchange(FShape, shape);
    try {
        FReshaper(FShape);
    } catch (...) {
        // On failure, the old shape is put back and announced, and the exception goes on to the
        // caller.
        FShape = before;
        ShowSortIndicator();
        Q_EMIT ShapeChanged();
        throw;
    }
    ShowSortIndicator();
    Q_EMIT ShapeChanged();
}

void TPanDBGrid::ShowSortIndicator()
{
    // indexOf answers -1 when the sorted name is not among the current columns, which hides the
    // arrow.
    const int column = FShape.SortColumn.isEmpty() ? -1 : int(FModel->ColumnNames().indexOf(FShape.SortColumn));
    QHeaderView* header = horizontalHeader();
    header->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header->setSortIndicator(column, FShape.Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

QString TPanDBGrid::RowText(const std::vector<QVariant>& row) const
{
    QStringList values;
    for (const QVariant& value : row)
        values << FModel->ValueText(value);
    return values.join(u'\t');
}

QString TPanDBGrid::BlockText() const
{
    const QModelIndexList cells = selectionModel() ? selectionModel()->selectedIndexes() : QModelIndexList();
    // A single selected cell is left to the copy by mode.
    if (cells.size() < 2)
        return {};
    // Unselected cells inside the bounding rectangle are copied too: cells (0,0) and (2,3) give
    // rows 0 to 2 and columns 0 to 3.
    int top = cells.first().row(), bottom = top, left = cells.first().column(), right = left;
    for (const QModelIndex& cell : cells) {
        top = std::min(top, cell.row());
        bottom = std::max(bottom, cell.row());
        left = std::min(left, cell.column());
        right = std::max(right, cell.column());
    }
    QStringList names;
    for (int c = left; c <= right; ++c)
        names << FModel->ColumnNames().value(c);
    QString text = names.join(u'\t') + kCrLf;
    for (int r = top; r <= bottom; ++r) {
        QStringList values;
        for (int c = left; c <= right; ++c)
            values << FModel->CellText(r, c);
        text += values.join(u'\t') + kCrLf;
    }
    return text;
}

void TPanDBGrid::keyPressEvent(QKeyEvent* event)
{
    // Ctrl+Home and Ctrl+End go to the ends of the whole result, not of the rows the view holds.
    if (event->modifiers() == Qt::ControlModifier && (event->key() == Qt::Key_Home || event->key() == Qt::Key_End)) {
        if (event->key() == Qt::Key_Home)
            GoFirst();
        else
            GoLast();
        event->accept();
        return;
    }
    // Comparing the event with QKeySequence::Copy matches the platform's copy shortcut, whatever
    // its keys.
    if (event != QKeySequence::Copy) {
        QTableView::keyPressEvent(event);
        return;
    }
    const QString text = CopyText();
    // With empty text, the clipboard keeps what it held, but the key is still consumed.
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
    event->accept();
}

QString TPanDBGrid::CopyText()
{
    // An empty window copies nothing, whatever the mode.
    if (FModel->rowCount() == 0)
        return {};
    // A block of cells dragged over (the click that began it chose the cell mode).
    if (FMode == TSelectionMode::Cell || FMode == TSelectionMode::None) {
        if (const QString block = BlockText(); !block.isEmpty())
            return block;
    }
    // A row within the window; ResultRow below needs FirstRow added to it.
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    QString text;
    switch (FMode) {
    case TSelectionMode::None:
        break;
    case TSelectionMode::Cell:
        text = FModel->CellText(row, FColumn);
        break;
    case TSelectionMode::Row:
        if (const auto* values = FModel->ResultRow(FModel->FirstRow() + row))
            text = RowText(*values);
        break;
    case TSelectionMode::Column:
        // Every row of the result, read again from its start where it is no longer held.
        text = FModel->ColumnNames().value(FColumn) + kCrLf;
        // ResultRow answers null past the last row, which ends the loop.
        for (qint64 r = 0; const auto* values = FModel->ResultRow(r); ++r)
            text += FModel->ValueText((*values)[std::size_t(FColumn)]) + kCrLf;
        break;
    case TSelectionMode::All:
        text = FModel->ColumnNames().join(u'\t') + kCrLf;
        // A header line of tab-separated names, then one tab-separated line per row of the result.
        for (qint64 r = 0; const auto* values = FModel->ResultRow(r); ++r)
            text += RowText(*values) + kCrLf;
        break;
    }
    return text;
}
