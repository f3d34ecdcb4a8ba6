#include "dbf/DBFFormatFacts.h"

#include "platform/Exception.h"

#include <algorithm>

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
    kZeroIsNull = 1u << 8,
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
    facts.NullKind = (properties & kNeverNull) ? nkNever
        : (properties & kNullBit)                ? nkNullBit
        : (properties & kZeroIsNull)             ? nkZeroBytes
                                                 : nkBlank;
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
    Facts('I', 4, 4, 4, 4, 0, kIndexable | kZeroIsNull, dkInt32),
    Facts('O', 8, 8, 8, 8, 0, kIndexable | kZeroIsNull, dkDouble),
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
    Facts('G', 4, 4, 1, 255, 0, kMemo | kBinary | kFoxBinary | kNullBit, dkBlob),
    Facts('I', 4, 4, 4, 4, 0, kFoxBinary | kIndexable | kNullBit, dkInt32),
    // Picture: bytes in the memo file, as G; read, never created or written.
    Facts('P', 4, 4, 1, 255, 0, kMemo | kBinary | kReadOnly | kNullBit, dkBlob),
    Facts('Q', 0, 0, 1, 254, 0, kUserWidth | kBinary | kIndexable | kNullBit, dkBlob),
    Facts('T', 8, 8, 8, 8, 0, kFoxBinary | kIndexable | kNullBit, dkDateTime),
    Facts('V', 0, 0, 1, 254, 0, kUserWidth | kIndexable | kNullBit, dkText),
    Facts('W', 4, 4, 1, 255, 0, kMemo | kBinary | kNullBit, dkBlob),
    Facts('Y', 8, 8, 8, 8, 4, kFoxBinary | kIndexable | kNullBit, dkCurrency, 4),
};

// The letters new fields get instead: Visual FoxPro keeps an autoincrement ("+") as an I field
// with flag 0x08 and a double ("O") as a B field.
constexpr std::array<std::pair<char, char>, 2> kVisualFoxProLetters {{{'+', 'I'}, {'O', 'B'}}};

constexpr TDBFVersionPattern Pattern(std::uint8_t mask, std::uint8_t value)
{
    return TDBFVersionPattern {mask, value};
}

struct TRowBuilder {
    TDBFFormatFacts Row;
    constexpr TRowBuilder(TDBFFormat format, const char* name, std::span<const TDBFFieldFacts> fields)
    {
        Row.Format = format;
        Row.Name = name;
        Row.Fields = fields;
    }
    constexpr TRowBuilder& Versions(std::uint8_t plain, std::uint8_t withMemo, std::uint8_t memoFlag = 0)
    {
        Row.Version = plain;
        Row.VersionWithMemo = withMemo;
        Row.MemoTableFlag = memoFlag;
        return *this;
    }
    constexpr TRowBuilder& Memo(TDBFMemoKind kind, const char* extension, TDBFMemoReference reference = mrDecimal)
    {
        Row.MemoKind = kind;
        Row.MemoExtension = extension;
        Row.MemoReference = reference;
        return *this;
    }
    constexpr TRowBuilder& Index(TIndexFileType kind, const char* extension)
    {
        Row.IndexKind = kind;
        Row.IndexExtension = extension;
        return *this;
    }
    // The FoxPro family reads table flag 0x02 as the memo mark and has a 263-byte backlink
    // (and one byte more) after the terminator.
    constexpr TRowBuilder& FoxPro(int backlink)
    {
        Row.MemoTableFlagRead = 0x02;
        Row.BacklinkSize = backlink;
        return *this;
    }
    constexpr TRowBuilder& Recognised(
        int rank, TDBFVersionPattern first, TDBFVersionPattern second = {}, TDBFVersionPattern third = {})
    {
        Row.RecognitionRank = rank;
        Row.VersionPatterns = {first, second, third};
        return *this;
    }
};

constexpr TDBFFormatFacts DBaseVII()
{
    TRowBuilder builder(dfdBaseVII, "dfdBaseVII", kDBaseVII);
    builder.Versions(0x04, 0x8C).Memo(mkDBaseIV, ".DBT").Index(itMDX, ".MDX").Recognised(4, Pattern(0x07, 0x04));
    TDBFFormatFacts& row = builder.Row;
    row.HeaderSize = 68;
    row.LanguageDriverName = "DBWINUS0";
    row.DescriptorSize = 48;
    row.NameWidth = 32;
    // 31 bytes and a zero: readers that take the name as a C string stop inside the field.
    row.NameLimit = 31;
    row.TypeOffset = 32;
    row.LengthOffset = 33;
    row.DecimalsOffset = 34;
    return row;
}

constexpr TDBFFormatFacts VisualFoxPro()
{
    TRowBuilder builder(dfVisualFoxPro, "dfVisualFoxPro", kVisualFoxPro);
    builder.Versions(0x30, 0x30, 0x02)
        .Memo(mkFoxPro, ".FPT", mrBinary)
        .Index(itCDX, ".CDX")
        .FoxPro(264)
        .Recognised(3, Pattern(0xF0, 0x30));
    TDBFFormatFacts& row = builder.Row;
    row.YearBase = 2000;
    row.FieldFlagsOffset = 18;
    row.NullFlagsField = "_NullFlags";
    row.CreatedLetters = kVisualFoxProLetters;
    return row;
}

