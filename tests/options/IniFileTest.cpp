#include "platform/IniFile.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

namespace {

const QString kLoad = QStringLiteral("Load");

TEST(IniFileTest, ValuesThatReadingWouldChangeAreQuotedAndReadBackUnchanged)
{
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
    EXPECT_THROW(ini.WriteString(kLoad, QStringLiteral("Sql"), QStringLiteral("a\n[Other]\nX=1")), TException);
    EXPECT_THROW(ini.WriteString(kLoad, QStringLiteral("Sql"), QStringLiteral("a\rb")), TException);
    EXPECT_THROW(ini.WriteString(kLoad, QStringLiteral("A=B"), QStringLiteral("x")), TException);
    EXPECT_THROW(ini.WriteString(kLoad, QString(), QStringLiteral("x")), TException);
    EXPECT_TRUE(ini.Sections().isEmpty());
}

TEST(IniFileTest, IntegersAndBooleansReadInEverySpelling)
{
    TIniFile ini;
    ini.LoadFromBytes("[Load]\nDec=42\nNeg=-7\nHex=0x1F\nBad=12abc\nEmpty=\n"
                      "One=1\nMinusOne=-1\nTwo=2\nZero=0\nTrue=TRUE\nFalse=false\nYes=yes\n");
    const std::pair<const char*, int> integers[]
        = {{"Dec", 42}, {"Neg", -7}, {"Hex", 31}, {"Bad", 50}, {"Empty", 50}, {"Missing", 50}};
    for (const auto& [key, expected] : integers)
        EXPECT_EQ(ini.ReadInteger(kLoad, QString::fromLatin1(key), 50), expected) << key;
    const std::pair<const char*, bool> booleans[]
        = {{"One", true}, {"MinusOne", true}, {"Two", true}, {"Zero", false}, {"True", true}, {"False", false}};
    for (const auto& [key, expected] : booleans)
        EXPECT_EQ(ini.ReadBool(kLoad, QString::fromLatin1(key), !expected), expected) << key;
    EXPECT_TRUE(ini.ReadBool(kLoad, QStringLiteral("Yes"), true));
    EXPECT_FALSE(ini.ReadBool(kLoad, QStringLiteral("Missing"), false));
}

TEST(IniFileTest, Utf16FilesWithByteOrderMarkAreRead)
{
    const QString text = QString::fromUtf16(u"[Load]\r\nSourceTable=\u0422\u0430\u0431\r\n");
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
        EXPECT_EQ(ini.ReadString(kLoad, QStringLiteral("SourceTable")), QString::fromUtf16(u"\u0422\u0430\u0431"));
    }
}

TEST(IniFileTest, AFailedWriteSaysUnableToWriteTo)
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("missing/folder/a.uld"));
    TIniFile ini(fileName);
    ini.WriteString(kLoad, QStringLiteral("ConvertType"), QStringLiteral("TableToTable"));
    try {
        ini.UpdateFile();
        FAIL() << "no error";
    } catch (const TException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to write to ") + fileName);
    }
}

} // namespace
