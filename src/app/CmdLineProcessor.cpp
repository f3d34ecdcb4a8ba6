// Parameters, command-line log and the guarded run of a command-line run.
#include "app/CmdLineProcessor.h"

#include "app/CmdLineCheck.h"
#include "app/Direction.h"
#include "app/ParallelPart.h"
#include "app/StdErrLogAppender.h"
#include "app/TerminalLine.h"
#include "log/Log.h"
#include "options/SessionKinds.h"
#include "platform/Exception.h"
#include "tables/DBFFormatTypes.h"

#include <QFile>
#include <QFileInfo>

namespace {
// More processes than this only contend for the server and the disk.
constexpr int kMaxParallel = 16;

// Whitespace or any control character counts as trimmable, so TrimValue also strips characters
// such as a stray escape or NUL that are not spaces.
bool IsBlankOrControl(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control;
}

// verify= takes "full" besides the truth values.
QString CheckVerifyValue(const QString& value)
{
    // "full" is matched after trimming and ignoring case, so " FULL " passes. Anything else goes
    // to the truth-value check, whose message is replaced by one that names full as well.
    if (value.trimmed().compare(QLatin1String("full"), Qt::CaseInsensitive) == 0)
        return {};
    return CheckBoolValue(value).isEmpty() ? QString() : QStringLiteral("is neither true, false nor full");
}

QString CheckNumberFormatValue(const QString& value)
{
    // Trimmed and lowered before comparing, so "Accounting " passes; the check only answers and
    // never changes the value.
    const QString v = value.trimmed().toLower();
    return v == u"plain" || v == u"accounting" ? QString() : QStringLiteral("is neither plain nor accounting");
}

QString CheckDoubleFieldValue(const QString& value)
{
    // Only whether DoubleFieldChoice accepts the text matters here; what it parses is discarded.
    return DoubleFieldChoice(value) ? QString() : QStringLiteral("is none of text, N(w,d) and F(w,d)");
}

QString CheckForeignTagsValue(const QString& value)
{
    // Same pattern as the number-format check: trimmed, lowered and compared against the three
    // accepted words.
    const QString v = value.trimmed().toLower();
    return v == u"stop" || v == u"drop" || v == u"keep" ? QString() : QStringLiteral("is none of stop, drop and keep");
}

QString CheckDirectionValue(const QString& value)
{
    // ParseDirection's result is used only as a truth value; the parsed direction is discarded.
    return ParseDirection(value) ? QString() : QStringLiteral("is neither mysql-to-dbf nor dbf-to-mysql");
}

} // namespace

// Unlike the checks around it, this is a class member and so is reachable outside this file. " 4 "
// passes after trimming; "0", "17" and "2.5" fail, the last because toInt refuses a fraction.
QString TCmdLineProcessor::CheckParallelValue(const QString& value)
{
    bool ok = false;
    const int ways = value.trimmed().toInt(&ok);
    return ok && ways >= 1 && ways <= kMaxParallel ? QString()
                                                   : QStringLiteral("is not a whole number from 1 to %1").arg(kMaxParallel);
}

namespace {

QString CheckPasswordStoreValue(const QString& value)
{
    // The parsed store is thrown away; only whether ParsePasswordStore accepts the text matters.
    TPasswordStore store;
    return TLogonOption::ParsePasswordStore(value, store) ? QString() : QStringLiteral("is neither file nor keyring");
}

// The command-line log file; a line it cannot write goes to standard error with the reason, so a
// wrong "logfile" never hides what happened.
class TCmdLineFileAppender : public TFileLogAppender {
public:
    using TFileLogAppender::TFileLogAppender;
    // Set once any line could not be written. Execute reads it after the run and worsens the exit
    // code to BadInput even when Process succeeded.
    bool Failed = false;

