/*
 * Tests the options that map a set's tables to destination tables and each table's columns to
 * destination fields. TableMaps and FieldsMaps are read from current and older text forms, keep
 * only included tables, and name the entry and the rule when a part is wrong. The field map
 * translator turns selected source columns and destination fields into one entry per source column
 * and back, and refuses a map whose columns no longer stand at their positions. Automatic pairing
 * matches columns to fields by name, then by name with separators replaced, then by position. A
 * full tables-to-tables session is saved and loaded in one section.
 */
#include "OptionTestUtil.h"

#include "core/OptionsText.h"
#include "core/TableStruct.h"
#include "options/DestSetOptions.h"
#include "options/FieldAutoPairing.h"
#include "options/ItemMapOptions.h"
#include "options/SourceSetOptions.h"
#include "tables/TableDateFormatMatcher.h"

namespace {

// Renders each item as include/source/destination, with the include flag as 1 or 0 and items
// separated by spaces.
QString TableMapsText(const TItemMapItems& items)
{
    QStringList texts;
    for (const TItemMapItem& item : items)
        texts << QStringLiteral("%1/%2/%3").arg(item.Include).arg(item.SourceItem, item.DestItem);
    return texts.join(u' ');
}

TEST(ItemMapOptionsTest, TheTableMapReadsOlderFormsAndKeepsOnlyIncludedItems)
{
    TSessionFile file;
    // An older form: parts split by "#", and include given as -1, 0 or true; b and d are excluded.
    file.Write({"[Load]", "SelectedItems=a,b,c,d,e", "TableMaps=-1#a#A|0#b#B|-1#c#To Be Created|0#d#D|true#e#E"});
    TNToNItemMapOptions map;
    map.LoadFromFile(file.Path, file.Section);
    // Excluded items are dropped on load, so three remain.
    EXPECT_EQ(TableMapsText(map.Items), "1/a/A 1/c/To Be Created 1/e/E");
    EXPECT_EQ(map.ItemCount(), 3);
    map.SaveToFile(file.Path, file.Section);
    // Saving writes the current form, with parts split by ";" and include as -1.
    EXPECT_EQ(file.Raw("TableMaps"), "-1;a;A|-1;c;To Be Created|-1;e;E");
    TNToNItemMapOptions reloaded;
    reloaded.LoadFromFile(file.Path, file.Section);
    EXPECT_EQ(reloaded.ItemCount(), 3);
    EXPECT_TRUE(reloaded.IsSame(map));

    // Each broken value gives its own message: an empty map, an entry with too few parts (entries
    // counted from 1), and a flag that is no boolean; "true" is read above, "yes" is not.
    const std::pair<QString, QString> broken[] = {
        {"", "TableMaps is empty: the session maps no source table to a destination table"},
        {"-1;a;A|-1;b",
            "TableMaps entry 2 (\"-1;b\") has 2 parts; 3 are needed (include;source table;destination table)"},
        {"yes;a;A", "TableMaps entry 1\r\n'yes' is not a valid boolean value"},
    };
    for (const auto& [value, message] : broken) {
        file.Write({"[Load]", "SelectedItems=a", "TableMaps=" + value});
        EXPECT_EQ(ErrorOf([&] { reloaded.LoadFromFile(file.Path, file.Section); }), message);
    }
}

TEST(ItemMapOptionsTest, PositionsCountOnlyIncludedItems)
{
    TNToNItemMapOptions map;
    map.Items = {{false, "a", "A"}, {true, "b", "B"}, {true, "c", "C"}};
    // OriginIndex turns a position among included items into an index in Items: the first included
    // item, b, is at 1 and the second at 2; a third does not exist, and the message counts from 1.
    EXPECT_EQ(map.OriginIndex(0), 1);
    EXPECT_EQ(map.OriginIndex(1), 2);
    EXPECT_EQ(ErrorOf([&] { map.OriginIndex(2); }), "The session includes no item number 3: it includes 2.");
}

TEST(ItemMapOptionsTest, FieldMapsKeepFormatsWithCommasAndReadOlderForms)
{
    TSessionFile file;
    TNToNItemMapOptions map;
    map.Items = {{true, "orders", "ORDERS"}, {true, "my table", "To Be Created"}};
    // Each value is a list of entries split by "|" with parts split by ";"; the date format holds
    // a comma, the second table name a space, and its column name a quote.
    map.DestColumns().FieldsMaps.SetValue("orders", "-1;id;ID;;0|-1;made;MADE;mon dd, yyyy;0|0;note;;;0");
    map.DestColumns().FieldsMaps.SetValue("my table", "-1;a\"b;A;;-1");
    // Texts as the translator writes them: parts escaped.
    TNToNItemMapOptions written;
    written.Items = map.Items;
    // The written map gets each value joined again by JoinList, which escapes its parts, as the
    // translator writes them.
    for (const auto& entry : map.DestColumns().FieldsMaps) {
        written.DestColumns().FieldsMaps.SetValue(entry.Name, [&] {
            QList<QStringList> entries;
            for (const QString& e : entry.Value.split(u'|'))
                entries << e.split(u';');
            return TOptionsText::JoinList(entries);
        }());
    }
    written.SaveToFile(file.Path, file.Section);
    TNToNItemMapOptions loaded;
    loaded.LoadFromFile(file.Path, file.Section);
    // The escaped form survives a save and a load unchanged.
    EXPECT_TRUE(loaded.IsSame(written));
    const QList<QStringList> orders = TOptionsText::SplitList(loaded.DestColumns().FieldsMaps.Values("orders"));
    ASSERT_EQ(orders.size(), 3);
    // The format keeps its comma within one part, the fourth of the second entry.
    EXPECT_EQ(orders[1][3], "mon dd, yyyy");
    EXPECT_EQ(TOptionsText::SplitList(loaded.DestColumns().FieldsMaps.Values("my table"))[0][1], "a\"b");

    // An older file: "#" between parts, quotes around elements.
    file.Write({"[Load]", "SelectedItems=t", "TableMaps=-1#t#T", "FieldsMaps=\"t=-1#a#A##0|0#b###0\""});
    loaded.LoadFromFile(file.Path, file.Section);
    EXPECT_EQ(loaded.DestColumns().FieldsMaps.Values("t"), "-1;a;A;;0|0;b;;;0");
}

// A source and a destination as an N-to-N item has them after its table was pointed at.
struct TTranslatorFixture {
    TTableSourceOptions Source;
    TTableDestOptions Dest;
    // Translator is declared last, so Source and Dest exist before it is given their addresses.
    TFieldsMapStringTranslator Translator {&Source, &Dest};
};

TEST(FieldsMapTranslatorTest, EveryDestinationFieldStaysWithItsColumn)
{
    TTranslatorFixture f;
    // Column 1 stays unselected; the three destination fields line up with the selected columns,
    // and ID is marked as a key.
    f.Source.ColumnNames = {"id", "skipped", "name", "made"};
    f.Source.SelectColumn(0);
    f.Source.SelectColumn(2);
    f.Source.SelectColumn(3);
    f.Dest.AddLoadedField({"ID", "", "", true});
    f.Dest.AddLoadedField({"NAME", "", "", false});
    f.Dest.AddLoadedField({"MADE", "dd/mm/yyyy", "", false});
    const QString text = f.Translator.FieldMapToText();
    // There is one entry per source column, unselected ones included with no destination; the
    // parts are include, source column, destination field, format and key flag.
    EXPECT_EQ(text, "-1;id;ID;;-1|0;skipped;;;0|-1;name;NAME;;0|-1;made;MADE;dd/mm/yyyy;0");
    // Reading the text back into the same objects restores the selection, the field names in order
    // and the key field.
    f.Translator.TextToFieldMap(text, "orders");
    EXPECT_EQ(f.Source.SelectedColumnNames(), (QStringList {"id", "name", "made"}));
    EXPECT_EQ(f.Dest.FieldNames, (QStringList {"ID", "NAME", "MADE"}));
    EXPECT_EQ(f.Dest.KeyFields, QStringList {"ID"});
}

TEST(FieldsMapTranslatorTest, AChangedSourceOrABrokenEntryIsNamed)
{
    TTranslatorFixture f;
    // The map expects id at column 1 and city at column 2.
    const QString text = "-1;id;ID;;0|-1;city;CITY;;0";
    f.Source.ColumnNames = {"id", "added", "city"};
    // A different name at a mapped position is reported with the position counted from 1 and both
    // names.
    EXPECT_EQ(ErrorOf([&] { f.Translator.TextToFieldMap(text, "orders"); }),
        "The source table orders has changed since the session was saved: its column 2 is \"added\" now, where the "
        "field map expects \"city\".");
    f.Source.ColumnNames = {"id"};
    // A source with fewer columns than the map lists is reported with its column count.
    EXPECT_EQ(ErrorOf([&] { f.Translator.TextToFieldMap(text, "orders"); }),
        "The source table orders has changed since the session was saved: the field map lists its column 2 "
        "(\"city\"), but it has 1 columns now.");
    f.Source.ColumnNames = {"id", "city"};
    // A field map entry needs at least three parts, and the message names the entry, counting from
    // 1.
    EXPECT_EQ(ErrorOf([&] { f.Translator.TextToFieldMap("-1;id|-1;city;CITY", "orders"); }),
        "FieldsMaps of the source table orders, entry 1: \"-1;id\" has 2 parts; at least 3 are needed");
    // The include part must be a boolean, and "x" is not.
    EXPECT_EQ(ErrorOf([&] { f.Translator.TextToFieldMap("x;id;ID", "orders"); }),
        "FieldsMaps of the source table orders, entry 1: 'x' is not a valid boolean value");
    // A column added after the mapped ones shifts nothing; it is not converted.
    f.Source.ColumnNames = {"id", "city", "later"};
    // Columns after the last mapped one are not checked and get no destination field.
    f.Translator.TextToFieldMap(text, "orders");
    EXPECT_EQ(f.Dest.FieldNames, (QStringList {"ID", "CITY"}));
}

TEST(FieldsMapTranslatorTest, ATableWithoutAStoredMapIsNamed)
{
    // The columns options are linked to both sets, but no FieldsMaps entry exists for orders, so
    // applying the map for that table fails with a message naming it.
    TNItemSourceSetOptions sourceSet("Table", TNItemSourceSetOptions::SetTypeNToN);
    TNItemDestSetOptions destSet("Table");
    TTableItemMapDestColumnOptions columns(nullptr);
    columns.SetSourceSet(&sourceSet);
    columns.SetDestSet(&destSet);
    // Without a destination table to pair with, the session's missing map is what the message names.
    EXPECT_TRUE(ErrorOf([&] { columns.ApplyFieldMap("orders"); }).startsWith("The session holds no field map for orders"));
}

TEST(FieldAutoPairingTest, PairsByNameThenByMarkedNameThenByPosition)
{
    struct TCase {
        QStringList Columns;
        QStringList Fields;
        QStringList Paired;
    };
    // In order: names paired ignoring case and outer spaces; columns with ".", ":" or "\" paired
    // to fields with "_" in their place; no names in common with equal counts, paired by position;
    // unequal counts, nothing paired; a position whose field was taken by name stays empty; an
    // exact name wins over a replaced one, and the column with the replaced name gets nothing.
    const TCase cases[] = {
        {{"ID", " name "}, {"name", "id", "extra"}, {"id", "name"}},
        {{"a.b", "c:d", "e\\f"}, {"A_B", "C_D", "E_F", "x"}, {"A_B", "C_D", "E_F"}},
        {{"a", "b", "c", "d", "e"}, {"v", "w", "x", "y", "z"}, {"v", "w", "x", "y", "z"}},
        {{"a", "b", "c", "d", "e"}, {"v", "w", "x", "y", "z", "q"}, {"", "", "", "", ""}},
        // A field another column took by name is not given out again by position.
        {{"x", "b"}, {"b", "y"}, {"", "b"}},
        {{"a.b", "a_b"}, {"a_b", "z"}, {"", "a_b"}},
    };
    for (const TCase& c : cases) {
        QStringList paired;
        for (const TFieldPairRow& row : AutoPairFields(c.Columns, c.Fields)) {
            paired << row.DestField;
            // Every column stays included even when it got no field, and pairing never fills
            // NullIf.
            EXPECT_TRUE(row.Included);
            EXPECT_TRUE(row.NullIf.isEmpty()); // none unless named by hand
        }
        EXPECT_EQ(paired, c.Paired) << c.Columns.join(',').toStdString();
    }
    // A table an earlier run created has the creator's names: cut to 10 characters and numbered.
    // They pair before any position does, also where the counts differ.
    const QStringList columns {"customer_identifier", "customer_identity", "id"};
    const QStringList created {"customer_i", "customer_1", "id"};
    QStringList paired;
    for (const TFieldPairRow& row : AutoPairFields(columns, {"id", "customer_1", "customer_i", "extra"}, nullptr, {}, created))
        paired << row.DestField;
    EXPECT_EQ(paired, (QStringList {"customer_i", "customer_1", "id"}));

    TTableSourceOptions source;
    source.ColumnNames = {"x", "b"};
    TTableDestOptions dest;
    // Applying the pairing selects both source columns, x included, and gives x an empty
    // destination field name.
    ApplyFieldPairing(AutoPairFields(source.ColumnNames, {"b", "y"}), source, dest);
    EXPECT_EQ(source.SelectedColumnCount(), 2);
    EXPECT_EQ(dest.FieldNames, (QStringList {"", "b"}));
    EXPECT_EQ(dest.NullIfOf(1), "");
}

TEST(FieldAutoPairingTest, DefaultDestinationsAndAMapShownAgain)
{
    const QStringList tables = {"ORDERS", "order_items", "Old"};
    // Turns spaces into underscores before names are compared.
    const auto normalize = [](const QString& name) { return QString(name).replace(u' ', u'_'); };
    // The default destination is a table of the same name ignoring case, and for a file path only
    // the base name without its extension counts; with no match, here without normalize, it is "To
    // Be Created".
    EXPECT_EQ(DefaultDestItem("Orders", tables), "ORDERS");
    EXPECT_EQ(DefaultDestItem("c:\\data\\orders.dbf", tables), "ORDERS");
    EXPECT_EQ(DefaultDestItem("order items", tables, normalize), "order_items");
    EXPECT_EQ(DefaultDestItem("order items", tables), "To Be Created");

    const TItemMapItems stored = {{true, "orders", "gone"}, {true, "old", "to be created"}, {true, "x", "Old"}};
    // A stored item keeps its destination when that table still exists: orders pointed at a table
    // that is gone, so it gets the default; old was stored as to be created in another letter
    // case, so it gets the matching Old; x keeps Old. A table not stored, new, is shown excluded
    // with the default.
    const TItemMapItems shown = ShownItemMap({"orders", "old", "x", "new"}, stored, tables);
    EXPECT_EQ(TableMapsText(shown), "1/orders/To Be Created 1/old/Old 1/x/Old 0/new/To Be Created");
}

TEST(FieldAutoPairingTest, ADateFieldGetsTheFormatItsPreviewValuesShow)
{
    TTableStruct destStruct;
    destStruct.FieldNames = {"made", "n"};
    destStruct.SetFieldType("made", TFieldType::ftDate);
    destStruct.SetFieldType("n", TFieldType::ftString);
    TTableDateFormatMatcher matcher(&destStruct);
    // Preview rows hold one value per column, and the values of the made column all share one date
    // form.
    const TSampleRows preview = {{"2024-01-31", "2024-01-31"}, {"2023-12-01", "x"}};
    const QList<TFieldPairRow> rows = AutoPairFields({"made", "n"}, destStruct.FieldNames, &matcher, preview);
    // The date field gets the format its preview values fit.
    EXPECT_EQ(rows[0].Format, "yyyy-mm-dd");
    EXPECT_EQ(rows[1].Format, ""); // no date field, whatever its values look like
}

TEST(ItemMapOptionsTest, ATablesToTablesSessionRoundTripsInKeyOrder)
{
    TSessionFile file;
    // The tables source and destination sets are linked to the map before anything is saved or
    // loaded.
    TNItemSourceSetOptions sourceSet("Table", TNItemSourceSetOptions::SetTypeNToN);
    TNItemDestSetOptions destSet("Table");
    TNToNItemMapOptions map;
    map.SetSourceSet(&sourceSet);
    map.SetDestSet(&destSet);
    // A reference dynamic_cast throws std::bad_cast if the choice has another type, so this also
    // checks that a tables set uses schema choice options.
    auto& choice = dynamic_cast<TSchemaChoiceOptions&>(sourceSet.Choice());
    choice.Schema->SourceSchema = "shop";
    choice.SelectedItems->SelectedItems = {"orders", "order lines"};
    // Selects the first of the selected items, orders.
    sourceSet.SelectItem(0);
    dynamic_cast<TSchemaContainOptions&>(destSet.Contain()).Batch->LoadType = "Append";
    map.Items = {{true, "orders", "ORDERS"}, {true, "order lines", "To Be Created"}};
    map.DestColumns().FieldsMaps.SetValue("orders", "-1;id;ID;;0");
    // All three write into the same section: the set keys first, then the map's.
    sourceSet.SaveToFile(file.Path, file.Section);
    destSet.SaveToFile(file.Path, file.Section);
    map.SaveToFile(file.Path, file.Section);
    // Keys appear in the order written, including ones the sets write with default values, such as
    // ShowViews and Columns.
    EXPECT_EQ(file.Keys(), (QStringList {"SourceSchema", "ShowViews", "SelectedItems", "Columns", "MapColumns",
                               "SourceTable", "SelectedFields", "DestSchema", "LoadType", "TableMaps", "FieldsMaps"}));
    // A name with a space is quoted in the comma-separated list.
    EXPECT_EQ(file.Raw("SelectedItems"), "orders,\"order lines\"");

    TNItemSourceSetOptions sourceLoaded("Table", TNItemSourceSetOptions::SetTypeNToN);
    TNItemDestSetOptions destLoaded("Table");
    TNToNItemMapOptions mapLoaded;
    // The loaded map is linked to the loaded sets before loading, as the saved one was.
    mapLoaded.SetSourceSet(&sourceLoaded);
    mapLoaded.SetDestSet(&destLoaded);
    sourceLoaded.LoadFromFile(file.Path, file.Section);
    destLoaded.LoadFromFile(file.Path, file.Section);
    mapLoaded.LoadFromFile(file.Path, file.Section);
    EXPECT_TRUE(sourceLoaded.IsSame(sourceSet));
    EXPECT_TRUE(destLoaded.IsSame(destSet));
    EXPECT_TRUE(mapLoaded.IsSame(map));
    // The source set describes itself by its schema.
    EXPECT_EQ(sourceLoaded.DescribeSet(), "shop");
    EXPECT_EQ(mapLoaded.ItemCount(), 2);
    // Changing one destination item is enough for IsSame to see a difference.
    mapLoaded.Items[1].DestItem = "LINES";
    EXPECT_FALSE(mapLoaded.IsSame(map));
}

} // namespace
