/*
 * Connects to the test server through the MySQL C client, asking for utf8mb4, and checks the
 * server's character set and how it counts a three-byte character.
 */
#include "common/TestEnv.h"

#include <gtest/gtest.h>

#include <mysql.h>

namespace {

// Proves the throwaway server of scripts/test is reachable over TCP with utf8mb4.
TEST(MysqlServiceTest, ConnectsWithTheCClient)
{
    FQ_REQUIRE_MYSQL(server);
    MYSQL* mysql = mysql_init(nullptr);
    ASSERT_NE(mysql, nullptr);
    // mysql_options takes effect only when called before mysql_real_connect.
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const bool connected = mysql_real_connect(mysql, server.Host.toUtf8().constData(), server.User.toUtf8().constData(),
                                              server.Password.toUtf8().constData(), server.Database.toUtf8().constData(),
                                              unsigned(server.Port), nullptr, 0);
    ASSERT_TRUE(connected) << mysql_error(mysql);
    // The three bytes are one character only when the connection reads them as utf8mb4; a
    // single-byte character set would count 3.
    ASSERT_EQ(mysql_query(mysql, "SELECT @@character_set_server, CHAR_LENGTH('\xE4\xB8\xAD')"), 0) << mysql_error(mysql);
    MYSQL_RES* result = mysql_store_result(mysql);
    ASSERT_NE(result, nullptr);
    MYSQL_ROW row = mysql_fetch_row(result);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row[0], "utf8mb4");
    EXPECT_STREQ(row[1], "1");
    mysql_free_result(result);
    mysql_close(mysql);
}

} // namespace
