#include "dbf/DBFTable.h"

#include "dbf/DBFEncoding.h"
#include "dbf/DBFFile.h"
#include "dbf/DBFMemo.h"
#include "dbf/DBFTextEncoder.h"
#include "log/Log.h"
#include "platform/Exception.h"
#include "platform/SystemCodePage.h"
#include "platform/TextConverter.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr char kEndOfFile = 0x1A;
constexpr int kMaxHeaderValue = 65535;

} // namespace

QString DBFUnreadableVersionMessage(const QString& fileName, std::uint8_t version)
{
    if (version == 0x02)
        return QStringLiteral("The table %1 is a dBase II file (version byte 0x02), which cannot be read").arg(fileName);
    return QStringLiteral("The table %1 has the version byte 0x%2, which names no DBF format that can be read")
        .arg(fileName)
        .arg(version, 2, 16, QLatin1Char('0'));
}

namespace {

// New tables get the extension in the case other programs on the system look for: lower case
// where file names are case-sensitive (LibreOffice finds "t.dbt" beside "t.dbf" only).
QString NewFileExtension(const char* extension)
{
#ifdef Q_OS_WIN
    return QString::fromLatin1(extension).toUpper();
#else
    return QString::fromLatin1(extension).toLower();
#endif
}

// The extension in the letter case of the model extension, letter by letter ("Dbf" gives "Fpt").
QString InCaseOf(const QString& extension, const QString& model)
{
    QString result = extension.toLower();
    const bool allUpper = !model.isEmpty() && model == model.toUpper();
    for (qsizetype i = 1; i < result.size(); ++i) { // after the "."
        const QChar modelChar = i - 1 < model.size() ? model[i - 1] : QChar();
        if (allUpper || (modelChar.isLetter() && modelChar.isUpper()))
            result[i] = result[i].toUpper();
    }
    return result;
}

} // namespace

QString TDBFDBase::NewTableFileName(const QString& tableName)
{
    return tableName + NewFileExtension(".dbf");
}

QString TDBFDBase::BuildFileName(const QString& database, const QString& tableName)
{
    QString folder = database;
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QDir::separator()))
        folder += QLatin1Char('/');
    if (!QFileInfo(tableName).suffix().isEmpty())
        return folder + tableName;
    // An existing table is found in either case; a new one gets the system's case.
    const QString lower = folder + tableName + QStringLiteral(".dbf");
    const QString upper = folder + tableName + QStringLiteral(".DBF");
    if (TDBFFile::Exists(lower))
        return lower;
    if (TDBFFile::Exists(upper))
        return upper;
    return folder + NewTableFileName(tableName);
}

QString TDBFDBase::SiblingFileName(const QString& extension, bool existing) const
{
    const QFileInfo info(FFileName);
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString preferred = base + InCaseOf(extension, info.suffix());
    if (!existing || TDBFFile::Exists(preferred))
        return preferred;
    for (const QString& other : {base + extension.toLower(), base + extension.toUpper()}) {
        if (TDBFFile::Exists(other))
            return other;
    }
    return preferred;
}

namespace {

bool IsBlank(const char* data, int length, char blank = ' ')
{
    for (int i = 0; i < length; ++i) {
        if (data[i] != blank)
            return false;
    }
    return true;
}

// A text that is an integer literal ("-12", "+7") as a 64-bit number.
bool ParseInteger(QStringView text, qint64& result)
{
    bool ok = false;
    result = text.trimmed().toLongLong(&ok);
    return ok;
}

} // namespace

TDBFDBase::TDBFDBase(const QString& database, const QString& tableName, TDBFCodePage codePage,
    TDBFConnectMode connectMode, TDBFIndexKind indexOnReading)
    : FFileName(BuildFileName(database, tableName))
    , FCodePage(codePage)
    , FConnectMode(connectMode)
    , FIndexOnReading(indexOnReading)
{
}

TDBFDBase::~TDBFDBase()
{
    try {
        Close();
    } catch (const TException& e) {
        TLog::GlobalLogger().Error(QStringLiteral("Closing %1: %2").arg(FFileName, e.Message()));
    }
}

// ---------------------------------------------------------------- field facts

bool TDBFDBase::IsFieldTypeIndexable(char letter) const
{
    const TDBFFieldFacts* facts = FieldFacts(letter);
    return facts && facts->Indexable;
}

bool TDBFDBase::GetFieldTypeIsMemo(char letter) const
{
    const TDBFFieldFacts* facts = FieldFacts(letter);
    return facts && facts->Memo;
}

QString TDBFDBase::LetterText(char letter) const
{
    return letter == 0 ? QString() : QString(QChar::fromLatin1(letter));
}

void TDBFDBase::UnknownType(char letter) const
{
    throw TException(QStringLiteral("Unknown type %1").arg(LetterText(letter)));
}

// ---------------------------------------------------------------- creation

void TDBFDBase::BuildFieldDescriptor(unsigned char* descriptor, const TColumnInfo& column, int offset)
{
    const QByteArray name = TTextConverter::ForCodePage(TSystemCodePage::Ansi()).Encode(column.Name).left(FNameLimit);
    std::memcpy(descriptor, name.constData(), static_cast<size_t>(name.size()));
    const char typeLetter = DBFTypeNameToLetter(column.DataType);
    if (typeLetter == 0)
        throw TException(QStringLiteral("Unknown field type %1\r\n%2").arg(column.DataType, FFileName));
    const char letter = DBFCreatedLetter(FDBFFormat, typeLetter);
    const TDBFFieldFacts* facts = FieldFacts(letter);
    if (!facts)
        throw TException(
            QStringLiteral("Type \"%1\" of the field \"%2\" is not allowed for a table of type %3.\r\n\r\n%4")
                .arg(LetterText(letter), column.Name, FormatName(), FFileName));
    if (!facts->Writable)
        throw TException(QStringLiteral("Type %1 not implemented yet\r\n%2").arg(LetterText(letter), FFileName));
    int length = column.Length > 0 ? column.Length : facts->DefaultLength;
    if (facts->FixedLength)
        length = facts->FixedLength;
    if (length <= 0)
        throw TException(QStringLiteral("Unknown field length for field %1 of type %2\r\n%3")
                             .arg(column.Name, column.DataType, FFileName));
    if (!DBFFieldLengthValid(*facts, length))
        throw TException(QStringLiteral("Field \"%1\" of type \"%2\" has a wrong size %3.\r\n%4")
                             .arg(column.Name, LetterText(letter))
                             .arg(length)
                             .arg(FFileName));
    int decimals = facts->FixedDecimals >= 0 ? facts->FixedDecimals : std::clamp(column.Scale, 0, facts->MaxDecimals);
    // A scale the field cannot carry would change every value written to it.
    if (facts->FixedDecimals < 0 && facts->MaxDecimals > 0
        && (column.Scale > facts->MaxDecimals || (facts->UserWidth && decimals > 0 && decimals >= length)))
        throw TException(QStringLiteral("Field \"%1\" of type \"%2\" cannot have %3 decimals with a width of %4.\r\n%5")
                             .arg(column.Name, LetterText(letter))
                             .arg(column.Scale)
                             .arg(length)
                             .arg(FFileName));
    descriptor[FTypeOffset] = static_cast<unsigned char>(letter);
    descriptor[FLengthOffset] = static_cast<unsigned char>(length);
    descriptor[FDecimalsOffset] = static_cast<unsigned char>(decimals);
    CompleteDescriptor(descriptor, column, typeLetter, offset);
}

void TDBFDBase::CompleteDescriptor(unsigned char*, const TColumnInfo&, char, int) { }

void TDBFDBase::SetFieldIndexFlag(unsigned char*, const TConstraintInfo&) { }

void TDBFDBase::SetMemoFlag(bool hasMemo)
{
    SetHeaderBits(0, 0x80, hasMemo);
}

void TDBFDBase::SetHeaderBits(std::size_t offset, std::uint8_t bits, bool set)
{
    if (set)
        FHeader[offset] |= bits;
    else
        FHeader[offset] &= static_cast<std::uint8_t>(~bits);
}

