#pragma once

#include "dbaccess/DBFieldType.h"

#include <QByteArray>
#include <QString>

struct TDBFieldDef;
class TTextConverter;

// What one destination field can hold, from the destination's own column description, and the
// rules that turn a source text into a value of exactly that field. Nothing is cut, rounded or
// wrapped here: a value that the field cannot hold as it is raises TException naming the value.
class TTargetField {
public:
    TTargetField() = default;
    // codePage: the code page the table stores text in, or -1 when it stores any character.
    TTargetField(const TDBFieldDef& def, int codePage);

    bool IsKnown() const { return FKnown; }
    const QString& Name() const { return FName; }
    TFieldType Type() const { return FType; }
    int Size() const { return FSize; }
    int Precision() const { return FPrecision; }
    int Scale() const { return FScale; }
    // The converter of the table's code page, or nullptr when the table stores any character.
    const TTextConverter* Encoding() const { return FEncoding; }

    bool IsBinary() const;
    bool IsText() const; // character and memo fields
    bool IsNumber() const;
    bool IsBoolean() const { return FType == TFieldType::ftBoolean; }
    bool IsDateTime() const { return IsDateTimeFieldType(FType); }

    // A plain decimal number text ("-12.50") that fits the field, unchanged but for a "+" sign and
    // leading zeros. Raises for anything else (no text ever reaches SQL unquoted unchecked).
    QString CheckedNumber(const QString& decimalText) const;
    // The same checks for a number already in canonical form (see ReadCanonicalDecimal), without
    // making a copy of it.
    void CheckCanonicalNumber(const struct TCanonicalNumber& number) const;
    // The bytes of a hexadecimal text, checked against a fixed or maximum size.
    QByteArray CheckedBytes(const QString& hexText) const;
    // The text's bytes in the table's code page (UTF-8 when it has none), checked against the
    // field's width. substituted is set when a character became "?".
    QByteArray CheckedTextBytes(const QString& text, bool& substituted) const;
    // The same checks without making the bytes, for callers that hand the text on as it is.
    void CheckText(const QString& text, bool& substituted) const;
    // A date "yyyy-mm-dd", date-time "yyyy-mm-dd hh:mm:ss[.fff]" or time "hh:mm:ss[.fff]" as the
    // field takes it. Raises for a text that is no such value, a date-time into a date field with
    // a time of day, or a fraction finer than the field keeps (Scale digits; whole seconds for 0).
    QString CheckedDateTime(const QString& isoText) const;
    // A plain "yyyy-mm-dd" for a date field, "yyyy-mm-dd hh:mm:ss" for a date-time field, that is
    // a real moment: what CheckedDateTime keeps unchanged without further work.
    bool TakesDateTimeAsIs(const QString& isoText) const;
    // The same, giving the moment as a Julian day and milliseconds into it.
    bool TakesDateTimeAsIs(const QString& isoText, qint64& julianDay, qint64& msecsOfDay) const;

private:
    QString FName;
    TFieldType FType = TFieldType::ftUnknown;
    int FSize = 0;
    int FPrecision = 0;
    int FScale = 0;
    bool FKnown = false;
    const TTextConverter* FEncoding = nullptr;
    // Found once from the type, as every value of the field is checked against them.
    enum class TNumberRule {
        None,
        IntegerWidth, // whole numbers of at most FPrecision characters
        IntegerRange, // whole numbers from FMinimum to FMaximum
        Decimal, // at most FPrecision digits, FScale of them decimals
        Currency,
        FixedWidth, // a fixed-width number: FPrecision characters, FScale decimals
        BinaryFloat, // numbers that read back as written
    };
    TNumberRule NumberRuleOf();
    [[noreturn]] void RefuseTextLength(qsizetype length) const;
    TNumberRule FNumberRule = TNumberRule::None;
    qint64 FMinimum = 0;
    quint64 FMaximum = 0;
    int FTextLimit = 0; // the most a character field holds (0: no limit)
};

// "1", "0", "true", "false", "t", "f", "yes", "no", "y", "n", ".t.", ".f." (any case, blanks
// around ignored); false when the text is none of them.
bool ReadBooleanText(QStringView text, bool& value);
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
bool IsCanonicalDecimal(QStringView text);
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
// The shortest text that reads back as the same double; empty for infinities and NaN.
QString ShortestDoubleText(double value);
// The decimal text in canonical form: no "+", no leading zeros, no trailing fraction zeros, "-0" as "0".
QString CanonicalDecimal(const QString& plainDecimal);
// A whole number in canonical form ("-12") as a 64-bit integer; false for any other text or one
// out of range.
bool ReadWholeNumber(QStringView text, qint64& value);
// A message naming where a value failed: "Row 3, column PRICE, value "abc": " + reason.
QString ValueFailure(int row, const QString& column, const QString& value, const QString& reason);
