/*
 * The main window: source and target object trees on one side, SQL and viewer windows in a tabbed
 * MDI pager on the other, and menus, tool bar and tree menus built from one table of named
 * actions. Commands that need a session are enabled only while both factories are connected.
 * Running work registers a stop function through TRunScope. Logoff and Exit during a run record a
 * pending request, stop the work and poll with a timer until RunPending can carry it out. The
 * owner assigns hooks such as StartWizard, LoadSession and TurnTo after construction.
 */
#include "mainwindow/MainForm.h"

#include "db/DBDictionary.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "log/DebugHelper.h"
#include "log/Log.h"
#include "mainwindow/ConvertKinds.h"
#include "mainwindow/DBInfoDlg.h"
#include "mainwindow/DBObjectView.h"
#include "mainwindow/DBToDBLogonForm.h"
#include "mainwindow/LogViewerForm.h"
#include "mainwindow/MDIPager.h"
#include "mainwindow/SqlForm.h"
#include "mainwindow/StartTaskDlg.h"
#include "platform/AppFolders.h"
#include "platform/Exception.h"
#include "platform/Settings.h"
#include "widgets/UserDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// The maker's addresses (no network service is asked: the update check only says so).
const QString kHomepage = QStringLiteral("https://www.tarnwell.example/ferroquill");
const QString kSupportMail = QStringLiteral("mailto:support@tarnwell.example?subject=Ferroquill");

// Default body for hooks the owner leaves unset: it throws an exception naming what is missing.
void NotAvailable(const QString& what)
{
    throw TException(what + QStringLiteral(" is not available"));
}
} // namespace

// ---- TRunScope

TMainForm::TRunScope::TRunScope(TMainForm& form, std::function<void()> stop)
    : FForm(&form)
    , FId(form.FNextRunId++)
{
    // Each run gets its own id, so runs that end in any order remove only their own stop function.
    form.FRunStops[FId] = std::move(stop);
}

TMainForm::TRunScope::~TRunScope()
{
    // There is nothing to remove or schedule when FForm is null.
    if (!FForm)
        return;
    FForm->FRunStops.erase(FId);
    // What was asked for during the run happens after the work's own unwinding.
    QTimer::singleShot(0, FForm.data(), [form = FForm] {
        if (form)
            form->RunPending();
    });
}

// ---- TMainForm

TMainForm::TMainForm(TDBObjectFactory* source, TDBObjectFactory* target, QWidget* parent)
    : QMainWindow(parent)
    , FSource(source)
    , FTarget(target)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Ferroquill"));
    // These defaults throw until the owner assigns the real wizard, session, batch and scheduler
    // hooks.
    StartWizard = [](const QString& kind) { NotAvailable(QStringLiteral("The wizard of ") + kind); };
    LoadSession = [](const QString& kind, const QString&) { NotAvailable(QStringLiteral("The wizard of ") + kind); };
    CreateBatchFile = [] { NotAvailable(QStringLiteral("Create Batch File")); };
    ShowScheduledTasks = [] { NotAvailable(QStringLiteral("The Task Scheduler")); };
    // Open treats a false result, or an unset hook, as a failure.
    OpenUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    ExceptionLogFile = TAppFolders::ProductFolder() + QStringLiteral("/exception.log");

    auto* splitter = new QSplitter(this);
    FDBs = new QTabWidget(splitter);
    FDBs->setObjectName(QStringLiteral("pgDBs"));
    // The views are made without a parent; addTab below gives them one.
    FSourceView = new TDBObjectView(QStringLiteral("Source"));
    FSourceView->setObjectName(QStringLiteral("tsSourceDB"));
    FTargetView = new TDBObjectView(QStringLiteral("Target"));
    FTargetView->setObjectName(QStringLiteral("tsTargetDB"));
    FDBs->addTab(FSourceView, QStringLiteral("Source DB"));
    FDBs->addTab(FTargetView, QStringLiteral("Target DB"));
    auto* children = new QWidget(splitter);
    auto* childLayout = new QVBoxLayout(children);
    childLayout->setContentsMargins(0, 0, 0, 0);
    childLayout->setSpacing(0);
    FPager = new TMDIPager(children);
    childLayout->addWidget(FPager->Tabs());
    // A stretch of 1 gives the area all the spare height under the tab strip.
    childLayout->addWidget(FPager->Area(), 1);
    splitter->addWidget(FDBs);
    splitter->addWidget(children);
    // The children pane takes all extra width when the window grows; 260 and 760 are the starting
    // widths.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 760});
    setCentralWidget(splitter);

    FPendingTimer = new QTimer(this);
    // Polls RunPending every 50 ms while a stop request waits. RunPending stops the timer again.
    FPendingTimer->setInterval(50);
    connect(FPendingTimer, &QTimer::timeout, this, [this] { RunPending(); });

    // BuildActions must run first, because the menus, the tool bar and the tree menus look actions
    // up by name and use the result unchecked.
    BuildActions();
    BuildMenus();
    BuildToolBar();
    BuildTreeMenus();
    for (bool isSource : {true, false}) {
        TDBObjectView* view = isSource ? FSourceView : FTargetView;
        // isSource is captured for each view, so a double-click opens table data for that tree's
        // own side.
        connect(view->Tree(), &QTreeWidget::itemDoubleClicked, this, [this, isSource] {
            GuardSlot([this, isSource] { ViewTableData(isSource); });
        });
    }
    // The window starts logged off: only Logon and the commands not tied to a session are enabled.
    EnableCommands(false);
}

