// Verification after write in whole runs: a sound table is reported verified, a table damaged
// between its write and the check fails its item with the fault named, and a session that turns
// verification off is not checked.
#include "EngineTestUtil.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFFormatFacts.h"
#include "dbf/DBFVerifier.h"
#include "options/ConvertRowsSelectOptions.h"
#include "options/DestSetOptions.h"
#include "options/ItemMapOptions.h"
#include "options/SourceSetOptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

class EngineVerifyTest : public EngineMysqlTest {
protected:
    void TearDown() override
    {
        DBFSetBeforeVerifyHook({});
        EngineMysqlTest::TearDown();
    }

    // A source table with a memo column, converted into a new table of its name.
    std::unique_ptr<TConvertSession> NewTableSession(QString& table)
    {
        table = SourceTable("verify", "id int, name varchar(20), notes text");
        SourceSql("insert into `" + table + "` select seq, concat('n', seq), repeat('memo ', seq * 20) from seq_1_to_40");
        return NewTablesSession({table});
    }
};

TEST_F(EngineVerifyTest, ASoundTableIsReportedVerified)
{
    QString table;
    auto session = NewTableSession(table);
    ASSERT_TRUE(session->MiscOptions->VerifyAfterWrite); // on by default
    ASSERT_TRUE(Run(*session));
    EXPECT_EQ(Batch.Results, QStringList {table + ";Success;40;" + table});
    EXPECT_TRUE(Outputer.Lines.contains(QStringLiteral("Verified: %1 (40 records, 40 memo values)").arg(table)))
        << Outputer.Lines.join(u'\n').toStdString();
}

TEST_F(EngineVerifyTest, ATableDamagedBeforeTheCheckFailsItsItemWithTheFaultNamed)
{
    QString table;
    auto session = NewTableSession(table);
    QString checked;
    DBFSetBeforeVerifyHook([&](const QString& fileName) {
        checked = fileName;
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray header = file.read(8);
        WriteLE32(header.data() + 4, 41);
        file.seek(0);
        file.write(header);
    });
    ASSERT_TRUE(Run(*session));
    EXPECT_EQ(Batch.Results, QStringList {table + ";Failed;;" + table});
    const QString expected = QStringLiteral("Verification of %1 failed: the header counts 41 records").arg(checked);
    const bool named = std::any_of(Outputer.Lines.begin(), Outputer.Lines.end(),
        [&](const QString& line) { return line.contains(expected); });
    EXPECT_TRUE(named) << Outputer.Lines.join(u'\n').toStdString();
}

// A table with a key has its records checked beside the build of its index, which the test
// seam sees not yet built; a memo file cut short there is named as for a table without one.
TEST_F(EngineVerifyTest, AMemoFileCutShortIsNamedAlikeWithTheCheckBesideTheIndexBuildOrAfterTheRows)
{
    struct TCase {
        const char* What;
        const char* Columns;
        bool Keyed;
    } cases[] = {
        {"no index", "id int, name varchar(20), notes text", false},
        {"an index built beside the check", "id int primary key, name varchar(20), notes text", true},
    };
    QStringList faults;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString table = SourceTable(c.Keyed ? "keyedcut" : "plaincut", c.Columns);
        // Enough records for the check to go beside the index build; the first rows' memos are
        // the ones the cut file loses.
        SourceSql("insert into `" + table
            + "` select seq, concat('n', seq), if(seq <= 40, repeat('memo ', seq * 20), null) from seq_1_to_20000");
        auto session = NewTablesSession({table});
        QString indexName;
        QByteArray indexAtHook;
        DBFSetBeforeVerifyHook([&](const QString& fileName) {
            const QFileInfo info(fileName);
            const QDir folder = info.dir();
            for (const QString& name : folder.entryList({info.completeBaseName() + ".*"})) {
                const QString suffix = QFileInfo(name).suffix().toLower();
                if (suffix == QLatin1String("fpt") || suffix == QLatin1String("dbt"))
                    QFile::resize(folder.filePath(name), 700);
                if (suffix == QLatin1String("cdx") || suffix == QLatin1String("mdx")) {
                    indexName = folder.filePath(name);
                    QFile index(indexName);
                    if (index.open(QIODevice::ReadOnly))
                        indexAtHook = index.readAll();
                }
            }
        });
        Outputer.Lines.clear();
        Batch.Results.clear();
        ASSERT_TRUE(Run(*session));
        DBFSetBeforeVerifyHook({});
        // The item fails (the rows committed before the check are counted as written).
        ASSERT_EQ(Batch.Results.size(), 1);
        EXPECT_TRUE(Batch.Results[0].startsWith(table + ";Failed;")) << Batch.Results[0].toStdString();
        const auto line = std::find_if(Outputer.Lines.begin(), Outputer.Lines.end(),
            [](const QString& text) { return text.contains(QLatin1String("past the end of the memo file")); });
        ASSERT_NE(line, Outputer.Lines.end()) << Outputer.Lines.join(u'\n').toStdString();
        faults << line->mid(line->indexOf(QLatin1String("failed: ")));
        // The index: built after the seam saw the table (it was the empty one made with the table).
        EXPECT_EQ(!indexName.isEmpty(), c.Keyed);
        if (c.Keyed) {
            QFile index(indexName);
            ASSERT_TRUE(index.open(QIODevice::ReadOnly));
            EXPECT_NE(indexAtHook, index.readAll());
        }
    }
    ASSERT_EQ(faults.size(), 2);
    EXPECT_EQ(faults[0], faults[1]);
}

