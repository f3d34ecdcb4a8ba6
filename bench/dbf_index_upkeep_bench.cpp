// The cost of keeping index files current, per 1M rows: the same rows appended to a table without
// tags and to one with a primary key (refusing duplicates) and a secondary tag, for the compact
// index of the FoxPro family (.CDX), dBase's multiple index (.MDX) and Clipper's .NTX files.
// usage: dbf_index_upkeep_bench [records (1000000)] [folder]
#include "dbf/DBFTableFactory.h"
#include "platform/Exception.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

namespace {

TColumnInfo Column(const char* name, const char* type, int length = -1, int scale = -1)
{
    TColumnInfo column;
    column.Name = QString::fromLatin1(name);
    column.DataType = QString::fromLatin1(type);
    column.Length = length;
    column.Scale = scale;
    column.NotNull = true;
    return column;
}

// Seconds to append the rows and end the writes (the index files rebuilt there).
double Append(TDBFFormat format, const QString& folder, const QString& name, long long records, bool indexed)
{
    TTableMembers members;
    members.Columns = {Column("ID", "NUMERIC", 10, 0), Column("NAME", "CHAR", 30), Column("BORN", "DATE")};
    if (indexed) {
        TConstraintInfo key;
        key.Kind = ckPrimaryKey;
        key.Name = QStringLiteral("pk");
        key.Columns = {TIndexColumnInfo {0, false}};
        members.Constraints = {key};
    }
    auto table = CreateDBFTable(format, folder, name, dpWesternEuropeanANSI);
    table->CreateTable(folder, name, members);
    if (indexed)
        table->CreateIndexTag(QStringLiteral("NAMEBORN"), {1, 2}, false);
    table->SetWriteBuffering(true);
    std::vector<TVirtualValue> values(3);
    QElapsedTimer timer;
    timer.start();
    for (long long i = 0; i < records; ++i) {
        const long long scrambled = (i * 7919) % records;
        values[0] = TVirtualValue::FromInteger(scrambled + 1);
        values[1] = TVirtualValue::FromText(QStringLiteral("Customer %1").arg(scrambled % 50000));
        values[2] = TVirtualValue::FromText(QStringLiteral("2020-06-%1").arg(1 + i % 28, 2, 10, QLatin1Char('0')));
        table->InsertRecord(values);
    }
    table->FlushWrites();
    table->Flush();
    const double seconds = timer.nsecsElapsed() / 1e9;
    table->Close();
    return seconds;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    const long long records = arguments.size() > 0 ? arguments[0].toLongLong() : 1000000;
    if (records <= 0 || records % 7919 == 0) {
        std::fprintf(stderr, "usage: %s [records, not a multiple of 7919] [folder]\n", argv[0]);
        return 2;
    }
    QTemporaryDir temporary;
    const QString folder = arguments.size() > 1 ? arguments[1] : temporary.path();
    const struct {
        TDBFFormat Format;
        const char* Index;
    } kinds[] = {{dfVisualFoxPro, "CDX"}, {dfdBaseIV, "MDX"}, {dfClipper, "NTX"}};
    try {
        for (const auto& kind : kinds) {
            const double plain = Append(kind.Format, folder, QStringLiteral("PLAIN"), records, false);
            const double indexed = Append(kind.Format, folder, QStringLiteral("KEYED"), records, true);
            const double perMillion = (indexed - plain) * 1e6 / double(records);
            std::printf("%s: %lld rows appended in %.2f s without tags, %.2f s with a unique primary key and a "
                        "two-field tag: index upkeep %.2f s per 1M rows\n",
                kind.Index, records, plain, indexed, perMillion);
        }
    } catch (const TException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