TMainForm::~TMainForm()
{
    // The child windows go before the factories they read from.
    delete FPager->Area();
}

// Registers the action under its object name for Action, and a repeated name replaces the earlier
// entry. needsLogon adds the action to the set that EnableCommands switches.
QAction* TMainForm::NewAction(const char* name, const QString& caption, std::function<void()> work, bool needsLogon,
    const QIcon& icon)
{
    auto* action = new QAction(icon, caption, this);
    action->setObjectName(QString::fromLatin1(name));
    connect(action, &QAction::triggered, this, [work] { GuardSlot(work); });
    FActions[action->objectName()] = action;
    if (needsLogon)
        FLoggedOnCommands << action;
    return action;
}

QAction* TMainForm::Action(const QString& name) const
{
    const auto found = FActions.find(name);
    // Returns null for an unknown name. Callers here dereference the result, so each name they use
    // must be registered in BuildActions.
    return found == FActions.end() ? nullptr : found->second;
}

void TMainForm::BuildActions()
{
    QStyle& look = *style();
    NewAction("actLogon", QStringLiteral("Logon"), [this] { Logon(); }, false, look.standardIcon(QStyle::SP_DialogYesButton));
    NewAction("actLogoff", QStringLiteral("Logoff"), [this] { Logoff(); }, true, look.standardIcon(QStyle::SP_DialogNoButton));
    // Each convert kind gets a wizard action and a session action. The type is captured by value
    // because kind is a reference into the loop.
    for (const TConvertKind& kind : ConvertKinds()) {
        const QString type = kind.Type();
        NewAction(kind.WizardAction, kind.WizardCaption(), [this, type] { StartWizard(type); }, true,
            look.standardIcon(QStyle::SP_FileDialogNewFolder));
        NewAction(kind.SessionAction, kind.SessionCaption(), [this, type] { OpenSessionOfKind(type); },
            true, look.standardIcon(QStyle::SP_DialogOpenButton));
    }
    NewAction("actQuerySource", QStringLiteral("Source DB Sql Query"), [this] { OpenQueryWindow(true); }, true);
    NewAction("actQueryTarget", QStringLiteral("Target DB Sql Query"), [this] { OpenQueryWindow(false); }, true);
    NewAction("actOpenSourceSql", QStringLiteral("Open Source Sql File"), [this] { OpenSqlFile(true); }, true);
    NewAction("actOpenTargetSql", QStringLiteral("Open Target Sql File"), [this] { OpenSqlFile(false); }, true);
    NewAction("actSourceViewTableData", QStringLiteral("View Table Data"), [this] { ViewTableData(true); }, true);
    NewAction("actTargetViewTableData", QStringLiteral("View Table Data"), [this] { ViewTableData(false); }, true);
    NewAction("actCreateBatchFile", QStringLiteral("Create Batch File"), [this] { CreateBatchFile(); }, true);
    NewAction("actScheduledTasks", QStringLiteral("Scheduled Tasks"), [this] { ShowScheduledTasks(); }, true);
    NewAction("actDatabaseInfo", QStringLiteral("Database Information"), [this] { ShowDatabaseInfo(); }, true);
    NewAction("actSelectTask", QStringLiteral("Select Task"), [this] { ShowStartDialog(); }, true,
        look.standardIcon(QStyle::SP_FileDialogContentsView));
    // Goes through closeEvent, so running work and unsaved SQL are handled there.
    NewAction("actExit", QStringLiteral("Exit"), [this] { close(); }, false);

    NewAction("actWindowArrange", QStringLiteral("&Arrange"), [this] { FPager->Arrange(); }, false);
    NewAction("actWindowCascade", QStringLiteral("&Cascade"), [this] { FPager->Cascade(); }, false);
    NewAction("actWindowClose", QStringLiteral("C&lose"), [this] { FPager->CloseActive(); }, false);
    NewAction("actWindowMinimizeAll", QStringLiteral("&Minimize All"), [this] { FPager->MinimizeAll(); }, false);
    NewAction("actWindowTileHorizontal", QStringLiteral("Tile &Horizontally"), [this] { FPager->TileHorizontally(); }, false);
    NewAction("actWindowTileVertical", QStringLiteral("&Tile Vertically"), [this] { FPager->TileVertically(); }, false);

    NewAction("actHelpContent", QStringLiteral("Contents"), [this] { ShowHelp(); }, false);
    NewAction("actShowLog", QStringLiteral("Show Log"), [this] { ShowLog(); }, false);
    NewAction("actOpenExceptionFile", QStringLiteral("Open Exception File"), [this] { OpenExceptionFile(); }, false);
    NewAction("actHomepage", QStringLiteral("Homepage"), [this] { Open(QUrl(kHomepage), QStringLiteral("the home page")); }, false);
    NewAction("actSupportEmail", QStringLiteral("Support Email"),
        [this] { Open(QUrl(kSupportMail), QStringLiteral("the mail program")); }, false);
    NewAction("actCheckUpdate", QStringLiteral("Check Update"), [this] {
        TUserDialogs::Current().ShowMessage(this,
            QStringLiteral("Ferroquill does not look for updates over the network; see the home page for new versions."),
            TUserDialogs::TKind::Information);
    }, false);
    NewAction("actAbout", QStringLiteral("About"), [this] { ShowAbout(); }, false);
    AssignShortcuts();
}

