#pragma once

// The system ANSI code page: on Windows GetACP(); elsewhere Windows-1252 unless "config.ini"
// (section "System", key "AnsiCodePage") names another. Field names, memo text, log and INI
// files use it.
class TSystemCodePage {
public:
    static int Ansi();
    // Forgets the cached value so the next call reads "config.ini" again (tests change it).
    static void Reset();
};
