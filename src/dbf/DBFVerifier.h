#pragma once

// A second look at a table just written: the table file and its memo file are opened afresh from
// the disk and their structure checked, without the writer's objects or what they cached. Each
// fault fails with a message that names the file and what is wrong in it.

#include "dbf/DBFTypes.h"

#include <QString>

#include <cstdint>
#include <functional>

struct TDBFVerifyExpect {
    TDBFFormat Format = dfAuto;
    // The language-driver byte the header must carry; -1: not checked.
    int LanguageDriver = -1;
};

// What the check found in a sound file (for the log).
struct TDBFVerifyResult {
    std::int64_t Records = 0;
    std::int64_t MemoValues = 0;
};

// Checks the header length and the 0x0D after the field descriptors, the record count against the
// file's size, the 0x1A end mark, the language-driver byte and every memo reference (inside the
// memo file, its block header and length sound). Throws TException for the first fault.
TDBFVerifyResult DBFVerifyTableFile(const QString& fileName, const TDBFVerifyExpect& expect);

// Test seam: called with the table file's name after an item's table reached the disk and before
// it is verified (a test damages the file there); an empty function removes it.
void DBFSetBeforeVerifyHook(std::function<void(const QString& fileName)> hook);
void DBFBeforeVerify(const QString& fileName);
