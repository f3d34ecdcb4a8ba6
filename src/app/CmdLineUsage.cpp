// Usage and version texts of the command line.
#include "app/CmdLineUsage.h"

#include "app/CmdLineProcessor.h"
#include "db/DBFDBLogonOption.h"
#include "db/MysqlDBLogonOption.h"

#include <QFileInfo>

QList<TCmdLineKey> TCmdLineUsage::Keys()
{
    QList<TCmdLineKey> keys;
    for (const TRunCmdLineKey& key : TCmdLineProcessor::RunKeys())
        keys << key.Key;
    for (const auto& key : TMysqlDBLogonOption::CmdLineKeys())
        keys << key.Key;
    for (const auto& key : TDBFDBLogonOption::CmdLineKeys())
        keys << key.Key;
    return keys;
}

QString TCmdLineUsage::Version()
{
    return QStringLiteral("Ferroquill " FQ_VERSION);
}

QString TCmdLineUsage::Usage(const QString& program)
{
    QString text = QStringLiteral("Usage: %1 key=value ...\n"
                                  "Runs one action without a window: workspace, else session, else source_sql,\n"
                                  "else dest_sql, else sql. Keys are matched without regard to case; the first\n"
                                  "occurrence of a key counts; an empty value counts as absent.\n\nKeys:\n")
                       .arg(QFileInfo(program).fileName());
    for (const TCmdLineKey& key : Keys())
        text += QStringLiteral("  %1  %2\n").arg(key.Name, -14).arg(key.HelpLine());
    text += QStringLiteral("\nExit codes:\n"
                           "  0  every item of every session succeeded\n"
                           "  1  an item failed, was converted partly or was stopped; a script failed\n"
                           "  2  bad parameters, or a session, workspace or script file missing, unreadable or invalid\n"
                           "  3  a database could not be logged on to\n"
                           "  4  the program itself failed (could not start, unexpected error)\n"
                           "  5  every item succeeded, but characters the target code page lacks became \"?\"\n"
                           "\n  --help, -h   this text\n  --version    the version\n");
    return text;
}

QString TCmdLineUsage::Answer(const QStringList& arguments, const QString& program)
{
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return Usage(program);
        if (argument == QLatin1String("--version"))
            return Version() + u'\n';
    }
    return {};
}