TEST_F(EngineVerifyTest, VerificationTurnedOffChecksNothing)
{
    QString table;
    auto session = NewTableSession(table);
    session->MiscOptions->VerifyAfterWrite = false;
    bool called = false;
    DBFSetBeforeVerifyHook([&](const QString&) { called = true; });
    ASSERT_TRUE(Run(*session));
    EXPECT_FALSE(called);
    EXPECT_EQ(Batch.Results, QStringList {table + ";Success;40;" + table});
}

TEST_F(EngineVerifyTest, DBaseVIIKeepsFieldNamesOf31CharactersWhole)
{
    ASSERT_TRUE(Dest->GetLogon()->LogonByCmd({"dbf_database=" + DataFolder(), "dbf_format=dfdBaseVII"}));
    const QString whole = QStringLiteral("customer_reference_number_abcde"); // 31 characters
    const QString longer = QStringLiteral("a_column_name_longer_than_thirty_one_chars");
    const QString table = SourceTable("long", "id int, `" + whole + "` varchar(20), `" + longer + "` int");
    SourceSql("insert into `" + table + "` values (1, 'kept', 7)");
    auto session = NewTablesSession({table});
    ASSERT_TRUE(Run(*session));
    EXPECT_EQ(Batch.Results, QStringList {table + ";Success;1;" + table});
    // The program's own reader, on a fresh connection to the folder.
    Dest->GetConnection()->Disconnect();
    Dest->GetConnection()->Connect();
    EXPECT_EQ(DestRows("select " + whole + ", " + longer.left(31) + " from " + table), (QList<QStringList> {{"kept", "7"}}));
}

