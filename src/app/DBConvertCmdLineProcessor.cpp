// Logon and the actions of a command-line run.
#include "app/DBConvertCmdLineProcessor.h"

#include "app/ConvertSessionCmdHandler.h"
#include "core/ConvertGlobalStore.h"
#include "core/SessionObjectFactory.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "db/SqlExecutor.h"
#include "log/Log.h"
#include "options/WorkspaceFile.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"

#include <QFile>
#include <QFileInfo>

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
        throw TException(QStringLiteral("Can not read \"%1\": %2").arg(path, file.errorString()));
    return TIniFile::DecodeFileText(file.readAll());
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
    if (!LogonDatabases())
        return false;
    RunAction();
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

bool TDBConvertCmdLineProcessor::LogonSource(bool byParams)
{
    TDBLogon& logon = *SourceDBFactory->GetLogon();
    if (byParams)
        return logon.LogonByCmd(Params());
    if (SessionHasSection(QStringLiteral("SourceDB")))
        return logon.LogonByIni(SessionFile, QStringLiteral("SourceDB"));
    if (DestDBFactory == SourceDBFactory && SessionHasSection(QStringLiteral("TargetDB")))
        return logon.LogonByIni(SessionFile, QStringLiteral("TargetDB"));
    BadInput(QStringLiteral("Can not logon Source DB, no cmd params, no ini values."));
    return false;
}

bool TDBConvertCmdLineProcessor::LogonDest(bool byParams)
{
    TDBLogon& logon = *DestDBFactory->GetLogon();
    if (byParams)
        return logon.LogonByCmd(Params());
    if (SessionHasSection(QStringLiteral("TargetDB")))
        return logon.LogonByIni(SessionFile, QStringLiteral("TargetDB"));
    BadInput(QStringLiteral("Can not logon Target DB, no cmd params, no ini values."));
    return false;
}

bool TDBConvertCmdLineProcessor::LogonDatabases()
{
    if (!SourceDBFactory && !DestDBFactory)
        return true;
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
    BadInput(QStringLiteral("nothing to run: give session=, workspace=, source_sql=, dest_sql= or sql=."));
}

void TDBConvertCmdLineProcessor::RunWorkspace()
{
    if (!QFileInfo::exists(WorkspaceFile))
        return BadInput(QStringLiteral("workspace file: ") + WorkspaceFile + QStringLiteral(" not exists."));
    Logger().Info(WorkspaceFile);
    for (const QString& line : TWorkspaceFile::Read(WorkspaceFile)) {
        SessionFile = line;
        RunSession();
    }
}

void TDBConvertCmdLineProcessor::RunSession()
{
    if (!QFileInfo::exists(SessionFile))
        return BadInput(QStringLiteral("session file: ") + SessionFile + QStringLiteral(" not exists."));
    Logger().Info(SessionFile);
    if (!SessionObjectFactory->IsSessionFile(SessionFile))
        return BadInput(QStringLiteral("invalid session file: ") + SessionFile);
    const QString replace = ParamValue(TRunKey::ReplaceUnmappable).toLower();
    TConvertGlobalStore::ReplaceUnmappable = replace == u"true" || replace == u"1" || replace == u"yes";
    TConvertSessionCmdHandler handler(*SessionObjectFactory);
    Outcome(handler.Run(SessionFile, LogFileName()));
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
        return BadInput(QStringLiteral("can not execute sql file, check your parameter sql/source_sql/dest_sql."));
    Logger().Info(QStringLiteral("start execute sql."));
    QString text;
    bool readable = true;
    try {
        text = ReadTextFile(SqlFile);
    } catch (const std::exception& error) {
        readable = false;
        BadInput(QStringLiteral("exception: ") + MessageOf(error));
    }
    if (readable) {
        try {
            TConnSqlExecutor executor(factory->GetConnection());
            Logger().Info(text);
            executor.Execute(text);
        } catch (const std::exception& error) {
            Logger().Error(QStringLiteral("exception: ") + MessageOf(error));
            Outcome(TExitCode::ItemFailed);
        }
    }
    Logger().Info(QStringLiteral("end execute sql."));
}
