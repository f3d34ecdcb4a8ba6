// Fetch size of the readers from config.ini.
#include "convert/ReadSettings.h"

#include "platform/AppFolders.h"
#include "platform/IniFile.h"

#include <QFileInfo>

namespace {
constexpr int kDefaultFetchRows = 50;
}

int TReadSettings::ReadFetchRows(const QString& configIniPath)
{
    if (!QFileInfo::exists(configIniPath))
        return kDefaultFetchRows;
    const TIniFile ini(configIniPath);
    int rows = ini.ReadInteger(QStringLiteral("DBRead"), QStringLiteral("ReadBuffer"), kDefaultFetchRows);
    // Unload is consulted only when DBRead yields the default, so an explicit DBRead value of 50
    // also falls back to it.
    if (rows == kDefaultFetchRows)
        rows = ini.ReadInteger(QStringLiteral("Unload"), QStringLiteral("ReadBuffer"), kDefaultFetchRows);
    return rows;
}

int TReadSettings::FetchRows()
{
    // Initialised once per process, so later edits to config.ini are not seen.
    static const int rows = [] {
        TAppFolders::Ensure(TAppFolders::ProductFolder());
        return ReadFetchRows(TAppFolders::ConfigIniPath());
    }();
    return rows;
}

int TReadSettings::ReaderFetchRows()
{
    const int rows = FetchRows();
    // 0 or 70000 both give 50.
    return rows >= 1 && rows <= 65535 ? rows : kDefaultFetchRows;
}
