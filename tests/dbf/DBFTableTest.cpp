/*
 * Tests the DBF table layer against the bytes it leaves on disk. One parameterised test writes
 * every field type of each format, closes the table, reopens it through format detection and
 * compares the values read back. The other tests cover edits, deletion flags, transactions,
 * packing, zapping and dropping, damaged headers and torn files, exclusive opens, code page
 * conversion, number width rules, logical texts, file name case, Visual FoxPro null bits,
 * autoincrement counters and buffered writes. Each test works in its own temporary directory, and
 * many compare raw file bytes at offsets taken from the table's DataOffset, RecordLength and field
 * offsets.
 */
#include "DBFTestUtil.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFFormats.h"
#include "dbf/DBFMemo.h"
#include "platform/Exception.h"
#include "platform/SystemCodePage.h"
#include "platform/TextConverter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>
#include <functional>

namespace {

// Appends numbered lines with four non-ASCII letters and a CR LF until the text reaches at least
// 3000 characters. The memo then spans several blocks and needs conversion through the table's
// code page.
QString LongText()
{
    QString text;
    for (int i = 0; text.size() < 3000; ++i)
        text += QStringLiteral("line %1 \u00e4\u00f6\u00fc\u00df \r\n").arg(i);
    return text;
}

// 700 bytes that cycle through every byte value, followed by two 0x1A bytes and a zero byte, the
// same two bytes the dBase III memo test refuses. The binary columns in the round trip must keep
// them all as data.
QByteArray BinaryValue()
{
    QByteArray bytes;
    for (int i = 0; i < 700; ++i)
        bytes.append(static_cast<char>(i % 256));
    bytes.append("\x1A\x1A\x00", 3);
    return bytes;
}

// Floats are compared with a relative tolerance of 1e-12 of the expected value, so an expected 0
// must read back as exactly 0. Every other kind uses operator==, and the read value is cut to 300
// characters in the message because memos are long.
void ExpectSameValue(const TVirtualValue& expected, const TVirtualValue& actual, const QString& where)
{
    if (expected.ValueType == vkFloat && actual.ValueType == vkFloat) {
        EXPECT_NEAR(expected.FloatValue, actual.FloatValue, std::fabs(expected.FloatValue) * 1e-12)
            << where.toStdString();
        return;
    }
    EXPECT_TRUE(expected == actual) << where.toStdString() << ": expected " << Describe(expected).toStdString()
                                    << ", read " << Describe(actual).toStdString().substr(0, 300);
}

// A table of one format: its columns, the rows written and the values read back.
struct TRoundTrip {
    // The format the table is created in.
    TDBFFormat Format;
    std::vector<TColumnInfo> Columns;
    // Indexed [row][column], with the column index matching Columns. These values are handed to
    // InsertRecord.
    std::vector<std::vector<TVirtualValue>> Written;
    // What each field must read back as, indexed like Written. It can differ from Written where
    // the format converts, drops or fills in a value.
    std::vector<std::vector<TVirtualValue>> Expected;

