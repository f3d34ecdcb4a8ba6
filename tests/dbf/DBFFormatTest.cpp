/*
 * Checks the bytes that table creation writes for each DBF format, and how opening and format
 * recognition read them back. Most tests create a table through NewTable, close it, then read the
 * raw file with FileBytes and compare header fields, descriptors and record bytes at fixed
 * offsets. Others patch those bytes with WriteFileBytes and reopen or recognise the file.
 * ExpectFailure compares the exact message of a thrown TException, and DataOffsetOf reads the
 * header length where the records start.
 */
#include "DBFTestUtil.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFFormatFacts.h"
#include "dbf/DBFFormats.h"
#include "platform/AppFolders.h"
#include "platform/Exception.h"
#include "platform/SystemCodePage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

namespace {

// Runs action and expects a TException with exactly this message; returning without a throw
// records a failure, and an exception of any other type is not caught here.
void ExpectFailure(const std::function<void()>& action, const QString& message)
{
    try {
        action();
        ADD_FAILURE() << "no failure, expected: " << message.toStdString();
    } catch (const TException& e) {
        EXPECT_EQ(e.Message(), message);
    }
}

// Reads the little-endian 16-bit header length at bytes 8 and 9, which is the offset of the first
// record.
int DataOffsetOf(const QByteArray& file)
{
    return ReadLE16(file.constData() + 8);
}

} // namespace

TEST(DBFFormat, VersionBytesAndMemoMarks)
{
    struct TCase {
        TDBFFormat Format;
        std::uint8_t NoMemo;
        std::uint8_t WithMemo;
        bool FlagMark;
        const char* MemoExt;
    };
    // Version byte of a table without and with a memo field, whether the memo is also marked in
    // flag byte 28, and the memo file extension expected beside the table.
    const TCase cases[] = {
        {dfdBaseIII, 0x03, 0x83, false, ".dbt"},
        {dfdBaseIV, 0x03, 0x8B, false, ".dbt"},
        {dfdBaseV, 0x03, 0x8B, false, ".dbt"},
        {dfdBaseVII, 0x04, 0x8C, false, ".dbt"},
        {dfFoxPro2, 0x03, 0xF5, false, ".fpt"}, // as FoxPro writes them: other programs refuse 0x75
        {dfVisualFoxPro, 0x30, 0x30, true, ".fpt"},
        {dfHiPerSix, 0x65, 0xED, false, ".smt"},
        {dfCodebase, 0x03, 0xF5, false, ".fpt"}, // FoxPro's memo byte: readers refused 0x03 beside an .FPT
        {dfClipper, 0x03, 0x83, false, ".dbt"}, // as Clipper's default driver writes them
    };
    QTemporaryDir dir;
    for (const TCase& c : cases) {
        const QString format = DBFFormatToText(c.Format);
        NewTable(c.Format, dir.path(), format + "_a", {Column("A", "CHAR", 3)})->Close();
        NewTable(c.Format, dir.path(), format + "_b", {Column("A", "CHAR", 3), Column("M", "MEMO")})->Close();
        const QByteArray plain = FileBytes(dir.filePath(format + "_a.dbf"));
        const QByteArray memo = FileBytes(dir.filePath(format + "_b.dbf"));
        EXPECT_EQ(static_cast<std::uint8_t>(plain[0]), c.NoMemo) << format.toStdString();
        EXPECT_EQ(static_cast<std::uint8_t>(memo[0]), c.WithMemo) << format.toStdString();
        EXPECT_EQ(plain[28], 0) << format.toStdString(); // no index flag: no index file is written
        // Only Visual FoxPro marks a memo in byte 28 (value 2); its version byte is the same with
        // and without memo.
        EXPECT_EQ(memo[28], c.FlagMark ? 2 : 0) << format.toStdString();
        // A table with no memo field must not leave an empty memo file behind.
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(format + "_a" + c.MemoExt)));
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(format + "_b" + c.MemoExt))) << format.toStdString();
        // An empty table: header, descriptors, terminator (and area), end-of-file byte.
        EXPECT_EQ(plain.size(), DataOffsetOf(plain) + 1);
        EXPECT_EQ(plain.back(), '\x1A');
        // Bytes 4 to 7 hold the record count, zero for the new table.
        EXPECT_EQ(ReadLE32(plain.constData() + 4), 0u);
    }
}

