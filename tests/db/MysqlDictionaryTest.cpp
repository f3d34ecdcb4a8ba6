/*
 * Integration tests of the MySQL data dictionary and the SQL script executor, run against a live
 * test server. The suite fixture works once per process. It creates a table with several column
 * kinds and indexes, a view over that table, and a table whose name holds an apostrophe. It drops
 * all three after the last test. Each test reads these objects through the factory's dictionary,
 * and some tests create and drop extra tables of their own. The run test compares answers given
 * inside a TDBDictionaryRun scope with reference answers computed before the scope opens.
 */
#include "DBTestUtil.h"

#include "core/TableInfo.h"
#include "db/DBHelper.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/MysqlDBDictionary.h"
#include "db/SqlExecutor.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class MysqlDictionaryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // When no server is available, nothing is created and Factory stays null;
        // TearDownTestSuite and the per-test SetUp both allow for that.
        const TMysqlTestServer server = MysqlTestServer();
        if (!server.Available())
            return;
        Factory = NewMysqlTestFactory(server);
        // Test processes run side by side: each has tables of its own.
        const QString pid = QString::number(getpid());
        // The second name holds an apostrophe, so every statement below writes it between
        // backticks.
        Items = "logon_dict_items_" + pid;
        Quoted = "logon_o'hara_" + pid;
        View = "logon_dict_view_" + pid;
        // Leftovers from an earlier process with the same id are dropped first, the view before
        // the tables, so the create statements cannot fail on existing names. The main table gives
        // one column for each shape checked later: an auto-increment key, a not-null string, a
        // decimal, text, a char with a default and a unique key, an enum, and a two-column index.
        Factory->GetSqlExecutor()->Execute(QStringLiteral(
            "drop view if exists %1;\n"
            "drop table if exists %2, `%3`;\n"
            "create table %2 (id int auto_increment primary key, name varchar(50) not null,\n"
            "  price decimal(10,2), qty int, note text, code char(3) default 'abc', size enum('S','ML'),\n"
            "  unique key uq_code (code), key ix_name_qty (name, qty));\n"
            "create view %1 as select id, name from %2;\n"
            "create table `%3` (id int not null, `it's` varchar(10), primary key (id));")
                                               .arg(View, Items, Quoted));
    }
    static void TearDownTestSuite()
    {
        // Dropping needs a live session; a suite whose setup never connected only frees the
        // factory.
        if (Factory && Factory->GetLogon()->IsConnected())
            Factory->GetSqlExecutor()->Execute(
                QStringLiteral("drop view if exists %1;\ndrop table if exists %2, `%3`").arg(View, Items, Quoted));
        delete Factory;
        Factory = nullptr;
    }

    void SetUp() override
    {
        // The macro introduces the `server` read on the next line, whose database is the schema
        // under test.
        FQ_REQUIRE_MYSQL(server);
        Schema = server.Database;
        // Fails every test when suite setup left no connected factory.
        ASSERT_TRUE(Factory && Factory->GetLogon()->IsConnected());
        Dictionary = Factory->GetDictionary();
    }

    static TDBObjectFactory* Factory;
    static QString Items, Quoted, View;
    QString Schema;
    TDBDictionary* Dictionary = nullptr;
};
// These static members are shared by every test of the suite, so the tables are made once per
// process.
TDBObjectFactory* MysqlDictionaryTest::Factory = nullptr;
QString MysqlDictionaryTest::Items;
QString MysqlDictionaryTest::Quoted;
QString MysqlDictionaryTest::View;

TEST_F(MysqlDictionaryTest, DescribesATable)
{
    const std::unique_ptr<TTableInfo> info = Dictionary->GetTableInfo(Schema, Items);
    EXPECT_EQ(info->SchemaName, Schema);
    EXPECT_EQ(info->TableName, Items);
    EXPECT_EQ(info->FieldNames, (QStringList {"id", "name", "price", "qty", "note", "code", "size"}));
    // The described type drops a display width but keeps lengths, precision and enum members as
    // declared, including their case.
    EXPECT_EQ(info->FieldTypes.ToStrings(),
        (QStringList {"id=int", "name=varchar(50)", "price=decimal(10,2)", "qty=int", "note=text", "code=char(3)",
            "size=enum('S','ML')"}));
    // Flags are text: "-1" for a set flag and "0" for a clear one; id counts as not null through
    // its primary key.
    EXPECT_EQ(info->NotNulls.ToStrings(),
        (QStringList {"id=-1", "name=-1", "price=0", "qty=0", "note=0", "code=0", "size=0"}));
    EXPECT_EQ(info->AutoIncrements.Values("id"), "-1");
    EXPECT_EQ(info->AutoIncrements.Values("name"), "0");
    EXPECT_EQ(info->PrimaryKeys.ToStrings(), QStringList {"id=-1"});
    // A default keeps its quotes, so the string default reads 'abc' rather than abc.
    EXPECT_EQ(info->Defaults.Values("code"), "'abc'");
    // The primary key is no entry of the index lists.
    EXPECT_EQ(info->IndexColumns.ToStrings(), (QStringList {"ix_name_qty=name,qty", "uq_code=code"}));
    // Both index lists are keyed by index name; the column list is comma-joined and the type names
    // uniqueness.
    EXPECT_EQ(info->IndexTypes.ToStrings(), (QStringList {"ix_name_qty=NON_UNIQUE", "uq_code=UNIQUE"}));

    // GetDBFieldTypes returns the server's own type text instead: int keeps its display width and
    // enum members come back lower-cased, unlike FieldTypes above.
    const TNameValueList types = Dictionary->GetDBFieldTypes(Schema, Items);
    EXPECT_EQ(types.Values("id"), "int(11)");
    EXPECT_EQ(types.Values("price"), "decimal(10,2)");
    EXPECT_EQ(types.Values("size"), "enum('s','ml')");
    // One entry per column, seven in all.
    EXPECT_EQ(types.Count(), 7);
}

