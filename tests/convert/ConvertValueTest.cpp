// Value checking, statement building, the column and row windows and the DBF writer, without servers.
#include "ConvertTestUtil.h"

#include "convert/DBFWriter.h"
#include "convert/DecimalText.h"
#include "convert/FieldValueBinder.h"
#include "convert/FilterDataReader.h"
#include "convert/ReadSettings.h"
#include "convert/SqlCreator.h"
#include "convert/TargetField.h"
#include "dbaccess/DBProvider.h"
#include "dbf/DBFEncoding.h"
#include "dbf/DBFFile.h"
#include "parse/FloatText.h"
#include "platform/Exception.h"

#include <QFile>
#include <QTemporaryDir>

#include <charconv>
#include <cstring>
#include <optional>
#include <random>
#include <string>

namespace {

TTargetField Target(TFieldType type, int size = 0, int precision = 0, int scale = 0, int codePage = -1)
{
    TDBFieldDef def;
    def.Name = QStringLiteral("F");
    def.DataType = type;
    def.Size = size;
    def.Precision = precision;
    def.Scale = scale;
    return TTargetField(def, codePage);
}

// The result of a check, or "FAIL" when it raised.
template <class F>
QString Outcome(F check)
{
    try {
        return check();
    } catch (const TException&) {
        return QStringLiteral("FAIL");
    }
}

// The fields of a DBF table "t" with their statements and binder, set up as the writer does;
// Values.Prepare(Statements) is left to the test, after any setting it needs.
struct TDBFBinding {
    TTableStruct Item;
    TSqlCreator Statements;
    TFieldValueBinder Values;

    TDBFBinding(const QStringList& names, std::vector<TTargetField> targets, const QStringList& nullIfs = {})
    {
        RegisterConvertClasses();
        Item.SetDBType(QStringLiteral("DBF"));
        Item.TableName = QStringLiteral("t");
        Item.FieldNames = names;
        Item.SetSelectedFields(names);
        for (const QString& entry : nullIfs)
            Item.NullIfs.SetValue(entry.section(u'=', 0, 0), entry.section(u'=', 1));
        Statements.SetTableStruct(&Item);
        Statements.PrepareStatements();
        Values.SetTableStruct(&Item);
        Values.SetTargetFields(std::move(targets));
    }
};

} // namespace