void TDBFDBase::CreateTable(const QString& database, const QString& tableName, const TTableMembers& members)
{
    if (!FFields.isEmpty() || Active())
        throw TException(QStringLiteral("Assertion failed: the table %1 is already defined or open").arg(FFileName));
    FFileName = BuildFileName(database, tableName);
    FHeader.fill(0);
    FHeader[0] = BaseVersion();
    const QDate today = QDate::currentDate();
    FHeader[1] = static_cast<std::uint8_t>(HeaderYear(today.year()));
    FHeader[2] = static_cast<std::uint8_t>(today.month());
    FHeader[3] = static_cast<std::uint8_t>(today.day());
    FHeader[29] = DBFCodePageLanguageDriver(FCodePage);
    if (FHeaderSize == 68)
        std::memcpy(FHeader.data() + 32, "DBWINUS0", 8);
    FFields = QByteArray(qsizetype(members.Columns.size()) * FFieldSize, '\0');
    FFieldInfo.clear();
    FFieldInfo.resize(members.Columns.size());

    int recordLength = 1;
    bool hasMemo = false;
    for (std::size_t i = 0; i < members.Columns.size(); ++i) {
        FFieldInfo[i].DescriptorNo = static_cast<int>(i);
        unsigned char* descriptor = Descriptor(static_cast<int>(i));
        BuildFieldDescriptor(descriptor, members.Columns[i], recordLength);
        const char letter = static_cast<char>(descriptor[FTypeOffset]);
        // Kept so the descriptors built later (the null flags) can count nullable fields.
        FFieldInfo[i].Type = letter;
        FFieldInfo[i].Length = descriptor[FLengthOffset];
        FFieldInfo[i].Flags = FFieldSize == 32 ? descriptor[18] : 0;
        recordLength += descriptor[FLengthOffset];
        hasMemo = hasMemo || GetFieldTypeIsMemo(letter);
    }
    for (const TConstraintInfo& constraint : members.Constraints) {
        for (const TIndexColumnInfo& column : constraint.Columns) {
            if (column.ColumnNo < 0 || column.ColumnNo >= static_cast<int>(members.Columns.size()))
                continue;
            SetFieldIndexFlag(Descriptor(column.ColumnNo), constraint);
            if (constraint.Kind == ckPrimaryKey)
                FPendingIndexes.push_back({column.ColumnNo, constraint.Name});
        }
    }
    // Visual FoxPro: one more field holds the null and length bits of the fields built so far.
    if (FDBFFormat == dfVisualFoxPro && GetNullableFieldCount() > 0) {
        TColumnInfo nullFlags;
        nullFlags.Name = QStringLiteral("_NullFlags");
        nullFlags.DataType = QStringLiteral("NULLFLAGS");
        nullFlags.NotNull = true;
        nullFlags.Length = GetNullFlagsLength(GetNullableFieldCount());
        FFields.append(QByteArray(FFieldSize, '\0'));
        const int fieldNo = static_cast<int>(FFieldInfo.size());
        FFieldInfo.emplace_back().DescriptorNo = fieldNo;
        BuildFieldDescriptor(Descriptor(fieldNo), nullFlags, recordLength);
        recordLength += Descriptor(fieldNo)[FLengthOffset];
    }
    const int fieldCount = static_cast<int>(FFieldInfo.size());
    const int dataOffset = FHeaderSize + fieldCount * FFieldSize + 1 + DescriptorAreaExtra();
    if (recordLength > kMaxHeaderValue)
        throw TException(QStringLiteral("The record length %1 of the table %2 exceeds 65535 bytes")
                             .arg(recordLength)
                             .arg(FFileName));
    if (dataOffset > kMaxHeaderValue)
        throw TException(QStringLiteral("The header length %1 of the table %2 exceeds 65535 bytes (too many fields)")
                             .arg(dataOffset)
                             .arg(FFileName));
    WriteLE16(FHeader.data() + 8, static_cast<std::uint16_t>(dataOffset));
    WriteLE16(FHeader.data() + 10, static_cast<std::uint16_t>(recordLength));
    SetMemoFlag(hasMemo);

    const int codePage = DBFCodePageNumber(FCodePage);
    FEncoding = codePage ? &TTextConverter::ForCodePage(codePage) : nullptr;
    FHasDbtMemoFiles = hasMemo;
    ReadFieldInfo();

    // The table file first: its lock keeps us off the files of a table another program holds.
    FStream = std::make_unique<TDBFFile>(FFileName);
    FStream->Create(true);
    if (hasMemo) {
        try {
            FMemo = GetMemoClass();
            FMemo->Create(SiblingFileName(GetMemoExt(), false), true, FConnectMode == cmExclusive);
        } catch (const TException&) {
            FMemo.reset();
            FStream.reset();
            TDBFFile::DeleteFile(FFileName);
            throw;
        }
    }
    QByteArray image(dataOffset + 1, '\0');
    std::memcpy(image.data(), FHeader.data(), static_cast<size_t>(FHeaderSize));
    std::memcpy(image.data() + FHeaderSize, FFields.constData(), static_cast<size_t>(FFields.size()));
    image[FHeaderSize + FFields.size()] = 0x0D;
    image[dataOffset] = kEndOfFile;
    FStream->WriteAt(0, image.constData(), image.size());
    AttachFiles();
    FStream->SetBuffered(FWriteBuffering);
    if (FMemo)
        FMemo->SetBuffered(FWriteBuffering);
    FPrepared = true;
    FCurrentRecNo = -1;
}

// ---------------------------------------------------------------- opening

int TDBFDBase::DataOffset() const
{
    return ReadLE16(FHeader.data() + 8);
}

int TDBFDBase::RecordLength() const
{
    return ReadLE16(FHeader.data() + 10);
}

int TDBFDBase::TextCodePage() const
{
    return FEncoding ? FEncoding->CodePage() : TSystemCodePage::Ansi();
}

const TTextConverter& TDBFDBase::TextConverter() const
{
    if (FEncoding)
        return *FEncoding;
    const int codePage = TSystemCodePage::Ansi();
    if (!FAnsiConverter || codePage != FAnsiCodePage) {
        FAnsiConverter = &TTextConverter::ForCodePage(codePage);
        FAnsiCodePage = codePage;
    }
    return *FAnsiConverter;
}

const TDBFTextEncoder* TDBFDBase::TextEncoder() const
{
    const TTextConverter& converter = TextConverter();
    if (&converter != FEncoderConverter) {
        FEncoder = TDBFTextEncoder::For(converter);
        FEncoderConverter = &converter;
    }
    return FEncoder;
}

void TDBFDBase::OpenTableFile()
{
    if (!FStream)
        FStream = std::make_unique<TDBFFile>(FFileName);
    if (!FStream->IsOpen())
        FStream->Open(FConnectMode == cmExclusive);
    FStream->SetBuffered(FWriteBuffering);
}

void TDBFDBase::Prepare()
{
    const bool wasOpen = Active();
    OpenTableFile();
    struct TCloseUnlessOpen {
        TDBFDBase* Table;
        bool WasOpen;
        ~TCloseUnlessOpen()
        {
            if (!WasOpen && Table->FStream)
                Table->FStream->Close();
        }
    } closer {this, wasOpen};

    FHeader.fill(0);
    const std::int64_t got = FStream->ReadAt(0, FHeader.data(), FHeaderSize);
    if (got < 32)
        throw TException(QStringLiteral("Error reading file header: %1\r\nFile size: %2, readed: %3")
                             .arg(FFileName)
                             .arg(FStream->Size())
                             .arg(got));
    const int codePage = FCodePage != dpDefault ? DBFCodePageNumber(FCodePage) : DBFLanguageDriverCodePage(FHeader[29]);
    FEncoding = codePage ? &TTextConverter::ForCodePage(codePage) : nullptr;
    const bool foxProFamily = FDBFFormat == dfFoxPro2 || FDBFFormat == dfVisualFoxPro || FDBFFormat == dfCodebase;
    FHasDbtMemoFiles = (FHeader[0] & 0x80) != 0 || (foxProFamily && (FHeader[28] & 0x02) != 0);
    if (FHeader[0] == 0x02)
        throw TException(DBFUnreadableVersionMessage(FFileName, FHeader[0]));
    if (RecordLength() == 0)
        throw TException(QStringLiteral("Invalid record size (%1): %2").arg(RecordLength()).arg(FFileName));
    FPropDataOffs = ReadDescriptors();
    FFieldInfo.clear();
    ReadFieldInfo();
    FPrepared = true;
}

std::int64_t TDBFDBase::ReadDescriptors()
{
    const int dataOffset = DataOffset();
    FFields.clear();
    std::int64_t position = FHeaderSize;
    bool terminated = false;
    QByteArray descriptor(FFieldSize, '\0');
    while (position + FFieldSize <= dataOffset) {
        const std::int64_t read = FStream->ReadAt(position, descriptor.data(), FFieldSize);
        if (read > 0 && descriptor[0] == 0x0D) {
            terminated = true;
            position += 1;
            break;
        }
        if (read < FFieldSize)
            HeaderReadShort(position, read, FFieldSize);
        FFields.append(descriptor);
        position += FFieldSize;
    }
    if (!terminated && position < dataOffset) {
        // The terminator sits where no further descriptor fits.
        char mark = 0;
        terminated = FStream->ReadAt(position, &mark, 1) == 1 && mark == 0x0D;
        position += terminated ? 1 : 0;
    }
    // Appending to such a table would write records over its descriptors (or the descriptors
    // would be read from its records): refused before anything is read or written.
    if (!terminated)
        throw TException(QStringLiteral("The header of the table %1 has no field terminator (0x0D) before its data "
                                        "at offset %2")
                             .arg(FFileName)
                             .arg(dataOffset));
    if (FFields.isEmpty())
        throw TException(QStringLiteral("The table %1 describes no field").arg(FFileName));
    return position;
}

