#include "platform/AppFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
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

bool TAppFolders::HomeUsable()
{
#ifdef _WIN32
    return true;
#else
    const QString home = qEnvironmentVariable("HOME");
    const QFileInfo info(home);
    return !home.isEmpty() && home != u"/" && info.isDir() && info.isWritable();
#endif
}

bool TAppFolders::Ensure(const QString& folder)
{
    return QDir().mkpath(folder);
}

QString TAppFolders::ProgramFile(const QString& name)
{
    return ProgramFile(QCoreApplication::applicationDirPath(), name);
}

QString TAppFolders::ManualFile()
{
    return ManualFile(QCoreApplication::applicationDirPath());
}

QString TAppFolders::ManualFile(const QString& programFolder)
{
    const QString beside = programFolder + QStringLiteral("/manual/index.html");
    const QString installed = QDir::cleanPath(
        programFolder + QStringLiteral("/" FQ_INSTALLED_DATA_FROM_PROGRAM "/../doc/ferroquill/html/index.html"));
    return !QFileInfo::exists(beside) && QFileInfo::exists(installed) ? installed : beside;
}

QString TAppFolders::ProgramFile(const QString& programFolder, const QString& name)
{
    const QString beside = programFolder + u'/' + name;
    const QString installed
        = QDir::cleanPath(programFolder + QStringLiteral("/" FQ_INSTALLED_DATA_FROM_PROGRAM "/") + name);
    return !QFileInfo::exists(beside) && QFileInfo::exists(installed) ? installed : beside;
}
