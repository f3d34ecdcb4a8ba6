/*
 * Converts between the text forms of numbers, dates and times and the bytes that dBase-style
 * fields hold. Numbers given as text, int64 or double are written as fixed-width decimal text with
 * a set count of decimals. Plain text takes a copying fast path; anything else is parsed into
 * significant digits and rounded. Cell text is parsed back to doubles, and comparing significands
 * decides whether a double keeps a long decimal exactly. Dates are read from ISO or compact
 * yyyymmdd text into Julian day numbers and written back without a calendar object for years 1 to
 * 9999. Order-preserving bit forms of int32 and double give byte-sortable keys, and byte strings
 * are cut at the character boundaries of UTF-8 and double-byte code pages.
 */
#include "dbf/DBFEncoding.h"

#include <QDate>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace {

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Reads 1..maxDigits decimal digits at pos; -1 when there are none.
int ReadNumber(QStringView text, qsizetype& pos, int maxDigits)
{
    int value = 0;
    int count = 0;
    // Stops at maxDigits even when more digits follow: with maxDigits 2, "2024" reads 20 and
    // leaves pos on the second "2".
    while (pos < text.size() && IsDigit(text[pos]) && count < maxDigits) {
        value = value * 10 + (text[pos].unicode() - '0');
        ++pos;
        ++count;
    }
    return count == 0 ? -1 : value;
}

bool ParseTime(QStringView text, qsizetype& pos, std::int64_t& msecs)
{
    const int hour = ReadNumber(text, pos, 2);
    // The hour must be 0 to 23 and be followed by ':'; minutes are required, while seconds and a
    // fraction are optional.
    if (hour < 0 || hour > 23 || pos >= text.size() || text[pos] != QLatin1Char(':'))
        return false;
    ++pos;
    const int minute = ReadNumber(text, pos, 2);
    if (minute < 0 || minute > 59)
        return false;
    int second = 0;
    int milli = 0;
    if (pos < text.size() && text[pos] == QLatin1Char(':')) {
        ++pos;
        second = ReadNumber(text, pos, 2);
        if (second < 0 || second > 59)
            return false;
        if (pos < text.size() && text[pos] == QLatin1Char('.')) {
            ++pos;
            const qsizetype start = pos;
            milli = ReadNumber(text, pos, 3);
            if (milli < 0)
                return false;
            // The fraction is scaled to milliseconds by its digit count: ".5" reads 5 from one
            // digit and becomes 500, and ".05" reads 5 from two digits and becomes 50.
            for (qsizetype digits = pos - start; digits < 3; ++digits)
                milli *= 10;
            while (pos < text.size() && IsDigit(text[pos]))
                ++pos; // finer digits than milliseconds are dropped
        }
    }
    // For example "13:30:15.25" gives ((13 × 60 + 30) × 60 + 15) × 1000 + 250 = 48,615,250.
    msecs = ((hour * 60 + minute) * 60 + second) * 1000LL + milli;
    return true;
}

} // namespace

