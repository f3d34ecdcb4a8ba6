// The production index (".CDX") of the FoxPro family: every tag we write is walked by Perl XBase's
// XBase::Index, which must find every record's key, in order, with its record number, after
// inserts, updates, deletes, pack and zap and after a write of the index failed; the reader of index
// files reports damage instead of crashing or looping.
#include "CrashInChild.h"
#include "DBFTestUtil.h"
#include "InteropRun.h"
#include "common/TestEnv.h"

#include "dbf/DBFCdx.h"
#include "dbf/DBFEncoding.h"
#include "dbf/DBFFile.h"
#include "dbf/DBFIndexSeek.h"
#include "dbf/DBFMdx.h"
#include "dbfstore/DBFData.h"
#include "dbfstore/DBFDatabase.h"
#include "log/Log.h"
#include "platform/Exception.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <variant>

namespace {

// One key value as the model keeps it and XBase reports it: NULL (sorted first), text or a number.
using TKey = std::variant<std::monostate, QString, double>;

struct TKeyCase {
    const char* Label;
    TDBFFormat Format;
    const char* TypeName;
    int Length;
    // The key of the nth value and the value written for it.
    std::function<TKey(int)> Key;
    std::function<TVirtualValue(int)> Value;
    // The key field allows NULL (Visual FoxPro: keys with the null marker byte).
    bool Nullable = false;
};

int Scramble(int n)
{
    return (n * 7919) % 1009 - 300; // distinct for n < 1009, unordered, some negative
}

std::vector<TKeyCase> KeyCases()
{
    const auto text = [](int n) { return QStringLiteral("K%1").arg(Scramble(n) + 1000, 5, 10, QLatin1Char('0')); };
    const auto number = [](int n) { return double(Scramble(n)) / 4; };
    const auto integer = [](int n) { return double(Scramble(n) + 300); }; // XBase reads 4-byte keys unsigned
    const auto date = [](int n) { return QDate(2000, 1, 1).addDays(Scramble(n)); };
    std::vector<TKeyCase> cases;
    for (TDBFFormat format : {dfFoxPro2, dfVisualFoxPro, dfCodebase}) {
        cases.push_back({"character", format, "CHAR", 8, [=](int n) { return TKey(text(n)); },
            [=](int n) { return Txt(text(n)); }});
        cases.push_back({"numeric", format, "NUMERIC", 10, [=](int n) { return TKey(number(n)); },
            [=](int n) { return Flt(number(n)); }});
        cases.push_back({"date", format, "DATE", -1, [=](int n) { return TKey(double(date(n).toJulianDay())); },
            [=](int n) { return TVirtualValue::FromText(date(n).toString(Qt::ISODate)); }});
    }
    for (TDBFFormat format : {dfdBaseIV, dfdBaseV, dfdBaseVII}) {
        cases.push_back({"character", format, "CHAR", 8, [=](int n) { return TKey(text(n)); },
            [=](int n) { return Txt(text(n)); }});
        cases.push_back({"numeric", format, "NUMERIC", 10, [=](int n) { return TKey(number(n)); },
            [=](int n) { return Flt(number(n)); }});
        cases.push_back({"date", format, "DATE", -1, [=](int n) { return TKey(double(date(n).toJulianDay())); },
            [=](int n) { return TVirtualValue::FromText(date(n).toString(Qt::ISODate)); }});
    }
    // Whole numbers with zeros at their end and numbers below 1 take the other paths of the
    // multiple index's decimal keys.
    cases.push_back({"numeric, round and small", dfdBaseIV, "NUMERIC", 12,
        [=](int n) { return TKey(Scramble(n) % 3 == 0 ? double(Scramble(n) * 100) : double(Scramble(n)) / 1000); },
        [=](int n) { return Flt(Scramble(n) % 3 == 0 ? double(Scramble(n) * 100) : double(Scramble(n)) / 1000); }});
    cases.push_back({"integer", dfVisualFoxPro, "INTEGER", -1, [=](int n) { return TKey(integer(n)); },
        [=](int n) { return Int(qint64(integer(n))); }});
    // A date-time keys as its day number with the time of day as the fraction.
    const auto stamp = [](int n) {
        return QDateTime(QDate(2000, 1, 1).addDays(Scramble(n) / 7), QTime(0, 0).addSecs((n * 3607) % 86400));
    };
    cases.push_back({"date-time", dfVisualFoxPro, "DATETIME", -1,
        [=](int n) {
            const QDateTime at = stamp(n);
            return TKey(double(at.date().toJulianDay()) + double(at.time().msecsSinceStartOfDay()) / 86400000.0);
        },
        [=](int n) { return TVirtualValue::FromText(stamp(n).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))); }});
    // Nullable fields, every fifth value NULL; an empty text is a value, apart from NULL.
    const auto null = [](int n) { return n % 5 == 0; };
    const auto maybe = [=](auto key, auto value) {
        return std::pair {std::function<TKey(int)>([=](int n) { return null(n) ? TKey() : key(n); }),
            std::function<TVirtualValue(int)>([=](int n) { return null(n) ? Nul() : value(n); })};
    };
    const std::vector<
        std::tuple<const char*, const char*, int, std::function<TKey(int)>, std::function<TVirtualValue(int)>>>
        nullable = {
            {"nullable character", "CHAR", 8, [=](int n) { return TKey(n == 1 ? QString() : text(n)); },
                [=](int n) { return Txt(n == 1 ? QString() : text(n)); }},
            {"nullable numeric", "NUMERIC", 10, [=](int n) { return TKey(number(n)); },
                [=](int n) { return Flt(number(n)); }},
            {"nullable integer", "INTEGER", -1, [=](int n) { return TKey(integer(n)); },
                [=](int n) { return Int(qint64(integer(n))); }},
            {"nullable date", "DATE", -1, [=](int n) { return TKey(double(date(n).toJulianDay())); },
                [=](int n) { return TVirtualValue::FromText(date(n).toString(Qt::ISODate)); }},
        };
    for (const auto& [label, typeName, length, key, value] : nullable) {
        const auto [nullableKey, nullableValue] = maybe(key, value);
        cases.push_back({label, dfVisualFoxPro, typeName, length, nullableKey, nullableValue, true});
    }
    return cases;
}

