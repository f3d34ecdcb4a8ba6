#pragma once

#include "dbf/DBFFieldDescriptors.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// A key or FOR expression of another xBase program's index tag, compiled against the table's
// fields so that this program can keep such a tag current. The expressions are the ones xBase
// programs commonly index on: fields, "+" of character values, the functions of the table in
// DBFKeyExpression.cpp (UPPER, DTOS, STR, SUBSTR, ...), literals, comparisons, .AND., .OR., .NOT.
// and DELETED(). Everything else is refused with the reason, and the tag stays another program's.
//
// Values follow Harbour's and FoxPro's rules: character values keep their trailing blanks (a
// field's text as stored), UPPER() and LOWER() change ASCII letters only, STR() rounds half away
// from zero and gives asterisks when the number does not fit, "=" of character values compares
// the left one's beginning with the right one (EXACT off), "==" compares them whole.
class TDBFKeyExpression {
public:
    // 'C' character, 'N' number, 'D' date (as DTOS() text), 'L' logical.
    using TType = char;
    // The field of a name (upper case, as written), -1 for none.
    using TFieldNoOf = std::function<int(const QString& name)>;
    using TFieldOf = std::function<const TDBFFieldInfo&(int fieldNo)>;

    // The compiled expression, or null with the reason.
    static std::shared_ptr<const TDBFKeyExpression> Compile(
        const QByteArray& text, const TFieldNoOf& fieldNo, const TFieldOf& field, QString& reason);

    TType Type() const;
    // The width of a character result, -1 when it varies from record to record (ALLTRIM()).
    int Width() const;
    // The most bytes a character result takes.
    int MaxWidth() const;
    // Decimals of a number result (as STR() would give them).
    int Decimals() const;
    // The fields the expression reads, in the order it names them first.
    const std::vector<int>& FieldNos() const { return FFieldNos; }
    const QByteArray& Text() const { return FText; }

    // The value of a character (or date) expression for a record image.
    QByteArray TextOf(const char* record) const;
    // The value of a number expression.
    double NumberOf(const char* record) const;
    // The value of a logical expression (a FOR condition).
    bool TruthOf(const char* record) const;

    struct TNode;
    ~TDBFKeyExpression();
    TDBFKeyExpression();

    // STR() of a number: right-aligned in width, rounded to decimals, asterisks when it does not fit.
    static QByteArray Str(double value, int width, int decimals);

private:
    std::unique_ptr<TNode> FRoot;
    std::vector<int> FFieldNos;
    QByteArray FText;
};
