// Stopping a Replace run of the real executable against the MariaDB server of scripts/test with
// SIGINT, SIGTERM, SIGHUP and a second SIGINT, at several points of the copy it writes beside the
// old table: the old table, memo and index files stay byte for byte as they were, and no copy is
// left in the folder.
#include "RunFerroquill.h"
#include "convert/EngineTestUtil.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtEndian>

#include <csignal>

namespace {

struct TFormat {
    const char* Name; // dbf_format=
    QStringList Files; // the old table's files, all of which must exist
};

struct TStopPoint {
    int Signal;
    bool Twice; // a second signal right after the first: the process ends at once
    int CopyRecords; // the signal goes once the copy holds at least this many records
};

class CmdLineStopTest : public EngineMysqlTest {
protected:
    static constexpr int kOldRows = 1200;
    static constexpr int kNewRows = 2500;

    void SetUp() override
    {
        EngineMysqlTest::SetUp();
        if (IsSkipped())
            return;
        const QString old = SourceTable("old", "id int primary key, name varchar(40), note text");
        FillRows(old, kOldRows, "concat('old ', seq), concat('old note ', seq, repeat(' o', seq % 40))");
        const QString fresh = SourceTable("fresh", "id int primary key, name varchar(40), note text");
        FillRows(fresh, kNewRows, "concat('new ', seq), concat('new note ', seq, repeat(' n', seq % 30))");
        // The new rows arrive slowly, so every point of the copy can be reached while it is written.
        Slow = Prefix + "slow";
        SourceSql("create or replace view `" + Slow + "` as select id + 100000 as id, name, note from `" + fresh
            + "` where sleep(0.0001) = 0");
        Created << Slow;
        Sessions = Dir.filePath("sessions");
        ASSERT_TRUE(QDir().mkpath(Sessions));
        OldSession = WriteSession("old.uld", old);
        NewSession = WriteSession("new.uld", Slow);
    }

    void TearDown() override
    {
        // Views go before the tables they read.
        if (Source && !Slow.isEmpty())
            SourceSql("drop view if exists `" + Slow + "`");
        Created.removeAll(Slow);
        EngineMysqlTest::TearDown();
    }

    QString WriteSession(const QString& name, const QString& source)
    {
        const QString path = Sessions + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QStringLiteral("[Load]\nConvertType=TableToTable\nSourceSchema=%1\nSourceTable=%2\nDestTable=t\n"
                                  "LoadType=Replace\n")
                       .arg(Schema, source)
                       .toUtf8());
        return path;
    }

    QStringList Keys(const TFormat& format) const
    {
        const TMysqlTestServer server = MysqlTestServer();
        return {"mysql_server=" + server.Host, "mysql_port=" + QString::number(server.Port),
            "mysql_username=" + server.User, "mysql_password=" + server.Password, "mysql_database=" + server.Database,
            "dbf_database=" + DataFolder(), QStringLiteral("dbf_format=") + format.Name, "logfile=" + Log()};
    }

    QString Log() const { return Dir.filePath("run.log"); }

    // The bytes of every file of the old table.
    QMap<QString, QByteArray> Snapshot(const TFormat& format) const
    {
        QMap<QString, QByteArray> files;
        for (const QString& name : format.Files) {
            QFile file(DataFolder() + u'/' + name);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            files.insert(name, file.readAll());
        }
        return files;
    }

    // The record count in the header of the copy being written; -1 while there is none.
    qint64 CopyRecords() const
    {
        QFile copy(DataFolder() + QStringLiteral("/t__fqnew.dbf"));
        if (!copy.open(QIODevice::ReadOnly))
            return -1;
        const QByteArray header = copy.read(8);
        return header.size() < 8 ? -1 : qFromLittleEndian<quint32>(header.constData() + 4);
    }

    // Runs the slow Replace and signals it at the point; returns how the process ended.
    void RunAndStop(const TFormat& format, const TStopPoint& point, QProcess& process)
    {
        QFile::remove(Log());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        process.setProcessEnvironment(env);
        process.start(FerroquillExe(), QStringList {"session=" + NewSession} + Keys(format));
        ASSERT_TRUE(process.waitForStarted());
        QElapsedTimer waited;
        waited.start();
        while (CopyRecords() < point.CopyRecords && process.state() == QProcess::Running && waited.elapsed() < 30000)
            QThread::usleep(500);
        ASSERT_EQ(process.state(), QProcess::Running) << "the run ended before the point: " << ReadText(Log()).toStdString();
        ::kill(pid_t(process.processId()), point.Signal);
        if (point.Twice) {
            // Two signals sent at once may reach the process as one: the second waits until the
            // first has been taken.
            QThread::usleep(1000);
            ::kill(pid_t(process.processId()), point.Signal);
        }
        ASSERT_TRUE(process.waitForFinished(30000));
    }

    QString Slow;
    QString Sessions;
    QString OldSession;
    QString NewSession;
};

TEST_F(CmdLineStopTest, AStoppedReplaceLeavesTheOldTableByteForByte)
{
    const TFormat formats[] = {
        {"dfVisualFoxPro", {"t.dbf", "t.fpt", "t.cdx"}},
        {"dfdBaseIV", {"t.dbf", "t.dbt", "t.mdx"}},
    };
    // Before the first commit, after one or two batches of 1000 rows, and late in the copy.
    const TStopPoint points[] = {
        {SIGINT, false, 0},
        {SIGINT, false, 2000},
        {SIGTERM, false, 1000},
        {SIGTERM, false, 2000},
        {SIGHUP, false, 1000},
        {SIGINT, true, 0},
        {SIGINT, true, 2000},
    };
    int killed = 0; // runs the second signal ended at once
    for (const TFormat& format : formats) {
        SCOPED_TRACE(format.Name);
        QDir(DataFolder()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(DataFolder()));
        const TRunResult made = RunFerroquill(QStringList {"session=" + OldSession} + Keys(format));
        ASSERT_EQ(made.Code, 0) << ReadText(Log()).toStdString();
        const QMap<QString, QByteArray> before = Snapshot(format);
        for (const QString& name : format.Files)
            ASSERT_FALSE(before.value(name).isEmpty()) << name.toStdString();
        for (const TStopPoint& point : points) {
            SCOPED_TRACE(testing::Message() << "signal " << point.Signal << (point.Twice ? " twice" : "") << " at "
                                            << point.CopyRecords << " records of the copy");
            QProcess process;
            RunAndStop(format, point, process);
            const QString log = ReadText(Log());
            if (point.Twice) {
                // Ended by the signal itself; a run that had already finished its stop ends as below.
                if (process.exitStatus() == QProcess::NormalExit) {
                    EXPECT_EQ(process.exitCode(), 1) << log.toStdString();
                } else {
                    ++killed;
                }
            } else {
                EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(process.exitCode(), 1) << log.toStdString();
                EXPECT_TRUE(log.contains(QStringLiteral("Stopped: the old table was kept (%1 rows)").arg(kOldRows)))
                    << log.toStdString();
                EXPECT_TRUE(log.contains(QLatin1String("Total Convert Records: 0"))) << log.toStdString();
                EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError()).contains(QLatin1String("Stopped: the old table was kept")));
            }
            const QMap<QString, QByteArray> after = Snapshot(format);
            for (const QString& name : format.Files)
                EXPECT_TRUE(after.value(name) == before.value(name)) << name.toStdString() << " changed";
            EXPECT_EQ(QDir(DataFolder()).entryList({"*fqnew*"}, QDir::Files), QStringList());
        }
    }
    EXPECT_GT(killed, 0) << "no second signal came before the stop was done";
}

} // namespace
