#pragma once

#include <QString>

// The folders the program keeps its files in.
class TAppFolders {
public:
    // The per-user roaming application-data folder ($XDG_DATA_HOME on Linux).
    static QString AppDataRoot();
    // "Ferroquill" there: config.ini, last-session copies, SSH host keys, wizard logs.
    static QString ProductFolder();
    // The folder named after the executable (exception.log).
    static QString ExecutableFolder(const QString& appName);
    static QString ConfigIniPath();
    static QString DocumentsFolder();
    // Whether the home folder can hold the user's files: HOME names a folder the user may write to
    // (a service or "env -i" has none).
    static bool HomeUsable();
    // A file shipped with the program (the help file): beside the executable in a build folder
    // and on Windows; in the installation's data folder (/usr/share/ferroquill for /usr/bin)
    // when only there. The path beside the executable when neither holds it, for messages.
    static QString ProgramFile(const QString& name);
    static QString ProgramFile(const QString& programFolder, const QString& name);
    // The user manual's first page: in "manual" beside the executable in a build folder; in the
    // installation's documentation folder (/usr/share/doc/ferroquill/html for /usr/bin) when only
    // there. The path beside the executable when neither holds it, for messages.
    static QString ManualFile();
    static QString ManualFile(const QString& programFolder);
    // Creates the folder when missing; false when it cannot be created.
    static bool Ensure(const QString& folder);
};
