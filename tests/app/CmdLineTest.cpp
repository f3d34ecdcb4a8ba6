// The command line without a database server: its grammar, --help and --version, where errors
// go, and the exit codes of bad parameters and failed logons, through the real executable.
#include "RunFerroquill.h"

#include "app/CmdLineConvertOutputer.h"
#include "app/CmdLineProcessor.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Quote characters are dropped wherever they stand, so quoting the value or the whole key=value
// gives the same argument; text right after a closing quote joins it ("x y"z becomes x yz), an
// empty pair of quotes is an empty argument, an unclosed quote runs to the end of the line, and
// blanks alone give no arguments.
TEST(CmdLineGrammar, SplitsAtBlanksOutsideQuotesAndRemovesTheQuotes)
{
    const struct {
        const char* Line;
        QStringList Arguments;
    } cases[] = {
        {R"(session="C:\My Sessions\a.uld")", {R"(session=C:\My Sessions\a.uld)"}},
        {R"("session=C:\My Sessions\a.uld")", {R"(session=C:\My Sessions\a.uld)"}},
        {R"(prog  a=1   b="x y"z "")", {"prog", "a=1", "b=x yz", ""}},
        {R"(a="un closed)", {"a=un closed"}},
        {"  ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCmdLineProcessor::SplitCommandLine(QString::fromUtf8(c.Line)), c.Arguments) << c.Line;
}

TEST(CmdLineGrammar, KeysIgnoreCaseFirstOccurrenceCountsValuesAreTrimmed)
{
    // The upper-case SESSION key still matches, its value loses the blanks, tab and \x01 around
    // it, and the later session=b.uld is never read.
    const QStringList params {"novalue", "SESSION= \t a.uld\x01 ", "session=b.uld", "sql=x=y", "logfile=",
        "logfile=late.log"};
    EXPECT_EQ(TCmdLineProcessor::ParamValue(params, "session"), "a.uld");
    EXPECT_EQ(TCmdLineProcessor::ParamValue(params, "sql"), "x=y"); // later "=" belong to the value
    EXPECT_EQ(TCmdLineProcessor::ParamValue(params, "logfile"), ""); // the first, empty, counts
    EXPECT_EQ(TCmdLineProcessor::ParamValue(params, "novalue"), ""); // no "=": no key
}

TEST(CmdLineProgress, LineShowsRowsRateAndItem)
{
    // The rate is the row count scaled by the third argument: 1200 * 1000 / 500 = 2400.
    EXPECT_EQ(TCmdLineConvertOutputer::ProgressText(1200, 5000, 500, "shop.customers"),
        "1200/5000 rows  2400 rows/s  shop.customers");
    // A total of -1 leaves out the /total, and a zero third argument leaves out the rate.
    EXPECT_EQ(TCmdLineConvertOutputer::ProgressText(0, -1, 0, "q"), "0 rows  q");
}

TEST(CmdLineRun, HelpAndVersionPrintToStandardOutputAndExitZero)
{
    for (const char* flag : {"--help", "-h"}) {
        const TRunResult run = RunFerroquill({QString::fromLatin1(flag)});
        EXPECT_EQ(run.Code, 0) << flag;
        // Each key must open a line indented by two blanks and be followed by a blank, so a
        // mention inside running text does not count.
        for (const char* key : {"session", "workspace", "source_sql", "dest_sql", "sql", "logfile", "mysql_server",
                 "mysql_database", "mysql_username", "mysql_password", "mysql_port", "mysql_unicode", "dbf_database",
                 "dbf_format", "dbf_username", "dbf_password", "dbf_unicode", "dbf_codepage"})
            EXPECT_TRUE(run.Out.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(key)))) << key;
        EXPECT_TRUE(run.Err.isEmpty());
    }
    const TRunResult version = RunFerroquill({"--version"});
    EXPECT_EQ(version.Code, 0);
    EXPECT_TRUE(version.Out.startsWith("Ferroquill ")) << version.Out.toStdString();
}

TEST(CmdLineRun, WithoutLogonValuesTheLogSaysWhyAndTheCodeIsTwo)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("run.log");
    const TRunResult run = RunFerroquill({"logfile=" + log});
    EXPECT_EQ(run.Code, 2);
    EXPECT_TRUE(ReadText(log).contains("[error]\tNo logon for the source database: give its logon keys on the command line"));
    EXPECT_TRUE(run.Err.isEmpty()) << "with a log file, errors go there";
}

TEST(CmdLineRun, WithoutLogfileErrorsGoToStandardErrorAndNoFileIsWritten)
{
    QTemporaryDir dir;
    // The shell starts the run inside an empty temporary folder, so any log it wrote to the
    // working folder would be found below; the session file does not exist, yet the missing logon
    // is what gets reported.
    const TRunResult run = RunShell("cd '" + dir.path() + "' && \"$FQ_EXE\" session=none.ula");
    EXPECT_EQ(run.Code, 2);
    EXPECT_TRUE(run.Err.contains("No logon for the source database")) << run.Err.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(CmdLineRun, RefusedLogonEndsWithCodeThreeAndRunsNothing)
{
    QTemporaryDir dir;
    const QString log = dir.filePath("run.log");
    // Nothing is expected to listen on port 1 of the loopback address; never.sql is never created,
    // and the log check below shows the run stopped before executing any statement.
    const TRunResult run = RunFerroquill({"mysql_server=127.0.0.1", "mysql_port=1", "mysql_database=x",
        "dbf_database=" + dir.path(), "sql=" + dir.filePath("never.sql"), "logfile=" + log});
    EXPECT_EQ(run.Code, 3);
    const QString text = ReadText(log);
    EXPECT_TRUE(text.contains("Cannot log on to the database \"x\" with the command-line logon: ")) << text.toStdString();
    EXPECT_FALSE(text.contains("start execute sql."));
}

TEST(CmdLineRun, UnwritableLogFileIsReportedOnStandardError)
{
    // The folder does not exist, so the log file cannot be created.
    const TRunResult run = RunFerroquill({"logfile=/nonexistent-folder/run.log"});
    EXPECT_EQ(run.Code, 2);
    // Refused before anything else is tried.
    EXPECT_TRUE(run.Err.contains("The log file \"/nonexistent-folder/run.log\" cannot be written")) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains("No logon for the source database")) << run.Err.toStdString();
}

} // namespace
