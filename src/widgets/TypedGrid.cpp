/*
 * A table view whose columns each have a kind (such as check box, drop-down list, editable combo
 * box, image or button), over a model that holds every row as a vector of QVariants. TTypedGrid
 * creates the columns, and the model appends a slot for each one to every row. TGridDelegate reads
 * the column kind to choose combo-box editors, to draw a "..." button and to report clicks on
 * image and button cells as ButtonClicked. Cells are read and written by column name through
 * ColumnIndex. The grid checks rows against its filter again whenever cells change or rows are
 * inserted.
 */
#include "widgets/TypedGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

TGridColumn::TGridColumn(QObject* grid, const QString& name, TGridColumnKind kind, const QString& title)
    : QObject(grid)
    , FKind(kind)
    , FTitle(title)
{
    setObjectName(name);
    // Image and button cells are never edited in place; flags gives read-only columns only the
    // enabled and selectable flags.
    FReadOnly = kind == TGridColumnKind::Image || kind == TGridColumnKind::Button;
}

TTypedGridModel::TTypedGridModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void TTypedGridModel::AddColumn(TGridColumn* column)
{
    beginInsertColumns({}, int(FColumns.size()), int(FColumns.size()));
    FColumns.push_back(column);
    // Each existing row gets an invalid value for the new column, so every row stays as long as
    // the column list.
    for (auto& row : FRows)
        row.emplace_back();
    endInsertColumns();
}

int TTypedGridModel::ColumnIndex(const QString& name) const
{
    for (std::size_t i = 0; i < FColumns.size(); ++i)
        if (FColumns[i]->objectName() == name)
            return int(i);
    return -1;
}

int TTypedGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FRows.size());
}

int TTypedGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FColumns.size());
}

QVariant TTypedGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const QVariant& value = FRows[std::size_t(index.row())][std::size_t(index.column())];
    switch (Column(index.column())->Kind()) {
    case TGridColumnKind::CheckBox:
        // A check-box column answers only CheckStateRole, so the view draws a box and no text; the
        // stored value is read as a bool.
        return role == Qt::CheckStateRole ? QVariant(value.toBool() ? Qt::Checked : Qt::Unchecked) : QVariant();
    case TGridColumnKind::Image:
        return role == Qt::DecorationRole ? value : QVariant();
    default:
        // TextColour, when set, picks a colour from the cell's value; an invalid colour returns no
        // value for the role, which leaves the view's default colour.
        if (role == Qt::ForegroundRole && Column(index.column())->TextColour) {
            const QColor colour = Column(index.column())->TextColour(value);
            return colour.isValid() ? QVariant(colour) : QVariant();
        }
        return role == Qt::DisplayRole || role == Qt::EditRole ? value : QVariant();
    }
}

bool TTypedGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid())
        return false;
    QVariant stored = value;
    // A check-box toggle arrives as Qt::Checked or Qt::Unchecked and is stored as a bool, matching
    // what data reads back. Roles other than these two are refused.
    if (role == Qt::CheckStateRole)
        stored = value.toInt() == Qt::Checked;
    else if (role != Qt::EditRole)
        return false;
    QVariant& cell = FRows[std::size_t(index.row())][std::size_t(index.column())];
    // An editor left without a change (a cell only visited) changes nothing.
    if (cell == stored)
        return true;
    cell = stored;
    Q_EMIT dataChanged(index, index);
    return true;
}

QVariant TTypedGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section < int(FColumns.size()) ? Column(section)->Title() : QVariant();
}

Qt::ItemFlags TTypedGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const TGridColumn* column = Column(index.column());
    if (column->ReadOnly())
        return flags;
    // Check boxes toggle through ItemIsUserCheckable rather than through an editor.
    if (column->Kind() == TGridColumnKind::CheckBox)
        return flags | Qt::ItemIsUserCheckable;
    return flags | Qt::ItemIsEditable;
}

void TTypedGridModel::InsertRow(int row)
{
    // A row past either end is clamped, so InsertRow(-1) prepends and a large number appends; the
    // new row holds an invalid value for each column.
    row = std::clamp(row, 0, int(FRows.size()));
    beginInsertRows({}, row, row);
    FRows.insert(FRows.begin() + row, std::vector<QVariant>(FColumns.size()));
    endInsertRows();
}

void TTypedGridModel::RemoveRow(int row)
{
    if (row < 0 || row >= int(FRows.size()))
        return;
    beginRemoveRows({}, row, row);
    FRows.erase(FRows.begin() + row);
    endRemoveRows();
}

