/*
 * Gives each TFieldType its text name through one table indexed by the enum value. It also reads a
 * name back into the type without regard to case and with an optional "ft" prefix, and sorts types
 * into groups. Both directions use the same table, so a name changed there changes text output and
 * parsing alike. The group tests are plain switches that do not overlap; ftUnknown, ftBoolean,
 * ftOraInterval and several others belong to none.
 */
#include "dbaccess/DBFieldType.h"

#include <array>
#include <iterator>

namespace {

// Indexed by the enum value; keep in the enum's order.
constexpr std::array<const char*, 52> kFieldTypeNames = {
    "ftUnknown",
    "ftString",
    "ftSmallint",
    "ftInteger",
    "ftWord",
    "ftBoolean",
    "ftFloat",
    "ftCurrency",
    "ftBCD",
    "ftDate",
    "ftTime",
    "ftDateTime",
    "ftBytes",
    "ftVarBytes",
    "ftAutoInc",
    "ftBlob",
    "ftMemo",
    "ftGraphic",
    "ftFmtMemo",
    "ftParadoxOle",
    "ftDBaseOle",
    "ftTypedBinary",
    "ftCursor",
    "ftFixedChar",
    "ftWideString",
    "ftLargeint",
    "ftADT",
    "ftArray",
    "ftReference",
    "ftDataSet",
    "ftOraBlob",
    "ftOraClob",
    "ftVariant",
    "ftInterface",
    "ftIDispatch",
    "ftGuid",
    "ftTimeStamp",
    "ftFMTBcd",
    "ftFixedWideChar",
    "ftWideMemo",
    "ftOraTimeStamp",
    "ftOraInterval",
    "ftLongWord",
    "ftShortint",
    "ftByte",
    "ftExtended",
    "ftConnection",
    "ftParams",
    "ftStream",
    "ftTimeStampOffset",
    "ftObject",
    "ftSingle",
};
// This compares the count with the last enumerator only, not the order of the entries.
static_assert(kFieldTypeNames.size() == std::size_t(TFieldType::ftSingle) + 1, "one name per field type");

} // namespace

QString FieldTypeToText(TFieldType type)
{
    const auto index = std::size_t(type);
    // A value outside the enum, such as a cast from a stray integer, gives ftUnknown instead of
    // reading past the table.
    if (index >= kFieldTypeNames.size())
        return QStringLiteral("ftUnknown");
    return QString::fromLatin1(kFieldTypeNames[index]);
}

bool TryTextToFieldType(const QString& text, TFieldType& type)
{
    QString name = text.trimmed();
    // The prefix test ignores case, so "FTString" is kept as is, while "String" becomes "ftString"
    // and matches entry 1.
    if (!name.startsWith(QLatin1String("ft"), Qt::CaseInsensitive))
        name.prepend(QLatin1String("ft"));
    // A linear scan of the 52 names; when nothing matches, type is left as the caller set it.
    for (std::size_t i = 0; i < kFieldTypeNames.size(); ++i) {
        if (name.compare(QLatin1String(kFieldTypeNames[i]), Qt::CaseInsensitive) == 0) {
            type = TFieldType(i);
            return true;
        }
    }
    return false;
}

TFieldType TextToFieldType(const QString& text)
{
    TFieldType type = TFieldType::ftUnknown;
    // The result is ignored: on failure type keeps its preset ftUnknown, so an empty or unknown
    // text gives ftUnknown.
    TryTextToFieldType(text, type);
    return type;
}

// ftWideMemo and ftOraClob count as memo types, not string types.
bool IsStringFieldType(TFieldType type)
{
    switch (type) {
    case TFieldType::ftString:
    case TFieldType::ftFixedChar:
    case TFieldType::ftWideString:
    case TFieldType::ftFixedWideChar:
    case TFieldType::ftGuid:
        return true;
    default:
        return false;
    }
}

// ftBoolean is not counted as an integer type.
bool IsIntegerFieldType(TFieldType type)
{
    switch (type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftWord:
    case TFieldType::ftAutoInc:
    case TFieldType::ftLargeint:
    case TFieldType::ftShortint:
    case TFieldType::ftByte:
    case TFieldType::ftLongWord:
        return true;
    default:
        return false;
    }
}

// The exact-number types ftBCD and ftFMTBcd are grouped with the floating ones.
bool IsFloatFieldType(TFieldType type)
{
    switch (type) {
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
    case TFieldType::ftExtended:
    case TFieldType::ftSingle:
        return true;
    default:
        return false;
    }
}

bool IsDateTimeFieldType(TFieldType type)
{
    switch (type) {
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftTimeStamp:
    case TFieldType::ftOraTimeStamp:
    case TFieldType::ftTimeStampOffset:
        return true;
    default:
        return false;
    }
}

bool IsBinaryFieldType(TFieldType type)
{
    switch (type) {
    case TFieldType::ftBytes:
    case TFieldType::ftVarBytes:
    case TFieldType::ftBlob:
    case TFieldType::ftGraphic:
    case TFieldType::ftOraBlob:
    case TFieldType::ftTypedBinary:
        return true;
    default:
        return false;
    }
}

bool IsMemoFieldType(TFieldType type)
{
    switch (type) {
    case TFieldType::ftMemo:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftOraClob:
    case TFieldType::ftWideMemo:
        return true;
    default:
        return false;
    }
}
