#include "dbf/DBFProductionIndex.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFFieldDescriptors.h"
#include "dbf/DBFFile.h"
#include "dbf/DBFIndexSeek.h"
#include "dbf/DBFKeyExpression.h"
#include "dbf/DBFKeySorter.h"
#include "dbf/DBFMdx.h"
#include "dbf/DBFNtx.h"
#include "dbf/DBFTable.h"
#include "log/Log.h"
#include "platform/Exception.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// Pieces of the table read and of the index written at a time: large enough that the calls cost
// nothing beside the work, small beside the program's peak.
constexpr std::int64_t kReadChunk = 256 << 10;
constexpr std::size_t kWriteChunk = std::size_t(256) << 10;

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

// The table's records a window at a time, for reading keys from them: mapped from the file where
// nothing waits in the table's buffers (its records are not copied: a key is a few bytes of
// each), else read through the table's file object, buffered writes included. A mapped window's
// pages count to the process's size while mapped: it is kept small.
class TRecordWindows {
public:
    TRecordWindows(TDBFFile& stream, std::int64_t firstRecord, std::int64_t recordLength)
        : FStream(stream)
        , FFirstRecord(firstRecord)
        , FRecordLength(std::max<std::int64_t>(recordLength, 1))
        , FFile(stream.FileName())
    {
        FMapped = !stream.HoldsWrites() && stream.Size() - firstRecord >= kDBFMapFrom && FFile.open(QIODevice::ReadOnly);
        FFileSize = FMapped ? FFile.size() : 0;
    }
    ~TRecordWindows() { Unmap(); }
    TRecordWindows(const TRecordWindows&) = delete;
    TRecordWindows& operator=(const TRecordWindows&) = delete;

    // Records from first on, at most count: where they are (valid until the next call) and how
    // many the file holds whole (got).
    const char* View(std::int64_t first, std::int64_t count, std::int64_t& got)
    {
        const std::int64_t offset = FFirstRecord + first * FRecordLength;
        Unmap();
        if (FMapped) {
            // Only what the file holds: a mapped page past its end cannot be read.
            got = std::clamp<std::int64_t>((FFileSize - offset) / FRecordLength, 0, count);
            if (got == 0)
                return nullptr;
            FWindow = FFile.map(offset, got * FRecordLength);
            if (FWindow)
                return reinterpret_cast<const char*>(FWindow);
        }
        FChunk.resize(qsizetype(count * FRecordLength));
        got = FStream.ReadAt(offset, FChunk.data(), FChunk.size()) / FRecordLength;
        return FChunk.constData();
    }

private:
    void Unmap()
    {
        if (FWindow)
            FFile.unmap(FWindow);
        FWindow = nullptr;
    }

    TDBFFile& FStream;
    std::int64_t FFirstRecord; // the file offset of the first record
    std::int64_t FRecordLength;
    QFile FFile;
    bool FMapped = false;
    std::int64_t FFileSize = 0;
    uchar* FWindow = nullptr;
    QByteArray FChunk;
};

// TDBFProductionIndex::TagKey for one tag over many records: its own ways for a character
// field's bytes and an integer's four (plain: a field of the tag alone, not nullable where the
// index marks NULLs) with the field looked up once, else TagKey itself. index and tag outlive it.
std::function<const char*(const char* record)> KeyMaker(const TDBFProductionIndex& index,
    const TDBFProductionIndex::TTag& tag, const TDBFFieldInfo& first, bool plain, bool compact)
{
    const int offset = first.Offset;
    if (plain && first.Type == 'C')
        return [offset](const char* record) { return record + offset; };
    if (plain && first.Type == 'I' && compact) {
        return [offset, room = std::array<char, 4> {}](const char* record) mutable {
            DBFCdx::IntegerKeyInto(static_cast<std::int32_t>(ReadLE32(record + offset)), room.data());
            return static_cast<const char*>(room.data());
        };
    }
    return [&index, &tag, room = QByteArray()](const char* record) mutable { return index.TagKey(tag, record, room); };
}

// Each record the file holds whole, with its 1-based number, read in large pieces by readRecords
// (first record, room, count; returns the records read), which includes buffered writes.
template <typename Read, typename Take>
void ForEachRecord(std::int64_t count, std::int64_t length, const Read& readRecords, const Take& take)
{
    const std::int64_t perChunk = std::max<std::int64_t>(1, kReadChunk / length);
    QByteArray chunk;
    for (std::int64_t first = 0; first < count; first += perChunk) {
        const std::int64_t n = std::min<std::int64_t>(perChunk, count - first);
        chunk.resize(qsizetype(n * length));
        const std::int64_t whole = readRecords(first, chunk.data(), n);
        for (std::int64_t r = 0; r < whole; ++r)
            take(chunk.constData() + r * length, std::uint32_t(first + r + 1));
        if (whole < n)
            break;
    }
}

// A tag whose keys did not come in its order, thrown out of the index's writing by TInOrderKeys.
struct TKeysOutOfOrder {
    std::size_t Tag = 0;
};

// How two keys of a tag go, as its sorter orders them (TDBFKeySorter::TKeyOrder); empty: as bytes.
using TKeyOrder = std::function<int(const char* a, const char* b)>;

// A tag's entries straight from the records, for keys that come in the tag's order (a table
// copied in the order of its key, an auto-increment key): the writer takes them as the records
// give them, and no entry is held, written to a run file or sorted. The first key that comes
// before the one ahead of it, or a record the file does not hold whole, ends the writing with
// TKeysOutOfOrder: the tag's keys are then sorted. Only for tags that key every record (no FOR
// condition), so that the highest record number, which the leaves' packing takes first, is the
// record count.
class TInOrderKeys : public TDBFKeySource {
public:
    using TKey = std::function<const char*(const char* record)>;

    TInOrderKeys(std::size_t tag, int keyLength, std::int64_t records, TDBFFile& stream, std::int64_t firstRecord,
        std::int64_t recordLength, TKey key, TKeyOrder order)
        : FTag(tag)
        , FKeyLength(std::size_t(keyLength))
        , FRecords(records)
        , FRecordLength(std::max<std::int64_t>(recordLength, 1))
        , FWindows(stream, firstRecord, recordLength)
        , FKey(std::move(key))
        , FOrder(std::move(order))
        , FLast(FKeyLength)
    {
    }