    void Append(const QString& line) override
    {
        try {
            // Only a TException is caught. The lost line reaches standard error with the reason
            // appended, and later lines still try the file, because Failed does not stop further
            // attempts.
            TFileLogAppender::Append(line);
        } catch (const TException& error) {
            Failed = true;
            TStdErrLogAppender().Append(line + QStringLiteral("    (") + error.Message() + u')');
        }
    }
};

// Errors and warnings of a run on standard error, for whoever runs it (or reads the cron mail):
// "error: ..." and "warning: ...", one line each.
class TStdErrRunAppender : public TLogAppender {
public:
    void Append(const QString& line) override
    {
        // The level prefixes as the incoming lines carry them, each paired with the word shown to
        // the user; the table is static, so it is built once.
        static const struct {
            QLatin1String Logged;
            QLatin1String Shown;
        } kLevels[] = {{QLatin1String("[error]\t"), QLatin1String("error: ")},
            {QLatin1String("[warn]\t"), QLatin1String("warning: ")}, {QLatin1String("[fatal]\t"), QLatin1String("fatal: ")}};
        QString text = line;
        for (const auto& level : kLevels) {
            // Only the first matching prefix is rewritten, so "[warn]\tdisk nearly full" becomes
            // "warning: disk nearly full"; a line with any other prefix is passed on unchanged.
            if (text.startsWith(level.Logged)) {
                text = level.Shown + text.mid(level.Logged.size());
                break;
            }
        }
        // Each embedded newline is followed by two spaces, so a multi-line message still reads as
        // one indented entry on standard error.
        TTerminalLine::WriteLine(LogLineText(text).replace(u'\n', QStringLiteral("\n  ")));
    }
};
} // namespace

// Only stores the arguments; nothing is parsed until Execute calls InitParams.
TCmdLineProcessor::TCmdLineProcessor(QStringList arguments)
    : FArguments(std::move(arguments))
{
}

// Both appenders are detached from the command-line logger and the global logger before the
// unique_ptr members free them, because InitParams handed those loggers raw pointers. When
// InitParams stopped early, FLogger is null and nothing was added.
TCmdLineProcessor::~TCmdLineProcessor()
{
    for (TLogAppender* appender : {FLogAppender.get(), FStdErrAppender.get()}) {
        if (FLogger && appender) {
            FLogger->RemoveAppender(appender);
            TLog::GlobalLogger().RemoveAppender(appender);
        }
    }
}

// Two indices move inward, and the result is copied once: "\t key \r" becomes "key", and an
// all-blank value meets at begin == end and gives an empty string.
QString TCmdLineProcessor::TrimValue(const QString& value)
{
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && IsBlankOrControl(value[begin]))
        ++begin;
    while (end > begin && IsBlankOrControl(value[end - 1]))
        --end;
    return value.mid(begin, end - begin);
}