void TDBFDBase::HeaderReadShort(std::int64_t offset, std::int64_t got, std::int64_t wanted) const
{
    throw TException(QStringLiteral("error: readed %1 of %2 bytes at offset %3: the header of \"%4\" ends early")
                         .arg(got)
                         .arg(wanted)
                         .arg(offset)
                         .arg(FFileName));
}

void TDBFDBase::ReadFieldInfo()
{
    std::vector<TDBFFieldInfo> fields = DecodeDescriptors();
    ApplyRecordLayout(fields);
    FFieldInfo = std::move(fields);
    // Numbered over every descriptor: a skipped field holds its null bits as well.
    AssignNullBits();
    SkipUnreadableFields();
    FNullMaskFieldIndex = -1;
    for (int i = 0; i < GetFieldCount(); ++i) {
        if (FFieldInfo[std::size_t(i)].Type == '0')
            FNullMaskFieldIndex = i;
    }
    PlanFlagBits();
    FCurrentRecordBuffer.assign(std::size_t(RecordLength()) + 1, '\0');
    FCurrentRecordBuffer[std::size_t(RecordLength())] = kEndOfFile;
    if (FHasDeletedFlag)
        FCurrentRecordBuffer[0] = ' ';
    FMemoCache.assign(FFieldInfo.size(), TMemoCache());
    FNumberWarningGiven = false;
}

void TDBFDBase::PlanFlagBits()
{
    // A bit beyond the flags field's bytes (a damaged header) is none: it is never written.
    auto place = [this](int bit, int& offset, std::uint8_t& mask) {
        offset = 0;
        mask = 0;
        if (FNullMaskFieldIndex < 0 || bit <= 0)
            return;
        const TDBFFieldInfo& flags = FFieldInfo[std::size_t(FNullMaskFieldIndex)];
        const int byte = (bit - 1) / 8;
        if (byte >= flags.Length)
            return;
        offset = flags.Offset + byte;
        mask = static_cast<std::uint8_t>(1u << ((bit - 1) % 8));
    };
    for (int i = 0; i < GetFieldCount(); ++i) {
        TDBFFieldInfo& info = FFieldInfo[std::size_t(i)];
        // The flags field never marks itself.
        place(i == FNullMaskFieldIndex ? 0 : info.NullBit, info.NullByteOffset, info.NullMask);
        place(info.LengthBit, info.LengthByteOffset, info.LengthMask);
    }
}

std::vector<TDBFFieldInfo> TDBFDBase::DecodeDescriptors() const
{
    const int count = static_cast<int>(FFields.size() / FFieldSize);
    std::vector<TDBFFieldInfo> fields(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto* descriptor = reinterpret_cast<const unsigned char*>(FFields.constData()) + std::size_t(i) * FFieldSize;
        TDBFFieldInfo& info = fields[std::size_t(i)];
        int nameLength = 0;
        while (nameLength < FNameWidth && descriptor[nameLength] != 0)
            ++nameLength;
        info.Name = TTextConverter::ForCodePage(TSystemCodePage::Ansi())
                        .Decode(reinterpret_cast<const char*>(descriptor), nameLength)
                        .trimmed();
        info.Type = static_cast<char>(descriptor[FTypeOffset]);
        info.Length = descriptor[FLengthOffset];
        info.Decimals = descriptor[FDecimalsOffset];
        info.Flags = FFieldSize == 32 && FDBFFormat == dfVisualFoxPro ? descriptor[18] : 0;
        info.Facts = FieldFacts(info.Type);
        info.DescriptorNo = i;
    }
    return fields;
}

void TDBFDBase::ApplyRecordLayout(std::vector<TDBFFieldInfo>& fields)
{
    int narrow = 0;
    int wide = 0;
    for (const TDBFFieldInfo& info : fields) {
        narrow += info.Length;
        wide += info.Length + (info.Type == 'C' ? info.Decimals * 256 : 0);
    }
    // Some tools write a C field longer than 255 bytes with the decimals byte as the high byte of
    // its length; the record length tells which reading is meant.
    const bool wideText = wide != narrow && (wide == RecordLength() || wide + 1 == RecordLength());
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
    FHasDeletedFlag = sum != RecordLength();
    int offset = FHasDeletedFlag ? 1 : 0;
    for (TDBFFieldInfo& info : fields) {
        info.Offset = offset;
        offset += info.Length;
    }
    if (offset > RecordLength())
        throw TException(QStringLiteral("The fields of %1 need %2 bytes, more than its record length %3")
                             .arg(FFileName)
                             .arg(offset)
                             .arg(RecordLength()));
}

QString TDBFDBase::UnreadableFieldReason(const TDBFFieldInfo& info) const
{
    const QString letter = LetterText(info.Type);
    if (!info.Facts)
        return QStringLiteral("Type \"%1\" of the field \"%2\" is not allowed for a table of type %3.\r\n%4")
            .arg(letter, info.Name, FormatName(), FFileName);
    if (!DBFFieldLengthValid(*info.Facts, info.Length, true))
        return QStringLiteral("Field \"%1\" of type \"%2\" has a wrong size %3.\r\n%4")
            .arg(info.Name, letter)
            .arg(info.Length)
            .arg(FFileName);
    if (!info.Facts->Writable)
        return QStringLiteral("Type %1 not implemented yet\r\n%2").arg(letter, FFileName);
    return QString();
}

void TDBFDBase::SkipUnreadableFields()
{
    FSkippedFields.clear();
    std::vector<TDBFFieldInfo> readable;
    readable.reserve(FFieldInfo.size());
    for (TDBFFieldInfo& info : FFieldInfo) {
        const QString reason = UnreadableFieldReason(info);
        if (reason.isEmpty())
            readable.push_back(std::move(info));
        else
            FSkippedFields.push_back({info.Name, reason});
    }
    // A table none of whose fields can be read is refused with the first reason.
    if (readable.empty())
        throw TException(FSkippedFields.front().Reason);
    for (const TSkippedField& skipped : FSkippedFields)
        TLog::GlobalLogger().Log(TLogLevel::Warn,
            QStringLiteral("The field \"%1\" of the table %2 is skipped: %3")
                .arg(skipped.Name, FFileName, QString(skipped.Reason).replace(QLatin1String("\r\n"), QLatin1String(" "))));
    FFieldInfo = std::move(readable);
}

void TDBFDBase::AssignNullBits() { }

void TDBFDBase::ReadExtraHeader(std::int64_t) { }

bool TDBFDBase::Open()
{
    if (!FPrepared)
        Prepare();
    OpenTableFile();
    OpenMemoFile();
    AttachFiles();
    OpenProductionIndex();
    ReadExtraHeader(FPropDataOffs);
    FCurrentRecNo = -1;
    return true;
}

QString TDBFDBase::MemoFileName() const
{
    return SiblingFileName(GetMemoExt(), true);
}

void TDBFDBase::OpenMemoFile()
{
    if (FMemo)
        return;
    bool hasMemoFields = false;
    for (const TDBFFieldInfo& info : FFieldInfo)
        hasMemoFields = hasMemoFields || GetFieldTypeIsMemo(info.Type);
    const QString name = MemoFileName();
    // A flag without memo fields, or memo fields without flag: open the memo only if it is there.
    if (!(FHasDbtMemoFiles && hasMemoFields) && !TDBFFile::Exists(name))
        return;
    auto memo = GetMemoClass();
    memo->Create(name, false, FConnectMode == cmExclusive);
    memo->Open();
    memo->SetBuffered(FWriteBuffering);
    FMemo = std::move(memo);
}

void TDBFDBase::AttachFiles()
{
    if (!FStream)
        return;
    FStream->SetHeaderLength(FHeaderSize);
    // Records reach the disk only after the memo values they point at.
    FStream->SetFlushFirst(FMemo ? FMemo->File() : nullptr);
}

void TDBFDBase::ReleaseMemo()
{
    if (FStream)
        FStream->SetFlushFirst(nullptr);
    FMemo.reset();
}

std::unique_ptr<TDBFMemoFile> TDBFDBase::GetMemoClass()
{
    return std::make_unique<TDBFMemoFile>(this);
}

void TDBFDBase::SetWriteBuffering(bool buffered)
{
    FWriteBuffering = buffered;
    if (FMemo)
        FMemo->SetBuffered(buffered);
    if (FStream)
        FStream->SetBuffered(buffered);
    UnlockUnlessInTransaction();
}

void TDBFDBase::FlushWrites()
{
    if (FMemo)
        FMemo->Flush();
    if (FStream && FStream->IsOpen())
        FStream->Flush();
}

void TDBFDBase::Flush()
{
    if (FMemo)
        FMemo->Sync();
    if (FStream && FStream->IsOpen())
        FStream->Sync();
}

