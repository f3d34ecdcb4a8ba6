// Conditions on a field with a production-index tag are answered through the tag
// ("IndexOnReading" = "ikNative"): every answer equals what a scan of all records gives, over edge
// keys (blanks, duplicates, deleted records, keys before the first and beyond the last), while the
// index file is current, after changes it does not hold yet, and after it was written again.
// Index files of other programs are used where their tags fit and ignored with a warning where not.
#include "StoreTestUtil.h"

#include "dbf/DBFCdx.h"
#include "dbf/DBFEncoding.h"
#include "dbf/DBFIndexReading.h"
#include "dbf/DBFMdx.h"
#include "log/Log.h"

#include <QDate>

#include <functional>
#include <map>

namespace {

class TStoreTagSearchTest : public TStoreTest {
protected:
    // The conditions of a field compared: through the tag where it can answer, and wrapped as
    // "(condition) is true", which SQLite never hands to the table (so all records are read) and
    // evaluates with the column's affinity all the same.
    void ExpectTagEqualsScan(TDBConnection& db, const std::vector<QString>& conditions, const std::string& when)
    {
        for (const QString& condition : conditions) {
            const QString field = condition.section(u' ', 0, 0);
            const QString sql = QStringLiteral("select rowid, %1 from t where %2 order by rowid");
            EXPECT_EQ(Rows(db, sql.arg(field, condition)),
                Rows(db, sql.arg(field, QLatin1Char('(') + condition + QLatin1String(") is true"))))
                << when << ": " << condition.toStdString();
        }
    }
};

const std::vector<QString> kConditions = {
    "c = 'a'",
    "c = ''",
    "c = 'ab'",
    "c = 'b'",
    "c = 'b '",
    "c = 'zzzzzzzz'",
    "c = 'Ü'",
    "c = 5",
    "c = null",
    "n = 2.25",
    "n = '2.25'",
    "n = 'abc'",
    "n = 0",
    "n > 2.25",
    "n >= 2.25",
    "n < 0",
    "n <= -1.5",
    "n between -2 and 3",
    "n > 1000000",
    "n < -1000000",
    "n > 'abc'",
    "n < 'abc'",
    "n > null",
    "n > -1e300 and n < 1e300",
    "i = 7",
    "i = 7.5",
    "i between -5 and 5",
    "i > 2147483646",
    "i < -2147483647",
    "i > 1.5",
    "i < -1.5",
    "i >= 9e18",
    "d = '2000-01-01'",
    "d > '1999-12-31'",
    "d between '1999-01-01' and '2000-06-30'",
    "d < '2'",
    "d >= '2038-01-19'",
    "d > 20000101",
    // Nullable fields (Visual FoxPro keys them after the null marker byte): NULL matches nothing,
    // an empty text or a zero is a value.
    "cn = 'a'",
    "cn = ''",
    "cn = null",
    "nn = 0",
    "nn > 0",
    "nn < 1",
    "nn between -2 and 3",
    "dn = '2000-01-01'",
    "dn > '1999-12-31'",
    "dn < '2001-01-01'",
    "jn = 7",
    "jn > 0",
    "jn <= 0",
    "jn between -5 and 5",
};

const char* const kRows[] = {
    "('a', 2.25, '2000-01-01', 7, 'r1', 'a', 2.25, '2000-01-01', 7)",
    "('a', 2.25, '2000-01-01', 7, 'r2', null, null, null, null)",
    "('', 0, '1999-12-31', 0, 'r3', '', 0, '1999-12-31', 0)",
    "('ab', -1.5, '2038-01-19', -2147483647, 'r4', null, -1.5, null, -5)",
    "('b', 999999.99, '1900-02-28', 2147483647, 'r5', 'b', null, '2038-01-19', null)",
    "('zz', -999999.99, '2000-06-30', -5, 'r6', 'a', 0, '2000-01-01', null)",
    "('Ü', 3, '2000-01-02', 5, 'r7', null, null, null, null)",
    "('a', 1.25, '2000-01-01', 2, 'r8', 'zz', -999999.99, '1900-02-28', 2147483647)",
};

const char* const kFields[] = {"c", "n", "d", "i", "cn", "nn", "dn", "jn"};

std::int64_t Searches()
{
    return TDBFIndexReading::TagSearches();
}

void CreateTable(TDBConnection& db, bool integers)
{
    const QString integer = integers ? QStringLiteral("integer") : QStringLiteral("numeric(11,0)");
    db.ExecSQL(QStringLiteral("create table t (c char(6) not null, n numeric(10,2) not null, d date not null, i %1 not "
                              "null, note char(10) not null, cn char(6), nn numeric(10,2), dn date, jn %1)")
                   .arg(integer));
    for (const char* row : kRows)
        db.ExecSQL(QStringLiteral("insert into t values %1").arg(QLatin1String(row)));
    db.ExecSQL(QStringLiteral("delete from t where note = 'r2'"));
}

} // namespace