// Every new table names its code page: the default one (the system ANSI code page, Windows-1252
// unless config.ini names another) as well as a chosen one. A code page without a language-driver
// byte is named in a ".cpg" file beside the table, which a table made anew with a byte removes.
TEST(DBFFormat, CodePageMarkOrCpgFile)
{
    QTemporaryDir dir;
    const std::vector<TColumnInfo> columns {Column("A", "CHAR", 3)};
    // Byte 29 of the header is the language-driver byte that names the code page.
    auto languageDriver = [&](const QString& name) {
        return static_cast<std::uint8_t>(FileBytes(dir.filePath(name + ".dbf"))[29]);
    };
    NewTable(dfdBaseIII, dir.path(), "DEFAULT", columns)->Close();
    EXPECT_EQ(languageDriver("DEFAULT"), 0x03);
    NewTable(dfFoxPro2, dir.path(), "CYRILLIC", columns, dpCyrillicDOS)->Close();
    EXPECT_EQ(languageDriver("CYRILLIC"), 0x65);
    // Both code pages above have a driver byte, so no .cpg file is written for either.
    EXPECT_TRUE(QDir(dir.path()).entryList({"*.cpg", "*.CPG"}).isEmpty());

    // Sets the system code page to 65001 through config.ini; Reset drops the cached page so the
    // next table reads the new setting.
    TAppFolders::Ensure(QFileInfo(TAppFolders::ConfigIniPath()).path());
    {
        QFile ini(TAppFolders::ConfigIniPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[System]\r\nAnsiCodePage=65001\r\n");
    }
    TSystemCodePage::Reset();
    NewTable(dfdBaseIII, dir.path(), "UTF", columns)->Close();
    // The ini is removed and the cache reset before any expectation, so the tests after this one
    // see the default code page even if a check below fails.
    QFile::remove(TAppFolders::ConfigIniPath());
    TSystemCodePage::Reset();
    // 65001 has no driver byte: byte 29 is 0 and the page is named as UTF-8 in UTF.cpg instead.
    EXPECT_EQ(languageDriver("UTF"), 0x00);
    EXPECT_EQ(FileBytes(dir.filePath("UTF.cpg")), QByteArray("UTF-8"));
    // Creating the same table again with a page that has a driver byte removes the stale .cpg.
    NewTable(dfdBaseIII, dir.path(), "UTF", columns, dpWesternEuropeanANSI)->Close();
    EXPECT_EQ(languageDriver("UTF"), 0x03);
    EXPECT_FALSE(QFile::exists(dir.filePath("UTF.cpg")));
    // The .cpg text is the bare number for some pages and a named form for others, as these two
    // show.
    EXPECT_EQ(DBFCpgText(1258), QByteArray("1258"));
    EXPECT_EQ(DBFCpgText(28592), QByteArray("8859_2"));
}

TEST(DBFFormat, HeaderLayouts)
{
    QTemporaryDir dir;
    const std::vector<TColumnInfo> three {Column("A", "CHAR", 3), Column("B", "NUMERIC", 5, 1), Column("C", "DATE")};
    struct TCase {
        TDBFFormat Format;
        int DataOffset;
    };
    // Data offsets: a 32-byte header plus 32 bytes per descriptor for three fields (96) plus the
    // 0x0D terminator; dBase VII has a 68-byte header and 48-byte descriptors, 68 + 144 + 1 = 213.
    for (const TCase& c : {TCase {dfdBaseIII, 32 + 96 + 1}, TCase {dfdBaseVII, 68 + 144 + 1},
             TCase {dfFoxPro2, 32 + 96 + 1}, TCase {dfCodebase, 32 + 96 + 1}}) {
        const QString name = DBFFormatToText(c.Format);
        auto table = NewTable(c.Format, dir.path(), name, three, dpWesternEuropeanANSI);
        table->Close();
        const QByteArray bytes = FileBytes(dir.filePath(name + ".dbf"));
        EXPECT_EQ(DataOffsetOf(bytes), c.DataOffset) << name.toStdString();
        // Record length is the deletion byte plus the field widths, 1 + 3 + 5 + 8 = 17, the same
        // in every format.
        EXPECT_EQ(ReadLE16(bytes.constData() + 10), 1 + 3 + 5 + 8) << name.toStdString();
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[29]), 0x03);
        // The byte just before the data offset is the terminator, so no gap lies between the
        // descriptors and the records here.
        EXPECT_EQ(bytes[c.DataOffset - 1], '\x0D') << name.toStdString();
    }
    const QByteArray seven = FileBytes(dir.filePath("dfdBaseVII.dbf"));
    // dBase VII puts the language-driver name at offset 32 and the descriptors at 68: name in 32
    // bytes, letter at +32, length at +33, decimals at +34; the second descriptor starts at 68 +
    // 48.
    EXPECT_EQ(seven.mid(32, 9), QByteArray("DBWINUS0\0", 9));
    EXPECT_EQ(seven.mid(68, 2), QByteArray("A\0", 2));
    EXPECT_EQ(seven[68 + 32], 'C');
    EXPECT_EQ(seven[68 + 33], 3);
    EXPECT_EQ(seven[68 + 48 + 34], 1); // decimals of B
}

TEST(DBFFormat, VisualFoxProNullFlagsAndDataOffset)
{
    QTemporaryDir dir;
    std::vector<TColumnInfo> columns;
    // Nine CHAR(2) fields marked not-null, so no null flags field is needed.
    for (int i = 0; i < 9; ++i)
        columns.push_back(Column(QStringLiteral("F%1").arg(i), "CHAR", 2, -1, true));
    NewTable(dfVisualFoxPro, dir.path(), "NONULL", columns)->Close();
    QByteArray bytes = FileBytes(dir.filePath("NONULL.dbf"));
    // Nine 32-byte descriptors on top of the 297 bytes the test expects for the rest of the
    // header.
    EXPECT_EQ(DataOffsetOf(bytes), 32 * 9 + 297);
    EXPECT_EQ(bytes[32 + 9 * 32], '\x0D');
    // Displacements count from the record start: the deletion byte is byte 0, so the first field
    // starts at 1 and the second at 1 + 2 = 3.
    EXPECT_EQ(ReadLE32(bytes.constData() + 32 + 12), 1u); // the first field's displacement
    EXPECT_EQ(ReadLE32(bytes.constData() + 64 + 12), 3u);

    for (auto& column : columns)
        column.NotNull = false;
    // Once any field may be null a tenth descriptor is added for the flags, moving the data offset
    // by 32.
    NewTable(dfVisualFoxPro, dir.path(), "NULLS", columns)->Close();
    bytes = FileBytes(dir.filePath("NULLS.dbf"));
    EXPECT_EQ(DataOffsetOf(bytes), 32 * 10 + 297);
    const char* last = bytes.constData() + 32 + 9 * 32;
    // The flags descriptor is named _NullFlags, has letter '0' and length 2: nine null bits need
    // two bytes.
    EXPECT_EQ(QByteArray(last, 11), QByteArray("_NullFlags\0", 11));
    EXPECT_EQ(last[11], '0');
    EXPECT_EQ(last[16], 2);
    EXPECT_EQ(last[18], 0x05);
    EXPECT_EQ(static_cast<std::uint8_t>(bytes[32 + 32 + 18]), 0x02); // a nullable field
    // Record length grows by the flags' 2 bytes: 1 + 9 × 2 + 2 = 21.
    EXPECT_EQ(ReadLE16(bytes.constData() + 10), 1 + 9 * 2 + 2);
}

