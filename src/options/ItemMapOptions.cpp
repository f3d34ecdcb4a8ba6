/*
 * Holds a session's table map and configures each item of a run from it.
 * TTableItemMapSourceColumnOptions and TTableItemMapDestColumnOptions share one TItemMapItems list
 * owned by TNToNItemMapOptions: the first loads source names, the second reads and writes
 * TableMaps plus a field-map text per source item. For each item, TNToNItemMapOptions::ConfigOne
 * selects the source, resolves or creates the destination table through CheckDestItem, prepares
 * the destination and then lets ApplyFieldMap set columns and fields; AfterConvertOne runs the
 * creator's deferred statements. T1To1ItemMapOptions may create a single missing table, and
 * TNTo1ItemMapOptions marks the first and last item of a set.
 */
#include "options/ItemMapOptions.h"

#include "core/OptionsIni.h"
#include "core/OptionsText.h"
#include "core/TableStruct.h"
#include "db/DBObjectFactory.h"
#include "log/Log.h"
#include "options/DestOptions.h"
#include "options/DestSetOptions.h"
#include "options/FieldAutoPairing.h"
#include "options/OptionsSide.h"
#include "options/SourceOptions.h"
#include "options/SourceSetOptions.h"
#include "tables/CreateDestTableCommand.h"
#include "tables/TableCreator.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

// Keys of the section, shared by SaveToFile and LoadFromFile.
const QString kTableMaps = QStringLiteral("TableMaps");
const QString kFieldsMaps = QStringLiteral("FieldsMaps");

// Older files separate the parts of list entries by "#" and hold no ";".
QString WithCurrentPartSeparator(const QString& rawValue)
{
    // "-1#a#b" becomes "-1;a;b"; a value holding any ";" is kept whole, so "#" inside its names is
    // never touched.
    return rawValue.contains(u';') ? rawValue : QString(rawValue).replace(u'#', u';');
}


} // namespace

// ---- TItemMapSourceColumnOptions

void TItemMapSourceColumnOptions::SaveToFile(const QString&, const QString&) { }

void TItemMapSourceColumnOptions::LoadFromFile(const QString&, const QString&) { }

// Once SameClass accepts other, any two of this class count as the same: it saves and loads
// nothing.
bool TItemMapSourceColumnOptions::IsSame(const TDataConvertModel& other) const
{
    SameClass<TItemMapSourceColumnOptions>(other);
    return true;
}

TTableItemMapSourceColumnOptions::TTableItemMapSourceColumnOptions(TItemMapItems* items)
    : FItems(items)
{
}

// Older keys are read only while the newer ones gave nothing: SelectedItems, then SelectedTables,
// then Tables.
void TTableItemMapSourceColumnOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    const TOptionsIniReader reader(fileName, section);
    QStringList names = reader.ReadCommaText(QStringLiteral("SelectedItems"));
    for (const QString& older : {QStringLiteral("SelectedTables"), QStringLiteral("Tables")}) {
        if (names.isEmpty())
            names = reader.ReadCommaText(older);
    }
    SetSourceNames(names);
}

QStringList TTableItemMapSourceColumnOptions::SourceNames() const
{
    QStringList names;
    for (const TItemMapItem& item : *FItems)
        names << item.SourceItem;
    return names;
}

// Each name becomes an included item with an empty destination, replacing the whole list.
void TTableItemMapSourceColumnOptions::SetSourceNames(const QStringList& names)
{
    FItems->clear();
    for (const QString& name : names)
        FItems->append({true, name, QString()});
}

// ---- TTableItemMapDestColumnOptions

TTableItemMapDestColumnOptions::TTableItemMapDestColumnOptions(TItemMapItems* items)
    : FItems(items)
    , FTranslator(nullptr, nullptr)
{
}

TTableItemMapDestColumnOptions::~TTableItemMapDestColumnOptions() = default;

QString TTableItemMapDestColumnOptions::FieldsMapsToText(const TNameValueList& maps)
{
    // Every part of a field-map text is escaped, so the text holds no comma, quote or line break
    // of its own, and reads back through the same list parser.
    return TOptionsText::ToCommaText(maps.ToStrings());
}

