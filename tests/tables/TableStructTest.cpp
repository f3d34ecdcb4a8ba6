/*
 * Tests TTableStruct: how the database kind picks a date format parser, what Clear resets, how
 * field types are read from the type list or guessed from sample rows, and the column tests that
 * classify sample values. It also checks how sample rows fill date formats and number fields for
 * file destinations. DbfStruct builds a DBF-kind structure with every field selected.
 * RegisterKinds runs before SetDBType so the kind names can resolve. Message turns a thrown
 * TException into its text, so expected errors can be compared as strings.
 */
#include "core/TableStruct.h"
#include "tables/TableDateFormatMatcher.h"

#include "common/KindSetup.h"
#include "parse/DBFDateFormatParser.h"
#include "parse/MysqlDateFormatParser.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>

namespace {

// A fixed English (US) locale keeps the number and date checks from depending on the machine's
// locale.
QLocale English()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// Turns Latin-1 literals into a QStringList so expectations can be written briefly.
QStringList Names(std::initializer_list<const char*> names)
{
    QStringList list;
    for (const char* name : names)
        list << QString::fromLatin1(name);
    return list;
}

// A DBF structure over the given fields, all selected.
std::unique_ptr<TTableStruct> DbfStruct(const QStringList& fields, const QLocale& locale = English())
{
    // Kinds are registered first, so that SetDBType("DBF") below can find its parser.
    RegisterKinds();
    auto tableStruct = std::make_unique<TTableStruct>(locale);
    tableStruct->SetDBType(QStringLiteral("DBF"));
    tableStruct->FieldNames = fields;
    tableStruct->SetSelectedFields(fields);
    return tableStruct;
}

// Returns an empty string when the action throws nothing. Exceptions of other types pass through
// uncaught.
QString Message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const TException& e) {
        return e.Message();
    }
    return QString();
}

TEST(TableStructTest, KindChoosesTheRegisteredParser)
{
    RegisterKinds();
    TTableStruct tableStruct(English());
    // With no kind set, the parser is exactly the base TDateFormatParser, not a subclass.
    EXPECT_EQ(typeid(*tableStruct.DateFormatParser()), typeid(TDateFormatParser));
    tableStruct.SetDBType(QStringLiteral("DBF"));
    EXPECT_NE(dynamic_cast<TDBFDateFormatParser*>(tableStruct.DateFormatParser()), nullptr);
    tableStruct.SetDBType(QStringLiteral("MySQL"));
    EXPECT_NE(dynamic_cast<TMysqlDateFormatParser*>(tableStruct.DateFormatParser()), nullptr);
    // The parser carries the locale the structure was built with.
    EXPECT_EQ(tableStruct.DateFormatParser()->Locale(), English());

    // An unknown kind throws. The kind and parser stay as they were, which the next two checks
    // confirm.
    EXPECT_EQ(Message([&] { tableStruct.SetDBType(QStringLiteral("Csv")); }),
        QStringLiteral("No database kind \"Csv\" is known to this program"));
    EXPECT_EQ(tableStruct.DBType(), QStringLiteral("MySQL"));
    EXPECT_NE(dynamic_cast<TMysqlDateFormatParser*>(tableStruct.DateFormatParser()), nullptr);

    // An empty kind returns the structure to the base parser.
    tableStruct.SetDBType(QString());
    EXPECT_EQ(typeid(*tableStruct.DateFormatParser()), typeid(TDateFormatParser));
}

TEST(TableStructTest, ClearEmptiesEverythingAndLoadsByReplace)
{
    auto tableStruct = DbfStruct(Names({"a", "b"}));
    tableStruct->SchemaName = QStringLiteral("s");
    tableStruct->TableName = QStringLiteral("t");
    tableStruct->UpdateKey = QStringLiteral("a");
    tableStruct->LoadType = QStringLiteral("Upsert");
    tableStruct->DateFormats.SetValue(QStringLiteral("a"), QStringLiteral("auto detect"));
    tableStruct->FieldTypes.SetValue(QStringLiteral("a"), QStringLiteral("ftDate"));
    tableStruct->NumberFields << QStringLiteral("b");
    tableStruct->Clear();
    // Clear does not just empty LoadType but sets it to "Replace", and it keeps the database kind.
    EXPECT_EQ(tableStruct->LoadType, QStringLiteral("Replace"));
    EXPECT_TRUE(tableStruct->FieldNames.isEmpty() && tableStruct->SelectedFields.isEmpty());
    EXPECT_TRUE(tableStruct->DateFormats.IsEmpty() && tableStruct->FieldTypes.IsEmpty());
    EXPECT_TRUE(tableStruct->NumberFields.isEmpty());
    EXPECT_TRUE(
        tableStruct->SchemaName.isEmpty() && tableStruct->TableName.isEmpty() && tableStruct->UpdateKey.isEmpty());
    EXPECT_EQ(tableStruct->DBType(), QStringLiteral("DBF"));
}

