/*
 * Checks the date-format vocabulary end to end across the generic, DBF and MySQL parsers:
 * detection of sample values, conversion through each kind's output form, MySQL function forms,
 * and parsing into QDateTime. VocabularyCases mirrors TDateFormatDetector::Vocabulary() entry by
 * entry. Adding, removing or moving a vocabulary format therefore means editing the table at the
 * same position. Most tests use a US English locale. The last test shows that month names and
 * morning/afternoon words come from the parser's locale.
 */
#include "parse/DBFDateFormatParser.h"
#include "parse/MysqlDateFormatParser.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

namespace {

// A fixed US English locale keeps English month names and AM/PM words whatever the machine's
// locale is.
QLocale English()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// Renders a parsed value down to milliseconds, so the expected strings check date, time and
// fraction together. For example, 22:20:30 with 123 ms reads 2019-03-05 22:20:30.123.
QString Text(const QDateTime& value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

// One row per vocabulary format. Among other things, the rows show that the DBF form drops
// fractions and zones and lower-cases month names, while the MySQL form keeps up to six fraction
// digits.
struct TVocabularyCase {
    // Exact text of the vocabulary entry at the same index.
    const char16_t* Format;
    const char16_t* Value; // a typical value, detected as Format
    const char16_t* DBF; // converted with the DBF output form of Format
    const char16_t* Mysql; // converted with the MySQL output form of Format
    const char16_t* DateTime; // ParseDateTime(Value, Format)
};

// Every vocabulary format, in vocabulary order.
const TVocabularyCase VocabularyCases[] = {
    {u"dd/mon/yyyy:hh24:mi:ss TZR", u"05/Mar/2019:10:20:30 +0800", u"05/mar/2019:10:20:30", u"05/mar/2019:10:20:30",
        u"2019-03-05 10:20:30.000"},
    {u"mon dd yyyy hh:miAM", u"Mar 5 2019 10:20PM", u"mar 5 2019 10:20PM", u"mar 5 2019 10:20PM",
        u"2019-03-05 22:20:00.000"},
    {u"mm/dd/yyyy", u"03/25/2019", u"03/25/2019", u"03/25/2019", u"2019-03-25 00:00:00.000"},
    {u"yyyy.mm.dd", u"2019.03.05", u"2019-03-05", u"2019.03.05", u"2019-03-05 00:00:00.000"},
    {u"dd/mm/yyyy", u"25/03/2019", u"25/03/2019", u"25/03/2019", u"2019-03-25 00:00:00.000"},
    {u"dd.mm.yyyy", u"25.03.2019", u"25-03-2019", u"25.03.2019", u"2019-03-25 00:00:00.000"},
    {u"dd-mm-yyyy", u"25-03-2019", u"25-03-2019", u"25-03-2019", u"2019-03-25 00:00:00.000"},
    {u"dd mon yyyy", u"05 Mar 2019", u"05 mar 2019", u"05 mar 2019", u"2019-03-05 00:00:00.000"},
    {u"mon dd, yyyy", u"Mar 05, 2019", u"mar 05, 2019", u"mar 05, 2019", u"2019-03-05 00:00:00.000"},
    {u"hh24:mi:ss", u"10:20:30", u"10:20:30", u"10:20:30", u"1900-01-01 10:20:30.000"},
    {u"mon dd yyyy hh:mi:ss:fffAM", u"Mar 05 2019 10:20:30:123PM", u"mar 05 2019 10:20:30PM",
        u"mar 05 2019 10:20:30:123PM", u"2019-03-05 22:20:30.123"},
    {u"mm-dd-yyyy", u"03-25-2019", u"03-25-2019", u"03-25-2019", u"2019-03-25 00:00:00.000"},
    {u"yyyy/mm/dd", u"2019/03/05", u"2019/03/05", u"2019/03/05", u"2019-03-05 00:00:00.000"},
    {u"yyyymmdd", u"20190305", u"2019-03-05", u"20190305", u"2019-03-05 00:00:00.000"},
    {u"yyyymmddhh24miss", u"20190305102030", u"2019-03-05 10:20:30", u"20190305102030", u"2019-03-05 10:20:30.000"},
    {u"dd mon yyyy hh24:mi:ss:fff", u"05 Mar 2019 10:20:30:123", u"05 mar 2019 10:20:30", u"05 mar 2019 10:20:30:123",
        u"2019-03-05 10:20:30.123"},
    {u"hh24:mi:ss:fff", u"10:20:30:123", u"10:20:30", u"10:20:30:123", u"1900-01-01 10:20:30.123"},
    {u"hh24:mi:ss AM", u"10:20:30 PM", u"10:20:30 PM", u"10:20:30 PM", u"1900-01-01 22:20:30.000"},
    {u"yyyy-mm-dd hh24:mi:ss", u"2019-03-05 10:20:30", u"2019-03-05 10:20:30", u"2019-03-05 10:20:30",
        u"2019-03-05 10:20:30.000"},
    {u"yyyy-mm-dd hh24:mi", u"2019-03-05 10:20", u"2019-03-05 10:20", u"2019-03-05 10:20", u"2019-03-05 10:20:00.000"},
    {u"yyyymmdd hh24:mi:ss", u"20190305 10:20:30", u"2019-03-05 10:20:30", u"20190305 10:20:30",
        u"2019-03-05 10:20:30.000"},
    {u"yyyy-mm-dd hh24:mi:ss.f", u"2019-03-05 10:20:30.1", u"2019-03-05 10:20:30", u"2019-03-05 10:20:30.1",
        u"2019-03-05 10:20:30.100"},
    {u"yyyy-mm-dd hh24:mi:ss.ff", u"2019-03-05 10:20:30.12", u"2019-03-05 10:20:30", u"2019-03-05 10:20:30.12",
        u"2019-03-05 10:20:30.120"},
    {u"yyyy-mm-dd hh24:mi:ss.fff", u"2019-03-05 10:20:30.123", u"2019-03-05 10:20:30", u"2019-03-05 10:20:30.123",
        u"2019-03-05 10:20:30.123"},
    {u"yyyy-mm-ddThh24:mi:ss.fff", u"2019-03-05T10:20:30.123", u"2019-03-05 10:20:30", u"2019-03-05T10:20:30.123",
        u"2019-03-05 10:20:30.123"},
    {u"yyyy.mm.dd hh24:mi:ss.fff", u"2019.03.05 10:20:30.123", u"2019-03-05 10:20:30", u"2019.03.05 10:20:30.123",
        u"2019-03-05 10:20:30.123"},
    {u"yyyy mm dd hh24:mi:ss", u"2019 03 05 10:20:30", u"2019 03 05 10:20:30", u"2019 03 05 10:20:30",
        u"2019-03-05 10:20:30.000"},
    {u"mm/dd/yy", u"03/25/19", u"03/25/19", u"03/25/19", u"2019-03-25 00:00:00.000"},
    {u"yy.mm.dd", u"19.03.05", u"19-03-05", u"19.03.05", u"2019-03-05 00:00:00.000"},
    {u"dd/mm/yy", u"25/03/19", u"19-03-25", u"25/03/19", u"2019-03-25 00:00:00.000"},
    {u"dd.mm.yy", u"05.03.35", u"35-03-05", u"05.03.35", u"2035-03-05 00:00:00.000"},
    {u"dd-mm-yy", u"25-03-19", u"19-03-25", u"25-03-19", u"2019-03-25 00:00:00.000"},
    {u"dd mon yy", u"05 Mar 19", u"19 mar 05", u"05 mar 19", u"2019-03-05 00:00:00.000"},
    {u"mon dd, yy", u"Mar 05, 19", u"19 mar 05", u"mar 05, 19", u"2019-03-05 00:00:00.000"},
    {u"mm-dd-yy", u"03-25-19", u"03-25-19", u"03-25-19", u"2019-03-25 00:00:00.000"},
    {u"yy/mm/dd", u"35/03/05", u"35-03-05", u"35/03/05", u"2035-03-05 00:00:00.000"},
    {u"yymmdd", u"190305", u"19-03-05", u"190305", u"2019-03-05 00:00:00.000"},
    {u"yyyymm", u"201903", u"2019-03-01", u"201903", u"2019-03-01 00:00:00.000"},
    {u"yyyy-mm", u"2019-03", u"2019-03", u"2019-03", u"2019-03-01 00:00:00.000"},
    {u"mm/dd/yy hh:mi:ss AM", u"03/25/19 10:20:30 PM", u"03/25/19 10:20:30 PM", u"03/25/19 10:20:30 PM",
        u"2019-03-25 22:20:30.000"},
    {u"yyyy-mm-dd", u"2019-03-05", u"2019-03-05", u"2019-03-05", u"2019-03-05 00:00:00.000"},
    {u"dd/mm/yyyy hh24:mi:ss", u"25/03/2019 10:20:30", u"25/03/2019 10:20:30", u"25/03/2019 10:20:30",
        u"2019-03-25 10:20:30.000"},
    {u"mm.dd.yyyy hh24.mi.ss", u"03.25.2019 10.20.30", u"03/25/2019 10:20:30", u"03.25.2019 10.20.30",
        u"2019-03-25 10:20:30.000"},
    {u"yyyy/mm/dd hh24:mi", u"2019/03/05 10:20", u"2019/03/05 10:20", u"2019/03/05 10:20", u"2019-03-05 10:20:00.000"},
    {u"dd/mm/yyyy hh24:mi", u"25/03/2019 10:20", u"25/03/2019 10:20", u"25/03/2019 10:20", u"2019-03-25 10:20:00.000"},
    {u"dd-mon-yy", u"05-Mar-19", u"05-mar-19", u"05-mar-19", u"2019-03-05 00:00:00.000"},
    {u"yyyy/mm/dd AM hh:mi:ss", u"2019/03/05 PM 10:20:30", u"2019/03/05 PM 10:20:30", u"2019/03/05 10:20:30 PM",
        u"2019-03-05 22:20:30.000"},
    {u"yyyy-mm-dd AM hh:mi:ss", u"2019-03-05 PM 10:20:30", u"2019-03-05 PM 10:20:30", u"2019-03-05 10:20:30 PM",
        u"2019-03-05 22:20:30.000"},
    {u"yyyy-mm-dd-hh24.mi.ss.ffffff", u"2019-03-05-10.20.30.123456", u"2019-03-05 10.20.30",
        u"2019-03-05-10.20.30.123456", u"2019-03-05 10:20:30.123"},
    {u"yyyy-mm-dd hh24:mi:ss.ffffff", u"2019-03-05 10:20:30.123456", u"2019-03-05 10:20:30",
        u"2019-03-05 10:20:30.123456", u"2019-03-05 10:20:30.123"},
    {u"yyyy-mm-dd hh24:mi:ss.fffffff", u"2019-03-05 10:20:30.1234567", u"2019-03-05 10:20:30",
        u"2019-03-05 10:20:30.1234567", u"2019-03-05 10:20:30.123"},
    {u"yyyy-mm-dd hh24:mi:ss.fffffffff", u"2019-03-05 10:20:30.123456789", u"2019-03-05 10:20:30",
        u"2019-03-05 10:20:30.123456789", u"2019-03-05 10:20:30.123"},
    {u"yyyy-mm-dd hh24:mi:ss.fffffff TZR", u"2019-03-05 10:20:30.1234567 +08:00", u"2019-03-05 10:20:30",
        u"2019-03-05 10:20:30.123456", u"2019-03-05 10:20:30.123"},
    {u"yyyy-mm-dd hh24:mi:ss.ffffffTZR", u"2019-03-05 10:20:30.123456+08:00", u"2019-03-05 10:20:30",
        u"2019-03-05 10:20:30.123456", u"2019-03-05 10:20:30.123"},
    {u"dy, dd mon yyyy", u"Tue, 05 Mar 2019", u"05 mar 2019", u"05 mar 2019", u"2019-03-05 00:00:00.000"},
    {u"dy, dd mon yyyy hh24:mi:ss TZR", u"Tue, 05 Mar 2019 10:20:30 +0800", u"05 mar 2019 10:20:30",
        u"05 mar 2019 10:20:30", u"2019-03-05 10:20:30.000"},
    {u"dy mon dd yyyy hh24:mi:ss GMTTZR", u"Tue Mar 05 2019 10:20:30 GMT+0800", u"mar 05 2019 10:20:30",
        u"mar 05 2019 10:20:30", u"2019-03-05 10:20:30.000"},
    {u"dy mon dd hh24:mi:ss TZR yyyy", u"Tue Mar 05 10:20:30 +0800 2019", u"mar 05  2019 10:20:30",
        u"mar 05 10:20:30 2019", u"2019-03-05 10:20:30.000"},
    {u"ISODate", u"ISODate(\"2019-03-05T10:20:30.123Z\")", u"2019-03-05 10:20:30", u"2019-03-05T10:20:30.123Z",
        u"2019-03-05 10:20:30.123"},
    {u"yyyy-mm-dd hh24:mi:ssTZR", u"2019-03-05 10:20:30+08:00", u"2019-03-05 10:20:30", u"2019-03-05 10:20:30",
        u"2019-03-05 10:20:30.000"},
    {u"yyyy-mm-dd hh24:mi:ssZ", u"2019-03-05 10:20:30Z", u"2019-03-05 10:20:30", u"2019-03-05 10:20:30Z",
        u"2019-03-05 10:20:30.000"},
    {u"yyyy-mm-ddThh24:mi:ssZ", u"2019-03-05T10:20:30Z", u"2019-03-05 10:20:30", u"2019-03-05T10:20:30Z",
        u"2019-03-05 10:20:30.000"},
    {u"yyyy-mm-ddThh24:mi:ss.fffZ", u"2019-03-05T10:20:30.123Z", u"2019-03-05 10:20:30", u"2019-03-05T10:20:30.123Z",
        u"2019-03-05 10:20:30.123"},
    {u"yyyy-mm-ddThh24:mi:ss.ffffffZ", u"2019-03-05T10:20:30.123456Z", u"2019-03-05 10:20:30",
        u"2019-03-05T10:20:30.123456Z", u"2019-03-05 10:20:30.123"},
    {u"yyyy-mm-ddThh24:mi:ss.ffffff", u"2019-03-05T10:20:30.123456", u"2019-03-05 10:20:30",
        u"2019-03-05T10:20:30.123456", u"2019-03-05 10:20:30.123"},
    {u"yyyy-mm-ddThh24:mi:ss", u"2019-03-05T10:20:30", u"2019-03-05 10:20:30", u"2019-03-05T10:20:30",
        u"2019-03-05 10:20:30.000"},
    {u"yyyy-mm-ddThh24:mi:ssTZR", u"2019-03-05T10:20:30+08:00", u"2019-03-05 10:20:30", u"2019-03-05T10:20:30",
        u"2019-03-05 10:20:30.000"},
    {u"yyyy-mm-ddThh24:mi:ss.fffTZR", u"2019-03-05T10:20:30.123-05:00", u"2019-03-05 10:20:30",
        u"2019-03-05T10:20:30.123", u"2019-03-05 10:20:30.123"},
    {u"dd.mm.yyyy.", u"25.03.2019.", u"2019-03-25", u"25.03.2019.", u"2019-03-25 00:00:00.000"},
    {u"dd.mm.yyyy. hh24:mi:ss", u"25.03.2019. 10:20:30", u"2019-03-25 10:20:30", u"25.03.2019. 10:20:30",
        u"2019-03-25 10:20:30.000"},
    {u"dd.mm.yyyy hh24:mi:ss", u"25.03.2019 10:20:30", u"2019-03-25 10:20:30", u"25.03.2019 10:20:30",
        u"2019-03-25 10:20:30.000"},
    {u"yyyy/mm/dd hh24:mi:ss", u"2019/03/05 10:20:30", u"2019/03/05 10:20:30", u"2019/03/05 10:20:30",
        u"2019-03-05 10:20:30.000"},
    {u"mm/dd/yy hh24:mi:ss", u"03/25/19 10:20:30", u"03/25/19 10:20:30", u"03/25/19 10:20:30",
        u"2019-03-25 10:20:30.000"},
    {u"dd-mm-yy hh24:mi", u"25-03-19 10:20", u"25-03-19 10:20", u"25-03-19 10:20", u"2019-03-25 10:20:00.000"},
    {u"mm/dd/yyyy hh:mi:ss AM", u"03/25/2019 10:20:30 PM", u"03/25/2019 10:20:30 PM", u"03/25/2019 10:20:30 PM",
        u"2019-03-25 22:20:30.000"},
    {u"dd/mm/yyyy hh:mi:ss AM", u"25/03/2019 10:20:30 PM", u"25/03/2019 10:20:30 PM", u"25/03/2019 10:20:30 PM",
        u"2019-03-25 22:20:30.000"},
    {u"mm/dd/yy hh:mi AM", u"03/25/19 10:20 PM", u"03/25/19 10:20 PM", u"03/25/19 10:20 PM",
        u"2019-03-25 22:20:00.000"},
    {u"dd/mm/yyyy hh24.mi", u"25/03/2019 10.20", u"25/03/2019 10.20", u"25/03/2019 10.20", u"2019-03-25 10:20:00.000"},
    {u"yyyy_mm_dd_hh24:mi:ss", u"2019_03_05_10:20:30", u"2019-03-05 10:20:30", u"2019_03_05_10:20:30",
        u"2019-03-05 10:20:30.000"},
    {u"yyyy_mm_dd hh24:mi:ss", u"2019_03_05 10:20:30", u"2019_03_05 10:20:30", u"2019_03_05 10:20:30",
        u"2019-03-05 10:20:30.000"},
    {u"yyyy_mm_dd hh24_mi_ss", u"2019_03_05 10_20_30", u"2019_03_05 10_20_30", u"2019_03_05 10_20_30",
        u"2019-03-05 10:20:30.000"},
    {u"yyyy:mm:dd", u"2019:03:05", u"2019-03-05", u"2019:03:05", u"2019-03-05 00:00:00.000"},
    {u"yyyy:mm:dd hh24:mi:ss", u"2019:03:05 10:20:30", u"2019-03-05 10:20:30", u"2019:03:05 10:20:30",
        u"2019-03-05 10:20:30.000"},
    {u"yyyy:mm:dd hh24:mi:ssTZR", u"2019:03:05 10:20:30+08:00", u"2019-03-05 10:20:30", u"2019:03:05 10:20:30",
        u"2019-03-05 10:20:30.000"},
    {u"yyyy-mm-dd hh24:mi:ss UTC", u"2019-03-05 10:20:30 UTC", u"2019-03-05 10:20:30 UTC", u"2019-03-05 10:20:30 UTC",
        u"2019-03-05 10:20:30.000"},
    {u"Excel Time", u"0.25", u"06:00:00", u"06:00:00", u"1899-12-30 06:00:00.000"},
    {u"Excel Date", u"43466", u"2019-01-01", u"2019-01-01", u"2019-01-01 00:00:00.000"},
    {u"Excel DateTime", u"43466.5", u"2019-01-01 12:00:00", u"2019-01-01 12:00:00", u"2019-01-01 12:00:00.000"},
};

// Time-only formats parse onto 1900-01-01 and Excel Time onto 1899-12-30. Every fraction is cut to
// milliseconds, so .123456789 parses as .123.
TEST(DateFormatParserTest, EveryVocabularyFormatIsDetectedConvertedAndParsed)
{
    TDBFDateFormatParser dbf(English());
    TMysqlDateFormatParser mysql(English());
    const auto& vocabulary = TDateFormatDetector::Vocabulary();
    // This is an ASSERT so that a size mismatch stops the test before VocabularyCases is indexed
    // past its end.
    ASSERT_EQ(vocabulary.size(), std::size(VocabularyCases));
    for (std::size_t i = 0; i < vocabulary.size(); ++i) {
        const TVocabularyCase& c = VocabularyCases[i];
        const QString format = QString::fromUtf16(c.Format);
        const QString value = QString::fromUtf16(c.Value);
        // Adds the format to every failure message from the loop body.
        SCOPED_TRACE(format.toStdString());
        EXPECT_EQ(vocabulary[i].Format, format);
        // No earlier vocabulary entry may accept the sample, because detection returns the first
        // format in vocabulary order that does.
        EXPECT_EQ(dbf.Detect(value), format);
        EXPECT_EQ(dbf.ConvertValue(value, dbf.GetOutputFormat(format)), QString::fromUtf16(c.DBF));
        // Detect Per Record must reach the same text as the explicit output form, because it
        // detects the value's format on its own.
        EXPECT_EQ(dbf.ConvertValue(value, QStringLiteral("Detect Per Record")), QString::fromUtf16(c.DBF));
        // The MySQL form keeps the separators and at most six fraction digits. For example,
        // .1234567 +08:00 becomes .123456 and the zone goes.
        EXPECT_EQ(mysql.ConvertValue(value, mysql.GetOutputFormat(format)), QString::fromUtf16(c.Mysql));
        // Parsing takes the vocabulary name itself, and a zone in the value does not shift the
        // time.
        EXPECT_EQ(Text(dbf.ParseDateTime(value, format)), QString::fromUtf16(c.DateTime));
    }
}

// Detection strips blanks and quotes, ignores letter case and returns the earliest vocabulary
// format that accepts the value.
TEST(DateFormatParserTest, AmbiguousValuesTakeTheFirstFormatInVocabularyOrder)
{
    // 1/2/2019 fits both mm/dd/yyyy and dd/mm/yyyy, and the former comes first. 25/12/2019 cannot
    // have month 25, so dd/mm/yyyy takes it. As yy.mm.dd, 05.03.35 would have day 35, so dd.mm.yy
    // takes it. 200101 reads as yymmdd 20-01-01 before yyyymm gets a turn, while 201912 would need
    // month 19 as yymmdd.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"1/2/2019", u"mm/dd/yyyy"},
        {u"25/12/2019", u"dd/mm/yyyy"},
        {u"'2019-03-05'", u"yyyy-mm-dd"},
        {u"\"2019-03-05\"", u"yyyy-mm-dd"},
        {u"  2019-03-05 10:20:30 ", u"yyyy-mm-dd hh24:mi:ss"},
        {u"05.03.19", u"yy.mm.dd"},
        {u"05.03.35", u"dd.mm.yy"},
        {u"10-11-12", u"dd-mm-yy"},
        {u"12-25-19", u"mm-dd-yy"},
        {u"200101", u"yymmdd"},
        {u"201912", u"yyyymm"},
        {u"0.5", u"Excel Time"},
        {u"2019", u"Excel Date"},
        {u"25-03-19 10:20", u"dd-mm-yy hh24:mi"},
        {u"2019-03-05t10:20:30z", u"yyyy-mm-ddThh24:mi:ssZ"},
        {u"hello", u"Cannot Detect"},
        {u"", u"Cannot Detect"},
    };
    // The generic parser answers detection by itself, without the DBF or MySQL kinds.
    TDateFormatParser parser(English());
    for (const auto& [value, format] : cases)
        EXPECT_EQ(parser.Detect(QString::fromUtf16(value)), QString::fromUtf16(format))
            << QString::fromUtf16(value).toStdString();
}

TEST(DateFormatParserTest, OutputFormsAndChoicesOfEachKind)
{
    TDateFormatParser generic(English());
    TDBFDateFormatParser dbf(English());
    TMysqlDateFormatParser mysql(English());
    // Each kind has its own default: DBF writes hh for the 24-hour field and MySQL uses percent
    // codes.
    EXPECT_EQ(generic.DefaultFormat(), QStringLiteral("yyyy-mm-dd hh24:mi:ss"));
    EXPECT_EQ(dbf.DefaultFormat(), QStringLiteral("yyyy-mm-dd hh:mi:ss"));
    EXPECT_EQ(mysql.DefaultFormat(), QStringLiteral("%Y-%m-%d %H:%i:%s"));
    // DBF output forms turn hh24 into hh and fff into nnn. MySQL turns dy into %w, mon into %M, hh
    // into %h, any run of f into one %f and AM into %p, and leaves TZR as plain text.
    EXPECT_EQ(
        dbf.GetOutputFormat(QStringLiteral("yyyy-mm-ddThh24:mi:ss.fff")), QStringLiteral("yyyy-mm-ddThh:mi:ss.nnn"));
    EXPECT_EQ(mysql.GetOutputFormat(QStringLiteral("dy, dd mon yyyy hh24:mi:ss TZR")),
        QStringLiteral("%w, %d %M %Y %H:%i:%s TZR"));
    EXPECT_EQ(
        mysql.GetOutputFormat(QStringLiteral("mon dd yyyy hh:mi:ss:fffAM")), QStringLiteral("%M %d %Y %h:%i:%s:%f%p"));
    EXPECT_EQ(mysql.GetOutputFormat(QStringLiteral("yyyy-mm-dd hh24:mi:ss.fffffffff")),
        QStringLiteral("%Y-%m-%d %H:%i:%s.%f"));

    for (const TDateFormatParser* parser : {static_cast<const TDateFormatParser*>(&generic),
             static_cast<const TDateFormatParser*>(&dbf), static_cast<const TDateFormatParser*>(&mysql)}) {
        // The list holds Auto Detect, then one output form per vocabulary format in vocabulary
        // order. It ends with Excel DateTime, a name that no kind rewrites.
        const QStringList& choices = parser->FormatChoices();
        ASSERT_EQ(choices.size(), 89);
        EXPECT_EQ(choices.front(), QStringLiteral("Auto Detect"));
        EXPECT_EQ(choices[1], parser->GetOutputFormat(QStringLiteral("dd/mon/yyyy:hh24:mi:ss TZR")));
        EXPECT_EQ(choices.back(), QStringLiteral("Excel DateTime"));
    }
    // These counts pin the DBF and MySQL special lists; the generic parser has none.
    EXPECT_EQ(dbf.SpecialFormats().size(), 27);
    EXPECT_EQ(mysql.SpecialFormats().size(), 10 + 4);
    EXPECT_TRUE(generic.SpecialFormats().isEmpty());

    // The MySQL forms "%m/%d/%Y" and "%m/%d/%y" differ only in case and stand for different formats.
    EXPECT_EQ(mysql.OutputFormatSource(QStringLiteral("%m/%d/%y")), QStringLiteral("mm/dd/yy"));
    // Mapping an output form back to its vocabulary format is case-sensitive for MySQL. For DBF it
    // ignores case, and DBF also maps hh back to hh24.
    EXPECT_EQ(mysql.OutputFormatSource(QStringLiteral("%m/%d/%Y")), QStringLiteral("mm/dd/yyyy"));
    EXPECT_EQ(dbf.OutputFormatSource(QStringLiteral("YYYY-MM-DD HH:MI:SS")), QStringLiteral("yyyy-mm-dd hh24:mi:ss"));
}

// The function form is the one handed to a MySQL date function. ISODate is spelled out as the ISO
// layout, the AM word moves after the time, and Excel names become plain date or time forms.
// Weekday and zone parts are dropped.
TEST(DateFormatParserTest, MysqlFunctionFormats)
{
    TMysqlDateFormatParser mysql(English());
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"ISODate", u"%Y-%m-%dT%H:%i:%s.%f"},
        {u"yyyy-mm-dd AM hh:mi:ss", u"%Y-%m-%d %h:%i:%s %p"},
        {u"Excel DateTime", u"%Y-%m-%d %H:%i:%s"},
        {u"Excel Date", u"%Y-%m-%d"},
        {u"Excel Time", u"%H:%i:%s"},
        {u"dy, dd mon yyyy hh24:mi:ss TZR", u"%d %M %Y %H:%i:%s"},
        {u"dy mon dd hh24:mi:ss TZR yyyy", u"%M %d %H:%i:%s %Y"},
        {u"%Y-%m-%d", u"%Y-%m-%d"},
        // An output form with a fraction keeps one "%f".
        {u"%Y-%m-%d %H:%i:%s.%f", u"%Y-%m-%d %H:%i:%s.%f"},
        {u"yyyy-mm-dd hh24:mi:ss.ffffff", u"%Y-%m-%d %H:%i:%s.%f"},
        // With a morning/afternoon word the hour is of the 12-hour clock, else MySQL answers NULL.
        {u"hh24:mi:ss AM", u"%h:%i:%s %p"},
        {u"%H:%i:%s %p", u"%h:%i:%s %p"},
    };
    for (const auto& [format, function] : cases)
        EXPECT_EQ(mysql.GetFunctionFormat(QString::fromUtf16(format)), QString::fromUtf16(function));
    TDBFDateFormatParser dbf(English());
    // The DBF kind returns the vocabulary format unchanged. FunctionFormat accepts a lower-case
    // name and answers with the DBF form of ISODate.
    EXPECT_EQ(dbf.GetFunctionFormat(QStringLiteral("yyyy-mm-dd hh24:mi:ss")), QStringLiteral("yyyy-mm-dd hh24:mi:ss"));
    EXPECT_EQ(dbf.FunctionFormat(QStringLiteral("isodate")), QStringLiteral("yyyy-mm-ddThh:mi:ss.nnnTZR"));
}

