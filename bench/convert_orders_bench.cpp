// Reads an orders-like MySQL table with the conversion's reader and writes it with the DBF writer
// (one row at a time) into a Visual FoxPro table with a memo file, and times the same read by the
// MariaDB command-line client ("mariadb --quick" to /dev/null) in the same run. Then times a keyed
// Upsert of 100,000 rows into a table of 100,000 rows against an Append of the same rows.
//
// Usage: convert_orders_bench [rows] [upsert rows] [rounds]   (default 1000000, 100000 and 3; the best
//        time of each side counts)
// Server from FQ_MYSQL_HOST, FQ_MYSQL_PORT, FQ_MYSQL_USER, FQ_MYSQL_PASSWORD, FQ_MYSQL_DATABASE.

#include "BenchMysql.h"
#include "app/KindRegistration.h"
#include "convert/ConnDBReader.h"
#include "convert/DBFWriter.h"
#include "core/TableStruct.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "dbfstore/DBFConnection.h"
#include "mysql/MysqlProvider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

// Divides the elapsed nanoseconds by 1e9 and keeps the fraction, so a timer at 1,250,000,000 ns
// gives 1.25 seconds.
double Seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// Creates and fills the source table only when information_schema finds no table of that name in
// the current database. A table left by an earlier run is reused as it is, whatever rows it holds.
void EnsureOrders(TDBConnection& mysql, const QString& table, qint64 rows)
{
    TDBQuery count(&mysql);
    count.SetSQL(QStringLiteral("select count(*) from information_schema.TABLES where TABLE_SCHEMA = database() "
                                "and TABLE_NAME = '%1'")
                     .arg(table));
    count.Open();
    // The schema count is 1 when the table exists, and then nothing is created or inserted.
    if (count.AsText(0) == QLatin1String("1"))
        return;
    count.Close();
    std::printf("creating %s with %lld rows ...\n", qPrintable(table), static_cast<long long>(rows));
    std::fflush(stdout);
    mysql.ExecSQL(QStringLiteral("create table %1 (id int primary key, customer varchar(50), amount decimal(12,2), "
                                 "qty int, price double, day date, created datetime, paid tinyint(1), note text) "
                                 "default charset utf8mb4")
                      .arg(table));
    // Rows come from MariaDB's sequence table seq_1_to_N, so ids run from 1 to rows. For seq
    // 12345: amount 123.45, qty 345 (12345 mod 500), price 517.5 (345 × 1.5), paid 1. Only every
    // fourth row has a note; the others get null. The customer and note texts hold non-ASCII
    // letters.
    mysql.ExecSQL(QStringLiteral("insert into %1 select seq, concat('Kunde M\u00FCller \u00E9 ', seq), seq / 100, seq mod 500, "
                                 "(seq mod 1000) * 1.5, date_add('2000-01-01', interval seq mod 9000 day), "
                                 "date_add('2000-01-01', interval seq minute), seq mod 2, "
                                 "if(seq mod 4 = 0, concat('Lieferung \u00FC ', repeat('x', seq mod 200)), null) "
                                 "from seq_1_to_%2")
                      .arg(table)
                      .arg(rows));
}

// The target keeps the source's column order, which Convert needs because it copies reader column
// i into kept value i. Only id may not be null.
void CreateTarget(TDBConnection& dbf, const QString& table)
{
    dbf.ExecSQL(QStringLiteral("create table %1 ([id] numeric(10,0), [customer] char(50) null, [amount] numeric(14,2) "
                               "null, [qty] integer null, [price] numeric(20,6) null, [day] date null, "
                               "[created] datetime null, [paid] logical null, [note] memo null)")
                    .arg(table));
}

// Reader and DBF writer, row by row as the row converter does; returns the rows written.
qint64 Convert(TDBConnection& mysql, TDBConnection& dbf, const QString& sql, const QString& target,
    const QString& loadType, qint64& failures)
{
    // LoadType chooses between Append and Upsert, and UpdateKey names id as the key field.
    TTableStruct item;
    item.SetDBType(QStringLiteral("DBF"));
    item.TableName = target;
    item.LoadType = loadType;
    item.UpdateKey = QStringLiteral("id");
    item.FieldNames = {"id", "customer", "amount", "qty", "price", "day", "created", "paid", "note"};
    item.SetSelectedFields(item.FieldNames);
    TDBFWriter writer;
    writer.SetConnection(&dbf);
    writer.SetTableStruct(&item);
    TConnDBReader reader;
    reader.SetConnection(&mysql);
    reader.ItemKind = QStringLiteral("Query");
    reader.TableName = target;
    reader.SqlText = sql;
    // The order of calls is reader Open, writer BeforeWork, then GotoIndex(1) before any row is
    // read. AfterWork and the reader's Close end the work.
    reader.Open();
    writer.BeforeWork();
    reader.GotoIndex(1);
    qint64 rows = 0;
    failures = 0;
    // The count is read once. Values go by position, so it has to match the nine fields of the
    // target.
    const int columns = reader.ColumnCount();
    while (reader.HasNext()) {
        // A row whose write throws is counted in failures and still counted in rows. The result is
        // therefore rows read, not rows stored. Only the first three errors are printed.
        try {
            writer.BeginRecord();
            for (int i = 0; i < columns; ++i)
                writer.SetKeptValue(i, reader.FilteredValue(i));
            writer.Write();
        } catch (const TException& error) {
            if (++failures <= 3)
                std::fprintf(stderr, "%s\n", error.what());
        }
        ++rows;
        reader.Next();
    }
    writer.AfterWork();
    reader.Close();
    return rows;
}

