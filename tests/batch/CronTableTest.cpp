// The crontab model: Ferroquill's tasks found among foreign lines, which stay byte for byte through
// every change; batch-file paths that survive cron's "%" rule and sh; the schedule checks and words.
#include "batch/CronTable.h"
#include "common/ErrorOf.h"
#include "common/QtPrinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Foreign lines of every awkward kind: environment, CR LF, bytes that are no UTF-8, a marker-like
// comment over a line that is not ours, and no line break at the very end.
const QByteArray kForeignHead = "MAILTO=ops@example.com\n"
                                "# m h dom mon dow command\r\n"
                                "*/5 * * * * /usr/bin/backup --tag caf\xe9 >/dev/null 2>&1\n"
                                "# Ferroquill task: handmade\n"
                                "0 1 * * * /usr/local/bin/other-tool\n"
                                "\n";
// Has no final line break; Text must add exactly one before anything is appended.
const QByteArray kForeignTail = "@reboot /usr/bin/start-agent";

// Dereferences Parse's result, so callers pass only five-field strings; the range check happens
// later, in Add.
TCronTask Task(const QString& name, const QString& fields, const QString& batchFile)
{
    return {name, *TCronSchedule::Parse(fields), batchFile};
}

TEST(CronTable, TasksChangeWhileForeignLinesStayByteForByte)
{
    // The "handmade" marker sits over a command that is not written as a task, so it is not
    // counted as a task.
    TCronTable table(kForeignHead + kForeignTail);
    EXPECT_TRUE(table.Tasks().isEmpty()) << "a marker over a foreign command is not ours";
    EXPECT_EQ(table.Text(), kForeignHead + kForeignTail + "\n") << "only the missing last line break is added";

    // Tasks are appended after all foreign lines; the space in the path forces single quotes
    // around it.
    table.Add(Task("nightly", "30 2 * * 1-5", "/jobs/orders run.sh"));
    table.Add(Task("hourly", "0 * * * *", "/jobs/stock.sh"));
    const QByteArray ours = "# Ferroquill task: nightly\n30 2 * * 1-5 /bin/sh '/jobs/orders run.sh'\n"
                            "# Ferroquill task: hourly\n0 * * * * /bin/sh '/jobs/stock.sh'\n";
    EXPECT_EQ(table.Text(), kForeignHead + kForeignTail + "\n" + ours);

    // What crontab gives back is read as the same tasks.
    TCronTable again(table.Text());
    // ASSERT rather than EXPECT: the [0] accesses below would read past the end if fewer tasks
    // came back.
    ASSERT_EQ(again.Tasks().size(), 2);
    EXPECT_EQ(again.Tasks()[0].Name, "nightly");
    EXPECT_EQ(again.Tasks()[0].Schedule.Text(), "30 2 * * 1-5");
    EXPECT_EQ(again.Tasks()[0].BatchFile, "/jobs/orders run.sh");
    EXPECT_EQ(again.IndexOfBatchFile("/jobs/stock.sh"), 1);
    // Task lines taken from the first table are found in the reparsed one at the same index, so
    // the two tables agree line for line.
    EXPECT_EQ(again.IndexOfLines(table.TaskLines(1)), 1);

    // Replace rewrites only that task's two lines in place; the second task and the foreign lines
    // stay untouched.
    again.Replace(0, Task("nightly", "45 3 * * *", "/jobs/orders run.sh"));
    EXPECT_EQ(again.Text(), kForeignHead + kForeignTail + "\n"
            + "# Ferroquill task: nightly\n45 3 * * * /bin/sh '/jobs/orders run.sh'\n"
            + "# Ferroquill task: hourly\n0 * * * * /bin/sh '/jobs/stock.sh'\n");
    // Indexes shift after a removal, so removing index 0 twice removes both tasks.
    again.Remove(0);
    again.Remove(0);
    EXPECT_EQ(again.Text(), kForeignHead + kForeignTail + "\n");
    // An empty table yields empty text, with no line break added.
    EXPECT_TRUE(TCronTable().Text().isEmpty());
}

TEST(CronTable, TasksThatCannotBeWrittenAreRefusedWithTheValue)
{
    // One table is shared by every case; each refused Add must leave its text empty, which shows
    // that a refusal writes nothing.
    TCronTable table;
    const struct {
        TCronTask Task;
        const char* Message;
    } cases[] = {
        {{" ", {}, "/j.sh"}, "Please enter the task name."},
        {{"a\nb", {}, "/j.sh"}, "The task name \"a\nb\" may not hold a line break."},
        {{"n", {}, ""}, "Please enter batch file name."},
        {{"n", {}, "/j\n.sh"}, "The batch file name \"/j\n.sh\" may not hold a line break."},
        {{"n", {}, "/a\\%b.sh"}, "The batch file name \"/a\\%b.sh\" may not hold \"\\%\": cron can not run it."},
        {Task("n", "0 24 * * *", "/j.sh"), "Hour \"24\" is not valid: 24 is outside 0 to 23."},
    };
    for (const auto& c : cases) {
        // ErrorOf returns "<no error>" when Add accepts a task, and that string matches none of
        // the expected messages.
        EXPECT_EQ(ErrorOf([&] { table.Add(c.Task); }), c.Message);
        EXPECT_TRUE(table.Text().isEmpty());
    }
}

