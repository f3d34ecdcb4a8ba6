/*
 * These tests check the source and destination option models against real session files.
 * TSessionFile supplies a path and section. Keys and Raw show what a save wrote, and Write puts
 * older file contents in place before a load. The tests cover key order, older key names,
 * selection validation messages, SQL statement building, load-type codes and their errors, the
 * destination field-list forms, the batch containers, and the rows and misc options with their
 * defaults.
 */
#include "OptionTestUtil.h"

#include "common/KindSetup.h"
#include "core/DBGlobalStore.h"
#include "db/DBObjectFactory.h"
#include "options/ConvertRowsSelectOptions.h"
#include "options/DestSetOptions.h"
#include "options/SourceSetOptions.h"

namespace {

TEST(SourceOptionsTest, ATableSourceRoundTripsItsKeysInModelOrder)
{
    TSessionFile file;
    TTableSourceOptions saved;
    saved.ColumnNames = {"id", "name", "city"};
    // Selection order is kept: column 2 ("city"), then column 0 ("id").
    saved.SelectColumn(2);
    saved.SelectColumn(0);
    saved.MapColumns = true;
    saved.SetSchema("shop");
    saved.Schema->ShowViews = true;
    saved.SetItemName("orders");
    saved.SaveToFile(file.Path, file.Section);
    // Keys follow model order, the schema and table sub-models included.
    EXPECT_EQ(file.Keys(), (QStringList {"Columns", "MapColumns", "SourceSchema", "ShowViews", "SourceTable", "SelectedFields"}));
    // Positions are saved one-based with their names in selection order: index 2 becomes "3;city"
    // and index 0 becomes "1;id".
    EXPECT_EQ(file.Raw("Columns"), "3;city|1;id");
    // A true MapColumns is written as "1".
    EXPECT_EQ(file.Raw("MapColumns"), "1");
    EXPECT_EQ(file.Raw("SelectedFields"), "city,id");

    TTableSourceOptions loaded;
    loaded.LoadFromFile(file.Path, file.Section);
    EXPECT_EQ(loaded.SelectedColumns, saved.SelectedColumns);
    EXPECT_TRUE(loaded.MapColumns);
    EXPECT_EQ(loaded.Schema->SourceSchema, "shop");
    // Setting the schema also reaches the table sub-model.
    EXPECT_EQ(loaded.Table->SourceSchema, "shop");
    EXPECT_TRUE(loaded.Table->ShowViews);
    EXPECT_EQ(loaded.ItemName(), "orders");
    EXPECT_TRUE(loaded.IsSame(saved));
    // Column names and preview rows read from a database never make a session different.
    loaded.ColumnNames = {"other"};
    loaded.PreviewRows = {{"1"}};
    EXPECT_TRUE(loaded.IsSame(saved));
    loaded.MapColumns = false;
    EXPECT_FALSE(loaded.IsSame(saved));
}

TEST(SourceOptionsTest, OlderFilesReadTheirKeysAndBarePositions)
{
    TSessionFile file;
    // The older file has bare positions without names, and the older keys Schema and Table.
    file.Write({"[Load]", "Columns=3|1", "Schema=old", "Table=t1", "SelectedFields=\"a b\",c"});
    TTableSourceOptions loaded;
    loaded.LoadFromFile(file.Path, file.Section);
    // The one-based 3 and 1 read as indexes 2 and 0, with empty names.
    EXPECT_EQ(loaded.SelectedColumns, (QList<TSelectedColumn> {{2, ""}, {0, ""}}));
    EXPECT_FALSE(loaded.MapColumns);
    EXPECT_EQ(loaded.Schema->SourceSchema, "old");
    EXPECT_EQ(loaded.ItemName(), "t1");
    EXPECT_TRUE(loaded.SelectedFieldNames.isEmpty()); // only "Unload" sections carry field names
    file.Write({"[Unload]", "UnloadFields=\"a\",b"});
    loaded.LoadFromFile(file.Path, "Unload");
    EXPECT_EQ(loaded.SelectedFieldNames, (QStringList {"a", "b"}));

    file.Write({"[Load]", "Columns=x|1"});
    // A position that is not a number fails, with a message that names the Columns key.
    EXPECT_NE(ErrorOf([&] { loaded.LoadFromFile(file.Path, file.Section); }).indexOf("Columns"), -1);
}

TEST(SourceOptionsTest, ASavedSelectionIsCheckedByNameBeforeConverting)
{
    TTableSourceOptions source;
    source.SetSchema("shop");
    source.SetItemName("orders");
    // Each stored name is checked against ColumnNames at its position.
    source.SelectedColumns = {{2, "city"}, {0, "id"}};
    source.ColumnNames = {"id", "name", "city"};
    EXPECT_NO_THROW(source.ValidateSelection());
    source.ColumnNames = {"ID", "name", "CITY"}; // MySQL names ignore case
    EXPECT_NO_THROW(source.ValidateSelection());
    // An inserted column puts "name" at index 2, shown one-based as column 3, where the session
    // expects "city".
    source.ColumnNames = {"id", "added", "name", "city"};
    EXPECT_EQ(ErrorOf([&] { source.ValidateSelection(); }),
        "The source table shop.orders has changed since the session was saved: its column 3 is \"name\" now, where "
        "the session expects \"city\".");
    // Index 2 no longer exists in a table of two columns.
    source.ColumnNames = {"id", "name"};
    EXPECT_EQ(ErrorOf([&] { source.ValidateSelection(); }),
        "The source table shop.orders has changed since the session was saved: the session converts its column 3 "
        "(\"city\"), but it has 2 columns now.");
    // A position past the end is stopped even without a stored name, instead of converting all columns.
    source.SelectedColumns = {{5, ""}};
    EXPECT_NE(ErrorOf([&] { source.ValidateSelection(); }), "<no error>");
}

TEST(SourceOptionsTest, AQueryKeepsEveryLineBreakAndRunsWithoutOneFinalSemicolon)
{
    TSessionFile file;
    TQuerySourceOptions saved;
    // The SQL mixes LF, CR LF, a lone CR and a literal "{<br>}", and all of it must read back
    // unchanged.
    saved.Query->Sql = "select a,\nb\r\nfrom t\rwhere x = '{<br>}'\n";
    saved.SaveToFile(file.Path, file.Section);
    // A query source saves no schema or table keys.
    EXPECT_EQ(file.Keys(), (QStringList {"Columns", "MapColumns", "Sql"}));
    TQuerySourceOptions loaded;
    loaded.LoadFromFile(file.Path, file.Section);
    EXPECT_EQ(loaded.Query->Sql, saved.Query->Sql);
    EXPECT_EQ(loaded.ItemName(), "Data");

    // An older file's "{<br>}" is CR LF.
    file.Write({"[Load]", "Sql=select 1{<br>}from dual"});
    loaded.LoadFromFile(file.Path, file.Section);
    EXPECT_EQ(loaded.Query->Sql, "select 1\r\nfrom dual");

    // After trimming, one final semicolon is dropped: "select 1;;" keeps one.
    const std::pair<QString, QString> statements[] = {
        {"select 1;  ", "select 1"}, {"select 1;;", "select 1;"}, {"  select 1 ", "select 1"}};
    for (const auto& [sql, statement] : statements) {
        loaded.Query->Sql = sql;
        EXPECT_EQ(loaded.Statement(), statement);
        // The reader runs the same statement text.
        EXPECT_EQ(loaded.PrepareReader().SqlText, statement);
    }
    loaded.Query->Sql = " select 1 ";
    TQuerySourceOptions other;
    other.Query->Sql = "select 1";
    EXPECT_TRUE(loaded.IsSame(other)); // compared trimmed
    loaded.Query->Sql = QString(90, u'x');
    // A 90-character query is cut to its first 80 characters plus " ...", while 84 characters stay
    // whole.
    EXPECT_EQ(loaded.ItemDescription(), QString(80, u'x') + " ...");
    loaded.Query->Sql = QString(84, u'x');
    EXPECT_EQ(loaded.ItemDescription(), QString(84, u'x'));
}

TEST(SourceOptionsTest, TheStatementQuotesTheSelectedColumnsInSelectionOrder)
{
    // The statement quotes names through the global source factory. It is set to a MySQL factory
    // here and cleared at the end so later tests do not see it.
    RegisterKinds();
    TDBObjectFactory factory("Mysql");
    TDBGlobalStore::SourceDBFactory = &factory;
    TTableSourceOptions source;
    source.ColumnNames = {"id", "name", "city"};
    TSessionFile file;
    file.Write({"[Load]", "Columns=3|1", "SourceSchema=", "SourceTable=orders"});
    source.LoadFromFile(file.Path, file.Section);
    // An empty schema is left out of the table name, though the description still shows "DB: ".
    EXPECT_EQ(source.SelectSql(), "select `city`,`id` from `orders`");
    EXPECT_EQ(source.ItemDescription(), "DB: , Table: orders");
    source.SetSchema("shop");
    EXPECT_EQ(source.SelectSql(), "select `city`,`id` from `shop`.`orders`");
    // The preview reads every column, whatever the selection.
    EXPECT_EQ(source.PreparePreviewReader().SqlText, "select * from `shop`.`orders`");
    TDBGlobalStore::SourceDBFactory = nullptr;
}

TEST(SourceSetOptionsTest, TheChosenTablesReadFromOlderKeysAndAnEmptyChoiceIsNamed)
{
    TSessionFile file;
    // The chosen tables come from SelectedItems, or from the older keys Tables, Collections or
    // TableMaps. A TableMaps entry holds a flag, a source and a destination split by "#". Only
    // entries with a nonzero flag count: -1 and 1 keep s1 and s3, while 0 drops s2.
    const std::pair<QStringList, QStringList> cases[] = {
        {{"SelectedItems=a,\"b c\""}, {"a", "b c"}},
        {{"Tables=t1,t2"}, {"t1", "t2"}},
        {{"Collections=c1"}, {"c1"}},
        {{"TableMaps=-1#s1#d1|0#s2#d2|1#s3#To Be Created"}, {"s1", "s3"}},
    };
    for (const auto& [lines, items] : cases) {
        file.Write(QStringList {"[Load]"} + lines);
        TSchemaChoiceOptions choice;
        choice.LoadFromFile(file.Path, file.Section);
        EXPECT_EQ(choice.Items(), items) << lines.join(' ').toStdString();
    }
    TNItemSourceSetOptions set("Table", TNItemSourceSetOptions::SetTypeNToN);
    file.Write({"[Load]", "SelectedItems=", "MapColumns=0"});
    // An empty choice is an error rather than a set of no tables.
    EXPECT_EQ(ErrorOf([&] { set.LoadFromFile(file.Path, file.Section); }),
        "SelectedItems is empty: the session selects no source table");
    file.Write({"[Load]", "SelectedItems=a,b,c", "MapColumns=0", "Columns=2"});
    // Columns=2 selects one column of the first table.
    set.LoadFromFile(file.Path, file.Section);
    EXPECT_EQ(set.ItemCount(), 3);
    EXPECT_EQ(set.Source().ItemName(), "a");
    EXPECT_EQ(set.Source().SelectedColumnCount(), 1);
    set.SelectItem(1); // an N-to-N item starts without a selection unless columns were mapped
    EXPECT_EQ(set.Source().ItemName(), "b");
    EXPECT_EQ(set.Source().SelectedColumnCount(), 0);
    // SelectItem is zero-based, so index 3 is item 4, one past the end of three.
    EXPECT_EQ(ErrorOf([&] { set.SelectItem(3); }), "SelectedItems has no item 4: the session selects 3 tables");
    // Items are looked up without regard to case.
    EXPECT_EQ(set.IndexOfItem("B"), 1);

    // Similar tables share the selection of the first; an older file without column maps keeps none.
    TNItemSourceSetOptions similar("Table", TNItemSourceSetOptions::SetTypeNTo1);
    file.Write({"[Load]", "SelectedItems=a,b", "Columns=2"});
    similar.LoadFromFile(file.Path, file.Section);
    // Without a MapColumns key, the older file keeps no selection.
    EXPECT_EQ(similar.Source().SelectedColumnCount(), 0);
    file.Write({"[Load]", "SelectedItems=a,b", "Columns=2", "MapColumns=0"});
    similar.LoadFromFile(file.Path, file.Section);
    similar.SelectItem(1);
    // With MapColumns present, the second table shares the first one's selection.
    EXPECT_EQ(similar.Source().SelectedColumnCount(), 1);
}

TEST(DestOptionsTest, TheLoadTypeIsANumberAndAnOldUpdateKeyStays)
{
    TSessionFile file;
    TTableDestOptions dest;
    dest.SetSchema("");
    dest.Table->DestTable = "orders";
    dest.Table->LoadType = "Upsert";
    dest.Table->UpdateKey = "ID";
    dest.SaveToFile(file.Path, file.Section);
    EXPECT_EQ(file.Keys(), (QStringList {"DestSchema", "DestTable", "LoadType", "UpdateKey", "SaveToSqlFile",
                               "SqlToSqlEncoding", "DestFields"}));
    // Load types are saved as codes 0 Append, 1 Replace, 2 Update, 3 Upsert, so Upsert becomes
    // "3".
    EXPECT_EQ(file.Raw("LoadType"), "3");
    EXPECT_EQ(file.Raw("UpdateKey"), "ID");
    dest.Table->LoadType = "Append";
    // An empty UpdateKey does not remove the value saved before, so "ID" stays in the file and is
    // read back.
    dest.Table->UpdateKey.clear();
    dest.SaveToFile(file.Path, file.Section);
    EXPECT_EQ(file.Raw("LoadType"), "0");
    EXPECT_EQ(file.Raw("UpdateKey"), "ID");
    TTableDestOptions loaded;
    loaded.LoadFromFile(file.Path, file.Section);
    EXPECT_EQ(loaded.Table->LoadType, "Append");
    EXPECT_EQ(loaded.Table->UpdateKey, "ID");

    // An empty load type is saved as Replace; "Struct Only" keeps its name.
    const std::pair<QString, QString> saves[] = {{"", "1"}, {"replace", "1"}, {"Update", "2"}, {"Struct Only", "Struct Only"}};
    for (const auto& [loadType, raw] : saves) {
        dest.Table->LoadType = loadType;
        dest.SaveToFile(file.Path, file.Section);
        EXPECT_EQ(file.Raw("LoadType"), raw);
        loaded.LoadFromFile(file.Path, file.Section);
        // A load type reads back in its canonical spelling, so "replace" reads as "Replace".
        EXPECT_EQ(loaded.Table->LoadType, loadType.isEmpty() ? "Replace" : TLoadTypes::Canonical(loadType));
    }
    // After the loop the load type is "Struct Only", which writes no rows.
    EXPECT_FALSE(loaded.WritesRows());

    // New models start from the one default load type and read back as they were saved.
    TTableDestOptions fresh;
    TDestBatchDBOptions freshBatch;
    // Both kinds of model start from the same default, Replace.
    EXPECT_EQ(fresh.Table->LoadType, TLoadTypes::Replace);
    EXPECT_EQ(freshBatch.LoadType, TLoadTypes::Replace);
    fresh.Table->SaveToFile(file.Path, file.Section);
    loaded.Table->LoadFromFile(file.Path, file.Section);
    EXPECT_TRUE(fresh.Table->IsSame(*loaded.Table));
}

TEST(DestOptionsTest, ALoadTypeThatIsNoneOfTheKnownOnesStopsTheLoad)
{
    TSessionFile file;
    TTableDestOptions dest;
    // Numbers outside 0 to 3 and unknown names fail. The message names the key, the value and the
    // file, and lists every accepted form.
    for (const QString value : {"4", "-1", "Merge"}) {
        file.Write({"[Load]", "DestTable=t", "LoadType=" + value});
        EXPECT_EQ(ErrorOf([&] { dest.LoadFromFile(file.Path, file.Section); }),
            "LoadType=" + value + " in " + file.Path
                + " is not a load type (0 Append, 1 Replace, 2 Update, 3 Upsert, or Append, Replace, Update, Upsert, "
                  "Struct Only)");
    }
    file.Write({"[Load]", "DestTable=t"});
    dest.LoadFromFile(file.Path, file.Section);
    EXPECT_EQ(dest.Table->LoadType, "Replace"); // an absent key replaces, as for every kind

    TDestBatchDBOptions batch;
    // The batch model reads codes differently: "0" is Replace, "1" is Append, and an empty value
    // stays empty. "2" is rejected.
    const std::pair<QString, QString> reads[] = {{"0", "Replace"}, {"1", "Append"}, {"Struct Only", "Struct Only"},
        {"upsert", "Upsert"}, {"", ""}};
    for (const auto& [raw, loadType] : reads) {
        file.Write({"[Load]", "LoadType=" + raw});
        batch.LoadFromFile(file.Path, file.Section);
        EXPECT_EQ(batch.LoadType, loadType);
    }
    for (const QString raw : {"2", "Merge"}) {
        file.Write({"[Load]", "LoadType=" + raw});
        EXPECT_NE(ErrorOf([&] { batch.LoadFromFile(file.Path, file.Section); }).indexOf("is not a load type"), -1);
    }
}

TEST(DestOptionsTest, FieldListsReadInEveryFormAndKeepTheirFormats)
{
    TSessionFile file;
    TTableDestOptions dest;
    // "#" form: name, type, date format, then NULLIF. The second field leaves both empty.
    dest.ParseFields("A#C(10)#yyyy-mm-dd#NULL|B#N(5)##");
    EXPECT_EQ(dest.FieldNames, (QStringList {"A", "B"}));
    EXPECT_EQ(dest.DateFormatOf(0), "yyyy-mm-dd");
    EXPECT_EQ(dest.NullIfOf(0), "NULL");
    // In the ";" form, a fourth part makes the third a date format. With only three parts, the
    // third is the NULLIF text ("X").
    dest.ParseFields("D;D;dd/mm/yy;|A;C(10);X");
    EXPECT_EQ(dest.DateFormatOf(1), "");
    EXPECT_EQ(dest.NullIfOf(1), "X");
    EXPECT_EQ(dest.DateFormatOf(0), "dd/mm/yy");
    // The comma form follows the three-part rule, so the third part is the NULLIF text.
    dest.ParseFields("A,C(10),X");
    EXPECT_EQ(dest.NullIfOf(0), "X");
    // An entry with fewer than three parts stops the load. Entries are numbered from 1.
    EXPECT_EQ(ErrorOf([&] { dest.ParseFields("A;C(10)"); }),
        "The destination field list (DestFields) of the session is damaged; correct or remove it in the session "
        "file.\r\nDestFields entry 1 (\"A;C(10)\") has 2 parts; at least 3 "
        "are needed");

    // Formats and NULLIF texts that hold the list's own marks read back whole.
    dest.ClearFields();
    // A format with a comma and a NULLIF text with "|" and ";" must survive the save.
    dest.AddLoadedField({"when", "mon dd, yyyy", "N|A;x", false});
    dest.AddLoadedField({"b", "", "NULL", false});
    dest.Table->DestTable = "t";
    dest.Table->LoadType = "Replace";
    dest.SaveToFile(file.Path, file.Section);
    TTableDestOptions loaded;
    loaded.LoadFromFile(file.Path, file.Section);
    EXPECT_EQ(loaded.FieldNames, dest.FieldNames);
    EXPECT_EQ(loaded.DateFormatOf(0), "mon dd, yyyy");
    EXPECT_EQ(loaded.NullIfOf(0), "N|A;x");
    EXPECT_TRUE(loaded.IsSame(dest));
    // The older key Fields is still read.
    file.Write({"[Load]", "Fields=X;C(1);NULL"});
    loaded.LoadFromFile(file.Path, file.Section);
    EXPECT_EQ(loaded.FieldNames, QStringList {"X"});
    // "NULL" in every entry is the default earlier wizards stored unasked: ignored. Named for some
    // fields only, it was chosen by hand and is kept.
    EXPECT_EQ(loaded.NullIfOf(0), "");
    // "NULL" on every entry is dropped.
    dest.ParseFields("A;C(10);;NULL|B;C(5);;NULL");
    EXPECT_EQ(dest.NullIfOf(0), "");
    EXPECT_EQ(dest.NullIfOf(1), "");
    // "NULL" on only some entries is kept.
    dest.ParseFields("A;C(10);;NULL|B;C(5);;");
    EXPECT_EQ(dest.NullIfOf(0), "NULL");
}

TEST(DestSetOptionsTest, TheBatchContainerSavesSchemaAndLoadTypeAndNamesTablesSafely)
{
    TSessionFile file;
    TNItemDestSetOptions set("Table");
    // For a Table set, the container is a schema container holding a schema model and a batch
    // model.
    auto& contain = dynamic_cast<TSchemaContainOptions&>(set.Contain());
    contain.Schema->DestSchema = "";
    contain.Batch->LoadType = "Struct Only";
    set.SaveToFile(file.Path, file.Section);
    // The container saves only DestSchema and LoadType.
    EXPECT_EQ(file.Keys(), (QStringList {"DestSchema", "LoadType"}));
    TNItemDestSetOptions loaded("Table");
    loaded.LoadFromFile(file.Path, file.Section);
    EXPECT_TRUE(loaded.IsSame(set));
    // PrepareItem builds the destination for one source item. "/" and "\" in the name become "_",
    // and the batch load type is carried over.
    loaded.PrepareItem({"src", "a/b\\c"});
    const auto& dest = dynamic_cast<const TTableDestOptions&>(loaded.Dest());
    EXPECT_EQ(dest.ItemName(), "a_b_c");
    EXPECT_EQ(dest.Table->LoadType, "Struct Only");
}

TEST(RowsAndMiscOptionsTest, RoundTripAndDefaults)
{
    TSessionFile file;
    TConvertRowsSelectOptions rows;
    rows.LoadRowsType = "Part";
    rows.LoadRows = 100;
    rows.SkipRows = 10;
    TConvertMiscOptions misc;
    misc.ErrorsToAllow = 7;
    misc.LogFile = "/tmp/x y.log";
    misc.VerifyAfterWrite = false;
    rows.SaveToFile(file.Path, file.Section);
    misc.SaveToFile(file.Path, file.Section);
    // Both models write into the same section, each model's keys following the other's in save
    // order.
    EXPECT_EQ(file.Keys(), (QStringList {"LoadRowsType", "LoadRows", "SkipRows", "ErrorsToAllow", "LogFile", "VerifyAfterWrite"}));
    TConvertRowsSelectOptions rowsLoaded;
    TConvertMiscOptions miscLoaded;
    rowsLoaded.LoadFromFile(file.Path, file.Section);
    miscLoaded.LoadFromFile(file.Path, file.Section);
    EXPECT_TRUE(rowsLoaded.IsSame(rows));
    EXPECT_TRUE(miscLoaded.IsSame(misc));
    EXPECT_TRUE(rowsLoaded.IsPart());
    // The file now holds only LoadRowsType, so every other value falls back to its default.
    file.Write({"[Load]", "LoadRowsType=PART"});
    miscLoaded.LoadFromFile(file.Path, file.Section);
    rowsLoaded.LoadFromFile(file.Path, file.Section);
    EXPECT_EQ(miscLoaded.ErrorsToAllow, 50);
    EXPECT_TRUE(miscLoaded.VerifyAfterWrite); // on when the session does not say
    // The rows type is read without regard to case.
    EXPECT_TRUE(rowsLoaded.IsPart());
    EXPECT_EQ(rowsLoaded.LoadRows, 0);
}

} // namespace
