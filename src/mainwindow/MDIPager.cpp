/*
 * Keeps a tab bar and an MDI area in step. Each tab stores a pointer to its sub-window as tab
 * data, and selecting either one activates the other. Every sub-window is deleted when it closes,
 * and its destroyed signal removes its tab, so a window closed by any route loses its tab. An
 * event filter on each child catches refused close requests and closes the sub-window once the
 * child has hidden itself. A context menu on the tab strip closes or renames the tab under the
 * cursor.
 */
#include "mainwindow/MDIPager.h"

#include "widgets/UserDialogs.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStyle>
#include <QTabBar>
#include <QTimer>

namespace {
// Property set on each child that holds its sub-window, so the event filter can find the window
// from the child alone.
const char* const kWindowProperty = "fqSubWindow";
}

TMDIPager::TMDIPager(QWidget* owner)
    : QObject(owner)
    , FOwner(owner)
    , FTabs(new QTabBar(owner))
    , FArea(new QMdiArea(owner))
{
    FTabs->setObjectName(QStringLiteral("pgcChild"));
    FTabs->setExpanding(false);
    FTabs->setDocumentMode(true);
    FTabs->setVisible(false);
    FArea->setObjectName(QStringLiteral("mdiChildren"));
    // These two connections trigger each other. The exchange stops because the other side is
    // already current.
    connect(FTabs, &QTabBar::currentChanged, this, [this](int index) {
        if (QMdiSubWindow* window = Window(index))
            FArea->setActiveSubWindow(window);
    });
    connect(FArea, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        const int index = IndexOf(window);
        if (index >= 0)
            FTabs->setCurrentIndex(index);
    });
    BuildContextMenu();
}

void TMDIPager::BuildContextMenu()
{
    FMenu = new QMenu(FOwner);
    FMenu->setObjectName(QStringLiteral("pmTabs"));
    FMenu->addAction(QStringLiteral("Close"), this, [this] { CloseTab(FMenuTab); });
    FMenu->addAction(QStringLiteral("Rename"), this, [this] {
        GuardSlot([this] {
            QString caption = FTabs->tabText(FMenuTab);
            if (TUserDialogs::Current().InputText(FOwner, QStringLiteral("Rename Tab Name"), QStringLiteral("Name"), caption))
                RenameTab(FMenuTab, caption);
        });
    });
    FTabs->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FTabs, &QTabBar::customContextMenuRequested, this, [this](const QPoint& at) {
        // A click outside every tab gives -1 and shows no menu, so FMenuTab is a real tab whenever
        // the menu's actions run.
        FMenuTab = FTabs->tabAt(at);
        if (FMenuTab < 0)
            return;
        ActivateTab(FMenuTab);
        FMenu->popup(FTabs->mapToGlobal(at));
    });
}