// Keys for the main actions; menus and tool tips show them.
void TMainForm::AssignShortcuts()
{
    // actSelectTask takes the platform's New key and actHelpContent its help-contents key.
    const std::pair<const char*, QKeySequence> keys[] = {{"actSelectTask", QKeySequence::New},
        {"actLogon", QKeySequence(Qt::CTRL | Qt::Key_L)}, {"actQuerySource", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"actQueryTarget", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)}, {"actHelpContent", QKeySequence::HelpContents},
        {"actExit", QKeySequence(Qt::CTRL | Qt::Key_Q)}};
    for (const auto& [name, key] : keys)
        Action(QString::fromLatin1(name))->setShortcut(key);
    // Ctrl+1 ... for the wizards, in the menu's order.
    int number = 0;
    for (const TConvertKind& kind : ConvertKinds()) {
        // Only the first nine kinds get keys. number starts at 1, so the first kind gets Ctrl+1
        // (Key_0 + 1).
        if (++number > 9)
            break;
        Action(QString::fromLatin1(kind.WizardAction))->setShortcut(QKeySequence(Qt::CTRL | (Qt::Key_0 + number)));
    }
    // Every action with a key shows it in its tool tip. For example, "Logon" with Ctrl+L becomes
    // "Logon (Ctrl+L)" in the platform's notation.
    for (QAction* action : findChildren<QAction*>()) {
        if (!action->shortcut().isEmpty())
            action->setToolTip(action->text() + QStringLiteral(" (") + action->shortcut().toString(QKeySequence::NativeText) + u')');
    }
}

