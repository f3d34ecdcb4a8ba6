#pragma once

#include "db/TargetValue.h"
#include "parse/DateFormatParser.h"
#include "parse/NumberFormatParser.h"
#include "dbaccess/DBFieldType.h"
#include "platform/Object.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class TDBHelper;
class TTableStruct;
class TNameValueList;

// A statement text with placeholders of the selected fields, split once so that a row's
// literals are put in with one left-to-right pass: inserted literals are never scanned again.
class TSqlTemplate {
public:
    TSqlTemplate() = default;
    // Finds the ":name" placeholders outside quotes and comments by the syntax; only whole names
    // of paramNames count (compared without regard to case).
    TSqlTemplate(const QString& text, const QStringList& paramNames, const struct TSqlSyntax& syntax);

    const QString& Text() const { return FText; }
    // The text with the literal of each field index put in for its placeholders.
    QString Render(const std::vector<QString>& literals) const;
    // The text with one field's placeholders replaced, others left as they are.
    QString RenderOne(int fieldIndex, const QString& literal) const;

private:
    QString FText;
    std::vector<QString> FPieces; // the text around the placeholders, one more than FSlots
    std::vector<int> FSlots; // field index of each placeholder
    std::vector<QString> FPlaceholders; // the placeholder text of each slot
};

// Builds the statements with which rows are written to a destination (INSERT, UPDATE, the kind's
// upsert, emptying statements) and turns a source text into the SQL literal of a destination field.
class TSqlCreator : public TObject {
public:
    TSqlCreator();
    ~TSqlCreator() override;
    TSqlCreator(const TSqlCreator&) = delete;
    TSqlCreator& operator=(const TSqlCreator&) = delete;

    TTableStruct* TableStruct() const { return FTableStruct; }
    // Keeps the structure (not owned) and makes the helper of its database kind.
    void SetTableStruct(TTableStruct* tableStruct);
    TDBHelper& Helper() const;

    void PrepareStatements();
    QString BuildWriteSql();
    QString BuildInsertSql() const;
    // Raises when the update key is empty or not among the selected fields.
    QString BuildUpdateSql() const;
    QString BuildUpsertSql() const;
    QString BuildParamInsertSql() const;
    QString GetTruncateSql() const;
    QString GetDeleteSql() const;
    QString GetQualifiedTableName() const;
    // Raises, before any row is written, when Update or Upsert has no usable key.
    void CheckUpdateKey() const;
    QString LoadTypeLower() const;

    // The statement with the literal of the value put in for the field's placeholders.
    virtual QString SubstituteValue(const QString& sqlText, int index, const QString& value);
    // The SQL literal of a value for field index ("null", a checked number, a quoted text, X'..').
    // row names the row in failures and in the substitution log.
    QString Literal(int index, const QString& value, int row = -1);
    // The template of a statement built here, for one-pass substitution.
    TSqlTemplate MakeTemplate(const QString& sqlText) const;

    QString ParseNumber(int index, const QString& text, const QString& flavour);
    QString ConvertDate(const QString& fieldName, const QString& text);
    QDateTime DateTimeValue(int index, const QString& text);
    bool IsNullText(const QString& fieldName, const QString& text) const;
    // The text that stands for NULL in the field, if the field has one.
    std::optional<QString> NullTextOf(const QString& fieldName) const;
    static bool IsNullDate(const QString& text);
    bool HasLobFields() const { return !FLobFields.isEmpty(); }
    bool HasBinaryLob() const { return FHasBinaryLob; }
    void ClearDateFormats();
    TFieldType FieldType(int index) const;
    QString ParamName(int index) const { return FParamNames.value(index); }
    const QStringList& ParamNames() const { return FParamNames; }
    const QStringList& ParamExprs() const { return FParamExprs; }
    bool IsDateField(int index) const;
    bool IsNumberField(int index) const;
    bool IsLobField(int index) const;
    void ReadSample(const TSampleRows& rows);
    void SetNumericNames(const TNameValueList& typeMap);
    const QStringList& NumericNames() const { return FNumericNames; }

    // What the destination's fields hold, one per selected field, from its own description.
    // Without them values are checked by their source form only.
    void SetTargetFields(std::vector<TTargetField> fields) { FTargetFields = std::move(fields); }
    const TTargetField& TargetField(int index) const;
    // A date value as the field takes it: an ISO text as it is, any other through the field's
    // date format; then checked against the field.
    QString CheckedDate(int index, const QString& value);
    // Values stored with "?" for characters the table's code page cannot hold: counted, and the
    // first few logged by row and column.
    void NoteSubstitution(int row, int index);
    int SubstitutedValues() const { return FSubstitutedValues; }
    // "row 2, column name" of the first few substituted values.
    const QStringList& SubstitutedPlaces() const { return FSubstitutedPlaces; }
    // A row that is not stored after all holds no substituted value.
    void ForgetSubstitutions(int row);
    void ResetSubstitutions()
    {
        FLastSubstitutedRow = -1;
        FLastRowSubstitutions = 0;
        FSubstitutedValues = 0;
        FSubstitutedPlaces.clear();
    }

private:
    QString CheckedDateFor(const TTargetField& field, int index, const QString& value);
    void BuildParamNames();
    void ClassifyFields();
    void BuildParamExprs();
    QString FieldName(int index) const;
    QString NumberLiteral(int index, const QString& value);
    QString TextLiteral(int index, const QString& value, int row);

    TTableStruct* FTableStruct = nullptr;
    std::unique_ptr<TDBHelper> FHelper;
    QStringList FParamNames;
    QStringList FParamExprs;
    QSet<QString> FDateFields; // case-folded names
    QSet<QString> FNumberFields;
    QSet<QString> FLobFields;
    QStringList FNumericNames;
    std::vector<TNumberFormat> FNumberFormats;
    std::unique_ptr<TNumberFormatParser> FNumberParser;
    bool FHasBinaryLob = false;
    std::vector<TTargetField> FTargetFields;
    int FSubstitutedValues = 0;
    QStringList FSubstitutedPlaces;
    int FLastSubstitutedRow = -1;
    int FLastRowSubstitutions = 0; // of FLastSubstitutedRow
};