    // Every call must pass the same number of rows (three here). A different count would make the
    // resize drop or pad rows of the columns added before.
    void Add(const TColumnInfo& column, std::vector<TVirtualValue> written, std::vector<TVirtualValue> expected)
    {
        Columns.push_back(column);
        Written.resize(written.size());
        Expected.resize(expected.size());
        for (std::size_t row = 0; row < written.size(); ++row) {
            Written[row].push_back(written[row]);
            Expected[row].push_back(expected[row]);
        }
    }
    // For columns whose values read back unchanged.
    void Same(const TColumnInfo& column, const std::vector<TVirtualValue>& values) { Add(column, values, values); }
};

// Every field type the format allows, in three rows: typical values, other values, no values.
TRoundTrip RoundTripFor(TDBFFormat format)
{
    TRoundTrip t {format, {}, {}, {}};
    const QString memo = LongText();
    const bool vfp = format == dfVisualFoxPro;
    t.Add(Column("NAME", "CHAR", 20), {Txt(QStringLiteral("Gr\u00fc\u00dfe")), Txt("  lead"), Nul()},
        {Txt(QStringLiteral("Gr\u00fc\u00dfe")), Txt("  lead"), vfp ? Nul() : Nul()});
    // Text that parses as a number is stored in a numeric field and reads back as a float.
    t.Add(Column("PRICE", "NUMERIC", 12, 2), {Flt(1234.5), Txt("-0.25"), Nul()}, {Flt(1234.5), Flt(-0.25), Nul()});
    // With 0 decimals the field reads back as integers, including the one given as text.
    t.Add(Column("QTY", "NUMBER", 10, 0), {Int(42), Txt("-7"), Nul()}, {Int(42), Int(-7), Nul()});
    // A DATE field drops the time of day given with the date.
    t.Add(Column("BORN", "DATE"), {Txt("2020-06-30"), Txt("1999-12-31 23:59:59"), Nul()},
        {Txt("2020-06-30"), Txt("1999-12-31"), Nul()});
    // Any logical value reads back as Int 1 or 0, so the text "F" becomes 0.
    t.Add(Column("ACTIVE", "LOGICAL"), {Int(1), Txt("F"), Nul()}, {Int(1), Int(0), Nul()});
    // The dBase IV memo layout stores an empty memo as no reference, which reads back as no value.
    const bool dBaseIVMemo = format == dfdBaseIV || format == dfdBaseV || format == dfdBaseVII;
    t.Add(Column("NOTES", "MEMO"), {Txt(memo), Txt(""), Nul()}, {Txt(memo), dBaseIVMemo ? Nul() : Txt(""), Nul()});

    const QByteArray blob = BinaryValue();
    switch (format) {
    case dfdBaseIV:
    case dfdBaseV:
        t.Same(Column("RATE", "FLOAT", 12, 3), {Flt(3.125), Flt(-2.5), Nul()});
        t.Same(Column("IMAGE", "BINARY"), {Bin(blob), Bin("x"), Nul()});
        t.Same(Column("OLE", "GENERAL"), {Bin("ole"), Bin(blob), Nul()});
        // In dBase IV and V a null DOUBLE reads back as 0; the dBase VII case below keeps the two
        // apart.
        t.Add(Column("MASS", "DOUBLE"), {Flt(6.02e23), Flt(-1.5), Nul()}, {Flt(6.02e23), Flt(-1.5), Flt(0)});
        break;
    case dfdBaseVII:
        t.Same(Column("RATE", "FLOAT", 12, 3), {Flt(3.125), Flt(-2.5), Nul()});
        t.Same(Column("IMAGE", "BINARY"), {Bin(blob), Bin("x"), Nul()});
        t.Same(Column("OLE", "GENERAL"), {Bin("ole"), Bin(blob), Nul()});
        // NULL and 0 are told apart.
        t.Same(Column("MASS", "DOUBLE"), {Flt(6.02e23), Flt(0), Nul()});
        t.Same(Column("COUNT", "INTEGER"), {Int(-1), Int(0), Nul()});
        t.Same(Column("LOW", "DOUBLE"), {Flt(-1.5), Nul(), Flt(0)});
        // Values given for AUTOINC are ignored: the 99 of row 2 reads back as 2, because the
        // numbers run 1, 2, 3 in insert order.
        t.Add(Column("ID", "AUTOINC"), {Nul(), Int(99), Nul()}, {Int(1), Int(2), Int(3)});
        // A fraction of a second reads back with three digits, so .5 becomes .500.
        t.Add(Column("STAMP", "TIMESTAMP"), {Txt("2020-06-30 13:30:00"), Txt("0001-01-01 00:00:00.5"), Nul()},
            {Txt("2020-06-30 13:30:00"), Txt("0001-01-01 00:00:00.500"), Nul()});
        break;
    case dfVisualFoxPro:
        t.Same(Column("RATE", "FLOAT", 12, 3), {Flt(3.125), Flt(-2.5), Nul()});
        t.Same(Column("WEIGHT", "DOUBLE", -1, 2), {Flt(2.5), Flt(-1e10), Nul()});
        t.Same(Column("OLE", "GENERAL"), {Bin("ole"), Bin(blob), Nul()});
        t.Same(Column("DOC", "BLOB"), {Bin(blob), Bin(""), Nul()});
        t.Same(Column("COUNT", "INTEGER"), {Int(-2147483647), Int(0), Nul()});
        t.Add(Column("ID", "AUTOINC"), {Nul(), Int(99), Nul()}, {Int(1), Int(2), Int(3)});
        // Holds zero bytes shorter than the width and a value exactly as wide as the field (10
        // bytes).
        t.Same(Column("RAW", "VARBINARY", 10), {Bin(QByteArray("\x00\x01\x02", 3)), Bin("0123456789"), Nul()});
        // A date without a time reads back at midnight.
        t.Add(Column("WHEN", "DATETIME"), {Txt("2020-06-30 13:30:00"), Txt("2000-01-01"), Nul()},
            {Txt("2020-06-30 13:30:00"), Txt("2000-01-01 00:00:00"), Nul()});
        // "exactly10!" fills the whole width of 10.
        t.Same(Column("CODE", "VARCHAR", 10), {Txt("short"), Txt("exactly10!"), Nul()});
        // Currency given as text reads back as a float with four decimals.
        t.Add(Column("PAID", "CURRENCY"), {Txt("1234.5678"), Flt(-0.5), Nul()}, {Flt(1234.5678), Flt(-0.5), Nul()});
        // Not nullable: no value reads back as the type's empty value.
        t.Add(Column("LABEL", "CHAR", 5, -1, true), {Txt("x"), Txt("yy"), Nul()}, {Txt("x"), Txt("yy"), Txt("")});
        t.Add(Column("STEPS", "INT", -1, -1, true), {Int(5), Int(6), Nul()}, {Int(5), Int(6), Int(0)});
        t.Add(
            Column("TAG", "VARCHAR", 4, -1, true), {Txt("ab"), Txt("abcd"), Nul()}, {Txt("ab"), Txt("abcd"), Txt("")});
        break;
    // dBase III, FoxPro 2, HiPerSix, Codebase and Clipper test only the six columns common to all
    // formats.
    default:
        break;
    }
    return t;
}

const TDBFFormat kAllFormats[]
    = {dfdBaseIII, dfdBaseIV, dfdBaseV, dfdBaseVII, dfFoxPro2, dfVisualFoxPro, dfHiPerSix, dfCodebase, dfClipper};

class DBFRoundTrip : public ::testing::TestWithParam<TDBFFormat> { };

} // namespace

TEST_P(DBFRoundTrip, EveryFieldTypeSurvivesCloseAndReopen)
{
    QTemporaryDir dir;
    TRoundTrip t = RoundTripFor(GetParam());
    {
        // The Western European code page holds the umlauts of NAME and NOTES, so they must survive
        // unchanged.
        auto table = NewTable(t.Format, dir.path(), QStringLiteral("ROUND"), t.Columns, dpWesternEuropeanANSI);
        // The row is not const because InsertRecord can write into it; the autoincrement test
        // relies on numbers being handed back.
        for (auto& row : t.Written)
            table->InsertRecord(row);
        table->Close();
    }
    // Open it the way the store finds an existing file: by recognising its format.
    auto table = CreateDBFTableForFile(dfAuto, dir.path(), QStringLiteral("ROUND"));
    // dBase IV, Codebase and Clipper write the files of dBase V, FoxPro 2 and dBase III.
    const TDBFFormat expectedClass = t.Format == dfdBaseIV ? dfdBaseV
        : t.Format == dfCodebase                          ? dfFoxPro2
        : t.Format == dfClipper                           ? dfdBaseIII
                                                          : t.Format;
    // Format detection must report the format whose files were written, which for three formats is
    // a different one.
    EXPECT_EQ(table->DBFFormat(), expectedClass);
    table->Open();
    ASSERT_EQ(table->GetRecordCount(), 3);
    // Fields are located by name through GetFieldNo, so the comparison does not depend on the
    // position the table gives each field.
    const auto rows = ReadAllRecords(*table);
    ASSERT_EQ(rows.size(), 3u);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < t.Columns.size(); ++c) {
            const int fieldNo = table->GetFieldNo(t.Columns[c].Name);
            ASSERT_GE(fieldNo, 0) << t.Columns[c].Name.toStdString();
            ExpectSameValue(t.Expected[r][c], rows[r][std::size_t(fieldNo)],
                QStringLiteral("%1 row %2 field %3").arg(DBFFormatToText(t.Format)).arg(r).arg(t.Columns[c].Name));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, DBFRoundTrip, ::testing::ValuesIn(kAllFormats),
    [](const auto& param) { return DBFFormatToText(param.param).toStdString(); });

