/*
 * Keeps the recent-file list as values Item0..Item9 of one settings key. Every call reopens the
 * key; Add and Remove read the whole list, change it, then rewrite all ten slots.
 */
#include "platform/MruList.h"

#include "platform/Exception.h"
#include "platform/Settings.h"

namespace {
QString ItemName(int index)
{
    return QStringLiteral("Item") + QString::number(index);
}
} // namespace

TMruList::TMruList(QString keyPath)
    : FKeyPath(std::move(keyPath))
{
}

QStringList TMruList::Items() const
{
    const auto settings = TSettingsStore::OpenKey(FKeyPath);
    QStringList items;
    // Empty or missing slots are skipped, so a gap does not end the list.
    for (int i = 0; i < kMaxEntries; ++i) {
        const QString path = settings->value(ItemName(i)).toString();
        if (!path.isEmpty())
            items << path;
    }
    return items;
}

void TMruList::Add(const QString& path)
{
    if (path.isEmpty())
        return;
    QStringList items = Items();
    // Removing first keeps a path listed once; a full list loses its last path.
    items.removeAll(path);
    items.prepend(path);
    Write(items);
}

void TMruList::Remove(const QString& path)
{
    QStringList items = Items();
    if (items.removeAll(path) > 0)
        Write(items);
}

void TMruList::Write(const QStringList& items)
{
    const auto settings = TSettingsStore::OpenKey(FKeyPath);
    // Slots past the list are removed, leaving no stale paths.
    for (int i = 0; i < kMaxEntries; ++i) {
        if (i < items.size())
            settings->setValue(ItemName(i), items[i]);
        else
            settings->remove(ItemName(i));
    }
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw TException(QStringLiteral("Can not write the recent file list \"") + FKeyPath + QStringLiteral("\" to ")
            + settings->fileName());
}
