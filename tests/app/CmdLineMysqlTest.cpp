// The command line against the MariaDB server of scripts/test, through the real executable: a
// session saved, turned into a batch file and run by sh; the grammar's edge cases; every exit code.
#include "RunFerroquill.h"
#include "convert/EngineTestUtil.h"

#include "batch/LogonBatchFileCreator.h"
#include "db/DBLogonOption.h"
#include "db/MysqlDBLogonOption.h"
#include "options/ConvertTypeOptions.h"
#include "options/DestOptions.h"
#include "options/DestSetOptions.h"
#include "options/SessionManager.h"
#include "options/SourceOptions.h"
#include "options/SourceSetOptions.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>
#include <QtEndian>

namespace {

// The record count in the header of a folder's DBF file (name in any letter case), read without
// the store.
int DbfRecordCount(const QString& folder, const QString& fileName)
{
    // Lists the folder's files and keeps those whose whole name matches fileName in any letter
    // case. Escaping makes the dot in "people.dbf" literal, and the anchors stop "xpeople.dbf"
    // from matching. Only the first match is read.
    const QStringList any = QDir(folder).entryList(QDir::Files).filter(QRegularExpression(
        "^" + QRegularExpression::escape(fileName) + "$", QRegularExpression::CaseInsensitiveOption));
    // Every failure returns -1. No real record count is negative, so a missing or unreadable file
    // never passes for an empty table.
    if (any.isEmpty())
        return -1;
    QFile file(folder + u'/' + any.first());
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // Only the first eight header bytes are needed. Bytes 4 to 7 hold the record count as a
    // little-endian 32-bit number. For example, 19 00 00 00 reads as 25.
    const QByteArray header = file.read(8);
    return header.size() < 8 ? -1 : int(qFromLittleEndian<quint32>(header.constData() + 4));
}

// Each test starts with a MariaDB source table of 25 rows, plus two saved sessions into DBF tables
// of the data folder. Most tests count the rows of people.dbf as a running total of the runs that
// stored rows.
class CmdLineMysqlTest : public EngineMysqlTest {
protected:
    void SetUp() override
    {
        EngineMysqlTest::SetUp();
        // When the base set-up skipped the test, nothing is created, so no table, folder or
        // session is made without a server.
        if (IsSkipped())
            return;
        // SourceTable returns the name actually created, which the sessions and queries use in
        // place of "people".
        Table = SourceTable("people", "id int, name varchar(30)");
        // The names run from "Zoë Peña 1" to "Zoë Peña 25". The non-ASCII letters reach the DBF
        // side, and at most 11 characters fit char(30) but never char(3).
        FillRows(Table, 25, "concat('Zoë Peña ', seq)");
        // The space in the folder name makes every path in a batch file or shell line depend on
        // quoting.
        Sessions = Dir.filePath("My Sessions");
        ASSERT_TRUE(QDir().mkpath(Sessions));
        // Each run of Good appends 25 rows to people.dbf, so counts of 25, 50 and 75 mean one, two
        // and three runs.
        Good = SaveSession(Table, "people", "char(30)", Sessions + "/good.uld");
        // Every name is too long for its field: each row fails and the item stops.
        Failing = SaveSession(Table, "narrow", "char(3)", Sessions + "/failing.uld");
        // Every run through Run writes here. The log grows from run to run, so a test can count
        // lines across several runs.
        Log = Dir.filePath("run.log");
    }

    // A Table To Table session into a new DBF table, saved through the session manager.
    QString SaveSession(const QString& table, const QString& destTable, const QString& nameType, const QString& file)
    {
        // Builds a fresh Table To Table session that reads the given source table and appends into
        // destTable.
        auto session = NewSession(QStringLiteral("TableToTable"));
        auto& source = dynamic_cast<TTableSourceOptions&>(session->SourceSetOptions->Source());
        source.SetSchema(Schema);
        source.SetItemName(table);
        auto& dest = dynamic_cast<TTableDestOptions&>(session->DestSetOptions->Dest());
        dest.Table->DestTable = destTable;
        dest.Table->LoadType = QStringLiteral("Append");
        // Append needs the target to exist, so the DBF table is created before the session is
        // saved. The numeric(5,0) id holds every source id.
        DestSql("create table " + destTable + " (id numeric(5,0), name " + nameType + ")");
        // Returns the path that Save reports, and the tests run that path.
        return TSessionManager().Save(*session, file, false);
    }

