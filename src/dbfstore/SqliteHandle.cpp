/*
 * Hands each owned SQLite handle to the library's own release call: close, finalize or free.
 */
#include "dbfstore/SqliteHandle.h"

#include <sqlite3.h>

void TSqliteClose::operator()(sqlite3* db) const noexcept
{
    sqlite3_close_v2(db);
}

void TSqliteFinalize::operator()(sqlite3_stmt* statement) const noexcept
{
    sqlite3_finalize(statement);
}

void TSqliteValueFree::operator()(sqlite3_value* value) const noexcept
{
    sqlite3_value_free(value);
}
