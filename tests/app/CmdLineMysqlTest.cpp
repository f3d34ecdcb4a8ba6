// The command line against the MariaDB server of scripts/test, through the real executable: a
// session saved, turned into a batch file and run by sh; the grammar's edge cases; every exit code.
#include "RunFerroquill.h"
#include "convert/EngineTestUtil.h"

#include "batch/LogonBatchFileCreator.h"
#include "db/DBLogonOption.h"
#include "options/DestOptions.h"
#include "options/DestSetOptions.h"
#include "options/SessionManager.h"
#include "options/SourceOptions.h"
#include "options/SourceSetOptions.h"

#include <QStandardPaths>
#include <QtEndian>

namespace {

// The record count in the header of a folder's DBF file (name in any letter case), read without
// the store.
int DbfRecordCount(const QString& folder, const QString& fileName)
{
    const QStringList any = QDir(folder).entryList(QDir::Files).filter(QRegularExpression(
        "^" + QRegularExpression::escape(fileName) + "$", QRegularExpression::CaseInsensitiveOption));
    if (any.isEmpty())
        return -1;
    QFile file(folder + u'/' + any.first());
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray header = file.read(8);
    return header.size() < 8 ? -1 : int(qFromLittleEndian<quint32>(header.constData() + 4));
}

class CmdLineMysqlTest : public EngineMysqlTest {
protected:
    void SetUp() override
    {
        EngineMysqlTest::SetUp();
        if (IsSkipped())
            return;
        Table = SourceTable("people", "id int, name varchar(30)");
        FillRows(Table, 25, "concat('Zoë Peña ', seq)");
        Sessions = Dir.filePath("My Sessions");
        ASSERT_TRUE(QDir().mkpath(Sessions));
        Good = SaveSession(Table, "people", "char(30)", Sessions + "/good.uld");
        // Every name is too long for its field: each row fails and the item stops.
        Failing = SaveSession(Table, "narrow", "char(3)", Sessions + "/failing.uld");
        Log = Dir.filePath("run.log");
    }

    // A Table To Table session into a new DBF table, saved through the session manager.
    QString SaveSession(const QString& table, const QString& destTable, const QString& nameType, const QString& file)
    {
        auto session = NewSession(QStringLiteral("TableToTable"));
        auto& source = dynamic_cast<TTableSourceOptions&>(session->SourceSetOptions->Source());
        source.SetSchema(Schema);
        source.SetItemName(table);
        auto& dest = dynamic_cast<TTableDestOptions&>(session->DestSetOptions->Dest());
        dest.Table->DestTable = destTable;
        dest.Table->LoadType = QStringLiteral("Append");
        DestSql("create table " + destTable + " (id numeric(5,0), name " + nameType + ")");
        return TSessionManager().Save(*session, file, false);
    }

    QStringList LogonKeys() const
    {
        const TMysqlTestServer server = MysqlTestServer();
        return {"mysql_server=" + server.Host, "mysql_port=" + QString::number(server.Port),
            "mysql_username=" + server.User, "mysql_password=" + server.Password, "mysql_database=" + server.Database,
            "dbf_database=" + DataFolder(), "dbf_format=dfVisualFoxPro"};
    }
    TRunResult Run(const QStringList& arguments) { return RunFerroquill(arguments + LogonKeys() + QStringList {"logfile=" + Log}); }
    QString LogText() const { return ReadText(Log); }
    QString Quoted(const QStringList& arguments) const
    {
        QStringList quoted;
        for (const QString& a : arguments)
            quoted << TBatchOptions::ShellQuote(a);
        return quoted.join(u' ');
    }
    void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    int PeopleRows() const { return DbfRecordCount(DataFolder(), "people.dbf"); }