// FoxPro 2 files without the backlink. With memos they carry FoxPro's 0xF5, which every reader
// takes for "memo file beside"; files written before with 0x03 and table flag 0x02 are still
// recognised as Codebase.
constexpr TDBFFormatFacts CodebaseRow()
{
    TRowBuilder builder(dfCodebase, "dfCodebase", kDBaseIII);
    builder.Versions(0x03, 0xF5).Memo(mkFoxPro, ".FPT").Index(itCDX, ".CDX").FoxPro(0);
    builder.Row.EarlierVersionWithMemo = 0x03;
    builder.Row.EarlierMemoKind = mkFoxPro;
    return builder.Row;
}

// What Clipper's default table driver writes: dBase III files (0x83 and a dBase III ".DBT" with
// memos). Files written before with 0x0B / 0x8B and length-prefixed memo blocks still open.
constexpr TDBFFormatFacts ClipperRow()
{
    TRowBuilder builder(dfClipper, "dfClipper", kDBaseIII);
    // Clipper has no production index: each tag is an ".NTX" file of its own (DBFNtx::FileName).
    builder.Versions(0x03, 0x83).Memo(mkDBaseIII, ".DBT").Index(itNTX, ".NTX").Recognised(5, Pattern(0x0B, 0x0B));
    builder.Row.EarlierVersionWithMemo = 0x8B;
    builder.Row.EarlierMemoKind = mkClipper;
    return builder.Row;
}

// Indexed by TDBFFormat. dBase IV and dBase V write the same files, and without memo fields so
// do dBase III, FoxPro 2 and Codebase: such a file is recognised as the first of them.
constexpr std::array<TDBFFormatFacts, 10> kFormats {
    TRowBuilder(dfAuto, "dfAuto", {}).Row,
    TRowBuilder(dfdBaseIII, "dfdBaseIII", kDBaseIII)
        .Versions(0x03, 0x83)
        .Memo(mkDBaseIII, ".DBT")
        .Recognised(5, Pattern(0x0B, 0x03))
        .Row,
    TRowBuilder(dfdBaseIV, "dfdBaseIV", kDBaseV).Versions(0x03, 0x8B).Memo(mkDBaseIV, ".DBT").Index(itMDX, ".MDX").Row,
    TRowBuilder(dfdBaseV, "dfdBaseV", kDBaseV)
        .Versions(0x03, 0x8B)
        .Memo(mkDBaseIV, ".DBT")
        .Index(itMDX, ".MDX")
        .Recognised(6, Pattern(0x08, 0x08))
        .Row,
    DBaseVII(),
    // As FoxPro writes them: other programs refuse 0x75, which is read as well. The backlink after
    // the descriptors is Visual FoxPro's: readers that count descriptors by the header length
    // refuse a FoxPro 2 file with one (files written so before read by their header length).
    TRowBuilder(dfFoxPro2, "dfFoxPro2", kDBaseIII)
        .Versions(0x03, 0xF5)
        .Memo(mkFoxPro, ".FPT")
        .Index(itCDX, ".CDX")
        .FoxPro(0)
        .Recognised(2, Pattern(0x7F, 0x75))
        .Row,
    VisualFoxPro(),
    // 0x65 and 0xED are the bytes this store writes (without and with memo).
    TRowBuilder(dfHiPerSix, "dfHiPerSix", kHiPerSix)
        .Versions(0x65, 0xED)
        .Memo(mkHiPerSix, ".SMT", mrHiPerSix)
        .Recognised(1, Pattern(0xFF, 0xE5), Pattern(0xFF, 0x65), Pattern(0xFF, 0xED))
        .Row,
    CodebaseRow(),
    ClipperRow(),
};

constexpr bool RowsInEnumOrder()
{
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
        if (kFormats[i].Format != static_cast<TDBFFormat>(i))
            return false;
    }
    return true;
}
static_assert(RowsInEnumOrder(), "the format rows follow TDBFFormat");

} // namespace

const TDBFFormatFacts& DBFFormatFacts(TDBFFormat format)
{
    const auto index = static_cast<std::size_t>(format);
    if (index >= kFormats.size())
        throw TException(QStringLiteral("Unknown DBFFormat %1").arg(int(format)));
    return kFormats[index];
}

std::span<const TDBFFormatFacts> DBFAllFormatFacts()
{
    return kFormats;
}

TDBFFormat DBFFormatOfVersion(std::uint8_t version)
{
    int lastRank = 0;
    for (const TDBFFormatFacts& row : kFormats)
        lastRank = std::max(lastRank, row.RecognitionRank);
    for (int rank = 1; rank <= lastRank; ++rank) {
        for (const TDBFFormatFacts& row : kFormats) {
            if (row.RecognitionRank != rank)
                continue;
            for (const TDBFVersionPattern& pattern : row.VersionPatterns) {
                if (pattern.Matches(version))
                    return row.Format;
            }
        }
    }
    return dfAuto;
}