void TMainForm::BuildMenus()
{
    QMenuBar* bar = menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("mnuFile"));
    // These menus are shared: the File menu embeds the session menu, and the tool bar's drop-downs
    // show all three.
    FSessionMenu = new QMenu(QStringLiteral("Open Session"), this);
    FSessionMenu->setObjectName(QStringLiteral("mnuOpenSession"));
    FImportMenu = new QMenu(QStringLiteral("Import"), this);
    FImportMenu->setObjectName(QStringLiteral("pmImport"));
    FQueryMenu = new QMenu(QStringLiteral("Sql Query"), this);
    FQueryMenu->setObjectName(QStringLiteral("pmSqlQuery"));
    for (const TConvertKind& kind : ConvertKinds()) {
        file->addAction(Action(QString::fromLatin1(kind.WizardAction)));
        FImportMenu->addAction(Action(QString::fromLatin1(kind.WizardAction)));
        FSessionMenu->addAction(Action(QString::fromLatin1(kind.SessionAction)));
    }
    file->addSeparator();
    file->addMenu(FSessionMenu);
    file->addSeparator();
    for (const char* name : {"actQuerySource", "actQueryTarget"}) {
        file->addAction(Action(QString::fromLatin1(name)));
        FQueryMenu->addAction(Action(QString::fromLatin1(name)));
    }
    file->addAction(Action(QStringLiteral("actOpenSourceSql")));
    file->addAction(Action(QStringLiteral("actOpenTargetSql")));
    file->addSeparator();
    file->addAction(Action(QStringLiteral("actExit")));

    // An empty action name stands for a separator.
    const auto addMenu = [&](const char* name, const QString& caption, std::initializer_list<const char*> actions) {
        QMenu* menu = bar->addMenu(caption);
        menu->setObjectName(QString::fromLatin1(name));
        for (const char* action : actions) {
            if (*action)
                menu->addAction(Action(QString::fromLatin1(action)));
            else
                menu->addSeparator();
        }
        return menu;
    };
    addMenu("mnuDatabase", QStringLiteral("&Database"), {"actLogon", "actLogoff", "", "actDatabaseInfo"});
    addMenu("mnuTools", QStringLiteral("&Tools"), {"actCreateBatchFile", "actScheduledTasks"});
    addMenu("mnuWindow", QStringLiteral("&Window"),
        {"actWindowArrange", "actWindowCascade", "actWindowClose", "actWindowMinimizeAll", "actWindowTileHorizontal",
            "actWindowTileVertical"});
    addMenu("mnuHelp", QStringLiteral("&Help"),
        {"actHelpContent", "actShowLog", "actOpenExceptionFile", "", "actHomepage", "actSupportEmail", "actCheckUpdate",
            "", "actAbout"});
    // The session menu follows the logon state; its actions follow it through FLoggedOnCommands as
    // well.
    FLoggedOnWidgets << FSessionMenu;
}

QToolButton* TMainForm::DropDown(const char* name, const QString& hint, const QIcon& icon, QMenu* menu)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(icon);
    button->setText(hint);
    button->setToolTip(hint);
    button->setMenu(menu);
    // InstantPopup opens the menu on any click, since the button has no action of its own.
    button->setPopupMode(QToolButton::InstantPopup);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    FLoggedOnWidgets << button;
    return button;
}

void TMainForm::BuildToolBar()
{
    auto* toolBar = addToolBar(QStringLiteral("Main"));
    toolBar->setObjectName(QStringLiteral("tlbMain"));
    toolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolBar->setMovable(false);
    QStyle& look = *style();
    toolBar->addAction(Action(QStringLiteral("actLogon")));
    toolBar->addAction(Action(QStringLiteral("actLogoff")));
    toolBar->addSeparator();
    toolBar->addWidget(DropDown("btnImport", QStringLiteral("Import"), look.standardIcon(QStyle::SP_FileDialogNewFolder), FImportMenu));
    toolBar->addWidget(DropDown("btnSqlQuery", QStringLiteral("Sql Query"), look.standardIcon(QStyle::SP_FileDialogDetailedView), FQueryMenu));
    toolBar->addWidget(DropDown("btnOpenSession", QStringLiteral("Open Session File"), look.standardIcon(QStyle::SP_DialogOpenButton), FSessionMenu));
    toolBar->addSeparator();
    // This is set after AssignShortcuts, so this tool tip replaces the one that showed the New
    // key.
    QAction* select = Action(QStringLiteral("actSelectTask"));
    select->setToolTip(QStringLiteral("Select Task"));
    toolBar->addAction(select);
}

