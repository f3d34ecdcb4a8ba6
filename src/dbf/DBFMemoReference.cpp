/*
 * Reads and writes the bytes of a record's memo field that point at its memo value, in the form
 * TDBFMemoReference picks: a 4-byte little-endian block, a 10-byte HiPerSix marker word, length
 * and block, or blank-padded decimal text, which also serves a binary field that is not 4 bytes
 * long. Block 0 means no value.
 */
#include "dbf/DBFMemoReference.h"

#include "dbf/DBFEncoding.h"
#include "platform/Exception.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace {

bool IsBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Ten digits of decimal text, blanks around them and an optional sign allowed; read for every
// record a table check passes, so without a copy of the text.
bool ReadDecimal(const char* data, int length, std::uint32_t& block, std::int64_t& valueLength)
{
    // Decimal text never carries a length, so valueLength is -1 on every path.
    valueLength = -1;
    const char* at = data;
    const char* end = data + std::max(length, 0);
    while (at < end && IsBlank(*at))
        ++at;
    while (end > at && IsBlank(end[-1]))
        --end;
    bool negative = false;
    if (at < end && (*at == '+' || *at == '-'))
        negative = *at++ == '-';
    // All blanks, or a sign alone, means no reference.
    if (at == end)
        return false;
    qint64 number = 0;
    for (; at < end; ++at) {
        if (*at < '0' || *at > '9')
            return false;
        number = number * 10 + (*at - '0');
        if (number > qint64(UINT32_MAX))
            return false;
    }
    // Zero and any negative value, even -0, read as no reference.
    if (negative || number <= 0)
        return false;
    block = static_cast<std::uint32_t>(number);
    return true;
}

void WriteDecimal(char* data, int length, std::uint32_t block, const QString& fieldName)
{
    std::memset(data, ' ', static_cast<size_t>(length));
    // Block 0 leaves the field all blanks, the form that reads back as no reference.
    if (block == 0)
        return;
    const QByteArray digits = QByteArray::number(block);
    if (digits.size() > length)
        throw TException(QStringLiteral("The memo block %1 does not fit in the field %2").arg(block).arg(fieldName));
    // Right-aligned: block 42 in a 10-byte field becomes eight blanks then 42.
    std::memcpy(data + length - digits.size(), digits.constData(), static_cast<size_t>(digits.size()));
}

} // namespace

bool DBFReadMemoReference(
    TDBFMemoReference kind, const char* data, int length, std::uint32_t& block, std::int64_t& valueLength)
{
    switch (kind) {
    case mrBinary: {
        // Some writers give Visual FoxPro tables FoxPro 2 memo fields: 10 bytes of decimal text.
        if (length != 4)
            break;
        // A value below 1, taken as a signed 32-bit number, is no reference.
        const auto number = static_cast<std::int32_t>(ReadLE32(data));
        valueLength = -1;
        if (number < 1)
            return false;
        block = static_cast<std::uint32_t>(number);
        return true;
    }
    case mrHiPerSix:
        // The leading word must be 1; any other value, such as the blanks a cleared field holds,
        // reads as no reference.
        if (length < 10 || ReadLE16(data) != 1)
            return false;
        valueLength = ReadLE32(data + 2);
        block = ReadLE32(data + 6);
        return true;
    case mrDecimal:
        break;
    }
    return ReadDecimal(data, length, block, valueLength);
}

void DBFWriteMemoReference(TDBFMemoReference kind, char* data, int length, std::uint32_t block,
    std::int64_t valueLength, const QString& fieldName)
{
    switch (kind) {
    case mrBinary:
        if (length != 4)
            break;
        WriteLE32(data, block);
        return;
    case mrHiPerSix:
        if (length != 10)
            throw TException(QStringLiteral("Assertion failed: %1")
                                 .arg(QStringLiteral("the memo field %1 is not 10 bytes long").arg(fieldName)));
        // A negative length clears the field to blanks, which the reader rejects by its leading
        // word.
        if (valueLength < 0) {
            std::memset(data, ' ', 10);
            return;
        }
        WriteLE16(data, 1);
        WriteLE32(data + 2, static_cast<std::uint32_t>(valueLength));
        WriteLE32(data + 6, block);
        return;
    case mrDecimal:
        break;
    }
    WriteDecimal(data, length, block, fieldName);
}

qsizetype DBFFindMark(QByteArrayView bytes, QByteArrayView mark, qsizetype from)
{
    if (from < 0)
        from = 0;
    if (mark.isEmpty())
        return from <= bytes.size() ? from : -1;
    const char* begin = bytes.data();
    const char* end = begin + bytes.size();
    const qsizetype rest = mark.size() - 1;
    // The span stops rest bytes short of the end so each candidate has room for the whole mark;
    // memchr finds the first byte, memcmp checks the others. Bytes 41 1A 1A with mark 1A 1A: the
    // first 1A at 1 matches, so 1 is returned.
    for (const char* at = begin + std::min(from, bytes.size()); end - at > rest;) {
        const auto* first = static_cast<const char*>(std::memchr(at, mark[0], std::size_t(end - at - rest)));
        if (!first)
            return -1;
        if (std::memcmp(first + 1, mark.data() + 1, std::size_t(rest)) == 0)
            return first - begin;
        at = first + 1;
    }
    return -1;
}