TEST(DBFFormat, FieldNamesAreCutToTheirWidth)
{
    QTemporaryDir dir;
    NewTable(dfdBaseIII, dir.path(), "N11", {Column("ELEVENCHARS", "CHAR", 2), Column("TWELVE_CHARS", "CHAR", 2)})
        ->Close();
    QByteArray bytes = FileBytes(dir.filePath("N11.dbf"));
    // 10 bytes and the zero that ends them: other programs read no further.
    EXPECT_EQ(bytes.mid(32, 12), QByteArray("ELEVENCHAR\0C", 12));
    EXPECT_EQ(bytes.mid(64, 12), QByteArray("TWELVE_CHA\0C", 12));
    auto table = OpenTable(dfdBaseIII, dir.path(), "N11");
    EXPECT_EQ(table->Field(1).Name, QStringLiteral("TWELVE_CHA"));
    // Lookup by name ignores case and returns -1 for an unknown name.
    EXPECT_EQ(table->GetFieldNo(QStringLiteral("eLeVeNcHaR")), 0);
    EXPECT_EQ(table->GetFieldNo(QStringLiteral("none")), -1);
    const QString longName = QStringLiteral("a_field_name_of_more_than_thirty_two_characters");
    NewTable(dfdBaseVII, dir.path(), "N32", {Column(longName, "CHAR", 2)})->Close();
    bytes = FileBytes(dir.filePath("N32.dbf"));
    // dBase VII: 31 bytes and the zero, in its 32-byte name field.
    EXPECT_EQ(bytes.mid(68, 33), longName.left(31).toLatin1() + '\0' + 'C');
    // Reading back gives the 31 kept characters, so a longer name does not round-trip.
    EXPECT_EQ(OpenTable(dfdBaseVII, dir.path(), "N32")->Field(0).Name, longName.left(31));
}

TEST(DBFFormat, RecordBytes)
{
    QTemporaryDir dir;
    // Record layout: deletion byte, N(10,2), C(4), D(8), L(1) and the 10-byte dBase III memo
    // pointer, 34 bytes in all.
    auto table = NewTable(dfdBaseIII, dir.path(), "R",
        {Column("N", "NUMERIC", 10, 2), Column("C", "CHAR", 4), Column("D", "DATE"), Column("L", "LOGICAL"),
            Column("M", "MEMO")});
    std::vector<TVirtualValue> row {Flt(1.5), Txt("too long"), Txt("2020-06-30"), Txt("yes"), Txt("m")};
    table->InsertRecord(row);
    row = {Nul(), Nul(), Nul(), Nul(), Nul()};
    table->InsertRecord(row);
    table->Close();
    const QByteArray bytes = FileBytes(dir.filePath("R.dbf"));
    const int data = DataOffsetOf(bytes);
    // Worked record: the ' ' deletion byte, 1.5 right-aligned as "      1.50", "too long" cut to
    // "too ", the date without dashes, "yes" written as T, and memo block number 1 right-aligned
    // in 10 bytes.
    EXPECT_EQ(bytes.mid(data, 34), QByteArray("       1.50too 20200630T         1"));
    // An all-NULL record is blanks in every field, memo pointer included, followed by the
    // end-of-file byte.
    EXPECT_EQ(bytes.mid(data + 34, 35), QByteArray(34, ' ') + '\x1A');
    // Two records of 34 bytes plus the single 0x1A after them.
    EXPECT_EQ(bytes.size(), data + 2 * 34 + 1);
}

// Visual FoxPro writes currency fields with 4 decimals in the descriptor, and readers scale by
// it (LibreOffice showed 12.3456 as 123456); every other letter without decimals keeps 0 there.
TEST(DBFFormat, DescriptorDecimals)
{
    QTemporaryDir dir;
    auto table = NewTable(dfVisualFoxPro, dir.path(), "Y",
        {Column("PAID", "CURRENCY", -1, 2), Column("NAME", "CHAR", 10, 3), Column("N", "NUMERIC", 10, 3)});
    std::vector<TVirtualValue> row {Txt("12.3456"), Txt("x"), Txt("1")};
    table->InsertRecord(row);
    table->Close();
    const QByteArray bytes = FileBytes(dir.filePath("Y.dbf"));
    // Byte 17 of each descriptor holds decimals: currency is written with 4 although 2 were asked.
    EXPECT_EQ(bytes[32 + 17], 4);
    EXPECT_EQ(bytes[64 + 17], 0); // a C field with decimals reads as 768 bytes long elsewhere
    // N keeps the 3 decimals it was created with.
    EXPECT_EQ(bytes[96 + 17], 3);
    table = OpenTable(dfVisualFoxPro, dir.path(), "Y");
    const auto rows = ReadAllRecords(*table);
    ASSERT_EQ(rows.size(), 1u);
    // The value comes back as 12.3456, not scaled by the 4 decimals in the descriptor.
    EXPECT_DOUBLE_EQ(rows[0][0].FloatValue, 12.3456);
}

// dBase VII I, O and @: every value has its own bytes, 0 included; all zero bytes are NULL, which is how files written before (that used them for 0 as well) read.
TEST(DBFFormat, DBaseVIIOrderedValuesInTheFile)
{
    QTemporaryDir dir;
    auto table = NewTable(
        dfdBaseVII, dir.path(), "O", {Column("I", "INTEGER"), Column("O", "DOUBLE"), Column("T", "TIMESTAMP")});
    const std::vector<std::vector<TVirtualValue>> rows {{Int(1), Flt(1.0), Txt("0001-01-01 00:00:00")},
        {Int(-1), Flt(-1.0), Nul()}, {Int(0), Flt(0.0), Nul()}, {Nul(), Nul(), Nul()}};
    for (auto row : rows)
        table->InsertRecord(row);
    std::vector<TVirtualValue> refused {Int(-2147483648LL), Flt(0), Nul()};
    // The smallest 32-bit integer is refused with its hex form in the message, and no record is
    // added: four records are read back below.
    ExpectFailure([&] { table->InsertRecord(refused); }, QStringLiteral("Integer value $80000000 not allowed"));
    table->Close();
    QByteArray bytes = FileBytes(dir.filePath("O.dbf"));
    const int data = DataOffsetOf(bytes);
    EXPECT_EQ(bytes.mid(data, 13).toHex(), QByteArray("2080000001bff0000000000000"));
    EXPECT_EQ(bytes.mid(data + 21, 13).toHex(), QByteArray("207fffffff400fffffffffffff"));
    EXPECT_EQ(bytes.mid(data + 42, 13).toHex(), QByteArray("20800000008000000000000000"));
    EXPECT_EQ(bytes.mid(data + 63, 21).toHex(), QByteArray("20" + QByteArray(40, '0')));
    table = OpenTable(dfdBaseVII, dir.path(), "O");
    auto read = ReadAllRecords(*table);
    ASSERT_EQ(read.size(), 4u);
    // Only the integer and double columns are compared with what was inserted; the timestamp is
    // checked on its own.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < 2; ++c)
            EXPECT_EQ(Describe(read[r][c]), Describe(rows[r][c])) << r << " " << c;
    }
    EXPECT_EQ(Describe(read[0][2]), "text:0001-01-01 00:00:00");
    // The last record read is the all-NULL one, so field 0 reports null.
    EXPECT_TRUE(table->GetFieldNull(0));
    table->Close();
}

