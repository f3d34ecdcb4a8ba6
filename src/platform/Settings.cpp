#include "platform/Settings.h"

#include "platform/Exception.h"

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
} // namespace

std::unique_ptr<QSettings> TSettingsStore::OpenKey(const QString& keyPath)
{
    const TKeyParts parts = SplitKey(keyPath);
    auto settings = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                QStringLiteral("Tarnwell"), parts.Application);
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
