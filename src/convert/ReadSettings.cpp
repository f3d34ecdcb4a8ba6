// Fetch size of the readers from config.ini.
#include "convert/ReadSettings.h"

#include "platform/AppFolders.h"
#include "platform/IniFile.h"

#include <QFileInfo>

namespace {
constexpr int KDefaultFetchRows = 50;
}

int TReadSettings::ReadFetchRows(const QString& configIniPath)
{
    if (!QFileInfo::exists(configIniPath))
        return KDefaultFetchRows;
    const TIniFile ini(configIniPath);
    int rows = ini.ReadInteger(QStringLiteral("DBRead"), QStringLiteral("ReadBuffer"), KDefaultFetchRows);
    if (rows == KDefaultFetchRows)
        rows = ini.ReadInteger(QStringLiteral("Unload"), QStringLiteral("ReadBuffer"), KDefaultFetchRows);
    return rows;
}

int TReadSettings::FetchRows()
{
    static const int rows = [] {
        TAppFolders::Ensure(TAppFolders::ProductFolder());
        return ReadFetchRows(TAppFolders::ConfigIniPath());
    }();
    return rows;
}

int TReadSettings::ReaderFetchRows()
{
    const int rows = FetchRows();
    return rows >= 1 && rows <= 65535 ? rows : KDefaultFetchRows;
}
