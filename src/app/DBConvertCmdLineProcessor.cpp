// Logon and the actions of a command-line run.
#include "app/DBConvertCmdLineProcessor.h"

#include "app/ConvertSessionCmdHandler.h"
#include "app/ParallelPart.h"
#include "app/SessionWriter.h"
#include "convert/BadFileCreator.h"
#include "core/ConvertGlobalStore.h"
#include "core/KindRegistry.h"
#include "core/SessionObjectFactory.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/SqlExecutor.h"
#include "dbaccess/DBConnection.h"
#include "dbfstore/DBFDatabase.h"
#include "log/Log.h"
#include "options/SessionKinds.h"
#include "options/WorkspaceFile.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cstdio>

namespace {
QString MessageOf(const std::exception& error)
{
    const auto* own = dynamic_cast<const TException*>(&error);
    return own ? own->Message() : QString::fromUtf8(error.what());
}

// The whole file as text; raises with the reason when it cannot be read.
QString ReadTextFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TException(QStringLiteral("Cannot read the SQL file %1: %2").arg(path, file.errorString()));
    return TIniFile::DecodeFileText(file.readAll());
}
// Session files hold short key=value lines; a longer line means another file was named.
constexpr qint64 kLongestSessionLine = 1024 * 1024;

// Why a session file cannot be one (empty: it may be): read in blocks, so a file of one huge line
// is refused at once instead of being parsed.
QString SessionFileProblem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The session file %1 cannot be read: %2. Check its name and its permissions.")
            .arg(path, file.errorString());
    qint64 lineLength = 0;
    int lineNumber = 1;
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 16);
        for (const char c : block) {
            if (c == '\n') {
                ++lineNumber;
                lineLength = 0;
            } else if (++lineLength > kLongestSessionLine) {
                return QStringLiteral("The session file %1 is no session file: its line %2 is longer than %3 bytes "
                                      "(session files hold short key=value lines). Check that session= names the "
                                      "right file.")
                    .arg(path)
                    .arg(lineNumber)
                    .arg(kLongestSessionLine);
            }
        }
    }
    return {};
}

// Why a session's values cannot run (empty: they may): names without control characters, and a
// query session must hold its statement.
QString QuerySessionProblem(const QString& path)
{
    const TIniFile ini(path);
    const QString convertType = ini.ReadString(QStringLiteral("Load"), QStringLiteral("ConvertType"));
    const bool query = convertType.isEmpty() ? QFileInfo(path).suffix().compare(QLatin1String("ulq"), Qt::CaseInsensitive) == 0
                                             : convertType.compare(QLatin1String("QueryToTable"), Qt::CaseInsensitive) == 0;
    // A name with a control character (a NUL) names no table any program can open.
    for (const char* key : {"SourceSchema", "SourceTable", "DestSchema", "DestTable", "SelectedItems", "TableMaps"}) {
        const QString value = ini.ReadString(QStringLiteral("Load"), QLatin1String(key));
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i].category() == QChar::Other_Control)
                return QStringLiteral("The session file %1: the value of %2 holds the control character \\x%3 at "
                                      "position %4. Names of schemas and tables are printable text; correct the value.")
                    .arg(path, QLatin1String(key))
                    .arg(value[i].unicode(), 2, 16, QLatin1Char('0'))
                    .arg(i + 1);
        }
    }
    if (!query || !ini.ReadString(QStringLiteral("Load"), QStringLiteral("Sql")).trimmed().isEmpty())
        return {};
    return QStringLiteral("The session file %1 holds no query: a Query To Table session needs its statement as Sql= in "
                          "its [Load] section (docs/sessions.md). Save the session again from the wizard, or write one "
                          "with write_session= and source_query=.")
        .arg(path);
}

// The file a password is read from: it must be readable, and others must not read it.
QString PasswordFileProblem(const QString& path, QStringList* warnings)
{
    QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("The password file %1 (mysql_password_file=) does not exist. Give the file whose "
                              "first line is the MySQL password.")
            .arg(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("The password file %1 (mysql_password_file=) cannot be read: %2.").arg(path, file.errorString());
    if (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther))
        *warnings << QStringLiteral("The password file %1 can be read by other users: chmod 600 %1.").arg(path);
    return {};
}
} // namespace

void TDBConvertCmdLineProcessor::BadInput(const QString& message)
{
    Logger().Error(message);
    Outcome(TExitCode::BadInput);
}

