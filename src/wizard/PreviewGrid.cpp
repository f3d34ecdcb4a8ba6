/*
 * Fills a QTableWidget used as a read-only preview: row 0 and column 0 are bold grey header cells,
 * and the other cells hold sample values. Column widths follow the grid's font pixel size times
 * the text length. FillPreviewGrid resets the grid, sizes it and writes the headers, then passes
 * each value through SetGridCell.
 */
#include "wizard/PreviewGrid.h"

#include <QFontInfo>
#include <QTableWidget>

namespace {
constexpr int kMaxAutoWidth = 200;
constexpr int kFirstColumnWidth = 64;

// The fixed header row and number column look like headers, not like values.
QTableWidgetItem* FixedItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setBackground(QColor(0xe8, 0xe8, 0xe8));
    QFont font = item->font();
    font.setBold(true);
    item->setFont(font);
    return item;
}

int FontSize(const QTableWidget* grid)
{
    return QFontInfo(grid->font()).pixelSize();
}
} // namespace

void ResetGrid(QTableWidget* grid)
{
    grid->clear();
    grid->setColumnCount(2);
    grid->setRowCount(2);
    grid->setColumnWidth(0, kFirstColumnWidth);
}

void SetGridCell(QTableWidget* grid, int row, int column, const QString& text)
{
    grid->setItem(row, column, new QTableWidgetItem(text));
    const int width = grid->columnWidth(column);
    // Example: a 12-pixel font and a 6-character text want 72 pixels. The 200 cap only acts on a
    // column that is already over 200 when a later cell arrives, so one long text can leave its
    // column wider until that happens.
    const int wanted = FontSize(grid) * int(text.size());
    if (width > kMaxAutoWidth)
        grid->setColumnWidth(column, kMaxAutoWidth);
    else if (width < wanted)
        grid->setColumnWidth(column, wanted);
}

void FillPreviewGrid(QTableWidget* grid, const QStringList& names, const TSampleRows& rows)
{
    ResetGrid(grid);
    grid->setColumnCount(names.isEmpty() ? 2 : int(names.size()) + 1);
    grid->setRowCount(rows.isEmpty() ? 2 : int(rows.size()) + 1);
    // Three characters' width for the row numbers, replacing the 64 that ResetGrid set.
    grid->setColumnWidth(0, FontSize(grid) * 3);
    grid->setItem(0, 0, FixedItem(QString()));
    for (int i = 0; i < names.size(); ++i) {
        grid->setItem(0, i + 1, FixedItem(names[i]));
        if (!names[i].isEmpty())
            grid->setColumnWidth(i + 1, FontSize(grid) * int(names[i].size()));
    }
    for (int r = 0; r < rows.size(); ++r) {
        grid->setItem(r + 1, 0, FixedItem(QString::number(r + 1)));
        // Values beyond the number of names are dropped, so with no names no values show.
        for (int i = 0; i < rows[r].size() && i < names.size(); ++i)
            SetGridCell(grid, r + 1, i + 1, rows[r][i]);
    }
}