    bool Next(const char*& key, std::uint32_t& recNo) override
    {
        if (FAt == FHeld) {
            if (FFirst + FHeld >= FRecords)
                return false;
            FFirst += FHeld;
            const std::int64_t want = std::min<std::int64_t>(std::max<std::int64_t>(1, kWindow / FRecordLength), FRecords - FFirst);
            FChunk = FWindows.View(FFirst, want, FHeld);
            FAt = 0;
            if (FHeld < want)
                throw TKeysOutOfOrder {FTag};
        }
        const char* made = FKey(FChunk + FAt * FRecordLength);
        if (FAt + FFirst > 0) {
            const int c = FOrder ? FOrder(FLast.data(), made) : DBFCompareBytes(FLast.data(), made, FKeyLength);
            if (c > 0)
                throw TKeysOutOfOrder {FTag};
        }
        std::memcpy(FLast.data(), made, FKeyLength);
        key = FLast.data();
        recNo = std::uint32_t(FFirst + FAt + 1);
        ++FAt;
        return true;
    }

    std::uint32_t MaxRecNo() const override { return std::uint32_t(FRecords); }

private:
    // Records taken at a time.
    static constexpr std::int64_t kWindow = std::int64_t(1) << 20;
    std::size_t FTag;
    std::size_t FKeyLength;
    std::int64_t FRecords;
    std::int64_t FRecordLength;
    TRecordWindows FWindows;
    TKey FKey;
    TKeyOrder FOrder;
    std::vector<char> FLast; // the key given last
    const char* FChunk = nullptr; // records [FFirst, FFirst + FHeld)
    std::int64_t FFirst = 0;
    std::int64_t FHeld = 0;
    std::int64_t FAt = 0; // the next record of the chunk
};

} // namespace

TIndexFileType TDBFProductionIndex::Kind() const
{
    return FTable.IndexFileType();
}

bool TDBFProductionIndex::StoresDescending(const TTag& tag) const
{
    // dBase stores a descending tag's keys from the highest down (as the open-source Xbase64
    // library's MDX code reads and checks them); the FoxPro family stores them ascending, as any
    // tag's, and walks them backwards.
    return tag.Descending && Kind() == itMDX;
}

bool TDBFProductionIndex::Supported() const
{
    return Kind() == itCDX || Kind() == itMDX || Kind() == itNTX;
}

bool TDBFProductionIndex::KeyFormOf(
    TIndexFileType kind, const TDBFFieldInfo& info, bool nullable, int& keyLength, char& pad)
{
    if (!nullable)
        return PlainKeyFormOf(kind, info, keyLength, pad);
    // Only Visual FoxPro has nullable fields; its keys of them begin with the null marker byte.
    if (kind != itCDX || !PlainKeyFormOf(kind, info, keyLength, pad))
        return false;
    ++keyLength;
    return keyLength <= DBFCdx::kMaxKeyLength;
}

bool TDBFProductionIndex::PlainKeyFormOf(TIndexFileType kind, const TDBFFieldInfo& info, int& keyLength, char& pad)
{
    if (kind == itNTX) {
        // Clipper keys are text: a number as its digits in the field's width, a date as DTOS().
        pad = ' ';
        keyLength = info.Length;
        switch (info.Type) {
        case 'C':
        case 'N':
        case 'F':
            return info.Length >= 1 && info.Length <= DBFNtx::kMaxKeyLength;
        case 'D':
            return info.Length == 8;
        default:
            return false;
        }
    }
    if (kind == itMDX) {
        pad = info.Type == 'C' ? ' ' : '\0';
        switch (info.Type) {
        case 'C':
            keyLength = info.Length;
            return info.Length >= 1 && info.Length <= DBFMdx::kMaxKeyLength;
        case 'N':
        case 'F':
            keyLength = DBFMdx::kNumberKeyLength;
            return true;
        case 'D':
            keyLength = DBFMdx::kDateKeyLength;
            return true;
        default:
            return false;
        }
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
    case 'T':
        keyLength = 8;
        pad = '\0';
        return info.Length == 8;
    case 'I':
        keyLength = info.Length == 4 ? 4 : 0;
        pad = '\0';
        return keyLength == 4;
    default:
        return false;
    }
}

char TDBFProductionIndex::KeyTypeOf(TIndexFileType kind, const TDBFFieldInfo& info)
{
    if (kind != itMDX)
        return 'C';
    switch (info.Type) {
    case 'N':
    case 'F':
        return 'N';
    case 'D':
        return 'D';
    default:
        return 'C';
    }
}

QByteArray TDBFProductionIndex::KeyOf(const TDBFFieldInfo& info, const char* record)
{
    return KeyOf(itCDX, info, record);
}

QByteArray TDBFProductionIndex::KeyOf(TIndexFileType kind, const TDBFFieldInfo& info, const char* record)
{
    const char* data = record + info.Offset;
    const auto julianDay = [&] {
        const QDate date = QDate::fromString(QString::fromLatin1(data, 8), QStringLiteral("yyyyMMdd"));
        return DBFCdx::JulianDay(date);
    };
    switch (info.Type) {
    case 'C':
        return QByteArray(data, info.Length);
    case 'N':
    case 'F': {
        if (kind == itNTX)
            return DBFNtx::NumberKey(data, info.Length, info.Decimals);
        if (kind == itMDX)
            return DBFMdx::NumberKey(QByteArray(data, info.Length));
        bool ok = false;
        const double value = QByteArray(data, info.Length).trimmed().toDouble(&ok);
        return DBFCdx::NumberKey(ok ? value : 0.0);
    }
    case 'D':
        if (kind == itNTX)
            return QByteArray(data, 8);
        return kind == itMDX ? DBFMdx::DateKey(julianDay()) : DBFCdx::NumberKey(julianDay());
    case 'T': {
        // The day number and the milliseconds of the day: keyed as the day with its fraction.
        const double day = double(static_cast<std::int32_t>(ReadLE32(data)));
        const double milliseconds = double(ReadLE32(data + 4));
        return DBFCdx::NumberKey(day == 0 ? 0.0 : day + milliseconds / 86400000.0);
    }
    case 'I':
        return DBFCdx::IntegerKey(static_cast<std::int32_t>(ReadLE32(data)));
    default:
        return {};
    }
}

QByteArray TDBFProductionIndex::NullableKeyOf(const TDBFFieldInfo& info, const char* record)
{
    const bool null = info.NullMask != 0 && (static_cast<unsigned char>(record[info.NullByteOffset]) & info.NullMask);
    if (!null)
        return char(kNotNullMarker) + KeyOf(itCDX, info, record);
    // Every NULL has the same key: the marker, then the pad bytes the leaves leave out.
    int keyLength = 0;
    char pad = ' ';
    PlainKeyFormOf(itCDX, info, keyLength, pad);
    return char(kNullMarker) + QByteArray(keyLength, pad);
}