void TDBFDBase::Close()
{
    struct TRelease {
        TDBFDBase* Table;
        ~TRelease()
        {
            Table->ReleaseMemo();
            Table->FStream.reset();
        }
    } release {this};
    FDBFTransactionData.clear();
    FInTransaction = false;
    FCommitPoint = TCommitPoint();
    FTransactionFailure.clear();
    FCurrentRecNo = -1;
    FPrepared = false;
    FMemoCache.assign(FFieldInfo.size(), TMemoCache());
    if (Active())
        WritePendingHeader();
    Flush();
}

bool TDBFDBase::Active() const
{
    return FStream && FStream->IsOpen();
}

void TDBFDBase::CheckActive() const
{
    if (!Active())
        throw TException(QStringLiteral("The table %1 is not open").arg(FFileName));
}

void TDBFDBase::FieldOutOfRange(int fieldNo) const
{
    throw TException(QStringLiteral("Field index %1 out of range (table %2 has %3 fields)")
                         .arg(fieldNo)
                         .arg(FFileName)
                         .arg(GetFieldCount()));
}

// ---------------------------------------------------------------- header and navigation

int TDBFDBase::GetRecordCount() const
{
    // A count of 0x80000000 or more is no count of this file either: like any count larger than
    // the file holds, the records end where the file does.
    const std::uint32_t count = ReadLE32(FHeader.data() + 4);
    return static_cast<int>(std::min<std::uint32_t>(count, std::numeric_limits<int>::max()));
}

void TDBFDBase::SetRecordCount(int count)
{
    WriteLE32(FHeader.data() + 4, static_cast<std::uint32_t>(count));
    if (Active())
        WriteHeader();
}

void TDBFDBase::WriteHeader()
{
    FStream->WriteAt(0, FHeader.data(), FHeaderSize);
}

std::int64_t TDBFDBase::RecordOffset(int recNo) const
{
    return std::int64_t(DataOffset()) + std::int64_t(recNo) * RecordLength();
}

void TDBFDBase::WriteRecord(int recNo, bool withEndOfFile)
{
    FStream->WriteAt(RecordOffset(recNo), FCurrentRecordBuffer.data(), RecordLength() + (withEndOfFile ? 1 : 0));
}

void TDBFDBase::First()
{
    FCurrentRecNo = GetRecordCount() > 0 ? 0 : -1;
}

void TDBFDBase::Next()
{
    if (FCurrentRecNo < GetRecordCount())
        ++FCurrentRecNo;
}

bool TDBFDBase::Eof() const
{
    return FCurrentRecNo < 0 || FCurrentRecNo >= GetRecordCount();
}

void TDBFDBase::SetRecno(int recNo)
{
    FCurrentRecNo = recNo;
}

bool TDBFDBase::ReadRecord()
{
    CheckActive();
    if (FCurrentRecNo < 0 || FCurrentRecNo >= GetRecordCount())
        return false;
    const int length = RecordLength();
    const std::int64_t got = FStream->ReadAt(RecordOffset(FCurrentRecNo), FCurrentRecordBuffer.data(), length);
    if (got < length) {
        if (got == 0 || FCurrentRecordBuffer[0] == kEndOfFile) {
            // The header counts records that are not there: the file ends here.
            SetRecordCount(FCurrentRecNo);
            FCurrentRecordBuffer[std::size_t(length)] = kEndOfFile;
            return false;
        }
        throw TException(QStringLiteral("Read %1 bytes instead of %2").arg(got).arg(length));
    }
    FCurrentRecordBuffer[std::size_t(length)] = kEndOfFile;
    return true;
}

bool TDBFDBase::RecordDeleted() const
{
    return FHasDeletedFlag && FCurrentRecordBuffer[0] == '*';
}

void TDBFDBase::SetRecordDeleted(bool deleted)
{
    if (!ReadRecord())
        throw TException(QStringLiteral("No current record in %1").arg(FFileName));
    if (!FHasDeletedFlag)
        throw TException(QStringLiteral("The records of %1 have no deletion flag").arg(FFileName));
    KeepCommitPoint();
    RememberRecordForUndo(trActionDelete);
    FCurrentRecordBuffer[0] = deleted ? '*' : ' ';
    try {
        WriteRecord(FCurrentRecNo, false);
    } catch (const TException& error) {
        if (WriteFailed())
            HandleWriteFailure(error.Message());
        throw;
    }
}

// ---------------------------------------------------------------- descriptors

const TDBFFieldInfo& TDBFDBase::Field(int fieldNo) const
{
    CheckField(fieldNo);
    return FFieldInfo[std::size_t(fieldNo)];
}

QByteArray TDBFDBase::GetField(int fieldNo) const
{
    CheckField(fieldNo);
    return FFields.mid(qsizetype(fieldNo) * FFieldSize, FFieldSize);
}

char TDBFDBase::GetFieldType(int fieldNo) const
{
    return Field(fieldNo).Type;
}

int TDBFDBase::GetFieldLength(int fieldNo) const
{
    return Field(fieldNo).Length;
}

int TDBFDBase::GetFieldNumDecimal(int fieldNo) const
{
    return Field(fieldNo).Decimals;
}

std::uint8_t TDBFDBase::GetFieldFlags(int fieldNo) const
{
    return Field(fieldNo).Flags;
}

bool TDBFDBase::GetFieldNullable(int) const
{
    return false;
}

QString TDBFDBase::GetFieldName(int fieldNo) const
{
    return Field(fieldNo).Name;
}

