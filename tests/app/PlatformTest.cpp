#include "common/TestEnv.h"
#include "platform/AppFolders.h"
#include "platform/Exception.h"
#include "platform/IniFile.h"
#include "platform/Settings.h"
#include "platform/SystemCodePage.h"
#include "platform/TextConverter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

TEST(PlatformTest, FoldersLieUnderTheTestHome)
{
    const QString home = TestHomeFolder();
    ASSERT_FALSE(home.isEmpty());
    EXPECT_EQ(TAppFolders::ProductFolder(), home + QStringLiteral("/data/Ferroquill"));
    EXPECT_EQ(TAppFolders::ConfigIniPath(), home + QStringLiteral("/data/Ferroquill/config.ini"));
    EXPECT_EQ(TAppFolders::ExecutableFolder(QStringLiteral("fq")), home + QStringLiteral("/data/fq"));
    EXPECT_TRUE(TAppFolders::DocumentsFolder().startsWith(home));
}

TEST(PlatformTest, ProgramFilesAreFoundBesideTheProgramOrInTheInstalledDataFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString bin = root.path() + QStringLiteral("/usr/bin");
    const QString data = root.path() + QStringLiteral("/usr/share/ferroquill");
    ASSERT_TRUE(TAppFolders::Ensure(bin) && TAppFolders::Ensure(data));
    const auto touch = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    };
    // Neither place holds it: the path beside the program, for the message.
    EXPECT_EQ(TAppFolders::ProgramFile(bin, QStringLiteral("Help.html")), bin + QStringLiteral("/Help.html"));
    ASSERT_TRUE(touch(data + QStringLiteral("/Help.html")));
    EXPECT_EQ(TAppFolders::ProgramFile(bin, QStringLiteral("Help.html")), data + QStringLiteral("/Help.html"));
    // A build folder or a Windows installation keeps it beside the program, and that copy wins.
    ASSERT_TRUE(touch(bin + QStringLiteral("/Help.html")));
    EXPECT_EQ(TAppFolders::ProgramFile(bin, QStringLiteral("Help.html")), bin + QStringLiteral("/Help.html"));
}

// Help > Contents: the manual beside the program in a build folder, else the installed one.
TEST(PlatformTest, TheManualIsFoundBesideTheProgramOrInTheInstalledDocumentation)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString bin = root.path() + QStringLiteral("/usr/bin");
    const QString doc = root.path() + QStringLiteral("/usr/share/doc/ferroquill/html");
    const QString build = root.path() + QStringLiteral("/build/src/app");
    ASSERT_TRUE(TAppFolders::Ensure(bin) && TAppFolders::Ensure(doc) && TAppFolders::Ensure(build + QStringLiteral("/manual")));
    const auto touch = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    };
    EXPECT_EQ(TAppFolders::ManualFile(bin), bin + QStringLiteral("/manual/index.html"));
    ASSERT_TRUE(touch(doc + QStringLiteral("/index.html")));
    EXPECT_EQ(TAppFolders::ManualFile(bin), doc + QStringLiteral("/index.html"));
    ASSERT_TRUE(touch(build + QStringLiteral("/manual/index.html")));
    EXPECT_EQ(TAppFolders::ManualFile(build), build + QStringLiteral("/manual/index.html"));
}

TEST(PlatformTest, CodePagesRoundTripTheirCharacters)
{
    struct TCase {
        int CodePage;
        const char16_t* Text;
        QByteArray Bytes;
    };
    const TCase cases[] = {
        {1252, u"Caf\u00E9 \u20AC", QByteArray("Caf\xE9 \x80")},
        {866, u"\u041F\u0440\u0438\u0432\u0435\u0442", QByteArray("\x8F\xE0\xA8\xA2\xA5\xE2")},
        {437, u"\u00C7\u2591", QByteArray("\x80\xB0")},
        {1251, u"\u0416", QByteArray("\xC6")},
        {932, u"\u65E5\u672C", QByteArray("\x93\xFA\x96\x7B")},
        {65001, u"\u4E2D", QByteArray("\xE4\xB8\xAD")},
    };
    for (const TCase& c : cases) {
        const TTextConverter& converter = TTextConverter::ForCodePage(c.CodePage);
        const QString text = QString::fromUtf16(c.Text);
        EXPECT_EQ(converter.Encode(text), c.Bytes) << c.CodePage;
        EXPECT_EQ(converter.Decode(c.Bytes), text) << c.CodePage;
        EXPECT_TRUE(converter.CanEncode(text)) << c.CodePage;
    }
    EXPECT_FALSE(TTextConverter::ForCodePage(1252).CanEncode(QStringLiteral("\u0416")));
    EXPECT_EQ(TTextConverter::ForCodePage(1252).Encode(QStringLiteral("a\u0416b")), QByteArray("a?b"));
    EXPECT_EQ(TTextConverter::ForCodePage(932).Encode(QStringLiteral("a\u0416\u00E9b")).right(2), QByteArray("?b"));
    EXPECT_THROW(TTextConverter(12345), TException);
}

