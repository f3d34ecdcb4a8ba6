#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The byte every format writes after the last record.
inline constexpr char kDBFEndOfFile = 0x1A;

// The nine concrete table formats, plus dfAuto (recognise the format of an existing file).
// The enumerator names are also the texts of the "DBFFormat" option.
enum TDBFFormat {
    dfAuto,
    dfdBaseIII,
    dfdBaseIV,
    dfdBaseV,
    dfdBaseVII,
    dfFoxPro2,
    dfVisualFoxPro,
    dfHiPerSix,
    dfCodebase,
    dfClipper
};

// The names are those of the formats' rows (DBFFormatFacts.h).
QString DBFFormatToText(TDBFFormat format);
// Case-insensitive; std::nullopt for a text that names no format.
std::optional<TDBFFormat> DBFFormatFromText(const QString& text);
// The format's item in the logon form: its name without "df" ("Auto", "VisualFoxPro").
QString DBFFormatItem(TDBFFormat format);

// The code pages that can be applied to the text of a table ("CodePage" option).
enum TDBFCodePage {
    dpDefault,
    dpUnitedStatesOEM,
    dpGreekDOS,
    dpWesternEuropeanDOS,
    dpCentralEuropeanDOS,
    dpTurkishDOS,
    dpPortugueseDOS,
    dpIcelandicDOS,
    dpFrenchCanadianDOS,
    dpNordicDOS,
    dpCyrillicDOS,
    dpThai,
    dpJapanese,
    dpChineseSimplified,
    dpChineseTraditional,
    dpKorean,
    dpCentralEuropeanANSI,
    dpCyrillicANSI,
    dpWesternEuropeanANSI,
    dpGreekANSI,
    dpTurkishANSI,
    dpHebrewANSI,
    dpArabicANSI,
    dpBalticANSI,
    // Text in UTF-8: no language-driver byte names it (0, as other UTF-8 writers leave it), a
    // ".cpg" file saying "UTF-8" does. Chosen by the DBF logon's Unicode option.
    dpUTF8
};

QString DBFCodePageToText(TDBFCodePage codePage);
std::optional<TDBFCodePage> DBFCodePageFromText(const QString& text);
// The Windows code page number; 0 for dpDefault.
int DBFCodePageNumber(TDBFCodePage codePage);
// The language-driver byte written into new tables.
std::uint8_t DBFCodePageLanguageDriver(TDBFCodePage codePage);
// The Windows code page a language-driver byte stands for; 0 when it names none.
int DBFLanguageDriverCodePage(std::uint8_t languageDriver);
// The language-driver byte of a Windows code page number; 0 when no byte names it.
std::uint8_t DBFLanguageDriverOfCodePage(int codePage);
// The text of the ".cpg" file that names a code page for readers of its table (as GDAL reads it).
QByteArray DBFCpgText(int codePage);
// The code page a ".cpg" file names ("UTF-8", "1252", "CP1252", "ANSI 1251", "8859_5",
// "ISO-8859-5"); 0 when it names none this program knows.
int DBFCpgCodePage(const QByteArray& text);

enum TDBFConnectMode { cmShared, cmExclusive };
QString DBFConnectModeToText(TDBFConnectMode mode);
std::optional<TDBFConnectMode> DBFConnectModeFromText(const QString& text);

enum TDBFIndexKind { ikNative, ikLocal };
QString DBFIndexKindToText(TDBFIndexKind kind);
std::optional<TDBFIndexKind> DBFIndexKindFromText(const QString& text);

enum TIndexFileType { itNone, itNDX, itMDX, itCDX, itNTX, itNSX };

// One column of a new table.
struct TColumnInfo {
    QString Name;
    QString DataType; // type name, e.g. "Varchar", "NUMERIC", "Memo"
    bool AutoIncrement = false;
    QString DefaultValue;
    int Length = -1;
    int Scale = -1;
    bool NotNull = false;
};

struct TIndexColumnInfo {
    int ColumnNo = 0;
    bool Descending = false;
};

enum TConstraintKind { ckPrimaryKey = 0, ckUnique = 1, ckCheck = 2, ckForeignKey = 3 };

struct TConstraintInfo {
    TConstraintKind Kind = ckPrimaryKey;
    QString Name;
    std::vector<TIndexColumnInfo> Columns;
};

struct TTableMembers {
    std::vector<TColumnInfo> Columns;
    std::vector<TConstraintInfo> Constraints;
};

// Kinds of a value passed between the query layer and a table.
enum TVirtualValueKind {
    vkNull = 0,
    vkInteger = 1,
    vkFloat = 2,
    vkText = 3,
    vkWideText = 4,
    vkMemoText = 5,
    vkBytes = 6,
    // The field's bytes as the record holds them, made by the caller (RecordBytes): an insert
    // copies them as they are.
    vkRecordBytes = 7
};

// A value read from or written to a record. Dates travel as text "yyyy-mm-dd", date-times as
// "yyyy-mm-dd hh:mm:ss"; bytes as a byte array.
struct TVirtualValue {
    int ValueType = vkNull;
    qint64 IntValue = 0;
    double FloatValue = 0.0;
    QString TextValue;
    QByteArray BytesValue;
    const char* RecordBytes = nullptr; // vkRecordBytes: the field's length of them
    // For a date or date-time text whose moment the writer has already read: that moment, so the
    // text need not be read again. Not part of the value (== ignores it).
    bool MomentKnown = false;
    std::int64_t JulianDay = 0;
    std::int64_t MsecsOfDay = 0;

    static TVirtualValue Null() { return {}; }
    static TVirtualValue FromInteger(qint64 value);
    static TVirtualValue FromFloat(double value);
    static TVirtualValue FromText(const QString& value);
    static TVirtualValue FromBytes(const QByteArray& value);

    bool IsNull() const { return ValueType == vkNull; }
    bool IsText() const { return ValueType >= vkText && ValueType <= vkMemoText; }
    // The value as text: integers in decimal, floats in the shortest exact form with ".", bytes
    // as Latin-1.
    QString AsText() const;
    bool operator==(const TVirtualValue& other) const;
};

// The data kind a field reports to the query layer.
enum TVirtualDataKind {
    dkUnknown,
    dkText,
    dkMemo,
    dkDouble,
    dkInt64,
    dkInt32,
    dkDate,
    dkDateTime,
    dkBoolean,
    dkCurrency,
    dkVarBytes,
    dkBlob
};

QString VirtualDataKindToText(TVirtualDataKind kind);

struct TVirtualFieldDesc {
    QString Name;
    TVirtualDataKind DataKind = dkUnknown;
    int Length = 0;
    int Scale = 0;
    bool IsKey = false;
    bool IsAutoInc = false;
    bool IsRequired = false;
    bool IsHidden = false;
    // The field has no form for "no value" (a binary number without a null bit): a NULL written to
    // it is stored as 0.
    bool NullStoredAsZero = false;
    int FieldNo = 0;
    QString DefaultValue;
};