int TDBFDBase::GetFieldNo(const QString& name) const
{
    for (int i = 0; i < GetFieldCount(); ++i) {
        if (FFieldInfo[std::size_t(i)].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TDBFDBase::GetFieldIsKey(int fieldNo) const
{
    return Field(fieldNo).IsKey;
}

int TDBFDBase::GetNullableFieldCount() const
{
    return 0;
}

int TDBFDBase::GetNullFlagsLength(int count) const
{
    return count <= 0 ? 0 : (count + 7) / 8;
}

bool TDBFDBase::IsNullFlagsField(int) const
{
    return false;
}

TVirtualDataKind TDBFDBase::GetFieldDbfType(int fieldNo) const
{
    const TDBFFieldInfo& info = Field(fieldNo);
    if (!info.Facts)
        throw TException(QStringLiteral("Unknown field type %1").arg(LetterText(info.Type)));
    return DBFFieldDataKind(*info.Facts, info.Decimals);
}

void TDBFDBase::DescribeField(int fieldNo, int& idx, TVirtualFieldDesc& fieldDesc) const
{
    const TDBFFieldInfo& info = Field(fieldNo);
    fieldDesc = TVirtualFieldDesc();
    fieldDesc.Name = info.Name;
    fieldDesc.FieldNo = fieldNo;
    if (info.Facts && info.Facts->UserWidth)
        fieldDesc.Length = info.Length;
    fieldDesc.Scale = info.Decimals;
    fieldDesc.IsKey = info.IsKey;
    fieldDesc.IsRequired = (info.Flags & 0x02) == 0;
    fieldDesc.IsHidden = (info.Flags & 0x01) != 0;
    fieldDesc.DataKind = GetFieldDbfType(fieldNo);
    if (fieldDesc.DataKind == dkUnknown)
        throw TException(QStringLiteral("Unknown dbfType %1").arg(int(fieldDesc.DataKind)));
    (void)idx;
}

// ---------------------------------------------------------------- value conversions

QByteArray TDBFDBase::ValueBytes(const TVirtualValue& value) const
{
    switch (value.ValueType) {
    case vkNull:
        return {};
    case vkBytes:
        return value.BytesValue;
    case vkInteger:
    case vkFloat:
        return value.AsText().toLatin1();
    case vkText:
    case vkWideText:
    case vkMemoText:
        return TextConverter().Encode(value.TextValue);
    default:
        throw TException(QStringLiteral("Unknown ValueType %1").arg(value.ValueType));
    }
}

int TDBFDBase::EncodeText(const TVirtualValue& value, char* out, int width) const
{
    if (!value.IsText())
        return -1;
    const TDBFTextEncoder* encoder = TextEncoder();
    return encoder ? encoder->Encode(value.TextValue, out, width) : -1;
}

const QByteArray& TDBFDBase::MemoBytes(const TVirtualValue& value)
{
    // A buffer that once held a very large value is not kept for the small ones after it.
    constexpr qsizetype kKeptCapacity = 1 << 20;
    if (FMemoBytes.capacity() > kKeptCapacity)
        FMemoBytes = QByteArray();
    const TDBFTextEncoder* encoder = value.IsText() ? TextEncoder() : nullptr;
    if (!encoder || value.TextValue.size() > std::numeric_limits<int>::max()) {
        FMemoBytes = ValueBytes(value);
        return FMemoBytes;
    }
    const auto size = static_cast<int>(value.TextValue.size());
    FMemoBytes.resize(size);
    encoder->Encode(value.TextValue, FMemoBytes.data(), size);
    return FMemoBytes;
}

QString TDBFDBase::ValueText(const TVirtualValue& value) const
{
    if (value.ValueType < vkNull || value.ValueType > vkBytes)
        throw TException(QStringLiteral("Unknown ValueType %1").arg(value.ValueType));
    return value.AsText();
}

double TDBFDBase::ValueAsFloat(int fieldNo, const TVirtualValue& value) const
{
    switch (value.ValueType) {
    case vkInteger:
        return static_cast<double>(value.IntValue);
    case vkFloat:
        return value.FloatValue;
    case vkNull:
        return 0.0;
    default: {
        const QString text = ValueText(value);
        if (text.trimmed().isEmpty())
            return 0.0;
        if (const auto number = ParseDecimalNumber(QStringView(text)))
            return *number;
        throw TException(QStringLiteral("\"%1\" is not a valid floating point value for the field %2")
                             .arg(text, GetFieldName(fieldNo)));
    }
    }
}

qint64 TDBFDBase::ValueAsInteger(int fieldNo, const TVirtualValue& value, qint64 minimum, qint64 maximum) const
{
    qint64 result = 0;
    if (value.ValueType == vkInteger) {
        result = value.IntValue;
    } else if (value.IsText() && ParseInteger(value.TextValue, result)) {
        // exact
    } else {
        const double number = std::round(ValueAsFloat(fieldNo, value));
        if (!(number >= double(minimum) && number <= double(maximum)))
            throw TException(QStringLiteral("The value %1 is out of range for the field %2")
                                 .arg(ValueText(value), GetFieldName(fieldNo)));
        result = static_cast<qint64>(number);
    }
    if (result < minimum || result > maximum)
        throw TException(
            QStringLiteral("The value %1 is out of range for the field %2").arg(result).arg(GetFieldName(fieldNo)));
    return result;
}

bool TDBFDBase::ValueAsBool(const TVirtualValue& value) const
{
    switch (value.ValueType) {
    case vkInteger:
        return value.IntValue != 0;
    case vkFloat:
        return value.FloatValue != 0.0;
    default:
        break;
    }
    // Compared in place, case-insensitively: no trimmed upper-case copy per value.
    const QString other = value.IsText() ? QString() : ValueText(value);
    const QStringView text = QStringView(value.IsText() ? value.TextValue : other).trimmed();
    static constexpr QLatin1StringView kTrue[] = {
        QLatin1StringView("T"), QLatin1StringView("TRUE"), QLatin1StringView("Y"), QLatin1StringView("YES"),
        QLatin1StringView(".T.")};
    static constexpr QLatin1StringView kFalse[] = {
        QLatin1StringView("F"), QLatin1StringView("FALSE"), QLatin1StringView("N"), QLatin1StringView("NO"),
        QLatin1StringView(".F.")};
    if (text.isEmpty())
        return false;
    for (const QLatin1StringView word : kTrue) {
        if (text.compare(word, Qt::CaseInsensitive) == 0)
            return true;
    }
    for (const QLatin1StringView word : kFalse) {
        if (text.compare(word, Qt::CaseInsensitive) == 0)
            return false;
    }
    if (const auto number = ParseDecimalNumber(text))
        return *number != 0.0;
    throw TException(QStringLiteral("\"%1\" is not a valid boolean value").arg(ValueText(value)));
}

void TDBFDBase::CopyText(int fieldNo, const QByteArray& bytes, char fill, int codePage)
{
    const int length = FFieldInfo[std::size_t(fieldNo)].Length;
    char* data = FieldData(fieldNo);
    std::memset(data, fill, static_cast<size_t>(length));
    const int count = CutToCharBoundary(bytes, length, codePage);
    std::memcpy(data, bytes.constData(), static_cast<size_t>(count));
}

void TDBFDBase::WriteCharField(int fieldNo, const TVirtualValue& value, bool present)
{
    const int length = FFieldInfo[std::size_t(fieldNo)].Length;
    char* data = FieldData(fieldNo);
    const int count = present ? EncodeText(value, data, length) : 0;
    if (count < 0) {
        CopyText(fieldNo, ValueBytes(value), ' ', TextCodePage());
        return;
    }
    std::memset(data + count, ' ', static_cast<size_t>(length - count));
}

bool TDBFDBase::DateDigits(const TVirtualValue& value, char* digits) const
{
    // The text without "-", blanks before it skipped, its first 8 characters.
    int year = 0;
    int month = 0;
    int day = 0;
    const bool known = value.IsText() && value.MomentKnown && value.TextValue.size() >= 10;
    if (value.IsText() && (known || IsoDateParts(value.TextValue, year, month, day))) {
        // "yyyy-mm-dd" at the start, as the writers give dates, read in place; a writer that has
        // already read the moment has checked it.
        static constexpr int kDigitAt[8] = {0, 1, 2, 3, 5, 6, 8, 9};
        for (int i = 0; i < 8; ++i)
            digits[i] = static_cast<char>(value.TextValue[kDigitAt[i]].unicode());
        return known || GregorianJulianDay(year, month, day).has_value();
    }
    const QString text = value.IsText() ? value.TextValue : ValueText(value);
    int count = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('-') || (count == 0 && c.isSpace()))
            continue;
        if (c.unicode() > 0x7F)
            return false;
        digits[count++] = static_cast<char>(c.unicode());
        if (count == 8)
            break;
    }
    return count == 8 && CompactDateToJulianDay(digits, 8).has_value();
}

int TDBFDBase::NumberText(int fieldNo, const TVirtualValue& value, int width, int decimals, char* out) const
{
    int length = 0;
    TDecimalTextStatus status = dtBlank;
    switch (value.ValueType) {
    case vkNull:
        break;
    case vkInteger:
        status = FormatDecimalNumber(value.IntValue, width, decimals, out, length);
        break;
    case vkFloat:
        status = FormatDecimalNumber(value.FloatValue, width, decimals, out, length);
        break;
    case vkText:
    case vkWideText:
    case vkMemoText:
        status = FormatDecimalText(value.TextValue, width, decimals, out, length);
        break;
    default:
        status = FormatDecimalText(ValueText(value), width, decimals, out, length);
    }
    switch (status) {
    case dtOk:
        return length;
    case dtBlank:
        return 0;
    case dtNotANumber:
        throw TException(QStringLiteral("\"%1\" is not a valid floating point value for the field %2")
                             .arg(ValueText(value), GetFieldName(fieldNo)));
    case dtTooWide:
        break;
    }
    // Anything written instead would be another number.
    throw TException(QStringLiteral("The value %1 does not fit in the field %2 (width %3, %4 decimals)")
                         .arg(ValueText(value), GetFieldName(fieldNo))
                         .arg(width)
                         .arg(decimals));
}

void TDBFDBase::WriteNumberText(int fieldNo, const TVirtualValue& value, bool present)
{
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    char text[256];
    // Checked before the field changes: a value that fails leaves the record as it was.
    const int length = present ? NumberText(fieldNo, value, info.Length, info.Decimals, text) : 0;
    char* data = FCurrentRecordBuffer.data() + info.Offset;
    std::memset(data, ' ', static_cast<size_t>(info.Length - length));
    std::memcpy(data + info.Length - length, text, static_cast<size_t>(length));
}

// ---------------------------------------------------------------- dBase family values

void TDBFDBase::SetFieldValue(int fieldNo, TVirtualValue& value, bool)
{
    CheckField(fieldNo);
    SetDBaseFieldValue(fieldNo, value);
}

void TDBFDBase::SetDBaseFieldValue(int fieldNo, TVirtualValue& value)
{
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    char* data = FieldData(fieldNo);
    const bool present = VirtualContainsValue(value);
    switch (info.Type) {
    case 'C':
        WriteCharField(fieldNo, value, present);
        return;
    case 'N':
    case 'F':
        WriteNumberText(fieldNo, value, present);
        return;
    case 'D': {
        char digits[8];
        // Anything but a valid yyyymmdd would be unreadable garbage: store no value instead.
        if (present && DateDigits(value, digits))
            std::memcpy(data, digits, 8);
        else
            std::memset(data, ' ', 8);
        return;
    }
    case 'L':
        *data = LogicalByte(value, present);
        return;
    default:
        if (GetFieldTypeIsMemo(info.Type)) {
            SetMemoValue(fieldNo, value);
            return;
        }
        UnknownType(info.Type);
    }
}

bool TDBFDBase::GetFieldNull(int fieldNo)
{
    CheckField(fieldNo);
    return GetDBaseFieldNull(fieldNo);
}

bool TDBFDBase::GetDBaseFieldNull(int fieldNo)
{
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    const char* data = FieldData(fieldNo);
    switch (info.Type) {
    case 'C':
        return IsBlank(data, info.Length);
    case 'D':
    case 'L':
        return data[0] == ' ';
    case 'N':
    case 'F':
        return NumberCellIsNull(data, info.Length);
    default:
        if (GetFieldTypeIsMemo(info.Type)) {
            std::uint32_t block = 0;
            std::int64_t length = 0;
            return !MemoReference(fieldNo, block, length);
        }
        UnknownType(info.Type);
    }
}

TVirtualValue TDBFDBase::GetFieldValue(int fieldNo)
{
    CheckField(fieldNo);
    return GetDBaseFieldValue(fieldNo);
}

TVirtualValue TDBFDBase::GetDBaseFieldValue(int fieldNo)
{
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    const char* data = FieldData(fieldNo);
    switch (info.Type) {
    case 'C': {
        int length = info.Length;
        while (length > 0 && (data[length - 1] == ' ' || data[length - 1] == '\0'))
            --length;
        return TVirtualValue::FromText(TextConverter().Decode(data, length));
    }
    case 'N':
    case 'F':
        return NumberCellValue(fieldNo);
    case 'D': {
        if (data[0] == ' ')
            return {};
        if (const auto day = CompactDateToJulianDay(data, 8))
            return TVirtualValue::FromText(JulianDayToDateText(*day));
        // Not a date: hand the text on rather than lose it.
        return TVirtualValue::FromText(QString::fromLatin1(data, 8).trimmed());
    }
    case 'L':
        switch (data[0]) {
        case 'T':
        case 't':
        case 'Y':
        case 'y':
            return TVirtualValue::FromInteger(1);
        case 'F':
        case 'f':
        case 'N':
        case 'n':
            return TVirtualValue::FromInteger(0);
        default:
            return {};
        }
    default:
        if (GetFieldTypeIsMemo(info.Type)) {
            QByteArray bytes;
            if (!ReadMemo(fieldNo, bytes))
                return {};
            return MemoValue(fieldNo, bytes);
        }
        UnknownType(info.Type);
    }
}

TVirtualValue TDBFDBase::NumberCellValue(int fieldNo)
{
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    const char* data = FieldData(fieldNo);
    if (NumberCellIsNull(data, info.Length))
        return {};
    int start = 0;
    int end = info.Length;
    while (start < end && (data[start] == ' ' || data[start] == '\0'))
        ++start;
    while (end > start && (data[end - 1] == ' ' || data[end - 1] == '\0'))
        --end;
    if (info.Decimals == 0) {
        qint64 integer = 0;
        const auto result = std::from_chars(data + start, data + end, integer);
        if (result.ec == std::errc() && result.ptr == data + end)
            return TVirtualValue::FromInteger(integer);
    }
    if (const auto number = ParseDecimalNumber(data + start, end - start)) {
        const std::string_view text(data + start, std::size_t(end - start));
        if (DoubleKeepsDecimal(text, *number))
            return TVirtualValue::FromFloat(*number);
        // Beyond an int64 or a double (BIGINT UNSIGNED, wide decimals): the exact text.
        return TVirtualValue::FromText(ExactDecimalText(text));
    }
    // Other programs' files hold all sorts of cells here; one unreadable cell must not end a
    // scan or an index build. Said once per table.
    if (!FNumberWarningGiven) {
        FNumberWarningGiven = true;
        TLog::GlobalLogger().Log(TLogLevel::Warn,
            QStringLiteral("The table %1 has numbers that cannot be read; they read as NULL (first: field %2, record "
                           "%3, \"%4\")")
                .arg(FFileName, info.Name)
                .arg(FCurrentRecNo + 1)
                .arg(QString::fromLatin1(data + start, end - start)));
    }
    return {};
}

QString TDBFDBase::GetFieldAsString(int fieldNo)
{
    if (GetFieldNull(fieldNo))
        return QString();
    return GetFieldValue(fieldNo).AsText();
}

double TDBFDBase::GetFieldAsFloat(int fieldNo)
{
    if (GetFieldNull(fieldNo))
        return 0.0;
    const TVirtualValue value = GetFieldValue(fieldNo);
    return ValueAsFloat(fieldNo, value);
}

std::vector<TVirtualValue> TDBFDBase::GetRecordValues()
{
    std::vector<TVirtualValue> values(FFieldInfo.size());
    for (int i = 0; i < GetFieldCount(); ++i) {
        if (!GetFieldNull(i))
            values[std::size_t(i)] = GetFieldValue(i);
    }
    return values;
}

// ---------------------------------------------------------------- memo values

bool TDBFDBase::MemoReference(int fieldNo, std::uint32_t& block, std::int64_t& length) const
{
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    const QByteArray text = QByteArray(FieldData(fieldNo), info.Length).trimmed();
    length = -1;
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!ok || number <= 0 || number > qint64(UINT32_MAX))
        return false;
    block = static_cast<std::uint32_t>(number);
    return true;
}

