/*
 * Keeps the one table of session kinds and derives from it the lookups and dialog texts the rest
 * of the program asks for. Each function walks kKinds in row order, so the row order is the order
 * of every list and filter built here.
 */
#include "options/SessionKinds.h"

#include "platform/Exception.h"

#include <QStringList>

namespace {
// The save filters and the open filters are two texts the users know, typos included.
const TSessionKind kKinds[] = {
    {".uld", "TableToTable", "TableSessions", "Import From Table Session(*.uld)|*.uld",
        "Import Table Session File (*.uld)|*.uld", "Table To Table"},
    {".ulq", "QueryToTable", "QuerySessions", "Import From Query Session(*.ulq)|*.ulq",
        "Import Qeury Session File (*.ulq)|*.ulq", "Query To Table"},
    {".uls", "TableSetToTable", "SimilarTablesSessions", "Similar Tables To 1 Table Import Session(*.uls)|*.uls",
        "Import Similar Tables Session File (*.uls)|*.uls", "Similar Tables To 1 Table"},
    {".ula", "TableSetToTableSet", "AllSessions", "Batch Table Import Session(*.ula)|*.ula",
        "Import All Tables Session File (*.ula)|*.ula", "Tables To Tables"},
};
} // namespace

QString TSessionKind::DefaultExt() const
{
    // Every Extension in the table starts with a dot, so skipping the first character turns ".uld"
    // into "uld".
    return QString::fromLatin1(Extension + 1);
}

std::span<const TSessionKind> SessionKinds()
{
    return kKinds;
}

const TSessionKind& SessionKindOfType(const QString& convertType)
{
    for (const TSessionKind& kind : kKinds) {
        // The match is exact and case-sensitive: "tabletotable" finds no row and raises.
        if (convertType == QLatin1String(kind.ConvertType))
            return kind;
    }
    throw TException(QStringLiteral("No session file kind for the conversion type \"%1\"").arg(convertType));
}

QString AnySessionFilter()
{
    QStringList patterns;
    for (const TSessionKind& kind : kKinds)
        patterns << u'*' + QString::fromLatin1(kind.Extension);
    // The same patterns appear twice: joined by spaces for the filter's label, and by semicolons
    // for its pattern part.
    return QStringLiteral("Session files (%1)|%2").arg(patterns.join(u' '), patterns.join(u';'));
}

QString SessionExtensionList()
{
    QStringList extensions;
    for (const TSessionKind& kind : kKinds)
        extensions << QString::fromLatin1(kind.Extension);
    return extensions.join(QStringLiteral(", "));
}
