// The main window against the MariaDB of scripts/test and a DBF folder, driven as a user drives
// it: the two-sided logon dialog, both trees and their context menus, the child-window tabs, the
// start dialog with its recent sessions, and logoff while a statement runs.
#include "WidgetTestUtil.h"
#include "common/PythonCsv.h"
#include "db/DBTestUtil.h"

#include "app/DBToDBSessionObjectFactory.h"
#include "core/ConvertGlobalStore.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "mainwindow/BlobViewerForm.h"
#include "mainwindow/CreateTableDlg.h"
#include "mainwindow/DBFLogonForm.h"
#include "mainwindow/DBObjectView.h"
#include "mainwindow/MDIPager.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/MysqlLogonForm.h"
#include "mainwindow/SqlForm.h"
#include "mainwindow/StartTaskDlg.h"
#include "mainwindow/ViewDataForm.h"
#include "platform/MruList.h"
#include "platform/Settings.h"
#include "widgets/FileNameEdit.h"
#include "widgets/PanDBGrid.h"
#include "widgets/QueryModel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Collects the column-0 text of every direct child, hidden ones included, so it reports what the
// tree holds whatever the filter box hides.
QStringList Children(const QTreeWidgetItem* folder)
{
    QStringList names;
    for (int i = 0; i < folder->childCount(); ++i)
        names << folder->child(i)->text(0);
    return names;
}

// Skips hidden children. The filter box hides non-matching items rather than removing them, so
// this list is what the user actually sees.
QStringList VisibleChildren(const QTreeWidgetItem* folder)
{
    QStringList names;
    for (int i = 0; i < folder->childCount(); ++i)
        if (!folder->child(i)->isHidden())
            names << folder->child(i)->text(0);
    return names;
}

// Looks actions up by objectName, not by caption. A miss records a non-fatal failure that names
// the action and returns null.
QAction* MenuAction(QMenu* menu, const char* name)
{
    for (QAction* action : menu->actions())
        if (action->objectName() == QLatin1String(name))
            return action;
    ADD_FAILURE() << "no " << name << " in the menu";
    return nullptr;
}

