/*
 * Tests the session models against a live MySQL source and a DBF destination folder. The fixture
 * makes a source table named after the process and a destination table orders with the same
 * columns, and publishes both factories through TDBGlobalStore, where the options objects find
 * them. TOneToOne and TNToN group the models a session saves to and loads from one TSessionFile
 * section, always in the same order. Tests save a session, reload it into fresh models and then
 * alter a table, expecting PrepareConvert or ConfigOne to stop with a message while the target
 * file's bytes stay unchanged. Other tests cover creating a missing destination table, the reader
 * and writer factories, the bad-row CSV file, and how many rows preparing an item makes the server
 * send.
 */
#include "OptionTestUtil.h"

#include "common/KindSetup.h"
#include "common/TestEnv.h"
#include "convert/BadFileCreator.h"
#include "convert/DataReader.h"
#include "convert/DataWriter.h"
#include "convert/ReaderFactory.h"
#include "convert/WriterFactory.h"
#include "core/DBGlobalStore.h"
#include "core/TableStruct.h"
#include "db/DBLogon.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "dbaccess/DBQuery.h"
#include "options/DestSetOptions.h"
#include "options/FieldAutoPairing.h"
#include "options/ItemMapOptions.h"
#include "options/SourceSetOptions.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>

#include <unistd.h>

namespace {

// A MySQL source table and a DBF target folder holding a table of the same columns, both published
// as the session's two sides.
class OptionsMysqlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The connection settings come from server and are passed to LogonByCmd as key=value
        // entries.
        FQ_REQUIRE_MYSQL(server);
        RegisterKinds();
        Source = std::make_unique<TDBObjectFactory>(QStringLiteral("Mysql"));
        ASSERT_TRUE(Source->GetLogon()->LogonByCmd({"mysql_server=" + server.Host,
            "mysql_port=" + QString::number(server.Port), "mysql_username=" + server.User,
            "mysql_password=" + server.Password, "mysql_database=" + server.Database}));
        Schema = server.Database;
        // The process id in the name keeps test processes that share one database off each other's
        // table.
        Table = "opt_orders_" + QString::number(getpid());
        SourceSql("create or replace table `" + Table + "` (id int, name varchar(20), city varchar(20))");
        SourceSql("insert into `" + Table + "` values (1, 'Ann', 'Oslo'), (2, 'Bob', 'Rome')");

