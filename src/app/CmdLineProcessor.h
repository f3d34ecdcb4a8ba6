#pragma once

#include "app/ExitCodes.h"
#include "convert/RunContext.h"
#include "db/CmdLineKey.h"

#include "app/RunSummary.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <span>
#include <utility>
#include <vector>

class TFileLogAppender;
class TLogAppender;
class TLogger;
class TSessionObjectFactory;

// The keys of the run itself; the logon keys belong to each kind's logon option.
enum class TRunKey {
    Session,
    Workspace,
    SourceSql,
    DestSql,
    Sql,
    LogFile,
    // A session file written from the keys below instead of a run.
    WriteSession,
    Kind,
    SourceSchema,
    SourceTables,
    SourceQuery,
    DestTable,
    LoadType,
    KeyFields,
    ErrorLimit,
    Rows,
    SkipRows,
    MysqlTimeout,
    ReplaceUnmappable,
    // Too fine fractions of a second are rounded rather than failing their row.
    RoundTime,
    // A NULL into a field without a form for it is stored as 0 rather than failing its row.
    NullAsZero,
    // How number texts are read (parentheses as negatives or not).
    NumberFormat,
    // The field DOUBLE and FLOAT columns get in new tables.
    DoubleField,
    // Read back and check each written table (a run's value overrides the session's).
    Verify,
    // Tables and memo files may grow past 2 GB, up to the format's limit.
    LargeFiles,
    // A <table>.map.csv beside each table whose names or types differ from the source's.
    ColumnMap,
    // With WriteSession: where the written logons keep their passwords (the file or the keyring).
    PasswordStore,
    // A damaged table is mended (what cannot be read dropped, with a report) before rows go in.
    Repair,
    // What writes do with index tags of other programs this program cannot evaluate.
    ForeignTags,
    // Warnings stay out of standard error (they are still logged).
    Quiet,
    // The machine-readable summary (JSON) written at the end of the run.
    Summary,
    // Logons, session and source structure checked, nothing written.
    Check,
    // Which side is the source: MySQL into DBF (the default) or a DBF folder into MySQL.
    Direction,
    // The items of a TableSetToTableSet session run in this many processes at once.
    Parallel,
};

// What a run key does beside session= or workspace=.
enum class TKeyUse {
    Run, // a key of the run itself
    SessionOnly, // fills a session file through write_session=; refused beside session=
    Overrides, // applies to a run of a session, over the session's own key
};

// One row of the run keys: --help, the manual page, the parser, the session writer and the
// README's key table read it. New rows may leave out the fields after Key.
struct TRunCmdLineKey {
    TRunKey Run;
    TCmdLineKey Key;
    TKeyUse Use = TKeyUse::Run;
    QString SessionKey = {}; // the key of the session file's [Load] it stands for
    QString Example = {}; // a value as a user gives it
};

// The parameters, the command-line log and the guarded run of a command-line run.
//
// Arguments follow one grammar: key=value, the key before the first "=", compared without regard
// to case, the first occurrence of a key counts, values trimmed of white space and control
// characters; a value is otherwise taken literally, double quotes included (only a command line
// that arrives as one string, as on Windows, is split with quotes grouping); unknown keys are
// refused when the known keys are set.
class TCmdLineProcessor {
public:
    // arguments: the process parameters without the program.
    explicit TCmdLineProcessor(QStringList arguments);
    virtual ~TCmdLineProcessor();
    TCmdLineProcessor(const TCmdLineProcessor&) = delete;
    TCmdLineProcessor& operator=(const TCmdLineProcessor&) = delete;

    // InitParams, then Process inside a guard; false when there are no parameters, the log file
    // cannot be written or Process failed.
    bool Execute();
    virtual bool Process();

    void SetSessionObjectFactory(TSessionObjectFactory* factory) { SessionObjectFactory = factory; }
    // The keys the command line accepts; with them, any other key, an argument without "=" or a
    // value a key refuses ends the run with BadInput before anything runs.
    void SetKnownKeys(QList<TCmdLineKey> keys) { FKnownKeys = std::move(keys); }
    // The worst outcome met so far.
    TExitCode ExitCode() const { return FExitCode; }

    const QStringList& Params() const { return FParams; }
    // Refuses a parallel= value that is no number of processes the program starts.
    static QString CheckParallelValue(const QString& value);
    // The process runs a share of a run split between processes (the hidden parallel_part= key).
    bool IsShare() const;
    const QString& LogFileName() const { return FLogFileName; }

    // The trimmed value of the first argument named key; empty when there is none.
    QString ParamValue(const QString& key) const;
    QString ParamValue(TRunKey key) const;
    // The run keys in the order --help lists them.
    static std::span<const TRunCmdLineKey> RunKeys();
    static const TRunCmdLineKey& RunKey(TRunKey key);
    static QString KeyName(TRunKey key);
    static QString ParamValue(const QStringList& params, const QString& key);
    // Splits a whole command line at white space outside double quotes; quotes are removed and
    // there is no escape character.
    static QStringList SplitCommandLine(const QString& commandLine);
    // Trims white space and control characters at both ends.
    static QString TrimValue(const QString& value);

protected:
    // Records an outcome; the exit code is the worst one recorded.
    void Outcome(TExitCode code);
    // The items a session of the run began, for the summary file; session: its file, folder: the
    // folder of its DBF tables.
    void AddItems(const QString& session, const QString& folder, const std::vector<TItemRecord>& items);
    // The session's own summary file (SummaryFile=) when the command line names none.
    void SetSessionSummaryFile(const QString& fileName);
    TLogger& Logger() const { return *FLogger; }

    TSessionObjectFactory* SessionObjectFactory = nullptr; // not owned

private:
    bool InitParams();
    // The one-line summary on standard error and in the log, and the summary file.
    void FinishRun();
    // Logs the first fault of the arguments (also on standard error when the log is a file).
    bool CheckParams();
    // Why a log file cannot be written (empty: it can); an absent file is not left behind.
    static QString LogFileProblem(const QString& fileName);

    QStringList FArguments;
    QStringList FParams;
    QString FLogFileName;
    TLogger* FLogger = nullptr;
    // The log file, or standard error when no "logfile" is given: nothing fails in silence.
    std::unique_ptr<TLogAppender> FLogAppender;
    // Errors and warnings (errors only with quiet=true) also on standard error.
    std::unique_ptr<TLogAppender> FStdErrAppender;
    TExitCode FExitCode = TExitCode::Success;
    QString FSummaryFile;
    QDateTime FStarted;
    std::vector<TRunSummaryItem> FItems;
    QList<TCmdLineKey> FKnownKeys;
};