TEST(TargetValueTest, NumbersArriveExactlyOrFail)
{
    using enum TFieldType;
    struct TCase {
        TTargetField Field;
        const char* Input;
        const char* Result;
    };
    const TCase cases[] = {
        {Target(ftFloat, 0, 14, 2), "9999999999.99", "9999999999.99"},
        {Target(ftFloat, 0, 14, 2), "-9999999999.99", "-9999999999.99"},
        {Target(ftFloat, 0, 14, 2), "999999999999", "FAIL"}, // 15 characters with its decimals in a width of 14
        {Target(ftFloat, 0, 14, 2), "1.005", "FAIL"}, // never rounded
        {Target(ftFloat, 0, 14, 2), "12.50", "12.5"},
        {Target(ftFloat, 0, 14, 2), "-0.01", "-0.01"},
        {Target(ftFloat, 0, 14, 2), "+0005", "5"},
        {Target(ftFloat, 0, 14, 2), "1e3", "1000"},
        {Target(ftFloat, 0, 14, 2), "1;drop table t", "FAIL"},
        {Target(ftFloat, 0, 14, 2), "0x10", "FAIL"},
        {Target(ftLargeint, 0, 20, 0), "18446744073709551615", "18446744073709551615"},
        {Target(ftLargeint, 0, 20, 0), "-18446744073709551615", "FAIL"},
        {Target(ftLargeint, 0, 20, 0), "1.5", "FAIL"},
        {Target(ftInteger), "2147483647", "2147483647"},
        {Target(ftInteger), "2147483648", "FAIL"},
        {Target(ftLargeint), "9223372036854775808", "FAIL"},
        {Target(ftFMTBcd, 0, 65, 30), "-99999999999999999999999999999999999.999999999999999999999999999999",
            "-99999999999999999999999999999999999.999999999999999999999999999999"},
        {Target(ftFMTBcd, 0, 12, 2), "12345678901.5", "FAIL"},
        {Target(ftFloat), "0.1", "0.1"},
        {Target(ftFloat), "0.1000000000000000000001", "FAIL"}, // no double holds it
        {Target(ftFloat), "123456789012345678", "FAIL"},
        {Target(ftFloat), "-2.5", "-2.5"},
        {Target(ftFloat), "9007199254740993", "FAIL"}, // 2^53 + 1
        {Target(ftFloat), "10000000000000000000000", "10000000000000000000000"}, // the double writes 1e+22
        {Target(ftFloat), "0.000001", "0.000001"}, // the double writes 1e-06
        {Target(ftFloat), "0.30000000000000004", "0.30000000000000004"},
        {Target(ftFloat), "0.30000000000000003", "FAIL"}, // reads as the double above
        {Target(ftCurrency), "1.23456", "FAIL"},
        {Target(ftCurrency), "922337203685477.5807", "922337203685477.5807"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Outcome([&] { return c.Field.CheckedNumber(QString::fromLatin1(c.Input)); }), QLatin1String(c.Result))
            << c.Input;
}

// A decimal the double keeps by its digits alone (no read and write of the double) is kept by the
// binder's full check too, and below 10^15 in the plain form's length it is, as the reader relies
// on, its double's shortest text ("71471471000000000000" is not: that double is written with its
// exact digits); decimals of more digits or at the range's ends are left to the full check.
TEST(TargetValueTest, DecimalsADoubleKeepsByTheirDigitsAreItsShortestText)
{
    const std::pair<const char*, bool> cases[] = {{"0", true}, {"-0.5", true}, {"1234.5714", true},
        {"123456789012345", true}, {"1234567890123456", false}, {"0.000000000000001", true},
        {"0.1234567890123456", false}, {"100000000000000000000", true}, {"9007199254740993", false},
        {"-99999999999999.9", true}};
    for (const auto& [text, kept] : cases) {
        TCanonicalNumber number;
        ASSERT_TRUE(ReadCanonicalDecimal(QString::fromLatin1(text), number)) << text;
        EXPECT_EQ(DoubleKeepsCanonicalDecimal(number), kept) << text;
    }
    EXPECT_FALSE(IsShortestDoubleText(u"71471471000000000000"));
    EXPECT_TRUE(IsShortestDoubleText(u"999999999999999"));
    EXPECT_FALSE(IsShortestDoubleText(u"1e5"));
    // The short check says what reading the text as a canonical decimal says, for texts near
    // every rule of that form: signs, zeros at either end, points, other characters, lengths.
    const auto byReading = [](QStringView text) {
        TCanonicalNumber parts;
        return text.size() <= kPlainFloatTextUpTo && ReadCanonicalDecimal(text, parts) && parts.Integer.size() <= 15
            && DoubleKeepsCanonicalDecimal(parts);
    };
    const char alphabet[] = "0001123456789.-+e x";
    std::mt19937 random(11);
    for (int n = 0; n < 200000; ++n) {
        QString text;
        const int length = int(random() % 23);
        for (int k = 0; k < length; ++k)
            text += QLatin1Char(alphabet[random() % (sizeof alphabet - 1)]);
        // Mostly digits with a point, so that many are canonical.
        if (n % 2 == 0) {
            text.clear();
            if (random() % 4 == 0)
                text += u'-';
            const int whole = int(random() % 18);
            for (int k = 0; k < whole; ++k)
                text += QLatin1Char(char('0' + random() % 10));
            if (random() % 2) {
                text += u'.';
                const int fraction = int(random() % 18);
                for (int k = 0; k < fraction; ++k)
                    text += QLatin1Char(char('0' + random() % 10));
            }
        }
        ASSERT_EQ(IsShortestDoubleText(text), byReading(text)) << qPrintable(text);
    }
    for (const char* text : {"", "-", "0", "-0", "0.", "0.0", "-0.0", "00", "01", "0.10", "0.01", "-0.000000000000001",
             "0.0000000000000001", "10", "100000000000000", "1000000000000000", "1.", ".5", "1.0", "12345678901234.5",
             "123456789012345.6", "-1", "+1", "1-", "1..2", "1.2.3", "0.1234567890123456789"}) {
        EXPECT_EQ(IsShortestDoubleText(QString::fromLatin1(text)), byReading(QString::fromLatin1(text))) << text;
    }
    // Decimals of 1 to 17 digits at magnitudes from 1e-25 to 1e25.
    int checked = 0;
    for (int digits = 1; digits <= 17; ++digits) {
        for (int exponent = -25; exponent <= 25; ++exponent) {
            for (int seed = 0; seed < 7; ++seed) {
                std::string significand;
                for (int d = 0; d < digits; ++d)
                    significand += char('1' + (seed * 7 + d * 3 + exponent + 40) % 9);
                const QString canonical = CanonicalDecimal(
                    QString::fromStdString((seed % 2 ? "-0." : "0.") + significand + "e" + std::to_string(exponent)));
                TCanonicalNumber number;
                ASSERT_TRUE(ReadCanonicalDecimal(canonical, number)) << qPrintable(canonical);
                if (!DoubleKeepsCanonicalDecimal(number)) {
                    EXPECT_GT(digits, 15) << qPrintable(canonical);
                    continue;
                }
                const std::string latin = canonical.toStdString();
                double value = 0;
                std::from_chars(latin.data(), latin.data() + latin.size(), value);
                EXPECT_TRUE(DoubleKeepsDecimal(latin, value)) << latin;
                if (IsShortestDoubleText(canonical)) {
                    EXPECT_EQ(QString::fromLatin1(ShortestFloatText(value)), canonical);
                    ++checked;
                } else {
                    EXPECT_TRUE(canonical.size() > kPlainFloatTextUpTo || number.Integer.size() > 15) << latin;
                }
            }
        }
    }
    EXPECT_GT(checked, 1000);
}

TEST(TargetValueTest, CanonicalDecimalForms)
{
    const std::pair<const char*, const char*> cases[] = {{"12", "12"}, {"1234.50", "1234.5"}, {"-0.00", "0"},
        {"+007.250", "7.25"}, {"-.5", "-0.5"}, {"5.", "5"}, {"000", "0"}, {"1.5e3", "1500"}, {"-1.25E-3", "-0.00125"},
        {"12e-1", "1.2"}, {"0.0e5", "0"}, {"10e+2", "1000"}, {" 3.10 ", "3.1"}, {"-120", "-120"}, {"4e0", "4"}};
    for (const auto& [text, canonical] : cases)
        EXPECT_EQ(CanonicalDecimal(QString::fromLatin1(text)), QLatin1String(canonical)) << text;
    // A text is read as canonical exactly when it is its own canonical form.
    const QString texts[] = {QStringLiteral("0"), QStringLiteral("-0"), QStringLiteral("0.10"), QStringLiteral("1."),
        QStringLiteral("01"), QStringLiteral("-"), QString(), QStringLiteral("1.2.3"), QStringLiteral("-0.5"),
        QStringLiteral("\u0661\u0662"), QStringLiteral(" 1"), QStringLiteral("+1"), QStringLiteral("1e3"),
        QStringLiteral("9999999999999999999"), QStringLiteral("-123456789012345678"), QStringLiteral("12.5")};
    for (const QString& text : texts) {
        TCanonicalNumber number;
        const bool canonical = IsPlainDecimal(text) && CanonicalDecimal(text) == text;
        EXPECT_EQ(ReadCanonicalDecimal(text, number), canonical) << qPrintable(text);
    }
    // Without its fraction's zeros a number is either canonical and the same number, or not canonical.
    for (const char* text : {"12.50", "3.00", "-0.00", "0.10", "100", "100.000", "-7.0", "00.50", "1.", "5.0e1", "-0.0500"}) {
        TCanonicalNumber number;
        const QString input = QString::fromLatin1(text);
        if (ReadCanonicalDecimal(WithoutFractionZeros(input), number))
            EXPECT_EQ(number.Text, CanonicalDecimal(input)) << text;
        else
            EXPECT_TRUE(QStringList({"-0.00", "00.50", "5.0e1"}).contains(input)) << text;
    }
    TCanonicalNumber number;
    ASSERT_TRUE(ReadCanonicalDecimal(u"-123456789012345678", number));
    EXPECT_TRUE(number.Whole);
    EXPECT_EQ(number.Value, -123456789012345678LL);
    ASSERT_TRUE(ReadCanonicalDecimal(u"9999999999999999999", number));
    EXPECT_FALSE(number.Whole); // beyond 18 digits the text itself is read
}

TEST(TargetValueTest, BooleansBytesTextsAndDates)
{
    using enum TFieldType;
    bool flag = false;
    for (const char* yes : {"1", "Y", "yes", ".T.", " true "})
        EXPECT_TRUE(ReadBooleanText(QString::fromLatin1(yes), flag) && flag) << yes;
    for (const char* no : {"2", "maybe", "-1", ""})
        EXPECT_FALSE(ReadBooleanText(QString::fromLatin1(no), flag)) << no;

    const TTargetField varBinary = Target(ftVarBytes, 3);
    EXPECT_EQ(varBinary.CheckedBytes(QStringLiteral("001AFF")), QByteArray("\x00\x1A\xFF", 3));
    for (const char* bad : {"0G", "ABC", "00112233"})
        EXPECT_EQ(Outcome([&] { return QString::fromLatin1(varBinary.CheckedBytes(QString::fromLatin1(bad)).toHex()); }),
            QLatin1String("FAIL"))
            << bad;

    bool substituted = false;
    const TTargetField ansi = Target(ftString, 5, 0, 0, 1252);
    EXPECT_EQ(ansi.CheckedTextBytes(QStringLiteral("Gr\u00FC\u00DFe"), substituted), QByteArray("Gr\xFC\xDF" "e"));
    EXPECT_FALSE(substituted);
    EXPECT_EQ(Outcome([&] { return QString::fromLatin1(ansi.CheckedTextBytes(QStringLiteral("Gr\u00FC\u00DFen"), substituted)); }),
        QLatin1String("FAIL"));
    ansi.CheckedTextBytes(QStringLiteral("a\u0151"), substituted);
    EXPECT_TRUE(substituted);
    const TTargetField centralEuropean = Target(ftMemo, 0, 0, 0, 1250);
    EXPECT_EQ(centralEuropean.CheckedTextBytes(QStringLiteral("\u0151"), substituted), QByteArray("\xF5"));
    EXPECT_FALSE(substituted);
    const TTargetField unicode = Target(ftString, 2);
    EXPECT_EQ(unicode.CheckedTextBytes(QStringLiteral("\U0001F600\U0001F600"), substituted).size(), 8);

    struct TDateCase {
        TTargetField Field;
        const char* Input;
        const char* Result;
    };
    const TDateCase dates[] = {
        {Target(ftDate), "2024-02-29", "2024-02-29"},
        {Target(ftDate), "2023-02-29", "FAIL"},
        {Target(ftDate), "2024-02-29 00:00:00.000", "2024-02-29"},
        {Target(ftDate), "2024-02-29 10:00:00", "FAIL"},
        {Target(ftDateTime), "2024-01-01 10:20:30.000", "2024-01-01 10:20:30"},
        {Target(ftDateTime), "2024-01-01 10:20:30.5", "FAIL"}, // whole seconds only
        {Target(ftDateTime, 0, 0, 3), "2024-01-01 10:20:30.05", "2024-01-01 10:20:30.050"},
        {Target(ftDateTime, 0, 0, 3), "2024-01-01 10:20:30.0501", "FAIL"},
        {Target(ftDateTime), "2024-01-01", "2024-01-01 00:00:00"},
        {Target(ftDateTime), "2024-13-01 00:00:00", "FAIL"},
        {Target(ftDate), "1900-02-29", "FAIL"}, // a century that is no leap year
        {Target(ftDate), "2000-02-29", "2000-02-29"},
        {Target(ftDateTime), "1900-02-29 10:00:00", "FAIL"},
        {Target(ftDate), "2024-04-31", "FAIL"},
        {Target(ftDate), "2024-12-31", "2024-12-31"},
        {Target(ftTime), "23:59:59", "23:59:59"},
        {Target(ftTime), "24:00:00", "FAIL"},
    };
    for (const TDateCase& c : dates)
        EXPECT_EQ(Outcome([&] { return c.Field.CheckedDateTime(QString::fromLatin1(c.Input)); }), QLatin1String(c.Result))
            << c.Input;

    // Asked to, a fraction finer than the field keeps is rounded half up, the carry reaching the
    // day and the year; what is rounded says so.
    const TTargetField millis = Target(ftDateTime, 0, 0, 3);
    const TDateCase rounded[] = {
        {millis, "2024-01-31 12:34:56.789", "2024-01-31 12:34:56.789"},
        {millis, "2024-01-31 12:34:56.7894", "2024-01-31 12:34:56.789"},
        {millis, "2024-01-31 12:34:56.7895", "2024-01-31 12:34:56.790"},
        {millis, "2023-12-31 23:59:59.9995", "2024-01-01 00:00:00"},
        {millis, "9999-12-31 23:59:59.9999", "FAIL"},
        {Target(ftDateTime), "2024-01-01 10:20:30.5", "2024-01-01 10:20:31"},
        {Target(ftTime), "23:59:59.7", "FAIL"},
    };
    for (const TDateCase& c : rounded) {
        bool changed = false;
        EXPECT_EQ(Outcome([&] { return c.Field.CheckedDateTime(QString::fromLatin1(c.Input), true, &changed); }),
            QLatin1String(c.Result))
            << c.Input;
        if (QByteArray(c.Result) != "FAIL") {
            EXPECT_EQ(changed, QByteArray(c.Input).size() > 23 || QByteArray(c.Input).endsWith(".5")) << c.Input;
        }
    }
}

class SqlCreatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConvertClasses();
        Item.SetDBType(QStringLiteral("DBF"));
        Item.TableName = QStringLiteral("t");
    }

    void Fields(const QStringList& names, const QStringList& types = {})
    {
        Item.FieldNames = names;
        Item.SetSelectedFields(names);
        for (qsizetype i = 0; i < types.size(); ++i)
            Item.FieldTypes.SetValue(names[i], types[i]);
        Creator.SetTableStruct(&Item);
        Creator.PrepareStatements();
        Values.SetTableStruct(&Item);
        Values.Prepare(Creator);
    }

    TTableStruct Item;
    TSqlCreator Creator;
    TFieldValueBinder Values;
};