bool TDBConvertCmdLineProcessor::Process()
{
    SessionFile = ParamValue(TRunKey::Session);
    if (const QString target = ParamValue(TRunKey::WriteSession); !target.isEmpty()) {
        WriteSession(target);
        return true;
    }
    if (!SessionKeysRefused())
        return false;
    if (!SessionFile.isEmpty() && ParamValue(TRunKey::Workspace).isEmpty() && QFileInfo::exists(SessionFile)) {
        if (const QString problem = SessionFileProblem(SessionFile); !problem.isEmpty()) {
            BadInput(problem);
            return true;
        }
    }
    if (const QString passwordFile = ParamValue(QStringLiteral("mysql_password_file")); !passwordFile.isEmpty()) {
        QStringList warnings;
        const QString problem = PasswordFileProblem(passwordFile, &warnings);
        for (const QString& warning : warnings)
            Logger().Log(TLogLevel::Warn, warning);
        if (!problem.isEmpty()) {
            BadInput(problem);
            return true;
        }
    }
    // A share of a split run writes beside the other shares: what their runs leave in the folder
    // is theirs (the run that started them cleared the leftovers of crashes before).
    TDBFDatabase::SetFoldersShared(IsShare());
    // Each session of a workspace logs on with its own logons, when it runs.
    if (ParamValue(TRunKey::Workspace).isEmpty() && !LogonDatabases())
        return false;
    RunAction();
    return true;
}

bool TDBConvertCmdLineProcessor::SessionKeysRefused()
{
    if (SessionFile.isEmpty() && ParamValue(TRunKey::Workspace).isEmpty())
        return true;
    // A key that a session holds would otherwise be ignored in silence: the run would do what the
    // file says, not what the command line asked.
    for (const TRunCmdLineKey& row : RunKeys()) {
        const QString value = ParamValue(row.Key.Name);
        if (row.Use != TKeyUse::SessionOnly || value.isEmpty())
            continue;
        const QString message = QStringLiteral("%1= is a key of the session file (%2) and does not apply to a run of "
                                               "session= or workspace=. To change the session, write it: ferroquill "
                                               "write_session=FILE session=FILE %1=%3")
                                    .arg(row.Key.Name, row.SessionKey, value);
        BadInput(message);
        return false;
    }
    return true;
}

bool TDBConvertCmdLineProcessor::HasLogonParams() const
{
    for (const QString& param : Params()) {
        const QString name = param.section(u'=', 0, 0).toLower();
        if (param.contains(u'=') && (name.contains(QLatin1String("database")) || name.contains(QLatin1String("server"))))
            return true;
    }
    return false;
}

bool TDBConvertCmdLineProcessor::SessionHasSection(const QString& name) const
{
    if (SessionFile.isEmpty() || !QFileInfo::exists(SessionFile))
        return false;
    return TIniFile(SessionFile).Sections().contains(name, Qt::CaseInsensitive);
}

// A session's logon section is the base; each logon key on the command line replaces that one value.
bool TDBConvertCmdLineProcessor::LogonSource(bool byParams)
{
    TDBLogon& logon = *SourceDBFactory->GetLogon();
    if (SessionHasSection(QStringLiteral("SourceDB")))
        return logon.LogonByIniAndCmd(SessionFile, QStringLiteral("SourceDB"), Params());
    if (DestDBFactory == SourceDBFactory && SessionHasSection(QStringLiteral("TargetDB")))
        return logon.LogonByIniAndCmd(SessionFile, QStringLiteral("TargetDB"), Params());
    if (byParams)
        return logon.LogonByCmd(Params());
    BadInput(NoLogonMessage(QStringLiteral("source"), QStringLiteral("SourceDB")));
    return false;
}

bool TDBConvertCmdLineProcessor::LogonDest(bool byParams)
{
    TDBLogon& logon = *DestDBFactory->GetLogon();
    if (SessionHasSection(QStringLiteral("TargetDB")))
        return logon.LogonByIniAndCmd(SessionFile, QStringLiteral("TargetDB"), Params());
    if (byParams)
        return logon.LogonByCmd(Params());
    BadInput(NoLogonMessage(QStringLiteral("destination"), QStringLiteral("TargetDB")));
    return false;
}

QString TDBConvertCmdLineProcessor::NoLogonMessage(const QString& side, const QString& section) const
{
    const QString where = SessionFile.isEmpty() ? QStringLiteral("a session file (session=) whose [%1] section holds one").arg(section)
        : !QFileInfo::exists(SessionFile)       ? QStringLiteral("an existing session file: %1 does not exist").arg(SessionFile)
                                                : QStringLiteral("a [%1] section in the session file %2").arg(section, SessionFile);
    return QStringLiteral("No logon for the %1 database: give its logon keys on the command line (ferroquill --help "
                          "lists them) or %2.")
        .arg(side, where);
}

