/*
 * Reads and writes the field values of three table formats whose letters go beyond dBase III:
 * dBase IV/V with its O double; dBase VII with ordered big-endian integers and doubles, @
 * timestamps, an autoincrement counter kept in each descriptor and the standard properties stored
 * after the descriptors; and Visual FoxPro with little-endian binary types, variable-length V and
 * Q fields and the null and length bits of its null-flags field. Each class overrides the
 * get-null, get-value, set-value and describe calls, handles its own letters in a switch and hands
 * every other letter to the dBase routines of its base class. Values move between the current
 * record buffer and TVirtualValue, and an autoincrement write also rewrites its field descriptor.
 * Visual FoxPro numbers its bits in AssignNullBits when a table is opened, and NullFlagBit later
 * reads them by those numbers.
 */
#include "dbf/DBFFormats.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFFile.h"
#include "dbf/DBFMemo.h"
#include "log/Log.h"
#include "platform/Exception.h"
#include "platform/SystemCodePage.h"
#include "platform/TextConverter.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Reports an internal-consistency failure as an ordinary TException, so callers catch it like any
// other table error; it never returns.
[[noreturn]] void AssertionFailed(const QString& what)
{
    throw TException(QStringLiteral("Assertion failed: %1").arg(what));
}

// Milliseconds in a day (24 * 60 * 60 * 1000), used to split dBase VII timestamps into a day and a
// time of day.
constexpr std::int64_t kMsecsPerDay = 86400000;

// A dBase IV/V O field: an IEEE double, little-endian, as every reader of these files reads it.
// Files written before held the dBase VII ordered form; a value whose little-endian reading is no
// normal number (round values written that way read as tiny subnormals or NaN) while its ordered
// reading is one is read in that form.
double DBaseVDouble(const char* data)
{
    // The little-endian reading comes first: 1.5 written that way reads back as 1.5, a normal
    // number, and is returned at once.
    const double value = BitsDouble(ReadLE64(data));
    const int kind = std::fpclassify(value);
    if (kind == FP_NORMAL || kind == FP_ZERO)
        return value;
    // Only otherwise is the ordered big-endian reading tried; if that is not finite either, the
    // little-endian value, subnormal or NaN, is returned as it stands.
    const double ordered = FromOrderedDouble(ReadBE64(data));
    return std::isfinite(ordered) ? ordered : value;
}

// dBase VII I and O: all zero bytes are no value; every value, 0 included, has its top bit set or
// another byte that is not zero in the ordered form.
constexpr std::uint64_t kOrderedNone = 0;

} // namespace

// ---------------------------------------------------------------- dBase IV and dBase V

bool TDBFDBaseV::GetFieldNull(int fieldNo)
{
    CheckField(fieldNo);
    // An O field never reads as NULL, because SetFieldValue writes NULL as 0; other letters follow
    // the dBase III rules.
    if (FFieldInfo[std::size_t(fieldNo)].Type == 'O')
        return false;
    return GetDBaseFieldNull(fieldNo);
}

TVirtualValue TDBFDBaseV::GetFieldValue(int fieldNo)
{
    CheckField(fieldNo);
    if (FFieldInfo[std::size_t(fieldNo)].Type == 'O')
        return TVirtualValue::FromFloat(DBaseVDouble(FieldData(fieldNo)));
    return GetDBaseFieldValue(fieldNo);
}

void TDBFDBaseV::SetFieldValue(int fieldNo, TVirtualValue& value, bool)
{
    CheckField(fieldNo);
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    if (info.Type == 'O') {
        // The field has no form for "no value": NULL is written as 0.
        if (info.Length != 8)
            AssertionFailed(QStringLiteral("the O field %1 is not 8 bytes long").arg(info.Name));
        // A value that holds nothing writes the bits 0, which read back as 0.0 and not as NULL.
        const std::uint64_t bits = VirtualContainsValue(value) ? DoubleBits(ValueAsFloat(fieldNo, value)) : 0;
        WriteLE64(FieldData(fieldNo), bits);
        return;
    }
    SetDBaseFieldValue(fieldNo, value);
}