// Each element is split at its first "=": source item before, field-map text after. An element
// with no "=" or one that starts with "=" raises.
TNameValueList TTableItemMapDestColumnOptions::TextToFieldsMaps(const QString& rawValue)
{
    TNameValueList maps;
    for (const QString& element : TOptionsText::FromCommaText(WithCurrentPartSeparator(rawValue))) {
        const qsizetype equals = element.indexOf(u'=');
        if (equals <= 0)
            throw TException(QStringLiteral("FieldsMaps element \"%1\" names no source table").arg(element));
        maps.SetValue(element.left(equals), element.mid(equals + 1));
    }
    return maps;
}

// Unticked entries are dropped while loading, which is why TNToNItemMapOptions::IsSame compares
// ticked rows only; parts beyond the third are ignored.
TItemMapItems TTableItemMapDestColumnOptions::TextToTableMaps(const QString& rawValue)
{
    if (rawValue.trimmed().isEmpty())
        throw TException(QStringLiteral("TableMaps is empty: the session maps no source table to a destination table"));
    TItemMapItems items;
    int number = 0;
    for (const QStringList& parts : TOptionsText::SplitList(WithCurrentPartSeparator(rawValue))) {
        ++number;
        if (parts.size() < 3) {
            throw TException(QStringLiteral("TableMaps entry %1 (\"%2\") has %3 parts; 3 are needed "
                                            "(include;source table;destination table)")
                    .arg(number)
                    .arg(parts.join(u';'))
                    .arg(parts.size()));
        }
        bool include = false;
        try {
            include = TOptionsText::ListTextToBool(parts[0]);
        } catch (const TException& error) {
            throw TException::Wrap(QStringLiteral("TableMaps entry %1").arg(number), error.Message());
        }
        if (include)
            items << TItemMapItem {true, parts[1], parts[2]};
    }
    return items;
}

void TTableItemMapDestColumnOptions::SaveToFile(const QString& fileName, const QString& section)
{
    QList<QStringList> entries;
    for (const TItemMapItem& item : *FItems)
        entries << QStringList {TOptionsText::BoolToListText(item.Include), item.SourceItem, item.DestItem};
    TOptionsIniWriter writer(fileName, section);
    writer.WriteList(kTableMaps, entries);
    writer.WriteRawString(kFieldsMaps, FieldsMapsToText(FieldsMaps));
    writer.Commit();
}

// Replaces the whole shared item list, including any names the source-column options loaded from
// SelectedItems.
void TTableItemMapDestColumnOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    const TOptionsIniReader reader(fileName, section);
    *FItems = TextToTableMaps(reader.ReadRawString(kTableMaps));
    FieldsMaps = TextToFieldsMaps(reader.ReadRawString(kFieldsMaps));
}

bool TTableItemMapDestColumnOptions::IsSame(const TDataConvertModel& other) const
{
    return FieldsMaps.ToStrings() == SameClass<TTableItemMapDestColumnOptions>(other).FieldsMaps.ToStrings();
}

QString TTableItemMapDestColumnOptions::DestItemOf(int position) const
{
    // position is 0-based while the message counts from 1.
    if (position < 0 || position >= FItems->size())
        throw TException(QStringLiteral("TableMaps has no item %1: it maps %2 tables").arg(position + 1).arg(FItems->size()));
    return (*FItems)[position].DestItem;
}