bool TDBConvertCmdLineProcessor::SetServerTimeout()
{
    const QString text = ParamValue(TRunKey::MysqlTimeout);
    bool ok = text.isEmpty();
    const int seconds = ok ? kDefaultServerTimeout : text.toInt(&ok);
    if (!ok || seconds < 0) {
        BadInput(QStringLiteral("mysql_timeout=%1 is no number of seconds; give a whole number, 0 for no limit.").arg(text));
        return false;
    }
    // A cron job must not wait for ever on a server that stopped answering.
    for (TDBObjectFactory* factory : {SourceDBFactory, DestDBFactory}) {
        if (factory && factory->GetConnection())
            factory->GetConnection()->SetProviderOption(QStringLiteral("ReadTimeout"), QString::number(seconds));
    }
    return true;
}

bool TDBConvertCmdLineProcessor::LogonDatabases()
{
    if (!SourceDBFactory && !DestDBFactory)
        return true;
    if (!SetServerTimeout())
        return false;
    const bool byParams = HasLogonParams();
    try {
        bool result = true;
        if (SourceDBFactory) {
            result = LogonSource(byParams);
            if (!result)
                return false;
        }
        if (DestDBFactory == SourceDBFactory)
            return result;
        // Only a DBF destination needs the folder key; a MySQL one (a folder loaded into MySQL)
        // logs on by the mysql_* keys below.
        const bool destIsFolder = DestDBFactory && TKindRegistry::KindOf(DestDBFactory->GetDBType()) == u"DBF";
        if (destIsFolder && byParams && !SessionHasSection(QStringLiteral("TargetDB"))
            && ParamValue(QStringLiteral("dbf_database")).isEmpty()) {
            // Without a DBF folder there is no destination: a script for the source runs without
            // one, anything else is told what to give (not "Cannot log on to the database """).
            const bool needsDest = !ParamValue(TRunKey::Session).isEmpty() || !ParamValue(TRunKey::Workspace).isEmpty()
                || !ParamValue(TRunKey::DestSql).isEmpty() || (SourceDBFactory == nullptr);
            if (!needsDest) {
                DestDBFactory = nullptr;
                return result;
            }
            BadInput(QStringLiteral("No DBF folder for the destination: give dbf_database=<folder>, or a session file "
                                    "whose [TargetDB] section names one."));
            return false;
        }
        if (DestDBFactory)
            result = LogonDest(byParams);
        return result;
    } catch (const std::exception& error) {
        Logger().Error(MessageOf(error));
        Outcome(TExitCode::LogonFailed);
        return false;
    }
}

void TDBConvertCmdLineProcessor::RunAction()
{
    WorkspaceFile = ParamValue(TRunKey::Workspace);
    if (!WorkspaceFile.isEmpty())
        return RunWorkspace();
    if (!SessionFile.isEmpty())
        return RunSession();
    static const struct {
        TRunKey Key;
        const char* Target;
    } kScriptKeys[] = {{TRunKey::SourceSql, "source"}, {TRunKey::DestSql, "dest"}, {TRunKey::Sql, "check"}};
    for (const auto& script : kScriptKeys) {
        SqlFile = ParamValue(script.Key);
        if (!SqlFile.isEmpty()) {
            SqlTarget = QLatin1String(script.Target);
            return RunSqlFile();
        }
    }
    // A run that does nothing must not look like one that did everything.
    BadInput(QStringLiteral("Nothing to run: give session=, workspace=, source_sql=, dest_sql= or sql=."));
}

void TDBConvertCmdLineProcessor::WriteSession(const QString& target)
{
    TSessionWriter writer(*SessionObjectFactory, Params());
    writer.SourceLogon = SourceDBFactory ? SourceDBFactory->GetLogon()->GetLogonOption() : nullptr;
    writer.DestLogon = DestDBFactory && DestDBFactory != SourceDBFactory ? DestDBFactory->GetLogon()->GetLogonOption() : nullptr;
    try {
        writer.Write(target, SessionFile);
    } catch (const std::exception& error) {
        return BadInput(QStringLiteral("The session file %1 was not written: %2").arg(target, MessageOf(error)));
    }
    const QString path = QFileInfo(target).absoluteFilePath();
    Logger().Info(QStringLiteral("Session file written: ") + path);
    std::fputs((path + u'\n').toLocal8Bit().constData(), stdout);
}

