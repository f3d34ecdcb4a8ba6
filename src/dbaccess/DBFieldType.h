#pragma once

#include <QString>

// The data-access field types, in the order and with the names the rest of the program uses
// as texts ("ftString", "ftInteger", ...). Readers, writers, table structures and type maps
// compare and map these texts, so the names are part of the stored and logged data.
enum class TFieldType {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
    ftOraTimeStamp,
    ftOraInterval,
    ftLongWord,
    ftShortint,
    ftByte,
    ftExtended,
    ftConnection,
    ftParams,
    ftStream,
    ftTimeStampOffset,
    ftObject,
    ftSingle,
};

// "ftString" for TFieldType::ftString, and so on.
QString FieldTypeToText(TFieldType type);
// The type named by the text, without regard to case; the "ft" prefix may be left out
// ("String" and "ftstring" give ftString). Unknown texts give ftUnknown.
TFieldType TextToFieldType(const QString& text);
// Same, but reports whether the text named a type at all.
bool TryTextToFieldType(const QString& text, TFieldType& type);

// Groups the converter and the statement builder ask about.
bool IsStringFieldType(TFieldType type); // ftString, ftFixedChar, ftWideString, ftFixedWideChar, ftGuid
bool IsIntegerFieldType(
    TFieldType type); // ftSmallint, ftInteger, ftWord, ftAutoInc, ftLargeint, ftShortint, ftByte, ftLongWord
bool IsFloatFieldType(TFieldType type); // ftFloat, ftCurrency, ftBCD, ftFMTBcd, ftExtended, ftSingle
bool IsDateTimeFieldType(TFieldType type); // ftDate, ftTime, ftDateTime, ftTimeStamp, ftOraTimeStamp, ftTimeStampOffset
bool IsBinaryFieldType(TFieldType type); // ftBytes, ftVarBytes, ftBlob, ftGraphic, ftOraBlob, ftTypedBinary
bool IsMemoFieldType(TFieldType type); // ftMemo, ftFmtMemo, ftOraClob, ftWideMemo
