// Usage and version texts of the command line.
#include "app/CmdLineUsage.h"

#include "app/CmdLineProcessor.h"
#include "app/ExitCodes.h"
#include "db/DBFDBLogonOption.h"
#include "db/MysqlDBLogonOption.h"
#include "options/SessionKeys.h"

#include <QFileInfo>

#include <algorithm>

// Builds the list that Usage, ManPage and RunKeyTable all read: each run row in RunKeys() order
// with its help suffix, then the MySQL logon keys, then the DBF logon keys; no duplicate names are
// removed.
QList<TCmdLineKey> TCmdLineUsage::Keys()
{
    QList<TCmdLineKey> keys;
    for (const TRunCmdLineKey& row : TCmdLineProcessor::RunKeys()) {
        // The row's key is copied, so the Default and Help changes below touch only the listed
        // key, never the row.
        TCmdLineKey key = row.Key;
        // A key that fills a session key defaults as the session key does.
        if (const TSessionKey* session = FindSessionKey(row.SessionKey.section(u',', 0, 0).trimmed());
            session && key.Default.isEmpty() && row.Use == TKeyUse::SessionOnly)
            key.Default = QString::fromUtf8(session->Default).remove(u'`');
        // The suffix quotes the whole SessionKey text, while the default lookup above uses only
        // its first comma-separated name: a SessionKey of "A, B" takes its default from A but
        // shows "A, B" in the help.
        if (row.Use == TKeyUse::SessionOnly)
            key.Help += QStringLiteral(" [session key %1: for write_session=; refused beside session=]").arg(row.SessionKey);
        else if (row.Use == TKeyUse::Overrides)
            key.Help += QStringLiteral(" [applies to a run, over the session's %1]").arg(row.SessionKey);
        keys << key;
    }
    for (const auto& key : TMysqlDBLogonOption::CmdLineKeys())
        keys << key.Key;
    for (const auto& key : TDBFDBLogonOption::CmdLineKeys())
        keys << key.Key;
    return keys;
}

QString TCmdLineUsage::RunKeyTable()
{
    // Escapes pipes so a help or default text cannot end a Markdown column early: "a|b" becomes
    // "a\|b".
    const auto cell = [](QString text) { return text.replace(u'|', QStringLiteral("\\|")); };
    QString table = QStringLiteral("| Key | Meaning | Default | Example |\n|---|---|---|---|\n");
    const QList<TCmdLineKey> keys = Keys();
    for (const TRunCmdLineKey& row : TCmdLineProcessor::RunKeys()) {
        // Takes help and default from Keys(), not from the row, so the table shows the suffixes
        // and session defaults Keys() adds; the first entry of that name lies among the run rows,
        // which Keys() lists first.
        const auto key = std::find_if(keys.begin(), keys.end(), [&](const TCmdLineKey& k) { return k.Name == row.Key.Name; });
        // The key name goes in unescaped; the Example column stays blank for a row without
        // Example, otherwise it shows `name=example` in code ticks.
        table += QStringLiteral("| `%1` | %2 | %3 | %4 |\n")
                     .arg(row.Key.Name, cell(key->Help), cell(key->Default),
                         row.Example.isEmpty() ? QString() : QStringLiteral("`%1=%2`").arg(row.Key.Name, cell(row.Example)));
    }
    return table;
}

QString TCmdLineUsage::Version()
{
    // FQ_VERSION must expand to a string literal, since it is joined to the text by literal
    // concatenation.
    return QStringLiteral("Ferroquill " FQ_VERSION);
}

