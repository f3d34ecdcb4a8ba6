// The reader over MySQL and the MySQL writer's strategies, against the server of scripts/test.
#include "ConvertTestUtil.h"

#include "convert/ConnDBReader.h"
#include "convert/DBFWriter.h"
#include "convert/DBWriteExecutor.h"
#include "convert/FieldValueBinder.h"
#include "convert/MysqlWriter.h"
#include "mysql/MysqlTestConnection.h"
#include "platform/TextConverter.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// Each test needs the MySQL server given by FQ_REQUIRE_MYSQL and opens its own connection. SetUp
// runs RegisterConvertClasses before each test.
class ConvertMysqlTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterConvertClasses(); }

    // Builds a reader over one SQL text. The kind "Query" is read without a row count
    // (IsCountUnknown) and "Table" is counted. TableName stays "t" unless a test sets its own.
    std::unique_ptr<TConnDBReader> Reader(TDBConnection& mysql, const QString& sql, const QString& kind = QStringLiteral("Query"))
    {
        auto reader = std::make_unique<TConnDBReader>();
        reader->SetConnection(&mysql);
        reader->ItemKind = kind;
        reader->TableName = QStringLiteral("t");
        reader->SqlText = sql;
        return reader;
    }
};

} // namespace

TEST_F(ConvertMysqlTest, ValuesAsTextNullApartFromEmptyBytesAsHex)
{
    FQ_REQUIRE_MYSQL(server);
    auto mysql = NewMysqlTestConnection(server);
    mysql->Connect();
    // One row of edge values: NULL, an empty text, binary bytes, the largest unsigned bigint, the
    // widest decimal, a datetime with microseconds, a zero date, and a text that starts with a
    // UTF-8 byte order mark.
    auto reader = Reader(*mysql,
        QStringLiteral("select NULL, '', X'00AB', cast(18446744073709551615 as unsigned), "
                       "cast('-99999999999999999999999999999999999.999999999999999999999999999999' as decimal(65,30)), "
                       "cast('2024-01-01 10:20:30.050000' as datetime(6)), cast('0000-00-00' as date), "
                       "convert(X'EFBBBF78' using utf8mb4)"));
    reader->Open();
    ASSERT_TRUE(reader->HasNext());
    // NULL is a null QString. The empty text compares equal to QString() yet is not null, so both
    // checks are needed.
    EXPECT_TRUE(reader->Value(0).isNull());
    EXPECT_FALSE(reader->Value(1).isNull());
    EXPECT_EQ(reader->Value(1), QString());
    // Binary values come as upper-case hex of their bytes.
    EXPECT_EQ(reader->Value(2), QStringLiteral("00AB"));
    // Big numbers come as their exact digits, not by way of a double.
    EXPECT_EQ(reader->Value(3), QStringLiteral("18446744073709551615"));
    EXPECT_EQ(reader->Value(4), QStringLiteral("-99999999999999999999999999999999999.999999999999999999999999999999"));
    EXPECT_EQ(reader->Value(5), QStringLiteral("2024-01-01 10:20:30.050000"));
    EXPECT_EQ(reader->Value(7), QStringLiteral("\uFEFFx")); // a leading byte order mark is part of the value
    EXPECT_TRUE(reader->IsCountUnknown()); // a query is not run once more to count its rows
    reader->Close();
}

TEST_F(ConvertMysqlTest, ValuesKeptByTheCallerStayAsTheyWereRead)
{
    // The reader reuses its strings from row to row: what a caller still holds must not change.
    FQ_REQUIRE_MYSQL(server);
    auto mysql = NewMysqlTestConnection(server);
    mysql->Connect();
    // The texts vary in length and include NULL, an empty text and a character beyond 16 bits. A
    // buffer that shrank, grew or kept old data would show up in an earlier held value.
    const QStringList texts = {QStringLiteral("a long first value \u00FC\u00E9 with more text"), QStringLiteral("short"),
        QString(), QStringLiteral(""), QStringLiteral("\U0001F600 mid-length value"), QStringLiteral("z")};
    QStringList selects;
    for (qsizetype i = 0; i < texts.size(); ++i)
        selects << QStringLiteral("select %1 n, %2 v").arg(i).arg(texts[i].isNull() ? QStringLiteral("NULL")
                                                                               : u'\'' + texts[i] + u'\'');
    auto reader = Reader(*mysql, QStringLiteral("select v from (") + selects.join(QStringLiteral(" union all "))
            + QStringLiteral(") t order by n"));
    reader->Open();
    QStringList held;
    for (; reader->HasNext(); reader->Next()) {
        // Values go into the list and are compared only after all rows are read, so a later row
        // that altered them would be caught.
        held << reader->Value(0);
        held << reader->Value(0); // the same value twice in one row
    }
    // Two copies per row gives 12 entries for the 6 texts.
    ASSERT_EQ(held.size(), 2 * texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        for (qsizetype k : {2 * i, 2 * i + 1}) {
            EXPECT_EQ(held[k], texts[i]) << i;
            // Nullness is checked on its own, because a null and an empty QString compare equal.
            EXPECT_EQ(held[k].isNull(), texts[i].isNull()) << i;
        }
    }
    reader->Close();
}

