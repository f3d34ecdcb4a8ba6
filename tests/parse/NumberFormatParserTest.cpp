/*
 * Tests TNumberFormatParser on the same inputs under a locale that writes "." and one that writes
 * "," as decimal separator. DetectFormat must classify each text, and an ambiguous grouping such
 * as "1,234" follows the locale. Normalize must turn each format into a plain decimal that does
 * not depend on the locale. A last test checks that hex with a fraction raises TException, that a
 * full 64-bit hex value wraps, and that format names and the separator are reported.
 */
#include "parse/NumberFormatParser.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

namespace {

// English (US) writes "." as decimal separator and German writes ","; each case runs under both.
const QLocale Dot(QLocale::English, QLocale::UnitedStates);
const QLocale Comma(QLocale::German, QLocale::Germany);

using NF = TNumberFormat;

TEST(NumberFormatParserTest, DetectsHowANumberIsWritten)
{
    // Each tuple holds the text, then the format expected under Dot, then under Comma. Only the
    // "1,234" texts differ: one three-digit group after a nonzero digit is thousands under Dot but
    // decimals under Comma. "0,123" is decimal in both, and "1,234,567" has two groups, so it is
    // grouping in both. Uppercase "1F" is hex, lowercase "1f" is not.
    const std::tuple<const char16_t*, NF, NF> cases[] = {
        // text, with "." as decimal separator, with ","
        {u"1,5", NF::nfNethedland, NF::nfNethedland},
        {u"1,234", NF::nfNormal, NF::nfNethedland},
        {u"0,123", NF::nfNethedland, NF::nfNethedland},
        {u"1,234,567", NF::nfNormal, NF::nfNormal},
        {u"1.234,5", NF::nfNethedland, NF::nfNethedland},
        {u"12-", NF::nfNethedland, NF::nfNethedland},
        {u"1,234.5", NF::nfNormal, NF::nfNormal},
        {u" Yes ", NF::nfBoolean, NF::nfBoolean},
        {u"否", NF::nfBoolean, NF::nfBoolean},
        {u"1F", NF::nfHex, NF::nfHex},
        {u"1f", NF::nfNormal, NF::nfNormal},
        {u"123", NF::nfNormal, NF::nfNormal},
        {u"", NF::nfNormal, NF::nfNormal},
        {u" $12", NF::nfDollar, NF::nfDollar},
        {u"NumberInt(5)", NF::nfNumberInt, NF::nfNumberInt},
        {u"NumberLong(\"9\")", NF::nfNumberLong, NF::nfNumberLong},
        {u"-12.5", NF::nfNormal, NF::nfNormal},
        // Blanks and quotes around a value do not change how it is written.
        {u"1,234 ", NF::nfNormal, NF::nfNethedland},
        {u"'1,234'", NF::nfNormal, NF::nfNethedland},
        {u"\"0,123\"", NF::nfNethedland, NF::nfNethedland},
        {u"12- ", NF::nfNethedland, NF::nfNethedland},
    };
    const TNumberFormatParser dot(Dot);
    const TNumberFormatParser comma(Comma);
    for (const auto& [text, withDot, withComma] : cases) {
        const QString t = QString::fromUtf16(text);
        EXPECT_EQ(NumberFormatName(dot.DetectFormat(t)), NumberFormatName(withDot)) << t.toStdString();
        EXPECT_EQ(NumberFormatName(comma.DetectFormat(t)), NumberFormatName(withComma)) << t.toStdString();
    }
}

TEST(NumberFormatParserTest, NormalizesToPlainDecimalsInEveryLocale)
{
    struct TCase {
        const char16_t* Text;
        NF Format;
        const char16_t* Plain; // whatever the decimal separator
    };
    // Under nfNethedland, "." groups thousands and "," marks decimals, so "1.5" becomes "15" and a
    // trailing "-" moves to the front. Yes/no words give "1" or "0", an unknown word like "maybe"
    // gives "0", and a nonzero number like "-1" gives "1".
    const TCase cases[] = {
        {u"1.234,5", NF::nfNethedland, u"1234.5"},
        {u"12-", NF::nfNethedland, u"-12"},
        {u"1.234,5-", NF::nfNethedland, u"-1234.5"},
        {u"1.5", NF::nfNethedland, u"15"},
        {u"yes", NF::nfBoolean, u"1"},
        {u"是", NF::nfBoolean, u"1"},
        {u"maybe", NF::nfBoolean, u"0"},
        // A field detected as yes/no may also hold numbers: 1 stays true.
        {u"1", NF::nfBoolean, u"1"},
        {u"-1", NF::nfBoolean, u"1"},
        {u"0", NF::nfBoolean, u"0"},
        {u"1F", NF::nfHex, u"31"},
        {u"$12", NF::nfDollar, u"12"},
        {u"$1,234.50", NF::nfDollar, u"1234.50"},
        {u"NumberInt(5)", NF::nfNumberInt, u"5"},
        {u"NumberLong(\"123\")", NF::nfNumberLong, u"123"},
        {u"1,234.5", NF::nfNormal, u"1234.5"},
        {u"12.5", NF::nfNormal, u"12.5"},
        {u"'7'", NF::nfNormal, u"7"},
        {u" 12- ", NF::nfNethedland, u"-12"},
        {u"'1.234,5-'", NF::nfNethedland, u"-1234.5"},
    };
    const TNumberFormatParser dot(Dot);
    const TNumberFormatParser comma(Comma);
    for (const TCase& c : cases) {
        const QString t = QString::fromUtf16(c.Text);
        SCOPED_TRACE(t.toStdString());
        EXPECT_EQ(dot.Normalize(t, c.Format), QString::fromUtf16(c.Plain));
        EXPECT_EQ(comma.Normalize(t, c.Format), QString::fromUtf16(c.Plain));
    }
}

TEST(NumberFormatParserTest, InvalidHexRaisesAndNamesAreLogged)
{
    const TNumberFormatParser parser(Dot);
    try {
        parser.Normalize(QStringLiteral("12.5"), NF::nfHex);
        FAIL() << "no exception";
    } catch (const TException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("'$12.5' is not a valid integer value"));
    }
    // Sixteen hex F digits fill all 64 bits, so read as a signed value they give -1.
    EXPECT_EQ(
        parser.Normalize(QStringLiteral("FFFFFFFFFFFFFFFF"), NF::nfHex), QStringLiteral("-1"));
    EXPECT_EQ(NumberFormatName(NF::nfNethedland), QStringLiteral("nfNethedland"));
    EXPECT_EQ(NumberFormatName(NF::nfUndefined), QStringLiteral("nfUndefined"));
    EXPECT_EQ(TNumberFormatParser(Comma).DecimalSeparator(), QStringLiteral(","));
}

} // namespace