// Resolves in order: the name as an existing table, then the creator's normalized form of it as an
// existing table, else a new table. IsNewTable is reset first and is read by ApplyFieldMap
// afterwards.
QString TTableItemMapDestColumnOptions::CheckDestItem(const QString& destItem)
{
    IsNewTable = false;
    auto& destSet = ModelAs<TNItemDestSetOptions>(FDestSet);
    auto& contain = ModelAs<TSchemaContainOptions>(&destSet.Contain());
    // The one name is looked up: listing a schema of thousands of tables for every item made the
    // cost of an item grow with the tables written before it.
    if (TOptionsSide::Dest().HasTable(contain.Schema->DestSchema, destItem))
        return destItem;
    // An earlier run created the table under the name the destination made of this one (blanks,
    // quotes and the like replaced, cut to the format's length): it is this item's table now.
    const QString destDBType = TOptionsSide::Dest().Require().GetDBType();
    if (const QString made = TTableCreator::Create(destDBType)->NormalizeTableName(destItem);
        made != destItem && TOptionsSide::Dest().HasTable(contain.Schema->DestSchema, made)) {
        TLog::GlobalLogger().Info(
            QStringLiteral("The table %1 is the table %2, named so when an earlier run created it").arg(destItem, made));
        return made;
    }
    // Set before creating so that ApplyFieldMap treats the item as new; the catch below clears it
    // again.
    IsNewTable = true;
    const auto& source = ModelAs<TTableSourceOptions>(FSourceSet ? &FSourceSet->Source() : nullptr);
    try {
        // Builds the new table from the stored field map when there is one; FCreatedByFieldMap
        // tells ApplyFieldMap which way the table was made.
        const QList<TCreateDestTableCommand::TChosenColumn> chosen = ChosenByFieldMap();
        FCreatedByFieldMap = !chosen.isEmpty();
        return CreateDestTable({TOptionsSide::Source().Require().GetDBType(), source.Schema->SourceSchema, source.ItemName(),
            contain.Schema->DestSchema, TOptionsSide::Dest().Require().GetDBType(), destItem, chosen});
    } catch (const TException&) {
        // No table was made: the stored field map (if any) still applies, none is made up.
        IsNewTable = false;
        throw;
    }
}

// Needs CurrentSourceItem set beforehand; returns empty without a stored map or without both sets.
// Otherwise it rebuilds the source selection and destination fields from the map and pairs the
// k-th selected column with the trimmed k-th field name.
QList<TCreateDestTableCommand::TChosenColumn> TTableItemMapDestColumnOptions::ChosenByFieldMap()
{
    QList<TCreateDestTableCommand::TChosenColumn> chosen;
    if (CurrentSourceItem.isEmpty() || !FieldsMaps.Contains(CurrentSourceItem) || !FSourceSet || !FDestSet)
        return chosen;
    TSourceOptions& source = FSourceSet->Source();
    TDestOptions& dest = FDestSet->Dest();
    FTranslator.SetSource(&source);
    FTranslator.SetDest(&dest);
    FTranslator.TextToFieldMap(FieldsMaps.Values(CurrentSourceItem), CurrentSourceItem);
    const QStringList columns = source.SelectedColumnNames();
    for (int i = 0; i < columns.size(); ++i)
        chosen << TCreateDestTableCommand::TChosenColumn {columns[i], dest.FieldName(i).trimmed()};
    return chosen;
}

QString TTableItemMapDestColumnOptions::CreateDestTable(const TDestTableRequest& request)
{
    // Made once and kept, so its deferred statements and FieldNameMap outlive the call that
    // created the table.
    if (!FCreateCommand)
        FCreateCommand = std::make_unique<TCreateDestTableCommand>(TOptionsSide::Dest().Require());
    return FCreateCommand->CreateFromTable(request.SourceDBType, request.SourceSchema, request.WantedName,
        request.DestSchema, request.DestDBType, request.SourceTable, request.Chosen);
}

void TTableItemMapDestColumnOptions::RunCreatorDeferredStatements()
{
    if (FCreateCommand)
        FCreateCommand->RunDeferredStatements();
}

void TTableItemMapDestColumnOptions::RunDeferredStatements()
{
    RunCreatorDeferredStatements();
}

// Four cases: new table made from the stored map, new table without one, existing table without a
// stored map, existing table with one. The first three also store the resulting map text, so a
// later save writes it.
void TTableItemMapDestColumnOptions::ApplyFieldMap(const QString& sourceItem)
{
    TSourceOptions& source = FSourceSet->Source();
    TDestOptions& dest = FDestSet->Dest();
    FTranslator.SetSource(&source);
    FTranslator.SetDest(&dest);
    // std::exchange clears the flag on read, so the made-from-map case applies to one item only.
    if (IsNewTable && std::exchange(FCreatedByFieldMap, false) && FCreateCommand) {
        // The table was made from the stored map: its columns, under the names the table got.
        FTranslator.TextToFieldMap(FieldsMaps.Values(sourceItem), sourceItem);
        const TNameValueList& made = FCreateCommand->FieldNameMap();
        // Overwrites field names index by index with the names the table really got, stopping at
        // the shorter of the two lists.
        for (int i = 0; i < made.Count() && i < dest.FieldNames.size(); ++i)
            dest.FieldNames[i] = made.Value(i);
        FieldsMaps.SetValue(sourceItem, FTranslator.FieldMapToText());
        return;
    }
    if (IsNewTable) {
        source.SelectAllColumns();
        dest.FillDefaultFields();
        FieldsMaps.SetValue(sourceItem, FTranslator.FieldMapToText());
        return;
    }
    if (!FieldsMaps.Contains(sourceItem)) {
        // A table an earlier run created, or a session written by hand: pair by name as the
        // wizard would, so the session runs again every night.
        FieldsMaps.SetValue(sourceItem, PairFieldsByName(source, dest, sourceItem, true));
        return;
    }
    FTranslator.TextToFieldMap(FieldsMaps.Values(sourceItem), sourceItem);
}