std::unique_ptr<TDBFDBase> NewKeyedTable(const TKeyCase& test, const QString& folder)
{
    auto table = CreateDBFTable(test.Format, folder, QStringLiteral("T"), dpDefault);
    TTableMembers members;
    members.Columns
        = {Column("ID", test.TypeName, test.Length,
               test.Length > 0 && QByteArray(test.TypeName) == "NUMERIC" ? test.Length - 7 : -1, !test.Nullable),
            Column("NAME", "CHAR", 10)};
    TConstraintInfo key;
    key.Kind = test.Nullable ? ckUnique : ckPrimaryKey;
    key.Name = QStringLiteral("PRIMARY");
    key.Columns = {TIndexColumnInfo {0, false}};
    members.Constraints = {key};
    table->CreateTable(folder, QStringLiteral("T"), members);
    return table;
}

std::unique_ptr<TDBFDBase> OpenKeyed(TDBFFormat format, const QString& folder)
{
    auto table = CreateDBFTable(format, folder, QStringLiteral("T"), dpDefault);
    table->Open();
    return table;
}

// Record number (1-based) to the key of the nth value stored there.
using TModel = std::vector<int>;

QString TableFile(const QString& folder)
{
    return DBFTableFileName(folder, QStringLiteral("T"));
}

QString IndexFile(const QString& folder, TDBFFormat format = dfVisualFoxPro)
{
    return DBFSiblingFileName(TableFile(folder), QLatin1String(DBFFormatFacts(format).IndexExtension), true);
}

void ExpectXBaseFindsEveryKey(const TKeyCase& test, const QString& folder, const TModel& model, const std::string& when)
{
    const QString label
        = QStringLiteral("%1 %2 ").arg(DBFFormatToText(test.Format), test.Label) + QString::fromStdString(when);
    const QByteArray table = FileBytes(TableFile(folder));
    ASSERT_GE(table.size(), 32) << label.toStdString();
    EXPECT_EQ(table[28] & 0x01, 0x01) << label.toStdString() << ": the table flag names no index";
    const QJsonObject read = RunJson(
        QStringLiteral("perl"), {Script("walk_index_perl.pl"), TableFile(folder), IndexFile(folder, test.Format)});
    ASSERT_FALSE(read.contains("error")) << label.toStdString() << ": " << read.value("error").toString().toStdString();
    const QJsonObject tags = read.value("tags").toObject();
    ASSERT_EQ(tags.keys(), QStringList {QStringLiteral("ID")}) << label.toStdString();
    std::vector<std::pair<TKey, int>> expected;
    for (std::size_t r = 0; r < model.size(); ++r)
        expected.push_back({test.Key(model[r]), int(r + 1)});
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const QJsonArray entries = tags.value("ID").toObject().value("entries").toArray();
    ASSERT_EQ(entries.size(), qsizetype(expected.size())) << label.toStdString();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonArray entry = entries[i].toArray();
        const TKey key = entry[0].isNull() ? TKey()
            : entry[0].isString()          ? TKey(entry[0].toString())
                                           : TKey(entry[0].toDouble());
        // Numbers come through JSON with 15 digits: a date-time's day number keeps a millisecond.
        const TKey& want = expected[std::size_t(i)].first;
        if (std::holds_alternative<double>(want) && std::holds_alternative<double>(key))
            EXPECT_NEAR(std::get<double>(key), std::get<double>(want), 1e-7) << label.toStdString() << " entry " << i;
        else
            EXPECT_EQ(key, want) << label.toStdString() << " entry " << i;
        EXPECT_EQ(entry[1].toInt(), expected[std::size_t(i)].second) << label.toStdString() << " entry " << i;
    }
}

void Insert(TDBFDBase& table, const TKeyCase& test, TModel& model, int from, int count)
{
    for (int n = from; n < from + count; ++n) {
        std::vector<TVirtualValue> row {test.Value(n), Txt(QStringLiteral("row %1").arg(n))};
        table.InsertRecord(row);
        model.push_back(n);
    }
}

// A keyed table of the case holding rows 1 to count, written, closed and opened again.
std::unique_ptr<TDBFDBase> ReopenedKeyedTable(const TKeyCase& test, const QString& folder, TModel& model, int count)
{
    auto table = NewKeyedTable(test, folder);
    Insert(*table, test, model, 1, count);
    table->Close();
    return OpenKeyed(test.Format, folder);
}

} // namespace

