// Faults during command-line runs against the MariaDB server of scripts/test, through the real
// executable: a full file system under the DBF folder (a small tmpfs mounted there), a connection
// the server drops in the middle of the read, and a server that stops answering. Whatever
// happens, the counts of the log add up to the rows read, and every row read is either in the
// table (read back with dbfread) or in the bad-record file (read back with Python's csv module).
#include "RunFerroquill.h"
#include "common/Harbour.h"
#include "common/PythonCsv.h"
#include "convert/EngineTestUtil.h"
#include "dbf/DBFFile.h"

#include "options/DestOptions.h"
#include "options/DestSetOptions.h"
#include "options/SessionManager.h"
#include "options/SourceOptions.h"
#include "options/SourceSetOptions.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <sys/mount.h>

namespace {

// The program's own words for the failed write; the system's reason after them follows the
// desktop's language, so it is not compared.
const char* const kWriteFailed = "Cannot write file \"";

// The counts of an item as the log states them.
struct TCounts {
    int Read = -1;
    int Converted = -1;
    int Failed = -1;
    int NotConverted = 0;
};

TCounts CountsIn(const QString& log)
{
    static const QRegularExpression line(QStringLiteral(
        R"(Rows read: (\d+), converted: (\d+), failed \(in the bad-record file\): (\d+)(?:, not converted: (\d+))?)"));
    TCounts counts;
    const QRegularExpressionMatch match = line.match(log);
    if (!match.hasMatch())
        return counts;
    counts.Read = match.captured(1).toInt();
    counts.Converted = match.captured(2).toInt();
    counts.Failed = match.captured(3).toInt();
    counts.NotConverted = match.captured(4).toInt();
    return counts;
}

QString BadFileIn(const QString& log)
{
    static const QRegularExpression line(QStringLiteral(R"(The rows that failed are in the bad-record file (.*)\.\r?\n)"));
    return line.match(log).captured(1);
}

// id -> name of every record dbfread gives (it skips deleted ones); empty with the error on failure.
QMap<int, QString> ReadWithDbfread(const QString& file, QString* error)
{
    const TRunResult run = RunProgram(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral("-c"),
            QStringLiteral("import dbfread, sys\n"
                           "for r in dbfread.DBF(sys.argv[1], char_decode_errors='replace', lowernames=True):\n"
                           "    print(int(r['id']), r['name'])\n"),
            file});
    QMap<int, QString> rows;
    if (run.Code != 0) {
        *error = run.Err;
        return rows;
    }
    for (const QString& line : run.Out.split(u'\n', Qt::SkipEmptyParts))
        rows.insert(line.section(u' ', 0, 0).toInt(), line.section(u' ', 1));
    return rows;
}

QString NameOf(int id, const QString& run)
{
    return QStringLiteral("%1 row %2").arg(run).arg(id);
}

class CmdLineFaultTest : public EngineMysqlTest {
protected:
    static constexpr int kOldRows = 1000;
    static constexpr int kNewRows = 20000;

