/*
 * Deleters for the handle owners: they close a connection or free a result through the client
 * library.
 */
#include "mysql/MysqlHandle.h"

#include <mysql.h>

void TMysqlClose::operator()(st_mysql* mysql) const noexcept
{
    mysql_close(mysql);
}

void TMysqlFreeResult::operator()(st_mysql_res* result) const noexcept
{
    mysql_free_result(result);
}
