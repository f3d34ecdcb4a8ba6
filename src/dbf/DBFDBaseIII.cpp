/*
 * Reads and writes the cells of the dBase III field letters in the current record buffer. Each
 * public accessor checks the field number, then hands over to a GetDBase or SetDBase routine that
 * switches on the field's type letter. Formats with more letters can call those routines for the
 * letters they share. Character cells are blank-padded text in the table's code page, numbers are
 * right-aligned decimal text, dates are eight yyyymmdd digits, logicals are one byte, and memo
 * letters go through the memo routines. Reading a blank cell gives no value rather than an empty
 * one.
 */
#include "dbf/DBFDBaseIII.h"

#include "dbf/DBFEncoding.h"
#include "log/Log.h"
#include "platform/Exception.h"
#include "platform/TextConverter.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// True when all length bytes equal blank; a zero length counts as blank.
bool IsBlank(const char* data, int length, char blank = ' ')
{
    for (int i = 0; i < length; ++i) {
        if (data[i] != blank)
            return false;
    }
    return true;
}

} // namespace

TDBFDBaseIII::TDBFDBaseIII(TDBFFormat format, const QString& database, const QString& tableName, TDBFCodePage codePage,
    TDBFConnectMode connectMode, TDBFIndexKind indexOnReading)
    : TDBFDBase(format, database, tableName, codePage, connectMode, indexOnReading)
{
}

// Fills the whole field first, so shorter bytes leave nothing of the old value. It then copies
// only as many bytes as end on a whole character of codePage, so a multibyte character that would
// cross the field's end is left out rather than split.
void TDBFDBaseIII::CopyText(int fieldNo, const QByteArray& bytes, char fill, int codePage)
{
    const int length = FFieldInfo[std::size_t(fieldNo)].Length;
    char* data = FieldData(fieldNo);
    std::memset(data, fill, static_cast<size_t>(length));
    const int count = CutToCharBoundary(bytes, length, codePage);
    std::memcpy(data, bytes.constData(), static_cast<size_t>(count));
}

void TDBFDBaseIII::WriteCharField(int fieldNo, const TVirtualValue& value, bool present)
{
    const int length = FFieldInfo[std::size_t(fieldNo)].Length;
    char* data = FieldData(fieldNo);
    // EncodeText writes straight into the field and returns the bytes used; a negative count sends
    // the value through ValueBytes and CopyText instead. A missing value counts 0 bytes, so the
    // whole field becomes spaces, which GetDBaseFieldNull reads as null.
    const int count = present ? EncodeText(value, data, length) : 0;
    if (count < 0) {
        CopyText(fieldNo, ValueBytes(value), ' ', TextCodePage());
        return;
    }
    std::memset(data + count, ' ', static_cast<size_t>(length - count));
}

void TDBFDBaseIII::WriteNumberText(int fieldNo, const TVirtualValue& value, bool present)
{
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    char text[256];
    // Checked before the field changes: a value that fails leaves the record as it was.
    const int length = present ? NumberText(fieldNo, value, info.Length, info.Decimals, text) : 0;
    char* data = FCurrentRecordBuffer.data() + info.Offset;
    // The text is right-aligned: a field of length 8 given "12.50" gets three spaces and then the
    // five characters, and a missing value (length 0) leaves only spaces.
    std::memset(data, ' ', static_cast<size_t>(info.Length - length));
    std::memcpy(data + info.Length - length, text, static_cast<size_t>(length));
}

bool TDBFDBaseIII::TakesRecordBytes(int fieldNo) const
{
    // Field numbers out of range take no record bytes rather than failing.
    if (fieldNo < 0 || fieldNo >= FieldCount())
        return false;
    const char type = FFieldInfo[std::size_t(fieldNo)].Type;
    return type == 'C' || type == 'N' || type == 'D';
}

void TDBFDBaseIII::SetFieldValue(int fieldNo, TVirtualValue& value, bool)
{
    CheckField(fieldNo);
    SetDBaseFieldValue(fieldNo, value);
}

void TDBFDBaseIII::SetDBaseFieldValue(int fieldNo, TVirtualValue& value)
{
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    char* data = FieldData(fieldNo);
    // Whether the value holds anything decides the blank case below: a missing value writes spaces
    // for C, N, F and D and a blank byte for L.
    const bool present = VirtualContainsValue(value);
    switch (info.Type) {
    case 'C':
        WriteCharField(fieldNo, value, present);
        return;
    case 'N':
    case 'F':
        WriteNumberText(fieldNo, value, present);
        return;
    case 'D': {
        char digits[8];
        // Anything but a valid yyyymmdd would be unreadable garbage: store no value instead.
        if (present && DateDigits(value, digits))
            std::memcpy(data, digits, 8);
        else
            std::memset(data, ' ', 8);
        return;
    }
    case 'L':
        *data = LogicalByte(value, present);
        return;
    default:
        if (GetFieldTypeIsMemo(info.Type)) {
            SetMemoValue(fieldNo, value);
            return;
        }
        UnknownType(info.Type);
    }
}

bool TDBFDBaseIII::GetFieldNull(int fieldNo)
{
    CheckField(fieldNo);
    return GetDBaseFieldNull(fieldNo);
}