void TTypedGridModel::Clear()
{
    beginResetModel();
    FRows.clear();
    endResetModel();
}

QVariant TTypedGridModel::Value(int row, int column) const
{
    // at() throws std::out_of_range for a row or column out of range, including the -1 that
    // ColumnIndex gives for an unknown name.
    return FRows.at(std::size_t(row)).at(std::size_t(column));
}

void TTypedGridModel::SetValue(int row, int column, const QVariant& value)
{
    FRows.at(std::size_t(row)).at(std::size_t(column)) = value;
    // This signal also drives the grid's refiltering and its CellChanged signal.
    Q_EMIT dataChanged(index(row, column), index(row, column));
}

TGridDelegate::TGridDelegate(TTypedGridModel* model, QObject* parent)
    : QStyledItemDelegate(parent)
    , FModel(model)
{
}

QWidget* TGridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const TGridColumn* column = FModel->Column(index.column());
    if (column->Kind() != TGridColumnKind::DropDownList && column->Kind() != TGridColumnKind::ComboBox)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto* box = new QComboBox(parent);
    // DropDownList allows only the listed entries; ComboBox also takes typed text.
    box->setEditable(column->Kind() == TGridColumnKind::ComboBox);
    box->addItems(column->Items());
    if (box->isEditable()) {
        // Typed text is not filled up to the first entry it begins ("Date" is no "DateTime");
        // setModelData completes it when it is no entry of its own.
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setCompleter(nullptr);
    }
    return box;
}

void TGridDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        const QString text = index.data(Qt::EditRole).toString();
        // MatchFixedString compares without regard to letter case, so a cell holding "date"
        // selects the entry "Date".
        const int found = box->findText(text, Qt::MatchFixedString);
        // A cell without a choice shows none: the list's first entry is not the user's choice.
        box->setCurrentIndex(found);
        // setCurrentIndex(-1) leaves the edit text empty, so text that matches no entry is put
        // back into the editable box.
        if (found < 0 && box->isEditable())
            box->setEditText(text);
        return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
}

void TGridDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
        // Leaving a list cell the user chose nothing in (the page's check moved there) keeps it empty.
        if (box->isEditable()) {
            // A name of the list (letter case aside) is that entry; else the text begins one
            // entry only, which it stands for; else it is taken as typed.
            const QString text = box->currentText().trimmed();
            // With the entries Date, DateTime and Time: "time" finds Time directly. "Ti" begins
            // only Time and is stored as "Time". "Da" begins two entries, so chosen ends at -2 and
            // "Da" is stored as typed.
            int chosen = box->findText(text, Qt::MatchFixedString);
            if (chosen < 0 && !text.isEmpty()) {
                for (int i = 0; i < box->count(); ++i) {
                    if (!box->itemText(i).startsWith(text, Qt::CaseInsensitive))
                        continue;
                    chosen = chosen < 0 ? i : -2;
                    if (chosen == -2)
                        break;
                }
            }
            model->setData(index, chosen >= 0 ? box->itemText(chosen) : text, Qt::EditRole);
        } else if (box->currentIndex() >= 0) {
            model->setData(index, box->currentText(), Qt::EditRole);
        }
        return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
}

namespace {

constexpr int kCellButtonWidth = 24;

// The small "..." button at the right end of a button cell.
QRect CellButtonRect(const QRect& cell)
{
    // The button sits one pixel in from the top, bottom and right edges; for a cell whose right
    // edge is 199, it spans x 176 to 198.
    return QRect(cell.right() - kCellButtonWidth + 1, cell.top() + 1, kCellButtonWidth - 1, cell.height() - 2);
}

} // namespace

void TGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (FModel->Column(index.column())->Kind() != TGridColumnKind::Button) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The cell's text, then its button.
    QStyleOptionViewItem text = option;
    // The text is drawn in the cell narrowed by the button's width, so it never runs under the
    // button.
    text.rect.setRight(option.rect.right() - kCellButtonWidth);
    QStyledItemDelegate::paint(painter, text, index);
    QStyleOptionButton button;
    button.rect = CellButtonRect(option.rect);
    button.text = QStringLiteral("...");
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, widget);
}

