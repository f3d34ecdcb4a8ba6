#pragma once

// The field descriptors of a table file: building a new one from a column, decoding those of a
// file, and the record layout they make. The layout of a descriptor is the format's
// (DBFFormatFacts.h); messages name the table file.

#include "dbf/DBFFormatFacts.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <vector>

class TDBFFile;

// What the table keeps per field once the descriptors are read.
struct TDBFFieldInfo {
    QString Name;
    char Type = 0;
    int Offset = 0;
    int Length = 0;
    int Decimals = 0;
    std::uint8_t Flags = 0; // Visual FoxPro field flags
    int NullBit = 0; // 1-based bit number in "_NullFlags", 0 for none
    int LengthBit = 0;
    // Where those two bits sit in the record, worked out once when the fields are read so that
    // writing a record looks nothing up: the byte's offset and the bit's mask (0 for no bit).
    int NullByteOffset = 0;
    std::uint8_t NullMask = 0;
    int LengthByteOffset = 0;
    std::uint8_t LengthMask = 0;
    bool IsKey = false;
    // The facts of the field's letter in the table's format (never null for a field in use).
    const TDBFFieldFacts* Facts = nullptr;
    // Position of the field's descriptor among all descriptors (skipped fields have one too).
    int DescriptorNo = 0;
};

// A field of an opened file the table cannot read, and why.
struct TDBFSkippedField {
    QString Name;
    QString Reason;
    char Letter = 0; // the type letter of its descriptor
};

// The file ends at byte fileEnd, inside a header of headerSize bytes (an interrupted copy or a
// cut download): the message names the file, both figures and what to do.
QString DBFShortHeaderMessage(const QString& fileName, std::int64_t fileEnd, std::int64_t headerSize);

// A header part that the file does not hold whole: wanted bytes at offset, of which got were read.
[[noreturn]] void DBFHeaderReadShort(
    const QString& fileName, std::int64_t offset, std::int64_t got, std::int64_t wanted, std::int64_t headerSize);
// Reads the descriptors after the header up to their terminator into bytes; returns the position
// after it. A header without terminator or without descriptors is refused.
std::int64_t DBFReadDescriptors(
    TDBFFile& file, const TDBFFormatFacts& facts, int headerSize, int dataOffset, QByteArray& bytes);
// Writes name, letter, length and decimals of a new field into a zeroed descriptor; returns the
// letter the type name gave (before DBFCreatedLetter). Fails for a type or size the format
// cannot hold.
char DBFBuildFieldDescriptor(
    const TDBFFormatFacts& facts, unsigned char* descriptor, const TColumnInfo& column, const QString& fileName);
// The fields of the descriptors in bytes, one after the other.
std::vector<TDBFFieldInfo> DBFDecodeDescriptors(const TDBFFormatFacts& facts, const QByteArray& bytes);
// Field lengths (wide C fields included) and offsets for records of recordLength bytes; returns
// whether the records start with a deletion flag.
bool DBFApplyRecordLayout(std::vector<TDBFFieldInfo>& fields, int recordLength, const QString& fileName);
// Leaves out the fields the format cannot read and returns them (each logged as a warning); a
// table none of whose fields can be read is refused with the first reason.
std::vector<TDBFSkippedField> DBFSkipUnreadableFields(
    std::vector<TDBFFieldInfo>& fields, const TDBFFormatFacts& facts, const QString& fileName);
// Where the null and length bits of each field sit in the record (TDBFFieldInfo::NullByteOffset...).
void DBFPlanFlagBits(std::vector<TDBFFieldInfo>& fields, int nullMaskFieldIndex);
