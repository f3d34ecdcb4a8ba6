#include "dbf/DBFFieldDescriptors.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFFile.h"
#include "log/Log.h"
#include "platform/Exception.h"
#include "platform/SystemCodePage.h"
#include "platform/TextConverter.h"

#include <algorithm>
#include <cstring>

namespace {

QString LetterText(char letter)
{
    return letter == 0 ? QString() : QString(QChar::fromLatin1(letter));
}

QString UnreadableFieldReason(const TDBFFieldInfo& info, const QString& formatName, const QString& fileName)
{
    const QString letter = LetterText(info.Type);
    if (!info.Facts)
        return QStringLiteral("Type \"%1\" of the field \"%2\" is not allowed for a table of type %3.\r\n%4")
            .arg(letter, info.Name, formatName, fileName);
    if (!DBFFieldLengthValid(*info.Facts, info.Length, true))
        return QStringLiteral("Field \"%1\" of type \"%2\" has a wrong size %3.\r\n%4")
            .arg(info.Name, letter)
            .arg(info.Length)
            .arg(fileName);
    return QString();
}

// Descriptors read up to the header length without a terminator: less than one descriptor is
// left before the data, and each has a name and a printable type letter.
bool DescriptorsFillHeader(const QByteArray& bytes, const TDBFFormatFacts& facts, std::int64_t end, int dataOffset)
{
    if (bytes.isEmpty() || dataOffset - end >= facts.DescriptorSize)
        return false;
    for (qsizetype at = 0; at < bytes.size(); at += facts.DescriptorSize) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto letter = static_cast<unsigned char>(bytes[at + facts.TypeOffset]);
        if (first <= 0x20 || letter <= 0x20 || letter >= 0x7F)
            return false;
    }
    return true;
}

} // namespace

QString DBFShortHeaderMessage(const QString& fileName, std::int64_t fileEnd, std::int64_t headerSize)
{
    return QStringLiteral("The table file %1 is shorter than its header: it ends at byte %2 inside its header of %3 "
                          "bytes. Restore the file from a backup, or remove it (with its memo and index files) so "
                          "the run creates it again.")
        .arg(fileName)
        .arg(fileEnd)
        .arg(headerSize);
}

void DBFHeaderReadShort(
    const QString& fileName, std::int64_t offset, std::int64_t got, std::int64_t wanted, std::int64_t headerSize)
{
    const std::int64_t fileEnd = offset + std::max<std::int64_t>(got, 0);
    throw TException(DBFShortHeaderMessage(fileName, fileEnd, std::max(headerSize, offset + wanted)));
}

std::int64_t DBFReadDescriptors(
    TDBFFile& file, const TDBFFormatFacts& facts, int headerSize, int dataOffset, QByteArray& bytes)
{
    bytes.clear();
    // The whole descriptor block in one read (a read a descriptor was most of the system calls of
    // opening a small table), then taken apart as reads of each descriptor would.
    QByteArray block(std::max(dataOffset - headerSize, 0), '\0');
    const std::int64_t got = block.isEmpty() ? 0 : std::max<std::int64_t>(file.ReadAt(headerSize, block.data(), block.size()), 0);
    // The bytes of the block the file held from position on, at most count.
    const auto held = [&](std::int64_t position, std::int64_t count) {
        return std::clamp<std::int64_t>(got - (position - headerSize), 0, count);
    };
    std::int64_t position = headerSize;
    bool terminated = false;
    while (position + facts.DescriptorSize <= dataOffset) {
        const std::int64_t read = held(position, facts.DescriptorSize);
        const char* descriptor = block.constData() + (position - headerSize);
        if (read > 0 && descriptor[0] == 0x0D) {
            terminated = true;
            position += 1;
            break;
        }
        if (read < facts.DescriptorSize)
            DBFHeaderReadShort(file.FileName(), position, read, facts.DescriptorSize, dataOffset);
        bytes.append(descriptor, facts.DescriptorSize);
        position += facts.DescriptorSize;
    }
    if (!terminated && position < dataOffset) {
        // The terminator sits where no further descriptor fits.
        terminated = held(position, 1) == 1 && block[qsizetype(position - headerSize)] == 0x0D;
        position += terminated ? 1 : 0;
    }
    // Some writers end the descriptors without the terminator, the records starting right after
    // them: the header length is trusted when the descriptors fill it and look like descriptors.
    // Otherwise appending could write records over descriptors (or descriptors would be read from
    // records): refused before anything is read or written.
    if (!terminated && DescriptorsFillHeader(bytes, facts, position, dataOffset))
        return dataOffset;
    if (!terminated)
        throw TException(QStringLiteral("The header of the table %1 has no field terminator (0x0D) before its data "
                                        "at offset %2")
                             .arg(file.FileName())
                             .arg(dataOffset));
    if (bytes.isEmpty())
        throw TException(QStringLiteral("The table %1 describes no field").arg(file.FileName()));
    return position;
}

