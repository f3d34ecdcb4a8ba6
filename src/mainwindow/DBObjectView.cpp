/*
 * Shows one side's database objects: SetFactory resets the view and, given a factory, fills the
 * schema box and calls Refresh, which rebuilds a root node with Tables and Views folders from the
 * dictionary for the current schema. The filter box hides leaf nodes that do not match, and the
 * context menu runs its commands through GuardSlot, each enabled by whether a factory is set and a
 * table is selected. FFilling keeps schema box changes made by code from starting a refresh of
 * their own.
 */
#include "mainwindow/DBObjectView.h"

#include "core/TableInfo.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "tables/CreateTableCommand.h"
#include "tables/NewTableCreator.h"
#include "tables/TableCreator.h"
#include "widgets/UserDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

TDBObjectView::TDBObjectView(const QString& side, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* schemaRow = new QHBoxLayout;
    FSchemaLabel = new QLabel(QStringLiteral("Schema"), this);
    FSchema = new QComboBox(this);
    FSchema->setObjectName(QStringLiteral("cbb%1Schema").arg(side));
    FSchema->setEnabled(false);
    FSchema->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    schemaRow->addWidget(FSchemaLabel);
    schemaRow->addWidget(FSchema);
    layout->addLayout(schemaRow);
    FFilter = new QLineEdit(this);
    FFilter->setObjectName(QStringLiteral("edt%1Filter").arg(side));
    FFilter->setPlaceholderText(QStringLiteral("Filter tables and views"));
    FFilter->setClearButtonEnabled(true);
    FFilter->setEnabled(false);
    layout->addWidget(FFilter);
    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("tv%1DB").arg(side));
    FTree->setHeaderHidden(true);
    // The selection stays visible while another control has the focus.
    QPalette palette = FTree->palette();
    palette.setBrush(QPalette::Inactive, QPalette::Highlight, palette.brush(QPalette::Active, QPalette::Highlight));
    palette.setBrush(QPalette::Inactive, QPalette::HighlightedText, palette.brush(QPalette::Active, QPalette::HighlightedText));
    FTree->setPalette(palette);
    layout->addWidget(FTree);
    connect(FFilter, &QLineEdit::textChanged, this, [this](const QString& text) { SetFilter(text); });
    BuildContextMenu();
    // Only a schema the user picks refreshes here; SetFactory and FillSchemas set FFilling while
    // they change the box, and SetFactory then refreshes once itself.
    connect(FSchema, &QComboBox::currentTextChanged, this, [this] {
        if (!FFilling)
            GuardSlot([this] { Refresh(); });
    });
}

void TDBObjectView::SetFactory(TDBObjectFactory* factory)
{
    FFactory = factory;
    FTree->clear();
    // The tree's clear deletes these nodes; SetFilter and SelectedObject compare against them, so
    // they must not keep pointing at deleted items.
    FRoot = FTables = FViews = nullptr;
    FFilling = true;
    FSchema->clear();
    FFilling = false;
    FSchema->setEnabled(factory != nullptr);
    FFilter->setEnabled(factory != nullptr);
    EnableMenuItems();
    if (!factory)
        return;
    FillSchemas();
    Refresh();
}

void TDBObjectView::FillSchemas()
{
    TDBDictionary& dictionary = *FFactory->GetDictionary();
    const bool schemas = dictionary.HasSchemas();
    FSchemaLabel->setVisible(schemas);
    FSchema->setVisible(schemas);
    if (!schemas)
        return;
    FFilling = true;
    FSchema->addItems(dictionary.GetSchemaNames());
    FSchema->setCurrentText(dictionary.GetDefaultSchema());
    FFilling = false;
}

QString TDBObjectView::CurrentSchema() const
{
    // With no schemas the box is hidden and empty, so the current schema is empty and the
    // dictionary is asked without one.
    return FSchema->isVisible() || FSchema->count() > 0 ? FSchema->currentText() : QString();
}

