#pragma once

// The child windows of the main window: each lives in a sub-window of a multiple-document area,
// shown maximised, with a tab in the strip above the area. Closing a window by any means removes
// its tab; a window that refuses to close (a run still going) keeps its tab until it closes itself.

#include <QObject>
#include <QPointer>

class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTabBar;
class QWidget;

class TMDIPager : public QObject {
public:
    // The tab strip and the area are made here; the caller places them.
    explicit TMDIPager(QWidget* owner);

    QTabBar* Tabs() const { return FTabs; }
    QMdiArea* Area() const { return FArea; }

    // Shows child maximised in a new sub-window with a new active tab.
    void AddChild(QWidget* child, const QString& caption);
    int TabCount() const;
    QWidget* Child(int index) const;
    void ActivateTab(int index);
    // Asks the tab's window to close; false when it refused (it closes once its run returns).
    bool CloseTab(int index);
    // Asks every window to close; false when one of them refused.
    bool CloseAll();
    // A name that is not empty after trimming becomes the caption of the tab and its window.
    void RenameTab(int index, const QString& caption);

    // The commands of the Window menu.
    void Cascade();
    void TileHorizontally();
    void TileVertically();
    void MinimizeAll();
    void Arrange();
    void CloseActive();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    int IndexOf(const QMdiSubWindow* window) const;
    QMdiSubWindow* Window(int index) const;
    bool Close(QMdiSubWindow* window);
    void Removed(QMdiSubWindow* window);
    void BuildContextMenu();
    // Tiles the windows in a row (side by side) or a column (one above the other).
    void Tile(bool sideBySide);

    QWidget* FOwner;
    QTabBar* FTabs;
    QMdiArea* FArea;
    QMenu* FMenu = nullptr;
    int FMenuTab = -1; // the tab last right-clicked
};