char DBFBuildFieldDescriptor(
    const TDBFFormatFacts& facts, unsigned char* descriptor, const TColumnInfo& column, const QString& fileName)
{
    const QByteArray name
        = TTextConverter::ForCodePage(TSystemCodePage::Ansi()).Encode(column.Name).left(facts.NameLimit);
    std::memcpy(descriptor, name.constData(), static_cast<size_t>(name.size()));
    const char typeLetter = DBFTypeNameToLetter(column.DataType);
    if (typeLetter == 0)
        throw TException(QStringLiteral("Unknown field type %1\r\n%2").arg(column.DataType, fileName));
    const char letter = DBFCreatedLetter(facts.Format, typeLetter);
    const TDBFFieldFacts* fieldFacts = DBFFieldFacts(facts.Format, letter);
    if (!fieldFacts)
        throw TException(
            QStringLiteral("Type \"%1\" of the field \"%2\" is not allowed for a table of type %3.\r\n\r\n%4")
                .arg(LetterText(letter), column.Name, DBFFormatToText(facts.Format), fileName));
    if (!fieldFacts->Writable)
        throw TException(QStringLiteral("Type %1 not implemented yet\r\n%2").arg(LetterText(letter), fileName));
    int length = column.Length > 0 ? column.Length : fieldFacts->DefaultLength;
    if (fieldFacts->FixedLength)
        length = fieldFacts->FixedLength;
    if (length <= 0)
        throw TException(QStringLiteral("Unknown field length for field %1 of type %2\r\n%3")
                             .arg(column.Name, column.DataType, fileName));
    if (!DBFFieldLengthValid(*fieldFacts, length))
        throw TException(QStringLiteral("Field \"%1\" of type \"%2\" has a wrong size %3.\r\n%4")
                             .arg(column.Name, LetterText(letter))
                             .arg(length)
                             .arg(fileName));
    int decimals = fieldFacts->FixedDecimals >= 0 ? fieldFacts->FixedDecimals
                                                  : std::clamp(column.Scale, 0, fieldFacts->MaxDecimals);
    // A scale the field cannot carry would change every value written to it.
    if (fieldFacts->FixedDecimals < 0 && fieldFacts->MaxDecimals > 0
        && (column.Scale > fieldFacts->MaxDecimals || (fieldFacts->UserWidth && decimals > 0 && decimals >= length)))
        throw TException(QStringLiteral("Field \"%1\" of type \"%2\" cannot have %3 decimals with a width of %4.\r\n%5")
                             .arg(column.Name, LetterText(letter))
                             .arg(column.Scale)
                             .arg(length)
                             .arg(fileName));
    descriptor[facts.TypeOffset] = static_cast<unsigned char>(letter);
    descriptor[facts.LengthOffset] = static_cast<unsigned char>(length);
    descriptor[facts.DecimalsOffset] = static_cast<unsigned char>(decimals);
    return typeLetter;
}

std::vector<TDBFFieldInfo> DBFDecodeDescriptors(const TDBFFormatFacts& facts, const QByteArray& bytes)
{
    const int count = static_cast<int>(bytes.size() / facts.DescriptorSize);
    std::vector<TDBFFieldInfo> fields(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto* descriptor
            = reinterpret_cast<const unsigned char*>(bytes.constData()) + std::size_t(i) * facts.DescriptorSize;
        TDBFFieldInfo& info = fields[std::size_t(i)];
        int nameLength = 0;
        while (nameLength < facts.NameWidth && descriptor[nameLength] != 0)
            ++nameLength;
        info.Name = TTextConverter::ForCodePage(TSystemCodePage::Ansi())
                        .Decode(reinterpret_cast<const char*>(descriptor), nameLength)
                        .trimmed();
        info.Type = static_cast<char>(descriptor[facts.TypeOffset]);
        info.Length = descriptor[facts.LengthOffset];
        info.Decimals = descriptor[facts.DecimalsOffset];
        info.Flags = facts.FieldFlagsOffset >= 0 ? descriptor[facts.FieldFlagsOffset] : 0;
        info.Facts = DBFFieldFacts(facts.Format, info.Type);
        info.DescriptorNo = i;
    }
    return fields;
}

