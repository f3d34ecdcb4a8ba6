#pragma once

#include <memory>

// Owners of SQLite's handles, so each is released once on every path. The deleters are defined
// where sqlite3.h is included, which keeps it out of the headers that hold an owner.

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

struct TSqliteClose {
    // sqlite3_close_v2: statements still open keep the database until they are finalised.
    void operator()(sqlite3* db) const noexcept;
};
struct TSqliteFinalize {
    void operator()(sqlite3_stmt* statement) const noexcept;
};
struct TSqliteValueFree {
    void operator()(sqlite3_value* value) const noexcept;
};

using TSqliteDb = std::unique_ptr<sqlite3, TSqliteClose>;
using TSqliteStatement = std::unique_ptr<sqlite3_stmt, TSqliteFinalize>;
using TSqliteValue = std::unique_ptr<sqlite3_value, TSqliteValueFree>;