TEST_F(SqlCreatorTest, ParameterNamesAndStatements)
{
    Fields({"a b", "a_b", QString(32, u'x'), "x/y", "n\u00E4me", "q:`]"});
    EXPECT_EQ(Creator.ParamNames(),
        QStringList({"p_a_b_0", "p_a_b_0_1", "p_" + QString(26, u'x') + "_0", "p_x_0", "p_n_me_0", "p_q____0"}));
    EXPECT_EQ(Creator.ParamName(2).size(), 30);

    Fields({"a", "b"});
    EXPECT_EQ(Creator.BuildInsertSql(), QStringLiteral("insert into [t] ([a],[b]) \r\n  values (:p_a_0,:p_b_0) "));
    EXPECT_EQ(Creator.GetTruncateSql(), QStringLiteral("truncate table [t]"));
    Item.UpdateKey = QStringLiteral("A");
    EXPECT_EQ(Creator.BuildUpdateSql(), QStringLiteral("update [t] set [b]=:p_b_0\r\nwhere [a]=:p_a_0 "));
}

TEST_F(SqlCreatorTest, UpdateAndUpsertWithoutUsableKeyAreRefused)
{
    Fields({"a", "b"});
    for (const char* loadType : {"Update", "upsert"}) {
        Item.LoadType = QString::fromLatin1(loadType);
        Item.UpdateKey.clear();
        EXPECT_THROW(Creator.BuildWriteSql(), TException) << loadType;
        Item.UpdateKey = QStringLiteral("c");
        EXPECT_THROW(Creator.CheckUpdateKey(), TException) << loadType;
    }
    Item.LoadType = QStringLiteral("Append");
    Item.UpdateKey.clear();
    EXPECT_NO_THROW(Creator.BuildWriteSql());
}

