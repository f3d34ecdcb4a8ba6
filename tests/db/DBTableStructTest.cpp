/*
 * Checks that TDBTableStruct, given a factory logged on to a MySQL server, reads a table's
 * columns, the server's type strings and the mapped field types, and that a query's result columns
 * then replace the table's. The fixture logs on with the test server's values and creates a table
 * with one column per common MySQL type. It drops that table after each test. Each test gives the
 * struct its factory, then SchemaName and TableName, before it calls FillStruct.
 */
#include "DBTestUtil.h"

#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "tables/DBTableStruct.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class DBTableStructTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FQ_REQUIRE_MYSQL(server);
        // The factory is made from the kind name "Mysql", so the kinds are registered before it is
        // constructed.
        RegisterKinds();
        Factory = std::make_unique<TDBObjectFactory>(QStringLiteral("Mysql"));
        // ASSERT stops the test when the logon fails, so the create statement never runs on a
        // factory without a connection.
        ASSERT_TRUE(Factory->GetLogon()->LogonByCmd({"mysql_server=" + server.Host,
            "mysql_port=" + QString::number(server.Port), "mysql_username=" + server.User,
            "mysql_password=" + server.Password, "mysql_database=" + server.Database}));
        Schema = server.Database;
        // The process id in the name gives processes sharing one server separate tables. The colon
        // in the name is why every statement quotes it in backticks.
        Table = "logon_struct:items_" + QString::number(getpid());
        // "create or replace" overwrites a table of the same name left behind by an earlier run.
        Factory->GetConnection()->ExecSQL("create or replace table `" + Table
            + "` (id int unsigned auto_increment primary key, "
              "small smallint, big bigint, name varchar(40), code char(2), price decimal(12,3), ratio double, "
              "born date, seen datetime, at time, note text, raw blob, flag bit(1), kind enum('a','b'))");
    }
    void TearDown() override
    {
        // Factory stays null when SetUp stops before it is made, and dereferencing it would crash.
        // "if exists" covers a table that was never created.
        if (Factory)
            Factory->GetConnection()->ExecSQL("drop table if exists `" + Table + "`");
    }

    std::unique_ptr<TDBObjectFactory> Factory;
    QString Schema;
    QString Table;
};

TEST_F(DBTableStructTest, FillsATablesFieldsAndTypes)
{
    TDBTableStruct item;
    item.SetObjectFactory(Factory.get());
    EXPECT_EQ(item.DBType(), "Mysql");
    item.SchemaName = Schema;
    item.TableName = Table;
    item.FillStruct();
    const QStringList names
        = {"id", "small", "big", "name", "code", "price", "ratio", "born", "seen", "at", "note", "raw", "flag", "kind"};
    // FillStruct keeps the table's column order and selects every field it reads.
    EXPECT_EQ(item.FieldNames, names);
    EXPECT_EQ(item.SelectedFields, names);
    // The type string is the server's own, including display width and "unsigned".
    EXPECT_EQ(item.FieldDBTypes.Values("id"), "int(10) unsigned");
    EXPECT_EQ(item.FieldDBTypes.Values("price"), "decimal(12,3)");
    EXPECT_EQ(item.FieldDBTypes.Values("kind"), "enum('a','b')");
    // An unsigned int maps to ftLargeint like bigint, enum to ftString and bit(1) to ftBoolean.
    const std::pair<QString, TFieldType> types[] = {{"id", TFieldType::ftLargeint}, {"small", TFieldType::ftInteger},
        {"big", TFieldType::ftLargeint}, {"name", TFieldType::ftString}, {"code", TFieldType::ftFixedChar},
        {"price", TFieldType::ftFMTBcd}, {"ratio", TFieldType::ftFloat}, {"born", TFieldType::ftDate},
        {"seen", TFieldType::ftDateTime}, {"at", TFieldType::ftTime}, {"note", TFieldType::ftMemo},
        {"raw", TFieldType::ftBlob}, {"flag", TFieldType::ftBoolean}, {"kind", TFieldType::ftString}};
    for (const auto& [field, type] : types)
        EXPECT_EQ(item.FieldType(field), type) << field.toStdString();
    EXPECT_TRUE(item.IsDateTimeField("seen"));
    EXPECT_FALSE(item.IsDateTimeField("note"));
}

TEST_F(DBTableStructTest, QueryColumnsReplaceTheEarlierOnes)
{
    TDBTableStruct item;
    item.SetObjectFactory(Factory.get());
    item.SchemaName = Schema;
    item.TableName = Table;
    item.FillStruct();
    // The ':x' literal puts a colon inside a quoted string, and it must come back as an ordinary
    // column named "colon".
    item.FetchFieldNamesAndTypes("select name as label, count(*) as n, ':x' as colon "
                                 "from `"
        + Table + "` group by name");
    EXPECT_EQ(item.FieldNames, (QStringList {"label", "n", "colon"}));
    EXPECT_EQ(item.SelectedFields, item.FieldNames);
    EXPECT_EQ(item.FieldTypes.Count(), 3);
    // count(*) is reported as a 64-bit integer.
    EXPECT_EQ(item.FieldType("n"), TFieldType::ftLargeint);
    // A missing table is the caller's error to report.
    item.TableName = "logon_struct_missing";
    // ErrorOf gives "<no error>" when the call throws nothing, so any other text means FillStruct
    // raised for the missing table.
    EXPECT_NE(ErrorOf([&] { item.FillStruct(); }), "<no error>");
}

} // namespace
