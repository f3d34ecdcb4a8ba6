/*
 * Checks TBadFileCreator, which stores refused rows in a CSV file and adds a reason field to each
 * record. Each item runs StartRun (once per run), then Prepare with a path, a header flag and the
 * column names, then StartCreate, any number of WriteRecord calls and Finish. After that,
 * FileName, Written and Opened report what happened. One creator and one temporary folder serve
 * every item of a test, so a file name taken by one item changes the name the next item gets.
 * Results are read back through Python's csv module (ReadWithPythonCsv) or compared as raw bytes.
 */
#include "common/PythonCsv.h"
#include "convert/BadFileCreator.h"
#include "platform/AppFolders.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

namespace {

// A missing file reads as the text "<missing>", so a comparison fails and shows that word instead
// of matching an expected empty content.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// An ASSERT_TRUE inside a helper returns only from the helper: a failed open marks the test
// failed, but the caller goes on.
void WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// gtest builds a new fixture for each test. Each test gets a fresh folder, removed with its files
// afterwards, and a creator that has seen no earlier run.
class BadFileCreatorTest : public ::testing::Test {
protected:
    QString PathOf(const QString& name) const { return Dir.filePath(name); }

    QTemporaryDir Dir;
    TBadFileCreator Creator;
};

TEST_F(BadFileCreatorTest, RawValuesAndTheReasonReadBackExactlyThroughPythonsCsvModule)
{
    // Each value holds something a CSV writer must quote or keep intact: commas, doubled quotes,
    // CR and LF alone and together, non-ASCII text, tabs and outer spaces.
    const QList<QStringList> rows = {
        {"1", "Smith, John", "He said \"hi\"", "line one\r\nline two", "Ünïcödé 日本語 €"},
        {"2", "", "lone\rcarriage", "lone\nfeed", "\"\"", },
        {"3", ",", "a,\"b\",c", " leading and trailing ", "tab\there"},
    };
    Creator.StartRun();
    // With the header flag true, the first record holds the column names followed by Reason.
    Creator.Prepare(PathOf("orders_bad.csv"), true, {"id", "name", "quote", "note", "text"});
    Creator.StartCreate();
    QList<QStringList> expected = {{"id", "name", "quote", "note", "text", "Reason"}};
    for (const QStringList& row : rows) {
        // The reason also holds a comma and quotes, so it is quoted like any other value.
        const QString reason = "Write: row " + row[0] + " refused, \"quoted\"";
        Creator.WriteRecord(row, reason);
        expected << row + QStringList {reason};
    }
    Creator.Finish();
    ASSERT_TRUE(Creator.Written());
    // The file starts with the UTF-8 byte order mark, and every field is quoted, header fields
    // included.
    EXPECT_TRUE(ReadAll(Creator.FileName()).startsWith("\xEF\xBB\xBF\"id\",\"name\""));
    EXPECT_EQ(ReadWithPythonCsv(Creator.FileName()), expected);
}

// NULL is nothing between the commas, an empty text is "": the two stay apart in the file.
TEST_F(BadFileCreatorTest, NullAndEmptyTextAreToldApart)
{
    Creator.Prepare(PathOf("t_bad.csv"), false, {"a", "b", "c"});
    Creator.StartCreate();
    Creator.WriteRecord({QString(), QStringLiteral(""), QStringLiteral("x")}, QStringLiteral("Read: bad"));
    Creator.Finish();
    // With the flag false there is no header. The null value is written as nothing and the empty
    // one as "", and each record ends in CRLF.
    EXPECT_EQ(ReadAll(PathOf("t_bad.csv")), "\xEF\xBB\xBF,\"\",\"x\",\"Read: bad\"\r\n");
}

// A clean run leaves an earlier run's file alone; a run with failing rows keeps it under its time
// stamp, and only the newest few stamped files stay.
TEST_F(BadFileCreatorTest, AnEarlierRunsFileIsNeverDeletedOnlyKeptUnderItsTimeStamp)
{
    const QString path = PathOf("orders_bad.csv");
    WriteAll(path, "from an earlier run");
    Creator.Prepare(path, false, {"id"});
    Creator.StartCreate();
    // Finish with no WriteRecord writes nothing, so the file of the same name keeps its old
    // content.
    Creator.Finish();
    EXPECT_EQ(ReadAll(path), "from an earlier run");

    // The loop runs seven times, since kKeptEarlierFiles is five here. Each run finds the previous
    // file and keeps it under a stamp taken from its modification time.
    for (int run = 1; run <= TBadFileCreator::kKeptEarlierFiles + 2; ++run) {
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::ReadWrite));
        // setFileTime needs an open file. Giving run n the day n of January 2020 makes every stamp
        // distinct; run 3, for example, gives 20200103-120000.
        ASSERT_TRUE(earlier.setFileTime(QDateTime(QDate(2020, 1, run), QTime(12, 0)), QFileDevice::FileModificationTime));
        earlier.close();
        Creator.StartRun();
        Creator.Prepare(path, false, {"id"});
        Creator.StartCreate();
        // With no reason given, the last field is written as "".
        Creator.WriteRecord({QString::number(run)});
        Creator.Finish();
        EXPECT_EQ(ReadAll(path), "\xEF\xBB\xBF\"" + QByteArray::number(run) + "\",\"\"\r\n");
    }
    const QStringList kept = QDir(Dir.path()).entryList({"orders_bad_*.csv"}, QDir::Files, QDir::Name);
    ASSERT_EQ(kept.size(), TBadFileCreator::kKeptEarlierFiles) << kept.join(' ').toStdString();
    // The oldest go first: of the seven stamped files (the 1st to the 7th) the 3rd to the 7th stay.
    EXPECT_EQ(kept.first(), "orders_bad_20200103-120000.csv");
    // The newest stamped file holds run 6's row, because run 7's row sits in the unstamped file.
    EXPECT_EQ(ReadAll(PathOf(kept.last())), "\xEF\xBB\xBF\"" + QByteArray::number(TBadFileCreator::kKeptEarlierFiles + 1) + "\",\"\"\r\n");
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
    // The second use of a name within one run gets _2 before the extension, so it does not
    // overwrite the first file.
    EXPECT_EQ(second, PathOf("orders_bad_2.csv"));

    // A later item of the same name that stores nothing deletes neither.
    Creator.Prepare(PathOf("ORDERS_BAD.csv"), false, {"id"});
    Creator.StartCreate();
    Creator.Finish();
    EXPECT_EQ(ReadWithPythonCsv(first), (QList<QStringList> {{"from Orders", ""}}));
    EXPECT_EQ(ReadWithPythonCsv(second), (QList<QStringList> {{"from ORDERS", ""}}));

    // Items whose readers propose one name for all get one file each too.
    Creator.Prepare(PathOf("_bad.csv"), false, {"n"});
    Creator.StartCreate();
    Creator.WriteRecord({"q1"});
    Creator.Finish();
    Creator.Prepare(PathOf("_bad.csv"), false, {"n"});
    Creator.StartCreate();
    Creator.WriteRecord({"q2"});
    Creator.Finish();
    // A name with no table part is numbered the same way: the first item keeps "_bad.csv" and the
    // second gets "_bad_2.csv".
    EXPECT_EQ(ReadWithPythonCsv(PathOf("_bad.csv")), (QList<QStringList> {{"q1", ""}}));
    EXPECT_EQ(ReadWithPythonCsv(PathOf("_bad_2.csv")), (QList<QStringList> {{"q2", ""}}));
}