    QString SlowViewIntoNewTable();

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(DataFolder()));
        EngineMysqlTest::SetUp();
        if (IsSkipped())
            return;
        People = SourceTable("people", "id int primary key, name varchar(200)");
        FillRows(People, kNewRows, "concat('new row ', seq)");
        Sessions = Dir.filePath("sessions");
        ASSERT_TRUE(QDir().mkpath(Sessions));
        Log = Dir.filePath("run.log");
    }

    void TearDown() override
    {
        EngineMysqlTest::TearDown();
        Dest.reset();
        if (Mounted)
            ::umount2(DataFolder().toUtf8().constData(), MNT_DETACH);
    }

    // A small tmpfs under the DBF folder; false (the test skips) where mounting is not allowed.
    bool MountSmallDisk()
    {
        Dest->GetConnection()->Disconnect();
        Mounted = ::mount("tmpfs", DataFolder().toUtf8().constData(), "tmpfs", 0, "size=1m") == 0;
        Dest->GetConnection()->Connect();
        return Mounted;
    }

    // The target t with ids 1..kOldRows, committed.
    void FillOldTable()
    {
        DestSql("create table t (id numeric(8,0), name char(200))");
        TDBConnection& dbf = *Dest->GetConnection();
        dbf.StartTransaction();
        for (int id = 1; id <= kOldRows; ++id)
            DestSql(QStringLiteral("insert into t values (%1, '%2')").arg(id).arg(NameOf(id, "old")));
        dbf.Commit();
        Dest->GetConnection()->Disconnect();
    }

    QString SaveSession(const QString& table, const QString& loadType, const QString& file)
    {
        return TSessionManager().Save(*MakeSession(table, loadType), file, false);
    }

    std::unique_ptr<TConvertSession> MakeSession(const QString& table, const QString& loadType)
    {
        auto session = NewSession(QStringLiteral("TableToTable"));
        auto& source = dynamic_cast<TTableSourceOptions&>(session->SourceSetOptions->Source());
        source.SetSchema(Schema);
        source.SetItemName(table);
        auto& dest = dynamic_cast<TTableDestOptions&>(session->DestSetOptions->Dest());
        dest.Table->DestTable = QStringLiteral("t");
        dest.Table->LoadType = loadType;
        if (loadType == QLatin1String("Upsert"))
            dest.Table->UpdateKey = QStringLiteral("id");
        return session;
    }

    QStringList LogonKeys() const
    {
        const TMysqlTestServer server = MysqlTestServer();
        return {"mysql_server=" + server.Host, "mysql_port=" + QString::number(server.Port),
            "mysql_username=" + server.User, "mysql_password=" + server.Password, "mysql_database=" + server.Database,
            "dbf_database=" + DataFolder(), "dbf_format=dfVisualFoxPro", "logfile=" + Log};
    }

    // The ids of the bad-record file's rows (column 1), each checked to carry a reason.
    QList<int> BadIds(const QString& log)
    {
        QList<int> ids;
        const QString file = BadFileIn(log);
        if (file.isEmpty())
            return ids;
        for (const QStringList& row : ReadWithPythonCsv(file)) {
            EXPECT_EQ(row.size(), 3) << row.join(u'|').toStdString();
            EXPECT_FALSE(row.value(2).isEmpty()) << "no reason for row " << row.value(0).toStdString();
            ids << row.value(0).toInt();
        }
        return ids;
    }

    // Every row read is in the table (with the run's value) or in the bad-record file, never in
    // both and never twice, and the log's counts say so. Returns the table's rows.
    QMap<int, QString> CheckEveryRowAccountedFor(const QString& log, const QSet<int>& keptOld)
    {
        const TCounts counts = CountsIn(log);
        EXPECT_GE(counts.Read, 0) << log.toStdString();
        EXPECT_EQ(counts.Converted + counts.Failed + counts.NotConverted, counts.Read) << log.toStdString();
        QString error;
        const QMap<int, QString> table = ReadWithDbfread(DataFolder() + "/t.dbf", &error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        const QList<int> bad = BadIds(log);
        EXPECT_EQ(bad.size(), counts.Failed);
        QSet<int> seen;
        for (int id : bad)
            EXPECT_TRUE(Add(seen, id)) << "row " << id << " is in the bad-record file twice";
        int converted = 0;
        for (auto it = table.begin(); it != table.end(); ++it) {
            if (it.value() == NameOf(it.key(), "old")) {
                // An update undone with its batch leaves the old row, and the new one is in the bad-record file.
                EXPECT_TRUE(keptOld.contains(it.key()) || seen.contains(it.key())) << "old row " << it.key() << " should be gone";
                continue;
            }
            EXPECT_EQ(it.value(), NameOf(it.key(), "new"));
            EXPECT_TRUE(Add(seen, it.key())) << "row " << it.key() << " is in the table and the bad-record file";
            ++converted;
        }
        EXPECT_EQ(converted, counts.Converted) << log.toStdString();
        // The rows read are the first ones of the source, in its order.
        EXPECT_EQ(seen.size() + counts.NotConverted, counts.Read);
        for (int id : seen)
            EXPECT_LE(id, counts.Read) << "row " << id << " was never read";
        return table;
    }

    static bool Add(QSet<int>& set, int id)
    {
        const qsizetype before = set.size();
        set.insert(id);
        return set.size() > before;
    }

    static QSet<int> OldIds(int from, int to)
    {
        QSet<int> ids;
        for (int id = from; id <= to; ++id)
            ids.insert(id);
        return ids;
    }

    QString People;
    QString Sessions;
    QString Log;
    bool Mounted = false;
};