TEST_F(ConvertMysqlTest, EveryTimeMysqlHoldsArrivesAsTheServerWritesIt)
{
    FQ_REQUIRE_MYSQL(server);
    auto mysql = NewMysqlTestConnection(server);
    mysql->Connect();
    // MySQL TIME runs from -838:59:59 to 838:59:59, so these values go beyond a time of day and
    // must arrive as the server's own text.
    auto reader = Reader(*mysql, QStringLiteral("select cast('23:59:59' as time) t, cast('838:59:59' as time) u, "
                                                "cast('-01:00:00' as time) v, cast('-838:59:59.999999' as time(6)) w"));
    reader->Open();
    EXPECT_EQ(reader->Value(0), QStringLiteral("23:59:59"));
    EXPECT_EQ(reader->Value(1), QStringLiteral("838:59:59"));
    EXPECT_EQ(reader->Value(2), QStringLiteral("-01:00:00"));
    EXPECT_EQ(reader->Value(3), QStringLiteral("-838:59:59.999999"));
    reader->Close();
}

TEST_F(ConvertMysqlTest, FloatingPointValuesArriveInTheirShortestExactForm)
{
    FQ_REQUIRE_MYSQL(server);
    auto mysql = NewMysqlTestConnection(server);
    mysql->Connect();
    // A float read as a double (as the table reader's statement does) and named single.
    auto reader = Reader(*mysql, QStringLiteral("select cast(cast(16777216 as float) as double) f, 1e-20 d, "
                                                "cast(cast(0.1 as float) as double) g, cast(0.1 as float) h, "
                                                "x'' b, cast(null as binary) n"));
    // SingleColumns marks f and g as single precision. The reader then gives the shortest text of
    // the float, not of the double it was widened to.
    reader->SingleColumns = QStringList {QStringLiteral("f"), QStringLiteral("g")};
    reader->Open();
    // 16777216 is 2^24, which a float holds exactly, so the text has no exponent and no fraction.
    EXPECT_EQ(reader->Value(0), QStringLiteral("16777216"));
    EXPECT_EQ(reader->Value(1), QStringLiteral("1e-20"));
    EXPECT_EQ(reader->Value(2), QStringLiteral("0.1")) << "the float, not its double 0.10000000149011612";
    // h is a float in the result itself, so it needs no SingleColumns entry to come out as 0.1.
    EXPECT_EQ(reader->Value(3), QStringLiteral("0.1"));
    // No bytes are an empty value, not NULL.
    EXPECT_FALSE(reader->Value(4).isNull());
    EXPECT_TRUE(reader->Value(4).isEmpty());
    EXPECT_TRUE(reader->Value(5).isNull());
    reader->Close();
}

