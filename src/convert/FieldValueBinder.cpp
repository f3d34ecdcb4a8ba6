// A source text's way into exactly the value a destination field holds, or its failure: the
// field's rules, the conversions and the binding.
#include "convert/FieldValueBinder.h"

#include "convert/SqlCreator.h"
#include "core/TableStruct.h"
#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBProvider.h"
#include "dbf/DBFEncoding.h"
#include "log/Log.h"
#include "parse/DateFormatParser.h"
#include "parse/FloatText.h"
#include "platform/Exception.h"
#include "platform/TextConverter.h"

#include <QDate>
#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Digits with an optional "-" read exactly as T, the whole text and nothing else; false for any
// other text or one out of T's range. Cheaper than QString's locale-aware number reading.
template <typename T>
bool ReadWhole(QStringView text, T& value)
{
    char buffer[24];
    if (text.isEmpty() || text.size() > qsizetype(sizeof buffer))
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (!(c == u'-' || (c >= u'0' && c <= u'9')))
            return false;
        buffer[i] = char(c);
    }
    const auto result = std::from_chars(buffer, buffer + text.size(), value);
    return result.ec == std::errc() && result.ptr == buffer + text.size();
}

// Whether the whole number lies within [minimum, maximum].
bool IntegerWithin(const TCanonicalNumber& number, qint64 minimum, quint64 maximum)
{
    if (number.Whole)
        return number.Value >= minimum && (number.Value < 0 || quint64(number.Value) <= maximum);
    const QStringView canonical = number.Text;
    if (canonical.startsWith(u'-')) {
        qint64 value = 0;
        return ReadWhole(canonical, value) && value >= minimum;
    }
    quint64 value = 0;
    return ReadWhole(canonical, value) && value <= maximum;
}

struct TIntegerRange {
    TFieldType Type;
    qint64 Minimum;
    quint64 Maximum;
};

const TIntegerRange KIntegerRanges[] = {
    {TFieldType::ftShortint, -128, 127},
    {TFieldType::ftByte, 0, 255},
    {TFieldType::ftSmallint, -32768, 32767},
    {TFieldType::ftWord, 0, 65535},
    {TFieldType::ftInteger, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()},
    {TFieldType::ftAutoInc, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()},
    {TFieldType::ftLongWord, 0, std::numeric_limits<quint32>::max()},
    {TFieldType::ftLargeint, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()},
};

// True when the canonical decimal is a double's shortest text as it stands: read and written
// back in a local buffer. False says only that the slower exact comparison must decide.
bool ReadsBackAsWritten(QStringView canonical)
{
    char text[40];
    if (canonical.size() > qsizetype(sizeof text))
        return false;
    for (qsizetype i = 0; i < canonical.size(); ++i)
        text[i] = char(canonical[i].unicode()); // canonical text is ASCII
    const char* end = text + canonical.size();
    double value = 0;
    const auto read = std::from_chars(text, end, value);
    if (read.ec != std::errc() || read.ptr != end || !std::isfinite(value))
        return false;
    char shortest[40];
    const auto written = std::to_chars(shortest, shortest + sizeof shortest, value);
    return written.ec == std::errc() && written.ptr - shortest == end - text
        && std::memcmp(shortest, text, std::size_t(end - text)) == 0;
}

// The double nearest a canonical decimal, read from its bytes: Qt's number reading goes through
// the locale machinery, which cost a third of a conversion's time with one double per row. Texts
// beyond a double's range are left to Qt, which decides what they become as before.
double CanonicalToDouble(QStringView canonical)
{
    char text[64];
    if (canonical.size() <= qsizetype(sizeof text)) {
        for (qsizetype i = 0; i < canonical.size(); ++i)
            text[i] = char(canonical[i].unicode()); // canonical text is ASCII
        const char* end = text + canonical.size();
        double value = 0;
        const auto read = std::from_chars(text, end, value);
        if (read.ec == std::errc() && read.ptr == end)
            return value;
    }
    return canonical.toDouble();
}

[[noreturn]] void Refuse(const QString& reason)
{
    throw TException(reason);
}

} // namespace

TTargetField::TTargetField(const TDBFieldDef& def, int codePage)
    : FName(def.Name)
    , FType(def.DataType)
    , FSize(def.Size)
    , FPrecision(def.Precision)
    , FScale(def.Scale)
    , FKnown(def.DataType != TFieldType::ftUnknown)
    , FEncoding(codePage >= 0 ? &TTextConverter::ForCodePage(codePage) : nullptr)
    , FTextLimit(IsStringFieldType(def.DataType) ? std::max(0, def.Size) : 0)
{
    FNumberRule = NumberRuleOf();
}

TTargetField::TNumberRule TTargetField::NumberRuleOf()
{
    for (const TIntegerRange& range : KIntegerRanges) {
        if (range.Type == FType) {
            FMinimum = range.Minimum;
            FMaximum = range.Maximum;
            // A number field of a fixed width without decimals holds what fits its width.
            return FPrecision > 0 ? TNumberRule::IntegerWidth : TNumberRule::IntegerRange;
        }
    }
    if (FType == TFieldType::ftBCD || FType == TFieldType::ftFMTBcd)
        return FPrecision > 0 ? TNumberRule::Decimal : TNumberRule::None;
    if (FType == TFieldType::ftCurrency)
        return TNumberRule::Currency;
    if (IsFloatFieldType(FType))
        return FPrecision > 0 ? TNumberRule::FixedWidth : TNumberRule::BinaryFloat;
    return TNumberRule::None;
}

bool TTargetField::IsBinary() const
{
    return IsBinaryFieldType(FType);
}

