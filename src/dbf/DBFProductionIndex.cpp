#include "dbf/DBFProductionIndex.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFFieldDescriptors.h"
#include "dbf/DBFFile.h"
#include "dbf/DBFIndexSeek.h"
#include "dbf/DBFKeySorter.h"
#include "dbf/DBFMdx.h"
#include "dbf/DBFTable.h"
#include "log/Log.h"
#include "platform/Exception.h"

#include <QDate>
#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace {

constexpr std::uint8_t kIndexFlag = 0x01;
constexpr std::int64_t kReadChunk = 1 << 20;
constexpr std::size_t kWriteChunk = std::size_t(1) << 20;

// Joins the builder's writes that follow each other into large ones.
class TSequentialWriter {
public:
    explicit TSequentialWriter(TDBFFile& file)
        : FFile(file)
    {
    }

    void Write(std::int64_t offset, const char* data, std::int64_t size)
    {
        if (offset != FStart + std::int64_t(FBuffer.size()) || FBuffer.size() + std::size_t(size) > kWriteChunk) {
            Flush();
            FStart = offset;
        }
        FBuffer.insert(FBuffer.end(), data, data + size);
    }

    void Flush()
    {
        if (!FBuffer.empty())
            FFile.WriteAt(FStart, FBuffer.data(), std::int64_t(FBuffer.size()));
        FStart += std::int64_t(FBuffer.size());
        FBuffer.clear();
    }

private:
    TDBFFile& FFile;
    std::int64_t FStart = 0;
    std::vector<char> FBuffer;
};

// A half-written file is removed when its writing fails.
class TTempFileGuard {
public:
    explicit TTempFileGuard(QString fileName)
        : FFileName(std::move(fileName))
    {
    }
    ~TTempFileGuard()
    {
        if (FFileName.isEmpty())
            return;
        try {
            TDBFFile::DeleteFile(FFileName);
        } catch (const TException& error) {
            TLog::GlobalLogger().Log(TLogLevel::Warn, error.Message());
        }
    }
    TTempFileGuard(const TTempFileGuard&) = delete;
    TTempFileGuard& operator=(const TTempFileGuard&) = delete;
    void Release() { FFileName.clear(); }

private:
    QString FFileName;
};

} // namespace

TIndexFileType TDBFProductionIndex::Kind() const
{
    return FTable.IndexFileType();
}

bool TDBFProductionIndex::Supported() const
{
    return Kind() == itCDX || Kind() == itMDX;
}

bool TDBFProductionIndex::KeyFormOf(
    TIndexFileType kind, const TDBFFieldInfo& info, bool nullable, int& keyLength, char& pad)
{
    // A nullable field's keys carry a null marker byte first, which readers of plain keys misread.
    if (nullable)
        return false;
    // The multiple index is written with character keys only: its number keys are a decimal
    // format of its own.
    if (kind == itMDX) {
        keyLength = info.Length;
        pad = ' ';
        return info.Type == 'C' && info.Length >= 1 && info.Length <= DBFMdx::kMaxKeyLength;
    }
    switch (info.Type) {
    case 'C':
        keyLength = info.Length;
        pad = ' ';
        return info.Length >= 1 && info.Length <= DBFCdx::kMaxKeyLength;
    case 'N':
    case 'F':
    case 'D':
        keyLength = 8;
        pad = '\0';
        return true;
    case 'I':
        keyLength = info.Length == 4 ? 4 : 0;
        pad = '\0';
        return keyLength == 4;
    default:
        return false;
    }
}

QByteArray TDBFProductionIndex::KeyOf(const TDBFFieldInfo& info, const char* record)
{
    const char* data = record + info.Offset;
    switch (info.Type) {
    case 'C':
        return QByteArray(data, info.Length);
    case 'N':
    case 'F': {
        bool ok = false;
        const double value = QByteArray(data, info.Length).trimmed().toDouble(&ok);
        return DBFCdx::NumberKey(ok ? value : 0.0);
    }
    case 'D': {
        const QDate date = QDate::fromString(QString::fromLatin1(data, 8), QStringLiteral("yyyyMMdd"));
        return DBFCdx::NumberKey(DBFCdx::JulianDay(date));
    }
    case 'I':
        return DBFCdx::IntegerKey(static_cast<std::int32_t>(ReadLE32(data)));
    default:
        return {};
    }
}