// A sample database of the size and shapes of MySQL's Sakila (actors, films with descriptions,
// customers, 16,000 rentals and payments; keys, enums, sets, years, NULLs) converted into every
// format with verify=full: every value is read back and compared, and each index's key count.
TEST_F(EngineVerifyTest, ASakilaSizeConversionVerifiesFullyInEveryFormat)
{
    const QString actor = SourceTable("actor", "actor_id smallint unsigned primary key, first_name varchar(45), "
                                               "last_name varchar(45), last_update timestamp");
    SourceSql("insert into `" + actor + "` select seq, concat('FIRST', seq), concat('LAST', seq % 97), "
        "'2006-02-15 04:34:33' from seq_1_to_200");
    const QString film = SourceTable("film", "film_id smallint unsigned primary key, title varchar(128), description text, "
        "release_year year, rental_duration tinyint unsigned, rental_rate decimal(4,2), length smallint unsigned, "
        "replacement_cost decimal(5,2), rating enum('G','PG','PG-13','R','NC-17'), "
        "special_features set('Trailers','Commentaries','Deleted Scenes','Behind the Scenes'), last_update timestamp");
    SourceSql("insert into `" + film + "` select seq, concat('FILM TITLE ', seq), "
        "if(seq % 10 = 0, null, concat('A Epic Drama of a Feminist And a Mad Scientist who must Battle ', seq)), "
        "2006, 3 + seq % 5, 0.99 + (seq % 3) * 2, if(seq % 7 = 0, null, 46 + seq % 140), 9.99 + seq % 20, "
        "elt(1 + seq % 5, 'G','PG','PG-13','R','NC-17'), if(seq % 4 = 0, '', 'Trailers,Deleted Scenes'), "
        "'2006-02-15 05:03:42' from seq_1_to_1000");
    const QString customer = SourceTable("customer", "customer_id smallint unsigned primary key, store_id tinyint, "
        "first_name varchar(45), last_name varchar(45), email varchar(50), active boolean, create_date datetime");
    SourceSql("insert into `" + customer + "` select seq, 1 + seq % 2, concat('MARY', seq), concat('SMITH', seq), "
        "if(seq % 50 = 0, null, concat('mary.smith', seq, '@sakilacustomer.org')), seq % 30 <> 0, "
        "'2006-02-14 22:04:36' from seq_1_to_599");
    const QString rental = SourceTable("rental", "rental_id int primary key, rental_date datetime, inventory_id mediumint "
        "unsigned, customer_id smallint unsigned, return_date datetime, staff_id tinyint unsigned");
    SourceSql("insert into `" + rental + "` select seq, '2005-05-24 22:53:30' + interval seq minute, 1 + seq % 4581, "
        "1 + seq % 599, if(seq % 100 = 0, null, '2005-05-26 22:04:30' + interval seq minute), 1 + seq % 2 "
        "from seq_1_to_16044");
    const QString payment = SourceTable("payment", "payment_id smallint unsigned primary key, customer_id smallint "
        "unsigned, rental_id int, amount decimal(5,2), payment_date datetime");
    SourceSql("insert into `" + payment + "` select seq, 1 + seq % 599, if(seq % 1000 = 0, null, seq), "
        "0.99 + (seq % 11), '2005-05-25 11:30:37' + interval seq minute from seq_1_to_16049");
    const QStringList tables {actor, film, customer, rental, payment};
    const QStringList counts {"200", "1000", "599", "16044", "16049"};

    for (const TDBFFormatFacts& facts : DBFAllFormatFacts()) {
        if (facts.Format == dfAuto)
            continue;
        SCOPED_TRACE(facts.Name);
        const QString folder = DataFolder() + "/" + QLatin1String(facts.Name);
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(Dest->GetLogon()->LogonByCmd({"dbf_database=" + folder, "dbf_format=" + DBFFormatToText(facts.Format)}));
        auto session = NewTablesSession(tables);
        session->MiscOptions->VerifyValues = true;
        Outputer.Lines.clear();
        Batch.Results.clear();
        ASSERT_TRUE(Run(*session));
        QStringList expected;
        for (qsizetype i = 0; i < tables.size(); ++i)
            expected << tables[i] + ";Success;" + counts[i] + ";" + tables[i];
        EXPECT_EQ(Batch.Results, expected) << Outputer.Lines.join(u'\n').toStdString();
        for (qsizetype i = 0; i < tables.size(); ++i) {
            const QString verified = QStringLiteral("Verified: %1 (%2 records").arg(tables[i], counts[i]);
            const auto line = std::find_if(Outputer.Lines.begin(), Outputer.Lines.end(),
                [&](const QString& text) { return text.startsWith(verified); });
            ASSERT_NE(line, Outputer.Lines.end()) << tables[i].toStdString();
            EXPECT_TRUE(line->contains(QLatin1String("values compared"))) << line->toStdString();
        }
    }
}

// A value changed on the disk after the write is found by the full check and its field named.
TEST_F(EngineVerifyTest, TheFullCheckFindsAChangedValue)
{
    QString table;
    auto session = NewTableSession(table);
    session->MiscOptions->VerifyValues = true;
    DBFSetBeforeVerifyHook([&](const QString& fileName) {
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // The name field of record 7 ("n7"): one letter changed.
        const qsizetype at = file.readAll().indexOf("n7 ");
        ASSERT_GE(at, 0);
        file.seek(at);
        file.write("m");
    });
    ASSERT_TRUE(Run(*session));
    EXPECT_EQ(Batch.Results, QStringList {table + ";Failed;;" + table});
    const bool named = std::any_of(Outputer.Lines.begin(), Outputer.Lines.end(),
        [&](const QString& line) { return line.contains(QLatin1String("the values of field NAME read back differ"), Qt::CaseInsensitive); });
    EXPECT_TRUE(named) << Outputer.Lines.join(u'\n').toStdString();
}

} // namespace
