#include "StoreTestUtil.h"

#include "dbaccess/DBTableFiles.h"
#include "dbf/CrashInChild.h"
#include "dbf/DBFFile.h"
#include "dbf/DBFSyncGroup.h"
#include "dbf/DBFTableFactory.h"
#include "dbfstore/DBFDatabase.h"

#include <QDir>

#include <csignal>
#include <functional>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

namespace {

class TStoreFolderTest : public TStoreTest {
protected:
    // In an empty folder each time, runs setUp and then work in a child process that crashes at
    // its nth file write or rename, for nth = 1, 2, ... until one finishes; nth 0 comes first and
    // ends the child by itself right after the work, before the group's commit. check looks at
    // the folder opened again, told whether the child crashed.
    void CrashAtEveryWrite(const std::string& name, const std::function<void(TDBConnection&)>& setUp,
        const std::function<void(TDBConnection&)>& work,
        const std::function<void(TDBConnection&, bool crashed, const std::string& label)>& check)
    {
        for (int nth = 0;; ++nth) {
            QDir(Folder()).removeRecursively();
            QDir().mkpath(Folder());
            const std::string label = name + "crash at write " + std::to_string(nth);
            const bool crashed = CrashedInChild(
                [&] {
                    auto db = Connect();
                    setUp(*db);
                    TDBFFile::InjectFault(nth, 0);
                    work(*db);
                    if (nth == 0)
                        ::_exit(86);
                    db.reset();
                    TDBFFile::InjectFault(0, 0);
                },
                label);
            check(*Connect(), crashed, label);
            if (!crashed)
                return;
        }
    }
};

void MakeTable(const QString& folder, const QString& fileName)
{
    auto table = CreateDBFTable(dfVisualFoxPro, folder, fileName);
    TTableMembers members;
    TColumnInfo column;
    column.Name = QStringLiteral("A");
    column.DataType = QStringLiteral("char");
    column.Length = 5;
    members.Columns.push_back(column);
    table->CreateTable(folder, fileName, members);
}

QStringList TableNames(TDBConnection& connection)
{
    TDBMetaData meta(&connection);
    meta.SetMetaDataKind(QStringLiteral("Tables"));
    meta.Open();
    QStringList names;
    for (; !meta.Eof(); meta.Next())
        names << meta.FieldByName(QStringLiteral("TABLE_NAME")).AsString();
    return names;
}

TEST_F(TStoreFolderTest, RegistersTheDbfFilesOfTheFolder)
{
    MakeTable(Folder(), QStringLiteral("A.dbf"));
    MakeTable(Folder(), QStringLiteral("b.dbf"));
    QFile(Path(QStringLiteral("c.txt"))).open(QIODevice::WriteOnly);
    QDir(Folder()).mkdir(QStringLiteral("d.dbf"));
    MakeTable(Folder(), QStringLiteral("order items.dbf"));
    MakeTable(Folder(), QStringLiteral("select.dbf"));
    auto db = Connect(QStringLiteral("dfAuto"));
    // Names that are no plain identifiers come quoted, so they can be put into statements.
    EXPECT_EQ(TableNames(*db), (QStringList {"A", "b", "[order items]", "[select]"}));
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from [order items]")), QStringList {"0"});
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from a")), QStringList {"0"});
    EXPECT_EQ(db->ServerVersion(), QStringLiteral("Direct access"));
    EXPECT_EQ(db->ClientVersion(), QStringLiteral("Direct access"));
}

TEST_F(TStoreFolderTest, ConnectingFailures)
{
    const QString missing = Path(QStringLiteral("missing"));
    try {
        Connect(QStringLiteral("dfAuto"), missing);
        FAIL() << "connected to a missing folder";
    } catch (const TException& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("\"%1\" is not a valid path").arg(missing));
    }
    EXPECT_THROW(Connect(QStringLiteral("dfNothing")), TException);
    TDBConnection odbc(QStringLiteral("DBF"));
    odbc.SetDatabase(Folder());
    EXPECT_THROW(odbc.Connect(), TException);
}