QString TDBFProductionIndex::FileName(bool existing) const
{
    return FTable.SiblingFileName(FTable.GetIndexExt(), existing);
}

void TDBFProductionIndex::Warn(const QString& text) const
{
    TLog::GlobalLogger().Log(TLogLevel::Warn, text);
}

void TDBFProductionIndex::Clear()
{
    FTags.clear();
    FChanged = false;
}

void TDBFProductionIndex::CreateFor(const TTableMembers& members)
{
    Clear();
    if (!Supported())
        return;
    for (const TConstraintInfo& constraint : members.Constraints) {
        if (constraint.Kind != ckPrimaryKey && constraint.Kind != ckUnique)
            continue;
        const QString what
            = constraint.Kind == ckPrimaryKey ? QStringLiteral("primary key") : QStringLiteral("unique key");
        if (constraint.Columns.size() != 1) {
            TLog::GlobalLogger().Info(QStringLiteral("The %1 %2 of the table %3 spans %4 fields: its index is not made "
                                                     "(the production index holds tags of one field)")
                                          .arg(what, constraint.Name, FTable.FileName())
                                          .arg(constraint.Columns.size()));
            continue;
        }
        const int fieldNo = constraint.Columns.front().ColumnNo;
        if (fieldNo < 0 || fieldNo >= FTable.GetFieldCount())
            continue;
        const TDBFFieldInfo& info = FTable.Field(fieldNo);
        int keyLength = 0;
        char pad = ' ';
        if (!KeyFormOf(Kind(), info, FTable.GetFieldNullable(fieldNo), keyLength, pad)) {
            TLog::GlobalLogger().Info(
                QStringLiteral("The %1 %2 of the table %3 is not indexed: the field %4 (type %5%6) "
                               "has no key in the production index")
                    .arg(what, constraint.Name, FTable.FileName(), info.Name)
                    .arg(QChar::fromLatin1(info.Type))
                    .arg(FTable.GetFieldNullable(fieldNo) ? QStringLiteral(", nullable") : QString()));
            continue;
        }
        const QString name = info.Name.left(DBFCdx::kMaxTagName).toUpper();
        const bool taken = std::any_of(FTags.begin(), FTags.end(), [&](const TTag& tag) { return tag.Name == name; });
        if (!taken)
            FTags.push_back({name, fieldNo});
    }
    if (FTags.empty())
        return;
    FChanged = true;
    WriteIfChanged();
    MarkTaggedFields();
}

void TDBFProductionIndex::MarkTaggedFields()
{
    if (Kind() != itMDX)
        return;
    // dBase IV and V keep the flag in the descriptor's last byte, dBase VII after the decimals.
    const int flagOffset = FTable.FFacts->DescriptorSize == 48 ? 37 : 31;
    for (const TTag& tag : FTags) {
        FTable.Descriptor(tag.FieldNo)[flagOffset] = 0x01;
        FTable.WriteDescriptor(tag.FieldNo);
    }
}

