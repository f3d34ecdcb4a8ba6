/*
 * Builds and persists where a conversion session's rows come from. A set is either a single item
 * source, or one shared item source that a choice of many items (the tables picked from one
 * schema) points at each item in turn. NewSourceOptions and NewSourceSetChoiceOptions turn the
 * item-type string into concrete options and raise for types they do not know. A
 * TNItemSourceSetOptions owns both the shared FSource and FChoice. Loading reads the choice, then
 * the source, then points the source at the first chosen item and refreshes it. SelectItem repeats
 * that pointing for a later position.
 */
#include "options/SourceSetOptions.h"

#include "core/OptionsIni.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "platform/Exception.h"
#include "platform/LineBreak.h"

// The comparison is case-sensitive, so "table" or "query" raises just like an unknown type.
std::unique_ptr<TSourceOptions> NewSourceOptions(const QString& itemType)
{
    if (itemType == u"Table")
        return std::make_unique<TTableSourceOptions>();
    if (itemType == u"Query")
        return std::make_unique<TQuerySourceOptions>();
    throw TException(QStringLiteral("There are no source options for the source type \"%1\"").arg(itemType));
}

namespace {

// Only "Table" has a set choice, so constructing a TNItemSourceSetOptions for "Query" throws from
// its member initializer.
std::unique_ptr<TSourceSetChoiceOptions> NewSourceSetChoiceOptions(const QString& itemType)
{
    if (itemType == u"Table")
        return std::make_unique<TSchemaChoiceOptions>();
    throw TException(QStringLiteral("There is no source set choice for the source type \"%1\"").arg(itemType));
}

} // namespace

// ---- TSchemaChoiceOptions

TSchemaChoiceOptions::TSchemaChoiceOptions()
    : Schema(std::make_unique<TSourceSchemaOptions>())
    , SelectedItems(std::make_unique<TSourceItemsOptions>())
{
}

TSchemaChoiceOptions::~TSchemaChoiceOptions() = default;

void TSchemaChoiceOptions::SaveToFile(const QString& fileName, const QString& section)
{
    // Both parts write into the same file and section between the writer's creation and Commit. An
    // exception from either part leaves Commit uncalled.
    TOptionsIniWriter writer(fileName, section);
    Schema->SaveToFile(fileName, section);
    SelectedItems->SaveToFile(fileName, section);
    writer.Commit();
}

void TSchemaChoiceOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    Schema->LoadFromFile(fileName, section);
    SelectedItems->LoadFromFile(fileName, section);
}

bool TSchemaChoiceOptions::IsSame(const TDataConvertModel& other) const
{
    const auto& o = SameClass<TSchemaChoiceOptions>(other);
    return Schema->IsSame(*o.Schema) && SelectedItems->IsSame(*o.SelectedItems);
}

// The position is zero-based but the message counts from one: position 3 with two selected tables
// reports "has no item 4: the session selects 2 tables". An empty selection gets its own message
// first.
const QString& TSchemaChoiceOptions::ItemAt(int position) const
{
    const QStringList& items = SelectedItems->SelectedItems;
    if (items.isEmpty())
        throw TException(QStringLiteral("SelectedItems is empty: the session selects no source table"));
    if (position < 0 || position >= items.size())
        throw TException(QStringLiteral("SelectedItems has no item %1: the session selects %2 tables")
                .arg(position + 1)
                .arg(items.size()));
    return items[position];
}

QString TSchemaChoiceOptions::FirstItem() const
{
    return ItemAt(0);
}

int TSchemaChoiceOptions::ItemCount() const
{
    return int(SelectedItems->SelectedItems.size());
}

void TSchemaChoiceOptions::ApplyItem(TSourceOptions& source, int position) const
{
    const QString& item = ItemAt(position);
    // Only a table source takes the schema, and it gets it before its item name. Other source
    // kinds receive just the name.
    if (auto* table = dynamic_cast<TTableSourceOptions*>(&source))
        table->SetSchema(Schema->SourceSchema);
    source.SetItemName(item);
}

int TSchemaChoiceOptions::IndexOfItem(const QString& name) const
{
    return int(::IndexOfName(SelectedItems->SelectedItems, name));
}

QStringList TSchemaChoiceOptions::Items() const
{
    return SelectedItems->SelectedItems;
}

