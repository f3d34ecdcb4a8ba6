// Parameters, command-line log and the guarded run of a command-line run.
#include "app/CmdLineProcessor.h"

#include "app/StdErrLogAppender.h"
#include "log/Log.h"
#include "options/SessionKinds.h"
#include "platform/Exception.h"

namespace {
bool IsBlankOrControl(QChar c)
{
    return c.isSpace() || c.category() == QChar::Other_Control;
}

// The command-line log file; a line it cannot write goes to standard error with the reason, so a
// wrong "logfile" never hides what happened.
class TCmdLineFileAppender : public TFileLogAppender {
public:
    using TFileLogAppender::TFileLogAppender;
    bool Failed = false;

    void Append(const QString& line) override
    {
        try {
            TFileLogAppender::Append(line);
        } catch (const TException& error) {
            Failed = true;
            TStdErrLogAppender().Append(line + QStringLiteral("    (") + error.Message() + u')');
        }
    }
};
} // namespace

TCmdLineProcessor::TCmdLineProcessor(QStringList arguments)
    : FArguments(std::move(arguments))
{
}

TCmdLineProcessor::~TCmdLineProcessor()
{
    if (FLogger && FLogAppender)
        FLogger->RemoveAppender(FLogAppender.get());
}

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

QStringList TCmdLineProcessor::SplitCommandLine(const QString& commandLine)
{
    QStringList arguments;
    QString current;
    bool quoted = false;
    bool inArgument = false;
    for (const QChar c : commandLine) {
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
    if (inArgument)
        arguments << current;
    return arguments;
}

QString TCmdLineProcessor::Unquote(const QString& argument)
{
    QString text = argument;
    text.remove(u'"');
    return text;
}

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

QString TCmdLineProcessor::ParamValue(const QString& key) const
{
    return ParamValue(FParams, key);
}

QString TCmdLineProcessor::ParamValue(TRunKey key) const
{
    return ParamValue(KeyName(key));
}

std::span<const TRunCmdLineKey> TCmdLineProcessor::RunKeys()
{
    static const TRunCmdLineKey keys[] = {
        {TRunKey::Session,
            {QStringLiteral("session"), {},
                QStringLiteral("session file to run (%1); its SourceDB/TargetDB sections give the logons")
                    .arg(SessionExtensionList())}},
        {TRunKey::Workspace,
            {QStringLiteral("workspace"), {}, QStringLiteral("text file listing session files, one path per line, run in order")}},
        {TRunKey::SourceSql, {QStringLiteral("source_sql"), {}, QStringLiteral("SQL script file to run on the source database")}},
        {TRunKey::DestSql, {QStringLiteral("dest_sql"), {}, QStringLiteral("SQL script file to run on the destination database")}},
        {TRunKey::Sql,
            {QStringLiteral("sql"), {},
                QStringLiteral("SQL script file to run on the source database, or the destination without a source")}},
        {TRunKey::LogFile,
            {QStringLiteral("logfile"), {},
                QStringLiteral("log file of the run; without it errors and the summary go to standard error")}},
        {TRunKey::ReplaceUnmappable,
            {QStringLiteral("dbf_replace_unmappable"), {},
                QStringLiteral("true: characters the target code page lacks become \"?\" (exit code 5) instead "
                               "of failing their row")}},
    };
    return keys;
}

QString TCmdLineProcessor::KeyName(TRunKey key)
{
    for (const TRunCmdLineKey& row : RunKeys()) {
        if (row.Run == key)
            return row.Key.Name;
    }
    throw TException(QStringLiteral("No command-line key for run key %1").arg(int(key)));
}

namespace {

// The worse of two outcomes ranks higher: changed values below every failure.
int Rank(TExitCode code)
{
    return code == TExitCode::ValuesChanged ? 1 : code == TExitCode::Success ? 0 : int(code) + 1;
}

} // namespace

void TCmdLineProcessor::Outcome(TExitCode code)
{
    if (Rank(code) > Rank(FExitCode))
        FExitCode = code;
}

bool TCmdLineProcessor::InitParams()
{
    if (FArguments.isEmpty())
        return false;
    for (const QString& argument : FArguments)
        FParams << Unquote(argument);
    FLogFileName = ParamValue(TRunKey::LogFile);
    if (FLogFileName.isEmpty()) {
        FLogAppender = std::make_unique<TStdErrLogAppender>();
        FLogAppender->SetLevelError();
    } else {
        FLogAppender = std::make_unique<TCmdLineFileAppender>(FLogFileName);
        FLogAppender->SetLevelInfo();
    }
    FLogger = &TLog::GetLogger(QStringLiteral("cmdline"));
    FLogger->AddAppender(FLogAppender.get());
    return true;
}

bool TCmdLineProcessor::Execute()
{
    if (!InitParams())
        return false;
    bool result = false;
    try {
        result = Process();
        if (!result)
            Outcome(TExitCode::BadInput);
    } catch (const std::exception& error) {
        const auto* own = dynamic_cast<const TException*>(&error);
        FLogger->Error(own ? own->Message() : QString::fromUtf8(error.what()));
        Outcome(TExitCode::BadInput);
    }
    const auto* file = dynamic_cast<const TCmdLineFileAppender*>(FLogAppender.get());
    if (file && file->Failed)
        Outcome(TExitCode::BadInput);
    return result;
}

bool TCmdLineProcessor::Process()
{
    return false;
}
