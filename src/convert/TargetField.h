#pragma once

#include "dbaccess/DBFieldType.h"

#include <QByteArray>
#include <QString>

struct TCanonicalNumber;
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
    bool IsNumber() const;
    bool IsBoolean() const { return FType == TFieldType::ftBoolean; }
    bool IsDateTime() const { return IsDateTimeFieldType(FType); }
    // The field has no form for NULL of its own (dBase IV/V O): a NULL would be stored as 0.
    bool NullStoredAsZero() const { return FNullStoredAsZero; }
    // A number field with a fixed count of decimals (Scale), such as a DBF N or F field.
    bool HasFixedDecimals() const { return FNumberRule == TNumberRule::FixedWidth || FNumberRule == TNumberRule::Decimal; }

    // A plain decimal number text ("-12.50") that fits the field, unchanged but for a "+" sign and
    // leading zeros. Raises for anything else (no text ever reaches SQL unquoted unchecked).
    QString CheckedNumber(const QString& decimalText) const;
    // The same checks for a number already in canonical form (see ReadCanonicalDecimal), without
    // making a copy of it.
    void CheckCanonicalNumber(const TCanonicalNumber& number) const;
    // The bytes of a hexadecimal text, checked against a fixed or maximum size.
    QByteArray CheckedBytes(const QString& hexText) const;
    // The text's bytes in the table's code page (UTF-8 when it has none), checked against the
    // field's width. substituted is set when a character became "?".
    QByteArray CheckedTextBytes(const QString& text, bool& substituted) const;
    // The same checks without making the bytes, for callers that hand the text on as it is.
    void CheckText(const QString& text, bool& substituted) const;
    // A date "yyyy-mm-dd", date-time "yyyy-mm-dd hh:mm:ss[.fff]" or time "hh:mm:ss[.fff]" as the
    // field takes it. Raises for a text that is no such value, a date-time into a date field with
    // a time of day, or a fraction finer than the field keeps (Scale digits; whole seconds for 0),
    // which roundFraction rounds half up instead (rounded then says so).
    QString CheckedDateTime(const QString& isoText, bool roundFraction = false, bool* rounded = nullptr) const;
    // "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss[.f...]" (blanks around allowed): a text no date format
    // reads otherwise, so a failure of CheckedDateTime is final for it.
    static bool IsIsoDateTimeText(const QString& text);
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
    bool FNullStoredAsZero = false;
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
