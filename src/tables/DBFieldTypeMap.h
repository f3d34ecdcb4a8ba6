#pragma once

#include "core/NameValueList.h"
#include "platform/Object.h"

#include <QString>

// Maps a column type text of one database kind to a type text of another: the base name goes
// through the source kind's table to a generic name, the generic name through the target kind's
// table to the target's name, and the size is carried over and adjusted. Only the "mysql" source
// and the "dbf" target are filled; every other kind leaves its table unset. DBF into MySQL has a
// table of its own, from the DBF field type straight to the MySQL type.
class TDBFieldTypeMap : public TObject {
public:
    TDBFieldTypeMap();

    void SetSourceDBType(const QString& name);
    void SetDestDBType(const QString& name);
    const QString& SourceDBType() const { return FSourceDBType; }
    const QString& DestDBType() const { return FDestDBType; }
    const QString& SourceKind() const { return FSourceKind; }
    const QString& DestKind() const { return FDestKind; }

    // Empty when either table is missing.
    QString ConvertType(const QString& sourceTypeText) const;
    // Whether the source kind's table names the type (others map as "other").
    bool KnowsSourceType(const QString& sourceTypeText) const;
    // Column = target type for column = source type; between equal kinds the types are copied.
    TNameValueList ConvertTypes(const TNameValueList& types) const;

private:
    QString FSourceDBType;
    QString FDestDBType;
    QString FSourceKind; // normalised, lower case
    QString FDestKind;
    const TNameValueList* FSourceTable = nullptr;
    const TNameValueList* FDestTable = nullptr;
};

// The DBF number type that holds every value of an exact decimal of that precision and scale:
// a sign, at least one integer digit, and the point when there are decimals.
QString ExactDecimalToDBF(int precision, int scale);

// One column type text taken apart: "decimal(10,2) unsigned" is base "decimal", arguments
// "10,2", suffix "(10,2)" and unsigned.
struct TColumnTypeText {
    QString Base; // trimmed, lower case, without modifiers and size
    QString Args; // the text inside the parentheses, as written
    QString Suffix; // the parentheses as written, empty when there are none
    bool Unsigned = false;

    static TColumnTypeText Parse(const QString& text);
    // The arguments split at "," outside quotes, each unquoted ("enum('a','b,c')" -> a, b,c).
    QStringList ArgList() const;
    // The first argument as a number; fallback when there is none.
    int Size(int fallback) const;
};
