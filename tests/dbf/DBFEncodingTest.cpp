/*
 * Checks the DBF encoding helpers against fixed cases, against QDate, and against the platform
 * text converter. The areas covered are decimal text and numbers fitted to an N(width,decimals)
 * field, locale-free number parsing, the dBase VII ordered integer and double forms, date and
 * moment texts, cuts at character boundaries, the block text encoder, and the name, row and
 * code-page tables of the DBF enumerations. The two helpers in the anonymous namespace turn the
 * status of a formatting call into a string, so one EXPECT_EQ compares both the written text and
 * the kind of refusal. The tests share no state.
 */
#include "dbf/DBFEncoding.h"
#include "dbf/DBFFormatFacts.h"
#include "dbf/DBFTextEncoder.h"
#include "dbf/DBFTypes.h"
#include "platform/TextConverter.h"

#include <gtest/gtest.h>

#include <QDate>

#include <cmath>

namespace {

// Formats into a 256-byte buffer and maps each status to a marker string, so the case table can
// name a refusal as plain text. The buffer's first length bytes are read only on dtOk.
std::string DecimalText(const QString& text, int width, int decimals)
{
    char out[256];
    int length = 0;
    switch (FormatDecimalText(text, width, decimals, out, length)) {
    case dtOk:
        return std::string(out, static_cast<size_t>(length));
    case dtBlank:
        return "<blank>";
    case dtNotANumber:
        return "<not a number>";
    case dtTooWide:
        return "<too wide>";
    }
    // Reached only by a status outside the four named ones.
    return "?";
}

// Like DecimalText but for a double, and every refusal becomes one marker, because these cases
// only check whether a value is written.
std::string DecimalNumber(double value, int width, int decimals)
{
    char out[256];
    int length = 0;
    return FormatDecimalNumber(value, width, decimals, out, length) == dtOk ? std::string(out, size_t(length))
                                                                           : "<refused>";
}

} // namespace