// ---- TItemMapOptions

int TItemMapOptions::ItemCount() const
{
    // 0 without a source set.
    return FSourceSet ? FSourceSet->ItemCount() : 0;
}

void T1To1ItemMapOptions::ConfigOne(int)
{
    auto* dest = FDestSet ? dynamic_cast<TTableDestOptions*>(&FDestSet->Dest()) : nullptr;
    // Acts only for a table destination that writes rows on a live connection; otherwise the
    // session's settings stand unchanged.
    if (!dest || !FSourceSet || !dest->WritesRows() || !TOptionsSide::Dest().Live())
        return;
    const QString wanted = dest->Table->DestTable.trimmed();
    const QString schema = dest->Schema->DestSchema.trimmed();
    const QStringList tables = TOptionsSide::Dest().TableNames(schema);
    // An empty name, or one already present among the schema's tables, needs no resolving.
    if (wanted.isEmpty() || IndexOfName(tables, wanted) >= 0)
        return;
    // An earlier run created the table under the name the destination made of this one: it is
    // the session's table now, loaded like any existing one.
    const QString made = TTableCreator::Create(TOptionsSide::Dest().Require().GetDBType())->NormalizeTableName(wanted);
    // found counts only when normalizing changed the name, so an unchanged name never reaches this
    // branch.
    if (const qsizetype found = IndexOfName(tables, made); made != wanted && found >= 0) {
        TLog::GlobalLogger().Info(
            QStringLiteral("The table %1 is the table %2, named so when an earlier run created it").arg(wanted, tables[found]));
        dest->Table->DestTable = tables[found];
        dest->Refresh();
        return;
    }
    // A table that must exist raises before any creation is attempted.
    if (dest->Table->MustExist)
        throw TException(QStringLiteral("Table %1 does not exist in folder %2").arg(wanted, TOptionsSide::Dest().DatabaseName()));
    if (!CreatesMissingTables)
        return;
    TSourceOptions& source = FSourceSet->Source();
    // The session's choice of columns and the names it gives them make the new table; without
    // one, every column goes to a field of its own name.
    QList<TCreateDestTableCommand::TChosenColumn> chosen;
    // A chosen list is built only when the session names columns or fields; with fields but no
    // selection, all source columns are paired with the fields by position.
    if (source.SelectedColumnCount() > 0 || dest->FieldCount() > 0) {
        const QStringList columns = source.SelectedColumnCount() > 0 ? source.SelectedColumnNames() : source.ColumnNames;
        for (int i = 0; i < columns.size(); ++i)
            chosen << TCreateDestTableCommand::TChosenColumn {columns[i], dest->FieldName(i).trimmed()};
    }
    QStringList fields;
    const QString created = CreateMissingTable(schema, wanted, chosen, fields);
    TLog::GlobalLogger().Info(QStringLiteral("The destination table %1 does not exist: created as %2 from the columns "
                                             "of %3")
                                  .arg(wanted, created, source.ItemName()));
    dest->Table->DestTable = created;
    dest->Refresh();
    // The created names replace the field list only when there is one per chosen column; otherwise
    // every column is selected with default fields.
    if (!chosen.isEmpty() && fields.size() == chosen.size()) {
        dest->ClearFields();
        for (const QString& field : fields)
            dest->FieldNames << field;
        return;
    }
    source.SelectAllColumns();
    dest->ClearFields();
    dest->FillDefaultFields();
}

