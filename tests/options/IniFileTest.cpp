/*
 * Tests the ini file reader and writer behind session files. Writing quotes values that reading
 * would change, and refuses keys, sections and values that would read back as other lines. Loading
 * keeps every line it cannot use, so a save rewrites only the keys that changed and appends new
 * ones to their section. A file that exists but cannot be read is never written over, either by
 * the file object or by the option writer. Integers and booleans are read in several spellings
 * with a fallback, and UTF-16 files are decoded by their byte order mark.
 */
#include "common/ErrorOf.h"
#include "common/UnreadableFile.h"
#include "core/OptionsIni.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

const QString kLoad = QStringLiteral("Load");

TEST(IniFileTest, ValuesThatReadingWouldChangeAreQuotedAndReadBackUnchanged)
{
    // Each value is one that reading could alter, next to a plain one and an empty one that it
    // cannot; every one must come back exactly.
    const QString values[] = {
        QStringLiteral("  leading and trailing  "),
        QStringLiteral("\"quoted\""),
        QStringLiteral("'single'"),
        QStringLiteral("\"\""),
        QStringLiteral("\"half"),
        QStringLiteral("tab\t"),
        QStringLiteral("plain"),
        QString(),
    };
    TIniFile out;
    for (int i = 0; i < int(std::size(values)); ++i)
        out.WriteString(kLoad, QStringLiteral("K%1").arg(i), values[i]);
    const QByteArray bytes = out.SaveToBytes();
    // Outer spaces and the trailing tab force quotes, while a lone leading quote, the plain value
    // and the empty value are written bare.
    EXPECT_TRUE(bytes.contains("K0=\"  leading and trailing  \"\r\n"));
    EXPECT_TRUE(bytes.contains("K4=\"half\r\nK5=\"tab\t\"\r\nK6=plain\r\nK7=\r\n"));
    TIniFile in;
    in.LoadFromBytes(bytes);
    for (int i = 0; i < int(std::size(values)); ++i)
        EXPECT_EQ(in.ReadString(kLoad, QStringLiteral("K%1").arg(i)), values[i]) << i;
}

TEST(IniFileTest, LineBreaksAndBrokenKeysAreRefusedBeforeTheyCanSplitTheFile)
{
    TIniFile ini;
    // A line break in a value, whether LF or CR, would start a new line that reads as a header or
    // key, so it is refused.
    EXPECT_THROW(ini.WriteString(kLoad, QStringLiteral("Sql"), QStringLiteral("a\n[Other]\nX=1")), TException);
    EXPECT_THROW(ini.WriteString(kLoad, QStringLiteral("Sql"), QStringLiteral("a\rb")), TException);
    // A key holding "=" or an empty key could not be read back as the same key.
    EXPECT_THROW(ini.WriteString(kLoad, QStringLiteral("A=B"), QStringLiteral("x")), TException);
    EXPECT_THROW(ini.WriteString(kLoad, QString(), QStringLiteral("x")), TException);
    // These would read back as a section header or a comment.
    EXPECT_THROW(ini.WriteString(kLoad, QStringLiteral("[T"), QStringLiteral("]")), TException);
    EXPECT_THROW(ini.WriteString(kLoad, QStringLiteral(" ;Key"), QStringLiteral("x")), TException);
    EXPECT_THROW(ini.WriteString(QStringLiteral("A]B"), QStringLiteral("Key"), QStringLiteral("x")), TException);
    // Every refusal comes before anything is stored, so not even the Load section was created.
    EXPECT_TRUE(ini.Sections().isEmpty());
}