TEST(DateFormatParserTest, DbfRulesKeepValuesThatDoNotFitTheirLength)
{
    TDBFDateFormatParser dbf(English());
    // The DBF conversion adds day 01 to yyyymm and turns the dots of dd.mm.yyyy into dashes. It
    // drops fractions, T and Z. A value whose length does not fit its format comes back as given:
    // 2019030 has seven digits for the eight of yyyymmdd, and 5/3/19 lacks the padding of
    // dd/mm/yy.
    const std::tuple<const char16_t*, const char16_t*, const char16_t*> cases[] = {
        {u"2019-03-05 10:20:30", u"yyyy-mm-dd hh:mi:ss", u"2019-03-05 10:20:30"},
        {u"20190305", u"yyyymmdd", u"2019-03-05"},
        {u"2019030", u"yyyymmdd", u"2019030"},
        {u"201903", u"yyyymm", u"2019-03-01"},
        {u"31.12.2019", u"dd.mm.yyyy", u"31-12-2019"},
        {u"5/3/19", u"dd/mm/yy", u"5/3/19"},
        {u"2019-03-05 10:20:30.123", u"yyyy-mm-dd hh:mi:ss.nnn", u"2019-03-05 10:20:30"},
        {u"2019-03-05T10:20:30Z", u"yyyy-mm-ddThh:mi:ssZ", u"2019-03-05 10:20:30"},
        {u"2019-03-05 10:20:30.12", u"yyyy-mm-dd hh24.mi.ss.ff", u"2019-03-05 10:20:30"},
        {u"", u"yyyymmdd", u""},
        // A format outside the vocabulary only goes through the common clean-up.
        {u"2019-03-05T10:20:30Z", u"no such format", u"2019-03-05 10:20:30"},
    };
    for (const auto& [value, format, expected] : cases) {
        // Failure messages name both the value and the format.
        EXPECT_EQ(dbf.ConvertValue(QString::fromUtf16(value), QString::fromUtf16(format)), QString::fromUtf16(expected))
            << QString::fromUtf16(value).toStdString() << " / " << QString::fromUtf16(format).toStdString();
    }
}