// Keys that come in their order (an auto-increment key) are written as the records give them;
// keys in no order, or one that comes out of order late, are sorted, here in runs on the disk
// (the table's keys take more than the sorter's memory). Either way the tag holds every record's
// key once, in order, with its record number, and no sort file stays behind.
TEST(DBFProductionIndex, KeysInOrderAndKeysOutOfOrderLateBuildTheSameTag)
{
    constexpr int kRows = 45000; // of 100-byte keys: more than one sorter's memory holds
    struct TCase {
        const char* What;
        std::function<int(int)> Key; // of the nth row (1-based)
    } cases[] = {
        {"in order", [](int n) { return 2 * n; }},
        {"one key out of order late", [](int n) { return n == kRows - 5 ? 1 : 2 * n; }},
        {"descending", [](int n) { return 2 * (kRows - n) + 2; }},
    };
    const auto keyText = [](int key) { return QStringLiteral("%1").arg(key, 8, 10, QLatin1Char('0')); };
    for (TDBFFormat format : {dfVisualFoxPro, dfdBaseIV, dfClipper}) {
        const TIndexFileType kind = DBFFormatFacts(format).IndexKind;
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(DBFFormatFacts(format).Name) + ", " + c.What);
            QTemporaryDir dir;
            auto table = CreateDBFTable(format, dir.path(), QStringLiteral("T"), dpDefault);
            TTableMembers members;
            members.Columns = {Column("ID", "CHAR", 100, -1, true), Column("NAME", "CHAR", 10)};
            TConstraintInfo key;
            key.Kind = ckPrimaryKey;
            key.Name = QStringLiteral("PRIMARY");
            key.Columns = {TIndexColumnInfo {0, false}};
            members.Constraints = {key};
            table->CreateTable(dir.path(), QStringLiteral("T"), members);
            table->StartTransaction();
            std::vector<std::pair<QByteArray, std::uint32_t>> expected;
            for (int n = 1; n <= kRows; ++n) {
                std::vector<TVirtualValue> row {Txt(keyText(c.Key(n))), Txt(QStringLiteral("r%1").arg(n))};
                table->InsertRecord(row);
                expected.push_back({keyText(c.Key(n)).toLatin1().leftJustified(100, ' '), std::uint32_t(n)});
            }
            table->CommitTransaction();
            table->Close();
            std::sort(expected.begin(), expected.end());

            const QStringList ntx = QDir(dir.path()).entryList({QStringLiteral("*.ntx"), QStringLiteral("*.NTX")});
            const QString indexName = kind == itNTX ? (ntx.isEmpty() ? QString() : dir.filePath(ntx.front()))
                                                    : IndexFile(dir.path(), format);
            ASSERT_FALSE(indexName.isEmpty());
            TDBFFile file(indexName);
            file.Open(false);
            const std::vector<TDBFTagEntry> tags = TDBFTagReader::ListTags(file, kind);
            ASSERT_EQ(tags.size(), 1u);
            TDBFTagReader reader(file, kind, tags.front(), ' ');
            reader.Seek({});
            std::vector<std::pair<QByteArray, std::uint32_t>> walked;
            QByteArray found;
            std::uint32_t recNo = 0;
            while (reader.Next(found, recNo))
                walked.push_back({found.leftJustified(100, ' '), recNo});
            ASSERT_EQ(walked.size(), expected.size());
            for (std::size_t i = 0; i < walked.size(); ++i)
                ASSERT_EQ(walked[i], expected[i]) << "entry " << i;
            EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.sort")}), QStringList());
        }
    }
}

TEST(DBFProductionIndex, XBaseWalksEveryTagAfterEveryKindOfChange)
{
    for (const TKeyCase& test : KeyCases()) {
        QTemporaryDir dir;
        TModel model;
        auto table = NewKeyedTable(test, dir.path());
        table->Close();
        ExpectXBaseFindsEveryKey(test, dir.path(), model, "created");
        if (DBFFormatFacts(test.Format).IndexKind == itMDX) {
            // dBase marks the descriptor of a field with a tag (the first one here).
            const TDBFFormatFacts& facts = DBFFormatFacts(test.Format);
            const int flagAt = facts.HeaderSize + (facts.DescriptorSize == 48 ? 37 : 31);
            EXPECT_EQ(FileBytes(TableFile(dir.path())).at(flagAt), 0x01) << test.Label;
        }

        table = OpenKeyed(test.Format, dir.path());
        Insert(*table, test, model, 1, 300); // more than a leaf holds: interior pages
        table->Close();
        ExpectXBaseFindsEveryKey(test, dir.path(), model, "inserted");

        table = OpenKeyed(test.Format, dir.path());
        table->SetRecno(4);
        std::vector<TVirtualValue> changed {test.Value(900), Txt(QStringLiteral("changed"))};
        table->EditRecord(changed);
        model[4] = 900;
        table->SetRecno(10);
        table->SetRecordDeleted(true); // a deleted record keeps its key until the pack
        table->StartTransaction();
        Insert(*table, test, model, 301, 5);
        table->CommitTransaction();
        table->Flush();
        ExpectXBaseFindsEveryKey(test, dir.path(), model, "updated, deleted and appended");

        table->PackTable(false, true);
        model.erase(model.begin() + 10);
        ExpectXBaseFindsEveryKey(test, dir.path(), model, "packed");

        table->ZapTable();
        model.clear();
        ExpectXBaseFindsEveryKey(test, dir.path(), model, "zapped");
        table->DropTable();
        EXPECT_FALSE(QFileInfo::exists(IndexFile(dir.path(), test.Format)))
            << test.Label << ": DROP TABLE leaves the index";
    }
}

// A tag over several fields joins their text (a date as DTOS() gives it); a descending tag holds
// its keys from the highest down in dBase's index and from the lowest up (walked backwards) in the
// FoxPro family's. XBase walks both in their stored order.
TEST(DBFProductionIndex, CompoundAndDescendingTagsWalkInTheirOrder)
{
    for (TDBFFormat format : {dfVisualFoxPro, dfFoxPro2, dfdBaseIV, dfdBaseVII}) {
        const std::string label = DBFFormatToText(format).toStdString();
        QTemporaryDir dir;
        auto table = CreateDBFTable(format, dir.path(), QStringLiteral("T"), dpDefault);
        TTableMembers members;
        members.Columns = {Column("NAME", "CHAR", 6, -1, true), Column("BORN", "DATE", -1, -1, true)};
        table->CreateTable(dir.path(), QStringLiteral("T"), members);
        std::vector<std::pair<QString, QDate>> rows;
        for (int n = 0; n < 300; ++n) {
            rows.push_back({QStringLiteral("N%1").arg(Scramble(n) % 7 + 10), QDate(2000, 1, 1).addDays(Scramble(n))});
            std::vector<TVirtualValue> row {
                Txt(rows.back().first), TVirtualValue::FromText(rows.back().second.toString(Qt::ISODate))};
            table->InsertRecord(row);
        }
        table->CreateIndexTag(QStringLiteral("NB"), {0, 1}, false);
        table->CreateIndexTag(QStringLiteral("BD"), {1}, true);
        table->Close();
        const QJsonObject read = RunJson(QStringLiteral("perl"),
            {Script("walk_index_perl.pl"), TableFile(dir.path()), IndexFile(dir.path(), format)});
        ASSERT_FALSE(read.contains("error")) << label << ": " << read.value("error").toString().toStdString();
        const QJsonObject tags = read.value("tags").toObject();

        std::vector<std::pair<QString, int>> joined;
        std::vector<std::pair<double, int>> dates;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            joined.push_back(
                {rows[r].first.leftJustified(6) + rows[r].second.toString(QStringLiteral("yyyyMMdd")), int(r + 1)});
            dates.push_back({double(rows[r].second.toJulianDay()), int(r + 1)});
        }
        std::stable_sort(joined.begin(), joined.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        const bool storedDescending = format == dfdBaseIV || format == dfdBaseVII;
        std::stable_sort(dates.begin(), dates.end(),
            [&](const auto& a, const auto& b) { return storedDescending ? a.first > b.first : a.first < b.first; });
        const QJsonArray nb = tags.value("NB").toObject().value("entries").toArray();
        const QJsonArray bd = tags.value("BD").toObject().value("entries").toArray();
        ASSERT_EQ(nb.size(), qsizetype(rows.size())) << label;
        ASSERT_EQ(bd.size(), qsizetype(rows.size())) << label;
        for (qsizetype i = 0; i < nb.size(); ++i) {
            EXPECT_EQ(nb[i].toArray()[0].toString(), joined[std::size_t(i)].first) << label << " NB " << i;
            EXPECT_EQ(nb[i].toArray()[1].toInt(), joined[std::size_t(i)].second) << label << " NB " << i;
            EXPECT_EQ(bd[i].toArray()[0].toDouble(), dates[std::size_t(i)].first) << label << " BD " << i;
            EXPECT_EQ(bd[i].toArray()[1].toInt(), dates[std::size_t(i)].second) << label << " BD " << i;
        }
        // Reopened, the tags are known again (and kept: a change rebuilds them all).
        table = OpenKeyed(format, dir.path());
        ASSERT_EQ(table->IndexTags().size(), 2u) << label;
        for (const auto& tag : table->IndexTags())
            EXPECT_EQ(tag.Name == QStringLiteral("BD"), tag.Descending) << label;
    }
}

