// Appends records of a mixed 8-field table with a memo field through the DBF table object and
// reports records per second and peak memory.
// usage: dbf_append_bench [records (1000000)] [format (dfVisualFoxPro)] [--buffered] [folder]
// --buffered collects the writes in memory (TDBFDBase::SetWriteBuffering) and flushes at the end;
// without it every record goes to the file at once.
#include "dbf/DBFMemo.h"
#include "dbf/DBFTableFactory.h"
#include "platform/Exception.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

namespace {

// Columns without a width, such as DATE or MEMO, keep the defaults of -1 for length and scale.
TColumnInfo Column(const char* name, const char* type, int length = -1, int scale = -1)
{
    TColumnInfo column;
    column.Name = QString::fromLatin1(name);
    column.DataType = QString::fromLatin1(type);
    column.Length = length;
    column.Scale = scale;
    return column;
}

// ru_maxrss is the process's peak resident size (kilobytes on Linux) over the whole run, setup
// included.
long PeakMemoryKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    // --buffered can stand anywhere. It is removed first, so the remaining positional arguments
    // keep their places.
    const bool buffered = arguments.removeAll(QStringLiteral("--buffered")) > 0;
    const long long records = arguments.size() > 0 ? arguments[0].toLongLong() : 1000000;
    // An unknown format name becomes dfAuto through value_or. A records argument that is not a
    // number becomes 0. The check below turns both away with exit code 2.
    const TDBFFormat format = arguments.size() > 1 ? DBFFormatFromText(arguments[1]).value_or(dfAuto) : dfVisualFoxPro;
    if (records <= 0 || format == dfAuto) {
        std::fprintf(
            stderr, "usage: %s [records] [format, e.g. dfVisualFoxPro or dfdBaseIII] [--buffered] [folder]\n", argv[0]);
        return 2;
    }
    QTemporaryDir temporary;
    // Without a folder argument, the files go to a temporary folder removed at exit.
    const QString folder = arguments.size() > 2 ? arguments[2] : temporary.path();
    try {
        // DATETIME and CURRENCY are used only for Visual FoxPro. Other formats get CHAR(19) and
        // NUMERIC(15,4) instead, so every format has eight fields. The 19 is the length of
        // "2020-06-30 13:30:00".
        const bool visualFoxPro = format == dfVisualFoxPro;
        TTableMembers members;
        members.Columns = {Column("ID", "NUMERIC", 10, 0), Column("NAME", "CHAR", 40),
            Column("PRICE", "NUMERIC", 12, 2), Column("BORN", "DATE"), Column("ACTIVE", "LOGICAL"),
            visualFoxPro ? Column("CHANGED", "DATETIME") : Column("CHANGED", "CHAR", 19),
            visualFoxPro ? Column("AMOUNT", "CURRENCY") : Column("AMOUNT", "NUMERIC", 15, 4), Column("NOTES", "MEMO")};
        auto table = CreateDBFTable(format, folder, QStringLiteral("BENCH"), dpWesternEuropeanANSI);
        table->CreateTable(folder, QStringLiteral("BENCH"), members);
        table->SetWriteBuffering(buffered);

        // One vector of eight values is reused for each record, its slots overwritten in field
        // order.
        std::vector<TVirtualValue> values(8);
        QElapsedTimer timer;
        timer.start();
        for (long long i = 0; i < records; ++i) {
            values[0] = TVirtualValue::FromInteger(i + 1);
            values[1] = TVirtualValue::FromText(QStringLiteral("Customer %1").arg(i));
            values[2] = TVirtualValue::FromFloat(static_cast<double>(i % 100000) / 100.0);
            // The day cycles from 01 to 28 in two digits: i = 30 gives 2020-06-03.
            values[3] = TVirtualValue::FromText(QStringLiteral("2020-06-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
            values[4] = TVirtualValue::FromInteger(i % 2);
            values[5] = TVirtualValue::FromText(QStringLiteral("2020-06-30 13:30:00"));
            values[6] = TVirtualValue::FromText(QStringLiteral("1234.5678"));
            // Every tenth record (i % 10 == 9) gets a default-constructed value for NOTES instead
            // of a text.
            values[7] = i % 10 == 9 ? TVirtualValue()
                                    : TVirtualValue::FromText(QStringLiteral("Notes on record %1, written by the "
                                                                             "append benchmark.")
                                                                  .arg(i));
            table->InsertRecord(values);
        }
        // The clock is read after FlushWrites, so buffered writes still held in memory are part of
        // the time.
        table->FlushWrites();
        const double seconds = timer.nsecsElapsed() / 1e9;
        const qint64 tableSize = QFileInfo(table->FileName()).size();
        // The sizes are read before Close. Memo() may be null, and then the memo size prints as 0.
        const qint64 memoSize = table->Memo() ? table->Memo()->FileSize() : 0;
        table->Close();
        // For example, 1,000,000 records in 4 s print 250000 records/s and 4.00 us/record.
        std::printf("format %s%s, %lld records appended in %.2f s: %.0f records/s (%.2f us/record)\n",
            qPrintable(DBFFormatToText(format)), buffered ? " (buffered writes)" : "", records, seconds,
            records / seconds, seconds * 1e6 / records);
        std::printf(
            "table file %lld bytes, memo file %lld bytes, peak memory %ld KiB\n", tableSize, memoSize, PeakMemoryKiB());
    } catch (const TException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
