#pragma once

// The main window: the source and target databases as trees on the left, the SQL windows and
// data viewers as tabbed child windows on the right, and every command of the program in the
// menus, the tool bar and the trees' context menus. What lives outside this folder (the wizards,
// the batch-file dialog, the task list, the application's settings) is reached through hooks the
// application fills.

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <utility>

class QAction;
class QMenu;
class QTabBar;
class QTabWidget;
class QTimer;
class QToolButton;
class QUrl;
class TDBObjectFactory;
class TDBObjectView;
class TMDIPager;
class TSqlForm;
class TStartTaskDlg;

class TMainForm : public QMainWindow {
public:
    TMainForm(TDBObjectFactory* source, TDBObjectFactory* target, QWidget* parent = nullptr);
    ~TMainForm() override;

    // ---- Hooks. Each defaults to a message that the function is not available.
    // A new wizard of the kind, started at its first page.
    std::function<void(const QString& convertType)> StartWizard;
    // A session file loaded into a new wizard of the kind.
    std::function<void(const QString& convertType, const QString& file)> LoadSession;
    std::function<void()> CreateBatchFile;
    std::function<void()> ShowScheduledTasks;
    // Each side's type and version lines for "Database Information".
    std::function<void(QString& source, QString& target)> DatabaseInfo;
    // Whether the start dialog opens at start, and its "Do not show on start" box.
    std::function<bool()> StartDialogWanted;
    std::function<void(bool wanted)> SetStartDialogWanted;
    // Opens a file or address with the desktop's program (tests record instead).
    std::function<bool(const QUrl& url)> OpenUrl;
    QString ExceptionLogFile; // "Open Exception File"
    // The directions the start dialog offers, by caption, the first the one the window starts in;
    // fewer than two: it offers no choice.
    QStringList Directions;
    // Turns the sides to a direction: that direction's source and target factories.
    std::function<std::pair<TDBObjectFactory*, TDBObjectFactory*>(int direction)> TurnTo;

    // While work runs modally (a wizard), Logoff, Exit and closing mean Stop: stop ends the work
    // early, and what was asked for happens once the work has returned.
    class TRunScope {
    public:
        TRunScope(TMainForm& form, std::function<void()> stop);
        ~TRunScope();
        TRunScope(const TRunScope&) = delete;
        TRunScope& operator=(const TRunScope&) = delete;

    private:
        QPointer<TMainForm> FForm;
        int FId;
    };

    // Logs on when a side is not connected; then, once per run and unless turned off, the start dialog.
    void StartUp();
    // The two-sided logon dialog for the sides not yet connected; fills the trees once both are.
    void Logon();
    // Disconnects both sides, empties the trees and closes every child window. During a run the
    // run stops first and the logoff follows once it has returned.
    void Logoff();
    // The window's place and size as the user left them (the last run's), or the default.
    void RestorePlace();
    // The direction last chosen in the start dialog (settings), FDirection when none is known.
    int RememberedDirection() const;
    void RememberDirection() const;
    bool LoggedOn() const;
    // Reads both trees again (after a run made or filled tables); a side that fails keeps its tree.
    void RefreshTrees();
    // Whether a conversion or a statement is running.
    bool RunningWork() const;

    // A new SQL window on a side, as a tab captioned "Source <provider>: Query".
    TSqlForm* OpenQueryWindow(bool source);
    // Asks for an SQL file and opens it in a new SQL window of the side.
    TSqlForm* OpenSqlFile(bool source);
    TSqlForm* OpenSqlFile(bool source, const QString& file);
    // A SQL window that runs the select of the tree's chosen table or view at once.
    TSqlForm* ViewTableData(bool source);
    void AddChild(QWidget* child, const QString& caption);
    // Closing a tab whose window runs a statement stops it; the window closes once it has returned.
    void CloseTab(int index);
    void RenameTab(int index, const QString& caption);

    void ShowStartDialog();
    int Direction() const { return FDirection; }
    // Turns the window to a direction: SQL windows close (asking first for unsaved text), the sides
    // swap roles, the trees show them; a side not connected asks for its logon. False: the user
    // kept the SQL windows.
    bool UseDirection(int direction);
    void ShowDatabaseInfo();
    // The session command of a kind: the open dialog, then the file in a new wizard.
    void OpenSessionOfKind(const QString& convertType);

    TDBObjectView* SourceView() const { return FSourceView; }
    TDBObjectView* TargetView() const { return FTargetView; }
    QTabBar* ChildTabs() const;
    TMDIPager* Pager() const { return FPager; }
    QWidget* Child(int index) const;
    // The command of that name ("actLogon", "actTablesToTables", ...).
    QAction* Action(const QString& name) const;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Asks before SQL windows with text not saved close; false: the user keeps them.
    bool MayCloseSqlWindows(const QString& closing);
    void SavePlace() const;
    enum class TPending { None, Logoff, Exit };

    void AssignShortcuts();
    QAction* NewAction(const char* name, const QString& caption, std::function<void()> work, bool needsLogon,
        const QIcon& icon = QIcon());
    void BuildActions();
    void BuildMenus();
    void BuildToolBar();
    void BuildTreeMenus();
    QToolButton* DropDown(const char* name, const QString& hint, const QIcon& icon, QMenu* menu);
    void ShowLoggedOn();
    void EnableCommands(bool loggedOn);
    QString SidePrefix(bool source) const;
    TDBObjectFactory* Side(bool source) const { return source ? FSource : FTarget; }
    TSqlForm* NewSqlForm(bool source);
    // Stops every run and remembers what to do once they have returned.
    void StopFor(TPending pending);
    void RunPending();
    void ShowLog();
    void OpenExceptionFile();
    void ShowHelp();
    void ShowAbout();
    void Open(const QUrl& url, const QString& what);

    TDBObjectFactory* FSource;
    TDBObjectFactory* FTarget;
    TDBObjectView* FSourceView;
    TDBObjectView* FTargetView;
    QTabWidget* FDBs;
    TMDIPager* FPager;
    std::map<QString, QAction*> FActions;
    QList<QAction*> FLoggedOnCommands;
    QList<QWidget*> FLoggedOnWidgets;
    QMenu* FImportMenu = nullptr;
    QMenu* FQueryMenu = nullptr;
    QMenu* FSessionMenu = nullptr;
    std::map<int, std::function<void()>> FRunStops;
    int FNextRunId = 0;
    TPending FPending = TPending::None;
    QTimer* FPendingTimer;
    bool FStartDialogShown = false;
    int FDirection = 0;
    bool FDirectionOffered = false; // the start dialog offered a direction in this run
};
