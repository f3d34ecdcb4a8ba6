// Decimal number texts: reading the plain and the canonical form, and making the canonical one.
#include "convert/DecimalText.h"

#include "parse/FloatText.h"
#include "platform/Exception.h"

#include <QRegularExpression>
#include <QVarLengthArray>

#include <algorithm>
#include <charconv>
#include <cmath>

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

} // namespace

bool IntegerWithinSlow(const TCanonicalNumber& number, qint64 minimum, quint64 maximum)
{
    const QStringView canonical = number.Text;
    if (canonical.startsWith(u'-')) {
        qint64 value = 0;
        return ReadWhole(canonical, value) && value >= minimum;
    }
    quint64 value = 0;
    return ReadWhole(canonical, value) && value <= maximum;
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

namespace {

template <class Char>
bool IsShortestDoubleTextOf(const Char* c, qsizetype n)
{
    // What ReadCanonicalDecimal and DoubleKeepsCanonicalDecimal decide, in one pass over the
    // characters and with nothing kept: a source's every DOUBLE value is asked.
    constexpr qsizetype kMaxDigits = 15;
    if (n == 0 || n > kPlainFloatTextUpTo)
        return false;
    const auto isDigit = [](Char d) { return d >= Char('0') && d <= Char('9'); };
    qsizetype i = c[0] == Char('-') ? 1 : 0;
    if (i >= n || !isDigit(c[i]))
        return false;
    if (c[i] == Char('0')) {
        // "0" itself ("-0" is not canonical), or "0." and a fraction whose digits after its
        // leading zeros count.
        if (i + 1 == n)
            return i == 0;
        if (c[i + 1] != Char('.'))
            return false;
        i += 2;
        while (i < n && c[i] == Char('0'))
            ++i;
        const qsizetype significant = n - i;
        if (significant == 0 || c[n - 1] == Char('0'))
            return false;
        for (; i < n; ++i) {
            if (!isDigit(c[i]))
                return false;
        }
        return significant <= kMaxDigits;
    }
    const qsizetype start = i;
    while (i < n && isDigit(c[i]))
        ++i;
    const qsizetype integerDigits = i - start;
    if (i == n)
        return integerDigits <= kMaxDigits; // a whole number's trailing zeros count among its digits here
    if (c[i] != Char('.') || i + 1 == n || c[n - 1] == Char('0'))
        return false;
    for (++i; i < n; ++i) {
        if (!isDigit(c[i]))
            return false;
    }
    return n - start - 1 <= kMaxDigits;
}

} // namespace

bool IsShortestDoubleText(QStringView text)
{
    return IsShortestDoubleTextOf(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

bool IsShortestDoubleText(QByteArrayView text)
{
    return IsShortestDoubleTextOf(text.data(), text.size());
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

namespace {
bool IsCanonicalDecimal(QStringView text)
{
    TCanonicalNumber number;
    return ReadCanonicalDecimal(text, number);
}
} // namespace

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

QString WithoutExponent(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("\\A([+-]?)(\\d*)(?:\\.(\\d*))?[eE]([+-]?\\d{1,3})\\z"));
    const QRegularExpressionMatch m = form.match(text.trimmed());
    if (!m.hasMatch() || (m.capturedLength(2) == 0 && m.capturedLength(3) == 0))
        return text;
    const QString digits = m.captured(2) + m.captured(3);
    const int exponent = m.captured(4).toInt();
    if (exponent > 400 || exponent < -400)
        return text;
    // Where the point falls among the digits.
    const int point = int(m.capturedLength(2)) + exponent;
    QString plain;
    if (point <= 0)
        plain = QStringLiteral("0.") + QString(-point, u'0') + digits;
    else if (point >= digits.size())
        plain = digits + QString(point - digits.size(), u'0');
    else
        plain = digits.left(point) + u'.' + digits.mid(point);
    return CanonicalDecimal(m.captured(1) + plain);
}

QString RoundedDecimal(const QString& canonical, int decimals)
{
    const bool negative = canonical.startsWith(u'-');
    const QString unsignedText = negative ? canonical.mid(1) : canonical;
    const qsizetype point = unsignedText.indexOf(u'.');
    if (point < 0 || unsignedText.size() - point - 1 <= decimals)
        return canonical;
    QString digits = unsignedText.left(point) + unsignedText.mid(point + 1, decimals);
    if (unsignedText[point + 1 + decimals] >= u'5') {
        qsizetype i = digits.size() - 1;
        for (; i >= 0 && digits[i] == u'9'; --i)
            digits[i] = u'0';
        if (i >= 0)
            digits[i] = QChar(digits[i].unicode() + 1);
        else
            digits.prepend(u'1');
    }
    const qsizetype whole = digits.size() - decimals;
    QString rounded = (negative ? QStringLiteral("-") : QString()) + (whole > 0 ? digits.left(whole) : QStringLiteral("0"));
    if (decimals > 0)
        rounded += u'.' + digits.mid(whole);
    return CanonicalDecimal(rounded);
}
