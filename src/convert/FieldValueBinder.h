#pragma once

#include "convert/TargetField.h"
#include "parse/NumberFormatParser.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class TDBHelper;
class TDBParam;
struct TDBDirectField;
class TSqlCreator;
class TTableStruct;

// "1", "0", "true", "false", "t", "f", "yes", "no", "y", "n", ".t.", ".f." (any case, blanks
// around ignored); false when the text is none of them.
bool ReadBooleanText(QStringView text, bool& value);
// A message naming where a value failed: "Row 3, column PRICE, value "abc": " + reason (value NULL
// for the source's NULL).
QString ValueFailure(int row, const QString& column, const QString& value, const QString& reason);

// The way of a source text into one destination field of a table, in one place: the NULL rule,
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
    // Plans how field index's values become the bytes of a destination field whose records the
    // store lets the caller make (TDBDirectField): whole numbers into I and N fields, decimals into
    // N and B, dates into D and T, text into C. False when the field's values take Bind's way.
    bool PlanBytes(int index, const TDBDirectField& field);
    // The record bytes of field index (its length of them, into out) of a value given as its UTF-8
    // text, by the field's plan: exactly what Bind and the store make of the same text. False when
    // the value takes Bind's way instead: the plan covers the value's form and checks only where
    // they pass, so a value that does not fit fails through Bind with Bind's message. Never raises.
    bool PutBytes(int row, int index, QByteArrayView utf8, char* out) const;

    // The SQL literal of a value for field index ("null", a checked number, a quoted text,
    // X'..'). row names the row in failures and in the substitution log; failures name row,
    // column and value.
    QString Literal(int index, const QString& value, int row = -1);
    // The value of a literal before it is written in SQL: what a bulk load streams.
    struct TValueForm {
        enum class TKind { Null, Number, Text, Bytes, Keyword };
        TKind Kind = TKind::Null;
        QString Text; // the number, text or keyword
        QByteArray Bytes;
    };
    // The checked value of Literal, unwritten; fails as Literal does.
    TValueForm Form(int index, const QString& value, int row = -1);
    QString LiteralOf(const TValueForm& form) const;

    // "name=>"value"    " of the dates bound in the first rows since the last ClearDateTrace, for
    // the log of a failing row.
    const QString& DateTrace() const { return FDateTrace; }
    void ClearDateTrace() { FDateTrace.clear(); }

    static bool IsNullDate(const QString& text);

    // Whether a character the table's code page cannot hold becomes "?" (counted below); without
    // it the value fails, naming the character.
    void SetReplaceUnmappable(bool replace) { FReplaceUnmappable = replace; }

    // Whether a fraction of a second finer than a date-time field keeps is rounded half up
    // (counted below); without it the value fails.
    void SetRoundTime(bool round) { FRoundTime = round; }
    // Whether a NULL into a field that has no form for NULL (TTargetField::NullStoredAsZero) is
    // stored as 0; without it such a NULL fails.
    void SetNullAsZero(bool zero) { FNullAsZero = zero; }
    // Whether a number text in parentheses, "(12.5)", is a negative number (an accounting number
    // format); without it such a text is no number.
    void SetNegativeInParentheses(bool negative) { FNegativeInParentheses = negative; }
    // Whether a number with more decimals than a fixed-decimal field keeps is rounded half away
    // from zero to them (counted below); without it the value fails.
    void SetRoundNumbers(bool round) { FRoundNumbers = round; }

    // Values stored with "?" for characters the table's code page cannot hold: counted, and the
    // first few logged by row and column.
    int SubstitutedValues() const { return FChanges[0].Values; }
    // "row 2, column name" of the first few substituted values.
    const QStringList& SubstitutedPlaces() const { return FChanges[0].Places; }
    // Values rounded as asked for (times to the field's fraction of a second, numbers to its
    // decimals), and the first few places, counted apart from the "?" above.
    int RoundedValues() const { return FChanges[1].Values; }
    const QStringList& RoundedPlaces() const { return FChanges[1].Places; }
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

    // What PutBytes makes of a field's values, by PlanBytes.
    enum class TBytesKind : unsigned char { None, Integer32, Decimal, Double, Date, DateTime, Text };
    struct TBytesPlan {
        TBytesKind Kind = TBytesKind::None;
        int Length = 0;
        int Decimals = 0;
        const std::array<char, 65536>* Bytes = nullptr; // Text: the code page's byte of each unit
        bool AsciiSame = false; // Text: the code page keeps printable ASCII as it is
    };
    std::vector<TBytesPlan> FBytesPlans;
    // The one NULL rule of both ways out (parameters and literals): the source's NULL (no text),
    // or the NULLIF text a session names for the field. Words such as "null" are data.
    static bool IsNullValue(const TField& field, const QString& text)
    {
        return text.isNull() || (field.NullText && field.NullText->compare(text, Qt::CaseInsensitive) == 0);
    }
    QString FieldName(int index) const;
    std::optional<QString> NullTextOf(const QString& fieldName) const;

    void BindNumber(TDBParam& param, int row, int index, TField& field, const QString& text, bool kept);
    // A checked number in canonical form; number is the same text, held in a string.
    // Shared (see Bind) when shared is true.
    static void SetNumber(TDBParam& param, const TField& field, QStringView canonical, const QString& number, bool shared);
    void BindDate(TDBParam& param, int row, int index, const TField& field, const QString& text, bool kept);
    void CheckText(int row, int index, const TField& field, const QString& text);

    TValueForm NumberForm(int index, const QString& value, int row);
    // A plain decimal with more decimals than the target's fixed decimals, rounded to them (and
    // counted) when numbers are rounded; any other text as it is.
    QString RoundedToField(int row, int index, const TTargetField& target, const QString& plain);
    TValueForm TextForm(int index, const QString& value, int row);

    QString ParseNumber(int index, const QString& text);
    // A number text of any form the binder reads as a plain decimal ("-12.5"); a text in
    // parentheses is a negative number when the number format allows it and fails otherwise.
    QString PlainNumberText(int index, QStringView trimmed);
    QString ConvertDate(const QString& fieldName, const QString& text);
    // A date value as the field takes it: an ISO text as it is, any other through the field's
    // date format; then checked against the field.
    QString CheckedDate(int index, const QString& value, int row);
    QString CheckedDateFor(const TTargetField& field, int index, const QString& value, int row);
    // What a substituted value had changed in it, for the log.
    enum class TSubstitution { Unmappable, RoundedTime, RoundedNumber };
    void NoteSubstitution(int row, int index, TSubstitution kind = TSubstitution::Unmappable);

    TTableStruct* FTableStruct = nullptr; // not owned
    std::unique_ptr<TDBHelper> FHelper; // the kind's escaping and date keyword of literals
    const TSqlCreator* FStatements = nullptr; // not owned; the last one prepared for
    std::vector<TTargetField> FTargetFields;
    std::vector<TField> FFields;
    std::unique_ptr<TNumberFormatParser> FNumberParser;
    QString FDateTrace;
    bool FReplaceUnmappable = false;
    bool FRoundTime = false;
    bool FNullAsZero = false;
    // Raises for a NULL into a field that would store it as 0, unless that is allowed.
    void CheckNullFits(const TField& field) const;
    bool FNegativeInParentheses = false;
    bool FRoundNumbers = false;
    // Raises for a text with a character the field's code page lacks, naming the character.
    [[noreturn]] void RefuseUnmappable(const TTargetField& target, const QString& text) const;
    // Values stored changed, of one kind: [0] "?" for characters, [1] rounded.
    struct TChanges {
        int Values = 0;
        QStringList Places;
        int LastRow = -1;
        int LastRowCount = 0; // of LastRow, which a failing row takes back
    };
    TChanges FChanges[2];
};