void TDBObjectView::Refresh()
{
    if (!FFactory)
        return;
    TDBDictionary& dictionary = *FFactory->GetDictionary();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The tree keeps its content when the dictionary fails.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    const QString schema = CurrentSchema();
    const QStringList tables = dictionary.GetTableNames(schema);
    const QStringList views = dictionary.GetViewNames(schema);
    FTree->clear();
    // Without a schema the root shows the connection's database name instead.
    const QString rootName = schema.isEmpty() ? FFactory->GetConnection()->Database() : schema;
    FRoot = NewNode(nullptr, rootName, imgDatabase);
    FTables = NewNode(FRoot, QStringLiteral("Tables"), imgTables);
    FViews = NewNode(FRoot, QStringLiteral("Views"), imgViews);
    FillFolder(FTables, tables, imgTable);
    FillFolder(FViews, views, imgView);
    FRoot->setExpanded(true);
    FTables->setExpanded(true);
    FViews->setExpanded(true);
    // New nodes start visible, so the filter text still in the box is applied to them again.
    SetFilter(FFilter->text());
    FTree->scrollToTop();
}

void TDBObjectView::SetFilter(const QString& text)
{
    const QString wanted = text.trimmed();
    for (QTreeWidgetItem* folder : {FTables, FViews}) {
        if (!folder)
            continue;
        for (int i = 0; i < folder->childCount(); ++i) {
            QTreeWidgetItem* node = folder->child(i);
            // Only leaves under the two folders are hidden; the root and folders stay. For example
            // " cust " trims to "cust", keeping "Customers" and hiding "Orders"; an empty text
            // shows every node.
            node->setHidden(!wanted.isEmpty() && !node->text(0).contains(wanted, Qt::CaseInsensitive));
        }
    }
}

void TDBObjectView::BuildContextMenu()
{
    FMenu = new QMenu(this);
    FMenu->setObjectName(FTree->objectName() + QStringLiteral("Menu"));
    const auto add = [this](const char* name, const QString& caption, const QString& hint, void (TDBObjectView::*work)()) {
        // Each command runs through GuardSlot; the object name set next is what EnableMenuItems
        // uses to decide whether the command needs a selected table.
        QAction* action = FMenu->addAction(caption, this, [this, work] { GuardSlot([this, work] { (this->*work)(); }); });
        action->setObjectName(QString::fromLatin1(name));
        action->setToolTip(hint);
        action->setStatusTip(hint);
    };
    add("actRefresh", QStringLiteral("Refresh"), QStringLiteral("Refresh Object Tree"), &TDBObjectView::Refresh);
    add("actCreateTable", QStringLiteral("Create Table"), QStringLiteral("Create New Table"), &TDBObjectView::CreateTable);
    add("actDropTable", QStringLiteral("Drop Table"), QString(), &TDBObjectView::DropTable);
    add("actViewTableStruct", QStringLiteral("View Table Struct"), QString(), &TDBObjectView::ViewTableStruct);
    FMenu->addSeparator();
    FTree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FTree, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        // A right-click on a node first makes it current so the commands act on the clicked node;
        // on empty space the current node stays.
        if (QTreeWidgetItem* item = FTree->itemAt(at))
            FTree->setCurrentItem(item);
        FMenu->popup(FTree->viewport()->mapToGlobal(at));
    });
    // The enabled state is recomputed both when the selection changes and just before the menu
    // opens.
    connect(FMenu, &QMenu::aboutToShow, this, [this] { EnableMenuItems(); });
    connect(FTree, &QTreeWidget::currentItemChanged, this, [this] { EnableMenuItems(); });
    EnableMenuItems();
}

void TDBObjectView::EnableMenuItems()
{
    const bool tableSelected = !SelectedObject(true).isEmpty();
    for (QAction* action : FMenu->actions()) {
        const QString name = action->objectName();
        const bool needsTable = name == u"actDropTable" || name == u"actViewTableStruct";
        // Actions without a name, such as the separator, are left alone; any other named action,
        // including ones added to the menu later, is enabled whenever a factory is set.
        if (name.isEmpty())
            continue;
        action->setEnabled(FFactory && (!needsTable || tableSelected));
    }
}