// The reader hands a value of a table on as its UTF-8 bytes only where they are the very text it
// would give (a writer then stores from them without a text made); values it makes a text of
// itself (NULL, empty, hex of binary, zero dates, floating-point numbers not yet in their shortest
// form, single floats, bits) it gives as texts only.
TEST_F(ConvertMysqlTest, ValuesGoAsBytesOnlyWhereTheBytesAreTheirText)
{
    FQ_REQUIRE_MYSQL(server);
    auto mysql = NewMysqlTestConnection(server);
    mysql->Connect();
    // For each column: its SQL type, the literal inserted, and whether FilteredBytes is expected
    // to hand out bytes for it.
    struct TColumn {
        const char* Type;
        const char* Value;
        bool Bytes;
    };
    // Bytes is true for kinds whose stored text is exactly what the reader would give. It is false
    // for the kinds named in the comment above, which the reader turns into text itself.
    const TColumn columns[] = {
        {"int", "42", true}, {"decimal(12,2)", "-7", true}, {"varchar(30)", "'Kunde M\u00fcller \u00e9'", true},
        {"varchar(10)", "convert(X'EFBBBF78' using utf8mb4)", true}, {"date", "'2024-02-29'", true},
        {"datetime", "'2024-02-29 10:20:30'", true}, {"time", "'-10:20:30'", true}, {"double", "1.5", true},
        {"double", "0.1e0 * 3", false}, {"double", "1e20", false}, {"float", "0.1", false}, {"int", "null", false},
        {"varchar(5)", "''", false}, {"varbinary(4)", "X'00AB'", false}, {"date", "'0000-00-00'", false},
        {"datetime", "'0000-00-00 00:00:00'", false}, {"bit(3)", "b'101'", false},
    };
    QStringList definitions;
    QStringList values;
    for (int i = 0; i < int(std::size(columns)); ++i) {
        definitions << QStringLiteral("c%1 %2").arg(i).arg(QString::fromUtf8(columns[i].Type));
        values << QString::fromUtf8(columns[i].Value);
    }
    // An empty sql_mode lets the server store the zero dates, which strict modes refuse.
    mysql->ExecSQL(QStringLiteral("set session sql_mode = ''"));
    mysql->ExecSQL(QStringLiteral("drop table if exists bytes_kinds"));
    // The guard drops the table when the test ends, including after a failed ASSERT returns early.
    const auto drop = qScopeGuard([&] { mysql->ExecSQL(QStringLiteral("drop table if exists bytes_kinds")); });
    mysql->ExecSQL(QStringLiteral("create table bytes_kinds (") + definitions.join(QStringLiteral(", "))
        + QStringLiteral(") default charset utf8mb4"));
    mysql->ExecSQL(QStringLiteral("insert into bytes_kinds values (") + values.join(QStringLiteral(", ")) + u')');
    auto reader = Reader(*mysql, QStringLiteral("select * from bytes_kinds"), QStringLiteral("Table"));
    reader->TableName = QStringLiteral("bytes_kinds");
    reader->SingleColumns = QStringList {QStringLiteral("c10")}; // the float, written as a float's shortest text
    reader->Open();
    ASSERT_TRUE(reader->HasNext());
    for (int i = 0; i < int(std::size(columns)); ++i) {
        QByteArrayView bytes;
        // FilteredBytes returns false where only text is given, and the bytes are then left
        // unchecked.
        const bool given = reader->FilteredBytes(i, bytes);
        EXPECT_EQ(given, columns[i].Bytes) << columns[i].Type << " " << columns[i].Value;
        if (!given)
            continue;
        QString text; // decoded as the reader decodes, a leading byte order mark kept
        // Decoding the bytes must give the very text that FilteredValue returns, so a writer that
        // stores from the bytes stores the same value.
        AssignUtf8(text, bytes);
        EXPECT_EQ(text, reader->FilteredValue(i)) << columns[i].Type << " " << columns[i].Value;
    }
    reader->Close();
}

TEST_F(ConvertMysqlTest, AFailingStatementFailsOpenAndAnUncountedSourceIsReadToItsEnd)
{
    FQ_REQUIRE_MYSQL(server);
    auto mysql = NewMysqlTestConnection(server);
    mysql->Connect();
    // A statement the server refuses makes Open throw TException instead of giving an empty
    // reader.
    EXPECT_THROW(Reader(*mysql, QStringLiteral("select * from no_such_table"))->Open(), TException);

    mysql->ExecSQL(QStringLiteral("drop table if exists rd_rows"));
    mysql->ExecSQL(QStringLiteral("create table rd_rows (id int primary key) engine=InnoDB"));
    mysql->ExecSQL(QStringLiteral("insert into rd_rows values (1),(2),(3),(4),(5),(6)"));
    // Two statements: no count, and the reader says so instead of reporting 0 rows.
    auto script = Reader(*mysql, QStringLiteral("set @x = 1; select id from rd_rows order by id"));
    script->Open();
    EXPECT_TRUE(script->IsCountUnknown());
    int rows = 0;
    // The loop stops only when HasNext is false, so all six rows are read without a count.
    while (script->HasNext()) {
        ++rows;
        script->Next();
    }
    EXPECT_EQ(rows, 6);
    script->Close();

    // A query is read uncounted (counting would run it once more); GotoIndex(5) reads four rows
    // forward.
    auto sub = Reader(*mysql, QStringLiteral("select id from rd_rows where id in (select id from rd_rows) order by id"));
    sub->Open();
    EXPECT_TRUE(sub->IsCountUnknown());
    sub->GotoIndex(1);
    sub->GotoIndex(5);
    // Row i holds id i, so the value 5 shows that GotoIndex counts rows from 1.
    EXPECT_EQ(sub->Value(0), QStringLiteral("5"));
    sub->Close();
}

