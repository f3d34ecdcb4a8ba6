// Usage and version texts of the command line.
#include "app/CmdLineUsage.h"

#include <QFileInfo>

namespace {
struct TKeyHelp {
    const char* Key;
    const char* Meaning;
};

const TKeyHelp kKeys[] = {
    {"session", "session file to run (.uld, .ulq, .uls, .ula); its SourceDB/TargetDB sections give the logons"},
    {"workspace", "text file listing session files, one path per line, run in order"},
    {"source_sql", "SQL script file to run on the source database"},
    {"dest_sql", "SQL script file to run on the destination database"},
    {"sql", "SQL script file to run on the source database, or the destination without a source"},
    {"logfile", "log file of the run; without it errors and the summary go to standard error"},
    {"mysql_server", "MySQL server host (short form: server)"},
    {"mysql_port", "MySQL server port (short form: port)"},
    {"mysql_database", "MySQL database (short form: database)"},
    {"mysql_username", "MySQL user name (short form: username)"},
    {"mysql_password", "MySQL password (short form: password)"},
    {"mysql_unicode", "true/false: talk to MySQL in Unicode (short form: unicode)"},
    {"dbf_database", "folder of the DBF tables"},
    {"dbf_format", "DBF format: dfAuto, dfdBaseIII, dfdBaseIV, dfdBaseV, dfdBaseVII, dfFoxPro2, dfVisualFoxPro, dfHiPerSix, dfCodebase, dfClipper"},
    {"dbf_username", "DBF user name"},
    {"dbf_password", "DBF password"},
    {"dbf_unicode", "true/false: DBF text in Unicode"},
    {"dbf_codepage", "code page of new DBF tables: dpDefault (the system ANSI code page), dpWesternEuropeanANSI, dpGreekANSI, dpCyrillicDOS, ..."},
};
} // namespace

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
    for (const TKeyHelp& key : kKeys)
        text += QStringLiteral("  %1  %2\n").arg(QLatin1String(key.Key), -14).arg(QLatin1String(key.Meaning));
    text += QStringLiteral("\nExit codes:\n"
                           "  0  every item of every session succeeded\n"
                           "  1  an item failed, was converted partly or was stopped; a script failed\n"
                           "  2  bad parameters, or a session, workspace or script file missing, unreadable or invalid\n"
                           "  3  a database could not be logged on to\n"
                           "  4  the program itself failed (could not start, unexpected error)\n"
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