// DROP INDEX takes a tag out of the file; XBase walks the tags left, and the file goes with the
// last one (the table flag and dBase's field flags with it), after which readers still open the
// table and this program opens it without a warning. An unknown tag fails naming it and the table.
TEST(DBFProductionIndex, DroppedTagsLeaveTheOthersAndTheLastTakesTheFile)
{
    for (TDBFFormat format : {dfVisualFoxPro, dfdBaseIV}) {
        const std::string label = DBFFormatToText(format).toStdString();
        const TDBFFormatFacts& facts = DBFFormatFacts(format);
        const auto fieldFlag = [&](const QString& folder, int fieldNo) {
            return FileBytes(TableFile(folder)).at(facts.HeaderSize + fieldNo * facts.DescriptorSize + 31);
        };
        QTemporaryDir dir;
        auto table = CreateDBFTable(format, dir.path(), QStringLiteral("T"), dpDefault);
        TTableMembers members;
        members.Columns = {Column("NAME", "CHAR", 6, -1, true), Column("BORN", "DATE", -1, -1, true)};
        table->CreateTable(dir.path(), QStringLiteral("T"), members);
        std::vector<QString> names;
        for (int n = 0; n < 300; ++n) {
            names.push_back(QStringLiteral("N%1").arg(Scramble(n) + 300, 4, 10, QLatin1Char('0')));
            std::vector<TVirtualValue> row {
                Txt(names.back()), TVirtualValue::FromText(QDate(2000, 1, 1).addDays(n).toString(Qt::ISODate))};
            table->InsertRecord(row);
        }
        table->CreateIndexTag(QStringLiteral("NAME"), {0}, false);
        table->CreateIndexTag(QStringLiteral("BORN"), {1}, false);
        table->CreateIndexTag(QStringLiteral("NB"), {0, 1}, false);
        table->DropIndexTag(QStringLiteral("born"));
        table->Close();

        EXPECT_EQ(FileBytes(TableFile(dir.path())).at(28) & 0x01, 0x01) << label;
        const QJsonObject read = RunJson(QStringLiteral("perl"),
            {Script("walk_index_perl.pl"), TableFile(dir.path()), IndexFile(dir.path(), format)});
        ASSERT_FALSE(read.contains("error")) << label << ": " << read.value("error").toString().toStdString();
        const QJsonObject tags = read.value("tags").toObject();
        EXPECT_EQ(tags.keys(), (QStringList {"NAME", "NB"})) << label;
        std::vector<std::pair<QString, int>> byName;
        for (std::size_t r = 0; r < names.size(); ++r)
            byName.push_back({names[r], int(r + 1)});
        std::sort(byName.begin(), byName.end());
        const QJsonArray entries = tags.value("NAME").toObject().value("entries").toArray();
        ASSERT_EQ(entries.size(), qsizetype(byName.size())) << label;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].toArray()[0].toString(), byName[std::size_t(i)].first) << label << " " << i;
            EXPECT_EQ(entries[i].toArray()[1].toInt(), byName[std::size_t(i)].second) << label << " " << i;
        }
        EXPECT_EQ(tags.value("NB").toObject().value("entries").toArray().size(), 300) << label;
        if (facts.IndexKind == itMDX) {
            EXPECT_EQ(fieldFlag(dir.path(), 0), 0x01) << label << ": NAME keeps its tag";
            EXPECT_EQ(fieldFlag(dir.path(), 1), 0x00) << label << ": BORN has none left";
        }

        table = OpenKeyed(format, dir.path());
        const QString tableFile = TableFile(dir.path());
        const auto failure = [&](const QString& name) {
            try {
                table->DropIndexTag(name);
            } catch (const TException& error) {
                return error.Message();
            }
            return QString();
        };
        EXPECT_EQ(failure(QStringLiteral("born")),
            "Cannot drop index born on table " + tableFile + ": it has no such tag (its tags: NAME, NB)")
            << label;
        table->DropIndexTag(QStringLiteral("NB"));
        table->DropIndexTag(QStringLiteral("NAME"));
        EXPECT_FALSE(QFileInfo::exists(IndexFile(dir.path(), format))) << label << ": the last tag leaves the file";
        EXPECT_EQ(FileBytes(tableFile).at(28) & 0x01, 0) << label << ": the table flag names no index";
        if (facts.IndexKind == itMDX) {
            EXPECT_EQ(fieldFlag(dir.path(), 0), 0x00) << label;
        }
        EXPECT_EQ(failure(QStringLiteral("NAME")),
            "Cannot drop index NAME on table " + tableFile + ": the table has no index tags")
            << label;
        table->Close();

        // Other readers read every row; this program opens the table without a word of an index.
        const QJsonObject rows = RunJson(DebianPython(), {Script("dump_python.py"), "dbfread", tableFile});
        ASSERT_FALSE(rows.contains("error")) << label << ": " << rows.value("error").toString().toStdString();
        EXPECT_EQ(rows.value("records").toArray().size(), 300) << label;
        EXPECT_EQ(rows.value("records").toArray().at(7).toArray().at(0).toString(), names[7]) << label;
        TMemoryLogAppender log;
        TLog::GlobalLogger().AddAppender(&log);
        table = OpenKeyed(format, dir.path());
        TLog::GlobalLogger().RemoveAppender(&log);
        EXPECT_TRUE(table->IndexTags().empty()) << label;
        EXPECT_FALSE(log.GetText().contains(QStringLiteral("[warn"))) << label << ": " << log.GetText().toStdString();
        table->Close();

        // Another program's index whose tag this program cannot keep current is left to it.
        std::vector<TDBFCdxTag> foreign(1);
        foreign[0].Name = QStringLiteral("NAMEU");
        foreign[0].Expression = "SOUNDEX(NAME)";
        foreign[0].KeyLength = 6;
        WriteFileBytes(IndexFile(dir.path(), format), facts.IndexKind == itMDX
                ? DBFMdx::BuildFile(foreign, QStringLiteral("T"))
                : DBFCdx::BuildFile(foreign));
        table = OpenKeyed(format, dir.path());
        EXPECT_TRUE(failure(QStringLiteral("NAMEU")).contains(QStringLiteral("holds no tag this program can keep")))
            << label;
        table->Close();
        EXPECT_TRUE(QFileInfo::exists(IndexFile(dir.path(), format))) << label;
    }
}