// dBase IV/V O fields are IEEE little-endian doubles; files that held the dBase VII ordered form
// before still read their values.
TEST(DBFFormat, DBaseVDoublesInTheFile)
{
    QTemporaryDir dir;
    auto table = NewTable(dfdBaseV, dir.path(), "V", {Column("O", "DOUBLE")});
    // O is 8 bytes wide, so records are 9 bytes apart including the deletion byte.
    for (const double value : {1.5, -3.0, 0.0}) {
        std::vector<TVirtualValue> row {Flt(value)};
        table->InsertRecord(row);
    }
    table->Close();
    QByteArray bytes = FileBytes(dir.filePath("V.dbf"));
    const int data = DataOffsetOf(bytes);
    EXPECT_EQ(bytes.mid(data, 9).toHex(), QByteArray("20000000000000f83f"));
    EXPECT_EQ(bytes.mid(data + 9, 9).toHex(), QByteArray("2000000000000008c0"));
    EXPECT_EQ(bytes.mid(data + 18, 9).toHex(), QByteArray("200000000000000000"));
    // The ordered forms of 1.5, -3 and 0 as written before.
    bytes.replace(data + 1, 8, QByteArray::fromHex("bff8000000000000"));
    bytes.replace(data + 10, 8, QByteArray::fromHex("3ff7ffffffffffff"));
    bytes.replace(data + 19, 8, QByteArray::fromHex("8000000000000000"));
    WriteFileBytes(dir.filePath("V.dbf"), bytes);
    // Reopening the patched file must give the same three values as the little-endian form did.
    table = OpenTable(dfdBaseV, dir.path(), "V");
    const auto rows = ReadAllRecords(*table);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(Describe(rows[0][0]), "float:1.5");
    EXPECT_EQ(Describe(rows[1][0]), "float:-3");
    EXPECT_EQ(Describe(rows[2][0]), "float:0");
}

TEST(DBFFormat, NullAndLengthBitsAcrossTwoFlagBytes)
{
    // Nine bits: V takes its length bit, then every field its null bit, so the last logical's
    // null bit is the first of the second flags byte.
    QTemporaryDir dir;
    // Eight fields, V first so its length bit comes before the null bits.
    auto table = NewTable(dfVisualFoxPro, dir.path(), "NB",
        {Column("V", "VARCHAR", 10), Column("C", "CHAR", 5), Column("N", "NUMERIC", 5), Column("L", "LOGICAL"),
            Column("A", "CHAR", 2), Column("B", "CHAR", 2), Column("E", "CHAR", 2), Column("L2", "LOGICAL")});
    // NullFlagBit belongs to the Visual FoxPro table, hence the downcast.
    auto& foxPro = static_cast<TDBFVisualFoxPro&>(*table);
    // Eight default-constructed values, one per field, which the checks below show are written as
    // NULL.
    std::vector<TVirtualValue> none(8);
    std::vector<TVirtualValue> full {Txt("ab"), Txt("cd"), Int(7), Int(1), Txt("x"), Txt("y"), Txt("z"), Int(0)};
    // Two rounds, so an all-NULL record written after a full one must set every bit again instead
    // of keeping the previous record's bits.
    for (int round = 0; round < 2; ++round) {
        table->InsertRecord(none);
        // With every value NULL, all nine bits are set, the V length bit included.
        for (int bit = 1; bit <= 9; ++bit)
            EXPECT_TRUE(foxPro.NullFlagBit(bit)) << bit;
        table->InsertRecord(full);
        // Only the length bit of the shorter V value stays set.
        for (int bit = 1; bit <= 9; ++bit)
            EXPECT_EQ(foxPro.NullFlagBit(bit), bit == 1) << bit;
        // The logicals read back 1 and 0, so a false logical is not taken for NULL.
        EXPECT_EQ(table->GetFieldValue(3).IntValue, 1);
        EXPECT_EQ(table->GetFieldValue(7).IntValue, 0);
    }
    // Record 2 is the second all-NULL record, read back from the table rather than from the values
    // just written.
    table->SetRecno(2);
    ASSERT_TRUE(table->ReadRecord());
    for (int field = 0; field < 8; ++field)
        EXPECT_TRUE(table->GetFieldNull(field)) << field;
}

