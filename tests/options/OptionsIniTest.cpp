/*
 * Tests the INI session format through TSampleOptions. Values saved by SaveToFile are checked as
 * raw bytes, then loaded with LoadFromFile into a fresh object and compared with IsSame. The byte
 * helpers read and write whole files, so every check sees exactly what was stored, line endings
 * included. TAnsiCodePage switches the system ANSI code page for its lifetime, which lets save
 * encoding be checked under a second page. Other tests cover keys saving must keep, very long
 * values, a hand-written fixture, nested writers that share one copy until commit, and relative
 * file names.
 */
#include "SampleOptions.h"

#include "common/TestEnv.h"
#include "core/OptionsIni.h"
#include "options/ConvertTypeOptions.h"
#include "platform/AppFolders.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/SystemCodePage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Section every test reads and writes. The expected bytes spell it "[Load]", so the two must
// agree.
const QString kLoad = QStringLiteral("Load");

// Yields an empty array when the file can't be opened, so a missing file compares as empty instead
// of stopping the test here.
QByteArray ReadBytes(const QString& fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE in a void helper returns only from the helper. The failure is recorded, but the
// calling test goes on.
void WriteBytes(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each load goes into a new object, so nothing from the saving object can make IsSame pass.
// Exceptions from LoadFromFile reach the caller, which the EXPECT_THROW checks rely on.
std::unique_ptr<TSampleOptions> Reload(const QString& fileName)
{
    auto loaded = std::make_unique<TSampleOptions>();
    loaded->LoadFromFile(fileName, kLoad);
    return loaded;
}

// Sets the system ANSI code page for one test and restores the default afterwards.
class TAnsiCodePage {
public:
    // The product folder must exist before the config ini is written into it. Reset comes after
    // the write, so the next lookup of the page goes back to the new file.
    explicit TAnsiCodePage(int codePage)
    {
        TAppFolders::Ensure(TAppFolders::ProductFolder());
        WriteBytes(TAppFolders::ConfigIniPath(), "[System]\r\nAnsiCodePage=" + QByteArray::number(codePage) + "\r\n");
        TSystemCodePage::Reset();
    }
    // Removing the file and resetting again puts later tests back on the default page.
    ~TAnsiCodePage()
    {
        QFile::remove(TAppFolders::ConfigIniPath());
        TSystemCodePage::Reset();
    }
    // A copy would remove the file and reset the page a second time in its own destructor.
    TAnsiCodePage(const TAnsiCodePage&) = delete;
    TAnsiCodePage& operator=(const TAnsiCodePage&) = delete;
};

TEST(OptionsIniTest, EveryValueConventionRoundTripsThroughASessionFile)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("job.ulq"));
    WriteBytes(fileName, "\r\n"); // a new session file starts as one empty line

    TSampleOptions options;
    // Leading and trailing spaces and inner quotes make the saver wrap the whole value in one more
    // pair of quotes, as the expected bytes show.
    options.Name = QStringLiteral("  \"Orders; Q|1\"  ");
    // The expected bytes trace each case: CRLF is stored as {<br>}, the bare LF as {<lf>}, and the
    // literal "{<br>}" text has its "{<" turned into {<open>} so it reads back as text, not as a
    // break.
    options.Sql = QStringLiteral("select *\r\nfrom t\r\nwhere a = '{<br>}' or b = 'x\ny'\r\n");
    options.Flag = true;
    options.Count = -3;
    // Expected form: true is -1 and false is 0, fields are joined by ';' and entries by '|', and
    // separators inside a field become {<pipe>}, {<semicolon>}, {<comma>} or {<quote>}. The empty
    // destination leaves the second entry ending in ';'.
    options.Map = {{true, QStringLiteral("a|b;c"), QStringLiteral("To Be Created")},
        {false, QStringLiteral("d,\"e\""), QString()}};
    // Entries holding a space or comma are quoted; "plain" is written bare.
    options.Items = {QStringLiteral("two words"), QStringLiteral("x,y"), QStringLiteral("plain")};
    options.Inner->Note = QStringLiteral("'single'");
    options.SaveToFile(fileName, kLoad);

    // The leading empty line of the new file survives before the section. Inner's Note is written
    // between Sql and Flag.
    const QByteArray bytes = ReadBytes(fileName);
    EXPECT_TRUE(bytes.startsWith("\r\n[Load]\r\nName=\"  \"Orders; Q|1\"  \"\r\n"
                                 "Sql=select *{<br>}from t{<br>}where a = '{<open>}br>}' or b = 'x{<lf>}y'{<br>}\r\n"
                                 "Note=\"'single'\"\r\nFlag=1\r\nCount=-3\r\n"
                                 "Map=-1;a{<pipe>}b{<semicolon>}c;To Be Created|0;d{<comma>}{<quote>}e{<quote>};\r\n"
                                 "Items=\"two words\",\"x,y\",plain\r\n"))
        << bytes.toStdString();
    // Every LF in the file belongs to a CRLF, so no bare line feed from Sql escaped the escaping.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));

    auto loaded = Reload(fileName);
    EXPECT_TRUE(options.IsSame(*loaded));
    EXPECT_EQ(loaded->Sql, options.Sql);
    // Changing only the nested Note breaks IsSame, so the comparison reaches into Inner.
    loaded->Inner->Note += u'x';
    EXPECT_FALSE(options.IsSame(*loaded));
    // What a model derives from the database is neither saved nor compared.
    loaded = Reload(fileName);
    loaded->Refresh();
    EXPECT_TRUE(options.IsSame(*loaded));

    // Both boolean spellings, and defaults for absent keys.
    WriteBytes(fileName, "[LOAD]\r\nFlag=-1\r\nMap=1;a;b|FALSE;c;d|true;e;f\r\n");
    // The section [LOAD] matches "Load" despite its case. Flag=-1 and the Map spellings 1, FALSE
    // and true all read as booleans, and the absent Count falls back to 50.
    loaded = Reload(fileName);
    EXPECT_TRUE(loaded->Flag);
    EXPECT_EQ(loaded->Count, 50);
    EXPECT_EQ(loaded->Map, (QList<TSampleMapEntry> {{true, "a", "b"}, {false, "c", "d"}, {true, "e", "f"}}));
    // "yes" is not an accepted boolean spelling, so the load throws instead of guessing.
    WriteBytes(fileName, "[Load]\r\nMap=yes;a;b\r\n");
    EXPECT_THROW(Reload(fileName), TException);
}

