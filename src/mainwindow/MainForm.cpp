#include "mainwindow/MainForm.h"

#include "db/DBDictionary.h"
#include "db/DBLogon.h"
#include "db/DBLogonForm.h"
#include "db/DBObjectFactory.h"
#include "mainwindow/DBObjectView.h"
#include "mainwindow/SqlForm.h"
#include "platform/DBConnection.h"
#include "widgets/UserDialogs.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolBar>
#include <QTreeWidget>

TMainForm::TMainForm(TDBObjectFactory* source, TDBObjectFactory* target, QWidget* parent)
    : QMainWindow(parent)
    , FSource(source)
    , FTarget(target)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Ferroquill"));
    auto* splitter = new QSplitter(this);
    FDBs = new QTabWidget(splitter);
    FDBs->setObjectName(QStringLiteral("pgDBs"));
    FSourceView = new TDBObjectView(QStringLiteral("Source"));
    FSourceView->setObjectName(QStringLiteral("tsSourceDB"));
    FTargetView = new TDBObjectView(QStringLiteral("Target"));
    FTargetView->setObjectName(QStringLiteral("tsTargetDB"));
    FDBs->addTab(FSourceView, QStringLiteral("Source DB"));
    FDBs->addTab(FTargetView, QStringLiteral("Target DB"));
    FChildren = new QTabWidget(splitter);
    FChildren->setObjectName(QStringLiteral("pgcChild"));
    FChildren->setVisible(false);
    splitter->addWidget(FDBs);
    splitter->addWidget(FChildren);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 760});
    setCentralWidget(splitter);
    BuildActions();
    BuildTabContextMenu();
    for (bool isSource : {true, false}) {
        TDBObjectView* view = isSource ? FSourceView : FTargetView;
        connect(view->Tree(), &QTreeWidget::itemDoubleClicked, this, [this, isSource] {
            GuardSlot([this, isSource] { ViewTableData(isSource); });
        });
    }
    EnableCommands(false);
}

void TMainForm::BuildActions()
{
    auto* toolBar = addToolBar(QStringLiteral("Main"));
    toolBar->setObjectName(QStringLiteral("tlbMain"));
    auto add = [&](const char* name, const QString& caption, std::function<void()> work, bool needsLogon) {
        auto* action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, [work] { GuardSlot(work); });
        toolBar->addAction(action);
        if (needsLogon)
            FLoggedOnCommands << action;
        return action;
    };
    actLogon = add("actLogon", QStringLiteral("Logon"), [this] { Logon(); }, false);
    add("actLogoff", QStringLiteral("Logoff"), [this] { Logoff(); }, true);
    toolBar->addSeparator();
    add("actQuerySource", QStringLiteral("Source DB Sql Query"), [this] { OpenQueryWindow(true); }, true);
    add("actQueryTarget", QStringLiteral("Target DB Sql Query"), [this] { OpenQueryWindow(false); }, true);
}

void TMainForm::BuildTabContextMenu()
{
    auto* menu = new QMenu(this);
    menu->addAction(QStringLiteral("Close"), this, [this] { CloseTab(FMenuTab); });
    menu->addAction(QStringLiteral("Rename"), this, [this] {
        QString caption = FChildren->tabText(FMenuTab);
        if (TUserDialogs::Current().InputText(this, QStringLiteral("Rename Tab Name"), QStringLiteral("Name"), caption))
            RenameTab(FMenuTab, caption);
    });
    QTabBar* bar = FChildren->tabBar();
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QTabBar::customContextMenuRequested, this, [this, bar, menu](const QPoint& at) {
        FMenuTab = bar->tabAt(at);
        if (FMenuTab < 0)
            return;
        FChildren->setCurrentIndex(FMenuTab);
        menu->popup(bar->mapToGlobal(at));
    });
}

bool TMainForm::LoggedOn() const
{
    return FSource->GetLogon()->IsConnected() && FTarget->GetLogon()->IsConnected();
}

