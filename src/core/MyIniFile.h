#pragma once

#include "platform/IniFile.h"

// The reader of session files. Session values (column lists, field maps, table maps) grow far beyond
// what short-value readers return, so this reader returns every value whole, however long it is;
// nothing is ever cut.
class TMyIniFile : public TIniFile {
public:
    using TIniFile::TIniFile;
};