namespace {
// One example: its explanation line and the command shown beneath it.
struct TUsageExample {
    const char* What;
    const char* Command;
};

// The examples --help and the manual page show, in this order.
const TUsageExample kExamples[] = {
    {"Run a saved session with the logons it holds, the log in a file:",
        "ferroquill session=$HOME/Documents/Ferroquill/shop.ula logfile=$HOME/shop.log"},
    {"The same from cron, the MySQL password in a file only its owner can read, another DBF folder:",
        "ferroquill session=$HOME/shop.ula logfile=$HOME/shop.log mysql_password_file=$HOME/.shop-password "
        "dbf_database=/srv/dbf"},
    {"Through an SSH tunnel with a key file, MySQL as the SSH server sees it, into dBase III tables:",
        "ferroquill session=shop.ula ssh_host=gw.example.org ssh_username=me ssh_keyfile=$HOME/.ssh/id_ed25519 "
        "mysql_server=127.0.0.1 dbf_format=dfdBaseIII"},
    {"Write a session file from keys instead of running (no logon is needed), then run it:",
        "ferroquill write_session=$HOME/cities.uld source_schema=shop source_tables=cities dest_table=cities "
        "load_type=Replace"},
    {"Run several sessions in order, listed one per line in a text file, with a summary for scripts:",
        "ferroquill workspace=$HOME/nightly.txt logfile=$HOME/nightly.log summary=$HOME/nightly.json"},
    {"A crontab line (crontab -e; one line, no backslashes: cron reads each line on its own):",
        "30 2 * * * ferroquill session=$HOME/shop.ula logfile=$HOME/shop.log summary=$HOME/shop.json quiet=true"},
    {"Check a session without writing a row: logons, session and source columns, what would be created:",
        "ferroquill session=$HOME/shop.ula check=true"},
};

// Shared by Usage, which wraps it, and ManPage, which escapes it for roff, so both say the same.
const char* const kDescription
    = "Runs one action without a window: workspace, else session, else source_sql, else dest_sql, else sql. Keys are "
      "matched without regard to case; the first occurrence of a key counts; an empty value counts as absent. An "
      "unknown key, an argument without \"=\" or a bad value ends the run with exit code 2 before anything runs. With "
      "session=, the session file's [SourceDB] and [TargetDB] sections give the logons, and each logon key given on "
      "the command line replaces that one value; a key marked [session key] is refused there (exit code 2: change the "
      "session with write_session=), one marked [applies to a run] overrides the session's key. A workspace runs each "
      "session with its own logons, its paths relative to the workspace file. Values are taken as the shell passes "
      "them, double quotes included. mysql_password= is visible to other users of the machine: prefer "
      "mysql_password_file= or the environment variable FERROQUILL_MYSQL_PASSWORD (for SSH: FERROQUILL_SSH_PASSWORD, "
      "ssh_keyfile= with FERROQUILL_SSH_PASSPHRASE, or the running SSH agent). Without parameters the program opens its "
      "window.";

// Breaks a text into lines of at most width characters, each after indent.
QString Wrapped(const QString& text, int indent, int width = 100)
{
    QString result;
    QString line;
    // Splitting only at spaces, with empty parts skipped, collapses runs of spaces; a newline in
    // the text is kept inside a word.
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // Breaks before a word when the line, a space and the word would pass the room left after
        // the indent; with indent 18 and width 100 a line holds 82 characters. A word longer than
        // the room stands alone, unsplit.
        if (!line.isEmpty() && line.size() + 1 + word.size() > width - indent) {
            result += QString(indent, u' ') + line + u'\n';
            line.clear();
        }
        // The space goes only between words, so no line begins or ends with one.
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // Flushes the last line; an empty text gives an empty result.
    if (!line.isEmpty())
        result += QString(indent, u' ') + line + u'\n';
    return result;
}

// Text for roff: backslashes and minus signs escaped, a leading dot or quote protected.
QString Roff(const QString& text)
{
    QString escaped = text;
    // Backslashes are escaped first; otherwise the backslash of each new \- would itself become
    // \e.
    escaped.replace(u'\\', QStringLiteral("\\e")).replace(u'-', QStringLiteral("\\-"));
    // A text starting with a dot or quote would be read as a roff request; \& is a zero-width
    // guard before it.
    if (escaped.startsWith(u'.') || escaped.startsWith(u'\''))
        escaped.prepend(QStringLiteral("\\&"));
    return escaped;
}
} // namespace

QString TCmdLineUsage::Usage(const QString& program)
{
    // Only the file name of the program path is shown; both %1 take it.
    QString text = QStringLiteral("Usage: %1 key=value ...\n       %1 --help | --version | --man\n\n")
                       .arg(QFileInfo(program).fileName());
    text += Wrapped(QString::fromUtf8(kDescription), 0) + QStringLiteral("\nKeys:\n");
    // The name is padded on the right to 14 columns, so with its two spaces before and after it
    // fills 18; the help is wrapped at indent 18 and mid(18) drops the first line's indent, which
    // the name occupies. A name longer than 14 pushes that line past the column.
    for (const TCmdLineKey& key : Keys())
        text += QStringLiteral("  %1  ").arg(key.Name, -14) + Wrapped(key.HelpLine(), 18).mid(18);
    text += QStringLiteral("\nExamples:\n");
    // Only the explanation is wrapped; the command stays on one line, indented by four, so it can
    // be copied whole.
    for (const TUsageExample& example : kExamples)
        text += Wrapped(QString::fromUtf8(example.What), 2) + QStringLiteral("    %1\n").arg(QString::fromUtf8(example.Command));
    text += QStringLiteral("\nExit codes: the worst outcome of the run\n");
    // For a one-digit code "  2  " is five characters, matching the indent 5 whose first
    // occurrence mid(5) removes.
    for (const TExitCodeFacts& code : TExitCodes::All())
        text += QStringLiteral("  %1  ").arg(int(code.Code)) + Wrapped(QString::fromUtf8(code.Meaning), 5).mid(5);
    text += QStringLiteral("\n  --help, -h     this text\n  --version, -V  the version\n  --man          this text as a "
                           "manual page (roff)\n");
    return text;
}