// Splits like a simple shell: a double quote toggles quoting and is dropped, and whitespace
// outside quotes ends an argument. There is no escape for a literal quote, so 'a "b c" d' gives a,
// "b c" and d.
QStringList TCmdLineProcessor::SplitCommandLine(const QString& commandLine)
{
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool inArgument = false;
    for (const QChar c : commandLine) {
        // A quote marks an argument as begun even with nothing inside it, so "" on its own yields
        // one empty argument rather than none.
        if (c == u'"') {
            quoted = !quoted;
            inArgument = true;
        } else if (c.isSpace() && !quoted) {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // An unclosed quote runs to the end, so the rest of the line, spaces included, becomes the
    // last argument.
    if (inArgument)
        arguments << current;
    return arguments;
}

// Returns the first param whose trimmed key equals key, ignoring case, with its value trimmed.
// Params without "=" are skipped, and a key given twice keeps its first value. Only the first "="
// splits, so "sql=a=b" gives "a=b". A missing key and an empty value both give an empty string.
QString TCmdLineProcessor::ParamValue(const QStringList& params, const QString& key)
{
    for (const QString& param : params) {
        const qsizetype equals = param.indexOf(u'=');
        if (equals < 0)
            continue;
        if (TrimValue(param.left(equals)).compare(key, Qt::CaseInsensitive) == 0)
            return TrimValue(param.mid(equals + 1));
    }
    return {};
}

// Reads FParams, which stays empty until InitParams copies the arguments in.
QString TCmdLineProcessor::ParamValue(const QString& key) const
{
    return ParamValue(FParams, key);
}

// Reads FArguments rather than FParams, so it gives the right answer even before InitParams. Any
// non-empty value of TParallelPart::Key() marks this process as one share of a split run.
bool TCmdLineProcessor::IsShare() const
{
    return !ParamValue(FArguments, TParallelPart::Key()).isEmpty();
}

// Goes through KeyName, so asking for an enum value that has no row throws instead of reading an
// empty value.
QString TCmdLineProcessor::ParamValue(TRunKey key) const
{
    return ParamValue(KeyName(key));
}

std::span<const TRunCmdLineKey> TCmdLineProcessor::RunKeys()
{
    using enum TKeyUse;
    // One row per run key. Each row holds the enum value; the key's name, an empty short form, its
    // description, and in some rows a text of what applies without it and a value check; then its
    // use, the session entry it maps to where it has one, and an example value. Rows without a
    // check accept any value in TCmdLineCheck.
    static const TRunCmdLineKey keys[] = {
        {TRunKey::Session,
            {QStringLiteral("session"), {},
                QStringLiteral("session file to run (%1); its SourceDB/TargetDB sections give the logons")
                    .arg(SessionExtensionList())},
            Run, {}, QStringLiteral("$HOME/shop.ula")},
        {TRunKey::Workspace,
            {QStringLiteral("workspace"), {},
                QStringLiteral("text file listing session files, one path per line (relative to the file; blank lines "
                               "and lines starting with # are skipped), run in order")},
            Run, {}, QStringLiteral("$HOME/nightly.txt")},
        {TRunKey::SourceSql, {QStringLiteral("source_sql"), {}, QStringLiteral("SQL script file to run on the source database")},
            Run, {}, QStringLiteral("prepare.sql")},
        {TRunKey::DestSql, {QStringLiteral("dest_sql"), {}, QStringLiteral("SQL script file to run on the destination database")},
            Run, {}, QStringLiteral("create.sql")},
        {TRunKey::Sql,
            {QStringLiteral("sql"), {},
                QStringLiteral("SQL script file to run on the source database, or the destination without a source")},
            Run, {}, QStringLiteral("script.sql")},
        {TRunKey::LogFile,
            {QStringLiteral("logfile"), {},
                QStringLiteral("log file of the run; without it errors and the summary go to standard error"),
                QStringLiteral("standard error")},
            Run, {}, QStringLiteral("$HOME/shop.log")},
        {TRunKey::WriteSession,
            {QStringLiteral("write_session"), {},
                QStringLiteral("write this session file from the keys below and the logon keys instead of running; with "
                               "session= a copy of that session with the given keys changed (the same file may be "
                               "named twice)")},
            Run, {}, QStringLiteral("$HOME/shop.ula")},
        {TRunKey::Kind,
            {QStringLiteral("kind"), {},
                QStringLiteral("session kind: TableToTable, QueryToTable, TableSetToTable, TableSetToTableSet"),
                QStringLiteral("from the extension of write_session")},
            SessionOnly, QStringLiteral("ConvertType"), QStringLiteral("TableToTable")},
        {TRunKey::SourceSchema, {QStringLiteral("source_schema"), {}, QStringLiteral("MySQL database of the source tables (none for a DBF folder)")},
            SessionOnly, QStringLiteral("SourceSchema"), QStringLiteral("shop")},
        {TRunKey::SourceTables,
            {QStringLiteral("source_tables"), {}, QStringLiteral("source table, or tables separated by commas")},
            SessionOnly, QStringLiteral("SourceTable, SelectedItems"), QStringLiteral("customers,orders")},
        {TRunKey::SourceQuery, {QStringLiteral("source_query"), {}, QStringLiteral("SQL query of a QueryToTable session")},
            SessionOnly, QStringLiteral("Sql"), QStringLiteral("'select id, name from shop.customers'")},
        {TRunKey::DestTable,
            {QStringLiteral("dest_table"), {},
                QStringLiteral("table to write into, a DBF table or with direction=dbf-to-mysql a MySQL one (TableToTable "
                               "and QueryToTable create a missing one)"),
                QStringLiteral("TableSetToTableSet: \"To Be Created\", a table of each source table's name")},
            SessionOnly, QStringLiteral("DestTable"), QStringLiteral("kunden")},
        {TRunKey::LoadType,
            {QStringLiteral("load_type"), {}, QStringLiteral("Append, Replace, Update, Upsert or \"Struct Only\"")},
            SessionOnly, QStringLiteral("LoadType"), QStringLiteral("Append")},
        {TRunKey::KeyFields, {QStringLiteral("key_fields"), {}, QStringLiteral("key fields of Update and Upsert, separated by commas")},
            SessionOnly, QStringLiteral("UpdateKey"), QStringLiteral("id")},
        {TRunKey::ErrorLimit,
            {QStringLiteral("error_limit"), {},
                QStringLiteral("rows that may fail before an item stops (0: the first failing row stops it; a Replace stopped "
                               "so keeps its old table)")},
            SessionOnly, QStringLiteral("ErrorsToAllow"), QStringLiteral("0")},
        {TRunKey::Rows, {QStringLiteral("rows"), {}, QStringLiteral("copy at most this many rows of each item")},
            SessionOnly, QStringLiteral("LoadRows"), QStringLiteral("1000")},
        {TRunKey::SkipRows, {QStringLiteral("skip_rows"), {}, QStringLiteral("rows to skip first")},
            SessionOnly, QStringLiteral("SkipRows"), QStringLiteral("100")},
        {TRunKey::MysqlTimeout,
            {QStringLiteral("mysql_timeout"), {},
                QStringLiteral("seconds to wait for a silent MySQL server before the run ends (0: no limit)"),
                QStringLiteral("600")},
            Run, {}, QStringLiteral("60")},
        {TRunKey::ReplaceUnmappable,
            {QStringLiteral("dbf_replace_unmappable"), {},
                QStringLiteral("true: characters the target code page lacks become \"?\" (exit code 5) instead "
                               "of failing their row"),
                QStringLiteral("false"), CheckBoolValue},
            Overrides, QStringLiteral("ReplaceUnmappable"), QStringLiteral("true")},
        {TRunKey::RoundTime,
            {QStringLiteral("dbf_round_time"), {},
                QStringLiteral("true: a fraction of a second finer than a date-time field keeps (milliseconds in Visual "
                               "FoxPro T and dBase VII @ fields) is rounded (exit code 5) instead of failing its row"),
                QStringLiteral("the session's RoundTime, false without it"), CheckBoolValue},
            Overrides, QStringLiteral("RoundTime"), QStringLiteral("true")},
        {TRunKey::NullAsZero,
            {QStringLiteral("dbf_null_as_zero"), {},
                QStringLiteral("true: a NULL into a field that has no form for NULL (dBase IV and V O fields) is "
                               "stored as 0 instead of failing its row"),
                QStringLiteral("the session's NullAsZero, false without it"), CheckBoolValue},
            Overrides, QStringLiteral("NullAsZero"), QStringLiteral("true")},
        {TRunKey::NumberFormat,
            {QStringLiteral("number_format"), {},
                QStringLiteral("how texts are read into number fields: plain (\"(12.5)\" fails its row) or accounting "
                               "(\"(12.5)\" is -12.5)"),
                QStringLiteral("the session's NumberFormat, plain without it"), CheckNumberFormatValue},
            Overrides, QStringLiteral("NumberFormat"), QStringLiteral("accounting")},
        {TRunKey::DoubleField,
            {QStringLiteral("dbf_double_field"), {},
                QStringLiteral("the field of new tables for DOUBLE and FLOAT columns outside Visual FoxPro: text (exact), "
                               "N(w,d) or F(w,d) (values rounded to d decimals, exit code 5; a value too wide fails its "
                               "row)"),
                QStringLiteral("the session's DoubleField, text without it"), CheckDoubleFieldValue},
            Overrides, QStringLiteral("DoubleField"), QStringLiteral("N(20,6)")},
        {TRunKey::Verify,
            {QStringLiteral("verify"), {},
                QStringLiteral("true: read each written table back from the disk and check it when its item ends (a fault "
                               "fails the item); full: compare every value written as well; false: no check"),
                QStringLiteral("the session's VerifyAfterWrite, true without it"), CheckVerifyValue},
            Overrides, QStringLiteral("VerifyAfterWrite"), QStringLiteral("full")},
        {TRunKey::LargeFiles,
            {QStringLiteral("large_files"), {},
                QStringLiteral("true: tables and memo files may grow past 2 GB, up to the format's own limit (4 GB; 2 GB "
                               "for FoxPro); false: an item fails before a file would pass 2 GB"),
                QStringLiteral("the session's LargeFiles, false without it"), CheckBoolValue},
            Overrides, QStringLiteral("LargeFiles"), QStringLiteral("true")},
        {TRunKey::ColumnMap,
            {QStringLiteral("column_map"), {},
                QStringLiteral("true: write <table>.map.csv beside each created table whose field names or types differ "
                               "from the source's columns; false: none"),
                QStringLiteral("the session's ColumnMapFile, true without it"), CheckBoolValue},
            Overrides, QStringLiteral("ColumnMapFile"), QStringLiteral("false")},
        {TRunKey::PasswordStore,
            {QStringLiteral("password_store"), {},
                QStringLiteral("with write_session: file keeps the MySQL password enciphered in the session file; keyring "
                               "keeps it in the desktop keyring (Secret Service), the file naming only the entry"),
                QStringLiteral("the base session's store, file without it"), CheckPasswordStoreValue},
            Run, {}, QStringLiteral("keyring")},
        {TRunKey::Repair,
            {QStringLiteral("repair"), {},
                QStringLiteral("true: before rows go into a damaged table (records torn or missing, memo references past "
                               "the memo file's end), keep what can be read, empty what cannot and write a report of it "
                               "beside the table; false: such an item fails before its first row"),
                QStringLiteral("the session's Repair, false without it"), CheckBoolValue},
            Overrides, QStringLiteral("Repair"), QStringLiteral("true")},
        {TRunKey::ForeignTags,
            {QStringLiteral("foreign_tags"), {},
                QStringLiteral("what rows written into an existing table do with index tags of other programs whose "
                               "expressions this program cannot evaluate: stop: the item fails before its first row, "
                               "naming each tag and its expression; drop: those tags are removed from the index; keep: "
                               "they go stale, with a warning"),
                QStringLiteral("the session's ForeignTags, stop without it"), CheckForeignTagsValue},
            Overrides, QStringLiteral("ForeignTags"), QStringLiteral("drop")},
        {TRunKey::Quiet,
            {QStringLiteral("quiet"), {},
                QStringLiteral("true: warnings stay out of standard error (they are still logged); errors and the "
                               "final summary line always reach it"),
                QStringLiteral("false"), CheckBoolValue},
            Run, {}, QStringLiteral("true")},
        {TRunKey::Summary,
            {QStringLiteral("summary"), {},
                QStringLiteral("JSON file written at the end of every run, failed or stopped ones too: the exit code, "
                               "and per item its source, targets, rows read/converted/failed, bad-record file "
                               "(docs/summary.md)"),
                QStringLiteral("the session's SummaryFile, none without it")},
            Overrides, QStringLiteral("SummaryFile"), QStringLiteral("$HOME/shop.json")},
        {TRunKey::Check,
            {QStringLiteral("check"), {},
                QStringLiteral("true: log on, read the session and the source's columns and say what would be "
                               "created, writing no row"),
                QStringLiteral("false"), CheckBoolValue},
            Run, {}, QStringLiteral("true")},
        {TRunKey::Direction,
            {QStringLiteral("direction"), {},
                QStringLiteral("mysql-to-dbf: MySQL tables into a DBF folder; dbf-to-mysql: the tables of the DBF folder "
                               "(dbf_database, source_tables) into the MySQL database (mysql_database); a session whose "
                               "[SourceDB] is a DBF folder runs so without the key"),
                QStringLiteral("the session's [SourceDB], mysql-to-dbf without it"), CheckDirectionValue},
            Run, {}, QStringLiteral("dbf-to-mysql")},
        {TRunKey::Parallel,
            {QStringLiteral("parallel"), {},
                QStringLiteral("the items of a TableSetToTableSet session run in this many processes of the program at "
                               "once (up to %1), each on its own connections; counts, log and summary as in one process. "
                               "Other kinds run their items one after the other")
                    .arg(kMaxParallel),
                QStringLiteral("the session's Parallel, 1 without it"), CheckParallelValue},
            Overrides, QStringLiteral("Parallel"), QStringLiteral("2")},
    };
    // The static array becomes a span over all its rows; its storage lasts for the whole process,
    // so callers may keep the span.
    return keys;
}

const TRunCmdLineKey& TCmdLineProcessor::RunKey(TRunKey key)
{
    // A linear search of the small table; the first row carrying the enum value is returned.
    for (const TRunCmdLineKey& row : RunKeys()) {
        if (row.Run == key)
            return row;
    }
    // No row carries this enum value: TException reports it by the enum's number.
    throw TException(QStringLiteral("No command-line key for run key %1").arg(int(key)));
}

QString TCmdLineProcessor::KeyName(TRunKey key)
{
    // The same search as RunKey, returning only the name.
    for (const TRunCmdLineKey& row : RunKeys()) {
        if (row.Run == key)
            return row.Key.Name;
    }
    throw TException(QStringLiteral("No command-line key for run key %1").arg(int(key)));
}

void TCmdLineProcessor::Outcome(TExitCode code)
{
    // Keeps the worst outcome seen so far, so a later success never hides an earlier failure;
    // which code is worse is TExitCodes::Worse's rule.
    FExitCode = TExitCodes::Worse(FExitCode, code);
}

void TCmdLineProcessor::AddItems(const QString& session, const QString& folder, const std::vector<TItemRecord>& items)
{
    // Each item is stored with the session and folder it came from, in call order; FinishRun
    // copies this list into the summary.
    for (const TItemRecord& item : items)
        FItems.push_back({session, folder, item});
}

void TCmdLineProcessor::SetSessionSummaryFile(const QString& fileName)
{
    // Only an empty FSummaryFile is set, so a summary= on the command line wins over the session's
    // entry and the first call with a name fixes it for the run. A call with an empty name leaves
    // it open for a later call, and a share never takes one.
    if (FSummaryFile.isEmpty() && !IsShare())
        FSummaryFile = fileName;
}

void TCmdLineProcessor::FinishRun()
{
    // A share of a run split between processes: the process that started it reports the run.
    if (IsShare())
        return;
    // The summary gathers the version, the start and end times, the exit code, the log's absolute
    // path, whether this was a check run and every recorded item.
    TRunSummary summary;
    summary.Version = QStringLiteral(FQ_VERSION);
    summary.Started = FStarted;
    summary.Ended = QDateTime::currentDateTime();
    summary.Code = FExitCode;
    summary.LogFile = FLogFileName.isEmpty() ? QString() : QFileInfo(FLogFileName).absoluteFilePath();
    summary.Checked = TCmdLineKey::BoolValue(ParamValue(TRunKey::Check));
    summary.Items = FItems;
    // With no summary file, nothing is written, but the final line below is still produced.
    if (!FSummaryFile.isEmpty()) {
        try {
            summary.Write(FSummaryFile);
        } catch (const TException& error) {
            // Reported through the run's logger when InitParams got that far, otherwise straight
            // to standard error.
            if (FLogger)
                FLogger->Error(error.Message());
            else
                TStdErrLogAppender().Append(error.Message());
            // A summary that cannot be written worsens the run to BadInput, and the summary's own
            // code is updated to match FExitCode.
            FExitCode = TExitCodes::Worse(FExitCode, TExitCode::BadInput);
            summary.Code = FExitCode;
        }
    }
    // The last line of the log and of standard error: what a cron mail shows first.
    const QString line = summary.Line();
    // Appended straight to the file appender with an info prefix instead of going through the
    // loggers, so the line lands once in the log; the standard-error copy comes from the next
    // line.
    if (FLogAppender)
        FLogAppender->Append(LogLevelWord(TLogLevel::Info) + u'\t' + line);
    TTerminalLine::WriteLine(line);
}

QString TCmdLineProcessor::LogFileProblem(const QString& fileName)
{
    // The probe opens the file for append, which creates a missing file and never truncates an
    // existing log.
    QFile file(fileName);
    const bool existed = file.exists();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return QStringLiteral("The log file \"%1\" cannot be written: %2. Give a logfile= in a folder that exists "
                              "and that you may write to; nothing was converted.")
            .arg(fileName, file.errorString());
    file.close();
    // A file the probe created itself is removed again, so a refused run leaves no empty log
    // behind.
    if (!existed)
        file.remove();
    return {};
}

bool TCmdLineProcessor::InitParams()
{
    // Without arguments it returns false at once, and Execute then skips FinishRun entirely.
    if (FArguments.isEmpty())
        return false;
    // FStarted is set before any refusal below, so even a refused run's summary has a start time.
    FStarted = QDateTime::currentDateTime();
    // Each argument is taken as given: the shell has done the quoting already (and a command line
    // that arrives as one string was split by SplitCommandLine, which removes its quotes).
    FParams = FArguments;
    FLogFileName = ParamValue(TRunKey::LogFile);
    // A share process takes no summary file; the process that started the run reports it.
    FSummaryFile = IsShare() ? QString() : ParamValue(TRunKey::Summary);
    // A summary that cannot be written is refused before anything runs, as a log is.
    if (!FSummaryFile.isEmpty()) {
        // The summary is probed before the log, so when both are unwritable only the summary's
        // problem is reported. Its message reuses the log wording with the file's name and key
        // switched, and the name is cleared so FinishRun does not try to write it.
        if (const QString problem = LogFileProblem(FSummaryFile); !problem.isEmpty()) {
            TStdErrLogAppender().Append(QString(problem).replace(QStringLiteral("log file"), QStringLiteral("summary file"))
                                            .replace(QStringLiteral("logfile="), QStringLiteral("summary=")));
            FSummaryFile.clear();
            Outcome(TExitCode::BadInput);
            return false;
        }
    }
    // A run whose log cannot be written is refused before it converts anything: a caller that
    // sees the failure and runs again must not store the rows twice.
    if (!FLogFileName.isEmpty()) {
        if (const QString problem = LogFileProblem(FLogFileName); !problem.isEmpty()) {
            // FLogger is still null here, so the problem goes straight to standard error, and
            // FinishRun's line is the only other output.
            TStdErrLogAppender().Append(problem);
            Outcome(TExitCode::BadInput);
            return false;
        }
    }
    // From here on FLogger is set, which CheckParams and Execute rely on when they log errors.
    FLogger = &TLog::GetLogger(QStringLiteral("cmdline"));
    if (!FLogFileName.isEmpty()) {
        FLogAppender = std::make_unique<TCmdLineFileAppender>(FLogFileName);
        // The file appender is set to info, below the standard-error appender's Warn or Error, so
        // notices reach the log file that standard error leaves out.
        FLogAppender->SetLevelInfo();
        FLogger->AddAppender(FLogAppender.get());
        // Whatever the run's parts report (a table that cannot be created, the indexes a new table
        // does without) belongs in the run's log too, not only in the program's own.
        TLog::GlobalLogger().AddAppender(FLogAppender.get());
    }
    // Every error and warning also reaches standard error, with or without a log file.
    FStdErrAppender = std::make_unique<TStdErrRunAppender>();
    // quiet=true raises the standard-error threshold from Warn to Error, so warnings reach only
    // the log.
    FStdErrAppender->SetLevel(TCmdLineKey::BoolValue(ParamValue(TRunKey::Quiet)) ? TLogLevel::Error : TLogLevel::Warn);
    FLogger->AddAppender(FStdErrAppender.get());
    // Also attached to the global logger, so errors and warnings from any part of the run reach
    // standard error, not only those logged under "cmdline".
    TLog::GlobalLogger().AddAppender(FStdErrAppender.get());
    return true;
}

bool TCmdLineProcessor::CheckParams()
{
    // With no key table the check is skipped and every argument is accepted.
    if (FKnownKeys.isEmpty())
        return true;
    const QString fault = TCmdLineCheck(FKnownKeys).FirstFault(FParams);
    if (fault.isEmpty())
        return true;
    // The first fault goes through FLogger, which InitParams has already set, so it reaches
    // standard error and the log file if there is one.
    FLogger->Error(fault);
    Outcome(TExitCode::BadInput);
    return false;
}

bool TCmdLineProcessor::Execute()
{
    // InitParams must succeed before CheckParams, because the check logs through FLogger.
    // FinishRun ends every path that had arguments, so refusals also get a summary line and file.
    if (!InitParams()) {
        if (!FArguments.isEmpty())
            FinishRun();
        return false;
    }
    if (!CheckParams()) {
        FinishRun();
        return false;
    }
    bool result = false;
    try {
        // Process returning false and any std::exception thrown from it both count as BadInput.
        result = Process();
        if (!result)
            Outcome(TExitCode::BadInput);
    } catch (const std::exception& error) {
        const auto* own = dynamic_cast<const TException*>(&error);
        // A TException's own message is preferred; any other exception is reported by its what()
        // text, read as UTF-8.
        FLogger->Error(own ? own->Message() : QString::fromUtf8(error.what()));
        Outcome(TExitCode::BadInput);
    }
    // A log that lost lines during the run makes the exit code BadInput even when Process
    // succeeded; the returned result stays true in that case.
    const auto* file = dynamic_cast<const TCmdLineFileAppender*>(FLogAppender.get());
    if (file && file->Failed)
        Outcome(TExitCode::BadInput);
    FinishRun();
    return result;
}

bool TCmdLineProcessor::Process()
{
    // This body does no work and reports failure, which Execute counts as BadInput.
    return false;
}
