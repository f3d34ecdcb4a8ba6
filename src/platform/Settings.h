#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// The per-user settings store that stands in for HKEY_CURRENT_USER. A registry key path
// "Software\Tarnwell\<Application>[\Sub\Key]" maps to QSettings("Tarnwell", <Application>) with
// the subkeys as groups; value names and value texts are kept exactly.
class TSettingsStore {
public:
    // The key of this product, or of one of its subkeys: "Software\Tarnwell\Ferroquill[\subKey]".
    static QString ProductKey(const QString& subKey = {});
    // Raises TException for a path outside "Software\Tarnwell\".
    static std::unique_ptr<QSettings> OpenKey(const QString& keyPath);
    static bool KeyExists(const QString& keyPath);
    // Removes the key with its values and subkeys.
    static void DeleteKey(const QString& keyPath);
};
