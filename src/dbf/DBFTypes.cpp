/*
 * Converts the DBF option enums to and from their texts, maps code pages to language-driver bytes
 * and ".cpg" texts, and builds, prints and compares TVirtualValue. Each enum's texts sit in an
 * array indexed by the enumerator's value, so array order must follow enum order. Name lookups
 * trim the text, ignore case and give std::nullopt when nothing matches. The code page rows serve
 * lookups both by enumerator and by Windows number, while reading a language-driver byte uses a
 * separate switch that accepts more bytes than the rows write.
 */
#include "dbf/DBFTypes.h"

#include "dbf/DBFFormatFacts.h"

#include <array>
#include <charconv>

namespace {

// Linear scan in which the first matching name wins and its index becomes the enumerator, which
// holds only while names[i] is the text of enumerator i. Callers trim the text before calling.
template <typename T, std::size_t N>
std::optional<T> FromName(const std::array<const char*, N>& names, const QString& text)
{
    for (std::size_t i = 0; i < N; ++i) {
        if (text.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return static_cast<T>(i);
    }
    return std::nullopt;
}

// One row per TDBFCodePage enumerator, in enum order: the enumerator's name, its Windows code page
// (0 for dpDefault) and the language-driver byte written into new tables.
struct TCodePageRow {
    const char* Name;
    int CodePage;
    std::uint8_t LanguageDriver;
};

// Exactly 25 rows for the 25 enumerators. Lookups by enumerator use at(), so a value outside the
// enum throws std::out_of_range instead of reading past the array.
constexpr std::array<TCodePageRow, 25> kCodePages = {{
    {"dpDefault", 0, 0x00},
    {"dpUnitedStatesOEM", 437, 0x01},
    {"dpGreekDOS", 737, 0x6A},
    {"dpWesternEuropeanDOS", 850, 0x02},
    {"dpCentralEuropeanDOS", 852, 0x64},
    {"dpTurkishDOS", 857, 0x6B},
    {"dpPortugueseDOS", 860, 0x24},
    {"dpIcelandicDOS", 861, 0x67},
    {"dpFrenchCanadianDOS", 863, 0x6C},
    {"dpNordicDOS", 865, 0x66},
    {"dpCyrillicDOS", 866, 0x65},
    {"dpThai", 874, 0x7C},
    {"dpJapanese", 932, 0x7B},
    {"dpChineseSimplified", 936, 0x7A},
    {"dpChineseTraditional", 950, 0x78},
    {"dpKorean", 949, 0x79},
    {"dpCentralEuropeanANSI", 1250, 0xC8},
    {"dpCyrillicANSI", 1251, 0xC9},
    {"dpWesternEuropeanANSI", 1252, 0x03},
    {"dpGreekANSI", 1253, 0xCB},
    {"dpTurkishANSI", 1254, 0xCA},
    {"dpHebrewANSI", 1255, 0x7D},
    {"dpArabicANSI", 1256, 0x7E},
    {"dpBalticANSI", 1257, 0xCC},
    {"dpUTF8", 65001, 0x00},
}};

constexpr std::array<const char*, 2> kConnectModeNames = {"cmShared", "cmExclusive"};
constexpr std::array<const char*, 2> kIndexKindNames = {"ikNative", "ikLocal"};

} // namespace

QString DBFFormatToText(TDBFFormat format)
{
    return QLatin1String(DBFFormatFacts(format).Name);
}

std::optional<TDBFFormat> DBFFormatFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    for (const TDBFFormatFacts& row : DBFAllFormatFacts()) {
        if (trimmed.compare(QLatin1String(row.Name), Qt::CaseInsensitive) == 0)
            return row.Format;
    }
    return std::nullopt;
}

// Drops the first two characters of every name, so every format name must begin with its
// two-letter prefix.
QString DBFFormatItem(TDBFFormat format)
{
    return DBFFormatToText(format).mid(2);
}

QString DBFCodePageToText(TDBFCodePage codePage)
{
    return QLatin1String(kCodePages.at(static_cast<std::size_t>(codePage)).Name);
}