void TDBFDBase::SetDecimalMemoRef(int fieldNo, std::uint32_t block, bool zeroForNone)
{
    const int length = FFieldInfo[std::size_t(fieldNo)].Length;
    char* data = FieldData(fieldNo);
    std::memset(data, ' ', static_cast<size_t>(length));
    if (block == 0 && !zeroForNone)
        return;
    const QByteArray digits = QByteArray::number(block);
    if (digits.size() > length)
        throw TException(QStringLiteral("The memo block %1 does not fit in the field %2")
                             .arg(block)
                             .arg(FFieldInfo[std::size_t(fieldNo)].Name));
    std::memcpy(data + length - digits.size(), digits.constData(), static_cast<size_t>(digits.size()));
}

void TDBFDBase::SetMemoBlockRef(int fieldNo, std::uint32_t block, std::int64_t)
{
    SetDecimalMemoRef(fieldNo, block, false);
}

bool TDBFDBase::ReadMemo(int fieldNo, QByteArray& blob)
{
    std::uint32_t block = 0;
    std::int64_t length = -1;
    if (!MemoReference(fieldNo, block, length))
        return false;
    TMemoCache& cache = FMemoCache[std::size_t(fieldNo)];
    const TDBFFieldInfo& info = FFieldInfo[std::size_t(fieldNo)];
    if (cache.Reference.size() == info.Length
        && std::memcmp(cache.Reference.constData(), FieldData(fieldNo), static_cast<size_t>(info.Length)) == 0) {
        blob = cache.Bytes;
        return true;
    }
    if (!FMemo)
        throw TException(QStringLiteral("The memo file of the table %1 is missing").arg(FFileName));
    blob.clear();
    FMemo->Read(blob, block, length);
    cache.Reference.resize(info.Length); // reuses its buffer: no allocation per record
    std::memcpy(cache.Reference.data(), FieldData(fieldNo), static_cast<size_t>(info.Length));
    cache.Bytes = blob;
    return true;
}

TVirtualValue TDBFDBase::MemoValue(int fieldNo, const QByteArray& bytes) const
{
    if (MemoIsText(FFieldInfo[std::size_t(fieldNo)].Type))
        return TVirtualValue::FromText(TextConverter().Decode(bytes));
    return TVirtualValue::FromBytes(bytes);
}

void TDBFDBase::SetMemoValue(int fieldNo, const TVirtualValue& value)
{
    if (!VirtualContainsValue(value)) {
        SetMemoBlockRef(fieldNo, 0, -1);
        return;
    }
    const QByteArray& bytes = MemoBytes(value);
    if (bytes.isEmpty() && FMemo && !FMemo->EmptyValueHasBlock()) {
        SetMemoBlockRef(fieldNo, 0, -1);
        return;
    }
    // An insert starts from the bytes of the record written before: keeping that block would
    // make two records share it, and a program that rewrites a memo in place changes both.
    if (FMayKeepMemo && !GetFieldNull(fieldNo)) {
        QByteArray stored;
        bool same = false;
        try {
            same = ReadMemo(fieldNo, stored) && stored == bytes;
        } catch (const TException&) {
            same = false; // an unreadable old value is simply replaced
        }
        if (same)
            return;
    }
    if (!FMemo)
        throw TException(QStringLiteral("The memo file of the table %1 is missing").arg(FFileName));
    const std::uint32_t block = FMemo->Write(bytes);
    SetMemoBlockRef(fieldNo, block, bytes.size());
    TMemoCache& cache = FMemoCache[std::size_t(fieldNo)];
    if (!FMayKeepMemo) {
        // Only an edit compares with the value again; an append would pay for a copy per value.
        if (!cache.Reference.isEmpty())
            cache.Reference.resize(0);
        return;
    }
    const int length = FFieldInfo[std::size_t(fieldNo)].Length;
    cache.Reference.resize(length);
    std::memcpy(cache.Reference.data(), FieldData(fieldNo), static_cast<size_t>(length));
    cache.Bytes = bytes;
}

// ---------------------------------------------------------------- records

void TDBFDBase::RememberRecordForUndo(TDBFTransactionAction action)
{
    if (!FInTransaction)
        return;
    TDBFTransactionBuffer entry;
    entry.RecNo = FCurrentRecNo;
    entry.Action = action;
    if (action != trActionInsert)
        entry.Buffer = QByteArray(FCurrentRecordBuffer.data(), RecordLength());
    FDBFTransactionData.push_back(std::move(entry));
}

