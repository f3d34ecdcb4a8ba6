#include "DBTestUtil.h"

#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/MysqlDBDictionary.h"
#include "db/SqlExecutor.h"
#include "platform/DBConnection.h"
#include "platform/DBQuery.h"
#include "tables/TableInfo.h"

#include <gtest/gtest.h>

namespace {

class MysqlDictionaryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const TMysqlTestServer server = MysqlTestServer();
        if (!server.Available())
            return;
        RegisterDBKindClasses();
        Factory = new TDBObjectFactory(QStringLiteral("Mysql"));
        Factory->GetLogon()->LogonByCmd({QStringLiteral("mysql_server=") + server.Host,
            QStringLiteral("mysql_port=") + QString::number(server.Port),
            QStringLiteral("mysql_username=") + server.User, QStringLiteral("mysql_password=") + server.Password,
            QStringLiteral("mysql_database=") + server.Database});
        Factory->GetSqlExecutor()->Execute(QStringLiteral(
            "drop view if exists logon_dict_view;\n"
            "drop table if exists logon_dict_items, `logon_o'hara`;\n"
            "create table logon_dict_items (id int auto_increment primary key, name varchar(50) not null,\n"
            "  price decimal(10,2), qty int, note text, code char(3) default 'abc', size enum('S','ML'),\n"
            "  unique key uq_code (code), key ix_name_qty (name, qty));\n"
            "create view logon_dict_view as select id, name from logon_dict_items;\n"
            "create table `logon_o'hara` (id int not null, `it's` varchar(10), primary key (id));"));
    }
    static void TearDownTestSuite()
    {
        delete Factory;
        Factory = nullptr;
    }

    void SetUp() override
    {
        FQ_REQUIRE_MYSQL(server);
        Schema = server.Database;
        ASSERT_TRUE(Factory && Factory->GetLogon()->IsConnected());
        Dictionary = Factory->GetDictionary();
    }

    static TDBObjectFactory* Factory;
    QString Schema;
    TDBDictionary* Dictionary = nullptr;
};
TDBObjectFactory* MysqlDictionaryTest::Factory = nullptr;

TEST_F(MysqlDictionaryTest, DescribesATable)
{
    const std::unique_ptr<TTableInfo> info = Dictionary->GetTableInfo(Schema, QStringLiteral("logon_dict_items"));
    EXPECT_EQ(info->SchemaName, Schema);
    EXPECT_EQ(info->TableName, "logon_dict_items");
    EXPECT_EQ(info->FieldNames, (QStringList {"id", "name", "price", "qty", "note", "code", "size"}));
    EXPECT_EQ(info->FieldTypes.ToStrings(),
        (QStringList {"id=int", "name=varchar(50)", "price=decimal(10,2)", "qty=int", "note=text", "code=char(3)",
            "size=enum(2)"}));
    EXPECT_EQ(info->NotNulls.ToStrings(),
        (QStringList {"id=-1", "name=-1", "price=0", "qty=0", "note=0", "code=0", "size=0"}));
    EXPECT_EQ(info->AutoIncrements.Values("id"), "-1");
    EXPECT_EQ(info->AutoIncrements.Values("name"), "0");
    EXPECT_EQ(info->PrimaryKeys.ToStrings(), QStringList {"id=-1"});
    EXPECT_EQ(info->Defaults.Values("code"), "'abc'");
    // The primary key is no entry of the index lists.
    EXPECT_EQ(info->IndexColumns.ToStrings(), (QStringList {"ix_name_qty=name,qty", "uq_code=code"}));
    EXPECT_EQ(info->IndexTypes.ToStrings(), (QStringList {"ix_name_qty=NON_UNIQUE", "uq_code=UNIQUE"}));

    const TNameValueList types = Dictionary->GetDBFieldTypes(Schema, QStringLiteral("logon_dict_items"));
    EXPECT_EQ(types.Values("id"), "int(11)");
    EXPECT_EQ(types.Values("price"), "decimal(10,2)");
    EXPECT_EQ(types.Values("size"), "enum('s','ml')");
    EXPECT_EQ(types.Count(), 7);
}