// Each test gets a MySQL source factory, a DBF target factory over a temporary folder, and a shown
// main window over both. Tables a test creates on the server are listed in Created and dropped in
// TearDown.
class MainFormMysqlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FQ_REQUIRE_MYSQL_IN(Server);
        RegisterKinds();
        // After the kinds' classes, which register the rules without a window.
        TMysqlLogonForm::Register();
        TDBFLogonForm::Register();
        TCreateTableDlg::Register();
        // From here on, message texts land in TRecordingDialogs::Messages and file prompts take
        // NextFileName. Questions are answered Yes, which the logoff test relies on.
        TRecordingDialogs::Install();
        // Removes both settings keys so nothing stored by an earlier run is present when the logon
        // dialog opens.
        TSettingsStore::DeleteKey(QStringLiteral("Software\\Tarnwell\\MysqlList"));
        TSettingsStore::DeleteKey(QStringLiteral("Software\\Tarnwell\\DBFList"));
        Source = std::make_unique<TDBObjectFactory>(QStringLiteral("Mysql"));
        Target = std::make_unique<TDBObjectFactory>(QStringLiteral("DBF"));
        // The window keeps raw pointers to both factories, so the factories must outlive it.
        Form = std::make_unique<TMainForm>(Source.get(), Target.get());
        Form->resize(1000, 700);
        Form->show();
    }
    void TearDown() override
    {
        // Destroys the window before the server clean-up and before the factories it points at.
        Form.reset();
        // Source is still null when SetUp stopped before creating it, and then there is nothing to
        // drop.
        if (!Source)
            return;
        // A test may end logged off or disconnected, and the drops below need a live connection.
        if (!Source->GetLogon()->IsConnected())
            LogOnSourceByCmd();
        // Doubling each backquote keeps the whole name one quoted identifier. For example,
        // mf_victim` ; x becomes `mf_victim`` ; x`.
        for (const QString& table : Created)
            Source->GetConnection()->ExecSQL("drop table if exists `" + QString(table).replace("`", "``") + "`");
    }

    void LogOnSourceByCmd()
    {
        // An ASSERT in a void helper only returns from the helper, so the calling test goes on
        // after a failed logon.
        ASSERT_TRUE(Source->GetLogon()->LogonByCmd(MysqlLogonParams(Server)));
    }
    // Both sides through the main window's logon dialog, as a user fills it.
    void LogOnThroughTheDialog()
    {
        QStringList pages;
        // The callback runs while the actLogon trigger below is blocked in the modal dialog. Its
        // findings are checked only after that trigger returns.
        WhenModal(QStringLiteral("TDBToDBLogonForm"), [&](QWidget* logon) {
            auto* tabs = logon->findChild<QTabWidget*>(QStringLiteral("pgcLogon"));
            for (int i = 0; i < tabs->count(); ++i)
                pages << tabs->tabText(i);
            auto* ok = logon->findChild<QPushButton*>(QStringLiteral("btConnect"));
            // "Ok" with nothing filled tries both sides, shows the source's page and says how each went.
            tabs->setCurrentIndex(1);
            ok->click();
            EXPECT_EQ(tabs->currentIndex(), 0);
            // value() yields an empty string if nothing was recorded, so an absent message fails
            // the comparison instead of crashing.
            EXPECT_EQ(TRecordingDialogs::Messages.value(TRecordingDialogs::Messages.size() - 1),
                "MySQL (Source): not connected\nDBF (Target): not connected\nPlease log on to source MySQL");

            // Both sides filled, neither connected by its own button: "Ok" connects them.
            QWidget* source = logon->findChild<QWidget*>(QStringLiteral("tsSource"));
            // Each field is cleared and then filled with key clicks, so the text arrives through
            // key events as if typed.
            auto type = [](QWidget* page, const char* name, const QString& text) {
                auto* edit = FindControl<QLineEdit>(*page, name);
                edit->clear();
                QTest::keyClicks(edit, text);
            };
            type(source, "edServer", Server.Host);
            FindControl<QSpinBox>(*source, "edPort")->setValue(Server.Port);
            type(source, "edUsername", Server.User);
            type(source, "edPassword", Server.Password);
            FindControl<QComboBox>(*source, "cbbDatabase")->setEditText(Server.Database);
            QWidget* target = logon->findChild<QWidget*>(QStringLiteral("tsDest"));
            FindControl<TFileNameEdit>(*target, "edtDbfPath")->SetFileName(Folder.path());
            FindControl<QComboBox>(*target, "cbbDBFFormat")->setCurrentText(QStringLiteral("VisualFoxPro"));
            // With both sides filled this click connects them. The dialog then has to end, or the
            // trigger below would not return.
            ok->click();
        });
        Form->Action("actLogon")->trigger();
        EXPECT_EQ(pages, (QStringList {"MySQL (Source)", "DBF (Target)"}));
        // On failure, prints every recorded message so the logon error is visible.
        ASSERT_TRUE(Form->LoggedOn()) << TRecordingDialogs::Messages.join('\n').toStdString();
    }
    // Connects both factories directly from parameter lists and then lets the window pick up the
    // existing connections. The DBF format matches the VisualFoxPro entry the dialog test selects.
    void LogOnByCmd()
    {
        LogOnSourceByCmd();
        ASSERT_TRUE(Target->GetLogon()->LogonByCmd({"dbf_database=" + Folder.path(), "dbf_format=dfVisualFoxPro"}));
        Form->Logon();
        ASSERT_TRUE(Form->LoggedOn());
    }
    // A query window on the source whose script runs about four seconds unless stopped.
    TSqlForm* OpenSlowQueryWindow()
    {
        TSqlForm* sql = Form->OpenQueryWindow(true);
        QStringList script;
        // 200 statements of 0.02 s each make the four seconds that the run tests compare with
        // their 3000 ms bound.
        for (int i = 0; i < 200; ++i)
            script << QStringLiteral("do sleep(0.02);");
        sql->SetStatement(script.join('\n'));
        return sql;
    }
    // Records the name before creating the table, so TearDown drops it even if the create fails.
    // "create or replace" overwrites anything an earlier run left behind.
    QString SourceTable(const QString& name)
    {
        Created << name;
        if (!Source->GetLogon()->IsConnected())
            LogOnSourceByCmd();
        Source->GetConnection()->ExecSQL("create or replace table `" + QString(name).replace("`", "``") + "` (id int)");
        return name;
    }
    // Top-level item 0 is the database or folder root. Its child 0 is the tables folder, and on
    // the source child 1 is "Views".
    QTreeWidgetItem* FolderNode(bool source, int index) const
    {
        QTreeWidget* tree = (source ? Form->SourceView() : Form->TargetView())->Tree();
        return tree->topLevelItem(0)->child(index);
    }
    // Fails, and returns from the helper only, when the table is not in the tables folder.
    // Otherwise it makes that item current, which is what the table commands act on.
    void Select(bool source, const QString& table) const
    {
        QTreeWidgetItem* tables = FolderNode(source, 0);
        const int index = int(Children(tables).indexOf(table));
        ASSERT_GE(index, 0) << table.toStdString();
        tables->treeWidget()->setCurrentItem(tables->child(index));
    }
    // Returns an empty string when no message has been recorded.
    QString LastMessage() const { return TRecordingDialogs::Messages.value(TRecordingDialogs::Messages.size() - 1); }

    TMysqlTestServer Server;
    // The DBF target folder. It is deleted with the fixture, so each test starts with an empty
    // folder.
    QTemporaryDir Folder;
    std::unique_ptr<TDBObjectFactory> Source;
    std::unique_ptr<TDBObjectFactory> Target;
    std::unique_ptr<TMainForm> Form;
    // Names dropped from the server in TearDown, hostile ones included.
    QStringList Created;
};