TEST(DateFormatParserTest, CleanUpTouchesOnlyWhatTheFormatNames)
{
    TDBFDateFormatParser dbf(English());
    TMysqlDateFormatParser mysql(English());
    // No zone: the seconds are not taken for one.
    EXPECT_EQ(dbf.ConvertValue(QStringLiteral("2019-03-05 10:20:30"), QStringLiteral("yyyy-mm-dd hh24:mi:ssTZR")),
        QStringLiteral("2019-03-05 10:20:30"));
    // The ISODate wrapper is removed whether it uses double or single quotes and in any letter
    // case. A date alone stays a date, and a zone is cut.
    EXPECT_EQ(dbf.ConvertValue(QStringLiteral("ISODate(\"2019-03-05T10:20:30\")"), QStringLiteral("ISODate")),
        QStringLiteral("2019-03-05 10:20:30"));
    EXPECT_EQ(dbf.ConvertValue(QStringLiteral("ISODate(\"2019-03-05\")"), QStringLiteral("ISODate")),
        QStringLiteral("2019-03-05"));
    EXPECT_EQ(dbf.ConvertValue(QStringLiteral("isodate('2019-03-05T10:20:30+02:00')"), QStringLiteral("ISODate")),
        QStringLiteral("2019-03-05 10:20:30"));
    // No fraction: the seconds stay.
    EXPECT_EQ(dbf.ConvertValue(QStringLiteral("2019-03-05 10:20:30"), QStringLiteral("yyyy-mm-dd hh:mi:ss.nnn")),
        QStringLiteral("2019-03-05 10:20:30"));
    // A "T" inside a word is no date-time separator.
    EXPECT_EQ(dbf.ConvertValue(QStringLiteral("Thu Oct 03 2019 10:20:30 GMT-0500"),
                  QStringLiteral("dy mon dd yyyy hh:mi:ss GMTTZR")),
        QStringLiteral("oct 03 2019 10:20:30"));
    // An upper-case month name is left as it stands, while the title-case Mar in the table is
    // lower-cased.
    EXPECT_EQ(
        dbf.ConvertValue(QStringLiteral("05 OCT 2019"), QStringLiteral("dd mon yyyy")), QStringLiteral("05 OCT 2019"));
    // A zone of any length before the year.
    EXPECT_EQ(dbf.ConvertValue(
                  QStringLiteral("Tue Mar 05 10:20:30 +08:00 2019"), QStringLiteral("dy mon dd hh:mi:ss TZR yyyy")),
        QStringLiteral("mar 05  2019 10:20:30"));
    // MySQL drops the zone but leaves the year at the end, whereas the DBF form above moves it
    // before the time.
    EXPECT_EQ(mysql.ConvertValue(
                  QStringLiteral("Tue Mar 05 10:20:30 +08:00 2019"), QStringLiteral("%w %M %d %H:%i:%s TZR %Y")),
        QStringLiteral("mar 05 10:20:30 2019"));
    // MySQL keeps six fraction digits untouched.
    EXPECT_EQ(mysql.ConvertValue(QStringLiteral("2019-03-05 10:20:30.123456+08:00"),
                  QStringLiteral("yyyy-mm-dd hh24:mi:ss.ffffffTZR")),
        QStringLiteral("2019-03-05 10:20:30.123456"));
}

