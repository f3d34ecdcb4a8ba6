// The cost of the DBF provider's SQL layer.
//
// 1. Prepared INSERTs (the converter's statement text and parameter kinds) into a Visual FoxPro
//    and a dBase III table with a memo field, committed every 1000 rows, against the table
//    object's own appends of the same values in the same run, unbuffered and buffered as the store
//    buffers a transaction. The figure that counts is the ratio to the buffered appends.
// 2. Keyed UPDATEs (one per row, in random key order) into a table of as many rows: inside
//    transactions committed every 1000 rows, for a tenth of the rows and for all of them (the time
//    must grow like n log n), for comparison each one in a transaction of its own, and the same
//    statement left to SQLite.
// 3. The heap the in-memory key index of an integer field takes per row.
//
// Usage: dbf_sql_bench [insert rows, default 1000000] [update rows, default 100000]

#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "dbf/DBFLocalIndex.h"
#include "dbf/DBFTableFactory.h"
#include "dbfstore/DBFConnection.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <random>

namespace {

constexpr int kCommitInterval = 1000;

// Seconds of processor time (user and system) the process used so far: on a busy machine it
// varies less than the elapsed time.
double CpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The read and write calls the process made so far (pread and pwrite included): unlike the
// times, the count does not depend on how busy the machine is.
struct TSystemCalls {
    long long Reads = 0;
    long long Writes = 0;
};

TSystemCalls SystemCalls()
{
    TSystemCalls calls;
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return calls;
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("syscr:"))
            calls.Reads = line.mid(6).trimmed().toLongLong();
        else if (line.startsWith("syscw:"))
            calls.Writes = line.mid(6).trimmed().toLongLong();
    }
    return calls;
}

// Elapsed and processor seconds of one measured part, and its read and write calls.
struct TTiming {
    double Elapsed = 0;
    double Cpu = 0;
    TSystemCalls Calls;
};

class TStopwatch {
public:
    TStopwatch()
        : FCpu(CpuSeconds())
        , FCalls(SystemCalls())
    {
        FTimer.start();
    }
    TTiming Stop() const
    {
        const TSystemCalls calls = SystemCalls();
        return {FTimer.nsecsElapsed() / 1e9, CpuSeconds() - FCpu,
            {calls.Reads - FCalls.Reads, calls.Writes - FCalls.Writes}};
    }

private:
    QElapsedTimer FTimer;
    double FCpu;
    TSystemCalls FCalls;
};

// dBase III has no integer field, and varchar is Visual FoxPro's own.
QString CreateStatement(TDBFFormat format, const QString& table)
{
    const bool visualFoxPro = format == dfVisualFoxPro;
    return QStringLiteral("create table %1 (\r\n[id] %2 not null ,\r\n[name] %3(40),\r\n"
                          "[amount] numeric(12,2),\r\n[day] date,\r\n[note] memo,\r\n"
                          "CONSTRAINT pk_%1 PRIMARY KEY([id])\r\n)")
        .arg(table, visualFoxPro ? QStringLiteral("integer") : QStringLiteral("numeric(10,0)"),
            visualFoxPro ? QStringLiteral("varchar") : QStringLiteral("char"));
}

struct TRowValues {
    QString Name;
    double Amount = 0;
    QString Day;
    QByteArray Note;
};

TRowValues MakeRow(int i)
{
    TRowValues row;
    row.Name = QStringLiteral("customer %1").arg(i);
    row.Amount = (i % 100000) / 100.0;
    row.Day = QStringLiteral("2024-%1-%2")
                  .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                  .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
    row.Note = QByteArrayLiteral("memo text of row ") + QByteArray::number(i);
    return row;
}

// The values of row i: a pool made beforehand, so the timings leave out the making of texts.
const TRowValues& Row(int i)
{
    static const std::vector<TRowValues> pool = [] {
        std::vector<TRowValues> rows;
        for (int k = 0; k < 4096; ++k)
            rows.push_back(MakeRow(k));
        return rows;
    }();
    return pool[std::size_t(i) % pool.size()];
}

std::unique_ptr<TDBConnection> Connect(const QString& folder, TDBFFormat format = dfVisualFoxPro)
{
    auto db = std::make_unique<TDBConnection>(QStringLiteral("DBF"));
    db->SetDatabase(folder);
    db->SetProviderOption(QStringLiteral("Direct"), QStringLiteral("True"));
    db->SetProviderOption(QStringLiteral("DBFFormat"), DBFFormatToText(format));
    db->Connect();
    return db;
}

