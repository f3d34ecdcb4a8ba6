/*
 * Configures where a session's rows go, for one destination item or for many. T1ItemDestSetOptions
 * passes saving, loading and comparing straight to its single TDestOptions and refreshes it after
 * loading. TNItemDestSetOptions saves only its container, a TSchemaContainOptions for tables,
 * which holds the schema, the batch load type and the table names found in that schema. Before
 * each item is written, PrepareItem points the shared TDestOptions at the pair's table and gives
 * it the container's schema and load type. It then clears the field list and refreshes the
 * structure.
 */
#include "options/DestSetOptions.h"

#include "core/OptionsIni.h"
#include "db/DBDictionary.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBConnection.h"
#include "options/OptionsSide.h"
#include "platform/LineBreak.h"

namespace {

std::unique_ptr<TDestSetContainOptions> NewDestSetContainOptions(const QString& itemType)
{
    // Only "Table" has a container, a schema; any other type raises when the many-item set is
    // built.
    if (itemType == u"Table")
        return std::make_unique<TSchemaContainOptions>();
    throw TException(QStringLiteral("There is no destination container for the destination type \"%1\"").arg(itemType));
}

} // namespace

QString TDestSetContainOptions::DestItemName(const QString& name) const
{
    // Example: "a/b\c" becomes "a_b_c".
    return QString(name).replace(u'\\', u'_').replace(u'/', u'_');
}

// ---- TSchemaContainOptions

TSchemaContainOptions::TSchemaContainOptions()
    : Schema(std::make_unique<TDestSchemaOptions>())
    , Batch(std::make_unique<TDestBatchDBOptions>())
{
    // The default schema is asked for only when the destination is live; Refresh then fills
    // TableList for that schema.
    if (TOptionsSide::Dest().Live())
        Schema->DestSchema = TOptionsSide::Dest().Dictionary().GetDefaultSchema();
    Refresh();
}

TSchemaContainOptions::~TSchemaContainOptions() = default;

void TSchemaContainOptions::SaveToFile(const QString& fileName, const QString& section)
{
    TOptionsIniWriter writer(fileName, section);
    Schema->SaveToFile(fileName, section);
    Batch->SaveToFile(fileName, section);
    writer.Commit();
}

void TSchemaContainOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    Schema->LoadFromFile(fileName, section);
    Batch->LoadFromFile(fileName, section);
}

bool TSchemaContainOptions::IsSame(const TDataConvertModel& other) const
{
    const auto& o = SameClass<TSchemaContainOptions>(other);
    return Schema->IsSame(*o.Schema) && Batch->IsSame(*o.Batch);
}

void TSchemaContainOptions::Refresh()
{
    // TableList reflects the schema as it was at the last Refresh, so IsNewItem is only as current
    // as this call.
    TableList = TOptionsSide::Dest().TableNames(Schema->DestSchema);
}

void TSchemaContainOptions::PrepareItem(TDestOptions& dest, const TItemPair& pair)
{
    // Only a table destination takes the schema, table name and batch load type; any other
    // TDestOptions is just cleared and refreshed.
    if (auto* table = dynamic_cast<TTableDestOptions*>(&dest)) {
        table->SetSchema(Schema->DestSchema);
        table->Table->DestTable = DestItemName(pair.DestItem);
        table->Table->LoadType = Batch->LoadType;
    }
    // The field list is cleared before Refresh, which would otherwise narrow the new table's
    // structure to the previous item's field names.
    dest.ClearFields();
    dest.Refresh();
}

bool TSchemaContainOptions::IsNewItem(const QString& name) const
{
    return IndexOfName(TableList, name) < 0;
}

QString TSchemaContainOptions::ContainerName() const
{
    // With no schema named, the container is described by the database name.
    if (!Schema->DestSchema.isEmpty())
        return Schema->DestSchema;
    return TOptionsSide::Dest().DatabaseName();
}

// ---- TDestSetOptions

TDestSetOptions::TDestSetOptions(const QString& itemType)
    : FItemType(itemType)
    , FDest(NewDestOptions(itemType))
{
}

TDestSetOptions::~TDestSetOptions() = default;

// ---- T1ItemDestSetOptions

void T1ItemDestSetOptions::SaveToFile(const QString& fileName, const QString& section)
{
    FDest->SaveToFile(fileName, section);
}

void T1ItemDestSetOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    FDest->LoadFromFile(fileName, section);
    // Refresh follows the load so the structure matches the table just loaded.
    FDest->Refresh();
}

bool T1ItemDestSetOptions::IsSame(const TDataConvertModel& other) const
{
    return FDest->IsSame(SameClass<T1ItemDestSetOptions>(other).Dest());
}

QString T1ItemDestSetOptions::Describe() const
{
    return TDataConvertModel::Describe() + kCrLf + FDest->Describe();
}

QString T1ItemDestSetOptions::DescribeSet() const
{
    return FDest->ItemDescription();
}

// ---- TNItemDestSetOptions

TNItemDestSetOptions::TNItemDestSetOptions(const QString& itemType)
    : TDestSetOptions(itemType)
    , FContain(NewDestSetContainOptions(itemType))
{
}

TNItemDestSetOptions::~TNItemDestSetOptions() = default;

void TNItemDestSetOptions::SaveToFile(const QString& fileName, const QString& section)
{
    FContain->SaveToFile(fileName, section);
}

void TNItemDestSetOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    FContain->LoadFromFile(fileName, section);
}

bool TNItemDestSetOptions::IsSame(const TDataConvertModel& other) const
{
    return FContain->IsSame(SameClass<TNItemDestSetOptions>(other).Contain());
}

void TNItemDestSetOptions::Refresh()
{
    FContain->Refresh();
}

QString TNItemDestSetOptions::Describe() const
{
    return TDataConvertModel::Describe() + kCrLf + FDest->Describe();
}

void TNItemDestSetOptions::PrepareItem(const TItemPair& pair)
{
    // The container's step ends by reading the item's table (Refresh): a second read would find the same.
    FContain->PrepareItem(*FDest, pair);
}

QString TNItemDestSetOptions::DescribeSet() const
{
    return FContain->ContainerName();
}
