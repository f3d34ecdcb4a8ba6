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

} // namespace