namespace {

// Digits kept of a number text; any further digit is either an integer digit (the number is
// then far wider than any field) or a fraction digit beyond any field's decimals.
constexpr int kMaxKeptDigits = 320;

// Parses a decimal literal in one pass: the significant digits (no leading zeros) and the
// position of the decimal point relative to the first of them.
template <typename Char>
TDecimalTextStatus ParseLiteral(
    const Char* p, const Char* end, bool& negative, char* digits, int& count, std::int64_t& pointAfter)
{
    // Spaces and tabs are trimmed at both ends; nothing left is dtBlank, which is kept apart from
    // text that is not a number.
    auto isBlank = [](Char c) { return c == Char(' ') || c == Char('\t'); };
    while (p < end && isBlank(*p))
        ++p;
    while (end > p && isBlank(end[-1]))
        --end;
    if (p == end)
        return dtBlank;
    negative = *p == Char('-');
    if (*p == Char('-') || *p == Char('+'))
        ++p;
    bool seenDigit = false;
    bool seenPoint = false;
    count = 0;
    pointAfter = 0;
    for (; p < end; ++p) {
        const Char c = *p;
        if (c >= Char('0') && c <= Char('9')) {
            seenDigit = true;
            // Zeros before the first significant digit are dropped, and after the point each one
            // moves the point one place left. So "0.0012" gives digits "12" with pointAfter -2,
            // meaning 0.12 × 10^-2, and "120.5" gives "1205" with pointAfter 3.
            if (count == 0 && c == Char('0')) {
                if (seenPoint)
                    --pointAfter;
                continue;
            }
            // Digits past kMaxKeptDigits are dropped but still raise pointAfter while before the
            // point, so the magnitude stays right.
            if (count < kMaxKeptDigits)
                digits[count++] = static_cast<char>(c);
            if (!seenPoint)
                ++pointAfter;
        } else if (c == Char('.') && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    // A sign or a point with no digit, such as "-" or ".", is not a number.
    if (!seenDigit)
        return dtNotANumber;
    // Only an exponent may follow the digits; it needs at least one digit, is capped at 100000 so
    // a huge exponent cannot overflow, and shifts pointAfter.
    if (p < end) {
        if (*p != Char('e') && *p != Char('E'))
            return dtNotANumber;
        ++p;
        bool negativeExponent = false;
        if (p < end && (*p == Char('-') || *p == Char('+')))
            negativeExponent = *p++ == Char('-');
        if (p == end)
            return dtNotANumber;
        std::int64_t exponent = 0;
        for (; p < end; ++p) {
            if (*p < Char('0') || *p > Char('9'))
                return dtNotANumber;
            exponent = std::min<std::int64_t>(exponent * 10 + (*p - Char('0')), 100000);
        }
        pointAfter += negativeExponent ? -exponent : exponent;
    }
    return dtOk;
}

// Writes the parsed number with exactly `decimals` fraction digits.
TDecimalTextStatus WriteFixed(bool negative, const char* digits, int count, std::int64_t pointAfter, int width,
    int decimals, char* out, int& length)
{
    // Zero has no digits, so its exponent is ignored; a number below 1 still gets one integer
    // digit, the "0" of "0.25".
    if (count == 0)
        pointAfter = 0; // zero, whatever its exponent
    const std::int64_t integerDigits = std::max<std::int64_t>(pointAfter, 1);
    // One more character for a carry, one for the sign: the widest text this can become.
    if (integerDigits + (decimals > 0 ? decimals + 1 : 0) > width)
        return dtTooWide;
    char text[2 * 256 + 2];
    char* body = text + 1; // room for a carry digit in front
    int n = 0;
    auto digitAt = [&](std::int64_t index) { return index >= 0 && index < count ? digits[index] : '0'; };
    // Integer digits run from index pointAfter - integerDigits, and indexes outside the kept
    // digits read as '0'. That supplies both the leading zeros of small numbers and the trailing
    // zeros of large ones: digits "12" with pointAfter 4 write "1200".
    for (std::int64_t i = pointAfter - integerDigits; i < pointAfter; ++i)
        body[n++] = digitAt(i);
    if (decimals > 0) {
        body[n++] = '.';
        for (int j = 0; j < decimals; ++j)
            body[n++] = digitAt(pointAfter + j);
    }
    char* start = body;
    // Rounding is half up on the first dropped digit: "1205" with pointAfter 3 and no decimals
    // writes "120", and the dropped "5" makes it "121". A carry runs left over the point: "99.96"
    // to one decimal is "99.9", then "00.0" with a carry left over, so a "1" goes in front to give
    // "100.0".
    if (digitAt(pointAfter + decimals) >= '5') {
        int i = n - 1;
        for (; i >= 0; --i) {
            if (body[i] == '.')
                continue;
            if (body[i] != '9') {
                ++body[i];
                break;
            }
            body[i] = '0';
        }
        if (i < 0) {
            *--start = '1';
            ++n;
        }
    }
    // A result that rounds to all zeros drops its sign: "-0.004" to two decimals writes "0.00".
    bool zero = true;
    for (int i = 0; i < n && zero; ++i)
        zero = start[i] == '0' || start[i] == '.';
    if (negative && !zero) {
        *--start = '-';
        ++n;
    }
    // The earlier width check left out the sign and a carry digit, so the finished text is
    // measured again.
    if (n > width)
        return dtTooWide;
    std::memcpy(out, start, static_cast<size_t>(n));
    length = n;
    return dtOk;
}

// The plain form writers hand over ("-12.5": no blanks, no "+", no leading zeros, no exponent) with
// no more fraction digits than wanted needs no rounding: its characters are copied and the fraction
// filled up with zeros. False for any other text, and for one that does not fit, which the general
// path then reads and reports.
template <typename Char>
bool FormatPlainDecimal(const Char* p, const Char* end, int width, int decimals, char* out, int& length)
{
    const bool negative = p < end && *p == Char('-');
    const Char* integer = negative ? p + 1 : p;
    const Char* q = integer;
    while (q < end && *q >= Char('0') && *q <= Char('9'))
        ++q;
    const auto integerDigits = static_cast<int>(q - integer);
    // No digit before the point, or a leading zero before more digits as in "007", sends the text
    // to the general path.
    if (integerDigits == 0 || (integer[0] == Char('0') && integerDigits > 1))
        return false;
    const Char* fraction = q;
    int fractionDigits = 0;
    if (q < end && *q == Char('.')) {
        fraction = ++q;
        while (q < end && *q >= Char('0') && *q <= Char('9'))
            ++q;
        fractionDigits = static_cast<int>(q - fraction);
        if (fractionDigits == 0)
            return false;
    }
    // More fraction digits than wanted would need rounding, and anything left after the digits
    // (blanks, an exponent) is not the plain form.
    if (q != end || fractionDigits > decimals || decimals > 255)
        return false;
    if (negative && integer[0] == Char('0')) {
        bool zero = true;
        for (int i = 0; i < fractionDigits && zero; ++i)
            zero = fraction[i] == Char('0');
        if (zero)
            return false; // "-0.00" is written without its sign
    }
    // For example "-12.5" with decimals 2 and width 8 needs 1 + 2 + 3 = 6 characters and is
    // written "-12.50".
    const int size = (negative ? 1 : 0) + integerDigits + (decimals > 0 ? decimals + 1 : 0);
    if (size > std::min(width, 255))
        return false;
    char* o = out;
    if (negative)
        *o++ = '-';
    for (int i = 0; i < integerDigits; ++i)
        *o++ = static_cast<char>(integer[i]);
    if (decimals > 0) {
        *o++ = '.';
        for (int i = 0; i < fractionDigits; ++i)
            *o++ = static_cast<char>(fraction[i]);
        if (decimals > fractionDigits) // most numbers come with all their decimals
            std::memset(o, '0', static_cast<size_t>(decimals - fractionDigits));
    }
    length = size;
    return true;
}

template <typename Char>
TDecimalTextStatus FormatDecimal(const Char* p, const Char* end, int width, int decimals, char* out, int& length)
{
    // length is 0 whenever formatting fails; the general path caps width and decimals at 255, as
    // the fast path does.
    length = 0;
    if (FormatPlainDecimal(p, end, width, decimals, out, length))
        return dtOk;
    bool negative = false;
    char digits[kMaxKeptDigits];
    int count = 0;
    std::int64_t pointAfter = 0;
    const TDecimalTextStatus status = ParseLiteral(p, end, negative, digits, count, pointAfter);
    if (status != dtOk)
        return status;
    return WriteFixed(negative, digits, count, pointAfter, std::min(width, 255), std::clamp(decimals, 0, 255), out,
        length);
}

} // namespace

TDecimalTextStatus FormatDecimalText(QStringView text, int width, int decimals, char* out, int& length)
{
    // UTF-16 units go straight to the parser, where a non-ASCII unit is simply not a digit.
    return FormatDecimal(text.utf16(), text.utf16() + text.size(), width, decimals, out, length);
}

TDecimalTextStatus FormatDecimalText(std::string_view text, int width, int decimals, char* out, int& length)
{
    return FormatDecimal(text.data(), text.data() + text.size(), width, decimals, out, length);
}

TDecimalTextStatus FormatDecimalNumber(qint64 value, int width, int decimals, char* out, int& length)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    const auto digits = static_cast<int>(result.ptr - text);
    // The int64's digits, a minus sign included, need no parsing: 42 with decimals 2 needs 2 + 3 =
    // 5 characters and is written "42.00".
    const int size = digits + (decimals > 0 ? decimals + 1 : 0);
    // A value too wide, or decimals outside 0 to 255, goes through the text path, which clamps the
    // decimals and reports dtTooWide.
    if (decimals < 0 || decimals > 255 || size > std::min(width, 255))
        return FormatDecimalText(std::string_view(text, static_cast<size_t>(digits)), width, decimals, out, length);
    // The digits as they are, then as many zeros as decimals.
    std::memcpy(out, text, static_cast<size_t>(digits));
    if (decimals > 0) {
        out[digits] = '.';
        std::memset(out + digits + 1, '0', static_cast<size_t>(decimals));
    }
    length = size;
    return dtOk;
}

TDecimalTextStatus FormatDecimalNumber(double value, int width, int decimals, char* out, int& length)
{
    length = 0;
    // NaN and infinity have no decimal text.
    if (!std::isfinite(value))
        return dtNotANumber;
    char text[64];
    // to_chars with no format gives the shortest text that reads back as the same double, possibly
    // with an exponent such as "1e+20", which the text path accepts.
    const auto result = std::to_chars(text, text + sizeof text, value);
    return FormatDecimalText(std::string_view(text, static_cast<size_t>(result.ptr - text)), width, decimals, out, length);
}

std::optional<double> ParseDecimalNumber(const char* data, int length)
{
    // Cells may lead with spaces or tabs and trail with spaces, tabs or NULs; a leading "+" is
    // dropped because from_chars does not take one.
    while (length > 0 && (*data == ' ' || *data == '\t')) {
        ++data;
        --length;
    }
    while (length > 0 && (data[length - 1] == ' ' || data[length - 1] == '\t' || data[length - 1] == '\0'))
        --length;
    if (length > 0 && *data == '+') {
        ++data;
        --length;
    }
    // Empty text, or more than 400 characters after trimming, gives no number.
    if (length <= 0 || length > 400)
        return std::nullopt;
    char buffer[401];
    std::memcpy(buffer, data, static_cast<size_t>(length));
    // A decimal comma is read only when the text has no point: "12,5" reads 12.5, while "1,234.5"
    // keeps its comma and fails.
    if (!std::memchr(buffer, '.', static_cast<size_t>(length))) {
        if (char* comma = static_cast<char*>(std::memchr(buffer, ',', static_cast<size_t>(length))))
            *comma = '.';
    }
    double value = 0;
    const auto result = std::from_chars(buffer, buffer + length, value);
    // The whole text must be read; any leftover character makes the cell unreadable.
    if (result.ec != std::errc() || result.ptr != buffer + length)
        return std::nullopt;
    return value;
}

namespace {

// A decimal number as its significant digits (no leading or trailing zeros) and the power of ten
// that puts the point before the first of them: 0.00120 is {"12", -2}; zero has no digits.
struct TSignificand {
    bool Negative = false;
    std::string Digits;
    long Exponent = 0;
    bool operator==(const TSignificand&) const = default;
};

std::optional<TSignificand> ReadSignificand(std::string_view text)
{
    TSignificand out;
    std::size_t i = 0;
    // Unlike the parsers above, nothing is trimmed here, and a comma counts as the point too.
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        out.Negative = text[i++] == '-';
    long seen = 0;
    long leadingZeros = 0;
    long pointAt = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            if (out.Digits.empty() && c == '0')
                ++leadingZeros;
            else
                out.Digits += c;
            ++seen;
        } else if ((c == '.' || c == ',') && pointAt < 0) {
            pointAt = seen;
        } else {
            break;
        }
    }
    if (seen == 0)
        return std::nullopt;
    long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && text[i] == '+')
            ++i;
        const auto result = std::from_chars(text.data() + i, text.data() + text.size(), exponent);
        if (result.ec != std::errc())
            return std::nullopt;
        i = std::size_t(result.ptr - text.data());
    }
    if (i != text.size())
        return std::nullopt;
    while (!out.Digits.empty() && out.Digits.back() == '0')
        out.Digits.pop_back();
    // All zeros read as one value, positive with no digits, so "-0.0" equals "0".
    if (out.Digits.empty())
        return TSignificand{};
    // The exponent is the integer digit count less the leading zeros: "0.00120" has its point
    // after 1 digit and 3 leading zeros, so 1 - 3 = -2, with digits "12" once the trailing zero is
    // gone.
    out.Exponent = (pointAt < 0 ? seen : pointAt) - leadingZeros + exponent;
    return out;
}

} // namespace

