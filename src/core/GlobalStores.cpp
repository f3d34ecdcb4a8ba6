/*
 * Defines the static members of the global stores with their starting values: the factory pointers
 * start null, the true-or-false switches start off except ColumnMapFiles, which starts on, and the
 * texts and callbacks start empty.
 */
#include "core/ConvertGlobalStore.h"
#include "core/DBGlobalStore.h"

TDBObjectFactory* TDBGlobalStore::SourceDBFactory = nullptr;
TDBObjectFactory* TDBGlobalStore::DestDBFactory = nullptr;
TSessionObjectFactory* TConvertGlobalStore::SessionObjectFactory = nullptr;
bool TConvertGlobalStore::ReplaceUnmappable = false;
bool TConvertGlobalStore::RoundTime = false;
bool TConvertGlobalStore::NullAsZero = false;
QString TConvertGlobalStore::NumberFormat;
QString TConvertGlobalStore::DoubleFieldOverride;
QString TConvertGlobalStore::DoubleField;
bool TConvertGlobalStore::ColumnMapFiles = true;
QString TConvertGlobalStore::ColumnMapFolder;
std::function<void(const QString&)> TConvertGlobalStore::MakeBatchFile;
std::function<void(const QString&)> TConvertGlobalStore::SessionSaved;
