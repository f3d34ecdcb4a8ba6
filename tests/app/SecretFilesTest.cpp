// Files that may hold a logon's password are readable by their owner alone, and neither the
// password nor its enciphered form reaches a log.
#include "app/DBToDBSessionObjectFactory.h"
#include "batch/BatchOptions.h"
#include "common/KindSetup.h"
#include "convert/ConvertOutputer.h"
#include "convert/ConvertSession.h"
#include "convert/ConvertSessionExecutor.h"
#include "db/MysqlDBLogonOption.h"
#include "db/PasswordCipher.h"
#include "log/Log.h"
#include "options/ConvertTypeOptions.h"
#include "options/SessionManager.h"
#include "platform/AppFolders.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

const QString kPassword = QStringLiteral("S3cret-Pw!x");

// The permission bits of a file, as ls -l shows them in octal (0600); -1 when it is missing.
int ModeOf(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

QByteArray ContentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void MakeFile(const QString& path, const QByteArray& bytes, int mode)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

class SecretFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterKinds();
        Factory = TDBToDBSessionObjectFactory::Create();
        Logon.Server = QStringLiteral("db.example.org");
        Logon.Port = QStringLiteral("3306");
        Logon.Username = QStringLiteral("shop");
        Logon.Password = kPassword;
        Logon.Database = QStringLiteral("shop");
        TLog::GlobalLogger().AddAppender(&DebugLog);
    }
    void TearDown() override { TLog::GlobalLogger().RemoveAppender(&DebugLog); }

    std::unique_ptr<TConvertSession> NewSession()
    {
        return Factory->NewSession(TConvertTypeOptions::CreateFromConvertType(QStringLiteral("TableToTable")));
    }
    // What the Save & Make Batch File step writes: the logon into the session, a batch file beside it.
    void SaveLogonAndBatchFile(const QString& session, const QString& batchFile)
    {
        TLogonBatchOptions batch;
        batch.SessionFile = session;
        batch.BatchFile = batchFile;
        batch.SourceLogonOption = &Logon;
        batch.Execute();
    }
    // The password in either form anywhere in the text.
    static bool HoldsPassword(const QByteArray& text)
    {
        return text.contains(kPassword.toUtf8()) || text.contains(EncryptPassword(kPassword).toUtf8());
    }

    std::unique_ptr<TDBToDBSessionObjectFactory> Factory;
    TMysqlDBLogonOption Logon;
    TMemoryLogAppender DebugLog; // what the log window and the exception dialog show
    QTemporaryDir Dir;
};

TEST_F(SecretFilesTest, SessionFilesBackupsAndBatchFilesAreOwnerOnly)
{
    auto session = NewSession();
    TSessionManager manager;
    const QString file = manager.Save(*session, Dir.filePath("job"), false);
    const QString batchFile = Dir.filePath("job.sh");
    SaveLogonAndBatchFile(file, batchFile);
    ASSERT_TRUE(HoldsPassword(ContentOf(file))) << "the session keeps the logon";
    manager.Save(*session, file, false); // backs the file with its logon up first

    EXPECT_EQ(ModeOf(file), 0600);
    EXPECT_EQ(ModeOf(file + ".bak"), 0600);
    EXPECT_TRUE(HoldsPassword(ContentOf(file + ".bak")));
    EXPECT_EQ(ModeOf(batchFile), 0700);
    EXPECT_FALSE(HoldsPassword(ContentOf(batchFile)));

    // A session file made elsewhere keeps the mode its owner gave it, and so does a batch file
    // readable by others (which stays executable for them).
    const QString shared = Dir.filePath("shared.uld");
    const QString sharedBatch = Dir.filePath("shared.sh");
    MakeFile(shared, "\r\n", 0640);
    MakeFile(sharedBatch, "", 0644);
    SaveLogonAndBatchFile(shared, sharedBatch);
    manager.Save(*session, shared, false);
    EXPECT_EQ(ModeOf(shared), 0640);
    EXPECT_EQ(ModeOf(sharedBatch), 0755);

    EXPECT_FALSE(HoldsPassword(DebugLog.GetText().toUtf8()));
}

TEST_F(SecretFilesTest, INIFilesAndLogsAreBornOwnerOnly)
{
    // Every INI file the program writes: settings and session files alike.
    const QString ini = Dir.filePath("any.ini");
    TIniFile settings(ini);
    settings.WriteString("SourceDB", "Password", EncryptPassword(kPassword));
    settings.UpdateFile();
    EXPECT_EQ(ModeOf(ini), 0600);
    // A file that could not be written leaves nothing behind.
    TIniFile nowhere(Dir.filePath("missing/x.ini"));
    EXPECT_THROW(nowhere.UpdateFile(), TException);
    EXPECT_FALSE(QFileInfo::exists(Dir.filePath("missing")));

    TFileLogAppender log(Dir.filePath("run.log"));
    log.Append("a line");
    EXPECT_EQ(ModeOf(log.FileName()), 0600);
    MakeFile(Dir.filePath("kept.log"), "", 0644);
    TFileLogAppender kept(Dir.filePath("kept.log"));
    kept.Append("a line");
    EXPECT_EQ(ModeOf(kept.FileName()), 0644);
}

TEST_F(SecretFilesTest, AWindowRunKeepsItsSessionCopyOwnerOnlyAndOutOfTheLog)
{
    auto saved = NewSession();
    TSessionManager manager;
    const QString file = manager.Save(*saved, Dir.filePath("run"), false);
    SaveLogonAndBatchFile(file, Dir.filePath("run.sh"));

    auto session = NewSession();
    session->LoadFromFile(file);
    TConvertSessionExecutor executor;
    TLogConvertOutputer outputer;
    outputer.FileName = Dir.filePath("wizard.log");
    executor.WindowModeProbe = [] { return true; };
    executor.SetSession(session.get());
    executor.SetOutputer(&outputer);
    // A copy left by an older version with a mode others could read is narrowed.
    const QString recent = executor.RecentSessionFile();
    ASSERT_TRUE(TAppFolders::Ensure(TAppFolders::ProductFolder()));
    MakeFile(recent, "old", 0644);
    executor.Execute();

    EXPECT_EQ(ModeOf(recent), 0600);
    EXPECT_TRUE(ContentOf(recent).contains("ConvertType=TableToTable"));
    EXPECT_EQ(ModeOf(outputer.FileName), 0600);
    const QByteArray logs = ContentOf(outputer.FileName) + DebugLog.GetText().toUtf8();
    EXPECT_FALSE(logs.isEmpty());
    EXPECT_FALSE(HoldsPassword(logs));
    EXPECT_FALSE(logs.contains("ConvertType=")) << "the session's text stays out of the log";
}

} // namespace