TEST_F(ConvertMysqlTest, CountAndRowsComeFromOneSnapshot)
{
    FQ_REQUIRE_MYSQL(server);
    auto mysql = NewMysqlTestConnection(server);
    // A second connection changes the table while the reader is open.
    auto other = NewMysqlTestConnection(server);
    mysql->Connect();
    other->Connect();
    mysql->ExecSQL(QStringLiteral("drop table if exists rd_snap"));
    mysql->ExecSQL(QStringLiteral("create table rd_snap (id int primary key) engine=InnoDB"));
    mysql->ExecSQL(QStringLiteral("insert into rd_snap values (1),(2),(3)"));
    auto reader = Reader(*mysql, QStringLiteral("select id from rd_snap order by id"), QStringLiteral("Table"));
    reader->Open();
    // These two rows are inserted after Open. The count of 3 and the 3 rows read show that neither
    // the count nor the rows include them.
    other->ExecSQL(QStringLiteral("insert into rd_snap values (4),(5)"));
    int rows = 0;
    while (reader->HasNext()) {
        ++rows;
        reader->Next();
    }
    EXPECT_EQ(reader->RecordCount(), 3);
    EXPECT_EQ(rows, reader->RecordCount());
    reader->Close();
    // Close leaves no transaction open on the reader's connection.
    EXPECT_FALSE(mysql->InTransaction());
}

TEST_F(ConvertMysqlTest, MysqlWriterStrategiesStoreExactlyOrFailLoudly)
{
    FQ_REQUIRE_MYSQL(server);
    auto mysql = NewMysqlTestConnection(server);
    mysql->Connect();
    mysql->ExecSQL(QStringLiteral("drop table if exists wr_dst"));
    mysql->ExecSQL(QStringLiteral("create table wr_dst (id int primary key, name varchar(12), amount decimal(65,30), "
                                  "big bigint unsigned) character set utf8mb4"));
    // Describes wr_dst as the destination, with key id and the given load type. It then copies the
    // rows from memory through a TMysqlWriter and returns the messages of refused rows; mode
    // receives the strategy the writer chose.
    const auto load = [&](const QString& loadType, const QList<QStringList>& rows, QString* mode = nullptr) {
        TTableStruct item;
        DescribeDestination(item, *mysql, QStringLiteral("MySQL"), QStringLiteral("wr_dst"), loadType, QStringLiteral("id"));
        TMysqlWriter writer;
        writer.SetConnection(mysql.get());
        writer.SetTableStruct(&item);
        TMemoryReader reader({"id", "name", "amount", "big"}, rows);
        QStringList failures = CopyRows(reader, writer);
        if (mode)
            *mode = writer.WriteMode();
        return failures;
    };
    QList<QStringList> rows;
    // 1001 rows: names n0 to n99 fit varchar(12), amounts run from 0.1 to 0.1001, and big is NULL
    // throughout.
    for (int i = 1; i <= 1001; ++i)
        rows.append({QString::number(i), QStringLiteral("n%1").arg(i % 100), QStringLiteral("0.%1").arg(i), QString()});
    // 13 characters against a varchar(12) column.
    rows[500][1] = QStringLiteral("much too long"); // row 501: cut by a lax server, refused here
    // Row 3 carries the extremes of decimal(65,30) and bigint unsigned, and a text shaped like a
    // named parameter that must be stored as written.
    rows[2] = {"3", "x:p_name_0", "-99999999999999999999999999999999999.999999999999999999999999999999", "18446744073709551615"};
    QString mode;
    const QStringList failures = load(QStringLiteral("Append"), rows, &mode);
    EXPECT_EQ(mode, QStringLiteral("load_stream"));
    // Only row 501 is refused; the other 1000 rows are stored, as the count shows.
    ASSERT_EQ(failures.size(), 1) << failures.join(u'|').toStdString();
    EXPECT_TRUE(failures[0].contains(QStringLiteral("Row 501, column name, value \"much too long\""))) << failures[0].toStdString();
    EXPECT_EQ(ReadRows(*mysql, QStringLiteral("select count(*) from wr_dst")), (QList<QStringList> {{"1000"}}));
    EXPECT_EQ(ReadRows(*mysql, QStringLiteral("select name, amount, big from wr_dst where id = 3")),
        (QList<QStringList> {{"x:p_name_0", "-99999999999999999999999999999999999.999999999999999999999999999999",
            "18446744073709551615"}}));

    // Upsert updates key 3 and inserts key 2000, and here the writer goes row by row (one_by_one).
    EXPECT_EQ(load(QStringLiteral("Upsert"), {{"3", "up", "1.5", "7"}, {"2000", "new", "2", QString()}}, &mode), QStringList());
    EXPECT_EQ(mode, QStringLiteral("one_by_one"));
    EXPECT_EQ(ReadRows(*mysql, QStringLiteral("select id, name, amount, big from wr_dst where id in (3, 2000) order by id")),
        (QList<QStringList> {{"3", "up", "1.500000000000000000000000000000", "7"},
            {"2000", "new", "2.000000000000000000000000000000", QString()}}));
    // Replace empties the table first, so only the single given row remains.
    EXPECT_EQ(load(QStringLiteral("Replace"), {{"9", "only", "0", "0"}}), QStringList());
    EXPECT_EQ(ReadRows(*mysql, QStringLiteral("select count(*) from wr_dst")), (QList<QStringList> {{"1"}}));
}