void TDBFDBaseV::DescribeField(int fieldNo, int& idx, TVirtualFieldDesc& fieldDesc) const
{
    TDBFDBase::DescribeField(fieldNo, idx, fieldDesc);
    // Tells callers that a NULL written to an O field returns as 0, as GetFieldNull never reports
    // it NULL.
    fieldDesc.NullStoredAsZero = FFieldInfo[std::size_t(fieldNo)].Type == 'O';
}

// ---------------------------------------------------------------- dBase VII

TDBFDBaseVII::TDBFDBaseVII(const QString& database, const QString& tableName, TDBFCodePage codePage,
    TDBFConnectMode connectMode, TDBFIndexKind indexOnReading)
    : TDBFDBaseIII(dfdBaseVII, database, tableName, codePage, connectMode, indexOnReading)
{
}

// Descriptor bytes 42 to 45 hold the next autoincrement value that SetFieldValue reads and
// advances; a field not marked autoincrement gets 0 there.
void TDBFDBaseVII::CompleteDescriptor(unsigned char* descriptor, const TColumnInfo& column, char typeLetter, int)
{
    // An autoincrement field counts from 1 even when the column did not say so.
    WriteLE32(descriptor + 42, column.AutoIncrement || typeLetter == '+' ? 1 : 0);
}

// Loads the standard properties stored between the descriptor terminator and the first record into
// FConstraints and FPropertyData, two vectors kept index for index.
void TDBFDBaseVII::ReadExtraHeader(std::int64_t positionAfterTerminator)
{
    // Cleared first, so reading the header again never adds to the properties of an earlier read.
    FConstraints.clear();
    FPropertyData.clear();
    // A gap no larger than the 16-byte property header holds no property records.
    if (DataOffset() - positionAfterTerminator <= 16)
        return;
    FPropDataOffs = positionAfterTerminator;
    unsigned char head[16];
    std::int64_t got = FStream->ReadAt(FPropDataOffs, head, 16);
    // A short read is handed to HeaderReadShort with its position and the byte counts expected and
    // read.
    if (got < 16)
        HeaderReadShort(FPropDataOffs, got, 16);
    // The header gives the number of 15-byte records and their start, relative to the property
    // area: count 2 and start 16 read records at 16 and 31 of that area.
    const int count = ReadLE16(head);
    const int start = ReadLE16(head + 2);
    for (int i = 0; i < count; ++i) {
        unsigned char record[15];
        got = FStream->ReadAt(FPropDataOffs + start + std::int64_t(i) * 15, record, 15);
        if (got < 15)
            HeaderReadShort(FPropDataOffs + start + std::int64_t(i) * 15, got, 15);
        TDBFDBase7StandardDescriptor property;
        property.GenNum = ReadLE16(record);
        property.Offset = ReadLE16(record + 2);
        property.Prop = record[4];
        property.FieldType = record[5];
        property.IsConstraint = record[6];
        // The value's offset is relative to the property area too; bytes 7 to 10 of the record are
        // not read.
        property.DataOffset = ReadLE16(record + 11);
        property.DataLength = ReadLE16(record + 13);
        QByteArray data(property.DataLength, '\0');
        // The buffer is cut to the bytes actually read, so a value running past the end of the
        // file comes back shorter rather than padded with zeros.
        data.resize(FStream->ReadAt(FPropDataOffs + property.DataOffset, data.data(), property.DataLength));
        FConstraints.push_back(property);
        FPropertyData.push_back(data);
    }
}

QString TDBFDBaseVII::PropertyText(std::size_t index) const
{
    // Trailing zero bytes are dropped before decoding and white space is trimmed after, so abc
    // followed by zeros reads as abc.
    QByteArray data = FPropertyData[index];
    while (data.endsWith('\0'))
        data.chop(1);
    return TextConverter().Decode(data).trimmed();
}