TEST(OptionsIniTest, SavingKeepsOtherKeysAndOlderKeysAreReadButNeverWritten)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("old.uld"));
    // LF-only line endings, a foreign section, and the older keys Table and UpdateKey with no Name
    // key.
    WriteBytes(fileName, "[SourceDB]\nmysql_server=db1\n[Load]\nTable=legacy\nUpdateKey=ID\nCount=7\n");

    auto loaded = Reload(fileName);
    // With no Name key, Name is read from the older key Table.
    EXPECT_EQ(loaded->Name, QStringLiteral("legacy"));
    EXPECT_EQ(loaded->Count, 7);
    loaded->Name = QStringLiteral("current");
    loaded->SaveToFile(fileName, kLoad);

    TIniFile saved(fileName);
    EXPECT_EQ(saved.ReadString(QStringLiteral("SourceDB"), QStringLiteral("mysql_server")), QStringLiteral("db1"));
    // Keys already in the section keep their place, and the keys the options write are appended
    // after them in save order.
    EXPECT_EQ(saved.ReadSection(kLoad),
        (QStringList {"Table", "UpdateKey", "Count", "Name", "Sql", "Note", "Flag", "Map", "Items"}));
    // Saving never writes back to the older key, so Table keeps "legacy". The reload below shows
    // Name wins once both are present.
    EXPECT_EQ(saved.ReadString(kLoad, QStringLiteral("Table")), QStringLiteral("legacy"));
    EXPECT_EQ(Reload(fileName)->Name, QStringLiteral("current"));
}