TEST(DBFFormat, TimesInTheFile)
{
    QTemporaryDir dir;
    // A not-null DATETIME has no null flags field, so each record is 1 + 8 = 9 bytes and the
    // second record's value starts at data + 10.
    auto table = NewTable(dfVisualFoxPro, dir.path(), "T", {Column("T", "DATETIME", -1, -1, true)});
    for (const char* text : {"2020-06-30 13:30:00", "not a time"}) {
        std::vector<TVirtualValue> row {Txt(text)};
        table->InsertRecord(row);
    }
    table->Close();
    QByteArray bytes = FileBytes(dir.filePath("T.dbf"));
    int data = DataOffsetOf(bytes);
    EXPECT_EQ(ReadLE32(bytes.constData() + data + 1), 2459031u);
    // The second 32-bit word is milliseconds since midnight: 13:30 is 13.5 × 3,600,000 =
    // 48,600,000; the first word holds the day.
    EXPECT_EQ(ReadLE32(bytes.constData() + data + 5), 48600000u);
    // A date-time that does not parse is stored empty, as a D field stores a bad date (not as
    // 1899-12-30, which other programs show as a date).
    EXPECT_EQ(ReadLE64(bytes.constData() + data + 10), 0u);
    // Here T is nullable, so a null flags field is added and bit 1 of it belongs to T.
    table = NewTable(dfVisualFoxPro, dir.path(), "TN", {Column("T", "DATETIME"), Column("N", "INTEGER")});
    for (const char* text : {"0000-00-00 00:00:00", "1899-12-30 00:00:00", "1899-12-30 00:00:01"}) {
        std::vector<TVirtualValue> row {Txt(text), Int(1)};
        table->InsertRecord(row);
        // 1899-12-30 00:00:00 is a moment like any other; only the zero date is no value.
        EXPECT_EQ(table->GetFieldNull(0), text[0] == '0') << text;
        // The flag bit written for T agrees with the null state read for it.
        EXPECT_EQ(static_cast<TDBFVisualFoxPro&>(*table).NullFlagBit(1), table->GetFieldNull(0)) << text;
    }

    // dBase VII @ values are 8-byte big-endian doubles, so the four records' values start at data
    // + 1, + 10, + 19 and + 28.
    table = NewTable(dfdBaseVII, dir.path(), "AT", {Column("S", "TIMESTAMP")});
    std::vector<TVirtualValue> row {Txt("2020-06-30 13:30:00")};
    table->InsertRecord(row);
    row = {Txt("1899-12-30 00:00:00")};
    table->InsertRecord(row);
    // 1899-12-30 and 0001-01-01 are values, not NULL; only text that does not parse gives NULL.
    EXPECT_FALSE(table->GetFieldNull(0));
    row = {Txt("0001-01-01 00:00:00")};
    table->InsertRecord(row);
    EXPECT_FALSE(table->GetFieldNull(0));
    row = {Txt("not a moment")};
    table->InsertRecord(row);
    EXPECT_TRUE(table->GetFieldNull(0));
    table->Close();
    bytes = FileBytes(dir.filePath("AT.dbf"));
    data = DataOffsetOf(bytes);
    EXPECT_EQ(BitsDouble(ReadBE64(bytes.constData() + data + 1)), 63729207000000.0);
    // Milliseconds since 0000-12-31: 693594 days to 1899-12-30, one day to 0001-01-01.
    EXPECT_EQ(BitsDouble(ReadBE64(bytes.constData() + data + 10)), 693594.0 * 86400000);
    EXPECT_EQ(BitsDouble(ReadBE64(bytes.constData() + data + 19)), 86400000.0);
    // The moment that did not parse is stored as all zero bytes.
    EXPECT_EQ(ReadBE64(bytes.constData() + data + 28), 0u);
}

TEST(DBFFormat, CreationFailures)
{
    QTemporaryDir dir;
    const QString folder = dir.path();
    // Each attempt uses the same name F, so the check after the failures shows none of them
    // created the file.
    auto create
        = [&](TDBFFormat format, const std::vector<TColumnInfo>& columns) { NewTable(format, folder, "F", columns); };
    const QString file = dir.filePath("F.dbf");
    ExpectFailure([&] { create(dfdBaseIII, {Column("A", "SOMETHING")}); },
        QStringLiteral("Unknown field type SOMETHING\r\n") + file);
    // VARCHAR is a known type name but not a dBase III letter.
    ExpectFailure([&] { create(dfdBaseIII, {Column("A", "VARCHAR", 254)}); },
        QStringLiteral("Type \"V\" of the field \"A\" is not allowed for a table of type dfdBaseIII.\r\n\r\n") + file);
    // CHAR has no default length, so leaving it out fails instead of picking one.
    ExpectFailure([&] { create(dfClipper, {Column("A", "CHAR")}); },
        QStringLiteral("Unknown field length for field A of type CHAR\r\n") + file);
    // Every format refuses with the same messages, naming the field and the file.
    ExpectFailure([&] { create(dfVisualFoxPro, {Column("A", "SOMETHING")}); },
        QStringLiteral("Unknown field type SOMETHING\r\n") + file);
    ExpectFailure([&] { create(dfVisualFoxPro, {Column("A", "TIMESTAMP")}); },
        QStringLiteral("Type \"@\" of the field \"A\" is not allowed for a table of type dfVisualFoxPro.\r\n\r\n")
            + file);
    ExpectFailure([&] { create(dfdBaseVII, {Column("A", "VARCHAR", 10)}); },
        QStringLiteral("Type \"V\" of the field \"A\" is not allowed for a table of type dfdBaseVII.\r\n\r\n") + file);
    ExpectFailure([&] { create(dfdBaseVII, {Column("A", "CHAR")}); },
        QStringLiteral("Unknown field length for field A of type CHAR\r\n") + file);
    // A scale the field cannot carry is refused rather than cut.
    ExpectFailure([&] { create(dfdBaseIII, {Column("A", "NUMERIC", 5, 200)}); },
        QStringLiteral("Field \"A\" of type \"N\" cannot have 200 decimals with a width of 5.\r\n") + file);
    // Decimals must stay below the width: 5 decimals in 5 places is refused, like 200.
    ExpectFailure([&] { create(dfVisualFoxPro, {Column("A", "NUMERIC", 5, 5)}); },
        QStringLiteral("Field \"A\" of type \"N\" cannot have 5 decimals with a width of 5.\r\n") + file);
    ExpectFailure([&] { create(dfVisualFoxPro, {Column("A", "PICTURE", 10)}); },
        QStringLiteral("Type P not implemented yet\r\n") + file);
    // C is limited to 254 bytes in dBase III, so 300 is refused.
    ExpectFailure([&] { create(dfdBaseIII, {Column("A", "CHAR", 300)}); },
        QStringLiteral("Field \"A\" of type \"C\" has a wrong size 300.\r\n") + file);
    EXPECT_FALSE(QFileInfo::exists(file)); // none of these wrote a file

    // 16-bit header fields: refused instead of written wrong.
    std::vector<TColumnInfo> wide;
    // Worked limit: 260 fields of 254 bytes plus the deletion byte is 66,041 bytes, over the
    // 16-bit record length.
    for (int i = 0; i < 260; ++i)
        wide.push_back(Column(QStringLiteral("F%1").arg(i), "CHAR", 254));
    ExpectFailure([&] { create(dfdBaseIII, wide); },
        QStringLiteral("The record length 66041 of the table %1 exceeds 65535 bytes").arg(file));
    std::vector<TColumnInfo> many;
    // 1,400 one-byte fields in dBase VII: 68 + 1,400 × 48 + 1 = 67,269 header bytes, over the
    // 16-bit header length.
    for (int i = 0; i < 1400; ++i)
        many.push_back(Column(QStringLiteral("F%1").arg(i), "CHAR", 1));
    ExpectFailure([&] { create(dfdBaseVII, many); },
        QStringLiteral("The header length 67269 of the table %1 exceeds 65535 bytes (too many fields)").arg(file));
    EXPECT_FALSE(QFileInfo::exists(file));

    // Fixed-size types get their size whatever length was asked for.
    auto table = NewTable(
        dfVisualFoxPro, folder, "FIX", {Column("D", "DATE", 10), Column("M", "MEMO", 10), Column("B", "DOUBLE", 3)});
    // Date 8, Visual FoxPro memo pointer 4 and double 8, whatever the 10, 10 and 3 asked for.
    EXPECT_EQ(table->Field(0).Length, 8);
    EXPECT_EQ(table->Field(1).Length, 4);
    EXPECT_EQ(table->Field(2).Length, 8);
    table = NewTable(dfHiPerSix, folder, "HS", {Column("M", "MEMO", 4)});
    // A HiPerSix memo pointer is 10 bytes even when 4 is asked.
    EXPECT_EQ(table->Field(0).Length, 10);
}

