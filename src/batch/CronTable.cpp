// A user's crontab as lines: Ferroquill's tasks found, added, changed and removed; foreign lines kept.
#include "batch/CronTable.h"

#include "batch/BatchOptions.h"
#include "platform/Exception.h"

#include <QRegularExpression>

namespace {
// A task is this marker comment directly followed by its job line, whose command starts with
// kShell.
const QByteArray kMarker = "# Ferroquill task: ";
const QByteArray kShell = "/bin/sh ";

// A job line split into its schedule and its command; nothing when it is no job line.
std::optional<std::pair<TCronSchedule, QByteArray>> SplitJobLine(const QByteArray& line)
{
    // Matches either a lowercase @word or five blank-separated fields, then the command. Because
    // the first four fields exclude '#', comment lines do not match. A schedule that fails Check
    // also makes the line no job line.
    static const QRegularExpression job(QStringLiteral("^[ \\t]*(@[a-z]+|(?:[^ \\t#]+[ \\t]+){4}[^ \\t]+)[ \\t]+(.+)$"));
    const QRegularExpressionMatch match = job.match(QString::fromUtf8(line));
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<TCronSchedule> schedule = TCronSchedule::Parse(match.captured(1));
    if (!schedule || !schedule->Check().isEmpty())
        return std::nullopt;
    return std::make_pair(*schedule, match.captured(2).toUtf8());
}
} // namespace

// A trailing line break would leave an empty last element, which is removed: "a\nb\n" gives ["a",
// "b"], and Text writes the same bytes back.
TCronTable::TCronTable(const QByteArray& text)
{
    if (!text.isEmpty()) {
        FLines = text.split('\n');
        if (text.endsWith('\n'))
            FLines.removeLast();
    }
    Reparse();
}

// Rebuilds the tasks and their line indexes from FLines. A marker not followed by a job of ours is
// skipped, and the marker line stays as a foreign line. Once a task is found, ++i skips its job
// line.
void TCronTable::Reparse()
{
    FTasks.clear();
    FTaskLine.clear();
    for (qsizetype i = 0; i + 1 < FLines.size(); ++i) {
        if (!FLines[i].startsWith(kMarker))
            continue;
        const auto job = SplitJobLine(FLines[i + 1]);
        const QString batchFile = job ? BatchFileOf(job->second) : QString();
        if (batchFile.isEmpty())
            continue;
        FTasks.append({QString::fromUtf8(FLines[i].mid(kMarker.size())).trimmed(), job->first, batchFile});
        FTaskLine.append(int(i));
        ++i;
    }
}

// The two lines are joined without a trailing line break; IndexOfLines compares against this exact
// form.
QByteArray TCronTable::TaskLines(int index) const
{
    return FLines[FTaskLine[index]] + '\n' + FLines[FTaskLine[index] + 1];
}

int TCronTable::IndexOfLines(const QByteArray& lines) const
{
    for (int i = 0; i < FTasks.size(); ++i) {
        if (TaskLines(i) == lines)
            return i;
    }
    return -1;
}

// Exact string comparison; the first task found wins.
int TCronTable::IndexOfBatchFile(const QString& batchFile) const
{
    for (int i = 0; i < FTasks.size(); ++i) {
        if (FTasks[i].BatchFile == batchFile)
            return i;
    }
    return -1;
}

// A line break would split the marker into two lines, and Reparse could no longer pair it with its
// job.
QString TCronTable::CheckName(const QString& name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Please enter the task name.");
    if (name.contains(u'\n') || name.contains(u'\r'))
        return QStringLiteral("The task name \"%1\" may not hold a line break.").arg(name);
    return {};
}

QString TCronTable::CheckBatchFile(const QString& batchFile)
{
    if (batchFile.isEmpty())
        return QStringLiteral("Please enter batch file name.");
    if (batchFile.contains(u'\n') || batchFile.contains(u'\r'))
        return QStringLiteral("The batch file name \"%1\" may not hold a line break.").arg(batchFile);
    // cron takes a backslash before "%" as the escape of the "%" itself.
    if (batchFile.contains(QStringLiteral("\\%")))
        return QStringLiteral("The batch file name \"%1\" may not hold \"\\%\": cron can not run it.").arg(batchFile);
    return {};
}

QString TCronTable::CheckTask(const TCronTask& task)
{
    for (const QString& fault : {CheckName(task.Name), CheckBatchFile(task.BatchFile), task.Schedule.Check()}) {
        if (!fault.isEmpty())
            return fault;
    }
    return {};
}

// Trims the name, as Reparse does when it reads the name back.
QByteArray TCronTable::MarkerLine(const QString& name)
{
    return kMarker + name.trimmed().toUtf8();
}

// "/home/a/50%.sh" becomes "/bin/sh '/home/a/50\%.sh'".
QByteArray TCronTable::Command(const QString& batchFile)
{
    // cron turns an unescaped "%" into a line break before sh sees the command.
    QByteArray quoted = TBatchOptions::ShellQuote(batchFile).toUtf8();
    quoted.replace("%", "\\%");
    return kShell + quoted;
}

// Reverses Command: "/bin/sh 'it'\''s.sh'" gives "it's.sh". Any unquoted plain character, or a
// quote left open, gives empty, so a hand-written command is not taken for a task. "\%" is handled
// before the quoted branch so it also works inside quotes.
QString TCronTable::BatchFileOf(const QByteArray& command)
{
    if (!command.startsWith(kShell))
        return {};
    // Single-quoted runs, backslash escapes between them ("\'" and cron's "\%") and nothing else.
    QByteArray path;
    bool quoted = false;
    const QByteArray text = command.mid(kShell.size()).trimmed();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted && c == '\'')
            quoted = false;
        else if (c == '\\' && i + 1 < text.size() && text[i + 1] == '%')
            path += text[++i];
        else if (quoted)
            path += c;
        else if (c == '\'')
            quoted = true;
        else if (c == '\\' && i + 1 < text.size())
            path += text[++i];
        else
            return {};
    }
    return quoted ? QString() : QString::fromUtf8(path);
}

// Raises with the first check message. Otherwise returns the marker, then the schedule, a space
// and the command.
QList<QByteArray> TCronTable::Lines(const TCronTask& task)
{
    const QString fault = CheckTask(task);
    if (!fault.isEmpty())
        throw TException(fault);
    return {MarkerLine(task.Name), task.Schedule.Text().toUtf8() + ' ' + Command(task.BatchFile)};
}

void TCronTable::Add(const TCronTask& task)
{
    FLines.append(Lines(task));
    Reparse();
}

// Both lines are replaced in place, so the task keeps its position in the crontab.
void TCronTable::Replace(int index, const TCronTask& task)
{
    const QList<QByteArray> lines = Lines(task);
    FLines[FTaskLine[index]] = lines[0];
    FLines[FTaskLine[index] + 1] = lines[1];
    Reparse();
}

// Removing two lines shifts the lines of any later task, so Reparse recomputes every index.
void TCronTable::Remove(int index)
{
    FLines.remove(FTaskLine[index], 2);
    Reparse();
}

QByteArray TCronTable::Text() const
{
    // crontab refuses a last line without its line break, so one is added when there was none.
    return FLines.isEmpty() ? QByteArray() : FLines.join('\n') + '\n';
}
