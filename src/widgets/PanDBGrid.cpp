#include "widgets/PanDBGrid.h"

#include "widgets/QueryModel.h"

#include <QAbstractButton>
#include <QHeaderView>

namespace {
const QString kLineEnd = QStringLiteral("\r\n");
}

TPanDBGrid::TPanDBGrid(QWidget* parent)
    : QTableView(parent)
    , FModel(new TQueryModel(this))
{
    setModel(FModel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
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
    connect(FModel, &QAbstractItemModel::rowsInserted, this, &TPanDBGrid::UpdateIndicatorWidth);
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] {
        FMode = TSelectionMode::None;
        FColumn = -1;
        UpdateIndicatorWidth();
    });
}

void TPanDBGrid::SetSelectionModeKind(TSelectionMode mode, int column)
{
    FMode = mode;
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
        setSelectionMode(QAbstractItemView::SingleSelection);
        break;
    case TSelectionMode::Cell:
        FColumn = column;
        setSelectionBehavior(QAbstractItemView::SelectItems);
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
    const TFieldType type = FModel->ColumnType(index.column());
    if (IsMemoFieldType(type) || type == TFieldType::ftVarBytes || type == TFieldType::ftBlob)
        Q_EMIT LongValueClicked(FModel->CellText(index.row(), index.column()));
}

// The row-number column grows with the digits of the last row read.
void TPanDBGrid::UpdateIndicatorWidth()
{
    const int digits = int(QString::number(FModel->rowCount()).size());
    const int wanted = QFontInfo(font()).pixelSize() * digits + 11;
    if (wanted > verticalHeader()->minimumWidth())
        verticalHeader()->setMinimumWidth(wanted);
}

void TPanDBGrid::FitColumns(int maxWidth)
{
    resizeColumnsToContents();
    for (int c = 0; c < FModel->columnCount(); ++c)
        if (columnWidth(c) > maxWidth)
            setColumnWidth(c, maxWidth);
}

QString TPanDBGrid::RowText(int row) const
{
    QStringList values;
    for (int c = 0; c < FModel->columnCount(); ++c)
        values << FModel->CellText(row, c);
    return values.join(u'\t');
}

QString TPanDBGrid::CopyText()
{
    if (FModel->rowCount() == 0)
        return {};
    const int row = currentIndex().isValid() ? currentIndex().row() : 0;
    QString text;
    switch (FMode) {
    case TSelectionMode::None:
        break;
    case TSelectionMode::Cell:
        text = FModel->CellText(row, FColumn);
        break;
    case TSelectionMode::Row:
        text = RowText(row);
        break;
    case TSelectionMode::Column:
        FModel->FetchAll();
        text = FModel->ColumnNames().value(FColumn) + kLineEnd;
        for (int r = 0; r < FModel->rowCount(); ++r)
            text += FModel->CellText(r, FColumn) + kLineEnd;
        break;
    case TSelectionMode::All:
        FModel->FetchAll();
        text = FModel->ColumnNames().join(u'\t') + kLineEnd;
        for (int r = 0; r < FModel->rowCount(); ++r)
            text += RowText(r) + kLineEnd;
        break;
    }
    return text;
}
