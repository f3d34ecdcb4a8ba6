#pragma once

#include "dbf/DBFTable.h"

#include <memory>

// Creates the table object of a format. dfAuto is refused: "Unknown DBFFormat dfAuto".
std::unique_ptr<TDBFDBase> CreateDBFTable(TDBFFormat format, const QString& database, const QString& tableName,
    TDBFCodePage codePage = dpDefault, TDBFConnectMode connectMode = cmShared, TDBFIndexKind indexOnReading = ikNative);

// Recognises the format of an existing table file from its version byte, its table flags, its
// field letters and (for version 0x8B) the layout of its ".DBT" file. dfAuto when the file is
// not recognised. Raises the short-header message (DBFShortHeaderMessage) for a file shorter than 32 bytes.
TDBFFormat RecognizeDBFFormat(const QString& fileName);

// The format a registered table is handled with: the requested one, or for dfAuto the one the
// file shows. Raises "Unknown DBFFormat dfAuto" for dfAuto and a missing file, and a message
// naming the version byte for a file whose format is not recognised.
TDBFFormat ChooseDBFFormat(TDBFFormat requested, const QString& fileName);

// ChooseDBFFormat followed by CreateDBFTable for the file database/tableName.
std::unique_ptr<TDBFDBase> CreateDBFTableForFile(TDBFFormat requested, const QString& database,
    const QString& tableName, TDBFCodePage codePage = dpDefault, TDBFConnectMode connectMode = cmShared,
    TDBFIndexKind indexOnReading = ikNative);
