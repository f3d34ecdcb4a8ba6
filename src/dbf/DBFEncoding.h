#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

// Byte-level encodings shared by the table formats: integers in both byte orders, the number
// text of N and F fields, the ordered integers and doubles of dBase VII, dates as Julian days.

inline std::uint16_t ReadLE16(const void* p)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
inline std::uint32_t ReadLE32(const void* p)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return std::uint32_t(b[0]) | (std::uint32_t(b[1]) << 8) | (std::uint32_t(b[2]) << 16) | (std::uint32_t(b[3]) << 24);
}
inline std::uint64_t ReadLE64(const void* p)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return std::uint64_t(ReadLE32(b)) | (std::uint64_t(ReadLE32(b + 4)) << 32);
}
inline std::uint32_t ReadBE32(const void* p)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | std::uint32_t(b[3]);
}
inline std::uint16_t ReadBE16(const void* p)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}
inline std::uint64_t ReadBE64(const void* p)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return (std::uint64_t(ReadBE32(b)) << 32) | std::uint64_t(ReadBE32(b + 4));
}
// How two byte strings of length n go, as unsigned bytes (memcmp's sign), eight bytes a step:
// for the short keys of an index compared once per key, where a call of the C library's compare
// cost more than the comparing.
inline int DBFCompareBytes(const char* a, const char* b, std::size_t n)
{
    std::size_t at = 0;
    for (; at + 8 <= n; at += 8) {
        const std::uint64_t x = ReadBE64(a + at);
        const std::uint64_t y = ReadBE64(b + at);
        if (x != y)
            return x < y ? -1 : 1;
    }
    for (; at < n; ++at) {
        const auto x = static_cast<unsigned char>(a[at]);
        const auto y = static_cast<unsigned char>(b[at]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}
inline void WriteLE16(void* p, std::uint16_t v)
{
    auto* b = static_cast<unsigned char*>(p);
    b[0] = static_cast<unsigned char>(v);
    b[1] = static_cast<unsigned char>(v >> 8);
}
inline void WriteLE32(void* p, std::uint32_t v)
{
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void WriteLE64(void* p, std::uint64_t v)
{
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline void WriteBE16(void* p, std::uint16_t v)
{
    auto* b = static_cast<unsigned char*>(p);
    b[0] = static_cast<unsigned char>(v >> 8);
    b[1] = static_cast<unsigned char>(v);
}
inline void WriteBE32(void* p, std::uint32_t v)
{
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}
inline void WriteBE64(void* p, std::uint64_t v)
{
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < 8; ++i)
        b[i] = static_cast<unsigned char>(v >> (56 - 8 * i));
}
inline std::uint64_t DoubleBits(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}
inline double BitsDouble(std::uint64_t bits)
{
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// A number cell (N, F) that is blank, or that starts with "*" (what shapefile tools write for a
// value too wide for its field), holds no value. A left-aligned number ("12   ") is a number.
inline bool NumberCellIsNull(const char* data, int length)
{
    for (int i = 0; i < length; ++i) {
        if (data[i] != ' ' && data[i] != '\0')
            return data[i] == '*';
    }
    return true;
}

// What became of a number written as fixed-width decimal text.
enum TDecimalTextStatus {
    dtOk,
    dtBlank, // the text is empty or blanks: no value
    dtNotANumber,
    dtTooWide // the number, rounded to the decimals, needs more characters than the width
};

// The text of a number with exactly `decimals` fraction digits (rounded half away from zero) in
// at most `width` (up to 255) characters, as N and F fields hold it: checked, parsed and formatted
// in one pass over the text, without allocation. Accepted: blanks around, a sign, digits with
// one ".", an exponent ("1.5E3"). out must hold `width` characters; length receives the count.
TDecimalTextStatus FormatDecimalText(QStringView text, int width, int decimals, char* out, int& length);
TDecimalTextStatus FormatDecimalText(std::string_view text, int width, int decimals, char* out, int& length);
// The same for numbers: integers digit for digit, doubles by their shortest exact decimal text
// (0.1 + 0.2 is 0.30000000000000004, so 0.30 with two decimals); NaN and infinity are no number.
TDecimalTextStatus FormatDecimalNumber(qint64 value, int width, int decimals, char* out, int& length);
TDecimalTextStatus FormatDecimalNumber(double value, int width, int decimals, char* out, int& length);

// Parses a number in "." notation, also accepting "," as the decimal separator.
std::optional<double> ParseDecimalNumber(QStringView text);
std::optional<double> ParseDecimalNumber(const char* data, int length);
// Whether a double read from a decimal text (as ParseDecimalNumber takes it) still has the text's
// value: false for whole numbers beyond 2^53 and fractions with more digits than a double holds.
bool DoubleKeepsDecimal(std::string_view text, double value);
// Whether two texts are both decimal numbers and of different value ("1.50" and "1.5" are not).
bool DecimalsDiffer(std::string_view a, std::string_view b);
// Such a text as the query layer hands it on: no blanks, no "+", "." as the separator.
QString ExactDecimalText(std::string_view text);

// dBase VII ordered forms, big-endian in the file: integers with the top bit inverted, doubles
// with the sign bit inverted (0 or more) or all bits inverted (negative).
std::uint32_t OrderedInt32(std::int32_t value);
std::int32_t FromOrderedInt32(std::uint32_t bits);
std::uint64_t OrderedDouble(double value);
double FromOrderedDouble(std::uint64_t bits);

// A moment as Julian day number and milliseconds of the day.
struct TDBFMoment {
    std::int64_t JulianDay = 0;
    std::int64_t Msecs = 0;
    bool operator==(const TDBFMoment&) const = default;
};

// 1899-12-30 00:00:00, the moment a text that does not parse stands for.
constexpr std::int64_t kZeroDateJulianDay = 2415019;
// Julian day of 0001-01-01 minus one: dBase VII timestamps count days from there.
constexpr std::int64_t kTimestampDayOffset = 1721425;

// Whether the day exists in the proleptic Gregorian calendar, years 1 to 9999.
bool IsGregorianDay(int year, int month, int day);
// Julian day number of a date of the proleptic Gregorian calendar, years 1 to 9999 (what QDate
// gives, without its cost); std::nullopt for a date that does not exist.
std::optional<std::int64_t> GregorianJulianDay(int year, int month, int day);
// Reads "yyyy-mm-dd" at the start of text (digits at their places, not checked as a date);
// false when the text does not start so.
bool IsoDateParts(QStringView text, int& year, int& month, int& day);
// "yyyy-mm-dd hh:mm:ss", with a fraction or without, exactly as the writers hand date-times over,
// read at fixed places (digits beyond milliseconds dropped); false for any other text, which the
// general parser reads. True with std::nullopt for such a text whose date does not exist.
bool ReadPlainMoment(QStringView text, std::optional<TDBFMoment>& result);
// Parses "yyyy-mm-dd", "yyyy-mm-dd hh:mm[:ss[.zzz]]" or "hh:mm[:ss[.zzz]]" (date 1899-12-30).
std::optional<TDBFMoment> ParseDBFDateTime(QStringView text);
// "yyyy-mm-dd" of a Julian day number.
QString JulianDayToDateText(std::int64_t julianDay);
// "yyyy-mm-dd hh:mm:ss", with ".zzz" when the milliseconds are not 0.
QString MomentToText(const TDBFMoment& moment);
// Julian day number of "yyyymmdd" (digits only); std::nullopt for anything else.
std::optional<std::int64_t> CompactDateToJulianDay(const char* data, int length);

// How many bytes of `bytes` fit in `width` without splitting a character of the code page
// (0 or 65001: UTF-8; 932, 936, 949, 950, 1361: double-byte).
int CutToCharBoundary(const QByteArray& bytes, int width, int codePage);