QString TSchemaChoiceOptions::ContainerName() const
{
    if (!Schema->SourceSchema.isEmpty())
        return Schema->SourceSchema;
    return TOptionsSide::Source().DatabaseName();
}

// ---- TSourceSetOptions

TSourceSetOptions::TSourceSetOptions(const QString& itemType)
    : FItemType(itemType)
    , FSource(NewSourceOptions(itemType))
{
}

TSourceSetOptions::~TSourceSetOptions() = default;

// ---- T1ItemSourceSetOptions

void T1ItemSourceSetOptions::SaveToFile(const QString& fileName, const QString& section)
{
    FSource->SaveToFile(fileName, section);
}

void T1ItemSourceSetOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    FSource->LoadFromFile(fileName, section);
    // Refresh comes after the load so that it works on the settings just read.
    FSource->Refresh();
}

bool T1ItemSourceSetOptions::IsSame(const TDataConvertModel& other) const
{
    return FSource->IsSame(SameClass<T1ItemSourceSetOptions>(other).Source());
}

QString T1ItemSourceSetOptions::Describe() const
{
    // The generic model description, a CR LF, then the item source's own description.
    return TDataConvertModel::Describe() + kCrLf + FSource->Describe();
}

QString T1ItemSourceSetOptions::DescribeSet() const
{
    return FSource->ItemDescription();
}

// ---- TNItemSourceSetOptions

TNItemSourceSetOptions::TNItemSourceSetOptions(const QString& itemType, const QString& setType)
    : TSourceSetOptions(itemType)
    , FSetType(setType)
    , FChoice(NewSourceSetChoiceOptions(itemType))
{
    // FSource already exists here because the base class, which creates it, is initialized before
    // this class's members.
    FSource->SetType = setType;
}

TNItemSourceSetOptions::~TNItemSourceSetOptions() = default;

void TNItemSourceSetOptions::SaveToFile(const QString& fileName, const QString& section)
{
    // Same commit pattern as the schema choice, with the choice saved before the item source.
    TOptionsIniWriter writer(fileName, section);
    FChoice->SaveToFile(fileName, section);
    FSource->SaveToFile(fileName, section);
    writer.Commit();
}

void TNItemSourceSetOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    FChoice->LoadFromFile(fileName, section);
    // A file written before column maps existed keeps an empty selection for similar tables.
    const bool hasColumnMaps = TOptionsIniReader(fileName, section).FileText().contains(u"MapColumns=");
    // For an N-to-1 set whose file text has no "MapColumns=" the source's saved settings are not
    // read at all, so the source keeps its defaults. Every other set loads them.
    if (FSetType != SetTypeNTo1 || hasColumnMaps)
        FSource->LoadFromFile(fileName, section);
    // A loaded set always stands on item 0. With the schema choice, an empty selection raises
    // here, after the choice and source are already loaded.
    FChoice->ApplyItem(*FSource, 0);
    FSource->Refresh();
}

bool TNItemSourceSetOptions::IsSame(const TDataConvertModel& other) const
{
    const auto& o = SameClass<TNItemSourceSetOptions>(other);
    // The source options stand on whichever table was selected last (by a run or the map page),
    // while a loaded set stands on its first: the table and a selection made for it alone are not
    // the session's settings. A column map chosen for every table is.
    const TSourceOptions& mine = *FSource;
    const TSourceOptions& theirs = *o.FSource;
    // Two sets with MapColumns false count as the same even when their selected columns differ.
    // Columns are compared only when both map them.
    return FChoice->IsSame(*o.FChoice) && mine.MapColumns == theirs.MapColumns
        && (!mine.MapColumns || mine.SelectedColumns == theirs.SelectedColumns);
}

QString TNItemSourceSetOptions::Describe() const
{
    return TDataConvertModel::Describe() + kCrLf + FSource->Describe();
}

void TNItemSourceSetOptions::SelectItem(int position)
{
    FChoice->ApplyItem(*FSource, position);
    // Order matters: the item is applied first, then only an N-to-N set drops its column
    // selection, and Refresh sees the final state.
    if (FSetType == SetTypeNToN)
        FSource->ClearSelectionIfNotMapped();
    FSource->Refresh();
}

int TNItemSourceSetOptions::ItemCount() const
{
    return FChoice->ItemCount();
}

QString TNItemSourceSetOptions::DescribeSet() const
{
    // The set is described by its container (the schema, or the source database), not by any one
    // table.
    return FChoice->ContainerName();
}
