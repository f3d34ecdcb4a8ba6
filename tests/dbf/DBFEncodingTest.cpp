#include "dbf/DBFEncoding.h"
#include "dbf/DBFTypes.h"
#include "platform/TextConverter.h"

#include <gtest/gtest.h>

#include <QDate>

namespace {

std::string FieldNumber(double value, int width, int decimals)
{
    char text[64];
    const int length = FormatFieldNumber(value, width, decimals, text);
    return std::string(text, static_cast<size_t>(length));
}

} // namespace

TEST(DBFEncoding, NumberTextFitsTheField)
{
    struct TCase {
        double Value;
        int Width;
        int Decimals;
        const char* Expected;
    };
    const TCase cases[] = {
        {1.5, 10, 2, "1.5"}, // decimals do not pad
        {-1.25, 10, 2, "-1.25"},
        {0, 5, 0, "0"},
        {123456789012.0, 20, 0, "123456789012"},
        {123456789012.0, 5, 0, "1E11"}, // fewer significant digits, exponent form
        {123456789012.0, 7, 2, "1.23E11"},
        {0.1 + 0.2, 20, 2, "0.3"}, // 15 significant digits hide binary noise
        {0.00001, 10, 0, "0.00001"}, // smallest magnitude in fixed notation
        {0.000001234, 10, 2, "1.234E-06"}, // at least `decimals` exponent digits
        {99999.7, 5, 0, "1E5"},
        {2.5e-7, 12, 3, "2.5E-007"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(FieldNumber(c.Value, c.Width, c.Decimals), std::string(c.Expected))
            << c.Value << " in N(" << c.Width << "," << c.Decimals << ")";
}

TEST(DBFEncoding, GeneralNumberText)
{
    char text[64];
    EXPECT_EQ(std::string(text, size_t(FormatGeneralNumber(1e20, 15, 0, text))), "1E20");
    EXPECT_EQ(std::string(text, size_t(FormatGeneralNumber(-123.456, 4, 0, text))), "-123.5");
    EXPECT_EQ(std::string(text, size_t(FormatGeneralNumber(1234.6, 4, 2, text))), "1235");
    EXPECT_EQ(std::string(text, size_t(FormatGeneralNumber(12345.6, 4, 2, text))), "1.235E04");
}

TEST(DBFEncoding, CanonicalDecimalLiteral)
{
    int digits = 0;
    EXPECT_EQ(CanonicalDecimalLiteral(u" +007.2500 ", &digits), QByteArray("7.25"));
    EXPECT_EQ(digits, 3);
    EXPECT_EQ(CanonicalDecimalLiteral(u"-0.000", &digits), QByteArray("0"));
    EXPECT_EQ(CanonicalDecimalLiteral(u"1234567890123456789", &digits), QByteArray("1234567890123456789"));
    EXPECT_EQ(digits, 19);
    EXPECT_TRUE(CanonicalDecimalLiteral(u"1e5", &digits).isEmpty());
    EXPECT_TRUE(CanonicalDecimalLiteral(u"abc", &digits).isEmpty());
}

TEST(DBFEncoding, ParsesNumbersWithoutTheLocale)
{
    EXPECT_DOUBLE_EQ(ParseDecimalNumber(u"1.5").value(), 1.5);
    EXPECT_DOUBLE_EQ(ParseDecimalNumber(u" -2,25 ").value(), -2.25);
    EXPECT_DOUBLE_EQ(ParseDecimalNumber(u"+1E3").value(), 1000.0);
    EXPECT_FALSE(ParseDecimalNumber(u"1.5x").has_value());
    EXPECT_FALSE(ParseDecimalNumber(u"").has_value());
}

TEST(DBFEncoding, DBaseVIIOrderedForms)
{
    EXPECT_EQ(OrderedInt32(1), 0x80000001u);
    EXPECT_EQ(OrderedInt32(-1), 0x7FFFFFFFu);
    EXPECT_EQ(FromOrderedInt32(0x7FFFFFFFu), -1);
    EXPECT_EQ(OrderedDouble(1.0), 0xBFF0000000000000ull);
    EXPECT_EQ(OrderedDouble(-1.0), 0x400FFFFFFFFFFFFFull);
    EXPECT_EQ(OrderedDouble(0.0), 0x8000000000000000ull);
    for (double v : {0.0, 1.0, -1.0, 3.25, -1e300, 1e-300})
        EXPECT_EQ(FromOrderedDouble(OrderedDouble(v)), v);
    // The ordered forms sort like the numbers they encode.
    EXPECT_LT(OrderedDouble(-2.0), OrderedDouble(-1.0));
    EXPECT_LT(OrderedDouble(-1.0), OrderedDouble(0.0));
    EXPECT_LT(OrderedInt32(-5), OrderedInt32(3));
}

TEST(DBFEncoding, DateTimeTexts)
{
    const auto moment = ParseDBFDateTime(u"2020-06-30 13:30:00");
    ASSERT_TRUE(moment);
    EXPECT_EQ(moment->JulianDay, 2459031);
    EXPECT_EQ(moment->Msecs, 48600000);
    EXPECT_EQ(ParseDBFDateTime(u"2020-06-30")->Msecs, 0);
    EXPECT_EQ(ParseDBFDateTime(u"2020-06-30 13:30:00.25")->Msecs, 48600250);
    EXPECT_EQ(ParseDBFDateTime(u"13:30")->JulianDay, kZeroDateJulianDay);
    EXPECT_FALSE(ParseDBFDateTime(u"2020-02-30"));
    EXPECT_FALSE(ParseDBFDateTime(u"30.06.2020"));
    EXPECT_FALSE(ParseDBFDateTime(u"2020-06-30 25:00"));
    EXPECT_EQ(MomentToText({2459031, 48600000}), QStringLiteral("2020-06-30 13:30:00"));
    EXPECT_EQ(MomentToText({2459031, 48600250}), QStringLiteral("2020-06-30 13:30:00.250"));
    EXPECT_EQ(QDate(1899, 12, 30).toJulianDay(), kZeroDateJulianDay);
    EXPECT_EQ(CompactDateToJulianDay("20200630", 8).value(), 2459031);
    EXPECT_FALSE(CompactDateToJulianDay("2020063 ", 8));
}

TEST(DBFEncoding, CutsTextAtCharacterBoundaries)
{
    // Shift-JIS: two double-byte characters and an ASCII letter.
    const QByteArray sjis("\x82\xA0\x82\xA2"
                          "a",
        5);
    EXPECT_EQ(CutToCharBoundary(sjis, 3, 932), 2);
    EXPECT_EQ(CutToCharBoundary(sjis, 4, 932), 4);
    EXPECT_EQ(CutToCharBoundary(sjis, 9, 932), 5);
    const QByteArray utf8 = QStringLiteral("a\u00e9b").toUtf8();
    EXPECT_EQ(CutToCharBoundary(utf8, 2, 65001), 1);
    EXPECT_EQ(CutToCharBoundary(QByteArray("abcdef"), 4, 1252), 4);
}

TEST(DBFEncoding, EnumerationTexts)
{
    EXPECT_EQ(DBFFormatToText(dfVisualFoxPro), QStringLiteral("dfVisualFoxPro"));
    EXPECT_EQ(DBFFormatFromText(QStringLiteral("dfdbaseiv")), dfdBaseIV);
    EXPECT_FALSE(DBFFormatFromText(QStringLiteral("dBase")));
    EXPECT_EQ(DBFCodePageFromText(QStringLiteral("dpCyrillicDOS")), dpCyrillicDOS);
    EXPECT_EQ(DBFCodePageNumber(dpCyrillicDOS), 866);
    EXPECT_EQ(DBFCodePageLanguageDriver(dpWesternEuropeanANSI), 0x03);
    EXPECT_EQ(DBFLanguageDriverCodePage(0x26), 866);
    EXPECT_EQ(DBFLanguageDriverCodePage(0x57), 1252);
    EXPECT_EQ(DBFLanguageDriverCodePage(0x00), 0);
    EXPECT_EQ(DBFLanguageDriverCodePage(0x99), 0);
    // Every code page value round-trips through its driver byte.
    for (int cp = dpUnitedStatesOEM; cp <= dpBalticANSI; ++cp) {
        const auto value = static_cast<TDBFCodePage>(cp);
        EXPECT_EQ(DBFLanguageDriverCodePage(DBFCodePageLanguageDriver(value)), DBFCodePageNumber(value))
            << DBFCodePageToText(value).toStdString();
        // and the system can convert its text
        EXPECT_NO_THROW(TTextConverter::ForCodePage(DBFCodePageNumber(value)))
            << DBFCodePageToText(value).toStdString();
    }
    EXPECT_EQ(DBFConnectModeFromText(QStringLiteral("cmExclusive")), cmExclusive);
    EXPECT_EQ(DBFIndexKindToText(ikLocal), QStringLiteral("ikLocal"));
}