const char* TDBFProductionIndex::TagKey(const TTag& tag, const char* record, QByteArray& room) const
{
    if (tag.Key) {
        ExpressionKey(tag, record, room);
        return room.constData();
    }
    if (!tag.Compound()) {
        const TDBFFieldInfo& info = FTable.Field(tag.FieldNo);
        const bool nullable = Kind() == itCDX && tag.NullMarker && FTable.GetFieldNullable(tag.FieldNo);
        // Most keys are the record's bytes as they stand (a character field) or an integer's
        // four bytes: no key is made for them, which cost more than sorting the keys.
        if (!nullable && info.Type == 'C')
            return record + info.Offset;
        if (!nullable && info.Type == 'I' && Kind() == itCDX) {
            if (room.size() != 4)
                room.resize(4);
            DBFCdx::IntegerKeyInto(static_cast<std::int32_t>(ReadLE32(record + info.Offset)), room.data());
            return room.constData();
        }
        room = nullable ? NullableKeyOf(info, record) : KeyOf(Kind(), info, record);
        return room.constData();
    }
    // The fields' bytes as stored: a character field's text, STR() of a number, DTOS() of a date.
    room.resize(0);
    for (int fieldNo : tag.FieldNos) {
        const TDBFFieldInfo& info = FTable.Field(fieldNo);
        if (info.Type == 'I')
            room.append(DBFCdx::IntegerKey(static_cast<std::int32_t>(ReadLE32(record + info.Offset))));
        else
            room.append(record + info.Offset, info.Length);
    }
    return room.constData();
}

bool TDBFProductionIndex::HasKey(const TTag& tag, const char* record)
{
    return !tag.For || tag.For->TruthOf(record);
}

void TDBFProductionIndex::ExpressionKey(const TTag& tag, const char* record, QByteArray& room) const
{
    const TDBFKeyExpression& key = *tag.Key;
    if (key.Type() != 'N') {
        // Character keys are padded with blanks (or cut) to the tag's key length.
        room = key.TextOf(record);
        if (room.size() != tag.KeyLength)
            room = room.leftJustified(tag.KeyLength, ' ', true);
        return;
    }
    const double value = key.NumberOf(record);
    switch (Kind()) {
    case itNTX: {
        const QByteArray text = TDBFKeyExpression::Str(value, tag.KeyLength, tag.KeyDecimals);
        room = DBFNtx::NumberKey(text.constData(), int(text.size()), tag.KeyDecimals);
        return;
    }
    case itMDX: {
        // Decimal text without an exponent, as a numeric field would hold the value.
        QByteArray text = QByteArray::number(value, 'f', 10);
        while (text.endsWith('0'))
            text.chop(1);
        if (text.endsWith('.'))
            text.chop(1);
        room = DBFMdx::NumberKey(text);
        return;
    }
    default:
        room = DBFCdx::NumberKey(value);
        return;
    }
}

int TDBFProductionIndex::KeyLengthOf(const TTag& tag) const
{
    TForm form;
    QString reason;
    return FormOf(tag, form, reason) ? form.KeyLength : 0;
}

bool TDBFProductionIndex::FormOf(const TTag& tag, TForm& form, QString& reason) const
{
    const auto refuse = [&](int fieldNo, const QString& why) {
        const TDBFFieldInfo& info = FTable.Field(fieldNo);
        reason = QStringLiteral("the field %1 (type %2%3) %4")
                     .arg(info.Name, QString(QChar::fromLatin1(info.Type)),
                         FTable.GetFieldNullable(fieldNo) ? QStringLiteral(", nullable") : QString(), why);
        return false;
    };
    if (tag.Key) {
        form.Expression = tag.Key->Text();
        form.ForExpression = tag.For ? tag.For->Text() : QByteArray();
        form.KeyLength = tag.KeyLength;
        const bool number = tag.Key->Type() == 'N';
        form.Pad = number && Kind() != itNTX ? '\0' : ' ';
        form.KeyType = number && Kind() == itMDX ? 'N' : 'C';
        return true;
    }
    if (!tag.Compound()) {
        const TDBFFieldInfo& info = FTable.Field(tag.FieldNo);
        if (!KeyFormOf(Kind(), info, tag.NullMarker && FTable.GetFieldNullable(tag.FieldNo), form.KeyLength, form.Pad))
            return refuse(tag.FieldNo, QStringLiteral("has no key in the production index"));
        form.Expression = info.Name.toUpper().toLatin1();
        form.KeyType = KeyTypeOf(Kind(), info);
        return true;
    }
    // Keys over several fields are character keys: each field's text as stored.
    QList<QByteArray> parts;
    form.KeyLength = 0;
    form.Pad = ' ';
    form.KeyType = 'C';
    for (int fieldNo : tag.FieldNos) {
        const TDBFFieldInfo& info = FTable.Field(fieldNo);
        if (FTable.GetFieldNullable(fieldNo))
            return refuse(fieldNo, QStringLiteral("is nullable: a key over several fields needs its value"));
        const QByteArray name = info.Name.toUpper().toLatin1();
        switch (info.Type) {
        case 'C':
            parts << name;
            break;
        case 'N':
        case 'F':
            parts << "STR(" + name + ',' + QByteArray::number(info.Length) + ',' + QByteArray::number(info.Decimals)
                    + ')';
            break;
        case 'D':
            parts << "DTOS(" + name + ')';
            break;
        case 'I':
            // Visual FoxPro's BINTOC() gives the integer's key bytes.
            if (Kind() != itCDX || info.Length != 4)
                return refuse(fieldNo, QStringLiteral("has no text form in a key over several fields"));
            parts << "BINTOC(" + name + ')';
            break;
        default:
            return refuse(fieldNo, QStringLiteral("has no text form in a key over several fields"));
        }
        form.KeyLength += info.Length;
    }
    const int most = Kind() == itMDX ? DBFMdx::kMaxKeyLength : DBFCdx::kMaxKeyLength;
    if (form.KeyLength > most) {
        reason = QStringLiteral("its fields make keys of %1 bytes, more than the %2 a key holds")
                     .arg(form.KeyLength)
                     .arg(most);
        return false;
    }
    form.Expression = parts.join('+');
    return true;
}