// Exactly the declared decimals, rounded half away from zero; what does not fit is refused,
// never written as another number.
TEST(DBFEncoding, NumberTextWithTheDeclaredDecimals)
{
    // Text is the input, Width and Decimals give the N field, and Expected is either the written
    // text or a marker.
    struct TCase {
        const char16_t* Text;
        int Width;
        int Decimals;
        const char* Expected;
    };
    // Rounding goes half away from zero. 999.995 at two decimals becomes 1000.00, which is seven
    // characters, so N(7,2) takes it and N(6,2) refuses it rather than write 999.99. -0.001 rounds
    // to zero and loses its sign, so it fits N(5,2). Exponents are expanded: 1.5E3 becomes 1500.0.
    const TCase cases[] = {
        {u"1.5", 10, 2, "1.50"},
        {u" -1.25 ", 10, 2, "-1.25"},
        {u"+007.2500", 10, 1, "7.3"},
        {u"2.345", 10, 2, "2.35"},
        {u"-2.345", 10, 2, "-2.35"},
        {u"999.995", 7, 2, "1000.00"},
        {u"999.995", 6, 2, "<too wide>"},
        {u"-0.001", 5, 2, "0.00"},
        {u"0", 1, 0, "0"},
        {u".5", 3, 0, "1"},
        {u"100", 2, 0, "<too wide>"},
        {u"-123", 3, 0, "<too wide>"},
        {u"123456", 4, 0, "<too wide>"},
        {u"12345678901234567890123", 23, 0, "12345678901234567890123"},
        {u"0.1234567890123456789", 21, 19, "0.1234567890123456789"},
        {u"1.5E3", 10, 1, "1500.0"},
        {u"25e-3", 10, 2, "0.03"},
        {u"1e400", 32, 0, "<too wide>"},
        {u"1e-400", 10, 2, "0.00"},
        {u"   ", 5, 0, "<blank>"},
        {u"1,5", 5, 0, "<not a number>"},
        {u"1.2.3", 5, 0, "<not a number>"},
        {u"12abc", 5, 0, "<not a number>"},
        {u"1e", 5, 0, "<not a number>"},
        {u"-", 5, 0, "<not a number>"},
        {u".", 5, 0, "<not a number>"},
        // The plain forms writers hand over, and their near relatives.
        {u"12.5", 10, 2, "12.50"},
        {u"-12.5", 6, 2, "-12.50"},
        {u"-12.5", 5, 2, "<too wide>"},
        {u"12.345", 10, 2, "12.35"},
        {u"0.05", 4, 2, "0.05"},
        {u"-0.05", 5, 2, "-0.05"},
        {u"-0.00", 5, 2, "0.00"},
        {u"-0", 2, 0, "0"},
        {u"007", 5, 0, "7"},
        {u"5.", 5, 1, "5.0"},
        {u"12.0", 5, 0, "12"},
        {u"99", 2, 0, "99"},
        {u"-", 5, 2, "<not a number>"},
    };
    for (const TCase& c : cases) {
        // The source text is also carried into the failure message, together with the field it was
        // fitted to.
        const QString text = QString::fromUtf16(c.Text);
        EXPECT_EQ(DecimalText(text, c.Width, c.Decimals), std::string(c.Expected))
            << text.toStdString() << " in N(" << c.Width << "," << c.Decimals << ")";
    }
    // The double sum lies a hair above 0.3 and must still be written as 0.30.
    EXPECT_EQ(DecimalNumber(0.1 + 0.2, 20, 2), "0.30");
    EXPECT_EQ(DecimalNumber(1.5, 20, 10), "1.5000000000");
    EXPECT_EQ(DecimalNumber(2.675, 10, 2), "2.68"); // the decimal text of the double, not its binary value
    EXPECT_EQ(DecimalNumber(1e20, 21, 0), "100000000000000000000");
    EXPECT_EQ(DecimalNumber(std::nan(""), 20, 0), "<refused>");
    // A separate buffer for the integer overload; 32 bytes hold the 20 characters of the smallest
    // qint64.
    char out[32];
    int length = 0;
    // The smallest qint64 has no positive qint64 of the same magnitude, yet it must be written in
    // full: 20 characters in width 20.
    ASSERT_EQ(FormatDecimalNumber(qint64(-9223372036854775807LL - 1), 20, 0, out, length), dtOk);
    EXPECT_EQ(std::string(out, size_t(length)), "-9223372036854775808");
    struct TIntegerCase {
        qint64 Value;
        int Width;
        int Decimals;
        const char* Expected;
    };
    // -12 at two decimals is -12.00, six characters, so width 5 is refused. 1234 needs four places
    // against width 3. A decimals count of -1 still writes 7 as a plain integer.
    for (const TIntegerCase& c : {TIntegerCase {0, 4, 2, "0.00"}, TIntegerCase {-12, 6, 2, "-12.00"},
             TIntegerCase {-12, 5, 2, "<refused>"}, TIntegerCase {123, 3, 0, "123"}, TIntegerCase {1234, 3, 0, "<refused>"},
             TIntegerCase {7, 10, -1, "7"}}) {
        // out and length are reused across cases and are read only on dtOk.
        const bool ok = FormatDecimalNumber(c.Value, c.Width, c.Decimals, out, length) == dtOk;
        EXPECT_EQ(ok ? std::string(out, size_t(length)) : "<refused>", std::string(c.Expected)) << c.Value;
    }
}

TEST(DBFEncoding, ParsesNumbersWithoutTheLocale)
{
    // Unlike FormatDecimalText, which refuses "1,5", this parser takes a comma as the decimal
    // mark. It also skips surrounding blanks and gives no value for a trailing letter or an empty
    // text.
    EXPECT_DOUBLE_EQ(ParseDecimalNumber(u"1.5").value(), 1.5);
    EXPECT_DOUBLE_EQ(ParseDecimalNumber(u" -2,25 ").value(), -2.25);
    EXPECT_DOUBLE_EQ(ParseDecimalNumber(u"+1E3").value(), 1000.0);
    EXPECT_FALSE(ParseDecimalNumber(u"1.5x").has_value());
    EXPECT_FALSE(ParseDecimalNumber(u"").has_value());
}

TEST(DBFEncoding, DBaseVIIOrderedForms)
{
    // The sign bit is flipped: 1 becomes 0x80000001 and -1 becomes 0x7FFFFFFF, so unsigned order
    // of the forms matches signed order of the values.
    EXPECT_EQ(OrderedInt32(1), 0x80000001u);
    EXPECT_EQ(OrderedInt32(-1), 0x7FFFFFFFu);
    EXPECT_EQ(FromOrderedInt32(0x7FFFFFFFu), -1);
    // A positive double gets its sign bit set, and a negative one has every bit inverted. 1.0,
    // whose IEEE bits are 0x3FF0000000000000, becomes 0xBFF0000000000000, while -1.0 becomes
    // 0x400FFFFFFFFFFFFF. Zero lands between them at 0x8000000000000000.
    EXPECT_EQ(OrderedDouble(1.0), 0xBFF0000000000000ull);
    EXPECT_EQ(OrderedDouble(-1.0), 0x400FFFFFFFFFFFFFull);
    EXPECT_EQ(OrderedDouble(0.0), 0x8000000000000000ull);
    // The round trip must be exact even at the extremes of the double range.
    for (double v : {0.0, 1.0, -1.0, 3.25, -1e300, 1e-300})
        EXPECT_EQ(FromOrderedDouble(OrderedDouble(v)), v);
    // The ordered forms sort like the numbers they encode.
    EXPECT_LT(OrderedDouble(-2.0), OrderedDouble(-1.0));
    EXPECT_LT(OrderedDouble(-1.0), OrderedDouble(0.0));
    EXPECT_LT(OrderedInt32(-5), OrderedInt32(3));
}