// Lines other programs or hands wrote: what is read is written back exactly, whatever is changed beside it.
TEST(IniFileTest, LinesThatAreNoKeysAndUntouchedLinesAreWrittenBackAsTheyWere)
{
    // Lines a reader must keep but cannot use as keys: a comment, a header with a trailing
    // comment, a padded key, lines empty before "=", a line without "=", a commented key, an empty
    // section name, a padded header with an empty comment, and a header with text after it.
    const QByteArray original = "; written by hand\r\n"
                                "[Load] ; the session\r\n"
                                "  SourceTable = orders  \r\n"
                                " =[T]\r\n"
                                "=[U]\r\n"
                                "no equals sign\r\n"
                                ";Key=commented out\r\n"
                                "\r\n"
                                "[]\r\n"
                                "InEmpty=1\r\n"
                                "[ Spaced ]   ;\r\n"
                                "[Broken] tail\r\n"
                                "Last=2\r\n";
    TIniFile ini;
    ini.LoadFromBytes(original);
    // With nothing changed, the save is the loaded text byte for byte.
    EXPECT_EQ(ini.SaveToBytes(), original);

    // "[]" is a section with an empty name and "[ Spaced ]" is trimmed to Spaced, while "[Broken]
    // tail" starts no section.
    EXPECT_EQ(ini.Sections(), (QStringList {"Load", "", "Spaced"}));
    // SourceTable is the only key of Load, and the padding around its name and value is dropped.
    EXPECT_EQ(ini.ReadSection(kLoad), QStringList {"SourceTable"});
    EXPECT_EQ(ini.ReadString(kLoad, QStringLiteral("SourceTable")), QStringLiteral("orders"));
    EXPECT_EQ(ini.ReadString(QString(), QStringLiteral("InEmpty")), QStringLiteral("1"));
    // "[Broken] tail" is no header: "Last" stays in the section above it.
    EXPECT_EQ(ini.ReadString(QStringLiteral("Spaced"), QStringLiteral("Last")), QStringLiteral("2"));

    // A changed key is rewritten in plain form where it stood, a new key goes after the section's
    // last non-blank line, and every other line stays as it was.
    ini.WriteString(kLoad, QStringLiteral("SourceTable"), QStringLiteral("items"));
    ini.WriteString(kLoad, QStringLiteral("DestTable"), QStringLiteral("out"));
    ini.WriteString(QString(), QStringLiteral("InEmpty"), QStringLiteral("3"));
    const QByteArray saved = ini.SaveToBytes();
    EXPECT_EQ(saved,
        QByteArray("; written by hand\r\n[Load] ; the session\r\nSourceTable=items\r\n =[T]\r\n=[U]\r\n"
                   "no equals sign\r\n;Key=commented out\r\nDestTable=out\r\n\r\n[]\r\nInEmpty=3\r\n"
                   "[ Spaced ]   ;\r\n[Broken] tail\r\nLast=2\r\n"));
    TIniFile back;
    back.LoadFromBytes(saved);
    EXPECT_EQ(back.Sections(), ini.Sections());
    // Reading the save back puts the new key after the old one.
    EXPECT_EQ(back.ReadSection(kLoad), (QStringList {"SourceTable", "DestTable"}));
}

// A file that exists but cannot be read must not be replaced by one holding only the keys just written.
TEST(IniFileTest, AFileThatCannotBeReadIsNeverWrittenOver)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("session.uld"));
    const QByteArray original = "[Load]\r\nConvertType=TableToTable\r\nSourceTable=orders\r\n";
    {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(original);
    }
    {
        // The file is made unreadable for this block only, and the test goes on only if that took
        // effect.
        TUnreadableFile unreadable(fileName);
        ASSERT_TRUE(unreadable.Effective());
        // Constructing from a path reads the file at once; a read failure is kept as ReadError
        // instead of thrown.
        TIniFile ini(fileName);
        EXPECT_FALSE(ini.ReadError().isEmpty());
        // The write is accepted in memory; only saving is refused.
        ini.WriteString(kLoad, QStringLiteral("DestTable"), QStringLiteral("out"));
        // The refusal names the file, says it could not be read, and carries the system's reason.
        const QString refused = ErrorOf([&] { ini.UpdateFile(); });
        EXPECT_TRUE(refused.startsWith("Unable to write to " + fileName + ": the file could not be read ("))
            << refused.toStdString();
        EXPECT_TRUE(refused.contains("Permission denied")) << refused.toStdString();

        // The option models' writer refuses before anything is written.
        EXPECT_EQ(ErrorOf([&] { TOptionsIniWriter writer(fileName, kLoad); }),
            "Unable to read from " + fileName + ": Permission denied");
    }
    // Once the block ends, the file can be read again and still holds exactly the bytes first
    // written.
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), original);

    // A folder where the file should be is another file that cannot be read.
    const QString folder = dir.filePath(QStringLiteral("folder.uld"));
    ASSERT_TRUE(QDir().mkdir(folder));
    // Reading a folder fails like reading a file without permission, and saving is refused the
    // same way.
    TIniFile inFolder(folder);
    EXPECT_FALSE(inFolder.ReadError().isEmpty());
    EXPECT_TRUE(ErrorOf([&] { inFolder.UpdateFile(); }).startsWith("Unable to write to " + folder + ": the file"));
}