// Every position of a character a code page lacks is found, in ASCII runs read four units at a
// step and in their tails; characters it holds, ASCII or not, and NUL pass.
TEST(PlatformTest, CanEncodeFindsAMissingCharacterAnywhere)
{
    const TTextConverter& cp1252 = TTextConverter::ForCodePage(1252);
    const QString ascii = QStringLiteral("Lieferung nach Hamburg");
    EXPECT_TRUE(cp1252.CanEncode(ascii));
    EXPECT_TRUE(cp1252.CanEncode(QString()));
    for (qsizetype at = 0; at <= ascii.size(); ++at) {
        for (const char16_t c : {u'\u0416', u'\u00E9', u'\0', u'\u20AC', u'\u0100'}) {
            QString text = ascii;
            text.insert(at, QChar(c));
            const bool held = c != u'\u0416' && c != u'\u0100';
            EXPECT_EQ(cp1252.CanEncode(text), held) << at << " " << int(c);
            EXPECT_EQ(cp1252.CanEncode(QStringView(text).left(at + 1)), held) << at << " " << int(c);
        }
    }
    // A code page whose ASCII is its own: Cyrillic letters pass, Latin-1 letters do not.
    EXPECT_TRUE(TTextConverter::ForCodePage(866).CanEncode(QStringLiteral("Order \u041F\u0440\u0438\u0432\u0435\u0442 42")));
    EXPECT_FALSE(TTextConverter::ForCodePage(866).CanEncode(QStringLiteral("Order 42 caf\u00E9 au lait")));
}

TEST(PlatformTest, TextIntoAReusedStringIsWhatQtDecodes)
{
    // Each text goes into the one string in turn, longer and shorter, while the texts decoded
    // before are still held: none of them may change, and each must be what Qt itself decodes,
    // but for a leading byte order mark, which Qt drops and a value keeps.
    const QByteArray cases[] = {
        QByteArray("plain ascii text that is longer than the next ones"),
        QByteArray(""),
        QByteArray("M\xC3\xBCller \xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80 end"),
        QByteArray("\xEF\xBB\xBF" "starts with a byte order mark"),
        QByteArray("12345678\xC3\xA9"), // the first non-ASCII byte after a whole word of ASCII
        QByteArray("12345678"), // whole words of ASCII and nothing after
        QByteArray("1234567\xC3\xA9" "abcdefghijklmnop\xF0\x9F\x98\x80" "qrstuvwx"), // inside and between words
        QByteArray("abcdefgh\xFF" "ijklmnopq"), // a bad byte that starts a word
        QByteArray("\xC3\xA9" "abcdefghi"), // an ASCII tail shorter than a word, after a letter
        QByteArray("abcdefghij\xC3\xA9xyz"), // a tail whose last word is not all ASCII
        QByteArray("abcdefghijklmno\xED\xBF\xBF"), // a surrogate that ends a word
        QByteArray("cut \xC3"), // a sequence cut short
        QByteArray("overlong \xC0\x80 and \xE0\x80\x80"),
        QByteArray("surrogate \xED\xA0\x80 coded in UTF-8"),
        QByteArray("beyond U+10FFFF \xF4\x90\x80\x80"),
        QByteArray("stray \x80 continuation, bad lead \xFF"),
        QByteArray("\xF4\x8F\xBF\xBF"), // U+10FFFF, the last code point
        QByteArray("\x00 zero byte", 11),
        QByteArray("\xEF\xBB\xBF" "mark and a bad byte \xFF"),
        QByteArray(100, 'x'), // long texts take another road
        QByteArray(100, 'y') + "\xC3\xA9",
        QByteArray("\xEF\xBB\xBF") + QByteArray(100, 'z'),
    };
    const auto expected = [](const QByteArray& bytes) {
        const QString qt = QString::fromUtf8(bytes);
        return bytes.startsWith("\xEF\xBB\xBF") ? QChar(0xFEFF) + qt : qt;
    };
    QString reused;
    std::vector<QString> held;
    for (const QByteArray& bytes : cases) {
        AssignUtf8(reused, bytes);
        EXPECT_EQ(reused, expected(bytes)) << bytes.toHex().constData();
        EXPECT_EQ(reused.isNull(), QString::fromUtf8(bytes).isNull()) << bytes.toHex().constData();
        held.push_back(reused);
    }
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(held[i], expected(cases[i])) << i;
    // Every cut of a mixed text, so each kind of sequence meets each place in a word.
    const QByteArray mixed("ab\xC3\xA9" "cdefghijk\xE4\xB8\xAD" "lmnopqrs\xF0\x9F\x98\x80" "tuvwxyz0123\xFF" "456789");
    for (qsizetype from = 0; from < mixed.size(); ++from) {
        for (qsizetype to = from; to <= mixed.size(); ++to) {
            const QByteArray bytes = mixed.sliced(from, to - from);
            AssignUtf8(reused, bytes);
            EXPECT_EQ(reused, expected(bytes)) << bytes.toHex().constData();
        }
    }
    AssignLatin1(reused, QByteArray("\xFF\x00\xE9", 3));
    EXPECT_EQ(reused, QString::fromLatin1(QByteArray("\xFF\x00\xE9", 3)));
    AssignLatin1(reused, QByteArrayView());
    EXPECT_TRUE(reused.isNull());
}

