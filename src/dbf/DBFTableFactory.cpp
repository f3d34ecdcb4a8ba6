#include "dbf/DBFTableFactory.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFFieldDescriptors.h"
#include "dbf/DBFFile.h"
#include "dbf/DBFFormatFacts.h"
#include "dbf/DBFFormats.h"
#include "platform/Exception.h"

#include <QFileInfo>

#include <algorithm>

namespace {

[[noreturn]] void UnknownFormat(TDBFFormat requested)
{
    throw TException(QStringLiteral("Unknown DBFFormat %1").arg(DBFFormatToText(requested)));
}

// Whether the table's memo file of that extension has the dBase IV layout (as opposed to dBase III
// or Clipper).
bool HasDBaseIVMemo(const QString& tableFileName, const QString& extension)
{
    const QFileInfo info(tableFileName);
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    for (const QString& name : {base + extension.toUpper(), base + extension.toLower()}) {
        if (!TDBFFile::Exists(name))
            continue;
        TDBFFile memo(name);
        memo.Open(false);
        unsigned char header[22] = {};
        if (memo.ReadAt(0, header, 22) < 22)
            return false;
        if (header[16] == 0 && header[17] == 0 && header[18] == 2 && header[19] == 1)
            return true;
        return header[16] != 3 && ReadLE16(header + 20) != 0;
    }
    return false;
}

std::uint8_t VersionByte(const QString& fileName)
{
    TDBFFile file(fileName);
    file.Open(false);
    std::uint8_t version = 0;
    file.ReadAt(0, &version, 1);
    return version;
}

TDBFFormat LetterFormat(char letter, TDBFFormat current)
{
    // A letter no format knows is read by none: it asks for no format (the field is skipped).
    if (!DBFFieldTypeAllowed(dfVisualFoxPro, letter) && !DBFFieldTypeAllowed(dfdBaseVII, letter))
        return dfdBaseIII;
    switch (letter) {
    case 'C':
    case 'D':
    case 'L':
    case 'M':
    case 'N':
        return dfdBaseIII;
    case '+':
    case '@':
    case 'B':
    case 'O':
        return dfdBaseVII;
    case 'F':
    case 'G':
    case 'I':
        return current == dfdBaseVII ? dfdBaseVII : dfVisualFoxPro;
    default:
        return dfVisualFoxPro;
    }
}

} // namespace

std::unique_ptr<TDBFDBase> CreateDBFTable(TDBFFormat format, const QString& database, const QString& tableName,
    TDBFCodePage codePage, TDBFConnectMode connectMode, TDBFIndexKind indexOnReading)
{
    // The formats with letters of their own have classes of their own; the rest differ by their facts.
    switch (format) {
    case dfdBaseIII:
    case dfFoxPro2:
    case dfHiPerSix:
    case dfCodebase:
    case dfClipper:
        return std::make_unique<TDBFDBaseIII>(format, database, tableName, codePage, connectMode, indexOnReading);
    case dfdBaseIV:
    case dfdBaseV:
        return std::make_unique<TDBFDBaseV>(format, database, tableName, codePage, connectMode, indexOnReading);
    case dfdBaseVII:
        return std::make_unique<TDBFDBaseVII>(database, tableName, codePage, connectMode, indexOnReading);
    case dfVisualFoxPro:
        return std::make_unique<TDBFVisualFoxPro>(database, tableName, codePage, connectMode, indexOnReading);
    case dfAuto:
        break;
    }
    UnknownFormat(format);
}

TDBFFormat RecognizeDBFFormat(const QString& fileName)
{
    TDBFFile file(fileName);
    file.Open(false);
    unsigned char header[32] = {};
    const std::int64_t got = file.ReadAt(0, header, 32);
    if (got < 32) {
        // The header's own length (bytes 8 and 9) is known once the file holds it.
        const std::int64_t fileEnd = std::max<std::int64_t>(got, 0);
        const int headerSize = fileEnd >= 10 ? std::max(32, header[8] | (header[9] << 8)) : 32;
        throw TException(DBFShortHeaderMessage(fileName, fileEnd, headerSize));
    }
    const std::uint8_t version = header[0];
    TDBFFormat format = DBFFormatOfVersion(version);
    if (format == dfAuto)
        return dfAuto;
    for (const TDBFFormatFacts& row : DBFAllFormatFacts()) {
        const bool earlierMemoByte = row.EarlierVersionWithMemo != 0 && version == row.EarlierVersionWithMemo;
        if (row.Format == format || (version != row.VersionWithMemo && !earlierMemoByte))
            continue;
        // The memo byte of two formats (dBase IV and Clipper: 0x8B): the layout of the memo file tells.
        if (row.RecognitionRank > 0 && row.MemoKind == mkDBaseIV
            && HasDBaseIVMemo(fileName, QLatin1String(row.MemoExtension)))
            format = row.Format;
        // A format that marked its memo in the table flags only (Codebase wrote 0x03 and flag 0x02).
        if (earlierMemoByte && row.MemoTableFlagRead && (header[28] & row.MemoTableFlagRead))
            format = row.Format;
    }

    const TDBFFormatFacts& facts = DBFFormatFacts(format);
    const int step = facts.DescriptorSize;
    const std::int64_t dataOffset = ReadLE16(header + 8);
    // The descriptors in one read (a read each was most of the calls of a small table's look).
    QByteArray block(std::max<std::int64_t>(dataOffset - facts.HeaderSize, 0), '\0');
    const std::int64_t held = block.isEmpty() ? 0 : file.ReadAt(facts.HeaderSize, block.data(), block.size());
    for (std::int64_t position = facts.HeaderSize; position + step <= dataOffset; position += step) {
        const char* descriptor = block.constData() + (position - facts.HeaderSize);
        if (position - facts.HeaderSize + step > held || descriptor[0] == 0x0D)
            break;
        const char letter = descriptor[facts.TypeOffset];
        TDBFFormat needed = LetterFormat(letter, format);
        // B, F, G and O are dBase IV letters in a dBase IV table (0x03 or 0x8B).
        const bool dBaseIVLetter = letter == 'B' || letter == 'F' || letter == 'G' || letter == 'O';
        if (dBaseIVLetter && (format == dfdBaseV || (format == dfdBaseIII && version == 0x03)))
            needed = dfdBaseV;
        if (format == dfClipper && needed == dfVisualFoxPro)
            format = dfVisualFoxPro;
        else if (needed > format && format != dfClipper)
            format = needed;
    }
    return format;
}

TDBFFormat ChooseDBFFormat(TDBFFormat requested, const QString& fileName)
{
    if (!TDBFFile::Exists(fileName)) {
        if (requested == dfAuto)
            UnknownFormat(requested);
        return requested;
    }
    const TDBFFormat recognized = RecognizeDBFFormat(fileName);
    if (requested != dfAuto)
        return requested;
    if (recognized == dfAuto)
        throw TException(DBFUnreadableVersionMessage(fileName, VersionByte(fileName)));
    return recognized;
}

std::unique_ptr<TDBFDBase> CreateDBFTableForFile(TDBFFormat requested, const QString& database,
    const QString& tableName, TDBFCodePage codePage, TDBFConnectMode connectMode, TDBFIndexKind indexOnReading)
{
    const TDBFFormat format = ChooseDBFFormat(requested, TDBFDBase::BuildFileName(database, tableName));
    return CreateDBFTable(format, database, tableName, codePage, connectMode, indexOnReading);
}
