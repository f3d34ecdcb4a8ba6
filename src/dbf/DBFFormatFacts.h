#pragma once

// What each table format is, one row per format: its name, the version byte and memo marks of a
// new file and the version bytes an existing file is recognised by, its memo and index files,
// the layout of its header and field descriptors, and the letters it accepts (DBFFieldFacts.h).
// Creating a table, opening one and recognising the format of a file all read these rows.

#include "dbf/DBFFieldFacts.h"
#include "dbf/DBFTypes.h"

#include <array>
#include <cstdint>
#include <span>
#include <utility>

// The layout of a format's memo file (the memo classes of DBFMemo.h).
enum TDBFMemoKind { mkNone, mkDBaseIII, mkDBaseIV, mkFoxPro, mkHiPerSix, mkClipper };

// How a record points at its memo value.
enum TDBFMemoReference {
    mrDecimal, // the block number as right-aligned decimal text, blank for none ("0" is read as none too)
    mrBinary, // 4 bytes little-endian, 0 for none (Visual FoxPro; 10-byte decimal fields are read too)
    mrHiPerSix // 10 bytes: 1, the value's length and its block (little-endian); blank for none
};

// Version bytes v with (v & Mask) == Value; a Mask of 0 is no pattern.
struct TDBFVersionPattern {
    std::uint8_t Mask = 0;
    std::uint8_t Value = 0;
    bool Matches(std::uint8_t version) const { return Mask != 0 && (version & Mask) == Value; }
};

struct TDBFFormatFacts {
    TDBFFormat Format = dfAuto;
    // The text of the "DBFFormat" option; the logon form's item is the part after "df".
    const char* Name = "";

    // The version byte of a new file without and with memo fields.
    std::uint8_t Version = 0;
    std::uint8_t VersionWithMemo = 0;
    // The table-flags bit (header byte 28) a new file with memo fields gets.
    std::uint8_t MemoTableFlag = 0;
    // The table-flags bit that says an existing file has a memo file (besides version bit 0x80).
    std::uint8_t MemoTableFlagRead = 0;
    // The header's year byte counts from this year.
    int YearBase = 1900;
    int HeaderSize = 32;
    // The language driver name a new header carries after its first 32 bytes; nullptr for none.
    const char* LanguageDriverName = nullptr;
    // Bytes after the descriptor terminator before the first record (the FoxPro backlink).
    int BacklinkSize = 0;

    // Field descriptors: size and the offsets of name, type, length and decimals.
    int DescriptorSize = 32;
    int NameWidth = 11;
    // The bytes of the name a new descriptor keeps.
    int NameLimit = 10;
    int TypeOffset = 11;
    int LengthOffset = 16;
    int DecimalsOffset = 17;
    // The descriptor byte of the field flags (nullable, binary, autoincrement); -1 for none.
    int FieldFlagsOffset = -1;
    // The field that holds the null and length bits of the other fields; nullptr for none.
    const char* NullFlagsField = nullptr;

    TDBFMemoKind MemoKind = mkNone;
    // Files with this version byte were written with the earlier memo layout, which is still read
    // (0: none).
    std::uint8_t EarlierVersionWithMemo = 0;
    TDBFMemoKind EarlierMemoKind = mkNone;
    const char* MemoExtension = "";
    TDBFMemoReference MemoReference = mrDecimal;
    TIndexFileType IndexKind = itNone;
    // Empty for a format without an index file.
    const char* IndexExtension = "";

    // The letters the format accepts.
    std::span<const TDBFFieldFacts> Fields;
    // Letters a new field of the format gets instead of the one its type names (from, to).
    std::array<std::pair<char, char>, 2> CreatedLetters {};

    // Recognition of an existing file: the rows of rank 1 are tried first, then rank 2 and so
    // on; the first whose patterns match the version byte names the format. Rank 0: never by the
    // version byte alone (the file is the same as another format's).
    int RecognitionRank = 0;
    std::array<TDBFVersionPattern, 3> VersionPatterns {};
};

// The row of a format (dfAuto has one that accepts no letter).
const TDBFFormatFacts& DBFFormatFacts(TDBFFormat format);
// Every row, in the order of TDBFFormat, dfAuto first.
std::span<const TDBFFormatFacts> DBFAllFormatFacts();
// The format a version byte names by the patterns of the rows; dfAuto for none.
TDBFFormat DBFFormatOfVersion(std::uint8_t version);