void TMainForm::BuildTreeMenus()
{
    for (bool isSource : {true, false}) {
        // Both trees get the table-data action for their side, followed by every wizard.
        QMenu* menu = (isSource ? FSourceView : FTargetView)->ContextMenu();
        menu->addAction(Action(isSource ? QStringLiteral("actSourceViewTableData") : QStringLiteral("actTargetViewTableData")));
        menu->addSeparator();
        for (const TConvertKind& kind : ConvertKinds())
            menu->addAction(Action(QString::fromLatin1(kind.WizardAction)));
    }
}

QTabBar* TMainForm::ChildTabs() const
{
    return FPager->Tabs();
}

QWidget* TMainForm::Child(int index) const
{
    return FPager->Child(index);
}

bool TMainForm::LoggedOn() const
{
    // Both sides must be connected; one connected side alone counts as logged off.
    return FSource->GetLogon()->IsConnected() && FTarget->GetLogon()->IsConnected();
}

void TMainForm::RefreshTrees()
{
    for (TDBObjectView* view : {FSourceView, FTargetView}) {
        try {
            // Only connected sides are refreshed. A failure is logged at debug level, and the
            // other tree still refreshes.
            if (view->Factory() && view->Factory()->GetLogon()->IsConnected())
                view->Refresh();
        } catch (const std::exception& error) {
            TLog::GlobalLogger().Debug(QStringLiteral("Refreshing a tree after a run: ") + QString::fromUtf8(error.what()));
        }
    }
}

void TMainForm::StartUp()
{
    // The logon dialog may be cancelled, hence the second check before the start dialog.
    if (!LoggedOn())
        Logon();
    if (!LoggedOn() || FStartDialogShown)
        return;
    // Set before showing, so the start dialog appears at most once per window, even if it closes
    // without a task.
    FStartDialogShown = true;
    // An unset StartDialogWanted counts as wanted.
    if (!StartDialogWanted || StartDialogWanted())
        ShowStartDialog();
}

void TMainForm::Logon()
{
    if (!LoggedOn()) {
        // The dialog logs both sides on. When it is cancelled, nothing changes.
        TDBToDBLogonForm dialog(*FSource->GetLogon(), *FTarget->GetLogon(), this);
        if (!dialog.Execute())
            return;
    }
    // This also runs when the window is already logged on, and it sets the trees' factories, the
    // tab captions and the title again.
    ShowLoggedOn();
}

void TMainForm::ShowLoggedOn()
{
    if (!LoggedOn())
        return;
    EnableCommands(true);
    FSourceView->SetFactory(FSource);
    FTargetView->SetFactory(FTarget);
    const QString sourceProvider = FSource->GetConnection()->ProviderName();
    const QString targetProvider = FTarget->GetConnection()->ProviderName();
    FDBs->setTabText(0, sourceProvider + QStringLiteral(" (Source)"));
    FDBs->setTabText(1, targetProvider + QStringLiteral(" (Target)"));
    // With providers A and B and connections x and y, the title reads "... -- Source A: x  Target
    // B: y".
    setWindowTitle(QStringLiteral("Ferroquill -- Source %1: %2  Target %3: %4")
                       .arg(sourceProvider, FSource->GetDictionary()->GetConnectionName(), targetProvider,
                           FTarget->GetDictionary()->GetConnectionName()));
}

bool TMainForm::RunningWork() const
{
    // Registered runs count as running work, and so does any SQL window still executing.
    if (!FRunStops.empty())
        return true;
    for (int i = 0; i < FPager->TabCount(); ++i) {
        if (auto* form = qobject_cast<TSqlForm*>(FPager->Child(i)); form && form->IsRunning())
            return true;
    }
    return false;
}

void TMainForm::StopFor(TPending pending)
{
    // A later call replaces the pending request, so Exit followed by Logoff leaves only Logoff.
    FPending = pending;
    for (auto& [id, stop] : FRunStops) {
        if (stop)
            stop();
    }
    for (int i = 0; i < FPager->TabCount(); ++i) {
        if (auto* form = qobject_cast<TSqlForm*>(FPager->Child(i)))
            form->Stop();
    }
    // The timer keeps checking until every run has returned. A run's TRunScope also calls
    // RunPending when it ends.
    FPendingTimer->start();
}

