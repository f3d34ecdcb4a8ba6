// Writers into delimited text files.
#include "convert/FileWriter.h"

#include "core/TableStruct.h"
#include "log/Log.h"
#include "platform/Exception.h"
#include "platform/SystemCodePage.h"
#include "platform/TextConverter.h"

#include <QDir>
#include <QFileInfo>

// Returns the pattern unchanged when it has no "#", so no placeholder work is done for plain
// names.
QString ExpandDatePlaceholders(const QString& pattern, const QDateTime& moment)
{
    if (!pattern.contains(u'#'))
        return pattern;
    // Each placeholder is paired with the matching part of the moment; the replacement below pads
    // the year to 4 digits and every other part to 2 with leading zeros, so month 3 becomes "03".
    const std::pair<const char*, int> parts[] = {{"#yyyy#", moment.date().year()}, {"#mm#", moment.date().month()},
        {"#dd#", moment.date().day()}, {"#hh#", moment.time().hour()}, {"#mi#", moment.time().minute()},
        {"#ss#", moment.time().second()}};
    QString name = pattern;
    // Only "#yyyy#" has 'y' as its second character, which is how the year alone gets width 4;
    // matching ignores case, so "#YYYY#" is expanded too.
    for (const auto& [placeholder, value] : parts)
        name.replace(QLatin1String(placeholder), QStringLiteral("%1").arg(value, placeholder[1] == 'y' ? 4 : 2, 10, QChar(u'0')),
            Qt::CaseInsensitive);
    return name;
}

void TFileWriter::SetFileName(const QString& pattern)
{
    FFileNamePattern = pattern;
    // The pattern is kept, but the name is fixed from the current time at this call and stays so
    // until SetFileName runs again.
    FFileName = ExpandDatePlaceholders(pattern, QDateTime::currentDateTime());
}

void TFileWriter::InitBySourceTableStruct(TTableStruct* tableStruct)
{
    SourceTableName = tableStruct->TableName;
    // Columns sets how many values each line holds and where separators go in the header and in
    // SetValue.
    Columns = tableStruct->SelectedFields;
}

void TFlatFileWriter::OpenFile()
{
    const QFileInfo info(FFileName);
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(info.absolutePath()))
        throw TException(QStringLiteral("Can not create the folder %1").arg(info.absolutePath()));
    if (info.exists()) {
        const QString backup = FFileName + QStringLiteral(".bak");
        // An older backup is removed first, since QFile::rename does not overwrite an existing
        // target.
        if (QFile::exists(backup) && !QFile::remove(backup))
            throw TException(QStringLiteral("Can not delete the file %1").arg(backup));
        if (!QFile::rename(FFileName, backup))
            throw TException(QStringLiteral("Can not rename the file %1 to %2").arg(FFileName, backup));
    }
    FFile = std::make_unique<QFile>(FFileName);
    if (!FFile->open(QIODevice::ReadWrite | QIODevice::Truncate))
        throw TException(QStringLiteral("Can not create the file %1: %2").arg(FFileName, FFile->errorString()));
    // The new file holds one line break; what is written next starts at its first byte.
    FFile->write("\r\n");
    FFile->seek(0);
    // The count of substituted texts starts over for each opened file.
    FSubstituted = 0;
    if (FEncoding == QLatin1String("UTF-8 + BOM"))
        FFile->write("\xEF\xBB\xBF");
    else if (FEncoding == QLatin1String("Unicode"))
        FFile->write("\xFF\xFE");
    else if (FEncoding == QLatin1String("Unicode Big Endian"))
        FFile->write("\xFE\xFF");
}

void TFlatFileWriter::WriteText(const QString& text)
{
    QByteArray bytes;
    // Matches both "UTF-8" and "UTF-8 + BOM".
    if (FEncoding.contains(QLatin1String("UTF-8"))) {
        bytes = text.toUtf8();
    } else if (FEncoding == QLatin1String("Unicode") || FEncoding == QLatin1String("Unicode Big Endian")) {
        const bool little = FEncoding == QLatin1String("Unicode");
        bytes.reserve(text.size() * 2);
        // Each UTF-16 code unit becomes two bytes in the chosen order, so 'A' (0x0041) is written
        // as 41 00 for "Unicode".
        for (QChar c : text) {
            const char high = char(c.unicode() >> 8);
            const char low = char(c.unicode() & 0xFF);
            bytes.append(little ? low : high);
            bytes.append(little ? high : low);
        }
    } else {
        const TTextConverter& ansi = TTextConverter::ForCodePage(TSystemCodePage::Ansi());
        bytes = ansi.Encode(text);
        // Every text the code page cannot hold is counted, but only the first five are logged.
        if (!ansi.CanEncode(text) && ++FSubstituted <= 5)
            TLog::GlobalLogger().Log(TLogLevel::Warn,
                QStringLiteral("File %1: characters the ANSI code page cannot hold are written as \"?\"").arg(FFileName));
    }
    // A short write is treated as a failure, not retried.
    if (FFile->write(bytes) != bytes.size())
        throw TException(QStringLiteral("Can not write to the file %1: %2").arg(FFileName, FFile->errorString()));
}

void TFlatFileWriter::AfterWork()
{
    // Also works when OpenFile never ran or failed.
    if (FFile)
        FFile->close();
    FFile.reset();
}

void TTxtWriter::BeforeWork()
{
    OpenFile();
    // The file is opened and backed up even when no header is wanted.
    if (!FWriteHeader)
        return;
    QString header;
    // Names are quoted and joined with the separator between them, so columns A and B give
    // "A","B".
    for (qsizetype i = 0; i < Columns.size(); ++i)
        header += FQuoteChar + Columns[i] + FQuoteChar + (i + 1 < Columns.size() ? FSeparator : QString());
    WriteText(header + QStringLiteral("\r\n"));
}

void TTxtWriter::SetValue(int index, const QString& text)
{
    QString escaped = text;
    // Doubling happens only for a double-quote quote character: a"b becomes "a""b".
    if (FQuoteChar == u'"')
        escaped.replace(u'"', QStringLiteral("\"\""));
    // One line per row: a line break inside a value cannot stay.
    escaped.replace(u'\r', u' ');
    // A CRLF pair thus turns into one space.
    escaped.remove(u'\n');
    FLine += FQuoteChar + escaped + FQuoteChar;
    // The column index alone decides whether a separator follows, so values must be set with the
    // last column's index last.
    if (index + 1 < Columns.size())
        FLine += FSeparator;
}