TEST_F(TStoreTagSearchTest, TagSearchesEqualScansThroughChangesAndRewrites)
{
    // dBase's number keys are decimal digits compared by value, Clipper's are text (its tags are
    // files of their own); their date keys are not searched.
    for (const char* format : {"dfVisualFoxPro", "dfFoxPro2", "dfdBaseIV", "dfClipper"}) {
        SCOPED_TRACE(format);
        const bool foxPro = QByteArray(format) == "dfVisualFoxPro" || QByteArray(format) == "dfFoxPro2";
        QTemporaryDir dir;
        auto db = Connect(QString::fromLatin1(format), dir.path());
        CreateTable(*db, QByteArray(format) == "dfVisualFoxPro");
        for (const char* field : kFields)
            Failure(*db, QStringLiteral("create index ix_%1 on t (%1)").arg(QLatin1String(field)));

        const std::int64_t before = Searches();
        ExpectTagEqualsScan(*db, kConditions, "index current");
        EXPECT_GT(Searches(), before + 5);
        if (!foxPro) {
            const std::int64_t numbers = Searches();
            ExpectTagEqualsScan(*db, {"n = 2.25", "n between -2 and 3", "i = 7", "nn < 1"}, "number tags");
            EXPECT_EQ(Searches(), numbers + 4) << "the number fields are searched through their tags";
        }
        if (foxPro) {
            const std::int64_t nullable = Searches();
            ExpectTagEqualsScan(*db, {"cn = 'a'", "nn > 0", "dn < '2001-01-01'", "jn = 7"}, "nullable fields");
            EXPECT_EQ(Searches(), nullable + 4) << "the nullable fields are searched through their tags";
        }

        // Rows the index file does not hold yet: new keys, keys moved, a key moved back, deletions.
        db->ExecSQL(QStringLiteral("insert into t values ('new', 4.5, '2001-01-01', 9, 'r9', 'new', 4.5, null, 9)"));
        db->ExecSQL(
            QStringLiteral("insert into t values ('a', 2.25, '2000-01-01', 7, 'r10', null, 2.25, '2000-01-01', null)"));
        db->ExecSQL(QStringLiteral("update t set c = 'b', n = 3, d = '2000-01-03', i = 3 where note = 'r1'"));
        // Values made NULL and NULLs made values, also an empty text, whose bytes are NULL's.
        db->ExecSQL(QStringLiteral("update t set cn = null, nn = null, dn = null, jn = null where note = 'r1'"));
        db->ExecSQL(QStringLiteral("update t set nn = 0, dn = '2000-01-01', jn = 7 where note = 'r5'"));
        db->ExecSQL(QStringLiteral("update t set cn = '' where note = 'r7'"));
        db->ExecSQL(QStringLiteral("update t set c = 'moved', n = 5, i = 11 where note = 'r6'"));
        db->ExecSQL(QStringLiteral("update t set c = 'zz', n = -999999.99, i = -5 where note = 'r6'"));
        db->ExecSQL(QStringLiteral("update t set note = 'r8x' where note = 'r8'"));
        db->ExecSQL(QStringLiteral("delete from t where note = 'r4'"));
        const std::int64_t changed = Searches();
        ExpectTagEqualsScan(*db, kConditions, "after changes");
        EXPECT_GT(Searches(), changed + 5);

        // The index written again when the connection ends; a new connection reads it.
        db.reset();
        db = Connect(QString::fromLatin1(format), dir.path());
        ExpectTagEqualsScan(*db, kConditions, "reopened");

        // In-memory indexes only: no tag is read.
        db.reset();
        auto local = std::make_unique<TDBConnection>(QStringLiteral("DBF"));
        local->SetDatabase(dir.path());
        local->SetProviderOption(QStringLiteral("Direct"), QStringLiteral("True"));
        local->SetProviderOption(QStringLiteral("DBFFormat"), QString::fromLatin1(format));
        local->SetProviderOption(QStringLiteral("IndexOnReading"), QStringLiteral("ikLocal"));
        local->Connect();
        const std::int64_t unused = Searches();
        ExpectTagEqualsScan(*local, kConditions, "ikLocal");
        EXPECT_EQ(Searches(), unused);
    }
}