// The disk fills up while 20,000 rows are appended, upserted or replace the table: the item fails
// at once; the rows undone with their batch go to the bad-record file; a Replace leaves the old
// table whole.
TEST_F(CmdLineFaultTest, AFullDiskLosesNoRowAndMiscountsNone)
{
    for (const QString loadType : {"Append", "Upsert", "Replace"}) {
        SCOPED_TRACE(loadType.toStdString());
        if (!MountSmallDisk())
            GTEST_SKIP() << "a tmpfs cannot be mounted here (not root?): the full-disk runs are skipped";
        FillOldTable();
        // The source names are "new row <id>": the run's own values.
        SourceSql("update `" + People + "` set name = concat('new row ', id)");
        const QString session = SaveSession(People, loadType, Sessions + "/" + loadType + ".uld");
        QFile::remove(Log);
        const TRunResult run = RunFerroquill(QStringList {"session=" + session} + LogonKeys());
        const QString log = ReadText(Log);
        EXPECT_EQ(run.Code, 1) << log.toStdString();
        EXPECT_TRUE(log.contains(QLatin1String(kWriteFailed))) << log.toStdString();
        const QSet<int> keptOld = loadType == QLatin1String("Replace") ? OldIds(1, kOldRows)
            : loadType == QLatin1String("Upsert")                      ? QSet<int>()
                                                                       : OldIds(1, kOldRows);
        const QMap<int, QString> table = CheckEveryRowAccountedFor(log, keptOld);
        const TCounts counts = CountsIn(log);
        EXPECT_LT(counts.Read, kNewRows) << "the item ends at the first failed commit";
        if (loadType == QLatin1String("Replace")) {
            // The old table is whole and nothing of the new one is left.
            EXPECT_EQ(table.size(), kOldRows);
            EXPECT_EQ(counts.Converted, 0);
            EXPECT_TRUE(QDir(DataFolder()).entryList({"*fqnew*"}, QDir::Files).isEmpty());
        } else if (loadType == QLatin1String("Upsert")) {
            // Rows 1..1000 were updated in place (or are in the bad-record file with their batch).
            for (int id = 1; id <= kOldRows; ++id)
                EXPECT_TRUE(table.contains(id)) << id;
        }
        ::umount2(DataFolder().toUtf8().constData(), MNT_DETACH);
        Mounted = false;
    }
}

// Without a mount, the same through the file layer's write-fault seam in this process: a write of
// a later commit fails with a full disk, and the same rules hold for every load type.
TEST_F(CmdLineFaultTest, AWriteFailedThroughTheSeamLosesNoRow)
{
    for (const QString loadType : {"Append", "Upsert", "Replace"}) {
        SCOPED_TRACE(loadType.toStdString());
        FillOldTable();
        Dest->GetConnection()->Connect();
        auto session = MakeSession(People, loadType);
        QFile::remove(Dir.filePath("run.log"));
        TDBFFile::InjectFault(7, ENOSPC);
        Run(*session);
        TDBFFile::InjectFault(0, 0);
        const QString log = ReadText(Dir.filePath("run.log"));
        EXPECT_TRUE(log.contains(QLatin1String(kWriteFailed))) << log.toStdString();
        const QSet<int> keptOld = loadType == QLatin1String("Upsert") ? QSet<int>() : OldIds(1, kOldRows);
        const QMap<int, QString> table = CheckEveryRowAccountedFor(log, keptOld);
        if (loadType == QLatin1String("Replace")) {
            EXPECT_EQ(table.size(), kOldRows) << "the old table is whole";
        }
        DestSql("drop table t");
    }
}

// An empty target table t, and a view of the people that gives its rows slowly; returns the view.
QString CmdLineFaultTest::SlowViewIntoNewTable()
{
    DestSql("create table t (id numeric(8,0), name char(200))");
    Dest->GetConnection()->Disconnect();
    const QString view = Prefix + "slow";
    SourceSql("create or replace view `" + view + "` as select id, name from `" + People
        + "` where sleep(0.0005) = 0");
    Created << view;
    return view;
}