TEST_F(MysqlDictionaryTest, ListsSchemasTablesAndViews)
{
    EXPECT_TRUE(Dictionary->GetSchemaNames().contains(Schema));
    EXPECT_EQ(Dictionary->GetDefaultSchema(), Schema);
    const QStringList tables = Dictionary->GetTableNames(Schema);
    EXPECT_TRUE(tables.contains("logon_dict_items"));
    EXPECT_TRUE(tables.contains("logon_o'hara"));
    EXPECT_FALSE(tables.contains("logon_dict_view"));
    EXPECT_TRUE(Dictionary->GetViewNames(Schema).contains("logon_dict_view"));
    EXPECT_FALSE(Dictionary->GetViewNames(Schema).contains("logon_dict_items"));
    EXPECT_TRUE(Dictionary->GetTableNames(QString()).contains("logon_dict_items"));
}

TEST_F(MysqlDictionaryTest, NamesWithQuotesAreLookedUpAsTheyAre)
{
    const QString table = QStringLiteral("logon_o'hara");
    const std::unique_ptr<TTableInfo> info = Dictionary->GetTableInfo(Schema, table);
    EXPECT_EQ(info->FieldNames, (QStringList {"id", "it's"}));
    EXPECT_EQ(info->PrimaryKeys.Values("id"), "-1");
    EXPECT_EQ(Dictionary->GetDBFieldTypes(Schema, table).ToStrings(), (QStringList {"id=int(11)", "it's=varchar(10)"}));
    EXPECT_EQ(Dictionary->GetFieldNames(Schema, table), (QStringList {"id", "it's"}));
    EXPECT_EQ(Dictionary->GetKeyColumns(Schema, table), QStringList {"id"});
    // A name that would end the literal and add a condition matches nothing.
    EXPECT_TRUE(Dictionary->GetTableInfo(Schema, "x' or '1'='1")->FieldNames.isEmpty());
    EXPECT_TRUE(Dictionary->GetDBFieldTypes(Schema, "x' or '1'='1").IsEmpty());
}

TEST_F(MysqlDictionaryTest, StatementsKeysAndColumnNames)
{
    EXPECT_EQ(
        Dictionary->GetSelectSql(Schema, "logon_dict_items"), "select * from `" + Schema + "`.`logon_dict_items`");
    EXPECT_EQ(Dictionary->GetCountSql("", "logon_dict_items"), "select count(1) from `logon_dict_items`");
    EXPECT_EQ(Dictionary->GetDropTableSql("", "t"), "drop table `t`");
    EXPECT_EQ(Dictionary->GetFieldNames(Schema, "logon_dict_items"),
        (QStringList {"id", "name", "price", "qty", "note", "code", "size"}));
    EXPECT_TRUE(Dictionary->GetFieldNames(Schema, "logon_no_such_table").isEmpty());
    QStringList keys = Dictionary->GetKeyColumns(Schema, "logon_dict_items");
    keys.sort();
    EXPECT_EQ(keys, (QStringList {"code", "id"}));
    EXPECT_TRUE(Dictionary->UseQueryRecCount("select * from logon_dict_items"));
    EXPECT_FALSE(Dictionary->UseQueryRecCount("select * from (select 1) x"));
    // The connection stays usable: nothing was left reading.
    EXPECT_EQ(Factory->GetConnection()->ExecSQL("update logon_dict_items set qty = 1 where 1=0"), 0);
}

TEST_F(MysqlDictionaryTest, ExecutorRunsScriptsAndStopsAtTheFirstError)
{
    TSqlExecutor& executor = *Factory->GetSqlExecutor();
    EXPECT_TRUE(executor.Execute(QStringLiteral("insert into logon_dict_items (name, code) values ('a;b', 'x1');\n"
                                                "-- a comment; with a semicolon\n"
                                                "insert into logon_dict_items (name, code) values ('c', 'x2');\n"
                                                "select * from logon_dict_items")));
    // The last result was not left open: the next statement runs.
    EXPECT_EQ(Factory->GetConnection()->ExecSQL("delete from logon_dict_items where code in ('x1','x2')"), 2);
    const QString message = ErrorOf([&] {
        executor.Execute(QStringLiteral("insert into logon_dict_items (name, code) values ('d', 'x3');\n"
                                        "insert into logon_no_such_table values (1);\n"
                                        "insert into logon_dict_items (name, code) values ('e', 'x4')"));
    });
    EXPECT_TRUE(message.contains("logon_no_such_table")) << message.toStdString();
    TDBQuery query(Factory->GetConnection());
    query.SetSQL("select group_concat(code order by code) from logon_dict_items where code like 'x%'");
    query.Open();
    EXPECT_EQ(query.AsText(0), "x3");
    query.Close();
    Factory->GetConnection()->ExecSQL("delete from logon_dict_items where code like 'x%'");
}

} // namespace