bool TTargetField::IsText() const
{
    return IsStringFieldType(FType) || IsMemoFieldType(FType);
}

bool TTargetField::IsNumber() const
{
    return IsIntegerFieldType(FType) || IsFloatFieldType(FType);
}

QString TTargetField::CheckedNumber(const QString& decimalText) const
{
    const QString text = decimalText.trimmed();
    if (!IsPlainDecimal(text))
        Refuse(QStringLiteral("not a number"));
    const QString canonical = CanonicalDecimal(text);
    TCanonicalNumber number;
    if (!ReadCanonicalDecimal(canonical, number))
        Refuse(QStringLiteral("not a number"));
    CheckCanonicalNumber(number);
    return canonical;
}

void TTargetField::CheckCanonicalNumber(const TCanonicalNumber& parts) const
{
    const auto tooWide = [&](int scale) {
        const int width = (parts.Negative ? 1 : 0) + std::max<int>(1, int(parts.Integer.size()))
            + (scale > 0 ? 1 + scale : 0);
        if (width > FPrecision)
            Refuse(QStringLiteral("does not fit the field %1 (width %2, %3 decimals)").arg(FName).arg(FPrecision).arg(scale));
    };
    const auto wholeOnly = [&] {
        if (!parts.Fraction.isEmpty())
            Refuse(QStringLiteral("the field %1 holds whole numbers only").arg(FName));
    };
    const auto tooManyDecimals = [&](int decimals) {
        if (parts.Fraction.size() > decimals)
            Refuse(QStringLiteral("has more than %1 decimals, the most the field %2 keeps").arg(decimals).arg(FName));
    };
    switch (FNumberRule) {
    case TNumberRule::None:
        return;
    case TNumberRule::IntegerWidth:
        wholeOnly();
        tooWide(0);
        return;
    case TNumberRule::IntegerRange:
        wholeOnly();
        if (!IntegerWithin(parts, FMinimum, FMaximum))
            Refuse(QStringLiteral("out of range for the field %1").arg(FName));
        return;
    case TNumberRule::Decimal:
        tooManyDecimals(FScale);
        if (parts.Integer.size() > FPrecision - FScale)
            Refuse(QStringLiteral("does not fit the field %1 (%2 digits, %3 decimals)").arg(FName).arg(FPrecision).arg(FScale));
        return;
    case TNumberRule::Currency:
        tooManyDecimals(4);
        if (parts.Integer.size() > 15 || (parts.Integer.size() == 15 && parts.Integer.compare(QLatin1String("922337203685477")) > 0))
            Refuse(QStringLiteral("out of range for the field %1").arg(FName));
        return;
    case TNumberRule::FixedWidth:
        // Sign, digits, and the decimals padded to the scale.
        tooManyDecimals(FScale);
        tooWide(FScale);
        return;
    case TNumberRule::BinaryFloat: {
        if (DoubleKeepsCanonicalDecimal(parts))
            return;
        const QStringView canonical = parts.Text;
        if (ReadsBackAsWritten(canonical))
            return;
        // Read in the C locale's form; a double holds the value when the text has no more
        // significant digits than its shortest form (a whole number's zeros are no digits).
        const std::string latin = canonical.toLatin1().toStdString();
        double value = 0;
        const auto read = std::from_chars(latin.data(), latin.data() + latin.size(), value);
        if (read.ec != std::errc() || read.ptr != latin.data() + latin.size() || !std::isfinite(value)
            || !DoubleKeepsDecimal(latin, value))
            Refuse(QStringLiteral("cannot be stored exactly in the floating-point field %1").arg(FName));
        return;
    }
    }
}

QByteArray TTargetField::CheckedBytes(const QString& hexText) const
{
    static const QRegularExpression hex(QStringLiteral("\\A(?:[0-9A-Fa-f]{2})*\\z"));
    if (!hex.match(hexText).hasMatch())
        Refuse(QStringLiteral("not a hexadecimal byte text"));
    const QByteArray bytes = QByteArray::fromHex(hexText.toLatin1());
    if ((FType == TFieldType::ftBytes || FType == TFieldType::ftVarBytes) && FSize > 0 && bytes.size() > FSize)
        Refuse(QStringLiteral("%1 bytes do not fit the field %2 of %3 bytes").arg(bytes.size()).arg(FName).arg(FSize));
    return bytes;
}

namespace {

// The index of the first character beyond ASCII; the size when there is none. Four UTF-16
// units are looked at in one step, and inline, as every text value of a coded table is scanned.
inline qsizetype AsciiPrefix(QStringView text)
{
    constexpr quint64 kNonAscii = 0xFF80FF80FF80FF80ULL;
    const QChar* data = text.data();
    const qsizetype n = text.size();
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 units;
        std::memcpy(&units, data + i, sizeof units);
        if (units & kNonAscii)
            break;
    }
    while (i < n && data[i].unicode() < 0x80)
        ++i;
    return i;
}

bool IsAscii(const QString& text)
{
    return AsciiPrefix(text) == text.size();
}

// Characters as UTF-8 counts them: a surrogate pair is one, a lone surrogate one replacement.
qsizetype CodePointCount(const QString& text)
{
    qsizetype count = text.size();
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i].isHighSurrogate() && text[i + 1].isLowSurrogate()) {
            --count;
            ++i;
        }
    }
    return count;
}

} // namespace