// The server drops the connection in the middle of the read: the item fails (exit 1), the rows
// committed before stay and are counted, the rows of the open batch are in the bad-record file.
TEST_F(CmdLineFaultTest, ALostConnectionMidReadCountsTheCommittedRows)
{
    // A view that gives its rows slowly, so the read is still going when the connection is killed.
    const QString view = SlowViewIntoNewTable();
    SourceSql("update `" + People + "` set name = concat('new row ', id)");
    const QString session = SaveSession(view, "Append", Sessions + "/lost.uld");
    QProcess process;
    process.start(FerroquillExe(), QStringList {"session=" + session} + LogonKeys());
    ASSERT_TRUE(process.waitForStarted());
    // Once several batches are in (past the row count), the server kills the program's connection.
    QString connectionId;
    QElapsedTimer waited;
    waited.start();
    while (connectionId.isEmpty() && waited.elapsed() < 30000) {
        QThread::msleep(100);
        const QList<QStringList> rows = ReadRows(*EngineMysqlTest::Source->GetConnection(),
            "select id from information_schema.processlist where info like 'select `id`%" + view + "%' and id <> connection_id()");
        if (!rows.isEmpty())
            connectionId = rows.first().first();
    }
    ASSERT_FALSE(connectionId.isEmpty()) << "the read never started";
    QThread::msleep(3000);
    SourceSql("kill connection " + connectionId);
    ASSERT_TRUE(process.waitForFinished(60000));
    const QString log = ReadText(Log);
    EXPECT_EQ(process.exitCode(), 1) << log.toStdString();
    const TCounts counts = CountsIn(log);
    EXPECT_GT(counts.Converted, 0) << log.toStdString();
    EXPECT_LT(counts.Read, kNewRows) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Total Convert Records: %1").arg(counts.Converted))) << log.toStdString();
    CheckEveryRowAccountedFor(log, {});
}

// A server that stops answering (SIGSTOP) ends the run after mysql_timeout seconds with a message
// naming the server and the wait; the server is resumed afterwards.
TEST_F(CmdLineFaultTest, AFrozenServerEndsTheRunAfterTheTimeout)
{
    const QString pidFile = ReadRows(*EngineMysqlTest::Source->GetConnection(), "select @@pid_file").value(0).value(0);
    const pid_t serverPid = ReadText(pidFile).trimmed().toInt();
    if (serverPid <= 0 || ::kill(serverPid, 0) != 0)
        GTEST_SKIP() << "the test server's process is not ours to stop";
    const QString view = SlowViewIntoNewTable();
    const QString session = SaveSession(view, "Append", Sessions + "/frozen.uld");
    QProcess process;
    process.start(FerroquillExe(), QStringList {"session=" + session, "mysql_timeout=3"} + LogonKeys());
    ASSERT_TRUE(process.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    bool reading = false;
    while (!reading && waited.elapsed() < 30000) {
        QThread::msleep(100);
        reading = !ReadRows(*EngineMysqlTest::Source->GetConnection(),
            "select id from information_schema.processlist where info like 'select%" + view + "%' and id <> connection_id()")
                       .isEmpty();
    }
    ASSERT_TRUE(reading) << "the read never started";
    ASSERT_EQ(::kill(serverPid, SIGSTOP), 0);
    struct TResume {
        pid_t Pid;
        ~TResume() { ::kill(Pid, SIGCONT); }
    } resume {serverPid};
    QElapsedTimer frozen;
    frozen.start();
    const bool ended = process.waitForFinished(30000);
    const qint64 seconds = frozen.elapsed() / 1000;
    ::kill(serverPid, SIGCONT);
    if (!ended) {
        process.kill();
        process.waitForFinished();
    }
    ASSERT_TRUE(ended) << "still waiting 30 s after the server froze";
    EXPECT_LE(seconds, 3 + 5) << "the timeout is 3 seconds";
    const QString log = ReadText(Log);
    EXPECT_EQ(process.exitCode(), 1) << log.toStdString();
    const TMysqlTestServer server = MysqlTestServer();
    EXPECT_TRUE(log.contains(QStringLiteral("failed: The MySQL server %1:%2 sent or took nothing for 3 seconds").arg(server.Host).arg(server.Port)))
        << log.toStdString();
    // The server answers again for the tests that follow.
    EXPECT_FALSE(ReadRows(*EngineMysqlTest::Source->GetConnection(), "select 1").isEmpty());
}

} // namespace

