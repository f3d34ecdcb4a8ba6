#pragma once

#include <QString>

// The user's import setting in config.ini: section "DBImport", key "DefaultFieldType". Read once
// per run; a non-empty value replaces every table creator's own default field type.
class TDBImportSettings {
public:
    // Empty when config.ini or the key is missing.
    static const QString& DefaultFieldType();
    // Reads config.ini now (start-up does this once; tests repeat it).
    static void Load();
};
