// Saving sessions: the name the save dialog settles on, the empty file made first, failed saves
// reported, the backup, the batch file on request, the question before discarding changes and
// workspace files.
#include "app/DBToDBSessionObjectFactory.h"
#include "common/ErrorOf.h"
#include "common/KindSetup.h"
#include "common/UnreadableFile.h"
#include "convert/ConvertSession.h"
#include "options/ConvertRowsSelectOptions.h"
#include "options/ConvertTypeOptions.h"
#include "options/SessionManager.h"
#include "options/WorkspaceFile.h"
#include "platform/AppFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class SessionManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterKinds();
        Factory = TDBToDBSessionObjectFactory::Create();
    }
    std::unique_ptr<TConvertSession> NewSession()
    {
        return Factory->NewSession(TConvertTypeOptions::CreateFromConvertType(QStringLiteral("TableToTable")));
    }

    std::unique_ptr<TDBToDBSessionObjectFactory> Factory;
    QTemporaryDir Dir;
};

// A bare name is trimmed, its inner space becomes an underscore and ".uld" is added, so "  my job
// " becomes "my_job.uld" under the documents folder, which is created on the way.
TEST_F(SessionManagerTest, BareNamesGoToTheDocumentsFolderWithUnderscoresAndTheExtension)
{
    const QString documents = TAppFolders::DocumentsFolder() + "/Ferroquill";
    EXPECT_EQ(TSessionManager::FinalSessionFileName("  my job ", "uld"), documents + "/my_job.uld");
    EXPECT_TRUE(QDir(documents).exists());
    // A full path keeps its spaces and only gets the extension: "a b" becomes "a b.ula".
    EXPECT_EQ(TSessionManager::FinalSessionFileName(Dir.filePath("a b"), "ula"), Dir.filePath("a b.ula"));
    // A name that already has an extension keeps it, even one that is not a session extension.
    EXPECT_EQ(TSessionManager::FinalSessionFileName(Dir.filePath("x.txt"), "ula"), Dir.filePath("x.txt"));
    // A name of blanks only raises an error instead of giving a file name.
    EXPECT_EQ(ErrorOf([] { TSessionManager::FinalSessionFileName(" ", "uld"); }), "Please choose/enter Sessoin file.");
}

TEST_F(SessionManagerTest, SaveMakesTheFileKeepsABackupAndAsksForTheBatchFile)
{
    auto session = NewSession();
    TSessionManager manager;
    QStringList batchFor;
    // The hook records each file it is called for, so the test can see whether a batch file was
    // requested.
    manager.MakeBatchFile = [&](const QString& file) { batchFor << file; };
    // The extension is missing, so the returned name is the completed one; the third argument
    // false asks for no batch file.
    const QString file = manager.Save(*session, Dir.filePath("job"), false);
    EXPECT_EQ(file, Dir.filePath("job.uld"));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray first = saved.readAll();
    // The saved text opens with a blank line and then the Load section naming the conversion type,
    // all with CRLF line ends.
    EXPECT_TRUE(first.startsWith("\r\n[Load]\r\nConvertType=TableToTable\r\n")) << first.constData();
    EXPECT_TRUE(batchFor.isEmpty());
    // The second save goes over an existing file and passes true, so the hook is called with the
    // final name.
    manager.Save(*session, file, true);
    EXPECT_EQ(batchFor, QStringList {file});
    // The file as it was before the second save is kept beside it with ".bak" added, byte for byte
    // equal to the first save.
    QFile backup(file + ".bak");
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), first);
}

TEST_F(SessionManagerTest, FailedSavesAreReportedWithTheFile)
{
    auto session = NewSession();
    TSessionManager manager;
    // The folder "missing" does not exist, so the file cannot be created.
    const QString noFolder = Dir.filePath("missing/job.uld");
    // ErrorOf returns the message of what the lambda throws; the second, streamed call only fills
    // the failure text.
    EXPECT_TRUE(ErrorOf([&] { manager.Save(*session, noFolder, false); })
                    .startsWith("Can not create Session file \"" + noFolder + "\": "))
        << ErrorOf([&] { manager.Save(*session, noFolder, false); }).toStdString();
    const QString file = Dir.filePath("locked.uld");
    manager.Save(*session, file, false);
    // The file exists but is made unreadable while this object lives; where that has no effect the
    // rest of the test is skipped.
    TUnreadableFile locked(file);
    if (!locked.Effective())
        GTEST_SKIP() << "the file cannot be made unreadable here";
    // Saving over the unreadable file fails with the "save" message, not the "create" one seen for
    // the missing folder.
    const QString error = ErrorOf([&] { manager.Save(*session, file, false); });
    EXPECT_TRUE(error.startsWith("Can not save session file \"" + file + "\"")) << error.toStdString();
}

