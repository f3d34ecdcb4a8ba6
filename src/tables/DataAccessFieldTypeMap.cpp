/*
 * Turns data-access field type names into DBF or MySQL column type texts. SetDestDBType picks one
 * of two static lookup tables by the target's kind and notes whether it is MySQL. ConvertFieldType
 * parses the name and handles sized types first: exact decimals, times and texts with a known
 * length. Any other name is looked up without its "ft" prefix, and a name the table lacks takes
 * the table's "unknown" entry. Each table is built once, on first use, and shared by every map.
 */
#include "tables/DataAccessFieldTypeMap.h"

#include "core/KindRegistry.h"
#include "tables/DBFieldTypeMap.h"

#include <algorithm>

namespace {
// Field type without "ft", lower case = DBF type text.
const TNameValueList& DBFTable()
{
    // The lambda runs only on the first call; later calls return the same list.
    static const TNameValueList table = [] {
        TNameValueList list;
        const std::pair<const char*, const char*> entries[]
            = {{"integer", "integer"}, {"largeint", "numeric"}, {"bytes", "varchar(254)"}, {"boolean", "logical"},
                {"string", "varchar(254)"}, {"widestring", "varchar(254)"}, {"datetime", "datetime"}, {"date", "date"},
                {"time", "char(10)"}, {"timestamp", "datetime"}, {"float", "double"}, {"single", "float"}, {"blob", "blob"}, {"memo", "memo"},
                {"unknown", "varchar(254)"}};
        for (const auto& [name, value] : entries)
            list.Add(QLatin1String(name), QLatin1String(value));
        return list;
    }();
    return table;
}

// Field type without "ft", lower case = MySQL type text: each holds every value of its kind
// (a query's text of unknown length as a LONGTEXT).
const TNameValueList& MysqlTable()
{
    // More kinds than the DBF table, so names such as "smallint" or "varbytes" find an entry
    // instead of falling to "unknown".
    static const TNameValueList table = [] {
        TNameValueList list;
        const std::pair<const char*, const char*> entries[] = {{"integer", "bigint"}, {"largeint", "bigint"},
            {"smallint", "int"}, {"word", "int"}, {"bytes", "longblob"}, {"varbytes", "longblob"},
            {"boolean", "tinyint(1)"}, {"string", "longtext"}, {"widestring", "longtext"}, {"fixedchar", "longtext"},
            {"fixedwidechar", "longtext"}, {"datetime", "datetime(3)"}, {"date", "date"}, {"time", "varchar(17)"},
            {"timestamp", "datetime(3)"}, {"float", "double"}, {"single", "float"}, {"blob", "longblob"},
            {"memo", "longtext"}, {"widememo", "longtext"}, {"unknown", "longtext"}};
        for (const auto& [name, value] : entries)
            list.Add(QLatin1String(name), QLatin1String(value));
        return list;
    }();
    return table;
}

// Exact decimals come as "ftFMTBcd(precision,scale)"; empty when the name is no sized exact decimal.
QString ExactDecimalType(const TColumnTypeText& type)
{
    // Arguments are the parenthesised texts, e.g. "ftFMTBcd(18,4)" gives "18" and "4", so
    // precision 18 and scale 4.
    const QStringList args = type.ArgList();
    bool ok = false;
    const int precision = args.value(0).trimmed().toInt(&ok);
    // Any other base, or a decimal with no positive precision ("ftBCD" or "ftBCD(0,2)"), gives
    // empty so the later rules decide.
    if (!ok || precision <= 0 || (type.Base != u"ftfmtbcd" && type.Base != u"ftbcd"))
        return QString();
    // A missing or unreadable scale reads as 0, and a negative one is raised to 0.
    return ExactDecimalToDBF(precision, std::max(0, args.value(1).trimmed().toInt()));
}
// A text column of a known length up to a character field's 254 keeps its length.
QString SizedTextType(const QString& key, const TColumnTypeText& type)
{
    static const QStringList kinds {QStringLiteral("string"), QStringLiteral("widestring"), QStringLiteral("fixedchar"),
        QStringLiteral("fixedwidechar")};
    bool ok = false;
    const int length = type.ArgList().value(0).trimmed().toInt(&ok);
    // "ftString(40)" gives varchar(40); "ftString(300)" or a bare "ftString" gives empty, so the
    // caller falls back to the table's varchar(254).
    if (!kinds.contains(key) || !ok || length <= 0 || length > 254)
        return QString();
    return QStringLiteral("varchar(%1)").arg(length);
}
} // namespace

void TDataAccessFieldTypeMap::SetDestDBType(const QString& name)
{
    FDestDBType = name;
    // Any kind but dbf or mysql leaves FTable null, which makes every ConvertFieldType call return
    // empty.
    const QString kind = TKindRegistry::KindOf(name).toLower();
    FTable = kind == u"dbf" ? &DBFTable() : kind == u"mysql" ? &MysqlTable() : nullptr;
    FMysql = kind == u"mysql";
}

QString TDataAccessFieldTypeMap::ConvertFieldType(const QString& fieldTypeName) const
{
    if (!FTable)
        return QString();
    const TColumnTypeText type = TColumnTypeText::Parse(fieldTypeName);
    if (FMysql) {
        const QStringList args = type.ArgList();
        // MySQL decimals keep their size within the type's limits: "ftFMTBcd(70,40)" becomes
        // decimal(65,30), and a bare "ftBCD" reads 0 and 0, giving decimal(1,0).
        if (type.Base == u"ftfmtbcd" || type.Base == u"ftbcd")
            return QStringLiteral("decimal(%1,%2)").arg(std::clamp(args.value(0).toInt(), 1, 65)).arg(
                std::clamp(args.value(1).toInt(), 0, 30));
        // Drops a leading "ft" only, so "ftWideString" looks up "widestring".
        const QString key = type.Base.mid(type.Base.startsWith(u"ft") ? 2 : 0);
        const int length = args.value(0).trimmed().toInt();
        // Texts of length 1 to 255 stay varchar; a longer or unknown length takes the table's
        // longtext.
        if ((key == u"string" || key == u"widestring" || key == u"fixedchar" || key == u"fixedwidechar") && length > 0
            && length <= 255)
            return QStringLiteral("varchar(%1)").arg(length);
        const int index = FTable->IndexOfName(key);
        return index >= 0 ? FTable->Value(index) : FTable->Values(QStringLiteral("unknown"));
    }
    // Order for DBF: exact decimals, then times, then sized texts, then the plain table.
    if (const QString exact = ExactDecimalType(type); !exact.isEmpty())
        return exact;
    // MySQL prints a TIME as text of up to 838 hours, signed ("-838:59:59.999999"): no format has
    // a field for it but text.
    if (type.Base == u"fttime") {
        // The second argument counts fraction digits, kept within 0..6; with none the width is 10,
        // otherwise 10 plus a point and the digits, so 6 digits give char(17).
        const int fraction = std::clamp(type.ArgList().value(1).trimmed().toInt(), 0, 6);
        return QStringLiteral("char(%1)").arg(10 + (fraction > 0 ? fraction + 1 : 0));
    }
    const QString key = type.Base.mid(type.Base.startsWith(u"ft") ? 2 : 0);
    if (const QString text = SizedTextType(key, type); !text.isEmpty())
        return text;
    const int index = FTable->IndexOfName(key);
    return index >= 0 ? FTable->Value(index) : FTable->Values(QStringLiteral("unknown"));
}