bool TDBFProductionIndex::TagOfExpression(const QByteArray& expression, TTag& tag) const
{
    tag.FieldNos.clear();
    for (QByteArray part : expression.toUpper().split('+')) {
        part = part.trimmed();
        // STR(NAME,len,dec), DTOS(NAME) and BINTOC(NAME): the field is the first argument.
        const qsizetype open = part.indexOf('(');
        if (open >= 0) {
            const QByteArray function = part.left(open).trimmed();
            if ((function != "STR" && function != "DTOS" && function != "BINTOC") || !part.endsWith(')'))
                return false;
            part = part.mid(open + 1, part.size() - open - 2).split(',').front().trimmed();
        }
        const int fieldNo = FTable.GetFieldNo(QString::fromLatin1(part));
        if (fieldNo < 0)
            return false;
        tag.FieldNos.push_back(fieldNo);
    }
    if (tag.FieldNos.empty())
        return false;
    tag.FieldNo = tag.FieldNos.front();
    TForm form;
    QString reason;
    // Written back, the tag must give the same expression: only then are its keys ours to keep.
    const auto plain = [](QByteArray text) { return text.toUpper().replace(' ', QByteArray()); };
    return FormOf(tag, form, reason) && plain(form.Expression) == plain(expression);
}

bool TDBFProductionIndex::EvaluatedTag(const QByteArray& expression, const QByteArray& forExpression, int keyLength,
    int keyDecimals, char keyType, TTag& tag, QString& reason) const
{
    const auto fieldNo = [this](const QString& name) { return FTable.GetFieldNo(name); };
    const auto field = [this](int no) -> const TDBFFieldInfo& { return FTable.Field(no); };
    const std::shared_ptr<const TDBFKeyExpression> key = TDBFKeyExpression::Compile(expression, fieldNo, field, reason);
    if (!key)
        return false;
    std::shared_ptr<const TDBFKeyExpression> condition;
    if (!forExpression.isEmpty()) {
        condition = TDBFKeyExpression::Compile(forExpression, fieldNo, field, reason);
        if (!condition) {
            reason = QStringLiteral("its FOR condition: %1").arg(reason);
            return false;
        }
        if (condition->Type() != 'L') {
            reason = QStringLiteral("its FOR condition is not a logical value");
            return false;
        }
    }
    // The key's width must be the file's: the file's keys and the program's must be the same bytes.
    const int most = Kind() == itNTX ? DBFNtx::kMaxKeyLength : (Kind() == itMDX ? DBFMdx::kMaxKeyLength : DBFCdx::kMaxKeyLength);
    switch (key->Type()) {
    case 'C':
        if (keyType != 'C' || keyLength < 1 || keyLength > most || (key->Width() >= 0 && key->Width() != keyLength)) {
            reason = QStringLiteral("its keys are %1 bytes (type %2) in the file, the expression gives %3")
                         .arg(keyLength)
                         .arg(QChar::fromLatin1(keyType))
                         .arg(key->Width() >= 0 ? QStringLiteral("%1 bytes").arg(key->Width())
                                                : QStringLiteral("text of varying length"));
            return false;
        }
        break;
    case 'N': {
        const bool fits = Kind() == itNTX ? keyLength >= 1 && keyLength <= most
            : Kind() == itMDX             ? keyType == 'N' && keyLength == DBFMdx::kNumberKeyLength
                                          : keyLength == 8;
        if (!fits) {
            reason = QStringLiteral("its number keys are %1 bytes (type %2) in the file, not the form this program "
                                    "writes")
                         .arg(keyLength)
                         .arg(QChar::fromLatin1(keyType));
            return false;
        }
        break;
    }
    default:
        reason = QStringLiteral("its keys are dates or logical values, which this program keys from fields only");
        return false;
    }
    tag.Key = key;
    tag.For = condition;
    tag.KeyLength = keyLength;
    tag.KeyDecimals = keyDecimals;
    tag.FieldNos = key->FieldNos();
    tag.FieldNo = tag.FieldNos.empty() ? 0 : tag.FieldNos.front();
    return true;
}