// Replace writes the new rows into a copy beside the table and swaps it in: the index beside the
// table then holds the keys of the new rows, not of the old ones.
// Another program's index with a tag this program evaluates (UPPER(NAME)) and one it cannot
// (SOUNDEX(NAME)): a write is refused before it starts, or goes on leaving the file as it was
// (stale, the flag off), or the tag it cannot keep is removed and the other kept current, as
// Perl XBase's walk of the file shows.
TEST(DBFProductionIndex, ForeignTagsStopTheWriteAreKeptOrAreDropped)
{
    using TForeignTags = TDBFProductionIndex::TForeignTags;
    for (TDBFFormat format : {dfVisualFoxPro, dfdBaseIV}) {
        const std::string label = DBFFormatToText(format).toStdString();
        QTemporaryDir dir;
        std::vector<QString> names;
        {
            auto table = CreateDBFTable(format, dir.path(), QStringLiteral("T"), dpDefault);
            TTableMembers members;
            members.Columns = {Column("NAME", "CHAR", 6, -1, true)};
            table->CreateTable(dir.path(), QStringLiteral("T"), members);
            for (int n = 0; n < 200; ++n) {
                names.push_back(QStringLiteral("n%1").arg(Scramble(n) + 300, 4, 10, QLatin1Char('0')));
                std::vector<TVirtualValue> row {Txt(names.back())};
                table->InsertRecord(row);
            }
            table->Close();
        }
        std::vector<TDBFCdxTag> foreign(2);
        foreign[0].Name = QStringLiteral("UPNAME");
        foreign[0].Expression = "UPPER(NAME)";
        foreign[0].KeyLength = 6;
        foreign[1].Name = QStringLiteral("SNDX");
        foreign[1].Expression = "SOUNDEX(NAME)";
        foreign[1].KeyLength = 4;
        const QString index = IndexFile(dir.path(), format);
        WriteFileBytes(index, format == dfdBaseIV ? DBFMdx::BuildFile(foreign, QStringLiteral("T")) : DBFCdx::BuildFile(foreign));
        const QByteArray before = FileBytes(index);
        const auto write = [&](TForeignTags foreignTags) {
            TMemoryLogAppender log;
            TLog::GlobalLogger().AddAppender(&log);
            auto table = OpenKeyed(format, dir.path());
            QString failure;
            try {
                table->PrepareForeignTags(foreignTags);
                const QString name = QStringLiteral("zz%1").arg(names.size());
                std::vector<TVirtualValue> row {Txt(name)};
                table->InsertRecord(row);
                names.push_back(name);
            } catch (const TException& error) {
                failure = error.Message();
            }
            table->Close();
            TLog::GlobalLogger().RemoveAppender(&log);
            return std::make_pair(failure, log.GetText());
        };

        const auto [stopped, stopLog] = write(TForeignTags::Stop);
        EXPECT_TRUE(stopped.contains(QStringLiteral("SNDX (SOUNDEX(NAME))")) && stopped.contains("foreign_tags=drop"))
            << label << ": " << stopped.toStdString();
        EXPECT_FALSE(stopped.contains(QStringLiteral("UPNAME"))) << label;
        EXPECT_EQ(names.size(), 200u) << label;
        EXPECT_EQ(FileBytes(index), before) << label;

        const auto [kept, keepLog] = write(TForeignTags::Keep);
        EXPECT_TRUE(kept.isEmpty()) << label << ": " << kept.toStdString();
        EXPECT_TRUE(keepLog.contains(QStringLiteral("may use the stale keys"))) << label << ": " << keepLog.toStdString();
        EXPECT_EQ(FileBytes(index), before) << label;
        EXPECT_EQ(FileBytes(TableFile(dir.path())).at(28) & 0x01, 0) << label << ": no program trusts the stale file";

        const auto [dropped, dropLog] = write(TForeignTags::Drop);
        EXPECT_TRUE(dropped.isEmpty()) << label << ": " << dropped.toStdString();
        EXPECT_TRUE(dropLog.contains(QStringLiteral("SNDX (SOUNDEX(NAME)) of the table")) && dropLog.contains("removed"))
            << label << ": " << dropLog.toStdString();
        EXPECT_EQ(FileBytes(TableFile(dir.path())).at(28) & 0x01, 0x01) << label;
        const QJsonObject read
            = RunJson(QStringLiteral("perl"), {Script("walk_index_perl.pl"), TableFile(dir.path()), index});
        ASSERT_FALSE(read.contains("error")) << label << ": " << read.value("error").toString().toStdString();
        const QJsonObject tags = read.value("tags").toObject();
        EXPECT_EQ(tags.keys(), QStringList {"UPNAME"}) << label;
        std::vector<QString> upper;
        for (const QString& name : names)
            upper.push_back(name.toUpper());
        std::sort(upper.begin(), upper.end());
        const QJsonArray entries = tags.value("UPNAME").toObject().value("entries").toArray();
        ASSERT_EQ(entries.size(), qsizetype(upper.size())) << label;
        for (qsizetype i = 0; i < entries.size(); ++i)
            EXPECT_EQ(entries[i].toArray()[0].toString(), upper[std::size_t(i)]) << label << " " << i;
    }
}