void TTargetField::CheckText(const QString& text, bool& substituted) const
{
    substituted = false;
    qsizetype length = 0;
    const qsizetype ascii = FEncoding ? AsciiPrefix(text) : 0;
    if (!FEncoding) {
        length = CodePointCount(text);
    } else if (ascii == text.size()) {
        length = text.size();
    } else if (FEncoding->IsSingleByte()) {
        // A single-byte code page writes one byte per UTF-16 unit: the length without encoding.
        length = text.size();
        substituted = !FEncoding->CanEncode(QStringView(text).sliced(ascii));
    } else {
        length = FEncoding->Encode(text).size();
        substituted = !FEncoding->CanEncode(text);
    }
    if (FTextLimit > 0 && length > FTextLimit)
        RefuseTextLength(length);
}

void TTargetField::RefuseTextLength(qsizetype length) const
{
    Refuse(QStringLiteral("%1 %2 do not fit the field %3 of %4")
               .arg(length)
               .arg(FEncoding ? QStringLiteral("bytes") : QStringLiteral("characters"))
               .arg(FName)
               .arg(FSize));
}

QByteArray TTargetField::CheckedTextBytes(const QString& text, bool& substituted) const
{
    CheckText(text, substituted);
    if (!FEncoding)
        return text.toUtf8();
    return IsAscii(text) ? text.toLatin1() : FEncoding->Encode(text);
}

namespace {

// "yyyy-mm-dd" (10) or "yyyy-mm-dd hh:mm:ss" (19) that is a real moment: kept as it is. Gives the
// moment as a Julian day and milliseconds into it.
bool ReadPlainIsoMoment(const QString& text, qint64& julianDay, qint64& msecsOfDay)
{
    std::optional<TDBFMoment> moment;
    if (text.size() == 19) {
        if (!ReadPlainMoment(text, moment) || !moment)
            return false;
    } else {
        int year = 0, month = 0, day = 0;
        if (text.size() != 10 || !IsoDateParts(text, year, month, day))
            return false;
        const std::optional<std::int64_t> counted = GregorianJulianDay(year, month, day);
        if (!counted)
            return false;
        moment = TDBFMoment {*counted, 0};
    }
    julianDay = moment->JulianDay;
    msecsOfDay = moment->Msecs;
    return true;
}

} // namespace

bool TTargetField::TakesDateTimeAsIs(const QString& isoText) const
{
    qint64 julianDay = 0;
    qint64 msecsOfDay = 0;
    return TakesDateTimeAsIs(isoText, julianDay, msecsOfDay);
}

bool TTargetField::TakesDateTimeAsIs(const QString& isoText, qint64& julianDay, qint64& msecsOfDay) const
{
    const bool dateTime = FType == TFieldType::ftDateTime || FType == TFieldType::ftTimeStamp;
    return ((dateTime && isoText.size() == 19) || (FType == TFieldType::ftDate && isoText.size() == 10))
        && ReadPlainIsoMoment(isoText, julianDay, msecsOfDay);
}

QString TTargetField::CheckedDateTime(const QString& isoText) const
{
    if (TakesDateTimeAsIs(isoText))
        return isoText;
    static const QRegularExpression dateTime(QStringLiteral(
        "\\A(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?)?\\z"));
    static const QRegularExpression timeOnly(QStringLiteral("\\A(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?\\z"));
    const QString text = isoText.trimmed();
    const int keep = FScale; // digits of the fraction of a second the field keeps
    const auto fractionText = [&](const QString& fraction) {
        if (fraction.mid(keep).count(u'0') != fraction.mid(keep).size())
            Refuse(QStringLiteral("has a finer fraction of a second than the field %1 keeps").arg(FName));
        QString kept = fraction.left(keep);
        while (kept.endsWith(u'0'))
            kept.chop(1);
        return kept.isEmpty() ? QString() : u'.' + kept.leftJustified(3, u'0');
    };
    const auto timeValid = [](int h, int m, int s) { return h < 24 && m < 60 && s < 60; };
    if (FType == TFieldType::ftTime) {
        const QRegularExpressionMatch t = timeOnly.match(text);
        if (!t.hasMatch() || !timeValid(t.captured(1).toInt(), t.captured(2).toInt(), t.captured(3).toInt()))
            Refuse(QStringLiteral("not a time of day"));
        return t.captured(1) + u':' + t.captured(2) + u':' + t.captured(3) + fractionText(t.captured(4));
    }
    const QRegularExpressionMatch m = dateTime.match(text);
    if (!m.hasMatch() || !QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid())
        Refuse(QStringLiteral("not a date"));
    const QString date = m.captured(1) + u'-' + m.captured(2) + u'-' + m.captured(3);
    const bool hasTime = m.capturedLength(4) > 0;
    if (hasTime && !timeValid(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()))
        Refuse(QStringLiteral("not a time of day"));
    if (FType == TFieldType::ftDate) {
        const bool midnight = !hasTime
            || (m.captured(4).toInt() == 0 && m.captured(5).toInt() == 0 && m.captured(6).toInt() == 0
                && m.captured(7).count(u'0') == m.captured(7).size());
        if (!midnight)
            Refuse(QStringLiteral("has a time of day the date field %1 cannot keep").arg(FName));
        return date;
    }
    if (!hasTime)
        return date + QStringLiteral(" 00:00:00");
    return date + u' ' + m.captured(4) + u':' + m.captured(5) + u':' + m.captured(6) + fractionText(m.captured(7));
}

