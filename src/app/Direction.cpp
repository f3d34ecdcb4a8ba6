// The direction of a run: which kind reads and which writes.
#include "app/Direction.h"

#include "app/CmdLineProcessor.h"
#include "core/KindRegistry.h"
#include "platform/IniFile.h"

#include <QFileInfo>

std::optional<TDirection> ParseDirection(const QString& value)
{
    // Trimming and lower-casing come first, so " DBF-To-MySQL " gives DbfToMysql. Empty or other
    // text gives nullopt, and RunDirection then falls back.
    const QString text = value.trimmed().toLower();
    if (text == u"mysql-to-dbf")
        return TDirection::MysqlToDbf;
    if (text == u"dbf-to-mysql")
        return TDirection::DbfToMysql;
    return std::nullopt;
}

namespace {
// The kind a session's logon section names ("DBF", "Mysql"), empty without one.
QString SectionKind(const TIniFile& ini, const QString& section)
{
    // The DBType provider name is mapped through the kind registry and then lower-cased, so it
    // compares with "dbf" and "mysql" whatever case the registry uses.
    return TKindRegistry::KindOf(ini.ReadString(section, QStringLiteral("DBType")).trimmed()).toLower();
}
} // namespace

TDirection RunDirection(const QStringList& arguments)
{
    const QString given = TCmdLineProcessor::ParamValue(arguments, QStringLiteral("direction"));
    if (const auto direction = ParseDirection(given))
        return *direction;
    const QString session = TCmdLineProcessor::ParamValue(arguments, QStringLiteral("session"));
    // A missing or non-file session path falls back to the default direction instead of failing
    // here.
    if (session.isEmpty() || !QFileInfo(session).isFile())
        return TDirection::MysqlToDbf;
    const TIniFile ini(session);
    // Either side alone settles it: a DBF source or a MySQL target means DBF into MySQL. Anything
    // else, empty sections included, stays MySQL into DBF.
    if (SectionKind(ini, QStringLiteral("SourceDB")) == u"dbf" || SectionKind(ini, QStringLiteral("TargetDB")) == u"mysql")
        return TDirection::DbfToMysql;
    return TDirection::MysqlToDbf;
}

QString SourceKindOf(TDirection direction)
{
    return direction == TDirection::DbfToMysql ? QStringLiteral("Dbf") : QStringLiteral("Mysql");
}

QString DestKindOf(TDirection direction)
{
    return direction == TDirection::DbfToMysql ? QStringLiteral("Mysql") : QStringLiteral("Dbf");
}
