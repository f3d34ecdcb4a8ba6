// Batch files: the derived names, the checks, the masked logon text, and the script itself:
// UTF-8, executable, every path quoted for sh, no logon value in it, the logons in the session file.
#include "batch/LogonBatchFileCreator.h"
#include "common/ErrorOf.h"
#include "common/KindSetup.h"
#include "db/DBObjectFactory.h"
#include "db/MysqlDBLogonOption.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace {

TEST(BatchFile, NamesAreDerivedFromTheSessionFileOnly)
{
    // orders.uld has its extension replaced; in /a.uld/b.uld only the last part's extension
    // changes; a name without extension gets the suffix added, spaces kept.
    const struct {
        const char* Session;
        const char* Log;
        const char* Batch;
    } cases[] = {
        {"/jobs/orders.uld", "/jobs/orders.log", "/jobs/orders.sh"},
        {"/a.uld/b.uld", "/a.uld/b.log", "/a.uld/b.sh"},
        {"/x y/no extension", "/x y/no extension.log", "/x y/no extension.sh"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TLogonBatchFileCreator::DerivedName(c.Session, ".log"), c.Log);
        // The batch extension gives ".sh", as the expected names show.
        EXPECT_EQ(TLogonBatchFileCreator::DerivedName(c.Session, TLogonBatchFileCreator::BatchExtension()), c.Batch);
    }
}

TEST(BatchFile, PasswordIsMaskedAsAWholeWhateverItHolds)
{
    RegisterKinds();
    auto option = TDBObjectFactory::CreateLogonOption("Mysql");
    // Empty, plain, with a quote, with text shaped like the masked field itself, and blanks only.
    for (const QString password : {"", "plain", "has\"quote", "password=\"x\" tail", "  "}) {
        option->Password = password;
        const QString shown = TLogonBatchFileCreator::MaskedLogonText(*option);
        // No password, no stars that would read as one.
        EXPECT_EQ(shown.contains("mysql_password=\"******\""), !password.isEmpty()) << shown.toStdString();
        // An empty or blank password would be found in almost any text, so only the others are
        // checked for absence.
        if (!password.trimmed().isEmpty()) {
            EXPECT_FALSE(shown.contains(password)) << shown.toStdString();
        }
        // Masking leaves the option's own password unchanged.
        EXPECT_EQ(option->Password, password) << "the option keeps its password";
    }
}

TEST(BatchFile, ChecksStopAtTheFirstMissingName)
{
    TLogonBatchOptions options;
    const struct {
        const char* Session;
        const char* Log;
        const char* Batch;
        const char* Message;
    } cases[] = {
        {"", "l", "b", "Please enter sessoin file name."},
        {"s", "", "b", "Please enter log file name."},
        {"s", "l", "", "Please enter batch file name."},
    };
    // Each case fills all three fields with one left empty, so the message is the one for that
    // field; the check order is session, log, batch.
    for (const auto& c : cases) {
        options.SessionFile = c.Session;
        options.LogFileName = c.Log;
        options.BatchFile = c.Batch;
        EXPECT_FALSE(options.Validate());
        EXPECT_EQ(options.ErrorMessage, c.Message);
    }
}

TEST(BatchFile, ScriptIsExecutableUtf8AndQuotesEveryPathForSh)
{
    RegisterKinds();
    QTemporaryDir dir;
    // An apostrophe, non-ASCII letters, $HOME and backquotes in the folder would be expanded or
    // break the quoting unless each path is single-quoted.
    const QString folder = dir.filePath("Jobs of O'Brien — Übersicht $HOME `x`");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString session = folder + "/orders run.uld";
    {
        QFile file(session);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\r\n[Load]\r\nConvertType=TableToTable\r\n");
    }
    auto source = TDBObjectFactory::CreateLogonOption("Mysql");
    auto& mysql = dynamic_cast<TMysqlDBLogonOption&>(*source);
    mysql.Server = "127.0.0.1";
    mysql.Database = "shop";
    mysql.Port = "3306";
    mysql.Username = "clerk";
    mysql.Password = "s3cret\"pw";
    auto dest = TDBObjectFactory::CreateLogonOption("DBF");
    dest->LoadFromCmdParams({"dbf_database=" + folder});

    TLogonBatchFileCreator creator;
    creator.SourceLogonOption = source.get();
    creator.DestLogonOption = dest.get();
    // The program's stand-in prints its arguments, one per line.
    const QString echo = dir.filePath("print args");
    {
        QFile file(echo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The script prints each of its arguments on its own line.
        file.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
        file.setPermissions(file.permissions() | QFile::ExeOwner);
    }
    // The batch now calls the printing script; an empty name afterwards resets this.
    TBatchOptions::SetExeName(echo);
    ASSERT_TRUE(creator.ShowForSession(session));
    TBatchOptions::SetExeName({});

    const QString batch = folder + "/orders run.sh";
    ASSERT_TRUE(QFileInfo(batch).isExecutable());
    QFile file(batch);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("#!/bin/sh\n"));
    EXPECT_TRUE(bytes.contains("Übersicht")) << "UTF-8";
    for (const char* logonValue : {"s3cret", "clerk", "127.0.0.1", "shop"})
        EXPECT_FALSE(bytes.contains(logonValue)) << logonValue;

    QProcess run;
    // Running the batch shows exactly two arguments arriving with the paths unchanged, which
    // proves the quoting works.
    run.start(batch, {});
    ASSERT_TRUE(run.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(run.readAllStandardOutput()),
        "session=" + session + "\nlogfile=" + folder + "/orders run.log\n");

    const TIniFile ini(session);
    // The Load section written before the logons still reads back.
    EXPECT_EQ(ini.ReadString("Load", "ConvertType"), "TableToTable") << "the rest of the file stays";
    EXPECT_TRUE(ini.SectionExists("SourceDB"));
    EXPECT_TRUE(ini.SectionExists("TargetDB"));
    QFile sessionFile(session);
    ASSERT_TRUE(sessionFile.open(QIODevice::ReadOnly));
    const QString stored = QString::fromUtf8(sessionFile.readAll());
    EXPECT_FALSE(stored.contains("s3cret")) << "the password is stored enciphered";
}

TEST(BatchFile, FailedWriteIsReportedWithTheFile)
{
    TBatchOptions options;
    options.SessionFile = "/tmp/a.uld";
    options.LogFileName = "/tmp/a.log";
    options.BatchFile = "/nonexistent-folder/a.sh";
    // The folder does not exist, so Execute throws and ErrorOf returns the message with the file
    // name.
    EXPECT_TRUE(ErrorOf([&] { options.Execute(); }).startsWith("Can not write batch file \"/nonexistent-folder/a.sh\""));
}

} // namespace
