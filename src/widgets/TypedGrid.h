#pragma once

// A grid whose columns have kinds (check box, text, drop-down list, combo box, button, image),
// may be hidden or read-only, and are named child objects of the grid so forms find them with
// findChild. Values live in the grid's own model, one QVariant per cell.

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>

#include <functional>
#include <vector>

enum class TGridColumnKind { CheckBox, Text, DropDownList, ComboBox, Button, Image };

class TGridColumn : public QObject {
    Q_OBJECT
public:
    TGridColumn(QObject* grid, const QString& name, TGridColumnKind kind, const QString& title);

    TGridColumnKind Kind() const { return FKind; }
    const QString& Title() const { return FTitle; }
    // The choices of a drop-down list or combo box.
    const QStringList& Items() const { return FItems; }
    void SetItems(const QStringList& items) { FItems = items; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
    // The text colour of a cell by its value; none: the grid's own.
    std::function<QColor(const QVariant&)> TextColour;

private:
    TGridColumnKind FKind;
    QString FTitle;
    QStringList FItems;
    bool FReadOnly = false;
};

class TTypedGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TTypedGridModel(QObject* parent = nullptr);

    void AddColumn(TGridColumn* column);
    TGridColumn* Column(int index) const { return FColumns[std::size_t(index)]; }
    int ColumnIndex(const QString& name) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void InsertRow(int row);
    void RemoveRow(int row);
    void Clear();
    QVariant Value(int row, int column) const;
    void SetValue(int row, int column, const QVariant& value);

private:
    std::vector<TGridColumn*> FColumns;
    std::vector<std::vector<QVariant>> FRows;
};

class TGridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TGridDelegate(TTypedGridModel* model, QObject* parent);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

Q_SIGNALS:
    void ButtonClicked(int row, int column);

private:
    void ApplyFilter(int first, int last);

    TTypedGridModel* FModel;
    int FFilterColumn = -1;
    QString FFilterText;
};

class TTypedGrid : public QTableView {
    Q_OBJECT
public:
    explicit TTypedGrid(QWidget* parent = nullptr);

    TGridColumn* AddColumn(const QString& name, TGridColumnKind kind, const QString& title, int width = 100);
    TGridColumn* ColumnByName(const QString& name) const;
    int ColumnIndex(const QString& name) const { return FModel->ColumnIndex(name); }
    void SetColumnVisible(const QString& name, bool visible);
    bool IsColumnVisible(const QString& name) const;

    int RowCount() const { return FModel->rowCount(); }
    void InsertRow(int row) { FModel->InsertRow(row); }
    void RemoveRow(int row) { FModel->RemoveRow(row); }
    void Clear() { FModel->Clear(); }
    QString Text(int row, const QString& column) const;
    bool Checked(int row, const QString& column) const;
    void SetText(int row, const QString& column, const QString& text);
    void SetChecked(int row, const QString& column, bool checked);
    QVariant Value(int row, const QString& column) const;
    void SetValue(int row, const QString& column, const QVariant& value);
    // Selects and shows one cell (a checked row's place for the user's correction).
    void SelectCell(int row, const QString& column);
    // The current row, or -1.
    int CurrentRow() const;
    // Shows only the rows whose text in column contains text, letter case ignored; an empty text
    // shows every row. Rows added or changed later follow the filter.
    void FilterRows(const QString& column, const QString& text);
    bool RowShown(int row) const { return !isRowHidden(row); }

    TTypedGridModel* GridModel() const { return FModel; }

Q_SIGNALS:
    void ButtonClicked(int row, int column);
    void CellChanged(int row, int column);

private:
    void ApplyFilter(int first, int last);

    TTypedGridModel* FModel;
    int FFilterColumn = -1;
    QString FFilterText;
};