TEST(DBFTable, EditAndDeleteRecords)
{
    QTemporaryDir dir;
    auto table = NewTable(dfdBaseIII, dir.path(), "T", {Column("A", "CHAR", 5), Column("M", "MEMO")});
    std::vector<TVirtualValue> row {Txt("one"), Txt("first memo")};
    table->InsertRecord(row);
    row = {Txt("two"), Txt("second memo")};
    table->InsertRecord(row);
    // Record numbers are zero-based: 0 is "one" and 1 is "two".
    table->SetRecno(0);
    std::vector<TVirtualValue> edit {Txt("uno")};
    // Only the first field is given, so the memo of record 0 must still read "first memo" after
    // reopening.
    table->EditRecord(edit); // fields not given keep their values
    table->SetRecno(1);
    table->SetRecordDeleted(true);
    table->Close();
    table = OpenTable(dfdBaseIII, dir.path(), "T");
    // The deleted record is still returned by ReadAllRecords: deletion only sets the record's
    // flag, so both rows come back.
    const auto rows = ReadAllRecords(*table);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0].TextValue, QStringLiteral("uno"));
    EXPECT_EQ(rows[0][1].TextValue, QStringLiteral("first memo"));
    table->SetRecno(1);
    ASSERT_TRUE(table->ReadRecord());
    EXPECT_TRUE(table->RecordDeleted());
    // Clearing the flag undeletes the record, and the following ReadRecord must see the cleared
    // flag.
    table->SetRecordDeleted(false);
    ASSERT_TRUE(table->ReadRecord());
    EXPECT_FALSE(table->RecordDeleted());
}

TEST(DBFTable, InsertWithFewerValuesLeavesTheRestEmpty)
{
    QTemporaryDir dir;
    auto table = NewTable(
        dfFoxPro2, dir.path(), "T", {Column("A", "CHAR", 5), Column("B", "NUMERIC", 5), Column("M", "MEMO")});
    std::vector<TVirtualValue> full {Txt("abc"), Int(12), Txt("memo")};
    table->InsertRecord(full);
    std::vector<TVirtualValue> partial {Txt("d")};
    // Only the first of three values is given; the numeric field and the memo must read back as
    // null rather than keep the previous row's values.
    table->InsertRecord(partial);
    table->SetRecno(1);
    ASSERT_TRUE(table->ReadRecord());
    EXPECT_EQ(table->GetFieldValue(0).TextValue, QStringLiteral("d"));
    EXPECT_TRUE(table->GetFieldNull(1));
    EXPECT_TRUE(table->GetFieldNull(2));
}

TEST(DBFTable, UnchangedMemoDoesNotGrowTheMemoFile)
{
    QTemporaryDir dir;
    for (TDBFFormat format : kAllFormats) {
        // Each format gets its own file name (the format's number), so all formats share one
        // directory.
        const QString name = QStringLiteral("M%1").arg(int(format));
        auto table = NewTable(format, dir.path(), name, {Column("ID", "NUMERIC", 4), Column("M", "MEMO")});
        std::vector<TVirtualValue> row {Int(1), Txt("the same memo text")};
        table->InsertRecord(row);
        const std::int64_t size = table->Memo()->FileSize();
        table->SetRecno(0);
        // Rewriting the same memo text must not allocate new memo blocks; the memo file size stays
        // where the insert left it.
        table->EditRecord(row);
        EXPECT_EQ(table->Memo()->FileSize(), size) << DBFFormatToText(format).toStdString();
        // A new record with the value of the record before gets blocks of its own: a program
        // that rewrites one record's memo in place must not change the other's.
        row[0] = Int(2);
        table->InsertRecord(row);
        const std::int64_t grown = table->Memo()->FileSize();
        EXPECT_GT(grown, size) << DBFFormatToText(format).toStdString();
        const QByteArray bytes = FileBytes(table->FileName());
        const TDBFFieldInfo& memoField = table->Field(1);
        // Reads the raw memo reference of a record straight from the table file at DataOffset +
        // recNo * RecordLength + the field's offset.
        const auto reference = [&](int recNo) {
            return bytes.mid(table->DataOffset() + recNo * table->RecordLength() + memoField.Offset, memoField.Length);
        };
        EXPECT_NE(reference(0), reference(1)) << DBFFormatToText(format).toStdString();
        row[1] = Txt("another memo");
        table->SetRecno(0);
        table->EditRecord(row);
        // The edited memo of record 0 gets new space at the end of the memo file rather than
        // overwriting the blocks it may share with nobody. The file grows past the size after the
        // second insert.
        EXPECT_GT(table->Memo()->FileSize(), grown) << DBFFormatToText(format).toStdString();
        table->Close();
        table = OpenTable(format, dir.path(), name);
        const auto rows = ReadAllRecords(*table);
        ASSERT_EQ(rows.size(), 2u);
        // After reopening, record 0 must show the new text and record 1 the text both records
        // started with.
        EXPECT_EQ(rows[0][1].TextValue, QStringLiteral("another memo"));
        EXPECT_EQ(rows[1][1].TextValue, QStringLiteral("the same memo text"));
    }
}

TEST(DBFTable, RollbackUndoesInsertsEditsAndDeletes)
{
    QTemporaryDir dir;
    auto table = NewTable(dfVisualFoxPro, dir.path(), "T", {Column("A", "CHAR", 5)});
    std::vector<TVirtualValue> row {Txt("keep")};
    table->InsertRecord(row);
    table->InsertRecord(row);
    table->StartTransaction();
    for (const char* text : {"x", "y", "z"}) {
        row = {Txt(text)};
        table->InsertRecord(row);
    }
    table->SetRecno(0);
    row = {Txt("edit")};
    table->EditRecord(row);
    table->SetRecno(1);
    table->SetRecordDeleted(true);
    // Five log entries: three inserts, one edit and one deletion made since StartTransaction. The
    // two inserts before it are not logged.
    EXPECT_EQ(table->TransactionData().size(), 5u);
    table->RollbackTransaction();
    EXPECT_FALSE(table->InTransaction());
    table->Close();

    table = OpenTable(dfVisualFoxPro, dir.path(), "T");
    // The undone appends are gone from the file, not left behind as deleted records.
    ASSERT_EQ(table->GetRecordCount(), 2);
    std::vector<QString> live;
    for (table->First(); !table->Eof(); table->Next()) {
        ASSERT_TRUE(table->ReadRecord());
        if (!table->RecordDeleted())
            live.push_back(table->GetFieldAsString(0));
    }
    // The edit to record 0 and the deletion of record 1 are both undone, so both original records
    // are live with their first text.
    EXPECT_EQ(live, (std::vector<QString> {"keep", "keep"}));

    // Outside a transaction nothing is logged, and a commit forgets the log.
    table->InsertRecord(row);
    EXPECT_TRUE(table->TransactionData().empty());
    table->StartTransaction();
    table->InsertRecord(row);
    table->CommitTransaction();
    EXPECT_TRUE(table->TransactionData().empty());
    // 2 records after rollback, 1 appended outside a transaction and 1 committed.
    EXPECT_EQ(table->GetRecordCount(), 4);
}