void TDBConvertCmdLineProcessor::RunWorkspace()
{
    if (!QFileInfo::exists(WorkspaceFile))
        return BadInput(QStringLiteral("The workspace file %1 does not exist.").arg(WorkspaceFile));
    Logger().Info(WorkspaceFile);
    // One session that cannot run does not keep the others from running; the exit code is the
    // worst outcome of them all.
    for (const QString& file : TWorkspaceFile::SessionFiles(WorkspaceFile)) {
        SessionFile = file;
        if (!QFileInfo::exists(SessionFile)) {
            BadInput(QStringLiteral("The session file %1 named in the workspace %2 does not exist.").arg(SessionFile, WorkspaceFile));
            continue;
        }
        // The run's factories are of one direction; a session of the other would log on wrong.
        const QString kind = TKindRegistry::KindOf(TIniFile(SessionFile).ReadString(QStringLiteral("SourceDB"), QStringLiteral("DBType")).trimmed());
        if (!kind.isEmpty() && SourceDBFactory
            && kind.compare(TKindRegistry::KindOf(SourceDBFactory->GetDBType()), Qt::CaseInsensitive) != 0) {
            BadInput(QStringLiteral("The session %1 named in the workspace %2 reads from %3, but this run reads from %4: "
                                    "run it in a workspace of its own (with direction=%5).")
                         .arg(SessionFile, WorkspaceFile, kind, TKindRegistry::KindOf(SourceDBFactory->GetDBType()),
                             kind.compare(QLatin1String("DBF"), Qt::CaseInsensitive) == 0 ? QStringLiteral("dbf-to-mysql")
                                                                                         : QStringLiteral("mysql-to-dbf")));
            continue;
        }
        try {
            if (LogonDatabases())
                RunSession();
        } catch (const std::exception& error) {
            BadInput(QStringLiteral("The session %1 could not run: %2").arg(SessionFile, MessageOf(error)));
        }
    }
}

void TDBConvertCmdLineProcessor::RunSession()
{
    if (!QFileInfo::exists(SessionFile))
        return BadInput(SessionFile.isEmpty() ? QStringLiteral("A line of the workspace names no session file.")
                                              : QStringLiteral("The session file %1 does not exist.").arg(SessionFile));
    if (const QString problem = SessionFileProblem(SessionFile); !problem.isEmpty())
        return BadInput(problem);
    Logger().Info(SessionFile);
    if (!SessionObjectFactory->IsSessionFile(SessionFile))
        return BadInput(QStringLiteral("%1 is not a session file: its name must end in %2 and it must hold a [Load] "
                                       "section with a known ConvertType.")
                            .arg(SessionFile, SessionExtensionList()));
    if (const QString problem = QuerySessionProblem(SessionFile); !problem.isEmpty())
        return BadInput(problem);
    const QString replace = ParamValue(TRunKey::ReplaceUnmappable).toLower();
    TConvertGlobalStore::ReplaceUnmappable = replace == u"true" || replace == u"1";
    const TIniFile ini(SessionFile);
    SetSessionSummaryFile(ini.ReadString(QStringLiteral("Load"), QStringLiteral("SummaryFile")).trimmed());
    // The DBF side's folder: the target's, or the source's when the folder is read into MySQL;
    // only a DBF target's folder holds the tables the summary and the check describe.
    const bool dbfSource = TKindRegistry::KindOf(ini.ReadString(QStringLiteral("SourceDB"), QStringLiteral("DBType")))
                               .compare(QLatin1String("DBF"), Qt::CaseInsensitive) == 0;
    QString dbfFolder = ParamValue(QStringLiteral("dbf_database"));
    if (dbfFolder.isEmpty())
        dbfFolder = ini.ReadString(dbfSource ? QStringLiteral("SourceDB") : QStringLiteral("TargetDB"), QStringLiteral("Database"))
                        .trimmed();
    const QString folder = dbfSource ? QString() : dbfFolder;
    // Failed rows are never stored nowhere: without a usable home they go beside the log or the tables.
    QStringList fallback;
    // (A share of a split run logs into a temporary folder: its rows go beside the tables.)
    if (!LogFileName().isEmpty() && !IsShare())
        fallback << QFileInfo(LogFileName()).absolutePath();
    fallback << dbfFolder;
    TBadFileCreator::SetFallbackFolders(fallback);
    // The map of a new MySQL table goes beside the session that made it.
    TConvertGlobalStore::ColumnMapFolder = dbfSource ? QFileInfo(SessionFile).absolutePath() : QString();
    const QString round = ParamValue(TRunKey::RoundTime).toLower();
    TConvertGlobalStore::RoundTime = round == u"true" || round == u"1";
    const QString nullAsZero = ParamValue(TRunKey::NullAsZero).toLower();
    TConvertGlobalStore::NullAsZero = nullAsZero == u"true" || nullAsZero == u"1";
    TConvertGlobalStore::NumberFormat = ParamValue(TRunKey::NumberFormat).trimmed();
    TConvertGlobalStore::DoubleFieldOverride = ParamValue(TRunKey::DoubleField).trimmed();
    TConvertSessionCmdHandler handler(*SessionObjectFactory);
    handler.PartBase = ParamValue(TParallelPart::Key());
    QString parallel = ParamValue(TRunKey::Parallel);
    if (parallel.isEmpty())
        parallel = ini.ReadString(QStringLiteral("Load"), QStringLiteral("Parallel")).trimmed();
    if (const QString fault = parallel.isEmpty() ? QString() : CheckParallelValue(parallel); !fault.isEmpty())
        return BadInput(QStringLiteral("The session %1 says Parallel=%2, which %3.").arg(SessionFile, parallel, fault));
    handler.Parallel = parallel.isEmpty() ? 1 : parallel.toInt();
    handler.ParallelArguments = ShareArguments();
    TRunContext run;
    const auto addItems = qScopeGuard([&] { AddItems(QFileInfo(SessionFile).absoluteFilePath(), folder, run.Items); });
    if (TCmdLineKey::BoolValue(ParamValue(TRunKey::Check)))
        return Outcome(handler.Check(SessionFile, folder, run));
    Outcome(handler.Run(SessionFile, LogFileName(), ParamValue(TRunKey::Verify), ParamValue(TRunKey::LargeFiles),
        ParamValue(TRunKey::ColumnMap), ParamValue(TRunKey::Repair), ParamValue(TRunKey::ForeignTags), run));
}

