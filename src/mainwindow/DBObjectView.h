#pragma once

// One database tree of the main window: the schema chooser above a tree of the database's tables
// and views, filled from the side's dictionary.

#include <QIcon>
#include <QWidget>

class QComboBox;
class QLabel;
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

    QTreeWidget* Tree() const { return FTree; }
    QComboBox* SchemaBox() const { return FSchema; }

private:
    enum TImage { imgDatabase, imgTables, imgViews, imgTable, imgView };

    QIcon ImageOf(TImage image) const;
    // parent nullptr: a top-level node.
    QTreeWidgetItem* NewNode(QTreeWidgetItem* parent, const QString& text, TImage image) const;
    void FillSchemas();
    void FillFolder(QTreeWidgetItem* folder, const QStringList& names, TImage image);

    TDBObjectFactory* FFactory = nullptr;
    QLabel* FSchemaLabel;
    QComboBox* FSchema;
    QTreeWidget* FTree;
    QTreeWidgetItem* FRoot = nullptr;
    QTreeWidgetItem* FTables = nullptr;
    QTreeWidgetItem* FViews = nullptr;
    bool FFilling = false;
};