    QStringList LogonKeys() const
    {
        // Gives both logons as keys: the MariaDB server from the test server's settings, and the
        // DBF side as the data folder in Visual FoxPro format.
        const TMysqlTestServer server = MysqlTestServer();
        return {"mysql_server=" + server.Host, "mysql_port=" + QString::number(server.Port),
            "mysql_username=" + server.User, "mysql_password=" + server.Password, "mysql_database=" + server.Database,
            "dbf_database=" + DataFolder(), "dbf_format=dfVisualFoxPro"};
    }
    // The test's own arguments come before the logon keys. Because the first occurrence of a key
    // counts, a test can override any logon key simply by giving it.
    TRunResult Run(const QStringList& arguments) { return RunFerroquill(arguments + LogonKeys() + QStringList {"logfile=" + Log}); }
    QString LogText() const { return ReadText(Log); }
    // Joins the arguments into one shell command line. Each one is shell-quoted, so paths with
    // spaces, such as "My Sessions", arrive as single arguments.
    QString Quoted(const QStringList& arguments) const
    {
        QStringList quoted;
        for (const QString& a : arguments)
            quoted << TBatchOptions::ShellQuote(a);
        return quoted.join(u' ');
    }
    // A failed open records a fatal failure and returns from this helper only. The calling test
    // goes on.
    void WriteFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Reads the DBF header directly, so the count reflects what the child processes wrote even
    // while this process's own store keeps an older view.
    int PeopleRows() const { return DbfRecordCount(DataFolder(), "people.dbf"); }