TEST(IniFileTest, IntegersAndBooleansReadInEverySpelling)
{
    TIniFile ini;
    ini.LoadFromBytes("[Load]\nDec=42\nNeg=-7\nHex=0x1F\nBad=12abc\nEmpty=\n"
                      "One=1\nMinusOne=-1\nTwo=2\nZero=0\nTrue=TRUE\nFalse=false\nYes=yes\n");
    // Dec, Neg and Hex parse, 0x1F giving 31; 12abc, an empty value and a missing key all fall
    // back to the default 50, so nothing is parsed in part.
    const std::pair<const char*, int> integers[]
        = {{"Dec", 42}, {"Neg", -7}, {"Hex", 31}, {"Bad", 50}, {"Empty", 50}, {"Missing", 50}};
    for (const auto& [key, expected] : integers)
        EXPECT_EQ(ini.ReadInteger(kLoad, QString::fromLatin1(key), 50), expected) << key;
    // Any nonzero number is true, zero is false, and true and false are read in any letter case;
    // each default is the opposite of the expected value, so a fallback could not pass.
    const std::pair<const char*, bool> booleans[]
        = {{"One", true}, {"MinusOne", true}, {"Two", true}, {"Zero", false}, {"True", true}, {"False", false}};
    for (const auto& [key, expected] : booleans)
        EXPECT_EQ(ini.ReadBool(kLoad, QString::fromLatin1(key), !expected), expected) << key;
    // Here the expected value is also the default, so these hold whether "yes" is parsed or falls
    // back.
    EXPECT_TRUE(ini.ReadBool(kLoad, QStringLiteral("Yes"), true));
    EXPECT_FALSE(ini.ReadBool(kLoad, QStringLiteral("Missing"), false));
}

TEST(IniFileTest, Utf16FilesWithByteOrderMarkAreRead)
{
    const QString text = QString::fromUtf16(u"[Load]\r\nSourceTable=\u0422\u0430\u0431\r\n");
    // Both byte orders are built from the same text: the mark, then each UTF-16 unit split into
    // its low and high byte, in that order or the reverse.
    QByteArray le("\xFF\xFE");
    QByteArray be("\xFE\xFF");
    for (QChar c : text) {
        le += char(c.unicode() & 0xFF);
        le += char(c.unicode() >> 8);
        be += char(c.unicode() >> 8);
        be += char(c.unicode() & 0xFF);
    }
    for (const QByteArray& bytes : {le, be}) {
        TIniFile ini;
        ini.LoadFromBytes(bytes);
        // The non-Latin value decodes the same from either byte order.
        EXPECT_EQ(ini.ReadString(kLoad, QStringLiteral("SourceTable")), QString::fromUtf16(u"\u0422\u0430\u0431"));
    }
}

TEST(IniFileTest, AFailedWriteSaysUnableToWriteTo)
{
    QTemporaryDir dir;
    // The folders do not exist, so the save cannot create the file.
    const QString fileName = dir.filePath(QStringLiteral("missing/folder/a.uld"));
    TIniFile ini(fileName);
    ini.WriteString(kLoad, QStringLiteral("ConvertType"), QStringLiteral("TableToTable"));
    try {
        ini.UpdateFile();
        FAIL() << "no error";
    } catch (const TException& e) {
        // The message is exactly the prefix and the path, with no reason appended.
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to write to ") + fileName);
    }
}

} // namespace
