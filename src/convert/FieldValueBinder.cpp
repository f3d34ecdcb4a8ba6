// A source text's way into exactly the value a destination field holds, or its failure: the NULL
// texts, the conversions and the binding (the field's own checks are TTargetField's).
#include "convert/FieldValueBinder.h"

#include "convert/DecimalText.h"
#include "convert/SqlCreator.h"
#include "core/TableStruct.h"
#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"
#include "dbaccess/DBProvider.h"
#include "dbf/DBFEncoding.h"
#include "log/Log.h"
#include "parse/DateFormatParser.h"
#include "platform/Exception.h"
#include "platform/TextConverter.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// The text equals the lower-case ASCII word, letters in any case (and no other letter folds to one).
bool IsWordAnyCase(QStringView text, const char* word)
{
    qsizetype i = 0;
    for (; word[i] != 0; ++i) {
        if (i >= text.size())
            return false;
        char16_t c = text[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c + (u'a' - u'A'));
        if (c != char16_t(word[i]))
            return false;
    }
    return i == text.size();
}

} // namespace

bool ReadBooleanText(QStringView text, bool& value)
{
    static const char* const trueTexts[] = {"1", "true", "t", "yes", "y", ".t."};
    static const char* const falseTexts[] = {"0", "false", "f", "no", "n", ".f."};
    const QStringView key = text.trimmed();
    for (const char* t : trueTexts) {
        if (IsWordAnyCase(key, t)) {
            value = true;
            return true;
        }
    }
    for (const char* f : falseTexts) {
        if (IsWordAnyCase(key, f)) {
            value = false;
            return true;
        }
    }
    return false;
}

QString ValueFailure(int row, const QString& column, const QString& value, const QString& reason)
{
    // Long values are shortened in the message only; the bad-record file keeps them whole.
    if (value.isNull())
        return QStringLiteral("Row %1, column %2, value NULL: %3").arg(row).arg(column, reason);
    return QStringLiteral("Row %1, column %2, value \"%3\": %4").arg(row).arg(column, LogValue(value), reason);
}

// ---- TFieldValueBinder

namespace {

// Powers of ten a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13,
    1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A decimal of at most 15 digits, such as most DOUBLE texts of a source, as the nearest double
// without a general reader: its digits as a whole number and the power of ten it is divided by
// are both exact doubles, and one division rounds correctly. False for anything longer.
bool ShortDecimalToDouble(QStringView canonical, double& value)
{
    constexpr qsizetype kMostDigits = 15;
    const qsizetype n = canonical.size();
    if (n == 0 || n > kMostDigits + 2)
        return false;
    const char16_t* c = reinterpret_cast<const char16_t*>(canonical.data());
    const bool negative = c[0] == u'-';
    quint64 digits = 0;
    qsizetype count = 0;
    qsizetype point = -1; // where the point is, among the characters
    for (qsizetype i = negative ? 1 : 0; i < n; ++i) {
        const unsigned digit = unsigned(c[i]) - unsigned(u'0');
        if (digit <= 9) {
            digits = digits * 10 + digit;
            ++count;
        } else if (c[i] == u'.' && point < 0) {
            point = i;
        } else {
            return false;
        }
    }
    if (count == 0 || count > kMostDigits)
        return false;
    const qsizetype decimals = point < 0 ? 0 : n - 1 - point;
    const double magnitude = double(digits) / kExactPowersOfTen[decimals];
    value = negative ? -magnitude : magnitude;
    return true;
}

// The double nearest a canonical decimal, read from its bytes: Qt's number reading goes through
// the locale machinery, which cost a third of a conversion's time with one double per row. Texts
// beyond a double's range are left to Qt, which decides what they become as before.
double CanonicalToDouble(QStringView canonical)
{
    double shortValue = 0;
    if (ShortDecimalToDouble(canonical, shortValue))
        return shortValue;
    char text[64];
    if (canonical.size() <= qsizetype(sizeof text)) {
        for (qsizetype i = 0; i < canonical.size(); ++i)
            text[i] = char(canonical[i].unicode()); // canonical text is ASCII
        const char* end = text + canonical.size();
        double value = 0;
        const auto read = std::from_chars(text, end, value);
        if (read.ec == std::errc() && read.ptr == end)
            return value;
    }
    return canonical.toDouble();
}

bool IsOneOf(const QString& text, std::initializer_list<const char*> list)
{
    for (const char* item : list) {
        if (text == QLatin1String(item))
            return true;
    }
    return false;
}

bool IsNotApplicable(QStringView trimmed)
{
    return trimmed.size() == 3 && trimmed.compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0;
}

bool IsNoNumber(QStringView trimmed)
{
    return trimmed.isEmpty() || trimmed == u"-" || trimmed == u"--" || IsNotApplicable(trimmed);
}

// A date text that stands for NULL, blanks at either end aside; no copy is made of a text that
// has none.
bool IsNullDateText(const QString& text)
{
    if (text.isEmpty() || (!text.front().isSpace() && !text.back().isSpace()))
        return TFieldValueBinder::IsNullDate(text);
    return TFieldValueBinder::IsNullDate(text.trimmed());
}

// The view's text in text, written into text's own storage when nothing else holds it (a
// shared string is never written into: it gets storage of its own).
const QString& AssignReusing(QString& text, QStringView view)
{
    if (text.isDetached() && text.capacity() >= view.size())
        text.resize(view.size());
    else
        text = QString(view.size(), Qt::Uninitialized);
    std::copy(view.begin(), view.end(), text.data());
    return text;
}

// The text bound to the parameter, shared with the caller when it keeps the text until the row
// is written, else copied.
void PutText(TDBParam& param, const QString& text, bool share)
{
    if (share)
        param.ShareText(text);
    else
        param.SetText(text);
}

// A date or date-time text with its moment already read, shared or copied as by PutText.
void PutDateTime(TDBParam& param, const QString& text, qint64 julianDay, qint64 msecsOfDay, bool share)
{
    if (share)
        param.ShareDateTime(text, julianDay, msecsOfDay);
    else
        param.SetDateTime(text, julianDay, msecsOfDay);
}

bool IsBinaryFloat(const TTargetField& target, TFieldType type)
{
    return (type == TFieldType::ftFloat || type == TFieldType::ftSingle || type == TFieldType::ftExtended)
        && (!target.IsKnown() || target.Precision() == 0);
}

const TTargetField& UnknownTarget()
{
    static const TTargetField unknown;
    return unknown;
}

constexpr int kSubstitutionsLogged = 5;

const QString kNoTableStruct = QStringLiteral("No destination table is set to take the values.");

// "row 2, column " for the place of a substituted value in row index 1.
QString SubstitutedPlace(int row)
{
    return QStringLiteral("row %1, column ").arg(row + 1);
}

} // namespace