        // The DBF folder lies inside File's temporary folder, so it is removed with it.
        Dest = std::make_unique<TDBObjectFactory>(QStringLiteral("DBF"));
        ASSERT_TRUE(QDir().mkpath(DataFolder()));
        ASSERT_TRUE(Dest->GetLogon()->LogonByCmd({"dbf_database=" + DataFolder(), "dbf_format=dfVisualFoxPro"}));
        // orders has the source's three column names, so automatic pairing matches all of them.
        Dest->GetConnection()->ExecSQL("create table orders (id integer, name char(20), city char(20))");
        // The options objects reach both databases through these globals. They are set before any
        // model is built and cleared in TearDown.
        TDBGlobalStore::SourceDBFactory = Source.get();
        TDBGlobalStore::DestDBFactory = Dest.get();
    }
    void TearDown() override
    {
        TDBGlobalStore::SourceDBFactory = nullptr;
        TDBGlobalStore::DestDBFactory = nullptr;
        // Source is null when SetUp returned before creating it, and then there is no table to
        // drop.
        if (Source)
            SourceSql("drop table if exists `" + Table + "`");
    }

    void SourceSql(const QString& sql) { Source->GetConnection()->ExecSQL(sql); }
    QString DataFolder() const { return File.Dir.filePath("data"); }
    // "<missing>" keeps an absent file apart from an empty one in the before and after
    // comparisons.
    QByteArray TargetBytes() const
    {
        QFile file(QDir(DataFolder()).filePath("orders.dbf"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // A column in the middle of the source table, as a user adds one after the session was saved.
    void AddColumnInTheMiddle() { SourceSql("alter table `" + Table + "` add column added varchar(5) after id"); }

    std::unique_ptr<TDBObjectFactory> Source;
    std::unique_ptr<TDBObjectFactory> Dest;
    QString Schema;
    QString Table;
    // Supplies the session file path and the temporary folder that holds the data folder.
    TSessionFile File;
};

// The models of a Table To Table session.
struct TOneToOne {
    // "Table" picks the item kind. Source() and Dest() cast to the table classes, and the
    // reference dynamic_cast throws std::bad_cast if the sets made another kind.
    T1ItemSourceSetOptions SourceSet {"Table"};
    T1ItemDestSetOptions DestSet {"Table"};

    TTableSourceOptions& Source() { return dynamic_cast<TTableSourceOptions&>(SourceSet.Source()); }
    TTableDestOptions& Dest() { return dynamic_cast<TTableDestOptions&>(DestSet.Dest()); }
    // Both sets share one file and section, and Load reads them in the order Save wrote them.
    void Save(const TSessionFile& file)
    {
        SourceSet.SaveToFile(file.Path, file.Section);
        DestSet.SaveToFile(file.Path, file.Section);
    }
    void Load(const TSessionFile& file)
    {
        SourceSet.LoadFromFile(file.Path, file.Section);
        DestSet.LoadFromFile(file.Path, file.Section);
    }
};

TEST_F(OptionsMysqlTest, ASavedTableSessionStopsBeforeAnyRowWhenTheSourceGainedAColumnInTheMiddle)
{
    {
        // Saved inside a block, so the models are gone before the session is loaded back.
        TOneToOne session;
        session.Source().SetSchema(Schema);
        session.Source().SetItemName(Table);
        session.Source().Refresh();
        EXPECT_EQ(session.Source().ColumnNames, (QStringList {"id", "name", "city"}));
        EXPECT_EQ(session.Source().PreviewRows, (TSampleRows {{"1", "Ann", "Oslo"}, {"2", "Bob", "Rome"}}));
        session.Dest().Table->DestTable = "orders";
        session.Dest().Table->LoadType = "Append";
        session.Dest().Refresh();
        // Pairing is applied before the save, so the field pairs are stored in the file.
        ApplyFieldPairing(AutoPairFields(session.Source().ColumnNames, session.Dest().TableStruct()->FieldNames),
            session.Source(), session.Dest());
        session.Save(File);
    }
    TOneToOne unchanged;
    unchanged.Load(File);
    // With the table unchanged, the statement lists the saved columns by name in saved order.
    EXPECT_EQ(unchanged.Source().PrepareConvert().SqlText,
        "select `id`,`name`,`city` from `" + Schema + "`.`" + Table + "`");
    EXPECT_NO_THROW(unchanged.Dest().PrepareConvert());

    // Snapshot of the target file, used to show the failed item wrote no row.
    const QByteArray before = TargetBytes();
    // Columns are now id, added, name, city. Column 2, counted from 1, is "added" where the
    // session saved "name", as the message below states.
    AddColumnInTheMiddle();
    TOneToOne changed;
    changed.Load(File);
    EXPECT_EQ(ErrorOf([&] { changed.Source().PrepareConvert(); }),
        "The source table " + Schema + "." + Table
            + " has changed since the session was saved: its column 2 is \"added\" now, where the session expects "
              "\"name\".");
    EXPECT_EQ(TargetBytes(), before);
}

TEST_F(OptionsMysqlTest, ADestinationFieldThatIsGoneStopsTheItem)
{
    TOneToOne session;
    session.Dest().Table->DestTable = "orders";
    session.Dest().Refresh();
    // Adds field pairs as if loaded from a saved session. orders has "name" but no "gone", so
    // PrepareConvert stops naming the missing field.
    session.Dest().AddLoadedField({"name", "", "NULL", false});
    session.Dest().AddLoadedField({"gone", "", "NULL", false});
    EXPECT_EQ(ErrorOf([&] { session.Dest().PrepareConvert(); }),
        "The destination table orders has changed since the session was saved: it has no field \"gone\" any more.");
}

// The models of a Tables To Tables session, joined as the session joins them.
struct TNToN {
    // Source set built for the Tables To Tables set type.
    TNItemSourceSetOptions SourceSet {"Table", TNItemSourceSetOptions::SetTypeNToN};
    TNItemDestSetOptions DestSet {"Table"};
    TNToNItemMapOptions Map;

    // Map keeps pointers to the sets of this same object, so a TNToN is used only where it was
    // built.
    TNToN()
    {
        Map.SetSourceSet(&SourceSet);
        Map.SetDestSet(&DestSet);
    }
    TSchemaChoiceOptions& Choice() { return dynamic_cast<TSchemaChoiceOptions&>(SourceSet.Choice()); }
    void Save(const TSessionFile& file)
    {
        SourceSet.SaveToFile(file.Path, file.Section);
        DestSet.SaveToFile(file.Path, file.Section);
        // The map is saved after both sets and loaded in the same order.
        Map.SaveToFile(file.Path, file.Section);
    }
    void Load(const TSessionFile& file)
    {
        SourceSet.LoadFromFile(file.Path, file.Section);
        DestSet.LoadFromFile(file.Path, file.Section);
        Map.LoadFromFile(file.Path, file.Section);
    }
};

TEST_F(OptionsMysqlTest, ASavedFieldMapPairsAnExistingTableAndStopsWhenTheSourceChanged)
{
    {
        TNToN session;
        session.Choice().Schema->SourceSchema = Schema;
        session.Choice().SelectedItems->SelectedItems = {Table};
        // The destination "ORDERS" matches the existing orders table despite its case, as the
        // IsNewTable check after reload shows.
        session.Map.Items = {{true, Table, "ORDERS"}};
        session.SourceSet.SelectItem(0);
        session.DestSet.PrepareItem({Table, "ORDERS"});
        TSourceOptions& source = session.SourceSet.Source();
        TDestOptions& dest = session.DestSet.Dest();
        ApplyFieldPairing(AutoPairFields(source.ColumnNames, dest.TableStruct()->FieldNames), source, dest);
        // The pairing is stored as map text keyed by the source table name, where ConfigOne finds
        // it after reload.
        session.Map.DestColumns().FieldsMaps.SetValue(Table, TFieldsMapStringTranslator(&source, &dest).FieldMapToText());
        session.Save(File);
    }
    TNToN unchanged;
    unchanged.Load(File);
    ASSERT_EQ(unchanged.Map.ItemCount(), 1);
    // Configures item 0 from the loaded map, which fills both sides' columns.
    unchanged.Map.ConfigOne(0);
    EXPECT_FALSE(unchanged.Map.DestColumns().IsNewTable); // ORDERS is the existing orders
    EXPECT_EQ(unchanged.DestSet.Dest().FieldCount(), 3);
    EXPECT_EQ(unchanged.SourceSet.Source().SelectedColumnNames(), (QStringList {"id", "name", "city"}));

    const QByteArray before = TargetBytes();
    AddColumnInTheMiddle();
    TNToN changed;
    changed.Load(File);
    // The message has the same shape as the one-to-one case, but names the table without its
    // schema and says "field map".
    EXPECT_EQ(ErrorOf([&] { changed.Map.ConfigOne(0); }),
        "The source table " + Table
            + " has changed since the session was saved: its column 2 is \"added\" now, where the field map expects "
              "\"name\".");
    EXPECT_EQ(TargetBytes(), before);
}

// Creates missing tables with a fixed statement, as a stand-in for the target kind's table creator.
class TStatementDestColumns : public TTableItemMapDestColumnOptions {
public:
    using TTableItemMapDestColumnOptions::TTableItemMapDestColumnOptions;
    // One entry per creation request, as "source kind|source table|dest kind|wanted name".
    QStringList Requests;

protected:
    // Creates the table with orders' three columns and returns the wanted name as the created
    // name.
    QString CreateDestTable(const TDestTableRequest& request) override
    {
        Requests << request.SourceDBType + "|" + request.SourceTable + "|" + request.DestDBType + "|" + request.WantedName;
        TDBGlobalStore::DestDBFactory->GetConnection()->ExecSQL(
            "create table " + request.WantedName + " (id integer, name char(20), city char(20))");
        return request.WantedName;
    }
};

TEST_F(OptionsMysqlTest, AMissingDestinationTableIsCreatedAndGetsTheDefaultFieldMap)
{
    TNToN session;
    session.Choice().Schema->SourceSchema = Schema;
    session.Choice().SelectedItems->SelectedItems = {Table};
    // The columns object takes the address of Map.Items. The reference is kept before the move so
    // the test can still inspect it once Map owns it.
    auto columns = std::make_unique<TStatementDestColumns>(&session.Map.Items);
    TStatementDestColumns& created = *columns;
    session.Map.SetDestColumns(std::move(columns));
    // A lowercase marker; the next test uses "To Be Created", and both lead to creation.
    session.Map.Items = {{true, Table, "to be created"}};
    session.Map.ConfigOne(0);
    // Exactly one request, whose wanted name is the source table's name.
    EXPECT_EQ(created.Requests, QStringList {"Mysql|" + Table + "|DBF|" + Table});
    EXPECT_TRUE(created.IsNewTable);
    EXPECT_EQ(session.DestSet.Dest().ItemName(), Table);
    EXPECT_EQ(session.DestSet.Dest().FieldCount(), 3);
    const QString map = created.FieldsMaps.Values(Table);
    // The default map pairs by name, starting with id, and marks all three pairs enabled with
    // "-1;".
    EXPECT_TRUE(map.startsWith("-1;id;")) << map.toStdString();
    EXPECT_EQ(map.count("-1;"), 3);

    // The next run finds the table and uses the stored map.
    session.Map.ConfigOne(0);
    // A second ConfigOne finds the table made by the first, so no request is added and the stored
    // map is used.
    EXPECT_FALSE(created.IsNewTable);
    EXPECT_EQ(created.Requests.size(), 1);
    EXPECT_EQ(session.DestSet.Dest().FieldCount(), 3);
}

TEST_F(OptionsMysqlTest, AMissingDestinationTableIsCreatedByTheTargetsTableCreator)
{
    TNToN session;
    session.Choice().Schema->SourceSchema = Schema;
    session.Choice().SelectedItems->SelectedItems = {Table};
    session.Map.Items = {{true, Table, "To Be Created"}};
    // No columns override, so the DBF kind's own creator makes the table.
    session.Map.ConfigOne(0);
    EXPECT_TRUE(session.Map.DestColumns().IsNewTable);
    const QString created = session.DestSet.Dest().ItemName();
    // Compared case-insensitively because the creator may change the name's case.
    EXPECT_EQ(created.toLower(), Table.toLower());
    EXPECT_EQ(session.DestSet.Dest().FieldCount(), 3);
    // The table file (beside it, until the run's sync group commits, the marker of a new table).
    const QStringList files = QDir(DataFolder()).entryList(QDir::Files);
    EXPECT_EQ(files.filter(created, Qt::CaseInsensitive)
                  .filter(QRegularExpression(QStringLiteral("\\.dbf$"), QRegularExpression::CaseInsensitiveOption))
                  .size(),
        1)
        << files.join(' ').toStdString();
    // Finishing the item after creation must not throw.
    EXPECT_NO_THROW(session.Map.AfterConvertOne());
}

// The reader reads the selected columns in selection order, the table source through its
// statement, the query source through a column window; both factories keep what they made for
// the same options object and make anew for another.
TEST_F(OptionsMysqlTest, TheFactoriesMakeTheReaderAndWriterOfTheItemFromItsOptions)
{
    TOneToOne session;
    session.Source().SetSchema(Schema);
    session.Source().SetItemName(Table);
    TQuerySourceOptions query;
    query.Query->Sql = "select * from `" + Table + "` order by id";
    // The table source and the query source go through the same checks.
    for (TSourceOptions* source : std::initializer_list<TSourceOptions*> {&session.Source(), &query}) {
        SCOPED_TRACE(source->ItemDescription().toStdString());
        source->Refresh();
        // Selecting column 2 and then column 0 makes the reader give city first and id second,
        // hence rows like ("Oslo", "1").
        source->SelectColumn(2);
        source->SelectColumn(0);
        TReaderFactory readers;
        TDataReader* reader = readers.Reader(*source, source->PrepareConvert());
        ASSERT_NE(reader, nullptr);
        reader->Open();
        reader->GotoIndex(1);
        QList<QStringList> rows;
        while (reader->HasNext()) {
            rows << QStringList {reader->Value(0), reader->Value(1)};
            reader->Next();
        }
        reader->Close();
        EXPECT_EQ(rows, (QList<QStringList> {{"Oslo", "1"}, {"Rome", "2"}}));
        // A column window is made anew for every request (over the same reader), so only a
        // reader handed out as it is can be compared.
        if (source->ReaderGivesSelectedColumns()) {
            // The same options and an unchanged prepare give back the same reader.
            EXPECT_EQ(readers.Reader(*source, source->PrepareConvert()), reader);
        }
    }

    session.Dest().Table->DestTable = "orders";
    TWriterFactory writers;
    TDataWriter* writer = writers.Writer(session.Dest(), session.Dest().PrepareConvert());
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->ClassName(), "TDBFWriter");
    // The factory keeps the writer it made for these options.
    EXPECT_EQ(writers.Writer(session.Dest(), session.Dest().PrepareConvert()), writer);
    session.Dest().Table->SaveToSqlFile = File.Dir.filePath("orders.sql");
    // A SQL file name makes the factory hand out a SQL writer instead of the DBF writer.
    EXPECT_EQ(writers.Writer(session.Dest(), session.Dest().PrepareConvert())->ClassName(), "TSqlWriter");
    session.Dest().Table->SaveToSqlFile.clear();
    // Clearing the file name brings back the DBF writer, which was kept while the SQL writer was
    // in use.
    EXPECT_EQ(writers.Writer(session.Dest(), session.Dest().PrepareConvert()), writer);
    TOneToOne other;
    other.Dest().Table->DestTable = "orders";
    // A writer of another options object writes that object's table (a freed writer's address
    // may come back, so the pointers say nothing here).
    auto* otherWriter = dynamic_cast<TDBWriter*>(writers.Writer(other.Dest(), other.Dest().PrepareConvert()));
    ASSERT_NE(otherWriter, nullptr);
    // The writer uses the other options' table structure, not that of session.
    EXPECT_EQ(otherWriter->TableStruct(), other.Dest().TableStruct());
    EXPECT_NE(otherWriter->TableStruct(), session.Dest().TableStruct());
}

TEST_F(OptionsMysqlTest, FailedRowsReadBackFromTheBadFileWithTheirRawValues)
{
    // Values with commas, quotes, CRLF, a bare LF and non-ASCII text exercise the bad file's CSV
    // quoting and encoding.
    SourceSql("insert into `" + Table + "` values "
        + QString::fromUtf8(R"((3, 'Smith, \"J\"', 'line\r\nbreak'), (4, 'Ünïcödé 日本', 'a\nb,\"c\"'))"));
    TOneToOne session;
    session.Source().SetSchema(Schema);
    session.Source().SetItemName(Table);
    TReaderFactory readers;
    TDataReader& reader = *readers.Reader(session.Source(), session.Source().PrepareConvert());
    reader.Open();
    reader.GotoIndex(1);
    TBadFileCreator badFile;
    // Call order: StartRun, Prepare with the reader, StartCreate, one WriteCurrentRecord per
    // rejected row, then Finish.
    badFile.StartRun();
    badFile.Prepare(reader);
    badFile.StartCreate();
    QList<QStringList> failed;
    while (reader.HasNext()) {
        // Rows 3 and 4 are rejected. Each expected row is the reader's values plus the reason,
        // which the bad file writes as the last column.
        if (reader.Value(0).toInt() >= 3) {
            failed << QStringList {reader.Value(0), reader.Value(1), reader.Value(2), QStringLiteral("Write: refused")};
            badFile.WriteCurrentRecord(QStringLiteral("Write: refused"));
        }
        reader.Next();
    }
    reader.Close();
    badFile.Finish();
    ASSERT_TRUE(badFile.Written());
    // The bad file is named after the source table in lowercase with "_bad.csv".
    EXPECT_EQ(QFileInfo(badFile.FileName()).fileName(), Table.toLower() + "_bad.csv");
    ASSERT_EQ(failed.size(), 2);
    EXPECT_EQ(failed[1][1], QString::fromUtf8("Ünïcödé 日本"));

    // Python's csv module reads the file on its own terms. utf-8-sig accepts a leading byte order
    // mark, and the rows come back as a JSON array.
    const QString script = "import csv, json, sys\n"
                           "with open(sys.argv[1], newline='', encoding='utf-8-sig') as f:\n"
                           "    json.dump(list(csv.reader(f)), sys.stdout)\n";
    QProcess python;
    python.start(DebianPython(), {"-c", script, badFile.FileName()});
    ASSERT_TRUE(python.waitForFinished(60000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().constData();
    QList<QStringList> readBack;
    for (const QJsonValue& row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList values;
        for (const QJsonValue& value : row.toArray())
            values << value.toString();
        readBack << values;
    }
    // The parsed rows equal the recorded ones, so commas, quotes and line breaks survived the CSV
    // quoting.
    EXPECT_EQ(readBack, failed);
    QFile::remove(badFile.FileName());
}

} // namespace

namespace {

// Rows the server has sent on the source connection so far.
qint64 RowsSent(TDBConnection& connection)
{
    // Session status counts only this connection, so rows sent on other connections don't enter
    // the differences.
    TDBQuery query(&connection);
    query.SetSQL("show session status like 'Rows_sent'");
    query.Open();
    // Column 1 of the status row holds the counter's value.
    return query.AsText(1).toLongLong();
}

} // namespace

// Learning an item's columns and preview rows must not make the server send the whole source:
// a streaming result closed early is still read to its end. A statement that cannot be cut still
// gives its columns, and an ordered one its first rows in its order.
TEST_F(OptionsMysqlTest, PreparingAnItemReadsOnlyThePreviewRowsOfItsSource)
{
    // With the two rows from SetUp, the table now holds ids up to 5000.
    SourceSql("insert into `" + Table + "` select seq, 'n', 'c' from seq_3_to_5000");
    TDBConnection& connection = *Source->GetConnection();
    {
        TOneToOne session;
        session.Source().SetSchema(Schema);
        session.Source().SetItemName(Table);
        const qint64 before = RowsSent(connection);
        session.Source().PrepareConvert();
        // Fewer than 100 rows were sent from a 5000-row table, so the early-closed preview result
        // did not drain the source.
        EXPECT_LT(RowsSent(connection) - before, 100);
        EXPECT_EQ(session.Source().PreviewRows.size(), TSourceOptions::kPreviewRowCount);
    }
    // Cut marks statements the preparer can limit. The ordered one must still give its highest id
    // first, and the join yields the column name id twice.
    const struct {
        QString Sql;
        QStringList Columns;
        QString FirstId;
        bool Cut;
    } cases[] = {
        {"/* plain */ select id, name from `" + Table + "` where id > 0;", {"id", "name"}, "1", true},
        {"select id, name from `" + Table + "` order by id desc", {"id", "name"}, "5000", false},
        {"select a.id, b.id from `" + Table + "` a join `" + Table + "` b on b.id = a.id where a.id <= 20 -- one id per side",
            {"id", "id"}, "1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql.toStdString());
        TQuerySourceOptions query;
        query.Query->Sql = c.Sql;
        const qint64 before = RowsSent(connection);
        query.PrepareConvert();
        EXPECT_EQ(query.ColumnNames, c.Columns);
        ASSERT_EQ(query.PreviewRows.size(), TSourceOptions::kPreviewRowCount);
        EXPECT_EQ(query.PreviewRows[0][0], c.FirstId);
        // Only statements that can be cut are held to the sent-row limit.
        if (c.Cut) {
            EXPECT_LT(RowsSent(connection) - before, 100);
        }
    }
}

// Without a window nobody sees preview rows: preparing an item learns its columns from the server's
// description of the statement, which sends no row at all, also for a statement that could not be
// cut (its own ORDER BY, or the same column name twice). A run that needs sample values reads them
// then.
TEST_F(OptionsMysqlTest, WithoutPreviewRowsPreparingAnItemSendsNoRow)
{
    SourceSql("insert into `" + Table + "` select seq, 'n', 'c' from seq_3_to_5000");
    TDBConnection& connection = *Source->GetConnection();
    // ReadsPreviewRows is static. The scope guard restores it even when an ASSERT leaves the test
    // early.
    TSourceOptions::ReadsPreviewRows = false;
    const auto restore = qScopeGuard([] { TSourceOptions::ReadsPreviewRows = true; });
    const struct {
        QString Sql;
        QStringList Columns;
    } cases[] = {
        {"select id, name from `" + Table + "` order by id desc", {"id", "name"}},
        {"select a.id, b.id from `" + Table + "` a join `" + Table + "` b on b.id = a.id -- one id per side", {"id", "id"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sql.toStdString());
        TQuerySourceOptions query;
        query.Query->Sql = c.Sql;
        const qint64 before = RowsSent(connection);
        query.PrepareConvert();
        EXPECT_EQ(query.ColumnNames, c.Columns);
        EXPECT_TRUE(query.PreviewRows.isEmpty());
        // Columns come from the statement's description, so not a single row was sent.
        EXPECT_EQ(RowsSent(connection) - before, 0);
        // Reads the preview rows on demand, after preparing read none.
        query.EnsurePreviewRows();
        EXPECT_EQ(query.PreviewRows.size(), TSourceOptions::kPreviewRowCount);
    }
}