// A target whose primary key holds the ids: an Append of the same rows again writes none of them,
// each is in the bad-record file with the tag and the key named, and the table is as it was; a key
// twice in one run is written once, the second row going to the bad-record file.
TEST_F(CmdLineFaultTest, AnAppendOfKeysTheTableHoldsPutsEveryRowInTheBadRecordFile)
{
    const QString source = SourceTable("dups", "id int, name varchar(200)");
    FillRows(source, 300, "concat('new row ', seq)");
    SourceSql("insert into `" + source + "` values (5, 'new row 5 again')");
    DestSql("create table t (id numeric(8,0) not null primary key, name char(200))");
    Dest->GetConnection()->Disconnect();
    const QString file = SaveSession(source, "Append", Sessions + "/dups.uld");

    EXPECT_EQ(RunFerroquill(QStringList {"session=" + file} + LogonKeys()).Code, 6);
    QString log = ReadText(Log);
    TCounts counts = CountsIn(log);
    EXPECT_EQ(counts.Read, 301) << log.toStdString();
    EXPECT_EQ(counts.Converted, 300) << log.toStdString();
    EXPECT_EQ(BadIds(log), QList<int> {5}) << log.toStdString();
    QString error;
    EXPECT_EQ(ReadWithDbfread(DataFolder() + "/t.dbf", &error).size(), 300) << error.toStdString();
    const auto tableBytes = [&] {
        QFile table(DataFolder() + "/t.dbf");
        return table.open(QIODevice::ReadOnly) ? table.readAll() : QByteArray();
    };
    const QByteArray before = tableBytes();

    QFile::remove(Log);
    EXPECT_EQ(RunFerroquill(QStringList {"session=" + file} + LogonKeys()).Code, 6);
    log = ReadText(Log);
    counts = CountsIn(log);
    // Every row read fails (the item stops after the most failures allowed, 50 by default).
    EXPECT_GT(counts.Read, 50) << log.toStdString();
    EXPECT_EQ(counts.Converted, 0) << log.toStdString();
    QList<int> bad = BadIds(log);
    std::sort(bad.begin(), bad.end());
    ASSERT_EQ(bad.size(), counts.Read) << log.toStdString();
    for (int i = 0; i < bad.size(); ++i)
        EXPECT_EQ(bad[i], i + 1);
    const QList<QStringList> rows = ReadWithPythonCsv(BadFileIn(log));
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_TRUE(rows.front().value(2).contains("the tag ID holds each key once")) << rows.front().join(u'|').toStdString();
    EXPECT_TRUE(rows.front().value(2).contains("The key 1 of the row")) << rows.front().join(u'|').toStdString();
    // Records, header and index flag are the bytes they were.
    EXPECT_EQ(tableBytes(), before);
}

// A Replace's rows meet the target's primary key as an Append's do: of a key twice among them the
// second row is in the bad-record file, named by the table's own file, and the table holds the
// others once each, its old rows gone.
TEST_F(CmdLineFaultTest, AReplaceWritesAKeyTwiceAmongItsRowsOnce)
{
    const QString source = SourceTable("redups", "id int, name varchar(200)");
    FillRows(source, 300, "concat('new row ', seq)");
    SourceSql("insert into `" + source + "` values (5, 'new row 5 again')");
    DestSql("create table t (id numeric(8,0) not null primary key, name char(200))");
    DestSql("insert into t values (1000, 'old row')");
    Dest->GetConnection()->Disconnect();
    const QString file = SaveSession(source, "Replace", Sessions + "/redups.uld");

    EXPECT_EQ(RunFerroquill(QStringList {"session=" + file} + LogonKeys()).Code, 6);
    const QString log = ReadText(Log);
    const TCounts counts = CountsIn(log);
    EXPECT_EQ(counts.Read, 301) << log.toStdString();
    EXPECT_EQ(counts.Converted, 300) << log.toStdString();
    EXPECT_EQ(BadIds(log), QList<int> {5}) << log.toStdString();
    const QList<QStringList> bad = ReadWithPythonCsv(BadFileIn(log));
    ASSERT_EQ(bad.size(), 1);
    EXPECT_TRUE(bad.front().value(2).contains("The key 5 of the row is in the table " + DataFolder() + "/t.dbf already "
                                              "(record 5): the tag ID holds each key once"))
        << bad.front().join(u'|').toStdString();
    QString error;
    const QMap<int, QString> rows = ReadWithDbfread(DataFolder() + "/t.dbf", &error);
    EXPECT_EQ(rows.size(), 300) << error.toStdString();
    EXPECT_EQ(rows.value(5), QStringLiteral("new row 5"));
    EXPECT_FALSE(rows.contains(1000));
}

