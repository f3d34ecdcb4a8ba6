/*
 * Converts table values into the bytes, text, numbers, logicals and date digits that field
 * encodings write, and throws TException naming the value and field when a value cannot be
 * converted. Text goes through the converter of the set code page, or else through the system ANSI
 * one, whose converter is cached until that page changes. TextEncoder caches a direct encoder for
 * whichever converter TextConverter last returned; EncodeText and MemoBytes use it and fall back
 * to the converter when it is null. MemoBytes returns a member buffer that its next call
 * overwrites.
 */
#include "dbf/DBFValueCodec.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFTextEncoder.h"
#include "platform/Exception.h"
#include "platform/SystemCodePage.h"
#include "platform/TextConverter.h"

#include <cmath>
#include <limits>

namespace {

// A text that is an integer literal ("-12", "+7") as a 64-bit number.
bool ParseInteger(QStringView text, qint64& result)
{
    bool ok = false;
    // toLongLong fails on an empty text, a fraction such as "1.5" or a number beyond 64 bits, so
    // AsInteger then takes its rounding path.
    result = text.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

void TDBFValueCodec::SetCodePage(int codePage)
{
    // Code page 0 leaves FEncoding null, which makes TextConverter and TextCodePage follow the
    // system's ANSI page.
    FEncoding = codePage ? &TTextConverter::ForCodePage(codePage) : nullptr;
}

int TDBFValueCodec::TextCodePage() const
{
    return FEncoding ? FEncoding->CodePage() : TSystemCodePage::Ansi();
}

const TTextConverter& TDBFValueCodec::TextConverter() const
{
    if (FEncoding)
        return *FEncoding;
    const int codePage = TSystemCodePage::Ansi();
    // The system page is asked on every call, and a new converter is fetched only when it differs
    // from the one cached.
    if (!FAnsiConverter || codePage != FAnsiCodePage) {
        FAnsiConverter = &TTextConverter::ForCodePage(codePage);
        FAnsiCodePage = codePage;
    }
    return *FAnsiConverter;
}

const TDBFTextEncoder* TDBFValueCodec::TextEncoder() const
{
    const TTextConverter& converter = TextConverter();
    // Any change of converter, by SetCodePage or by the system page, shows as a new address and so
    // gives a fresh encoder; a null result from For is cached the same way.
    if (&converter != FEncoderConverter) {
        FEncoder = TDBFTextEncoder::For(converter);
        FEncoderConverter = &converter;
    }
    return FEncoder;
}

QByteArray TDBFValueCodec::ValueBytes(const TVirtualValue& value) const
{
    switch (value.ValueType) {
    case vkNull:
        return {};
    case vkBytes:
        return value.BytesValue;
    case vkInteger:
    case vkFloat:
        // Number text is all ASCII (digits, sign, point), so Latin-1 loses nothing.
        return value.AsText().toLatin1();
    case vkText:
    case vkWideText:
    case vkMemoText:
        return TextConverter().Encode(value.TextValue);
    default:
        throw TException(QStringLiteral("Unknown ValueType %1").arg(value.ValueType));
    }
}

int TDBFValueCodec::EncodeText(const TVirtualValue& value, char* out, int width) const
{
    // -1 tells the caller to encode through ValueBytes instead.
    if (!value.IsText())
        return -1;
    const TDBFTextEncoder* encoder = TextEncoder();
    return encoder ? encoder->Encode(value.TextValue, out, width) : -1;
}

const QByteArray& TDBFValueCodec::MemoBytes(const TVirtualValue& value)
{
    // A buffer that once held a very large value is not kept for the small ones after it.
    constexpr qsizetype kKeptCapacity = 1 << 20;
    // A buffer grown past 1 MiB is released, so a single large memo does not keep that memory for
    // the values after it.
    if (FMemoBytes.capacity() > kKeptCapacity)
        FMemoBytes = QByteArray();
    const TDBFTextEncoder* encoder = value.IsText() ? TextEncoder() : nullptr;
    // Without a direct encoder, or for text too long for an int width, the value goes through the
    // converter.
    if (!encoder || value.TextValue.size() > std::numeric_limits<int>::max()) {
        FMemoBytes = ValueBytes(value);
        return FMemoBytes;
    }
    const auto size = static_cast<int>(value.TextValue.size());
    // One byte per character is enough because a direct encoder exists only for code pages of one
    // byte a character.
    FMemoBytes.resize(size);
    encoder->Encode(value.TextValue, FMemoBytes.data(), size);
    return FMemoBytes;
}

QString TDBFValueCodec::ValueText(const TVirtualValue& value)
{
    // Only kinds from vkNull to vkBytes are accepted; anything outside that range throws before
    // AsText is asked.
    if (value.ValueType < vkNull || value.ValueType > vkBytes)
        throw TException(QStringLiteral("Unknown ValueType %1").arg(value.ValueType));
    return value.AsText();
}

double TDBFValueCodec::AsFloat(const QString& fieldName, const TVirtualValue& value)
{
    switch (value.ValueType) {
    case vkInteger:
        return static_cast<double>(value.IntValue);
    case vkFloat:
        return value.FloatValue;
    case vkNull:
        return 0.0;
    default: {
        const QString text = ValueText(value);
        // A blank text counts as 0, like a null.
        if (text.trimmed().isEmpty())
            return 0.0;
        if (const auto number = ParseDecimalNumber(QStringView(text)))
            return *number;
        throw TException(
            QStringLiteral("\"%1\" is not a valid floating point value for the field %2").arg(text, fieldName));
    }
    }
}

qint64 TDBFValueCodec::AsInteger(const QString& fieldName, const TVirtualValue& value, qint64 minimum, qint64 maximum)
{
    qint64 result = 0;
    if (value.ValueType == vkInteger) {
        result = value.IntValue;
    } else if (value.IsText() && ParseInteger(value.TextValue, result)) {
        // exact
    } else {
        // std::round takes halves away from zero: "2.5" gives 3 and "-2.5" gives -3.
        const double number = std::round(AsFloat(fieldName, value));
        // The negated test also rejects NaN, and it runs before the cast so that no out-of-range
        // double is converted.
        if (!(number >= double(minimum) && number <= double(maximum)))
            throw TException(
                QStringLiteral("The value %1 is out of range for the field %2").arg(ValueText(value), fieldName));
        result = static_cast<qint64>(number);
    }
    // This catches the exact paths, which skip the test above.
    if (result < minimum || result > maximum)
        throw TException(QStringLiteral("The value %1 is out of range for the field %2").arg(result).arg(fieldName));
    return result;
}

bool TDBFValueCodec::AsBool(const TVirtualValue& value)
{
    switch (value.ValueType) {
    case vkInteger:
        return value.IntValue != 0;
    case vkFloat:
        return value.FloatValue != 0.0;
    default:
        break;
    }
    // Compared in place, case-insensitively: no trimmed upper-case copy per value.
    const QString other = value.IsText() ? QString() : ValueText(value);
    const QStringView text = QStringView(value.IsText() ? value.TextValue : other).trimmed();
    static constexpr QLatin1StringView kTrue[] = {QLatin1StringView("T"), QLatin1StringView("TRUE"),
        QLatin1StringView("Y"), QLatin1StringView("YES"), QLatin1StringView(".T.")};
    static constexpr QLatin1StringView kFalse[] = {QLatin1StringView("F"), QLatin1StringView("FALSE"),
        QLatin1StringView("N"), QLatin1StringView("NO"), QLatin1StringView(".F.")};
    if (text.isEmpty())
        return false;
    for (const QLatin1StringView word : kTrue) {
        if (text.compare(word, Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const QLatin1StringView word : kFalse) {
        if (text.compare(word, Qt::CaseInsensitive) == 0)
            return false;
    }
    // Any other text is read as a number: "0.00" gives false and "2" gives true.
    if (const auto number = ParseDecimalNumber(text))
        return *number != 0.0;
    throw TException(QStringLiteral("\"%1\" is not a valid boolean value").arg(ValueText(value)));
}

bool TDBFValueCodec::DateDigits(const TVirtualValue& value, char* digits)
{
    // The text without "-", blanks before it skipped, its first 8 characters.
    int year = 0;
    int month = 0;
    int day = 0;
    // A text whose moment the writer has already read is trusted without parsing, provided it
    // holds at least ten characters.
    const bool known = value.IsText() && value.MomentKnown && value.TextValue.size() >= 10;
    if (value.IsText() && (known || IsoDateParts(value.TextValue, year, month, day))) {
        // "yyyy-mm-dd" at the start, as the writers give dates, read in place; a writer that has
        // already read the moment has checked it.
        static constexpr int kDigitAt[8] = {0, 1, 2, 3, 5, 6, 8, 9};
        for (int i = 0; i < 8; ++i)
            digits[i] = static_cast<char>(value.TextValue[kDigitAt[i]].unicode());
        return known || GregorianJulianDay(year, month, day).has_value();
    }
    const QString text = value.IsText() ? value.TextValue : ValueText(value);
    int count = 0;
    // Dashes are skipped anywhere and blanks only before the first kept character, so "12-34-5678"
    // gives "12345678". Any non-ASCII character fails at once, and fewer than eight kept
    // characters fail at the end.
    for (QChar c : text) {
        if (c == QLatin1Char('-') || (count == 0 && c.isSpace()))
            continue;
        if (c.unicode() > 0x7F)
            return false;
        digits[count++] = static_cast<char>(c.unicode());
        if (count == 8)
            break;
    }
    return count == 8 && CompactDateToJulianDay(digits, 8).has_value();
}

int TDBFValueCodec::NumberText(const QString& fieldName, const TVirtualValue& value, int width, int decimals, char* out)
{
    int length = 0;
    // A null value keeps dtBlank and so yields length 0.
    TDecimalTextStatus status = dtBlank;
    switch (value.ValueType) {
    case vkNull:
        break;
    case vkInteger:
        status = FormatDecimalNumber(value.IntValue, width, decimals, out, length);
        break;
    case vkFloat:
        status = FormatDecimalNumber(value.FloatValue, width, decimals, out, length);
        break;
    case vkText:
    case vkWideText:
    case vkMemoText:
        status = FormatDecimalText(value.TextValue, width, decimals, out, length);
        break;
    default:
        status = FormatDecimalText(ValueText(value), width, decimals, out, length);
    }
    switch (status) {
    case dtOk:
        return length;
    case dtBlank:
        return 0;
    case dtNotANumber:
        throw TException(QStringLiteral("\"%1\" is not a valid floating point value for the field %2")
                             .arg(ValueText(value), fieldName));
    case dtTooWide:
        // A value that is too wide leaves the switch and throws below, because any text written in
        // its place would be a different number.
        break;
    }
    // Anything written instead would be another number.
    throw TException(QStringLiteral("The value %1 does not fit in the field %2 (width %3, %4 decimals)")
                         .arg(ValueText(value), fieldName)
                         .arg(width)
                         .arg(decimals));
}