TEST_F(MainFormMysqlTest, LogsOnBothSidesFromTheFormsShowsBothTreesAndManagesTabs)
{
    // Both tables are made before logon. Disconnecting afterwards makes the window start with no
    // source connection and its commands disabled.
    SourceTable(QStringLiteral("mainform_t"));
    SourceTable(QStringLiteral("mainform_other"));
    Source->GetLogon()->Disconnect();
    EXPECT_FALSE(Form->Action("actTableToTable")->isEnabled());
    EXPECT_FALSE(Form->findChild<QToolButton*>(QStringLiteral("btnImport"))->isEnabled());
    LogOnThroughTheDialog();
    EXPECT_TRUE(Form->windowTitle().startsWith("Ferroquill -- Source MySQL: ")) << Form->windowTitle().toStdString();
    EXPECT_TRUE(Form->windowTitle().contains("  Target DBF: ")) << Form->windowTitle().toStdString();
    // Each of these needs a logged-on source, so all must be enabled now.
    for (const char* name : {"actTableToTable", "actTablesToTableSession", "actQuerySource", "actCreateBatchFile", "actSelectTask"})
        EXPECT_TRUE(Form->Action(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_FALSE(Form->Action("actLogon")->isEnabled());
    EXPECT_TRUE(Form->findChild<QToolButton*>(QStringLiteral("btnOpenSession"))->isEnabled());

    QTreeWidget* sourceTree = Form->SourceView()->Tree();
    ASSERT_EQ(sourceTree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = sourceTree->topLevelItem(0);
    EXPECT_EQ(root->text(0), Server.Database);
    EXPECT_TRUE(Children(FolderNode(true, 0)).contains("mainform_t"));
    EXPECT_EQ(root->child(1)->text(0), "Views");
    EXPECT_EQ(Form->SourceView()->SchemaBox()->currentText(), Server.Database);
    // Only the MySQL side offers a schema choice. The DBF side hides the box.
    EXPECT_FALSE(Form->TargetView()->SchemaBox()->isVisible());
    // The filter box keeps the names that contain its text, in any letter case.
    QTest::keyClicks(Form->SourceView()->FilterBox(), QStringLiteral("FORM_T"));
    // "FORM_T" matches "mainform_t" regardless of case but not "mainform_other", which lacks
    // "form_t".
    EXPECT_EQ(VisibleChildren(FolderNode(true, 0)), QStringList {"mainform_t"});
    // A refresh rebuilds the tree, and the filter must still apply to the new items.
    Form->SourceView()->Refresh();
    EXPECT_EQ(VisibleChildren(FolderNode(true, 0)), QStringList {"mainform_t"});
    Form->SourceView()->FilterBox()->clear();
    EXPECT_TRUE(VisibleChildren(FolderNode(true, 0)).contains("mainform_other"));

    // This table is made behind the window's back, so it appears in the target tree only after
    // Refresh from the context menu.
    Target->GetConnection()->ExecSQL(QStringLiteral("create table items (id numeric(6,0), name char(20))"));
    MenuAction(Form->TargetView()->ContextMenu(), "actRefresh")->trigger();
    QTreeWidgetItem* targetRoot = Form->TargetView()->Tree()->topLevelItem(0);
    EXPECT_EQ(targetRoot->text(0), Folder.path());
    EXPECT_EQ(Children(FolderNode(false, 0)), QStringList {"items"});

    // A folder is no table: the user is told to pick one (double-click and the menu alike).
    sourceTree->setCurrentItem(FolderNode(true, 0));
    // Emits the signal a real double-click would emit, with the tables folder itself as the item.
    Q_EMIT sourceTree->itemDoubleClicked(FolderNode(true, 0), 0);
    EXPECT_EQ(LastMessage(), "Please select a MySQL table or view.");
    // A refused open adds no tab, and the tab bar stays hidden while it has no tabs.
    EXPECT_EQ(Form->ChildTabs()->count(), 0);
    EXPECT_FALSE(Form->ChildTabs()->isVisible());

    Select(true, QStringLiteral("mainform_t"));
    MenuAction(Form->SourceView()->ContextMenu(), "actSourceViewTableData")->trigger();
    QTabBar* tabs = Form->ChildTabs();
    ASSERT_EQ(tabs->count(), 1);
    // View Table Data opens a query window whose caption starts with its side and its select
    // statement.
    EXPECT_TRUE(tabs->tabText(0).startsWith("Source MySQL: select ")) << tabs->tabText(0).toStdString();
    Form->Action("actQueryTarget")->trigger();
    Form->Action("actQuerySource")->trigger();
    // The target query opened second sits at index 1. The source query opened last is at index 2
    // and current.
    EXPECT_EQ(tabs->tabText(1), "Target DBF: Query");
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->currentIndex(), 2);
    // Closing the first tab activates the last one.
    Form->CloseTab(0);
    // Tabs close asynchronously, so the count is polled.
    ASSERT_TRUE(WaitUntil([&] { return tabs->count() == 2; }));
    // After tab 0 closes, the former index 2 becomes index 1 and stays current. The MDI area's
    // active window must follow the tab.
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(Form->Pager()->Area()->activeSubWindow()->widget(), Form->Child(1));
    // Names are trimmed before use. A name that is blank after trimming is ignored, so the
    // previous caption stays.
    Form->RenameTab(0, QStringLiteral("  target notes "));
    EXPECT_EQ(tabs->tabText(0), "target notes");
    EXPECT_EQ(Form->Child(0)->windowTitle(), "target notes");
    Form->RenameTab(0, QStringLiteral("   "));
    EXPECT_EQ(tabs->tabText(0), "target notes");

    // An SQL file opens in a window captioned with its name.
    const QString sqlFile = QDir(Folder.path()).filePath(QStringLiteral("count.sql"));
    QFile file(sqlFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("select count(*) from items");
    file.close();
    // Answers the open-file prompt that actOpenTargetSql shows.
    TRecordingDialogs::NextFileName = sqlFile;
    Form->Action("actOpenTargetSql")->trigger();
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(2), "Target DBF: count.sql");

    Form->Action("actLogoff")->trigger();
    EXPECT_FALSE(Form->LoggedOn());
    // Logoff closes every child window asynchronously, then empties the trees and disables the
    // commands that need a connection.
    ASSERT_TRUE(WaitUntil([&] { return tabs->count() == 0; }));
    EXPECT_FALSE(tabs->isVisible());
    EXPECT_EQ(sourceTree->topLevelItemCount(), 0);
    EXPECT_EQ(Form->windowTitle(), "Ferroquill -- Not Logged On");
    EXPECT_TRUE(Form->Action("actLogon")->isEnabled());
    EXPECT_FALSE(Form->Action("actQuerySource")->isEnabled());
    EXPECT_FALSE(MenuAction(Form->SourceView()->ContextMenu(), "actRefresh")->isEnabled());
}

// The main actions have keys, and a key does what its menu entry does.
TEST_F(MainFormMysqlTest, TheMainActionsHaveKeys)
{
    // Each action paired with the text form of the key sequence it must carry.
    const std::pair<const char*, const char*> keys[] = {{"actSelectTask", "Ctrl+N"}, {"actTableToTable", "Ctrl+1"},
        {"actQueryToTable", "Ctrl+2"}, {"actQuerySource", "Ctrl+E"}, {"actQueryTarget", "Ctrl+Shift+E"},
        {"actLogon", "Ctrl+L"}, {"actExit", "Ctrl+Q"}};
    for (const auto& [name, key] : keys)
        EXPECT_EQ(Form->Action(QString::fromLatin1(name))->shortcut().toString(), QString::fromLatin1(key)) << name;
    // actQuerySource is disabled until logon, so Ctrl+E could not open anything before this.
    LogOnThroughTheDialog();
    Form->show();
    Form->activateWindow();
    // Shortcuts only reach a window that is active, hence the wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
    // Counts first because logon may already have left query windows behind.
    const int before = Form->findChildren<TSqlForm*>().size();
    QTest::keyClick(Form.get(), Qt::Key_E, Qt::ControlModifier);
    EXPECT_EQ(Form->findChildren<TSqlForm*>().size(), before + 1);
}

TEST_F(MainFormMysqlTest, DropTableQuotesEveryNameSoNoNameReachesAnotherTable)
{
    // A leading blank, a backquote and brackets: each names only itself.
    const QStringList hostile = {QStringLiteral(" mf_victim"), QStringLiteral("mf_victim` ; x")};
    SourceTable(QStringLiteral("mf_victim"));
    for (const QString& name : hostile)
        SourceTable(name);
    LogOnByCmd();
    Target->GetConnection()->ExecSQL(QStringLiteral("create table victim (id numeric(6,0))"));
    for (const char* name : {"\"victim x\"", "\"vic\"\"tim\"", "\"victim;x\""})
        Target->GetConnection()->ExecSQL(QStringLiteral("create table %1 (id numeric(6,0))").arg(QLatin1String(name)));
    Form->TargetView()->Refresh();
    QStringList targetHostile = Children(FolderNode(false, 0));
    targetHostile.removeOne(QStringLiteral("victim"));
    ASSERT_EQ(targetHostile.size(), 3) << Children(FolderNode(false, 0)).join('|').toStdString();

    // Without a selected table the menu item is off, and the command says why.
    Form->SourceView()->Tree()->setCurrentItem(FolderNode(true, 0));
    QMenu* menu = Form->SourceView()->ContextMenu();
    // The menu sets its items' enabled state when it is about to show, so the signal is emitted
    // before each check.
    Q_EMIT menu->aboutToShow();
    EXPECT_FALSE(MenuAction(menu, "actDropTable")->isEnabled());
    // Calling the command directly, bypassing the disabled menu item, must produce a message
    // instead of a drop.
    Form->SourceView()->DropTable();
    EXPECT_EQ(LastMessage(), "Please select a table.");

    for (const QString& name : hostile) {
        Select(true, name);
        Q_EMIT menu->aboutToShow();
        ASSERT_TRUE(MenuAction(menu, "actDropTable")->isEnabled());
        MenuAction(menu, "actDropTable")->trigger();
        // The confirmation carries the name exactly as stored. The recording dialogs answer Yes,
        // so the drop goes ahead.
        EXPECT_EQ(LastMessage(), "Drop table " + name + "?");
        EXPECT_FALSE(Children(FolderNode(true, 0)).contains(name)) << name.toStdString();
        // The plain mf_victim must survive every hostile drop.
        EXPECT_TRUE(Children(FolderNode(true, 0)).contains("mf_victim")) << name.toStdString();
    }

    for (const QString& name : targetHostile) {
        Select(false, name);
        MenuAction(Form->TargetView()->ContextMenu(), "actDropTable")->trigger();
        EXPECT_FALSE(Children(FolderNode(false, 0)).contains(name)) << name.toStdString();
    }
    // Only the plain "victim" may remain on the DBF side.
    EXPECT_EQ(Children(FolderNode(false, 0)), QStringList {"victim"});
}

TEST_F(MainFormMysqlTest, ViewTableStructShowsTheTableInTheCreateTableDialog)
{
    // Listed before creation so TearDown drops the table even if the test fails.
    Created << QStringLiteral("mf_struct");
    LogOnByCmd();
    Source->GetConnection()->ExecSQL(QStringLiteral("create or replace table mf_struct (id int primary key, title varchar(30))"));
    Form->SourceView()->Refresh();
    Select(true, QStringLiteral("mf_struct"));
    QString tableName;
    WhenModal(QStringLiteral("TCreateTableDlg"), [&](QWidget* dialog) {
        tableName = dialog->findChild<QLineEdit*>(QStringLiteral("edtTableName"))->text();
        // Rejecting closes the dialog without creating or changing anything.
        static_cast<QDialog*>(dialog)->reject();
    });
    MenuAction(Form->SourceView()->ContextMenu(), "actViewTableStruct")->trigger();
    EXPECT_EQ(tableName, "mf_struct") << TRecordingDialogs::Messages.join('\n').toStdString();
}

TEST_F(MainFormMysqlTest, StartDialogOpensOncePerRunListsRecentSessionsAndDropsMissingOnes)
{
    LogOnByCmd();
    // kept exists on disk and gone never does, so picking gone must fail.
    const QString kept = QDir(Folder.path()).filePath(QStringLiteral("kept.uls"));
    const QString gone = QDir(Folder.path()).filePath(QStringLiteral("gone.uls"));
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const auto factory = TDBToDBSessionObjectFactory::Create();
    TConvertGlobalStore::SessionObjectFactory = factory.get();
    // Declared after the factory, so it runs first when the scope ends and no dangling pointer
    // stays published.
    const auto unpublish = qScopeGuard([] { TConvertGlobalStore::SessionObjectFactory = nullptr; });
    const QString key = factory->RecentSessionsKey(QStringLiteral("TableSetToTable"));
    EXPECT_EQ(key, "Software\\Tarnwell\\Ferroquill\\SimilarTablesSessions");
    TSettingsStore::DeleteKey(key);
    TMruList(key).Add(kept);
    // The list is most recent first. gone, added last, heads the menu, as the recent list
    // comparison below expects.
    TMruList(key).Add(gone);

    int shown = 0;
    QList<bool> wanted;
    // These hooks replace the stored "show at start" setting and the session loader, so the test
    // can see the calls.
    Form->StartDialogWanted = [] { return true; };
    Form->SetStartDialogWanted = [&](bool value) { wanted << value; };
    QStringList loaded;
    Form->LoadSession = [&](const QString& kind, const QString& path) { loaded << kind + "=" + path; };
    QStringList recent;
    WhenModal(QStringLiteral("TStartTaskDlg"), [&](QWidget* window) {
        auto* dialog = static_cast<TStartTaskDlg*>(window);
        ++shown;
        EXPECT_EQ(dialog->windowTitle(), "Start a task - Ferroquill");
        // Ticking the box makes the window call SetStartDialogWanted(false) once, which the test
        // checks after the dialog closes.
        dialog->findChild<QCheckBox*>(QStringLiteral("chkDoNotShow"))->click();
        QMenu* menu = dialog->RecentMenu(QStringLiteral("TableSetToTable"));
        // The menu fills itself when it is about to show, so the signal comes before its actions
        // are read.
        Q_EMIT menu->aboutToShow();
        for (QAction* action : menu->actions())
            recent << action->text();
        // The file that is gone is reported and taken off the list; the dialog stays.
        menu->actions().value(0)->trigger();
        EXPECT_TRUE(dialog->isVisible());
        Q_EMIT menu->aboutToShow();
        ASSERT_EQ(menu->actions().size(), 1);
        // The remaining entry, kept, is loaded through LoadSession, which ends the dialog.
        menu->actions().value(0)->trigger();
    });
    Form->StartUp();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(recent, (QStringList {gone, kept}));
    EXPECT_TRUE(LastMessage().contains(gone)) << LastMessage().toStdString();
    EXPECT_EQ(TMruList(key).Items(), QStringList {kept});
    EXPECT_EQ(loaded, QStringList {"TableSetToTable=" + kept});
    EXPECT_EQ(wanted, QList<bool> {false});
    // Once per run: a second start-up does not even ask.
    Form->StartDialogWanted = [] {
        ADD_FAILURE() << "asked again";
        return false;
    };
    Form->StartUp();
    // Removes the list so later runs do not see these paths.
    TSettingsStore::DeleteKey(key);
}

TEST_F(MainFormMysqlTest, ClosingATabOrLoggingOffWhileAStatementRunsStopsItFirst)
{
    LogOnByCmd();
    TSqlForm* sql = OpenSlowQueryWindow();
    int tabsDuringRun = -1;
    bool loggedOnDuringRun = false;
    // Becomes null once the window is deleted, which the final wait checks.
    QPointer<TSqlForm> window(sql);
    // Run blocks but keeps processing events, so this fires about 50 ms into the script.
    QTimer::singleShot(50, Form.get(), [&] {
        Form->CloseTab(0);
        Form->Action("actLogoff")->trigger();
        // Close and logoff wait for the running statement, so during the run the tab is still
        // there and the window still logged on.
        tabsDuringRun = Form->ChildTabs()->count();
        loggedOnDuringRun = Form->LoggedOn();
    });
    QElapsedTimer clock;
    clock.start();
    // Returns once the close or logoff has stopped the script.
    sql->Run();
    EXPECT_LT(clock.elapsed(), 3000); // stopped long before the 200 statements ran
    EXPECT_EQ(tabsDuringRun, 1);
    EXPECT_TRUE(loggedOnDuringRun);
    // Only after Run has returned are the window deleted and the logoff carried out.
    EXPECT_TRUE(WaitUntil([&] { return !window && !Form->LoggedOn(); }));
    EXPECT_EQ(Form->ChildTabs()->count(), 0);
}

// Logoff and Exit ask before SQL windows with typed, unsaved text close; a statement the program
// set (View Table Data) or a saved text is no reason to ask. The window's place is kept for the
// next start.
TEST_F(MainFormMysqlTest, LogoffAsksBeforeUnsavedSqlTextIsLostAndThePlaceIsKept)
{
    LogOnByCmd();
    // A statement set by the program, not typed, so closing this window needs no question.
    Form->OpenQueryWindow(true)->SetStatement(QStringLiteral("select 1"));
    // An empty window, so nothing typed is lost either.
    TSqlForm* typed = Form->OpenQueryWindow(true);
    Form->Action("actLogoff")->trigger();
    EXPECT_TRUE(TRecordingDialogs::Messages.isEmpty()) << TRecordingDialogs::Messages.join('\n').toStdString();
    EXPECT_FALSE(Form->LoggedOn());

    LogOnByCmd();
    typed = Form->OpenQueryWindow(true);
    // Key clicks count as typed text, which the first logoff lacked.
    QTest::keyClicks(typed->findChild<QPlainTextEdit*>(QStringLiteral("edtSql")), QStringLiteral("select 2"));
    Form->Action("actLogoff")->trigger();
    // Exactly one question, however many windows hold typed text.
    ASSERT_EQ(TRecordingDialogs::Messages.size(), 1);
    EXPECT_TRUE(TRecordingDialogs::Messages[0].contains(QStringLiteral("hold text that was not saved. Logoff closes them")))
        << TRecordingDialogs::Messages[0].toStdString();
    EXPECT_FALSE(Form->LoggedOn()); // the recording dialogs answer Yes

    // Closing stores the window's place. A new window over the same factories reads it back with
    // RestorePlace.
    Form->setGeometry(40, 50, 900, 610);
    Form->close();
    TMainForm next(Source.get(), Target.get());
    next.RestorePlace();
    EXPECT_EQ(next.size(), QSize(900, 610));
}

TEST_F(MainFormMysqlTest, ExitWhileAStatementRunsStopsItAndClosesOnceItHasReturned)
{
    LogOnByCmd();
    TSqlForm* sql = OpenSlowQueryWindow();
    bool openDuringRun = false;
    QElapsedTimer clock;
    clock.start();
    // Exit is requested during the run. The window must stay visible, with its tab, until Run
    // returns.
    QTimer::singleShot(50, Form.get(), [&] {
        Form->Action("actExit")->trigger();
        openDuringRun = Form->isVisible() && Form->ChildTabs()->count() == 1;
    });
    sql->Run();
    EXPECT_LT(clock.elapsed(), 3000); // stopped long before the 200 statements ran
    EXPECT_TRUE(openDuringRun);
    EXPECT_TRUE(WaitUntil([&] { return !Form->isVisible(); }));
    EXPECT_EQ(Form->ChildTabs()->count(), 0);
}

} // namespace

namespace {
// A picture as PNG bytes (noise, so that it does not compress to nothing).
QByteArray PngPicture()
{
    QImage image(64, 64, QImage::Format_RGB32);
    quint32 seed = 7;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            image.setPixel(x, y, seed >> 8);
        }
    QByteArray bytes;
    // QBuffer writes straight into the bytes array returned below.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}
} // namespace

// View Table Data of a table of many blocks: no error (the keys for edits are looked up before the
// rows stream), the count shown, cells showing data, a bounded number of rows held while the grid
// is scrolled to the end and back, and an edit at the end followed by the start read again.
TEST_F(MainFormMysqlTest, ViewTableDataShowsAManyBlockTableWithItsCountAndHoldsBoundedRows)
{
    // Listed before creation so TearDown drops the table whatever happens.
    Created << QStringLiteral("viewer_rows");
    LogOnByCmd();
    TDBConnection& db = *Source->GetConnection();
    db.ExecSQL(QStringLiteral("create or replace table viewer_rows (id int primary key, name varchar(40), note text, pic blob)"));
    // seq_1_to_3000 is a MariaDB sequence table giving ids 1 to 3000. The doubled backslash
    // reaches SQL as \n, so each note holds a newline.
    db.ExecSQL(QStringLiteral("insert into viewer_rows select seq, concat('name ', seq), concat('line one of ', seq, '\\nline two'), "
                              "null from seq_1_to_3000"));
    const QByteArray png = PngPicture();
    // Only row 1 gets the picture, as a hex literal. Every other pic stays NULL.
    db.ExecSQL(QStringLiteral("update viewer_rows set pic = X'%1' where id = 1").arg(QString::fromLatin1(png.toHex())));
    Form->SourceView()->Refresh();
    Select(true, QStringLiteral("viewer_rows"));
    MenuAction(Form->SourceView()->ContextMenu(), "actSourceViewTableData")->trigger();
    auto* sql = qobject_cast<TSqlForm*>(Form->Child(0));
    ASSERT_TRUE(sql);
    EXPECT_TRUE(TRecordingDialogs::Messages.isEmpty()) << TRecordingDialogs::Messages.join('\n').toStdString();
    // The status bar shows the full record count even though rows stream in blocks.
    EXPECT_TRUE(sql->findChild<QStatusBar*>()->currentMessage().startsWith("3000 record(s)"))
        << sql->findChild<QStatusBar*>()->currentMessage().toStdString();
    TPanDBGrid* grid = sql->Grid();
    TQueryModel* model = grid->QueryModel();
    // Editable because the table has a primary key, whose lookup happens before the rows stream.
    EXPECT_TRUE(model->Editable());
    ASSERT_EQ(model->rowCount(), 3000);
    auto shown = [&](int row, int column) { return model->data(model->index(row, column), Qt::DisplayRole).toString(); };
    // A multi-line text shows its first line followed by an ellipsis (U+2026).
    EXPECT_EQ(shown(0, 2), QStringLiteral("line one of 1") + QChar(0x2026));
    // The size is rounded to the nearest KB: a 12800-byte picture gives (12800 + 512) / 1024 = 13.
    EXPECT_EQ(shown(0, 3), QStringLiteral("PNG, %1 KB").arg((png.size() + 512) / 1024));
    EXPECT_EQ(shown(1, 3), QStringLiteral("NULL"));

    // The picture opens in the blob viewer on double-click.
    Q_EMIT grid->doubleClicked(model->index(0, 3));
    EXPECT_TRUE(sql->BlobViewer()->isVisible());
    EXPECT_EQ(sql->BlobViewer()->ImageFormat(), QStringLiteral("PNG"));
    // The hex view opens with an eight-digit offset and the eight-byte PNG signature.
    EXPECT_TRUE(sql->BlobViewer()->HexText().startsWith(QStringLiteral("00000000  89 50 4E 47 0D 0A 1A 0A  ")))
        << sql->BlobViewer()->HexText().left(80).toStdString();
    sql->BlobViewer()->close();

    // Caps how many rows the model may hold at once.
    model->SetHeldRows(500);
    QScrollBar* bar = grid->verticalScrollBar();
    int most = 0;
    // Steps of 97 visit many scroll positions, recording the most rows held at any point.
    for (int value = 0; value <= bar->maximum(); value += 97) {
        bar->setValue(value);
        QCoreApplication::processEvents();
        most = std::max(most, model->HeldRows());
    }
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(model->CellText(2999, 1), QStringLiteral("name 3000"));
    // An edit far from the start must reach the server even though early rows have been released.
    EXPECT_TRUE(model->setData(model->index(2999, 1), QStringLiteral("last one"), Qt::EditRole));
    // Back at the top, row 0 must be read again, since it may have been dropped while scrolling.
    bar->setValue(0);
    QCoreApplication::processEvents();
    most = std::max(most, model->HeldRows());
    EXPECT_EQ(model->CellText(0, 1), QStringLiteral("name 1"));
    EXPECT_LE(most, 500);
    EXPECT_TRUE(TRecordingDialogs::Messages.isEmpty()) << TRecordingDialogs::Messages.join('\n').toStdString();
    // A separate query confirms that the edit was written to the server, not just kept in the
    // model.
    TDBQuery check(&db);
    check.SetSQL(QStringLiteral("select name from viewer_rows where id = 3000"));
    check.Open();
    EXPECT_EQ(check.AsText(0), QStringLiteral("last one"));
    check.Close();

    // The data viewer of the same table counts before its rows stream and exports them as CSV.
    db.ExecSQL(QStringLiteral("update viewer_rows set name = 'Zoë, \"the\" first', note = null where id = 2"));
    TViewDataForm viewer;
    viewer.Open(db, QStringLiteral("select id, name, note, pic from viewer_rows order by id"));
    EXPECT_EQ(viewer.CountText(), QStringLiteral("3000 Records"));
    viewer.Grid()->QueryModel()->SetHeldRows(500);
    const QString csv = QDir(Folder.path()).filePath(QStringLiteral("rows.csv"));
    // Answers the save prompt of the export button.
    TRecordingDialogs::NextFileName = csv;
    viewer.findChild<QPushButton*>(QStringLiteral("btnExportCsv"))->click();
    EXPECT_EQ(LastMessage(), QStringLiteral("3000 rows exported to \"%1\".").arg(csv));
    // Exporting all 3000 rows must not lift the held-row cap.
    EXPECT_LE(viewer.Grid()->QueryModel()->HeldRows(), 500);
    QFile written(csv);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The first bytes are the header itself, so no byte-order mark precedes it.
    EXPECT_TRUE(written.read(4) == QByteArray("id,n")); // UTF-8 without a byte-order mark
    written.close();
    // Parsing with Python's csv module checks that the quoting is read back as written.
    const QList<QStringList> rows = ReadWithPythonCsv(csv);
    // One header line plus 3000 records, with the embedded newlines kept inside their fields.
    ASSERT_EQ(rows.size(), 3001);
    EXPECT_EQ(rows[0], (QStringList {"id", "name", "note", "pic"}));
    EXPECT_EQ(rows[1].value(2), QStringLiteral("line one of 1\nline two"));
    // A blob is exported as uppercase hex.
    EXPECT_EQ(rows[1].value(3), QString::fromLatin1(png.toHex().toUpper()));
    // NULL becomes an empty field, and the name with comma and quotes survives unchanged.
    EXPECT_EQ(rows[2], (QStringList {"2", QStringLiteral("Zoë, \"the\" first"), "", ""}));
    // The export reads the edited name "last one" from the server.
    EXPECT_EQ(rows[3000], (QStringList {"3000", "last one", "line one of 3000\nline two", ""}));
}