TEST(DBFTable, PackRemovesDeletedRecordsAndUnusedMemoBlocks)
{
    QTemporaryDir dir;
    // Formats with different memo layouts, dBase III, dBase IV, Visual FoxPro, HiPerSix and
    // Clipper, so packing is checked for each.
    for (TDBFFormat format : {dfdBaseIII, dfdBaseIV, dfVisualFoxPro, dfHiPerSix, dfClipper}) {
        const QString name = QStringLiteral("P%1").arg(int(format));
        auto table = NewTable(format, dir.path(), name, {Column("ID", "NUMERIC", 4), Column("M", "MEMO")});
        for (int i = 0; i < 6; ++i) {
            // Each memo is "memo N " (7 characters) repeated 100 times, so 700 characters and more
            // than one block.
            std::vector<TVirtualValue> row {Int(i), Txt(QStringLiteral("memo %1 ").arg(i).repeated(100))};
            table->InsertRecord(row);
        }
        // Deleting records 1, 3 and 4 leaves those with IDs 0, 2 and 5.
        for (int i : {1, 3, 4}) {
            table->SetRecno(i);
            table->SetRecordDeleted(true);
        }
        const std::int64_t memoSize = table->Memo()->FileSize();
        // After packing only the three live records remain, and the memo file must be smaller than
        // before because the dropped records' memos are gone.
        table->PackTable(true, true);
        EXPECT_EQ(table->GetRecordCount(), 3);
        EXPECT_LT(table->Memo()->FileSize(), memoSize);
        table->Close();
        const QString file = dir.filePath(name + ".dbf");
        // The packed table file is the header up to DataOffset, three records and one end-of-file
        // byte, with nothing left over behind it.
        EXPECT_EQ(QFileInfo(file).size(), table->DataOffset() + 3 * table->RecordLength() + 1);
        if (format == dfdBaseIV) { // the memo header names its table, not the file it was packed into
            // The table name is padded with zero bytes and cut to 8 bytes, then compared with
            // bytes 8..15 of the .dbt.
            const QByteArray memoName = (name.toLatin1() + QByteArray(8, '\0')).left(8);
            EXPECT_EQ(FileBytes(dir.filePath(name + ".dbt")).mid(8, 8), memoName);
        }
        table = OpenTable(format, dir.path(), name);
        const auto rows = ReadAllRecords(*table);
        ASSERT_EQ(rows.size(), 3u) << DBFFormatToText(format).toStdString();
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // The survivors keep their original order and their own memos.
            const int id = std::vector<int> {0, 2, 5}[r];
            EXPECT_EQ(rows[r][0].IntValue, id);
            EXPECT_EQ(rows[r][1].TextValue, QStringLiteral("memo %1 ").arg(id).repeated(100));
        }
    }
}

TEST(DBFTable, ZapAndDrop)
{
    QTemporaryDir dir;
    auto table = NewTable(dfFoxPro2, dir.path(), "Z", {Column("A", "CHAR", 5), Column("M", "MEMO")});
    // The bytes of the fresh, empty files. ZapTable must return both files to exactly these bytes.
    const QByteArray emptyTable = FileBytes(dir.filePath("Z.dbf"));
    const QByteArray emptyMemo = FileBytes(dir.filePath("Z.fpt"));
    std::vector<TVirtualValue> row {Txt("a"), Txt("memo")};
    table->InsertRecord(row);
    table->InsertRecord(row);
    table->ZapTable();
    EXPECT_EQ(table->GetRecordCount(), 0);
    EXPECT_EQ(FileBytes(dir.filePath("Z.dbf")), emptyTable);
    EXPECT_EQ(FileBytes(dir.filePath("Z.fpt")), emptyMemo);
    // The zapped table stays open and accepts new records.
    table->InsertRecord(row);
    EXPECT_EQ(table->GetRecordCount(), 1);
    table->DropTable();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Z.dbf")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Z.fpt")));
    table->DropTable(); // absent files are no error
}

TEST(DBFTable, AShortOrTornFileReadsUpToItsEndAndStaysAsItIs)
{
    QTemporaryDir dir;
    auto table = NewTable(dfdBaseIII, dir.path(), "S", {Column("A", "CHAR", 3)});
    // On an empty table First leaves no current record: RecNo is -1 and Eof is true.
    table->First();
    EXPECT_EQ(table->RecNo(), -1);
    EXPECT_TRUE(table->Eof());
    std::vector<TVirtualValue> row {Txt("abc")};
    table->InsertRecord(row);
    table->InsertRecord(row);
    table->Close();
    // The header claims four records; only two and the end-of-file byte are there.
    QByteArray bytes = FileBytes(dir.filePath("S.dbf"));
    // Byte 4 is the low byte of the header's 32-bit record count, so this claims four records.
    bytes[4] = 4;
    WriteFileBytes(dir.filePath("S.dbf"), bytes);
    table = OpenTable(dfdBaseIII, dir.path(), "S");
    // Until records are read the count is taken from the header as it stands. Reading stops at the
    // file's real end, after which the count is 2.
    EXPECT_EQ(table->GetRecordCount(), 4);
    EXPECT_EQ(ReadAllRecords(*table).size(), 2u);
    EXPECT_EQ(table->GetRecordCount(), 2);
    table->Close();
    // Reading leaves the damaged file as it is: only a repair (or a write) changes it.
    EXPECT_EQ(FileBytes(dir.filePath("S.dbf")), bytes);

    // Cut inside a record without the end mark: the records end before the torn one.
    bytes = FileBytes(dir.filePath("S.dbf"));
    // Each record is 4 bytes (deletion flag plus 3 characters). Chopping 3 bytes removes the
    // end-of-file byte and the last 2 bytes of record 2, so only record 1 is whole.
    bytes.chop(3);
    WriteFileBytes(dir.filePath("S.dbf"), bytes);
    table = OpenTable(dfdBaseIII, dir.path(), "S");
    EXPECT_EQ(ReadAllRecords(*table).size(), 1u);
    table->Close();
    EXPECT_EQ(FileBytes(dir.filePath("S.dbf")), bytes);
}

TEST(DBFTable, ExclusiveModeHoldsTheFile)
{
    QTemporaryDir dir;
    NewTable(dfdBaseIII, dir.path(), "X", {Column("A", "CHAR", 3), Column("M", "MEMO")})->Close();
    auto first = OpenTable(dfdBaseIII, dir.path(), "X", dpDefault, cmExclusive);
    try {
        // A second exclusive open must throw. Its message begins with the quoted path of the .dbf
        // and says the file is opened exclusively.
        OpenTable(dfdBaseIII, dir.path(), "X", dpDefault, cmExclusive);
        FAIL() << "a second exclusive open succeeded";
    } catch (const TException& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Cannot open file \"") + dir.filePath("X.dbf"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("opened exclusively"))) << e.what();
    }
    first->Close();
    // After Close the file is free, so a new exclusive open must succeed.
    auto second = OpenTable(dfdBaseIII, dir.path(), "X", dpDefault, cmExclusive);
    EXPECT_TRUE(second->Active());
}

