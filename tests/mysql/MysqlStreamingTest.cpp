#include "MysqlTestConnection.h"

#include "dbaccess/DBQuery.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace {

long PeakRssKb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Reads every value of a generated result of mixed columns as text, plainly or ahead on a
// thread; returns the rows read.
qint64 ReadAll(TDBConnection& connection, int rows, bool readAhead = false)
{
    TDBQuery query(&connection);
    if (readAhead)
        query.SetProviderOption(QStringLiteral("ReadAhead"), QStringLiteral("True"));
    query.SetSQL(QStringLiteral("select seq, concat('name-', seq), seq * 1.25, "
                                "date_add('2000-01-01', interval seq second), repeat('x', 60), "
                                "if(seq % 7 = 0, null, seq) from seq_1_to_%1")
                     .arg(rows));
    query.Open();
    qint64 count = 0;
    qint64 characters = 0;
    for (; !query.Eof(); query.Next()) {
        for (int i = 0; i < query.FieldCount(); ++i)
            characters += query.AsText(i).size();
        ++count;
    }
    EXPECT_GT(characters, count * 80);
    return count;
}

// A million rows stream through without being collected: the peak memory after them is
// (nearly) what it was after 200,000 rows. Collected, they would take well over 100 MB. Read
// ahead, no more than a few batches wait at any time.
TEST(MysqlStreamingTest, ReadsAMillionRowsWithFlatMemory)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer holds freed memory back for a while, so the peak memory says nothing here";
#endif
    FQ_REQUIRE_MYSQL(server);
    const std::unique_ptr<TDBConnection> connection = NewMysqlTestConnection(server);
    connection->Connect();
    EXPECT_EQ(ReadAll(*connection, 200000), 200000);
    const long afterSmall = PeakRssKb();
    EXPECT_EQ(ReadAll(*connection, 1000000), 1000000);
    EXPECT_EQ(ReadAll(*connection, 1000000, true), 1000000);
    const long afterLarge = PeakRssKb();
    EXPECT_LT(afterLarge - afterSmall, 16 * 1024)
        << "peak RSS grew from " << afterSmall << " KB to " << afterLarge << " KB";
}

// The bytes the server has sent on this connection so far.
qint64 BytesSent(TDBConnection& connection)
{
    TDBQuery status(&connection);
    status.SetSQL(QStringLiteral("show session status like 'Bytes_sent'"));
    status.Open();
    return status.AsText(1).toLongLong();
}

// A result closed after a few of its rows (a stop, a closed view) is ended on the server instead
// of being read off to its end: of 20 million rows (about 2 GB) only what was already on its way
// is sent, and the session goes on with the next statement as usual.
TEST(MysqlStreamingTest, ClosingEarlyEndsTheStatementOnTheServer)
{
    FQ_REQUIRE_MYSQL(server);
    const std::unique_ptr<TDBConnection> connection = NewMysqlTestConnection(server);
    connection->Connect();
    for (const bool readAhead : {false, true}) {
        SCOPED_TRACE(readAhead ? "read ahead" : "plain");
        const qint64 before = BytesSent(*connection);
        {
            TDBQuery query(connection.get());
            if (readAhead)
                query.SetProviderOption(QStringLiteral("ReadAhead"), QStringLiteral("True"));
            query.SetSQL(QStringLiteral("select seq, repeat('x', 100) from seq_1_to_20000000"));
            query.Open();
            for (int row = 0; row < 10; ++row, query.Next())
                ASSERT_EQ(query.AsText(0).toInt(), row + 1);
        }
        const qint64 sent = BytesSent(*connection) - before;
        EXPECT_LT(sent, 64 * 1024 * 1024) << "the server sent " << sent << " bytes for a result left after 10 rows";
        TDBQuery next(connection.get());
        next.SetSQL(QStringLiteral("select count(*) from seq_1_to_1000"));
        next.Open();
        EXPECT_EQ(next.AsText(0), QStringLiteral("1000"));
    }
}

} // namespace
