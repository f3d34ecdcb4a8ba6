// The column map beside a new table: written when a name was shortened or a type chosen differs
// from the source's, read back with Python's csv module; not written when the session turns it off.
#include "EngineTestUtil.h"

#include "common/PythonCsv.h"
#include "options/ConvertRowsSelectOptions.h"
#include "options/ItemMapOptions.h"
#include "options/SourceSetOptions.h"

#include <QFileInfo>

namespace {

class EngineColumnMapTest : public EngineMysqlTest {
protected:
    // A source table whose names and types do not all fit a Visual FoxPro table.
    std::unique_ptr<TConvertSession> NewTableSession(const QString& table)
    {
        return NewTablesSession({table});
    }
    QString MapFile(const QString& table) const { return QDir(DataFolder()).filePath(table + ".map.csv"); }
};

TEST_F(EngineColumnMapTest, ANewTableWithShortenedNamesAndTextForOtherTypesHasItsMapBesideIt)
{
    const QString table = SourceTable("map",
        "id int, customer_reference varchar(20), customer_region varchar(5), stamp datetime(6), "
        "amount decimal(65,30), notes text");
    SourceSql("insert into `" + table + "` values (1, 'r1', 'EU', '2024-01-02 03:04:05.123456', 1.5, 'n')");
    auto session = NewTableSession(table);
    ASSERT_TRUE(Run(*session));
    EXPECT_EQ(Batch.Results, QStringList {table + ";Success;1;" + table});

    const QList<QStringList> rows = ReadWithPythonCsv(MapFile(table));
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[0], (QStringList {"source column", "field", "type", "width", "decimals", "note"}));
    EXPECT_EQ(rows[1], (QStringList {"id", "id", "I", "4", "0", ""}));
    // Two names cut to the same 10 characters: the second is numbered.
    EXPECT_EQ(rows[2].mid(0, 2), (QStringList {"customer_reference", "customer_r"}));
    EXPECT_EQ(rows[2].value(5), "name shortened");
    EXPECT_EQ(rows[3].value(0), "customer_region");
    EXPECT_NE(rows[3].value(1).compare(rows[2].value(1), Qt::CaseInsensitive), 0);
    EXPECT_FALSE(rows[3].value(5).isEmpty());
    EXPECT_EQ(rows[4], (QStringList {"stamp", "stamp", "C", "26", "0", "stored as text"}));
    EXPECT_EQ(rows[5].value(0), "amount");
    EXPECT_EQ(rows[5].value(2), "C");
    EXPECT_EQ(rows[5].value(5), "stored as text");
    EXPECT_EQ(rows[6].mid(0, 3), (QStringList {"notes", "notes", "M"}));
    EXPECT_EQ(rows[6].value(5), "");
}

TEST_F(EngineColumnMapTest, NoMapWhereNothingChangedOrTheSessionTurnsItOff)
{
    const QString same = SourceTable("same", "id int, name varchar(10)");
    const QString off = SourceTable("off", "id int, customer_reference varchar(20)");
    for (const QString& table : {same, off}) {
        auto session = NewTableSession(table);
        session->MiscOptions->ColumnMapFile = table != off;
        ASSERT_TRUE(Run(*session));
        EXPECT_TRUE(QFileInfo::exists(QDir(DataFolder()).filePath(table + ".dbf"))) << table.toStdString();
        EXPECT_FALSE(QFileInfo::exists(MapFile(table))) << table.toStdString();
    }
}

} // namespace

// Clipper programs open only the index files they are told to: a created Clipper table's map names
// them, one row per file (the primary key, a unique and a plain index), though no field changed.
TEST_F(EngineColumnMapTest, AClipperTablesIndexFilesAreListedInItsMap)
{
    ASSERT_TRUE(Dest->GetLogon()->LogonByCmd({"dbf_database=" + DataFolder(), "dbf_format=dfClipper"}));
    const QString table = SourceTable(
        "clip", "id int primary key, code varchar(6) not null, name varchar(10) not null, unique key (code), key (name)");
    SourceSql("insert into `" + table + "` values (1, 'a1', 'one'), (2, 'b2', 'two')");
    auto session = NewTableSession(table);
    ASSERT_TRUE(Run(*session));
    const QList<QStringList> rows = ReadWithPythonCsv(MapFile(table));
    QStringList files;
    for (const QStringList& row : rows) {
        if (row.value(2) == "NTX") {
            EXPECT_TRUE(QFileInfo::exists(QDir(DataFolder()).filePath(row.value(1)))) << row.value(1).toStdString();
            files << row.value(1) + " " + row.value(5);
        }
    }
    files.sort();
    EXPECT_EQ(files, (QStringList {table + "_code.ntx index file of the tag CODE on CODE",
                         table + "_id.ntx index file of the tag ID on ID",
                         table + "_name.ntx index file of the tag NAME on NAME"}));
}