TEST(DBFEncoding, DateTimeTexts)
{
    // 13:30:00 is 13.5 hours × 3,600,000 ms, which gives 48,600,000. A date alone gives Msecs 0,
    // and a time alone takes the Julian day of the zero date.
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
    // The form writers hand over, and texts that only nearly have it.
    EXPECT_EQ(ParseDBFDateTime(u"2020-06-30 13:30:00.123456")->Msecs, 48600123);
    EXPECT_EQ(ParseDBFDateTime(u"2020-06-30 13:30:00.5")->Msecs, 48600500);
    EXPECT_EQ(ParseDBFDateTime(u"2020-06-30 13:30:00 ")->Msecs, 48600000);
    EXPECT_EQ(ParseDBFDateTime(u"2020-06-30  13:30:00")->Msecs, 48600000);
    // Refused here: a bare point, hour 24, minute 60, an impossible day, and letters in the
    // fraction or the minutes.
    for (const char16_t* text : {u"2020-06-30 13:30:00.", u"2020-06-30 24:00:00", u"2020-06-30 13:60:00",
             u"2020-02-30 10:00:00", u"2020-06-30 13:30:00.1x", u"2020-06-30 13:3a:00"})
        EXPECT_FALSE(ParseDBFDateTime(text)) << QString::fromUtf16(text).toStdString();
    // The fixed-place reader: any place that holds another character than its own is refused.
    const QString plain = QStringLiteral("2020-06-30 13:30:00");
    // On success ReadPlainMoment returns true and fills read; on refusal it returns false.
    std::optional<TDBFMoment> read;
    ASSERT_TRUE(ReadPlainMoment(plain, read) && read);
    EXPECT_EQ(read->Msecs, 48600000);
    // Each place of the plain text is replaced in turn. Digits are swapped for '/', ':', a blank
    // and a non-ASCII character; marks are swapped for '0', '9' and 'x'. Every such mutation must
    // be refused.
    const QString forDigits = QStringLiteral("/: \u0660");
    const QString forMarks = QStringLiteral("09x");
    for (qsizetype at = 0; at < plain.size(); ++at) {
        for (const QChar other : plain[at].isDigit() ? forDigits : forMarks) {
            QString text = plain;
            text[at] = other;
            EXPECT_FALSE(ReadPlainMoment(text, read)) << text.toStdString();
            int year = 0, month = 0, day = 0;
            // The first ten places hold the date, so IsoDateParts must refuse the same mutations
            // there.
            if (at < 10) {
                EXPECT_FALSE(IsoDateParts(text, year, month, day)) << text.toStdString();
            }
        }
    }
    // Milliseconds are written, as three digits, only when they are nonzero.
    EXPECT_EQ(MomentToText({2459031, 48600000}), QStringLiteral("2020-06-30 13:30:00"));
    EXPECT_EQ(MomentToText({2459031, 48600250}), QStringLiteral("2020-06-30 13:30:00.250"));
    // kZeroDateJulianDay is the Julian day of 1899-12-30.
    EXPECT_EQ(QDate(1899, 12, 30).toJulianDay(), kZeroDateJulianDay);
    // An eight-character YYYYMMDD text; a blank in place of the last day digit is refused.
    EXPECT_EQ(CompactDateToJulianDay("20200630", 8).value(), 2459031);
    EXPECT_FALSE(CompactDateToJulianDay("2020063 ", 8));
}

