#pragma once

#include "dbaccess/DBFieldType.h"
#include "parse/DateFormatParser.h"
#include "platform/Object.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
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
// upsert, emptying statements): their text, parameter names and expressions, and the field kinds
// they follow. What a value becomes is TFieldValueBinder's.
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
    // The table the statements write into instead of the structure's own (a Replace that loads a
    // new table beside the old one); empty for the structure's table.
    void SetWriteTableName(const QString& name) { FWriteTableName = name; }
    // Raises, before any row is written, when Update or Upsert has no usable key.
    void CheckUpdateKey() const;
    QString LoadTypeLower() const;

    // The template of a statement built here, for one-pass substitution.
    TSqlTemplate MakeTemplate(const QString& sqlText) const;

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

private:
    void BuildParamNames();
    void ClassifyFields();
    void BuildParamExprs();
    QString FieldName(int index) const;

    TTableStruct* FTableStruct = nullptr;
    std::unique_ptr<TDBHelper> FHelper;
    QStringList FParamNames;
    QStringList FParamExprs;
    QSet<QString> FDateFields; // case-folded names
    QSet<QString> FNumberFields;
    QSet<QString> FLobFields;
    QStringList FNumericNames;
    bool FHasBinaryLob = false;
    QString FWriteTableName;
};
