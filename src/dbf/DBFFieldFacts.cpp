#include "dbf/DBFFieldFacts.h"

#include <QStringList>

#include <array>
#include <utility>

namespace {

enum : unsigned {
    kUserWidth = 1u << 0,
    kMemo = 1u << 1,
    kBinary = 1u << 2,
    kFoxBinary = 1u << 3,
    kIndexable = 1u << 4,
    kNeverNull = 1u << 5,
    kNullBit = 1u << 6,
    kReadOnly = 1u << 7,
};

constexpr TDBFFieldFacts Facts(char letter, int fixed, int defaultLength, int minLength, int maxLength, int maxDecimals,
    unsigned properties, TVirtualDataKind kind, int fixedDecimals = -1)
{
    TDBFFieldFacts facts;
    facts.Letter = letter;
    facts.FixedLength = fixed;
    facts.DefaultLength = defaultLength;
    facts.MinLength = minLength;
    facts.MaxLength = maxLength;
    facts.MaxDecimals = maxDecimals;
    facts.FixedDecimals = fixedDecimals;
    facts.UserWidth = (properties & kUserWidth) != 0;
    facts.Memo = (properties & kMemo) != 0;
    facts.Binary = (properties & kBinary) != 0;
    facts.FoxProBinaryFlag = (properties & kFoxBinary) != 0;
    facts.Indexable = (properties & kIndexable) != 0;
    facts.NullKind = (properties & kNeverNull) ? nkNever : (properties & kNullBit) ? nkNullBit : nkBlank;
    facts.Writable = (properties & kReadOnly) == 0;
    facts.DataKind = kind;
    return facts;
}

// Letter, fixed length, default length, min and max length, max decimals, properties, kind.

// dBase III, FoxPro 2, Codebase and Clipper.
constexpr std::array kDBaseIII {
    Facts('C', 0, 0, 1, 254, 0, kUserWidth | kIndexable, dkText),
    Facts('D', 8, 8, 8, 8, 0, kIndexable, dkDate),
    Facts('L', 1, 1, 1, 1, 0, 0, dkBoolean),
    Facts('M', 0, 10, 1, 255, 0, kMemo, dkMemo),
    Facts('N', 0, 20, 1, 32, 15, kUserWidth | kIndexable, dkDouble),
};

// HiPerSix: the memo reference is 10 binary bytes.
constexpr std::array kHiPerSix {
    Facts('C', 0, 0, 1, 254, 0, kUserWidth | kIndexable, dkText),
    Facts('D', 8, 8, 8, 8, 0, kIndexable, dkDate),
    Facts('L', 1, 1, 1, 1, 0, 0, dkBoolean),
    Facts('M', 10, 10, 1, 255, 0, kMemo, dkMemo),
    Facts('N', 0, 20, 1, 32, 15, kUserWidth | kIndexable, dkDouble),
};

// dBase IV and dBase V.
constexpr std::array kDBaseV {
    Facts('C', 0, 0, 1, 254, 0, kUserWidth | kIndexable, dkText),
    Facts('D', 8, 8, 8, 8, 0, kIndexable, dkDate),
    Facts('L', 1, 1, 1, 1, 0, 0, dkBoolean),
    Facts('M', 0, 10, 1, 255, 0, kMemo, dkMemo),
    Facts('N', 0, 20, 1, 32, 18, kUserWidth | kIndexable, dkDouble),
    Facts('B', 0, 10, 1, 255, 0, kMemo | kBinary, dkBlob),
    Facts('F', 0, 20, 1, 32, 18, kUserWidth | kIndexable, dkDouble),
    Facts('G', 0, 10, 1, 255, 0, kMemo | kBinary, dkBlob),
    Facts('O', 8, 8, 8, 8, 0, kIndexable | kNeverNull, dkDouble),
};

constexpr std::array kDBaseVII {
    Facts('C', 0, 0, 1, 254, 0, kUserWidth | kIndexable, dkText),
    Facts('D', 8, 8, 8, 8, 0, kIndexable, dkDate),
    Facts('L', 1, 1, 1, 1, 0, 0, dkBoolean),
    Facts('M', 0, 10, 1, 255, 0, kMemo, dkMemo),
    Facts('N', 0, 20, 1, 32, 18, kUserWidth | kIndexable, dkDouble),
    Facts('+', 4, 4, 4, 4, 0, kIndexable | kNeverNull, dkInt32),
    Facts('@', 8, 8, 8, 8, 0, kIndexable, dkDateTime),
    Facts('B', 0, 10, 1, 255, 0, kMemo | kBinary, dkBlob),
    Facts('F', 0, 20, 1, 32, 18, kUserWidth | kIndexable, dkDouble),
    Facts('G', 0, 10, 1, 255, 0, kMemo | kBinary, dkBlob),
    Facts('I', 4, 4, 4, 4, 0, kIndexable | kNeverNull, dkInt32),
    Facts('O', 8, 8, 8, 8, 0, kIndexable | kNeverNull, dkDouble),
};

// Visual FoxPro: memo references are 4 binary bytes (other writers' 10-byte decimal references
// are read as well), every field but "_NullFlags" may have a null bit.
constexpr std::array kVisualFoxPro {
    Facts('C', 0, 0, 1, 254, 0, kUserWidth | kIndexable | kNullBit, dkText),
    Facts('D', 8, 8, 8, 8, 0, kIndexable | kNullBit, dkDate),
    Facts('L', 1, 1, 1, 1, 0, kNullBit, dkBoolean),
    Facts('M', 4, 4, 1, 255, 0, kMemo | kNullBit, dkMemo),
    Facts('N', 0, 20, 1, 32, 18, kUserWidth | kIndexable | kNullBit, dkDouble),
    Facts('0', 0, 0, 1, 255, 0, kBinary | kNeverNull, dkVarBytes),
    Facts('B', 8, 8, 8, 8, 18, kFoxBinary | kIndexable | kNullBit, dkDouble),
    Facts('F', 0, 20, 1, 32, 18, kUserWidth | kIndexable | kNullBit, dkDouble),
    Facts('G', 4, 4, 1, 255, 0, kMemo | kBinary | kNullBit, dkBlob),
    Facts('I', 4, 4, 4, 4, 0, kFoxBinary | kIndexable | kNullBit, dkInt32),
    Facts('P', 0, 0, 0, 255, 0, kBinary | kReadOnly | kNullBit, dkBlob),
    Facts('Q', 0, 0, 1, 254, 0, kUserWidth | kBinary | kIndexable | kNullBit, dkBlob),
    Facts('T', 8, 8, 8, 8, 0, kFoxBinary | kIndexable | kNullBit, dkDateTime),
    Facts('V', 0, 0, 1, 254, 0, kUserWidth | kIndexable | kNullBit, dkText),
    Facts('W', 4, 4, 1, 255, 0, kMemo | kBinary | kNullBit, dkBlob),
    Facts('Y', 8, 8, 8, 8, 4, kFoxBinary | kIndexable | kNullBit, dkCurrency, 4),
};

} // namespace