// Excel serials count days from 1899-12-30, and the fraction is a part of a day. For example,
// 43466.5 is 2019-01-01 plus 0.5 × 86400 = 43200 s, which gives 12:00:00.
TEST(DateFormatParserTest, ExcelSerials)
{
    // Under each of these locales, a point is read as the decimal separator, including German,
    // whose own separator is a comma.
    for (const QLocale& locale : {English(), QLocale(QLocale::German, QLocale::Germany), QLocale::c()}) {
        SCOPED_TRACE(locale.name().toStdString());
        TDBFDateFormatParser dbf(locale);
        EXPECT_EQ(
            dbf.ConvertValue(QStringLiteral("43466"), QStringLiteral("Excel Date")), QStringLiteral("2019-01-01"));
        EXPECT_EQ(dbf.ConvertValue(QStringLiteral("43466.5"), QStringLiteral("Excel DateTime")),
            QStringLiteral("2019-01-01 12:00:00"));
        EXPECT_EQ(dbf.ConvertValue(QStringLiteral("0.25"), QStringLiteral("Excel Time")), QStringLiteral("06:00:00"));
        // 0.99999999 × 86400 is 86399.999 s. The fraction is cut rather than rounded, so the time
        // stays 23:59:59 and does not become 24:00:00.
        EXPECT_EQ(
            dbf.ConvertValue(QStringLiteral("0.99999999"), QStringLiteral("Excel Time")), QStringLiteral("23:59:59"));
        // Text that is no number reads as zero, which is midnight.
        EXPECT_EQ(dbf.ConvertValue(QStringLiteral("x"), QStringLiteral("Excel Time")), QStringLiteral("00:00:00"));
        EXPECT_EQ(Text(dbf.ParseDateTime(QStringLiteral("43466.75"), QStringLiteral("Excel DateTime"))),
            QStringLiteral("2019-01-01 18:00:00.000"));
    }
    TDBFDateFormatParser german(QLocale(QLocale::German, QLocale::Germany));
    // The German locale also accepts its own comma separator.
    EXPECT_EQ(german.ConvertValue(QStringLiteral("43466,5"), QStringLiteral("Excel DateTime")),
        QStringLiteral("2019-01-01 12:00:00"));
}

