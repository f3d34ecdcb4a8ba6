#pragma once

#include "platform/Object.h"

#include <QLocale>
#include <QString>

#include <cstdint>

// The ways a number or boolean text can be written.
enum class TNumberFormat : std::uint8_t {
    nfUndefined, // not detected yet
    nfNethedland, // 1.234,5 and 5- (comma decimal, dot thousands, trailing minus)
    nfBoolean,
    nfHex,
    nfDollar,
    nfNumberInt,
    nfNumberLong,
    nfNormal
};

// "nfUndefined", "nfNethedland", ... as written to the log.
QString NumberFormatName(TNumberFormat format);

// Recognises how a number text is written and rewrites texts of that way into plain decimals.
class TNumberFormatParser : public TObject {
public:
    explicit TNumberFormatParser(const QLocale& locale = QLocale());

    // The user's decimal separator, taken at construction.
    const QString& DecimalSeparator() const { return FDecimalSeparator; }

    // Never nfUndefined.
    TNumberFormat DetectFormat(const QString& text) const;
    // The text as a plain decimal for a statement: "." and no thousands separators. An invalid
    // hexadecimal text raises TException.
    QString Normalize(const QString& text, TNumberFormat format) const;

private:
    QString FDecimalSeparator;
};