// One unreadable file does not make the folder unusable; the table raises its reason when used.
TEST_F(TStoreFolderTest, UnreadableFileFailsOnlyWhenUsed)
{
    MakeTable(Folder(), QStringLiteral("good.dbf"));
    QFile bad(Path(QStringLiteral("bad.dbf")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("0123456789");
    bad.close();
    auto db = Connect(QStringLiteral("dfAuto"));
    EXPECT_EQ(TableNames(*db), (QStringList {"bad", "good"}));
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from good")), QStringList {"0"});
    EXPECT_EQ(Failure(*db, QStringLiteral("select * from bad")),
        QStringLiteral("The table file %1 is shorter than its header: it ends at byte 10 inside its header of 14648 "
                       "bytes. Restore the file from a backup, or remove it (with its memo "
                       "and index files) so the run creates it again.")
            .arg(Path(QStringLiteral("bad.dbf"))));
    EXPECT_EQ(Failure(*db, QStringLiteral("drop table bad")), QString());
    EXPECT_FALSE(QFile::exists(Path(QStringLiteral("bad.dbf"))));
}

TEST_F(TStoreFolderTest, CreateTable)
{
    const QString definition = QStringLiteral("create table T1 (\r\n[id] integer not null ,\r\n[name] varchar(50),\r\n"
                                              "[note] memo,\r\nCONSTRAINT pk_t1 PRIMARY KEY([id])\r\n)");
    auto automatic = Connect(QStringLiteral("dfAuto"));
    EXPECT_EQ(Failure(*automatic, definition), QStringLiteral("Unknown DBFFormat dfAuto"));
    EXPECT_TRUE(QDir(Folder()).entryList(QDir::Files).isEmpty());

    auto db = Connect(QStringLiteral("dfVisualFoxPro"));
    db->ExecSQL(definition);
    const QByteArray bytes = FileBytes(Path(QStringLiteral("T1.dbf")));
    ASSERT_GT(bytes.size(), 32);
    EXPECT_EQ(quint8(bytes[0]), 0x30);
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("T1.fpt"))));
    EXPECT_EQ(RecognizeDBFFormat(Path(QStringLiteral("T1.dbf"))), dfVisualFoxPro);
    EXPECT_EQ(TableNames(*db), QStringList {"T1"});
    db->ExecSQL(QStringLiteral("insert into T1 values (7, 'seven', 'a memo')"));

    const QByteArray filled = FileBytes(Path(QStringLiteral("T1.dbf")));
    EXPECT_EQ(
        Failure(*db, QStringLiteral("CREATE TABLE t1 (x char(3))")), QStringLiteral("Table \"t1\" already exists"));
    EXPECT_EQ(FileBytes(Path(QStringLiteral("T1.dbf"))), filled);
    EXPECT_EQ(Rows(*db, QStringLiteral("select * from t1")), (std::vector<QStringList> {{"7", "seven", "a memo"}}));

    // A file that appeared after connecting is not overwritten either.
    MakeTable(Folder(), QStringLiteral("late.dbf"));
    const QByteArray late = FileBytes(Path(QStringLiteral("late.dbf")));
    EXPECT_EQ(
        Failure(*db, QStringLiteral("create table LATE (x char(3))")), QStringLiteral("Table \"LATE\" already exists"));
    EXPECT_EQ(FileBytes(Path(QStringLiteral("late.dbf"))), late);

    // A long field name keeps 10 bytes and its zero, as other programs read it.
    auto three = Connect(QStringLiteral("dfdBaseIII"));
    three->ExecSQL(QStringLiteral("create table longname (customer_name char(3))"));
    EXPECT_EQ(FileBytes(Path(QStringLiteral("longname.dbf"))).mid(32, 11), QByteArray("customer_n\0", 11));
}

