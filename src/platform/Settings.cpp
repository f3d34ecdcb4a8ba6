#include "platform/Settings.h"

#include "platform/Exception.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
const QString kRoot = QStringLiteral("Software\\Tarnwell\\");

struct TKeyParts {
    QString Application;
    QString Group;
};

TKeyParts SplitKey(const QString& keyPath)
{
    QString path = keyPath;
    while (path.endsWith(u'\\'))
        path.chop(1);
    if (!path.startsWith(kRoot, Qt::CaseInsensitive) || path.size() == kRoot.size())
        throw TException(QStringLiteral("Unsupported settings key: %1").arg(keyPath));
    const QString rest = path.mid(kRoot.size());
    const qsizetype slash = rest.indexOf(u'\\');
    if (slash < 0)
        return {rest, QString()};
    QString group = rest.mid(slash + 1);
    group.replace(u'\\', u'/');
    return {rest.left(slash), group};
}
// The lists of recent logons keep passwords enciphered with a fixed key, so the file is readable
// by its owner alone, as a registry key of the current user is. It is made so before QSettings
// writes it: a rewrite keeps the permissions of the file it replaces.
void RestrictToOwner(const QSettings& settings)
{
#ifndef Q_OS_WIN
    QFile file(settings.fileName());
    if (!file.exists()) {
        QDir().mkpath(QFileInfo(file.fileName()).absolutePath());
        if (!file.open(QIODevice::WriteOnly))
            return; // QSettings reports an unwritable place itself
        file.close();
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#else
    Q_UNUSED(settings);
#endif
}
} // namespace

QString TSettingsStore::ProductKey(const QString& subKey)
{
    // A literal, not built from kRoot: other files build their keys during static initialisation.
    const QString product = QStringLiteral("Software\\Tarnwell\\Ferroquill");
    return subKey.isEmpty() ? product : product + u'\\' + subKey;
}

std::unique_ptr<QSettings> TSettingsStore::OpenKey(const QString& keyPath)
{
    const TKeyParts parts = SplitKey(keyPath);
    auto settings = std::make_unique<QSettings>(
        QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tarnwell"), parts.Application);
    RestrictToOwner(*settings);
    if (!parts.Group.isEmpty())
        settings->beginGroup(parts.Group);
    return settings;
}

bool TSettingsStore::KeyExists(const QString& keyPath)
{
    const TKeyParts parts = SplitKey(keyPath);
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tarnwell"), parts.Application);
    if (parts.Group.isEmpty())
        return !settings.allKeys().isEmpty();
    const qsizetype slash = parts.Group.lastIndexOf(u'/');
    if (slash >= 0)
        settings.beginGroup(parts.Group.left(slash));
    const QString leaf = parts.Group.mid(slash + 1);
    return settings.childGroups().contains(leaf, Qt::CaseInsensitive);
}

void TSettingsStore::DeleteKey(const QString& keyPath)
{
    const TKeyParts parts = SplitKey(keyPath);
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tarnwell"), parts.Application);
    settings.remove(parts.Group); // an empty group clears every value of the application
}
