/*
 * Tests column-level date detection on the DBF parser, and the file matcher that gets its parser
 * from a callback. Column builds one row per value, with a fixed id in field 0 and the sample in
 * field 1.
 */
#include "parse/DBFDateFormatParser.h"
#include "parse/DateFormatMatcher.h"

#include <gtest/gtest.h>

namespace {

QLocale English()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

TSampleRows Column(const QStringList& values)
{
    TSampleRows rows;
    for (const QString& value : values)
        rows << QStringList {QStringLiteral("id"), value};
    return rows;
}

TEST(DateFormatMatcherTest, ColumnDetectionTakesTheLastValueThatCounts)
{
    TDBFDateFormatParser dbf(English());
    const QString fallback = QStringLiteral("yyyy-mm-dd hh:mi:ss");
    const TSampleRows mixed = Column({QStringLiteral("2019-03-05"), QStringLiteral("05/03/2019"), QString()});
    // The empty last row is skipped, so 05/03/2019 is the last value that counts and decides the
    // format over the yyyy-mm-dd row before it. The answer is the DBF output form.
    EXPECT_EQ(dbf.DetectColumnFormat(mixed, 1), QStringLiteral("mm/dd/yyyy"));
    EXPECT_EQ(dbf.DetectColumnRawFormat(mixed, 1), QStringLiteral("mm/dd/yyyy"));

    const TSampleRows blank = Column({QString(), QStringLiteral("n/a"), QStringLiteral("N/A")});
    EXPECT_EQ(dbf.DetectColumnFormat(blank, 1), fallback);
    EXPECT_EQ(dbf.DetectColumnRawFormat(blank, 1), QStringLiteral("Cannot Detect"));

    const TSampleRows lastNoDate = Column({QStringLiteral("2019-03-05"), QStringLiteral("soon")});
    // A last value that holds no date gives the DBF default and the mixed-case marker, even though
    // an earlier row holds a valid date.
    EXPECT_EQ(dbf.DetectColumnFormat(lastNoDate, 1), fallback);
    EXPECT_EQ(dbf.DetectColumnRawFormat(lastNoDate, 1), QStringLiteral("Cannot Detect"));

    // Column 2 lies past every two-field row, and an empty sample has no column at all. Both give
    // the upper-case marker, which differs from the one for a value that cannot be detected.
    EXPECT_EQ(dbf.DetectColumnFormat(mixed, 2), fallback);
    EXPECT_EQ(dbf.DetectColumnRawFormat(mixed, 2), QStringLiteral("CANNOT DETECT"));
    EXPECT_EQ(dbf.DetectColumnFormat({}, 0), fallback);
    EXPECT_EQ(dbf.DetectColumnRawFormat({}, 0), QStringLiteral("CANNOT DETECT"));

    // Later rows shorter than the first count as empty.
    const TSampleRows ragged {{QStringLiteral("1"), QStringLiteral("2019-03-05T10:20:30")}, {QStringLiteral("2")}};
    // The DBF output form writes hh where the vocabulary has hh24.
    EXPECT_EQ(dbf.DetectColumnFormat(ragged, 1), QStringLiteral("yyyy-mm-ddThh:mi:ss"));
}

TEST(DateFormatMatcherTest, FileMatcherNeverProposesSerialsOrYearMonth)
{
    TDBFDateFormatParser dbf(English());
    // The lambda captures dbf by reference, so dbf must outlive matcher.
    TFileDateFormatMatcher matcher([&dbf] { return &dbf; });
    EXPECT_TRUE(matcher.IsEnabled());
    EXPECT_EQ(matcher.GetFormatChoices().size(), 89);
    const QString field = QStringLiteral("anything");
    EXPECT_EQ(matcher.MatchFormat(field, 1, Column({QStringLiteral("2019-03-05 10:20:30.123")})),
        QStringLiteral("yyyy-mm-dd hh:mi:ss.nnn"));
    // The parser detects Excel serials and the year-month value 201903, yet the matcher proposes
    // no format for them.
    EXPECT_EQ(matcher.MatchFormat(field, 1, Column({QStringLiteral("43466")})), QString());
    EXPECT_EQ(matcher.MatchFormat(field, 1, Column({QStringLiteral("43466.5")})), QString());
    EXPECT_EQ(matcher.MatchFormat(field, 1, Column({QStringLiteral("201903")})), QString());
    EXPECT_EQ(matcher.MatchFormat(field, 1, Column({QStringLiteral("words")})), QString());
    EXPECT_EQ(matcher.MatchFormat(field, 1, {}), QString());

    // A null parser from the callback gives no match and no choices.
    TFileDateFormatMatcher withoutParser([] { return static_cast<TDateFormatParser*>(nullptr); });
    EXPECT_EQ(withoutParser.MatchFormat(field, 1, Column({QStringLiteral("2019-03-05")})), QString());
    EXPECT_TRUE(withoutParser.GetFormatChoices().isEmpty());

    // The base matcher proposes nothing.
    TDateFormatMatcher base;
    EXPECT_EQ(base.MatchFormat(field, 1, Column({QStringLiteral("2019-03-05")})), QString());
}

} // namespace