// Every date of the years a DBF date holds: the Julian day is QDate's, and what QDate refuses
// (year 0, 29 February of a common year, day 31 of a short month) is refused.
TEST(DBFEncoding, JulianDaysOfAllDates)
{
    // Months 0 to 13 and days 0 to 32 make sure every out-of-range part is tried. That is 10,000 ×
    // 14 × 33 = 4,620,000 dates, and ASSERT stops the loop at the first mismatch.
    for (int year = 0; year <= 9999; ++year) {
        for (int month = 0; month <= 13; ++month) {
            for (int day = 0; day <= 32; ++day) {
                const QDate date(year, month, day);
                const auto julianDay = GregorianJulianDay(year, month, day);
                ASSERT_EQ(julianDay.has_value(), date.isValid()) << year << "-" << month << "-" << day;
                if (julianDay) {
                    ASSERT_EQ(*julianDay, date.toJulianDay()) << year << "-" << month << "-" << day;
                }
            }
        }
    }
    EXPECT_FALSE(ParseDBFDateTime(u"0000-01-01"));
    EXPECT_FALSE(ParseDBFDateTime(u"2021-02-29 10:00:00"));
    // A one-digit month, a 'T' separator and surrounding blanks are accepted; an extra day digit
    // or a trailing letter is refused.
    EXPECT_EQ(ParseDBFDateTime(u"2020-2-29")->JulianDay, QDate(2020, 2, 29).toJulianDay());
    EXPECT_EQ(ParseDBFDateTime(u" 2020-06-30T13:30:00.123456 ")->Msecs, 48600123);
    EXPECT_FALSE(ParseDBFDateTime(u"2020-06-301"));
    EXPECT_FALSE(ParseDBFDateTime(u"2020-06-30 13:30:00x"));
}

// The texts of dates and moments are written without a calendar object: every day from before
// year 1 to after year 9999 must read as the calendar gives it.
TEST(DBFEncoding, DateTextsOfAllDaysAreTheCalendars)
{
    // The reference text comes from QDate, with the year padded to four digits and the month and
    // day to two, each filled with zeros.
    const auto calendarText = [](std::int64_t julianDay) {
        const QDate date = QDate::fromJulianDay(julianDay);
        return QStringLiteral("%1-%2-%3")
            .arg(date.year(), 4, 10, QLatin1Char('0'))
            .arg(date.month(), 2, 10, QLatin1Char('0'))
            .arg(date.day(), 2, 10, QLatin1Char('0'));
    };
    const std::int64_t first = QDate(1, 1, 1).toJulianDay();
    const std::int64_t last = QDate(9999, 12, 31).toJulianDay();
    // The range runs 400 days past each end of years 1 to 9999.
    for (std::int64_t day = first - 400; day <= last + 400; ++day)
        ASSERT_EQ(JulianDayToDateText(day), calendarText(day)) << day;
    EXPECT_EQ(MomentToText({last, 86399999}), QStringLiteral("9999-12-31 23:59:59.999"));
    EXPECT_EQ(MomentToText({first, 0}), QStringLiteral("0001-01-01 00:00:00"));
    // 86,400,000 ms is a whole day and rolls over to midnight of the next date, so 2020-06-30 plus
    // 86,400,005 ms reads as 2020-07-01 00:00:00.005.
    EXPECT_EQ(MomentToText({last, 86400000}), calendarText(last + 1) + QStringLiteral(" 00:00:00"));
    EXPECT_EQ(MomentToText({2459031, 86400000 + 5}), QStringLiteral("2020-07-01 00:00:00.005"));
}

TEST(DBFEncoding, CutsTextAtCharacterBoundaries)
{
    // Shift-JIS: two double-byte characters and an ASCII letter.
    const QByteArray sjis("\x82\xA0\x82\xA2"
                          "a",
        5);
    // A cut at 3 would split the second double-byte character, so it backs off to 2. A cut at 4
    // already ends on a boundary, and a limit past the end gives all 5 bytes.
    EXPECT_EQ(CutToCharBoundary(sjis, 3, 932), 2);
    EXPECT_EQ(CutToCharBoundary(sjis, 4, 932), 4);
    EXPECT_EQ(CutToCharBoundary(sjis, 9, 932), 5);
    const QByteArray utf8 = QStringLiteral("a\u00e9b").toUtf8();
    // In UTF-8 the accented letter takes bytes 1 and 2, so a cut at 2 backs off to 1.
    EXPECT_EQ(CutToCharBoundary(utf8, 2, 65001), 1);
    // In a single-byte code page every byte is a boundary.
    EXPECT_EQ(CutToCharBoundary(QByteArray("abcdef"), 4, 1252), 4);
}

