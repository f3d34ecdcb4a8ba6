#pragma once

// The main window: the source and target databases as trees on the left, the SQL windows and
// data viewers as tabs on the right, and the commands that log on and open them.

#include <QMainWindow>

class QAction;
class QTabWidget;
class TDBObjectFactory;
class TDBObjectView;

class TMainForm : public QMainWindow {
public:
    TMainForm(TDBObjectFactory* source, TDBObjectFactory* target, QWidget* parent = nullptr);

    // Shows each side's logon window that is not connected yet; fills the trees once both are.
    void Logon();
    // Disconnects both sides, empties the trees and closes every child window.
    void Logoff();
    bool LoggedOn() const;

    // A new SQL window on a side, as a tab captioned "Source <provider>: Query".
    QWidget* OpenQueryWindow(bool source);
    // A SQL window that runs the select of the tree's chosen table or view at once.
    QWidget* ViewTableData(bool source);
    // The tab of a child window; closing it removes the tab.
    void AddChild(QWidget* child, const QString& caption);
    void CloseTab(int index);
    void RenameTab(int index, const QString& caption);

    TDBObjectView* SourceView() const { return FSourceView; }
    TDBObjectView* TargetView() const { return FTargetView; }
    QTabWidget* ChildTabs() const { return FChildren; }

private:
    void BuildActions();
    void BuildTabContextMenu();
    void ShowLoggedOn();
    void EnableCommands(bool loggedOn);
    QString SidePrefix(bool source) const;
    TDBObjectFactory* Side(bool source) const { return source ? FSource : FTarget; }

    TDBObjectFactory* FSource;
    TDBObjectFactory* FTarget;
    TDBObjectView* FSourceView;
    TDBObjectView* FTargetView;
    QTabWidget* FDBs;
    QTabWidget* FChildren;
    QAction* actLogon = nullptr;
    QList<QAction*> FLoggedOnCommands;
    int FMenuTab = -1;
};