TEST(DBFFormat, OpeningFailures)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("B.dbf");
    // 254 for C and 32 for N are accepted, so the 33 that openWith writes makes N unreadable.
    NewTable(dfdBaseIII, dir.path(), "B", {Column("TEXT", "CHAR", 254), Column("NUM", "NUMERIC", 32)})->Close();
    OpenTable(dfdBaseIII, dir.path(), "B")->Close(); // the largest sizes are accepted
    const QByteArray good = FileBytes(file);
    // A table none of whose fields can be read is refused with the first field's reason (a table
    // with one readable field is read: DBFForeignFile.UnreadableFieldsAreSkipped).
    auto openWith = [&](char textType, int numberLength) {
        // Patches the first descriptor's letter (byte 32 + 11) and the second's length (byte 64 +
        // 16), then reopens.
        QByteArray bytes = good;
        bytes[32 + 11] = textType;
        bytes[64 + 16] = static_cast<char>(numberLength);
        WriteFileBytes(file, bytes);
        OpenTable(dfdBaseIII, dir.path(), "B");
    };
    ExpectFailure([&] { openWith('T', 33); },
        QStringLiteral("Type \"T\" of the field \"TEXT\" is not allowed for a table of type dfdBaseIII.\r\n") + file);
    // A zero letter is shown as an empty quoted type.
    ExpectFailure([&] { openWith(0, 33); },
        QStringLiteral("Type \"\" of the field \"TEXT\" is not allowed for a table of type dfdBaseIII.\r\n") + file);
    QByteArray bytes = good;
    // Zeroing bytes 10 and 11 sets the record length to 0.
    bytes[10] = 0;
    bytes[11] = 0;
    WriteFileBytes(file, bytes);
    ExpectFailure([&] { OpenTable(dfdBaseIII, dir.path(), "B"); }, QStringLiteral("Invalid record size (0): ") + file);
    // A file cut inside its header names the file, the byte it ends at and the header's length
    // (known once the file holds bytes 8 and 9), and says what to do.
    const struct {
        int Cut;
        int HeaderSize;
    } cuts[] = {{0, 32}, {8, 32}, {20, 97}, {32 + 40, 97}};
    for (const auto& cut : cuts) {
        // Each cut keeps only the first Cut bytes of the good file.
        WriteFileBytes(file, good.left(cut.Cut));
        ExpectFailure([&] { OpenTable(dfdBaseIII, dir.path(), "B"); },
            QStringLiteral("The table file %1 is shorter than its header: it ends at byte %2 inside its header of %3 "
                           "bytes. Restore the file from a backup, or remove it (with its memo and index files) so "
                           "the run creates it again.")
                .arg(file)
                .arg(cut.Cut)
                .arg(cut.HeaderSize));
    }

    // A missing memo file fails with the platform's open error.
    // A missing memo file is no failure of the opening (DBFForeignFile.MissingMemoFile).
}

TEST(DBFFormat, RecognitionGivesBackTheCreatedFormat)
{
    // The row of every format against the files it creates and what recognition reads back: the
    // version byte (and table flags) of a file with and without memo is the row's, and it is
    // recognised as the format, or as one whose files are the same bytes.
    QTemporaryDir dir;
    for (const TDBFFormatFacts& row : DBFAllFormatFacts()) {
        const TDBFFormat format = row.Format;
        if (format == dfAuto)
            continue;
        const QString name = DBFFormatToText(format);
        // Formats whose files recognition cannot tell apart map to the one it returns: dBase IV to
        // dBase V, Codebase to FoxPro 2, Clipper to dBase III.
        const TDBFFormat expected = format == dfdBaseIV ? dfdBaseV
            : format == dfCodebase                      ? dfFoxPro2
            : format == dfClipper                       ? dfdBaseIII
                                                        : format;
        std::vector<TColumnInfo> memoColumns {Column("A", "CHAR", 3), Column("M", "MEMO")};
        NewTable(format, dir.path(), name + "_m", memoColumns)->Close();
        const QByteArray memo = FileBytes(dir.filePath(name + "_m.dbf"));
        EXPECT_EQ(static_cast<std::uint8_t>(memo[0]), row.VersionWithMemo) << name.toStdString();
        EXPECT_EQ(static_cast<std::uint8_t>(memo[28]), row.MemoTableFlag) << name.toStdString();
        const TDBFFormat withMemo = RecognizeDBFFormat(dir.filePath(name + "_m.dbf"));
        EXPECT_EQ(withMemo, expected) << name.toStdString();
        // The recognised format must carry the version byte that was written, so looking up its
        // facts gives back the same byte.
        EXPECT_EQ(DBFFormatFacts(withMemo).VersionWithMemo, row.VersionWithMemo) << name.toStdString();
        // Without memo the files of dBase IV, Codebase, FoxPro 2 and dBase III are one and the same.
        NewTable(format, dir.path(), name, {Column("A", "CHAR", 3)})->Close();
        const QByteArray bytes = FileBytes(dir.filePath(name + ".dbf"));
        EXPECT_EQ(static_cast<std::uint8_t>(bytes[0]), row.Version) << name.toStdString();
        const TDBFFormat plain = RecognizeDBFFormat(dir.filePath(name + ".dbf"));
        // Without memo these five formats write the dBase III version byte, so only dBase III can
        // come back.
        if (format == dfdBaseIV || format == dfdBaseV || format == dfCodebase || format == dfFoxPro2
            || format == dfClipper)
            EXPECT_EQ(plain, dfdBaseIII);
        else
            EXPECT_EQ(plain, expected) << name.toStdString();
        EXPECT_EQ(DBFFormatFacts(plain).Version, row.Version) << name.toStdString();
    }
    // An O field makes a plain dBase V file recognisable again: recognition reads the letters, not
    // only the version byte.
    NewTable(dfdBaseV, dir.path(), "V_DOUBLE", {Column("A", "CHAR", 3), Column("O", "DOUBLE"), Column("F", "FLOAT", 5)})
        ->Close();
    EXPECT_EQ(RecognizeDBFFormat(dir.filePath("V_DOUBLE.dbf")), dfdBaseV);
}

