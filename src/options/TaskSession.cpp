// Session files, their backups and the recent-file lists.
#include "options/TaskSession.h"

#include "log/Log.h"
#include "platform/Exception.h"
#include "platform/MruList.h"
#include "platform/Settings.h"

#include <QFile>
#include <QFileInfo>

// ---- TSessionMruList

QString TSessionMruList::KeyPath() const
{
    return TSettingsStore::ProductKey(SubKey);
}

QStringList TSessionMruList::Items() const
{
    if (SubKey.isEmpty())
        return {};
    return TMruList(KeyPath()).Items();
}

void TSessionMruList::Add(const QString& path)
{
    if (SubKey.isEmpty())
        return;
    // The list is a convenience: a settings store that cannot be written must not fail the
    // saving or loading of the session itself.
    try {
        TMruList(KeyPath()).Add(path);
    } catch (const TException& error) {
        TLog::GlobalLogger().Error(error.Message());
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

namespace {
bool HoldsNothing(const QString& file)
{
    QFile existing(file);
    return existing.size() < 64 && existing.open(QIODevice::ReadOnly) && existing.readAll().trimmed().isEmpty();
}
} // namespace

void TTaskSession::SaveToFile(const QString& file)
{
    FileName = file;
    // The copy keeps a session the new one replaces; the placeholder a Save made first (an empty
    // line, to prove the file can be written) holds none.
    if (QFile::exists(file) && !HoldsNothing(file)) {
        const QString backup = file + QStringLiteral(".bak");
        QFile::remove(backup);
        if (!QFile::copy(file, backup))
            TLog::GlobalLogger().Debug(QStringLiteral("Cannot back up the session file ") + file + QStringLiteral(" to ") + backup);
    }
    Remember(file);
}

void TTaskSession::LoadFromFile(const QString& file)
{
    FileName = file;
}

void TTaskSession::Remember(const QString& file)
{
    // One entry per file, however it was spelt on a command line.
    MruList.Add(QFileInfo(file).absoluteFilePath());
}

bool TTaskSession::IsChanged() const
{
    if (FileName.isEmpty())
        return true;
    std::unique_ptr<TTaskSession> saved = NewSameKind();
    saved->LoadFromFile(FileName);
    return !IsSame(*saved);
}

QString TTaskSession::Title() const
{
    return FileName.isEmpty() ? Describe() : FileName;
}