QString TDBFProductionIndex::FreeTagName(const QString& wanted) const
{
    QString name;
    for (QChar c : wanted.toUpper()) {
        if (c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_'))
            name += c;
    }
    if (name.isEmpty() || name.front().isDigit())
        name.prepend(QStringLiteral("TAG"));
    name = name.left(DBFCdx::kMaxTagName);
    const auto taken = [&](const QString& candidate) {
        return std::any_of(FTags.begin(), FTags.end(), [&](const TTag& tag) { return tag.Name == candidate; });
    };
    const QString base = name;
    for (int n = 1; taken(name); ++n) {
        const QString suffix = u'_' + QString::number(n);
        name = base.left(DBFCdx::kMaxTagName - suffix.size()) + suffix;
    }
    return name;
}

QString TDBFProductionIndex::FileName(bool existing) const
{
    return FTable.SiblingFileName(FTable.GetIndexExt(), existing);
}

void TDBFProductionIndex::Warn(const QString& text) const
{
    TLog::GlobalLogger().Log(TLogLevel::Warn, text);
}

QString TDBFProductionIndex::UnkeptText(const QString& tag, const QByteArray& expression, bool filtered)
{
    return QStringLiteral("%1 (%2%3)").arg(tag, QString::fromLatin1(expression),
        filtered ? QStringLiteral(" with a FOR condition") : QString());
}

void TDBFProductionIndex::RequireEveryTagKept() const
{
    if (FUnkept.empty())
        return;
    throw TException(QStringLiteral("Cannot rebuild every index tag of the table %1: this program cannot evaluate the "
                                    "tags %2; %3")
                         .arg(FTable.FileName(), FUnkept.join(QStringLiteral(", ")),
                             Kind() == itNTX ? QStringLiteral("their files are left as they are, the others are rebuilt")
                                             : QStringLiteral("the index file is left as it is")));
}

void TDBFProductionIndex::PrepareForWrite(TForeignTags foreignTags)
{
    if (FUnkept.empty())
        return;
    const QString tags = FUnkept.join(QStringLiteral(", "));
    const QString file = Kind() == itNTX ? FUnkeptFiles.join(QStringLiteral(", ")) : FileName(true);
    switch (foreignTags) {
    case TForeignTags::Stop:
        throw TException(QStringLiteral("The table %1 has index tags this program cannot keep current: %2 (in %3). "
                                        "Rows written now would leave them stale while other programs still use "
                                        "them, so nothing was written. Run with foreign_tags=drop (session key "
                                        "ForeignTags=drop) to remove them from the index, or foreign_tags=keep to "
                                        "write anyway and leave them stale.")
                             .arg(FTable.FileName(), tags, file));
    case TForeignTags::Keep:
        Warn(QStringLiteral("The index tags %1 of the table %2 (in %3) go stale as rows are written: this program "
                            "cannot evaluate them. Other programs that open the index may use the stale keys; "
                            "rebuild them there (foreign_tags=keep)")
                 .arg(tags, FTable.FileName(), file));
        return;
    case TForeignTags::Drop:
        break;
    }
    if (Kind() == itNTX) {
        for (const QString& unkept : FUnkeptFiles)
            TDBFFile::DeleteFile(unkept);
    } else {
        FTags = FKeepable;
        if (FTags.empty()) {
            // Nothing left to keep: the flag goes off before the file goes.
            if (FTable.TableFlags() & kIndexFlag)
                SetTableFlag(false);
            FTable.FIndexReading.Reset();
            FTable.DropIndexFile();
        } else {
            FChanged = true;
            WriteIfChanged();
        }
    }
    Warn(QStringLiteral("The index tags %1 of the table %2 were removed from %3: this program cannot keep them "
                        "current (foreign_tags=drop)")
             .arg(tags, FTable.FileName(), file));
    FUnkept.clear();
    FUnkeptFiles.clear();
    FKeepable.clear();
}

void TDBFProductionIndex::Clear()
{
    FUnkept.clear();
    FKeepable.clear();
    FUnkeptFiles.clear();
    FTags.clear();
    FChanged = false;
    FUnreadable.clear();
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
        const auto notMade = [&](const QString& reason) {
            TLog::GlobalLogger().Info(QStringLiteral("The %1 %2 of the table %3 is not indexed: %4")
                                          .arg(what, constraint.Name, FTable.FileName(), reason));
        };
        TTag tag;
        bool descending = false;
        bool mixed = false;
        for (const TIndexColumnInfo& column : constraint.Columns) {
            if (column.ColumnNo < 0 || column.ColumnNo >= FTable.FieldCount())
                break;
            if (!tag.FieldNos.empty() && column.Descending != descending)
                mixed = true;
            descending = column.Descending;
            tag.FieldNos.push_back(column.ColumnNo);
        }
        if (tag.FieldNos.empty() || tag.FieldNos.size() != constraint.Columns.size())
            continue;
        if (mixed) {
            notMade(QStringLiteral("its fields are in ascending and descending order, which one tag cannot hold"));
            continue;
        }
        if (descending && Kind() == itNTX) {
            notMade(QStringLiteral("Clipper's index files hold keys in ascending order only"));
            continue;
        }
        tag.FieldNo = tag.FieldNos.front();
        tag.Descending = descending;
        tag.Unique = true;
        TForm form;
        QString reason;
        if (!FormOf(tag, form, reason)) {
            notMade(reason);
            continue;
        }
        // A plain field's tag is named after the field, a key over several fields after the key.
        tag.Name = FreeTagName(tag.Compound() ? constraint.Name : FTable.Field(tag.FieldNo).Name);
        FTags.push_back(tag);
    }
    if (FTags.empty())
        return;
    FChanged = true;
    WriteIfChanged();
    MarkTaggedFields();
    LogNtxFiles();
}

void TDBFProductionIndex::LogNtxFiles() const
{
    // Clipper programs open only the index files they are told to: the log names them.
    if (Kind() != itNTX || FTags.empty())
        return;
    QStringList files;
    QStringList names;
    for (const TTag& tag : FTags) {
        files << QFileInfo(DBFNtx::FileName(FTable.FileName(), tag.Name)).fileName();
        names << tag.Name;
    }
    TLog::GlobalLogger().Info(QStringLiteral("The indexes of the table %1 are the files %2 beside it (tags %3)")
                                  .arg(FTable.FileName(), files.join(QStringLiteral(", ")),
                                      names.join(QStringLiteral(", "))));
}

namespace {

// dBase IV and V keep a field's index flag in the descriptor's last byte, dBase VII after the
// decimals.
int FieldIndexFlagOffset(int descriptorSize)
{
    return descriptorSize == 48 ? 37 : 31;
}

} // namespace

void TDBFProductionIndex::MarkTaggedFields()
{
    if (Kind() != itMDX)
        return;
    const int flagOffset = FieldIndexFlagOffset(FTable.FFacts->DescriptorSize);
    for (const TTag& tag : FTags) {
        if (tag.Compound() || !tag.OfFields())
            continue;
        FTable.Descriptor(tag.FieldNo)[flagOffset] = 0x01;
        FTable.WriteDescriptor(tag.FieldNo);
    }
}

void TDBFProductionIndex::UnmarkField(int fieldNo)
{
    if (Kind() != itMDX || std::any_of(FTags.begin(), FTags.end(), [&](const TTag& tag) {
            return !tag.Compound() && tag.OfFields() && tag.FieldNo == fieldNo;
        }))
        return;
    FTable.Descriptor(fieldNo)[FieldIndexFlagOffset(FTable.FFacts->DescriptorSize)] = 0x00;
    FTable.WriteDescriptor(fieldNo);
}