QString T1To1ItemMapOptions::CreateMissingTable(const QString& schema, const QString& wanted,
    const QList<TCreateDestTableCommand::TChosenColumn>& chosen, QStringList& fields) const
{
    TDBObjectFactory& target = TOptionsSide::Dest().Require();
    TCreateDestTableCommand command(target);
    TSourceOptions& source = FSourceSet->Source();
    QString made;
    // A table source is created from its source table; any other source from its structure and
    // column names.
    if (const auto* table = dynamic_cast<const TTableSourceOptions*>(&source)) {
        made = command.CreateFromTable(TOptionsSide::Source().Require().GetDBType(), table->Schema->SourceSchema,
            wanted, schema, target.GetDBType(), table->ItemName(), chosen);
    } else {
        // A run from the command line has not described the query's columns yet; without
        // their types every field would be text.
        if (!source.TableStruct())
            source.ResetStruct();
        made = command.CreateFromQuery(
            schema, wanted, source.TableStruct(), source.ColumnNames, target.GetDBType(), chosen);
    }
    // The fields as created (names made safe, cut to the format's length), in column order.
    fields.clear();
    for (int i = 0; i < command.FieldNameMap().Count(); ++i)
        fields << command.FieldNameMap().Value(i);
    // Deferred statements run right away here, whereas the N-to-N path keeps them until
    // AfterConvertOne.
    command.RunDeferredStatements();
    // Falls back to the wanted name when the creator returns an empty one.
    return made.isEmpty() ? wanted : made;
}

void TNTo1ItemMapOptions::ConfigOne(int position)
{
    FSourceSet->SelectItem(position);
    TDestOptions& dest = FDestSet->Dest();
    dest.InSet = true;
    dest.IsFirstItem = position == 0;
    // position is 0-based: with 3 items, position 2 is the last.
    dest.IsLastItem = position + 1 == ItemCount();
}

// ---- TNToNItemMapOptions

TNToNItemMapOptions::TNToNItemMapOptions()
    : FSourceColumns(std::make_unique<TTableItemMapSourceColumnOptions>(&Items))
    , FDestColumns(std::make_unique<TTableItemMapDestColumnOptions>(&Items))
{
}

TNToNItemMapOptions::~TNToNItemMapOptions() = default;

// The replaced options are destroyed; the new ones are wired to the current source and destination
// sets.
void TNToNItemMapOptions::SetDestColumns(std::unique_ptr<TTableItemMapDestColumnOptions> destColumns)
{
    FDestColumns = std::move(destColumns);
    FDestColumns->SetSourceSet(FSourceSet);
    FDestColumns->SetDestSet(FDestSet);
}

void TNToNItemMapOptions::SaveToFile(const QString& fileName, const QString& section)
{
    // The writer spans both saves and commits after them.
    TOptionsIniWriter writer(fileName, section);
    FSourceColumns->SaveToFile(fileName, section);
    FDestColumns->SaveToFile(fileName, section);
    writer.Commit();
}

void TNToNItemMapOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    FSourceColumns->LoadFromFile(fileName, section);
    FDestColumns->LoadFromFile(fileName, section);
}

bool TNToNItemMapOptions::IsSame(const TDataConvertModel& other) const
{
    const auto& o = SameClass<TNToNItemMapOptions>(other);
    // Loading a session keeps its ticked rows only, so unticked rows are no part of what it says.
    const auto ticked = [](const TItemMapItems& items) {
        TItemMapItems kept;
        std::copy_if(items.begin(), items.end(), std::back_inserter(kept), [](const TItemMapItem& item) { return item.Include; });
        return kept;
    };
    return ticked(Items) == ticked(o.Items) && FDestColumns->IsSame(*o.FDestColumns);
}

void TNToNItemMapOptions::SetSourceSet(TSourceSetOptions* sourceSet)
{
    TItemMapOptions::SetSourceSet(sourceSet);
    FSourceColumns->SetSourceSet(sourceSet);
    FDestColumns->SetSourceSet(sourceSet);
}

void TNToNItemMapOptions::SetDestSet(TDestSetOptions* destSet)
{
    TItemMapOptions::SetDestSet(destSet);
    FDestColumns->SetDestSet(destSet);
}

int TNToNItemMapOptions::ItemCount() const
{
    // Only ticked items count, matching OriginIndex and SourceItemAt.
    return int(std::count_if(Items.begin(), Items.end(), [](const TItemMapItem& item) { return item.Include; }));
}