    QString Table;
    QString Sessions;
    QString Good;
    QString Failing;
    QString Log;
};

TEST_F(CmdLineMysqlTest, SavedSessionTurnedIntoBatchFileRunsUnderSh)
{
    auto session = NewSession(QStringLiteral("TableToTable"));
    session->LoadFromFile(Good);
    TLogonBatchFileCreator creator;
    creator.SourceLogonOption = Source->GetLogon()->GetLogonOption();
    creator.DestLogonOption = Dest->GetLogon()->GetLogonOption();
    TBatchOptions::SetExeName(FerroquillExe());
    TSessionManager manager;
    manager.MakeBatchFile = [&](const QString& file) { creator.ShowForSession(file); };
    const QString saved = manager.Save(*session, Sessions + "/nightly run.uld", true);
    TBatchOptions::SetExeName({});
    const QString batch = Sessions + "/nightly run.sh";
    ASSERT_TRUE(QFileInfo(batch).isExecutable());
    EXPECT_FALSE(ReadText(batch).contains(MysqlTestServer().Password));
    EXPECT_FALSE(ReadText(saved).contains(MysqlTestServer().Password)) << "stored enciphered";

    const TRunResult run = RunProgram("/bin/sh", {batch});
    EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
    EXPECT_EQ(PeopleRows(), 25);
    const QString log = ReadText(Sessions + "/nightly run.log");
    EXPECT_TRUE(log.contains("] 25 records    Elapsed: ")) << log.toStdString();
    EXPECT_TRUE(log.contains("] Total Convert Records: 25\r\n"));
    EXPECT_TRUE(log.contains("] End Convert\r\n"));
}

TEST_F(CmdLineMysqlTest, QuotesGroupWhetherAroundTheValueOrTheWholeArgument)
{
    const QString logon = Quoted(LogonKeys() + QStringList {"logfile=" + Log});
    for (const QString& form : {"session=\"" + Good + "\"", "\"session=" + Good + "\""}) {
        const TRunResult run = RunShell("\"$FQ_EXE\" " + form + ' ' + logon);
        EXPECT_EQ(run.Code, 0) << form.toStdString() << run.Err.toStdString();
    }
    // Quotes that reach the program inside an argument group the same way.
    EXPECT_EQ(Run({"session=\"" + Good + "\""}).Code, 0);
    EXPECT_EQ(PeopleRows(), 75);
    EXPECT_EQ(LogText().count("[info]\t" + Good + "\r\n"), 3);
}

TEST_F(CmdLineMysqlTest, KeysIgnoreCaseTheFirstOccurrenceCountsAndEmptyMeansAbsent)
{
    const QString missing = Sessions + "/missing.uld";
    EXPECT_EQ(Run({"SeSsIoN=" + Good}).Code, 0);
    EXPECT_EQ(Run({"session=" + missing, "session=" + Good}).Code, 2);
    EXPECT_TRUE(LogText().contains("[error]\tsession file: " + missing + " not exists.\r\n"));
    EXPECT_EQ(Run({"workspace=  ", "session=" + Good}).Code, 0) << "an empty workspace counts as absent";
    EXPECT_EQ(PeopleRows(), 50);
}

TEST_F(CmdLineMysqlTest, OnlyOneActionRunsInTheFixedOrder)
{
    const QString list = Dir.filePath("list.txt");
    WriteFile(list, (Good + "\n").toUtf8());
    const QString script = Dir.filePath("script.sql");
    WriteFile(script, "select 1;");
    // workspace before session: the session file only supplies logons (here the keys do).
    EXPECT_EQ(Run({"session=" + Failing, "workspace=" + list}).Code, 0);
    EXPECT_FALSE(LogText().contains("failing.uld"));
    // session before the scripts.
    EXPECT_EQ(Run({"source_sql=" + script, "session=" + Good}).Code, 0);
    EXPECT_FALSE(LogText().contains("start execute sql."));
    EXPECT_EQ(PeopleRows(), 50);
    // source_sql before dest_sql before sql.
    EXPECT_EQ(Run({"sql=" + Dir.filePath("none.sql"), "dest_sql=" + Dir.filePath("none.sql"), "source_sql=" + script}).Code, 0);
    EXPECT_TRUE(LogText().contains("[info]\tselect 1;\r\n"));
}

TEST_F(CmdLineMysqlTest, WorkspaceGoesOnAfterBadLinesAndReportsThem)
{
    const QString list = Dir.filePath("list.txt");
    const QString upper = Sessions + "/A.ULD";
    QFile::copy(Good, upper);
    WriteFile(list, (Good + "\r\n\r\n" + upper + "\r\n" + Good + "\r\n").toUtf8());
    EXPECT_EQ(Run({"workspace=" + list}).Code, 2);
    const QString log = LogText();
    EXPECT_TRUE(log.contains("[error]\tsession file:  not exists.\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("[error]\tinvalid session file: " + upper + "\r\n"));
    EXPECT_EQ(PeopleRows(), 50) << "both good lines ran";
    EXPECT_EQ(Run({"workspace=" + Dir.filePath("no-list.txt")}).Code, 2);
    EXPECT_TRUE(LogText().contains("workspace file: " + Dir.filePath("no-list.txt") + " not exists."));
}

TEST_F(CmdLineMysqlTest, ExitCodesTellTheOutcome)
{
    const QString goodScript = Dir.filePath("good.sql");
    WriteFile(goodScript, QStringLiteral("create or replace table `%1s` (a int); drop table `%1s`;").arg(Prefix).toUtf8());
    const QString badScript = Dir.filePath("bad.sql");
    WriteFile(badScript, "select * from no_such_table_anywhere;");
    const QString garbage = Sessions + "/garbage.uld";
    WriteFile(garbage, "[Load]\nLoadType=7\nDestFields=?;?\n");
    const struct {
        QStringList Arguments;
        int Code;
    } cases[] = {
        {{"session=" + Good}, 0},
        {{"source_sql=" + goodScript}, 0},
        {{"session=" + Failing}, 1},
        {{"dest_sql=" + badScript}, 1},
        {{"session=" + Sessions + "/none.uld"}, 2},
        {{"session=" + garbage}, 2},
        {{"session=" + Sessions + "/good.txt"}, 2},
        {{"sql=" + Dir.filePath("none.sql")}, 2},
        {{}, 2}, // logons but nothing to run
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.Arguments).Code, c.Code) << c.Arguments.join(' ').toStdString() << "\n" << LogText().toStdString();

    const TMysqlTestServer server = MysqlTestServer();
    const TRunResult wrongPassword = RunFerroquill({"session=" + Good, "mysql_server=" + server.Host,
        "mysql_port=" + QString::number(server.Port), "mysql_username=" + server.User, "mysql_password=wrong",
        "mysql_database=" + server.Database, "dbf_database=" + DataFolder(), "logfile=" + Log});
    EXPECT_EQ(wrongPassword.Code, 3);
}

TEST_F(CmdLineMysqlTest, WithoutLogfileTheSummaryGoesToStandardErrorWithoutProgressLines)
{
    const TRunResult run = RunFerroquill(QStringList {"session=" + Failing} + LogonKeys());
    EXPECT_EQ(run.Code, 1);
    EXPECT_TRUE(run.Err.contains("Value: Zoë Peña 1")) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains("Total Convert Records: 0\n"));
    EXPECT_FALSE(run.Err.contains("\x1b[K")) << "no live line when standard error is no terminal";
    EXPECT_FALSE(run.Err.contains(" rows/s "));
    EXPECT_TRUE(run.Out.isEmpty());
}

TEST_F(CmdLineMysqlTest, OnATerminalEachItemShowsALiveLineReplacedByItsSummary)
{
    if (QStandardPaths::findExecutable("script").isEmpty())
        GTEST_SKIP() << "util-linux script is needed for a terminal";
    const TRunResult run = RunProgram("script", {"-qec", "\"$FQ_EXE\" " + Quoted(QStringList {"session=" + Good} + LogonKeys() + QStringList {"logfile=" + Log}), "/dev/null"});
    EXPECT_EQ(run.Code, 0) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains("\r0/25 rows  ")) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains("\r\x1b[K")) << "the live line is erased";
    EXPECT_TRUE(run.Out.contains(": 25 records    Elapsed: "));
}