TEST(OptionsIniTest, ValuesAroundThreeHundredThousandCharactersReadBackWhole)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("big.ula"));
    constexpr qsizetype kEdge = 307200;

    TSampleOptions options;
    options.Name = QString(kEdge, u'n');
    // CRLF becomes the six-character {<br>}, so (kEdge - 2) + 6 characters are stored.
    options.Sql = QString(kEdge - 2, u's') + QStringLiteral("\r\n"); // stored as kEdge + 4 characters
    // A list whose last entry starts before the edge and ends after it, with separators inside parts.
    const QString source = QString(kEdge / 2, u'a') + QStringLiteral("|;");
    // Two entries of kEdge / 2 + 2 characters each, whose escaped separators grow them further.
    // The first entry ends before the edge and the second crosses it.
    for (int i = 0; i < 2; ++i)
        options.Map << TSampleMapEntry {i == 0, source, QStringLiteral("dest;%1").arg(i)};
    options.SaveToFile(fileName, kLoad);

    // ReadRawString returns the stored text still escaped, so the sizes measure what the file
    // holds.
    const TOptionsIniReader reader(fileName, kLoad);
    EXPECT_EQ(reader.ReadRawString(QStringLiteral("Name")).size(), kEdge);
    EXPECT_GT(reader.ReadRawString(QStringLiteral("Sql")).size(), kEdge);
    EXPECT_GT(reader.ReadRawString(QStringLiteral("Map")).size(), kEdge + 10);
    EXPECT_TRUE(options.IsSame(*Reload(fileName)));
}

TEST(OptionsIniTest, HandWrittenCp1252SessionWithCrLfLoads)
{
    // Fixture from the source tree, written by hand in a single-byte code page with CRLF and a
    // lowercase section name.
    const QString fileName = QStringLiteral(FQ_SOURCE_DIR "/tests/fixtures/options/hand_written_cp1252.ula");
    const QByteArray bytes = ReadBytes(fileName);
    // Stops early if the fixture no longer holds its lowercase section or the raw name bytes the
    // Name check relies on, for example after an editor re-encoded it.
    ASSERT_TRUE(bytes.contains("\r\n[load]\r\n")
        && bytes.contains("Caf\xE9 Gr\xF6\xDF"
                          "e"))
        << "fixture bytes changed";

    // The convert type is read from the same file through its own options class, apart from
    // TSampleOptions.
    const auto type = TConvertTypeOptions::CreateFromFile(fileName);
    ASSERT_TRUE(type);
    EXPECT_EQ(type->ConvertType, QStringLiteral("TableSetToTableSet"));
    EXPECT_EQ(type->SourceType, QStringLiteral("TableSet"));
    EXPECT_TRUE(type->IsNToN());

    const auto loaded = Reload(fileName);
    EXPECT_EQ(loaded->Name, QString::fromUtf16(u"Caf\u00E9 Gr\u00F6\u00DFe"));
    EXPECT_EQ(loaded->Sql, QString::fromUtf16(u"select * from `B\u00FCcher`\r\nwhere preis > 5 \u20AC"));
    EXPECT_EQ(loaded->Inner->Note, QString::fromUtf16(u"  \u00BFQu\u00E9?  "));
    EXPECT_TRUE(loaded->Flag);
    EXPECT_EQ(loaded->Count, 31);
    EXPECT_EQ(loaded->Map,
        (QList<TSampleMapEntry> {{true, QString::fromUtf16(u"Stra\u00DFe"), "STRASSE"},
            {false, QString::fromUtf16(u"\u00D6lfeld"), "To Be Created"}}));
    EXPECT_EQ(loaded->Items, (QStringList {"Tabelle eins", "zwei", QString::fromUtf16(u"\u00E4rger")}));
}

TEST(OptionsIniTest, TextOutsideTheAnsiCodePageIsSavedAsUtf8AndNeverLost)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("intl.ulq"));
    const QString cyrillic = QString::fromUtf16(u"\u0417\u0430\u043A\u0430\u0437\u044B");
    // Text the ANSI code page can't hold, with a CRLF inside it.
    const QString chinese = QString::fromUtf16(u"\u9009\u62E9 * \u4ECE \u8BA2\u5355\r\n\u5730\u533A");

    TSampleOptions options;
    options.Name = cyrillic;
    options.Sql = QStringLiteral("select ") + chinese;
    options.Map = {{true, cyrillic, chinese}};
    options.Items = {cyrillic + QStringLiteral(" 1"), chinese};
    options.SaveToFile(fileName, kLoad);
    // Text that doesn't fit the page makes the save write UTF-8, and the test requires the file to
    // start with these marker bytes.
    EXPECT_TRUE(ReadBytes(fileName).startsWith("\xEF\xBB\xBF"));
    // No character was replaced by '?', as a lossy code-page conversion would do.
    EXPECT_FALSE(ReadBytes(fileName).contains('?'));
    EXPECT_TRUE(options.IsSame(*Reload(fileName)));

    // Text the ANSI code page holds stays in it.
    TSampleOptions latin;
    latin.Name = QString::fromUtf16(u"Caf\u00E9");
    // Rewriting the same file with text the page holds drops the UTF-8 form, and the name appears
    // as single-byte code-page text.
    latin.SaveToFile(fileName, kLoad);
    EXPECT_TRUE(ReadBytes(fileName).contains("Name=Caf\xE9\r\n"));
    EXPECT_TRUE(latin.IsSame(*Reload(fileName)));

    // Under code page 1251 the Cyrillic name fits the page, so it is saved in that page instead of
    // UTF-8. The guard lives to the end of the test.
    const TAnsiCodePage cp1251(1251);
    TSampleOptions russian;
    russian.Name = cyrillic;
    russian.SaveToFile(fileName, kLoad);
    EXPECT_TRUE(ReadBytes(fileName).contains("Name=\xC7\xE0\xEA\xE0\xE7\xFB\r\n"));
    EXPECT_TRUE(russian.IsSame(*Reload(fileName)));
}