void TDBFDBaseVII::DescribeField(int fieldNo, int& idx, TVirtualFieldDesc& fieldDesc) const
{
    TDBFDBase::DescribeField(fieldNo, idx, fieldDesc);
    // The + letter is the dBase VII autoincrement type.
    fieldDesc.IsAutoInc = FFieldInfo[std::size_t(fieldNo)].Type == '+';
    // Every property whose Offset names this field applies; Offset is 1-based, so field 0 matches
    // Offset 1 and table properties with Offset 0 match no field.
    for (std::size_t i = 0; i < FConstraints.size(); ++i) {
        const TDBFDBase7StandardDescriptor& property = FConstraints[i];
        if (property.Offset != fieldNo + 1)
            continue;
        switch (property.Prop) {
        case 1:
            // Property 1 makes the field required when its first data byte is not zero; empty data
            // leaves it not required.
            fieldDesc.IsRequired = !FPropertyData[i].isEmpty() && FPropertyData[i].at(0) != 0;
            break;
        case 4:
            // Property 4 is the default value, as text.
            fieldDesc.DefaultValue = PropertyText(i);
            break;
        // Properties 2, 3 and 6 are accepted and ignored; any other number makes the describe call
        // throw.
        case 2:
        case 3:
        case 6:
            break;
        default:
            throw TException(QStringLiteral("Unknown prop type %1").arg(property.Prop));
        }
    }
}

bool TDBFDBaseVII::GetFieldNull(int fieldNo)
{
    CheckField(fieldNo);
    const char* data = FieldData(fieldNo);
    switch (FFieldInfo[std::size_t(fieldNo)].Type) {
    // An autoincrement field always holds a value.
    case '+':
        return false;
    // I, O and @ are NULL only when every byte is zero, the one pattern kOrderedNone stands for.
    case 'I':
        return ReadBE32(data) == kOrderedNone;
    case 'O':
    case '@':
        return ReadBE64(data) == kOrderedNone;
    default:
        return GetDBaseFieldNull(fieldNo);
    }
}

TVirtualValue TDBFDBaseVII::GetFieldValue(int fieldNo)
{
    CheckField(fieldNo);
    const char* data = FieldData(fieldNo);
    switch (FFieldInfo[std::size_t(fieldNo)].Type) {
    case '+':
        // Only the low 31 bits are kept: stored bytes 80 00 00 05 give 5.
        return TVirtualValue::FromInteger(ReadBE32(data) & 0x7FFFFFFFu);
    case '@': {
        const std::uint64_t bits = ReadBE64(data);
        // NaN, infinity or a moment beyond year 9999 either way (a damaged file) is no moment.
        constexpr double kMaxMsecs = 10000.0 * 366 * kMsecsPerDay;
        // All-zero bytes, and any count whose magnitude is not below about 10000 years of
        // milliseconds (NaN fails the < test too), give the zero-date text rather than a moment.
        if (bits == 0 || !(std::fabs(BitsDouble(bits)) < kMaxMsecs))
            return TVirtualValue::FromText(MomentToText({kZeroDateJulianDay, 0}));
        const auto msecs = static_cast<std::int64_t>(std::llround(BitsDouble(bits)));
        // Floor division keeps the time of day non-negative before the count's start: msecs -1
        // gives days -1 and a time of 86399999.
        const std::int64_t days = msecs >= 0 ? msecs / kMsecsPerDay : -((-msecs + kMsecsPerDay - 1) / kMsecsPerDay);
        // The day count is shifted by kTimestampDayOffset to the Julian day MomentToText takes.
        return TVirtualValue::FromText(MomentToText({days + kTimestampDayOffset, msecs - days * kMsecsPerDay}));
    }
    case 'I': {
        // Zero bytes are no value (files written before used them for 0 as well).
        const std::uint32_t bits = ReadBE32(data);
        return bits == kOrderedNone ? TVirtualValue::Null() : TVirtualValue::FromInteger(FromOrderedInt32(bits));
    }
    case 'O': {
        const std::uint64_t bits = ReadBE64(data);
        // Any other pattern is decoded by FromOrderedDouble.
        return bits == kOrderedNone ? TVirtualValue::Null() : TVirtualValue::FromFloat(FromOrderedDouble(bits));
    }
    default:
        return GetDBaseFieldValue(fieldNo);
    }
}

