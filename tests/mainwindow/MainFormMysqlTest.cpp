// The main window logged on to the MariaDB of scripts/test and a DBF folder: both trees, the
// child-window tabs and logoff.
#include "WidgetTestUtil.h"
#include "db/DBTestUtil.h"

#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "mainwindow/DBFLogonForm.h"
#include "mainwindow/DBObjectView.h"
#include "mainwindow/MainForm.h"
#include "platform/DBConnection.h"
#include "platform/Settings.h"
#include "widgets/FileNameEdit.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

namespace {

QStringList Children(const QTreeWidgetItem* folder)
{
    QStringList names;
    for (int i = 0; i < folder->childCount(); ++i)
        names << folder->child(i)->text(0);
    return names;
}

TEST(MainFormMysqlTest, LogsOnBothSidesShowsBothTreesAndManagesTabs)
{
    FQ_REQUIRE_MYSQL(db);
    TRecordingDialogs::Install();
    TSettingsStore::DeleteKey(QStringLiteral("Software\\Tarnwell\\DBFList"));
    std::unique_ptr<TDBObjectFactory> source(NewMysqlTestFactory(db));
    TDBFLogonForm::Register(); // after the kinds' classes, which register the rules without a window
    source->GetConnection()->ExecSQL(QStringLiteral("create or replace table mainform_t (id int primary key)"));
    TDBObjectFactory target(QStringLiteral("DBF"));
    QTemporaryDir folder;

    TMainForm form(source.get(), &target);
    form.show();
    // The target side logs on through its window, as a user would.
    WhenModal(QStringLiteral("DBFLogonForm"), [&](QWidget* logon) {
        logon->findChild<TFileNameEdit*>(QStringLiteral("edtDbfPath"))->SetFileName(folder.path());
        logon->findChild<QComboBox*>(QStringLiteral("cbbDBFFormat"))->setCurrentText(QStringLiteral("VisualFoxPro"));
        QTest::mouseClick(logon->findChild<QPushButton*>(QStringLiteral("btnConnect")), Qt::LeftButton);
    });
    form.Logon();
    ASSERT_TRUE(form.LoggedOn()) << TRecordingDialogs::Messages.join('\n').toStdString();
    EXPECT_TRUE(form.windowTitle().startsWith("Ferroquill -- Source MySQL: ")) << form.windowTitle().toStdString();
    EXPECT_TRUE(form.windowTitle().contains("  Target DBF: ")) << form.windowTitle().toStdString();

    QTreeWidget* sourceTree = form.SourceView()->Tree();
    ASSERT_EQ(sourceTree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = sourceTree->topLevelItem(0);
    EXPECT_EQ(root->text(0), db.Database);
    EXPECT_TRUE(Children(root->child(0)).contains("mainform_t"));
    EXPECT_EQ(root->child(1)->text(0), "Views");
    EXPECT_EQ(form.SourceView()->SchemaBox()->currentText(), db.Database);
    EXPECT_FALSE(form.TargetView()->SchemaBox()->isVisible());

    target.GetConnection()->ExecSQL(QStringLiteral("create table items (id numeric(6,0), name char(20))"));
    form.TargetView()->Refresh();
    QTreeWidgetItem* targetRoot = form.TargetView()->Tree()->topLevelItem(0);
    EXPECT_EQ(targetRoot->text(0), folder.path());
    EXPECT_EQ(Children(targetRoot->child(0)), QStringList {"items"});

    // A folder is no table: the user is told to pick one.
    sourceTree->setCurrentItem(root->child(0));
    EXPECT_EQ(form.ViewTableData(true), nullptr);
    EXPECT_EQ(TRecordingDialogs::Messages.last(), "Please select a MySQL table or view.");

    QTabWidget* tabs = form.ChildTabs();
    EXPECT_FALSE(tabs->isVisible());
    sourceTree->setCurrentItem(root->child(0)->child(int(Children(root->child(0)).indexOf("mainform_t"))));
    ASSERT_NE(form.ViewTableData(true), nullptr);
    EXPECT_TRUE(tabs->tabText(0).startsWith("Source MySQL: select ")) << tabs->tabText(0).toStdString();
    form.OpenQueryWindow(false);
    form.OpenQueryWindow(true);
    EXPECT_EQ(tabs->tabText(1), "Target DBF: Query");
    ASSERT_EQ(tabs->count(), 3);
    // Closing the first tab activates the last one.
    form.CloseTab(0);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->currentIndex(), 1);
    form.RenameTab(0, QStringLiteral("  target notes "));
    EXPECT_EQ(tabs->tabText(0), "target notes");
    form.RenameTab(0, QStringLiteral("   "));
    EXPECT_EQ(tabs->tabText(0), "target notes");

    form.Logoff();
    EXPECT_FALSE(form.LoggedOn());
    EXPECT_EQ(tabs->count(), 0);
    EXPECT_FALSE(tabs->isVisible());
    EXPECT_EQ(sourceTree->topLevelItemCount(), 0);
    EXPECT_EQ(form.windowTitle(), "Ferroquill -- Not Logged On");
    source->GetLogon()->LogonByCmd({"mysql_server=" + db.Host, "mysql_port=" + QString::number(db.Port),
        "mysql_username=" + db.User, "mysql_password=" + db.Password, "mysql_database=" + db.Database});
    source->GetConnection()->ExecSQL(QStringLiteral("drop table mainform_t"));
}

} // namespace
