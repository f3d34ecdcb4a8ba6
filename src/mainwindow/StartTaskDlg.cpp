/*
 * Builds the start dialog from ConvertKinds(): one group box has a wizard link per kind, and the
 * other has a session link per kind plus a "..." button with a menu of that kind's recent
 * sessions. A link click does not do its work at once: Choose stores the work in FChosen and
 * accepts the dialog, and the caller runs it with RunChosen once exec has returned. The direction
 * combo stays hidden unless SetDirections gets more than one direction. "Do not show on start"
 * reports only the user's toggles through DoNotShowChanged.
 */
#include "mainwindow/StartTaskDlg.h"

#include "mainwindow/ConvertKinds.h"
#include "widgets/UserDialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// A link of the dialog: a flat button with an image, named after its command.
QPushButton* Link(QWidget* parent, const QString& name, const QString& caption, QStyle::StandardPixmap image)
{
    // The object name lets findChild locate a link by its command, and palette(link) gives the
    // caption the colour of a hyperlink.
    auto* link = new QPushButton(parent->style()->standardIcon(image), caption, parent);
    link->setObjectName(name);
    link->setFlat(true);
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet(QStringLiteral("text-align: left; color: palette(link); padding: 3px 6px;"));
    return link;
}
} // namespace

TStartTaskDlg::TStartTaskDlg(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TStartTaskDlg"));
    setWindowTitle(QStringLiteral("Start a task - Ferroquill"));
    auto* layout = new QVBoxLayout(this);
    auto* direction = new QHBoxLayout;
    auto* directionLabel = new QLabel(QStringLiteral("&Direction:"), this);
    directionLabel->setObjectName(QStringLiteral("lblDirection"));
    FDirection = new QComboBox(this);
    FDirection->setObjectName(QStringLiteral("cbDirection"));
    directionLabel->setBuddy(FDirection);
    direction->addWidget(directionLabel);
    direction->addWidget(FDirection);
    direction->addStretch();
    layout->addLayout(direction);
    // Both stay hidden until SetDirections receives at least two directions.
    directionLabel->hide();
    FDirection->hide();
    auto* sections = new QHBoxLayout;
    sections->addWidget(BuildWizardSection());
    sections->addWidget(BuildSessionSection());
    layout->addLayout(sections);
    auto* bottom = new QHBoxLayout;
    FDoNotShow = new QCheckBox(QStringLiteral("Do not show on start"), this);
    FDoNotShow->setObjectName(QStringLiteral("chkDoNotShow"));
    // The callback sees only the user's toggles, because SetDoNotShow blocks the box's signals
    // while it sets the tick.
    connect(FDoNotShow, &QCheckBox::toggled, this, [this](bool ticked) {
        if (DoNotShowChanged)
            GuardSlot([&] { DoNotShowChanged(ticked); });
    });
    bottom->addWidget(FDoNotShow, 1);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    // Close rejects while every link accepts, so the result of exec tells whether the user chose
    // something.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(close);
    layout->addLayout(bottom);
}

QWidget* TStartTaskDlg::BuildWizardSection()
{
    auto* box = new QGroupBox(QStringLiteral("Wizard"), this);
    box->setObjectName(QStringLiteral("gbWizard"));
    auto* layout = new QVBoxLayout(box);
    for (const TConvertKind& kind : ConvertKinds()) {
        // Each link is named "lnkWizard" followed by the kind's type.
        QPushButton* link = Link(box, QStringLiteral("lnkWizard") + kind.Type(), kind.WizardCaption(),
            QStyle::SP_FileDialogNewFolder);
        // The click only records the call and closes the dialog. RunWizard is read when RunChosen
        // runs the stored work, so it may still be set or replaced after construction.
        connect(link, &QPushButton::clicked, this, [this, &kind] {
            Choose([this, &kind] {
                if (RunWizard)
                    RunWizard(kind.Type());
            });
        });
        layout->addWidget(link);
    }
    layout->addStretch();
    return box;
}