// Covers 12-hour clock values: 12 AM is hour 0, 12 PM is hour 12, and a lower-case pm is accepted.
TEST(DateFormatParserTest, ParseDateTime)
{
    TDBFDateFormatParser dbf(English());
    // A value that does not fit the named format, a format outside the vocabulary, or a bare ISO
    // value under ISODate gives 1900-01-01 00:00:00 and no error. An unknown month name such as
    // Foo reads as January, and a zone never shifts the time.
    const std::tuple<const char16_t*, const char16_t*, const char16_t*> cases[] = {
        {u"05/03/19", u"mm/dd/yy", u"2019-05-03 00:00:00.000"},
        // Two-digit years 70 to 99 are the last century, as MySQL reads them.
        {u"12/25/85", u"mm/dd/yy", u"1985-12-25 00:00:00.000"},
        {u"01/01/70", u"mm/dd/yy", u"1970-01-01 00:00:00.000"},
        {u"12/31/69", u"mm/dd/yy", u"2069-12-31 00:00:00.000"},
        {u"2019-03-05 10:20:30+08:00", u"yyyy-mm-dd hh24:mi:ssTZR", u"2019-03-05 10:20:30.000"},
        {u"05/03/2019", u"yyyy-mm-dd", u"1900-01-01 00:00:00.000"},
        {u"25-03-19 10:20", u"dd-mm-yy hh24:mi", u"2019-03-25 10:20:00.000"},
        {u"2019-03-05", u"no such format", u"1900-01-01 00:00:00.000"},
        // An output form or "detect per record" names the format as well.
        {u"2019-03-05 10:20:30.5", u"yyyy-mm-dd hh:mi:ss.n", u"2019-03-05 10:20:30.500"},
        {u"05/Mar/2019:10:20:30 +0800", u"detect per record", u"2019-03-05 10:20:30.000"},
        // A 12-hour clock.
        {u"03/25/2019 12:05:00 AM", u"mm/dd/yyyy hh:mi:ss AM", u"2019-03-25 00:05:00.000"},
        {u"03/25/2019 12:05:00 PM", u"mm/dd/yyyy hh:mi:ss AM", u"2019-03-25 12:05:00.000"},
        {u"03/25/2019 01:05:00 pm", u"mm/dd/yyyy hh:mi:ss AM", u"2019-03-25 13:05:00.000"},
        // Fractions of any length are milliseconds.
        {u"2019-03-05 10:20:30.999999999", u"yyyy-mm-dd hh24:mi:ss.fffffffff", u"2019-03-05 10:20:30.999"},
        {u"2019-03-05T10:20:30.5Z", u"ISODate", u"1900-01-01 00:00:00.000"},
        {u"ISODate(\"2019-03-05T10:20:30.123+08:00\")", u"ISODate", u"2019-03-05 10:20:30.123"},
        {u"March 05, 2019", u"mon dd, yyyy", u"2019-03-05 00:00:00.000"},
        {u"Foo 05, 2019", u"mon dd, yyyy", u"2019-01-05 00:00:00.000"},
        // Seconds that run into a zone keep both digits, with or without a zone.
        {u"2019-03-05 10:20:35", u"yyyy-mm-dd hh24:mi:ssTZR", u"2019-03-05 10:20:35.000"},
        {u"2019-03-05T10:20:35+0800", u"yyyy-mm-ddThh24:mi:ssTZR", u"2019-03-05 10:20:35.000"},
        {u"2019:03:05 10:20:59", u"yyyy:mm:dd hh24:mi:ssTZR", u"2019-03-05 10:20:59.000"},
        // A value reads as it was detected: blanks, quotes and letter case aside.
        {u"  2019-03-05 ", u"detect per record", u"2019-03-05 00:00:00.000"},
        {u"'2019-03-05 10:20:30'", u"detect per record", u"2019-03-05 10:20:30.000"},
        {u"2019-03-05t10:20:30z", u"detect per record", u"2019-03-05 10:20:30.000"},
        {u" 25/03/2019 ", u"dd/mm/yyyy", u"2019-03-25 00:00:00.000"},
    };
    for (const auto& [value, format, expected] : cases) {
        EXPECT_EQ(Text(dbf.ParseDateTime(QString::fromUtf16(value), QString::fromUtf16(format))),
            QString::fromUtf16(expected))
            << QString::fromUtf16(value).toStdString();
    }
    // A value that fits its format but names no real date or time throws TException instead of
    // giving the default, as with February 30 and hour 24.
    EXPECT_THROW(dbf.ParseDateTime(QStringLiteral("2019-02-30"), QStringLiteral("yyyy-mm-dd")), TException);
    EXPECT_THROW(dbf.ParseDateTime(QStringLiteral("24:00:00"), QStringLiteral("hh24:mi:ss")), TException);
}