TFieldValueBinder::TFieldValueBinder()
    : FNumberParser(std::make_unique<TNumberFormatParser>(QLocale::c()))
{
}

TFieldValueBinder::~TFieldValueBinder() = default;

void TFieldValueBinder::SetTableStruct(TTableStruct* tableStruct)
{
    FTableStruct = tableStruct;
    FHelper = tableStruct ? TDBObjectFactory::CreateDBHelper(tableStruct->DBType()) : nullptr;
    if (tableStruct)
        FNumberParser = std::make_unique<TNumberFormatParser>(QLocale::c());
    FFields.clear();
}

const TTargetField& TFieldValueBinder::TargetField(int index) const
{
    return index >= 0 && std::size_t(index) < FTargetFields.size() ? FTargetFields[std::size_t(index)]
                                                                     : UnknownTarget();
}

QString TFieldValueBinder::FieldName(int index) const
{
    return FTableStruct->SelectedFields.value(index);
}

void TFieldValueBinder::Prepare(const TSqlCreator& statements)
{
    if (!FTableStruct)
        throw TException(kNoTableStruct);
    if (TDateFormatParser* parser = FTableStruct->DateFormatParser())
        parser->ResetCaches();
    FDateTrace.clear();
    FStatements = &statements;
    DescribeFields();
}

void TFieldValueBinder::DescribeFields()
{
    if (!FTableStruct)
        throw TException(kNoTableStruct);
    FFields.clear();
    FBytesPlans.clear();
    for (int i = 0; i < int(FTableStruct->SelectedFields.size()); ++i) {
        TField field;
        field.Target = TargetField(i);
        const TTargetField& target = field.Target;
        const TFieldType structType = FTableStruct->FieldType(FieldName(i));
        field.Type = target.IsKnown() ? target.Type() : structType;
        const TFieldType type = field.Type;
        if (IsMemoFieldType(type))
            field.Kind = TBindKind::Memo;
        else if (IsBinaryFieldType(type))
            field.Kind = TBindKind::Binary;
        else if (IsIntegerFieldType(type) || IsFloatFieldType(type))
            field.Kind = TBindKind::Number;
        else if (type == TFieldType::ftBoolean)
            field.Kind = TBindKind::Boolean;
        else if (IsDateTimeFieldType(type))
            field.Kind = TBindKind::DateTime;
        field.Integer = IsIntegerFieldType(type);
        field.BinaryFloat = IsBinaryFloat(target, type);
        field.NullText = NullTextOf(FieldName(i));
        // The destination's own field type decides when it is known; the statements' kinds otherwise.
        field.LiteralDate = target.IsKnown() ? target.IsDateTime() : FStatements && FStatements->IsDateField(i);
        field.LiteralBoolean = target.IsKnown() ? target.IsBoolean() : structType == TFieldType::ftBoolean;
        field.LiteralNumber = target.IsKnown() ? target.IsNumber() : FStatements && FStatements->IsNumberField(i);
        FFields.push_back(std::move(field));
    }
}

