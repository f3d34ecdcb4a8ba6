// The child windows of the main window and their tabs: activation after closing, a window that
// refuses to close while its run goes, renaming and the Window menu's layouts.
#include "WidgetTestUtil.h"

#include "mainwindow/MDIPager.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A child that refuses to close while "running", as the SQL window does during a statement.
class TBusyChild : public QWidget {
public:
    bool Running = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        if (Running)
            event->ignore();
        else
            event->accept();
    }
};

class MDIPagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto* layout = new QVBoxLayout(&Owner);
        Pager = new TMDIPager(&Owner);
        layout->addWidget(Pager->Tabs());
        layout->addWidget(Pager->Area());
        Owner.resize(800, 600);
        Owner.show();
    }
    TBusyChild* Add(const QString& caption)
    {
        auto* child = new TBusyChild;
        Pager->AddChild(child, caption);
        return child;
    }
    QWidget Owner;
    TMDIPager* Pager = nullptr;
};

TEST_F(MDIPagerTest, ClosingATabActivatesTheOneBeforeOrTheLastAndHidesAnEmptyStrip)
{
    EXPECT_FALSE(Pager->Tabs()->isVisible());
    Add("a");
    Add("b");
    Add("c");
    EXPECT_TRUE(Pager->Tabs()->isVisible());
    EXPECT_EQ(Pager->Tabs()->currentIndex(), 2);
    EXPECT_TRUE(Pager->Area()->currentSubWindow()->isMaximized());
    Pager->CloseTab(0); // the first: the last becomes active
    EXPECT_EQ(Pager->TabCount(), 2);
    EXPECT_EQ(Pager->Tabs()->currentIndex(), 1);
    EXPECT_EQ(Pager->Area()->currentSubWindow()->widget(), Pager->Child(1));
    Pager->ActivateTab(1);
    Pager->CloseTab(1); // another: the one before it
    EXPECT_EQ(Pager->Tabs()->tabText(Pager->Tabs()->currentIndex()), "b");
    Pager->RenameTab(0, "  notes ");
    EXPECT_EQ(Pager->Tabs()->tabText(0), "notes");
    EXPECT_EQ(Pager->Child(0)->windowTitle(), "notes");
    Pager->CloseTab(0);
    EXPECT_EQ(Pager->TabCount(), 0);
    EXPECT_FALSE(Pager->Tabs()->isVisible());
}

TEST_F(MDIPagerTest, AWindowThatRefusesToCloseKeepsItsTabUntilItClosesItself)
{
    TBusyChild* busy = Add("running");
    QPointer<TBusyChild> guard(busy);
    busy->Running = true;
    EXPECT_FALSE(Pager->CloseTab(0));
    EXPECT_FALSE(Pager->CloseAll());
    QTest::qWait(20);
    ASSERT_TRUE(guard);
    EXPECT_EQ(Pager->TabCount(), 1);
    // The run returns and the window closes itself: its sub-window and tab follow, later.
    busy->Running = false;
    busy->close();
    EXPECT_TRUE(guard);
    for (int i = 0; i < 50 && guard; ++i)
        QTest::qWait(10);
    EXPECT_FALSE(guard);
    EXPECT_EQ(Pager->TabCount(), 0);
}

TEST_F(MDIPagerTest, WindowCommandsTileSideBySideOrStackedAndMinimize)
{
    Add("a");
    Add("b");
    Pager->TileVertically();
    const QList<QMdiSubWindow*> windows = Pager->Area()->subWindowList();
    ASSERT_EQ(windows.size(), 2);
    EXPECT_EQ(windows[0]->geometry().top(), windows[1]->geometry().top());
    EXPECT_LT(windows[0]->geometry().right(), windows[1]->geometry().left() + 1);
    Pager->TileHorizontally();
    EXPECT_EQ(windows[0]->geometry().left(), windows[1]->geometry().left());
    EXPECT_LT(windows[0]->geometry().bottom(), windows[1]->geometry().top() + 1);
    Pager->MinimizeAll();
    EXPECT_TRUE(windows[0]->isMinimized());
    EXPECT_TRUE(windows[1]->isMinimized());
    Pager->Arrange();
    EXPECT_NE(windows[0]->pos(), windows[1]->pos());
    Pager->Cascade();
    Pager->CloseActive();
    EXPECT_EQ(Pager->TabCount(), 1);
}

} // namespace