TEST_F(MysqlDictionaryTest, TypesKeepWhatSizesAFieldThatHoldsTheValues)
{
    const QString table = Items + "_sizes";
    // Each column has a type whose parameters decide which values fit: unsigned, bit width, binary
    // lengths, decimal scale, set and enum members (one with a doubled quote), and fractional
    // seconds.
    Factory->GetSqlExecutor()->Execute(QStringLiteral(
        "create table %1 (a int unsigned, b bigint, c bit(12), d binary(16), e varbinary(7), f decimal(5,5),\n"
        "  g set('x','Yy'), h enum('It''s','b'), i datetime(3), j time, k tinyint(1), l double unsigned)")
                                           .arg(table));
    const std::unique_ptr<TTableInfo> info = Dictionary->GetTableInfo(Schema, table);
    // The table is dropped right after the read, so the checks run on the description already
    // built and no table is left behind when one of them fails.
    Factory->GetSqlExecutor()->Execute("drop table " + table);
    // Only tinyint(1) loses its width; the enum member keeps its quote doubled, as in SQL.
    EXPECT_EQ(info->FieldTypes.ToStrings(),
        (QStringList {"a=int unsigned", "b=bigint", "c=bit(12)", "d=binary(16)", "e=varbinary(7)", "f=decimal(5,5)",
            "g=set('x','Yy')", "h=enum('It''s','b')", "i=datetime(3)", "j=time", "k=tinyint", "l=double unsigned"}));
}

TEST_F(MysqlDictionaryTest, ListsSchemasTablesAndViews)
{
    EXPECT_TRUE(Dictionary->GetSchemaNames().contains(Schema));
    EXPECT_EQ(Dictionary->GetDefaultSchema(), Schema);
    const QStringList tables = Dictionary->GetTableNames(Schema);
    EXPECT_TRUE(tables.contains(Items));
    EXPECT_TRUE(tables.contains(Quoted));
    // Table names exclude views, and view names exclude tables.
    EXPECT_FALSE(tables.contains(View));
    EXPECT_TRUE(Dictionary->GetViewNames(Schema).contains(View));
    EXPECT_FALSE(Dictionary->GetViewNames(Schema).contains(Items));
    // With an empty schema name, the tables of the connection's database are listed.
    EXPECT_TRUE(Dictionary->GetTableNames(QString()).contains(Items));
}

TEST_F(MysqlDictionaryTest, NamesWithQuotesAreLookedUpAsTheyAre)
{
    const QString table = Quoted;
    // The name holding an apostrophe is passed as is, with no quoting by the caller.
    const std::unique_ptr<TTableInfo> info = Dictionary->GetTableInfo(Schema, table);
    EXPECT_EQ(info->FieldNames, (QStringList {"id", "it's"}));
    EXPECT_EQ(info->PrimaryKeys.Values("id"), "-1");
    EXPECT_EQ(Dictionary->GetDBFieldTypes(Schema, table).ToStrings(), (QStringList {"id=int(11)", "it's=varchar(10)"}));
    EXPECT_EQ(Dictionary->GetFieldNames(Schema, table), (QStringList {"id", "it's"}));
    // The key columns are just the primary key, since this table has no other index.
    EXPECT_EQ(Dictionary->GetKeyColumns(Schema, table), QStringList {"id"});
    // A name that would end the literal and add a condition matches nothing.
    EXPECT_TRUE(Dictionary->GetTableInfo(Schema, "x' or '1'='1")->FieldNames.isEmpty());
    // GetDBFieldTypes gives an empty list for that name as well.
    EXPECT_TRUE(Dictionary->GetDBFieldTypes(Schema, "x' or '1'='1").IsEmpty());
}