TEST_F(SqlCreatorTest, LiteralsAreEscapedAndSubstitutedInOnePass)
{
    Fields({"a", "b", "n", "d", "flag"}, {"ftString", "ftString", "ftFloat", "ftDate", "ftBoolean"});
    const QString insert = Creator.BuildInsertSql();
    // A value that looks like a later placeholder stays as written.
    QString sql = Creator.MakeTemplate(insert).RenderOne(0, Values.Literal(0, QStringLiteral("x:p_b_0")));
    sql = Creator.MakeTemplate(sql).RenderOne(1, Values.Literal(1, QStringLiteral("O'Brien\r\n'&z")));
    EXPECT_TRUE(sql.contains(QStringLiteral("('x:p_b_0','O''Brien\r\n''&z',:p_n_0")));

    struct TCase {
        int Field;
        QString Value;
        const char* Literal;
    };
    const TCase cases[] = {
        // Only the source's NULL is NULL: the words are data, in every kind of field.
        {0, QStringLiteral("NULL"), "'NULL'"},
        {0, QStringLiteral("(null)"), "'(null)'"},
        {0, QStringLiteral("Null"), "'Null'"},
        {2, QStringLiteral("null"), "FAIL"},
        {3, QStringLiteral("null"), "FAIL"},
        {4, QStringLiteral("null"), "FAIL"},
        {0, QString(), "null"},
        {0, QStringLiteral(""), "''"},
        {2, QStringLiteral("12.50"), "12.5"},
        // Numbers by the C locale's rules whatever the desktop's: no grouping, "." the point.
        {2, QStringLiteral("(1234)"), "FAIL"}, // parentheses are no sign in the plain number format
        {2, QStringLiteral("(1,234)"), "FAIL"},
        {2, QStringLiteral("2,5"), "FAIL"},
        {2, QStringLiteral("5-"), "-5"},
        {2, QStringLiteral(" ( 12.5 ) "), "FAIL"},
        {2, QStringLiteral("Tel (5)"), "FAIL"},
        {2, QStringLiteral("5 (approx)"), "FAIL"},
        {2, QStringLiteral("(1)(2)"), "FAIL"},
        {2, QStringLiteral("18446744073709551615"), "'18446744073709551615'"},
        {2, QStringLiteral("1) or (1=1"), "FAIL"},
        {2, QStringLiteral("n/a"), "null"},
        {3, QStringLiteral("1900-01-01"), "'1900-01-01'"},
        {3, QStringLiteral("1899-12-31"), "'1899-12-31'"},
        {3, QStringLiteral("0000-00-00"), "null"},
        {3, QStringLiteral("0000-00-00 00:00:00"), "null"},
        {3, QStringLiteral("2024-02-29"), "'2024-02-29'"},
        {4, QStringLiteral("Y"), "1"},
        {4, QStringLiteral("2"), "FAIL"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Outcome([&] { return Values.Literal(c.Field, c.Value); }), QLatin1String(c.Literal))
            << c.Value.toStdString();
}

TEST_F(SqlCreatorTest, FailureNamesRowColumnAndValue)
{
    Fields({"a", "n"}, {"ftString", "ftInteger"});
    try {
        Values.Literal(1, QStringLiteral("abc"), 6);
        FAIL() << "no failure";
    } catch (const TException& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Row 7, column n, value \"abc\": not a number"));
    }
}

// One value's whole way into a statement parameter: NULL texts, checks, conversions and the
// form the parameter holds it in, or the exact reason it fails.
TEST(FieldValueBinderTest, BindsEachKindAsTheFieldHoldsIt)
{
    using enum TFieldType;
    TDBFBinding binding({"txt", "int", "dec", "dbl", "flag", "day", "stamp", "bin"},
        {Target(ftString, 3, 0, 0, 1252), Target(ftInteger), Target(ftFloat, 0, 8, 2), Target(ftFloat),
            Target(ftBoolean), Target(ftDate), Target(ftDateTime), Target(ftVarBytes, 2)},
        {"txt=none"});
    TFieldValueBinder& values = binding.Values;
    values.Prepare(binding.Statements);

    struct TCase {
        int Field;
        const char* Text;
        const char* Bound; // the parameter's value and form, or the failure's reason
    };
    const TCase cases[] = {
        {0, "abc", "text abc"},
        {0, "NONE", "null"}, // the field's NULL text, any case
        // The words are text (too long for this field of 3): only the source's NULL is NULL.
        {0, "(null)", "FAIL 6 bytes do not fit the field F of 3"},
        {0, "Null", "FAIL 4 bytes do not fit the field F of 3"},
        {1, "null", "FAIL not a number"},
        {5, "null", "FAIL not a date"},
        {0, "", "text "},
        {0, "abcd", "FAIL 4 bytes do not fit the field F of 3"},
        {1, "42", "integer 42"},
        {1, "-7.00", "integer -7"},
        {1, "1.5", "FAIL the field F holds whole numbers only"},
        {1, "2147483648", "FAIL out of range for the field F"},
        {1, "n/a", "null"},
        {2, "12.50", "text 12.5"},
        {2, "(1234.5)", "FAIL not a number (a number in parentheses is read as a negative number only with the number "
                        "format accounting: NumberFormat=accounting in the session, number_format=accounting on the "
                        "command line)"},
        {2, "1,234.5", "FAIL not a number (\".\" is the decimal point, and digits are not grouped)"},
        {2, "123456.5", "FAIL does not fit the field F (width 8, 2 decimals)"},
        {2, "abc", "FAIL not a number"},
        {3, "2.5", "double 2.5"},
        {4, "yes", "integer 1"},
        {4, "N/A", "null"},
        {4, "maybe", "FAIL not a boolean value"},
        {5, "2024-02-29", "moment 2024-02-29"},
        {5, "1900-01-01", "moment 1900-01-01"},
        {5, "0000-00-00", "null"},
        {5, "2024-02-29 10:00:00", "FAIL has a time of day the date field F cannot keep"},
        {6, "2024-02-29 10:20:30", "moment 2024-02-29 10:20:30"},
        {6, "2024-02-29T10:20:30", "text 2024-02-29 10:20:30"},
        {7, "00ff", "bytes 00ff"},
        {7, "001122", "FAIL 3 bytes do not fit the field F of 2 bytes"},
    };
    for (const TCase& c : cases) {
        TDBParam param;
        QString bound;
        try {
            values.Bind(param, 0, c.Field, QString::fromUtf8(c.Text), false);
            switch (param.Kind()) {
            case TDBValueKind::Null:
                bound = QStringLiteral("null");
                break;
            case TDBValueKind::Integer:
                bound = QStringLiteral("integer ") + param.AsText();
                break;
            case TDBValueKind::Double:
                bound = QStringLiteral("double ") + param.AsText();
                break;
            case TDBValueKind::Text:
                bound = (param.HasMoment() ? QStringLiteral("moment ") : QStringLiteral("text ")) + param.TextValue();
                break;
            case TDBValueKind::Bytes:
                bound = QStringLiteral("bytes ") + QString::fromLatin1(param.AsBytes().toHex());
                break;
            }
        } catch (const TException& error) {
            bound = QStringLiteral("FAIL ") + error.Message();
        }
        EXPECT_EQ(bound, QString::fromUtf8(c.Bound)) << c.Field << " " << c.Text;
    }
    // A text the caller keeps until the row is written is referred to, not copied.
    const QString kept = QStringLiteral("xyz");
    TDBParam param;
    values.Bind(param, 0, 0, kept, true);
    EXPECT_EQ(param.TextValue().constData(), kept.constData());
}

