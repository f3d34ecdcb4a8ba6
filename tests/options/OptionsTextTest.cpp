/*
 * These tests check the TOptionsText codec that option models use for values in session files.
 * EncodePart escapes a value so it holds no list separator, quote or line break. EncodeText only
 * turns line breaks into the "{<br>}" mark. DecodeText reads both forms back, and it also reads
 * older text in which only the line-break mark has a meaning. The later tests cover joined lists
 * and items, boolean and integer parsing with their error messages, and quoted comma text.
 */
#include "common/ErrorOf.h"
#include "core/OptionsText.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

namespace {

TEST(OptionsTextTest, EveryTextSurvivesEscapingAndOldTextReadsAsWritten)
{
    // The texts include the escape marks themselves and a lone "{<". Encoding must therefore
    // escape its own marks for decoding to be exact. The empty QString checks empty input.
    const QString texts[] = {
        QStringLiteral("a|b"),
        QStringLiteral("x;y;"),
        QStringLiteral("p,q"),
        QStringLiteral("say \"hi\""),
        QStringLiteral("line1\r\nline2\r\n"),
        QStringLiteral("lf\nonly\r\rcr"),
        QStringLiteral("{<br>} is the mark"),
        QStringLiteral("{<pipe>}{<{<open>}"),
        QStringLiteral("{<"),
        QString(),
    };
    for (const QString& text : texts) {
        const QString part = TOptionsText::EncodePart(text);
        // An encoded part must hold none of these raw characters, since lists are split on them.
        for (QChar raw : {u'|', u';', u',', u'"', u'\r', u'\n'})
            EXPECT_FALSE(part.contains(raw)) << part.toStdString();
        EXPECT_EQ(TOptionsText::DecodeText(part), text);
        // EncodeText keeps only line breaks out, so separators may stay raw here.
        const QString plain = TOptionsText::EncodeText(text);
        EXPECT_FALSE(plain.contains(u'\r') || plain.contains(u'\n'));
        EXPECT_EQ(TOptionsText::DecodeText(plain), text);
    }
    // CR LF is encoded as the single mark "{<br>}".
    EXPECT_EQ(TOptionsText::EncodeText(QStringLiteral("select 1\r\nfrom t")), QStringLiteral("select 1{<br>}from t"));
    // Text written before any escape existed: only the line-break mark means something.
    EXPECT_EQ(
        TOptionsText::DecodeText(QStringLiteral("a{<br>}b {<x>} {< c|d;e")), QStringLiteral("a\r\nb {<x>} {< c|d;e"));
}

TEST(OptionsTextTest, ListsKeepSeparatorsInsidePartsAndReadOlderLists)
{
    const QList<QStringList> entries = {
        {QStringLiteral("-1"), QStringLiteral("order|lines"), QStringLiteral("A;B")},
        {QStringLiteral("0"), QString(), QStringLiteral("x,\"y\"\r\nz")},
    };
    // Entries are joined with "|" and their parts with ";".
    const QString value = TOptionsText::JoinList(entries);
    // With two entries there is exactly one "|". Three parts per entry give two ";" each, four in
    // all. So the "|" and ";" inside the values must have been escaped.
    EXPECT_EQ(value.count(u'|'), 1);
    EXPECT_EQ(value.count(u';'), 4);
    EXPECT_EQ(TOptionsText::SplitList(value), entries);

    // An older unescaped list still splits plainly at each separator.
    EXPECT_EQ(TOptionsText::SplitList(QStringLiteral("-1;a;b|0;c;d")),
        (QList<QStringList> {{"-1", "a", "b"}, {"0", "c", "d"}}));
    // A given part separator replaces ";". With no "|" in the text, this yields a single entry.
    EXPECT_EQ(TOptionsText::SplitList(QStringLiteral("A#C(10)#X"), u'#'), (QList<QStringList> {{"A", "C(10)", "X"}}));
    // Empty text gives no entries at all, not one empty entry.
    EXPECT_TRUE(TOptionsText::SplitList(QString()).isEmpty());

    const QStringList items = {QStringLiteral("3"), QStringLiteral("a|b"), QString::fromUtf16(u"\u8868")};
    EXPECT_EQ(TOptionsText::SplitItems(TOptionsText::JoinItems(items)), items);
    // Older unescaped item text splits at "|".
    EXPECT_EQ(TOptionsText::SplitItems(QStringLiteral("3|1")), (QStringList {"3", "1"}));
}

TEST(OptionsTextTest, BooleansAndIntegersInListsAcceptBothSpellingsAndRejectOtherText)
{
    EXPECT_EQ(TOptionsText::BoolToListText(true), QStringLiteral("-1"));
    EXPECT_EQ(TOptionsText::BoolToListText(false), QStringLiteral("0"));
    // Any nonzero integer reads as true, including hex "0x10". Words are matched without regard to
    // case, and blanks around a number are accepted.
    const std::pair<const char*, bool> booleans[] = {{"-1", true}, {"0", false}, {"1", true}, {"2", true},
        {"TRUE", true}, {"False", false}, {"0x10", true}, {" 0 ", false}};
    for (const auto& [text, expected] : booleans)
        EXPECT_EQ(TOptionsText::ListTextToBool(QString::fromLatin1(text)), expected) << text;
    // ErrorOf yields the message of the thrown error.
    EXPECT_EQ(ErrorOf([] { TOptionsText::ListTextToBool(QStringLiteral("yes")); }),
        QStringLiteral("'yes' is not a valid boolean value"));
    EXPECT_EQ(
        ErrorOf([] { TOptionsText::ListTextToBool(QString()); }), QStringLiteral("'' is not a valid boolean value"));

    // A "0x" prefix reads as hex: 0x1F is 31.
    EXPECT_EQ(TOptionsText::TextToInt(QStringLiteral("0x1F")), 31);
    EXPECT_EQ(TOptionsText::TextToInt(QStringLiteral("-5")), -5);
    EXPECT_EQ(ErrorOf([] { TOptionsText::TextToInt(QStringLiteral("1x")); }),
        QStringLiteral("'1x' is not a valid integer value"));
    // A number too large for the result is rejected with the same message as malformed text.
    EXPECT_EQ(ErrorOf([] { TOptionsText::TextToInt(QStringLiteral("99999999999")); }),
        QStringLiteral("'99999999999' is not a valid integer value"));
    EXPECT_EQ(ErrorOf([] {
        // Asking for part 2 of a two-part entry throws instead of returning empty text.
        TOptionsText::ListPart({QStringLiteral("a"), QStringLiteral("b")}, 2);
    }),
        QStringLiteral("List index out of bounds (2)"));
}

TEST(OptionsTextTest, CommaTextQuotesWhatNeedsItAndSplitsAtBlanks)
{
    const QStringList items
        = {QStringLiteral("plain"), QStringLiteral("two words"), QStringLiteral("a,b"), QStringLiteral("say \"x\""),
            QString(), QStringLiteral("tab\there"), QString::fromUtf16(u"\u0422\u0430\u0431\u043B\u0438\u0446\u0430")};
    const QString text = TOptionsText::ToCommaText(items);
    // Plain items stay bare. Items with blanks, commas or quotes, and empty items, are quoted,
    // with inner quotes doubled.
    EXPECT_TRUE(text.startsWith(QStringLiteral("plain,\"two words\",\"a,b\",\"say \"\"x\"\"\",\"\",")));
    EXPECT_EQ(TOptionsText::FromCommaText(text), items);

    // Unquoted blanks split items. A quoted run followed by text, as in "d e"f, gives two items. A
    // trailing comma adds one empty item.
    EXPECT_EQ(TOptionsText::FromCommaText(QStringLiteral(" a b,c ,\"d e\"f,")),
        (QStringList {"a", "b", "c", "d e", "f", ""}));
    EXPECT_TRUE(TOptionsText::FromCommaText(QString()).isEmpty());
}

} // namespace