namespace {

// The text equals the lower-case ASCII word, letters in any case (and no other letter folds to one).
bool IsWordAnyCase(QStringView text, const char* word)
{
    qsizetype i = 0;
    for (; word[i] != 0; ++i) {
        if (i >= text.size())
            return false;
        char16_t c = text[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (c != char16_t(word[i]))
            return false;
    }
    return i == text.size();
}

} // namespace

bool ReadBooleanText(QStringView text, bool& value)
{
    static const char* const trueTexts[] = {"1", "true", "t", "yes", "y", ".t."};
    static const char* const falseTexts[] = {"0", "false", "f", "no", "n", ".f."};
    const QStringView key = text.trimmed();
    for (const char* t : trueTexts) {
        if (IsWordAnyCase(key, t)) {
            value = true;
            return true;
        }
    }
    for (const char* f : falseTexts) {
        if (IsWordAnyCase(key, f)) {
            value = false;
            return true;
        }
    }
    return false;
}

QStringView InsideParentheses(QStringView text)
{
    const qsizetype open = text.indexOf(u'(');
    if (open < 0)
        return text;
    const qsizetype close = text.indexOf(u')', open + 1);
    if (!text.left(open).trimmed().isEmpty() || (close >= 0 && !text.mid(close + 1).trimmed().isEmpty()))
        throw TException(QStringLiteral("not a number"));
    return text.mid(open + 1, close < 0 ? -1 : close - open - 1);
}

bool IsPlainDecimal(QStringView text)
{
    // Sign, digits with at most one ".", at least one digit, then an exponent of up to 3 digits.
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    bool dot = false;
    for (; i < n; ++i) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9')
            ++digits;
        else if (c == u'.' && !dot)
            dot = true;
        else
            break;
    }
    if (digits == 0)
        return false;
    if (i == n)
        return true;
    if (text[i] != u'e' && text[i] != u'E')
        return false;
    ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype start = i;
    while (i < n && text[i] >= u'0' && text[i] <= u'9')
        ++i;
    return i == n && i > start && i - start <= 3;
}

QString ShortestDoubleText(double value)
{
    if (!std::isfinite(value))
        return QString();
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

// Optional "-", no needless zeros, no "+", no exponent, not "-0".
bool ReadCanonicalDecimal(QStringView text, TCanonicalNumber& number)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    number.Text = text;
    number.Negative = n > 0 && text[0] == u'-';
    if (number.Negative)
        ++i;
    if (i >= n || text[i] < u'0' || text[i] > u'9')
        return false;
    const qsizetype start = i;
    if (text[i] == u'0' && i + 1 < n && text[i + 1] != u'.')
        return false;
    quint64 value = 0; // kept only for up to 18 digits, below
    for (; i < n; ++i) {
        const unsigned digit = unsigned(text[i].unicode()) - unsigned(u'0');
        if (digit > 9)
            break;
        value = value * 10 + digit;
    }
    const qsizetype digits = i - start;
    number.Integer = text.sliced(start, digits);
    if (digits == 1 && text[start] == u'0')
        number.Integer = QStringView();
    number.Fraction = QStringView();
    if (i < n) {
        if (text[i] != u'.' || i + 1 >= n)
            return false;
        const qsizetype from = ++i;
        for (; i < n; ++i) {
            if (text[i] < u'0' || text[i] > u'9')
                return false;
        }
        if (text[n - 1] == u'0')
            return false;
        number.Fraction = text.sliced(from);
    }
    if (number.Negative && number.Integer.isEmpty() && number.Fraction.isEmpty())
        return false; // "-0"
    number.Whole = number.Fraction.isEmpty() && digits <= 18;
    number.Value = number.Whole ? (number.Negative ? -qint64(value) : qint64(value)) : 0;
    return true;
}

bool DoubleKeepsCanonicalDecimal(const TCanonicalNumber& parts)
{
    // Up to 15 significant digits survive a double, and two such decimals never share one; the
    // slower checks of the binder accept the same texts after a read and a write of the double.
    constexpr qsizetype kMaxDigits = 15;
    constexpr qsizetype kMaxIntegerDigits = 300;
    constexpr qsizetype kMaxLeadingZeros = 290;
    qsizetype digits = 0;
    if (!parts.Integer.isEmpty()) {
        if (parts.Integer.size() > kMaxIntegerDigits)
            return false;
        digits = parts.Integer.size() + parts.Fraction.size();
        if (parts.Fraction.isEmpty()) {
            // A whole number's trailing zeros are no digits of its significand.
            for (qsizetype i = parts.Integer.size() - 1; i > 0 && parts.Integer[i] == u'0'; --i)
                --digits;
        }
    } else {
        qsizetype zeros = 0;
        while (zeros < parts.Fraction.size() && parts.Fraction[zeros] == u'0')
            ++zeros;
        if (zeros > kMaxLeadingZeros)
            return false;
        digits = parts.Fraction.size() - zeros;
    }
    return digits <= kMaxDigits;
}

bool IsShortestDoubleText(QStringView text)
{
    TCanonicalNumber parts;
    return text.size() <= kPlainFloatTextUpTo && ReadCanonicalDecimal(text, parts) && parts.Integer.size() <= 15
        && DoubleKeepsCanonicalDecimal(parts);
}

QStringView WithoutFractionZerosSlow(QStringView text)
{
    const QChar* d = text.data();
    qsizetype n = text.size();
    if (std::find(d, d + n, u'.') == d + n)
        return text;
    while (n > 0 && d[n - 1] == u'0')
        --n;
    if (n > 0 && d[n - 1] == u'.')
        --n;
    return text.first(n);
}

bool IsCanonicalDecimal(QStringView text)
{
    TCanonicalNumber number;
    return ReadCanonicalDecimal(text, number);
}

