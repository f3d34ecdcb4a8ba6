#pragma once

#include "core/NameValueList.h"
#include "dbaccess/DBFieldType.h"
#include "parse/DateFormatParser.h"
#include "platform/Object.h"

#include <QLocale>
#include <QString>
#include <QStringList>

#include <memory>

// The structure of a source or destination item during a conversion: fields, their types, their
// date formats and null texts, and the date-format parser of the database kind.
class TTableStruct : public TObject {
public:
    // The locale is the user's: it reads floating-point sample values and is given to the parser.
    explicit TTableStruct(const QLocale& locale = QLocale());
    ~TTableStruct() override;
    TTableStruct(const TTableStruct&) = delete;
    TTableStruct& operator=(const TTableStruct&) = delete;

    TNameValueList DateFormats; // field = date format, or "auto detect"
    TNameValueList NullIfs; // field = the text that stands for null
    QStringList NumberFields; // fields whose sample values are all numbers
    QStringList FieldNames; // every field, in order
    TNameValueList FieldDBTypes; // field = database type text
    TNameValueList FieldTypes; // field = data-access field type name ("ftString", ...)
    TNameValueList FieldPrecisions; // exact decimals: field = "(precision,scale)"
    QStringList SelectedFields; // the fields taking part, in order
    QString SchemaName;
    QString TableName;
    QString LoadType = QStringLiteral("Replace");
    QString UpdateKey;
    QString ReadFault; // why the fields of an existing table could not be read; empty when they were

    const QString& DBType() const { return FDBType; }
    TDateFormatParser* DateFormatParser() const { return FDateFormatParser.get(); }
    const QLocale& Locale() const { return FLocale; }

    void Clear();
    // A new kind gets the parser registered for it ("UDBFDateFormatParser.TDBFDateFormatParser");
    // an empty name gets the generic parser. An unregistered kind raises and changes nothing.
    void SetDBType(const QString& name);
    void SetSelectedFields(const QStringList& names);
    // The place of a field among SelectedFields (names compared without case), -1 when not there.
    int SelectedIndexOf(const QString& name) const;
    // FieldTypes through the enum: ftUnknown for a field without a (known) type.
    TFieldType FieldType(const QString& name) const { return TextToFieldType(FieldTypes.Values(name)); }
    void SetFieldType(const QString& name, TFieldType type) { FieldTypes.SetValue(name, FieldTypeToText(type)); }
    // Exact decimals keep their digits: precision and scale beside the type.
    void SetFieldPrecision(const QString& name, int precision, int scale);
    // One entry per selected field: name = its data-access type name ("ftUnknown" when untyped),
    // with "(precision,scale)" for an exact decimal whose precision is known.
    TNameValueList GetFieldTypeNames() const;
    bool IsDateTimeField(const QString& name) const;
    bool HasExplicitDateFormats() const;

    void ReadSourceSample(const TSampleRows& rows);
    void ReadSourceSampleForToFile(const TSampleRows& rows);
    void ReadSourceSampleForFieldTypes(const TSampleRows& rows);

    // Column tests over sample rows; empty texts and "N/A" do not count.
    static bool IsNumberColumn(const TSampleRows& rows, int column);
    static bool IsIntegerColumn(const TSampleRows& rows, int column);
    bool IsFloatColumn(const TSampleRows& rows, int column) const;
    static bool IsLongTextColumn(const TSampleRows& rows, int column);

    // The parser class registered for a database kind, or the generic parser for an empty name.
    static std::unique_ptr<TDateFormatParser> CreateDateFormatParser(const QString& dbType);

private:
    // The column of a selected field in the sample rows; raises when the first row is too short.
    int SampleColumnOf(const QString& field, const TSampleRows& rows) const;
    // The detected vocabulary format of a column when it is a usable date format, else empty.
    QString DetectedDateFormat(const TSampleRows& rows, int column) const;

    QLocale FLocale;
    QString FDBType;
    std::unique_ptr<TDateFormatParser> FDateFormatParser;
};