// Rows appended in key order are searched by sampled keys and a read of the records between two
// of them: equal keys across the samples' blocks, keys inside, before and after the appended ones,
// appended rows moved to other keys or deleted, and keys that come out of order (another run).
TEST_F(TStoreTagSearchTest, RowsAppendedInKeyOrderAreFoundLikeAScan)
{
    for (const char* format : {"dfVisualFoxPro", "dfFoxPro2", "dfdBaseIV", "dfClipper"}) {
        SCOPED_TRACE(format);
        QTemporaryDir dir;
        auto db = Connect(QString::fromLatin1(format), dir.path());
        db->ExecSQL(QStringLiteral("create table t (i %1 not null, c char(8) not null)")
                        .arg(QByteArray(format) == "dfVisualFoxPro" ? "integer" : "numeric(8,0)"));
        for (int k = 0; k < 40; ++k)
            db->ExecSQL(QStringLiteral("insert into t values (%1, 'k%2')").arg(k * 10).arg(k * 10, 4, 10, QLatin1Char('0')));
        db->ExecSQL(QStringLiteral("create index i on t (i)"));
        db->ExecSQL(QStringLiteral("create index c on t (c)"));
        db.reset();
        db = Connect(QString::fromLatin1(format), dir.path()); // the index file current
        ExpectTagEqualsScan(*db, {"i = 10", "c = 'k0010'"}, "before");
        // In order, three rows a key (the samples' blocks split equal keys), between the file's keys.
        for (int k = 0; k < 300; ++k)
            db->ExecSQL(QStringLiteral("insert into t values (%1, 'k%2')").arg(400 + k / 3).arg(400 + k / 3, 4, 10, QLatin1Char('0')));
        // Out of order: a new run, then one that continues it.
        for (int k : {5, 6, 6, 7, 450, 451, 2, 999})
            db->ExecSQL(QStringLiteral("insert into t values (%1, 'k%2')").arg(k).arg(k, 4, 10, QLatin1Char('0')));
        db->ExecSQL(QStringLiteral("update t set i = 1000, c = 'k1000' where i = 433 and rowid % 2 = 0"));
        db->ExecSQL(QStringLiteral("delete from t where i = 470"));
        std::vector<QString> conditions;
        for (int k : {0, 2, 5, 6, 7, 10, 399, 400, 401, 410, 411, 433, 450, 451, 470, 490, 499, 500, 999, 1000, 2000})
        {
            conditions.push_back(QStringLiteral("i = %1").arg(k));
            conditions.push_back(QStringLiteral("c = 'k%1'").arg(k, 4, 10, QLatin1Char('0')));
        }
        const std::int64_t before = Searches();
        ExpectTagEqualsScan(*db, conditions, "appended");
        EXPECT_GE(Searches(), before + std::int64_t(conditions.size()));
        EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from t where i = 433")), QStringList {"1"});
        EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from t where c = 'k1000'")), QStringList {"2"});
    }
}

