/*
 * Reads the DefaultFieldType key of the DBImport section from config.ini and keeps it in a
 * function-local optional, so the first DefaultFieldType call loads it and later calls return that
 * string until Load runs again.
 */
#include "tables/DBImportSettings.h"

#include "platform/AppFolders.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"

#include <QFileInfo>

#include <optional>

namespace {
std::optional<QString>& Loaded()
{
    static std::optional<QString> value;
    return value;
}
} // namespace

void TDBImportSettings::Load()
{
    const QString path = TAppFolders::ConfigIniPath();
    QString value;
    if (QFileInfo::exists(path)) {
        const TIniFile ini(path);
        // A setting that cannot be read must not silently turn into the default.
        if (!ini.ReadError().isEmpty())
            throw TException(QStringLiteral("Unable to read from %1: %2").arg(path, ini.ReadError()));
        value = ini.ReadString(QStringLiteral("DBImport"), QStringLiteral("DefaultFieldType"));
    }
    // When config.ini is missing the empty value is cached too, so later calls do not look for the
    // file again.
    Loaded() = value;
}

const QString& TDBImportSettings::DefaultFieldType()
{
    if (!Loaded())
        Load();
    return *Loaded();
}
