#include "MysqlTestConnection.h"

#include "dbaccess/DBQuery.h"
#include "mysql/MysqlHandle.h"
#include "mysql/MysqlReadAhead.h"

#include <gtest/gtest.h>


#include <mysql.h>

#include <optional>

namespace {

class MysqlReadAheadTest : public TMysqlConnectionTest {
protected:
    // A query reading its rows plainly or ahead on a thread.
    std::unique_ptr<TDBQuery> NewQuery(const QString& sql, bool readAhead)
    {
        auto query = std::make_unique<TDBQuery>(Connection.get());
        query->SetSQL(sql);
        if (readAhead)
            query->SetProviderOption(QStringLiteral("ReadAhead"), QStringLiteral("True"));
        return query;
    }

    QString Scalar(const QString& sql)
    {
        const std::unique_ptr<TDBQuery> query = NewQuery(sql, false);
        query->Open();
        return query->Eof() ? QStringLiteral("<no row>") : query->AsText(0);
    }
};

// Everything a reader can ask of one value.
struct TSeenValue {
    bool Null = false;
    QString Text;
    QString TextInto;
    bool TextIntoNull = false;
    QByteArray Bytes;
    bool operator==(const TSeenValue&) const = default;
};

struct TSeenResult {
    std::vector<std::vector<TSeenValue>> Rows;
    std::optional<QString> Error; // what ended the reading, when it failed
};

TSeenResult ReadAll(TDBQuery& query)
{
    TSeenResult seen;
    QString reused; // kept between rows, as the conversion reader keeps its strings
    try {
        query.Open();
        for (; !query.Eof(); query.Next()) {
            std::vector<TSeenValue> row;
            for (int i = 0; i < query.FieldCount(); ++i) {
                TSeenValue value;
                value.Null = query.IsNull(i);
                value.Text = query.AsText(i);
                value.TextIntoNull = !query.AsTextInto(i, reused);
                value.TextInto = value.TextIntoNull ? QString() : reused;
                value.Bytes = query.AsBytes(i);
                row.push_back(value);
            }
            seen.Rows.push_back(std::move(row));
        }
    } catch (const TException& error) {
        seen.Error = error.Message();
    }
    return seen;
}

// The first difference of two results, or an empty text.
std::string FirstDifference(const TSeenResult& plain, const TSeenResult& ahead)
{
    if (plain.Rows.size() != ahead.Rows.size())
        return "row counts " + std::to_string(plain.Rows.size()) + " and " + std::to_string(ahead.Rows.size());
    for (std::size_t r = 0; r < plain.Rows.size(); ++r) {
        for (std::size_t c = 0; c < plain.Rows[r].size(); ++c) {
            if (!(plain.Rows[r][c] == ahead.Rows[r][c]))
                return "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1);
        }
    }
    if (plain.Error != ahead.Error)
        return "errors " + plain.Error.value_or(QString()).toStdString() + " and "
            + ahead.Error.value_or(QString()).toStdString();
    return {};
}

TEST_F(MysqlReadAheadTest, GivesTheValuesOfThePlainCursorByteForByte)
{
    Exec(QStringLiteral("drop table if exists readahead_mix"));
    Exec(QStringLiteral("create table readahead_mix (id int primary key, v varchar(50), b varbinary(20), "
                        "t longtext, d decimal(30,10), bt bit(12), dt datetime(6), j blob) default charset utf8mb4"));
    // Rows enough for many batches; NULL and empty alternate in every column that has both.
    Exec(QStringLiteral(
        "insert into readahead_mix select seq, "
        "case seq % 5 when 0 then null when 1 then '' when 2 then concat('Gr\u00FC\u00DFe \U0001F600 ', seq) "
        "else concat('row ', seq) end, "
        "case seq % 4 when 0 then null when 1 then x'' when 2 then x'00FF1A00' else unhex(hex(seq)) end, "
        "if(seq % 7 = 0, null, repeat('\u00E4x', seq % 300)), seq / 7, seq % 4096, "
        "date_add('2000-01-01', interval seq * 1000001 microsecond), if(seq % 3 = 0, x'FF00FE', null) "
        "from seq_1_to_3000"));
    // One row far bigger than a batch.
    Exec(QStringLiteral("update readahead_mix set t = repeat('Zeile \u2713 ', 400000) where id = 1500"));

    const QString sql = QStringLiteral("select * from readahead_mix order by id");
    const TSeenResult plain = ReadAll(*NewQuery(sql, false));
    const TSeenResult ahead = ReadAll(*NewQuery(sql, true));
    ASSERT_FALSE(plain.Error) << plain.Error->toStdString();
    ASSERT_EQ(plain.Rows.size(), 3000u);
    EXPECT_EQ(FirstDifference(plain, ahead), "");

    // And what both give is right.
    const auto& row1 = ahead.Rows[0];
    EXPECT_FALSE(row1[1].Null);
    EXPECT_FALSE(row1[1].Text.isNull());
    EXPECT_TRUE(row1[1].Text.isEmpty());
    EXPECT_FALSE(row1[2].Null);
    EXPECT_TRUE(row1[2].Bytes.isEmpty());
    EXPECT_TRUE(ahead.Rows[4][1].Null);
    EXPECT_TRUE(ahead.Rows[4][1].TextIntoNull);
    EXPECT_EQ(ahead.Rows[1][1].Text, QStringLiteral("Gr\u00FC\u00DFe \U0001F600 2"));
    EXPECT_EQ(ahead.Rows[1][2].Bytes, QByteArray("\x00\xFF\x1A\x00", 4));
    EXPECT_EQ(ahead.Rows[1][2].Text, QString::fromLatin1("\x00\xFF\x1A\x00", 4));
    EXPECT_EQ(ahead.Rows[2][7].Bytes, QByteArray("\xFF\x00\xFE", 3));
    EXPECT_EQ(ahead.Rows[1499][3].Text.size(), 8 * 400000);
    EXPECT_EQ(ahead.Rows[1499][3].Bytes.size(), 10 * 400000);
    EXPECT_EQ(ahead.Rows[2999][5].Text, QStringLiteral("3000"));
    Exec(QStringLiteral("drop table readahead_mix"));
}

// The server fails the statement after it sent rows: every row before the failure arrives, then
// the failure, and the connection stays usable.
TEST_F(MysqlReadAheadTest, AFailureMidStreamComesAfterEveryRowBeforeIt)
{
    const QString sql = QStringLiteral(
        "select seq, if(seq = 3000, (select 1 union select 2), seq) from seq_1_to_6000");
    for (const bool readAhead : {false, true}) {
        SCOPED_TRACE(readAhead ? "read ahead" : "plain");
        const TSeenResult seen = ReadAll(*NewQuery(sql, readAhead));
        ASSERT_EQ(seen.Rows.size(), 2999u);
        EXPECT_EQ(seen.Rows.back()[0].Text, QStringLiteral("2999"));
        EXPECT_EQ(seen.Error, QStringLiteral("Subquery returns more than 1 row"));
        EXPECT_TRUE(Connection->IsConnected());
        EXPECT_EQ(Scalar(QStringLiteral("select 2")), QStringLiteral("2"));
    }
}

// A link killed while rows are read ahead is a failure, never a short result.
TEST_F(MysqlReadAheadTest, ALinkLostWhileReadingAheadFailsTheRead)
{
    const QString id = Scalar(QStringLiteral("select connection_id()"));
    const std::unique_ptr<TDBQuery> query
        = NewQuery(QStringLiteral("select seq, repeat('x', 100) from seq_1_to_5000000"), true);
    query->Open();
    const std::unique_ptr<TDBConnection> killer = NewMysqlTestConnection(Server);
    killer->Connect();
    killer->ExecSQL(QStringLiteral("kill ") + id);
    qint64 rows = 0;
    std::optional<QString> error;
    try {
        for (; !query->Eof(); query->Next())
            ++rows;
    } catch (const TDBException& failure) {
        error = failure.Message();
    }
    ASSERT_TRUE(error) << "the result ended after " << rows << " rows without an error";
    EXPECT_LT(rows, 5000000);
    EXPECT_FALSE(Connection->IsConnected());
    Connection->Connect();
    EXPECT_NE(Scalar(QStringLiteral("select connection_id()")), id);
}

// The connection is free as soon as the last row is current, also at batch edges, and closing
// in the middle of a large result neither hangs nor leaves the connection busy.
TEST_F(MysqlReadAheadTest, FreesTheConnectionAtTheLastRowAndWhenClosedEarly)
{
    for (const int count : {0, 1, 255, 256, 257, 1000}) {
        SCOPED_TRACE(count);
        const std::unique_ptr<TDBQuery> query = NewQuery(
            count == 0 ? QStringLiteral("select 1 from dual where false")
                       : QStringLiteral("select seq, concat('v', seq) from seq_1_to_%1").arg(count),
            true);
        query->Open();
        while (!query->Eof() && query->RecNo() < count)
            query->Next();
        EXPECT_EQ(query->RecNo(), count);
        EXPECT_EQ(Connection->ExecSQL(QStringLiteral("do 1")), 0);
        if (count > 0) {
            EXPECT_EQ(query->AsText(1), QStringLiteral("v%1").arg(count));
            query->Next();
        }
        EXPECT_TRUE(query->Eof());
    }

    for (const int read : {0, 3, 600}) {
        SCOPED_TRACE(read);
        const std::unique_ptr<TDBQuery> query
            = NewQuery(QStringLiteral("select seq, repeat('y', 200) from seq_1_to_300000"), true);
        query->Open();
        for (int i = 1; i < read; ++i)
            query->Next();
        EXPECT_EQ(query->AsText(0), QString::number(std::max(read, 1)));
        if (read == 600)
            query->Close();
        // Otherwise the query is destroyed while the thread waits for room.
    }
    EXPECT_EQ(Scalar(QStringLiteral("select 3")), QStringLiteral("3"));

    // Disconnecting, or destroying the connection, ends the thread before the session goes.
    const std::unique_ptr<TDBQuery> open
        = NewQuery(QStringLiteral("select seq, repeat('z', 200) from seq_1_to_300000"), true);
    open->Open();
    Connection->Disconnect();
    EXPECT_FALSE(open->Active());
    Connection->Connect();
    open->Open();
    open->Next();
    EXPECT_EQ(open->AsText(0), QStringLiteral("2"));
    Connection.reset();
    EXPECT_FALSE(open->Active());
}

// The hand-over itself, with batches of a row or a few and room for one or two: every row
// arrives once and in order, NULL apart from empty, and stopping early neither hangs nor loses
// the connection. So with a result that the first batch, read before any thread starts, holds
// whole, fills exactly, or misses by a row.
TEST(MysqlReadAheadQueueTest, HandsOverEveryRowWhateverTheLimits)
{
    FQ_REQUIRE_MYSQL(server);
    struct TCase {
        TMysqlReadAheadLimits Limits;
        int StopAfter; // rows taken before the reader is dropped; 0 reads to the end
        int Rows = 20000;
    };
    const TCase cases[] = {
        {{1, 1 << 20, 1, 1}, 0},
        {{7, 1 << 20, 1, 99}, 0},
        {{1000, 64, 2, 2}, 0},
        {{3, 1 << 20, 2, 4}, 0},
        {{1, 1 << 20, 1, 1}, 5},
        {{3, 1 << 20, 2, 4}, 500},
        {{512, 1 << 20, 4, 3}, 0, 10},
        {{10, 1 << 20, 4, 3}, 0, 10},
        {{10, 1 << 20, 4, 3}, 0, 11},
        {{512, 1 << 20, 4, 3}, 3, 10},
    };
    const TMysqlHandle connection(mysql_init(nullptr));
    MYSQL* mysql = connection.get();
    ASSERT_NE(mysql, nullptr);
    ASSERT_TRUE(mysql_real_connect(mysql, server.Host.toUtf8().constData(), server.User.toUtf8().constData(),
        server.Password.toUtf8().constData(), server.Database.toUtf8().constData(), unsigned(server.Port), nullptr, 0))
        << mysql_error(mysql);
    for (const TCase& test : cases) {
        SCOPED_TRACE(testing::Message() << "rows per batch " << test.Limits.BatchRows << ", stop after "
                                        << test.StopAfter << ", rows " << test.Rows);
        const int rows = test.Rows;
        const QByteArray sql = "select seq, if(seq % 3 = 0, null, repeat('x', seq % 50)) from seq_1_to_"
            + QByteArray::number(rows);
        ASSERT_EQ(mysql_real_query(mysql, sql.constData(), (unsigned long)sql.size()), 0) << mysql_error(mysql);
        TMysqlResult result(mysql_use_result(mysql));
        ASSERT_NE(result, nullptr);
        int expected = 1;
        bool failed = false;
        {
            TMysqlReadAhead reader(mysql, result.get(), test.Limits);
            std::unique_ptr<TMysqlRowBatch> batch;
            bool last = false;
            while (!last && !failed && (test.StopAfter == 0 || expected <= test.StopAfter)) {
                batch = reader.Next(std::move(batch));
                last = batch->Last;
                failed = batch->ReadFailed;
                for (qsizetype r = 0; r < batch->Rows(); ++r, ++expected) {
                    const auto& seq = batch->Value(r, 0);
                    const auto& text = batch->Value(r, 1);
                    ASSERT_EQ(QByteArray(batch->Bytes(seq), seq.Length), QByteArray::number(expected));
                    ASSERT_EQ(text.Length, expected % 3 == 0 ? -1 : expected % 50);
                    ASSERT_EQ(text.Length < 0, batch->Bytes(text) == nullptr);
                }
            }
        }
        result.reset(); // after the reader's thread ended, before the next statement
        EXPECT_FALSE(failed) << mysql_error(mysql);
        if (test.StopAfter == 0)
            EXPECT_EQ(expected, rows + 1);
        else
            EXPECT_GT(expected, test.StopAfter);
        EXPECT_EQ(mysql_query(mysql, "do 1"), 0) << mysql_error(mysql);
    }
}

// A row is copied whole when its values lie in one stretch, as the client library leaves them,
// and value by value when they do not; either way each value keeps its bytes and NULL its NULL.
TEST(MysqlRowBatchTest, CopiesRowsInOneStretchOrValueByValue)
{
    // "\x02ab\xFB\x00\x03xyz": values "ab", NULL, "" and "xyz" behind their length prefixes.
    char packet[] = "\x02" "ab" "\xFB" "\x00" "\x03" "xyz";
    char* inPacket[] = {packet + 1, nullptr, packet + 5, packet + 6};
    char apartA[] = "xyz";
    char apartB[] = "ab";
    char* apart[] = {apartB, nullptr, apartA + 3, apartA}; // the last value before the first
    const unsigned long lengths[] = {2, 0, 0, 3};
    char* allNull[] = {nullptr, nullptr, nullptr, nullptr};
    const unsigned long noLengths[] = {0, 0, 0, 0};

    TMysqlRowBatch batch(4);
    batch.AppendRow(inPacket, lengths);
    batch.AppendRow(apart, lengths);
    batch.AppendRow(allNull, noLengths);
    ASSERT_EQ(batch.Rows(), 3);
    for (qsizetype row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(QByteArray(batch.Bytes(batch.Value(row, 0)), 2), "ab");
        EXPECT_EQ(batch.Bytes(batch.Value(row, 1)), nullptr);
        EXPECT_STREQ(batch.Bytes(batch.Value(row, 2)), "");
        EXPECT_EQ(QByteArray(batch.Bytes(batch.Value(row, 3)), 3), "xyz");
    }
    for (qsizetype column = 0; column < 4; ++column)
        EXPECT_EQ(batch.Bytes(batch.Value(2, column)), nullptr);
}

} // namespace
