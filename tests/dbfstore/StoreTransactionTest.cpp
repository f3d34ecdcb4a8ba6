// A commit that fails (the disk is full) leaves the table at its last commit, seen the same way
// by this connection, its searches and other connections, and the next transaction works.
#include "StoreTestUtil.h"

#include "dbaccess/DBTableFiles.h"
#include "dbf/DBFFile.h"
#include "platform/Exception.h"

#include <QDir>

#include <cerrno>

namespace {

using TStoreTransactionTest = TStoreTest;

TEST_F(TStoreTransactionTest, FailedCommitGoesBackToTheLastCommit)
{
    struct TSeamOff {
        ~TSeamOff() { TDBFFile::InjectFault(0, 0); }
    } seamOff;
    auto db = Connect();
    db->ExecSQL(QStringLiteral("create table t (a numeric(5,0), m memo)"));
    const auto insertRows = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            db->ExecSQL(QStringLiteral("insert into t values (%1, 'memo %1')").arg(i));
    };
    db->StartTransaction();
    insertRows(1, 3);
    db->Commit();
    // A search by value builds the in-memory index the failed commit must not leave stale.
    EXPECT_EQ(Column(*db, QStringLiteral("select m from t where a = 2")), QStringList {"memo 2"});

    db->StartTransaction();
    insertRows(4, 6);
    TDBFFile::InjectFault(2, ENOSPC);
    try {
        db->Commit();
        ADD_FAILURE() << "the commit did not fail";
    } catch (const TException& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("Cannot write file \""))) << error.what();
        EXPECT_TRUE(error.Message().contains(Folder())) << error.what();
    }
    TDBFFile::InjectFault(0, 0);
    EXPECT_FALSE(db->InTransaction()) << "a failed commit ends the transaction";

    EXPECT_EQ(Column(*db, QStringLiteral("select a from t")), (QStringList {"1", "2", "3"}));
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from t where a = 5")), QStringList {"0"});
    db->StartTransaction();
    insertRows(7, 8);
    db->Commit();
    EXPECT_EQ(Column(*db, QStringLiteral("select m from t where a = 8")), QStringList {"memo 8"});
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from t where a = 5")), QStringList {"0"});
    auto other = Connect(QStringLiteral("dfAuto"));
    EXPECT_EQ(Column(*other, QStringLiteral("select m from t")),
        (QStringList {"memo 1", "memo 2", "memo 3", "memo 7", "memo 8"}));
}

} // namespace

namespace {

// A table created and written in one item reaches the disk once per file: the creation waits for
// nothing, the end of the item (FlushTable) syncs memo and table file, and the table is closed
// then, so the next item's transaction does not involve it. A table created and never written
// still reaches the disk when the connection closes. So do tables whose index files are named
// after their tags (Clipper); the others wait with the run's sync group instead, whose commit (at
// the latest when the connection closes) syncs them all at once and drops their markers: none of
// their files waits for the disk on its own.
TEST_F(TStoreTransactionTest, ATableCreatedAndWrittenInOneItemIsSyncedOncePerFile)
{
    for (const bool grouped : {false, true}) {
        SCOPED_TRACE(grouped ? "Visual FoxPro" : "Clipper");
        auto db = Connect(grouped ? QStringLiteral("dfVisualFoxPro") : QStringLiteral("dfClipper"));
        TDBTableFiles& store = *db->Session().TableFiles();
        const std::int64_t before = TDBFFile::Syncs();
        db->ExecSQL(QStringLiteral("create table written (id numeric(5,0), note memo)"));
        db->ExecSQL(QStringLiteral("create table idle (id numeric(5,0))"));
        EXPECT_EQ(TDBFFile::Syncs(), before);
        db->StartTransaction();
        for (int id = 1; id <= 3; ++id)
            db->ExecSQL(QStringLiteral("insert into written (id, note) values (%1, 'memo text %1')").arg(id));
        db->Commit();
        store.FlushTable(QStringLiteral("written"));
        EXPECT_EQ(TDBFFile::Syncs(), before + (grouped ? 0 : 2)); // memo file, table file
        store.FlushTable(QStringLiteral("written"));
        EXPECT_EQ(TDBFFile::Syncs(), before + (grouped ? 0 : 2)); // nothing written since
        EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from written")), QStringList {"3"});
        EXPECT_EQ(QDir(Folder()).entryList({QStringLiteral("*.fqnew")}, QDir::Files).size(), grouped ? 2 : 0);
        db->Disconnect();
        EXPECT_EQ(TDBFFile::Syncs(), before + (grouped ? 0 : 3)); // the idle table's new file
        EXPECT_EQ(QDir(Folder()).entryList({QStringLiteral("*.fqnew")}, QDir::Files), QStringList());
        db->Connect();
        EXPECT_EQ(Column(*db, QStringLiteral("select note from written where id = 2")), QStringList {"memo text 2"});
        EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from idle")), QStringList {"0"});
        db->ExecSQL(QStringLiteral("drop table written"));
        db->ExecSQL(QStringLiteral("drop table idle"));
    }
}

} // namespace