void TMainForm::RunPending()
{
    // With nothing pending, polling ends; while work is still running, polling goes on.
    if (FPending == TPending::None || RunningWork()) {
        if (FPending == TPending::None)
            FPendingTimer->stop();
        return;
    }
    FPendingTimer->stop();
    // The request is cleared before acting, so a timer tick or a posted call during Logoff or
    // close does not repeat it.
    const TPending pending = std::exchange(FPending, TPending::None);
    GuardSlot([this, pending] {
        if (pending == TPending::Logoff)
            Logoff();
        else
            close();
    });
}

void TMainForm::Logoff()
{
    // A request made during work stops the work and returns; the logoff happens later from
    // RunPending.
    if (RunningWork()) {
        StopFor(TPending::Logoff);
        return;
    }
    // The user is asked before anything disconnects, so declining leaves both sides connected and
    // every window open.
    if (!MayCloseSqlWindows(QStringLiteral("Logoff")))
        return;
    // A side whose logoff fails keeps the window logged on.
    FSource->GetLogon()->Disconnect();
    FTarget->GetLogon()->Disconnect();
    FPager->CloseAll();
    EnableCommands(false);
    FSourceView->SetFactory(nullptr);
    FTargetView->SetFactory(nullptr);
    FDBs->setTabText(0, QStringLiteral("Source DB"));
    FDBs->setTabText(1, QStringLiteral("Target DB"));
    setWindowTitle(QStringLiteral("Ferroquill -- Not Logged On"));
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    if (RunningWork()) {
        // Exit during a run is Stop; the window closes once the run has returned.
        event->ignore();
        StopFor(TPending::Exit);
        return;
    }
    if (!MayCloseSqlWindows(QStringLiteral("Exit"))) {
        event->ignore();
        return;
    }
    // The geometry is saved before the children close, while the window still has its size.
    SavePlace();
    FPager->CloseAll();
    QMainWindow::closeEvent(event);
}

bool TMainForm::MayCloseSqlWindows(const QString& closing)
{
    QStringList unsaved;
    // findChildren searches all descendants, so every SQL window in the pager is checked.
    for (const TSqlForm* form : findChildren<TSqlForm*>()) {
        if (form->HasUnsavedText())
            unsaved << u'"' + form->windowTitle() + u'"';
    }
    if (unsaved.isEmpty())
        return true;
    // With unsaved windows A and B and closing "Exit", the question names "A", "B" and says that
    // Exit closes them.
    return TUserDialogs::Current().Confirm(this,
        QStringLiteral("The SQL window(s) %1 hold text that was not saved. %2 closes them and the text is lost. Continue?")
            .arg(unsaved.join(QStringLiteral(", ")), closing));
}

namespace {
const QString kPlaceKey = QStringLiteral("Window");
const QString kPlaceValue = QStringLiteral("MainForm");
// The direction last chosen in the start dialog, by its name (the list may change order).
const QString kDirectionValue = QStringLiteral("Direction");
} // namespace

int TMainForm::RememberedDirection() const
{
    const std::unique_ptr<QSettings> settings = TSettingsStore::OpenKey(TSettingsStore::ProductKey(kPlaceKey));
    // The name is looked up in Directions, so a stored name that is no longer in the list, or no
    // stored name, falls back to FDirection.
    const qsizetype found = Directions.indexOf(settings->value(kDirectionValue).toString());
    return found < 0 ? FDirection : int(found);
}

void TMainForm::RememberDirection() const
{
    // An unset or out-of-range direction, such as -1, stores nothing.
    if (FDirection < 0 || FDirection >= Directions.size())
        return;
    const std::unique_ptr<QSettings> settings = TSettingsStore::OpenKey(TSettingsStore::ProductKey(kPlaceKey));
    settings->setValue(kDirectionValue, Directions[FDirection]);
}

void TMainForm::SavePlace() const
{
    const std::unique_ptr<QSettings> settings = TSettingsStore::OpenKey(TSettingsStore::ProductKey(kPlaceKey));
    // The geometry is stored as base64 text.
    settings->setValue(kPlaceValue, QString::fromLatin1(saveGeometry().toBase64()));
}

void TMainForm::RestorePlace()
{
    const std::unique_ptr<QSettings> settings = TSettingsStore::OpenKey(TSettingsStore::ProductKey(kPlaceKey));
    const QByteArray place = QByteArray::fromBase64(settings->value(kPlaceValue).toString().toLatin1());
    // Missing or rejected geometry falls back to a size of 1024 by 700.
    if (place.isEmpty() || !restoreGeometry(place))
        resize(1024, 700);
}