QString CanonicalDecimal(const QString& plainDecimal)
{
    if (IsCanonicalDecimal(plainDecimal))
        return plainDecimal;
    const QString trimmed = plainDecimal.trimmed();
    QStringView text(trimmed);
    bool negative = false;
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.startsWith(u'-');
        text = text.mid(1);
    }
    int exponent = 0;
    const qsizetype e = text.indexOf(u'e', 0, Qt::CaseInsensitive);
    if (e >= 0) {
        exponent = text.mid(e + 1).toInt();
        text.truncate(e);
    }
    // The digits without the point; point counts those before it (beyond either end: zeros).
    const qsizetype dot = text.indexOf(u'.');
    QVarLengthArray<QChar, 64> digits;
    for (QChar c : text) {
        if (c != u'.')
            digits.append(c);
    }
    const qsizetype n = digits.size();
    const qsizetype point = (dot < 0 ? text.size() : dot) + exponent;
    // The integer part is digits[first, min(point, n)) and point - n zeros after them.
    qsizetype first = 0;
    while (first < std::min(point, n) && digits[first] == u'0')
        ++first;
    // The fraction part is -point zeros, then digits[max(point, 0), last).
    qsizetype last = n;
    while (last > std::max<qsizetype>(point, 0) && digits[last - 1] == u'0')
        --last;
    const bool integerEmpty = first >= std::min(point, n);
    const bool fractionEmpty = last <= std::max<qsizetype>(point, 0);
    QString result;
    result.reserve(n + std::abs(exponent) + 3);
    if (negative && !(integerEmpty && fractionEmpty))
        result += u'-';
    if (integerEmpty) {
        result += u'0';
    } else {
        result.append(digits.constData() + first, std::min(point, n) - first);
        if (point > n)
            result.append(QString(point - n, u'0'));
    }
    if (!fractionEmpty) {
        result += u'.';
        if (point < 0)
            result.append(QString(-point, u'0'));
        const qsizetype from = std::max<qsizetype>(point, 0);
        result.append(digits.constData() + from, last - from);
    }
    return result;
}

bool ReadWholeNumber(QStringView text, qint64& value)
{
    return ReadWhole(text, value);
}

QString ValueFailure(int row, const QString& column, const QString& value, const QString& reason)
{
    // Long values are shortened in the message only; the bad-record file keeps them whole.
    const QString shown = value.size() > 200 ? value.left(200) + QStringLiteral("...") : value;
    return QStringLiteral("Row %1, column %2, value \"%3\": %4").arg(row).arg(column, shown, reason);
}

// ---- TFieldValueBinder

namespace {

bool IsOneOf(const QString& text, std::initializer_list<const char*> list)
{
    for (const char* item : list) {
        if (text == QLatin1String(item))
            return true;
    }
    return false;
}

bool IsNullWord(const QString& text)
{
    // Told apart by size and first character, as nearly every value is neither word.
    switch (text.size()) {
    case 4:
        return text.front() == u'n' && text == QLatin1String("null");
    case 6:
        return text.front() == u'(' && text == QLatin1String("(null)");
    default:
        return false;
    }
}

bool IsNotApplicable(QStringView trimmed)
{
    return trimmed.size() == 3 && trimmed.compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0;
}

bool IsNoNumber(QStringView trimmed)
{
    return trimmed.isEmpty() || trimmed == u"-" || trimmed == u"--" || IsNotApplicable(trimmed);
}

// A date text that stands for NULL, blanks at either end aside; no copy is made of a text that
// has none.
bool IsNullDateText(const QString& text)
{
    if (text.isEmpty() || (!text.front().isSpace() && !text.back().isSpace()))
        return TFieldValueBinder::IsNullDate(text);
    return TFieldValueBinder::IsNullDate(text.trimmed());
}

// The view's text in text, written into text's own storage when nothing else holds it (a
// shared string is never written into: it gets storage of its own).
const QString& AssignReusing(QString& text, QStringView view)
{
    if (text.isDetached() && text.capacity() >= view.size())
        text.resize(view.size());
    else
        text = QString(view.size(), Qt::Uninitialized);
    std::copy(view.begin(), view.end(), text.data());
    return text;
}

// The text bound to the parameter, shared with the caller when it keeps the text until the row
// is written, else copied.
void PutText(TDBParam& param, const QString& text, bool share)
{
    if (share)
        param.ShareText(text);
    else
        param.SetText(text);
}

// A date or date-time text with its moment already read, shared or copied as by PutText.
void PutDateTime(TDBParam& param, const QString& text, qint64 julianDay, qint64 msecsOfDay, bool share)
{
    if (share)
        param.ShareDateTime(text, julianDay, msecsOfDay);
    else
        param.SetDateTime(text, julianDay, msecsOfDay);
}

bool IsBinaryFloat(const TTargetField& target, TFieldType type)
{
    return (type == TFieldType::ftFloat || type == TFieldType::ftSingle || type == TFieldType::ftExtended)
        && (!target.IsKnown() || target.Precision() == 0);
}

const TTargetField& UnknownTarget()
{
    static const TTargetField unknown;
    return unknown;
}

constexpr int KSubstitutionsLogged = 5;

const QString KNoTableStruct = QStringLiteral("No destination table is set to take the values.");

// "row 2, column " for the place of a substituted value in row index 1.
QString SubstitutedPlace(int row)
{
    return QStringLiteral("row %1, column ").arg(row + 1);
}

} // namespace

TFieldValueBinder::TFieldValueBinder()
    : FNumberParser(std::make_unique<TNumberFormatParser>(QLocale::c()))
{
}

TFieldValueBinder::~TFieldValueBinder() = default;