TEST(DBFProductionIndex, ReplacedRowsGetTheirOwnKeys)
{
    for (const TKeyCase& test : KeyCases()) {
        if (QByteArray(test.Label) != "character" || (test.Format != dfVisualFoxPro && test.Format != dfdBaseIV))
            continue;
        QTemporaryDir dir;
        TModel old;
        auto table = NewKeyedTable(test, dir.path());
        Insert(*table, test, old, 1, 20);
        table->Close();

        TDBFStoreSettings settings;
        settings.Format = test.Format;
        TDBFDatabase database(dir.path(), settings);
        database.Open();
        // The copy's header names the table's index, which is missing beside the copy on purpose:
        // nothing warns about it.
        TMemoryLogAppender log;
        TLog::GlobalLogger().AddAppender(&log);
        database.BeginReplace(QStringLiteral("T"));
        // The copy names no index of its own: swapped in, it is not trusted before its tags are
        // rebuilt, and its first row needs no flag put off on the disk.
        const QString copy = QDir(dir.path()).filePath(QStringLiteral("T") + TDBFDatabase::kReplaceSuffix + ".dbf");
        EXPECT_EQ(quint8(FileBytes(copy).at(TDBFProductionIndex::kTableFlagsOffset)) & TDBFProductionIndex::kIndexFlag, 0)
            << test.Label;
        const std::int64_t syncs = TDBFFile::Syncs();
        TModel fresh;
        Insert(database.FindTable(QStringLiteral("T"))->File(), test, fresh, 500, 7);
        EXPECT_EQ(TDBFFile::Syncs(), syncs) << test.Label;
        database.CommitReplace(QStringLiteral("T"));
        TLog::GlobalLogger().RemoveAppender(&log);
        EXPECT_FALSE(log.GetText().contains(QStringLiteral("[warn"))) << log.GetText().toStdString();
        ExpectXBaseFindsEveryKey(test, dir.path(), fresh, "replaced");
    }
}

// A write of the index that fails (a full disk) leaves the table flag off, so no program trusts the
// old file; once the disk has room the next end of writes rebuilds it.
TEST(DBFProductionIndex, FailedIndexWriteLeavesTheFlagOff)
{
    const TKeyCase test = KeyCases().front();
    int failures = 0;
    for (int nth = 1; nth < 40; ++nth) {
        QTemporaryDir dir;
        TModel model;
        auto table = NewKeyedTable(test, dir.path());
        Insert(*table, test, model, 1, 20);
        table->Flush();
        Insert(*table, test, model, 21, 3);
        TDBFFile::InjectFault(nth, ENOSPC);
        bool failed = false;
        try {
            table->Flush();
        } catch (const TException&) {
            failed = true;
        }
        TDBFFile::InjectFault(0, 0);
        if (!failed)
            break;
        ++failures;
        const QByteArray header = FileBytes(TableFile(dir.path())).left(32);
        EXPECT_EQ(header[28] & 0x01, 0) << "write " << nth << ": the flag names an index that failed";
        table->Close();
        ExpectXBaseFindsEveryKey(test, dir.path(), model, "after failed write " + std::to_string(nth));
    }
    EXPECT_GE(failures, 2); // the index file, the table flag
}

// The model of the records on the disk: each record's value number, read back through the table.
TModel ModelOnDisk(const TKeyCase& test, TDBFDBase& table, const std::vector<int>& candidates)
{
    TModel model;
    for (table.First(); !table.Eof(); table.Next()) {
        if (!table.ReadRecord())
            break;
        const QString text = table.GetFieldValue(0).TextValue.trimmed();
        const auto found = std::find_if(
            candidates.begin(), candidates.end(), [&](int n) { return test.Value(n).TextValue == text; });
        EXPECT_NE(found, candidates.end()) << "a record holds " << text.toStdString();
        model.push_back(found == candidates.end() ? 0 : *found);
    }
    return model;
}