TEST(DBFTable, CodebaseRecordsKeepTheirDeletionFlag)
{
    QTemporaryDir dir;
    auto table = NewTable(dfCodebase, dir.path(), "CB", {Column("A", "CHAR", 4), Column("M", "MEMO")});
    // Deletion flag, 4 characters and a 10-byte memo reference.
    EXPECT_EQ(table->RecordLength(), 1 + 4 + 10);
    std::vector<TVirtualValue> row {Txt("abcd"), Nul()};
    table->InsertRecord(row);
    table->Close();
    const QByteArray bytes = FileBytes(dir.filePath("CB.dbf"));
    // The header's 16-bit little-endian data offset at bytes 8 and 9.
    const int dataOffset = static_cast<unsigned char>(bytes[8]) | (static_cast<unsigned char>(bytes[9]) << 8);
    // No memo: a blank reference, which every reader takes as none ("0" is read as none too).
    EXPECT_EQ(bytes.mid(dataOffset, 15), QByteArray(" abcd          "));
    table = OpenTable(dfCodebase, dir.path(), "CB");
    ASSERT_EQ(ReadAllRecords(*table).size(), 1u);
    EXPECT_EQ(table->GetFieldAsString(0), QStringLiteral("abcd"));
    EXPECT_TRUE(table->GetFieldNull(1));
    table->SetRecno(0);
    // After deletion the flag must read back as set while the field keeps "abcd".
    table->SetRecordDeleted(true);
    ASSERT_TRUE(table->ReadRecord());
    EXPECT_TRUE(table->RecordDeleted());
    EXPECT_EQ(table->GetFieldAsString(0), QStringLiteral("abcd"));
}

TEST(DBFTable, TextInTheTableCodePage)
{
    QTemporaryDir dir;
    const QString russian = QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442");
    auto table = NewTable(dfdBaseIII, dir.path(), "RU", {Column("A", "CHAR", 10), Column("M", "MEMO")}, dpCyrillicDOS);
    std::vector<TVirtualValue> row {Txt(russian), Txt(russian)};
    table->InsertRecord(row);
    table->Close();
    // The expected bytes of the word in the DOS Cyrillic code page, looked for in both the table
    // and the memo file.
    const QByteArray cp866("\x8F\xE0\xA8\xA2\xA5\xE2", 6);
    const QByteArray bytes = FileBytes(dir.filePath("RU.dbf"));
    // Byte 29 of the header holds the language driver id; it must be the one for the code page the
    // table was created with.
    EXPECT_EQ(static_cast<unsigned char>(bytes[29]), 0x65);
    EXPECT_TRUE(bytes.contains(cp866));
    EXPECT_TRUE(FileBytes(dir.filePath("RU.dbt")).contains(cp866)); // memo text too, not "??????"
    // Opened without naming a code page, the language driver byte chooses it.
    table = OpenTable(dfdBaseIII, dir.path(), "RU");
    ASSERT_EQ(ReadAllRecords(*table).size(), 1u);
    EXPECT_EQ(table->GetFieldAsString(0), russian);
    EXPECT_EQ(table->GetFieldAsString(1), russian);
}

// C, V and memo fields hold the bytes the code page's converter gives, "?" for what it cannot
// hold, cut at the field width, whatever route the value takes into the record.
TEST(DBFTable, TextBytesAreTheConvertersBytes)
{
    // A text that mixes scripts no single code page here holds, a short accented word, an empty
    // text, and eight ASCII digits that fill the width exactly.
    const QString texts[] = {QStringLiteral("M\u00fcller \u20ac \u4e2d \u0416 long text"), QStringLiteral("\u00e9t\u00e9"),
        QString(), QStringLiteral("12345678")};
    for (const TDBFCodePage codePage : {dpWesternEuropeanANSI, dpCyrillicDOS, dpDefault, dpJapanese}) {
        QTemporaryDir dir;
        auto table = NewTable(dfVisualFoxPro, dir.path(), "T",
            {Column("C", "CHAR", 8), Column("V", "VARCHAR", 8), Column("M", "MEMO")}, codePage);
        const TTextConverter& converter
            = TTextConverter::ForCodePage(codePage == dpDefault ? TSystemCodePage::Ansi() : DBFCodePageNumber(codePage));
        for (const QString& text : texts) {
            std::vector<TVirtualValue> row {Txt(text), Txt(text), Txt(text)};
            table->InsertRecord(row);
            const QByteArray encoded = converter.Encode(text);
            // The expected field bytes: the converter's bytes cut to at most 8 without splitting a
            // multi-byte character.
            const QByteArray cut = encoded.left(CutToCharBoundary(encoded, 8, converter.CodePage()));
            const QByteArray record = FileBytes(table->FileName()).mid(
                table->DataOffset() + table->RecNo() * table->RecordLength(), table->RecordLength());
            const std::string what = (text + QStringLiteral(" in code page %1").arg(converter.CodePage())).toStdString();
            // A CHAR field holds the cut bytes padded with spaces to its width of 8.
            EXPECT_EQ(record.mid(table->Field(0).Offset, 8), cut + QByteArray(8 - cut.size(), ' ')) << what;
            const QByteArray varying = record.mid(table->Field(1).Offset, 8);
            EXPECT_EQ(varying.left(cut.size()), cut) << what;
            // A VARCHAR shorter than its width keeps its length in the last byte of the field; at
            // the full 8 bytes no such byte exists to check.
            if (cut.size() < 8) {
                EXPECT_EQ(int(varying[7]), cut.size()) << what;
            }
            // The memo is not cut to the field width. It reads back as the converter's round trip
            // of the text, "?" included.
            EXPECT_EQ(table->GetFieldValue(2).TextValue, converter.Decode(encoded)) << what;
        }
    }
}

TEST(DBFTable, MultiByteTextIsNotCutInsideACharacter)
{
    QTemporaryDir dir;
    auto table = NewTable(dfdBaseIII, dir.path(), "JP", {Column("A", "CHAR", 3)}, dpJapanese);
    // Two double-byte characters need 4 bytes, but the field is only 3 wide.
    std::vector<TVirtualValue> row {Txt(QStringLiteral("\u3042\u3044"))}; // two double-byte characters
    table->InsertRecord(row);
    table->Close();
    // The record is deletion flag, the first character's two bytes, a padding space, then the
    // end-of-file byte. The second character is dropped whole rather than split.
    EXPECT_TRUE(FileBytes(dir.filePath("JP.dbf")).contains(QByteArray(" \x82\xA0 \x1A", 5)));
    table = OpenTable(dfdBaseIII, dir.path(), "JP");
    ASSERT_EQ(ReadAllRecords(*table).size(), 1u);
    EXPECT_EQ(table->GetFieldAsString(0), QStringLiteral("\u3042"));
}

