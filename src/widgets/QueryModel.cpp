#include "widgets/QueryModel.h"

#include "dbaccess/DBQuery.h"
#include "widgets/UserDialogs.h"

TQueryModel::TQueryModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

void TQueryModel::SetQuery(TDBQuery* query)
{
    beginResetModel();
    FWriter = nullptr;
    FQuery = query;
    FRows.clear();
    FNames.clear();
    FTypes.clear();
    if (FQuery && FQuery->Active()) {
        FNames = FQuery->FieldNames();
        for (int i = 0; i < FQuery->FieldCount(); ++i)
            FTypes.push_back(FQuery->Field(i).DataType());
    }
    endResetModel();
    if (canFetchMore({}))
        fetchMore({});
}

void TQueryModel::DetachQuery()
{
    FQuery = nullptr;
}

void TQueryModel::ReadRows(int count)
{
    const int columns = int(FTypes.size());
    for (int n = 0; n < count && FQuery->Active() && !FQuery->Eof(); ++n) {
        std::vector<QVariant> row(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            if (FQuery->IsNull(c))
                continue;
            if (IsBinaryFieldType(FTypes[std::size_t(c)]))
                row[std::size_t(c)] = FQuery->AsBytes(c);
            else
                row[std::size_t(c)] = FQuery->AsText(c);
        }
        FRows.push_back(std::move(row));
        FQuery->Next();
    }
}

void TQueryModel::FetchAll()
{
    while (canFetchMore({}))
        fetchMore({});
}

int TQueryModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FRows.size());
}

int TQueryModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(FNames.size());
}

QString TQueryModel::CellText(int row, int column) const
{
    const QVariant& value = Cell(row, column);
    if (value.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toHex().toUpper());
    return value.toString();
}

QVariant TQueryModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    if (role == Qt::DisplayRole && IsMemoFieldType(ColumnType(index.column())))
        return Cell(index.row(), index.column()).isNull() ? QString() : QStringLiteral("(MEMO)");
    return CellText(index.row(), index.column());
}

QVariant TQueryModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section < FNames.size() ? FNames[section] : QVariant();
}

Qt::ItemFlags TQueryModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (FWriter && index.isValid() && !IsBinaryFieldType(ColumnType(index.column())))
        flags |= Qt::ItemIsEditable;
    return flags;
}

// The value is stored only once the database took it; a refused edit keeps the old one.
bool TQueryModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!FWriter || !index.isValid() || role != Qt::EditRole)
        return false;
    QVariant& cell = FRows[std::size_t(index.row())][std::size_t(index.column())];
    if (!cell.isNull() && cell.toString() == value.toString())
        return true;
    bool posted = false;
    GuardSlot([&] {
        FWriter(index.row(), index.column(), value);
        posted = true;
    });
    if (!posted)
        return false;
    cell = value.toString();
    Q_EMIT dataChanged(index, index);
    return true;
}

bool TQueryModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && FQuery && FQuery->Active() && !FQuery->Eof();
}

void TQueryModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    const int first = int(FRows.size());
    std::vector<std::vector<QVariant>> kept;
    ReadRows(FBlockRows);
    const int last = int(FRows.size()) - 1;
    if (last < first)
        return;
    // The rows are already stored; announce them as inserted.
    kept.assign(std::make_move_iterator(FRows.begin() + first), std::make_move_iterator(FRows.end()));
    FRows.resize(std::size_t(first));
    beginInsertRows({}, first, last);
    FRows.insert(FRows.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    endInsertRows();
}