TEST(DBFEncoding, TextEncoderGivesTheConvertersBytes)
{
    // Lengths around the blocks of eight taken at once, with other characters at their edges.
    const QString texts[] = {QString(), QStringLiteral("abc"), QStringLiteral("abcdefgh"),
        QStringLiteral("Customer 1234 \u00f6"), QStringLiteral("\u00e9abcdefghijklmnopq"),
        QStringLiteral("abcdefg\u00e9ijklmnopqrs\u00fc"), QStringLiteral("Deliver to door 123456; call first."),
        QStringLiteral("\u0416\u0416\u0416\u0416\u0416\u0416\u0416\u0416\u0416 tail"), QString(40, u'\x7f')};
    // For each code page, the encoder's bytes must equal converter.Encode cut to the width. Widths
    // 8/9 and 16/17 straddle the eight-character blocks, and width 0 must write nothing.
    for (const int codePage : {1252, 866, 437}) {
        const TTextConverter& converter = TTextConverter::ForCodePage(codePage);
        const TDBFTextEncoder* encoder = TDBFTextEncoder::For(converter);
        ASSERT_NE(encoder, nullptr) << codePage;
        for (const QString& text : texts) {
            const QByteArray expected = converter.Encode(text);
            for (const int width : {0, 5, 8, 9, 16, 17, 64}) {
                // The buffer is as large as the widest width tried.
                char out[64];
                const int count = encoder->Encode(text, out, width);
                EXPECT_EQ(QByteArray(out, count), expected.left(width))
                    << codePage << " " << text.toStdString() << " width " << width;
            }
        }
    }
}

TEST(DBFEncoding, FormatNamesItemsAndRows)
{
    // Every format value round-trips through its name, its logon-form item and its facts row.
    ASSERT_EQ(DBFAllFormatFacts().size(), std::size_t(dfClipper) + 1);
    for (int value = dfAuto; value <= dfClipper; ++value) {
        const auto format = static_cast<TDBFFormat>(value);
        const QString name = DBFFormatToText(format);
        EXPECT_EQ(DBFFormatFromText(name), format) << name.toStdString();
        const QString item = DBFFormatItem(format);
        // The item is the name without its "df" prefix.
        EXPECT_EQ(QStringLiteral("df") + item, name);
        EXPECT_EQ(DBFFormatFromText(QStringLiteral("df") + item), format) << item.toStdString();
        const TDBFFormatFacts& row = DBFFormatFacts(format);
        EXPECT_EQ(row.Format, format) << name.toStdString();
        EXPECT_EQ(QLatin1String(row.Name), name);
        EXPECT_EQ(&DBFAllFormatFacts()[std::size_t(value)], &row);
    }
    EXPECT_EQ(DBFFormatItem(dfVisualFoxPro), QStringLiteral("VisualFoxPro"));
}

TEST(DBFEncoding, EnumerationTexts)
{
    EXPECT_EQ(DBFFormatToText(dfVisualFoxPro), QStringLiteral("dfVisualFoxPro"));
    // Names are matched without regard to case, but the "df" prefix is required.
    EXPECT_EQ(DBFFormatFromText(QStringLiteral("dfdbaseiv")), dfdBaseIV);
    EXPECT_FALSE(DBFFormatFromText(QStringLiteral("dBase")));
    EXPECT_EQ(DBFCodePageFromText(QStringLiteral("dpCyrillicDOS")), dpCyrillicDOS);
    EXPECT_EQ(DBFCodePageNumber(dpCyrillicDOS), 866);
    EXPECT_EQ(DBFCodePageLanguageDriver(dpWesternEuropeanANSI), 0x03);
    // Driver bytes with no known code page, such as 0x00 and 0x99, give 0.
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

TEST(DBFEncoding, CpgTextsOfOtherPrograms)
{
    // What GDAL, ArcGIS and this program write into a .cpg; what no code page is gives 0.
    const std::pair<const char*, int> cases[] = {{"UTF-8", 65001}, {"utf8\r\n", 65001}, {"1252", 1252},
        {"CP1250", 1250}, {"ANSI 1251", 1251}, {"windows-1253", 1253}, {"OEM 866", 866}, {"8859_5", 28595},
        {"ISO-8859-15", 28605}, {"ISO88591", 28591}, {"8859_99", 0}, {"", 0}, {"latin", 0}};
    for (const auto& [text, codePage] : cases)
        EXPECT_EQ(DBFCpgCodePage(QByteArray(text)), codePage) << text;
    // What DBFCpgText writes must read back as the same code page.
    for (const int codePage : {65001, 1252, 28595})
        EXPECT_EQ(DBFCpgCodePage(DBFCpgText(codePage)), codePage) << "this program's own .cpg";
}
