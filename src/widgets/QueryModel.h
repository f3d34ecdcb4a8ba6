#pragma once

// The rows of an open query as a table model. The query reads forward only, so the model keeps
// the rows read so far and reads the next block only when the view asks (canFetchMore /
// fetchMore): a result of a million rows opens at once and costs only what was scrolled to.

#include "dbaccess/DBFieldType.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>
#include <vector>

class TDBQuery;

class TQueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kDefaultBlockRows = 50;

    explicit TQueryModel(QObject* parent = nullptr);

    // Takes the columns of the open query (not owned) and reads its first block; nullptr empties
    // the model.
    void SetQuery(TDBQuery* query);
    TDBQuery* Query() const { return FQuery; }
    void SetBlockRows(int rows) { FBlockRows = rows; }
    // Posts an edited cell; raises when it cannot. Without one the model is read-only.
    using TCellWriter = std::function<void(int row, int column, const QVariant& value)>;
    void SetCellWriter(TCellWriter writer) { FWriter = std::move(writer); }
    bool Editable() const { return bool(FWriter); }
    // Reads the rest of the result (copy of a whole column or of everything).
    void FetchAll();
    // Forgets the query (it is about to close); the rows read stay shown.
    void DetachQuery();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

    TFieldType ColumnType(int column) const { return FTypes[std::size_t(column)]; }
    const QStringList& ColumnNames() const { return FNames; }
    // The cell as stored: invalid for NULL, QByteArray for binary columns, QString otherwise.
    const QVariant& Cell(int row, int column) const { return FRows[std::size_t(row)][std::size_t(column)]; }
    // The cell as the grid shows and copies it.
    QString CellText(int row, int column) const;

private:
    void ReadRows(int count);

    TDBQuery* FQuery = nullptr;
    QStringList FNames;
    std::vector<TFieldType> FTypes;
    std::vector<std::vector<QVariant>> FRows;
    int FBlockRows = kDefaultBlockRows;
    TCellWriter FWriter;
};