// A crash at any write of a run of changes (an update, a delete, a committed transaction of
// appends, the index written when the table closes): reopened, a table whose flag names its index
// has every record's key there with its record number; a table whose flag is off has its index
// rebuilt by the next change, and then XBase finds every key.
TEST(DBFProductionIndex, CrashAtAnyWriteLeavesTableAndIndexConsistent)
{
    for (const TKeyCase& test : KeyCases()) {
        if (QByteArray(test.Label) != "character" || (test.Format != dfVisualFoxPro && test.Format != dfdBaseIV))
            continue;
        std::vector<int> candidates;
        for (int n = 1; n <= 30; ++n)
            candidates.push_back(n);
        candidates.push_back(900);
        int flagOn = 0;
        int rebuilt = 0;
        for (int nth = 1;; ++nth) {
            const std::string when = "crash at write " + std::to_string(nth);
            QTemporaryDir dir;
            {
                TModel model;
                auto table = NewKeyedTable(test, dir.path());
                Insert(*table, test, model, 1, 20);
                table->Close();
            }
            const bool crashed = CrashedInChild(
                [&] {
                    auto table = OpenKeyed(test.Format, dir.path());
                    TDBFFile::InjectFault(nth, 0);
                    table->SetRecno(4);
                    std::vector<TVirtualValue> changed {test.Value(900), Txt(QStringLiteral("changed"))};
                    table->EditRecord(changed);
                    table->SetRecno(10);
                    table->SetRecordDeleted(true);
                    table->StartTransaction();
                    table->SetWriteBuffering(true);
                    TModel appended;
                    Insert(*table, test, appended, 21, 3);
                    table->CommitTransaction();
                    table->SetWriteBuffering(false);
                    table->Close();
                },
                when);
            const bool flagged = (FileBytes(TableFile(dir.path())).at(28) & 0x01) != 0;
            auto table = OpenKeyed(test.Format, dir.path());
            // A rebuild the crash cut short leaves no half-written copy once the table is open.
            EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty()) << when;
            if (flagged) {
                ++flagOn;
                const TModel model = ModelOnDisk(test, *table, candidates);
                table->Close();
                ExpectXBaseFindsEveryKey(test, dir.path(), model, when);
            } else {
                ++rebuilt;
                TModel ignored;
                Insert(*table, test, ignored, 30, 1);
                table->Flush();
                const TModel model = ModelOnDisk(test, *table, candidates);
                table->Close();
                ExpectXBaseFindsEveryKey(test, dir.path(), model, when + ", then one more row");
            }
            if (!crashed)
                break;
        }
        // Crashes before the first change and after the last index write find the flag on; those
        // in between find it off.
        EXPECT_GE(flagOn, 2) << DBFFormatToText(test.Format).toStdString();
        EXPECT_GE(rebuilt, 3) << DBFFormatToText(test.Format).toStdString();
    }
}

// An index that does not match the table (copied from an older state) is not trusted: the first
// change rebuilds it.
TEST(DBFProductionIndex, StaleIndexIsRebuiltAtTheNextChange)
{
    const TKeyCase test = KeyCases().front();
    QTemporaryDir dir;
    TModel model;
    auto table = ReopenedKeyedTable(test, dir.path(), model, 3);
    const QByteArray old = FileBytes(IndexFile(dir.path()));
    Insert(*table, test, model, 4, 3);
    table->Close();
    WriteFileBytes(IndexFile(dir.path()), old);
    table = OpenKeyed(test.Format, dir.path());
    ASSERT_EQ(table->IndexTags().size(), 1u);
    Insert(*table, test, model, 7, 1);
    table->Close();
    ExpectXBaseFindsEveryKey(test, dir.path(), model, "rebuilt");
}

// A rebuilt index is on the disk under its name (the file synced, then its folder) when the flag
// goes on; the flag itself waits for the table's next sync, as a lost one only leaves the index
// untrusted. Putting the flag off before a change syncs at once.
TEST(DBFProductionIndex, TheIndexReachesTheDiskBeforeItsFlag)
{
    const TKeyCase test = KeyCases().front();
    QTemporaryDir dir;
    TModel model;
    auto table = ReopenedKeyedTable(test, dir.path(), model, 3);
    std::int64_t syncs = TDBFFile::Syncs();
    Insert(*table, test, model, 4, 1);
    EXPECT_EQ(TDBFFile::Syncs(), syncs + 1) << "the flag put off";
    EXPECT_EQ(quint8(FileBytes(table->FileName()).at(TDBFProductionIndex::kTableFlagsOffset)) & 1, 0);
    syncs = TDBFFile::Syncs();
    const std::int64_t folders = TDBFFile::FolderSyncs();
    table->Flush();
    EXPECT_EQ(TDBFFile::Syncs(), syncs + 2) << "the records, then the index";
    EXPECT_EQ(TDBFFile::FolderSyncs(), folders + 1) << "the index's new name";
    EXPECT_EQ(quint8(FileBytes(table->FileName()).at(TDBFProductionIndex::kTableFlagsOffset)) & 1, 1);
    table->Close();
    EXPECT_EQ(TDBFFile::Syncs(), syncs + 3) << "the flag, with the table";
    ExpectXBaseFindsEveryKey(test, dir.path(), model, "flagged");
}

// An index that does not match its table or is damaged is reported when the table opens, naming
// the file, and is not trusted: the next change (or REINDEX) rebuilds every tag, after which XBase
// finds every key. A missing one is reported too, and the next change puts the table flag off.
TEST(DBFProductionIndex, AMismatchingOrDamagedIndexIsReportedOnOpeningAndRebuilt)
{
    struct TCase {
        const char* Label;
        TDBFFormat Format;
        // Spoils the index of the table's six records; index bytes of its first three given.
        std::function<void(const QString& index, const QByteArray& older)> Spoil;
        const char* Warning;
        bool Reindex; // rebuilt by REINDEX rather than by a change
    };
    // Our .CDX of one tag over few keys: the file's and the directory's header, the directory's
    // page, then the tag's header (1024 bytes) and its one page, a root leaf.
    const auto damageLeaf = [](const QString& index, const QByteArray&) {
        QByteArray bytes = FileBytes(index);
        const int leaf = 1024 + 512 + 1024;
        ASSERT_EQ(ReadLE16(bytes.constData() + leaf), 3) << "the tag's root leaf";
        bytes[leaf + 23] = 9;
        WriteFileBytes(index, bytes);
    };
    const auto stale = [](const QString& index, const QByteArray& older) { WriteFileBytes(index, older); };
    const std::vector<TCase> cases = {
        {"stale", dfVisualFoxPro, stale, "holds 3 keys for the 6 records", false},
        {"stale", dfdBaseIV, stale, "holds 3 keys for the 6 records", false},
        {"damaged page", dfVisualFoxPro, damageLeaf, "is damaged", true},
        {"missing", dfVisualFoxPro, [](const QString& index, const QByteArray&) { QFile::remove(index); }, "is missing",
            false},
    };
    for (const TCase& test : cases) {
        const std::string label = DBFFormatToText(test.Format).toStdString() + " " + test.Label;
        TKeyCase keys = KeyCases().front();
        keys.Format = test.Format;
        QTemporaryDir dir;
        TModel model;
        auto table = NewKeyedTable(keys, dir.path());
        Insert(*table, keys, model, 1, 3);
        table->Close();
        const QString index = IndexFile(dir.path(), test.Format);
        const QByteArray older = FileBytes(index);
        table = OpenKeyed(test.Format, dir.path());
        Insert(*table, keys, model, 4, 3);
        table->Close();
        test.Spoil(index, older);

        TMemoryLogAppender log;
        TLog::GlobalLogger().AddAppender(&log);
        table = OpenKeyed(test.Format, dir.path());
        TLog::GlobalLogger().RemoveAppender(&log);
        const QString text = log.GetText();
        EXPECT_TRUE(text.contains(QLatin1String(test.Warning)) && text.contains(index))
            << label << ": " << text.toStdString();
        if (test.Reindex) {
            table->Reindex();
        } else {
            Insert(*table, keys, model, 7, 1);
        }
        table->Close();
        if (QByteArray(test.Label) == "missing") {
            EXPECT_EQ(FileBytes(TableFile(dir.path())).at(28) & 0x01, 0) << label << ": the flag names no index";
            EXPECT_FALSE(QFileInfo::exists(index)) << label;
        } else {
            ExpectXBaseFindsEveryKey(keys, dir.path(), model, std::string(test.Label) + ", rebuilt");
        }
    }
}

