#include "platform/AppFolders.h"

#include <QDir>
#include <QStandardPaths>

QString TAppFolders::AppDataRoot()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString TAppFolders::ProductFolder()
{
    return AppDataRoot() + QStringLiteral("/Ferroquill");
}

QString TAppFolders::ExecutableFolder(const QString& appName)
{
    return AppDataRoot() + u'/' + appName;
}

QString TAppFolders::ConfigIniPath()
{
    return ProductFolder() + QStringLiteral("/config.ini");
}

QString TAppFolders::DocumentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

bool TAppFolders::Ensure(const QString& folder)
{
    return QDir().mkpath(folder);
}