// N and F fields need room for the decimal point besides their decimals. A refused table leaves
// no file behind and is not registered.
TEST_F(TStoreFolderTest, CreateTableRefusesDecimalsBeyondTheWidth)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"create table u (a numeric(5,200))", "Field \"a\" of type \"N\" cannot have 200 decimals with a width of 5."},
        {"create table u (b char(2), [amount] numeric(5,5), m memo)",
            "Field \"amount\" of type \"N\" cannot have 5 decimals with a width of 5."},
        {"create table u (a numeric(1,1))", "Field \"a\" of type \"N\" cannot have 1 decimals with a width of 1."},
        {"create table u (a float(4,4))", "Field \"a\" of type \"F\" cannot have 4 decimals with a width of 4."},
    };
    for (const char* format : {"dfVisualFoxPro", "dfdBaseIV"}) {
        auto db = Connect(QLatin1String(format));
        for (const auto& [sql, message] : cases) {
            // The second line names the file.
            EXPECT_EQ(Failure(*db, sql).section(QLatin1String("\r\n"), 0, 0), message)
                << format << ": " << sql.toStdString();
            EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList()) << format << ": " << sql.toStdString();
            EXPECT_TRUE(Failure(*db, QStringLiteral("select * from u")).contains(QLatin1String("no such table")));
        }
        db->ExecSQL(QStringLiteral("create table u (a numeric(3,1), b numeric(2,0), c float(5,3))"));
        db->ExecSQL(QStringLiteral("insert into u values (9.5, 99, 1.125)"));
        EXPECT_EQ(Rows(*db, QStringLiteral("select * from u")), (std::vector<QStringList> {{"9.5", "99", "1.125"}}));
        db->ExecSQL(QStringLiteral("drop table u"));
    }
}

// A disk that fills while the table file is written (here: a file size limit) leaves neither the
// table file nor the memo file made before it, and the table is not registered.
TEST_F(TStoreFolderTest, CreateTableThatFailsPartWayRemovesTheFilesItMade)
{
    QStringList columns;
    for (int i = 0; i < 200; ++i)
        columns << QStringLiteral("c%1 char(1)").arg(i);
    const QString create = QStringLiteral("create table wide (%1, m memo)").arg(columns.join(QLatin1String(", ")));
    auto db = Connect();
    db->ExecSQL(QStringLiteral("create table kept (a char(3), m memo)"));
    const QStringList before = QDir(Folder()).entryList(QDir::Files);
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096; // room for the memo file's header, not for the table file's 6.7 kB
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const QString failure = Failure(*db, create);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), before);
    EXPECT_TRUE(Failure(*db, QStringLiteral("select * from wide")).contains(QLatin1String("no such table")));
    EXPECT_EQ(Failure(*db, create), QString());
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from wide")), QStringList {"0"});
}