TEST(DBFFormat, RecognitionFromVersionByteAndLetters)
{
    QTemporaryDir dir;
    NewTable(dfdBaseIII, dir.path(), "BASE", {Column("A", "CHAR", 3), Column("B", "CHAR", 3)})->Close();
    const QByteArray base = FileBytes(dir.filePath("BASE.dbf"));
    // Copies the two-field table and overwrites the version byte, flag byte 28 and the second
    // field's letter at 64 + 11.
    auto recognize = [&](std::uint8_t version, char secondLetter = 'C', std::uint8_t flags = 0) {
        QByteArray bytes = base;
        bytes[0] = static_cast<char>(version);
        bytes[28] = static_cast<char>(flags);
        bytes[64 + 11] = secondLetter;
        WriteFileBytes(dir.filePath("X.dbf"), bytes);
        return RecognizeDBFFormat(dir.filePath("X.dbf"));
    };
    EXPECT_EQ(recognize(0xE5), dfHiPerSix);
    EXPECT_EQ(recognize(0xF5), dfFoxPro2);
    EXPECT_EQ(recognize(0x31), dfVisualFoxPro);
    EXPECT_EQ(recognize(0x83), dfdBaseIII);
    EXPECT_EQ(recognize(0x8B), dfClipper); // no dBase IV memo file beside it
    EXPECT_EQ(recognize(0x0B, 'T'), dfVisualFoxPro);
    EXPECT_EQ(recognize(0x83, 'I'), dfVisualFoxPro);
    EXPECT_EQ(recognize(0x83, '@'), dfdBaseVII);
    EXPECT_EQ(recognize(0x03, 'O'), dfdBaseV);
    // Flag 0x02 with version 0x03 is read as Codebase.
    EXPECT_EQ(recognize(0x03, 'C', 0x02), dfCodebase);
    // A version byte recognition does not know gives dfAuto; ChooseDBFFormat below turns that into
    // a message.
    EXPECT_EQ(recognize(0x02), dfAuto);

    // An explicit format is kept as given, even for a file that dfAuto would refuse.
    EXPECT_EQ(ChooseDBFFormat(dfFoxPro2, dir.filePath("X.dbf")), dfFoxPro2);
    ExpectFailure([&] { ChooseDBFFormat(dfAuto, dir.filePath("X.dbf")); },
        QStringLiteral("The table %1 is a dBase II file (version byte 0x02), which cannot be read")
            .arg(dir.filePath("X.dbf")));
    WriteFileBytes(dir.filePath("X.dbf"), QByteArray(1, '\x10') + base.mid(1));
    ExpectFailure([&] { ChooseDBFFormat(dfAuto, dir.filePath("X.dbf")); },
        QStringLiteral("The table %1 has the version byte 0x10, which names no DBF format that can be read")
            .arg(dir.filePath("X.dbf")));
    // For a missing file dfAuto has nothing to read and fails, while an explicit format is
    // returned as is.
    ExpectFailure(
        [&] { ChooseDBFFormat(dfAuto, dir.filePath("MISSING.dbf")); }, QStringLiteral("Unknown DBFFormat dfAuto"));
    EXPECT_EQ(ChooseDBFFormat(dfClipper, dir.filePath("MISSING.dbf")), dfClipper);
    WriteFileBytes(dir.filePath("X.dbf"), base.left(10));
    // A file cut at 10 bytes still holds bytes 8 and 9, so the message gives the header size
    // stored there.
    ExpectFailure([&] { ChooseDBFFormat(dfdBaseIII, dir.filePath("X.dbf")); },
        QStringLiteral("The table file %1 is shorter than its header: it ends at byte 10 inside its header of %2 bytes. "
                       "Restore the file from a backup, or remove it (with its memo and index files) so the run "
                       "creates it again.")
            .arg(dir.filePath("X.dbf"))
            .arg(std::uint8_t(base[8]) | (std::uint8_t(base[9]) << 8)));
    // Creating needs a concrete format: dfAuto is refused.
    ExpectFailure([&] { CreateDBFTable(dfAuto, dir.path(), "Y"); }, QStringLiteral("Unknown DBFFormat dfAuto"));
}