TTiming SqlInserts(const QString& folder, TDBFFormat format, int rows)
{
    auto db = Connect(folder, format);
    db->ExecSQL(CreateStatement(format, QStringLiteral("viasql")));
    TDBQuery insert(db.get());
    insert.SetSQL(QStringLiteral("insert into [viasql] ([id],[name],[amount],[day],[note]) \r\n"
                                 "  values (:p_id_0,:p_name_0,:p_amount_0,:p_day_0,:p_note_0) "));
    insert.Prepare();
    TDBParam& id = insert.ParamByName(QStringLiteral("p_id_0"));
    TDBParam& name = insert.ParamByName(QStringLiteral("p_name_0"));
    TDBParam& amount = insert.ParamByName(QStringLiteral("p_amount_0"));
    TDBParam& day = insert.ParamByName(QStringLiteral("p_day_0"));
    TDBParam& note = insert.ParamByName(QStringLiteral("p_note_0"));
    const TStopwatch timer;
    db->StartTransaction();
    for (int i = 0; i < rows; ++i) {
        const TRowValues& row = Row(i);
        id.SetInteger(i);
        name.SetText(row.Name);
        amount.SetDouble(row.Amount);
        day.SetText(row.Day);
        note.SetBytes(row.Note);
        insert.Execute();
        if ((i + 1) % kCommitInterval == 0) {
            db->Commit();
            db->StartTransaction();
        }
    }
    db->Commit();
    return timer.Stop();
}

// The table object's appends; buffered as the store buffers a transaction's writes, or each
// record written at once with its end-of-file byte and header.
TTiming DirectAppends(const QString& folder, TDBFFormat format, int rows, bool buffered)
{
    const QString fileName = buffered ? QStringLiteral("buffered.DBF") : QStringLiteral("direct.DBF");
    auto table = CreateDBFTable(format, folder, fileName);
    TTableMembers members;
    auto column = [&](const char* name, const char* type, int length, int scale) {
        TColumnInfo info;
        info.Name = QLatin1String(name);
        info.DataType = QLatin1String(type);
        info.Length = length;
        info.Scale = scale;
        members.Columns.push_back(info);
    };
    if (format == dfdBaseIII)
        column("id", "numeric", 10, 0);
    else
        column("id", "integer", -1, -1);
    column("name", format == dfVisualFoxPro ? "varchar" : "char", 40, -1);
    column("amount", "numeric", 12, 2);
    column("day", "date", -1, -1);
    column("note", "memo", -1, -1);
    table->CreateTable(folder, fileName, members);
    table->SetWriteBuffering(buffered);
    std::vector<TVirtualValue> values(std::size_t(table->FieldCount()));
    const TStopwatch timer;
    table->StartTransaction();
    for (int i = 0; i < rows; ++i) {
        const TRowValues& row = Row(i);
        values[0] = TVirtualValue::FromInteger(i);
        values[1] = TVirtualValue::FromText(row.Name);
        values[2] = TVirtualValue::FromFloat(row.Amount);
        values[3] = TVirtualValue::FromText(row.Day);
        values[4] = TVirtualValue::FromBytes(row.Note);
        table->InsertRecord(values);
        if ((i + 1) % kCommitInterval == 0) {
            table->CommitTransaction();
            table->FlushWrites();
            table->StartTransaction();
        }
    }
    table->CommitTransaction();
    table->FlushWrites();
    table->Close();
    return timer.Stop();
}