    QString Table;
    QString Sessions;
    // Path of the session that appends all 25 rows to people.dbf.
    QString Good;
    // Path of the session whose target is "narrow" with a char(3) name, so no row fits.
    QString Failing;
    QString Log;
};

TEST_F(CmdLineMysqlTest, SavedSessionTurnedIntoBatchFileRunsUnderSh)
{
    auto session = NewSession(QStringLiteral("TableToTable"));
    // Loads the saved Good session into a fresh session object, which is then saved again under a
    // new name.
    session->LoadFromFile(Good);
    TLogonBatchFileCreator creator;
    // The creator takes its logons from the fixture's live connections, so the batch file can log
    // on without command-line keys.
    creator.SourceLogonOption = Source->GetLogon()->GetLogonOption();
    creator.DestLogonOption = Dest->GetLogon()->GetLogonOption();
    // Makes the batch file call the executable under test. It is cleared again right after saving
    // so no later test inherits this setting.
    TBatchOptions::SetExeName(FerroquillExe());
    TSessionManager manager;
    // Save calls this hook with the session file when its last argument is true. The creator then
    // writes the shell script beside it.
    manager.MakeBatchFile = [&](const QString& file) { creator.ShowForSession(file); };
    const QString saved = manager.Save(*session, Sessions + "/nightly run.uld", true);
    TBatchOptions::SetExeName({});
    // The script takes the session file's name with the .sh extension, space included.
    const QString batch = Sessions + "/nightly run.sh";
    ASSERT_TRUE(QFileInfo(batch).isExecutable());
    // Neither the script nor the session file may carry the password as plain text.
    EXPECT_FALSE(ReadText(batch).contains(MysqlTestServer().Password));
    EXPECT_FALSE(ReadText(saved).contains(MysqlTestServer().Password)) << "stored enciphered";

    // Run through sh rather than executed directly; the executable bit is checked separately
    // above.
    const TRunResult run = RunProgram("/bin/sh", {batch});
    EXPECT_EQ(run.Code, 0) << run.Err.toStdString();
    // 25 is this test's only run.
    EXPECT_EQ(PeopleRows(), 25);
    // The batch run logs beside the session file under the session's name, not to the fixture's
    // Log. The log's lines end in CRLF.
    const QString log = ReadText(Sessions + "/nightly run.log");
    EXPECT_TRUE(log.contains("] 25 records    Elapsed: ")) << log.toStdString();
    EXPECT_TRUE(log.contains("] Total Convert Records: 25\r\n"));
    EXPECT_TRUE(log.contains("] End Convert\r\n"));
}

TEST_F(CmdLineMysqlTest, TheShellsQuotesGroupAndQuotesThatReachTheProgramArePartOfTheValue)
{
    const QString logon = Quoted(LogonKeys() + QStringList {"logfile=" + Log});
    // Both forms are run through the shell. The shell removes the quotes whether they wrap the
    // value or the whole argument, so the program sees the same plain session=path in each case.
    for (const QString& form : {"session=\"" + Good + "\"", "\"session=" + Good + "\""}) {
        const TRunResult run = RunShell("\"$FQ_EXE\" " + form + ' ' + logon);
        EXPECT_EQ(run.Code, 0) << form.toStdString() << run.Err.toStdString();
    }
    // The shell has done the quoting: quotes inside an argument are the value's own.
    EXPECT_EQ(Run({"session=\"" + Good + "\""}).Code, 2);
    EXPECT_TRUE(LogText().contains("The session file \"" + Good + "\" does not exist."));
    // 50 comes from the two shell runs at 25 rows each. The refused run stored nothing.
    EXPECT_EQ(PeopleRows(), 50);
    // Each run that starts logs the plain session path once. The refused run's path carries
    // quotes, so two lines are expected, not three.
    EXPECT_EQ(LogText().count("[info]\t" + Good + "\r\n"), 2);
}

TEST_F(CmdLineMysqlTest, KeysIgnoreCaseTheFirstOccurrenceCountsAndEmptyMeansAbsent)
{
    const QString missing = Sessions + "/missing.uld";
    // A key written in mixed case is still recognised, and the run succeeds.
    EXPECT_EQ(Run({"SeSsIoN=" + Good}).Code, 0);
    // The first session= names a missing file, and that decides the run. The valid session given
    // second is never used.
    EXPECT_EQ(Run({"session=" + missing, "session=" + Good}).Code, 2);
    EXPECT_TRUE(LogText().contains("[error]\tThe session file " + missing + " does not exist.\r\n"));
    // A workspace of only spaces counts as absent. Otherwise it would outrank session= and the run
    // would fail on the missing list.
    EXPECT_EQ(Run({"workspace=  ", "session=" + Good}).Code, 0) << "an empty workspace counts as absent";
    // 50: the first and third runs of this test each appended 25 rows.
    EXPECT_EQ(PeopleRows(), 50);
}

TEST_F(CmdLineMysqlTest, OnlyOneActionRunsInTheFixedOrder)
{
    const QString list = Dir.filePath("list.txt");
    // The list names one session per line, here just Good.
    WriteFile(list, (Good + "\n").toUtf8());
    const QString script = Dir.filePath("script.sql");
    WriteFile(script, "select 1;");
    // workspace before session: the session file only supplies logons (here the keys do).
    EXPECT_EQ(Run({"session=" + Failing, "workspace=" + list}).Code, 0);
    EXPECT_FALSE(LogText().contains("failing.uld"));
    // session before the scripts.
    EXPECT_EQ(Run({"source_sql=" + script, "session=" + Good}).Code, 0);
    EXPECT_FALSE(LogText().contains("start execute sql."));
    // 50: one run from the workspace and one from session=.
    EXPECT_EQ(PeopleRows(), 50);
    // source_sql before dest_sql before sql.
    EXPECT_EQ(Run({"sql=" + Dir.filePath("none.sql"), "dest_sql=" + Dir.filePath("none.sql"), "source_sql=" + script}).Code, 0);
    // The executed statement is echoed to the log as an info line.
    EXPECT_TRUE(LogText().contains("[info]\tselect 1;\r\n"));
}

TEST_F(CmdLineMysqlTest, WorkspaceGoesOnAfterBadLinesAndReportsThem)
{
    const QString list = Dir.filePath("list.txt");
    // A copy of Good with an upper-case extension, which the workspace reports as not being a
    // session file.
    const QString upper = Sessions + "/A.ULD";
    QFile::copy(Good, upper);
    // CRLF line ends, with a blank line between the first session and the upper-case one.
    WriteFile(list, (Good + "\r\n\r\n" + upper + "\r\n" + Good + "\r\n").toUtf8());
    // Exit code 2 because one line was bad, although the lines around it ran.
    EXPECT_EQ(Run({"workspace=" + list}).Code, 2);
    const QString log = LogText();
    EXPECT_FALSE(log.contains("names no session file")) << "a blank line is skipped";
    EXPECT_TRUE(log.contains("[error]\t" + upper + " is not a session file: "));
    // 50: Good is listed twice and ran each time, despite the bad line between.
    EXPECT_EQ(PeopleRows(), 50) << "both good lines ran";
    // A workspace list that does not exist is refused with code 2.
    EXPECT_EQ(Run({"workspace=" + Dir.filePath("no-list.txt")}).Code, 2);
    EXPECT_TRUE(LogText().contains("The workspace file " + Dir.filePath("no-list.txt") + " does not exist."));
}

TEST_F(CmdLineMysqlTest, ExitCodesTellTheOutcome)
{
    const QString goodScript = Dir.filePath("good.sql");
    // arg replaces %1 with Prefix and leaves the "s" in place. The script therefore creates and
    // drops a table named Prefix followed by "s", leaving nothing behind.
    WriteFile(goodScript, QStringLiteral("create or replace table `%1s` (a int); drop table `%1s`;").arg(Prefix).toUtf8());
    const QString badScript = Dir.filePath("bad.sql");
    WriteFile(badScript, "select * from no_such_table_anywhere;");
    const QString garbage = Sessions + "/garbage.uld";
    // A session file whose values cannot be read, refused with code 2.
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
    // The cases map outcomes to codes. Successful runs give 0, items or statements that fail give
    // 1, and missing or unreadable files or nothing to run give 2. The whole, growing log is
    // printed to help diagnose a mismatch.
    for (const auto& c : cases)
        EXPECT_EQ(Run(c.Arguments).Code, c.Code) << c.Arguments.join(' ').toStdString() << "\n" << LogText().toStdString();

    const TMysqlTestServer server = MysqlTestServer();
    // Every logon key is spelled out, so the only password the program sees is the wrong one. A
    // refused logon gives code 3.
    const TRunResult wrongPassword = RunFerroquill({"session=" + Good, "mysql_server=" + server.Host,
        "mysql_port=" + QString::number(server.Port), "mysql_username=" + server.User, "mysql_password=wrong",
        "mysql_database=" + server.Database, "dbf_database=" + DataFolder(), "logfile=" + Log});
    EXPECT_EQ(wrongPassword.Code, 3);

    // A log that cannot be written is refused before anything is converted: a caller that runs
    // again must not store the rows twice.
    const int before = PeopleRows();
    // The logfile key names a folder that does not exist.
    const TRunResult noLog = RunFerroquill(QStringList {"logfile=" + Dir.filePath("no such folder/run.log"), "session=" + Good} + LogonKeys());
    EXPECT_EQ(noLog.Code, 2);
    // With no usable log, the refusal is reported on standard error.
    EXPECT_TRUE(noLog.Err.contains("cannot be written")) << noLog.Err.toStdString();
    EXPECT_EQ(PeopleRows(), before);
    // A timeout value that is not a number refuses the run with code 2.
    EXPECT_EQ(Run({"session=" + Good, "mysql_timeout=soon"}).Code, 2);
}

TEST_F(CmdLineMysqlTest, WithoutLogfileTheSummaryGoesToStandardErrorWithoutProgressLines)
{
    // No logfile key, so everything the run reports goes to standard error.
    const TRunResult run = RunFerroquill(QStringList {"session=" + Failing} + LogonKeys());
    EXPECT_EQ(run.Code, 1);
    // The first failing row's value is quoted in the message, non-ASCII letters intact.
    EXPECT_TRUE(run.Err.contains("Value: Zoë Peña 1")) << run.Err.toStdString();
    // The summary ends with a plain "\n" here, unlike the CRLF line ends of the log file.
    EXPECT_TRUE(run.Err.contains("Total Convert Records: 0\n"));
    EXPECT_FALSE(run.Err.contains("\x1b[K")) << "no live line when standard error is no terminal";
    EXPECT_FALSE(run.Err.contains(" rows/s "));
    // Nothing goes to standard output.
    EXPECT_TRUE(run.Out.isEmpty());
}

TEST_F(CmdLineMysqlTest, OnATerminalEachItemShowsALiveLineReplacedByItsSummary)
{
    // The script command gives the program a pseudo-terminal. Without it the live line would never
    // appear.
    if (QStandardPaths::findExecutable("script").isEmpty())
        GTEST_SKIP() << "util-linux script is needed for a terminal";
    // -q drops script's own messages, -e passes on the child's exit code, -c runs the command, and
    // /dev/null discards the typescript. Terminal output comes back on script's standard output.
    const TRunResult run = RunProgram("script", {"-qec", "\"$FQ_EXE\" " + Quoted(QStringList {"session=" + Good} + LogonKeys() + QStringList {"logfile=" + Log}), "/dev/null"});
    EXPECT_EQ(run.Code, 0) << run.Out.toStdString();
    // The live line starts at a carriage return and shows progress from 0 of the 25 rows.
    EXPECT_TRUE(run.Out.contains("\r0/25 rows  ")) << run.Out.toStdString();
    // Carriage return followed by erase-to-end-of-line clears the live line before the summary is
    // written.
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
    // Two separate target tables, so the second run starts from empty and its rows can be compared
    // on their own.
    DestSql("create table names (id numeric(5,0), name char(30), city char(30))");
    const QString file = TSessionManager().Save(*session, Sessions + "/names.uld", false);
    // The same session object is saved again with only the target table changed.
    dest.Table->DestTable = QStringLiteral("names2");
    DestSql("create table names2 (id numeric(5,0), name char(30), city char(30))");
    const QString second = TSessionManager().Save(*session, Sessions + "/names2.uld", false);

    // Without being asked, the row with characters the legacy code page lacks fails, naming one.
    EXPECT_EQ(Run({"session=" + file}).Code, 1);
    QString log = LogText();
    // The first unmappable character is named with its code point and its place.
    EXPECT_TRUE(log.contains("Row 2, column name, value ")) << log.toStdString();
    EXPECT_TRUE(log.contains("(U+0141) is not in the code page")) << log.toStdString();
    // 2 failures: row 2 for its characters and row 3 for its length.
    EXPECT_TRUE(log.contains(".  2 rows can not convert.\r\n")) << log.toStdString();
    // Only row 1 reaches the table. Nothing in row 2 is stored with substitutes.
    EXPECT_EQ(DestRows("select id, name, city from names order by id"), (QList<QStringList> {{"1", "Plain Ascii", "Leeds"}}));

    // Asked for, "?" stands in for them, counted and named (row 3 still fails: exit code 1; a run
    // whose only change is "?" ends with 5, see values_every_format.py).
    QFile::remove(Log);
    EXPECT_EQ(Run({"session=" + second, "dbf_replace_unmappable=true"}).Code, 1);
    log = LogText();
    // 2 records: rows 1 and 2. Row 3 still fails.
    EXPECT_TRUE(log.contains("] 2 records    Elapsed: ")) << log.toStdString();
    EXPECT_TRUE(log.contains(".  1 rows can not convert.\r\n"));
    // Each value that received a "?" is listed by row and column.
    EXPECT_TRUE(log.contains("] 2 values hold \"?\" for characters the code page of the target cannot hold: "
                             "row 2, column name; row 2, column city.\r\n"))
        << log.toStdString();
    // ó stays, because the target can hold it. Ł, Ż, ł and ź each become "?".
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
    // Execute writes both logons into Good's sections, and a batch script to b.sh. The run below
    // gives no logon keys and relies on those sections.
    options.Execute();
    EXPECT_EQ(RunFerroquill({"session=" + Good, "logfile=" + Log}).Code, 0) << LogText().toStdString();
    // 25: the only run in this test.
    EXPECT_EQ(PeopleRows(), 25);
}

// A Tables To Tables session whose targets are "To Be Created", written by hand: the first run
// creates them, every later run finds them and pairs the fields by name (the long column name by
// the 10-character name the first run gave it).
QString WriteToBeCreatedSession(const QString& file, const QString& schema, const QString& table, const QString& loadType)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return {};
    // %2 fills both SelectedItems and TableMaps with the same table name. %3 picks Replace or
    // Append.
    out.write(QStringLiteral("[Load]\r\nConvertType=TableSetToTableSet\r\nSourceSchema=%1\r\nSelectedItems=%2\r\n"
                             "TableMaps=-1;%2;To Be Created\r\nLoadType=%3\r\n")
                  .arg(schema, table, loadType)
                  .toUtf8());
    return file;
}

