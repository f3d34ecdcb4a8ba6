// What one destination field holds, and the checks that a source text is exactly such a value:
// its numbers, bytes, texts in the field's code page and dates.
#include "convert/TargetField.h"

#include "convert/DecimalText.h"
#include "dbaccess/DBProvider.h"
#include "dbf/DBFEncoding.h"
#include "platform/Exception.h"
#include "platform/TextConverter.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace {

// Maximum is unsigned, so both the largest unsigned 32-bit bound and the largest signed 64-bit
// bound fit.
struct TIntegerRange {
    TFieldType Type;
    qint64 Minimum;
    quint64 Maximum;
};

// NumberRuleOf searches this table in order; a type listed here gets an integer rule and these
// bounds.
const TIntegerRange kIntegerRanges[] = {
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
    // Text longer than the buffer answers false, which leaves the decision to the exact
    // comparison.
    char text[40];
    if (canonical.size() > qsizetype(sizeof text))
        return false;
    for (qsizetype i = 0; i < canonical.size(); ++i)
        text[i] = char(canonical[i].unicode()); // canonical text is ASCII
    const char* end = text + canonical.size();
    double value = 0;
    // The whole text must be read and must give a finite value.
    const auto read = std::from_chars(text, end, value);
    if (read.ec != std::errc() || read.ptr != end || !std::isfinite(value))
        return false;
    char shortest[40];
    const auto written = std::to_chars(shortest, shortest + sizeof shortest, value);
    // Example: "0.1" reads to a double whose shortest text is again "0.1", so the answer is true.
    // "0.10000000000000001" reads to the same double but writes back as "0.1", so the answer is
    // false.
    return written.ec == std::errc() && written.ptr - shortest == end - text
        && std::memcmp(shortest, text, std::size_t(end - text)) == 0;
}

// Every refusal in this file throws a TException with its reason.
[[noreturn]] void Refuse(const QString& reason)
{
    throw TException(reason);
}

} // namespace

// A negative code page leaves no encoding, so texts are counted in characters and written as
// UTF-8. The text limit is set for string fields only, and 0 means no limit.
TTargetField::TTargetField(const TDBFieldDef& def, int codePage)
    : FName(def.Name)
    , FType(def.DataType)
    , FSize(def.Size)
    , FPrecision(def.Precision)
    , FScale(def.Scale)
    , FKnown(def.DataType != TFieldType::ftUnknown)
    , FNullStoredAsZero(def.NullStoredAsZero)
    , FEncoding(codePage >= 0 ? &TTextConverter::ForCodePage(codePage) : nullptr)
    , FTextLimit(IsStringFieldType(def.DataType) ? std::max(0, def.Size) : 0)
{
    // Set last, as it reads FType and FPrecision and fills FMinimum and FMaximum for integer
    // types.
    FNumberRule = NumberRuleOf();
}

