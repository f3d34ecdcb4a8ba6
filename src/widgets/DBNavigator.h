#pragma once

// The record navigator over a result grid: first, prior, next, last, insert, delete, edit,
// post, cancel, refresh. Moving happens here; Edit starts editing the current cell while the
// result can be edited (rows are never inserted or deleted here), and refresh asks the owner to
// run the statement again.

#include <QWidget>

class QTableView;
class QToolButton;

class TDBNavigator : public QWidget {
    Q_OBJECT
public:
    explicit TDBNavigator(QWidget* parent = nullptr);

    void SetGrid(QTableView* grid) { FGrid = grid; }
    void SetEditable(bool editable);
    QToolButton* Button(const QString& name) const;

Q_SIGNALS:
    void RefreshClicked();

private:
    void MoveTo(int row);

    QTableView* FGrid = nullptr;
};
