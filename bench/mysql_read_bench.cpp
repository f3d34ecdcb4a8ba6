// Reads a generated table of mixed columns through the "MySQL" provider of the database-access
// layer, every value as text, and times the same read by the MariaDB command-line client
// ("mariadb --quick --batch -e 'SELECT ...' > /dev/null") over TCP. Prints both times, their
// ratio and this process's peak memory after reading a fifth of the rows and after all of them.
//
// Usage: mysql_read_bench [rows] [rounds]   (default 1000000 rows, 3 rounds; best time counts)
// Server from FQ_MYSQL_HOST, FQ_MYSQL_PORT, FQ_MYSQL_USER, FQ_MYSQL_PASSWORD, FQ_MYSQL_DATABASE.

#include "BenchMysql.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "mysql/MysqlProvider.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

QString Scalar(TDBConnection& connection, const QString& sql)
{
    TDBQuery query(&connection);
    query.SetSQL(sql);
    query.Open();
    return query.Eof() ? QString() : query.AsText(0);
}

// Creates (or re-creates) the table when it does not hold exactly `rows` rows.
void EnsureTable(TDBConnection& connection, const QString& table, qint64 rows)
{
    const QString exists = Scalar(connection,
        QStringLiteral("select count(*) from information_schema.TABLES "
                       "where TABLE_SCHEMA = database() and TABLE_NAME = '%1'")
            .arg(table));
    if (exists == QLatin1String("1")
        && Scalar(connection, QStringLiteral("select count(*) from ") + table).toLongLong() == rows)
        return;
    std::printf("creating %s with %lld rows ...\n", qPrintable(table), static_cast<long long>(rows));
    std::fflush(stdout);
    connection.ExecSQL(QStringLiteral("drop table if exists ") + table);
    connection.ExecSQL(QStringLiteral("create table %1 (id int primary key, name varchar(40), amount decimal(12,2), "
                                      "price double, created datetime, day date, flag tinyint, code char(8), "
                                      "note text, n int null) default charset utf8mb4")
                           .arg(table));
    connection.ExecSQL(QStringLiteral("insert into %1 select seq, concat('Name \u00E4 ', seq), seq / 100, seq * 1.5, "
                                      "date_add('2000-01-01', interval seq minute), "
                                      "date_add('2000-01-01', interval seq mod 9000 day), seq mod 2, "
                                      "lpad(seq mod 100000, 8, '0'), if(seq mod 10 = 0, null, repeat('memo ', 4)), "
                                      "if(seq mod 7 = 0, null, seq mod 1000) from seq_1_to_%2")
                           .arg(table)
                           .arg(rows));
}

// Every value of every row as text; returns the characters read so nothing is optimised away.
qint64 ReadWithProvider(TDBConnection& connection, const QString& sql, qint64& rowsRead)
{
    TDBQuery query(&connection);
    query.SetSQL(sql);
    query.Open();
    const int columns = query.FieldCount();
    qint64 characters = 0;
    rowsRead = 0;
    for (; !query.Eof(); query.Next()) {
        for (int i = 0; i < columns; ++i)
            characters += query.AsText(i).size();
        ++rowsRead;
    }
    return characters;
}

double TimeProvider(TDBConnection& connection, const QString& sql, qint64 expectedRows)
{
    QElapsedTimer timer;
    timer.start();
    qint64 rows = 0;
    const qint64 characters = ReadWithProvider(connection, sql, rows);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (rows != expectedRows || characters == 0)
        std::fprintf(stderr, "provider read %lld rows, expected %lld\n", static_cast<long long>(rows),
            static_cast<long long>(expectedRows));
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 3;
    if (rows <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: mysql_read_bench [rows] [rounds]\n");
        return 2;
    }
    const TBenchServer server = BenchServerFromEnvironment();
    RegisterMysqlProvider();
    TDBConnection connection(QStringLiteral("MySQL"));
    connection.SetServer(server.Host);
    connection.SetPort(server.Port);
    connection.SetUsername(server.User);
    connection.SetPassword(server.Password);
    connection.SetDatabase(server.Database);
    try {
        connection.Connect();
        const QString table = QStringLiteral("bench_read_%1").arg(rows);
        EnsureTable(connection, table, rows);
        const QString sql = QStringLiteral("select * from ") + table;

        // Memory: a fifth of the rows first, then all of them; flat reading keeps the peak alike.
        qint64 read = 0;
        ReadWithProvider(connection, sql + QStringLiteral(" limit %1").arg(rows / 5), read);
        const long peakFifth = PeakRssKb();

        double bestProvider = 0;
        double bestClient = 0;
        for (int round = 0; round < rounds; ++round) {
            const double provider = TimeProvider(connection, sql, rows);
            const double client = TimeMariadbClient(server, sql);
            std::printf("round %d: provider %.3f s, mariadb client %.3f s\n", round + 1, provider, client);
            std::fflush(stdout);
            if (round == 0 || provider < bestProvider)
                bestProvider = provider;
            if (round == 0 || client < bestClient)
                bestClient = client;
        }
        const long peakAll = PeakRssKb();
        std::printf("rows: %lld, columns: 10 (int, varchar, decimal, double, datetime, date, tinyint, char, text, "
                    "int null)\n",
            static_cast<long long>(rows));
        std::printf("best provider time: %.3f s (%.0f rows/s)\n", bestProvider, double(rows) / bestProvider);
        std::printf("best mariadb client time: %.3f s\n", bestClient);
        if (bestClient > 0)
            std::printf("ratio provider / client: %.2f (aim: at most 1.20)\n", bestProvider / bestClient);
        std::printf("peak RSS after %lld rows: %ld KB; after %lld rows: %ld KB\n", static_cast<long long>(rows / 5),
            peakFifth, static_cast<long long>(rows), peakAll);
    } catch (const TException& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