void TFieldValueBinder::SetTableStruct(TTableStruct* tableStruct)
{
    FTableStruct = tableStruct;
    FHelper = tableStruct ? TDBObjectFactory::CreateDBHelper(tableStruct->DBType()) : nullptr;
    if (tableStruct)
        FNumberParser = std::make_unique<TNumberFormatParser>(QLocale::c());
    FFields.clear();
}

const TTargetField& TFieldValueBinder::TargetField(int index) const
{
    return index >= 0 && std::size_t(index) < FTargetFields.size() ? FTargetFields[std::size_t(index)]
                                                                     : UnknownTarget();
}

QString TFieldValueBinder::FieldName(int index) const
{
    return FTableStruct->SelectedFields.value(index);
}

void TFieldValueBinder::Prepare(const TSqlCreator& statements)
{
    if (!FTableStruct)
        throw TException(KNoTableStruct);
    if (TDateFormatParser* parser = FTableStruct->DateFormatParser())
        parser->ResetCaches();
    FDateTrace.clear();
    FStatements = &statements;
    DescribeFields();
}

void TFieldValueBinder::DescribeFields()
{
    if (!FTableStruct)
        throw TException(KNoTableStruct);
    FFields.clear();
    for (int i = 0; i < int(FTableStruct->SelectedFields.size()); ++i) {
        TField field;
        field.Target = TargetField(i);
        const TTargetField& target = field.Target;
        const TFieldType structType = FTableStruct->FieldType(FieldName(i));
        field.Type = target.IsKnown() ? target.Type() : structType;
        const TFieldType type = field.Type;
        if (IsMemoFieldType(type))
            field.Kind = TBindKind::Memo;
        else if (IsBinaryFieldType(type))
            field.Kind = TBindKind::Binary;
        else if (IsIntegerFieldType(type) || IsFloatFieldType(type))
            field.Kind = TBindKind::Number;
        else if (type == TFieldType::ftBoolean)
            field.Kind = TBindKind::Boolean;
        else if (IsDateTimeFieldType(type))
            field.Kind = TBindKind::DateTime;
        field.Integer = IsIntegerFieldType(type);
        field.BinaryFloat = IsBinaryFloat(target, type);
        field.NullText = NullTextOf(FieldName(i));
        // The destination's own field type decides when it is known; the statements' kinds otherwise.
        field.LiteralDate = target.IsKnown() ? target.IsDateTime() : FStatements && FStatements->IsDateField(i);
        field.LiteralBoolean = target.IsKnown() ? target.IsBoolean() : structType == TFieldType::ftBoolean;
        field.LiteralNumber = target.IsKnown() ? target.IsNumber() : FStatements && FStatements->IsNumberField(i);
        FFields.push_back(std::move(field));
    }
}

inline TFieldValueBinder::TField& TFieldValueBinder::Field(int index)
{
    if (std::size_t(index) >= FFields.size())
        DescribeFields();
    return FFields.at(std::size_t(index));
}

std::optional<QString> TFieldValueBinder::NullTextOf(const QString& fieldName) const
{
    if (!FTableStruct || FTableStruct->NullIfs.IsEmpty())
        return std::nullopt;
    const int at = FTableStruct->NullIfs.IndexOfName(fieldName);
    if (at < 0)
        return std::nullopt;
    return FTableStruct->NullIfs.Value(at);
}

bool TFieldValueBinder::IsNullDate(const QString& text)
{
    if (text.isEmpty())
        return true;
    // Every NULL text starts with "0" or "n": other values are told apart at their first character.
    // 1899-12-31 and 1900-01-01 are ordinary dates; only MySQL's zero dates stand for no value.
    switch (text[0].unicode()) {
    case u'0': {
        static const QRegularExpression zeroDate(QStringLiteral("\\A0000-00-00(?: 00:00:00(?:\\.0+)?)?\\z"));
        return IsOneOf(text, {"00-00-0000", "0/0/0 0:0:0.0"}) || zeroDate.match(text).hasMatch();
    }
    case u'n':
    case u'N':
        return text == QLatin1String("null") || text.compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0;
    default:
        return false;
    }
}

// ---- binding to a parameter

void TFieldValueBinder::Bind(TDBParam& param, int row, int index, const QString& text, bool kept)
{
    TField& field = Field(index);
    param.Clear();
    param.SetDataType(field.Type);
    if (text.isNull() || IsNullWord(text) || (field.NullText && field.NullText->compare(text, Qt::CaseInsensitive) == 0))
        return;
    switch (field.Kind) {
    case TBindKind::Memo:
    case TBindKind::Text:
        // An empty memo text is an empty text, not NULL; the store encodes it in the table's code page.
        CheckText(row, index, field, text);
        PutText(param, text, kept);
        return;
    case TBindKind::Binary: {
        const TTargetField& target = field.Target;
        const QString hex = text.trimmed();
        param.SetBytes(target.IsKnown() ? target.CheckedBytes(hex) : QByteArray::fromHex(hex.toLatin1()));
        return;
    }
    case TBindKind::Number:
        BindNumber(param, index, field, text, kept);
        return;
    case TBindKind::Boolean: {
        const QStringView trimmed = QStringView(text).trimmed();
        if (trimmed.isEmpty() || IsNotApplicable(trimmed))
            return;
        bool flag = false;
        if (!ReadBooleanText(trimmed, flag))
            throw TException(QStringLiteral("not a boolean value"));
        param.SetInteger(flag ? 1 : 0);
        return;
    }
    case TBindKind::DateTime:
        BindDate(param, row, index, field, text, kept);
        return;
    }
}