// Seconds for rows keyed UPDATEs into a table of rows records, in random key order or in the
// order of the records: inside transactions committed every commitInterval rows, or outside any
// transaction when commitInterval is 0. viaSqlite puts the parameters in parentheses, which
// leaves the statement to SQLite instead of the store's own keyed update.
TTiming KeyedUpdates(const QString& folder, int rows, int commitInterval, bool shuffled = true, bool viaSqlite = false)
{
    auto db = Connect(folder);
    const QString name = QStringLiteral("upd%1_%2_%3").arg(rows).arg(commitInterval).arg(shuffled);
    db->ExecSQL(CreateStatement(dfVisualFoxPro, name));
    TDBQuery insert(db.get());
    insert.SetSQL(QStringLiteral("insert into [%1] ([id],[name],[amount],[day],[note]) \r\n"
                                 "  values (:p_id_0,:p_name_0,:p_amount_0,:p_day_0,:p_note_0) ")
                      .arg(name));
    insert.Prepare();
    db->StartTransaction();
    for (int i = 0; i < rows; ++i) {
        const TRowValues& row = Row(i);
        insert.ParamByName(QStringLiteral("p_id_0")).SetInteger(i);
        insert.ParamByName(QStringLiteral("p_name_0")).SetText(row.Name);
        insert.ParamByName(QStringLiteral("p_amount_0")).SetDouble(row.Amount);
        insert.ParamByName(QStringLiteral("p_day_0")).SetText(row.Day);
        insert.ParamByName(QStringLiteral("p_note_0")).SetBytes(row.Note);
        insert.Execute();
    }
    db->Commit();

    std::vector<int> keys(static_cast<std::size_t>(rows), 0);
    for (int i = 0; i < rows; ++i)
        keys[std::size_t(i)] = i;
    std::mt19937 random(42);
    if (shuffled)
        std::shuffle(keys.begin(), keys.end(), random);
    TDBQuery update(db.get());
    const QString sql = QStringLiteral("update [%1] set [name]=:p_name_0,[amount]=:p_amount_0\r\nwhere [id]=:p_id_0 ");
    update.SetSQL(viaSqlite ? sql.arg(name).replace(QRegularExpression(QStringLiteral("(:p_\\w+)")), QStringLiteral("(\\1)"))
                            : sql.arg(name));
    update.Prepare();
    TDBParam& id = update.ParamByName(QStringLiteral("p_id_0"));
    TDBParam& text = update.ParamByName(QStringLiteral("p_name_0"));
    TDBParam& amount = update.ParamByName(QStringLiteral("p_amount_0"));
    // The first update builds the key index; it is not what is measured.
    id.SetInteger(keys[0]);
    text.SetText(QStringLiteral("updated first"));
    amount.SetDouble(0);
    update.Execute();
    const TStopwatch timer;
    if (commitInterval > 0)
        db->StartTransaction();
    qint64 matched = 0;
    for (int i = 0; i < rows; ++i) {
        id.SetInteger(keys[std::size_t(i)]);
        text.SetText(QStringLiteral("updated %1").arg(i));
        amount.SetDouble(i / 10.0);
        update.Execute();
        matched += update.RowsAffected();
        if (commitInterval > 0 && (i + 1) % commitInterval == 0) {
            db->Commit();
            db->StartTransaction();
        }
    }
    if (commitInterval > 0)
        db->Commit();
    const TTiming seconds = timer.Stop();
    if (matched != rows)
        std::fprintf(stderr, "only %lld of %d updates matched a row\n", static_cast<long long>(matched), rows);
    return seconds;
}

// Heap bytes in use (malloc's own bookkeeping included).
std::size_t HeapInUse()
{
    return mallinfo2().uordblks;
}

// Heap bytes per row of the in-memory index of an integer key field, built the way the store
// builds it on the first keyed search.
double IndexBytesPerRow(int rows)
{
    const std::size_t before = HeapInUse();
    double perRow = 0;
    {
        TDBFLocalIndex index;
        index.Reserve(std::size_t(rows));
        for (int i = 0; i < rows; ++i)
            index.Add(TDBFIndexKey::OfNumber(double(i)), i);
        perRow = double(HeapInUse() - before) / rows;
    }
    return perRow;
}

// The best (least processor time) of several runs: the machine may be busy with other work.
template <typename TRun> TTiming Best(int repeats, TRun run)
{
    TTiming best = run();
    for (int i = 1; i < repeats; ++i) {
        const TTiming next = run();
        if (next.Cpu < best.Cpu)
            best = next;
    }
    return best;
}

void PrintTiming(const char* what, int rows, const TTiming& timing)
{
    std::printf("  %-30s %8.3f s %10.0f rows/s  | %8.3f s %10.0f rows/s  | %5.2f reads %5.2f writes a row\n", what,
        timing.Elapsed, rows / timing.Elapsed, timing.Cpu, rows / timing.Cpu, double(timing.Calls.Reads) / rows,
        double(timing.Calls.Writes) / rows);
}

void PrintRatio(const char* what, const TTiming& part, const TTiming& whole)
{
    std::printf(
        "  %-30s %8.2f                       | %8.2f\n", what, part.Elapsed / whole.Elapsed, part.Cpu / whole.Cpu);
}

