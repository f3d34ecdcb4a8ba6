/*
 * A row of tool buttons that moves the current cell of a grid view. Each button is built from
 * kButtons, in that order, and found again by its object name, so the names must stay unique.
 * Clicks move through MoveTo or, for a TPanDBGrid, through its own first and last moves.
 * SetEditable decides which buttons are enabled.
 */
#include "widgets/DBNavigator.h"

#include "widgets/PanDBGrid.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

namespace {
// When a button is on: moving always; editing a cell while the result can be edited; rows are
// never inserted or deleted from a result grid, and an edit posts as soon as the cell is left.
enum class TUse { Always, WhenEditable, Never };
struct TButtonFact {
    const char* Name;
    const char* Hint;
    QStyle::StandardPixmap Icon;
    TUse Use;
};
const TButtonFact kButtons[] = {
    {"nbFirst", "First record", QStyle::SP_MediaSkipBackward, TUse::Always},
    {"nbPrior", "Prior record", QStyle::SP_MediaSeekBackward, TUse::Always},
    {"nbNext", "Next record", QStyle::SP_MediaSeekForward, TUse::Always},
    {"nbLast", "Last record", QStyle::SP_MediaSkipForward, TUse::Always},
    {"nbInsert", "Insert record", QStyle::SP_FileDialogNewFolder, TUse::Never},
    {"nbDelete", "Delete record", QStyle::SP_TrashIcon, TUse::Never},
    {"nbEdit", "Edit record", QStyle::SP_FileDialogDetailedView, TUse::WhenEditable},
    {"nbPost", "Post edit", QStyle::SP_DialogApplyButton, TUse::Never},
    {"nbCancel", "Cancel edit", QStyle::SP_DialogCancelButton, TUse::Never},
    {"nbRefresh", "Refresh data", QStyle::SP_BrowserReload, TUse::Always},
};
} // namespace

TDBNavigator::TDBNavigator(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const TButtonFact& fact : kButtons) {
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(fact.Name));
        button->setToolTip(QString::fromLatin1(fact.Hint));
        button->setIcon(style()->standardIcon(fact.Icon));
        button->setAutoRaise(true);
        layout->addWidget(button);
    }
    layout->addStretch(1);
    // Called only after all buttons exist, since it looks each one up by name.
    SetEditable(false);
    // current is 0 when there is no current cell, so Prior then targets -1, which MoveTo clamps to
    // row 0, and Next targets row 1.
    auto rowCount = [this] { return FGrid && FGrid->model() ? FGrid->model()->rowCount() : 0; };
    auto current = [this] { return FGrid && FGrid->currentIndex().isValid() ? FGrid->currentIndex().row() : 0; };
    connect(Button(QStringLiteral("nbFirst")), &QToolButton::clicked, this, [this] {
        if (auto* grid = qobject_cast<TPanDBGrid*>(FGrid))
            grid->GoFirst();
        else
            MoveTo(0);
    });
    connect(Button(QStringLiteral("nbPrior")), &QToolButton::clicked, this, [this, current] { MoveTo(current() - 1); });
    connect(Button(QStringLiteral("nbNext")), &QToolButton::clicked, this, [this, current, rowCount] {
        // The next row may not be read yet.
        if (current() + 1 >= rowCount() && FGrid && FGrid->model()->canFetchMore({}))
            FGrid->model()->fetchMore({});
        // Without the fetch above, MoveTo would clamp back to the last loaded row.
        MoveTo(current() + 1);
    });
    connect(Button(QStringLiteral("nbLast")), &QToolButton::clicked, this, [this, rowCount] {
        if (auto* grid = qobject_cast<TPanDBGrid*>(FGrid)) {
            grid->GoLast();
            return;
        }
        // Reads the whole result before moving to its last row, so a large result is read entirely
        // here.
        while (FGrid && FGrid->model()->canFetchMore({}))
            FGrid->model()->fetchMore({});
        MoveTo(rowCount() - 1);
    });
    connect(Button(QStringLiteral("nbEdit")), &QToolButton::clicked, this, [this] {
        if (FGrid && FGrid->currentIndex().isValid())
            FGrid->edit(FGrid->currentIndex());
    });
    // Refresh is only passed on; the navigator itself reloads nothing.
    connect(Button(QStringLiteral("nbRefresh")), &QToolButton::clicked, this, &TDBNavigator::RefreshClicked);
}

QToolButton* TDBNavigator::Button(const QString& name) const
{
    return findChild<QToolButton*>(name);
}

void TDBNavigator::SetEditable(bool editable)
{
    // Insert, Delete, Post and Cancel stay disabled whatever editable says.
    for (const TButtonFact& fact : kButtons)
        Button(QString::fromLatin1(fact.Name))
            ->setEnabled(fact.Use == TUse::Always || (fact.Use == TUse::WhenEditable && editable));
}

void TDBNavigator::MoveTo(int row)
{
    // Nothing moves when there is no grid, no model or no rows.
    if (!FGrid || !FGrid->model() || FGrid->model()->rowCount() == 0)
        return;
    // Keeps the row in range: with 3 rows, row 5 becomes 2 and -1 becomes 0. The current column is
    // kept, or column 0 when there is no current cell.
    row = std::clamp(row, 0, FGrid->model()->rowCount() - 1);
    const int column = FGrid->currentIndex().isValid() ? FGrid->currentIndex().column() : 0;
    FGrid->setCurrentIndex(FGrid->model()->index(row, column));
}
