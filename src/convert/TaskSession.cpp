// Session files, their backups and the recent-file lists.
#include "convert/TaskSession.h"

#include "log/Log.h"
#include "platform/Settings.h"

#include <QFile>

namespace {
// Every key name is this prefix plus the slot number, so the slots read Item0 up to one less than
// kMaxEntries.
const QString kItemPrefix = QStringLiteral("Item");
}

// ---- TSessionMruList

QString TSessionMruList::KeyPath() const
{
    // Each list lives under its own SubKey below one fixed settings path; an empty SubKey means no
    // list is kept, as Items and Add check first.
    return QStringLiteral("Software\\Tarnwell\\Ferroquill\\") + SubKey;
}

QStringList TSessionMruList::Items() const
{
    QStringList items;
    if (SubKey.isEmpty())
        return items;
    const auto settings = TSettingsStore::OpenKey(KeyPath());
    // An empty slot is skipped rather than ending the list, so gaps in the stored slots close up
    // in the result.
    for (int i = 0; i < kMaxEntries; ++i) {
        const QString path = settings->value(kItemPrefix + QString::number(i)).toString();
        if (!path.isEmpty())
            items << path;
    }
    return items;
}

void TSessionMruList::Add(const QString& path)
{
    if (SubKey.isEmpty() || path.isEmpty())
        return;
    // The path moves to the front and appears only once; a full list briefly holds one extra
    // entry, and the loop's bound drops the oldest.
    QStringList items = Items();
    items.removeAll(path);
    items.prepend(path);
    const auto settings = TSettingsStore::OpenKey(KeyPath());
    for (int i = 0; i < kMaxEntries; ++i) {
        // Slots past the list's end are removed, so a two-entry list with four slots leaves Item2
        // and Item3 absent.
        if (i < items.size())
            settings->setValue(kItemPrefix + QString::number(i), items[i]);
        else
            settings->remove(kItemPrefix + QString::number(i));
    }
}

// ---- TTaskSession

TTaskSession::TTaskSession() = default;
TTaskSession::~TTaskSession() = default;

void TTaskSession::ApplySetting(const TSessionFileSetting& setting)
{
    MruList.SubKey = setting.SubKey;
    Filter = setting.Filter;
    DefaultExt = setting.DefaultExt;
    Section = setting.Section;
}

void TTaskSession::SaveToFile(const QString& file)
{
    FileName = file;
    // The earlier file is copied to file.bak, replacing any older backup; a failed copy is only
    // logged at debug level and does not stop the save.
    if (QFile::exists(file)) {
        const QString backup = file + QStringLiteral(".bak");
        QFile::remove(backup);
        if (!QFile::copy(file, backup))
            TLog::GlobalLogger().Debug(QStringLiteral("Cannot back up the session file ") + file + QStringLiteral(" to ") + backup);
    }
    MruList.Add(file);
}

void TTaskSession::LoadFromFile(const QString& file)
{
    FileName = file;
    MruList.Add(file);
}

bool TTaskSession::IsChanged() const
{
    // A session with no file name yet always counts as changed.
    if (FileName.isEmpty())
        return true;
    // The saved state is read into a fresh session of the same kind, and that is compared with
    // this one.
    std::unique_ptr<TTaskSession> saved = NewSameKind();
    saved->LoadFromFile(FileName);
    return !IsSame(*saved);
}

QString TTaskSession::Title() const
{
    return FileName.isEmpty() ? Describe() : FileName;
}