inline TFieldValueBinder::TField& TFieldValueBinder::Field(int index)
{
    if (std::size_t(index) >= FFields.size())
        DescribeFields();
    return FFields.at(std::size_t(index));
}

std::optional<QString> TFieldValueBinder::NullTextOf(const QString& fieldName) const
{
    if (!FTableStruct || FTableStruct->NullIfs.IsEmpty())
        return std::nullopt;
    const int at = FTableStruct->NullIfs.IndexOfName(fieldName);
    if (at < 0)
        return std::nullopt;
    return FTableStruct->NullIfs.Value(at);
}

bool TFieldValueBinder::IsNullDate(const QString& text)
{
    if (text.isEmpty())
        return true;
    // Every NULL text starts with "0" or "n": other values are told apart at their first character.
    // 1899-12-31 and 1900-01-01 are ordinary dates; only MySQL's zero dates stand for no value. The
    // word "null" is no date (the source's NULL arrives as no text at all).
    switch (text[0].unicode()) {
    case u'0': {
        static const QRegularExpression zeroDate(QStringLiteral("\\A0000-00-00(?: 00:00:00(?:\\.0+)?)?\\z"));
        return IsOneOf(text, {"00-00-0000", "0/0/0 0:0:0.0"}) || zeroDate.match(text).hasMatch();
    }
    case u'n':
    case u'N':
        return text.compare(QLatin1String("N/A"), Qt::CaseInsensitive) == 0;
    default:
        return false;
    }
}

// ---- binding to a parameter

void TFieldValueBinder::Bind(TDBParam& param, int row, int index, const QString& text, bool kept)
{
    TField& field = Field(index);
    param.Clear();
    param.SetDataType(field.Type);
    if (IsNullValue(field, text)) {
        CheckNullFits(field);
        return;
    }
    switch (field.Kind) {
    case TBindKind::Memo:
    case TBindKind::Text:
        // An empty memo text is an empty text, not NULL; the store encodes it in the table's code page.
        CheckText(row, index, field, text);
        PutText(param, text, kept);
        return;
    case TBindKind::Binary: {
        const TTargetField& target = field.Target;
        const QString hex = text.trimmed();
        param.SetBytes(target.IsKnown() ? target.CheckedBytes(hex) : QByteArray::fromHex(hex.toLatin1()));
        return;
    }
    case TBindKind::Number:
        BindNumber(param, row, index, field, text, kept);
        return;
    case TBindKind::Boolean: {
        const QStringView trimmed = QStringView(text).trimmed();
        if (trimmed.isEmpty() || IsNotApplicable(trimmed))
            return;
        bool flag = false;
        if (!ReadBooleanText(trimmed, flag))
            throw TException(QStringLiteral("not a boolean value"));
        param.SetInteger(flag ? 1 : 0);
        return;
    }
    case TBindKind::DateTime:
        BindDate(param, row, index, field, text, kept);
        return;
    }
}

void TFieldValueBinder::CheckNullFits(const TField& field) const
{
    if (!field.Target.NullStoredAsZero() || FNullAsZero)
        return;
    throw TException(QStringLiteral("the field has no form for NULL in this table format and would store 0; give the "
                                    "row a value in the query, or let such NULLs be stored as 0 (dbf_null_as_zero=true "
                                    "on the command line, NullAsZero=1 in the session)"));
}

// Inline, as SetNumber below: small steps taken for every value of their kind.
inline void TFieldValueBinder::CheckText(int row, int index, const TField& field, const QString& text)
{
    const TTargetField& target = field.Target;
    if (!target.IsKnown())
        return;
    bool substituted = false;
    target.CheckText(text, substituted);
    if (substituted) {
        if (!FReplaceUnmappable)
            RefuseUnmappable(target, text);
        NoteSubstitution(row, index);
    }
}

void TFieldValueBinder::RefuseUnmappable(const TTargetField& target, const QString& text) const
{
    QString character;
    for (qsizetype i = 0; i < text.size() && character.isEmpty(); ++i) {
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QStringView one = QStringView(text).mid(i, length);
        if (!target.Encoding()->CanEncode(one))
            character = one.toString();
        i += length - 1;
    }
    const uint code = character.isEmpty() ? 0 : character.toUcs4().value(0);
    throw TException(QStringLiteral("the character \"%1\" (U+%2) is not in the code page %3 of the field %4; "
                                    "choose a code page that holds it, or let such characters become \"?\" "
                                    "(ReplaceUnmappable=1 in the session, dbf_replace_unmappable=true on the "
                                    "command line)")
            .arg(character, QString::number(code, 16).toUpper().rightJustified(4, u'0'))
            .arg(target.Encoding()->CodePage())
            .arg(target.Name()));
}