TEST(TableStructTest, FieldTypeQuestions)
{
    auto tableStruct = DbfStruct(Names({"when", "name", "at"}));
    tableStruct->FieldTypes.SetValue(QStringLiteral("when"), QStringLiteral("ftDateTime"));
    tableStruct->FieldTypes.SetValue(QStringLiteral("name"), QStringLiteral("ftString"));
    tableStruct->FieldTypes.SetValue(QStringLiteral("at"), QStringLiteral("ftTimeStampOffset"));
    // "extra" is selected but has no type entry, and "when" now comes after "name".
    tableStruct->SetSelectedFields(Names({"name", "when", "extra"}));
    // The names follow the order of the selected fields, not FieldNames. A field without a type is
    // reported as ftUnknown.
    EXPECT_EQ(
        tableStruct->GetFieldTypeNames().ToStrings(), Names({"name=ftString", "when=ftDateTime", "extra=ftUnknown"}));
    EXPECT_EQ(tableStruct->FieldType(QStringLiteral("When")), TFieldType::ftDateTime);
    EXPECT_EQ(tableStruct->FieldType(QStringLiteral("extra")), TFieldType::ftUnknown);
    EXPECT_TRUE(tableStruct->IsDateTimeField(QStringLiteral("WHEN")));
    // ftTimeStampOffset also counts as a date-time type.
    EXPECT_TRUE(tableStruct->IsDateTimeField(QStringLiteral("at")));
    EXPECT_FALSE(tableStruct->IsDateTimeField(QStringLiteral("name")));

    EXPECT_FALSE(tableStruct->HasExplicitDateFormats());
    tableStruct->DateFormats.SetValue(QStringLiteral("when"), QStringLiteral("Auto Detect"));
    // "Auto Detect" in any casing is not an explicit format. Only a real pattern such as
    // "yyyy-mm-dd" makes the result true.
    EXPECT_FALSE(tableStruct->HasExplicitDateFormats());
    tableStruct->DateFormats.SetValue(QStringLiteral("at"), QStringLiteral("yyyy-mm-dd"));
    EXPECT_TRUE(tableStruct->HasExplicitDateFormats());
}

TEST(TableStructTest, ColumnTests)
{
    // Builds one-column sample rows, one row per value.
    const auto column = [](std::initializer_list<const char*> values) {
        TSampleRows rows;
        for (const char* value : values)
            rows << QStringList {QString::fromLatin1(value)};
        return rows;
    };
    const TTableStruct english(English());
    const TTableStruct german(QLocale(QLocale::German, QLocale::Germany));

    // "N/A" and empty values are skipped. A column whose only real value is "1" therefore counts
    // as integer, number and float.
    const TSampleRows integers = column({"1", "N/A", ""});
    EXPECT_TRUE(TTableStruct::IsIntegerColumn(integers, 0));
    EXPECT_TRUE(TTableStruct::IsNumberColumn(integers, 0));
    EXPECT_TRUE(english.IsFloatColumn(integers, 0));

    // A column with nothing but skipped values passes none of the tests.
    const TSampleRows nothing = column({"n/a", "", "N/A"});
    EXPECT_FALSE(TTableStruct::IsIntegerColumn(nothing, 0));
    EXPECT_FALSE(TTableStruct::IsNumberColumn(nothing, 0));
    EXPECT_FALSE(english.IsFloatColumn(nothing, 0));

    // "-1.5", "2e3" and ".5" are numbers but not integers.
    const TSampleRows decimals = column({"-1.5", "2e3", ".5"});
    EXPECT_FALSE(TTableStruct::IsIntegerColumn(decimals, 0));
    EXPECT_TRUE(TTableStruct::IsNumberColumn(decimals, 0));
    EXPECT_TRUE(english.IsFloatColumn(decimals, 0));
    // A database hands over "." under every locale; the user's "," reads as well.
    EXPECT_TRUE(german.IsFloatColumn(decimals, 0));
    // Under the German locale "1,5" is a float. The static number test knows no locale and rejects
    // it.
    EXPECT_TRUE(german.IsFloatColumn(column({"1,5"}), 0));
    EXPECT_FALSE(TTableStruct::IsNumberColumn(column({"1,5"}), 0));
    // 3000000000 exceeds 2147483647, the largest 32-bit signed value, so it is not an integer but
    // still a float.
    EXPECT_FALSE(TTableStruct::IsIntegerColumn(column({"3000000000"}), 0));
    EXPECT_TRUE(english.IsFloatColumn(column({"3000000000"}), 0));
    // A long run of digits that is no number is turned down in linear time.
    EXPECT_FALSE(TTableStruct::IsNumberColumn(column({(QByteArray(200000, '1') + 'x').constData()}), 0));

    // 255 characters are not long text; 256 are. An empty value in the same column does not
    // prevent the match.
    EXPECT_FALSE(TTableStruct::IsLongTextColumn(column({QByteArray(255, 'x').constData()}), 0));
    EXPECT_TRUE(TTableStruct::IsLongTextColumn(column({"", QByteArray(256, 'x').constData()}), 0));

    // A column index past the row width gives false, as do rows that are empty.
    EXPECT_FALSE(TTableStruct::IsIntegerColumn(integers, 1));
    EXPECT_FALSE(TTableStruct::IsIntegerColumn({}, 0));
}

