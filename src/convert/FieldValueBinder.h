#pragma once

#include "dbaccess/DBFieldType.h"
#include "parse/NumberFormatParser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

struct TDBFieldDef;
class TDBHelper;
class TDBParam;
class TSqlCreator;
class TTableStruct;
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
// True when a double keeps the canonical decimal, told from its digits alone: up to 15
// significant digits, well inside the range of normal doubles. False says only that reading and
// writing the double must decide.
bool DoubleKeepsCanonicalDecimal(const TCanonicalNumber& number);
// True when the text is already what ShortestFloatText writes for the double it reads as: such a
// decimal below 10^15 (larger whole doubles are written with their exact digits), in the plain
// form's length.
bool IsShortestDoubleText(QStringView text);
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

// The way of a source text into one destination field of a table, in one place: the NULL texts,
// the checks against what the field holds (TTargetField), the conversions (number formats per
// field, the date formats of the table structure) and the result, bound to a statement
// parameter or written as an SQL literal. Entered once per value.
class TFieldValueBinder {
public:
    TFieldValueBinder();
    ~TFieldValueBinder();
    TFieldValueBinder(const TFieldValueBinder&) = delete;
    TFieldValueBinder& operator=(const TFieldValueBinder&) = delete;

    // Keeps the structure (not owned); its selected fields are the fields by index.
    void SetTableStruct(TTableStruct* tableStruct);
    // What the destination's fields hold, one per selected field, from its own description.
    // Without them values are checked by their source form only.
    void SetTargetFields(std::vector<TTargetField> fields) { FTargetFields = std::move(fields); }
    const TTargetField& TargetField(int index) const;

    // Before the values of a work: forgets the number and date formats found so far and reads
    // once per field how its values are taken, the statements' field kinds included (a literal
    // of a field whose destination is not described follows them).
    void Prepare(const TSqlCreator& statements);

    // The value of field index bound to the parameter, exactly as the destination field holds
    // it. kept: the caller keeps the text alive and unchanged until the row is written, so the
    // parameter may refer to it instead of copying it. Raises with the bare reason.
    void Bind(TDBParam& param, int row, int index, const QString& text, bool kept);
    // The SQL literal of a value for field index ("null", a checked number, a quoted text,
    // X'..'). row names the row in failures and in the substitution log; failures name row,
    // column and value.
    QString Literal(int index, const QString& value, int row = -1);

    // "name=>"value"    " of the dates bound in the first rows since the last ClearDateTrace, for
    // the log of a failing row.
    const QString& DateTrace() const { return FDateTrace; }
    void ClearDateTrace() { FDateTrace.clear(); }

    static bool IsNullDate(const QString& text);

    // Whether a character the table's code page cannot hold becomes "?" (counted below); without
    // it the value fails, naming the character.
    void SetReplaceUnmappable(bool replace) { FReplaceUnmappable = replace; }

    // Values stored with "?" for characters the table's code page cannot hold: counted, and the
    // first few logged by row and column.
    int SubstitutedValues() const { return FSubstitutedValues; }
    // "row 2, column name" of the first few substituted values.
    const QStringList& SubstitutedPlaces() const { return FSubstitutedPlaces; }
    // A row that is not stored after all holds no substituted value.
    void ForgetSubstitutions(int row);
    void ResetSubstitutions();

private:
    // How a field's values are taken, found once per work rather than per value.
    enum class TBindKind { Text, Memo, Binary, Number, Boolean, DateTime };
    struct TField {
        TTargetField Target; // what the destination field holds
        TBindKind Kind = TBindKind::Text;
        TFieldType Type = TFieldType::ftUnknown;
        bool Integer = false; // bound as a 64-bit integer when it is one
        bool BinaryFloat = false; // bound as a double
        std::optional<QString> NullText; // the text that stands for NULL in the field
        // A number made canonical ("12.5" of "12.50"), its storage reused once no parameter
        // holds the value of the row before.
        QString NumberText;
        // What a literal of the field is: by the destination's type when it is known, by the
        // statements' field kinds otherwise.
        bool LiteralDate = false;
        bool LiteralBoolean = false;
        bool LiteralNumber = false;
    };
    void DescribeFields();
    TField& Field(int index);
    QString FieldName(int index) const;
    std::optional<QString> NullTextOf(const QString& fieldName) const;

    void BindNumber(TDBParam& param, int index, TField& field, const QString& text, bool kept);
    // A checked number in canonical form; number is the same text, held in a string.
    // Shared (see Bind) when shared is true.
    static void SetNumber(TDBParam& param, const TField& field, QStringView canonical, const QString& number, bool shared);
    void BindDate(TDBParam& param, int row, int index, const TField& field, const QString& text, bool kept);
    void CheckText(int row, int index, const TField& field, const QString& text);

    QString NumberLiteral(int index, const QString& value);
    QString TextLiteral(int index, const QString& value, int row);

    QString ParseNumber(int index, const QString& text);
    QString ConvertDate(const QString& fieldName, const QString& text);
    // A date value as the field takes it: an ISO text as it is, any other through the field's
    // date format; then checked against the field.
    QString CheckedDate(int index, const QString& value);
    QString CheckedDateFor(const TTargetField& field, int index, const QString& value);
    void NoteSubstitution(int row, int index);

    TTableStruct* FTableStruct = nullptr; // not owned
    std::unique_ptr<TDBHelper> FHelper; // the kind's escaping and date keyword of literals
    const TSqlCreator* FStatements = nullptr; // not owned; the last one prepared for
    std::vector<TTargetField> FTargetFields;
    std::vector<TField> FFields;
    std::unique_ptr<TNumberFormatParser> FNumberParser;
    QString FDateTrace;
    bool FReplaceUnmappable = false;
    // Raises for a text with a character the field's code page lacks, naming the character.
    [[noreturn]] void RefuseUnmappable(const TTargetField& target, const QString& text) const;
    int FSubstitutedValues = 0;
    QStringList FSubstitutedPlaces;
    int FLastSubstitutedRow = -1;
    int FLastRowSubstitutions = 0; // of FLastSubstitutedRow
};