void TFieldValueBinder::BindNumber(TDBParam& param, int row, int index, TField& field, const QString& text, bool kept)
{
    const TTargetField& target = field.Target;
    // Database sources deliver numbers in canonical form: checked where they stand, no copy made.
    TCanonicalNumber parts;
    // A canonical text has no fraction zeros to drop, so one reading serves both forms. One to be
    // rounded takes the way of the other forms.
    if (ReadCanonicalDecimal(WithoutFractionZeros(text), parts)
        && !(FRoundNumbers && target.IsKnown() && target.HasFixedDecimals() && parts.Fraction.size() > target.Scale())) {
        if (target.IsKnown())
            target.CheckCanonicalNumber(parts);
        if (field.Integer && parts.Whole) {
            param.SetInteger(parts.Value);
            return;
        }
        if (parts.Text.size() == text.size())
            SetNumber(param, field, parts.Text, text, kept);
        else
            SetNumber(param, field, parts.Text, AssignReusing(field.NumberText, parts.Text), false);
        return;
    }
    const QStringView trimmed = QStringView(text).trimmed();
    if (IsNoNumber(trimmed))
        return;
    // Other forms go through the number parser, whose format detection cannot misread a
    // plain decimal.
    const QString normalized = RoundedToField(row, index, target, PlainNumberText(index, trimmed));
    QString number;
    if (target.IsKnown()) {
        number = target.CheckedNumber(normalized);
    } else {
        if (!IsPlainDecimal(QStringView(normalized).trimmed()))
            throw TException(QStringLiteral("not a number"));
        number = CanonicalDecimal(normalized);
    }
    SetNumber(param, field, number, number, false);
}

inline void TFieldValueBinder::SetNumber(
    TDBParam& param, const TField& field, QStringView canonical, const QString& number, bool shared)
{
    qint64 integer = 0;
    if (field.Integer && ReadWholeNumber(canonical, integer))
        param.SetInteger(integer);
    else if (field.BinaryFloat)
        param.SetDouble(CanonicalToDouble(canonical));
    else
        PutText(param, number, shared); // exact decimal text: never through a double
}

void TFieldValueBinder::BindDate(TDBParam& param, int row, int index, const TField& field, const QString& text, bool kept)
{
    if (row <= 20) // only the first rows' dates are ever logged
        FDateTrace += FieldName(index) + QStringLiteral("=>\"") + text + QStringLiteral("\"    ");
    if (IsNullDateText(text))
        return;
    const TTargetField& target = field.Target;
    qint64 julianDay = 0;
    qint64 msecsOfDay = 0;
    if (target.IsKnown() && target.TakesDateTimeAsIs(text, julianDay, msecsOfDay)) {
        // The form database sources deliver, read once here for a store that can take the moment.
        PutDateTime(param, text, julianDay, msecsOfDay, kept);
        return;
    }
    param.SetText(CheckedDate(index, text, row));
}

// ---- values straight from their source bytes

namespace {

// Whether the eight bytes at p are all printable ASCII (0x20 to 0x7E), by word arithmetic: with no
// byte of 0x80 or more, adding 1 to each byte or taking 0x20 from it cannot carry into the next.
bool IsPrintableAscii8(const unsigned char* p)
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    std::uint64_t word = 0;
    std::memcpy(&word, p, 8);
    if (word & kHighBits)
        return false;
    const bool hasDelete = ((word + kOnes) & kHighBits) != 0;
    const bool hasControl = ((word - 0x20 * kOnes) & ~word & kHighBits) != 0;
    return !hasDelete && !hasControl;
}

// A number as database sources write it: "-" or nothing, digits ("0" alone or no leading zero),
// then "." and digits or nothing; whole and fraction count the digits. False for anything else
// ("+1", "1.", ".5", "01", "1e3", blanks) and for a negative zero: such texts take Bind's way.
bool ReadPlainDecimal(QByteArrayView text, int& whole, int& fraction)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p < end && *p == '-';
    p += negative ? 1 : 0;
    const char* const start = p;
    while (p < end && unsigned(*p - '0') <= 9)
        ++p;
    whole = int(p - start);
    if (whole == 0 || (whole > 1 && *start == '0'))
        return false;
    bool nonZero = whole > 1 || *start != '0';
    fraction = 0;
    if (p < end) {
        if (*p != '.')
            return false;
        const char* const digits = ++p;
        while (p < end && unsigned(*p - '0') <= 9) {
            nonZero = nonZero || *p != '0';
            ++p;
        }
        fraction = int(p - digits);
        if (fraction == 0 || p != end)
            return false;
    }
    return nonZero || !negative;
}

// "yyyy-mm-dd" at the start of text, of a day that exists in the proleptic Gregorian calendar
// (years 1 to 9999, as GregorianJulianDay counts them).
bool ReadPlainDate(const char* c, int& year, int& month, int& day)
{
    const unsigned d[8] = {c[0] - 48u, c[1] - 48u, c[2] - 48u, c[3] - 48u, c[5] - 48u, c[6] - 48u, c[8] - 48u,
        c[9] - 48u};
    if (!((d[0] <= 9) & (d[1] <= 9) & (d[2] <= 9) & (d[3] <= 9) & (d[4] <= 9) & (d[5] <= 9) & (d[6] <= 9) & (d[7] <= 9))
        || c[4] != '-' || c[7] != '-')
        return false;
    year = int(((d[0] * 10 + d[1]) * 10 + d[2]) * 10 + d[3]);
    month = int(d[4] * 10 + d[5]);
    day = int(d[6] * 10 + d[7]);
    return IsGregorianDay(year, month, day);
}

