#include "StoreTestUtil.h"

#include "dbaccess/DBTableFiles.h"

#include <optional>

namespace {

using TStoreTableFilesTest = TStoreTest;

// A writer reaches the tables through the session of a plain connection, by the name it gave;
// a table the folder lacks has no file and no code page.
TEST_F(TStoreTableFilesTest, FindsTheTablesFileByName)
{
    auto db = Connect();
    db->ExecSQL(QStringLiteral("create table Orders (id integer)"));
    TDBTableFiles* files = db->Session().TableFiles();
    ASSERT_NE(files, nullptr);

    EXPECT_EQ(files->TableFilePath(QStringLiteral("orders")), Path(QStringLiteral("Orders.dbf")));
    EXPECT_TRUE(files->TableTextCodePage(QStringLiteral("orders")).has_value());
    EXPECT_EQ(files->TableFilePath(QStringLiteral("absent")), QString());
    EXPECT_EQ(files->TableTextCodePage(QStringLiteral("absent")), std::nullopt);
}

// The rows of a replacement go to a copy that the table's name shows until the end: kept, it is
// the table; dropped, the old rows are back. The check after the write sees the kept copy's
// records, memo values and appended values.
TEST_F(TStoreTableFilesTest, ReplaceWritesACopyThatIsKeptOrDropped)
{
    auto db = Connect(QStringLiteral("dfdBaseIV"));
    db->ExecSQL(QStringLiteral("create table T (id numeric(5,0), note memo)"));
    db->ExecSQL(QStringLiteral("insert into T values (1, 'one')"));
    db->ExecSQL(QStringLiteral("insert into T values (2, 'two')"));
    TDBTableFiles& files = *db->Session().TableFiles();

    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "dropped");
        files.StartValueCheck(QStringLiteral("T"));
        files.BeginReplace(QStringLiteral("T"));
        db->ExecSQL(QStringLiteral("insert into T values (3, 'three')"));
        db->ExecSQL(QStringLiteral("insert into T values (4, null)"));
        EXPECT_EQ(Column(*db, QStringLiteral("select id from T")), (QStringList {"3", "4"}));
        files.FlushTable(QStringLiteral("T"));

        files.EndReplace(QStringLiteral("T"), keep);
        const QStringList expected = keep ? QStringList {"3", "4"} : QStringList {"1", "2"};
        EXPECT_EQ(Column(*db, QStringLiteral("select id from T")), expected);
    }
    const TDBTableCheck check = files.VerifyTable(QStringLiteral("T"), true);
    EXPECT_EQ(check.Records, 2);
    EXPECT_EQ(check.MemoValues, 1);
    EXPECT_EQ(check.ValuesCompared, 4);
    EXPECT_FALSE(check.ValuesUnusable);
}

} // namespace
