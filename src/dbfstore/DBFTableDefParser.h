#pragma once

#include "dbf/DBFTypes.h"

#include <QString>

class TDBFTokenStream;

// Reads the parenthesised definition of CREATE TABLE into columns and constraints:
//   ( column type [(length [, scale])] [NOT NULL | NULL | DEFAULT value | PRIMARY KEY | UNIQUE
//     | CHECK (...) | REFERENCES table [(...)] | COLLATE name | AUTOINCREMENT] ...,
//     [CONSTRAINT name] PRIMARY KEY (columns) | UNIQUE (columns) | CHECK (...)
//     | FOREIGN KEY (columns) REFERENCES table [(columns)], ... )
// Quotes are removed from names; a type is the words before its "(" (several words are joined
// by one blank); length and scale are -1 when not given. A single-column primary key whose type
// is "integer" marks its column auto-incrementing. Constraint names are generated: "pk_", "u_",
// "c_" or "fk_" + the lower-cased table name, then "_" + each lower-cased column name.
class TDBFTableDefParser {
public:
    // Leaves the stream after the closing ")".
    static TTableMembers Parse(const QString& tableName, TDBFTokenStream& tokens);
};