// A decimal bound to a double field becomes the double nearest to it, bit for bit what a general
// reader gives: short decimals (up to 15 digits) are read by a way of their own, longer ones are not.
TEST(FieldValueBinderTest, DoublesAreTheNearestToTheirText)
{
    TDBFBinding binding({"dbl"}, {Target(TFieldType::ftFloat)});
    TFieldValueBinder& values = binding.Values;
    values.Prepare(binding.Statements);
    std::vector<std::string> texts = {"0", "1", "-1", "0.1", "-0.1", "0.3", "2.5", "123456789012345",
        "-123456789012345", "12345678901234.5", "0.00000000000001", "0.000000000000001", "0.123456789012345",
        "999999999999999", "1234567890123456", "0.1234567890123456", "9007199254740992", "4.35", "1.005",
        "2142.8571428571427", "142.857142857143", "1e300", "9007199254740991", "9007199254740993", "900719925474099.3",
        "0.9007199254740993", "12345678901234567", "-0.0000000000000000009"};
    // Random decimals of 1 to 17 digits, the point anywhere, in the canonical form sources deliver.
    std::mt19937 random(7);
    for (int n = 0; n < 20000; ++n) {
        const int count = 1 + int(random() % 17);
        std::string digits;
        for (int d = 0; d < count; ++d)
            digits += char('0' + random() % 10);
        const int point = int(random() % std::uint32_t(count + 1)); // digits before the point
        std::string whole = digits.substr(0, std::size_t(point));
        std::string fraction = digits.substr(std::size_t(point));
        whole.erase(0, whole.find_first_not_of('0') == std::string::npos ? whole.size() : whole.find_first_not_of('0'));
        while (!fraction.empty() && fraction.back() == '0')
            fraction.pop_back();
        std::string text = whole.empty() ? "0" : whole;
        if (!fraction.empty())
            text += "." + fraction;
        if (text != "0" && random() % 2)
            text = "-" + text;
        texts.push_back(text);
    }
    int compared = 0;
    for (const std::string& text : texts) {
        TDBParam param;
        try {
            values.Bind(param, 0, 0, QString::fromStdString(text), false);
        } catch (const TException&) {
            continue; // a decimal no double holds exactly fails, whichever way it is read
        }
        double expected = 0;
        std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(param.Kind(), TDBValueKind::Double) << text;
        const double bound = param.AsDouble();
        EXPECT_EQ(std::memcmp(&bound, &expected, sizeof bound), 0) << text;
        ++compared;
    }
    EXPECT_GT(compared, 15000);
    // Texts in other forms are made canonical first, then read the same way.
    const std::pair<const char*, const char*> forms[] = {{"+2.50", "2.5"}, {"007.125", "7.125"}, {"1.5e3", "1500"},
        {"-0.250", "-0.25"}, {" 42 ", "42"}, {"4.0", "4"}, {"0.10000000000000000", "0.1"}};
    for (const auto& [text, canonical] : forms) {
        TDBParam param;
        values.Bind(param, 0, 0, QString::fromLatin1(text), false);
        double expected = 0;
        std::from_chars(canonical, canonical + std::strlen(canonical), expected);
        const double bound = param.AsDouble();
        EXPECT_EQ(std::memcmp(&bound, &expected, sizeof bound), 0) << text;
    }
}

TEST(FilterDataReaderTest, ColumnAndRowWindows)
{
    QList<QStringList> rows;
    for (int i = 1; i <= 50; ++i)
        rows.append({QString::number(i), QStringLiteral("b%1").arg(i), QStringLiteral("c%1").arg(i)});
    TMemoryReader inner({"a", "b", "c"}, rows);
    TPartColumnDataReaderAdapter adapter;
    TDataReader* columns = adapter.Wrap(&inner, {"2", "0"});
    EXPECT_EQ(columns->ColumnCount(), 2);
    EXPECT_EQ(columns->ColumnName(0), QStringLiteral("c"));
    EXPECT_THROW(TPartColumnDataReader(&inner, {"x"}), TException);

    TPartRowDataReader window(columns, 100, 11);
    window.Open();
    EXPECT_EQ(window.RecordCount(), 40);
    window.GotoIndex(1);
    EXPECT_EQ(window.RecNo(), 1);
    EXPECT_EQ(window.Value(1), QStringLiteral("11"));
    // Its row messages number the window's rows, as the writer's do: one failure, one row number.
    EXPECT_EQ(window.PositionText(), QStringLiteral(" Row 1"));
    TPartRowDataReader small(&inner, 3, 2);
    small.Open();
    small.GotoIndex(1);
    QStringList seen;
    while (small.HasNext()) {
        seen.append(small.Value(0));
        small.Next();
    }
    EXPECT_EQ(seen, QStringList({"2", "3", "4"}));
}

class DBFWriterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterConvertClasses();
        ASSERT_TRUE(FDir.isValid());
        Connection = ConnectDBF(FDir.path(), QStringLiteral("dfVisualFoxPro"));
        Connection->ExecSQL(QStringLiteral("create table t ([id] numeric(5,0), [name] char(5) null, [n] numeric(6,2) null)"));
        // The new table on the disk (its sync group commits when the connection closes): the
        // items below write into a table that was there before them.
        Connection->Disconnect();
        Connection->Connect();
    }

    QStringList Load(const QString& loadType, const QList<QStringList>& rows, int* substituted = nullptr,
        bool negativeInParentheses = false)
    {
        TTableStruct item;
        DescribeDestination(item, *Connection, QStringLiteral("DBF"), QStringLiteral("t"), loadType, QStringLiteral("id"));
        TDBFWriter writer;
        writer.SetConnection(Connection.get());
        writer.SetTableStruct(&item);
        // Asked to count characters the code page lacks, the writer stores "?" for them.
        writer.SetReplaceUnmappable(substituted != nullptr);
        writer.SetNegativeInParentheses(negativeInParentheses);
        TMemoryReader reader({"id", "name", "n"}, rows);
        const QStringList failures = CopyRows(reader, writer);
        if (substituted)
            *substituted = writer.SubstitutedValues();
        return failures;
    }

    QList<QStringList> Rows() { return ReadRows(*Connection, QStringLiteral("select * from t order by id, name")); }

    QTemporaryDir FDir;
    std::unique_ptr<TDBConnection> Connection;
};

TEST_F(DBFWriterTest, UpsertRowsNeverLeakIntoTheNextRow)
{
    EXPECT_EQ(Load(QStringLiteral("Append"), {{"1", "a", "1"}, {"2", "b", "2"}, {"2", "c", "3"}}), QStringList());
    const QStringList failures
        = Load(QStringLiteral("Upsert"), {{"2", "x", "9"}, {"5", "LEAK", "bad"}, {"6", "six", "6"}, {"7", QString(), "7"}});
    ASSERT_EQ(failures.size(), 1) << failures.join("\n").toStdString();
    EXPECT_TRUE(failures[0].contains(QStringLiteral("Row 2, column n, value \"bad\""))) << failures[0].toStdString();
    // Both rows of key 2 are updated, nothing of row 5 reaches row 6, NULL stays NULL.
    EXPECT_EQ(Rows(), (QList<QStringList> {{"1", "a", "1"}, {"2", "x", "9"}, {"2", "x", "9"}, {"6", "six", "6"},
                          {"7", QString(), "7"}}));
}

TEST_F(DBFWriterTest, ValuesThatDoNotFitFailTheirRowOnly)
{
    int substituted = 0;
    const QStringList failures = Load(QStringLiteral("REPLACE"),
        {{"1", "toolong", "1"}, {"2", "ok", "1234.5"}, {"3", "ok", "1.005"}, {"4", "\u0151\u20AC", "0"}}, &substituted);
    ASSERT_EQ(failures.size(), 3);
    EXPECT_TRUE(failures[0].contains(QStringLiteral("Row 1, column name, value \"toolong\""))) << failures[0].toStdString();
    EXPECT_TRUE(failures[1].contains(QStringLiteral("Row 2, column n, value \"1234.5\""))) << failures[1].toStdString();
    EXPECT_TRUE(failures[2].contains(QStringLiteral("Row 3, column n, value \"1.005\""))) << failures[2].toStdString();
    EXPECT_EQ(substituted, 1);
    EXPECT_EQ(Rows(), (QList<QStringList> {{"4", "?\u20AC", "0"}}));
    // Replace empties the table first.
    EXPECT_EQ(Load(QStringLiteral("Replace"), {{"8", "", "0.5"}}), QStringList());
    EXPECT_EQ(Rows(), (QList<QStringList> {{"8", "", "0.5"}}));
    // Not asked to count them, the writer fails a value with such a character, naming it.
    const QStringList refused = Load(QStringLiteral("Append"), {{"9", "\u0151", "0"}});
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].contains(QStringLiteral("Row 1, column name, value \"\u0151\": the character \"\u0151\" "
                                                   "(U+0151) is not in the code page")))
        << refused[0].toStdString();
    EXPECT_EQ(Rows(), (QList<QStringList> {{"8", "", "0.5"}}));
}

TEST_F(DBFWriterTest, NumbersInParenthesesAreNegativesOnlyInTheAccountingFormat)
{
    struct TCase {
        const char* Value;
        bool Accounting; // the number format reads parentheses as a negative sign
        const char* Stored; // nullptr: the row fails
    };
    const TCase cases[] = {
        {"(12.5)", true, "-12.5"},
        {" ( 3 ) ", true, "-3"},
        {"(5-)", true, nullptr}, // two minus signs say nothing clear
        {"( -3 )", true, nullptr},
        {"(12.5)", false, nullptr}, // never +12.5
        {"5-", false, "-5"},
        {"Tel (5)", true, nullptr},
        {"5 (approx)", true, nullptr},
        {"(1)(2)", true, nullptr},
    };
    for (const TCase& c : cases) {
        const QString value = QString::fromUtf8(c.Value);
        const QStringList failures = Load(QStringLiteral("Replace"), {{"1", "a", value}}, nullptr, c.Accounting);
        if (c.Stored) {
            EXPECT_EQ(failures, QStringList()) << c.Value;
            EXPECT_EQ(Rows(), (QList<QStringList> {{"1", "a", QString::fromLatin1(c.Stored)}})) << c.Value;
            continue;
        }
        ASSERT_EQ(failures.size(), 1) << c.Value;
        EXPECT_TRUE(failures[0].contains(QStringLiteral("Row 1, column n, value \"%1\": not a number").arg(value)))
            << failures[0].toStdString();
        EXPECT_EQ(Rows(), QList<QStringList>()) << c.Value;
    }
}

TEST_F(DBFWriterTest, AnItemReachesTheDiskAtItsEndNotPerCommit)
{
    QList<QStringList> rows;
    for (int i = 1; i <= 2500; ++i) // three commits
        rows.append({QString::number(i), QStringLiteral("n"), QStringLiteral("1")});
    const std::int64_t before = TDBFFile::Syncs();
    EXPECT_EQ(Load(QStringLiteral("Append"), rows), QStringList());
    EXPECT_EQ(TDBFFile::Syncs() - before, 1) << "the table file once, at the end of the item";
}

TEST_F(DBFWriterTest, UpdateWithoutKeyIsRefusedBeforeAnyRow)
{
    EXPECT_EQ(Load(QStringLiteral("Append"), {{"1", "a", "1"}}), QStringList());
    TTableStruct item;
    DescribeDestination(item, *Connection, QStringLiteral("DBF"), QStringLiteral("t"), QStringLiteral("Update"));
    TDBFWriter writer;
    writer.SetConnection(Connection.get());
    writer.SetTableStruct(&item);
    EXPECT_THROW(writer.BeforeWork(), TException);
    writer.AfterWork();
    EXPECT_EQ(Rows(), (QList<QStringList> {{"1", "a", "1"}}));
}