TEST(PlatformTest, IniReadsLfOrCrLfAnsiOrUtf8AndWritesCrLf)
{
    TIniFile ini;
    ini.LoadFromBytes(
        QByteArray("; comment\n[Load]\r\nName = Caf\xE9 \r\nQuoted=\"  padded  \"\n[load]\nName=second\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("LOAD"), QStringLiteral("name")), QStringLiteral("Caf\u00E9"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Load"), QStringLiteral("Quoted")), QStringLiteral("  padded  "));
    EXPECT_EQ(
        ini.ReadString(QStringLiteral("Load"), QStringLiteral("Missing"), QStringLiteral("d")), QStringLiteral("d"));

    ini.LoadFromBytes(QByteArray("\xEF\xBB\xBF[S]\nK=\xD0\x96\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("K")), QStringLiteral("\u0416"));
    ini.LoadFromBytes(QByteArray("[S]\nK=\xE2\x82\xAC\n"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("S"), QStringLiteral("K")), QStringLiteral("\u20AC"));

    TIniFile out;
    out.WriteString(QStringLiteral("Load"), QStringLiteral("Table"), QStringLiteral("Caf\u00E9"));
    out.WriteBool(QStringLiteral("Load"), QStringLiteral("Flag"), true);
    EXPECT_EQ(out.SaveToBytes(), QByteArray("[Load]\r\nTable=Caf\xE9\r\nFlag=1\r\n"));
    out.WriteString(QStringLiteral("Load"), QStringLiteral("Table"), QStringLiteral("\u8868"));
    EXPECT_EQ(out.SaveToBytes(), QByteArray("\xEF\xBB\xBF[Load]\r\nTable=\xE8\xA1\xA8\r\nFlag=1\r\n"));
    // Windows-1252 text whose bytes happen to be valid UTF-8 must not come back as other characters.
    TIniFile mojibake;
    mojibake.WriteString(QStringLiteral("Load"), QStringLiteral("Table"), QStringLiteral("\u00C3\u00A9t\u00C3\u00A9"));
    EXPECT_TRUE(mojibake.SaveToBytes().startsWith("\xEF\xBB\xBF"));
    TIniFile back;
    back.LoadFromBytes(mojibake.SaveToBytes());
    EXPECT_EQ(
        back.ReadString(QStringLiteral("Load"), QStringLiteral("Table")), QStringLiteral("\u00C3\u00A9t\u00C3\u00A9"));

    out.DeleteKey(QStringLiteral("load"), QStringLiteral("TABLE"));
    EXPECT_EQ(out.ReadSection(QStringLiteral("Load")), QStringList {QStringLiteral("Flag")});
    out.EraseSection(QStringLiteral("LOAD"));
    EXPECT_FALSE(out.SectionExists(QStringLiteral("Load")));
}

TEST(PlatformTest, AnsiCodePageComesFromConfigIni)
{
    EXPECT_EQ(TSystemCodePage::Ansi(), 1252);
    ASSERT_TRUE(TAppFolders::Ensure(TAppFolders::ProductFolder()));
    QFile config(TAppFolders::ConfigIniPath());
    // A comment after the section header leaves it a header.
    for (const char* header : {"[System]", "[System] ; code page of the files"}) {
        SCOPED_TRACE(header);
        ASSERT_TRUE(config.open(QIODevice::WriteOnly | QIODevice::Truncate));
        config.write("[DBImport]\r\nAnsiCodePage=1\r\n" + QByteArray(header) + "\r\nAnsiCodePage = 1251\r\n");
        config.close();
        TSystemCodePage::Reset();
        EXPECT_EQ(TSystemCodePage::Ansi(), 1251);
    }
    config.remove();
    TSystemCodePage::Reset();
    EXPECT_EQ(TSystemCodePage::Ansi(), 1252);
}

TEST(PlatformTest, RegistryKeysMapToSettingsGroups)
{
    {
        auto key = TSettingsStore::OpenKey(QStringLiteral("Software\\Tarnwell\\MysqlList\\server1"));
        key->setValue(QStringLiteral("Host"), QStringLiteral("db.example"));
    }
    EXPECT_TRUE(TSettingsStore::KeyExists(QStringLiteral("Software\\Tarnwell\\MysqlList\\server1")));
    EXPECT_FALSE(TSettingsStore::KeyExists(QStringLiteral("Software\\Tarnwell\\MysqlList\\server2")));
    QSettings direct(QStringLiteral("Tarnwell"), QStringLiteral("MysqlList"));
    EXPECT_EQ(direct.value(QStringLiteral("server1/Host")).toString(), QStringLiteral("db.example"));
    TSettingsStore::DeleteKey(QStringLiteral("Software\\Tarnwell\\MysqlList\\server1"));
    EXPECT_FALSE(TSettingsStore::KeyExists(QStringLiteral("Software\\Tarnwell\\MysqlList\\server1")));
    EXPECT_THROW(TSettingsStore::OpenKey(QStringLiteral("Software\\Other\\X")), TException);
}

} // namespace