std::optional<TDBFCodePage> DBFCodePageFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    for (std::size_t i = 0; i < kCodePages.size(); ++i) {
        if (trimmed.compare(QLatin1String(kCodePages[i].Name), Qt::CaseInsensitive) == 0)
            return static_cast<TDBFCodePage>(i);
    }
    return std::nullopt;
}

int DBFCodePageNumber(TDBFCodePage codePage)
{
    return kCodePages.at(static_cast<std::size_t>(codePage)).CodePage;
}

std::uint8_t DBFCodePageLanguageDriver(TDBFCodePage codePage)
{
    return kCodePages.at(static_cast<std::size_t>(codePage)).LanguageDriver;
}

// The first row with the number wins, and 0 never matches. For example, 1251 gives 0xC9, while
// 65001 gives 0x00 because the dpUTF8 row holds no byte.
std::uint8_t DBFLanguageDriverOfCodePage(int codePage)
{
    for (const TCodePageRow& row : kCodePages) {
        if (row.CodePage == codePage && codePage != 0)
            return row.LanguageDriver;
    }
    return 0;
}

// 65001 is written as "UTF-8", and 28591 to 28605 as "8859_" plus the offset from 28590, so 28595
// gives "8859_5". Any other number, such as 1252, is written in decimal.
QByteArray DBFCpgText(int codePage)
{
    if (codePage == 65001)
        return QByteArrayLiteral("UTF-8");
    if (codePage >= 28591 && codePage <= 28605)
        return "8859_" + QByteArray::number(codePage - 28590);
    return QByteArray::number(codePage);
}

int DBFCpgCodePage(const QByteArray& text)
{
    // Upper-cases the text and removes spaces, hyphens and underscores, so "ISO-8859-5" becomes
    // "ISO88595" and "ANSI 1251" becomes "ANSI1251".
    const QByteArray word = text.trimmed().toUpper().replace(' ', "").replace('-', "").replace('_', "");
    if (word == "UTF8" || word == "65001")
        return 65001;
    // "ISO8859" is tried before "8859" so that the longer prefix is the one removed. Once a prefix
    // matches, the answer is final: "ISO88595" gives 28595, while a part outside 1 to 15 or one
    // that is not a number gives 0.
    for (const char* prefix : {"ISO8859", "8859"}) {
        if (word.startsWith(prefix)) {
            bool ok = false;
            const int part = word.mid(int(std::strlen(prefix))).toInt(&ok);
            return ok && part >= 1 && part <= 15 ? 28590 + part : 0;
        }
    }
    QByteArray digits = word;
    // At most one prefix is removed, so "CP1252" and "WINDOWS-1252" both give 1252. Text left over
    // that is not a positive number gives 0.
    for (const char* prefix : {"WINDOWS", "ANSI", "OEM", "CP"}) {
        if (digits.startsWith(prefix)) {
            digits = digits.mid(int(std::strlen(prefix)));
            break;
        }
    }
    bool ok = false;
    const int number = digits.toInt(&ok);
    return ok && number > 0 ? number : 0;
}

// Several bytes map to the same code page. Every non-zero byte in kCodePages maps back to its own
// row's number, and any unlisted byte, 0x00 among them, gives 0.
int DBFLanguageDriverCodePage(std::uint8_t languageDriver)
{
    switch (languageDriver) {
    case 0x01:
    case 0x09:
    case 0x0B:
    case 0x0D:
    case 0x0F:
    case 0x11:
    case 0x15:
    case 0x18:
    case 0x19:
    case 0x1B:
        return 437;
    case 0x02:
    case 0x0A:
    case 0x0E:
    case 0x10:
    case 0x12:
    case 0x14:
    case 0x16:
    case 0x1A:
    case 0x1D:
    case 0x25:
    case 0x37:
        return 850;
    case 0x03:
    case 0x57:
    case 0x58:
    case 0x59:
        return 1252;
    case 0x08:
    case 0x17:
    case 0x66:
        return 865;
    case 0x13:
    case 0x7B:
        return 932;
    case 0x1C:
    case 0x6C:
        return 863;
    case 0x1F:
    case 0x22:
    case 0x23:
    case 0x40:
    case 0x64:
    case 0x87:
        return 852;
    case 0x24:
        return 860;
    case 0x26:
    case 0x65:
        return 866;
    case 0x4D:
    case 0x7A:
        return 936;
    case 0x4E:
    case 0x79:
        return 949;
    case 0x4F:
    case 0x78:
        return 950;
    case 0x50:
    case 0x7C:
        return 874;
    case 0x67:
        return 861;
    case 0x6A:
    case 0x86:
        return 737;
    case 0x6B:
    case 0x88:
        return 857;
    case 0x7D:
        return 1255;
    case 0x7E:
        return 1256;
    case 0xC8:
        return 1250;
    case 0xC9:
        return 1251;
    case 0xCA:
        return 1254;
    case 0xCB:
        return 1253;
    case 0xCC:
        return 1257;
    default:
        return 0;
    }
}

