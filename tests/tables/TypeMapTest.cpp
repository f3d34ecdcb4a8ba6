// The MySQL to DBF type mapping, the data-access type mapping and the table description mapper.
#include "TypeFormatTable.h"

#include "core/TableInfo.h"
#include "tables/DBFFormatTypes.h"
#include "tables/DBFieldTypeMap.h"
#include "tables/DataAccessFieldTypeMap.h"
#include "tables/TableInfoMapper.h"

#include <gtest/gtest.h>

#include <tuple>

namespace {

// Builds a map from MySQL types to DBF types, shared by two tests.
TDBFieldTypeMap MysqlToDBF()
{
    TDBFieldTypeMap map;
    map.SetSourceDBType(QStringLiteral("Mysql"));
    map.SetDestDBType(QStringLiteral("DBF"));
    return map;
}

TEST(TypeMapTest, EveryMySQLTypeBecomesADBFTypeThatHoldsItsValues)
{
    // Exact numbers add one for a sign and one for the point: decimal(10,2) becomes numeric(12,2).
    // With no decimals there is no point, so decimal(10,0) becomes numeric(11,0). decimal(5,5)
    // needs a sign, an integer digit and the point, giving 8. A bare decimal is read as
    // decimal(10,0). enum takes its longest member: 'it''s' is four characters, and the comma
    // inside 'a,b' does not split. set adds the commas: 1+2+3+2 gives 8.
    const std::pair<const char*, const char*> cases[] = {
        // Character types keep their size; over 254 the creator decides.
        {"varchar(50)", "varchar(50)"}, {"VARCHAR(50)", "varchar(50)"}, {"varchar(300)", "varchar(300)"},
        {"char(10)", "char(10)"}, {"char(0)", "char(255)"}, {"enum(20)", "varchar(20)"},
        {"enum('S','ML')", "varchar(2)"}, {"enum('it''s','a,b')", "varchar(4)"}, {"set('a','bb','ccc')", "varchar(8)"},
        // Exact numbers: a sign, an integer digit at least, the point.
        {"decimal(10,2)", "numeric(12,2)"}, {"numeric(10,2)", "numeric(12,2)"}, {"decimal(10,0)", "numeric(11,0)"},
        {"decimal(5,5)", "numeric(8,5)"}, {"decimal(65,30)", "numeric(67,30)"},
        {"decimal(10,2) unsigned", "numeric(12,2)"}, {"decimal", "numeric(11,0)"},
        // Integers: a 4-byte integer where it holds the range, else a number of 10 or 20 digits.
        {"int", "integer"}, {"tinyint", "integer"}, {"smallint", "integer"}, {"mediumint", "integer"},
        {"year", "integer"}, {"tinyint unsigned", "integer"}, {"mediumint unsigned", "integer"},
        {"int unsigned", "numeric(10,0)"}, {"int(10) unsigned", "numeric(10,0)"}, {"int(11)", "integer"},
        {"bigint", "numeric(20,0)"}, {"bigint unsigned", "numeric(20,0)"}, {"float", "float"}, {"double", "double"},
        {"real", "double"}, {"double unsigned", "double"}, {"bit", "logical"}, {"bit(1)", "logical"},
        {"bit(8)", "numeric(3,0)"}, {"bit(64)", "numeric(20,0)"}, {"bool", "logical"}, {"boolean", "logical"},
        {"date", "date"}, {"datetime", "datetime"}, {"datetime(6)", "datetime(6)"}, {"timestamp", "datetime"},
        // A time of day may be negative or beyond 24 hours: kept as text.
        {"time", "char(10)"}, {"time(3)", "char(14)"}, {"text", "memo"}, {"tinytext", "memo"}, {"mediumtext", "memo"},
        {"longtext", "memo"}, {"blob", "blob"}, {"tinyblob", "blob"}, {"mediumblob", "blob"}, {"longblob", "blob"},
        {"binary(16)", "blob"}, {"varbinary(16)", "blob"}, {"json", "varchar(255)"}, {"geometry", "varchar(255)"},
        {"", "varchar(255)"}};
    // Each case is converted in turn. The streamed source names the case that failed.
    const TDBFieldTypeMap map = MysqlToDBF();
    for (const auto& [source, target] : cases)
        EXPECT_EQ(map.ConvertType(QLatin1String(source)), QLatin1String(target)) << source;
}

TEST(TypeMapTest, UnknownKindsGiveNoTypeAndEqualKindsCopy)
{
    TDBFieldTypeMap map;
    map.SetSourceDBType(QStringLiteral("Mysql"));
    map.SetDestDBType(QStringLiteral("Informix"));
    // A destination kind without a mapping gives an empty type.
    EXPECT_EQ(map.ConvertType(QStringLiteral("int")), QString());
    map.SetSourceDBType(QStringLiteral("MySQL"));
    map.SetDestDBType(QStringLiteral("MySQL"));
    TNameValueList types;
    types.Add(QStringLiteral("a"), QStringLiteral("int unsigned"));
    // When source and destination kinds match, the list comes back unchanged, "int unsigned"
    // included.
    EXPECT_EQ(map.ConvertTypes(types), types);
}

TEST(TypeMapTest, DataAccessFieldTypesMapToDBFTypes)
{
    TDataAccessFieldTypeMap map;
    // Before a destination kind is set, every type maps to an empty string.
    EXPECT_EQ(map.ConvertFieldType(QStringLiteral("ftString")), QString()) << "no target chosen";
    map.SetDestDBType(QStringLiteral("DBF"));
    // Sized BCD types follow the same sign-and-point rule as decimal: (20,0) becomes 21 wide,
    // (12,2) becomes 14 and (5,5) becomes 8. ftTime(0,6) adds a point and six digits to char(10),
    // giving 17. ftFMTBcd without a size falls back to varchar(254).
    const std::pair<const char*, const char*> cases[] = {{"ftString", "varchar(254)"}, {"ftInteger", "integer"},
        {"ftMemo", "memo"}, {"ftLargeint", "numeric"}, {"ftBoolean", "logical"}, {"ftDateTime", "datetime"},
        {"ftTime", "char(10)"}, {"ftTime(0,6)", "char(17)"}, {"ftFloat", "double"}, {"ftSingle", "float"}, {"ftBlob", "blob"}, {"ftWideString", "varchar(254)"},
        {"ftGraphic", "varchar(254)"}, {"ftUnknown", "varchar(254)"}, {"ftFMTBcd(20,0)", "numeric(21,0)"},
        {"ftFMTBcd(12,2)", "numeric(14,2)"}, {"ftBCD(5,5)", "numeric(8,5)"}, {"ftFMTBcd", "varchar(254)"}};
    for (const auto& [type, target] : cases)
        EXPECT_EQ(map.ConvertFieldType(QLatin1String(type)), QLatin1String(target)) << type;
}

TEST(TypeMapTest, DefaultValuesAreSimplified)
{
    // Enclosing quotes and parentheses are stripped, doubled quotes are undone and an N prefix is
    // dropped. A "::" cast is cut off, and a nextval sequence default becomes empty. A function
    // call such as now() is kept.
    const std::pair<const char*, const char*> cases[]
        = {{"'abc'", "abc"}, {"('abc')", "abc"}, {"((1))", "1"}, {"N'x'", "x"}, {"'it''s'", "it's"}, {"now()", "now()"},
            {"'a'::character varying", "a"}, {"nextval('t_id_seq'::regclass)", ""}, {"", ""}};
    for (const auto& [value, simple] : cases)
        EXPECT_EQ(TTableInfoMapper::SimplifyDefaultValue(QLatin1String(value)), QLatin1String(simple)) << value;
}

TEST(TypeMapTest, MapperConvertsTypesDefaultsAndKeys)
{
    TTableInfo info;
    const std::pair<const char*, const char*> columns[]
        = {{"id", "int"}, {"flag", "bit(1)"}, {"qty", "int"}, {"name", "varchar(20)"}, {"big", "bigint"}};
    for (const auto& [name, type] : columns) {
        info.FieldNames << QLatin1String(name);
        info.FieldTypes.Add(QLatin1String(name), QLatin1String(type));
    }
    info.AutoIncrements.SetValue(QStringLiteral("id"), QStringLiteral("-1"));
    // bit(1) maps to logical, so the bit literal b'1' becomes "1".
    info.Defaults.SetValue(QStringLiteral("flag"), QStringLiteral("b'1'"));
    // A NULL default on a numeric column becomes "0"; on a character column it becomes empty.
    info.Defaults.SetValue(QStringLiteral("qty"), QStringLiteral("NULL"));
    info.Defaults.SetValue(QStringLiteral("name"), QStringLiteral("null"));
    info.Defaults.SetValue(QStringLiteral("big"), QStringLiteral("'7'"));
    info.IndexColumns.SetValue(QStringLiteral("ix_name"), QStringLiteral("name"));
    TTableInfoMapper mapper(nullptr);
    mapper.MapInfo(info, QStringLiteral("Mysql"), QStringLiteral("DBF"));
    EXPECT_EQ(info.FieldTypes.ToStrings(),
        (QStringList {"id=integer", "flag=logical", "qty=integer", "name=varchar(20)", "big=numeric(20,0)"}));
    EXPECT_EQ(info.Defaults.Values(QStringLiteral("flag")), QStringLiteral("1"));
    EXPECT_EQ(info.Defaults.Values(QStringLiteral("qty")), QStringLiteral("0"));
    EXPECT_EQ(info.Defaults.Values(QStringLiteral("name")), QString());
    EXPECT_EQ(info.Defaults.Values(QStringLiteral("big")), QStringLiteral("7"));
    // The mapper turns the auto-increment column into a primary key and leaves the plain index
    // untouched.
    EXPECT_TRUE(info.IsPrimaryKey(QStringLiteral("id"))) << "an auto-increment column is a key";
    EXPECT_EQ(info.IndexColumns.Values(QStringLiteral("ix_name")), QStringLiteral("name"));
}

TEST(TypeMapTest, EveryDBFFieldBecomesAMysqlTypeThatHoldsItsValues)
{
    // The DBF store's type names, as its column list gives them.
    const std::pair<const char*, const char*> cases[] = {{"char(10)", "varchar(10)"}, {"char(255)", "varchar(255)"},
        {"char(256)", "text"}, {"char(16383)", "text"}, {"char(32000)", "mediumtext"}, {"varchar(40)", "varchar(40)"},
        {"numeric(9,0)", "int"}, {"numeric(10,0)", "bigint"}, {"numeric(18,0)", "bigint"},
        {"numeric(19,0)", "decimal(19,0)"}, {"numeric(10,2)", "decimal(10,2)"}, {"float(20,4)", "decimal(20,4)"},
        {"numeric(2,2)", "decimal(3,2)"}, {"memo", "longtext"}, {"double", "double"}, {"integer", "int"},
        {"autoinc", "int"}, {"currency", "decimal(19,4)"}, {"date", "date"}, {"datetime", "datetime(3)"},
        {"timestamp", "datetime(3)"}, {"logical", "tinyint(1)"}, {"binary", "longblob"}, {"general", "longblob"},
        {"picture", "longblob"}, {"blob", "longblob"}, {"varbinary(12)", "varbinary(12)"}, {"X", "longtext"}};
    TDBFieldTypeMap map;
    map.SetSourceDBType(QStringLiteral("DBF"));
    map.SetDestDBType(QStringLiteral("Mysql"));
    for (const auto& [source, target] : cases)
        EXPECT_EQ(map.ConvertType(QLatin1String(source)), QLatin1String(target)) << source;
    TDataAccessFieldTypeMap query;
    query.SetDestDBType(QStringLiteral("Mysql"));
    // Through the data-access map, a string without a size becomes longtext, and one with a size
    // becomes varchar of that size.
    const std::pair<const char*, const char*> queryCases[] = {{"ftInteger", "bigint"}, {"ftFloat", "double"},
        {"ftString", "longtext"}, {"ftString(20)", "varchar(20)"}, {"ftBlob", "longblob"},
        {"ftFMTBcd(12,2)", "decimal(12,2)"}, {"ftUnknown", "longtext"}};
    for (const auto& [type, target] : queryCases)
        EXPECT_EQ(query.ConvertFieldType(QLatin1String(type)), QLatin1String(target)) << type;
}

TEST(TypeMapTest, ADBFTableIntoMysqlIsNullableKeyedByItsFirstUniqueTag)
{
    TTableInfo info;
    const std::pair<const char*, const char*> columns[]
        = {{"ID", "integer"}, {"CODE", "char(5)"}, {"N", "autoinc"}, {"DAY", "date"}};
    for (const auto& [name, type] : columns) {
        info.FieldNames << QLatin1String(name);
        info.FieldTypes.Add(QLatin1String(name), QLatin1String(type));
        info.NotNulls.SetValue(QLatin1String(name), FlagToText(true));
    }
    // "DATE()" is expected to be dropped rather than carried over.
    info.Defaults.SetValue(QStringLiteral("DAY"), QStringLiteral("DATE()"));
    // A compound unique tag is no key; the first unique tag on one field is, and leaves the indexes.
    for (const auto& [tag, fields, type] : {std::tuple {"BOTH", "ID,CODE", "UNIQUE"}, std::tuple {"BYCODE", "CODE", "NON_UNIQUE"},
             std::tuple {"BYID", "ID", "UNIQUE"}}) {
        info.IndexColumns.SetValue(QLatin1String(tag), QLatin1String(fields));
        info.IndexTypes.SetValue(QLatin1String(tag), QLatin1String(type));
    }
    TTableInfoMapper mapper(nullptr);
    mapper.MapInfo(info, QStringLiteral("DBF"), QStringLiteral("Mysql"));
    EXPECT_EQ(info.FieldTypes.ToStrings(), (QStringList {"ID=int", "CODE=varchar(5)", "N=int", "DAY=date"}));
    // Every NOT NULL flag set above must be cleared, so that blank DBF values can load as NULL.
    for (const QString& field : info.FieldNames)
        EXPECT_FALSE(info.NotNulls.Values(field) == FlagToText(true)) << field.toStdString() << ": blank values are NULL";
    EXPECT_TRUE(info.IsPrimaryKey(QStringLiteral("ID")));
    EXPECT_FALSE(info.IsPrimaryKey(QStringLiteral("CODE")));
    EXPECT_TRUE(info.IsAutoIncrement(QStringLiteral("N")));
    EXPECT_EQ(info.Defaults.Values(QStringLiteral("DAY")), QString());
    // BYID has become the key and left the index list. The other two tags remain.
    EXPECT_EQ(info.IndexColumns.ToStrings(), (QStringList {"BOTH=ID,CODE", "BYCODE=CODE"}));
}

TEST(TypeMapTest, EachFormatGetsAFieldItAcceptsThatHoldsTheValues)
{
    const TDBFieldTypeMap map = MysqlToDBF();
    // Each row's MySQL type is mapped once. A field is then chosen for every table format and
    // compared as letter(width,decimals) with the row's expected text at the same index, so each
    // row's Fields must follow the order of kTableFormats.
    for (const TTypeFormatRow& row : kTypeFormatTable) {
        const QString dbfType = map.ConvertType(QLatin1String(row.MysqlType));
        for (std::size_t f = 0; f < kTableFormats.size(); ++f) {
            const TDBFFieldChoice choice = ChooseDBFFieldType(dbfType, kTableFormats[f]);
            const QString field = QStringLiteral("%1(%2,%3)")
                                      .arg(QChar::fromLatin1(choice.Letter))
                                      .arg(choice.Width)
                                      .arg(choice.Decimals);
            EXPECT_EQ(field.toStdString(), row.Fields[f])
                << row.MysqlType << " in " << DBFFormatToText(kTableFormats[f]).toStdString();
        }
    }
}

TEST(TypeMapTest, TypesOfferedForDBFTablesFitEveryFormat)
{
    // The dialog's own type names: what a format lacks becomes the closest field it has.
    const std::pair<const char*, const char*> cases[] = {{"Varchar(254)", "C(254,0)"}, {"Memo", "M(10,0)"},
        {"Blob", "M(10,0)"}, {"Numeric", "N(20,0)"}, {"Integer", "N(11,0)"}, {"Double", "C(24,0)"}, {"float(7,4)", "N(9,4)"},
        {"Float", "C(15,0)"}, {"DateTime", "C(19,0)"}, {"Date", "D(8,0)"}, {"Currency", "N(32,4)"},
        {"Logical", "L(1,0)"}, {"General", "M(10,0)"}, {"numeric(40,2)", "C(40,0)"}, {"numeric(10,10)", "C(10,0)"}};
    for (const auto& [type, field] : cases) {
        const TDBFFieldChoice choice = ChooseDBFFieldType(QLatin1String(type), dfdBaseIII);
        EXPECT_EQ(QStringLiteral("%1(%2,%3)")
                      .arg(QChar::fromLatin1(choice.Letter))
                      .arg(choice.Width)
                      .arg(choice.Decimals)
                      .toStdString(),
            field)
            << type;
    }
    // Some formats keep a type of their own: currency in Visual FoxPro and binary for blobs in
    // dBase V. Picture keeps the casing it was given.
    EXPECT_EQ(ChooseDBFFieldType(QStringLiteral("Currency"), dfVisualFoxPro).TypeText, QStringLiteral("currency"));
    EXPECT_EQ(ChooseDBFFieldType(QStringLiteral("Blob"), dfdBaseV).TypeText, QStringLiteral("binary"));
    EXPECT_EQ(ChooseDBFFieldType(QStringLiteral("Picture"), dfVisualFoxPro).TypeText, QStringLiteral("Picture"));
}

} // namespace

TEST(TypeMapTest, CharacterFieldsOfADoubleByteCodePageHoldEveryCharacterAsTwoBytes)
{
    const auto field = [](const char* type, int bytes) {
        // The third argument is the number of bytes per character. It multiplies the width of
        // character fields.
        const TDBFFieldChoice choice = ChooseDBFFieldType(QLatin1String(type), dfVisualFoxPro, bytes);
        return QStringLiteral("%1(%2)").arg(QChar::fromLatin1(choice.Letter)).arg(choice.Width).toStdString();
    };
    EXPECT_EQ(field("varchar(20)", 1), "C(20)");
    EXPECT_EQ(field("varchar(20)", 2), "C(40)");
    // 127 × 2 = 254 still fits a C field. 128 × 2 = 256 does not, so the next check expects a
    // memo.
    EXPECT_EQ(field("varchar(127)", 2), "C(254)");
    EXPECT_EQ(field("varchar(128)", 2), "M(4)") << "beyond the widest C field: a memo";
    // A non-character type such as double keeps its width whatever the bytes per character.
    EXPECT_EQ(field("double", 2), "B(8)");
}