TEST(DBFTable, ValuesThatWouldBeGarbageAreStoredAsNoValue)
{
    QTemporaryDir dir;
    auto table = NewTable(dfdBaseIII, dir.path(), "D", {Column("D", "DATE"), Column("N", "NUMERIC", 8, 2)});
    // An unpadded date, an empty text, a dotted date and month 13 are all stored as null dates. An
    // empty text for the number is stored as null too.
    for (const char* text : {"2020-6-3", "", "30.06.2020", "2020-13-01"}) {
        std::vector<TVirtualValue> row {Txt(text), Txt("")};
        table->InsertRecord(row);
        EXPECT_TRUE(table->GetFieldNull(0)) << text;
        EXPECT_TRUE(table->GetFieldNull(1));
    }
    std::vector<TVirtualValue> bad {Nul(), Txt("12abc")};
    try {
        table->InsertRecord(bad);
        FAIL() << "stored a number that is none";
    } catch (const TException& e) {
        // Text that is no number is refused, with a message naming the value and the field.
        EXPECT_EQ(e.Message(), QStringLiteral("\"12abc\" is not a valid floating point value for the field N"));
    }
}

TEST(DBFTable, NumbersBeyondFifteenDigitsKeepTheirDigits)
{
    QTemporaryDir dir;
    auto table = NewTable(dfdBaseIII, dir.path(), "N",
        {Column("BIG", "NUMERIC", 20), Column("DEC", "NUMERIC", 20, 4), Column("SMALL", "NUMERIC", 10, 2)});
    // The integer and the 19-digit decimal text must not pass through a double, which would lose
    // their last digits.
    std::vector<TVirtualValue> row {Int(1234567890123456789LL), Txt("12345678901234.5678"), Flt(1.5)};
    table->InsertRecord(row);
    table->Close();
    const QByteArray bytes = FileBytes(dir.filePath("N.dbf"));
    // Deletion flag, 20-wide integer, 20-wide number with 4 decimals, then 1.5 as "1.50"
    // right-aligned in width 10, and the end-of-file byte.
    EXPECT_TRUE(bytes.contains(" 1234567890123456789 12345678901234.5678      1.50\x1A"));
    table = OpenTable(dfdBaseIII, dir.path(), "N");
    ASSERT_EQ(ReadAllRecords(*table).size(), 1u);
    // Read back, the 19-digit integer must be exact as well.
    EXPECT_EQ(table->GetFieldValue(0).IntValue, 1234567890123456789LL);
}

// A number is written exactly (rounded to the field's decimals, with all of them) or its row
// fails naming field and value; nothing else is written.
TEST(DBFTable, NumbersAreWrittenExactlyOrRefused)
{
    QTemporaryDir dir;
    auto table = NewTable(dfdBaseIII, dir.path(), "X",
        {Column("A", "NUMERIC", 2, 0), Column("B", "NUMERIC", 4, 0), Column("C", "NUMERIC", 20, 10)});
    struct TCase {
        TVirtualValue Value;
        int Field;
        const char* Message;
    };
    // 100 needs three digits and "-123" four in width 2; 123456 needs six in width 4; "99.5"
    // rounds to 100 at 0 decimals and so no longer fits; NaN is no number at all.
    const TCase refused[] = {
        {Int(100), 0, "The value 100 does not fit in the field A (width 2, 0 decimals)"},
        {Txt("-123"), 0, "The value -123 does not fit in the field A (width 2, 0 decimals)"},
        {Flt(123456), 1, "The value 123456 does not fit in the field B (width 4, 0 decimals)"},
        {Txt("99.5"), 0, "The value 99.5 does not fit in the field A (width 2, 0 decimals)"},
        {Flt(std::nan("")), 2, "\"nan\" is not a valid floating point value for the field C"},
    };
    table->Close();
    table = OpenTable(dfdBaseIII, dir.path(), "X");
    // Taken after reopening, so the comparison below sees only what the refused inserts could have
    // changed.
    const QByteArray before = FileBytes(dir.filePath("X.dbf"));
    for (const TCase& c : refused) {
        std::vector<TVirtualValue> values {Int(1), Int(2), Int(3)};
        values[std::size_t(c.Field)] = c.Value;
        try {
            table->InsertRecord(values);
            ADD_FAILURE() << "written: " << c.Message;
        } catch (const TException& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.Message));
        }
    }
    // None of the refused rows changed a byte of the file, not even the header's record count.
    EXPECT_EQ(FileBytes(dir.filePath("X.dbf")), before);
    std::vector<TVirtualValue> row {Txt("-9"), Txt("-123"), Flt(1.5)};
    table->InsertRecord(row);
    row = {Txt("99.4"), Int(9999), Txt("0.12345678905")};
    table->InsertRecord(row);
    table->Close();
    // "-9" fills width 2 and "-123" width 4, 1.5 is written with all ten decimals, "99.4" rounds
    // to 99, and 0.12345678905 rounds to 0.1234567891 at ten decimals.
    EXPECT_TRUE(FileBytes(dir.filePath("X.dbf")).endsWith(" -9-123        1.5000000000 999999        0.1234567891\x1A"));
}

TEST(DBFTable, LogicalTexts)
{
    QTemporaryDir dir;
    auto table = NewTable(dfdBaseIII, dir.path(), "L", {Column("L", "LOGICAL")});
    // Case does not matter, spaces around the text are ignored, dotted forms are accepted, "2"
    // counts as true and an empty text as false.
    const std::pair<const char*, char> cases[] = {{"t", 'T'}, {" Yes ", 'T'}, {".T.", 'T'}, {"true", 'T'}, {"2", 'T'},
        {".f.", 'F'}, {"no", 'F'}, {" N", 'F'}, {"0", 'F'}, {"", 'F'}};
    for (const auto& [text, stored] : cases) {
        std::vector<TVirtualValue> row {Txt(text)};
        table->InsertRecord(row);
        // A logical field reads back as "1" or "0", whatever text was given.
        EXPECT_EQ(table->GetFieldAsString(0), QString(stored == 'T' ? "1" : "0")) << text;
    }
    std::vector<TVirtualValue> row {Txt("maybe")};
    // A text that is neither true nor false is refused.
    EXPECT_THROW(table->InsertRecord(row), TException);
}

