/*
 * Saves two option models into a session file section through TOptionsIniWriter, loads them back
 * through TOptionsIniReader, and compares them field by field. The rows-select model writes its
 * three keys every time. The misc model writes most keys only when they differ from the class
 * defaults, and LoadFromFile supplies those same defaults for missing keys, so a saved model loads
 * back equal. IsSame reaches the other model through SameClass, which throws when it is of another
 * class.
 */
#include "options/ConvertRowsSelectOptions.h"

#include "core/OptionsIni.h"

namespace {

// All models of a session share one section, so these key names must not be used by any other
// model.
const QString kLoadRowsType = QStringLiteral("LoadRowsType");
const QString kLoadRows = QStringLiteral("LoadRows");
const QString kSkipRows = QStringLiteral("SkipRows");
const QString kErrorsToAllow = QStringLiteral("ErrorsToAllow");
const QString kReplaceUnmappable = QStringLiteral("ReplaceUnmappable");
const QString kRoundTime = QStringLiteral("RoundTime");
const QString kNullAsZero = QStringLiteral("NullAsZero");
const QString kNumberFormat = QStringLiteral("NumberFormat");
const QString kDoubleField = QStringLiteral("DoubleField");
const QString kLogFile = QStringLiteral("LogFile");
const QString kVerifyAfterWrite = QStringLiteral("VerifyAfterWrite");
const QString kLargeFiles = QStringLiteral("LargeFiles");
const QString kRepair = QStringLiteral("Repair");
const QString kForeignTags = QStringLiteral("ForeignTags");
const QString kColumnMapFile = QStringLiteral("ColumnMapFile");

} // namespace

void TConvertRowsSelectOptions::SaveToFile(const QString& fileName, const QString& section)
{
    TOptionsIniWriter writer(fileName, section);
    writer.WriteString(kLoadRowsType, LoadRowsType);
    writer.WriteInteger(kLoadRows, LoadRows);
    writer.WriteInteger(kSkipRows, SkipRows);
    writer.Commit();
}

void TConvertRowsSelectOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    const TOptionsIniReader reader(fileName, section);
    // Missing keys give an empty type and zero counts, as in a new session.
    LoadRowsType = reader.ReadString(kLoadRowsType);
    LoadRows = reader.ReadInteger(kLoadRows, 0);
    SkipRows = reader.ReadInteger(kSkipRows, 0);
}

bool TConvertRowsSelectOptions::IsSame(const TDataConvertModel& other) const
{
    const auto& o = SameClass<TConvertRowsSelectOptions>(other);
    return LoadRowsType == o.LoadRowsType && LoadRows == o.LoadRows && SkipRows == o.SkipRows;
}

void TConvertMiscOptions::SaveToFile(const QString& fileName, const QString& section)
{
    TOptionsIniWriter writer(fileName, section);
    writer.WriteInteger(kErrorsToAllow, ErrorsToAllow);
    writer.WriteString(kLogFile, LogFile);
    // Written only when asked for, so the files of other sessions stay as they were.
    if (ReplaceUnmappable)
        writer.WriteInteger(kReplaceUnmappable, 1);
    if (RoundTime)
        writer.WriteInteger(kRoundTime, 1);
    if (NullAsZero)
        writer.WriteInteger(kNullAsZero, 1);
    if (!NumberFormat.isEmpty())
        writer.WriteString(kNumberFormat, NumberFormat);
    if (!DoubleField.isEmpty())
        writer.WriteString(kDoubleField, DoubleField);
    // One key holds three states: "full" when values are compared too, otherwise true or false.
    // VerifyValues without VerifyAfterWrite is saved as plain false.
    if (VerifyAfterWrite && VerifyValues)
        writer.WriteString(kVerifyAfterWrite, QStringLiteral("full"));
    else
        writer.WriteBool(kVerifyAfterWrite, VerifyAfterWrite);
    if (LargeFiles)
        writer.WriteBool(kLargeFiles, true);
    if (Repair)
        writer.WriteBool(kRepair, true);
    // The default "stop" is left out, and so is ColumnMapFile's default on below; only off is
    // written for it.
    if (ForeignTags != QLatin1String("stop"))
        writer.WriteString(kForeignTags, ForeignTags);
    if (!ColumnMapFile)
        writer.WriteBool(kColumnMapFile, false);
    writer.Commit();
}

void TConvertMiscOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    const TOptionsIniReader reader(fileName, section);
    // Each missing key falls back to the same default as the field's initializer in the class.
    ErrorsToAllow = reader.ReadInteger(kErrorsToAllow, kDefaultErrorsToAllow);
    LogFile = reader.ReadString(kLogFile);
    ReplaceUnmappable = reader.ReadInteger(kReplaceUnmappable, 0) != 0;
    RoundTime = reader.ReadBool(kRoundTime, false);
    NullAsZero = reader.ReadBool(kNullAsZero, false);
    NumberFormat = reader.ReadString(kNumberFormat).trimmed();
    DoubleField = reader.ReadString(kDoubleField).trimmed();
    // Traced cases: "Full" gives VerifyValues and VerifyAfterWrite true without reading the key as
    // a bool. "false" gives both false. A missing key gives false and true.
    VerifyValues = reader.ReadString(kVerifyAfterWrite).trimmed().compare(QLatin1String("full"), Qt::CaseInsensitive) == 0;
    VerifyAfterWrite = VerifyValues || reader.ReadBool(kVerifyAfterWrite, true);
    LargeFiles = reader.ReadBool(kLargeFiles, false);
    Repair = reader.ReadBool(kRepair, false);
    // The value is trimmed and lowercased, so " Drop " becomes "drop" and the exact comparison
    // with "stop" in SaveToFile works.
    ForeignTags = reader.ReadString(kForeignTags, QStringLiteral("stop")).trimmed().toLower();
    ColumnMapFile = reader.ReadBool(kColumnMapFile, true);
}

bool TConvertMiscOptions::IsSame(const TDataConvertModel& other) const
{
    const auto& o = SameClass<TConvertMiscOptions>(other);
    // Every field that SaveToFile can write takes part, so two equal models save the same keys.
    return LogFile == o.LogFile && ErrorsToAllow == o.ErrorsToAllow && ReplaceUnmappable == o.ReplaceUnmappable
        && RoundTime == o.RoundTime && NullAsZero == o.NullAsZero && NumberFormat == o.NumberFormat && DoubleField == o.DoubleField
        && VerifyAfterWrite == o.VerifyAfterWrite && VerifyValues == o.VerifyValues && LargeFiles == o.LargeFiles
        && Repair == o.Repair && ForeignTags == o.ForeignTags && ColumnMapFile == o.ColumnMapFile;
}