TEST(DBFFormat, DescribeFields)
{
    QTemporaryDir dir;
    // Nine columns with only N not-null; the others are nullable, so Visual FoxPro adds a tenth
    // field for the null flags.
    auto vfp = NewTable(dfVisualFoxPro, dir.path(), "DV",
        {Column("ID", "AUTOINC"), Column("NAME", "VARCHAR", 20), Column("PRICE", "DOUBLE", -1, 2),
            Column("N", "NUMERIC", 10, 0, true), Column("WHEN", "DATETIME"), Column("PAID", "CURRENCY"),
            Column("PIC", "BLOB"), Column("RAW", "VARBINARY", 5), Column("M", "MEMO")});
    struct TExpect {
        TVirtualDataKind Kind;
        int Length;
        bool AutoInc;
        bool Required;
        bool Hidden;
    };
    const TExpect expected[] = {
        {dkInt32, 0, true, true, false},
        {dkText, 20, false, false, false},
        {dkDouble, 10, false, false, false},
        {dkInt64, 10, false, true, false},
        {dkDateTime, 0, false, false, false},
        {dkCurrency, 0, false, false, false},
        {dkBlob, 0, false, false, false},
        {dkBlob, 5, false, false, false},
        {dkMemo, 0, false, false, false},
        {dkVarBytes, 0, false, true, true},
    };
    ASSERT_EQ(vfp->FieldCount(), 10);
    // idx is passed by reference to DescribeField and is not checked here.
    int idx = 1;
    for (int i = 0; i < vfp->FieldCount(); ++i) {
        TVirtualFieldDesc desc;
        vfp->DescribeField(i, idx, desc);
        EXPECT_EQ(desc.DataKind, expected[i].Kind) << i;
        EXPECT_EQ(desc.Length, expected[i].Length) << i;
        EXPECT_EQ(desc.IsAutoInc, expected[i].AutoInc) << i;
        EXPECT_EQ(desc.IsRequired, expected[i].Required) << i;
        EXPECT_EQ(desc.IsHidden, expected[i].Hidden) << i;
        EXPECT_EQ(desc.FieldNo, i);
    }
    // The added tenth field is the hidden _NullFlags, reported as required varying bytes.
    EXPECT_EQ(vfp->Field(9).Name, QStringLiteral("_NullFlags"));

    auto seven = NewTable(dfdBaseVII, dir.path(), "D7",
        {Column("A", "AUTOINC"), Column("S", "TIMESTAMP"), Column("O", "DOUBLE"), Column("B", "BINARY"),
            Column("N", "NUMERIC", 8, 2), Column("L", "LOGICAL")});
    // dBase VII N with 2 decimals is reported as a double.
    const TVirtualDataKind kinds[] = {dkInt32, dkDateTime, dkDouble, dkBlob, dkDouble, dkBoolean};
    for (int i = 0; i < seven->FieldCount(); ++i) {
        TVirtualFieldDesc desc;
        seven->DescribeField(i, idx, desc);
        EXPECT_EQ(desc.DataKind, kinds[i]) << i;
        EXPECT_EQ(desc.IsAutoInc, i == 0);
        EXPECT_TRUE(desc.IsRequired); // outside Visual FoxPro every field is reported required
    }
}

TEST(DBFFormat, DBaseVIIStandardProperties)
{
    QTemporaryDir dir;
    // One C field; between the terminator and the records a property area: field 1 is required
    // and defaults to "abc".
    QByteArray head(68, '\0');
    // Version byte 0x04 marks dBase VII; the rest of the 68-byte header stays zero until the
    // offsets are written below.
    head[0] = 0x04;
    // One 48-byte descriptor: name at 0, letter at 32, length 5 at 33.
    QByteArray descriptor(48, '\0');
    descriptor.replace(0, 4, "NAME");
    descriptor[32] = 'C';
    descriptor[33] = 5;
    QByteArray properties(16, '\0');
    WriteLE16(properties.data(), 2); // standard properties
    WriteLE16(properties.data() + 2, 16); // their records follow the 16 bytes
    // Builds a 15-byte property record: field number at byte 2, property kind at 4, and the offset
    // and length of its data within the property area at 11 and 13.
    auto property = [](int field, int prop, int dataOffset, int dataLength) {
        QByteArray record(15, '\0');
        WriteLE16(record.data() + 2, static_cast<std::uint16_t>(field));
        record[4] = static_cast<char>(prop);
        WriteLE16(record.data() + 11, static_cast<std::uint16_t>(dataOffset));
        WriteLE16(record.data() + 13, static_cast<std::uint16_t>(dataLength));
        return record;
    };
    // Data offsets 46 and 47: 16 bytes of area header plus two 15-byte records is 46, where the
    // required flag byte sits, then "abc" at 47.
    properties += property(1, 1, 46, 1) + property(1, 4, 47, 3);
    properties += QByteArray("\x01"
                             "abc",
        4);
    // Records start after the header, the descriptor, the terminator and the 50-byte property
    // area: 68 + 48 + 1 + 50 = 167.
    const int dataOffset = 68 + 48 + 1 + static_cast<int>(properties.size());
    WriteLE16(head.data() + 8, static_cast<std::uint16_t>(dataOffset));
    // Record length 6: the deletion byte plus the 5-byte field.
    WriteLE16(head.data() + 10, 6);
    WriteLE32(head.data() + 4, 1);
    QByteArray file = head + descriptor + "\x0D" + properties + " hello\x1A";
    WriteFileBytes(dir.filePath("P7.dbf"), file);
    auto table = OpenTable(dfdBaseVII, dir.path(), "P7");
    ASSERT_EQ(table->FieldCount(), 1);
    int idx = 1;
    TVirtualFieldDesc desc;
    table->DescribeField(0, idx, desc);
    EXPECT_TRUE(desc.IsRequired);
    EXPECT_EQ(desc.DefaultValue, QStringLiteral("abc"));
    ASSERT_EQ(ReadAllRecords(*table).size(), 1u);
    EXPECT_EQ(table->GetFieldAsString(0), QStringLiteral("hello"));
    table->Close();

    // The first property record's kind byte: header, descriptor, terminator, 16-byte area header,
    // then byte 4 of the record.
    file[68 + 48 + 1 + 16 + 4] = 9; // an unknown property kind
    WriteFileBytes(dir.filePath("P7.dbf"), file);
    table = OpenTable(dfdBaseVII, dir.path(), "P7");
    // The unknown kind does not stop the opening; DescribeField fails when it reads it.
    ExpectFailure([&] { table->DescribeField(0, idx, desc); }, QStringLiteral("Unknown prop type 9"));
}
