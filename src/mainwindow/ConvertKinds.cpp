#include "mainwindow/ConvertKinds.h"

#include "core/ConvertGlobalStore.h"
#include "core/SessionObjectFactory.h"
#include "platform/MruList.h"

namespace {
const TConvertKind kKinds[] = {
    {"TableToTable", "actTableToTable", "Table To Table", "actTableToTableSession", "Table To Table Session",
        "Import Table Session File (*.uld)|*.uld", "uld", "Import From Table"},
    {"QueryToTable", "actQueryToTable", "Query To Table", "actQueryToTableSession", "Query To Table Session",
        "Import Qeury Session File (*.ulq)|*.ulq", "ulq", "Import From Query"},
    {"TableSetToTableSet", "actTablesToTables", "Tables To Tables", "actTablesToTablesSession",
        "Tables To Tables Session", "Import All Tables Session File (*.ula)|*.ula", "ula", "Import All Tables"},
    {"TableSetToTable", "actTablesToTable", "Similar Tables To 1 Table", "actTablesToTableSession",
        "Similar Tables To 1 Table Session", "Import Similar Tables Session File (*.uls)|*.uls", "uls",
        "Import Similar Tables"},
};
} // namespace

std::span<const TConvertKind> ConvertKinds()
{
    return kKinds;
}

QString TConvertKind::RecentKey() const
{
    // The session factory keeps the key with the kind's other session-file settings; without
    // one (no application started) there is no list.
    const TSessionObjectFactory* factory = TConvertGlobalStore::SessionObjectFactory;
    return factory ? factory->RecentSessionsKey(Type()) : QString();
}

QStringList TConvertKind::RecentSessions() const
{
    const QString key = RecentKey();
    return key.isEmpty() ? QStringList() : TMruList(key).Items();
}

void TConvertKind::ForgetSession(const QString& file) const
{
    if (const QString key = RecentKey(); !key.isEmpty())
        TMruList(key).Remove(file);
}