TEST_F(SessionManagerTest, AsksOnlyForAChangedSession)
{
    TSessionManager manager;
    QStringList questions;
    // Every question is recorded and answered yes.
    manager.Confirm = [&](const QString& question) {
        questions << question;
        return true;
    };
    auto fresh = NewSession();
    const QString file = manager.Save(*fresh, Dir.filePath("saved.uld"), false);
    auto loaded = NewSession();
    loaded->LoadFromFile(file);
    // A session just loaded from its file counts as unchanged, so no question is asked.
    EXPECT_FALSE(manager.AskSaveIfChanged(*loaded)) << "unchanged since loading";
    EXPECT_TRUE(questions.isEmpty());
    // Changing one option is enough to make the session count as changed.
    loaded->MiscOptions->ErrorsToAllow = 7;
    EXPECT_TRUE(manager.AskSaveIfChanged(*loaded));
    // The question and the file name are joined with CRLF.
    EXPECT_EQ(questions, QStringList {"Save changed session now?\r\n" + file});
}

TEST_F(SessionManagerTest, RecentListsKeepTenMostRecentFirst)
{
    auto session = NewSession();
    TSessionManager manager;
    QStringList saved;
    // Eleven saves, s0 to s10, each put in front, so saved holds the newest first: saved[0] is
    // s10.uld and saved[10] is s0.uld.
    for (int i = 0; i < 11; ++i)
        saved.prepend(manager.Save(*session, Dir.filePath(QStringLiteral("s%1.uld").arg(i)), false));
    EXPECT_EQ(session->MruList.SubKey, "TableSessions");
    // Only ten stay, so s0.uld, the oldest, is gone.
    EXPECT_EQ(session->MruList.Items(), saved.mid(0, 10)) << "the eleventh drops the oldest";
    // saved[5] is s5.uld; saving it again moves it to the front instead of adding it twice, and
    // the count stays 10.
    manager.Save(*session, saved[5], false);
    EXPECT_EQ(session->MruList.Items().first(), saved[5]) << "a listed file moves to the front";
    EXPECT_EQ(session->MruList.Items().size(), 10);

    // The SQL list is reached through static functions, so entries from earlier runs may follow;
    // only the first two are compared, and adding a.sql again puts it ahead of b.sql.
    TSessionManager::AddRecentSqlFile("/q/a.sql");
    TSessionManager::AddRecentSqlFile("/q/b.sql");
    TSessionManager::AddRecentSqlFile("/q/a.sql");
    EXPECT_EQ(TSessionManager::RecentSqlFiles().mid(0, 2), (QStringList {"/q/a.sql", "/q/b.sql"}));
}

TEST_F(SessionManagerTest, WorkspaceLinesComeBackExactly)
{
    const QString file = Dir.filePath("list.txt");
    // An empty line, leading and trailing spaces and non-ASCII letters must all come back
    // unchanged.
    const QStringList lines {"/a/one.uld", "", " /b/two words.ula ", "/c/Ünïcode.uls"};
    TWorkspaceFile::Write(file, lines);
    EXPECT_EQ(TWorkspaceFile::Read(file), lines);
    QFile crlf(file);
    ASSERT_TRUE(crlf.open(QIODevice::WriteOnly));
    // Written by hand with CRLF and no final line end: the CRs are dropped, the blank middle line
    // is kept and the last line is read without an end.
    crlf.write("x.uld\r\n\r\ny.uld");
    crlf.close();
    EXPECT_EQ(TWorkspaceFile::Read(file), (QStringList {"x.uld", "", "y.uld"}));
    EXPECT_TRUE(ErrorOf([&] { TWorkspaceFile::Read(Dir.filePath("none.txt")); }).startsWith("Can not read workspace file"));
}

TEST_F(SessionManagerTest, WorkspaceSessionsSkipCommentsAndBlankLinesAndResolveBesideTheFile)
{
    // The list lives in the jobs subfolder, so relative entries resolve against that folder.
    const QString file = Dir.filePath("jobs/list.txt");
    ASSERT_TRUE(QDir(Dir.path()).mkpath("jobs"));
    // Blank lines, lines of spaces and lines whose first non-space character is '#' are skipped.
    TWorkspaceFile::Write(file, {"# nightly", "", "   ", "  # indented comment", "a.uld", "sub/b.ula", "/abs/c.uls"});
    // An absolute entry is returned as it stands.
    EXPECT_EQ(TWorkspaceFile::SessionFiles(file),
        (QStringList {Dir.filePath("jobs/a.uld"), Dir.filePath("jobs/sub/b.ula"), "/abs/c.uls"}));
}

} // namespace