bool TGridDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
    const QModelIndex& index)
{
    const TGridColumnKind kind = FModel->Column(index.column())->Kind();
    // Any release on an image cell counts as a click. On a button cell only a release inside the
    // button's rectangle does, which leaves the rest of the cell to normal editing.
    if (event->type() == QEvent::MouseButtonRelease
        && (kind == TGridColumnKind::Image
            || (kind == TGridColumnKind::Button
                && CellButtonRect(option.rect).contains(static_cast<QMouseEvent*>(event)->position().toPoint())))) {
        Q_EMIT ButtonClicked(index.row(), index.column());
        // Returning true consumes the event, so the base class does not also act on it.
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

TTypedGrid::TTypedGrid(QWidget* parent)
    : QTableView(parent)
    , FModel(new TTypedGridModel(this))
{
    setModel(FModel);
    auto* delegate = new TGridDelegate(FModel, this);
    setItemDelegate(delegate);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // AllEditTriggers opens an editor as soon as a cell becomes current, as well as on clicks and
    // key presses.
    setEditTriggers(QAbstractItemView::AllEditTriggers);
    // The row height is the font's line height plus 8 pixels of margin.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 8);
    horizontalHeader()->setStretchLastSection(true);
    connect(delegate, &TGridDelegate::ButtonClicked, this, &TTypedGrid::ButtonClicked);
    connect(FModel, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& from, const QModelIndex& to) {
        // An edit can change whether its row passes the filter, so the changed rows are checked
        // again before CellChanged reports the first changed cell.
        ApplyFilter(from.row(), to.row());
        Q_EMIT CellChanged(from.row(), from.column());
    });
    connect(FModel, &QAbstractItemModel::rowsInserted, this,
        [this](const QModelIndex&, int first, int last) { ApplyFilter(first, last); });
}

void TTypedGrid::FilterRows(const QString& column, const QString& text)
{
    // An unknown column name gives -1, which turns filtering off; rows already hidden stay hidden.
    FFilterColumn = FModel->ColumnIndex(column);
    FFilterText = text.trimmed();
    ApplyFilter(0, RowCount() - 1);
}

void TTypedGrid::ApplyFilter(int first, int last)
{
    if (FFilterColumn < 0)
        return;
    for (int row = std::max(first, 0); row <= last && row < RowCount(); ++row) {
        // Empty filter text shows every row. Otherwise a row is shown when its cell's text
        // contains the filter without regard to letter case; for example "bo" keeps "Boolean".
        const bool shown = FFilterText.isEmpty()
            || FModel->Value(row, FFilterColumn).toString().contains(FFilterText, Qt::CaseInsensitive);
        setRowHidden(row, !shown);
    }
}

TGridColumn* TTypedGrid::AddColumn(const QString& name, TGridColumnKind kind, const QString& title, int width)
{
    auto* column = new TGridColumn(this, name, kind, title);
    FModel->AddColumn(column);
    // The new column is the last one, so its index is the column count minus one.
    setColumnWidth(FModel->columnCount() - 1, width);
    return column;
}

TGridColumn* TTypedGrid::ColumnByName(const QString& name) const
{
    const int index = FModel->ColumnIndex(name);
    return index < 0 ? nullptr : FModel->Column(index);
}

void TTypedGrid::SetColumnVisible(const QString& name, bool visible)
{
    setColumnHidden(FModel->ColumnIndex(name), !visible);
}

bool TTypedGrid::IsColumnVisible(const QString& name) const
{
    return !isColumnHidden(FModel->ColumnIndex(name));
}

QVariant TTypedGrid::Value(int row, const QString& column) const
{
    return FModel->Value(row, FModel->ColumnIndex(column));
}

void TTypedGrid::SetValue(int row, const QString& column, const QVariant& value)
{
    FModel->SetValue(row, FModel->ColumnIndex(column), value);
}

QString TTypedGrid::Text(int row, const QString& column) const
{
    return Value(row, column).toString();
}

bool TTypedGrid::Checked(int row, const QString& column) const
{
    return Value(row, column).toBool();
}

void TTypedGrid::SetText(int row, const QString& column, const QString& text)
{
    SetValue(row, column, text);
}

void TTypedGrid::SetChecked(int row, const QString& column, bool checked)
{
    SetValue(row, column, checked);
}

void TTypedGrid::SelectCell(int row, const QString& column)
{
    const QModelIndex index = FModel->index(row, FModel->ColumnIndex(column));
    setCurrentIndex(index);
    scrollTo(index);
    setFocus();
}

int TTypedGrid::CurrentRow() const
{
    const QModelIndex index = currentIndex();
    // -1 when no cell is current.
    return index.isValid() ? index.row() : -1;
}
