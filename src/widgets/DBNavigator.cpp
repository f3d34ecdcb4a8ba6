#include "widgets/DBNavigator.h"

#include <QAbstractItemModel>
#include <QHBoxLayout>
#include <QStyle>
#include <QTableView>
#include <QToolButton>

namespace {
struct TButtonFact {
    const char* Name;
    const char* Hint;
    QStyle::StandardPixmap Icon;
    bool Edits;
};
const TButtonFact kButtons[] = {
    {"nbFirst", "First record", QStyle::SP_MediaSkipBackward, false},
    {"nbPrior", "Prior record", QStyle::SP_MediaSeekBackward, false},
    {"nbNext", "Next record", QStyle::SP_MediaSeekForward, false},
    {"nbLast", "Last record", QStyle::SP_MediaSkipForward, false},
    {"nbInsert", "Insert record", QStyle::SP_FileDialogNewFolder, true},
    {"nbDelete", "Delete record", QStyle::SP_TrashIcon, true},
    {"nbEdit", "Edit record", QStyle::SP_FileDialogDetailedView, true},
    {"nbPost", "Post edit", QStyle::SP_DialogApplyButton, true},
    {"nbCancel", "Cancel edit", QStyle::SP_DialogCancelButton, true},
    {"nbRefresh", "Refresh data", QStyle::SP_BrowserReload, false},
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
    SetEditable(false);
    auto rowCount = [this] { return FGrid && FGrid->model() ? FGrid->model()->rowCount() : 0; };
    auto current = [this] { return FGrid && FGrid->currentIndex().isValid() ? FGrid->currentIndex().row() : 0; };
    connect(Button(QStringLiteral("nbFirst")), &QToolButton::clicked, this, [this] { MoveTo(0); });
    connect(Button(QStringLiteral("nbPrior")), &QToolButton::clicked, this, [this, current] { MoveTo(current() - 1); });
    connect(Button(QStringLiteral("nbNext")), &QToolButton::clicked, this, [this, current, rowCount] {
        // The next row may not be read yet.
        if (current() + 1 >= rowCount() && FGrid && FGrid->model()->canFetchMore({}))
            FGrid->model()->fetchMore({});
        MoveTo(current() + 1);
    });
    connect(Button(QStringLiteral("nbLast")), &QToolButton::clicked, this, [this, rowCount] {
        while (FGrid && FGrid->model()->canFetchMore({}))
            FGrid->model()->fetchMore({});
        MoveTo(rowCount() - 1);
    });
    connect(Button(QStringLiteral("nbRefresh")), &QToolButton::clicked, this, &TDBNavigator::RefreshClicked);
}

QToolButton* TDBNavigator::Button(const QString& name) const
{
    return findChild<QToolButton*>(name);
}

void TDBNavigator::SetEditable(bool editable)
{
    for (const TButtonFact& fact : kButtons)
        if (fact.Edits)
            Button(QString::fromLatin1(fact.Name))->setEnabled(editable);
}

void TDBNavigator::MoveTo(int row)
{
    if (!FGrid || !FGrid->model() || FGrid->model()->rowCount() == 0)
        return;
    row = std::clamp(row, 0, FGrid->model()->rowCount() - 1);
    const int column = FGrid->currentIndex().isValid() ? FGrid->currentIndex().column() : 0;
    FGrid->setCurrentIndex(FGrid->model()->index(row, column));
}