// The widest C field planned; wider ones take Bind's way.
constexpr int kMostTextUnits = 256;

} // namespace

bool TFieldValueBinder::PlanBytes(int index, const TDBDirectField& store)
{
    if (index < 0)
        return false;
    const TField& field = Field(index);
    if (FBytesPlans.size() < FFields.size())
        FBytesPlans.resize(FFields.size());
    TBytesPlan& plan = FBytesPlans[std::size_t(index)];
    plan = {};
    const TTargetField& target = field.Target;
    // A NULLIF text is compared with every value: those fields keep Bind's way.
    if (!target.IsKnown() || field.NullText)
        return false;
    plan.Length = store.Length;
    plan.Decimals = store.Decimals;
    switch (field.Kind) {
    case TBindKind::Number:
        if (store.Type == 'I' && store.Length == 4 && target.Type() == TFieldType::ftInteger)
            plan.Kind = TBytesKind::Integer32;
        else if (store.Type == 'N' && !field.BinaryFloat && target.Precision() == store.Length
            && target.Scale() == store.Decimals && store.Length < 64)
            plan.Kind = TBytesKind::Decimal;
        else if (store.Type == 'B' && store.Length == 8 && field.BinaryFloat && target.Type() == TFieldType::ftFloat)
            plan.Kind = TBytesKind::Double;
        break;
    case TBindKind::DateTime:
        if (store.Type == 'D' && store.Length == 8 && target.Type() == TFieldType::ftDate)
            plan.Kind = TBytesKind::Date;
        else if (store.Type == 'T' && store.Length == 8 && target.Type() == TFieldType::ftDateTime)
            plan.Kind = TBytesKind::DateTime;
        break;
    case TBindKind::Text:
        // Single-byte code pages only: one byte per character, the length without encoding.
        if (store.Type == 'C' && target.Encoding() && target.Encoding()->IsSingleByte() && target.Size() == store.Length
            && store.Length > 0 && store.Length <= kMostTextUnits) {
            plan.Bytes = target.Encoding()->SingleByteTable();
            if (plan.Bytes) {
                plan.Kind = TBytesKind::Text;
                plan.AsciiSame = true;
                for (char16_t unit = 0x20; unit < 0x7F; ++unit)
                    plan.AsciiSame = plan.AsciiSame && (*plan.Bytes)[unit] == char(unit);
            }
        }
        break;
    default:
        break;
    }
    return plan.Kind != TBytesKind::None;
}