TEST_F(CmdLineMysqlTest, ASessionIntoTablesItCreatedRunsAgainWithReplaceAndAppend)
{
    // The two long column names share their first ten characters. DBF field names keep at most
    // ten, so the first run has to make them distinct.
    const QString wide = SourceTable("wide", "id int, customer_identifier varchar(20), customer_identity int");
    SourceSql("insert into `" + wide + "` values (1, 'a', 10), (2, 'b', 20), (3, 'c', 30)");
    const QString replace = WriteToBeCreatedSession(Sessions + "/wide.ula", Schema, wide, "Replace");
    const QString append = WriteToBeCreatedSession(Sessions + "/wide-append.ula", Schema, wide, "Append");
    // The first Replace creates the table with 3 rows, and the second replaces it with the same 3.
    // Appends then give 6 and 9, and a final Replace brings it back to 3.
    const std::pair<QString, int> runs[] = {{replace, 3}, {replace, 3}, {append, 6}, {append, 9}, {replace, 3}};
    for (const auto& [file, rows] : runs) {
        const TRunResult run = Run({"session=" + file});
        // ASSERT stops at the first failed run, since every later count depends on it.
        ASSERT_EQ(run.Code, 0) << LogText().toStdString();
        EXPECT_EQ(DbfRecordCount(DataFolder(), wide + ".dbf"), rows) << file.toStdString();
    }
    const QString log = LogText();
    // The log shows how the first run shortened the names: the second got a digit in its last
    // place.
    EXPECT_TRUE(log.contains("customer_identifier -> customer_i, customer_identity -> customer_1")) << log.toStdString();
    // The store sees the files the runs made once it opens the folder again.
    Dest->GetConnection()->Disconnect();
    Dest->GetConnection()->Connect();

    // A misspelt key and a section nobody reads are named, one warning line each; the run goes on.
    QFile file(replace);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Adds a misspelt key and a section the program does not read, after the generated lines.
    file.write("LoadTyp=Append\r\n[Extras]\r\nColour=blue\r\n");
    file.close();
    ASSERT_EQ(Run({"session=" + replace}).Code, 0);
    EXPECT_TRUE(LogText().contains("[warn]\tThe key LoadTyp in section [Load] of the session file " + replace
                    + " is unknown and has no effect (did you mean LoadType?).\r\n"))
        << LogText().toStdString();
    EXPECT_EQ(LogText().count("[warn]\tThe section [Extras] of the session file " + replace + " is not used"), 1);
    // Still 3: the misspelt key changed nothing, so LoadType=Replace stands.
    EXPECT_EQ(DbfRecordCount(DataFolder(), wide + ".dbf"), 3);
    // The columns are read back by their shortened names, each value in its own field.
    EXPECT_EQ(DestRows("select customer_i, customer_1 from `" + wide + "` order by id"),
        (QList<QStringList> {{"a", "10"}, {"b", "20"}, {"c", "30"}}));
}

