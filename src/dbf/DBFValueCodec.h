#pragma once

#include "dbf/DBFTypes.h"

#include <QByteArray>
#include <QString>

class TDBFTextEncoder;
class TTextConverter;

// The text of a table in its code page and the conversions of values into bytes, text, numbers,
// logicals and dates that every format's field encodings use. Messages name the field at fault.
class TDBFValueCodec {
public:
    // 0: the system's ANSI code page, looked up again whenever it changes.
    void SetCodePage(int codePage);
    // The code page of C-field and memo text.
    int TextCodePage() const;
    const TTextConverter& TextConverter() const;
    // The direct encoder of the text code page; nullptr for a code page of more bytes a character.
    const TDBFTextEncoder* TextEncoder() const;

    QByteArray ValueBytes(const TVirtualValue& value) const;
    // A text value encoded straight into width bytes at out, as ValueBytes and CutToCharBoundary
    // would give them; -1 when the value is no text or the code page needs the converter.
    int EncodeText(const TVirtualValue& value, char* out, int width) const;
    // The bytes of a memo value, in a buffer reused (valid until the next call).
    const QByteArray& MemoBytes(const TVirtualValue& value);

    static QString ValueText(const TVirtualValue& value);
    static double AsFloat(const QString& fieldName, const TVirtualValue& value);
    static qint64 AsInteger(const QString& fieldName, const TVirtualValue& value, qint64 minimum, qint64 maximum);
    static bool AsBool(const TVirtualValue& value);
    // The number text of a value with exactly `decimals` fraction digits, right for `width`
    // characters; 0 for a blank text (no value). A value that is no number or does not fit
    // fails with a message naming the field and the value.
    static int NumberText(const QString& fieldName, const TVirtualValue& value, int width, int decimals, char* out);
    // The eight characters of a D value; false when they are no valid yyyymmdd date.
    static bool DateDigits(const TVirtualValue& value, char* digits);

private:
    const TTextConverter* FEncoding = nullptr;
    // Without a code page of its own the table follows the system's, looked up again only when
    // that changes; the direct encoder belongs to the converter last asked for.
    mutable int FAnsiCodePage = -1;
    mutable const TTextConverter* FAnsiConverter = nullptr;
    mutable const TTextConverter* FEncoderConverter = nullptr;
    mutable const TDBFTextEncoder* FEncoder = nullptr;
    QByteArray FMemoBytes;
};