TEST_F(ConvertMysqlTest, StreamedLoadCarriesEveryTextExactlyAndUndoesABatchTheServerWarnsAbout)
{
    FQ_REQUIRE_MYSQL(server);
    auto mysql = NewMysqlTestConnection(server);
    mysql->Connect();
    mysql->ExecSQL(QStringLiteral("drop table if exists wr_stream"));
    mysql->ExecSQL(QStringLiteral("create table wr_stream (id int primary key, t text, n decimal(30,10)) engine=InnoDB "
                                  "character set utf8mb4 collate utf8mb4_bin"));
    // The stream's separators, escapes and NULL marker as data, and characters beyond 16 bits.
    const QList<QStringList> texts = {
        {"1", "tab\there", "1.5"},
        {"2", "line\nfeed\r\nand return", "-0.0000000001"},
        {"3", "back\\slash \\N \\t \\\\", "12345678901234567890.1234567891"},
        {"4", "\\N", QString()},
        {"5", QString(), "0"},
        {"6", "", "7"},
        {"7", QStringLiteral("nul\u0000byte") + QString::fromUtf8("\xF0\x9F\x98\x80 \xF0\x9D\x84\x9E"), "8"},
        {"8", "'quoted' \"double\" ; --", "9"},
    };
    // Every load here is an Append, with no key given.
    const auto load = [&](const QList<QStringList>& rows, QString* mode = nullptr) {
        TTableStruct item;
        DescribeDestination(item, *mysql, QStringLiteral("MySQL"), QStringLiteral("wr_stream"), QStringLiteral("Append"));
        TMysqlWriter writer;
        writer.SetConnection(mysql.get());
        writer.SetTableStruct(&item);
        TMemoryReader reader({"id", "t", "n"}, rows);
        const QStringList failures = CopyRows(reader, writer);
        if (mode)
            *mode = writer.WriteMode();
        return failures;
    };
    // The rows went by one load and none fell back to INSERTs.
    const auto statements = [&] {
        return ReadRows(*mysql, QStringLiteral("show session status where variable_name in ('Com_load', 'Com_insert')"));
    };
    const QList<QStringList> before = statements();
    QString mode;
    EXPECT_EQ(load(texts, &mode), QStringList());
    EXPECT_EQ(mode, QStringLiteral("load_stream"));
    const QList<QStringList> after = statements();
    ASSERT_EQ(after.size(), 2);
    // All eight rows took no INSERT and exactly one LOAD statement.
    EXPECT_EQ(after[0][1].toInt() - before[0][1].toInt(), 0) << "Com_insert";
    EXPECT_EQ(after[1][1].toInt() - before[1][1].toInt(), 1) << "Com_load";
    const QList<QStringList> stored = ReadRows(*mysql, QStringLiteral("select id, t, n from wr_stream order by id"));
    ASSERT_EQ(stored.size(), texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(stored[i][1], texts[i][1]) << "row " << i + 1;
        // Row 4's text "\N", row 5's NULL and row 6's empty text must all stay distinct.
        EXPECT_EQ(stored[i][1].isNull(), texts[i][1].isNull()) << "row " << i + 1;
    }
    // The decimal keeps digits beyond what a double holds exactly, and row 4 stays NULL.
    EXPECT_EQ(ReadRows(*mysql, QStringLiteral("select n from wr_stream where id in (2, 3, 4) order by id")),
        (QList<QStringList> {{"-0.0000000001"}, {"12345678901234567890.1234567891"}, {QString()}}));

    // A key already there: the server only warns about a streamed row it skips, so the batch is
    // undone and written again, and the one row is refused by its number; the others are stored.
    // The last batch goes at the end of the work, which names the refused rows.
    EXPECT_EQ(load({{"100", "a", "1"}, {"3", "dup", "1"}, {"101", "b", "2"}}),
        QStringList {QStringLiteral("Row 2: Duplicate entry '3' for key 'PRIMARY'")});
    // Key 3 keeps its text from the first load, not "dup".
    EXPECT_EQ(ReadRows(*mysql, QStringLiteral("select id, t from wr_stream where id in (3, 100, 101) order by id")),
        (QList<QStringList> {{"3", texts[2][1]}, {"100", "a"}, {"101", "b"}}));
    EXPECT_FALSE(mysql->InTransaction());

    // A server that takes no local loads gets the rows as INSERTs, also those of the batch made
    // while the first one was refused.
    mysql->ExecSQL(QStringLiteral("set global local_infile = 0"));
    // local_infile is a global server setting. The guard turns it back on even when an assertion
    // returns early, so later tests can stream again.
    const auto restore = qScopeGuard([&] { mysql->ExecSQL(QStringLiteral("set global local_infile = 1")); });
    QList<QStringList> many = {{"200", "x\ty", "1"}, {"201", QString(), QString()}};
    // Ids 200 to 25199 make 25000 rows, of which 24998 start at id 202.
    for (int id = 202; id < 25200; ++id)
        many.append({QString::number(id), QStringLiteral("t%1").arg(id), QStringLiteral("%1.5").arg(id)});
    EXPECT_EQ(load(many), QStringList());
    EXPECT_EQ(ReadRows(*mysql, QStringLiteral("select id, t, n from wr_stream where id between 200 and 201 order by id")),
        (QList<QStringList> {{"200", "x\ty", "1.0000000000"}, {"201", QString(), QString()}}));
    // Each of those rows holds n = id + 0.5 (id 202 gives 202.5), so the sum of the comparison
    // equals the count.
    EXPECT_EQ(ReadRows(*mysql, QStringLiteral("select count(*), sum(n = id + 0.5) from wr_stream where id >= 202")),
        (QList<QStringList> {{"24998", "24998"}}));
    EXPECT_FALSE(mysql->InTransaction());
}