// Inside a run the tables' columns and indexes come from one reading of the schema once the run
// has asked about several tables: every answer equals the one of the table's own queries; a table
// made after the reading is still found, and after the run a changed table is read anew. The
// reading also says which are views and what the server estimates, as the table's own question
// does; before the reading, for a table made since and after the run it says nothing.
TEST_F(MysqlDictionaryTest, ARunOfManyTablesAnswersAsEachTableAlone)
{
    // Twelve tables, four of each of the three shapes chosen by i % 3, so the run is asked about
    // several tables before the checks that rely on its reading of the schema.
    constexpr int kTables = 12;
    QStringList tables;
    QString script;
    for (int i = 0; i < kTables; ++i) {
        tables << QStringLiteral("dict_run_%1_%2").arg(getpid()).arg(i);
        script += QStringLiteral("drop table if exists %1;\n").arg(tables.back());
        // Shape 0 (i = 0, 3, 6, 9) has an unsigned auto-increment key, a default, a two-column
        // unique key and a descending index, with varchar length 10 + i and decimal scale i % 5;
        // so i = 9 gives varchar(19) and decimal(12,4). Shape 1 has no keys at all, and shape 2
        // has a two-column primary key plus an unnamed index.
        script += i % 3 == 0
            ? QStringLiteral("create table %1 (id int unsigned auto_increment primary key, name varchar(%2) not null default 'n',\n"
                             "  amount decimal(12,%3), at datetime(3), flags set('a','B'), unique key uq (name, at),\n"
                             "  key ix_desc (amount desc, id));\n")
                  .arg(tables.back()).arg(10 + i).arg(i % 5)
            : i % 3 == 1 ? QStringLiteral("create table %1 (a char(4), b bit(3), c double unsigned, d text);\n").arg(tables.back())
                         : QStringLiteral("create table %1 (k bigint not null, v varbinary(9), primary key (k, v), key (v));\n")
                               .arg(tables.back());
    }
    Factory->GetSqlExecutor()->Execute(script);
    // Flattens every list of the description, plus the server's own types, into one string list,
    // so a single comparison covers all of them.
    const auto describe = [&](const QString& table) {
        const std::unique_ptr<TTableInfo> info = Dictionary->GetTableInfo(Schema, table);
        QStringList all {info->FieldNames.join(u',')};
        for (const TNameValueList* list : {&info->FieldTypes, &info->NotNulls, &info->AutoIncrements, &info->Defaults,
                 &info->PrimaryKeys, &info->IndexColumns, &info->IndexOrders, &info->IndexTypes})
            all << list->ToStrings().join(u'|');
        all << Dictionary->GetDBFieldTypes(Schema, table).ToStrings().join(u'|');
        return all;
    };
    // Answers read before any run exists serve as the reference each table gives alone.
    std::vector<QStringList> alone;
    for (const QString& table : tables)
        alone.push_back(describe(table));
    const QString late = QStringLiteral("dict_run_%1_late").arg(getpid());
    {
        // The run lasts until the closing brace of this block.
        TDBDictionaryRun run(Dictionary);
        // Nothing has been read yet, so the run knows no table.
        EXPECT_FALSE(Dictionary->TableInRun(Schema, tables[0]).has_value());
        for (int i = 0; i < kTables; ++i)
            EXPECT_EQ(describe(tables[i]), alone[std::size_t(i)]) << tables[i].toStdString();
        // Checks the first table, the last table and the view against IsView, which reports
        // whether a name is a view and fills in the row estimate.
        for (const QString& name : QStringList {tables[0], tables[kTables - 1], View}) {
            qint64 rows = -2;
            const bool view = Dictionary->Helper().IsView(Dictionary->Connection(), Schema, name, rows);
            const auto known = Dictionary->TableInRun(Schema, name);
            ASSERT_TRUE(known.has_value()) << name.toStdString();
            EXPECT_EQ(known->View, view) << name.toStdString();
            EXPECT_EQ(known->Rows, rows) << name.toStdString();
        }
        EXPECT_TRUE(Dictionary->TableInRun(Schema, View)->View);
        // This table is created after the run's reading has been made.
        Factory->GetSqlExecutor()->Execute(QStringLiteral("create table %1 (x int primary key)").arg(late));
        EXPECT_EQ(Dictionary->GetTableInfo(Schema, late)->FieldNames, QStringList {"x"});
        EXPECT_EQ(Dictionary->GetTableInfo(Schema, late)->PrimaryKeys.ToStrings(), QStringList {"x=-1"});
        EXPECT_FALSE(Dictionary->TableInRun(Schema, late).has_value());
    }
    // Once the block ends, the run is over and knows no table.
    EXPECT_FALSE(Dictionary->TableInRun(Schema, tables[1]).has_value());
    Factory->GetSqlExecutor()->Execute(QStringLiteral("alter table %1 add column z int").arg(tables[1]));
    // The added column z shows the table was read again rather than taken from the finished run's
    // reading.
    EXPECT_EQ(Dictionary->GetTableInfo(Schema, tables[1])->FieldNames, (QStringList {"a", "b", "c", "d", "z"}));
    // The late table is dropped together with the twelve.
    Factory->GetSqlExecutor()->Execute(QStringLiteral("drop table %1, %2").arg(tables.join(QStringLiteral(", ")), late));
}

