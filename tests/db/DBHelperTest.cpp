/*
 * Tests the per-kind SQL dialect: the name helpers of DBKindNames, quoting, escaping and dialect
 * answers of the base, MySQL and DBF helpers, how MySQL previews are limited, the errors a kind
 * gives for pieces it lacks, and the factory creating helpers and connections by kind name. Each
 * helper is built directly and its answers compared as whole strings; failures are compared as
 * messages through ErrorOf.
 */
#include "DBTestUtil.h"

#include "core/KindRegistry.h"
#include "db/DBFDBHelper.h"
#include "db/DBKindNames.h"
#include "db/DBObjectFactory.h"
#include "db/MysqlDBHelper.h"
#include "dbaccess/DBConnection.h"

#include <gtest/gtest.h>

namespace {

TEST(DBKindNamesTest, KindsAndProviders)
{
    // "dbf" gives "DBF" as "DBF" does, so kinds are matched regardless of letter case; "Oracle"
    // passes through unchanged.
    const std::pair<QString, QString> kinds[] = {{"MySQL", "Mysql"}, {"Mysql", "Mysql"}, {"DBF", "DBF"}, {"dbf", "DBF"},
        {"Oracle", "Oracle"}};
    for (const auto& [text, kind] : kinds)
        EXPECT_EQ(TKindRegistry::KindOf(text), kind) << text.toStdString();
    // Kind names map to provider names: "Mysql" becomes "MySQL", "DBF" stays.
    EXPECT_EQ(GetProviderName("Mysql"), "MySQL");
    EXPECT_EQ(GetProviderName("DBF"), "DBF");
}

TEST(DBKindNamesTest, NextUniqueNameCountsUp)
{
    const QString name32 = QStringLiteral("abcdefghijklmnopqrstuvwxyz012345");
    // Worked: name32 has 32 characters, the limit is 30 with 4 kept for the counter, so 30 - 4 =
    // 26 characters stay and "_1" follows.
    const QString first = NextUniqueName(name32, 30, 4);
    EXPECT_EQ(first, name32.left(26) + "_1");
    // A name already ending in "_n" has that counter read and raised by one: "_1" gives "_2",
    // "_41" gives "_42".
    EXPECT_EQ(NextUniqueName(first, 30, 4), name32.left(26) + "_2");
    EXPECT_EQ(NextUniqueName(name32.left(26) + "_41", 30, 4), name32.left(26) + "_42");
    // A tail that is no counter is replaced by one.
    EXPECT_EQ(NextUniqueName(name32.left(26) + "_x", 30, 4), name32.left(26) + "_1");
    // "short" fits within 10, so the counter is only appended.
    EXPECT_EQ(NextUniqueName("short", 10, 0), "short_1");
    // No room at all still gives a name rather than the whole text.
    EXPECT_EQ(NextUniqueName("abc", 2, 4), "_1");
}

TEST(DBKindNamesTest, IndexOfExactAndDequoteAll)
{
    const QStringList list = {"Name", "name", "Name", "x"};
    // "Name" occurs at 0 and 2 and the answer is 2, so the last exact match wins; the match is
    // case-sensitive, so "NAME" gives -1.
    EXPECT_EQ(IndexOfExact("Name", list), 2);
    EXPECT_EQ(IndexOfExact("name", list), 1);
    EXPECT_EQ(IndexOfExact("NAME", list), -1);

    // A quote at either end is removed even without its partner, and doubled quotes inside become
    // single ones.
    QStringList quoted = {"\"a\"", "\"say \"\"hi\"\"\"", "\"open", "close\"", "plain", "\"\"", "\"", "\"\"\"\"\"\""};
    DequoteAll(quoted, u'"');
    EXPECT_EQ(quoted, (QStringList {"a", "say \"hi\"", "open", "close", "plain", "", "", ""}));
    QStringList backquoted = {"`a`", "``````"};
    DequoteAll(backquoted, u'`');
    EXPECT_EQ(backquoted, (QStringList {"a", "``"}));
}

TEST(DBHelperTest, QuotingAndEscapingByKind)
{
    const TDBHelper base;
    const TMysqlDBHelper mysql;
    const TDBFDBHelper dbf;
    // The base leaves names bare; MySQL backquotes and doubles an inner backquote; DBF uses
    // brackets, leaves an already bracketed name alone, and falls back to double quotes when the
    // name holds a ']'.
    EXPECT_EQ(base.QuoteName("a b"), "a b");
    EXPECT_EQ(mysql.QuoteName("order"), "`order`");
    EXPECT_EQ(mysql.QuoteName("a`b"), "`a``b`");
    EXPECT_EQ(dbf.QuoteName("order"), "[order]");
    EXPECT_EQ(dbf.QuoteName("[done]"), "[done]");
    EXPECT_EQ(dbf.QuoteName("a]b"), "\"a]b\"");
    EXPECT_EQ(dbf.QuoteName("[a]b]"), "\"[a]b]\"");

    // The base only doubles single quotes; MySQL escapes both the quote and the backslash with a
    // backslash.
    EXPECT_EQ(base.EscapeString("O'Hara\\x"), "O''Hara\\x");
    EXPECT_EQ(mysql.EscapeString("O'Hara\\x"), "O\\'Hara\\\\x");
    EXPECT_EQ(dbf.EscapeString("O'Hara"), "O''Hara");

    // Schema and table are trimmed, and a blank schema leaves the bare quoted table name.
    EXPECT_EQ(mysql.GetQualifiedName("  ", " items "), "`items`");
    EXPECT_EQ(mysql.GetQualifiedName(" shop ", "items"), "`shop`.`items`");
    EXPECT_EQ(dbf.GetQualifiedName("", "items"), "[items]");
    EXPECT_EQ(mysql.QuoteNameList({"a", "b"}), "`a`,`b`");
}

TEST(DBHelperTest, DialectAnswersByKind)
{
    const TDBHelper base;
    const TMysqlDBHelper mysql;
    const TDBFDBHelper dbf;
    // The base knows no limit clause and returns the statement unchanged.
    EXPECT_EQ(base.AddLimit("select 1", 5), "select 1");
    EXPECT_EQ(mysql.AddLimit("select 1", 5), "select 1 limit 5");
    // MySQL commits every 50 rows, the base and DBF every 1000.
    EXPECT_EQ(base.GetCommitInterval(), 1000);
    EXPECT_EQ(mysql.GetCommitInterval(), 50);
    EXPECT_EQ(dbf.GetCommitInterval(), 1000);
    EXPECT_TRUE(mysql.UseTransactions());
    EXPECT_EQ(mysql.GetTestSql(), "select now()");
    EXPECT_EQ(dbf.GetTestSql(), "");
    // Parameters are ":" plus the field name, whatever the type.
    EXPECT_EQ(mysql.GetInsertParam("f", "int"), ":f");
    EXPECT_EQ(dbf.GetUpdateParam("f", "C"), ":f");
    EXPECT_EQ(base.GetBlobTypeName(), "BLOB");
    EXPECT_EQ(base.GetClobTypeName(), "CLOB");
    EXPECT_EQ(mysql.GetClobTypeName(), "TEXT");
    EXPECT_EQ(dbf.GetBlobTypeName(), "General");
    EXPECT_EQ(dbf.GetClobTypeName(), "Memo");

    EXPECT_TRUE(mysql.HasStringToDateFunction());
    EXPECT_EQ(mysql.GetStringToDateFunction("ftDate"), "str_to_date");
    EXPECT_FALSE(dbf.HasStringToDateFunction());
    EXPECT_EQ(dbf.GetStringToDateFunction("ftDate"), "");

    // MySQL counts rows with a query unless the statement has a subselect, found regardless of
    // case ("Select"); DBF always counts with a query.
    EXPECT_TRUE(mysql.UseQueryRecCount(nullptr, "select * from t"));
    EXPECT_FALSE(mysql.UseQueryRecCount(nullptr, "SELECT * from t where id in (Select id from u)"));
    EXPECT_TRUE(dbf.UseQueryRecCount(nullptr, "select * from t where id in (select id from u)"));
}

// A preview asks MySQL for its first rows with a LIMIT of the statement's own, never by wrapping
// it (a wrapped statement that groups or sorts runs whole first); statements that limit
// themselves or whose clauses a LIMIT may not follow stay as they are.
TEST(DBHelperTest, MysqlPreviewsLimitOnlyWhereTheStatementAllows)
{
    const TMysqlDBHelper mysql;
    const struct {
        const char* Sql;
        const char* Limited; // nullptr: unchanged
    } cases[] = {
        {"select * from t", "select * from t\nLIMIT 10"},
        {"select a, count(*) from t group by a order by 2 desc;", "select a, count(*) from t group by a order by 2 desc\nLIMIT 10"},
        {"select * from t -- the last line", "select * from t -- the last line\nLIMIT 10"},
        {"select * from t where id in (select id from u limit 5)", "select * from t where id in (select id from u limit 5)\nLIMIT 10"},
        {"select 'limit' as word, `for` from t", "select 'limit' as word, `for` from t\nLIMIT 10"},
        {"select * from t union select * from u", "select * from t union select * from u\nLIMIT 10"},
        {"select * from t limit 3", nullptr},
        {"select * from t order by id limit 5 offset 2", nullptr},
        {"select * from t for update", nullptr},
        {"select * from t lock in share mode", nullptr},
        {"select id into @x from t", nullptr},
        {"show tables", nullptr},
        {"call p()", nullptr},
        {"with c as (select 1) select * from c", nullptr},
    };
    // A nullptr in Limited means LimitRows must return the statement unchanged.
    for (const auto& c : cases) {
        const QString sql = QString::fromUtf8(c.Sql);
        EXPECT_EQ(mysql.LimitRows(sql, 10), c.Limited ? QString::fromUtf8(c.Limited) : sql) << c.Sql;
    }
    // Even a limit of 0 is appended; the clause goes on a new line, so a trailing "--" comment, as
    // in the third case, cannot swallow it.
    EXPECT_EQ(mysql.LimitRows("select * from t order by id", 0), "select * from t order by id\nLIMIT 0");
}

// A kind that says it converts text to dates must say how.
class TClaimingHelper : public TDBHelper {
public:
    // Overrides only the claim and keeps the base's GetStringToDateFunction, which then throws.
    bool HasStringToDateFunction() const override { return true; }
};

TEST(DBHelperTest, MissingPiecesOfAKindAreReported)
{
    const TClaimingHelper claiming;
    EXPECT_EQ(ErrorOf([&] { claiming.GetStringToDateFunction("ftDate"); }),
        "This database kind converts text to dates but names no function for it.");
    const TDBFDBHelper dbf;
    // DBF has no upsert; the message tells the user to choose another load type.
    EXPECT_EQ(ErrorOf([&] { dbf.BuildUpsertSql("", "t", {":a"}, {"a"}, "a"); }),
        "This database kind cannot update rows by key (load type Upsert); choose another load type.");
}

TEST(DBHelperTest, MysqlUpsertUpdatesEveryFieldButTheKey)
{
    const TMysqlDBHelper mysql;
    // The key "id" is left out of the update list; every other column is set to its own value
    // expression, a constant included.
    EXPECT_EQ(mysql.BuildUpsertSql("shop", "items", {":id", ":name", "'x'"}, {"id", "name", "note"}, "id"),
        "INSERT INTO `shop`.`items` (`id`,`name`,`note`)\r\nVALUES (:id,:name,'x')\r\n"
        "ON DUPLICATE KEY UPDATE `name`=:name,`note`='x'");
}

TEST(DBObjectFactoryTest, CreatesTheObjectsOfTheKind)
{
    // Kinds are registered first, since the factory creates helpers and connections by kind name.
    RegisterKinds();
    EXPECT_NE(dynamic_cast<TMysqlDBHelper*>(TDBObjectFactory::CreateDBHelper("MySQL").get()), nullptr);
    EXPECT_NE(dynamic_cast<TDBFDBHelper*>(TDBObjectFactory::CreateDBHelper("DBF").get()), nullptr);
    // An unknown kind gives the same message as the kind registry.
    EXPECT_EQ(ErrorOf([] { TDBObjectFactory::CreateDBHelper("Oracle"); }),
        "No database kind \"Oracle\" is known to this program");
    // The kind "Mysql" yields a connection whose provider is named "MySQL".
    const auto connection = TDBObjectFactory::CreateConnection("Mysql");
    EXPECT_EQ(connection->ProviderName(), "MySQL");
    EXPECT_EQ(TDBObjectFactory::CreateConnection("DBF")->ProviderName(), "DBF");
}

} // namespace