// What each refused or failed command line says first, and its exit code.
TEST_F(CmdLineMysqlTest, RefusedAndFailedRunsSayWhyInTheirFirstLine)
{
    const TMysqlTestServer server = MysqlTestServer();
    const QStringList keys = LogonKeys();
    const QString table = SourceTable("ro", "id int");
    const QString toBeCreated = WriteToBeCreatedSession(Sessions + "/ro.ula", Schema, table, "Replace");
    const struct {
        const char* Case;
        QStringList Arguments;
        int Code;
        QString FirstLine;
    } cases[] = {
        {"unknown key", {"colour=blue"}, 2, "Unknown key \"colour\" (ferroquill --help lists every key)."},
        {"misspelt key", {"mysql_usrname=root"}, 2,
            "Unknown key \"mysql_usrname\": did you mean mysql_username? (ferroquill --help lists every key)"},
        {"bad port", {"mysql_port=54x01"}, 2, "The value \"54x01\" of mysql_port is not a port number (1 to 65535)."},
        {"bad format", {"dbf_format=dfFoxBase"}, 2, "The value \"dfFoxBase\" of dbf_format names no DBF format; the formats are dfAuto, "},
        {"bad code page", {"dbf_codepage=latin1"}, 2, "The value \"latin1\" of dbf_codepage names no code page; the code pages are dpDefault, "},
        {"bare file name", {"pets.ula"}, 2,
            "The argument \"pets.ula\" is not of the form key=value: to run this session file, write session=pets.ula"},
        {"option", {"-V"}, 2, "Unknown option \"-V\": the options are --help and --version"},
        {"missing session file", QStringList {"session=" + Sessions + "/none.ula"} + keys, 2,
            "The session file " + Sessions + "/none.ula does not exist."},
        {"no logon", {"session=" + Sessions + "/none.ula"}, 2, "No logon for the source database: "},
        {"wrong password", QStringList {"session=" + Good, "mysql_password=wrong"} + keys, 3,
            "Cannot log on to the database \"" + server.Database + "\" with the command-line logon: Access denied"},
    };
    // Each case runs without a logfile, so the error is the first line of standard error. Where
    // two problems coexist, the line shows which check comes first. With no logon keys, the absent
    // logon is reported before the missing session file. In the wrong-password case, the test's
    // password comes before the keys and wins.
    for (const auto& c : cases) {
        const TRunResult run = RunFerroquill(c.Arguments);
        EXPECT_EQ(run.Code, c.Code) << c.Case;
        const QString first = run.Err.section(u'\n', 0, 0);
        EXPECT_TRUE(first.startsWith("[error]\t" + c.FirstLine)) << c.Case << ": " << run.Err.toStdString();
    }

    // No display: the window mode says so in one line instead of aborting.
    const TRunResult window = RunShell("env -u QT_QPA_PLATFORM -u DISPLAY -u WAYLAND_DISPLAY \"$FQ_EXE\"");
    EXPECT_EQ(window.Code, 2);
    EXPECT_TRUE(window.Err.startsWith("ferroquill: there is no display to open the window on.")) << window.Err.toStdString();

    // A folder the run may not write into: the item fails naming the file and the reason.
    QTemporaryDir shared;
    ASSERT_TRUE(QDir().mkpath(shared.filePath("dbf")));
    QFile::copy(toBeCreated, shared.filePath("ro.ula"));
    // The DBF folder can be read and entered but not written, so creating the target table fails.
    QFile(shared.filePath("dbf")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadOther
        | QFileDevice::ExeOther);
    QFile(shared.path()).setPermissions(QFileDevice::Permissions(0x7777));
    QFile(shared.filePath("ro.ula")).setPermissions(QFileDevice::Permissions(0x6444));
    QStringList arguments {"session=" + shared.filePath("ro.ula"), "mysql_server=" + server.Host,
        "mysql_port=" + QString::number(server.Port), "mysql_username=" + server.User, "mysql_password=" + server.Password,
        "mysql_database=" + server.Database, "dbf_database=" + shared.filePath("dbf"), "dbf_format=dfVisualFoxPro"};
    // The superuser writes anywhere: run as nobody then.
    const QString asNobody = getuid() == 0 ? QStringLiteral("setpriv --reuid=65534 --regid=65534 --clear-groups ") : QString();
    // The home, configuration and data folders are pointed inside the temporary folder, away from
    // those of the invoking user.
    const TRunResult readOnly = RunShell("HOME='" + shared.path() + "' XDG_CONFIG_HOME='" + shared.path() + "/c' XDG_DATA_HOME='"
        + shared.path() + "/d' " + asNobody + "\"$FQ_EXE\" " + Quoted(arguments));
    // Code 1: the item fails but the run itself completes.
    EXPECT_EQ(readOnly.Code, 1) << readOnly.Err.toStdString();
    EXPECT_TRUE(readOnly.Err.contains("Item 1 could not be prepared:\nCannot create the destination table " + table
                    + ": Cannot create file \"" + shared.filePath("dbf") + "/" + table + ".dbf\""))
        << readOnly.Err.toStdString();
}