QStringList TDBConvertCmdLineProcessor::ShareArguments() const
{
    // Each process runs this session alone; the log, the summary and the split are the run's.
    static const TRunKey kRunOwn[] = {TRunKey::Session, TRunKey::Workspace, TRunKey::LogFile, TRunKey::Summary,
        TRunKey::Parallel, TRunKey::WriteSession, TRunKey::Check};
    QStringList arguments {KeyName(TRunKey::Session) + u'=' + QFileInfo(SessionFile).absoluteFilePath()};
    for (const QString& param : Params()) {
        const QString key = TrimValue(param.section(u'=', 0, 0));
        bool own = key.compare(TParallelPart::Key(), Qt::CaseInsensitive) == 0;
        for (const TRunKey run : kRunOwn)
            own = own || key.compare(KeyName(run), Qt::CaseInsensitive) == 0;
        if (!own)
            arguments << param;
    }
    return arguments;
}

TDBObjectFactory* TDBConvertCmdLineProcessor::SqlFactory() const
{
    if (SqlTarget == QLatin1String("source"))
        return SourceDBFactory;
    if (SqlTarget == QLatin1String("dest"))
        return DestDBFactory;
    return SourceDBFactory ? SourceDBFactory : DestDBFactory;
}

void TDBConvertCmdLineProcessor::RunSqlFile()
{
    TDBObjectFactory* factory = SqlFactory();
    if (!factory)
        return BadInput(QStringLiteral("No database to run the SQL file %1 on: check sql=, source_sql= and dest_sql=.").arg(SqlFile));
    Logger().Info(QStringLiteral("start execute sql."));
    QString text;
    bool readable = true;
    try {
        text = ReadTextFile(SqlFile);
    } catch (const std::exception& error) {
        readable = false;
        BadInput(MessageOf(error));
    }
    if (readable && TCmdLineKey::BoolValue(ParamValue(TRunKey::Check))) {
        Logger().Info(QStringLiteral("Check: the SQL file %1 (%2 characters) would be run; it was not.").arg(SqlFile).arg(text.size()));
        readable = false;
    }
    if (readable) {
        try {
            TConnSqlExecutor executor(factory->GetConnection());
            Logger().Info(text);
            executor.Execute(text);
        } catch (const std::exception& error) {
            Logger().Error(QStringLiteral("The SQL file %1 failed: %2").arg(SqlFile, MessageOf(error)));
            Outcome(TExitCode::ItemFailed);
        }
    }
    Logger().Info(QStringLiteral("end execute sql."));
}