std::span<const TDBFFieldFacts> DBFFormatFieldFacts(TDBFFormat format)
{
    switch (format) {
    case dfdBaseIII:
    case dfFoxPro2:
    case dfCodebase:
    case dfClipper:
        return kDBaseIII;
    case dfHiPerSix:
        return kHiPerSix;
    case dfdBaseIV:
    case dfdBaseV:
        return kDBaseV;
    case dfdBaseVII:
        return kDBaseVII;
    case dfVisualFoxPro:
        return kVisualFoxPro;
    case dfAuto:
        break;
    }
    return {};
}

const TDBFFieldFacts* DBFFieldFacts(TDBFFormat format, char letter)
{
    for (const TDBFFieldFacts& facts : DBFFormatFieldFacts(format)) {
        if (facts.Letter == letter)
            return &facts;
    }
    return nullptr;
}

TVirtualDataKind DBFFieldDataKind(const TDBFFieldFacts& facts, int decimals)
{
    // A number text without decimals holds whole numbers.
    if (facts.UserWidth && facts.DataKind == dkDouble && decimals <= 0)
        return dkInt64;
    return facts.DataKind;
}

bool DBFFieldLengthValid(const TDBFFieldFacts& facts, int length, bool opening)
{
    if (opening && facts.Letter == 'C')
        return length >= 1 && length <= 65535;
    return length >= facts.MinLength && length <= facts.MaxLength;
}

char DBFTypeNameToLetter(const QString& typeName)
{
    static constexpr std::pair<const char*, char> table[] = {
        {"CHAR", 'C'},
        {"CURRENCY", 'Y'},
        {"NUMBER", 'N'},
        {"NUMERIC", 'N'},
        {"FLOAT", 'F'},
        {"DATE", 'D'},
        {"TIME", 'T'},
        {"DATETIME", 'T'},
        {"TIMESTAMP", '@'},
        {"BINARY", 'B'},
        {"INT", 'I'},
        {"INTEGER", 'I'},
        {"LOGICAL", 'L'},
        {"MEMO", 'M'},
        {"GENERAL", 'G'},
        {"PICTURE", 'P'},
        {"AUTOINC", '+'},
        {"DOUBLE", 'O'},
        {"BLOB", 'W'},
        {"VARBINARY", 'Q'},
        {"VARCHAR", 'V'},
        {"NULLFLAGS", '0'},
    };
    auto lookup = [](QStringView word) -> char {
        for (const auto& [name, letter] : table) {
            if (word.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return letter;
        }
        return 0;
    };
    const QString trimmed = typeName.trimmed();
    if (const char letter = lookup(trimmed))
        return letter;
    // A type name of several words ("INT UNSIGNED") is known by its first known word.
    for (const QString& word : trimmed.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (const char letter = lookup(word))
            return letter;
    }
    return 0;
}

char DBFCreatedLetter(TDBFFormat format, char letter)
{
    if (format == dfVisualFoxPro) {
        if (letter == '+')
            return 'I';
        if (letter == 'O')
            return 'B';
    }
    return letter;
}
