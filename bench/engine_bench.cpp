// The whole engine on one Table To Table item: an orders-like MariaDB table into a Visual FoxPro
// table with a memo field, through the session, executor and row converter as a command-line run
// uses them. Timed in the same run against the MariaDB client reading the same rows to /dev/null
// ("mariadb --quick") and against the bare reader-to-writer loop (the readers and writers without
// the engine). The peak memory of engine runs of 100k and of all rows is taken in child processes
// of their own, so each peak is that run's alone.
//
// Usage: engine_bench [rows] [rounds]   (default 1000000 rows, 4 rounds; best time counts)
//        engine_bench --rss rows        (one engine run; prints its peak RSS)
// Server from FQ_MYSQL_HOST, FQ_MYSQL_PORT, FQ_MYSQL_USER, FQ_MYSQL_PASSWORD, FQ_MYSQL_DATABASE.
// FQ_BENCH_KEEP names an empty folder that gets the DBF files instead of a temporary one, so the
// files of two builds can be compared byte for byte.

#include "app/DBToDBSessionObjectFactory.h"
#include "app/KindRegistration.h"
#include "convert/ConvertOutputer.h"
#include "convert/ConvertSession.h"
#include "convert/ConvertSessionExecutor.h"
#include "convert/DataReader.h"
#include "convert/DataWriter.h"
#include "convert/ReaderFactory.h"
#include "convert/WriterFactory.h"
#include "core/DBGlobalStore.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "options/DestSetOptions.h"
#include "options/SourceSetOptions.h"
#include "platform/Exception.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

QString Env(const char* name, const char* fallback)
{
    const QByteArray value = qgetenv(name);
    return value.isEmpty() ? QString::fromLatin1(fallback) : QString::fromLocal8Bit(value);
}

long PeakRssMb()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

double Seconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e9;
}

// Both sides logged on and published, as a command-line run has them.
class TBenchSides {
public:
    TBenchSides()
    {
        RegisterKinds();
        Source = std::make_unique<TDBObjectFactory>(QStringLiteral("Mysql"));
        if (!Source->GetLogon()->LogonByCmd({"mysql_server=" + Env("FQ_MYSQL_HOST", "127.0.0.1"),
                "mysql_port=" + Env("FQ_MYSQL_PORT", "3306"), "mysql_username=" + Env("FQ_MYSQL_USER", "root"),
                "mysql_password=" + Env("FQ_MYSQL_PASSWORD", ""), "mysql_database=" + Env("FQ_MYSQL_DATABASE", "test")}))
            throw TException(QStringLiteral("cannot log on to the MariaDB server"));
        Dest = std::make_unique<TDBObjectFactory>(QStringLiteral("DBF"));
        const QString folder = Env("FQ_BENCH_KEEP", "").isEmpty() ? Folder.path() : Env("FQ_BENCH_KEEP", "");
        if (!Dest->GetLogon()->LogonByCmd({"dbf_database=" + folder, "dbf_format=dfVisualFoxPro"}))
            throw TException(QStringLiteral("cannot open the DBF folder"));
        Dest->GetConnection()->ExecSQL(QStringLiteral(
            "create table orders (id integer, customer_id integer, customer char(40), status char(12), "
            "amount numeric(12,2), ordered datetime, shipped date, note memo)"));
        TDBGlobalStore::SourceDBFactory = Source.get();
        TDBGlobalStore::DestDBFactory = Dest.get();
    }
    ~TBenchSides()
    {
        TDBGlobalStore::SourceDBFactory = nullptr;
        TDBGlobalStore::DestDBFactory = nullptr;
    }

    TDBConnection& Mysql() const { return *Source->GetConnection(); }

    QTemporaryDir Folder;
    std::unique_ptr<TDBObjectFactory> Source;
    std::unique_ptr<TDBObjectFactory> Dest;
};

QString OrdersTable(qint64 rows)
{
    return QStringLiteral("bench_engine_orders_%1").arg(rows); // apart from convert_orders_bench's table
}