// Other programs on Linux look for the memo file in the letter case of the table file: new
// tables get lower-case extensions, memo files take the table file's case, and opening finds
// both files in either case.
TEST(DBFTable, FileNameCase)
{
    QTemporaryDir dir;
    const std::vector<TColumnInfo> columns {Column("M", "MEMO")};
    NewTable(dfdBaseIII, dir.path(), "t", columns)->Close();
    NewTable(dfFoxPro2, dir.path(), "U.DBF", columns)->Close();
    NewTable(dfHiPerSix, dir.path(), "v.Dbf", columns)->Close();
    QStringList files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    // Sorted by QDir::Name, upper-case names come first. Each memo extension takes the case of its
    // table's extension, so "v.Dbf" gets "v.Smt".
    EXPECT_EQ(files, QStringList({"U.DBF", "U.FPT", "t.dbf", "t.dbt", "v.Dbf", "v.Smt"}));

    // A table and memo file of other cases, opened by the table's name without extension.
    QFile::rename(dir.filePath("t.dbf"), dir.filePath("t.DBF"));
    QFile::rename(dir.filePath("U.FPT"), dir.filePath("U.fpt"));
    for (const auto& [format, name] : {std::pair {dfdBaseIII, "t"}, std::pair {dfFoxPro2, "U"}}) {
        auto table = OpenTable(format, dir.path(), name);
        ASSERT_NE(table->Memo(), nullptr) << name;
        std::vector<TVirtualValue> row {Txt("memo")};
        table->InsertRecord(row);
        table->Close();
        table = OpenTable(format, dir.path(), name);
        EXPECT_EQ(ReadAllRecords(*table).at(0).at(0).TextValue, QStringLiteral("memo")) << name;
        // Dropping removes both files in the case they were found in, so only the HiPerSix pair
        // remains.
        table->DropTable();
    }
    files = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(files, QStringList({"v.Dbf", "v.Smt"}));
}

TEST(DBFTable, DBaseIIIMemoRefusesItsEndMarkWithoutChangingTheTable)
{
    QTemporaryDir dir;
    auto table = NewTable(dfdBaseIII, dir.path(), "E", {Column("M", "MEMO")});
    std::vector<TVirtualValue> row {Bin(QByteArray("bad\x1A\x1Avalue"))};
    EXPECT_THROW(table->InsertRecord(row), TException);
    // The refused memo leaves no record behind and the memo file keeps its 512 bytes.
    EXPECT_EQ(table->GetRecordCount(), 0);
    EXPECT_EQ(table->Memo()->FileSize(), 512);
}

TEST(DBFTable, VisualFoxProNullBitsWithoutTheQueryLayer)
{
    QTemporaryDir dir;
    NewTable(dfVisualFoxPro, dir.path(), "NB",
        {Column("A", "CHAR", 3), Column("V", "VARCHAR", 5), Column("B", "INT"), Column("C", "CHAR", 2, -1, true)})
        ->Close();
    // A fresh object that nobody asked to describe its fields.
    auto table = OpenTable(dfVisualFoxPro, dir.path(), "NB");
    // Bit numbers count from 1, and 0 means the field has no bit. Non-nullable C gets 0, and V
    // takes one bit for its length and the next for null.
    EXPECT_EQ(table->Field(0).NullBit, 1);
    EXPECT_EQ(table->Field(1).LengthBit, 2);
    EXPECT_EQ(table->Field(1).NullBit, 3);
    EXPECT_EQ(table->Field(2).NullBit, 4);
    EXPECT_EQ(table->Field(3).NullBit, 0);
    std::vector<TVirtualValue> row {Nul(), Txt("ab"), Nul(), Txt("x")};
    table->InsertRecord(row);
    table->Close();
    const QByteArray bytes = FileBytes(dir.filePath("NB.dbf"));
    const int flagsAt = bytes.size() - 2; // last byte of the record, before the end-of-file byte
    // A null bit set at index NullBit - 1: A is bit 0, V's length bit 1, and B is bit 3, which
    // gives 0b1011. V is not null, so bit 2 stays clear.
    EXPECT_EQ(static_cast<unsigned char>(bytes[flagsAt]), 0b1011); // null A, short V, null B
    table = OpenTable(dfVisualFoxPro, dir.path(), "NB");
    ASSERT_EQ(ReadAllRecords(*table).size(), 1u);
    EXPECT_TRUE(table->GetFieldNull(0));
    EXPECT_EQ(table->GetFieldAsString(1), QStringLiteral("ab"));
    EXPECT_TRUE(table->GetFieldNull(2));
    EXPECT_FALSE(table->GetFieldNull(3));
    // The same numbers come out of the walk the query layer makes.
    int idx = 1;
    TVirtualFieldDesc desc;
    for (int i = 0; i < table->FieldCount(); ++i)
        table->DescribeField(i, idx, desc);
    // Starting at 1, the walk moves idx past the four bits given out above, ending at 5.
    EXPECT_EQ(idx, 5);
}

TEST(DBFTable, AutoincrementCountersAreKeptInTheDescriptors)
{
    QTemporaryDir dir;
    for (TDBFFormat format : {dfVisualFoxPro, dfdBaseVII}) {
        const QString name = QStringLiteral("AI%1").arg(int(format));
        auto table = NewTable(format, dir.path(), name, {Column("ID", "AUTOINC"), Column("A", "CHAR", 2)});
        std::vector<TVirtualValue> row {Nul(), Txt("a")};
        table->InsertRecord(row);
        // InsertRecord writes the assigned number back into the row's AUTOINC slot.
        EXPECT_EQ(row[0].IntValue, 1); // handed back
        table->InsertRecord(row);
        EXPECT_EQ(row[0].IntValue, 2);
        table->Close();
        table = OpenTable(format, dir.path(), name);
        row = {Nul(), Txt("b")};
        table->InsertRecord(row);
        // After reopening the count continues at 3, so the counter is read back from the file
        // rather than held in memory.
        EXPECT_EQ(row[0].IntValue, 3) << DBFFormatToText(format).toStdString();
        table->SetRecno(0);
        row = {Int(77), Txt("c")};
        table->EditRecord(row); // an edit leaves the number alone
        ASSERT_TRUE(table->ReadRecord());
        // The 77 given in the edit is ignored; record 0 keeps number 1.
        EXPECT_EQ(table->GetFieldValue(0).IntValue, 1);
    }
}