TEST(TableStructTest, FieldTypesFromSampleRows)
{
    // memo gets a date, then a 256-character value, and becomes ftMemo. day mixes dates with N/A
    // and stays ftDateTime. The fractional stamps give ftDateTime under the DBF parser.
    // "201903"-style values and serials such as 43466 are ftInteger, not dates. "abc" next to "1"
    // and "2" makes text a string.
    auto tableStruct = DbfStruct(Names({"memo", "day", "stamp", "month", "count", "price", "text", "serial"}));
    const QString longText(256, u'x');
    const TSampleRows rows {
        {QStringLiteral("2019-03-05"), QStringLiteral("2019-03-05"), QStringLiteral("2019-03-05 10:20:30.123"),
            QStringLiteral("201903"), QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("abc"),
            QStringLiteral("43466")},
        {longText, QStringLiteral("N/A"), QString(), QStringLiteral("201904"), QStringLiteral("N/A"),
            QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("43467")},
        {QStringLiteral("2019-03-06"), QStringLiteral("2019-03-07"), QStringLiteral("2019-03-05 10:20:30.123"),
            QStringLiteral("201905"), QString(), QStringLiteral("-3"), QStringLiteral("2"), QStringLiteral("43468")},
    };
    tableStruct->ReadSourceSampleForFieldTypes(rows);
    EXPECT_EQ(tableStruct->FieldTypes.ToStrings(),
        Names({"memo=ftMemo", "day=ftDateTime", "stamp=ftDateTime", "month=ftInteger", "count=ftInteger",
            "price=ftFloat", "text=ftString", "serial=ftInteger"}));

    // The generic parser keeps "fff" in its output form, so fractions make a time stamp there.
    TTableStruct generic(English());
    // The generic parser has no kind set, so the same fractional time stamp yields ftTimeStamp
    // there.
    generic.SetSelectedFields(Names({"stamp"}));
    generic.ReadSourceSampleForFieldTypes({{QStringLiteral("2019-03-05 10:20:30.123")}});
    EXPECT_EQ(generic.FieldTypes.Values(QStringLiteral("stamp")), QStringLiteral("ftTimeStamp"));

    // Without rows every selected field is a string.
    TTableStruct empty(English());
    empty.SetSelectedFields(Names({"x"}));
    // With no rows, every selected field is typed as a string.
    empty.ReadSourceSampleForFieldTypes({});
    EXPECT_EQ(empty.FieldTypes.ToStrings(), Names({"x=ftString"}));

    // "day" is the second selected field (counting from 1), but the row has only one column. The
    // error names that field and its position.
    EXPECT_EQ(Message([&] { tableStruct->ReadSourceSampleForFieldTypes({{QStringLiteral("only")}}); }),
        QStringLiteral("Field day is number 2 of the selected fields, but the source's sample rows have only 1 "
                       "columns; select only fields that the source has."));
}

TEST(TableStructTest, SampleForFileDestinations)
{
    auto tableStruct = DbfStruct(Names({"day", "serial", "month", "amount", "text"}));
    // A format and number entry for a field that is not selected. Both are expected to be gone
    // after the sample is read.
    tableStruct->DateFormats.SetValue(QStringLiteral("stale"), QStringLiteral("yyyy"));
    tableStruct->NumberFields << QStringLiteral("stale");
    const TSampleRows rows {{QStringLiteral("05/03/2019"), QStringLiteral("43466"), QStringLiteral("201903"),
                                QStringLiteral("1.5e3"), QStringLiteral("x")},
        {QStringLiteral("2019-03-05T10:20:30"), QStringLiteral("N/A"), QStringLiteral("201904"), QString(),
            QStringLiteral("y")}};
    // Only "day" gets a date format. serial counts as a number despite "N/A", and amount despite
    // the empty value; text does not.
    tableStruct->ReadSourceSampleForToFile(rows);
    EXPECT_EQ(tableStruct->DateFormats.ToStrings(), Names({"day=yyyy-mm-ddThh:mi:ss"}));
    EXPECT_EQ(tableStruct->NumberFields, Names({"serial", "month", "amount"}));

    // No rows: nothing is touched.
    tableStruct->ReadSourceSampleForToFile({});
    EXPECT_EQ(tableStruct->NumberFields, Names({"serial", "month", "amount"}));

    // "month" is the third selected field, but the row has only two columns.
    EXPECT_EQ(Message([&] {
        tableStruct->ReadSourceSampleForToFile({{QStringLiteral("a"), QStringLiteral("b")}});
    }),
        QStringLiteral("Field month is number 3 of the selected fields, but the source's sample rows have only 2 "
                       "columns; select only fields that the source has."));
}