bool TFieldValueBinder::PutBytes(int row, int index, QByteArrayView utf8, char* out) const
{
    if (index < 0 || std::size_t(index) >= FBytesPlans.size())
        return false;
    const TBytesPlan& plan = FBytesPlans[std::size_t(index)];
    const char* const text = utf8.data();
    const qsizetype size = utf8.size();
    switch (plan.Kind) {
    case TBytesKind::None:
        return false;
    case TBytesKind::Integer32: {
        int whole = 0;
        int fraction = 0;
        if (!ReadPlainDecimal(utf8, whole, fraction) || fraction > 0 || whole > 10)
            return false;
        const bool negative = text[0] == '-';
        qint64 value = 0;
        for (qsizetype i = negative ? 1 : 0; i < size; ++i)
            value = value * 10 + (text[i] - '0');
        value = negative ? -value : value;
        if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
            return false;
        WriteLE32(out, std::uint32_t(std::int32_t(value)));
        return true;
    }
    case TBytesKind::Decimal: {
        // Right-aligned, the fraction filled with zeros to the field's decimals: the form the
        // store formats such a number in.
        int whole = 0;
        int fraction = 0;
        if (!ReadPlainDecimal(utf8, whole, fraction) || fraction > plan.Decimals)
            return false;
        const int width = (text[0] == '-' ? 1 : 0) + whole + (plan.Decimals > 0 ? 1 + plan.Decimals : 0);
        if (width > plan.Length)
            return false;
        char* at = out + (plan.Length - width);
        std::memset(out, ' ', std::size_t(plan.Length - width));
        std::memcpy(at, text, std::size_t(size));
        at += size;
        if (plan.Decimals > 0 && fraction == 0)
            *at++ = '.';
        std::memset(at, '0', std::size_t(plan.Decimals - fraction));
        return true;
    }
    case TBytesKind::Double: {
        // At most 15 digits: the digits as a whole number and the power of ten they are divided
        // by are both exact doubles, and one division gives the nearest double to the text.
        int whole = 0;
        int fraction = 0;
        if (!ReadPlainDecimal(utf8, whole, fraction) || whole + fraction > 15)
            return false;
        const bool negative = text[0] == '-';
        quint64 digits = 0;
        for (qsizetype i = negative ? 1 : 0; i < size; ++i) {
            if (text[i] != '.')
                digits = digits * 10 + unsigned(text[i] - '0');
        }
        const double magnitude = double(digits) / kExactPowersOfTen[fraction];
        const double value = negative ? -magnitude : magnitude;
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        WriteLE64(out, bits);
        return true;
    }
    case TBytesKind::Date: {
        // The first rows' dates are noted for the log of a failing row: they take Bind's way.
        int year = 0;
        int month = 0;
        int day = 0;
        if (row <= 20 || size != 10 || !ReadPlainDate(text, year, month, day))
            return false;
        static constexpr int kDigitAt[8] = {0, 1, 2, 3, 5, 6, 8, 9};
        for (int i = 0; i < 8; ++i)
            out[i] = text[kDigitAt[i]];
        return true;
    }
    case TBytesKind::DateTime: {
        int year = 0;
        int month = 0;
        int day = 0;
        if (row <= 20 || size != 19 || text[10] != ' ' || text[13] != ':' || text[16] != ':'
            || !ReadPlainDate(text, year, month, day))
            return false;
        const unsigned t[6] = {text[11] - 48u, text[12] - 48u, text[14] - 48u, text[15] - 48u, text[17] - 48u,
            text[18] - 48u};
        if (!((t[0] <= 9) & (t[1] <= 9) & (t[2] <= 9) & (t[3] <= 9) & (t[4] <= 9) & (t[5] <= 9)))
            return false;
        const unsigned hour = t[0] * 10 + t[1];
        const unsigned minute = t[2] * 10 + t[3];
        const unsigned second = t[4] * 10 + t[5];
        const std::optional<std::int64_t> julianDay = GregorianJulianDay(year, month, day);
        if (hour > 23 || minute > 59 || second > 59 || !julianDay)
            return false;
        WriteLE32(out, std::uint32_t(*julianDay));
        WriteLE32(out + 4, ((hour * 60 + minute) * 60 + second) * 1000);
        return true;
    }
    case TBytesKind::Text: {
        // One pass: each character read from its UTF-8 and written as the code page's byte. An
        // empty text (no value to some fields), a control character, a character the code page
        // lacks, a sequence that is not well-formed, and more characters than the field holds
        // take Bind's way. A character of four bytes is two UTF-16 units, which no single-byte
        // code page holds.
        if (size == 0 || size > 3 * qsizetype(plan.Length))
            return false;
        const std::array<char, 65536>& bytes = *plan.Bytes;
        const int length = plan.Length;
        const bool asciiSame = plan.AsciiSame;
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        const auto* const end = p + size;
        const auto continuation = [](unsigned char b) { return (b & 0xC0) == 0x80; };
        int count = 0;
        while (p < end) {
            // Printable ASCII, the bulk of most texts, eight characters a step where the code page
            // keeps it; the eight bytes that are not so go one character at a time.
            if (asciiSame && end - p >= 8 && length - count >= 8 && IsPrintableAscii8(p)) {
                std::memcpy(out + count, p, 8);
                p += 8;
                count += 8;
                continue;
            }
            const auto* const stop = end - p > 8 ? p + 8 : end;
            while (p < stop) {
                if (count == length)
                    return false;
                const unsigned char b = *p;
                char16_t unit = 0;
                if (b < 0x80) {
                    unit = b;
                    ++p;
                } else if (b >= 0xC2 && b <= 0xDF && end - p >= 2 && continuation(p[1])) {
                    unit = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
                    p += 2;
                } else if (b >= 0xE0 && b <= 0xEF && end - p >= 3 && continuation(p[1]) && continuation(p[2])) {
                    unit = char16_t(((b & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
                    if (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF))
                        return false;
                    p += 3;
                } else {
                    return false;
                }
                const char byte = bytes[unit];
                if (unit < 0x20 || byte == 0)
                    return false;
                out[count++] = byte;
            }
        }
        std::memset(out + count, ' ', std::size_t(length - count));
        return true;
    }
    }
    return false;
}

// ---- SQL literals

TFieldValueBinder::TValueForm TFieldValueBinder::NumberForm(int index, const QString& value, int row)
{
    const QStringView trimmed = QStringView(value).trimmed();
    if (IsNoNumber(trimmed))
        return {};
    // A plain decimal is taken as it is; the number parser reads the other forms.
    const TTargetField& target = TargetField(index);
    const QString normalized = RoundedToField(row, index, target, PlainNumberText(index, trimmed));
    // Whatever the target, only a plain decimal number reaches the statement unquoted.
    if (target.IsKnown() && target.IsNumber())
        return {TValueForm::TKind::Number, target.CheckedNumber(normalized), {}};
    if (!IsPlainDecimal(normalized.trimmed()))
        throw TException(QStringLiteral("not a number"));
    return {TValueForm::TKind::Number, CanonicalDecimal(normalized), {}};
}

TFieldValueBinder::TValueForm TFieldValueBinder::TextForm(int index, const QString& value, int row)
{
    const TTargetField& target = TargetField(index);
    if (target.IsKnown() && target.IsBinary())
        return {TValueForm::TKind::Bytes, {}, target.CheckedBytes(value.trimmed())};
    if (target.IsKnown()) {
        bool substituted = false;
        target.CheckText(value, substituted);
        if (substituted) {
            if (!FReplaceUnmappable)
                RefuseUnmappable(target, value);
            NoteSubstitution(row, index);
        }
    }
    return {TValueForm::TKind::Text, value, {}};
}

QString TFieldValueBinder::LiteralOf(const TValueForm& form) const
{
    switch (form.Kind) {
    case TValueForm::TKind::Null:
        return QStringLiteral("null");
    case TValueForm::TKind::Number: {
        // SQL engines read a long unquoted number as a double; quoted, it reaches the field digit for digit.
        qsizetype digits = 0;
        for (QChar c : form.Text)
            digits += c.isDigit() ? 1 : 0;
        return digits > 15 ? u'\'' + form.Text + u'\'' : form.Text;
    }
    case TValueForm::TKind::Bytes:
        return QStringLiteral("X'") + QString::fromLatin1(form.Bytes.toHex().toUpper()) + u'\'';
    case TValueForm::TKind::Keyword:
        return form.Text;
    case TValueForm::TKind::Text:
        break;
    }
    // Quotes, "'&" and line breaks are data: only the kind's escaping touches the text.
    return u'\'' + FHelper->EscapeString(form.Text) + u'\'';
}

QString TFieldValueBinder::Literal(int index, const QString& value, int row)
{
    return LiteralOf(Form(index, value, row));
}

TFieldValueBinder::TValueForm TFieldValueBinder::Form(int index, const QString& value, int row)
{
    const TField& field = Field(index);
    // Entered for every value of a bulk load: the field's name and the value's lower-case form
    // are made only where they are used.
    if (IsNullValue(field, value)) {
        try {
            CheckNullFits(field);
        } catch (const TException& error) {
            throw TException(ValueFailure(row + 1, FieldName(index), value, error.Message()));
        }
        return {};
    }
    try {
        if (field.LiteralNumber && !field.LiteralDate && !field.LiteralBoolean)
            return NumberForm(index, value, row);
        if (!field.LiteralDate && !field.LiteralBoolean)
            return TextForm(index, value, row);
        const QString v = value.trimmed().toLower();
        if (field.LiteralDate) {
            if (IsNullDate(v))
                return {};
            const QString keyword = FHelper->GetDateKeyword();
            if (!keyword.isEmpty() && v == keyword.toLower())
                return {TValueForm::TKind::Keyword, v, {}};
            return {TValueForm::TKind::Text, CheckedDate(index, value, row), {}};
        }
        if (field.LiteralBoolean) {
            if (v.isEmpty() || IsNotApplicable(v))
                return {};
            bool flag = false;
            if (!ReadBooleanText(value, flag))
                throw TException(QStringLiteral("not a boolean value"));
            return {TValueForm::TKind::Number, flag ? QStringLiteral("1") : QStringLiteral("0"), {}};
        }
        if (field.LiteralNumber)
            return NumberForm(index, value, row);
        return TextForm(index, value, row);
    } catch (const TException& error) {
        throw TException(ValueFailure(row + 1, FieldName(index), value, error.Message()));
    }
}

// ---- conversions

QString TFieldValueBinder::PlainNumberText(int index, QStringView trimmed)
{
    const bool parenthesised = trimmed.startsWith(u'(');
    if (parenthesised && !FNegativeInParentheses)
        throw TException(QStringLiteral("not a number (a number in parentheses is read as a negative number only "
                                        "with the number format accounting: NumberFormat=accounting in the session, "
                                        "number_format=accounting on the command line)"));
    // Most values are plain decimals already: taken as they are, without the steps below.
    if (!parenthesised && !FRoundNumbers && IsPlainDecimal(trimmed))
        return trimmed.toString();
    QString inner = InsideParentheses(trimmed).toString().trimmed();
    // A double's shortest text may have an exponent ("1e-20"): written out when numbers are
    // rounded to a field's decimals, as the field then takes such values.
    if (FRoundNumbers)
        inner = WithoutExponent(inner);
    QString normalized = IsPlainDecimal(inner) ? inner : ParseNumber(index, inner).trimmed();
    if (!parenthesised)
        return normalized;
    // "(12.5)" is -12.5; a sign inside as well ("(-5)") says nothing clear.
    if (normalized.isEmpty() || normalized.front() == u'-' || normalized.front() == u'+' || !IsPlainDecimal(normalized))
        throw TException(QStringLiteral("not a number"));
    return u'-' + normalized;
}

QString TFieldValueBinder::RoundedToField(int row, int index, const TTargetField& target, const QString& plain)
{
    if (!FRoundNumbers || !target.IsKnown() || !target.HasFixedDecimals() || !IsPlainDecimal(plain))
        return plain;
    const QString canonical = CanonicalDecimal(plain);
    const qsizetype point = canonical.indexOf(u'.');
    if (point < 0 || canonical.size() - point - 1 <= target.Scale())
        return canonical;
    NoteSubstitution(row, index, TSubstitution::RoundedNumber);
    return RoundedDecimal(canonical, target.Scale());
}

QString TFieldValueBinder::ParseNumber(int, const QString& text)
{
    // Each text by itself, by the C locale's rules whatever the desktop's: "." is the point and
    // no separator groups digits, so "1,234" is no number rather than 1234 on one desktop and
    // 1.234 on another. The forms that no locale writes differently (hexadecimal, "$", a
    // trailing minus, yes/no) are still read.
    const TNumberFormat format = FNumberParser->DetectFormat(text);
    if (format != TNumberFormat::nfDollar && text.contains(u','))
        throw TException(QStringLiteral("not a number (\".\" is the decimal point, and digits are not grouped)"));
    return FNumberParser->Normalize(text, format);
}

QString TFieldValueBinder::ConvertDate(const QString& fieldName, const QString& text)
{
    TDateFormatParser* parser = FTableStruct->DateFormatParser();
    if (!parser)
        return text;
    return parser->ConvertValue(text, FTableStruct->DateFormats.Values(fieldName));
}

QString TFieldValueBinder::CheckedDate(int index, const QString& value, int row)
{
    const TTargetField& target = TargetField(index);
    if (target.IsKnown() && target.IsDateTime())
        return CheckedDateFor(target, index, value, row);
    // Without the destination's description the value is read as a date-time.
    const TFieldType type = FTableStruct->FieldType(FieldName(index));
    TDBFieldDef def;
    def.Name = FieldName(index);
    def.DataType = type == TFieldType::ftDate ? TFieldType::ftDate
        : type == TFieldType::ftTime          ? TFieldType::ftTime
                                              : TFieldType::ftDateTime;
    def.Scale = 9;
    return CheckedDateFor(TTargetField(def, -1), index, value, row);
}

QString TFieldValueBinder::CheckedDateFor(const TTargetField& field, int index, const QString& value, int row)
{
    // An ISO text is what it says: its failure (a finer fraction of a second than the field
    // keeps, say) is final, never a reason to read it through a date format that would drop it.
    try {
        bool rounded = false;
        const QString checked = field.CheckedDateTime(value, FRoundTime, &rounded);
        if (rounded)
            NoteSubstitution(row, index, TSubstitution::RoundedTime);
        return checked;
    } catch (const TException&) {
        if (TTargetField::IsIsoDateTimeText(value))
            throw;
        // Not an ISO text: the field's date format reads it.
    }
    const QString converted = ConvertDate(FieldName(index), value);
    // The date parser answers a text it cannot read with its "no date", 1900-01-01: a real
    // date now, so such a text fails rather than arrive as that day.
    if (converted.startsWith(QLatin1String("1900-01-01")) && !value.contains(QLatin1String("1900"))
        && !ParseDecimalNumber(QStringView(value)))
        throw TException(QStringLiteral("not a date in the date format of the field %1").arg(field.Name()));
    return field.CheckedDateTime(converted);
}

// ---- substitutions

void TFieldValueBinder::NoteSubstitution(int row, int index, TSubstitution kind)
{
    // Characters stored as "?" and values rounded are counted apart, each with its own places.
    TChanges& changes = FChanges[kind == TSubstitution::Unmappable ? 0 : 1];
    if (row != changes.LastRow) {
        changes.LastRow = row;
        changes.LastRowCount = 0;
    }
    ++changes.LastRowCount;
    ++changes.Values;
    if (changes.Places.size() >= kSubstitutionsLogged)
        return;
    changes.Places << SubstitutedPlace(row) + FieldName(index);
    static const char* const kWhat[] = {
        "characters that the code page of table %3 cannot hold are stored as \"?\"",
        "the time is rounded to the fraction of a second the field of table %3 keeps",
        "the number is rounded to the decimals the field of table %3 keeps",
    };
    TLog::GlobalLogger().Log(TLogLevel::Warn,
        (QStringLiteral("Row %1, column %2: ") + QLatin1String(kWhat[int(kind)]))
            .arg(row + 1)
            .arg(FieldName(index), FTableStruct->TableName));
}

void TFieldValueBinder::ForgetSubstitutions(int row)
{
    for (TChanges& changes : FChanges) {
        if (row != changes.LastRow)
            continue;
        changes.Values -= changes.LastRowCount;
        changes.LastRow = -1;
        changes.LastRowCount = 0;
        const QString place = SubstitutedPlace(row);
        changes.Places.removeIf([&](const QString& named) { return named.startsWith(place); });
    }
}

void TFieldValueBinder::ResetSubstitutions()
{
    for (TChanges& changes : FChanges)
        changes = TChanges();
}