void TDBFDBaseVII::SetFieldValue(int fieldNo, TVirtualValue& value, bool generateAutoInc)
{
    CheckField(fieldNo);
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    char* data = FieldData(fieldNo);
    const bool present = VirtualContainsValue(value);
    switch (info.Type) {
    case '+': {
        // Without generateAutoInc the record keeps its stored number and the given value is
        // ignored.
        if (!generateAutoInc)
            return;
        unsigned char* descriptor = Descriptor(fieldNo);
        // The descriptor's counter is the number this record gets: counter 7 stores 7 in ordered
        // form, leaves 8 in the descriptor, hands 7 back in value and writes the descriptor so the
        // next record continues from there.
        const std::uint32_t next = ReadLE32(descriptor + 42);
        WriteBE32(data, OrderedInt32(static_cast<std::int32_t>(next)));
        WriteLE32(descriptor + 42, next + 1);
        value = TVirtualValue::FromInteger(next);
        WriteDescriptor(fieldNo);
        return;
    }
    case '@': {
        std::uint64_t bits = 0;
        if (present) {
            // Every real moment is stored, 1899-12-30 00:00:00 too; all bits 0 is the one "no value".
            if (const std::optional<TDBFMoment> moment = ParseDBFDateTime(ValueText(value))) {
                // Milliseconds from the day kTimestampDayOffset names; a text that does not parse
                // leaves bits 0 and so stores no value.
                const std::int64_t msecs = (moment->JulianDay - kTimestampDayOffset) * kMsecsPerDay + moment->Msecs;
                // The moment the count starts at (in year 0) is -0.0: zero bytes are no value.
                bits = DoubleBits(msecs == 0 ? -0.0 : static_cast<double>(msecs));
            }
        }
        WriteBE64(data, bits);
        return;
    }
    case 'I': {
        std::uint32_t bits = 0;
        if (present) {
            const qint64 number = ValueAsInteger(
                fieldNo, value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
            // ValueAsInteger accepts the whole int32 range, so its smallest value is refused
            // separately here.
            if (number == std::numeric_limits<std::int32_t>::min())
                throw TException(QStringLiteral("Integer value $80000000 not allowed"));
            bits = OrderedInt32(static_cast<std::int32_t>(number));
        }
        WriteBE32(data, bits);
        return;
    }
    case 'O': {
        if (info.Length != 8)
            AssertionFailed(QStringLiteral("the O field %1 is not 8 bytes long").arg(info.Name));
        // NULL writes the all-zero no-value pattern; a number goes through OrderedDouble.
        WriteBE64(data, present ? OrderedDouble(ValueAsFloat(fieldNo, value)) : kOrderedNone);
        return;
    }
    default:
        SetDBaseFieldValue(fieldNo, value);
    }
}

// ---------------------------------------------------------------- Visual FoxPro

TDBFVisualFoxPro::TDBFVisualFoxPro(const QString& database, const QString& tableName, TDBFCodePage codePage,
    TDBFConnectMode connectMode, TDBFIndexKind indexOnReading)
    : TDBFDBaseIII(dfVisualFoxPro, database, tableName, codePage, connectMode, indexOnReading)
{
}

TDBFVisualFoxPro::~TDBFVisualFoxPro()
{
    // Exceptions from Close are logged rather than let out of the destructor, where a throw would
    // end the program.
    try {
        Close();
    } catch (const TException& e) {
        TLog::GlobalLogger().Error(QStringLiteral("Closing %1: %2").arg(FileName(), e.Message()));
    }
}

bool TDBFVisualFoxPro::GetFieldNullable(int fieldNo) const
{
    // 0x02 is the nullable flag CompleteDescriptor sets for a column not declared NOT NULL.
    return (Field(fieldNo).Flags & 0x02) != 0;
}

int TDBFVisualFoxPro::GetNullableFieldCount() const
{
    // Counts bits, not fields: a V or Q field needs a length bit and a nullable field a null bit,
    // so a nullable V field counts 2.
    int count = 0;
    for (const TDBFFieldInfo& info : FFieldInfo) {
        if (info.Type == 'V' || info.Type == 'Q')
            ++count;
        if (info.Flags & 0x02)
            ++count;
    }
    return count;
}

void TDBFVisualFoxPro::AssignNullBits()
{
    // Numbered when the table is opened, so every writer uses the same bits: a V or Q field
    // takes its length bit first, then a nullable field its null bit.
    int counter = 1;
    for (TDBFFieldInfo& info : FFieldInfo) {
        info.LengthBit = 0;
        info.NullBit = 0;
        // The null-flags field itself gets no bits.
        if (info.Type == '0')
            continue;
        if (info.Type == 'V' || info.Type == 'Q')
            info.LengthBit = counter++;
        if (info.Flags & 0x02)
            info.NullBit = counter++;
    }
}

void TDBFVisualFoxPro::CompleteDescriptor(
    unsigned char* descriptor, const TColumnInfo& column, char typeLetter, int offset)
{
    const char letter = static_cast<char>(descriptor[11]);
    const bool autoIncrement = typeLetter == '+';
    std::uint8_t flags = 0;
    // The null-flags field gets the fixed flags 0x05; any other column not declared NOT NULL,
    // unless autoincrement, gets the nullable flag 0x02.
    if (letter == '0')
        flags = 0x05;
    else if (!column.NotNull && !autoIncrement)
        flags |= 0x02;
    // Letters whose row asks for it get the binary flag 0x04.
    if (DBFFieldFacts(dfVisualFoxPro, letter)->FoxProBinaryFlag)
        flags |= 0x04;
    if (autoIncrement)
        flags |= 0x08;
    // Bytes 12 to 15 get the field's offset in the record, byte 18 the flags, bytes 19 to 22 the
    // first autoincrement value 1 and byte 23 the step 1 that SetOtherFieldValue adds.
    WriteLE32(descriptor + 12, static_cast<std::uint32_t>(offset));
    descriptor[18] = flags;
    WriteLE32(descriptor + 19, autoIncrement ? 1 : 0);
    descriptor[23] = autoIncrement ? 1 : 0;
}

void TDBFVisualFoxPro::CheckLength(int fieldNo, int length) const
{
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    if (info.Length != length)
        AssertionFailed(
            QStringLiteral("the %1 field %2 is not %3 bytes long").arg(LetterText(info.Type), info.Name).arg(length));
}

bool TDBFVisualFoxPro::NullFlagBit(int bit) const
{
    // False when the table has no null-flags field or the field has no bit (0).
    if (FNullMaskFieldIndex < 0 || bit <= 0)
        return false;
    const TDBFFieldInfo& flags = FFieldInfo[std::size_t(FNullMaskFieldIndex)];
    // Bit k is bit (k - 1) % 8 of byte (k - 1) / 8, counted from the least significant: bit 10 is
    // bit 1 of byte 1.
    const int byte = (bit - 1) / 8;
    // A bit beyond the field's bytes reads as clear.
    if (byte >= flags.Length)
        return false;
    return (static_cast<unsigned char>(FieldData(FNullMaskFieldIndex)[byte]) >> ((bit - 1) % 8)) & 1;
}

void TDBFVisualFoxPro::SetVariableLength(int fieldNo, const QByteArray& bytes, bool present, char fill, int codePage)
{
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    char* data = FieldData(fieldNo);
    std::memset(data, fill, static_cast<size_t>(info.Length));
    if (!present) {
        // NULL sets the length bit with a length of 0 in the last byte, so the value reads back
        // empty.
        SetLengthFlag(info, true);
        data[info.Length - 1] = 0;
        return;
    }
    // With a code page the bytes are cut where a whole character ends; codePage -1 cuts at the
    // byte. At most Length bytes are copied either way.
    const int count = codePage >= 0 ? CutToCharBoundary(bytes, info.Length, codePage)
                                    : static_cast<int>(std::min<qsizetype>(bytes.size(), info.Length));
    std::memcpy(data, bytes.constData(), static_cast<size_t>(count));
    MarkVariableLength(fieldNo, count);
}

void TDBFVisualFoxPro::MarkVariableLength(int fieldNo, int count)
{
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    char* data = FieldData(fieldNo);
    // A value filling the field clears the length bit and keeps its last byte as data; a shorter
    // one sets the bit and stores its count there: 3 bytes in a 10-byte field leave 3 in byte 9.
    const bool shorter = count < info.Length;
    SetLengthFlag(info, shorter);
    if (shorter)
        data[info.Length - 1] = static_cast<char>(count);
}

bool TDBFVisualFoxPro::TakesRecordBytes(int fieldNo) const
{
    // An out-of-range field number answers false rather than failing.
    if (fieldNo < 0 || fieldNo >= FieldCount())
        return false;
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    switch (info.Type) {
    case 'C':
        return !FieldKeepsBytes(fieldNo);
    case 'N':
    case 'D':
    case 'T':
    case 'B':
        return true;
    case 'I':
        return (info.Flags & 0x08) == 0;
    default:
        return false;
    }
}

void TDBFVisualFoxPro::SetFieldValue(int fieldNo, TVirtualValue& value, bool generateAutoInc)
{
    CheckField(fieldNo);
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    // Each write sets or clears the field's null bit, so a field can move between NULL and a
    // value.
    char* data = FCurrentRecordBuffer.data() + info.Offset;
    bool present = VirtualContainsValue(value);
    // The dBase family's own types, the most common ones, go straight to their writers.
    switch (info.Type) {
    case 'C':
        SetNullFlag(info, !present);
        WriteCharField(fieldNo, value, present);
        return;
    case 'N':
    case 'F':
        SetNullFlag(info, !present);
        WriteNumberText(fieldNo, value, present);
        return;
    case 'L':
        SetNullFlag(info, !present);
        *data = LogicalByte(value, present);
        return;
    case 'I': {
        if (info.Flags & 0x08)
            break; // autoincrement
        SetNullFlag(info, !present);
        constexpr qint64 kMinimum = std::numeric_limits<std::int32_t>::min();
        constexpr qint64 kMaximum = std::numeric_limits<std::int32_t>::max();
        // NULL stores 0 next to the set null bit.
        const qint64 number = present ? ValueAsInteger(fieldNo, value, kMinimum, kMaximum) : 0;
        WriteLE32(data, static_cast<std::uint32_t>(static_cast<std::int32_t>(number)));
        return;
    }
    case 'G':
    case 'M':
    case 'W':
        SetNullFlag(info, !present);
        SetMemoValue(fieldNo, value);
        return;
    case 'D':
        // D and T set their null bit themselves, as a value they cannot store also counts as no
        // value.
        WriteDateField(info, value, present);
        return;
    case 'T':
        WriteDateTimeField(info, value, present);
        return;
    default:
        break;
    }
    SetOtherFieldValue(fieldNo, value, generateAutoInc, present);
}

void TDBFVisualFoxPro::WriteDateField(const TDBFFieldInfo& info, const TVirtualValue& value, bool present)
{
    char* data = FCurrentRecordBuffer.data() + info.Offset;
    char digits[8];
    // A date that would be stored blank is no value, and its null bit says so.
    const bool stored = present && DateDigits(value, digits);
    SetNullFlag(info, !stored);
    // Eight digits, or eight blanks for no value, which GetFieldNull reads as NULL too.
    if (stored)
        std::memcpy(data, digits, 8);
    else
        std::memset(data, ' ', 8);
}

void TDBFVisualFoxPro::WriteDateTimeField(const TDBFFieldInfo& info, const TVirtualValue& value, bool present)
{
    char* data = FCurrentRecordBuffer.data() + info.Offset;
    std::optional<TDBFMoment> parsed;
    if (present) {
        // A text that already carries its parsed moment (MomentKnown) is used as it is; any other
        // value's text is parsed.
        parsed = value.IsText() && value.MomentKnown
            ? TDBFMoment {value.JulianDay, value.MsecsOfDay}
            : ParseDBFDateTime(value.IsText() ? QStringView(value.TextValue) : QStringView(ValueText(value)));
    }
    // So is a date-time that does not parse; 1899-12-30 00:00:00 is a moment like any other.
    const bool stored = parsed.has_value();
    SetNullFlag(info, !stored);
    // Without a parsed moment a default-constructed TDBFMoment is written, with the null bit
    // already set.
    const TDBFMoment moment = stored ? *parsed : TDBFMoment();
    WriteLE32(data, static_cast<std::uint32_t>(moment.JulianDay));
    WriteLE32(data + 4, static_cast<std::uint32_t>(moment.Msecs));
}

void TDBFVisualFoxPro::SetOtherFieldValue(int fieldNo, TVirtualValue& value, bool generateAutoInc, bool present)
{
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    char* data = FCurrentRecordBuffer.data() + info.Offset;
    // The null bit is set for every letter this method handles before its bytes are written.
    SetNullFlag(info, !present);
    switch (info.Type) {
    case '0':
        if (present) {
            // A 0 field takes only a byte value of exactly its length; NULL leaves its bytes as
            // they were.
            if (value.ValueType != vkBytes || value.BytesValue.size() != info.Length)
                AssertionFailed(QStringLiteral("the value of %1 is not %2 bytes").arg(info.Name).arg(info.Length));
            std::memcpy(data, value.BytesValue.constData(), static_cast<size_t>(info.Length));
        }
        return;
    case 'B':
        CheckLength(fieldNo, 8);
        // B stores a little-endian IEEE double; NULL stores 0.0 with the null bit set.
        WriteLE64(data, DoubleBits(present ? ValueAsFloat(fieldNo, value) : 0.0));
        return;
    case 'I': {
        // Only an autoincrement field gets here: it counts on, whatever the value.
        if (!generateAutoInc)
            return;
        unsigned char* descriptor = Descriptor(fieldNo);
        // Bytes 19 to 22 hold the next value and byte 23 the step added after each use: counter 5
        // with step 1 stores 5 and leaves 6; the descriptor is written back for the next record.
        const std::uint32_t next = ReadLE32(descriptor + 19);
        WriteLE32(data, next);
        WriteLE32(descriptor + 19, next + descriptor[23]);
        value = TVirtualValue::FromInteger(static_cast<std::int32_t>(next));
        WriteDescriptor(fieldNo);
        return;
    }
    case 'P':
        throw TException(QStringLiteral("Type %1 not implemented yet").arg(LetterText(info.Type)));
    case 'Q':
        // Binary: cut at the byte, not at a character.
        SetVariableLength(fieldNo, present ? ValueBytes(value) : QByteArray(), present, '\0', -1);
        return;
    case 'V': {
        // A negative count from EncodeText, and every NULL, go through SetVariableLength, which
        // cuts the bytes at a character of the table's code page.
        const int count = present ? EncodeText(value, data, info.Length) : -1;
        if (count < 0) {
            SetVariableLength(fieldNo, present ? ValueBytes(value) : QByteArray(), present, ' ', TextCodePage());
            return;
        }
        // Otherwise the rest of the field is blank-padded and the length mark records the count.
        std::memset(data + count, ' ', static_cast<size_t>(info.Length - count));
        MarkVariableLength(fieldNo, count);
        return;
    }
    case 'Y': {
        std::int64_t amount = 0;
        if (present) {
            // amount * 10000 exactly: the number with 4 decimals, read without its point.
            char text[32];
            // With 4 decimals and the point dropped the text is the amount in ten-thousandths:
            // 12.5 gives 12.5000, then 125000.
            const int length = NumberText(fieldNo, value, 21, 4, text);
            char units[32];
            int count = 0;
            for (int i = 0; i < length; ++i) {
                if (text[i] != '.')
                    units[count++] = text[i];
            }
            // Digits from_chars cannot read into an int64 are reported as out of range; no digits
            // at all leave 0.
            if (count > 0 && std::from_chars(units, units + count, amount).ec != std::errc())
                throw TException(
                    QStringLiteral("The value %1 is out of range for the field %2").arg(ValueText(value), info.Name));
        }
        WriteLE64(data, static_cast<std::uint64_t>(amount));
        return;
    }
    default:
        // Only dates and date-times can be no value while holding one, and they never get here.
        SetDBaseFieldValue(fieldNo, value);
    }
}

bool TDBFVisualFoxPro::GetFieldNull(int fieldNo)
{
    CheckField(fieldNo);
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    // The null-flags field itself is never NULL.
    if (info.Type == '0')
        return false;
    // A set null bit wins; without one the stored bytes decide, as below.
    if (info.NullBit > 0 && NullFlagBit(info.NullBit))
        return true;
    const char* data = FieldData(fieldNo);
    switch (info.Type) {
    case 'G':
    case 'M':
    case 'W': {
        std::uint32_t block = 0;
        std::int64_t length = 0;
        // A memo field without a block reference is NULL.
        return !MemoReference(fieldNo, block, length);
    }
    // Blank dates, logicals and numbers and a zero date-time are no value, as in the other formats.
    case 'D':
    case 'L':
        return data[0] == ' ';
    case 'N':
    case 'F':
        return NumberCellIsNull(data, info.Length);
    case 'T':
        return ReadLE32(data) == 0 && ReadLE32(data + 4) == 0;
    default:
        return false;
    }
}

bool TDBFVisualFoxPro::FieldKeepsBytes(int fieldNo) const
{
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    // Only C, V and M keep their bytes; the binary flag on any other letter has no effect here.
    return (info.Flags & 0x04) != 0 && (info.Type == 'C' || info.Type == 'V' || info.Type == 'M');
}

TVirtualValue TDBFVisualFoxPro::GetFieldValue(int fieldNo)
{
    CheckField(fieldNo);
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    const char* data = FieldData(fieldNo);
    auto variableCount = [&]() {
        // A set length bit means the last byte holds the used length, clamped to the field's
        // width; a clear bit means the field is full.
        if (info.LengthBit > 0 && NullFlagBit(info.LengthBit))
            return std::min<int>(static_cast<unsigned char>(data[info.Length - 1]), info.Length);
        return info.Length;
    };
    // A character field flagged binary: every stored byte, blanks too, and no code page.
    if ((info.Type == 'C' || info.Type == 'V') && FieldKeepsBytes(fieldNo))
        return TVirtualValue::FromBytes(QByteArray(data, info.Type == 'V' ? variableCount() : info.Length));
    switch (info.Type) {
    case '0':
        return TVirtualValue::FromBytes(QByteArray(data, info.Length));
    case 'B':
        CheckLength(fieldNo, 8);
        return TVirtualValue::FromFloat(BitsDouble(ReadLE64(data)));
    case 'G':
    case 'M':
    case 'P':
    case 'W': {
        QByteArray bytes;
        // A memo that cannot be read gives a default TVirtualValue.
        if (!ReadMemo(fieldNo, bytes))
            return {};
        return MemoValue(fieldNo, bytes);
    }
    case 'I':
        return TVirtualValue::FromInteger(static_cast<std::int32_t>(ReadLE32(data)));
    case 'Q':
        return TVirtualValue::FromBytes(QByteArray(data, variableCount()));
    case 'V': {
        int count = variableCount();
        // Trailing blanks are trimmed, so the padding SetOtherFieldValue writes never reaches the
        // caller.
        while (count > 0 && data[count - 1] == ' ')
            --count;
        return TVirtualValue::FromText(TextConverter().Decode(data, count));
    }
    case 'T': {
        const auto day = static_cast<std::int32_t>(ReadLE32(data));
        const auto msecs = static_cast<std::int32_t>(ReadLE32(data + 4));
        // Milliseconds are rounded to whole seconds: 45678901 becomes 45679 seconds, passed on as
        // 45679000.
        const std::int64_t seconds = std::llround(msecs / 1000.0);
        // Day 0 is shown as the zero date.
        return TVirtualValue::FromText(MomentToText({day == 0 ? kZeroDateJulianDay : day, seconds * 1000}));
    }
    case 'Y':
        // Y is a signed count of ten-thousandths: 125000 reads as 12.5.
        return TVirtualValue::FromFloat(static_cast<double>(static_cast<std::int64_t>(ReadLE64(data))) / 10000.0);
    default:
        return GetDBaseFieldValue(fieldNo);
    }
}

void TDBFVisualFoxPro::DescribeField(int fieldNo, int& idx, TVirtualFieldDesc& fieldDesc) const
{
    TDBFDBase::DescribeField(fieldNo, idx, fieldDesc);
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    // A B field with decimals reports 8 plus its decimals as its length: 2 decimals give 10.
    if (info.Type == 'B' && info.Decimals > 0)
        fieldDesc.Length = 8 + info.Decimals;
    fieldDesc.IsAutoInc = info.Type == 'I' && (info.Flags & 0x08) != 0;
    // Binary C and V fields are described as variable bytes, binary M as a blob.
    if (FieldKeepsBytes(fieldNo))
        fieldDesc.DataKind = info.Type == 'M' ? dkBlob : dkVarBytes;
    // Binary numbers without a null bit store a NULL as 0.
    fieldDesc.NullStoredAsZero
        = (info.Type == 'B' || info.Type == 'Y' || (info.Type == 'I' && !fieldDesc.IsAutoInc)) && (info.Flags & 0x02) == 0;
    // The same walk that numbered the bits when the table was opened.
    if (info.Type == 'V' || info.Type == 'Q')
        ++idx;
    if (info.Flags & 0x02)
        ++idx;
}
