#pragma once

// One database tree of the main window: the schema chooser and a filter box above a tree of the
// database's tables and views, filled from the side's dictionary, with the tree's own commands.

#include <QIcon>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;
class TDBObjectFactory;

class TDBObjectView : public QWidget {
public:
    // side: "Source" or "Target", the prefix of the control names.
    TDBObjectView(const QString& side, QWidget* parent = nullptr);

    // Fills the schema chooser and the tree from the factory's dictionary; nullptr empties both.
    void SetFactory(TDBObjectFactory* factory);
    TDBObjectFactory* Factory() const { return FFactory; }
    // Reloads the tables and views of the chosen schema.
    void Refresh();
    QString CurrentSchema() const;
    // The selected table or view (a node under "Tables" or "Views"); empty when none is selected.
    QString SelectedObject(bool tablesOnly = false) const;
    // Shows only the tables and views whose names contain the text (any letter case).
    void SetFilter(const QString& text);

    // The tree's commands. Without a selected table they say "Please select a table.".
    void CreateTable();
    // After the user confirms; the name is always quoted, so no name can reach another table.
    void DropTable();
    void ViewTableStruct();

    QTreeWidget* Tree() const { return FTree; }
    QComboBox* SchemaBox() const { return FSchema; }
    QLineEdit* FilterBox() const { return FFilter; }
    // Refresh, Create Table, Drop Table and View Table Struct; the main window adds its commands.
    QMenu* ContextMenu() const { return FMenu; }

private:
    enum TImage { imgDatabase, imgTables, imgViews, imgTable, imgView };

    QIcon ImageOf(TImage image) const;
    // parent nullptr: a top-level node.
    QTreeWidgetItem* NewNode(QTreeWidgetItem* parent, const QString& text, TImage image) const;
    void FillSchemas();
    void FillFolder(QTreeWidgetItem* folder, const QStringList& names, TImage image);
    void BuildContextMenu();
    void EnableMenuItems();
    // The selected table's name, or empty after telling the user to select one.
    QString RequireTable();

    TDBObjectFactory* FFactory = nullptr;
    QLabel* FSchemaLabel;
    QComboBox* FSchema;
    QLineEdit* FFilter;
    QTreeWidget* FTree;
    QMenu* FMenu = nullptr;
    QTreeWidgetItem* FRoot = nullptr;
    QTreeWidgetItem* FTables = nullptr;
    QTreeWidgetItem* FViews = nullptr;
    bool FFilling = false;
};
