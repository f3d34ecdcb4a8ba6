/*
 * Keeps the fixed table of conversion kinds and derives each kind's caption, open filter and
 * extension from the session-kind row found by its type text. The recent-session list is a
 * TMruList under a key from the session factory published in TConvertGlobalStore. Without that
 * factory, RecentSessions returns an empty list and ForgetSession does nothing.
 */
#include "mainwindow/ConvertKinds.h"

#include "core/ConvertGlobalStore.h"
#include "core/SessionObjectFactory.h"
#include "options/SessionKinds.h"
#include "platform/MruList.h"

namespace {
// The order here is the order ConvertKinds hands out, and so the menu order.
const TConvertKind kKinds[] = {
    {"TableToTable", "actTableToTable", "actTableToTableSession"},
    {"QueryToTable", "actQueryToTable", "actQueryToTableSession"},
    {"TableSetToTableSet", "actTablesToTables", "actTablesToTablesSession"},
    {"TableSetToTable", "actTablesToTable", "actTablesToTableSession"},
};
} // namespace

std::span<const TConvertKind> ConvertKinds()
{
    // The span views a static array, so it stays valid for the life of the program.
    return kKinds;
}

const TSessionKind& TConvertKind::SessionKind() const
{
    return SessionKindOfType(Type());
}

QString TConvertKind::WizardCaption() const
{
    return QString::fromLatin1(SessionKind().Title);
}

QString TConvertKind::SessionCaption() const
{
    // For example, "Table To Table" becomes "Table To Table Session".
    return WizardCaption() + QStringLiteral(" Session");
}

QString TConvertKind::OpenFilter() const
{
    return QString::fromLatin1(SessionKind().OpenFilter);
}

QString TConvertKind::DefaultExt() const
{
    return SessionKind().DefaultExt();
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
    // An empty key means no factory is published, which gives an empty list rather than a lookup.
    return key.isEmpty() ? QStringList() : TMruList(key).Items();
}

void TConvertKind::ForgetSession(const QString& file) const
{
    if (const QString key = RecentKey(); !key.isEmpty())
        TMruList(key).Remove(file);
}
