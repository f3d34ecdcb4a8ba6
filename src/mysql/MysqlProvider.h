#pragma once

#include "platform/Object.h"

#include <QString>

// The "MySQL" provider of the database-access layer, on MariaDB Connector/C.
//
// - Connects over TCP with the utf8mb4 character set and CLIENT_FOUND_ROWS, so an UPDATE
//   reports the rows it matched, also those whose values did not change.
// - Results stream with mysql_use_result: rows are read from the network one at a time (one
//   row ahead) and never collected. While a result is being read no other statement may run on
//   the session; such a statement fails with a message saying so. The session is free again
//   once the last row is current, or when the query is closed. A result closed before its last
//   row is ended on the server first (KILL QUERY from a short second connection with the same
//   logon), so that only the rows already on their way are read off, not the rest of the result.
// - ":name" parameters are bound on the client: each execution sends the statement with the
//   values as escaped literals (text through mysql_real_escape_string, bytes as X'..',
//   numbers in C-locale form), so results come in the text protocol (but see "ExactFloats").
// - Values arrive as the server's text, decoded from UTF-8; binary columns also give their
//   bytes.
// - Provider options: "ConnectionTimeout" (seconds, default 15); "UseUnicode" and "FetchAll"
//   are accepted and change nothing (text is always Unicode, rows always stream); "TLSMode",
//   "TLSCAFile", "TLSCertFile", "TLSKeyFile" (mysql/MysqlTls.h).
// - Query option "ReadAhead" ("True"): a thread of the result's own fetches rows in
//   batches while the caller works on earlier ones (a few batches at most wait). Failures met
//   while reading still come after every row before them.
// - Query option "ColumnsOnly" ("True"): only the result's columns are wanted. The server
//   prepares the statement and describes its columns without running it, and the result is
//   empty; a statement it cannot prepare runs as usual.
// - Query option "ExactFloats" ("True"): a result with a FLOAT column is read through the
//   binary protocol (mysql/MysqlBinaryRow.h), as the server's text of a FLOAT keeps six digits;
//   it does not read ahead. Any other statement runs as usual.
// - Metadata kinds "Tables", "Columns", "Indexes", "IndexColumns" from information_schema,
//   with the names bound as escaped literals.
void RegisterMysqlProvider();

struct st_mysql_field;
struct TDBFieldDef;
// The data-access description of a result column, and whether its bytes are read as UTF-8 text.
TDBFieldDef DescribeMysqlField(const st_mysql_field& field, bool* decodedAsText = nullptr);

// The provider class the logon keeps an instance of; making one registers the provider.
class TMySQLConnProvider : public TObject {
public:
    TMySQLConnProvider();
};

extern const QString kMysqlProviderName; // "MySQL"
