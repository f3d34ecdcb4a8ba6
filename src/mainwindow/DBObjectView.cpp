#include "mainwindow/DBObjectView.h"

#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "platform/DBConnection.h"
#include "widgets/UserDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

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
    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("tv%1DB").arg(side));
    FTree->setHeaderHidden(true);
    layout->addWidget(FTree);
    connect(FSchema, &QComboBox::currentTextChanged, this, [this] {
        if (!FFilling)
            GuardSlot([this] { Refresh(); });
    });
}

void TDBObjectView::SetFactory(TDBObjectFactory* factory)
{
    FFactory = factory;
    FTree->clear();
    FRoot = FTables = FViews = nullptr;
    FFilling = true;
    FSchema->clear();
    FFilling = false;
    FSchema->setEnabled(factory != nullptr);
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
    return FSchema->isVisible() || FSchema->count() > 0 ? FSchema->currentText() : QString();
}

void TDBObjectView::Refresh()
{
    if (!FFactory)
        return;
    TDBDictionary& dictionary = *FFactory->GetDictionary();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The tree keeps its content when the dictionary fails.
    struct TRestoreCursor {
        ~TRestoreCursor() { QApplication::restoreOverrideCursor(); }
    } restore;
    const QString schema = CurrentSchema();
    const QStringList tables = dictionary.GetTableNames(schema);
    const QStringList views = dictionary.GetViewNames(schema);
    FTree->clear();
    const QString rootName = schema.isEmpty() ? FFactory->GetConnection()->Database() : schema;
    FRoot = NewNode(nullptr, rootName, imgDatabase);
    FTables = NewNode(FRoot, QStringLiteral("Tables"), imgTables);
    FViews = NewNode(FRoot, QStringLiteral("Views"), imgViews);
    FillFolder(FTables, tables, imgTable);
    FillFolder(FViews, views, imgView);
    FRoot->setExpanded(true);
    FTree->scrollToTop();
}

QIcon TDBObjectView::ImageOf(TImage image) const
{
    // Standard icons of the style, one per kind of node.
    static constexpr QStyle::StandardPixmap KImages[] = {QStyle::SP_DriveHDIcon, QStyle::SP_DirIcon, QStyle::SP_DirIcon,
        QStyle::SP_FileIcon, QStyle::SP_FileLinkIcon};
    return style()->standardIcon(KImages[image]);
}

QTreeWidgetItem* TDBObjectView::NewNode(QTreeWidgetItem* parent, const QString& text, TImage image) const
{
    auto* node = parent ? new QTreeWidgetItem(parent, {text}, image) : new QTreeWidgetItem(FTree, {text}, image);
    node->setIcon(0, ImageOf(image));
    return node;
}

void TDBObjectView::FillFolder(QTreeWidgetItem* folder, const QStringList& names, TImage image)
{
    for (const QString& name : names)
        NewNode(folder, name, image);
}

QString TDBObjectView::SelectedObject(bool tablesOnly) const
{
    const QTreeWidgetItem* item = FTree->currentItem();
    if (!item || !item->parent())
        return QString();
    const QTreeWidgetItem* folder = item->parent();
    if (folder == FTables || (!tablesOnly && folder == FViews))
        return item->text(0);
    return QString();
}
