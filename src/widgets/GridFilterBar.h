#pragma once

// The filter row over a result grid: a condition typed in the database's SQL (Enter applies it)
// and Clear, which shows every row again in the order they come. The grid's owner sets the
// grid's reshaper.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class TPanDBGrid;

class TGridFilterBar : public QWidget {
    Q_OBJECT
public:
    TGridFilterBar(TPanDBGrid* grid, QWidget* parent);

    QLineEdit* Edit() const { return FEdit; }
    // Applies the text typed (what Enter does).
    void Apply();

private:
    void ShowShape();

    TPanDBGrid* FGrid;
    QLineEdit* FEdit;
    QPushButton* FClear;
    QLabel* FState;
};