TEST_F(BadFileCreatorTest, AnUnwritableFolderSendsTheFileToTheDocumentsFolderAndNamesIt)
{
    const QString blocked = PathOf("blocked");
    // A plain file at "blocked" makes the folder of the proposed path impossible to create.
    WriteAll(blocked, "a file where the folder should be");
    Creator.StartRun();
    Creator.Prepare(blocked + "/orders_bad.csv", false, {"id"});
    Creator.StartCreate();
    Creator.WriteRecord({"1"});
    Creator.Finish();
    // The fallback is the Ferroquill folder inside the documents folder, with the proposed file
    // name, and FileName gives its absolute path.
    const QString expected = QDir(TAppFolders::DocumentsFolder()).filePath("Ferroquill/orders_bad.csv");
    EXPECT_EQ(Creator.FileName(), QFileInfo(expected).absoluteFilePath());
    EXPECT_EQ(ReadWithPythonCsv(expected), (QList<QStringList> {{"1", ""}}));
    // The fallback lies outside the temporary folder, so it is removed by hand.
    QFile::remove(expected);
}

TEST_F(BadFileCreatorTest, DateAndTimePlaceholdersAreReplacedWhenTheFileIsOpened)
{
    // Each #..# placeholder becomes digits of the current date or time, and a name without one
    // comes back unchanged.
    const QString name = TBadFileCreator::ReplacePlaceholders("x_#YYYY##mm##dd#_#hh##mi##ss#.csv");
    EXPECT_TRUE(QRegularExpression("^x_\\d{8}_\\d{6}\\.csv$").match(name).hasMatch()) << name.toStdString();
    EXPECT_EQ(TBadFileCreator::ReplacePlaceholders("plain.csv"), "plain.csv");
    // The lower-case #yyyy# in the path given to Prepare is replaced too, once the file is opened.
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
    // The fallback folder is removed and a plain file put in its place, so neither the given
    // folder nor the fallback can take the file.
    QDir(fallback).removeRecursively();
    QDir().mkpath(TAppFolders::DocumentsFolder());
    WriteAll(fallback, "a file where the folder should be");
    const QString blocked = PathOf("blocked");
    WriteAll(blocked, "a file where the folder should be");
    Creator.Prepare(blocked + "/orders_bad.csv", false, {"id"});
    Creator.StartCreate();
    EXPECT_NO_THROW(Creator.WriteRecord({"1"}));
    EXPECT_NO_THROW(Creator.Finish());
    // When the file cannot be created, Written and Opened stay false and no error is raised.
    EXPECT_FALSE(Creator.Written());
    EXPECT_FALSE(Creator.Opened());
    QFile::remove(fallback);
}

} // namespace