void EnsureOrders(TDBConnection& mysql, qint64 rows)
{
    const QString table = OrdersTable(rows);
    try {
        TDBQuery count(&mysql);
        count.SetSQL(QStringLiteral("select count(*) from ") + table);
        count.Open();
        if (count.AsText(0).toLongLong() == rows)
            return;
    } catch (const TException&) {
    }
    std::printf("creating %s ...\n", qPrintable(table));
    std::fflush(stdout);
    mysql.ExecSQL(QStringLiteral("create or replace table %1 (id int primary key, customer_id int, customer varchar(40), "
                                 "status varchar(12), amount decimal(12,2), ordered datetime, shipped date null, "
                                 "note text null) default charset utf8mb4")
                      .arg(table));
    mysql.ExecSQL(QStringLiteral("insert into %1 select seq, seq mod 5000, concat('Customer ', seq mod 5000, ' \u00F6'), "
                                 "elt(1 + seq mod 3, 'open', 'shipped', 'cancelled'), (seq mod 100000) / 100, "
                                 "date_add('2010-01-01', interval seq minute), "
                                 "if(seq mod 3 = 0, null, date_add('2010-01-01', interval seq mod 4000 day)), "
                                 "if(seq mod 4 = 0, null, concat('Deliver to door ', seq, '; call first.')) "
                                 "from seq_1_to_%2")
                      .arg(table)
                      .arg(rows));
}

// A Table To Table session of the orders table into the DBF table, made by the product's factory.
std::unique_ptr<TConvertSession> OrdersSession(TSessionObjectFactory& factory, qint64 rows)
{
    auto session = factory.NewSession(TConvertTypeOptions::CreateFromConvertType(QStringLiteral("TableToTable")));
    auto& source = dynamic_cast<TTableSourceOptions&>(session->SourceSetOptions->Source());
    source.SetSchema(Env("FQ_MYSQL_DATABASE", "test"));
    source.SetItemName(OrdersTable(rows));
    auto& dest = dynamic_cast<TTableDestOptions&>(session->DestSetOptions->Dest());
    dest.Table->DestTable = QStringLiteral("orders");
    dest.Table->LoadType = QStringLiteral("Replace");
    return session;
}

// The full engine: the session run by the executor.
double RunEngine(qint64 rows)
{
    auto factory = TDBToDBSessionObjectFactory::Create();
    auto session = OrdersSession(*factory, rows);
    TConvertSessionExecutor executor;
    TLogConvertOutputer outputer; // no file: the lines are dropped
    executor.SetSession(session.get());
    executor.SetOutputer(&outputer);
    QElapsedTimer timer;
    timer.start();
    if (!executor.Execute() || executor.TotalRecords() != rows || !executor.FailedItems().isEmpty())
        throw TException(QStringLiteral("the engine converted %1 of %2 rows").arg(executor.TotalRecords()).arg(rows));
    return Seconds(timer);
}

// The reader and the writer of the same item driven by a bare loop, without session, item,
// converter, status or outputer.
double RunBareLoop(qint64 rows)
{
    auto factory = TDBToDBSessionObjectFactory::Create();
    auto session = OrdersSession(*factory, rows);
    TSourceOptions& source = session->SourceSetOptions->Source();
    TDestOptions& dest = session->DestSetOptions->Dest();
    QElapsedTimer timer;
    timer.start();
    TReaderFactory readers;
    TWriterFactory writers;
    TDataReader& reader = *readers.Reader(source, source.PrepareConvert());
    TDataWriter& writer = *writers.Writer(dest, dest.PrepareConvert());
    reader.Open();
    writer.BeforeWork();
    reader.GotoIndex(1);
    const int columns = reader.ColumnCount();
    qint64 written = 0;
    while (reader.HasNext()) {
        writer.BeginRecord();
        for (int i = 0; i < columns; ++i)
            writer.SetKeptValue(i, reader.FilteredValue(i));
        writer.Write();
        ++written;
        reader.Next();
    }
    writer.AfterWork();
    reader.Close();
    if (written != rows)
        throw TException(QStringLiteral("the bare loop wrote %1 of %2 rows").arg(written).arg(rows));
    return Seconds(timer);
}