// Keyed updates through a tag: each row is found by its key without an index of the whole column,
// also rows this run appended or moved to their key.
TEST_F(TStoreTagSearchTest, KeyedUpdatesFindRowsWrittenInTheSameRun)
{
    auto db = Connect();
    db->ExecSQL(QStringLiteral("create table t (id integer not null, v char(8) not null)"));
    for (int id = 1; id <= 50; ++id)
        db->ExecSQL(QStringLiteral("insert into t values (%1, 'old')").arg(id));
    db->ExecSQL(QStringLiteral("create index id on t (id)"));
    const std::int64_t before = Searches();
    for (int id = 25; id <= 75; ++id) {
        if (db->ExecSQL(QStringLiteral("update t set v = 'upd' where id = %1").arg(id)) == 0)
            db->ExecSQL(QStringLiteral("insert into t values (%1, 'new')").arg(id));
    }
    // The new rows again, by the converter's keyed update (which the store runs without SQLite):
    // found through the tag and this run's keys, not through an index of the whole column.
    const std::int64_t beforeKeyed = Searches();
    for (int id = 60; id <= 75; ++id) {
        TDBQuery update(db.get());
        update.SetSQL(QStringLiteral("update t set v = :v where id = :id"));
        update.ParamByName(QStringLiteral("v")).SetText(QStringLiteral("again"));
        update.ParamByName(QStringLiteral("id")).SetInteger(id);
        update.Execute();
        EXPECT_EQ(update.RowsAffected(), 1) << id;
    }
    EXPECT_GE(Searches(), beforeKeyed + 16);
    EXPECT_GE(Searches(), before + 51 + 16);
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from t")), QStringList {"75"});
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from t where v = 'upd'")), QStringList {"26"});
    EXPECT_EQ(Column(*db, QStringLiteral("select count(*) from t where v = 'again'")), QStringList {"16"});
    EXPECT_EQ(Column(*db, QStringLiteral("select v from t where id = 24")), QStringList {"old"});
}

