#pragma once

#include <memory>

// Owners of the client library's handles, so each is released once on every path. A result
// must go before the connection it came from.

struct st_mysql;
struct st_mysql_res;

struct TMysqlClose {
    void operator()(st_mysql* mysql) const noexcept;
};
struct TMysqlFreeResult {
    // Reads off the rows of a streaming result not fetched yet, without keeping them.
    void operator()(st_mysql_res* result) const noexcept;
};

using TMysqlHandle = std::unique_ptr<st_mysql, TMysqlClose>;
using TMysqlResult = std::unique_ptr<st_mysql_res, TMysqlFreeResult>;