TEST(DBFWriterMomentTest, DatesAndDateTimesKeepTheirDayAtTheCalendarsEdges)
{
    RegisterConvertClasses();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto connection = ConnectDBF(dir.path(), QStringLiteral("dfVisualFoxPro"));
    connection->ExecSQL(QStringLiteral("create table m ([id] numeric(5,0), [d] date null, [t] datetime null)"));
    const QList<QStringList> rows {{"1", "0001-01-01", "0001-01-01 00:00:01"}, {"2", "1600-02-29", "1600-02-29 12:00:00"},
        {"3", "1900-03-01", "1900-02-28 23:59:59"}, {"4", "2024-02-29", "2024-02-29 00:00:00"},
        {"5", "9999-12-31", "9999-12-31 23:59:59"}};
    TTableStruct item;
    DescribeDestination(item, *connection, QStringLiteral("DBF"), QStringLiteral("m"), QStringLiteral("Append"));
    TDBFWriter writer;
    writer.SetConnection(connection.get());
    writer.SetTableStruct(&item);
    TMemoryReader reader({"id", "d", "t"}, rows);
    EXPECT_EQ(CopyRows(reader, writer), QStringList());
    EXPECT_EQ(ReadRows(*connection, QStringLiteral("select * from m order by id")), rows);
}

