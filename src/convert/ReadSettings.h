#pragma once

#include <QString>

// The fetch size of the readers, from "config.ini" in the application-data folder.
class TReadSettings {
public:
    // Key "ReadBuffer" of section "DBRead", else of section "Unload"; 50 without the file.
    static int ReadFetchRows(const QString& configIniPath);
    // The value read at start-up (ReadFetchRows of the user's config.ini, read once).
    static int FetchRows();
    // What a new reader gets: FetchRows, or 50 when that is not between 1 and 65535.
    static int ReaderFetchRows();
};
