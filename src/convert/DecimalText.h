#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

// Decimal number texts: the plain form a source gives, the canonical form the destinations
// get, and what a double or a 64-bit integer keeps of them. Nothing here knows a field.

// A plain decimal number: optional sign, digits, optionally "." and digits.
bool IsPlainDecimal(QStringView text);
// The number part of a text in parentheses: "(1,234)" -> "1,234"; a text without "(" as it is.
// Only blanks may stand outside the parentheses: "Tel (5)" or "5 (approx)" raise "not a number"
// rather than bind the 5.
QStringView InsideParentheses(QStringView text);
// A decimal text already in the form CanonicalDecimal gives, split where it stands.
struct TCanonicalNumber {
    QStringView Text;
    bool Negative = false;
    QStringView Integer; // no leading zeros; empty for 0
    QStringView Fraction; // no trailing zeros
    bool Whole = false; // a whole number of at most 18 digits, whose value is Value
    qint64 Value = 0;
};
// False when the text is not in canonical form (then number is not to be used).
bool ReadCanonicalDecimal(QStringView text, TCanonicalNumber& number);
// True when a double keeps the canonical decimal, told from its digits alone: up to 15
// significant digits, well inside the range of normal doubles. False says only that reading and
// writing the double must decide.
bool DoubleKeepsCanonicalDecimal(const TCanonicalNumber& number);
// True when the text is already what ShortestFloatText writes for the double it reads as: such a
// decimal below 10^15 (larger whole doubles are written with their exact digits), in the plain
// form's length.
bool IsShortestDoubleText(QStringView text);
// The same of a text's UTF-8 (ASCII) bytes.
bool IsShortestDoubleText(QByteArrayView text);
// The decimal without the zeros that end its fraction, and without the point when nothing is left
// after it ("12.50" -> "12.5", "3.00" -> "3"): how exact DECIMAL columns come, made canonical
// where they stand. Texts without a point come back as they are.
QStringView WithoutFractionZerosSlow(QStringView text);
inline QStringView WithoutFractionZeros(QStringView text)
{
    // Called for every number a database delivers: most end in neither, and leave at once.
    const qsizetype n = text.size();
    if (n == 0 || (text[n - 1] != u'0' && text[n - 1] != u'.'))
        return text;
    return WithoutFractionZerosSlow(text);
}
// A number with an exponent ("1.5e-3", "-2E+20") written out as a plain decimal ("0.0015");
// any other text, and an exponent beyond 400, as it is.
QString WithoutExponent(const QString& text);
// A canonical decimal rounded half away from zero to at most decimals digits after the point,
// in canonical form ("2.345", 2 -> "2.35"; "-0.004", 2 -> "0").
QString RoundedDecimal(const QString& canonical, int decimals);
// The decimal text in canonical form: no "+", no leading zeros, no trailing fraction zeros, "-0" as "0".
QString CanonicalDecimal(const QString& plainDecimal);
// A whole number in canonical form ("-12") as a 64-bit integer; false for any other text or one
// out of range.
bool ReadWholeNumber(QStringView text, qint64& value);
bool IntegerWithinSlow(const TCanonicalNumber& number, qint64 minimum, quint64 maximum);
// Whether the whole number lies within [minimum, maximum]. Called for every value bound to an
// integer field: a number read whole is compared at once.
inline bool IntegerWithin(const TCanonicalNumber& number, qint64 minimum, quint64 maximum)
{
    if (number.Whole)
        return number.Value >= minimum && (number.Value < 0 || quint64(number.Value) <= maximum);
    return IntegerWithinSlow(number, minimum, maximum);
}