QWidget* TStartTaskDlg::BuildSessionSection()
{
    auto* box = new QGroupBox(QStringLiteral("Open Saved Session"), this);
    box->setObjectName(QStringLiteral("gbSession"));
    auto* layout = new QGridLayout(box);
    // Each kind takes one grid row, with its link in column 0 and its "..." button in column 1.
    int row = 0;
    for (const TConvertKind& kind : ConvertKinds()) {
        QPushButton* link = Link(box, QStringLiteral("lnkSession") + kind.Type(), kind.WizardCaption(),
            QStyle::SP_DialogOpenButton);
        connect(link, &QPushButton::clicked, this, [this, &kind] {
            Choose([this, &kind] {
                if (OpenSession)
                    OpenSession(kind.Type());
            });
        });
        auto* arrow = new QToolButton(box);
        arrow->setObjectName(QStringLiteral("btnRecent") + kind.Type());
        arrow->setText(QStringLiteral("..."));
        arrow->setToolTip(QStringLiteral("Recent sessions"));
        // InstantPopup opens the menu on any click of the button, since the button has no action
        // of its own.
        arrow->setPopupMode(QToolButton::InstantPopup);
        auto* menu = new QMenu(arrow);
        menu->setObjectName(QStringLiteral("pmRecent") + kind.Type());
        // Read each time it opens: the lists change while the program runs.
        connect(menu, &QMenu::aboutToShow, this, [this, menu, &kind] { FillRecentMenu(menu, kind); });
        // The menu is also filled once here, so it already holds entries before it is first shown,
        // for example when reached through RecentMenu.
        FillRecentMenu(menu, kind);
        arrow->setMenu(menu);
        layout->addWidget(link, row, 0);
        layout->addWidget(arrow, row, 1);
        ++row;
    }
    // An empty stretching row below the last kind keeps the rows packed at the top of the box.
    layout->setRowStretch(row, 1);
    return box;
}

void TStartTaskDlg::FillRecentMenu(QMenu* menu, const TConvertKind& kind)
{
    // Clearing first keeps repeated openings from adding the same files again.
    menu->clear();
    const QStringList files = kind.RecentSessions();
    for (const QString& file : files)
        menu->addAction(file, this, [this, &kind, file] { ChooseRecent(kind, file); });
    // A disabled placeholder keeps the menu from opening empty.
    if (files.isEmpty())
        menu->addAction(QStringLiteral("(no recent sessions)"))->setEnabled(false);
}

QMenu* TStartTaskDlg::RecentMenu(const QString& convertType) const
{
    // The menu is found by the object name set in BuildSessionSection, so an unknown type yields
    // null.
    return findChild<QMenu*>(QStringLiteral("pmRecent") + convertType);
}

void TStartTaskDlg::ChooseRecent(const TConvertKind& kind, const QString& file)
{
    // The file is checked at the moment it is chosen. A missing one leaves the dialog open after
    // the warning.
    if (!QFileInfo::exists(file)) {
        GuardSlot([&] { kind.ForgetSession(file); });
        TUserDialogs::Current().ShowMessage(this,
            QStringLiteral("The session file \"") + file + QStringLiteral("\" does not exist any more; it is taken off the recent sessions."),
            TUserDialogs::TKind::Warning);
        return;
    }
    // The file is known to exist here, but LoadSession receives it only when RunChosen runs.
    Choose([this, &kind, file] {
        if (LoadSession)
            LoadSession(kind.Type(), file);
    });
}

void TStartTaskDlg::Choose(std::function<void()> choice)
{
    // A later choice made before RunChosen replaces an earlier one. accept ends exec.
    FChosen = std::move(choice);
    accept();
}

void TStartTaskDlg::RunChosen()
{
    // std::exchange empties FChosen before the call, so the choice runs at most once, and a second
    // RunChosen does nothing.
    std::function<void()> chosen = std::exchange(FChosen, {});
    if (chosen)
        chosen();
}

void TStartTaskDlg::SetDirections(const QStringList& directions, int current)
{
    // The blocker keeps the clearing and refilling from emitting index changes.
    const QSignalBlocker blocker(FDirection);
    FDirection->clear();
    FDirection->addItems(directions);
    FDirection->setCurrentIndex(current);
    // For example, two directions show the combo and its label, while one or none hides both.
    const bool choice = directions.size() > 1;
    FDirection->setVisible(choice);
    if (auto* label = findChild<QLabel*>(QStringLiteral("lblDirection")))
        label->setVisible(choice);
}

int TStartTaskDlg::Direction() const
{
    // With no items currentIndex is -1, which is reported as 0.
    return std::max(FDirection->currentIndex(), 0);
}

void TStartTaskDlg::SetDoNotShow(bool doNotShow)
{
    const QSignalBlocker blocker(FDoNotShow);
    FDoNotShow->setChecked(doNotShow);
}

bool TStartTaskDlg::DoNotShow() const
{
    return FDoNotShow->isChecked();
}