TEST_F(CmdLineMysqlTest, PasswordsComeFromAFileOrTheEnvironmentAndKeysOverrideOneValueOfTheSession)
{
    const TMysqlTestServer server = MysqlTestServer();
    QStringList keys = LogonKeys();
    // Drops only the password, so every other logon key still comes from LogonKeys.
    keys.removeIf([](const QString& key) { return key.startsWith("mysql_password="); });
    const QString passwordFile = Dir.filePath("password");
    // The file ends with a newline, which must not become part of the password for the run to log
    // on.
    WriteFile(passwordFile, (server.Password + "\n").toUtf8());
    EXPECT_EQ(RunFerroquill(QStringList {"session=" + Good, "mysql_password_file=" + passwordFile, "logfile=" + Log} + keys).Code, 0)
        << LogText().toStdString();
    // The password arrives only through the environment, shell-quoted for the command line.
    EXPECT_EQ(RunShell("FERROQUILL_MYSQL_PASSWORD=" + TBatchOptions::ShellQuote(server.Password) + " \"$FQ_EXE\" "
                  + Quoted(QStringList {"session=" + Good, "logfile=" + Log} + keys))
                  .Code,
        0)
        << LogText().toStdString();
    // 50: one run with the password file and one with the environment variable.
    EXPECT_EQ(PeopleRows(), 50);

    // The session holds both logons; one key on the command line changes only the DBF folder.
    TLogonBatchOptions options;
    options.SourceLogonOption = Source->GetLogon()->GetLogonOption();
    options.DestLogonOption = Dest->GetLogon()->GetLogonOption();
    options.SessionFile = Good;
    options.LogFileName = Log;
    options.BatchFile = Dir.filePath("b.sh");
    // Stores both logons in Good's sections. The runs below give no logon keys.
    options.Execute();
    const QString other = Dir.filePath("other");
    ASSERT_TRUE(QDir().mkpath(other));
    // Copies people.dbf, and any companion file starting with "people.", holding 50 rows, into the
    // other folder.
    for (const QString& name : QDir(DataFolder()).entryList({"people.*"}, QDir::Files))
        ASSERT_TRUE(QFile::copy(DataFolder() + u'/' + name, other + u'/' + name));
    EXPECT_EQ(RunFerroquill({"session=" + Good, "dbf_database=" + other, "logfile=" + Log}).Code, 0) << LogText().toStdString();
    // 75: the 50 copied rows plus the 25 appended by the run.
    EXPECT_EQ(DbfRecordCount(other, "people.dbf"), 75);
    EXPECT_EQ(PeopleRows(), 50) << "the session's own folder is left alone";
}