void TDBFProductionIndex::Load()
{
    Clear();
    if (!Supported())
        return;
    const QString name = FileName(true);
    const bool flagged = (FTable.TableFlags() & kIndexFlag) != 0;
    if (!TDBFFile::Exists(name)) {
        if (flagged)
            Warn(QStringLiteral("The table %1 names a production index, but %2 is missing: the table is read without "
                                "it, and the flag goes off at the next change")
                     .arg(FTable.FileName(), name));
        return;
    }
    // The header and the tag list are read, then each tag's keys page by page: a check on
    // opening holds a few pages, however large the file.
    struct TCounted {
        TDBFCdxTag Tag; // counts the keys and checks their order
        int FieldNo = -1;
    };
    std::vector<TCounted> counted;
    try {
        TDBFFile file(name);
        file.Open(false);
        for (const TDBFTagEntry& tag : TDBFTagReader::ListTags(file, Kind())) {
            TCounted entry;
            entry.Tag.Name = tag.Name;
            entry.FieldNo = FTable.GetFieldNo(QString::fromLatin1(tag.Expression));
            int keyLength = 0;
            char pad = ' ';
            if (entry.FieldNo < 0 || tag.Descending || tag.Filtered || (Kind() == itMDX && tag.KeyType != 'C')
                || !KeyFormOf(Kind(), FTable.Field(entry.FieldNo), FTable.GetFieldNullable(entry.FieldNo), keyLength,
                    pad)
                || keyLength != tag.KeyLength) {
                Warn(QStringLiteral("The tag %1 of the index %2 is on the expression \"%3\", which this program cannot "
                                    "keep current: the file is left as it is and the table's index flag goes off at "
                                    "the next change")
                         .arg(tag.Name, name, QString::fromLatin1(tag.Expression)));
                return;
            }
            TDBFTagReader reader(file, Kind(), tag, pad);
            reader.SetOrderCheckedByCaller();
            reader.Seek({});
            QByteArray key;
            std::uint32_t recNo = 0;
            while (reader.Next(key, recNo)) {
                if (!entry.Tag.AddRead(key, recNo, false))
                    throw TException(QStringLiteral("The index file %1 is damaged (tag %2: the keys are out of "
                                                    "order). Delete it, or rebuild it by packing the table")
                                         .arg(name, tag.Name));
            }
            counted.push_back(std::move(entry));
        }
    } catch (const TException& error) {
        Warn(QStringLiteral("%1. The table %2 is read without it, and its index flag goes off at the next change")
                 .arg(error.Message(), FTable.FileName()));
        return;
    }
    std::vector<TTag> known;
    const int records = FTable.GetRecordCount();
    for (const TCounted& entry : counted) {
        const TDBFCdxTag& tag = entry.Tag;
        const bool inRange = tag.KeyCount == 0 || (tag.MinRecNo >= 1 && tag.MaxRecNo <= std::uint32_t(records));
        if (flagged && (tag.KeyCount != std::size_t(std::max(records, 0)) || !inRange))
            Warn(QStringLiteral("The tag %1 of the index %2 holds %3 keys for the %4 records of the table: it does not "
                                "match and is rebuilt at the next change (or pack the table)")
                     .arg(tag.Name, name)
                     .arg(tag.KeyCount)
                     .arg(records));
        known.push_back({tag.Name, entry.FieldNo});
    }
    FTags = std::move(known);
}

void TDBFProductionIndex::SetTableFlag(bool on)
{
    std::uint8_t& flags = FTable.FHeader[28];
    flags = on ? (flags | kIndexFlag) : (flags & ~kIndexFlag);
    TDBFFile& stream = *FTable.FStream;
    // The flag reaches the disk at once, ahead of anything written after it.
    const bool buffered = stream.Buffered();
    if (buffered)
        stream.SetBuffered(false);
    stream.WriteAt(28, &flags, 1);
    if (buffered)
        stream.SetBuffered(true);
    stream.Sync();
}

void TDBFProductionIndex::BeforeChange()
{
    if (!Supported())
        return;
    FChanged = !FTags.empty();
    if (FTable.TableFlags() & kIndexFlag)
        SetTableFlag(false);
}

void TDBFProductionIndex::AfterRebuildingChange()
{
    if (FTags.empty())
        return;
    FChanged = true;
    WriteIfChanged();
}

void TDBFProductionIndex::AddTag(const QString& name, int fieldNo)
{
    const QString table = FTable.FileName();
    if (!Supported())
        throw TException(QStringLiteral("Cannot create index %1 on table %2: its format has no production index file")
                             .arg(name, table));
    const TDBFFieldInfo& info = FTable.Field(fieldNo);
    int keyLength = 0;
    char pad = ' ';
    if (!KeyFormOf(Kind(), info, FTable.GetFieldNullable(fieldNo), keyLength, pad))
        throw TException(QStringLiteral("Cannot create index %1 on table %2: the field %3 (type %4%5) has no key in "
                                        "the production index")
                             .arg(name, table, info.Name)
                             .arg(QChar::fromLatin1(info.Type))
                             .arg(FTable.GetFieldNullable(fieldNo) ? QStringLiteral(", nullable") : QString()));
    const QString tagName = name.left(DBFCdx::kMaxTagName).toUpper();
    if (tagName.isEmpty() || !std::all_of(tagName.begin(), tagName.end(), [](QChar c) {
            return c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_');
        }))
        throw TException(QStringLiteral("Cannot create index %1 on table %2: a tag name is made of letters, digits and "
                                        "\"_\" (ASCII)")
                             .arg(name, table));
    if (std::any_of(FTags.begin(), FTags.end(), [&](const TTag& tag) { return tag.Name == tagName; }))
        throw TException(
            QStringLiteral("Cannot create index %1 on table %2: it has a tag %3 already").arg(name, table, tagName));
    if (Kind() == itMDX && FTags.size() >= std::size_t(DBFMdx::kMaxTags))
        throw TException(QStringLiteral("Cannot create index %1 on table %2: it has %3 tags, the most an index file "
                                        "holds")
                             .arg(name, table)
                             .arg(FTags.size()));
    FTags.push_back({tagName, fieldNo});
    Rebuild();
    MarkTaggedFields();
}

