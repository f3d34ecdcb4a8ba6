/*
 * Writes each item's batch result into the grid row that already lists that item. BeginItem finds
 * the row whose item cell matches the name. SetResult, SetRecords and SetDestName then write into
 * that row. FRow is the state these calls share: while it is -1, because no row matched or Reset
 * ran, their writes are dropped. The constructor gives the result column a text-colour function,
 * so each state shows in its own colour.
 */
#include "wizard/GridBatchOutputer.h"

#include "widgets/TypedGrid.h"

namespace {

// The colours of the result states; any other text is olive.
QColor ResultColour(const QVariant& value)
{
    static const QList<std::pair<QString, QColor>> colours {
        {QStringLiteral("Failed"), Qt::red},
        {QStringLiteral("Partly"), QColor(0x80, 0x00, 0x80)},
        {QStringLiteral("Success"), QColor(0x00, 0x80, 0x00)},
    };
    const QString text = value.toString();
    // An empty result gets a default-constructed, invalid QColor rather than olive.
    if (text.isEmpty())
        return {};
    for (const auto& [state, colour] : colours) {
        if (text == state)
            return colour;
    }
    return QColor(0x80, 0x80, 0x00);
}

} // namespace

TGridBatchOutputer::TGridBatchOutputer(TTypedGrid& grid, const TColumns& columns)
    : FGrid(grid)
    , FColumns(columns)
{
    // The colour function is set only when the result index is inside the grid; a negative index
    // means the grid has no such column.
    if (FColumns.Result >= 0 && FColumns.Result < FGrid.GridModel()->columnCount())
        FGrid.GridModel()->Column(FColumns.Result)->TextColour = &ResultColour;
}

void TGridBatchOutputer::BeginItem(const QString& name)
{
    // The exact name first; a name differing only in letter case after that.
    FRow = -1;
    TTypedGridModel* model = FGrid.GridModel();
    // The case-sensitive pass runs first, and each row loop stops once FRow is set. So with rows
    // "Orders" then "ORDERS", the name "ORDERS" picks the second row. The case-insensitive pass
    // only searches when the first found nothing.
    for (Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (int row = 0; row < model->rowCount() && FRow < 0; ++row) {
            if (model->Value(row, FColumns.Item).toString().compare(name, sensitivity) == 0)
                FRow = row;
        }
    }
}

void TGridBatchOutputer::SetCell(int column, const QString& text)
{
    TTypedGridModel* model = FGrid.GridModel();
    // A result for an item with no grid row, or for an absent column, is dropped without notice.
    if (FRow < 0 || column < 0 || column >= model->columnCount())
        return;
    model->SetValue(FRow, column, text);
}

void TGridBatchOutputer::SetResult(const QString& state)
{
    SetCell(FColumns.Result, state);
}

void TGridBatchOutputer::SetRecords(int count)
{
    SetCell(FColumns.Records, QString::number(count));
}

void TGridBatchOutputer::SetDestName(const QString& name)
{
    TTypedGridModel* model = FGrid.GridModel();
    if (FColumns.Dest < 0 || FColumns.Dest >= model->columnCount())
        return;
    // A pick list gets the name as one of its entries.
    TGridColumn* column = model->Column(FColumns.Dest);
    // The name is appended to the drop-down's items when it is missing, before the cell gets it.
    if (column->Kind() == TGridColumnKind::DropDownList && !column->Items().contains(name))
        column->SetItems(QStringList(column->Items()) << name);
    SetCell(FColumns.Dest, name);
}

void TGridBatchOutputer::Reset()
{
    TTypedGridModel* model = FGrid.GridModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        // Only the result and record cells are cleared; the item and destination names stay.
        for (int column : {FColumns.Result, FColumns.Records}) {
            if (column >= 0 && column < model->columnCount())
                model->SetValue(row, column, QString());
        }
    }
    // Writes that come before the next BeginItem are dropped.
    FRow = -1;
}