TEST(DateFormatParserTest, MonthNamesAndAmPmWordsOfTheUsersLocale)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    TDBFDateFormatParser dbf(german);
    TMysqlDateFormatParser mysql(german);
    // Detection knows the locale's month abbreviations. Conversion writes the English name in
    // lower case and keeps a trailing dot, so Dez. becomes dec.
    EXPECT_EQ(dbf.Detect(QStringLiteral("05 Okt 2019")), QStringLiteral("dd mon yyyy"));
    EXPECT_EQ(
        dbf.ConvertValue(QStringLiteral("05 Okt 2019"), QStringLiteral("dd mon yyyy")), QStringLiteral("05 oct 2019"));
    EXPECT_EQ(dbf.ConvertValue(QStringLiteral("05 Dez. 2019"), QStringLiteral("dd mon yyyy")),
        QStringLiteral("05 dec. 2019"));
    // After the calls above, MonthNameFormats holds only dd mon yyyy, the one format they used.
    EXPECT_EQ(dbf.MonthNameFormats(), QStringList {QStringLiteral("dd mon yyyy")});
    EXPECT_EQ(mysql.ConvertValue(QStringLiteral("Mai 05, 2019"), QStringLiteral("%M %d, %Y")),
        QStringLiteral("may 05, 2019"));
    // Parsing matches local month names in any letter case and in full, as with OKT and März.
    EXPECT_EQ(Text(dbf.ParseDateTime(QStringLiteral("05 OKT 2019"), QStringLiteral("dd mon yyyy"))),
        QStringLiteral("2019-10-05 00:00:00.000"));
    EXPECT_EQ(Text(dbf.ParseDateTime(QStringLiteral("05 März 2019"), QStringLiteral("dd mon yyyy"))),
        QStringLiteral("2019-03-05 00:00:00.000"));

    const QLocale korean(QLocale::Korean, QLocale::SouthKorea);
    TDBFDateFormatParser dbfKo(korean);
    TMysqlDateFormatParser mysqlKo(korean);
    const QString afternoon = QStringLiteral("2019-03-05 오후 10:20:30");
    // The Korean afternoon word counts as AM/PM text, so the value is detected as the AM form.
    EXPECT_EQ(dbfKo.Detect(afternoon), QStringLiteral("yyyy-mm-dd AM hh:mi:ss"));
    // DBF writes PM where the word stood, while the MySQL conversion below moves it after the
    // time.
    EXPECT_EQ(dbfKo.ConvertValue(afternoon, QStringLiteral("yyyy-mm-dd AM hh:mi:ss")),
        QStringLiteral("2019-03-05 PM 10:20:30"));
    // AmPmFormats holds the format used above until ResetCaches empties it.
    EXPECT_EQ(dbfKo.AmPmFormats(), QStringList {QStringLiteral("yyyy-mm-dd AM hh:mi:ss")});
    dbfKo.ResetCaches();
    EXPECT_TRUE(dbfKo.AmPmFormats().isEmpty());
    EXPECT_EQ(mysqlKo.ConvertValue(afternoon, QStringLiteral("%Y-%m-%d %p %h:%i:%s")),
        QStringLiteral("2019-03-05 10:20:30 PM"));
    EXPECT_EQ(Text(dbfKo.ParseDateTime(afternoon, QStringLiteral("yyyy-mm-dd AM hh:mi:ss"))),
        QStringLiteral("2019-03-05 22:20:30.000"));

    // Month names that contain one another: "11月" is November, not January.
    TDateLocaleTranslator chinese(QLocale(QLocale::Chinese, QLocale::China));
    EXPECT_EQ(chinese.MonthNumber(QStringLiteral("11月")), QStringLiteral("11"));
    // Both names in the string are replaced: 11月 is matched whole rather than as 1月 followed by a
    // stray character.
    EXPECT_EQ(chinese.ReplaceLocalMonths(QStringLiteral("1月 11月")), QStringLiteral("jan nov"));
    // The Chinese morning and afternoon words become AM and PM.
    EXPECT_EQ(chinese.ReplaceLocalAmPm(QStringLiteral("上午 下午")), QStringLiteral("AM PM"));
}

} // namespace