bool DoubleKeepsDecimal(std::string_view text, double value)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\0'))
        text.remove_suffix(1);
    // Text that is not a readable decimal is not compared and counts as kept.
    const auto decimal = ReadSignificand(text);
    // Up to 15 significant digits every decimal survives a double.
    if (!decimal || decimal->Digits.size() <= 15)
        return true;
    // Past 15 digits, the significand of the double's shortest text is compared:
    // "9007199254740993" becomes the double 9007199254740992, whose digits differ, so the answer
    // is false.
    char shortest[32];
    const auto result = std::to_chars(shortest, shortest + sizeof shortest, value);
    if (result.ec != std::errc())
        return false;
    return ReadSignificand(std::string_view(shortest, std::size_t(result.ptr - shortest))) == decimal;
}

bool DecimalsDiffer(std::string_view a, std::string_view b)
{
    const auto first = ReadSignificand(a);
    const auto second = ReadSignificand(b);
    // Only two readable texts can differ; "1.50" and "1.5" share a significand and do not, and
    // unreadable text never differs.
    return first && second && !(*first == *second);
}

QString ExactDecimalText(std::string_view text)
{
    // Keeps every digit: it trims, drops a leading "+" and turns every comma into a point.
    QString out = QString::fromLatin1(text.data(), qsizetype(text.size())).trimmed();
    if (out.startsWith(u'+'))
        out.remove(0, 1);
    out.replace(u',', u'.');
    return out;
}

