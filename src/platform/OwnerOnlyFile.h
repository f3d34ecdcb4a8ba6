#pragma once

#include <QFileDevice>
#include <QString>

// Files that may hold a password (session files and their backups, batch files, logs) are made
// readable by their owner alone from the moment they exist. An existing file keeps its mode:
// its owner may have chosen it.
class TOwnerOnlyFile {
public:
    // Read and write for the owner only (0600).
    static QFileDevice::Permissions Permissions();
    // Creates an empty owner-only file when none exists yet; true when this call created it. A
    // file that cannot be created is left to the writer that follows, which reports it.
    static bool CreateIfMissing(const QString& fileName);
    // Narrows a file of the program's own (one no user hands elsewhere) to owner-only.
    static bool Restrict(const QString& fileName);
};