QString TCmdLineUsage::ManPage()
{
    // The date field of .TH is left empty; the hyphens here are written already escaped because
    // this text does not pass through Roff.
    QString page = QStringLiteral(".TH FERROQUILL 1 \"\" \"Ferroquill " FQ_VERSION "\" \"User Commands\"\n"
                                  ".SH NAME\nferroquill \\- copy MySQL and MariaDB tables into DBF files\n"
                                  ".SH SYNOPSIS\n.B ferroquill\n.br\n.B ferroquill\n.IR key = value \" ...\"\n"
                                  ".br\n.B ferroquill\n\\-\\-help | \\-\\-version | \\-\\-man\n"
                                  ".SH DESCRIPTION\n");
    page += Roff(QString::fromUtf8(kDescription)) + QStringLiteral("\n.PP\nThe session file format and four annotated "
                                                                   "examples are in /usr/share/doc/ferroquill/sessions.md.\n");
    page += QStringLiteral(".SH KEYS\n");
    // Each key becomes a tagged paragraph with its name in bold.
    for (const TCmdLineKey& key : Keys())
        page += QStringLiteral(".TP\n.B %1\n%2\n").arg(Roff(key.Name), Roff(key.HelpLine()));
    page += QStringLiteral(".SH EXIT STATUS\n");
    for (const TExitCodeFacts& code : TExitCodes::All())
        page += QStringLiteral(".TP\n.B %1\n%2\n").arg(int(code.Code)).arg(Roff(QString::fromUtf8(code.Meaning)));
    page += QStringLiteral(".SH ENVIRONMENT\n"
                           ".TP\n.B FERROQUILL_MYSQL_PASSWORD\nthe MySQL password when neither mysql_password= nor "
                           "mysql_password_file= is given\n"
                           ".TP\n.B FERROQUILL_SSH_PASSWORD\nthe SSH password when ssh_password= is not given\n"
                           ".TP\n.B FERROQUILL_SSH_PASSPHRASE\nthe passphrase of the key file ssh_keyfile=\n");
    page += QStringLiteral(".SH EXAMPLES\n");
    // .nf and .fi stop the command from being refilled, so it prints as written.
    for (const TUsageExample& example : kExamples)
        page += QStringLiteral(".PP\n%1\n.IP\n.nf\n%2\n.fi\n").arg(Roff(QString::fromUtf8(example.What)),
            Roff(QString::fromUtf8(example.Command)));
    // This literal also bypasses Roff, hence the hand-escaped \- in it.
    page += QStringLiteral(
        ".SH FILES\n"
        ".TP\n.I ~/Documents/Ferroquill/\nsession files saved without a folder; bad\\-record files "
        "(<table>_bad.csv, owner\\-only; without a usable home folder beside the log file or in the DBF folder)\n"
        ".TP\n.I logfile= and summary= files\nthe run's log (UTF\\-8) and its JSON summary "
        "(/usr/share/doc/ferroquill/summary.md)\n"
        ".TP\n.I <table>.map.csv\nbeside a created table whose field names or types differ from the source's\n"
        ".TP\n.I ~/.config/Tarnwell/\nsettings and recent lists, written by every run\n"
        ".TP\n.I ~/.local/share/Ferroquill/\nconfig.ini, wizard logs, copies of the last sessions, SSH host keys "
        "(ssh_known_hosts)\n"
        ".TP\n.I ~/.local/share/ferroquill/exception.log\nunexpected errors of the window mode\n"
        ".SH SEE ALSO\n/usr/share/doc/ferroquill/README.md\n");
    return page;
}

// The first recognised argument decides: "-V --help" prints the version. Matching is exact and
// case-sensitive, so "--HELP" is not recognised here.
QString TCmdLineUsage::Answer(const QStringList& arguments, const QString& program)
{
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return Usage(program);
        if (argument == QLatin1String("--version") || argument == QLatin1String("-V"))
            return Version() + u'\n';
        if (argument == QLatin1String("--man"))
            return ManPage();
    }
    // A null text tells the caller that no argument asked for a text.
    return {};
}