void TMainForm::Logon()
{
    for (TDBObjectFactory* side : {FSource, FTarget}) {
        TDBLogon& logon = *side->GetLogon();
        if (logon.IsConnected())
            continue;
        TDBLogonForm* form = logon.GetLogonForm();
        form->SetFormUseMode(TFormUseMode::fumSingleLogon);
        // The rules without a window (no window class registered) cannot ask the user.
        auto* dialog = dynamic_cast<QDialog*>(form);
        if (!dialog || dialog->exec() != QDialog::Accepted)
            return;
    }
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
    setWindowTitle(QStringLiteral("Ferroquill -- Source %1: %2  Target %3: %4")
                       .arg(sourceProvider, FSource->GetDictionary()->GetConnectionName(), targetProvider,
                           FTarget->GetDictionary()->GetConnectionName()));
}

void TMainForm::Logoff()
{
    FSource->GetLogon()->Disconnect();
    FTarget->GetLogon()->Disconnect();
    EnableCommands(false);
    FSourceView->SetFactory(nullptr);
    FTargetView->SetFactory(nullptr);
    FDBs->setTabText(0, QStringLiteral("Source DB"));
    FDBs->setTabText(1, QStringLiteral("Target DB"));
    setWindowTitle(QStringLiteral("Ferroquill -- Not Logged On"));
    while (FChildren->count() > 0)
        CloseTab(0);
}

void TMainForm::EnableCommands(bool loggedOn)
{
    for (QAction* action : FLoggedOnCommands)
        action->setEnabled(loggedOn);
    actLogon->setEnabled(!loggedOn);
}

QString TMainForm::SidePrefix(bool source) const
{
    return (source ? QStringLiteral("Source ") : QStringLiteral("Target ")) + Side(source)->GetConnection()->ProviderName()
        + QStringLiteral(": ");
}

QWidget* TMainForm::OpenQueryWindow(bool source)
{
    auto* form = new TSqlForm;
    form->SetDatabase(Side(source));
    AddChild(form, SidePrefix(source) + QStringLiteral("Query"));
    return form;
}

QWidget* TMainForm::ViewTableData(bool source)
{
    TDBObjectView& view = source ? *FSourceView : *FTargetView;
    const QString name = view.SelectedObject();
    TDBObjectFactory& side = *Side(source);
    if (name.isEmpty()) {
        TUserDialogs::Current().ShowMessage(this,
            QStringLiteral("Please select a %1 table or view.").arg(side.GetConnection()->ProviderName()),
            TUserDialogs::TKind::Information);
        return nullptr;
    }
    const QString statement = side.GetDictionary()->GetSelectSql(view.CurrentSchema(), name);
    auto* form = new TSqlForm;
    form->SetDatabase(&side);
    form->SetStatement(statement);
    AddChild(form, SidePrefix(source) + statement);
    form->Run();
    return form;
}

void TMainForm::AddChild(QWidget* child, const QString& caption)
{
    child->setWindowTitle(caption);
    FChildren->setCurrentIndex(FChildren->addTab(child, caption));
    FChildren->setVisible(true);
}

void TMainForm::CloseTab(int index)
{
    QWidget* child = FChildren->widget(index);
    if (!child)
        return;
    FChildren->removeTab(index);
    child->close();
    child->deleteLater();
    // The tab before the closed one becomes active, the last one when the first was closed.
    if (FChildren->count() > 0)
        FChildren->setCurrentIndex(index > 0 ? index - 1 : FChildren->count() - 1);
    FChildren->setVisible(FChildren->count() > 0);
}

void TMainForm::RenameTab(int index, const QString& caption)
{
    const QString name = caption.trimmed();
    QWidget* child = FChildren->widget(index);
    if (!child || name.isEmpty())
        return;
    FChildren->setTabText(index, name);
    child->setWindowTitle(name);
}