TEST(TableStructTest, SampleFillsOnlyAutoDetectFormats)
{
    auto tableStruct = DbfStruct(Names({"id", "born", "seen", "left"}));
    tableStruct->DateFormats.SetValue(QStringLiteral("born"), QStringLiteral("Auto Detect"));
    tableStruct->DateFormats.SetValue(QStringLiteral("seen"), QStringLiteral("dd/mm/yyyy"));
    tableStruct->DateFormats.SetValue(QStringLiteral("left"), QStringLiteral("auto detect"));
    tableStruct->DateFormats.SetValue(QStringLiteral("gone"), QStringLiteral("auto detect"));
    const TSampleRows rows {
        {QStringLiteral("1"), QStringLiteral("2019-03-05 10:20:30.123"), QStringLiteral("x"), QStringLiteral("N/A")}};
    // Only "Auto Detect" entries in any casing are replaced; the explicit "dd/mm/yyyy" stays.
    // "gone" is not a selected field and keeps its value. "left" sees only "N/A" and gets the
    // plain default. The ".123" fraction of born becomes ".nnn".
    tableStruct->ReadSourceSample(rows);
    EXPECT_EQ(tableStruct->DateFormats.ToStrings(),
        Names({"born=yyyy-mm-dd hh:mi:ss.nnn", "seen=dd/mm/yyyy", "left=yyyy-mm-dd hh:mi:ss", "gone=auto detect"}));

    auto empty = DbfStruct(Names({"born"}));
    empty->DateFormats.SetValue(QStringLiteral("born"), QStringLiteral("auto detect"));
    // With no rows, an auto-detect entry falls back to "yyyy-mm-dd hh:mi:ss".
    empty->ReadSourceSample({});
    EXPECT_EQ(empty->DateFormats.Values(QStringLiteral("born")), QStringLiteral("yyyy-mm-dd hh:mi:ss"));

    // The previous call replaced "left", so it is reset to auto detect. It is then the only
    // auto-detect field beyond the two columns. "seen" (third) has an explicit format and raises
    // no error, so only auto-detect fields are checked against the row width.
    tableStruct->DateFormats.SetValue(QStringLiteral("left"), QStringLiteral("auto detect"));
    EXPECT_EQ(Message([&] {
        tableStruct->ReadSourceSample({{QStringLiteral("1"), QStringLiteral("2")}});
    }),
        QStringLiteral("Field left is number 4 of the selected fields, but the source's sample rows have only 2 "
                       "columns; select only fields that the source has."));
}

TEST(TableStructTest, TableMatcherProposesFormatsOnlyForDateFields)
{
    auto tableStruct = DbfStruct(Names({"when", "name"}));
    tableStruct->FieldTypes.SetValue(QStringLiteral("when"), QStringLiteral("ftDateTime"));
    tableStruct->FieldTypes.SetValue(QStringLiteral("name"), QStringLiteral("ftString"));
    TTableDateFormatMatcher matcher(tableStruct.get());
    const TSampleRows rows {{QStringLiteral("25/03/2019 10:20")}};
    // For a date-time field the matcher proposes the pattern found in the sample.
    EXPECT_EQ(matcher.MatchFormat(QStringLiteral("when"), 0, rows), QStringLiteral("dd/mm/yyyy hh:mi"));
    // For a non-date field it proposes nothing.
    EXPECT_EQ(matcher.MatchFormat(QStringLiteral("name"), 0, rows), QString());
    // Without rows it proposes the default pattern.
    EXPECT_EQ(matcher.MatchFormat(QStringLiteral("when"), 0, {}), QStringLiteral("yyyy-mm-dd hh:mi:ss"));
    // The choices offered are the ones the structure's parser lists.
    EXPECT_EQ(matcher.GetFormatChoices(), tableStruct->DateFormatParser()->FormatChoices());
    EXPECT_EQ(matcher.GetFormatChoices().at(1), QStringLiteral("dd/mon/yyyy:hh:mi:ss TZR"));
}

} // namespace