// write_session= makes a complete session of each kind from the keys: it loads and saves again
// unchanged, and it runs. With session= it changes only the keys given.
TEST_F(CmdLineMysqlTest, WriteSessionMakesAFileOfEachKindThatLoadsSavesAndRuns)
{
    const struct {
        const char* File;
        QStringList Keys;
        int PeopleRowsAfter;
    } cases[] = {
        {"one.uld", {"source_tables=" + Table, "dest_table=people", "load_type=Append"}, 25},
        {"query.ulq", {"source_query=select id, name from `" + Table + "` where id <= 5", "dest_table=people", "load_type=Append"}, 30},
        {"set.uls", {"source_tables=" + Table, "dest_table=people", "load_type=Replace", "error_limit=3", "rows=7", "skip_rows=2"}, 7},
        {"set-all.uls", {"source_tables=" + Table, "dest_table=people", "load_type=Replace"}, 25},
        {"all.ula", {"source_tables=" + Table, "load_type=Replace"}, 25},
    };
    for (const auto& c : cases) {
        const QString file = Sessions + u'/' + QLatin1String(c.File);
        // Each session is written from keys alone, with the logons from LogonKeys and the schema
        // from source_schema=.
        const TRunResult written = RunFerroquill(
            QStringList {"write_session=" + file, "source_schema=" + Schema} + c.Keys + LogonKeys());
        ASSERT_EQ(written.Code, 0) << c.File << written.Err.toStdString();
        // On success, the path of the written file is the only output.
        EXPECT_EQ(written.Out, file + u'\n');
        EXPECT_FALSE(ReadText(file).contains(MysqlTestServer().Password)) << "the password is stored enciphered";
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0);
        // Permission bits 0600: only the owner may read or write the file.
        EXPECT_EQ(info.st_mode & 07777, 0600u) << c.File << ": it holds the logon's password";

        const QString copy = Sessions + QStringLiteral("/copy-") + QLatin1String(c.File);
        ASSERT_TRUE(QFile::copy(file, copy));
        // The convert type is read from the file itself, so the session object matches the file's
        // kind.
        const auto convertType = TConvertTypeOptions::CreateFromFile(file);
        ASSERT_TRUE(convertType) << c.File;
        auto session = NewSession(convertType->ConvertType);
        session->LoadFromFile(copy);
        // Loading the copy and saving it over itself must reproduce the written file byte for
        // byte.
        session->SaveOptions(copy);
        EXPECT_EQ(ReadText(copy), ReadText(file)) << c.File;

        // No logon keys: the written session carries the logons taken from the keys.
        const TRunResult run = RunFerroquill({"session=" + file, "logfile=" + Log});
        EXPECT_EQ(run.Code, 0) << c.File << LogText().toStdString();
        // Running totals: 25, then 30 with five more ids, then 7 after the Replace with rows=7,
        // then 25 after a full Replace. all.ula writes its own table, so people stays at 25.
        EXPECT_EQ(PeopleRows(), c.PeopleRowsAfter) << c.File;
    }
    EXPECT_EQ(PeopleRows(), 25) << "the last Tables To One Table session replaced the rows";
    // all.ula sends the source table into a DBF table of the same name.
    EXPECT_EQ(DbfRecordCount(DataFolder(), Table + ".dbf"), 25);

    // A copy of a session with one key changed.
    const QString changed = Sessions + "/appending.uld";
    // The logons and the source table come from one.uld. Only the load type comes from the key.
    const TRunResult copied = RunFerroquill({"write_session=" + changed, "session=" + Sessions + "/one.uld", "load_type=Replace"});
    ASSERT_EQ(copied.Code, 0) << copied.Err.toStdString();
    EXPECT_TRUE(ReadText(changed).contains("LoadType=1")) << ReadText(changed).toStdString();
    EXPECT_TRUE(ReadText(changed).contains("SourceTable=" + Table));
    EXPECT_EQ(RunFerroquill({"session=" + changed, "logfile=" + Log}).Code, 0) << LogText().toStdString();
    // 25: Replace drops the 25 rows already there and stores the 25 from the source.
    EXPECT_EQ(PeopleRows(), 25);

    // A query session without its query is refused with code 2, and the message names the missing
    // key.
    const TRunResult incomplete = RunFerroquill({"write_session=" + Sessions + "/q.ulq", "dest_table=people"});
    EXPECT_EQ(incomplete.Code, 2);
    EXPECT_TRUE(incomplete.Err.contains("A QueryToTable session needs source_query= (the SQL query).")) << incomplete.Err.toStdString();
}