bool TDBFDBaseIII::GetDBaseFieldNull(int fieldNo)
{
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    const char* data = FieldData(fieldNo);
    switch (info.Type) {
    case 'C':
        // Only spaces make a C cell null.
        return IsBlank(data, info.Length);
    case 'D':
    case 'L':
        // Dates and logicals are judged by their first byte alone: a space there is null.
        return data[0] == ' ';
    case 'N':
    case 'F':
        return NumberCellIsNull(data, info.Length);
    default:
        if (GetFieldTypeIsMemo(info.Type)) {
            std::uint32_t block = 0;
            std::int64_t length = 0;
            // A memo cell is null when it holds no readable reference.
            return !MemoReference(fieldNo, block, length);
        }
        UnknownType(info.Type);
    }
}

TVirtualValue TDBFDBaseIII::GetFieldValue(int fieldNo)
{
    CheckField(fieldNo);
    return GetDBaseFieldValue(fieldNo);
}

TVirtualValue TDBFDBaseIII::GetDBaseFieldValue(int fieldNo)
{
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    const char* data = FieldData(fieldNo);
    switch (info.Type) {
    case 'C': {
        int length = info.Length;
        // Trailing spaces and NUL bytes are trimmed before decoding; leading ones stay part of the
        // text.
        while (length > 0 && (data[length - 1] == ' ' || data[length - 1] == '\0'))
            --length;
        return TVirtualValue::FromText(TextConverter().Decode(data, length));
    }
    case 'N':
    case 'F':
        return NumberCellValue(fieldNo);
    case 'D': {
        // Blanks are the empty date; other programs (GDAL, some Clipper code) write it as eight
        // zeros or NUL bytes.
        if (data[0] == ' ' || std::all_of(data, data + 8, [](char c) { return c == '0' || c == '\0'; }))
            return {};
        // A valid yyyymmdd goes out as yyyy-mm-dd text through its Julian day, so "20240229" gives
        // "2024-02-29"; an impossible day such as "20230229" fails the Gregorian check and falls
        // through.
        if (const auto day = CompactDateToJulianDay(data, 8))
            return TVirtualValue::FromText(JulianDayToDateText(*day));
        // Not a date: hand the text on rather than lose it.
        return TVirtualValue::FromText(QString::fromLatin1(data, 8).trimmed());
    }
    case 'L':
        // Upper or lower T and Y read as 1, F and N as 0; a blank, "?" or any other byte reads as
        // no value.
        switch (data[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            return TVirtualValue::FromInteger(1);
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            return TVirtualValue::FromInteger(0);
        default:
            return {};
        }
    default:
        if (GetFieldTypeIsMemo(info.Type)) {
            QByteArray bytes;
            if (!ReadMemo(fieldNo, bytes))
                return {};
            return MemoValue(fieldNo, bytes);
        }
        UnknownType(info.Type);
    }
}

TVirtualValue TDBFDBaseIII::NumberCellValue(int fieldNo)
{
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    const char* data = FieldData(fieldNo);
    if (NumberCellIsNull(data, info.Length))
        return {};
    // Spaces and NULs are trimmed at both ends first, so "  42 " parses just the two digits.
    int start = 0;
    int end = info.Length;
    while (start < end && (data[start] == ' ' || data[start] == '\0'))
        ++start;
    while (end > start && (data[end - 1] == ' ' || data[end - 1] == '\0'))
        --end;
    // With no decimals the whole trimmed cell must parse as an int64: "42" becomes the integer 42,
    // while "12.5" stops from_chars early and a number past the int64 range fails, both going on
    // to the decimal path.
    if (info.Decimals == 0) {
        qint64 integer = 0;
        const auto result = std::from_chars(data + start, data + end, integer);
        if (result.ec == std::errc() && result.ptr == data + end)
            return TVirtualValue::FromInteger(integer);
    }
    // The double is kept only when it gives back every significant digit: "12345678901234567890"
    // has 20, more than the double's shortest text holds, so it comes back as its exact text.
    if (const auto number = ParseDecimalNumber(data + start, end - start)) {
        const std::string_view text(data + start, std::size_t(end - start));
        if (DoubleKeepsDecimal(text, *number))
            return TVirtualValue::FromFloat(*number);
        // Beyond an int64 or a double (BIGINT UNSIGNED, wide decimals): the exact text.
        return TVirtualValue::FromText(ExactDecimalText(text));
    }
    // Other programs' files hold all sorts of cells here; one unreadable cell must not end a
    // scan or an index build. Said once per table.
    if (!FNumberWarningGiven) {
        // The flag is set before logging, so later unreadable cells of the table stay silent; the
        // record number shown is 1-based.
        FNumberWarningGiven = true;
        TLog::GlobalLogger().Log(TLogLevel::Warn,
            QStringLiteral("The table %1 has numbers that cannot be read; they read as NULL (first: field %2, record "
                           "%3, \"%4\")")
                .arg(FFileName, info.Name)
                .arg(FCurrentRecNo + 1)
                .arg(QString::fromLatin1(data + start, end - start)));
    }
    return {};
}