// The time of one conversion into target.
double TimedConvert(TDBConnection& mysql, TDBConnection& dbf, const QString& sql, const QString& target,
    const QString& loadType, qint64& failures, qint64& written)
{
    // The time includes opening the reader, running the query and AfterWork, since all of them
    // happen inside Convert.
    QElapsedTimer timer;
    timer.start();
    written = Convert(mysql, dbf, sql, target, loadType, failures);
    return Seconds(timer);
}

// The best of the times offered.
struct TBest {
    double Seconds = 0;
    // Zero marks that nothing has been offered yet, so the first offer is taken as it is. After
    // that the smaller value is kept: offers of 2.4, 1.9 and 2.1 leave 1.9.
    void Offer(double seconds) { Seconds = Seconds == 0 ? seconds : std::min(Seconds, seconds); }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const qint64 upsertRows = argc > 2 ? QByteArray(argv[2]).toLongLong() : 100000;
    // Rounds are at least 1, even for 0, negative or unreadable input, so every TBest gets at
    // least one offer.
    const int rounds = std::max(1, argc > 3 ? QByteArray(argv[3]).toInt() : 3);
    // Registration comes before the connections below are made by provider name.
    RegisterKinds();
    RegisterDBFProvider();
    const TBenchServer server = BenchServerFromEnvironment();
    TDBConnection mysql(QStringLiteral("MySQL"));
    mysql.SetServer(server.Host);
    mysql.SetPort(server.Port);
    mysql.SetUsername(server.User);
    mysql.SetPassword(server.Password);
    mysql.SetDatabase(server.Database);
    // QTemporaryDir removes the folder and the DBF files in it when main returns.
    QTemporaryDir folder;
    try {
        mysql.Connect();
        // The row count is part of the source name, so each count gets its own table and
        // EnsureOrders fills it only once.
        const QString source = QStringLiteral("bench_orders_%1").arg(rows);
        EnsureOrders(mysql, source, rows);
        const QString sql = QStringLiteral("select * from ") + source;
        TDBConnection dbf(QStringLiteral("DBF"));
        dbf.SetDatabase(folder.path());
        dbf.SetProviderOption(QStringLiteral("Direct"), QStringLiteral("True"));
        dbf.SetProviderOption(QStringLiteral("DBFFormat"), QStringLiteral("dfVisualFoxPro"));
        dbf.Connect();

        // Rounds, each into new tables, against the client's read in the same round; the best of
        // each side counts, as the machine's other work slows either at random.
        TBest convertTime;
        TBest clientTime;
        qint64 written = 0;
        qint64 failures = 0;
        for (int round = 1; round <= rounds; ++round) {
            // Each round gets a new target, which is dropped at the end of the round.
            const QString target = QStringLiteral("orders%1").arg(round);
            CreateTarget(dbf, target);
            const double convert = TimedConvert(mysql, dbf, sql, target, QStringLiteral("Append"), failures, written);
            const double client = TimeMariadbClient(server, sql);
            // The ratio is conversion over client time: 3.2 s against 2.0 s prints 1.60.
            std::printf("round %d: convert %.3f s, mariadb --quick %.3f s, ratio %.2f\n", round, convert, client,
                convert / client);
            std::fflush(stdout);
            convertTime.Offer(convert);
            clientTime.Offer(client);
            dbf.ExecSQL(QStringLiteral("drop table ") + target);
        }
        // ru_maxrss is the peak of the whole process so far, in kilobytes on Linux, so it covers
        // every round.
        const long peak = PeakRssKb();
        std::printf("convert %lld rows (%lld failed) MySQL -> Visual FoxPro with memo: best %.3f s\n",
            static_cast<long long>(written), static_cast<long long>(failures), convertTime.Seconds);
        std::printf("mariadb --quick to /dev/null: best %.3f s; ratio %.2f (target at most 1.6)\n", clientTime.Seconds,
            convertTime.Seconds / clientTime.Seconds);
        std::printf("peak RSS: %ld KB (target at most 65536 KB)\n", peak);

        // Ids start at 1, so id <= upsertRows selects the first upsertRows source rows, 100,000 by
        // default.
        const QString part = sql + QStringLiteral(" where id <= %1").arg(upsertRows);
        TBest appendTime;
        TBest upsertTime;
        for (int round = 1; round <= rounds; ++round) {
            const QString target = QStringLiteral("keyed%1").arg(round);
            CreateTarget(dbf, target);
            // Append first fills the empty target with these rows. Upsert then writes the same
            // rows keyed on id, so every upserted row meets an existing key. Each call overwrites
            // failures and written, so the printed failure count is that of the last round's
            // Upsert.
            appendTime.Offer(TimedConvert(mysql, dbf, part, target, QStringLiteral("Append"), failures, written));
            upsertTime.Offer(TimedConvert(mysql, dbf, part, target, QStringLiteral("Upsert"), failures, written));
            dbf.ExecSQL(QStringLiteral("drop table ") + target);
        }
        std::printf("%lld rows: Append best %.3f s, keyed Upsert into %lld rows best %.3f s (%lld failed); ratio %.2f "
                    "(target at most 3)\n",
            static_cast<long long>(upsertRows), appendTime.Seconds, static_cast<long long>(upsertRows),
            upsertTime.Seconds, static_cast<long long>(failures), upsertTime.Seconds / appendTime.Seconds);
    } catch (const TException& error) {
        // A TException from connecting, from SQL or from outside the row loop ends the run with
        // exit code 1.
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
