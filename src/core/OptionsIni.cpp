/*
 * Reads and writes one section of a session file through TMyIniFile. A reader loads the whole file
 * at construction, raising when it is missing or unreadable, and decodes stored text through
 * TOptionsText. Writers opened on the same absolute path on one thread share one in-memory copy.
 * The first of them is outermost and does the loading and saving, while later ones add keys to its
 * copy. Only the outermost writer's Commit saves the file, and once a writer commits, any further
 * write through it raises.
 */
#include "core/OptionsIni.h"

#include "core/MyIniFile.h"
#include "core/OptionsText.h"
#include "log/Log.h"
#include "platform/Exception.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <vector>

struct TOptionsIniWriter::TShared {
    QString Path; // full path, to find the writer of the same file
    QString FileName; // as given, for writing and for messages
    TMyIniFile Ini;

    // The copies of the outermost writers that are open on this thread.
    static thread_local std::vector<std::weak_ptr<TShared>> Open;
    static std::shared_ptr<TShared> FindOpen(const QString& path)
    {
        // The newest open copy is searched first; an entry whose copy no longer exists is passed
        // over.
        for (auto it = Open.rbegin(); it != Open.rend(); ++it) {
            if (auto shared = it->lock(); shared && shared->Path == path)
                return shared;
        }
        return nullptr;
    }
    static void Close(const TShared* shared)
    {
        // Removes this copy's entry and, along the way, every entry whose copy is gone, so the
        // list does not collect dead entries.
        std::erase_if(Open, [&](const std::weak_ptr<TShared>& open) {
            const auto locked = open.lock();
            return !locked || locked.get() == shared;
        });
    }
};

thread_local std::vector<std::weak_ptr<TOptionsIniWriter::TShared>> TOptionsIniWriter::TShared::Open;

TOptionsIniReader::TOptionsIniReader(const QString& fileName, const QString& section)
    : FFileName(QFileInfo(fileName).absoluteFilePath())
    , FSection(section)
{
    QFile file(FFileName);
    if (!file.exists())
        throw TException(QStringLiteral("Unable to read from %1: the file does not exist").arg(FFileName));
    if (!file.open(QIODevice::ReadOnly))
        throw TException(QStringLiteral("Unable to read from %1: %2").arg(FFileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TException(QStringLiteral("Unable to read from %1: %2").arg(FFileName, file.errorString()));
    // The same bytes feed both the kept text and the parsed file, so the two always agree.
    FFileText = TIniFile::DecodeFileText(bytes);
    FIni = std::make_unique<TMyIniFile>();
    FIni->LoadFromBytes(bytes);
}

TOptionsIniReader::~TOptionsIniReader() = default;

bool TOptionsIniReader::HasKey(const QString& key) const
{
    return FIni->ValueExists(FSection, key);
}

QString TOptionsIniReader::ReadRawString(const QString& key) const
{
    return FIni->ReadString(FSection, key);
}

QString TOptionsIniReader::ReadString(const QString& key, const QString& defaultValue) const
{
    // A missing key gives the default instead of decoding an empty value.
    return HasKey(key) ? TOptionsText::DecodeText(ReadRawString(key)) : defaultValue;
}

QString TOptionsIniReader::ReadStringOrOlder(const QString& key, const QStringList& olderKeys) const
{
    QString value = ReadString(key);
    // Older keys are tried in turn only while the value is still empty, so an empty value under
    // the new key also falls through: for key B with older keys A1 and A2, an empty B and a set A1
    // give A1.
    for (auto older = olderKeys.begin(); value.isEmpty() && older != olderKeys.end(); ++older)
        value = ReadString(*older);
    return value;
}

int TOptionsIniReader::ReadInteger(const QString& key, int defaultValue) const
{
    return FIni->ReadInteger(FSection, key, defaultValue);
}

bool TOptionsIniReader::ReadBool(const QString& key, bool defaultValue) const
{
    return FIni->ReadBool(FSection, key, defaultValue);
}

QList<QStringList> TOptionsIniReader::ReadList(const QString& key, QChar partSeparator) const
{
    // ReadList and ReadItems split the stored text as it is, while ReadCommaText splits the
    // decoded text, matching how WriteList, WriteItems and WriteCommaText store them.
    return TOptionsText::SplitList(ReadRawString(key), partSeparator);
}

QStringList TOptionsIniReader::ReadItems(const QString& key) const
{
    return TOptionsText::SplitItems(ReadRawString(key));
}

QStringList TOptionsIniReader::ReadCommaText(const QString& key) const
{
    return TOptionsText::FromCommaText(ReadString(key));
}

TOptionsIniWriter::TOptionsIniWriter(const QString& fileName, const QString& section)
    : FSection(section)
{
    const QString path = QFileInfo(fileName).absoluteFilePath();
    // An inner writer only adds keys to the outermost writer's copy.
    FShared = TShared::FindOpen(path);
    if (FShared)
        return;
    // Writing over a file that could not be read would drop the keys it holds.
    TMyIniFile ini(fileName);
    if (!ini.ReadError().isEmpty())
        throw TException(QStringLiteral("Unable to read from %1: %2").arg(fileName, ini.ReadError()));
    // Only a weak reference is listed, so the copy lives exactly as long as some writer holds it.
    FShared = std::make_shared<TShared>(TShared {path, fileName, std::move(ini)});
    FOutermost = true;
    TShared::Open.push_back(FShared);
}

TOptionsIniWriter::~TOptionsIniWriter()
{
    if (!FOutermost)
        return;
    TShared::Close(FShared.get());
    // A writer destroyed while an exception unwinds does not log, since an exception ends its
    // writing early.
    if (!FCommitted && std::uncaught_exceptions() == 0)
        TLog::GlobalLogger().Error(QStringLiteral("Options written to %1 were never committed").arg(FShared->FileName));
}

TMyIniFile& TOptionsIniWriter::Ini()
{
    if (FCommitted)
        throw TException(QStringLiteral("Options written to %1 after they were committed").arg(FShared->FileName));
    return FShared->Ini;
}

void TOptionsIniWriter::WriteRawString(const QString& key, const QString& value)
{
    Ini().WriteString(FSection, key, value);
}

void TOptionsIniWriter::WriteString(const QString& key, const QString& value)
{
    WriteRawString(key, TOptionsText::EncodeText(value));
}

void TOptionsIniWriter::WriteInteger(const QString& key, int value)
{
    WriteRawString(key, QString::number(value));
}

void TOptionsIniWriter::WriteBool(const QString& key, bool value)
{
    WriteRawString(key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TOptionsIniWriter::WriteList(const QString& key, const QList<QStringList>& entries)
{
    WriteRawString(key, TOptionsText::JoinList(entries));
}

void TOptionsIniWriter::WriteItems(const QString& key, const QStringList& items)
{
    WriteRawString(key, TOptionsText::JoinItems(items));
}

void TOptionsIniWriter::WriteCommaText(const QString& key, const QStringList& items)
{
    WriteString(key, TOptionsText::ToCommaText(items));
}

bool TOptionsIniWriter::HasKey(const QString& key)
{
    return Ini().ValueExists(FSection, key);
}

void TOptionsIniWriter::DeleteKey(const QString& key)
{
    Ini().DeleteKey(FSection, key);
}

void TOptionsIniWriter::Commit()
{
    if (FCommitted)
        return;
    // An inner writer's Commit only ends its own writing. Closing the copy here makes a writer
    // opened afterwards on the same path read the saved file anew.
    if (FOutermost) {
        FShared->Ini.UpdateFile();
        TShared::Close(FShared.get());
    }
    FCommitted = true;
}