// Maps a position among included items to an index in Items: with Include false, true, true,
// position 1 gives index 2. A position past the last included item raises.
int TNToNItemMapOptions::OriginIndex(int position) const
{
    int included = -1;
    for (int i = 0; i < Items.size(); ++i) {
        if (Items[i].Include && ++included == position)
            return i;
    }
    throw TException(QStringLiteral("The session includes no item number %1: it includes %2.").arg(position + 1).arg(ItemCount()));
}

QString TNToNItemMapOptions::SourceItemAt(int position) const
{
    int included = -1;
    for (const TItemMapItem& item : Items) {
        if (item.Include && ++included == position)
            return item.SourceItem;
    }
    // Returns an empty string where OriginIndex would raise.
    return {};
}

void TNToNItemMapOptions::ConfigOne(int position)
{
    const TItemMapItem& item = Items[OriginIndex(position)];
    const QString sourceItem = item.SourceItem;
    QString destItem = item.DestItem;
    auto& sourceSet = ModelAs<TNItemSourceSetOptions>(FSourceSet);
    const int sourceIndex = sourceSet.IndexOfItem(sourceItem);
    if (sourceIndex < 0)
        throw TException(
            QStringLiteral("The table map names the source table %1, which is not among the selected tables").arg(sourceItem));
    sourceSet.SelectItem(sourceIndex);
    // The first item starts a new run: the names used so far and the cached destination table list
    // are cleared.
    if (position == 0) {
        FNamesOfRun.clear();
        FFoldedNamesOfRun.clear();
        FDestTables.clear();
        FDestTablesRead = false;
    }
    if (destItem.compare(TItemMapItem::ToBeCreated, Qt::CaseInsensitive) == 0)
        destItem = NewTableName(sourceSet.MapItemName(sourceItem));
    // Set before CheckDestItem, since ChosenByFieldMap reads it.
    FDestColumns->CurrentSourceItem = sourceItem;
    try {
        destItem = FDestColumns->CheckDestItem(destItem);
    } catch (const TException& error) {
        // Going on would only fail later over the missing table, hiding why it is missing.
        throw TException(QStringLiteral("Cannot create the destination table %1: %2").arg(destItem, error.Message()));
    }
    // Recorded so later NewTableName calls in this run skip this name in any letter case.
    FNamesOfRun << destItem;
    FFoldedNamesOfRun.insert(destItem.toCaseFolded());
    // The destination is prepared for the item before ApplyFieldMap fills its fields.
    FDestSet->PrepareItem({sourceItem, destItem});
    FDestColumns->ApplyFieldMap(sourceItem);
}

QString TNToNItemMapOptions::NewTableName(const QString& name) const
{
    // The destination's table list is read once per run and grouped by case-folded name.
    if (!FDestTablesRead) {
        if (auto* contain = dynamic_cast<TSchemaContainOptions*>(&ModelAs<TNItemDestSetOptions>(FDestSet).Contain())) {
            contain->Refresh();
            for (const QString& table : contain->TableList)
                FDestTables[table.toCaseFolded()].append(table);
        }
        FDestTablesRead = true;
    }
    // A candidate is taken if this run already used it in any letter case, or if an existing table
    // matches it only when letter case is ignored. An existing "orders" leaves "orders" free (that
    // table is used), while an existing "Orders" makes "orders" become "orders_1".
    const auto taken = [&](const QString& candidate) {
        const QString folded = candidate.toCaseFolded();
        if (FFoldedNamesOfRun.count(folded))
            return true;
        const auto found = FDestTables.find(folded);
        if (found == FDestTables.end())
            return false;
        return std::any_of(found->second.begin(), found->second.end(), [&](const QString& table) { return table != candidate; });
    };
    QString candidate = name;
    for (int number = 1; taken(candidate); ++number)
        candidate = name + QStringLiteral("_%1").arg(number);
    if (candidate != name)
        TLog::GlobalLogger().Info(QStringLiteral("The new table for %1 is named %2: a table of that name in other letter "
                                                 "case is already in the destination")
                                      .arg(name, candidate));
    return candidate;
}

void TNToNItemMapOptions::AfterConvertOne()
{
    // Runs the creator's deferred statements after each item has been converted.
    FDestColumns->RunDeferredStatements();
}