void TDBFDBase::InsertRecord(std::vector<TVirtualValue>& values)
{
    CheckActive();
    if (!FSkippedFields.empty())
        throw TException(QStringLiteral("Records cannot be added to the table %1: its field \"%2\" cannot be written")
                             .arg(FFileName, FSkippedFields.front().Name));
    LockForAppend();
    struct TUnlock {
        TDBFDBase* Table;
        ~TUnlock() { Table->UnlockUnlessInTransaction(); }
    } unlock {this};
    try {
        AppendRecord(values);
    } catch (const TException& error) {
        if (WriteFailed())
            HandleWriteFailure(error.Message());
        throw;
    }
}

void TDBFDBase::AppendRecord(std::vector<TVirtualValue>& values)
{
    const int oldCount = GetRecordCount();
    int recNo = oldCount;
    // A count the file does not back (too large or negative) would put the record after a gap
    // of garbage or into the header: the record goes right after the last one there.
    const std::int64_t present = std::max<std::int64_t>(0, (FStream->Size() - DataOffset()) / RecordLength());
    if (recNo < 0 || recNo > present)
        recNo = static_cast<int>(std::min<std::int64_t>(present, std::numeric_limits<int>::max() - 1));
    FCurrentRecNo = recNo;
    if (FHasDeletedFlag)
        FCurrentRecordBuffer[0] = ' ';
    if (FNullMaskFieldIndex >= 0) {
        const TDBFFieldInfo& flags = FFieldInfo[std::size_t(FNullMaskFieldIndex)];
        std::memset(FieldData(FNullMaskFieldIndex), 0, static_cast<size_t>(flags.Length));
    }
    const int fieldCount = GetFieldCount();
    const int givenCount = static_cast<int>(std::min<std::size_t>(values.size(), std::size_t(fieldCount)));
    TVirtualValue* value = values.data();
    for (int i = 0; i < fieldCount; ++i) {
        const bool given = i < givenCount;
        // Only the null-flags field itself can be one (asked only there: the question is virtual).
        if (i == FNullMaskFieldIndex && IsNullFlagsField(i) && (!given || !VirtualContainsValue(value[i])))
            continue;
        if (given) {
            SetFieldValue(i, value[i], true);
            continue;
        }
        // A field without a value must not keep the bytes of the record written before.
        TVirtualValue noValue;
        SetFieldValue(i, noValue, true);
    }
    // Memo values are written by now; the record, then the header that counts it. Inside a
    // transaction the header is written at the commit, so the file never counts records of a
    // transaction that did not end.
    WriteRecord(recNo, true);
    WriteLE32(FHeader.data() + 4, static_cast<std::uint32_t>(recNo + 1));
    if (FInTransaction) {
        FHeaderPending = true;
    } else {
        try {
            WriteHeader();
        } catch (const TException&) {
            WriteLE32(FHeader.data() + 4, static_cast<std::uint32_t>(oldCount));
            throw;
        }
    }
    // Logged only once the record is there: undoing an insert that failed half-way would mark
    // the end-of-file byte (or the next record appended) as deleted.
    RememberRecordForUndo(trActionInsert);
}

void TDBFDBase::LockForAppend()
{
    // A file held exclusively (exclusive connect mode, or a table just created) has no other writer.
    if (!FStream->Exclusive() && !FStream->HeaderLocked()) {
        FStream->LockHeader(FHeaderSize);
        try {
            RefreshFromFile();
        } catch (const TException&) {
            FStream->UnlockHeader();
            throw;
        }
        // What other writers appended until now belongs to the state a failure goes back to.
        FCommitPoint.Valid = false;
    }
    KeepCommitPoint();
}

void TDBFDBase::RefreshFromFile()
{
    std::array<std::uint8_t, 68> header {};
    if (FStream->ReadAt(0, header.data(), FHeaderSize) == FHeaderSize
        && std::memcmp(FHeader.data() + 4, header.data() + 4, 4) != 0) {
        // Another writer appended: the new records go after its, and the descriptors hold the
        // autoincrement counters it advanced.
        std::memcpy(FHeader.data() + 4, header.data() + 4, 4);
        FStream->RefreshSize();
        QByteArray fields(FFields.size(), '\0');
        if (FStream->ReadAt(FHeaderSize, fields.data(), fields.size()) == fields.size())
            FFields = fields;
    }
    // Memo values (an edit's too) may have been appended even when no record was.
    if (FMemo)
        FMemo->Refresh();
}

void TDBFDBase::UnlockUnlessInTransaction()
{
    // Records waiting in memory already have their numbers: the lock stays until they are written.
    if (!FInTransaction && !FWriteBuffering && FStream)
        FStream->UnlockHeader();
}

bool TDBFDBase::WriteFailed() const
{
    return (FStream && FStream->WriteFailed()) || (FMemo && FMemo->File()->WriteFailed());
}

void TDBFDBase::KeepCommitPoint()
{
    if (!FInTransaction || FCommitPoint.Valid)
        return;
    FCommitPoint.Valid = true;
    FCommitPoint.TableSize = FStream->Size();
    FCommitPoint.Header = FHeader;
    FCommitPoint.Fields = FFields;
    FCommitPoint.HasMemo = FMemo != nullptr;
    if (FMemo)
        FCommitPoint.Memo = FMemo->State();
}

void TDBFDBase::HandleWriteFailure(const QString& message)
{
    FMemoCache.assign(FFieldInfo.size(), TMemoCache());
    if (FInTransaction) {
        // The rest of the transaction cannot be trusted: the files go back to the last commit
        // now, and the commit reports it.
        if (FTransactionFailure.isEmpty())
            FTransactionFailure = message;
        RestoreCommitPoint();
    }
    ClearWriteFailures();
}

void TDBFDBase::ClearWriteFailures()
{
    if (FStream)
        FStream->ClearWriteFailed();
    if (FMemo)
        FMemo->File()->ClearWriteFailed();
}

void TDBFDBase::RestoreCommitPoint()
{
    FMemoCache.assign(FFieldInfo.size(), TMemoCache());
    FCurrentRecNo = -1;
    // Nothing buffered may reach the files any more (the table's flush would write the memo's).
    FStream->DiscardBuffered();
    if (FMemo)
        FMemo->File()->DiscardBuffered();
    ClearWriteFailures();
    const bool buffered = FStream->Buffered();
    FStream->SetBuffered(false);
    struct TRebuffer {
        TDBFFile* File;
        bool Buffered;
        ~TRebuffer() { File->SetBuffered(Buffered); }
    } rebuffer {FStream.get(), buffered};
    const std::vector<TDBFTransactionBuffer> log = std::move(FDBFTransactionData);
    FDBFTransactionData.clear();
    int committedCount = std::numeric_limits<int>::max();
    if (FCommitPoint.Valid) {
        // The header first: from here on it counts only committed records.
        FHeader = FCommitPoint.Header;
        FFields = FCommitPoint.Fields;
        FHeaderPending = false;
        WriteHeader();
        FStream->WriteAt(FHeaderSize, FFields.constData(), FFields.size());
        committedCount = GetRecordCount();
    }
    for (auto it = log.rbegin(); it != log.rend(); ++it) {
        if (it->Action == trActionInsert || it->RecNo >= committedCount)
            continue;
        const qsizetype length = it->Action == trActionEdit ? it->Buffer.size() : 1;
        FStream->WriteAt(RecordOffset(it->RecNo), it->Buffer.constData(), length);
    }
    if (!FCommitPoint.Valid)
        return;
    if (FStream->Size() > FCommitPoint.TableSize)
        FStream->Truncate(FCommitPoint.TableSize);
    if (FMemo && FCommitPoint.HasMemo)
        FMemo->Restore(FCommitPoint.Memo);
}

void TDBFDBase::EditRecord(std::vector<TVirtualValue>& values)
{
    EditRecord(values, {});
}

void TDBFDBase::EditRecord(std::vector<TVirtualValue>& values, const std::vector<bool>& keep)
{
    CheckActive();
    if (!ReadRecord())
        throw TException(QStringLiteral("No current record in %1").arg(FFileName));
    KeepCommitPoint();
    RememberRecordForUndo(trActionEdit);
    struct TKeepMemo {
        bool& Flag;
        ~TKeepMemo() { Flag = false; }
    } keepMemo {FMayKeepMemo};
    FMayKeepMemo = true;
    try {
        const int count = std::min(GetFieldCount(), static_cast<int>(values.size()));
        for (int i = 0; i < count; ++i) {
            if (IsNullFlagsField(i) || (std::size_t(i) < keep.size() && keep[std::size_t(i)]))
                continue;
            SetFieldValue(i, values[std::size_t(i)], false);
        }
        WriteRecord(FCurrentRecNo, false);
    } catch (const TException& error) {
        if (WriteFailed())
            HandleWriteFailure(error.Message());
        throw;
    }
}

void TDBFDBase::StartTransaction()
{
    ClearWriteFailures(); // a failure before belongs to no commit of this transaction
    FDBFTransactionData.clear();
    FCommitPoint = TCommitPoint();
    FTransactionFailure.clear();
    FInTransaction = true;
}