// The converter's keyed Upsert (an update by key, an insert where it changed no row), run through
// the tag and through the in-memory index of the key column: the tables end the same, row for row.
// The run updates a row twice, inserts a key and updates it, meets a key whose record is deleted,
// keys with blanks inside and after them, and commits in between; also over a nullable key field,
// whose tag keys its values after the null marker. A tag that cannot answer
// (descending, its file missing, the table's flag off) leaves the run to the in-memory index.
TEST_F(TStoreTagSearchTest, KeyedUpsertsThroughTheTagEqualThoseThroughTheInMemoryIndex)
{
    enum TKey { Integer, Text, NumberAsText };
    struct TCase {
        const char* Label;
        TKey Key;
        const char* Index;
        bool TagAnswers;
        std::function<void(const QString& folder)> AfterCreate;
        bool Nullable = false; // the key field takes NULL: its tag keys after the null marker
        const char* Format = "dfVisualFoxPro";
    };
    const auto removeIndex = [](const QString& folder) { QFile::remove(folder + QStringLiteral("/t.cdx")); };
    const auto flagOff = [](const QString& folder) {
        QFile table(folder + QStringLiteral("/t.dbf"));
        ASSERT_TRUE(table.open(QIODevice::ReadWrite));
        table.seek(28);
        table.write("\x00", 1);
    };
    // The keys of the first two records swapped behind the index's back (the same keys, other
    // records): Clipper's files have no flag to say so.
    const auto swapKeys = [](const QString& folder) {
        QFile table(folder + QStringLiteral("/t.dbf"));
        ASSERT_TRUE(table.open(QIODevice::ReadWrite));
        const QByteArray header = table.read(64);
        const int start = int(ReadLE16(header.constData() + 8));
        const int length = int(ReadLE16(header.constData() + 10));
        const int width = static_cast<unsigned char>(header[32 + 16]);
        table.seek(start + 1);
        const QByteArray first = table.read(width);
        table.seek(start + length + 1);
        const QByteArray second = table.read(width);
        table.seek(start + 1);
        table.write(second);
        table.seek(start + length + 1);
        table.write(first);
    };
    const std::vector<TCase> cases = {
        {"integer key", Integer, "create index id on t (id)", true, {}},
        {"character key", Text, "create index id on t (id)", true, {}},
        {"number key bound as text", NumberAsText, "create index id on t (id)", true, {}},
        {"descending tag", Integer, "create index id on t (id desc)", false, {}},
        {"index file missing", Integer, "create index id on t (id)", false, removeIndex},
        {"table flag off", Integer, "create index id on t (id)", false, flagOff},
        {"nullable integer key", Integer, "create index id on t (id)", true, {}, true},
        {"nullable character key", Text, "create index id on t (id)", true, {}, true},
        {"dBase IV number key", Integer, "create index id on t (id)", true, {}, false, "dfdBaseIV"},
        {"dBase IV number key bound as text", NumberAsText, "create index id on t (id)", true, {}, false, "dfdBaseIV"},
        {"Clipper number key", Integer, "create index id on t (id)", true, {}, false, "dfClipper"},
        {"Clipper number key bound as text", NumberAsText, "create index id on t (id)", true, {}, false, "dfClipper"},
        {"Clipper character key", Text, "create index id on t (id)", true, {}, false, "dfClipper"},
        {"Clipper index stale", Integer, "create index id on t (id)", false, swapKeys, false, "dfClipper"},
    };
    const std::vector<int> run = {5, 10, 20, 41, 42, 20, 41, 7, 50, 5, 41, 1, 40, 43};
    const auto keyOf = [](TKey key, int n) {
        // Text keys with blanks inside and after them (the file keeps no trailing blanks); number
        // texts SQLite reads as the same number.
        if (key == Text)
            return n % 10 == 0 ? QStringLiteral("k%1 ").arg(n) : QStringLiteral("k %1").arg(n);
        return key == NumberAsText && n % 10 == 0 ? QStringLiteral("%1.0").arg(n) : QString::number(n);
    };
    const std::map<TKey, QString> types = {
        {Integer, QStringLiteral("integer")}, {Text, QStringLiteral("char(8)")}, {NumberAsText, QStringLiteral("numeric(10,0)")}};
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Label);
        std::map<QString, std::vector<QStringList>> tables;
        for (const QString& mode : {QStringLiteral("ikNative"), QStringLiteral("ikLocal")}) {
            QTemporaryDir dir;
            {
                auto db = Connect(QString::fromLatin1(test.Format), dir.path());
                // Integers are numbers of digits outside Visual FoxPro (bound as integers all the same).
                const bool digits = test.Key == Integer && QByteArray(test.Format) != "dfVisualFoxPro";
                db->ExecSQL(QStringLiteral("create table t (id %1%2, v char(8) not null)")
                                .arg(digits ? types.at(NumberAsText) : types.at(test.Key),
                                    test.Nullable ? QString() : QStringLiteral(" not null")));
                for (int n = 1; n <= 40; ++n)
                    db->ExecSQL(QStringLiteral("insert into t values ('%1', 'old')").arg(keyOf(test.Key, n).trimmed()));
                db->ExecSQL(QString::fromLatin1(test.Index));
                db->ExecSQL(QStringLiteral("delete from t where v = 'old' and rowid = 10"));
            }
            if (test.AfterCreate)
                test.AfterCreate(dir.path());
            auto db = std::make_unique<TDBConnection>(QStringLiteral("DBF"));
            db->SetDatabase(dir.path());
            db->SetProviderOption(QStringLiteral("Direct"), QStringLiteral("True"));
            db->SetProviderOption(QStringLiteral("DBFFormat"), QString::fromLatin1(test.Format));
            db->SetProviderOption(QStringLiteral("IndexOnReading"), mode);
            db->Connect();
            TDBQuery update(db.get());
            update.SetSQL(QStringLiteral("update t set v = :v where id = :id"));
            TDBQuery insert(db.get());
            insert.SetSQL(QStringLiteral("insert into t (id, v) values (:id, :v)"));
            const std::int64_t before = Searches();
            db->StartTransaction();
            for (std::size_t step = 0; step < run.size(); ++step) {
                const QString value = QStringLiteral("s%1").arg(step);
                for (TDBQuery* query : {&update, &insert}) {
                    query->ParamByName(QStringLiteral("v")).SetText(value);
                    if (test.Key == Integer)
                        query->ParamByName(QStringLiteral("id")).SetInteger(run[step]);
                    else
                        query->ParamByName(QStringLiteral("id")).SetText(keyOf(test.Key, run[step]));
                }
                update.Execute();
                if (update.RowsAffected() == 0)
                    insert.Execute();
                if (step == run.size() / 2) {
                    db->Commit();
                    db->StartTransaction();
                }
            }
            db->Commit();
            EXPECT_EQ(Searches() > before, test.TagAnswers && mode == QStringLiteral("ikNative"))
                << mode.toStdString();
            tables[mode] = Rows(*db, QStringLiteral("select rowid, id, v from t order by rowid"));
        }
        EXPECT_EQ(tables[QStringLiteral("ikNative")], tables[QStringLiteral("ikLocal")]);
        // 39 live rows, and the new keys 41, 42, 43, 50 and 10 (whose record is deleted). A key
        // with a blank after it never equals a stored one (a field keeps no trailing blanks, as
        // SQLite compares): each of k10, k20 (twice), k40 and k50 adds a row.
        EXPECT_EQ(tables[QStringLiteral("ikLocal")].size(), test.Key == Text ? 47u : 44u);
    }
}

