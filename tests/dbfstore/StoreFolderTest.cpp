#include "StoreTestUtil.h"

#include "dbf/DBFTableFactory.h"

namespace {

using TStoreFolderTest = TStoreTest;

TEST_F(TStoreFolderTest, SmokeCreateInsertSelect)
{
    auto db = Connect();
    db->ExecSQL(QStringLiteral("create table t (\r\n[id] integer not null ,\r\n[name] varchar(50),\r\n[note] memo,\r\n"
                               "CONSTRAINT pk_t PRIMARY KEY([id])\r\n)"));
    EXPECT_EQ(db->ExecSQL(QStringLiteral("insert into [t] ([id],[name],[note]) values (5, 'abc', 'memo text')")), 1);
    EXPECT_EQ(db->ExecSQL(QStringLiteral("insert into [t] ([id],[name],[note]) values (10, 'def', null)")), 1);
    const auto rows = Rows(*db, QStringLiteral("select * from t"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (QStringList {"5", "abc", "memo text"}));
    EXPECT_EQ(rows[1], (QStringList {"10", "def", "<null>"}));
    EXPECT_EQ(db->ExecSQL(QStringLiteral("update t set name='x' where id=10")), 1);
    EXPECT_EQ(db->ExecSQL(QStringLiteral("update t set name='x' where id=11")), 0);
    EXPECT_EQ(Column(*db, QStringLiteral("select name from t where id = 10")), QStringList {"x"});
}

} // namespace