TEST_F(TStoreFolderTest, DropTable)
{
    auto db = Connect();
    EXPECT_EQ(Failure(*db, QStringLiteral("drop table nothing")), QStringLiteral("Table \"nothing\" not found"));
    db->ExecSQL(QStringLiteral("create table gone (a char(3), m memo)"));
    db->ExecSQL(QStringLiteral("insert into gone values ('x', 'y')"));
    ASSERT_TRUE(QFile::exists(Path(QStringLiteral("gone.fpt"))));
    db->ExecSQL(QStringLiteral("drop table [gone]"));
    EXPECT_TRUE(QDir(Folder()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(TableNames(*db).isEmpty());
    EXPECT_TRUE(Failure(*db, QStringLiteral("select * from gone")).startsWith(QLatin1String("no such table")));
    // The name is free again, with other fields.
    db->ExecSQL(QStringLiteral("create table gone (b numeric(5,1), m memo)"));
    db->ExecSQL(QStringLiteral("insert into gone values (2.5, 'x')"));
    EXPECT_EQ(Column(*db, QStringLiteral("select b from gone")), QStringList {"2.5"});
    db.reset();
    // On "dfAuto" the table's own format finds its memo file (there is no connection format to use).
    auto automatic = Connect(QStringLiteral("dfAuto"));
    automatic->ExecSQL(QStringLiteral("drop table gone"));
    EXPECT_TRUE(QDir(Folder()).entryList(QDir::Files).isEmpty());
}

// The descriptor of the first field: letter, length, decimals.
QString FirstField(const QString& path, bool dBaseVII = false)
{
    const QByteArray bytes = FileBytes(path);
    const int at = dBaseVII ? 68 : 32;
    const int letter = dBaseVII ? 32 : 11;
    const int length = dBaseVII ? 33 : 16;
    if (bytes.size() < at + (dBaseVII ? 48 : 32))
        return QString();
    return QStringLiteral("%1 %2 %3")
        .arg(QChar::fromLatin1(bytes[at + letter]))
        .arg(quint8(bytes[at + length]))
        .arg(quint8(bytes[at + length + 1]));
}

TEST_F(TStoreFolderTest, FieldTypesByFormat)
{
    const std::vector<std::pair<QString, bool>> formats
        = {{"dfdBaseIII", false}, {"dfdBaseIV", false}, {"dfdBaseV", false}, {"dfdBaseVII", true}, {"dfFoxPro2", false},
            {"dfVisualFoxPro", false}, {"dfHiPerSix", false}, {"dfCodebase", false}, {"dfClipper", false}};
    for (const auto& [format, dBaseVII] : formats) {
        SCOPED_TRACE(format.toStdString());
        QTemporaryDir dir;
        auto db = Connect(format, dir.path());
        db->ExecSQL(QStringLiteral("create table n (amount numeric(12,2))"));
        EXPECT_EQ(FirstField(dir.path() + QStringLiteral("/n.dbf"), dBaseVII), QStringLiteral("N 12 2"));
        const QString failure = Failure(*db, QStringLiteral("create table v (txt varchar(254))"));
        if (format == QLatin1String("dfVisualFoxPro")) {
            EXPECT_EQ(failure, QString());
            EXPECT_EQ(FirstField(dir.path() + QStringLiteral("/v.dbf")), QStringLiteral("V 254 0"));
        } else {
            EXPECT_EQ(failure,
                QStringLiteral("Type \"V\" of the field \"txt\" is not allowed for a table of type %1.\r\n\r\n%2")
                    .arg(format, dir.path() + QStringLiteral("/v.dbf")));
            EXPECT_FALSE(QFile::exists(dir.path() + QStringLiteral("/v.dbf")));
        }
    }
}

TEST_F(TStoreFolderTest, StatementErrors)
{
    auto db = Connect();
    db->ExecSQL(QStringLiteral("create table t (a char(3))"));
    // Made, on the disk: the folder holds the table's own files, without the marker of a new table.
    TDBFDatabase::CommitSyncGroup();
    const std::vector<std::pair<QString, QString>> cases = {
        {"create view v as select 1", "Unexpected token view"},
        {"drop t", "Unexpected token t"},
        {"drop table", "TableName expected"},
        {"drop table t extra", "Unexpected token extra"},
        {"create table u (a char(3) not 5)", "\"NULL\" expected after \"NOT\" instead of \"5\""},
        {"create table u (, a char(3))", "FieldName expected"},
        {"create table u a char(3)", "Unexpected token a"},
        {"create index on t a", "IndexName expected"},
        {"create table u (a char(3)", "Unexpected end of statement"},
        {"create table [../u] (a char(3))", "Invalid table name \"../u\""},
        {"create table u ()", "Table u has no fields"},
        {"create table u (customer_n1 char(3), customer_n2 char(4))",
            "The field names \"customer_n1\" and \"customer_n2\" of table u are the same in their first 10 "
            "bytes"},
        {"alter table t add b char(4) not 1", "\"NULL\" expected after \"NOT\" instead of \"1\""},
        {"alter table t add", "FieldName expected"},
        {"create table u (a char(3), primary key (b))", "Field b of a constraint is not a column of the table"},
        {"select * from t; select * from t", "Only one statement can run at a time: select * from t; select * from t"},
    };
    for (const auto& [sql, message] : cases)
        EXPECT_EQ(Failure(*db, sql), message) << sql.toStdString();
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList {"t.dbf"});
}

// CREATE INDEX adds a tag of the production index over one field, REINDEX rebuilds the tags;
// what cannot be a tag fails naming the table (or, over several fields, is not made) and changes
// nothing; DROP INDEX takes the last tag and the file. Changing the fields is not written yet.
TEST_F(TStoreFolderTest, IndexStatements)
{
    auto db = Connect();
    db->ExecSQL(QStringLiteral("create table t (a char(3) not null, b char(3), l logical)"));
    // Made, on the disk: the folder holds the table's own files, without the marker of a new table.
    TDBFDatabase::CommitSyncGroup();
    db->ExecSQL(QStringLiteral("insert into t values ('x', 'y', 1)"));
    const QByteArray before = FileBytes(Path(QStringLiteral("t.dbf")));
    const std::vector<std::pair<QString, QString>> cases = {
        {"create unique index ix_b on t ([a],[b])",
            "Cannot create index ix_b on table " + Path(QStringLiteral("t.dbf"))
                + ": the field b (type C, nullable) is nullable: a key over several fields needs its value"},
        {"CREATE INDEX ix ON t l",
            "Cannot create index ix on table " + Path(QStringLiteral("t.dbf"))
                + ": the field l (type L, nullable) has no key in the production index"},
        {"CREATE INDEX ix ON t c", "Cannot create index ix on table t: it has no field c"},
        {"DROP INDEX ix ON t",
            "Cannot drop index ix on table " + Path(QStringLiteral("t.dbf")) + ": the table has no index tags"},
        {"DROP INDEX ix ON nothing", "Table nothing not found"},
        {"REINDEX t", ""},
        {"ALTER TABLE t ADD COLUMN c numeric(5,2) NOT NULL DEFAULT 1",
            "Cannot alter table t: changing the fields of a table is not supported yet"},
        {"CREATE INDEX ix ON nothing a", "Table nothing not found"},
        {"REINDEX nothing", "Table nothing not found"},
        {"ZAP nothing", "Table \"nothing\" not found"},
    };
    for (const auto& [sql, message] : cases)
        EXPECT_EQ(Failure(*db, sql), message) << sql.toStdString();
    EXPECT_EQ(FileBytes(Path(QStringLiteral("t.dbf"))), before);
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList {"t.dbf"});

    EXPECT_EQ(Failure(*db, QStringLiteral("CREATE INDEX ix ON t a")), QString());
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), (QStringList {"t.cdx", "t.dbf"}));
    EXPECT_EQ(FileBytes(Path(QStringLiteral("t.dbf"))).at(28) & 0x01, 0x01);
    EXPECT_EQ(Failure(*db, QStringLiteral("CREATE INDEX ix ON t a")),
        "Cannot create index ix on table " + Path(QStringLiteral("t.dbf")) + ": it has a tag IX already");
    db->ExecSQL(QStringLiteral("insert into t values ('w', 'z', 0)"));
    EXPECT_EQ(Failure(*db, QStringLiteral("REINDEX t")), QString());
    EXPECT_EQ(FileBytes(Path(QStringLiteral("t.dbf"))).at(28) & 0x01, 0x01);
    // The last tag dropped takes the file and the table flag with it.
    EXPECT_EQ(Failure(*db, QStringLiteral("DROP INDEX ix ON t")), QString());
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList {"t.dbf"});
    EXPECT_EQ(FileBytes(Path(QStringLiteral("t.dbf"))).at(28) & 0x01, 0);
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from t where a = 'w'")), QStringList {"1"});
    EXPECT_EQ(Failure(*db, QStringLiteral("drop table t")), QString());
    EXPECT_TRUE(QDir(Folder()).entryList(QDir::Files).isEmpty());
}

} // namespace