// Chooses the number check. Integer types are checked by width when a precision is set and by
// range otherwise. BCD is checked by digits, and only with a precision. Currency uses its fixed
// bounds. Floats are checked by width with a precision, and otherwise by whether a double holds
// the value. Anything else goes unchecked.
TTargetField::TNumberRule TTargetField::NumberRuleOf()
{
    for (const TIntegerRange& range : kIntegerRanges) {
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

bool TTargetField::IsNumber() const
{
    return IsIntegerFieldType(FType) || IsFloatFieldType(FType);
}

// Returns the canonical form, not the text as given, once the field's number rule accepts it.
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
    // Width counts a minus sign, the integer digits (at least one) and, when there is a scale, the
    // point plus scale digits, however many decimals the value has. Example: with precision 6 and
    // scale 2, "-12.5" is 1+2+1+2=6 and fits, while "-123.5" is 7 and is refused.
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
    // Example: an integer field of precision 5 refuses "123456" by width, whatever its type's
    // range.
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
        // Example: precision 5 and scale 2 take "123.45" but refuse "1234.5", which has 4 integer
        // digits where 3 are allowed.
        if (parts.Integer.size() > FPrecision - FScale)
            Refuse(QStringLiteral("does not fit the field %1 (%2 digits, %3 decimals)").arg(FName).arg(FPrecision).arg(FScale));
        return;
    case TNumberRule::Currency:
        tooManyDecimals(4);
        // Digit strings of equal length compare in numeric order, so the text comparison serves as
        // the upper bound in the 15-digit case. The sign is not looked at, so a negative value
        // meets the same bound.
        if (parts.Integer.size() > 15 || (parts.Integer.size() == 15 && parts.Integer.compare(QLatin1String("922337203685477")) > 0))
            Refuse(QStringLiteral("out of range for the field %1").arg(FName));
        return;
    case TNumberRule::FixedWidth:
        // Sign, digits, and the decimals padded to the scale.
        tooManyDecimals(FScale);
        tooWide(FScale);
        return;
    // Runs three tests from cheapest to slowest; the value is refused only when all three fail.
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
    // Accepts whole byte pairs only; an empty text matches and gives no bytes.
    static const QRegularExpression hex(QStringLiteral("\\A(?:[0-9A-Fa-f]{2})*\\z"));
    if (!hex.match(hexText).hasMatch())
        Refuse(QStringLiteral("not a hexadecimal byte text"));
    const QByteArray bytes = QByteArray::fromHex(hexText.toLatin1());
    // The size limit applies only to fixed and variable byte fields of a positive size.
    if ((FType == TFieldType::ftBytes || FType == TFieldType::ftVarBytes) && FSize > 0 && bytes.size() > FSize)
        Refuse(QStringLiteral("%1 bytes do not fit the field %2 of %3 bytes").arg(bytes.size()).arg(FName).arg(FSize));
    return bytes;
}

namespace {

// The index of the first character beyond ASCII; the size when there is none. Four UTF-16
// units are looked at in one step, and inline, as every text value of a coded table is scanned.
inline qsizetype AsciiPrefix(QStringView text)
{
    // Each 16-bit unit of a character at or above 0x80 has a bit of 0xFF80 set. The mask repeats
    // that test over four units read at once and works the same for either byte order; memcpy
    // reads the units without needing alignment.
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
    // Finishes the tail of fewer than four units and, after a hit, finds the exact unit within the
    // block.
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
    // Example: "a" followed by a surrogate pair is 3 UTF-16 units and counts as 2.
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

// Length is counted as the field will store it. Without an encoding it is code points; with one,
// it is UTF-16 units for all-ASCII text or a single-byte code page, and encoded bytes otherwise.
// substituted reports a character the code page cannot write but never refuses; only a length over
// the limit does.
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
        // Only the part after the ASCII prefix needs the encodability test.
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
    // The unit named, bytes or characters, follows how CheckText counted the length.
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
    // ASCII text gives the same bytes through Latin-1 without the code page's converter.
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
        // A date-only text becomes a moment at midnight, with 0 milliseconds into the day.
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

// Passes only a 19-character text for a date-time or time-stamp field or a 10-character text for a
// date field. Any other type or length answers false, and the caller takes the slow path. The out
// values are written only when the answer is true.
bool TTargetField::TakesDateTimeAsIs(const QString& isoText, qint64& julianDay, qint64& msecsOfDay) const
{
    const bool dateTime = FType == TFieldType::ftDateTime || FType == TFieldType::ftTimeStamp;
    return ((dateTime && isoText.size() == 19) || (FType == TFieldType::ftDate && isoText.size() == 10))
        && ReadPlainIsoMoment(isoText, julianDay, msecsOfDay);
}

QString TTargetField::CheckedDateTime(const QString& isoText, bool roundFraction, bool* rounded) const
{
    if (rounded)
        *rounded = false;
    // The fast path returns the text untouched, without trimming.
    if (TakesDateTimeAsIs(isoText))
        return isoText;
    static const QRegularExpression dateTime(QStringLiteral(
        "\\A(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?)?\\z"));
    static const QRegularExpression timeOnly(QStringLiteral("\\A(\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?\\z"));
    const QString text = isoText.trimmed();
    // Example: with scale 3, ".1239" keeps "123" and has the finer digits "9".
    const int keep = FScale; // digits of the fraction of a second the field keeps
    // The kept digits of a fraction; finer digits that are not zeros fail the value, or with
    // roundFraction are rounded half up (carry says the second rounded up to the next one).
    const auto keptFraction = [&](const QString& fraction, bool& carry) {
        carry = false;
        QString kept = fraction.left(keep);
        const QString finer = fraction.mid(keep);
        // Finer digits that are all zeros are dropped without counting as rounding.
        if (finer.count(u'0') != finer.size()) {
            if (!roundFraction)
                Refuse(QStringLiteral("has a finer fraction of a second than the field %1 keeps (%2 digits); "
                                      "round it in the query, or let such times be rounded (dbf_round_time=true "
                                      "on the command line, RoundTime=1 in the session)")
                           .arg(FName)
                           .arg(keep));
            if (rounded)
                *rounded = true;
            // Only the first finer digit decides. With keep 3, "1239" becomes "124" and "9996"
            // becomes "000" with a carry; with keep 0, a first digit of 5 or more is a carry at
            // once.
            if (finer[0] >= u'5') {
                // Up by one in the last kept digit, with the carry through the nines.
                qsizetype i = kept.size() - 1;
                for (; i >= 0 && kept[i] == u'9'; --i)
                    kept[i] = u'0';
                if (i >= 0)
                    kept[i] = QChar(kept[i].unicode() + 1);
                else
                    carry = true;
            }
        }
        return kept.leftJustified(keep, u'0');
    };
    // Trailing zeros go, then the rest is padded to at least three digits: "120000" gives ".120",
    // and "000" gives no fraction at all.
    const auto fractionText = [&](QString kept) {
        while (kept.endsWith(u'0'))
            kept.chop(1);
        return kept.isEmpty() ? QString() : u'.' + kept.leftJustified(3, u'0');
    };
    const auto timeValid = [](int h, int m, int s) { return h < 24 && m < 60 && s < 60; };
    if (FType == TFieldType::ftTime) {
        const QRegularExpressionMatch t = timeOnly.match(text);
        if (!t.hasMatch() || !timeValid(t.captured(1).toInt(), t.captured(2).toInt(), t.captured(3).toInt()))
            Refuse(QStringLiteral("not a time of day"));
        bool carry = false;
        const QString kept = keptFraction(t.captured(4), carry);
        QTime time(t.captured(1).toInt(), t.captured(2).toInt(), t.captured(3).toInt());
        if (carry) {
            // The last second of the day cannot round up without leaving the day, so it is refused
            // instead of wrapping to 00:00:00.
            if (time == QTime(23, 59, 59))
                Refuse(QStringLiteral("rounds up to 24:00:00, beyond a time of day"));
            time = time.addSecs(1);
        }
        return time.toString(QStringLiteral("HH:mm:ss")) + fractionText(kept);
    }
    const QRegularExpressionMatch m = dateTime.match(text);
    // The pattern checks only the shape; QDate refuses days such as 2023-02-30.
    if (!m.hasMatch() || !QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()).isValid())
        Refuse(QStringLiteral("not a date"));
    const QString date = m.captured(1) + u'-' + m.captured(2) + u'-' + m.captured(3);
    const bool hasTime = m.capturedLength(4) > 0;
    if (hasTime && !timeValid(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()))
        Refuse(QStringLiteral("not a time of day"));
    if (FType == TFieldType::ftDate) {
        // A date field takes a time only at midnight with an all-zero fraction, and then keeps the
        // date alone.
        const bool midnight = !hasTime
            || (m.captured(4).toInt() == 0 && m.captured(5).toInt() == 0 && m.captured(6).toInt() == 0
                && m.captured(7).count(u'0') == m.captured(7).size());
        if (!midnight)
            Refuse(QStringLiteral("has a time of day the date field %1 cannot keep").arg(FName));
        return date;
    }
    if (!hasTime)
        return date + QStringLiteral(" 00:00:00");
    bool carry = false;
    const QString kept = keptFraction(m.captured(7), carry);
    if (carry) {
        // Built in UTC, so adding the second crosses day, month and year without local-time gaps.
        // Example: "2020-12-31 23:59:59.9996" with scale 3 gives "2021-01-01 00:00:00".
        const QDateTime next = QDateTime(QDate(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt()),
            QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt()), Qt::UTC)
                                   .addSecs(1);
        if (next.date().year() > 9999)
            Refuse(QStringLiteral("rounds up beyond the year 9999"));
        return next.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + fractionText(kept);
    }
    // The time digits are kept as given, and a "T" separator becomes a space.
    return date + u' ' + m.captured(4) + u':' + m.captured(5) + u':' + m.captured(6) + fractionText(kept);
}

bool TTargetField::IsIsoDateTimeText(const QString& text)
{
    // Checks the shape only and allows blanks around it, so "2023-13-40" matches.
    static const QRegularExpression iso(
        QStringLiteral("\\A\\s*\\d{4}-\\d{2}-\\d{2}(?:[ T]\\d{2}:\\d{2}:\\d{2}(?:\\.\\d{1,9})?)?\\s*\\z"));
    return iso.match(text).hasMatch();
}
