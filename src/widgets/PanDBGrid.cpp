#include "widgets/PanDBGrid.h"

#include "platform/LineBreak.h"
#include "widgets/QueryModel.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>
#include <utility>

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
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    QPalette colours = palette();
    colours.setColor(QPalette::Highlight, QColor(0, 0, 255));
    colours.setColor(QPalette::HighlightedText, Qt::white);
    setPalette(colours);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
        [this](int column) { SetSelectionModeKind(TSelectionMode::Column, column); });
    connect(verticalHeader(), &QHeaderView::sectionClicked, this,
        [this](int) { SetSelectionModeKind(TSelectionMode::Row); });
    if (auto* corner = findChild<QAbstractButton*>())
        connect(corner, &QAbstractButton::clicked, this, [this] { SetSelectionModeKind(TSelectionMode::All); });
    connect(this, &QTableView::clicked, this, &TPanDBGrid::CellClicked);
    connect(this, &QTableView::doubleClicked, this, &TPanDBGrid::CellDoubleClicked);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TPanDBGrid::MoveWindowAtEnds);
    connect(FModel, &QAbstractItemModel::rowsInserted, this, &TPanDBGrid::UpdateIndicatorWidth);
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
        FMode = TSelectionMode::None;
        FColumn = -1;
        UpdateIndicatorWidth();
    });
}

void TPanDBGrid::SetSelectionModeKind(TSelectionMode mode, int column)
{
    const TSelectionMode before = std::exchange(FMode, mode);
    switch (mode) {
    case TSelectionMode::Column:
        FColumn = column;
        setSelectionBehavior(QAbstractItemView::SelectColumns);
        selectColumn(column);
        break;
    case TSelectionMode::Row:
        setSelectionBehavior(QAbstractItemView::SelectRows);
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
    const int digits = int(QString::number(FModel->FirstRow() + FModel->rowCount()).size());
    const int wanted = fontMetrics().horizontalAdvance(QString(digits, u'9')) + 14;
    if (wanted > verticalHeader()->minimumWidth())
        verticalHeader()->setMinimumWidth(wanted);
}

// At either end of the model's window the window moves by half its size, the same rows staying
// in view.
void TPanDBGrid::MoveWindowAtEnds(int value)
{
    QScrollBar* bar = verticalScrollBar();
    const qint64 first = FModel->FirstRow();
    const int half = std::max(1, FModel->rowCount() / 2);
    qint64 target = first;
    if (value == bar->maximum() && bar->maximum() > 0 && FModel->HasRowsAfterWindow())
        target = first + half;
    else if (value == bar->minimum() && first > 0)
        target = std::max<qint64>(0, first - half);
    if (target == first)
        return;
    const qint64 top = first + rowAt(0);
    // The reset sets the scroll bar back; that is no scrolling of the user's.
    QSignalBlocker quiet(bar);
    FModel->MoveWindow(target);
    UpdateIndicatorWidth();
    updateGeometries();
    const int row = int(std::clamp<qint64>(top - FModel->FirstRow(), 0, std::max(0, FModel->rowCount() - 1)));
    scrollTo(FModel->index(row, 0), QAbstractItemView::PositionAtTop);
}

void TPanDBGrid::GoFirst()
{
    FModel->MoveWindow(0);
    if (FModel->rowCount() > 0)
        setCurrentIndex(FModel->index(0, std::max(0, currentIndex().column())));
}

void TPanDBGrid::GoLast()
{
    FModel->FetchAll();
    FModel->MoveWindow(FModel->ResultRows());
    UpdateIndicatorWidth();
    if (FModel->rowCount() > 0) {
        const QModelIndex last = FModel->index(FModel->rowCount() - 1, std::max(0, currentIndex().column()));
        setCurrentIndex(last);
        scrollTo(last, QAbstractItemView::PositionAtBottom);
    }
}

void TPanDBGrid::FitColumns(int maxWidth)
{
    resizeColumnsToContents();
    const int padding = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
    for (int c = 0; c < FModel->columnCount(); ++c)
        setColumnWidth(c, std::clamp(columnWidth(c) + padding, kMinColumnWidth, std::max(kMinColumnWidth, maxWidth)));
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
    if (cells.size() < 2)
        return {};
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
    if (event != QKeySequence::Copy) {
        QTableView::keyPressEvent(event);
        return;
    }
    const QString text = CopyText();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
    event->accept();
}

QString TPanDBGrid::CopyText()
{
    if (FModel->rowCount() == 0)
        return {};
    // A block of cells dragged over (the click that began it chose the cell mode).
    if (FMode == TSelectionMode::Cell || FMode == TSelectionMode::None) {
        if (const QString block = BlockText(); !block.isEmpty())
            return block;
    }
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
        for (qint64 r = 0; const auto* values = FModel->ResultRow(r); ++r)
            text += FModel->ValueText((*values)[std::size_t(FColumn)]) + kCrLf;
        break;
    case TSelectionMode::All:
        text = FModel->ColumnNames().join(u'\t') + kCrLf;
        for (qint64 r = 0; const auto* values = FModel->ResultRow(r); ++r)
            text += RowText(*values) + kCrLf;
        break;
    }
    return text;
}