namespace {

const QString kKeyedTable = QStringLiteral("create table T1 ([id] integer not null, [name] varchar(20), [note] memo, "
                                           "CONSTRAINT pk_t1 PRIMARY KEY([id]))");

void InsertRows(TDBConnection& db, int count)
{
    for (int id = 1; id <= count; ++id)
        db.ExecSQL(QStringLiteral("insert into T1 values (%1, 'row %1', '%2')")
                       .arg(id)
                       .arg(QStringLiteral("memo %1 ").arg(id).repeated(id)));
}

} // namespace

// A table made in a run waits for the disk with the run's sync group: its creation and its rows
// wait for nothing until the group's commit, the marker of the unfinished table is there until
// then, and the commit leaves the table's own files only.
TEST_F(TStoreFolderTest, NewTableWaitsForTheDiskWithTheGroup)
{
    auto db = Connect();
    const std::int64_t syncs = TDBFFile::Syncs();
    const std::int64_t folderSyncs = TDBFFile::FolderSyncs();
    db->ExecSQL(kKeyedTable);
    InsertRows(*db, 5);
    EXPECT_EQ(TDBFFile::Syncs(), syncs);
    EXPECT_EQ(TDBFFile::FolderSyncs(), folderSyncs);
    EXPECT_TRUE(QFile::exists(Path(QStringLiteral("T1.dbf.fqnew"))));
    // Another connection of the same process sees the table the group holds.
    EXPECT_EQ(TableNames(*Connect()), QStringList {"T1"});
    TDBFDatabase::CommitSyncGroup();
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList({"T1.cdx", "T1.dbf", "T1.fpt"}));
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from t1")), QStringList {"5"});
}