bool DBFApplyRecordLayout(std::vector<TDBFFieldInfo>& fields, int recordLength, const QString& fileName)
{
    int narrow = 0;
    int wide = 0;
    for (const TDBFFieldInfo& info : fields) {
        narrow += info.Length;
        wide += info.Length + (info.Type == 'C' ? info.Decimals * 256 : 0);
    }
    // Some tools write a C field longer than 255 bytes with the decimals byte as the high byte of
    // its length; the record length tells which reading is meant.
    const bool wideText = wide != narrow && (wide == recordLength || wide + 1 == recordLength);
    if (wideText) {
        for (TDBFFieldInfo& info : fields) {
            if (info.Type == 'C') {
                info.Length += info.Decimals * 256;
                info.Decimals = 0;
            }
        }
    }
    // The records of a table written without a deletion flag are exactly as long as their fields.
    const int sum = wideText ? wide : narrow;
    const bool hasDeletedFlag = sum != recordLength;
    int offset = hasDeletedFlag ? 1 : 0;
    for (TDBFFieldInfo& info : fields) {
        info.Offset = offset;
        offset += info.Length;
    }
    if (offset > recordLength)
        throw TException(QStringLiteral("The fields of %1 need %2 bytes, more than its record length %3")
                             .arg(fileName)
                             .arg(offset)
                             .arg(recordLength));
    return hasDeletedFlag;
}

std::vector<TDBFSkippedField> DBFSkipUnreadableFields(
    std::vector<TDBFFieldInfo>& fields, const TDBFFormatFacts& facts, const QString& fileName)
{
    std::vector<TDBFSkippedField> skipped;
    std::vector<TDBFFieldInfo> readable;
    readable.reserve(fields.size());
    for (TDBFFieldInfo& info : fields) {
        const QString reason = UnreadableFieldReason(info, DBFFormatToText(facts.Format), fileName);
        if (reason.isEmpty())
            readable.push_back(std::move(info));
        else
            skipped.push_back({info.Name, reason, info.Type});
    }
    // A table none of whose fields can be read is refused with the first reason.
    if (readable.empty())
        throw TException(skipped.front().Reason);
    for (const TDBFSkippedField& field : skipped)
        TLog::GlobalLogger().Log(TLogLevel::Warn,
            QStringLiteral("The field \"%1\" of the table %2 is skipped: %3")
                .arg(field.Name, fileName, QString(field.Reason).replace(QLatin1String("\r\n"), QLatin1String(" "))));
    fields = std::move(readable);
    return skipped;
}

void DBFPlanFlagBits(std::vector<TDBFFieldInfo>& fields, int nullMaskFieldIndex)
{
    // A bit beyond the flags field's bytes (a damaged header) is none: it is never written.
    auto place = [&fields, nullMaskFieldIndex](int bit, int& offset, std::uint8_t& mask) {
        offset = 0;
        mask = 0;
        if (nullMaskFieldIndex < 0 || bit <= 0)
            return;
        const TDBFFieldInfo& flags = fields[std::size_t(nullMaskFieldIndex)];
        const int byte = (bit - 1) / 8;
        if (byte >= flags.Length)
            return;
        offset = flags.Offset + byte;
        mask = static_cast<std::uint8_t>(1u << ((bit - 1) % 8));
    };
    for (int i = 0; i < static_cast<int>(fields.size()); ++i) {
        TDBFFieldInfo& info = fields[std::size_t(i)];
        // The flags field never marks itself.
        place(i == nullMaskFieldIndex ? 0 : info.NullBit, info.NullByteOffset, info.NullMask);
        place(info.LengthBit, info.LengthByteOffset, info.LengthMask);
    }
}
