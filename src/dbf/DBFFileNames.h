#pragma once

#include <QString>

// The names of a table's files: the table file in a folder and the memo and index files beside it.

// The folder with a path delimiter, then the table name; when it has no extension, the existing
// table file "name.dbf" or "name.DBF", else a new one with the system's case (lower case on
// Linux, ".DBF" on Windows).
QString DBFTableFileName(const QString& database, const QString& tableName);
// The file name of a new table: ".dbf" on Linux, ".DBF" on Windows.
QString DBFNewTableFileName(const QString& tableName);
// A file beside the table file with the extension in the table extension's case; with existing,
// the one of either case that is there.
QString DBFSiblingFileName(const QString& tableFileName, const QString& extension, bool existing);
