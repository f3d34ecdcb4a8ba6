#include "dbf/DBFEncoding.h"

#include <QDate>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace {

int CopyText(const char* text, char* out)
{
    const int length = static_cast<int>(std::strlen(text));
    std::memcpy(out, text, static_cast<size_t>(length));
    return length;
}

bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Reads 1..maxDigits decimal digits at pos; -1 when there are none.
int ReadNumber(QStringView text, qsizetype& pos, int maxDigits)
{
    int value = 0;
    int count = 0;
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
            for (qsizetype digits = pos - start; digits < 3; ++digits)
                milli *= 10;
            while (pos < text.size() && IsDigit(text[pos]))
                ++pos; // finer digits than milliseconds are dropped
        }
    }
    msecs = ((hour * 60 + minute) * 60 + second) * 1000LL + milli;
    return true;
}

} // namespace

int FormatGeneralNumber(double value, int precision, int exponentDigits, char* out)
{
    if (std::isnan(value))
        return CopyText("NAN", out);
    if (std::isinf(value))
        return CopyText(value > 0 ? "INF" : "-INF", out);
    precision = std::clamp(precision, 1, 17);
    exponentDigits = std::clamp(exponentDigits, 0, 4);
    if (value == 0)
        return CopyText("0", out);

    char sci[64];
    const auto result = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific, precision - 1);
    const char* p = sci;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    char digits[32];
    int digitCount = 0;
    while (p < result.ptr && *p != 'e') {
        if (*p != '.')
            digits[digitCount++] = *p;
        ++p;
    }
    int exponent = 0;
    std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), result.ptr, exponent);
    while (digitCount > 1 && digits[digitCount - 1] == '0')
        --digitCount;

    char* o = out;
    if (negative)
        *o++ = '-';
    const bool fixed = exponent + 1 <= precision && exponent >= -5;
    if (fixed) {
        if (exponent >= 0) {
            for (int i = 0; i <= exponent; ++i)
                *o++ = i < digitCount ? digits[i] : '0';
            if (digitCount > exponent + 1) {
                *o++ = '.';
                for (int i = exponent + 1; i < digitCount; ++i)
                    *o++ = digits[i];
            }
        } else {
            *o++ = '0';
            *o++ = '.';
            for (int i = 0; i < -exponent - 1; ++i)
                *o++ = '0';
            for (int i = 0; i < digitCount; ++i)
                *o++ = digits[i];
        }
    } else {
        *o++ = digits[0];
        if (digitCount > 1) {
            *o++ = '.';
            for (int i = 1; i < digitCount; ++i)
                *o++ = digits[i];
        }
        *o++ = 'E';
        if (exponent < 0)
            *o++ = '-';
        char expText[8];
        const auto expResult = std::to_chars(expText, expText + sizeof expText, std::abs(exponent));
        const int expLength = static_cast<int>(expResult.ptr - expText);
        for (int i = expLength; i < exponentDigits; ++i)
            *o++ = '0';
        std::memcpy(o, expText, static_cast<size_t>(expLength));
        o += expLength;
    }
    return static_cast<int>(o - out);
}

int FormatFieldNumber(double value, int width, int decimals, char* out)
{
    char text[64];
    int previousLength = -1;
    int length = 0;
    for (int precision = std::min(width, 15); precision >= 0; --precision) {
        length = FormatGeneralNumber(value, precision, decimals, text);
        if (length <= width)
            break;
        if (length == previousLength) {
            length = width;
            break;
        }
        previousLength = length;
    }
    length = std::min(length, width);
    std::memcpy(out, text, static_cast<size_t>(length));
    return length;
}

QByteArray CanonicalDecimalLiteral(QStringView text, int* significantDigits)
{
    text = text.trimmed();
    qsizetype pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == QLatin1Char('-') || text[pos] == QLatin1Char('+'))) {
        negative = text[pos] == QLatin1Char('-');
        ++pos;
    }
    QByteArray integerPart;
    QByteArray fraction;
    while (pos < text.size() && IsDigit(text[pos]))
        integerPart.append(char(text[pos++].unicode()));
    if (pos < text.size() && text[pos] == QLatin1Char('.')) {
        ++pos;
        while (pos < text.size() && IsDigit(text[pos]))
            fraction.append(char(text[pos++].unicode()));
    }
    if (pos != text.size() || (integerPart.isEmpty() && fraction.isEmpty()))
        return {};
    while (integerPart.size() > 1 && integerPart.startsWith('0'))
        integerPart.remove(0, 1);
    if (integerPart.isEmpty())
        integerPart = "0";
    while (fraction.endsWith('0'))
        fraction.chop(1);
    int significant = 0;
    if (integerPart != "0") {
        significant = static_cast<int>(integerPart.size() + fraction.size());
    } else {
        qsizetype leadingZeros = 0;
        while (leadingZeros < fraction.size() && fraction[leadingZeros] == '0')
            ++leadingZeros;
        significant = static_cast<int>(fraction.size() - leadingZeros);
    }
    if (significantDigits)
        *significantDigits = significant;
    QByteArray result;
    if (negative && significant > 0)
        result.append('-');
    result.append(integerPart);
    if (!fraction.isEmpty())
        result.append('.').append(fraction);
    return result;
}