TEST_F(CmdLineMysqlTest, CharactersTheTargetCodePageLacksFailTheirRowUnlessSubstitutionIsAsked)
{
    const QString table = SourceTable("names", "id int, name varchar(30), city varchar(60)");
    // Row 3 fails (its city is too long): it goes to the bad-record file and stores no "?".
    SourceSql("insert into `" + table + "` values (1, 'Plain Ascii', 'Leeds'), (2, '\u0141ukasz \u017B\u00F3\u0142w', "
              "'\u0141\u00F3d\u017A'), (3, '\u0141ukasz', repeat('x', 40))");
    auto session = NewSession(QStringLiteral("TableToTable"));
    auto& source = dynamic_cast<TTableSourceOptions&>(session->SourceSetOptions->Source());
    source.SetSchema(Schema);
    source.SetItemName(table);
    auto& dest = dynamic_cast<TTableDestOptions&>(session->DestSetOptions->Dest());
    dest.Table->DestTable = QStringLiteral("names");
    dest.Table->LoadType = QStringLiteral("Append");
    DestSql("create table names (id numeric(5,0), name char(30), city char(30))");
    const QString file = TSessionManager().Save(*session, Sessions + "/names.uld", false);
    dest.Table->DestTable = QStringLiteral("names2");
    DestSql("create table names2 (id numeric(5,0), name char(30), city char(30))");
    const QString second = TSessionManager().Save(*session, Sessions + "/names2.uld", false);

    // Without being asked, the row with characters the legacy code page lacks fails, naming one.
    EXPECT_EQ(Run({"session=" + file}).Code, 1);
    QString log = LogText();
    EXPECT_TRUE(log.contains("Row 2, column name, value ")) << log.toStdString();
    EXPECT_TRUE(log.contains("(U+0141) is not in the code page")) << log.toStdString();
    EXPECT_TRUE(log.contains(".  2 rows can not convert.\r\n")) << log.toStdString();
    EXPECT_EQ(DestRows("select id, name, city from names order by id"), (QList<QStringList> {{"1", "Plain Ascii", "Leeds"}}));

    // Asked for, "?" stands in for them, counted and named (row 3 still fails: exit code 1; a run
    // whose only change is "?" ends with 5, see values_every_format.py).
    QFile::remove(Log);
    EXPECT_EQ(Run({"session=" + second, "dbf_replace_unmappable=true"}).Code, 1);
    log = LogText();
    EXPECT_TRUE(log.contains("] 2 records    Elapsed: ")) << log.toStdString();
    EXPECT_TRUE(log.contains(".  1 rows can not convert.\r\n"));
    EXPECT_TRUE(log.contains("] 2 values hold \"?\" for characters the code page of the target cannot hold: "
                             "row 2, column name; row 2, column city.\r\n"))
        << log.toStdString();
    EXPECT_EQ(DestRows("select id, name, city from names2 order by id"),
        (QList<QStringList> {{"1", "Plain Ascii", "Leeds"}, {"2", "?ukasz ?\u00F3?w", "?\u00F3d?"}}));
}

TEST_F(CmdLineMysqlTest, LogonFromTheSessionFilesSections)
{
    TLogonBatchOptions options;
    options.SourceLogonOption = Source->GetLogon()->GetLogonOption();
    options.DestLogonOption = Dest->GetLogon()->GetLogonOption();
    options.SessionFile = Good;
    options.LogFileName = Log;
    options.BatchFile = Dir.filePath("b.sh");
    options.Execute();
    EXPECT_EQ(RunFerroquill({"session=" + Good, "logfile=" + Log}).Code, 0) << LogText().toStdString();
    EXPECT_EQ(PeopleRows(), 25);
}

} // namespace