// A crash (the process ends at the nth write or rename, or after the rows before the group's
// commit) leaves no table at all once the folder is opened again: no file of it, not registered;
// the table can be made again. Without a crash the table is there, whole.
TEST_F(TStoreFolderTest, NewTableCrashedBeforeTheGroupsCommitIsAbsent)
{
    CrashAtEveryWrite(
        "", [](TDBConnection&) {},
        [](TDBConnection& db) {
            db.ExecSQL(kKeyedTable);
            InsertRows(db, 5);
        },
        [&](TDBConnection& db, bool crashed, const std::string& label) {
            if (crashed) {
                EXPECT_EQ(TableNames(db), QStringList()) << label;
                EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList()) << label;
                db.ExecSQL(kKeyedTable);
                InsertRows(db, 2);
                EXPECT_EQ(Column(db, QStringLiteral("select count(*) from t1")), QStringList {"2"}) << label;
                return;
            }
            EXPECT_EQ(TableNames(db), QStringList {"T1"}) << label;
            EXPECT_EQ(Column(db, QStringLiteral("select count(*) from t1")), QStringList {"5"}) << label;
            EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList({"T1.cdx", "T1.dbf", "T1.fpt"})) << label;
        });
}

// A new table another process holds (its marker locked) is not removed by a connection to the
// folder: it is registered as the file it is, and once that process has committed, its marker
// is gone.
TEST_F(TStoreFolderTest, NewTableOfAnotherLiveProcessIsLeftAlone)
{
    int made[2];
    int done[2];
    ASSERT_EQ(::pipe(made), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        int code = 0;
        try {
            auto db = Connect();
            db->ExecSQL(kKeyedTable);
            InsertRows(*db, 3);
            char byte = 1;
            if (::write(made[1], &byte, 1) != 1 || ::read(done[0], &byte, 1) != 1)
                code = 2;
        } catch (...) {
            code = 1;
        }
        ::_exit(code);
    }
    char byte = 0;
    ASSERT_EQ(::read(made[0], &byte, 1), 1);
    EXPECT_EQ(TableNames(*Connect()), QStringList {"T1"});
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList({"T1.cdx", "T1.dbf", "T1.dbf.fqnew", "T1.fpt"}));
    ASSERT_EQ(::write(done[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {made[0], made[1], done[0], done[1]})
        ::close(fd);
    auto db = Connect();
    EXPECT_EQ(TableNames(*db), QStringList {"T1"});
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from t1")), QStringList {"3"});
    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList({"T1.cdx", "T1.dbf", "T1.fpt"}));
}

namespace {

// The table's files in the folder by name (the header's date left out of the table file), the
// sync group's names left out.
std::map<QString, QByteArray> TableFiles(const QString& folder)
{
    std::map<QString, QByteArray> files;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("T1.???")}, QDir::Files)) {
        QByteArray bytes = FileBytes(folder + u'/' + name);
        if (name.endsWith(QLatin1String(".dbf")) && bytes.size() > 3)
            bytes.replace(1, 3, QByteArray(3, '\0'));
        files[name] = bytes;
    }
    return files;
}

// A Replace of T1 as an item writes it: rows over two commits, with a key taken before when
// duplicate is set. Returns how the duplicate was met (its failure; empty: written).
QString ReplaceRows(TDBConnection& db, bool keep, bool duplicate, const std::function<void()>& whileWriting = {})
{
    TDBTableFiles& files = *db.Session().TableFiles();
    files.BeginReplace(QStringLiteral("T1"));
    db.StartTransaction();
    InsertRows(db, 3);
    db.Commit();
    db.StartTransaction();
    QString refused;
    try {
        if (duplicate)
            db.ExecSQL(QStringLiteral("insert into T1 values (2, 'again', 'x')"));
    } catch (const TException& error) {
        refused = error.Message();
    }
    db.ExecSQL(QStringLiteral("insert into T1 values (4, 'row 4', null)"));
    if (whileWriting)
        whileWriting();
    db.Commit();
    files.EndReplace(QStringLiteral("T1"), keep);
    return refused;
}

} // namespace