TEST_F(ConvertMysqlTest, BatchAndLoaderStrategiesStoreEveryRow)
{
    FQ_REQUIRE_MYSQL(server);
    auto mysql = NewMysqlTestConnection(server);
    mysql->Connect();
    // The same rows go through each write executor, chosen by its name.
    for (const char* writeMode : {"batch_operate", "loader"}) {
        mysql->ExecSQL(QStringLiteral("drop table if exists wr_batch"));
        mysql->ExecSQL(QStringLiteral("create table wr_batch (id int primary key, v varchar(10), d date, amount decimal(8,2))"));
        TTableStruct item;
        DescribeDestination(item, *mysql, QStringLiteral("MySQL"), QStringLiteral("wr_batch"), QStringLiteral("Append"));
        TSqlCreator creator;
        creator.SetTableStruct(&item);
        TFieldValueBinder values;
        values.SetTableStruct(&item);
        TDBQuery query(mysql.get());
        // The executor gets the SQL creator, the value binder, the selected fields and the query;
        // Prepare is called once, before the first record.
        std::unique_ptr<TDBWriteExecutor> executor = TDBWriteExecutor::Create(QString::fromLatin1(writeMode));
        executor->SqlCreator = &creator;
        executor->Values = &values;
        executor->SelectedFields = &item.SelectedFields;
        executor->SetQuery(&query);
        executor->Prepare();
        // For each row: BeginRecord, one SetValue per field (row, field index, text), then Write.
        for (int row = 0; row < 2500; ++row) {
            executor->BeginRecord();
            executor->SetValue(row, 0, QString::number(row));
            // Every seventh row, starting at row 0, writes NULL. That is 358 of the 2500 rows,
            // which leaves count(v) at 2142.
            executor->SetValue(row, 1, row % 7 ? QStringLiteral("v%1").arg(row) : QString());
            executor->SetValue(row, 2, QStringLiteral("2024-03-01"));
            // Trailing fraction zeros, dropped before binding: each row keeps its own number while
            // a batch holds many rows.
            executor->SetValue(row, 3, QStringLiteral("%1.%2").arg(row).arg(row % 10 * 10, 2, 10, QChar(u'0')));
            executor->Write(row);
        }
        executor->Finish();
        EXPECT_EQ(ReadRows(*mysql, QStringLiteral("select count(*), count(v), min(d), sum(amount) from wr_batch")),
            (QList<QStringList> {{"2500", "2142", "2024-03-01", "3124875.00"}}))
            << writeMode;
    }
}