std::optional<double> ParseDecimalNumber(const char* data, int length)
{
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
    if (length <= 0 || length > 400)
        return std::nullopt;
    char buffer[401];
    std::memcpy(buffer, data, static_cast<size_t>(length));
    if (!std::memchr(buffer, '.', static_cast<size_t>(length))) {
        if (char* comma = static_cast<char*>(std::memchr(buffer, ',', static_cast<size_t>(length))))
            *comma = '.';
    }
    double value = 0;
    const auto result = std::from_chars(buffer, buffer + length, value);
    if (result.ec != std::errc() || result.ptr != buffer + length)
        return std::nullopt;
    return value;
}

std::optional<double> ParseDecimalNumber(QStringView text)
{
    const QByteArray latin = text.toLatin1();
    return ParseDecimalNumber(latin.constData(), static_cast<int>(latin.size()));
}

std::uint32_t OrderedInt32(std::int32_t value)
{
    return static_cast<std::uint32_t>(value) ^ 0x80000000u;
}

std::int32_t FromOrderedInt32(std::uint32_t bits)
{
    return static_cast<std::int32_t>(bits ^ 0x80000000u);
}

std::uint64_t OrderedDouble(double value)
{
    const std::uint64_t bits = DoubleBits(value);
    return value >= 0 ? bits ^ 0x8000000000000000ull : ~bits;
}

double FromOrderedDouble(std::uint64_t bits)
{
    if (bits == 0)
        return 0.0;
    if (bits & 0x8000000000000000ull)
        return BitsDouble(bits & 0x7FFFFFFFFFFFFFFFull);
    return BitsDouble(~bits);
}

std::optional<TDBFMoment> ParseDBFDateTime(QStringView text)
{
    text = text.trimmed();
    qsizetype pos = 0;
    TDBFMoment moment;
    // A time alone ("13:30") has a ':' after at most two digits.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const qsizetype dash = text.indexOf(QLatin1Char('-'));
    if (colon >= 0 && (dash < 0 || colon < dash)) {
        moment.JulianDay = kZeroDateJulianDay;
        if (!ParseTime(text, pos, moment.Msecs) || pos != text.size())
            return std::nullopt;
        return moment;
    }
    const int year = ReadNumber(text, pos, 4);
    if (year < 0 || pos >= text.size() || text[pos] != QLatin1Char('-'))
        return std::nullopt;
    ++pos;
    const int month = ReadNumber(text, pos, 2);
    if (month < 0 || pos >= text.size() || text[pos] != QLatin1Char('-'))
        return std::nullopt;
    ++pos;
    const int day = ReadNumber(text, pos, 2);
    const QDate date(year, month, day);
    if (day < 0 || !date.isValid())
        return std::nullopt;
    moment.JulianDay = date.toJulianDay();
    if (pos == text.size())
        return moment;
    if (text[pos] != QLatin1Char(' ') && text[pos] != QLatin1Char('T'))
        return std::nullopt;
    while (pos < text.size() && (text[pos] == QLatin1Char(' ') || text[pos] == QLatin1Char('T')))
        ++pos;
    if (!ParseTime(text, pos, moment.Msecs) || pos != text.size())
        return std::nullopt;
    return moment;
}

QString JulianDayToDateText(std::int64_t julianDay)
{
    const QDate date = QDate::fromJulianDay(julianDay);
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString MomentToText(const TDBFMoment& moment)
{
    const std::int64_t day = moment.JulianDay + moment.Msecs / 86400000;
    const std::int64_t msecs = moment.Msecs % 86400000;
    const std::int64_t seconds = msecs / 1000;
    QString text = JulianDayToDateText(day)
        + QStringLiteral(" %1:%2:%3")
              .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
              .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
              .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (msecs % 1000 != 0)
        text += QStringLiteral(".%1").arg(msecs % 1000, 3, 10, QLatin1Char('0'));
    return text;
}

std::optional<std::int64_t> CompactDateToJulianDay(const char* data, int length)
{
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
    const QDate date(parts[0], parts[1], parts[2]);
    if (!date.isValid())
        return std::nullopt;
    return date.toJulianDay();
}

int CutToCharBoundary(const QByteArray& bytes, int width, int codePage)
{
    const int size = static_cast<int>(bytes.size());
    if (size <= width)
        return size;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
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
    if (!isLead)
        return width;
    int pos = 0;
    while (pos < size) {
        const int next = pos + (isLead(b[pos]) ? 2 : 1);
        if (next > width)
            break;
        pos = next;
    }
    return pos;
}
