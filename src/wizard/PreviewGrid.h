#pragma once

// The preview string grids of the single-source page and of the Summary page: headers and up to
// ten rows, the columns widened to their texts up to 200 pixels.

#include "parse/DateFormatParser.h"

#include <QStringList>

class QTableWidget;

// Columns: names + 1 (2 without names); rows: values + 1 (2 without rows). Row 0 holds the names,
// column 0 the row numbers.
void FillPreviewGrid(QTableWidget* grid, const QStringList& names, const TSampleRows& rows);
// Puts text in a cell and widens its column by the grid's font size per character while it is at
// most 200 pixels wide; a wider column is set back to 200.
void SetGridCell(QTableWidget* grid, int row, int column, const QString& text);
// Resets to two empty columns and rows.
void ResetGrid(QTableWidget* grid);