// Prepared INSERTs against the table object's appends into tables of one format.
void CompareInserts(const QString& root, TDBFFormat format, int rows, int repeats)
{
    int run = 0;
    // Every run writes new files in a folder of its own.
    auto folder = [&] {
        const QString path = root + QStringLiteral("/%1_%2").arg(DBFFormatToText(format)).arg(run++);
        QDir().mkpath(path);
        return path;
    };
    // The three are taken in turns, each round in another order: a run is slower while the
    // system still writes out the files of the run before.
    const std::vector<std::function<TTiming()>> runs = {[&] { return DirectAppends(folder(), format, rows, false); },
        [&] { return DirectAppends(folder(), format, rows, true); },
        [&] { return SqlInserts(folder(), format, rows); }};
    std::vector<TTiming> best(runs.size());
    for (int round = 0; round < repeats; ++round) {
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const std::size_t which = (k + std::size_t(round)) % runs.size();
            const TTiming timing = runs[which]();
            if (round == 0 || timing.Cpu < best[which].Cpu)
                best[which] = timing;
        }
    }
    const TTiming& direct = best[0];
    const TTiming& buffered = best[1];
    const TTiming& sql = best[2];
    std::printf("%s table with memo, %d rows, commit every %d, best of %d (elapsed / processor time / calls)\n",
        qPrintable(DBFFormatToText(format)), rows, kCommitInterval, repeats);
    PrintTiming("direct appends", rows, direct);
    PrintTiming("  buffered", rows, buffered);
    PrintTiming("prepared INSERT", rows, sql);
    PrintRatio("INSERT / direct", sql, direct);
    PrintRatio("INSERT / buffered", sql, buffered);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int insertRows = argc > 1 ? std::max(1000, QString::fromLocal8Bit(argv[1]).toInt()) : 1000000;
    const int updateRows = argc > 2 ? std::max(1000, QString::fromLocal8Bit(argv[2]).toInt()) : 100000;
    const int repeats = argc > 3 ? std::max(1, QString::fromLocal8Bit(argv[3]).toInt()) : 3;
    RegisterDBFProvider();
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    try {
        CompareInserts(dir.path(), dfVisualFoxPro, insertRows, repeats);
        CompareInserts(dir.path(), dfdBaseIII, insertRows, repeats);

        int run = 0;
        auto folder = [&] {
            const QString path = dir.path() + QStringLiteral("/updates_%1").arg(run++);
            QDir().mkpath(path);
            return path;
        };
        const int small = std::max(100, updateRows / 10);
        const TTiming smallTime = Best(repeats, [&] { return KeyedUpdates(folder(), small, kCommitInterval); });
        const TTiming largeTime = Best(repeats, [&] { return KeyedUpdates(folder(), updateRows, kCommitInterval); });
        const TTiming plainTime = Best(repeats, [&] { return KeyedUpdates(folder(), updateRows, 0); });
        const TTiming orderedTime
            = Best(repeats, [&] { return KeyedUpdates(folder(), updateRows, kCommitInterval, false); });
        const TTiming orderedPlainTime = Best(repeats, [&] { return KeyedUpdates(folder(), updateRows, 0, false); });
        const TTiming sqliteTime
            = Best(repeats, [&] { return KeyedUpdates(folder(), updateRows, kCommitInterval, true, true); });
        std::printf("Keyed UPDATEs into a Visual FoxPro table of as many rows, commit every %d, best of %d\n",
            kCommitInterval, repeats);
        PrintTiming(qPrintable(QStringLiteral("%1 in transactions").arg(small)), small, smallTime);
        PrintTiming(qPrintable(QStringLiteral("%1 in transactions").arg(updateRows)), updateRows, largeTime);
        PrintTiming(qPrintable(QStringLiteral("%1 without one").arg(updateRows)), updateRows, plainTime);
        PrintTiming(qPrintable(QStringLiteral("%1 in record order, in tr.").arg(updateRows)), updateRows, orderedTime);
        PrintTiming(
            qPrintable(QStringLiteral("%1 in record order, without").arg(updateRows)), updateRows, orderedPlainTime);
        const double factor = double(updateRows) / small;
        std::printf("  time ratio %.1f (processor %.1f) for %.0fx the rows; n log n gives %.1f, n squared %.0f\n",
            largeTime.Elapsed / smallTime.Elapsed, largeTime.Cpu / smallTime.Cpu, factor,
            factor * std::log(double(updateRows)) / std::log(double(small)), factor * factor);
        PrintTiming(qPrintable(QStringLiteral("%1 through SQLite, in tr.").arg(updateRows)), updateRows, sqliteTime);
        PrintRatio("in transactions / without", largeTime, plainTime);
        PrintRatio("in transactions / through SQLite", largeTime, sqliteTime);
        PrintRatio("the same, record order", orderedTime, orderedPlainTime);

        std::printf("In-memory key index of an integer field, %d rows: %.1f heap bytes per row\n", insertRows,
            IndexBytesPerRow(insertRows));
    } catch (const TException& error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