void TDBFProductionIndex::Rebuild()
{
    if (FTags.empty())
        return;
    FChanged = true;
    WriteIfChanged();
}

void TDBFProductionIndex::WriteIfChanged()
{
    // Inside a transaction the header does not yet count what the index would.
    if (!FChanged || FTags.empty() || !FTable.Active() || FTable.InTransaction())
        return;
    Write();
    FChanged = false;
}

void TDBFProductionIndex::Write()
{
    if (FTable.TableFlags() & kIndexFlag)
        SetTableFlag(false);
    const QString name = FileName(true);
    std::vector<TDBFCdxTag> tags(FTags.size());
    // Each tag's keys are sorted within its share of a bounded memory, the rest in runs on the disk.
    std::vector<std::unique_ptr<TDBFKeySorter>> sorters;
    std::vector<TDBFKeySource*> keys;
    for (std::size_t t = 0; t < FTags.size(); ++t) {
        const TDBFFieldInfo& info = FTable.Field(FTags[t].FieldNo);
        tags[t].Name = FTags[t].Name;
        tags[t].Expression = info.Name.toUpper().toLatin1();
        KeyFormOf(Kind(), info, false, tags[t].KeyLength, tags[t].PadByte);
        sorters.push_back(std::make_unique<TDBFKeySorter>(tags[t].KeyLength,
            name + QStringLiteral(".%1.sort").arg(t), TDBFKeySorter::kDefaultBound / FTags.size()));
        keys.push_back(sorters.back().get());
    }
    // The records, read in large pieces straight from the file (buffered writes included).
    const int count = FTable.GetRecordCount();
    const int length = FTable.RecordLength();
    const std::int64_t perChunk = std::max<std::int64_t>(1, kReadChunk / length);
    QByteArray chunk;
    for (std::int64_t first = 0; first < count; first += perChunk) {
        const std::int64_t n = std::min<std::int64_t>(perChunk, count - first);
        chunk.resize(qsizetype(n * length));
        const std::int64_t got = FTable.FStream->ReadAt(FTable.RecordOffset(int(first)), chunk.data(), chunk.size());
        const std::int64_t whole = got / length;
        for (std::int64_t r = 0; r < whole; ++r) {
            const char* record = chunk.constData() + r * length;
            for (std::size_t t = 0; t < FTags.size(); ++t)
                sorters[t]->Add(
                    KeyOf(FTable.Field(FTags[t].FieldNo), record).constData(), std::uint32_t(first + r + 1));
        }
        if (whole < n)
            break;
    }
    chunk = QByteArray();
    for (const auto& sorter : sorters)
        sorter->Finish();
    const QString temp = name + QStringLiteral(".tmp");
    TTempFileGuard guard(temp);
    {
        TDBFFile file(temp);
        file.Create(false);
        TSequentialWriter out(file);
        const DBFCdx::TPageWriter write
            = [&](std::int64_t offset, const char* data, std::int64_t size) { out.Write(offset, data, size); };
        if (Kind() == itMDX)
            DBFMdx::WriteFile(tags, keys, QFileInfo(FTable.FileName()).completeBaseName(), write);
        else
            DBFCdx::WriteFile(tags, keys, write);
        out.Flush();
        file.Sync();
        file.Close();
    }
    // Searches through the old file let it go before it is replaced.
    FTable.FIndexReading.Reset();
    TDBFFile::Rename(temp, name);
    guard.Release();
    SetTableFlag(true);
}