std::optional<double> ParseDecimalNumber(QStringView text)
{
    // Copied to the stack: a number has no business being longer.
    char latin[401];
    // Text longer than the buffer, or holding any non-ASCII unit, gives no number; the char
    // overload then trims and parses.
    if (text.size() > qsizetype(sizeof latin))
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].unicode() > 0x7F)
            return std::nullopt;
        latin[i] = static_cast<char>(text[i].unicode());
    }
    return ParseDecimalNumber(latin, static_cast<int>(text.size()));
}

std::uint32_t OrderedInt32(std::int32_t value)
{
    // Flipping the sign bit makes unsigned order follow signed order: -1 becomes 0x7FFFFFFF and 0
    // becomes 0x80000000.
    return static_cast<std::uint32_t>(value) ^ 0x80000000u;
}

std::int32_t FromOrderedInt32(std::uint32_t bits)
{
    return static_cast<std::int32_t>(bits ^ 0x80000000u);
}

std::uint64_t OrderedDouble(double value)
{
    const std::uint64_t bits = DoubleBits(value);
    // Non-negative doubles gain the sign bit, so they sort above every negative and among
    // themselves by their bits; negatives have every bit inverted, so a larger magnitude sorts
    // lower.
    return value >= 0 ? bits ^ 0x8000000000000000ull : ~bits;
}