QString DBFConnectModeToText(TDBFConnectMode mode)
{
    return QLatin1String(kConnectModeNames.at(static_cast<std::size_t>(mode)));
}

std::optional<TDBFConnectMode> DBFConnectModeFromText(const QString& text)
{
    return FromName<TDBFConnectMode>(kConnectModeNames, text.trimmed());
}

QString DBFIndexKindToText(TDBFIndexKind kind)
{
    return QLatin1String(kIndexKindNames.at(static_cast<std::size_t>(kind)));
}

std::optional<TDBFIndexKind> DBFIndexKindFromText(const QString& text)
{
    return FromName<TDBFIndexKind>(kIndexKindNames, text.trimmed());
}

// Sets only the kind and its one value field; every other field keeps its default.
TVirtualValue TVirtualValue::FromInteger(qint64 value)
{
    TVirtualValue v;
    v.ValueType = vkInteger;
    v.IntValue = value;
    return v;
}

TVirtualValue TVirtualValue::FromFloat(double value)
{
    TVirtualValue v;
    v.ValueType = vkFloat;
    v.FloatValue = value;
    return v;
}

TVirtualValue TVirtualValue::FromText(const QString& value)
{
    TVirtualValue v;
    v.ValueType = vkText;
    v.TextValue = value;
    return v;
}

TVirtualValue TVirtualValue::FromBytes(const QByteArray& value)
{
    TVirtualValue v;
    v.ValueType = vkBytes;
    v.BytesValue = value;
    return v;
}

// std::to_chars without a format writes the shortest text that reads back to the same double, for
// example 0.1 gives "0.1". Any kind not listed, including the three text kinds, gives TextValue.
QString TVirtualValue::AsText() const
{
    switch (ValueType) {
    case vkInteger:
        return QString::number(IntValue);
    case vkFloat: {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), FloatValue);
        return QString::fromLatin1(buffer, result.ptr - buffer);
    }
    case vkBytes:
        return QString::fromLatin1(BytesValue);
    case vkNull:
        return QString();
    default:
        return TextValue;
    }
}

// The three text kinds compare by text alone, so a vkText "a" equals a vkMemoText "a". Any other
// pair must share its kind, two nulls are equal, and float comparison uses ==, so NaN never equals
// itself.
bool TVirtualValue::operator==(const TVirtualValue& other) const
{
    if (IsText() && other.IsText())
        return TextValue == other.TextValue;
    if (ValueType != other.ValueType)
        return false;
    switch (ValueType) {
    case vkInteger:
        return IntValue == other.IntValue;
    case vkFloat:
        return FloatValue == other.FloatValue;
    case vkBytes:
        return BytesValue == other.BytesValue;
    default:
        return true;
    }
}

QString VirtualDataKindToText(TVirtualDataKind kind)
{
    // The names follow TVirtualDataKind's order, and at() throws for a value outside it.
    static constexpr std::array<const char*, 12> names = {"dkUnknown", "dkText", "dkMemo", "dkDouble", "dkInt64",
        "dkInt32", "dkDate", "dkDateTime", "dkBoolean", "dkCurrency", "dkVarBytes", "dkBlob"};
    return QLatin1String(names.at(static_cast<std::size_t>(kind)));
}
