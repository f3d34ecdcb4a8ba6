/*
 * Joins a filter edit, a Clear button and a state label to one TPanDBGrid. Enter hands the typed
 * condition to the grid's SetFilter; Clear empties the edit and drops both filter and sort. Every
 * ShapeChanged from the grid runs ShowShape, which brings the edit text, the button's enabled
 * state and the label into line with the grid's shape. The constructor calls ShowShape once so
 * that the bar starts out matching the grid.
 */
#include "widgets/GridFilterBar.h"

#include "widgets/PanDBGrid.h"
#include "widgets/UserDialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TGridFilterBar::TGridFilterBar(TPanDBGrid* grid, QWidget* parent)
    : QWidget(parent)
    , FGrid(grid)
    , FEdit(new QLineEdit(this))
    , FClear(new QPushButton(QStringLiteral("Clear"), this))
    , FState(new QLabel(this))
{
    setObjectName(QStringLiteral("pnlFilter"));
    FEdit->setObjectName(QStringLiteral("edtFilter"));
    FEdit->setPlaceholderText(QStringLiteral("Only rows where... (e.g. amount > 10 AND name LIKE 'A%'), Enter applies"));
    FEdit->setToolTip(QStringLiteral("A condition in the database's SQL over the result's columns; "
                                     "Enter shows only the rows that meet it. Click a column title to sort."));
    FEdit->setClearButtonEnabled(false);
    FClear->setObjectName(QStringLiteral("btnClearFilter"));
    FClear->setToolTip(QStringLiteral("Show every row again, unsorted"));
    FClear->setAutoDefault(false);
    FState->setObjectName(QStringLiteral("txtShape"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 1, 0, 1);
    layout->addWidget(new QLabel(QStringLiteral("Filter:"), this));
    layout->addWidget(FEdit, 1);
    layout->addWidget(FClear);
    layout->addWidget(FState);
    connect(FEdit, &QLineEdit::returnPressed, this, [this] { GuardSlot([this] { Apply(); }); });
    connect(FClear, &QPushButton::clicked, this, [this] {
        GuardSlot([this] {
            // If running again fails, the grid restores its old shape and its ShapeChanged puts
            // the old filter back into this emptied edit.
            FEdit->clear();
            FGrid->ClearShape();
        });
    });
    connect(FGrid, &TPanDBGrid::ShapeChanged, this, &TGridFilterBar::ShowShape);
    ShowShape();
}

void TGridFilterBar::Apply()
{
    // SetFilter trims the stored filter, so comparing trimmed text skips a rerun when nothing but
    // spacing changed; for example, " a > 1 " against "a > 1" does nothing.
    if (FEdit->text().trimmed() != FGrid->Shape().Filter)
        FGrid->SetFilter(FEdit->text());
}

void TGridFilterBar::ShowShape()
{
    const TResultShape& shape = FGrid->Shape();
    // Text that differs from the filter only by spaces is left as typed; any other difference,
    // such as an old filter restored after a failed run, replaces it.
    if (FEdit->text().trimmed() != shape.Filter)
        FEdit->setText(shape.Filter);
    // Clear is enabled only while there is a filter or a sort to remove.
    FClear->setEnabled(!shape.IsPlain());
    QStringList state;
    if (!shape.Filter.isEmpty())
        state << QStringLiteral("filtered");
    if (!shape.SortColumn.isEmpty())
        state << QStringLiteral("sorted by ") + shape.SortColumn + (shape.Descending ? QStringLiteral(" (descending)") : QStringLiteral(" (ascending)"));
    FState->setText(state.join(QStringLiteral(", ")));
}
