#pragma once

#include <QString>

// The line break of the texts the program builds (messages, descriptions, SQL statements, grid
// text for the clipboard): carriage return and line feed, the same on every system.
inline const QString kCrLf = QStringLiteral("\r\n");