// The tags a run keeps, checked by Harbour after an Append, an Upsert that changes the indexed
// names, a Replace, and an Append after Harbour itself changed the table: every tag walked in order
// with every record once, every key seeked.
TEST_F(CmdLineFaultTest, RunsOfEveryLoadTypeLeaveTagsHarbourWalksAndSeeks)
{
    if (HarbourDir().isEmpty())
        GTEST_SKIP() << "Harbour is not beside the checkout (../shared/tools/harbour)";
    QString problem;
    const QString harbour = HarbourCheckProgram(problem);
    ASSERT_FALSE(harbour.isEmpty()) << problem.toStdString();
    const QString source = SourceTable("keyed", "id int primary key, name varchar(200)");
    FillRows(source, 2000, "concat('new row ', seq)");
    // NOT NULL: Harbour does not read Visual FoxPro's null marker in the keys of nullable fields.
    DestSql("create table t (id numeric(8,0) not null primary key, name char(200) not null)");
    DestSql("create index nm on t (name desc)");
    Dest->GetConnection()->Disconnect();
    const QString table = DataFolder() + "/t.dbf";
    const auto expectSound = [&](int records, const std::string& when) {
        const QJsonObject answer = RunHarbourCheck(harbour, {"CDX", "check", table});
        EXPECT_EQ(answer.value("faults").toInt(-1), 0) << when << ": " << QJsonDocument(answer).toJson().toStdString();
        EXPECT_EQ(answer.value("records").toInt(), records) << when;
        EXPECT_EQ(answer.value("tags").toArray().size(), 2) << when;
        for (const QJsonValue& tag : answer.value("tags").toArray())
            EXPECT_EQ(tag.toObject().value("keys").toInt(), records) << when;
    };
    const auto run = [&](const QString& loadType) {
        const QString file = SaveSession(source, loadType, Sessions + "/" + loadType + ".uld");
        const TRunResult result = RunFerroquill(QStringList {"session=" + file} + LogonKeys());
        EXPECT_EQ(result.Code, 0) << loadType.toStdString() << ": " << ReadText(Log).toStdString();
    };
    run("Append");
    expectSound(2000, "appended");
    SourceSql("update `" + source + "` set name = concat('renamed ', id) where id % 3 = 0");
    SourceSql("insert into `" + source + "` values (5000, 'one more')");
    run("Upsert");
    expectSound(2001, "upserted");
    run("Replace");
    expectSound(2001, "replaced");
    const QJsonObject changed = RunHarbourCheck(harbour, {"CDX", "change", table, "20"});
    EXPECT_TRUE(changed.value("changed").toBool());
    SourceSql("insert into `" + source + "` select seq, concat('later ', seq) from seq_10001_to_10040");
    SourceSql("delete from `" + source + "` where id <= 5000");
    run("Append");
    expectSound(2001 + 20 + 40, "appended after Harbour changed the table");
}

namespace {

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

} // namespace