void TMDIPager::AddChild(QWidget* child, const QString& caption)
{
    child->setWindowTitle(caption);
    QMdiSubWindow* window = FArea->addSubWindow(child);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowIcon(FOwner->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    child->setProperty(kWindowProperty, QVariant::fromValue<QObject*>(window));
    child->installEventFilter(this);
    // Close also calls Removed. The second call finds no tab and returns, so the tab is removed
    // only once.
    connect(window, &QObject::destroyed, this, [this, window] { Removed(window); });
    const int index = FTabs->addTab(caption);
    FTabs->setTabData(index, QVariant::fromValue<QObject*>(window));
    FTabs->setVisible(true);
    window->showMaximized();
    ActivateTab(index);
}

int TMDIPager::TabCount() const
{
    return FTabs->count();
}

QMdiSubWindow* TMDIPager::Window(int index) const
{
    if (index < 0 || index >= FTabs->count())
        return nullptr;
    return qobject_cast<QMdiSubWindow*>(FTabs->tabData(index).value<QObject*>());
}

int TMDIPager::IndexOf(const QMdiSubWindow* window) const
{
    for (int i = 0; i < FTabs->count(); ++i) {
        if (FTabs->tabData(i).value<QObject*>() == window)
            return i;
    }
    return -1;
}

QWidget* TMDIPager::Child(int index) const
{
    QMdiSubWindow* window = Window(index);
    return window ? window->widget() : nullptr;
}

void TMDIPager::ActivateTab(int index)
{
    if (index < 0 || index >= FTabs->count())
        return;
    FTabs->setCurrentIndex(index);
    if (QMdiSubWindow* window = Window(index)) {
        FArea->setActiveSubWindow(window);
        window->raise();
    }
}

bool TMDIPager::CloseTab(int index)
{
    // A bad index yields no window, and that counts as closed.
    return Close(Window(index));
}

bool TMDIPager::Close(QMdiSubWindow* window)
{
    if (!window)
        return true;
    // The window itself goes later (deleteLater); its tab goes now.
    if (!window->close())
        return false;
    Removed(window);
    return true;
}

bool TMDIPager::CloseAll()
{
    bool all = true;
    // Going backwards keeps the indices still to visit valid as tabs are removed. CloseTab comes
    // first in the expression, so every tab is still tried after an earlier refusal. With three
    // tabs and the middle one refusing, two close and the result is false.
    for (int i = FTabs->count() - 1; i >= 0; --i)
        all = CloseTab(i) && all;
    return all;
}

void TMDIPager::Removed(QMdiSubWindow* window)
{
    const int index = IndexOf(window);
    if (index < 0)
        return;
    FTabs->removeTab(index);
    // The tab before the closed one becomes active, the last one when the first was closed.
    if (FTabs->count() > 0)
        ActivateTab(index > 0 ? index - 1 : FTabs->count() - 1);
    FTabs->setVisible(FTabs->count() > 0);
}

bool TMDIPager::eventFilter(QObject* watched, QEvent* event)
{
    // A child that refused to close during its run closes itself once the run has returned; its
    // sub-window (and so its tab) follows.
    if (event->type() == QEvent::Close) {
        // Guarded pointers are used because the child or the window may be destroyed before the
        // deferred check runs.
        QPointer<QWidget> child = qobject_cast<QWidget*>(watched);
        QPointer<QMdiSubWindow> window = qobject_cast<QMdiSubWindow*>(watched->property(kWindowProperty).value<QObject*>());
        // The check is deferred so it sees whether the close was accepted. A refused close leaves
        // the child visible, and then nothing happens.
        QTimer::singleShot(0, this, [this, child, window] {
            if (child && window && child->isHidden())
                Close(window);
        });
    }
    return QObject::eventFilter(watched, event);
}

void TMDIPager::RenameTab(int index, const QString& caption)
{
    const QString name = caption.trimmed();
    QMdiSubWindow* window = Window(index);
    if (!window || name.isEmpty())
        return;
    FTabs->setTabText(index, name);
    window->setWindowTitle(name);
    if (window->widget())
        window->widget()->setWindowTitle(name);
}

void TMDIPager::Cascade()
{
    FArea->cascadeSubWindows();
}

void TMDIPager::Tile(bool sideBySide)
{
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* window : FArea->subWindowList())
        if (!window->isMinimized())
            windows << window;
    if (windows.isEmpty())
        return;
    const QRect area = FArea->viewport()->rect();
    const int count = int(windows.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* window = windows[i];
        // Takes the window out of the maximised state AddChild set, so the geometry below applies.
        window->showNormal();
        if (sideBySide) {
            // Integer division: three windows in 1000 pixels are 333 wide each, and the last pixel
            // stays empty.
            const int width = area.width() / count;
            window->setGeometry(i * width, 0, width, area.height());
        } else {
            const int height = area.height() / count;
            window->setGeometry(0, i * height, area.width(), height);
        }
    }
}

void TMDIPager::TileHorizontally()
{
    Tile(false);
}

void TMDIPager::TileVertically()
{
    Tile(true);
}

void TMDIPager::MinimizeAll()
{
    for (QMdiSubWindow* window : FArea->subWindowList())
        window->showMinimized();
}

void TMDIPager::Arrange()
{
    // The minimised windows in a row along the bottom of the area.
    const QRect area = FArea->viewport()->rect();
    int left = 0;
    for (QMdiSubWindow* window : FArea->subWindowList()) {
        if (!window->isMinimized())
            continue;
        const QSize size = window->size();
        // Each minimised window sits on the bottom edge, to the right of the one before. Two
        // windows 160 wide land at x 0 and x 160.
        window->move(left, area.height() - size.height());
        left += size.width();
    }
}

void TMDIPager::CloseActive()
{
    // With no current window, Close gets null and does nothing.
    Close(FArea->currentSubWindow());
}