// A table made in this run takes its Replace's rows itself: no copy beside it while they are
// written, and at the end its files are those a Replace through a copy leaves (the header's date
// aside), a key twice refused the same way; given up after a commit, the table is again the one that
// was made, byte for byte. The group's commit then leaves the table's own files.
TEST_F(TStoreFolderTest, ANewTableTakesItsReplaceItself)
{
    const QString create = QStringLiteral("create table T1 (id numeric(8,0) not null, name char(20), note memo, "
                                          "CONSTRAINT pk_t1 PRIMARY KEY(id))");
    for (const char* format : {"dfVisualFoxPro", "dfFoxPro2", "dfdBaseIV"}) {
        for (const bool keep : {true, false}) {
            SCOPED_TRACE(std::string(format) + (keep ? " kept" : " given up"));
            QTemporaryDir copied;
            QTemporaryDir inPlace;
            // A table of an earlier run: its Replace writes a copy.
            auto old = Connect(QString::fromLatin1(format), copied.path());
            old->ExecSQL(create);
            TDBFDatabase::CommitSyncGroup();
            const QString copiedDuplicate = ReplaceRows(*old, keep, true);
            const QString copiedCount = Column(*old, QStringLiteral("select count(*) from t1")).join(u' ');

            auto db = Connect(QString::fromLatin1(format), inPlace.path());
            db->ExecSQL(create);
            const QByteArray made = FileBytes(inPlace.path() + QStringLiteral("/T1.dbf"));
            const auto madeFiles = TableFiles(inPlace.path());
            QStringList whileWriting;
            const QString duplicate
                = ReplaceRows(*db, keep, true, [&] { whileWriting = QDir(inPlace.path()).entryList(QDir::Files); });
            EXPECT_EQ(whileWriting.filter(QStringLiteral("__fqnew")), QStringList());
            // Refused by the table's primary key both ways, named by the table's own file.
            EXPECT_TRUE(copiedDuplicate.contains(QStringLiteral("The key 2 of the row is in the table %1/T1.dbf already")
                                                     .arg(copied.path())))
                << copiedDuplicate.toStdString();
            EXPECT_EQ(QString(duplicate).replace(inPlace.path(), QStringLiteral("<folder>")),
                QString(copiedDuplicate).replace(copied.path(), QStringLiteral("<folder>")));
            EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from t1")).join(u' '), copiedCount);
            if (keep) {
                EXPECT_EQ(TableFiles(inPlace.path()), TableFiles(copied.path()));
            } else {
                EXPECT_EQ(FileBytes(inPlace.path() + QStringLiteral("/T1.dbf")), made);
                EXPECT_EQ(TableFiles(inPlace.path()), madeFiles);
                EXPECT_EQ(copiedCount, QStringLiteral("0"));
            }
            TDBFDatabase::CommitSyncGroup();
            EXPECT_EQ(QDir(inPlace.path()).entryList(QDir::Files).filter(QStringLiteral(".fq")), QStringList());
            EXPECT_EQ(QDir(inPlace.path()).entryList(QDir::Files).size(), 3);
        }
    }
}

// A crash at any write of a new table's Replace written into it, or after its end before the
// group's commit, leaves no table once the folder is opened again, also when the group committed
// other tables meanwhile; kept or given up, without a crash the table is whole.
TEST_F(TStoreFolderTest, ANewTableReplacedItselfCrashedBeforeTheGroupsCommitIsAbsent)
{
    for (const bool keep : {true, false}) {
        CrashAtEveryWrite(
            keep ? "kept, " : "given up, ", [](TDBConnection& db) { db.ExecSQL(kKeyedTable); },
            [keep](TDBConnection& db) { ReplaceRows(db, keep, false, [] { TDBFDatabase::CommitSyncGroup(); }); },
            [&](TDBConnection& db, bool crashed, const std::string& label) {
                if (crashed) {
                    EXPECT_EQ(TableNames(db), QStringList()) << label;
                    EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList()) << label;
                    return;
                }
                EXPECT_EQ(Column(db, QStringLiteral("select count(*) from t1")), QStringList {keep ? "4" : "0"}) << label;
                EXPECT_EQ(QDir(Folder()).entryList(QDir::Files), QStringList({"T1.cdx", "T1.dbf", "T1.fpt"})) << label;
            });
    }
}