double RunClient(qint64 rows)
{
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MYSQL_PWD"), Env("FQ_MYSQL_PASSWORD", ""));
    client.setProcessEnvironment(env);
    client.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    client.start(QStringLiteral("mariadb"),
        {QStringLiteral("--quick"), QStringLiteral("--batch"), QStringLiteral("--protocol=TCP"), QStringLiteral("-h"),
            Env("FQ_MYSQL_HOST", "127.0.0.1"), QStringLiteral("-P"), Env("FQ_MYSQL_PORT", "3306"), QStringLiteral("-u"),
            Env("FQ_MYSQL_USER", "root"), Env("FQ_MYSQL_DATABASE", "test"), QStringLiteral("-e"),
            QStringLiteral("select * from ") + OrdersTable(rows)});
    if (!client.waitForFinished(-1) || client.exitCode() != 0)
        throw TException(QStringLiteral("the mariadb client failed: ") + QString::fromLocal8Bit(client.readAllStandardError()));
    return Seconds(timer);
}

// A child process of this program that runs the engine once over rows rows; its peak RSS in MB.
long ChildPeak(const QString& program, qint64 rows)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(program, {QStringLiteral("--rss"), QString::number(rows)});
    child.waitForFinished(-1);
    const QByteArray out = child.readAllStandardOutput().trimmed();
    return child.exitCode() == 0 ? out.split('\n').last().toLong() : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    try {
        if (argc > 2 && QByteArray(argv[1]) == "--rss") {
            const qint64 rows = QByteArray(argv[2]).toLongLong();
            TBenchSides sides;
            EnsureOrders(sides.Mysql(), rows);
            RunEngine(rows);
            std::printf("%ld\n", PeakRssMb());
            return 0;
        }
        const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
        const int rounds = argc > 2 ? QByteArray(argv[2]).toInt() : 4;
        {
            TBenchSides sides;
            EnsureOrders(sides.Mysql(), rows);
            EnsureOrders(sides.Mysql(), 100000);
            double engine = 0, bare = 0, client = 0;
            for (int round = 0; round < rounds; ++round) {
                // The two writers take turns at going first, so the write-back of one run's files
                // does not always slow the same one.
                double e = 0, b = 0;
                if (round % 2 == 0) {
                    e = RunEngine(rows);
                    b = RunBareLoop(rows);
                } else {
                    b = RunBareLoop(rows);
                    e = RunEngine(rows);
                }
                const double c = RunClient(rows);
                std::printf("round %d: engine %.3f s, bare reader-writer loop %.3f s, mariadb --quick %.3f s\n", round + 1,
                    e, b, c);
                std::fflush(stdout);
                engine = round == 0 ? e : std::min(engine, e);
                bare = round == 0 ? b : std::min(bare, b);
                client = round == 0 ? c : std::min(client, c);
            }
            std::printf("rows: %lld (orders: int, int, varchar, varchar, decimal, datetime, date null, text null) "
                        "into Visual FoxPro with memo\n",
                static_cast<long long>(rows));
            std::printf("best engine %.3f s (%.0f rows/s), bare loop %.3f s, mariadb --quick %.3f s\n", engine,
                double(rows) / engine, bare, client);
            std::printf("engine / mariadb --quick: %.2f (target <= 1.60)\n", engine / client);
            std::printf("engine overhead over the bare reader-writer loop: %.1f %% (target <= 10 %%)\n",
                (engine / bare - 1) * 100);
        }
        const QString program = QCoreApplication::applicationFilePath();
        std::printf("peak RSS of an engine run: 100000 rows %ld MB, %lld rows %ld MB (target <= 64 MB, flat)\n",
            ChildPeak(program, 100000), static_cast<long long>(rows), ChildPeak(program, rows));
    } catch (const TException& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