double FromOrderedDouble(std::uint64_t bits)
{
    // An all-zero pattern reads as 0.0 rather than going through the inverting branch.
    if (bits == 0)
        return 0.0;
    // A set sign bit marks a non-negative value, restored by clearing that bit; otherwise
    // inverting all bits restores it.
    if (bits & 0x8000000000000000ull)
        return BitsDouble(bits & 0x7FFFFFFFFFFFFFFFull);
    return BitsDouble(~bits);
}

namespace {

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

bool IsoDateParts(QStringView text, int& year, int& month, int& day)
{
    // Only the first ten units are read, and month and day are not range-checked here;
    // GregorianJulianDay does that.
    if (text.size() < 10)
        return false;
    const char16_t* c = text.utf16();
    // All places checked at once, with one branch: a unit below '0' wraps to a large number.
    const unsigned d[8] = {c[0] - 48u, c[1] - 48u, c[2] - 48u, c[3] - 48u, c[5] - 48u, c[6] - 48u, c[8] - 48u,
        c[9] - 48u};
    const bool digits = (d[0] <= 9) & (d[1] <= 9) & (d[2] <= 9) & (d[3] <= 9) & (d[4] <= 9) & (d[5] <= 9)
        & (d[6] <= 9) & (d[7] <= 9);
    if (!digits || c[4] != u'-' || c[7] != u'-')
        return false;
    year = static_cast<int>(((d[0] * 10 + d[1]) * 10 + d[2]) * 10 + d[3]);
    month = static_cast<int>(d[4] * 10 + d[5]);
    day = static_cast<int>(d[6] * 10 + d[7]);
    return true;
}

bool ReadPlainMoment(QStringView text, std::optional<TDBFMoment>& result)
{
    int year = 0;
    int month = 0;
    int day = 0;
    // Returns false when the text is not exactly yyyy-mm-dd hh:mm:ss with an optional fraction, so
    // the caller tries its general parser. Returns true with no moment when the form fits but the
    // day does not exist, as in "2023-02-29 00:00:00", so that text is rejected without a second
    // parse.
    if (text.size() < 19 || !IsoDateParts(text, year, month, day))
        return false;
    const char16_t* c = text.utf16();
    const unsigned t[6] = {c[11] - 48u, c[12] - 48u, c[14] - 48u, c[15] - 48u, c[17] - 48u, c[18] - 48u};
    const bool timeDigits = (t[0] <= 9) & (t[1] <= 9) & (t[2] <= 9) & (t[3] <= 9) & (t[4] <= 9) & (t[5] <= 9);
    if (!timeDigits || c[10] != u' ' || c[13] != u':' || c[16] != u':')
        return false;
    const int hour = static_cast<int>(t[0] * 10 + t[1]);
    const int minute = static_cast<int>(t[2] * 10 + t[3]);
    const int second = static_cast<int>(t[4] * 10 + t[5]);
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    int milli = 0;
    if (text.size() > 19) {
        // A point must be followed by digits only; the first three are kept and fewer are scaled,
        // so ".5" gives 500 and ".1234" gives 123.
        if (text[19] != u'.' || text.size() == 20)
            return false;
        for (qsizetype i = 20; i < text.size(); ++i) {
            const char16_t u = text[i].unicode();
            if (u < u'0' || u > u'9')
                return false;
            if (i < 23)
                milli = milli * 10 + (u - u'0');
        }
        for (qsizetype digits = text.size() - 20; digits < 3; ++digits)
            milli *= 10; // finer digits than milliseconds are dropped
    }
    const auto julianDay = GregorianJulianDay(year, month, day);
    if (!julianDay) {
        result = std::nullopt;
        return true;
    }
    result = TDBFMoment {*julianDay, ((hour * 60 + minute) * 60 + second) * 1000LL + milli};
    return true;
}

bool IsGregorianDay(int year, int month, int day)
{
    // The proleptic Gregorian calendar has no year 0.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    static constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February gains a day in leap years, those divisible by 4 but not 100, or by 400: 1900-02-29
    // fails and 2000-02-29 passes.
    return day <= kDaysInMonth[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

std::optional<std::int64_t> GregorianJulianDay(int year, int month, int day)
{
    if (!IsGregorianDay(year, month, day))
        return std::nullopt;
    // Days from 1 March of year 0 onwards, so the leap day comes last in the counted year.
    // All terms are positive here: unsigned division by a constant needs no sign correction.
    const unsigned a = month <= 2 ? 1 : 0;
    // Worked for 2000-01-01: a = 1, y = 6799 and m = 10, so 1 + 306 + 2481635 + 1699 - 67 + 16 -
    // 32045 = 2451545.
    const unsigned y = unsigned(year) + 4800 - a;
    const unsigned m = unsigned(month) + 12 * a - 3;
    return std::int64_t(unsigned(day) + (153 * m + 2) / 5 + 365 * y + y / 4 - y / 100 + y / 400) - 32045;
}

std::optional<TDBFMoment> ParseDBFDateTime(QStringView text)
{
    std::optional<TDBFMoment> plain;
    if (ReadPlainMoment(text, plain))
        return plain;
    // Past the fast form, surrounding blanks are trimmed and looser forms are accepted.
    text = text.trimmed();
    qsizetype pos = 0;
    TDBFMoment moment;
    int year = 0;
    int month = 0;
    int day = 0;
    if (IsoDateParts(text, year, month, day)) {
        // The ISO form the writers hand over, read at fixed places.
        pos = 10;
    } else {
        // A time alone ("13:30") has a ':' after at most two digits.
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        const qsizetype dash = text.indexOf(QLatin1Char('-'));
        // A time alone gets the day kZeroDateJulianDay and must end where the time does, as in
        // "13:30".
        if (colon >= 0 && (dash < 0 || colon < dash)) {
            moment.JulianDay = kZeroDateJulianDay;
            if (!ParseTime(text, pos, moment.Msecs) || pos != text.size())
                return std::nullopt;
            return moment;
        }
        // Without an ISO prefix the date takes up to four, two and two digits, so "2024-3-5" reads
        // as 5 March 2024.
        year = ReadNumber(text, pos, 4);
        if (year < 0 || pos >= text.size() || text[pos] != QLatin1Char('-'))
            return std::nullopt;
        ++pos;
        month = ReadNumber(text, pos, 2);
        if (month < 0 || pos >= text.size() || text[pos] != QLatin1Char('-'))
            return std::nullopt;
        ++pos;
        day = ReadNumber(text, pos, 2);
    }
    const auto julianDay = GregorianJulianDay(year, month, day);
    if (!julianDay)
        return std::nullopt;
    moment.JulianDay = *julianDay;
    if (pos == text.size())
        return moment;
    // A date may be followed by one or more spaces or "T" and then a time, as in
    // "2024-03-05T13:30"; anything else after the date fails.
    if (text[pos] != QLatin1Char(' ') && text[pos] != QLatin1Char('T'))
        return std::nullopt;
    while (pos < text.size() && (text[pos] == QLatin1Char(' ') || text[pos] == QLatin1Char('T')))
        ++pos;
    if (!ParseTime(text, pos, moment.Msecs) || pos != text.size())
        return std::nullopt;
    return moment;
}

namespace {

// Julian days of 0001-01-01 and 9999-12-31: the years written with four digits.
constexpr std::int64_t kFirstFourDigitDay = 1721426;
constexpr std::int64_t kLastFourDigitDay = 5373484;

void PutDigits(char* out, int value, int width)
{
    // Writes exactly width digits, zero-padded on the left, so 7 with width 2 is "07".
    for (int i = width - 1; i >= 0; --i) {
        out[i] = char('0' + value % 10);
        value /= 10;
    }
}

// "yyyy-mm-dd" of a day of years 1 to 9999 (proleptic Gregorian), into ten characters.
void PutDate(char* out, std::int64_t julianDay)
{
    // Days since 0000-03-01, counted in 400-year eras (the calendar repeats after each).
    const std::int64_t days = julianDay - 1721120;
    // 1721120 is the Julian day of 0000-03-01. Starting years in March puts the leap day last, so
    // the day of the year gives the month with no leap test. Worked for 2451545: days 730425, era
    // 4, dayOfEra 146037, yearOfEra 399, dayOfYear 306, shiftedMonth 10, giving day 1, month 1 and
    // year 399 + 1600 + 1 = 2000.
    const std::int64_t era = days / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153; // March is 0
    const int day = int(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    // Shifted months 0 to 9 are March to December, and 10 and 11 are January and February of the
    // next year, which is why those add one to the year.
    const int month = int(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    const int year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
    PutDigits(out, year, 4);
    out[4] = '-';
    PutDigits(out + 5, month, 2);
    out[7] = '-';
    PutDigits(out + 8, day, 2);
}

QString SlowDateText(std::int64_t julianDay)
{
    // Days outside kFirstFourDigitDay to kLastFourDigitDay are formatted through QDate instead.
    const QDate date = QDate::fromJulianDay(julianDay);
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

} // namespace

QString JulianDayToDateText(std::int64_t julianDay)
{
    // Read for every date of a scan: made without a calendar object or formatting.
    if (julianDay < kFirstFourDigitDay || julianDay > kLastFourDigitDay)
        return SlowDateText(julianDay);
    char text[10];
    PutDate(text, julianDay);
    return QString::fromLatin1(text, 10);
}

QString MomentToText(const TDBFMoment& moment)
{
    // Milliseconds of a day or more carry into the day: day 2451545 with 90,000,000 ms writes
    // "2000-01-02 01:00:00".
    const std::int64_t day = moment.JulianDay + moment.Msecs / 86400000;
    const std::int64_t msecs = moment.Msecs % 86400000;
    const std::int64_t seconds = msecs / 1000;
    if (day < kFirstFourDigitDay || day > kLastFourDigitDay || msecs < 0) {
        QString text = SlowDateText(day)
            + QStringLiteral(" %1:%2:%3")
                  .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
                  .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
                  .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        if (msecs % 1000 != 0)
            text += QStringLiteral(".%1").arg(msecs % 1000, 3, 10, QLatin1Char('0'));
        return text;
    }
    char text[23];
    PutDate(text, day);
    text[10] = ' ';
    PutDigits(text + 11, int(seconds / 3600), 2);
    text[13] = ':';
    PutDigits(text + 14, int(seconds / 60 % 60), 2);
    text[16] = ':';
    PutDigits(text + 17, int(seconds % 60), 2);
    // Whole seconds give 19 characters; otherwise ".fff" makes 23, so 250 ms is written ".250".
    if (msecs % 1000 == 0)
        return QString::fromLatin1(text, 19);
    text[19] = '.';
    PutDigits(text + 20, int(msecs % 1000), 3);
    return QString::fromLatin1(text, 23);
}

std::optional<std::int64_t> CompactDateToJulianDay(const char* data, int length)
{
    // Eight digits yyyymmdd are required, and any other byte gives no day; GregorianJulianDay
    // rejects impossible dates such as "20230229".
    if (length < 8)
        return std::nullopt;
    int parts[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    int pos = 0;
    for (int part = 0; part < 3; ++part) {
        for (int i = 0; i < widths[part]; ++i, ++pos) {
            if (data[pos] < '0' || data[pos] > '9')
                return std::nullopt;
            parts[part] = parts[part] * 10 + (data[pos] - '0');
        }
    }
    return GregorianJulianDay(parts[0], parts[1], parts[2]);
}

int CutToCharBoundary(const QByteArray& bytes, int width, int codePage)
{
    const int size = static_cast<int>(bytes.size());
    // Bytes that fit are all kept; otherwise the cut is the largest count, at most width, that
    // ends on a whole character.
    if (size <= width)
        return size;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    // Code page 0 is treated like 65001, as UTF-8: the cut backs up while the byte at the cut is a
    // continuation byte, so "aé" (61 C3 A9) cut at 2 keeps only "a".
    if (codePage == 0 || codePage == 65001) {
        int cut = width;
        while (cut > 0 && (b[cut] & 0xC0) == 0x80)
            --cut;
        return cut;
    }
    bool (*isLead)(unsigned char) = nullptr;
    if (codePage == 932)
        isLead = [](unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); };
    else if (codePage == 936 || codePage == 949 || codePage == 950 || codePage == 1361)
        isLead = [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
    // Any other code page is taken as one byte per character.
    if (!isLead)
        return width;
    // Double-byte text is walked from the start, because a trail byte can fall in the lead range;
    // a lead byte takes two bytes, and a character that would end past width is left out.
    int pos = 0;
    while (pos < size) {
        const int next = pos + (isLead(b[pos]) ? 2 : 1);
        if (next > width)
            break;
        pos = next;
    }
    return pos;
}