TEST_F(MysqlDictionaryTest, StatementsKeysAndColumnNames)
{
    // With a schema, both names are quoted with backticks; with an empty schema, only the table
    // name appears.
    EXPECT_EQ(Dictionary->GetSelectSql(Schema, Items), "select * from `" + Schema + "`.`" + Items + "`");
    EXPECT_EQ(Dictionary->GetCountSql("", Items), "select count(1) from `" + Items + "`");
    EXPECT_EQ(Dictionary->GetDropTableSql("", "t"), "drop table `t`");
    EXPECT_EQ(
        Dictionary->GetFieldNames(Schema, Items), (QStringList {"id", "name", "price", "qty", "note", "code", "size"}));
    EXPECT_TRUE(Dictionary->GetFieldNames(Schema, "logon_no_such_table").isEmpty());
    QStringList keys = Dictionary->GetKeyColumns(Schema, Items);
    keys.sort();
    // Key columns include the unique key's column as well as the primary key; they are sorted
    // because the order is not part of the check.
    EXPECT_EQ(keys, (QStringList {"code", "id"}));
    // True for a plain select from a table, false for a select from a derived table.
    EXPECT_TRUE(Dictionary->UseQueryRecCount("select * from " + Items));
    EXPECT_FALSE(Dictionary->UseQueryRecCount("select * from (select 1) x"));
    // The connection stays usable: nothing was left reading.
    EXPECT_EQ(Factory->GetConnection()->ExecSQL("update " + Items + " set qty = 1 where 1=0"), 0);
}

TEST_F(MysqlDictionaryTest, ExecutorRunsScriptsAndStopsAtTheFirstError)
{
    TSqlExecutor& executor = *Factory->GetSqlExecutor();
    // The semicolons inside the string literal and the comment must not split statements; both
    // inserts land, so the delete below removes exactly two rows.
    EXPECT_TRUE(executor.Execute(QStringLiteral("insert into %1 (name, code) values ('a;b', 'x1');\n"
                                                "-- a comment; with a semicolon\n"
                                                "insert into %1 (name, code) values ('c', 'x2');\n"
                                                "select * from %1")
                                     .arg(Items)));
    // The last result was not left open: the next statement runs.
    EXPECT_EQ(Factory->GetConnection()->ExecSQL("delete from " + Items + " where code in ('x1','x2')"), 2);
    // The first insert runs, the second fails on the missing table, and the third is never run.
    const QString message = ErrorOf([&] {
        executor.Execute(QStringLiteral("insert into %1 (name, code) values ('d', 'x3');\n"
                                        "insert into logon_no_such_table values (1);\n"
                                        "insert into %1 (name, code) values ('e', 'x4')")
                             .arg(Items));
    });
    EXPECT_TRUE(message.contains("logon_no_such_table")) << message.toStdString();
    TDBQuery query(Factory->GetConnection());
    query.SetSQL("select group_concat(code order by code) from " + Items + " where code like 'x%'");
    query.Open();
    // Only x3 is left: x1 and x2 were deleted above, and x4 was never inserted.
    EXPECT_EQ(query.AsText(0), "x3");
    query.Close();

    // A procedure that fails after returning rows fails the run, also as its last statement.
    const QString proc = QStringLiteral("logon_late_fail_%1").arg(getpid());
    // DELIMITER switches the statement end to //, so the semicolons inside the procedure body stay
    // part of one create statement.
    EXPECT_TRUE(executor.Execute(QStringLiteral("drop procedure if exists %1;\nDELIMITER //\n"
                                                "create procedure %1() begin select 1; "
                                                "signal sqlstate '45000' set message_text = 'late failure'; end//")
                                     .arg(proc)));
    // The procedure returns a row before it signals; the text set by the signal is the whole error
    // that reaches the caller.
    EXPECT_EQ(ErrorOf([&] { executor.Execute(QStringLiteral("call %1()").arg(proc)); }), "late failure");
    EXPECT_TRUE(executor.Execute(QStringLiteral("drop procedure %1").arg(proc)));
}

} // namespace