QString TDBObjectView::RequireTable()
{
    // A selected view counts as no selection, since only tables are asked for.
    const QString table = SelectedObject(true);
    if (table.isEmpty())
        TUserDialogs::Current().ShowMessage(this, QStringLiteral("Please select a table."), TUserDialogs::TKind::Information);
    return table;
}

void TDBObjectView::CreateTable()
{
    if (!FFactory)
        return;
    TNewTableCreator creator(*FFactory);
    // The tree is reloaded only when Execute reports true.
    if (creator.Execute())
        Refresh();
}

void TDBObjectView::DropTable()
{
    if (!FFactory)
        return;
    const QString table = RequireTable();
    if (table.isEmpty())
        return;
    if (!TUserDialogs::Current().Confirm(this, QStringLiteral("Drop table ") + table + u'?'))
        return;
    TDBDictionary& dictionary = *FFactory->GetDictionary();
    // The statement comes from the dictionary for the chosen schema and the table name; the reload
    // afterwards makes the tree list what the dictionary now reports.
    FFactory->GetConnection()->ExecSQL(dictionary.GetDropTableSql(CurrentSchema(), table));
    Refresh();
}

void TDBObjectView::ViewTableStruct()
{
    if (!FFactory)
        return;
    const QString table = RequireTable();
    if (table.isEmpty())
        return;
    TDBDictionary& dictionary = *FFactory->GetDictionary();
    const std::unique_ptr<TTableInfo> info = dictionary.GetTableInfo(CurrentSchema(), table);
    // The command gets this side's dictionary and a creator for its database type that uses this
    // side's SQL executor; when it returns true, the tree is reloaded.
    const std::unique_ptr<TTableCreator> creator = TTableCreator::Create(FFactory->GetDBType());
    creator->SetSqlExecutor(FFactory->GetSqlExecutor());
    TCreateTableCommand command;
    command.SetDictionary(&dictionary);
    command.SetTableCreator(creator.get());
    if (command.ShowForTableInfo(*info))
        Refresh();
}

QIcon TDBObjectView::ImageOf(TImage image) const
{
    // Standard icons of the style, one per kind of node.
    static constexpr QStyle::StandardPixmap kImages[] = {QStyle::SP_DriveHDIcon, QStyle::SP_DirIcon, QStyle::SP_DirIcon,
        QStyle::SP_FileIcon, QStyle::SP_FileLinkIcon};
    // The array is indexed by the enum value, so its order must follow TImage: database, Tables
    // folder, Views folder, table, view; both folders share the directory icon.
    return style()->standardIcon(kImages[image]);
}

QTreeWidgetItem* TDBObjectView::NewNode(QTreeWidgetItem* parent, const QString& text, TImage image) const
{
    // The image value is also passed as the item's type, so each node records its kind.
    auto* node = parent ? new QTreeWidgetItem(parent, {text}, image) : new QTreeWidgetItem(FTree, {text}, image);
    node->setIcon(0, ImageOf(image));
    return node;
}

// In name order, letter case aside, whatever order the database lists them in (a DBF folder
// lists the tables made during the session last).
void TDBObjectView::FillFolder(QTreeWidgetItem* folder, const QStringList& names, TImage image)
{
    QStringList sorted = names;
    // The stable sort keeps names that differ only in case, such as "abc" and "ABC", in the
    // dictionary's order.
    std::stable_sort(sorted.begin(), sorted.end(),
        [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString& name : sorted)
        NewNode(folder, name, image);
}

QString TDBObjectView::SelectedObject(bool tablesOnly) const
{
    const QTreeWidgetItem* item = FTree->currentItem();
    // Nothing selected, or the root selected, gives an empty name.
    if (!item || !item->parent())
        return QString();
    const QTreeWidgetItem* folder = item->parent();
    // Only children of the Tables folder, or of Views when tablesOnly is false, return a name; a
    // selected folder has the root as parent, which matches neither.
    if (folder == FTables || (!tablesOnly && folder == FViews))
        return item->text(0);
    return QString();
}
