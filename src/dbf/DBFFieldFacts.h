#pragma once

// What each table format knows about its field type letters, one table of letters per format
// (held with the format's other facts in DBFFormatFacts.cpp):
// which letters a format accepts, their lengths and decimals, whether their values live in the
// memo file, are bytes rather than text, can be indexed and can be null. The table objects read
// these facts when they create, open, encode and describe fields; the type mapping reads the same
// facts to choose a field type per format.

#include "dbf/DBFTypes.h"

#include <QString>

#include <span>

// How a field of a letter holds "no value".
enum TDBFNullKind {
    nkNever, // every bit pattern is a value (dBase VII +, dBase IV/V O; Visual FoxPro "_NullFlags")
    nkBlank, // blank (or empty-reference) bytes read as no value; an empty text is not told apart
    nkNullBit, // Visual FoxPro: a null bit in "_NullFlags" when the field is declared nullable
    nkZeroBytes // dBase VII I and O: all zero bytes are no value, every value has another pattern
};

// The facts of one field letter in one format.
struct TDBFFieldFacts {
    char Letter = 0;
    // Length every field of the letter has (new fields get it whatever length was asked); 0: free.
    int FixedLength = 0;
    // Length of a new field given none; 0: the length must be given (C, V, Q).
    int DefaultLength = 0;
    // Lengths a field may have on creation; opening also accepts a wider C field.
    int MinLength = 1;
    int MaxLength = 255;
    // Most decimals a field may declare (0: the descriptor's decimals byte stays 0).
    int MaxDecimals = 0;
    // Decimals the descriptor always carries (Visual FoxPro Y: 4); -1: as declared.
    int FixedDecimals = -1;
    // The creator chooses the width (C, N, F, V, Q): the width is reported to the query layer.
    bool UserWidth = false;
    // The value lives in the memo file; the record holds a reference.
    bool Memo = false;
    // The value is bytes, kept without code-page translation.
    bool Binary = false;
    // Visual FoxPro: new fields carry the descriptor flag 0x04.
    bool FoxProBinaryFlag = false;
    // The field can be the key of an index.
    bool Indexable = false;
    TDBFNullKind NullKind = nkBlank;
    // Values can be written (Visual FoxPro P fields can only be created).
    bool Writable = true;
    // The data kind reported to the query layer; N and F report dkInt64 without decimals.
    TVirtualDataKind DataKind = dkUnknown;
};

// The letters a format accepts, in the order of the format's type list. dfAuto has none.
std::span<const TDBFFieldFacts> DBFFormatFieldFacts(TDBFFormat format);

// The facts of one letter in a format; nullptr when the format does not accept the letter.
const TDBFFieldFacts* DBFFieldFacts(TDBFFormat format, char letter);

inline bool DBFFieldTypeAllowed(TDBFFormat format, char letter)
{
    return DBFFieldFacts(format, letter) != nullptr;
}

// The data kind of a field of these facts with that many decimals.
TVirtualDataKind DBFFieldDataKind(const TDBFFieldFacts& facts, int decimals);

// Whether a field of the letter may have that length in the format: on creation (strict) or
// on opening (a C field of 255 or more, as some tools write them, is read as well).
bool DBFFieldLengthValid(const TDBFFieldFacts& facts, int length, bool opening = false);

// The letter of a type name ("CHAR", "Varchar", "int unsigned": case-insensitive, by its first
// known word); 0 for a name that names no type.
char DBFTypeNameToLetter(const QString& typeName);

// The letter a field of the letter is created with in the format (the row's CreatedLetters):
// Visual FoxPro keeps an autoincrement ("+") as an I field with flag 0x08 and a double ("O") as a B field.
char DBFCreatedLetter(TDBFFormat format, char letter);