void TMainForm::EnableCommands(bool loggedOn)
{
    for (QAction* action : FLoggedOnCommands)
        action->setEnabled(loggedOn);
    for (QWidget* widget : FLoggedOnWidgets)
        widget->setEnabled(loggedOn);
    // Logon is enabled exactly while the window is logged off.
    Action(QStringLiteral("actLogon"))->setEnabled(!loggedOn);
}

bool TMainForm::UseDirection(int direction)
{
    // Returns true when nothing is to change: the same direction, no TurnTo hook, or an index
    // outside Directions.
    if (direction == FDirection || !TurnTo || direction < 0 || direction >= Directions.size())
        return true;
    // This check comes before any window closes, so a refused change leaves everything as it was.
    if (RunningWork())
        throw TException(QStringLiteral("The direction cannot change while work runs: stop it or let it end first"));
    // Returns false only when the user keeps the unsaved SQL; the direction then stays as it was.
    if (!MayCloseSqlWindows(QStringLiteral("Changing the direction")))
        return false;
    // The SQL windows and viewers belong to a side by its role.
    FPager->CloseAll();
    // The trees let go before a side may open again.
    FSourceView->SetFactory(nullptr);
    FTargetView->SetFactory(nullptr);
    // TurnTo answers the factory pair for the direction, and from here on the window works with
    // that pair.
    const auto [source, target] = TurnTo(direction);
    FSource = source;
    FTarget = target;
    FDirection = direction;
    // If the new pair is already connected, it is shown at once; otherwise the logon dialog opens
    // for it.
    if (LoggedOn()) {
        EnableCommands(true);
        ShowLoggedOn();
    } else {
        EnableCommands(false);
        Logon();
    }
    return true;
}

QString TMainForm::SidePrefix(bool source) const
{
    // For example, "Source P: " for a source whose provider is named P. Callers append the query
    // or the file name.
    return (source ? QStringLiteral("Source ") : QStringLiteral("Target ")) + Side(source)->GetConnection()->ProviderName()
        + QStringLiteral(": ");
}

