// The format and code page a table file's header names.
#include "dbfstore/DBFFileFacts.h"

#include "dbf/DBFFormatFacts.h"
#include "dbf/DBFTypes.h"

#include <QFile>

std::optional<TDBFFileFacts> ReadDBFFileFacts(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The version byte sits at offset 0 and the language-driver byte at offset 29 of the 32-byte
    // header.
    const QByteArray header = file.read(32);
    if (header.size() < 32)
        return std::nullopt;
    TDBFFileFacts facts;
    facts.VersionByte = std::uint8_t(header[0]);
    facts.LanguageDriver = std::uint8_t(header[29]);
    // A version byte that names no format comes back as dfAuto, and Format stays empty.
    const TDBFFormat format = DBFFormatOfVersion(std::uint8_t(facts.VersionByte));
    if (format != dfAuto)
        facts.Format = DBFFormatToText(format);
    facts.CodePage = DBFLanguageDriverCodePage(std::uint8_t(facts.LanguageDriver));
    return facts;
}