// Inline, as SetNumber below: small steps taken for every value of their kind.
inline void TFieldValueBinder::CheckText(int row, int index, const TField& field, const QString& text)
{
    const TTargetField& target = field.Target;
    if (!target.IsKnown())
        return;
    bool substituted = false;
    target.CheckText(text, substituted);
    if (substituted) {
        if (!FReplaceUnmappable)
            RefuseUnmappable(target, text);
        NoteSubstitution(row, index);
    }
}

void TFieldValueBinder::RefuseUnmappable(const TTargetField& target, const QString& text) const
{
    QString character;
    for (qsizetype i = 0; i < text.size() && character.isEmpty(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QStringView one = QStringView(text).mid(i, length);
        if (!target.Encoding()->CanEncode(one))
            character = one.toString();
        i += length - 1;
    }
    const uint code = character.isEmpty() ? 0 : character.toUcs4().value(0);
    throw TException(QStringLiteral("the character \"%1\" (U+%2) is not in the code page %3 of the field %4; "
                                    "choose a code page that holds it, or let such characters become \"?\" "
                                    "(ReplaceUnmappable=1 in the session, dbf_replace_unmappable=true on the "
                                    "command line)")
            .arg(character, QString::number(code, 16).toUpper().rightJustified(4, u'0'))
            .arg(target.Encoding()->CodePage())
            .arg(target.Name()));
}

void TFieldValueBinder::BindNumber(TDBParam& param, int index, TField& field, const QString& text, bool kept)
{
    const TTargetField& target = field.Target;
    // Database sources deliver numbers in canonical form: checked where they stand, no copy made.
    TCanonicalNumber parts;
    // A canonical text has no fraction zeros to drop, so one reading serves both forms.
    if (ReadCanonicalDecimal(WithoutFractionZeros(text), parts)) {
        if (target.IsKnown())
            target.CheckCanonicalNumber(parts);
        if (field.Integer && parts.Whole) {
            param.SetInteger(parts.Value);
            return;
        }
        if (parts.Text.size() == text.size())
            SetNumber(param, field, parts.Text, text, kept);
        else
            SetNumber(param, field, parts.Text, AssignReusing(field.NumberText, parts.Text), false);
        return;
    }
    const QStringView trimmed = QStringView(text).trimmed();
    if (IsNoNumber(trimmed))
        return;
    // Other forms go through the number parser, whose format detection cannot misread a
    // plain decimal.
    const QString inner = InsideParentheses(trimmed).toString();
    const QString normalized = IsPlainDecimal(inner) ? inner : ParseNumber(index, inner);
    QString number;
    if (target.IsKnown()) {
        number = target.CheckedNumber(normalized);
    } else {
        if (!IsPlainDecimal(QStringView(normalized).trimmed()))
            throw TException(QStringLiteral("not a number"));
        number = CanonicalDecimal(normalized);
    }
    SetNumber(param, field, number, number, false);
}

inline void TFieldValueBinder::SetNumber(
    TDBParam& param, const TField& field, QStringView canonical, const QString& number, bool shared)
{
    qint64 integer = 0;
    if (field.Integer && ReadWholeNumber(canonical, integer))
        param.SetInteger(integer);
    else if (field.BinaryFloat)
        param.SetDouble(CanonicalToDouble(canonical));
    else
        PutText(param, number, shared); // exact decimal text: never through a double
}

void TFieldValueBinder::BindDate(TDBParam& param, int row, int index, const TField& field, const QString& text, bool kept)
{
    if (row <= 20) // only the first rows' dates are ever logged
        FDateTrace += FieldName(index) + QStringLiteral("=>\"") + text + QStringLiteral("\"    ");
    if (IsNullDateText(text))
        return;
    const TTargetField& target = field.Target;
    qint64 julianDay = 0;
    qint64 msecsOfDay = 0;
    if (target.IsKnown() && target.TakesDateTimeAsIs(text, julianDay, msecsOfDay)) {
        // The form database sources deliver, read once here for a store that can take the moment.
        PutDateTime(param, text, julianDay, msecsOfDay, kept);
        return;
    }
    param.SetText(CheckedDate(index, text));
}

// ---- SQL literals

QString TFieldValueBinder::NumberLiteral(int index, const QString& value)
{
    const QString text = InsideParentheses(value).toString();
    const QString v = text.trimmed().toLower();
    if (IsOneOf(v, {"null", "n/a", "na", "nan", "-", "--", ""}))
        return QStringLiteral("null");
    // A plain decimal is taken as it is; the number parser reads the other forms.
    const QString normalized = IsPlainDecimal(text.trimmed()) ? text.trimmed() : ParseNumber(index, text);
    // Whatever the target, only a plain decimal number reaches the statement unquoted.
    const TTargetField& target = TargetField(index);
    QString number;
    if (target.IsKnown() && target.IsNumber()) {
        number = target.CheckedNumber(normalized);
    } else {
        if (!IsPlainDecimal(normalized.trimmed()))
            throw TException(QStringLiteral("not a number"));
        number = CanonicalDecimal(normalized);
    }
    // SQL engines read a long unquoted number as a double; quoted, it reaches the field digit for digit.
    qsizetype digits = 0;
    for (QChar c : number)
        digits += c.isDigit() ? 1 : 0;
    return digits > 15 ? u'\'' + number + u'\'' : number;
}

QString TFieldValueBinder::TextLiteral(int index, const QString& value, int row)
{
    const TTargetField& target = TargetField(index);
    if (target.IsKnown() && target.IsBinary()) {
        const QByteArray bytes = target.CheckedBytes(value.trimmed());
        return QStringLiteral("X'") + QString::fromLatin1(bytes.toHex().toUpper()) + u'\'';
    }
    if (target.IsKnown()) {
        bool substituted = false;
        target.CheckText(value, substituted);
        if (substituted) {
            if (!FReplaceUnmappable)
                RefuseUnmappable(target, value);
            NoteSubstitution(row, index);
        }
    }
    // Quotes, "'&" and line breaks are data: only the kind's escaping touches the text.
    return u'\'' + FHelper->EscapeString(value) + u'\'';
}

QString TFieldValueBinder::Literal(int index, const QString& value, int row)
{
    const TField& field = Field(index);
    const QString name = FieldName(index);
    if (value.isNull() || (field.NullText && field.NullText->compare(value, Qt::CaseInsensitive) == 0))
        return QStringLiteral("null");
    const QString v = value.trimmed().toLower();
    try {
        if (field.LiteralDate) {
            if (IsNullDate(v))
                return QStringLiteral("null");
            const QString keyword = FHelper->GetDateKeyword();
            if (!keyword.isEmpty() && v == keyword.toLower())
                return v;
            return u'\'' + FHelper->EscapeString(CheckedDate(index, value)) + u'\'';
        }
        if (field.LiteralBoolean) {
            if (v.isEmpty() || v == QLatin1String("null"))
                return QStringLiteral("null");
            bool flag = false;
            if (!ReadBooleanText(value, flag))
                throw TException(QStringLiteral("not a boolean value"));
            return flag ? QStringLiteral("1") : QStringLiteral("0");
        }
        if (field.LiteralNumber)
            return NumberLiteral(index, value);
        if (v == QLatin1String("null"))
            return QStringLiteral("null");
        return TextLiteral(index, value, row);
    } catch (const TException& error) {
        throw TException(ValueFailure(row + 1, name, value, error.Message()));
    }
}

// ---- conversions

QString TFieldValueBinder::ParseNumber(int, const QString& text)
{
    // Each text by itself, by the C locale's rules whatever the desktop's: "." is the point and
    // no separator groups digits, so "1,234" is no number rather than 1234 on one desktop and
    // 1.234 on another. The forms that no locale writes differently (hexadecimal, "$", a
    // trailing minus, yes/no) are still read.
    const TNumberFormat format = FNumberParser->DetectFormat(text);
    if (format != TNumberFormat::nfDollar && text.contains(u','))
        throw TException(QStringLiteral("not a number (\".\" is the decimal point, and digits are not grouped)"));
    return FNumberParser->Normalize(text, format);
}

QString TFieldValueBinder::ConvertDate(const QString& fieldName, const QString& text)
{
    TDateFormatParser* parser = FTableStruct->DateFormatParser();
    if (!parser)
        return text;
    return parser->ConvertValue(text, FTableStruct->DateFormats.Values(fieldName));
}

QString TFieldValueBinder::CheckedDate(int index, const QString& value)
{
    const TTargetField& target = TargetField(index);
    if (target.IsKnown() && target.IsDateTime())
        return CheckedDateFor(target, index, value);
    // Without the destination's description the value is read as a date-time.
    const TFieldType type = FTableStruct->FieldType(FieldName(index));
    TDBFieldDef def;
    def.Name = FieldName(index);
    def.DataType = type == TFieldType::ftDate ? TFieldType::ftDate
        : type == TFieldType::ftTime          ? TFieldType::ftTime
                                              : TFieldType::ftDateTime;
    def.Scale = 9;
    return CheckedDateFor(TTargetField(def, -1), index, value);
}

QString TFieldValueBinder::CheckedDateFor(const TTargetField& field, int index, const QString& value)
{
    try {
        return field.CheckedDateTime(value);
    } catch (const TException&) {
        // Not an ISO text: the field's date format reads it.
    }
    const QString converted = ConvertDate(FieldName(index), value);
    // The date parser answers a text it cannot read with its "no date", 1900-01-01: a real
    // date now, so such a text fails rather than arrive as that day.
    if (converted.startsWith(QLatin1String("1900-01-01")) && !value.contains(QLatin1String("1900"))
        && !ParseDecimalNumber(QStringView(value)))
        Refuse(QStringLiteral("not a date in the date format of the field %1").arg(field.Name()));
    return field.CheckedDateTime(converted);
}

// ---- substitutions

void TFieldValueBinder::NoteSubstitution(int row, int index)
{
    if (row != FLastSubstitutedRow) {
        FLastSubstitutedRow = row;
        FLastRowSubstitutions = 0;
    }
    ++FLastRowSubstitutions;
    ++FSubstitutedValues;
    if (FSubstitutedPlaces.size() >= KSubstitutionsLogged)
        return;
    FSubstitutedPlaces << SubstitutedPlace(row) + FieldName(index);
    TLog::GlobalLogger().Log(TLogLevel::Warn,
        QStringLiteral("Row %1, column %2: characters that the code page of table %3 cannot hold are stored as \"?\"")
            .arg(row + 1)
            .arg(FieldName(index), FTableStruct->TableName));
}

void TFieldValueBinder::ForgetSubstitutions(int row)
{
    if (row != FLastSubstitutedRow)
        return;
    FSubstitutedValues -= FLastRowSubstitutions;
    FLastSubstitutedRow = -1;
    FLastRowSubstitutions = 0;
    const QString place = SubstitutedPlace(row);
    FSubstitutedPlaces.removeIf([&](const QString& named) { return named.startsWith(place); });
}

void TFieldValueBinder::ResetSubstitutions()
{
    FLastSubstitutedRow = -1;
    FLastRowSubstitutions = 0;
    FSubstitutedValues = 0;
    FSubstitutedPlaces.clear();
}
