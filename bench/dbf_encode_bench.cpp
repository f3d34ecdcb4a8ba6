// Times the field encoders of the table object alone (no file writes): numbers given as text,
// integers and doubles into N fields, logical texts into L fields, currency texts into Y fields.
// usage: dbf_encode_bench [values per kind (5000000)]
#include "dbf/DBFTableFactory.h"
#include "platform/Exception.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// The values are made before the clock starts, so only the encoder is timed.
std::vector<TVirtualValue> Values(int count, const std::function<TVirtualValue(int)>& make)
{
    std::vector<TVirtualValue> values;
    // Reserving first keeps the vector from reallocating while the values are built.
    values.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        values.push_back(make(i));
    return values;
}

// Cycles through the prepared values by index modulo their count, so count can exceed it: 1000
// values and 5,000,000 calls encode each value 5000 times. The figure is the total elapsed time
// divided by count.
void Time(const char* what, TDBFDBase& table, int fieldNo, std::vector<TVirtualValue>& values, long long count)
{
    QElapsedTimer timer;
    timer.start();
    const std::size_t size = values.size();
    for (long long i = 0; i < count; ++i)
        table.SetFieldValue(fieldNo, values[std::size_t(i) % size], false);
    const double nanoseconds = double(timer.nsecsElapsed()) / double(count);
    std::printf("%-28s %7.1f ns/value\n", what, nanoseconds);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    // An argument that is not a number gives 0, which is turned away with exit code 2.
    const long long count = arguments.isEmpty() ? 5000000 : arguments[0].toLongLong();
    if (count <= 0) {
        std::fprintf(stderr, "usage: %s [values per kind]\n", argv[0]);
        return 2;
    }
    QTemporaryDir folder;
    try {
        TTableMembers members;
        // The field numbers passed to Time follow this order: 0 PRICE, 1 ID, 2 ACTIVE, 3 AMOUNT.
        members.Columns = {{.Name = "PRICE", .DataType = "NUMERIC", .Length = 12, .Scale = 2},
            {.Name = "ID", .DataType = "NUMERIC", .Length = 10, .Scale = 0}, {.Name = "ACTIVE", .DataType = "LOGICAL"},
            {.Name = "AMOUNT", .DataType = "CURRENCY"}};
        auto table = CreateDBFTable(dfVisualFoxPro, folder.path(), QStringLiteral("ENCODE"));
        table->CreateTable(folder.path(), QStringLiteral("ENCODE"), members);
        // The texts carry two decimals: i = 10 gives "73.10".
        auto priceTexts = Values(1000, [](int i) { return TVirtualValue::FromText(QString::number(i * 7.31, 'f', 2)); });
        auto idTexts = Values(1000, [](int i) { return TVirtualValue::FromText(QString::number(i * 100003)); });
        auto integers = Values(1000, [](int i) { return TVirtualValue::FromInteger(i * 100003); });
        auto doubles = Values(1000, [](int i) { return TVirtualValue::FromFloat(i * 7.31); });
        const char* words[] = {"T", "false", " Yes ", "n", ".T.", "0"};
        // There are six spellings, and the pool is made with a count of 6, so words[i] stays in
        // range.
        auto logicals = Values(6, [&](int i) { return TVirtualValue::FromText(QString::fromLatin1(words[i])); });
        auto amounts = Values(1000, [](int i) { return TVirtualValue::FromText(QString::number(i * 13.0001, 'f', 4)); });
        // Each kind is written repeatedly into the same field of the same table, one kind after
        // another.
        Time("N(12,2) from text", *table, 0, priceTexts, count);
        Time("N(10,0) from text", *table, 1, idTexts, count);
        Time("N(10,0) from integer", *table, 1, integers, count);
        Time("N(12,2) from double", *table, 0, doubles, count);
        Time("L from text", *table, 2, logicals, count);
        Time("Y from text", *table, 3, amounts, count);
        table->Close();
    } catch (const TException& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
