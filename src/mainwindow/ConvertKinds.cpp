#include "mainwindow/ConvertKinds.h"

#include "platform/MruList.h"
#include "platform/Settings.h"

namespace {
const TConvertKind kKinds[] = {
    {"TableToTable", "actTableToTable", "Table To Table", "actTableToTableSession", "Table To Table Session",
        "Import Table Session File (*.uld)|*.uld", "uld", "TableSessions", "Import From Table"},
    {"QueryToTable", "actQueryToTable", "Query To Table", "actQueryToTableSession", "Query To Table Session",
        "Import Qeury Session File (*.ulq)|*.ulq", "ulq", "QuerySessions", "Import From Query"},
    {"TableSetToTableSet", "actTablesToTables", "Tables To Tables", "actTablesToTablesSession",
        "Tables To Tables Session", "Import All Tables Session File (*.ula)|*.ula", "ula", "AllSessions",
        "Import All Tables"},
    {"TableSetToTable", "actTablesToTable", "Similar Tables To 1 Table", "actTablesToTableSession",
        "Similar Tables To 1 Table Session", "Import Similar Tables Session File (*.uls)|*.uls", "uls",
        "SimilarTablesSessions", "Import Similar Tables"},
};
} // namespace

std::span<const TConvertKind> ConvertKinds()
{
    return kKinds;
}

QString TConvertKind::RecentKey() const
{
    return TSettingsStore::ProductKey(QString::fromLatin1(RecentSubKey));
}

QStringList TConvertKind::RecentSessions() const
{
    return TMruList(RecentKey()).Items();
}

void TConvertKind::ForgetSession(const QString& file) const
{
    TMruList(RecentKey()).Remove(file);
}