void TDBFDBase::WritePendingHeader()
{
    if (FHeaderPending)
        WriteHeader();
    FHeaderPending = false;
}

void TDBFDBase::EndTransaction()
{
    FHeaderPending = false;
    FDBFTransactionData.clear();
    FInTransaction = false;
    FCommitPoint = TCommitPoint();
    FTransactionFailure.clear();
    UnlockUnlessInTransaction();
}

void TDBFDBase::CommitTransaction()
{
    struct TEnd {
        TDBFDBase* Table;
        ~TEnd() { Table->EndTransaction(); }
    } end {this};
    const QString undone = QStringLiteral("The changes of the transaction on %1 were undone").arg(FFileName);
    // A collected write that failed on its way out for a read has lost what it held.
    if (FTransactionFailure.isEmpty() && WriteFailed())
        FTransactionFailure = FStream->WriteFailed() ? FStream->WriteFailure() : FMemo->File()->WriteFailure();
    if (!FTransactionFailure.isEmpty()) {
        const QString failure = FTransactionFailure;
        if (Active())
            RestoreCommitPoint(); // what the transaction wrote after the failure
        throw TException::Wrap(undone, failure);
    }
    if (!Active())
        return;
    try {
        WritePendingHeader();
        FlushWrites();
    } catch (const TException& error) {
        try {
            RestoreCommitPoint();
        } catch (const TException& restoreError) {
            throw TException::Wrap(QStringLiteral("The transaction on %1 failed and the files could not be put back "
                                                  "to the last commit")
                                       .arg(FFileName),
                error.Message() + QStringLiteral("\r\n") + restoreError.Message());
        }
        throw TException::Wrap(undone, error.Message());
    }
}

void TDBFDBase::ClearTransactionData()
{
    FDBFTransactionData.clear();
}

void TDBFDBase::RollbackTransaction()
{
    CheckActive();
    struct TEnd {
        TDBFDBase* Table;
        ~TEnd() { Table->EndTransaction(); }
    } end {this};
    const int current = FCurrentRecNo;
    WritePendingHeader(); // the undone records stay, marked deleted
    for (auto it = FDBFTransactionData.rbegin(); it != FDBFTransactionData.rend(); ++it) {
        const std::int64_t offset = RecordOffset(it->RecNo);
        switch (it->Action) {
        case trActionInsert:
            if (FHasDeletedFlag)
                FStream->WriteAt(offset, "*", 1);
            break;
        case trActionEdit:
            FStream->WriteAt(offset, it->Buffer.constData(), it->Buffer.size());
            break;
        case trActionDelete:
            // The flag goes back to what it was before (a space for a live record).
            FStream->WriteAt(offset, it->Buffer.constData(), 1);
            break;
        default:
            throw TException(QStringLiteral("Unknown action %1").arg(int(it->Action)));
        }
    }
    FDBFTransactionData.clear();
    FInTransaction = false;
    FMemoCache.assign(FFieldInfo.size(), TMemoCache());
    FCurrentRecNo = current;
    if (current >= 0 && current < GetRecordCount())
        ReadRecord();
}

// ---------------------------------------------------------------- files and maintenance

void TDBFDBase::WriteDescriptor(int fieldNo)
{
    FStream->WriteAt(FHeaderSize + std::int64_t(fieldNo) * FFieldSize, Descriptor(fieldNo), FFieldSize);
}

void TDBFDBase::DropMemoFile()
{
    ReleaseMemo();
    TDBFFile::DeleteFile(MemoFileName());
}

void TDBFDBase::DropIndexFile()
{
    const QString ext = GetIndexExt();
    if (ext.isEmpty())
        return;
    const QFileInfo info(FFileName);
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    TDBFFile::DeleteFile(base + ext.toUpper());
    TDBFFile::DeleteFile(base + ext.toLower());
    TDBFFile::DeleteFile(SiblingFileName(ext, false));
}

void TDBFDBase::DropTable()
{
    Close();
    DropMemoFile();
    DropIndexFile();
    TDBFFile::DeleteFile(FFileName);
    FFields.clear();
    FFieldInfo.clear();
}

void TDBFDBase::ZapTable()
{
    CheckActive();
    WriteLE32(FHeader.data() + 4, 0);
    WriteHeader();
    FStream->Truncate(DataOffset());
    const char endOfFile = kEndOfFile;
    FStream->WriteAt(DataOffset(), &endOfFile, 1);
    if (FMemo)
        FMemo->ZapMemo();
    FDBFTransactionData.clear();
    FMemoCache.assign(FFieldInfo.size(), TMemoCache());
    FCurrentRecNo = -1;
}

namespace {

// Removes a file left behind by a failed step; a failure to remove it must not hide the step's.
void RemoveQuietly(const QString& fileName)
{
    try {
        TDBFFile::DeleteFile(fileName);
    } catch (const TException& error) {
        TLog::GlobalLogger().Error(error.Message());
    }
}

// Puts the packed pair in place of the old one. A failure of any step puts the old memo back,
// so the table never points into the other pair's memo file.
void SwapPackedFiles(const QString& tableTemp, const QString& table, const QString& memoTemp, const QString& memo)
{
    if (memoTemp.isEmpty()) {
        TDBFFile::Rename(tableTemp, table);
        return;
    }
    const QString memoOld = memo + QStringLiteral(".old");
    TDBFFile::Rename(memo, memoOld);
    try {
        TDBFFile::Rename(memoTemp, memo);
        TDBFFile::Rename(tableTemp, table);
    } catch (const TException&) {
        TDBFFile::Rename(memoOld, memo);
        throw;
    }
    RemoveQuietly(memoOld);
}

} // namespace

void TDBFDBase::WritePackedFiles(const QString& tableTemp, const QString& memoTemp, bool packDbf)
{
    TDBFFile target(tableTemp);
    target.Create(false);
    QByteArray head(DataOffset(), '\0');
    FStream->ReadAt(0, head.data(), head.size());
    target.WriteAt(0, head.constData(), head.size());
    std::unique_ptr<TDBFMemoFile> packedMemo;
    if (!memoTemp.isEmpty()) {
        packedMemo = GetMemoClass();
        packedMemo->Create(memoTemp, true, false);
    }
    const int count = GetRecordCount();
    int written = 0;
    for (int recNo = 0; recNo < count; ++recNo) {
        FCurrentRecNo = recNo;
        if (!ReadRecord())
            break;
        if (packDbf && RecordDeleted())
            continue;
        for (int i = 0; packedMemo && i < GetFieldCount(); ++i) {
            if (!GetFieldTypeIsMemo(FFieldInfo[std::size_t(i)].Type) || GetFieldNull(i))
                continue;
            std::uint32_t block = 0;
            std::int64_t length = -1;
            MemoReference(i, block, length);
            QByteArray bytes;
            FMemo->Read(bytes, block, length);
            if (bytes.isEmpty() && !packedMemo->EmptyValueHasBlock())
                SetMemoBlockRef(i, 0, -1);
            else
                SetMemoBlockRef(i, packedMemo->Write(bytes), bytes.size());
        }
        target.WriteAt(
            DataOffset() + std::int64_t(written) * RecordLength(), FCurrentRecordBuffer.data(), RecordLength());
        ++written;
    }
    const char endOfFile = kEndOfFile;
    target.WriteAt(DataOffset() + std::int64_t(written) * RecordLength(), &endOfFile, 1);
    std::array<std::uint8_t, 4> counter {};
    WriteLE32(counter.data(), static_cast<std::uint32_t>(written));
    target.WriteAt(4, counter.data(), 4);
    // On the disk before they replace the old pair.
    if (packedMemo)
        packedMemo->Sync();
    target.Sync();
}

void TDBFDBase::PackTable(bool packMemo, bool packDbf)
{
    CheckActive();
    FlushWrites();
    packMemo = packMemo && FMemo;
    if (!packMemo && !packDbf)
        return;
    // Both files are written beside the old ones and swapped in at the end: a failure at any
    // step leaves the old pair or the new pair.
    const QString tableTemp = FFileName + QStringLiteral(".pack");
    const QString memoName = packMemo ? FMemo->FileName() : QString();
    const QString memoTemp = packMemo ? memoName + QStringLiteral(".pack") : QString();
    const auto removeTemps = [&] {
        RemoveQuietly(tableTemp);
        if (packMemo)
            RemoveQuietly(memoTemp);
    };
    try {
        WritePackedFiles(tableTemp, memoTemp, packDbf);
    } catch (const TException&) {
        removeTemps();
        FCurrentRecNo = -1;
        FMemoCache.assign(FFieldInfo.size(), TMemoCache());
        throw;
    }
    Close();
    try {
        SwapPackedFiles(tableTemp, FFileName, memoTemp, memoName);
    } catch (const TException&) {
        removeTemps();
        Open();
        throw;
    }
    Open();
}