// cron's own step before sh: an unescaped "%" ends the command, "\%" is a "%".
QByteArray AsCronRunsIt(QByteArray command)
{
    // A "\%" loses its backslash, and ++i then steps over the "%" now at i, so it is kept; e.g.
    // "a\%b%c" gives "a%b".
    for (qsizetype i = 0; i < command.size(); ++i) {
        if (command[i] == '\\' && i + 1 < command.size() && command[i + 1] == '%')
            command.remove(i, 1);
        else if (command[i] == '%')
            return command.left(i);
    }
    return command;
}

TEST(CronTable, AwkwardPathsReachShAsTheyAre)
{
    QTemporaryDir dir;
    // Each name carries something sh or cron would otherwise interpret: a quote, "%", "$",
    // backticks, double quotes, ";" or non-ASCII letters.
    for (const QString name : {"plain.sh", "it's 100% done.sh", "$HOME `id` \"q\".sh", "Übersicht; rm -rf x.sh"}) {
        const QString path = dir.filePath(name);
        QFile script(path);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // When sh runs a script file, $0 holds the path it was given, so the output shows exactly
        // which path reached sh.
        script.write("echo ran \"$0\"\n");
        script.close();
        const QByteArray command = TCronTable::Command(path);
        EXPECT_EQ(TCronTable::BatchFileOf(command), path);
        QProcess sh;
        // Runs the command the way cron does: first cron's "%" step, then sh -c.
        sh.start("/bin/sh", {"-c", QString::fromUtf8(AsCronRunsIt(command))});
        ASSERT_TRUE(sh.waitForFinished(10000));
        EXPECT_EQ(QString::fromUtf8(sh.readAllStandardOutput()), "ran " + path + "\n") << command.toStdString();
    }
    // Only single-quoted paths after /bin/sh count as batch files; anything else yields an empty
    // path.
    EXPECT_EQ(TCronTable::BatchFileOf("/bin/sh /jobs/x.sh"), "") << "unquoted text is not ours";
    EXPECT_EQ(TCronTable::BatchFileOf("/bin/sh '/jobs/x.sh"), "") << "an open quote is not ours";
}

TEST(CronSchedule, FieldsAreCheckedAndDescribed)
{
    const struct {
        const char* Fields;
        // A Words value that is empty skips the wording check; "0 8-18/2 * * *" shows that a
        // schedule without wording is described by its own fields.
        const char* Fault; // empty: valid
        const char* Words;
    } cases[] = {
        {"30 2 * * *", "", "at 02:30 every day"},
        {"0 2 * * 1-5", "", "at 02:00 on Monday to Friday"},
        {"15 6 1,15 * *", "", "at 06:15 on day 1, 15 of the month"},
        {"0 22 * jan,jul sun", "", "at 22:00 on Sunday in January, July"},
        {"5 * * * *", "", "at minute 5 of every hour"},
        {"*/15 * * * *", "", "every 15 minutes of every hour"},
        {"*/15 7-19 * * *", "", "every 15 minutes of hours 7 to 19 every day"},
        {"5 8,12 * * 1", "", "at minute 5 of hours 8, 12 on Monday"},
        {"0 8-18/2 * * *", "", "0 8-18/2 * * *"},
        {"0 0 * * 7", "", "at 00:00 on Sunday"},
        {"60 * * * *", "Minute \"60\" is not valid: 60 is outside 0 to 59.", ""},
        {"0 5-1 * * *", "Hour \"5-1\" is not valid: the range \"5-1\" runs backwards.", ""},
        {"0 0 0 * *", "Day of month \"0\" is not valid: 0 is outside 1 to 31.", ""},
        {"0 0 * 13 *", "Month \"13\" is not valid: 13 is outside 1 to 12.", ""},
        {"0 0 * * mon-fry", "Day of week \"mon-fry\" is not valid: \"fry\" is no number or name.", ""},
        {"*/0 * * * *", "Minute \"*/0\" is not valid: the step \"0\" is not a number from 1 to 59.", ""},
        {"1,,2 * * * *", "Minute \"1,,2\" is not valid: \"\" is no value, range or *.", ""},
        {"x * * * *", "Minute \"x\" is not valid: \"x\" is no number.", ""},
    };
    for (const auto& c : cases) {
        const std::optional<TCronSchedule> schedule = TCronSchedule::Parse(c.Fields);
        // Parse only splits five fields, so even invalid values parse; Check is what judges their
        // ranges.
        ASSERT_TRUE(schedule) << c.Fields;
        EXPECT_EQ(schedule->Check(), c.Fault) << c.Fields;
        if (*c.Words) {
            EXPECT_EQ(schedule->Describe(), c.Words) << c.Fields;
        }
    }
    // "@weekly" becomes five fields, "@reboot" has no fields to map to, and four fields are too
    // few, so the last two give no schedule.
    EXPECT_EQ(TCronSchedule::Parse("@weekly")->Text(), "0 0 * * 0");
    EXPECT_FALSE(TCronSchedule::Parse("@reboot"));
    EXPECT_FALSE(TCronSchedule::Parse("0 2 * *"));
    EXPECT_EQ(TCronSchedule::Parse("0 2 * * 1-5")->PresetName(), "Every weekday (Monday to Friday)");
    // A schedule that differs from a preset in any field, here the minute, is named "Custom".
    EXPECT_EQ(TCronSchedule::Parse("1 2 * * 1-5")->PresetName(), "Custom");
}

} // namespace
