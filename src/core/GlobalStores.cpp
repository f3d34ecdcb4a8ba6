#include "core/ConvertGlobalStore.h"
#include "core/DBConvertGlobalStore.h"
#include "core/DBGlobalStore.h"

TDBObjectFactory* TDBGlobalStore::SourceDBFactory = nullptr;
TDBObjectFactory* TDBGlobalStore::DestDBFactory = nullptr;
TDBConvertObjectFactory* TDBConvertGlobalStore::SourceConvertFactory = nullptr;
TDBConvertObjectFactory* TDBConvertGlobalStore::DestConvertFactory = nullptr;
TSessionObjectFactory* TConvertGlobalStore::SessionObjectFactory = nullptr;
bool TConvertGlobalStore::DateTimeAsIsoText = false;
bool TConvertGlobalStore::ReplaceUnmappable = false;
bool TConvertGlobalStore::ColumnMapFiles = true;
int TConvertGlobalStore::SubstitutedValues = 0;
TConvertTypeOptions* TConvertGlobalStore::ConvertTypeOptions = nullptr;
std::function<void(const QString&)> TConvertGlobalStore::MakeBatchFile;