void TDBFProductionIndex::Load()
{
    Clear();
    // A table object standing in for a Replace's new table keeps no tags: the index is built for
    // its rows once the Replace ends.
    if (!Supported() || FTable.StandIn())
        return;
    if (Kind() == itNTX) {
        LoadNtx();
        return;
    }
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
    TDBFFile file(name);
    std::vector<TDBFTagEntry> listed;
    try {
        file.Open(false);
        // A small index (a few tags over a small table) in one read: its pages are read once here.
        file.ReadWholeIfAtMost(64 * 1024);
        listed = TDBFTagReader::ListTags(file, Kind());
    } catch (const TException& error) {
        Warn(QStringLiteral("%1. The table %2 is read without it, and its index flag goes off at the next change")
                 .arg(error.Message(), FTable.FileName()));
        if (flagged)
            FUnreadable = error.Message();
        return;
    }
    std::vector<TTag> known;
    std::vector<TForm> forms;
    for (const TDBFTagEntry& tag : listed) {
        TTag kept;
        TForm form;
        QString reason;
        const auto fits = [&] {
            return FormOf(kept, form, reason) && form.KeyLength == tag.KeyLength && form.KeyType == tag.KeyType;
        };
        bool usable = !tag.Filtered && TagOfExpression(tag.Expression, kept) && fits();
        // Another program's tag on a nullable field may key it without the null marker byte.
        if (!usable && !tag.Filtered && Kind() == itCDX && !kept.FieldNos.empty() && !kept.Compound()
            && FTable.GetFieldNullable(kept.FieldNo)) {
            kept.NullMarker = false;
            usable = fits();
        }
        // Else the expression is evaluated for every record (a FOR condition too, where the file
        // keeps its text).
        if (!usable && tag.Filtered && tag.ForExpression.isEmpty())
            reason = QStringLiteral("its FOR condition is not kept where this program reads it");
        else if (!usable) {
            kept = TTag();
            usable = EvaluatedTag(tag.Expression, tag.ForExpression, tag.KeyLength, 0, tag.KeyType, kept, reason)
                && fits();
        }
        if (!usable) {
            Warn(QStringLiteral("The tag %1 of the index %2 is on the expression \"%3\"%4, which this program cannot "
                                "keep current (%5)")
                     .arg(tag.Name, name, QString::fromLatin1(tag.Expression),
                         tag.ForExpression.isEmpty()
                             ? QString()
                             : QStringLiteral(" FOR %1").arg(QString::fromLatin1(tag.ForExpression)),
                         reason));
            FUnkept.push_back(UnkeptText(tag.Name, tag.Expression, tag.Filtered));
            continue;
        }
        kept.Name = tag.Name;
        kept.Descending = tag.Descending;
        kept.Unique = tag.Unique;
        known.push_back(kept);
        forms.push_back(form);
    }
    // A file with a tag this program cannot keep is left to its program as a whole, unless the
    // writer says to drop those tags (PrepareForWrite).
    if (!FUnkept.empty()) {
        FKeepable = known;
        return;
    }
    // Every tag is ours to keep from here on: a damaged or mismatching one is rebuilt from the
    // records at the next change (or REINDEX, or a pack).
    FTags = known;
    const int records = FTable.GetRecordCount();
    for (std::size_t t = 0; t < listed.size(); ++t) {
        const TDBFTagEntry& entry = listed[t];
        TDBFCdxTag counted; // counts the keys and checks their order
        counted.Name = entry.Name;
        counted.KeyType = forms[t].KeyType;
        counted.Descending = entry.Descending;
        counted.StoredDescending = entry.Descending && Kind() == itMDX;
        try {
            TDBFTagReader reader(file, Kind(), entry, forms[t].Pad);
            const TDBFTagReader::TKeyCount count = reader.CountKeys(&counted);
            counted.KeyCount = std::size_t(count.Keys);
            counted.MinRecNo = count.MinRecNo;
            counted.MaxRecNo = count.MaxRecNo;
        } catch (const TException& error) {
            Warn(QStringLiteral("%1. The table %2 is read without it; its tags are rebuilt at the next change (or "
                                "REINDEX, or a pack)")
                     .arg(error.Message(), FTable.FileName()));
            return;
        }
        const bool inRange
            = counted.KeyCount == 0 || (counted.MinRecNo >= 1 && counted.MaxRecNo <= std::uint32_t(records));
        // A tag with a FOR condition holds a key for some records only.
        const bool counts = !entry.Filtered && counted.KeyCount != std::size_t(std::max(records, 0));
        if (flagged && (counts || !inRange))
            Warn(QStringLiteral("The tag %1 of the index %2 holds %3 keys for the %4 records of the table: it does not "
                                "match and is rebuilt at the next change (or pack the table)")
                     .arg(entry.Name, name)
                     .arg(counted.KeyCount)
                     .arg(records));
    }
}

void TDBFProductionIndex::LoadNtx()
{
    std::vector<TTag> known;
    for (const auto& [tagName, existing] : DBFNtx::TagFilesBeside(FTable.FileName())) {
        TTag kept;
        TForm form;
        QString reason;
        try {
            TDBFFile file(existing);
            file.Open(false);
            const DBFNtx::THeader header = DBFNtx::ReadHeader(file);
            bool usable = !header.Descending && header.ForExpression.isEmpty()
                && TagOfExpression(header.Expression, kept) && FormOf(kept, form, reason)
                && form.KeyLength == header.KeyLength;
            if (!usable && header.Descending)
                reason = QStringLiteral("its keys are in descending order");
            else if (!usable) {
                kept = TTag();
                usable = EvaluatedTag(header.Expression, header.ForExpression, header.KeyLength, header.KeyDecimals,
                    'C', kept, reason);
            }
            if (!usable) {
                Warn(QStringLiteral("The index %1 is on the expression \"%2\"%3, which this program cannot keep "
                                    "current (%4)")
                         .arg(existing, QString::fromLatin1(header.Expression),
                             header.ForExpression.isEmpty()
                                 ? QString()
                                 : QStringLiteral(" FOR %1").arg(QString::fromLatin1(header.ForExpression)),
                             reason));
                FUnkept.push_back(UnkeptText(tagName, header.Expression, !header.ForExpression.isEmpty()));
                FUnkeptFiles.push_back(existing);
                continue;
            }
            kept.Unique = header.Unique;
        } catch (const TException& error) {
            Warn(QStringLiteral("%1. It is rebuilt at the next change of the table %2 (or REINDEX)")
                     .arg(error.Message(), FTable.FileName()));
            continue;
        }
        kept.Name = tagName;
        known.push_back(kept);
    }
    FTags = known;
}