// Every kind of run through the command line keeps the tags of Visual FoxPro, FoxPro 2 and Codebase
// tables (CDX) and Clipper tables (NTX) sound for Harbour: the primary key and a unique key the
// run creates, a descending tag (not in Clipper's files) and Harbour's own tags on UPPER(NAME),
// CODE+DTOS(BORN), VAL() and with a FOR condition, with memos, through an Append, an Upsert that
// changes keys, a key-changing Update, DELETE + PACK, a Replace, and an Append after Harbour itself
// changed the table. Then a
// tag the program cannot evaluate: the next run fails before its first row naming it, and
// foreign_tags=drop removes it.
TEST_F(CmdLineFaultTest, TagsOfEveryFormatStaySoundForHarbourThroughEveryRun)
{
    if (HarbourDir().isEmpty())
        GTEST_SKIP() << "Harbour is not beside the checkout (../shared/tools/harbour)";
    QString problem;
    const QString harbour = HarbourCheckProgram(problem);
    ASSERT_FALSE(harbour.isEmpty()) << problem.toStdString();
    const int rows = qEnvironmentVariableIntValue("FQ_HARBOUR_ROWS") > 0 ? qEnvironmentVariableIntValue("FQ_HARBOUR_ROWS")
                                                                         : 2000;
    const QString source = SourceTable("tagged",
        "id int primary key, code varchar(7) not null unique, name varchar(20) not null, born date not null, notes "
        "text not null");
    const QString values = "concat('C', lpad(seq * 7919 % 100003, 6, '0')), concat('Name ', seq * 31 % 97), "
                           "date_add('1950-01-01', interval seq * 7919 % 100003 day), repeat(concat('note ', seq, ' '), "
                           "seq % 40 + 1)";
    Dest->GetConnection()->Disconnect();
    for (const char* format : {"dfClipper", "dfVisualFoxPro", "dfFoxPro2", "dfCodebase"}) {
        SCOPED_TRACE(format);
        SourceSql("delete from `" + source + "`");
        FillRows(source, rows, values);
        const bool ntx = QByteArray(format) == "dfClipper";
        const QString driver = ntx ? QStringLiteral("NTX") : QStringLiteral("CDX");
        const QString folder = Dir.filePath(QStringLiteral("tables_") + QString::fromLatin1(format));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString table = folder + "/t.dbf";
        const TMysqlTestServer server = MysqlTestServer();
        const QStringList logon = {"mysql_server=" + server.Host, "mysql_port=" + QString::number(server.Port),
            "mysql_username=" + server.User, "mysql_password=" + server.Password, "mysql_database=" + server.Database,
            "dbf_database=" + folder, "dbf_format=" + QString::fromLatin1(format), "logfile=" + Log};
        const auto run = [&](const QString& loadType, const QStringList& more = {}) {
            auto session = MakeSession(source, loadType);
            dynamic_cast<TTableDestOptions&>(session->DestSetOptions->Dest()).Table->UpdateKey = QStringLiteral("id");
            const QString file = TSessionManager().Save(*session, Sessions + "/" + loadType + ".uld", false);
            QFile::remove(Log);
            return RunFerroquill(QStringList {"session=" + file} + logon + more).Code;
        };
        const auto destSql = [&](const QString& sql) {
            const QString script = Sessions + "/dest.sql";
            WriteFile(script, sql.toUtf8());
            QFile::remove(Log);
            EXPECT_EQ(RunFerroquill(QStringList {"dest_sql=" + script} + logon).Code, 0) << ReadText(Log).toStdString();
        };
        const auto indexFiles = [&] {
            QStringList files;
            for (const QString& file : QDir(folder).entryList({"*.ntx"}, QDir::Files, QDir::Name))
                files << folder + "/" + file;
            return files;
        };
        QStringList tags;
        const auto expectSound = [&](const std::string& when) {
            const QJsonObject answer
                = RunHarbourCheck(harbour, QStringList {driver, "check", table} + (ntx ? indexFiles() : QStringList()));
            EXPECT_EQ(answer.value("faults").toInt(-1), 0) << when << ": " << QJsonDocument(answer).toJson().toStdString();
            QStringList found;
            for (const QJsonValue& tag : answer.value("tags").toArray()) {
                // Harbour names an index file's tag after the file until this program writes it.
                const QString name = tag.toObject().value("name").toString().toUpper();
                found << (ntx && name.startsWith("T_") ? name.mid(2) : name);
                // FORLIVE keys the records its FOR condition takes.
                if (found.back() != "FORLIVE") {
                    EXPECT_EQ(tag.toObject().value("keys").toInt(), answer.value("records").toInt())
                        << when << ": " << found.back().toStdString();
                }
            }
            found.sort();
            EXPECT_EQ(found, tags) << when;
            return answer;
        };
        const auto records = [&] { return expectSound("counting").value("records").toInt(); };

        ASSERT_EQ(run("Append"), 0) << ReadText(Log).toStdString();
        if (ntx) {
            // Clipper programs open the index files they are told to: the log and the column map name them.
            const QString log = ReadText(Log);
            EXPECT_TRUE(log.contains("t_id.ntx") && log.contains("t_code.ntx")) << log.toStdString();
            const QString map = QString::fromUtf8(FileBytes(folder + "/t.map.csv"));
            EXPECT_TRUE(map.contains(",t_id.ntx,NTX,,,index file of the tag ID on ID")
                && map.contains(",t_code.ntx,NTX,,,index file of the tag CODE on CODE"))
                << map.toStdString();
        }
        tags = QStringList {"CODE", "ID"};
        if (!ntx) {
            destSql("create index born_d on t (born desc)");
            tags << "BORN_D";
        }
        const struct {
            const char* Tag;
            const char* Expression;
            const char* Option;
        } expressionTags[] = {{"UPNAME", "UPPER(NAME)", ""}, {"CODEBORN", "CODE+DTOS(BORN)", ""},
            {"CODENUM", "VAL(SUBSTR(CODE,2))", ""}, {"FORLIVE", "UPPER(NAME)", "FOR:.NOT. DELETED() .AND. ID > 50"}};
        for (const auto& [tag, expression, option] : expressionTags) {
            const QString name = QString::fromLatin1(tag);
            const QJsonObject added = RunHarbourCheck(harbour,
                {driver, "addtag", table, ntx ? folder + "/t_" + name.toLower() + ".ntx" : name, expression, option});
            EXPECT_TRUE(added.value("changed").toBool()) << QJsonDocument(added).toJson().toStdString();
            tags << name;
        }
        tags.sort();
        EXPECT_EQ(expectSound("created, Harbour's tags added").value("records").toInt(), rows);

        // Keys change: names, codes (to free values) and dates of some rows, and new rows.
        SourceSql("update `" + source + "` set name = concat('upserted ', id), code = concat('U', substr(code, 2)), "
                  "born = date_add(born, interval 3 day) where id % 5 = 0");
        SourceSql("insert into `" + source + "` select seq, concat('N', lpad(seq, 6, '0')), 'added', '2001-02-03', "
                  "'memo' from seq_800001_to_800040");
        EXPECT_EQ(run("Upsert"), 0) << ReadText(Log).toStdString();
        EXPECT_EQ(expectSound("upserted").value("records").toInt(), rows + 40);
        SourceSql("update `" + source + "` set name = concat('updated ', id), code = concat('V', substr(code, 2)) "
                  "where id % 7 = 0");
        EXPECT_EQ(run("Update"), 0) << ReadText(Log).toStdString();
        expectSound("updated");
        destSql("delete from t where id % 13 = 0;\npack t;");
        expectSound("deleted and packed");
        EXPECT_EQ(run("Replace"), 0) << ReadText(Log).toStdString();
        EXPECT_EQ(expectSound("replaced").value("records").toInt(), rows + 40);
        const QJsonObject changed
            = RunHarbourCheck(harbour, QStringList {driver, "change", table, "20"} + (ntx ? indexFiles() : QStringList()));
        EXPECT_TRUE(changed.value("changed").toBool());
        const int afterHarbour = records();
        // Only new keys: the rows the table holds would be refused by its primary key.
        SourceSql("delete from `" + source + "`");
        SourceSql("insert into `" + source + "` select seq, concat('L', lpad(seq, 6, '0')), concat('later ', seq), "
                  "'2002-03-04', 'later memo' from seq_900001_to_900030");
        EXPECT_EQ(run("Append"), 0) << ReadText(Log).toStdString();
        EXPECT_EQ(expectSound("appended after Harbour changed the table").value("records").toInt(), afterHarbour + 30);
        if (ntx)
            continue;
        // A tag on an expression the program cannot evaluate stops the next write before its first row.
        RunHarbourCheck(harbour, {driver, "addtag", table, "REC", "STR(RECNO(),8)"});
        const QByteArray tableBefore = FileBytes(table);
        const QByteArray indexBefore = FileBytes(folder + "/t.cdx");
        EXPECT_EQ(run("Upsert"), 1);
        const QString log = ReadText(Log);
        EXPECT_TRUE(log.contains("REC (STR(RECNO(),8))") && log.contains("foreign_tags=drop")) << log.toStdString();
        EXPECT_EQ(FileBytes(table), tableBefore);
        EXPECT_EQ(FileBytes(folder + "/t.cdx"), indexBefore);
        EXPECT_EQ(run("Upsert", {"foreign_tags=sometimes"}), 2);
        // keep: the rows go in, the index file stays as it was and the table no longer names it.
        EXPECT_EQ(run("Upsert", {"foreign_tags=keep"}), 0) << ReadText(Log).toStdString();
        EXPECT_TRUE(ReadText(Log).contains("may use the stale keys")) << ReadText(Log).toStdString();
        EXPECT_EQ(FileBytes(folder + "/t.cdx"), indexBefore);
        EXPECT_EQ(FileBytes(table).at(28) & 0x01, 0);
        EXPECT_EQ(run("Upsert", {"foreign_tags=drop"}), 0) << ReadText(Log).toStdString();
        EXPECT_TRUE(ReadText(Log).contains("were removed")) << ReadText(Log).toStdString();
        expectSound("upserted after dropping the tag the program cannot evaluate");
    }
}