TEST(OptionsIniTest, NestedWritersShareOneCopyAndOnlyACommittedSaveReachesTheFile)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("nested.uld"));
    WriteBytes(fileName, "[Load]\r\nKeep=1\r\n");
    {
        TOptionsIniWriter outer(fileName, kLoad);
        outer.WriteString(QStringLiteral("A"), QStringLiteral("1"));
        // A second writer on the same file and section joins the outer writer's copy. Its Commit
        // therefore leaves the file unchanged while the outer one is open.
        TOptionsIniWriter inner(fileName, kLoad);
        inner.WriteString(QStringLiteral("B"), QStringLiteral("2"));
        inner.Commit();
        EXPECT_EQ(ReadBytes(fileName), QByteArray("[Load]\r\nKeep=1\r\n"));
        // The outer writer is never committed, as when a save fails part way.
    }
    // Destroying the uncommitted outer writer drops B as well, although the inner writer had
    // committed it.
    EXPECT_EQ(ReadBytes(fileName), QByteArray("[Load]\r\nKeep=1\r\n"));

    TOptionsIniWriter outer(fileName, kLoad);
    outer.WriteString(QStringLiteral("A"), QStringLiteral("1"));
    {
        TOptionsIniWriter inner(fileName, kLoad);
        inner.WriteString(QStringLiteral("B"), QStringLiteral("2"));
        inner.Commit();
    }
    outer.WriteString(QStringLiteral("C"), QStringLiteral("3"));
    // The outer commit writes A, the inner writer's B and C, in the order they were written.
    outer.Commit();
    EXPECT_EQ(ReadBytes(fileName), QByteArray("[Load]\r\nKeep=1\r\nA=1\r\nB=2\r\nC=3\r\n"));
    // A committed writer can't be written to again.
    EXPECT_THROW(outer.WriteString(QStringLiteral("D"), QStringLiteral("4")), TException);

    // A writer opened after the commit starts from the file as it now is.
    TOptionsIniWriter later(fileName, kLoad);
    // Starts from the committed file, so D is appended after C.
    later.WriteString(QStringLiteral("D"), QStringLiteral("4"));
    later.Commit();
    EXPECT_EQ(ReadBytes(fileName), QByteArray("[Load]\r\nKeep=1\r\nA=1\r\nB=2\r\nC=3\r\nD=4\r\n"));
}

TEST(OptionsIniTest, RelativeNamesResolveAgainstTheCurrentFolderAndMissingFilesFailClearly)
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // Relative names below are resolved against this folder. The previous one is restored at the
    // end, because failed EXPECTs don't leave the test early.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    TSampleOptions options;
    options.Name = QStringLiteral("rel");
    options.SaveToFile(QStringLiteral("relative.uld"), kLoad);
    EXPECT_EQ(Reload(QStringLiteral("relative.uld"))->Name, QStringLiteral("rel"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("relative.uld"))));
    try {
        Reload(QStringLiteral("absent.uld"));
        ADD_FAILURE() << "no error";
    } catch (const TException& e) {
        // The message names the absolute path, resolved against the current folder.
        EXPECT_EQ(e.Message(),
            QStringLiteral("Unable to read from %1: the file does not exist")
                .arg(QDir::current().absoluteFilePath(QStringLiteral("absent.uld"))));
    }
    QDir::setCurrent(previous);
}

} // namespace