TEST(DBFTable, BufferedWritesGiveTheSameFiles)
{
    QTemporaryDir dir;
    const std::vector<TColumnInfo> columns {Column("ID", "AUTOINC"), Column("NAME", "CHAR", 12), Column("M", "MEMO")};
    auto fill = [&](const QString& name, bool buffered) {
        auto table = NewTable(dfVisualFoxPro, dir.path(), name, columns);
        table->SetWriteBuffering(buffered);
        for (int i = 0; i < 3000; ++i) {
            // Every third row has a null memo. The others repeat their text i % 50 times, which is
            // an empty text when i is a multiple of 50.
            std::vector<TVirtualValue> row {Nul(), Txt(QStringLiteral("row %1").arg(i)),
                i % 3 ? Txt(QStringLiteral("memo %1 ").arg(i).repeated(i % 50)) : Nul()};
            table->InsertRecord(row);
            // Edits come at rows 0, 700, 1400, 2100 and 2800 and change records 0, 350, 700, 1050
            // and 1400, some of them already written to disk and some still buffered.
            if (i % 700 == 0) { // an edit in between reads the file
                table->SetRecno(i / 2);
                row = {Nul(), Txt("edited"), Txt("edited memo")};
                table->EditRecord(row);
            }
        }
        return table;
    };
    // The buffered table is returned still open so its unflushed state can be checked.
    auto buffered = fill("BUF", true);
    // Until flushed, the file on disk lags behind.
    EXPECT_LT(QFileInfo(dir.filePath("BUF.dbf")).size(), buffered->DataOffset() + 3000 * buffered->RecordLength());
    buffered->FlushWrites();
    fill("DIRECT", false)->Close();
    buffered->Close();
    // Once flushed and closed, buffering must have produced byte-for-byte the same table and memo
    // files as direct writes.
    EXPECT_EQ(FileBytes(dir.filePath("BUF.dbf")), FileBytes(dir.filePath("DIRECT.dbf")));
    EXPECT_EQ(FileBytes(dir.filePath("BUF.fpt")), FileBytes(dir.filePath("DIRECT.fpt")));
}

TEST(DBFTable, CreatingOverATableHeldExclusivelyTouchesNothing)
{
    QTemporaryDir dir;
    auto held = NewTable(dfFoxPro2, dir.path(), "H", {Column("A", "CHAR", 3), Column("M", "MEMO")});
    std::vector<TVirtualValue> row {Txt("abc"), Txt("memo")};
    held->InsertRecord(row);
    held->Close();
    const QByteArray table = FileBytes(dir.filePath("H.dbf"));
    const QByteArray memo = FileBytes(dir.filePath("H.fpt"));
    held = OpenTable(dfFoxPro2, dir.path(), "H", dpDefault, cmExclusive);
    // Creating a table while another object holds it exclusively must throw before either file is
    // truncated or rewritten.
    EXPECT_THROW(NewTable(dfFoxPro2, dir.path(), "H", {Column("B", "MEMO")}), TException);
    EXPECT_EQ(FileBytes(dir.filePath("H.dbf")), table);
    EXPECT_EQ(FileBytes(dir.filePath("H.fpt")), memo);
}

TEST(DBFTable, AppendAfterAWrongRecordCountFollowsTheLastRecord)
{
    QTemporaryDir dir;
    auto table = NewTable(dfdBaseIII, dir.path(), "W", {Column("A", "CHAR", 3)});
    std::vector<TVirtualValue> row {Txt("abc")};
    table->InsertRecord(row);
    table->InsertRecord(row);
    table->Close();
    const QByteArray good = FileBytes(dir.filePath("W.dbf"));
    // The header claims more records than the file holds, or a negative count.
    for (const std::uint32_t count : {4u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        QByteArray bytes = good;
        WriteLE32(bytes.data() + 4, count);
        WriteFileBytes(dir.filePath("W.dbf"), bytes);
        table = OpenTable(dfdBaseIII, dir.path(), "W");
        row = {Txt("new")};
        table->InsertRecord(row);
        table->Close();
        bytes = FileBytes(dir.filePath("W.dbf"));
        // Bytes 8 up to the old end-of-file byte are unchanged; only the header's first 8 bytes,
        // with the count at byte 4, may differ.
        EXPECT_EQ(bytes.mid(8, good.size() - 9), good.mid(8, good.size() - 9)) << count;
        // The count is set from the records actually present: the 2 old ones plus the new one.
        EXPECT_EQ(ReadLE32(bytes.constData() + 4), 3u) << count;
        // The new record starts where the old end-of-file byte was, straight after the last real
        // record, and a new end-of-file byte follows it.
        EXPECT_EQ(bytes.mid(good.size() - 1), QByteArray(" new\x1A")) << count;
    }
}

TEST(DBFTable, AFailedInsertInATransactionLeavesNothingToUndo)
{
    QTemporaryDir dir;
    auto table = NewTable(dfVisualFoxPro, dir.path(), "F", {Column("A", "CHAR", 3), Column("N", "INTEGER")});
    std::vector<TVirtualValue> row {Txt("one"), Int(1)};
    table->InsertRecord(row);
    const QByteArray before = FileBytes(dir.filePath("F.dbf"));
    table->StartTransaction();
    // 2^40 is beyond what the INTEGER field takes, so the insert throws.
    row = {Txt("big"), Int(1LL << 40)};
    EXPECT_THROW(table->InsertRecord(row), TException);
    // Nothing from the failed insert reaches the transaction log, so the rollback has nothing to
    // undo.
    EXPECT_TRUE(table->TransactionData().empty());
    table->RollbackTransaction();
    table->Close();
    // The end-of-file byte after the last record is still there.
    EXPECT_EQ(FileBytes(dir.filePath("F.dbf")), before);
}

// Timestamp bytes of another program or a damaged file that are no number of milliseconds
// (NaN, infinity, far beyond any calendar) read as the zero date-time, not as calendar garbage.
TEST(DBFTable, TimestampBytesThatAreNoMomentReadAsZero)
{
    QTemporaryDir dir;
    auto table = NewTable(dfdBaseVII, dir.path(), "TS", {Column("STAMP", "TIMESTAMP")});
    std::vector<TVirtualValue> row {Txt("2020-06-30 13:30:00")};
    table->InsertRecord(row);
    table->Close();
    const QByteArray good = FileBytes(dir.filePath("TS.dbf"));
    // The record's 8-byte field ends just before the file's end-of-file byte.
    const qsizetype field = good.size() - 1 - 8; // the record's only field, before the end-of-file byte
    for (const char* bits : {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "\x7F\xF0\x00\x00\x00\x00\x00\x00",
             "\xFF\xF0\x00\x00\x00\x00\x00\x00", "\x7F\xEF\xFF\xFF\xFF\xFF\xFF\xFF"}) {
        QByteArray bytes = good;
        bytes.replace(field, 8, QByteArray(bits, 8));
        WriteFileBytes(dir.filePath("TS.dbf"), bytes);
        table = OpenTable(dfdBaseVII, dir.path(), "TS");
        const auto rows = ReadAllRecords(*table);
        ASSERT_EQ(rows.size(), 1u);
        // Each bit pattern must read back as the text 1899-12-30 00:00:00, the zero date-time.
        EXPECT_EQ(Describe(rows[0][0]), QStringLiteral("text:1899-12-30 00:00:00"))
            << QByteArray(bits, 8).toHex().toStdString();
        table->Close();
    }
}