// TLS from the command line and from the session file's logon section: a CA file that did not
// sign the server's certificate refuses the logon (code 3) with the reason in the log.
TEST_F(CmdLineMysqlTest, TlsKeysAndTheSessionsTlsSettingsVerifyTheServer)
{
    const QString ca = qEnvironmentVariable("FQ_MYSQL_TLS_CA");
    const QString otherCA = qEnvironmentVariable("FQ_MYSQL_TLS_OTHER_CA");
    if (ca.isEmpty())
        GTEST_SKIP() << "FQ_MYSQL_TLS_CA is not set; run the tests through scripts/test";
    // A CA file that did not sign the server's certificate refuses the logon with code 3. The log
    // names the mode and the file.
    const TRunResult refused = Run({"session=" + Good, "mysql_tls=verify-ca", "mysql_tls_ca=" + otherCA});
    EXPECT_EQ(refused.Code, 3);
    EXPECT_TRUE(LogText().contains("(TLS mode \"verify-ca\", CA file \"" + otherCA + "\")")) << LogText().toStdString();
    EXPECT_EQ(Run({"session=" + Good, "mysql_tls=verify-ca", "mysql_tls_ca=" + ca}).Code, 0) << LogText().toStdString();
    // 25: only the run with the right CA stored rows.
    EXPECT_EQ(PeopleRows(), 25);

    // The fixture's own source logon option is changed below, and the batch options point at it.
    auto& mysql = dynamic_cast<TMysqlDBLogonOption&>(*Source->GetLogon()->GetLogonOption());
    TLogonBatchOptions options;
    options.SourceLogonOption = &mysql;
    options.DestLogonOption = Dest->GetLogon()->GetLogonOption();
    options.SessionFile = Good;
    options.LogFileName = Log;
    options.BatchFile = Dir.filePath("b.sh");
    // The wrong CA comes first, then the right one. The expected code switches from 3 to 0 on that
    // basis alone.
    for (const QString& file : {otherCA, ca}) {
        mysql.TLSMode = QStringLiteral("verify-ca");
        mysql.TLSCAFile = file;
        // Each call rewrites Good's logon section with the TLS settings just set.
        options.Execute();
        EXPECT_EQ(RunFerroquill({"session=" + Good, "logfile=" + Log}).Code, file == ca ? 0 : 3) << LogText().toStdString();
    }
}

} // namespace