// Damaged index files: every page out of the file, loop, impossible count or key order is reported
// as damage; nothing crashes, reads outside the bytes (run under AddressSanitizer too) or hangs.
TEST(DBFProductionIndex, DamagedIndexFilesAreReported)
{
    std::vector<TDBFCdxTag> tags(2);
    tags[0].Name = QStringLiteral("NAME");
    tags[0].Expression = "NAME";
    tags[0].KeyLength = 12;
    tags[1].Name = QStringLiteral("ID");
    tags[1].Expression = "ID";
    tags[1].KeyLength = 8;
    tags[1].PadByte = '\0';
    for (int n = 0; n < 3000; ++n) {
        tags[0].Entries.push_back(
            {QStringLiteral("N%1").arg(Scramble(n % 1009)).toLatin1().leftJustified(12, ' '), std::uint32_t(n + 1)});
        tags[1].Entries.push_back({DBFCdx::NumberKey(n * 1.5), std::uint32_t(n + 1)});
    }
    const QByteArray good = DBFCdx::BuildFile(tags);
    const auto pad = [](const QByteArray& expression) { return expression == "ID" ? '\0' : ' '; };
    const std::vector<TDBFCdxTag> read = DBFCdx::ReadFile(good, QStringLiteral("good.cdx"), pad);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].Name, QStringLiteral("ID"));
    EXPECT_EQ(read[0].Entries.size(), 3000u);
    EXPECT_EQ(read[1].Entries.size(), 3000u);
    // The check on opening counts the keys without keeping them.
    const std::vector<TDBFCdxTag> counted = DBFCdx::ReadFile(good, QStringLiteral("good.cdx"), pad, false);
    EXPECT_EQ(counted[1].KeyCount, 3000u);
    EXPECT_EQ(counted[1].MaxRecNo, 3000u);
    EXPECT_TRUE(counted[1].Entries.empty());

    std::mt19937 random(20261213);
    int reported = 0;
    for (int round = 0; round < 3000; ++round) {
        QByteArray bad = good;
        const int changes = 1 + int(random() % 6);
        for (int c = 0; c < changes; ++c) {
            // Mostly the headers and page heads, where a damaged byte redirects the walk.
            const std::uint32_t page = random() % std::uint32_t(bad.size() / DBFCdx::kPageSize);
            const std::uint32_t at = page * DBFCdx::kPageSize + random() % (random() % 2 ? 32 : DBFCdx::kPageSize);
            bad[at] = char(random());
        }
        if (round % 50 == 0)
            bad.truncate(qsizetype(random() % std::uint32_t(bad.size())));
        try {
            DBFCdx::ReadFile(bad, QStringLiteral("bad.cdx"), pad);
        } catch (const TException& error) {
            ++reported;
            EXPECT_TRUE(error.Message().contains(QStringLiteral("bad.cdx"))) << error.what();
        }
    }
    EXPECT_GT(reported, 100);

    // The same for the multiple index of dBase.
    std::vector<TDBFCdxTag> mdxTags;
    std::copy_if(tags.begin(), tags.end(), std::back_inserter(mdxTags),
        [](const TDBFCdxTag& tag) { return tag.Name == QStringLiteral("NAME"); });
    const QByteArray goodMdx = DBFMdx::BuildFile(mdxTags, QStringLiteral("T"));
    ASSERT_EQ(DBFMdx::ReadFile(goodMdx, QStringLiteral("good.mdx")).front().Entries.size(), 3000u);
    int mdxReported = 0;
    for (int round = 0; round < 2000; ++round) {
        QByteArray bad = goodMdx;
        for (int c = 0, changes = 1 + int(random() % 6); c < changes; ++c) {
            const std::uint32_t at = random() % std::uint32_t(bad.size());
            bad[at] = char(random());
        }
        if (round % 50 == 0)
            bad.truncate(qsizetype(random() % std::uint32_t(bad.size())));
        try {
            DBFMdx::ReadFile(bad, QStringLiteral("bad.mdx"));
        } catch (const TException& error) {
            ++mdxReported;
            EXPECT_TRUE(error.Message().contains(QStringLiteral("bad.mdx"))) << error.what();
        }
    }
    EXPECT_GT(mdxReported, 20);

    // A child that points back at its own page is a loop, reported rather than followed.
    QByteArray loop = good;
    const std::uint32_t tagHeader = ReadLE32(good.constData() + 1024 + 24) & 0xFFFFFFu;
    const std::uint32_t root = ReadLE32(good.constData() + tagHeader);
    ASSERT_EQ(ReadLE16(good.constData() + root), 1) << "the tag's root is an interior page";
    const int keyLength = ReadLE16(good.constData() + tagHeader + 12);
    char* child = loop.data() + root + 12 + keyLength + 4;
    child[0] = char(root >> 24);
    child[1] = char(root >> 16);
    child[2] = char(root >> 8);
    child[3] = char(root);
    try {
        DBFCdx::ReadFile(loop, QStringLiteral("loop.cdx"), pad);
        ADD_FAILURE() << "a loop was followed";
    } catch (const TException& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("reached twice"))) << error.what();
    }
}