namespace {

// Rows written into table "b" through a DBF writer as the row converter writes them: with
// byBytes each value that is not NULL or empty is offered as its UTF-8 bytes first and set as text
// only when the writer does not take it so; without, every value is set as text. Returns the
// failures; taken gets, by row and column, whether the bytes' way took the value.
QStringList WriteValues(TDBConnection& connection, const QList<QStringList>& rows, bool byBytes,
    QList<QList<bool>>* taken = nullptr)
{
    TTableStruct item;
    DescribeDestination(item, connection, QStringLiteral("DBF"), QStringLiteral("b"), QStringLiteral("Append"));
    TDBFWriter writer;
    writer.SetConnection(&connection);
    writer.SetTableStruct(&item);
    QStringList failures;
    writer.BeforeWork();
    for (const QStringList& row : rows) {
        QList<bool> took;
        try {
            writer.BeginRecord();
            for (int i = 0; i < int(row.size()); ++i) {
                const QByteArray utf8 = row[i].toUtf8();
                const bool bytes = byBytes && !row[i].isEmpty() && writer.TakesValueBytes(i)
                    && writer.SetValueBytes(i, utf8);
                took.append(bytes);
                if (!bytes)
                    writer.SetKeptValue(i, row[i]);
            }
            writer.Write();
        } catch (const TException& error) {
            failures.append(error.Message());
        }
        if (taken)
            taken->append(took);
    }
    writer.AfterWork();
    return failures;
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The common kinds go from a source's UTF-8 bytes straight to the record's bytes (whole numbers
// into I and N fields, decimals into N and B, dates into D and T, text into C) where the value's
// form and checks are the plan's; every other value takes the text's way, so that a value that
// does not fit fails as it always did. Per format, a table of values near each kind's edges is
// written both ways: the tables are the same byte for byte (but the header's date of last
// update), the failures are the same, and the values the bytes' way took are the ones expected.
TEST(DBFWriterBytesTest, ValuesFromTheirBytesAreStoredAsFromTheirText)
{
    RegisterConvertClasses();
    struct TCase {
        const char* Column;
        const char* Value;
        bool Bytes; // the bytes' way takes it
    };
    const TCase cases[] = {
        {"i", "0", true}, {"i", "7", true}, {"i", "-7", true}, {"i", "2147483647", true}, {"i", "-2147483648", true},
        {"i", "2147483648", false}, {"i", "-2147483649", false}, {"i", "12345678901", false}, {"i", "007", false},
        {"i", "+7", false}, {"i", "-0", false}, {"i", "1.0", false}, {"i", "1.5", false}, {"i", " 7", false},
        {"i", "x", false},
        {"n0", "0", true}, {"n0", "123456", true}, {"n0", "-12345", true}, {"n0", "-123456", false},
        {"n0", "1234567", false}, {"n0", "5.0", false}, {"n0", "5.5", false}, {"n0", "00", false}, {"n0", "1e3", false},
        {"n2", "0.01", true}, {"n2", "1234.56", true}, {"n2", "-123.45", true}, {"n2", "1.5", true}, {"n2", "1", true},
        {"n2", "0.00", true}, {"n2", "-0.5", true}, {"n2", "-0.05", true}, {"n2", "99.9", true}, {"n2", "9999.99", true}, {"n2", "-1234.56", false}, {"n2", "12345.6", false},
        {"n2", "-0.00", false}, {"n2", "0.005", false}, {"n2", ".5", false}, {"n2", "5.", false}, {"n2", "1,5", false},
        {"f", "0", true}, {"f", "1.5", true}, {"f", "-2.25", true}, {"f", "0.1", true}, {"f", "123456789012345", true},
        {"f", "0.3", true}, {"f", "-98765.4321", true}, {"f", "999999999999999", true},
        {"f", "0.12345678901234", true}, {"f", "0.123456789012345", false}, {"f", "9007199254740993", false}, {"f", "0.00000000000001", true}, {"f", "0.000000000000001", false}, {"f", "1234567890123456", false}, {"f", "0.30000000000000004", false},
        {"f", "1e10", false}, {"f", "-0", false}, {"f", "-0.0", false},
        {"d", "2000-01-02", true}, {"d", "0001-01-01", true}, {"d", "9999-12-31", true}, {"d", "2024-02-29", true},
        {"d", "1600-02-29", true}, {"d", "2023-02-29", false}, {"d", "1900-02-29", false}, {"d", "0000-00-00", false},
        {"d", "2000-1-2", false}, {"d", "2000-01-02 00:00:00", false}, {"d", "20000102", false},
        {"t", "2000-01-02 03:04:05", true}, {"t", "0001-01-01 00:00:00", true}, {"t", "9999-12-31 23:59:59", true},
        {"t", "2000-01-02 24:00:00", false}, {"t", "2000-01-02 03:60:00", false}, {"t", "2000-01-02 03:04:05.5", false},
        {"t", "2000-01-02", false}, {"t", "2000-02-30 00:00:00", false}, {"t", "2000-01-02T03:04:05", false},
        {"c", "abc", true}, {"c", "abcdef", true}, {"c", "M\u00fcller", true}, {"c", "\u00e9", true}, {"c", "  ", true},
        {"c", " a ", true}, {"c", "\u20ac1", true}, {"c", "Kunde M\u00fcller \u00e9 1", false},
        {"c", "M\u00fcllers", false}, {"c", "a\tb", false}, {"c", "\u0151", false}, {"c", "\u65e5\u672c", false},
        {"c", "\ufeffab", true}, {"c", "\U0001F600", false},
        // Long texts go eight ASCII characters a step: the field's end, and a character that
        // stops the step (control, DEL, beyond ASCII) before, at and after a step's edge.
        {"w", "abcdefghij", true}, {"w", "abcdefghijkl", true}, {"w", "abcdefghijklm", false},
        {"w", "abcdefgh\tij", false}, {"w", "abcdefg\x1f", false}, {"w", "abcdefgh\x7fi", true},
        {"w", "abcdefgh\u00fcij", true}, {"w", "\u00fcabcdefghijk", true}, {"w", "abcdefghi\u0151", false},
        {"w", "abcdefgh      ", false}, {"w", "Kunde M\u00fcller", true},
    };
    struct TFormat {
        const char* Name;
        const char* Create;
        QStringList Columns;
        bool Plans; // the format's records take ready field bytes (dBase VII's writes have rules of their own)
    };
    const char* const dBase = "create table b ([n0] numeric(6,0), [n2] numeric(7,2), [d] date, [c] char(6), [w] char(12))";
    const TFormat formats[] = {
        {"dfVisualFoxPro",
            "create table b ([i] int null, [n0] numeric(6,0) null, [n2] numeric(7,2) null, [f] binary null, "
            "[d] date null, [t] datetime null, [c] char(6) null, [w] char(12) null)",
            {"i", "n0", "n2", "f", "d", "t", "c", "w"}, true},
        {"dfdBaseIII", dBase, {"n0", "n2", "d", "c", "w"}, true},
        {"dfdBaseIV", dBase, {"n0", "n2", "d", "c", "w"}, true},
        {"dfFoxPro2", dBase, {"n0", "n2", "d", "c", "w"}, true},
        {"dfClipper", dBase, {"n0", "n2", "d", "c", "w"}, true},
        {"dfdBaseVII", dBase, {"n0", "n2", "d", "c", "w"}, false},
    };
    for (const TFormat& format : formats) {
        // The first rows' dates are noted for the log of a failing row: the cases come after them.
        QList<QStringList> rows(20, QStringList(format.Columns.size(), QString()));
        std::vector<const TCase*> written;
        for (const TCase& c : cases) {
            const qsizetype column = format.Columns.indexOf(QLatin1String(c.Column));
            if (column < 0)
                continue;
            QStringList row(format.Columns.size(), QString());
            row[column] = QString::fromUtf8(c.Value);
            rows.append(row);
            written.push_back(&c);
        }
        QByteArray tables[2];
        QStringList failures[2];
        QList<QList<bool>> taken;
        for (const bool byBytes : {false, true}) {
            QTemporaryDir dir;
            ASSERT_TRUE(dir.isValid());
            const auto connection = ConnectDBF(dir.path(), QString::fromLatin1(format.Name));
            connection->ExecSQL(QString::fromLatin1(format.Create));
            failures[byBytes] = WriteValues(*connection, rows, byBytes, byBytes ? &taken : nullptr);
            connection->Disconnect();
            tables[byBytes] = FileBytes(dir.path() + QStringLiteral("/b.dbf"));
        }
        EXPECT_EQ(failures[1], failures[0]) << format.Name;
        ASSERT_EQ(tables[1].size(), tables[0].size()) << format.Name;
        ASSERT_GT(tables[0].size(), 4) << format.Name;
        // The header's bytes 1 to 3 are the date of the last update.
        EXPECT_EQ(tables[1].mid(4), tables[0].mid(4)) << format.Name;
        ASSERT_EQ(taken.size(), rows.size());
        for (std::size_t k = 0; k < written.size(); ++k) {
            const TCase& c = *written[k];
            const QList<bool>& row = taken[qsizetype(20 + k)];
            const qsizetype column = format.Columns.indexOf(QLatin1String(c.Column));
            EXPECT_EQ(row.value(column), c.Bytes && format.Plans) << format.Name << " " << c.Column << " " << c.Value;
        }
    }
}

TEST(ReadSettingsTest, FetchSizeFromConfigIni)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/config.ini");
    EXPECT_EQ(TReadSettings::ReadFetchRows(path), 50);
    const auto write = [&](const QByteArray& text) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    write("[DBRead]\r\nReadBuffer=200\r\n[Unload]\r\nReadBuffer=300\r\n");
    EXPECT_EQ(TReadSettings::ReadFetchRows(path), 200);
    write("[DBRead]\r\nReadBuffer=50\r\n[Unload]\r\nReadBuffer=300\r\n");
    EXPECT_EQ(TReadSettings::ReadFetchRows(path), 300);
    write("[Unload]\r\nReadBuffer=70000\r\n");
    EXPECT_EQ(TReadSettings::ReadFetchRows(path), 70000);
}

// A double's shortest text into a number field of fixed decimals, as a session that chose one
// knowingly asks: written out, rounded half away from zero, counted; too wide still fails.
TEST(DecimalTextTest, DoublesRoundToAFieldsDecimals)
{
    struct TCase {
        const char* Text;
        int Decimals;
        const char* Rounded;
    };
    const TCase cases[] = {
        {"2.345", 2, "2.35"},
        {"-2.345", 2, "-2.35"},
        {"0.30000000000000004", 4, "0.3"},
        {"9.9999", 2, "10"},
        {"-0.004", 2, "0"},
        {"1e-20", 4, "0"},
        {"1.2345678901234567e19", 2, "12345678901234567000"},
        {"5e-324", 0, "0"},
        {"12.5", 0, "13"},
    };
    for (const TCase& c : cases) {
        const QString plain = CanonicalDecimal(WithoutExponent(QString::fromLatin1(c.Text)));
        EXPECT_EQ(RoundedDecimal(plain, c.Decimals), QLatin1String(c.Rounded)) << c.Text;
    }

    TDBFBinding binding({"d"}, {Target(TFieldType::ftFloat, 0, 10, 2)});
    TFieldValueBinder& values = binding.Values;
    values.SetRoundNumbers(true);
    values.Prepare(binding.Statements);
    TDBParam param;
    values.Bind(param, 0, 0, QStringLiteral("0.1138807140643681"), false);
    EXPECT_EQ(param.TextValue(), QStringLiteral("0.11"));
    values.Bind(param, 1, 0, QStringLiteral("12.5"), false);
    EXPECT_EQ(param.TextValue(), QStringLiteral("12.5"));
    EXPECT_EQ(values.RoundedValues(), 1);
    EXPECT_EQ(values.RoundedPlaces(), QStringList {"row 1, column d"});
    EXPECT_EQ(values.SubstitutedValues(), 0);
    EXPECT_THROW(values.Bind(param, 2, 0, QStringLiteral("1.7976931348623157e308"), false), TException);
    values.SetRoundNumbers(false);
    EXPECT_THROW(values.Bind(param, 3, 0, QStringLiteral("0.125"), false), TException);
}