// MySQL sends BIT(n) as raw bytes: bit(1) reaches a logical field as its truth value, wider bits an
// N field as their number, through both write strategies of the DBF writer.
TEST_F(ConvertMysqlTest, BitValuesReachLogicalAndNumberFieldsAsTheirValues)
{
    FQ_REQUIRE_MYSQL(server);
    auto mysql = NewMysqlTestConnection(server);
    mysql->Connect();
    // The process id in the name keeps runs going at the same time from sharing one source table.
    const QString source = QStringLiteral("fq_bits_%1").arg(getpid());
    mysql->ExecSQL(QStringLiteral("create or replace table %1 (id int primary key, flag bit(1), b8 bit(8), b64 bit(64))")
                       .arg(source));
    // Row 1 holds the largest values: all eight bits set (255), and 2^63 − 1 in bit(64). Row 3
    // holds NULL bits and 2^40, which is 1099511627776.
    mysql->ExecSQL(QStringLiteral("insert into %1 values (1, b'1', b'11111111', 0x7FFFFFFFFFFFFFFF), "
                                  "(2, b'0', b'00000001', 0), (3, NULL, NULL, 1099511627776)")
                       .arg(source));
    QTemporaryDir dir;
    // Each format and load type writes into its own folder and its own table.
    for (const QString format : {"dfVisualFoxPro", "dfdBaseIII"}) {
        for (const QString loadType : {"Append", "Upsert"}) {
            SCOPED_TRACE((format + u' ' + loadType).toStdString());
            const QString folder = dir.filePath(format + loadType);
            QDir().mkpath(folder);
            auto dbf = ConnectDBF(folder, format);
            dbf->ExecSQL(QStringLiteral("create table t (id numeric(5,0), flag logical, b8 numeric(3,0), b64 numeric(20,0))"));
            TTableStruct item;
            DescribeDestination(item, *dbf, QStringLiteral("DBF"), QStringLiteral("t"), loadType, QStringLiteral("id"));
            TDBFWriter writer;
            writer.SetConnection(dbf.get());
            writer.SetTableStruct(&item);
            auto reader = Reader(*mysql, QStringLiteral("select id, flag, b8, b64 from %1 order by id").arg(source));
            EXPECT_EQ(CopyRows(*reader, writer), QStringList());
            const QList<QStringList> rows = ReadRows(*dbf, QStringLiteral("select * from t order by id"));
            ASSERT_EQ(rows.size(), 3);
            EXPECT_EQ(rows[0], (QStringList {"1", "1", "255", "9223372036854775807"}));
            EXPECT_EQ(rows[1], (QStringList {"2", "0", "1", "0"}));
            // Row 3 is compared without its two NULL columns, which are checked as empty below.
            EXPECT_EQ(rows[2].mid(0, 1) + rows[2].mid(3), (QStringList {"3", "1099511627776"}));
            EXPECT_TRUE(rows[2][1].isEmpty() && rows[2][2].isEmpty()) << "NULL bits stay empty";
        }
    }
    mysql->ExecSQL(QStringLiteral("drop table %1").arg(source));
}
