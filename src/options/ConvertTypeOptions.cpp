/*
 * Models a session's conversion kind as four texts, splitting ConvertType at its first "To" into
 * source and destination types. CreateFromConvertType derives both types from a type name.
 * CreateFromFile first scans the file for a known section, then reads the keys by file name
 * through TOptionsIniReader. The kind is 1 to 1, N to 1 or N to N depending on which side's type
 * contains "Set"; any other combination fails IsValidKind, and KindError then names all four
 * texts.
 */
#include "options/ConvertTypeOptions.h"

#include "core/MyIniFile.h"
#include "core/OptionsIni.h"

#include <QFile>

namespace {

const QString kConvertType = QStringLiteral("ConvertType");
const QString kSourceType = QStringLiteral("SourceType");
const QString kDestType = QStringLiteral("DestType");
const QString kSourceStoreType = QStringLiteral("SourceStoreType");

// This is the value QString::indexOf returns when the text is absent.
constexpr qsizetype kNotFound = -1;

} // namespace

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::CreateFromConvertType(const QString& convertType)
{
    auto options = std::make_unique<TConvertTypeOptions>();
    options->ConvertType = convertType;
    options->SourceType = SourceTypeOf(convertType);
    options->DestType = DestTypeOf(convertType);
    return options;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::CreateFromFile(const QString& fileName)
{
    QFile file(fileName);
    // An unreadable file gives none, as does a file without a known section.
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    // Section names compare without regard to letter case; the first known one in this order wins.
    TMyIniFile ini;
    ini.LoadFromBytes(file.readAll());
    QString section;
    // The order decides ties: a file holding both "Export" and "Load" is read from "Load".
    for (const char16_t* name : {u"Load", u"Unload", u"Import", u"Export", u"Convert"}) {
        if (ini.SectionExists(QString::fromUtf16(name))) {
            section = QString::fromUtf16(name);
            break;
        }
    }
    if (section.isEmpty())
        return nullptr;
    auto options = std::make_unique<TConvertTypeOptions>();
    // The file is read again by name; the TMyIniFile above only chose the section.
    options->LoadFromFile(fileName, section);
    // The keys are taken as stored. Unlike Clone, nothing is derived from ConvertType here.
    if (options->SourceType.isEmpty() || options->DestType.isEmpty())
        return nullptr;
    return options;
}

std::unique_ptr<TConvertTypeOptions> TConvertTypeOptions::Clone() const
{
    auto copy = std::make_unique<TConvertTypeOptions>();
    copy->ConvertType = ConvertType;
    // For example, ConvertType "TableSetToTable" with an empty SourceType gives the copy
    // "TableSet".
    copy->SourceType = SourceType.isEmpty() ? SourceTypeOf(ConvertType) : SourceType;
    copy->DestType = DestType.isEmpty() ? DestTypeOf(ConvertType) : DestType;
    copy->SourceStoreType = SourceStoreType;
    return copy;
}

bool TConvertTypeOptions::Is1To1() const
{
    // Table/Table is 1 to 1 and TableSet/Table is N to 1. Table/TableSet matches none of the
    // three, so IsValidKind is false.
    return !SourceType.isEmpty() && !DestType.isEmpty() && !IsSetType(SourceType) && !IsSetType(DestType);
}

bool TConvertTypeOptions::IsNTo1() const
{
    return IsSetType(SourceType) && !DestType.isEmpty() && !IsSetType(DestType);
}

bool TConvertTypeOptions::IsNToN() const
{
    return IsSetType(SourceType) && IsSetType(DestType);
}

TException TConvertTypeOptions::KindError() const
{
    return TException(QStringLiteral("This kind of conversion is not supported (%1); check ConvertType, SourceType and "
                                     "DestType in the session file.")
                          .arg(Describe()));
}

void TConvertTypeOptions::SaveToFile(const QString& fileName, const QString& section)
{
    TOptionsIniWriter writer(fileName, section);
    writer.WriteString(kConvertType, ConvertType);
    writer.WriteString(kSourceType, SourceType);
    writer.WriteString(kDestType, DestType);
    writer.WriteString(kSourceStoreType, SourceStoreType);
    writer.Commit();
}

void TConvertTypeOptions::LoadFromFile(const QString& fileName, const QString& section)
{
    const TOptionsIniReader reader(fileName, section);
    ConvertType = reader.ReadString(kConvertType);
    SourceType = reader.ReadString(kSourceType);
    DestType = reader.ReadString(kDestType);
    SourceStoreType = reader.ReadString(kSourceStoreType);
}

bool TConvertTypeOptions::IsSame(const TDataConvertModel& other) const
{
    const auto& o = SameClass<TConvertTypeOptions>(other);
    return ConvertType == o.ConvertType && SourceType == o.SourceType && DestType == o.DestType
        && SourceStoreType == o.SourceStoreType;
}

QString TConvertTypeOptions::Describe() const
{
    return QStringLiteral("ConvertType: %1, SourceType: %2, DestType: %3, SourceStoreType: %4")
        .arg(ConvertType, SourceType, DestType, SourceStoreType);
}

bool TConvertTypeOptions::IsSetType(const QString& type)
{
    // This is a case-sensitive substring test.
    return type.contains(u"Set");
}

QString TConvertTypeOptions::ItemTypeOf(const QString& type)
{
    const qsizetype set = type.indexOf(u"Set");
    return set == kNotFound ? type : type.left(set);
}

QString TConvertTypeOptions::ItemKindWord(const QString& type)
{
    // The comparison is exact and case-sensitive; any other text gets "files".
    return type == u"TableSet" ? QStringLiteral("tables") : QStringLiteral("files");
}

QString TConvertTypeOptions::SourceTypeOf(const QString& convertType)
{
    // The search is case-sensitive and stops at the first match. For "QueryToTable", "To" sits at
    // index 5, giving source "Query", and DestTypeOf's mid(7) gives "Table".
    const qsizetype to = convertType.indexOf(u"To");
    return to == kNotFound ? QString() : convertType.left(to);
}

QString TConvertTypeOptions::DestTypeOf(const QString& convertType)
{
    const qsizetype to = convertType.indexOf(u"To");
    return to == kNotFound ? QString() : convertType.mid(to + 2);
}