TSqlForm* TMainForm::NewSqlForm(bool source)
{
    auto* form = new TSqlForm;
    // The pager does not own the form yet, so the form is deleted here if the side cannot be set.
    try {
        form->SetDatabase(Side(source));
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

TSqlForm* TMainForm::OpenQueryWindow(bool source)
{
    TSqlForm* form = NewSqlForm(source);
    AddChild(form, SidePrefix(source) + QStringLiteral("Query"));
    return form;
}

TSqlForm* TMainForm::OpenSqlFile(bool source)
{
    // The name is empty when the user cancels, and then no window opens.
    const QString file = TUserDialogs::Current().OpenFileName(this, QStringLiteral("Sql File (*.sql)|*.sql"), QStringLiteral("sql"));
    return file.isEmpty() ? nullptr : OpenSqlFile(source, file);
}

TSqlForm* TMainForm::OpenSqlFile(bool source, const QString& file)
{
    TSqlForm* form = NewSqlForm(source);
    try {
        // A file that cannot be loaded leaves no tab behind.
        form->LoadFile(file);
    } catch (...) {
        delete form;
        throw;
    }
    AddChild(form, SidePrefix(source) + QFileInfo(file).fileName());
    return form;
}

TSqlForm* TMainForm::ViewTableData(bool source)
{
    TDBObjectView& view = source ? *FSourceView : *FTargetView;
    TDBObjectFactory& side = *Side(source);
    // Without a factory the tree is logged off, and nothing opens.
    if (!view.Factory())
        return nullptr;
    const QString name = view.SelectedObject();
    if (name.isEmpty()) {
        TUserDialogs::Current().ShowMessage(this,
            QStringLiteral("Please select a %1 table or view.").arg(side.GetConnection()->ProviderName()),
            TUserDialogs::TKind::Information);
        return nullptr;
    }
    // The statement comes from the side's dictionary for the current schema and the selected
    // object, and it also becomes the tab caption.
    const QString statement = side.GetDictionary()->GetSelectSql(view.CurrentSchema(), name);
    TSqlForm* form = NewSqlForm(source);
    form->SetStatement(statement);
    AddChild(form, SidePrefix(source) + statement);
    // If the form is destroyed during Run, the guard makes the result null.
    const QPointer<TSqlForm> guard(form);
    form->Run();
    return guard.data();
}

void TMainForm::AddChild(QWidget* child, const QString& caption)
{
    FPager->AddChild(child, caption);
}

void TMainForm::CloseTab(int index)
{
    FPager->CloseTab(index);
}

void TMainForm::RenameTab(int index, const QString& caption)
{
    FPager->RenameTab(index, caption);
}

void TMainForm::ShowStartDialog()
{
    TStartTaskDlg dialog(this);
    // The dialog first shown in a run offers the direction chosen last time.
    dialog.SetDirections(Directions, FDirectionOffered ? FDirection : RememberedDirection());
    // Later dialogs in the same session offer the window's current direction.
    FDirectionOffered = true;
    dialog.RunWizard = [this](const QString& kind) { StartWizard(kind); };
    dialog.OpenSession = [this](const QString& kind) { OpenSessionOfKind(kind); };
    dialog.LoadSession = [this](const QString& kind, const QString& file) { LoadSession(kind, file); };
    // The box starts checked only when the hook says the dialog is not wanted.
    dialog.SetDoNotShow(StartDialogWanted && !StartDialogWanted());
    dialog.DoNotShowChanged = [this](bool doNotShow) {
        if (SetStartDialogWanted)
            SetStartDialogWanted(!doNotShow);
    };
    // The dialog is accepted only when a task was chosen.
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The direction chosen holds even when the dialog closes without a task.
    if (!UseDirection(dialog.Direction()))
        return;
    // The direction is remembered only after it has taken effect.
    RememberDirection();
    if (accepted)
        dialog.RunChosen();
}

void TMainForm::OpenSessionOfKind(const QString& convertType)
{
    for (const TConvertKind& kind : ConvertKinds()) {
        // A type that no kind has does nothing, and a cancelled file choice does nothing either.
        if (kind.Type() != convertType)
            continue;
        const QString file = TUserDialogs::Current().OpenFileName(
            this, kind.OpenFilter(), kind.DefaultExt());
        if (!file.isEmpty())
            LoadSession(convertType, file);
        return;
    }
}

void TMainForm::ShowDatabaseInfo()
{
    QString source;
    QString target;
    // Without the hook, both texts stay empty.
    if (DatabaseInfo)
        DatabaseInfo(source, target);
    TDBInfoDlg dialog(source, target, this);
    dialog.exec();
}

void TMainForm::ShowLog()
{
    QString text;
    // The text comes from the debug helper rather than from a file.
    TDebugHelper::GetLog(text);
    TLogViewerForm viewer(this);
    viewer.setWindowTitle(QStringLiteral("Log"));
    viewer.SetText(text);
    viewer.exec();
}

void TMainForm::Open(const QUrl& url, const QString& what)
{
    // Throws when the hook is unset or reports failure, and the message names both the target and
    // the URL.
    if (!OpenUrl || !OpenUrl(url))
        throw TException(QStringLiteral("Can not open ") + what + QStringLiteral(" (") + url.toString() + u')');
}

void TMainForm::OpenExceptionFile()
{
    // Checked first so the message names the missing file instead of reporting a failed open.
    if (!QFileInfo::exists(ExceptionLogFile))
        throw TException(QStringLiteral("The exception file \"") + ExceptionLogFile + QStringLiteral("\" does not exist yet"));
    Open(QUrl::fromLocalFile(ExceptionLogFile), QStringLiteral("the exception file"));
}

void TMainForm::ShowHelp()
{
    const QString file = TAppFolders::ManualFile();
    if (!QFileInfo::exists(file))
        throw TException(QStringLiteral("The user manual \"") + file
            + QStringLiteral("\" is not installed. Reinstall the package, or read README.md of the source"));
    Open(QUrl::fromLocalFile(file), QStringLiteral("the user manual"));
}

void TMainForm::ShowAbout()
{
    // The version is appended only when the application has set one.
    const QString version = QCoreApplication::applicationVersion();
    TUserDialogs::Current().ShowMessage(this,
        QStringLiteral("Ferroquill") + (version.isEmpty() ? QString() : QStringLiteral(" ") + version)
            + QStringLiteral("\nCopies MySQL tables and query results into DBF files.\n\nTarnwell"),
        TUserDialogs::TKind::Information);
}
