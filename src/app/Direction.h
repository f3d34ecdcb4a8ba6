#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Which side of a run is the source: MySQL tables into a DBF folder, or a DBF folder into MySQL.
enum class TDirection {
    MysqlToDbf,
    DbfToMysql,
};

// "mysql-to-dbf" or "dbf-to-mysql" in any letter case; nothing for any other text.
std::optional<TDirection> ParseDirection(const QString& value);

// The direction of a run's arguments: direction= when given, else that of the session file named
// by session= (its [SourceDB] a DBF folder or its [TargetDB] a MySQL logon), else MySQL into DBF.
TDirection RunDirection(const QStringList& arguments);

// The database kinds of the source and the destination of a direction ("Mysql", "Dbf").
QString SourceKindOf(TDirection direction);
QString DestKindOf(TDirection direction);
