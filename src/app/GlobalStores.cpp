/*
 * Defines the shared static slots: the source and destination database and conversion factories,
 * the session object factory and the type options, all null until assigned, plus the ISO date-time
 * flag, off at start.
 */
#include "app/ConvertGlobalStore.h"
#include "app/DBConvertGlobalStore.h"
#include "app/DBGlobalStore.h"

TDBObjectFactory* TDBGlobalStore::SourceDBFactory = nullptr;
TDBObjectFactory* TDBGlobalStore::DestDBFactory = nullptr;
TDBConvertObjectFactory* TDBConvertGlobalStore::SourceConvertFactory = nullptr;
TDBConvertObjectFactory* TDBConvertGlobalStore::DestConvertFactory = nullptr;
TSessionObjectFactory* TConvertGlobalStore::SessionObjectFactory = nullptr;
bool TConvertGlobalStore::DateTimeAsIsoText = false;
TConvertTypeOptions* TConvertGlobalStore::ConvertTypeOptions = nullptr;
