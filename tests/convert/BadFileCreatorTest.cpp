#include "common/PythonCsv.h"
#include "convert/BadFileCreator.h"
#include "platform/AppFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class BadFileCreatorTest : public ::testing::Test {
protected:
    QString PathOf(const QString& name) const { return Dir.filePath(name); }

    QTemporaryDir Dir;
    TBadFileCreator Creator;
};

TEST_F(BadFileCreatorTest, RawValuesReadBackExactlyThroughPythonsCsvModule)
{
    const QList<QStringList> rows = {
        {"1", "Smith, John", "He said \"hi\"", "line one\r\nline two", "Ünïcödé 日本語 €"},
        {"2", "", "lone\rcarriage", "lone\nfeed", "\"\"", },
        {"3", ",", "a,\"b\",c", " leading and trailing ", "tab\there"},
    };
    Creator.StartRun();
    Creator.Prepare(PathOf("orders_bad.csv"), true, {"id", "name", "quote", "note", "text"});
    Creator.StartCreate();
    for (const QStringList& row : rows)
        Creator.WriteRecord(row);
    Creator.Finish();
    ASSERT_TRUE(Creator.Written());
    EXPECT_TRUE(ReadAll(Creator.FileName()).startsWith("\xEF\xBB\xBF\"id\",\"name\""));
    EXPECT_EQ(ReadWithPythonCsv(Creator.FileName()), (QList<QStringList> {{"id", "name", "quote", "note", "text"}} + rows));
}

TEST_F(BadFileCreatorTest, AnItemWithoutFailingRowsLeavesNoFileAndAnEarlierFileSurvivesAsBackup)
{
    const QString path = PathOf("orders_bad.csv");
    WriteAll(path, "from an earlier run");
    WriteAll(path + ".bak", "older backup");
    Creator.Prepare(path, false, {"id"});
    Creator.StartCreate();
    Creator.Finish();
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(ReadAll(path + ".bak"), "older backup");

    WriteAll(path, "from an earlier run");
    Creator.StartRun();
    Creator.Prepare(path, false, {"id"});
    Creator.StartCreate();
    Creator.WriteRecord({"7"});
    Creator.Finish();
    EXPECT_EQ(ReadAll(path), "\xEF\xBB\xBF\"7\"\r\n");
    EXPECT_EQ(ReadAll(path + ".bak"), "from an earlier run");
}

TEST_F(BadFileCreatorTest, ItemsOfOneRunNeverShareOrDeleteEachOthersFiles)
{
    Creator.StartRun();
    // Two tables whose names differ only in letter case propose the same lower-case name.
    Creator.Prepare(PathOf("orders_bad.csv"), false, {"id"});
    Creator.StartCreate();
    Creator.WriteRecord({"from Orders"});
    Creator.Finish();
    const QString first = Creator.FileName();

    Creator.Prepare(PathOf("orders_bad.csv"), false, {"id"});
    Creator.StartCreate();
    Creator.WriteRecord({"from ORDERS"});
    Creator.Finish();
    const QString second = Creator.FileName();
    EXPECT_NE(first, second);
    EXPECT_EQ(second, PathOf("orders_bad_2.csv"));

    // A later item of the same name that stores nothing deletes neither.
    Creator.Prepare(PathOf("ORDERS_BAD.csv"), false, {"id"});
    Creator.StartCreate();
    Creator.Finish();
    EXPECT_EQ(ReadWithPythonCsv(first), QList<QStringList> {{"from Orders"}});
    EXPECT_EQ(ReadWithPythonCsv(second), QList<QStringList> {{"from ORDERS"}});

    // Query items, whose readers propose one name for all, get one file each too.
    Creator.Prepare(PathOf("_bad.csv"), false, {"n"});
    Creator.StartCreate();
    Creator.WriteRecord({"q1"});
    Creator.Finish();
    Creator.Prepare(PathOf("_bad.csv"), false, {"n"});
    Creator.StartCreate();
    Creator.WriteRecord({"q2"});
    Creator.Finish();
    EXPECT_EQ(ReadWithPythonCsv(PathOf("_bad.csv")), QList<QStringList> {{"q1"}});
    EXPECT_EQ(ReadWithPythonCsv(PathOf("_bad_2.csv")), QList<QStringList> {{"q2"}});
}

TEST_F(BadFileCreatorTest, AnUnwritableFolderSendsTheFileToTheDocumentsFolderAndNamesIt)
{
    const QString blocked = PathOf("blocked");
    WriteAll(blocked, "a file where the folder should be");
    Creator.StartRun();
    Creator.Prepare(blocked + "/orders_bad.csv", false, {"id"});
    Creator.StartCreate();
    Creator.WriteRecord({"1"});
    Creator.Finish();
    const QString expected = QDir(TAppFolders::DocumentsFolder()).filePath("Ferroquill/orders_bad.csv");
    EXPECT_EQ(Creator.FileName(), QFileInfo(expected).absoluteFilePath());
    EXPECT_EQ(ReadWithPythonCsv(expected), QList<QStringList> {{"1"}});
    QFile::remove(expected);
}

TEST_F(BadFileCreatorTest, DateAndTimePlaceholdersAreReplacedWhenTheFileIsOpened)
{
    const QString name = TBadFileCreator::ReplacePlaceholders("x_#YYYY##mm##dd#_#hh##mi##ss#.csv");
    EXPECT_TRUE(QRegularExpression("^x_\\d{8}_\\d{6}\\.csv$").match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(TBadFileCreator::ReplacePlaceholders("plain.csv"), "plain.csv");
    Creator.Prepare(PathOf("t_#yyyy#.csv"), false, {"id"});
    Creator.StartCreate();
    Creator.WriteRecord({"1"});
    Creator.Finish();
    EXPECT_FALSE(Creator.FileName().contains('#'));
    EXPECT_TRUE(QFile::exists(Creator.FileName()));
}

TEST_F(BadFileCreatorTest, AFileThatCannotBeCreatedAnywhereNeitherStopsNorFailsTheItem)
{
    const QString fallback = QDir(TAppFolders::DocumentsFolder()).filePath("Ferroquill");
    QDir(fallback).removeRecursively();
    QDir().mkpath(TAppFolders::DocumentsFolder());
    WriteAll(fallback, "a file where the folder should be");
    const QString blocked = PathOf("blocked");
    WriteAll(blocked, "a file where the folder should be");
    Creator.Prepare(blocked + "/orders_bad.csv", false, {"id"});
    Creator.StartCreate();
    EXPECT_NO_THROW(Creator.WriteRecord({"1"}));
    EXPECT_NO_THROW(Creator.Finish());
    EXPECT_FALSE(Creator.Written());
    EXPECT_FALSE(Creator.Opened());
    QFile::remove(fallback);
}

} // namespace