// A transaction undone puts records back behind the noted keys' back: the answers stay a scan's.
TEST_F(TStoreTagSearchTest, AnUndoneTransactionLeavesNoStaleAnswers)
{
    auto db = Connect();
    CreateTable(*db, true);
    for (const char* field : {"c", "n", "i", "cn", "jn"})
        db->ExecSQL(QStringLiteral("create index ix_%1 on t (%1)").arg(QLatin1String(field)));
    ExpectTagEqualsScan(*db, kConditions, "before");
    db->StartTransaction();
    db->ExecSQL(QStringLiteral("insert into t values ('tx', 77, '2001-01-01', 77, 'tx', 'a', 1, null, null)"));
    db->ExecSQL(QStringLiteral("update t set cn = null, jn = null where note = 'r3'"));
    db->ExecSQL(QStringLiteral("update t set c = 'b', n = 3, i = 3 where note = 'r1'"));
    ExpectTagEqualsScan(*db, kConditions, "inside the transaction");
    db->Rollback();
    ExpectTagEqualsScan(*db, kConditions, "after the rollback");
    EXPECT_EQ(
        Column(*db, QStringLiteral("select note from t where c = 'a' order by rowid")), (QStringList {"r1", "r8"}));
}

// Index files other programs wrote: a tag over a plain field (whatever the case of its
// expression) is used; tags over other expressions and descending tags are not for field searches;
// keys of another type and a damaged page are ignored with a warning naming the file, and the
// answers stay those of a scan.
TEST_F(TStoreTagSearchTest, ForeignIndexFilesAreUsedWhereTheyFitAndIgnoredWithAWarningElse)
{
    struct TCase {
        const char* Label;
        const char* Format;
        const char* Extension;
        // Changes the built file; empty: as built.
        std::function<void(QByteArray&)> Patch;
        bool Used;
        const char* Warning;
    };
    // Offsets of the built CDX: the directory's header and page, then each tag's header (1024
    // bytes) and its pages; tags are sorted by name: ID, NAMEU, NDESC.
    // One leaf per tree here: a tag's header follows the directory's header and page.
    const auto tagHeader = [](int tag) { return 1024 + 512 + tag * (1024 + 512); };
    const std::vector<TCase> cases = {
        {"as other programs write it", "dfVisualFoxPro", "cdx", {}, true, nullptr},
        {"descending", "dfVisualFoxPro", "cdx", [&](QByteArray& file) { file[tagHeader(0) + 502] = 1; }, false,
            nullptr},
        {"with a FOR condition", "dfVisualFoxPro", "cdx", [&](QByteArray& file) { file[tagHeader(0) + 506] = 5; },
            false, "it has a FOR condition"},
        {"damaged leaf", "dfVisualFoxPro", "cdx", [&](QByteArray& file) { file[tagHeader(0) + 1024 + 23] = 9; }, false,
            "is damaged"},
        {"numeric keys of the multiple index", "dfdBaseIV", "mdx", [](QByteArray& file) { file[2048 + 9] = 'N'; },
            false, "of another form"},
        {"multiple index", "dfdBaseIV", "mdx", {}, true, nullptr},
    };
    for (const TCase& test : cases) {
        SCOPED_TRACE(test.Label);
        QTemporaryDir dir;
        const bool mdx = QByteArray(test.Extension) == "mdx";
        {
            auto db = Connect(QString::fromLatin1(test.Format), dir.path());
            db->ExecSQL(QStringLiteral("create table t (id char(4) not null, name char(8) not null)"));
            for (int n = 0; n < 12; ++n)
                db->ExecSQL(QStringLiteral("insert into t values ('%1', 'N%2')").arg(n % 5).arg(11 - n));
        }
        // The index of another program, the table flag naming it.
        std::vector<TDBFCdxTag> tags(mdx ? 1 : 3);
        const QStringList names = {"ID", "NAMEU", "NDESC"};
        const QList<QByteArray> expressions = {"id", "UPPER(NAME)", "NAME"};
        for (std::size_t t = 0; t < tags.size(); ++t) {
            tags[t].Name = names[int(t)];
            tags[t].Expression = expressions[int(t)];
            tags[t].KeyLength = t == 0 ? 4 : 8;
            for (int n = 0; n < 12; ++n) {
                const QByteArray key = t == 0 ? QByteArray::number(n % 5) : "N" + QByteArray::number(11 - n);
                tags[t].Entries.push_back({key.leftJustified(tags[t].KeyLength, ' '), std::uint32_t(n + 1)});
            }
        }
        QByteArray index = mdx ? DBFMdx::BuildFile(tags, QStringLiteral("t")) : DBFCdx::BuildFile(tags);
        if (test.Patch)
            test.Patch(index);
        QFile file(dir.path() + QStringLiteral("/t.") + QLatin1String(test.Extension));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(index);
        file.close();
        QFile table(dir.path() + QStringLiteral("/t.dbf"));
        ASSERT_TRUE(table.open(QIODevice::ReadWrite));
        table.seek(28);
        table.write("\x01", 1);
        table.close();

        TMemoryLogAppender log;
        TLog::GlobalLogger().AddAppender(&log);
        auto db = Connect(QString::fromLatin1(test.Format), dir.path());
        const std::int64_t before = Searches();
        for (const QString& condition : {QStringLiteral("id = '3'"), QStringLiteral("id = '9'")}) {
            const QString sql = QStringLiteral("select rowid from t where %1 order by rowid");
            EXPECT_EQ(Rows(*db, sql.arg(condition)),
                Rows(*db, sql.arg(QLatin1Char('(') + condition + QLatin1String(") is true"))))
                << condition.toStdString();
        }
        EXPECT_EQ(
            Column(*db, QStringLiteral("select rowid from t where id = '3' order by rowid")), (QStringList {"4", "9"}));
        TLog::GlobalLogger().RemoveAppender(&log);
        EXPECT_EQ(Searches() > before, test.Used);
        if (test.Warning) {
            const QString text = log.GetText();
            EXPECT_TRUE(text.contains(QLatin1String(test.Warning)) && text.contains(file.fileName()))
                << text.toStdString() << " / " << file.fileName().toStdString();
        }
    }
}

