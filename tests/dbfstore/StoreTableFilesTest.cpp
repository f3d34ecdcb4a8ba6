#include "StoreTestUtil.h"

#include "dbaccess/DBTableFiles.h"
#include "dbfstore/DBFDatabase.h"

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

// A Replace's rows meet the unique tags as an Append's do, through a copy (a table of an earlier
// run) and written into a table made in this run alike: keys in order, out of order, after a batch
// was undone; the messages name the table's own file, and the rebuilt tags refuse the kept keys.
TEST_F(TStoreTableFilesTest, UniqueKeysRefuseARowWhoseKeyIsTakenInAReplace)
{
    struct TCase {
        const char* Name;
        // Rows "id, 'code'" in turn, or "commit" / "undo" (the open batch committed / rolled back).
        QStringList Steps;
        // Per refused row: its step and what its failure names.
        std::map<int, QString> Refused;
        QString Kept;
    };
    const std::vector<TCase> cases {
        {"in order", {"1, 'a'", "2, 'b'", "commit", "3, 'c'"}, {}, "1 2 3"},
        {"the last key again", {"1, 'a'", "2, 'b'", "2, 'c'"}, {{2, "record 2): the tag ID"}}, "1 2"},
        {"an early key after keys out of order", {"3, 'c'", "1, 'a'", "2, 'b'", "3, 'd'"},
            {{3, "The key 3 of the row"}}, "1 2 3"},
        {"out of order, none twice", {"5, 'e'", "1, 'a'", "4, 'd'", "2, 'b'"}, {}, "1 2 4 5"},
        {"past a byte's numbers", {"255, 'a'", "256, 'b'", "-1, 'c'", "256, 'd'"}, {{3, "record 2): the tag ID"}},
            "-1 255 256"},
        {"the second tag", {"1, 'a'", "2, 'b'", "3, 'a'"}, {{2, "record 1): the tag CODE"}}, "1 2"},
        {"an undone batch", {"1, 'a'", "2, 'b'", "commit", "3, 'c'", "undo", "3, 'c'", "2, 'x'", "0, 'c'"},
            {{6, "record 2): the tag ID"}, {7, "record 3): the tag CODE"}}, "1 2 3"},
    };
    for (const char* format : {"dfVisualFoxPro", "dfFoxPro2", "dfdBaseIV"}) {
        for (const bool made : {false, true}) {
            for (const TCase& test : cases) {
                SCOPED_TRACE(std::string(format) + (made ? ", made in this run, " : ", of an earlier run, ") + test.Name);
                QTemporaryDir dir;
                auto db = Connect(QString::fromLatin1(format), dir.path());
                db->ExecSQL(QStringLiteral("create table t (id %1 not null primary key, code char(4) unique, "
                                           "name char(10))")
                                .arg(IdTypeOf(format)));
                if (!made) {
                    db->ExecSQL(QStringLiteral("insert into t values (9, 'z', 'old')"));
                    TDBFDatabase::CommitSyncGroup();
                }
                TDBTableFiles& files = *db->Session().TableFiles();
                files.BeginReplace(QStringLiteral("t"));
                db->StartTransaction();
                std::map<int, QString> refused;
                for (int step = 0; step < test.Steps.size(); ++step) {
                    const QString& row = test.Steps[step];
                    if (row == QLatin1String("commit") || row == QLatin1String("undo")) {
                        if (row == QLatin1String("commit"))
                            db->Commit();
                        else
                            db->Rollback();
                        db->StartTransaction();
                        continue;
                    }
                    const QString failure = Failure(*db, QStringLiteral("insert into t values (%1, 'new')").arg(row));
                    if (!failure.isEmpty())
                        refused[step] = failure;
                }
                db->Commit();
                files.EndReplace(QStringLiteral("t"), true);
                ASSERT_EQ(refused.size(), test.Refused.size());
                for (const auto& [step, names] : test.Refused) {
                    const QString failure = refused[step];
                    EXPECT_TRUE(failure.contains(names) && failure.contains(QStringLiteral("t.dbf already"))
                        && !failure.contains(QStringLiteral("__fq")))
                        << step << ": " << failure.toStdString();
                }
                EXPECT_EQ(Column(*db, QStringLiteral("select id from t order by id")).join(u' '), test.Kept);
                const QString kept = test.Kept.section(u' ', 0, 0);
                EXPECT_TRUE(Failure(*db, QStringLiteral("insert into t values (%1, 'q', 'again')").arg(kept))
                                .contains("the tag ID"));
                TDBFDatabase::CommitSyncGroup();
            }
        }
    }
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

// Primary and unique keys refuse a key another live record holds, on insert (also twice in one
// transaction), on update and on undelete, naming the tag and the key, and write nothing; a NULL
// holds no key, a deleted record's key is free, and rows keep being updated through their key.
TEST_F(TStoreTableFilesTest, UniqueKeysRefuseARowWhoseKeyIsTaken)
{
    for (const char* format : {"dfVisualFoxPro", "dfFoxPro2", "dfdBaseIV"}) {
        SCOPED_TRACE(format);
        QTemporaryDir dir;
        auto db = Connect(QString::fromLatin1(format), dir.path());
        db->ExecSQL(QStringLiteral("create table t (id numeric(8,0) not null primary key, code char(4) unique, "
                                   "name char(10))"));
        db->ExecSQL(QStringLiteral("insert into t values (1, 'a', 'one'), (2, 'b', 'two'), (3, null, 'three')"));
        const QString taken = Failure(*db, QStringLiteral("insert into t values (2, 'c', 'again')"));
        EXPECT_TRUE(taken.contains(QStringLiteral("The key 2 of the row is in the table")) && taken.contains("record 2")
            && taken.contains(QStringLiteral("the tag ID holds each key once")))
            << taken.toStdString();
        EXPECT_TRUE(Failure(*db, QStringLiteral("insert into t values (4, 'a', 'four')")).contains("the tag CODE"));
        EXPECT_TRUE(Failure(*db, QStringLiteral("update t set id = 1 where id = 3")).contains("the tag ID"));
        // Twice in one transaction: the first is written, the second refused.
        db->StartTransaction();
        db->ExecSQL(QStringLiteral("insert into t values (5, 'e', 'five')"));
        EXPECT_FALSE(Failure(*db, QStringLiteral("insert into t values (5, 'f', 'five again')")).isEmpty());
        db->Commit();
        // Updates through the key, a key moved to a free value, a deleted record's key taken again.
        db->ExecSQL(QStringLiteral("update t set name = 'uno' where id = 1"));
        db->ExecSQL(QStringLiteral("update t set id = 6 where id = 5"));
        db->ExecSQL(QStringLiteral("delete from t where id = 2"));
        db->ExecSQL(QStringLiteral("insert into t values (2, 'b', 'two again')"));
        if (QByteArray(format) == "dfVisualFoxPro") // only its fields hold NULL: NULLs hold no key
            db->ExecSQL(QStringLiteral("insert into t values (7, null, 'seven')"));
        EXPECT_EQ(Column(*db, QStringLiteral("select id || ':' || name from t order by id")).join(u' '),
            QByteArray(format) == "dfVisualFoxPro" ? "1:uno 2:two again 3:three 6:five 7:seven"
                                                   : "1:uno 2:two again 3:three 6:five");
        db.reset();
        // Opened again, the tags still refuse.
        db = Connect(QString::fromLatin1(format), dir.path());
        EXPECT_TRUE(Failure(*db, QStringLiteral("insert into t values (6, 'z', 'six')")).contains("the tag ID"));
        EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from t")).join(u' '),
            QByteArray(format) == "dfVisualFoxPro" ? "5" : "4");
        // Checked through the index file now: keys moved, freed, deleted and added in this run count,
        // the file's stale keys do not.
        db->ExecSQL(QStringLiteral("update t set id = 10 where id = 6"));
        db->ExecSQL(QStringLiteral("insert into t values (6, 'f', 'six again')"));
        EXPECT_TRUE(Failure(*db, QStringLiteral("insert into t values (10, 'y', 'ten')")).contains("the tag ID"));
        EXPECT_TRUE(Failure(*db, QStringLiteral("update t set id = 6 where id = 1")).contains("the tag ID"));
        EXPECT_TRUE(Failure(*db, QStringLiteral("insert into t values (11, 'f', 'eleven')")).contains("the tag CODE"));
        db->ExecSQL(QStringLiteral("delete from t where id = 3"));
        db->ExecSQL(QStringLiteral("insert into t values (3, 'g', 'three again')"));
        db->ExecSQL(QStringLiteral("update t set name = 'one' where id = 1"));
        EXPECT_EQ(Column(*db, QStringLiteral("select id from t order by id")).join(u' '),
            QByteArray(format) == "dfVisualFoxPro" ? "1 2 3 6 7 10" : "1 2 3 6 10");
    }
}