void TDBFProductionIndex::SetTableFlag(bool on)
{
    // Clipper's tables name no index: its programs open the index files they are told to.
    if (Kind() == itNTX)
        return;
    std::uint8_t& flags = FTable.FHeader[kTableFlagsOffset];
    flags = on ? (flags | kIndexFlag) : (flags & ~kIndexFlag);
    TDBFFile& stream = *FTable.FStream;
    const bool buffered = stream.Buffered();
    if (buffered)
        stream.SetBuffered(false);
    stream.WriteAt(kTableFlagsOffset, &flags, 1);
    if (buffered)
        stream.SetBuffered(true);
    // Put off, the flag reaches the disk at once, ahead of the changes it must not vouch for. Put
    // on, it goes with the table's next sync: the index is on the disk already, and a flag lost
    // in a crash only leaves the index untrusted.
    if (!on)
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

void TDBFProductionIndex::AddTag(const QString& name, const std::vector<int>& fieldNos, bool descending)
{
    const QString table = FTable.FileName();
    if (!Supported())
        throw TException(QStringLiteral("Cannot create index %1 on table %2: its format has no production index file")
                             .arg(name, table));
    if (fieldNos.empty())
        throw TException(QStringLiteral("Cannot create index %1 on table %2: it names no field").arg(name, table));
    TTag tag;
    tag.FieldNos = fieldNos;
    tag.FieldNo = fieldNos.front();
    tag.Descending = descending;
    TForm form;
    QString reason;
    if (!FormOf(tag, form, reason))
        throw TException(QStringLiteral("Cannot create index %1 on table %2: %3").arg(name, table, reason));
    const QString tagName = name.left(DBFCdx::kMaxTagName).toUpper();
    if (tagName.isEmpty() || !std::all_of(tagName.begin(), tagName.end(), [](QChar c) {
            return c.unicode() < 128 && (c.isLetterOrNumber() || c == u'_');
        }))
        throw TException(QStringLiteral("Cannot create index %1 on table %2: a tag name is made of letters, digits and "
                                        "\"_\" (ASCII)")
                             .arg(name, table));
    if (std::any_of(FTags.begin(), FTags.end(), [&](const TTag& other) { return other.Name == tagName; }))
        throw TException(
            QStringLiteral("Cannot create index %1 on table %2: it has a tag %3 already").arg(name, table, tagName));
    if (Kind() == itMDX && FTags.size() >= std::size_t(DBFMdx::kMaxTags))
        throw TException(QStringLiteral("Cannot create index %1 on table %2: it has %3 tags, the most an index file "
                                        "holds")
                             .arg(name, table)
                             .arg(FTags.size()));
    if (descending && Kind() == itNTX)
        throw TException(QStringLiteral("Cannot create index %1 on table %2: Clipper's index files hold keys in "
                                        "ascending order only")
                             .arg(name, table));
    tag.Name = tagName;
    FTags.push_back(tag);
    Rebuild();
    MarkTaggedFields();
    LogNtxFiles();
}

void TDBFProductionIndex::DropTag(const QString& name)
{
    const QString table = FTable.FileName();
    if (!Supported())
        throw TException(QStringLiteral("Cannot drop index %1 on table %2: its format has no production index file")
                             .arg(name, table));
    const auto found = std::find_if(
        FTags.begin(), FTags.end(), [&](const TTag& tag) { return tag.Name.compare(name, Qt::CaseInsensitive) == 0; });
    if (found == FTags.end()) {
        QStringList names;
        for (const TTag& tag : FTags)
            names << tag.Name;
        if (!names.isEmpty())
            throw TException(QStringLiteral("Cannot drop index %1 on table %2: it has no such tag (its tags: %3)")
                                 .arg(name, table, names.join(QStringLiteral(", "))));
        // An index of another program whose tags this one cannot keep current is left to it.
        const QString file = FileName(true);
        if (TDBFFile::Exists(file))
            throw TException(QStringLiteral("Cannot drop index %1 on table %2: its index file %3 holds no tag this "
                                            "program can keep current (see the warning when the table opened)")
                                 .arg(name, table, file));
        throw TException(QStringLiteral("Cannot drop index %1 on table %2: the table has no index tags").arg(name, table));
    }
    const TTag dropped = *found;
    FTags.erase(found);
    if (Kind() == itNTX) {
        for (const auto& [tagName, file] : DBFNtx::TagFilesBeside(FTable.FileName())) {
            if (tagName == dropped.Name)
                TDBFFile::DeleteFile(file);
        }
        FChanged = false;
        Rebuild();
        return;
    }
    if (!dropped.Compound() && dropped.OfFields())
        UnmarkField(dropped.FieldNo);
    if (!FTags.empty()) {
        Rebuild();
        return;
    }
    // The flag goes off on the disk before the file goes: no program looks for a missing index.
    FChanged = false;
    if (FTable.TableFlags() & kIndexFlag)
        SetTableFlag(false);
    FTable.FIndexReading.Reset();
    FTable.DropIndexFile();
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
    if (Kind() == itNTX) {
        WriteNtx();
        return;
    }
    if (FTable.TableFlags() & kIndexFlag)
        SetTableFlag(false);
    // Searches through the old file let it go before it is replaced, and the keys they noted
    // since it was written go before the sorters take their memory.
    FTable.FIndexReading.Reset();
    const QString name = FileName(true);
    std::vector<TDBFCdxTag> tags(FTags.size());
    std::vector<TKeyOrder> orders(FTags.size());
    for (std::size_t t = 0; t < FTags.size(); ++t) {
        TForm form;
        QString reason;
        if (!FormOf(FTags[t], form, reason))
            throw TException(QStringLiteral("Cannot write the tag %1 of the index of table %2: %3")
                                 .arg(FTags[t].Name, FTable.FileName(), reason));
        tags[t].Name = FTags[t].Name;
        tags[t].Expression = form.Expression;
        tags[t].ForExpression = form.ForExpression;
        tags[t].KeyLength = form.KeyLength;
        tags[t].PadByte = form.Pad;
        tags[t].KeyType = form.KeyType;
        tags[t].Descending = FTags[t].Descending;
        tags[t].Unique = FTags[t].Unique;
        tags[t].StoredDescending = StoresDescending(FTags[t]);
        // Keys that sort as bytes are compared as such; the others by the tag's own order.
        if (tags[t].KeyType != 'C' || tags[t].StoredDescending) {
            const TDBFCdxTag* tag = &tags[t];
            orders[t] = [tag](const char* a, const char* b) {
                const int c = tag->CompareKeys(
                    QByteArray::fromRawData(a, tag->KeyLength), QByteArray::fromRawData(b, tag->KeyLength));
                return tag->StoredDescending ? -c : c;
            };
        }
    }
    const int count = FTable.GetRecordCount();
    const int length = FTable.RecordLength();
    const auto readRecords = [this, length](std::int64_t first, char* into, std::int64_t records) {
        return FTable.FStream->ReadAt(FTable.RecordOffset(int(first)), into, records * length) / length;
    };
    const auto KeyOf = [this](const TTag& tag) {
        const bool plain = !tag.Key && !tag.Compound()
            && !(Kind() == itCDX && tag.NullMarker && FTable.GetFieldNullable(tag.FieldNo));
        return KeyMaker(*this, tag, FTable.Field(tag.FieldNo), plain, Kind() == itCDX);
    };
    // A tag whose keys come in its order is written as the records give them; the others are
    // sorted (a tag with a FOR condition always: its highest record number is known only after
    // all its keys). A tag found out of order while the file is written is sorted when the file
    // is written again: keys in no order show at once, so little is written twice.
    std::vector<bool> sorted(FTags.size());
    for (std::size_t t = 0; t < FTags.size(); ++t)
        sorted[t] = FTags[t].For != nullptr;
    const auto writeFile = [&] {
        // Each sorted tag's keys are sorted within its share of a bounded memory, the rest in
        // runs on the disk.
        std::vector<std::unique_ptr<TDBFKeySorter>> sorters(FTags.size());
        std::vector<std::unique_ptr<TInOrderKeys>> inOrder(FTags.size());
        std::vector<TDBFKeySource*> keys(FTags.size());
        for (std::size_t t = 0; t < FTags.size(); ++t) {
            if (sorted[t]) {
                sorters[t] = std::make_unique<TDBFKeySorter>(tags[t].KeyLength, name + QStringLiteral(".%1.sort").arg(t),
                    TDBFKeySorter::kDefaultBound / FTags.size(), orders[t]);
                keys[t] = sorters[t].get();
                continue;
            }
            inOrder[t] = std::make_unique<TInOrderKeys>(t, tags[t].KeyLength, count, *FTable.FStream,
                FTable.RecordOffset(0), length, KeyOf(FTags[t]), orders[t]);
            keys[t] = inOrder[t].get();
        }
        if (std::find(sorted.begin(), sorted.end(), true) != sorted.end()) {
            QByteArray room; // the keys TagKey makes, its storage reused from record to record
            ForEachRecord(count, length, readRecords, [&](const char* record, std::uint32_t recNo) {
                for (std::size_t t = 0; t < FTags.size(); ++t) {
                    if (sorters[t] && HasKey(FTags[t], record))
                        sorters[t]->Add(TagKey(FTags[t], record, room), recNo);
                }
            });
            for (const auto& sorter : sorters) {
                if (sorter)
                    sorter->Finish();
            }
        }
        FTable.FIndexReading.Reset();
        WriteWhole(name, [&](const DBFCdx::TPageWriter& write) {
            if (Kind() == itMDX)
                DBFMdx::WriteFile(tags, keys, QFileInfo(FTable.FileName()).completeBaseName(), write);
            else
                DBFCdx::WriteFile(tags, keys, write);
        });
    };
    for (;;) {
        try {
            writeFile();
            break;
        } catch (const TKeysOutOfOrder& out) {
            sorted[out.Tag] = true;
        }
    }
    // The new file under its name on the disk before the flag that sends other programs to it:
    // without it a crash could keep the flag and lose the rename, leaving the old file trusted.
    TDBFFile::SyncFolderOf(name);
    SetTableFlag(true);
}

void TDBFProductionIndex::WriteWhole(const QString& name, const std::function<void(const DBFCdx::TPageWriter&)>& pages)
{
    const QString temp = name + QStringLiteral(".tmp");
    // A half-written file is removed when its writing fails.
    auto removeTemp = qScopeGuard([&temp] {
        try {
            TDBFFile::DeleteFile(temp);
        } catch (const TException& error) {
            TLog::GlobalLogger().Log(TLogLevel::Warn, error.Message());
        }
    });
    {
        TDBFFile file(temp);
        file.Create(false);
        TSequentialWriter out(file);
        pages([&](std::int64_t offset, const char* data, std::int64_t size) { out.Write(offset, data, size); });
        out.Flush();
        file.Sync();
        file.Close();
    }
    TDBFFile::Rename(temp, name);
    removeTemp.dismiss();
}

void TDBFProductionIndex::WriteNtx()
{
    FTable.FIndexReading.Reset();
    const int count = FTable.GetRecordCount();
    const int length = FTable.RecordLength();
    const auto KeyOf = [this](const TTag& tag) {
        return KeyMaker(*this, tag, FTable.Field(tag.FieldNo), !tag.Key && !tag.Compound(), false);
    };
    // A file per tag, each written whole to a temporary file and renamed over the old one.
    for (const TTag& tag : FTags) {
        TForm form;
        QString reason;
        if (!FormOf(tag, form, reason))
            throw TException(QStringLiteral("Cannot write the index %1 of table %2: %3")
                                 .arg(tag.Name, FTable.FileName(), reason));
        const QString name = DBFNtx::FileName(FTable.FileName(), tag.Name);
        DBFNtx::THeader header;
        header.Expression = form.Expression;
        header.ForExpression = form.ForExpression;
        header.TagName = tag.Name;
        header.KeyLength = form.KeyLength;
        header.Unique = tag.Unique;
        const TDBFFieldInfo& first = FTable.Field(tag.FieldNo);
        header.KeyDecimals = tag.Key ? tag.KeyDecimals
            : !tag.Compound() && (first.Type == 'N' || first.Type == 'F') ? first.Decimals
                                                                           : 0;
        const auto readRecords = [this, length](std::int64_t from, char* into, std::int64_t records) {
            return FTable.FStream->ReadAt(FTable.RecordOffset(int(from)), into, records * length) / length;
        };
        // Keys in their order are written as the records give them; the others are sorted (see Write).
        bool sorted = tag.For != nullptr;
        for (;;) {
            try {
                if (!sorted) {
                    TInOrderKeys keys(
                        0, form.KeyLength, count, *FTable.FStream, FTable.RecordOffset(0), length, KeyOf(tag), {});
                    WriteWhole(name, [&](const DBFCdx::TPageWriter& write) { DBFNtx::WriteFile(header, keys, count, write); });
                    break;
                }
                TDBFKeySorter sorter(form.KeyLength, name + QStringLiteral(".sort"), TDBFKeySorter::kDefaultBound, {});
                QByteArray room;
                ForEachRecord(count, length, readRecords, [&](const char* record, std::uint32_t recNo) {
                    if (HasKey(tag, record))
                        sorter.Add(TagKey(tag, record, room), recNo);
                });
                sorter.Finish();
                WriteWhole(name, [&](const DBFCdx::TPageWriter& write) {
                    DBFNtx::WriteFile(header, sorter, sorter.Count(), write);
                });
                break;
            } catch (const TKeysOutOfOrder&) {
                sorted = true;
            }
        }
    }
    if (!FTags.empty())
        TDBFFile::SyncFolderOf(DBFNtx::FileName(FTable.FileName(), FTags.front().Name));
}