// dBase's number keys (digits) and Clipper's (text) searched from a little below to a little above
// a number: the converter's keyed update finds exactly the row of each stored number, also where
// neighbouring numbers read as one double, and no row for a number between stored ones; the
// primary key refuses a taken number, also one appended in this run.
TEST_F(TStoreTagSearchTest, DBaseAndClipperNumberTagsFindExactlyTheRowOfEachNumber)
{
    struct TCase {
        const char* Type;
        std::vector<QString> Stored;
        std::vector<QString> Absent;
        // Numbers wider than 15 digits are looked up in memory by the update (as in every format);
        // the primary key's checks still go through the tag.
        bool UpdatesSearchTag = true;
    };
    const std::vector<TCase> cases = {
        {"numeric(20,0)",
            {"18446744073709551615", "18446744073709551614", "9007199254740993", "-9007199254740993", "0"},
            {"18446744073709551613", "9007199254740992", "-1"}, false},
        {"numeric(15,0)", {"999999999999999", "999999999999998", "-99999999999999", "0", "-1"},
            {"999999999999997", "-99999999999998", "1"}},
        {"numeric(12,4)", {"-0.0001", "0.0001", "0", "-12345.5", "1234567.125"}, {"0.0002", "-12345.4999", "7"}},
    };
    for (const char* format : {"dfdBaseIV", "dfClipper"}) {
        for (const TCase& test : cases) {
            SCOPED_TRACE(std::string(format) + " " + test.Type);
            QTemporaryDir dir;
            {
                auto db = Connect(QString::fromLatin1(format), dir.path());
                db->ExecSQL(QStringLiteral("create table t (k %1 not null primary key, x numeric(4,0) not null)")
                                .arg(QLatin1String(test.Type)));
                TDBQuery insert(db.get());
                insert.SetSQL(QStringLiteral("insert into t (k, x) values (:k, 0)"));
                for (const QString& key : test.Stored) {
                    insert.ParamByName(QStringLiteral("k")).SetText(key);
                    insert.Execute();
                }
                db->ExecSQL(QStringLiteral("insert into t values (5, 0)"));
                db->ExecSQL(QStringLiteral("delete from t where x = 0 and k = 5"));
            }
            auto db = Connect(QString::fromLatin1(format), dir.path()); // the index current
            TDBQuery update(db.get());
            update.SetSQL(QStringLiteral("update t set x = x + :n where k = :k"));
            const std::int64_t before = Searches();
            int n = 0;
            for (const QString& key : test.Stored) {
                update.ParamByName(QStringLiteral("n")).SetInteger(++n);
                update.ParamByName(QStringLiteral("k")).SetText(key);
                update.Execute();
                EXPECT_EQ(update.RowsAffected(), 1) << key.toStdString();
            }
            for (const QString& key : test.Absent) {
                update.ParamByName(QStringLiteral("n")).SetInteger(100);
                update.ParamByName(QStringLiteral("k")).SetText(key);
                update.Execute();
                EXPECT_EQ(update.RowsAffected(), 0) << key.toStdString();
            }
            // A row appended in this run, and one whose key is taken, refused.
            db->ExecSQL(QStringLiteral("insert into t values (5, 50)"));
            EXPECT_THROW(db->ExecSQL(QStringLiteral("insert into t values (5, 51)")), TException);
            EXPECT_THROW(db->ExecSQL(QStringLiteral("insert into t (k, x) values ('%1', 52)").arg(test.Stored[0])),
                TException);
            const std::size_t updates = test.UpdatesSearchTag ? test.Stored.size() + test.Absent.size() : 0;
            EXPECT_GE(Searches(), before + std::int64_t(updates) + 3);
            QStringList expected;
            for (int i = 1; i <= n; ++i)
                expected << QString::number(i);
            expected << QStringLiteral("50");
            EXPECT_EQ(Column(*db, QStringLiteral("select x from t order by rowid")), expected);
        }
    }
}
