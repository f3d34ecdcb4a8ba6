#include "tables/DBFieldTypeMap.h"

#include "core/KindRegistry.h"
#include "log/Log.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

TNameValueList MakeTable(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    TNameValueList list;
    for (const auto& [name, value] : entries)
        list.Add(QLatin1String(name), QLatin1String(value));
    return list;
}

// MySQL base type = generic type.
const TNameValueList& MysqlSourceTable()
{
    static const TNameValueList table = MakeTable({{"bigint", "bigint"}, {"binary", "raw"}, {"bit", "bit"},
        {"blob", "blob"}, {"bool", "bit"}, {"boolean", "bit"}, {"char", "nchar"}, {"date", "date"},
        {"datetime", "datetime"}, {"decimal", "decimal"}, {"double", "double"}, {"enum", "nvarchar"},
        {"float", "float"}, {"int", "int"}, {"longblob", "blob"}, {"longtext", "nclob"}, {"mediumblob", "blob"},
        {"mediumint", "int"}, {"mediumtext", "nclob"}, {"numeric", "numeric"}, {"real", "real"}, {"set", "int"},
        {"smallint", "int"}, {"text", "nclob"}, {"time", "time"}, {"timestamp", "timestamp"}, {"tinyblob", "blob"},
        {"tinyint", "int"}, {"tinytext", "nclob"}, {"varbinary", "raw"}, {"varchar", "nvarchar"}, {"year", "int"}});
    return table;
}

// Generic type = DBF type name.
const TNameValueList& DBFTargetTable()
{
    static const TNameValueList table = MakeTable(
        {{"char", "char"}, {"nchar", "char"}, {"varchar", "varchar"}, {"nvarchar", "varchar"}, {"blob", "blob"},
            {"clob", "memo"}, {"nclob", "memo"}, {"raw", "blob"}, {"bigint", "integer"}, {"int", "integer"},
            {"bit", "logical"}, {"xml", "memo"}, {"date", "date"}, {"time", "datetime"}, {"datetime", "datetime"},
            {"timestamp", "datetime"}, {"real", "double"}, {"double", "double"}, {"decimal", "numeric"},
            {"float", "float"}, {"numeric", "numeric"}, {"money", "currency"}, {"other", "varchar"}});
    return table;
}

const TNameValueList* SourceTableOf(const QString& kind)
{
    return kind == u"mysql" ? &MysqlSourceTable() : nullptr;
}

const TNameValueList* DestTableOf(const QString& kind)
{
    return kind == u"dbf" ? &DBFTargetTable() : nullptr;
}

QString NormalizedKind(const QString& name)
{
    return TKindRegistry::KindOf(name).toLower();
}

// ---- MySQL to DBF: sizes that hold every value of the source column

QString Numeric(int width, int scale)
{
    return QStringLiteral("numeric(%1,%2)").arg(width).arg(scale);
}

// decimal(p,s): a sign, at least one integer digit, and the point when there are decimals.
QString DecimalToNumeric(const TColumnTypeText& type)
{
    const QStringList args = type.ArgList();
    bool ok = false;
    const int precision = args.value(0).trimmed().toInt(&ok);
    if (!ok || precision <= 0)
        return Numeric(11, 0); // MySQL's decimal without a size is decimal(10,0)
    return ExactDecimalToDBF(precision, std::max(0, args.value(1).trimmed().toInt()));
}

// The digits of the largest value of n bits.
int BitDigits(int bits)
{
    return int(std::floor(double(bits) * std::log10(2.0))) + 1;
}

QString BitToDBF(const TColumnTypeText& type)
{
    const int bits = type.Size(1);
    return bits <= 1 ? QStringLiteral("logical") : Numeric(BitDigits(bits), 0);
}

QString IntegerToDBF(const TColumnTypeText& type)
{
    // A 4-byte integer field holds every signed int, and every unsigned one up to mediumint.
    if (type.Base == u"bigint")
        return Numeric(20, 0);
    if (type.Unsigned && (type.Base == u"int" || type.Base == u"integer"))
        return Numeric(10, 0);
    return QStringLiteral("integer");
}

// enum('a','bb') holds one value, set('a','bb') any of them joined by ",". The older form with
// a bare length ("enum(20)") gives that length.
QString EnumerationToDBF(const TColumnTypeText& type)
{
    const QStringList values = type.ArgList();
    bool isLength = false;
    const int length = values.size() == 1 ? values.first().toInt(&isLength) : 0;
    int width = 0;
    if (isLength) {
        width = length;
    } else if (type.Base == u"set") {
        for (const QString& value : values)
            width += int(value.size()) + 1;
        width -= 1;
    } else {
        for (const QString& value : values)
            width = std::max(width, int(value.size()));
    }
    return QStringLiteral("varchar(%1)").arg(std::max(width, 1));
}

// A time of day may be negative or beyond 24 hours ("-838:59:59"): kept as text.
QString TimeToDBF(const TColumnTypeText& type)
{
    const int fraction = type.Size(0);
    return QStringLiteral("char(%1)").arg(10 + (fraction > 0 ? 1 + fraction : 0));
}

QString BinaryToDBF(const TColumnTypeText&)
{
    return QStringLiteral("blob");
}

using TSizeRule = QString (*)(const TColumnTypeText&);

// MySQL base type = the DBF type that holds every value, where the generic road would not.
const QHash<QString, TSizeRule>& MysqlToDBFRules()
{
    static const QHash<QString, TSizeRule> rules = {{QStringLiteral("decimal"), DecimalToNumeric},
        {QStringLiteral("numeric"), DecimalToNumeric}, {QStringLiteral("bit"), BitToDBF},
        {QStringLiteral("tinyint"), IntegerToDBF}, {QStringLiteral("smallint"), IntegerToDBF},
        {QStringLiteral("mediumint"), IntegerToDBF}, {QStringLiteral("int"), IntegerToDBF},
        {QStringLiteral("integer"), IntegerToDBF}, {QStringLiteral("bigint"), IntegerToDBF},
        {QStringLiteral("year"), IntegerToDBF}, {QStringLiteral("enum"), EnumerationToDBF},
        {QStringLiteral("set"), EnumerationToDBF}, {QStringLiteral("time"), TimeToDBF},
        {QStringLiteral("binary"), BinaryToDBF}, {QStringLiteral("varbinary"), BinaryToDBF}};
    return rules;
}

bool IsBareCharacterType(const QString& type)
{
    static const QStringList bare = {QStringLiteral("varchar"), QStringLiteral("varchar2"), QStringLiteral("nvarchar"),
        QStringLiteral("nvarchar2"), QStringLiteral("char"), QStringLiteral("nchar")};
    return bare.contains(type);
}

// A bare character type gets 255; a varchar whose size is no number (nor MAX) gets 255 too.
QString AdjustSize(const QString& result)
{
    if (IsBareCharacterType(result))
        return result + QStringLiteral("(255)");
    const qsizetype open = result.indexOf(u'(');
    if (open > 0 && result.contains(QLatin1String("varchar"))) {
        const qsizetype close = result.indexOf(u')', open);
        const QString size = result.mid(open + 1, close < 0 ? -1 : close - open - 1).trimmed();
        bool number = false;
        size.toInt(&number);
        if (!number && size.compare(QLatin1String("MAX"), Qt::CaseInsensitive) != 0)
            return result.left(open) + QStringLiteral("(255)");
    }
    return result;
}


// ---- DBF to MySQL: each DBF field type (as the DBF store names it) to the MySQL type that holds
// every value the field can hold, in utf8mb4 for text.

// N(w,0) and F(w,0) by width: up to 9 digits an INT, up to 18 a BIGINT, wider a DECIMAL; with
// decimals a DECIMAL(w,d), whose integer digits cover the field's (the sign takes a place there).
QString NumberToMysql(const TColumnTypeText& type)
{
    const QStringList args = type.ArgList();
    const int width = std::max(args.value(0).trimmed().toInt(), 1);
    const int scale = std::clamp(args.value(1).trimmed().toInt(), 0, 30);
    if (scale == 0)
        return width <= 9 ? QStringLiteral("int") : width <= 18 ? QStringLiteral("bigint")
                                                                : QStringLiteral("decimal(%1,0)").arg(std::min(width, 65));
    return QStringLiteral("decimal(%1,%2)").arg(std::clamp(width, scale + 1, 65)).arg(scale);
}

// C(w): a VARCHAR up to 255 characters; wider fields (Clipper, HiPerSix, Codebase keep up to 64K)
// a TEXT, so a table of many wide fields stays within MySQL's row size.
QString CharacterToMysql(const TColumnTypeText& type)
{
    const int width = type.Size(255);
    if (width <= 255)
        return QStringLiteral("varchar(%1)").arg(std::max(width, 1));
    return width <= 16383 ? QStringLiteral("text") : QStringLiteral("mediumtext");
}

// V(w) of Visual FoxPro: the stored length is the limit.
QString VarcharToMysql(const TColumnTypeText& type)
{
    return QStringLiteral("varchar(%1)").arg(std::max(type.Size(255), 1));
}

QString VarbinaryToMysql(const TColumnTypeText& type)
{
    return QStringLiteral("varbinary(%1)").arg(std::max(type.Size(255), 1));
}

struct TDBFToMysqlEntry {
    const char* DBFType; // the DBF store's type name
    const char* MysqlType; // a fixed MySQL type, or empty when Rule sizes it
    TSizeRule Rule;
};

// DBF type = MySQL type. The memo types take the largest type of their kind: a memo may grow
// to the memo file's limit.
const std::vector<TDBFToMysqlEntry>& DBFToMysqlTable()
{
    static const std::vector<TDBFToMysqlEntry> table = {
        {"char", "", CharacterToMysql},
        {"varchar", "", VarcharToMysql},
        {"memo", "longtext", nullptr},
        {"numeric", "", NumberToMysql},
        {"float", "", NumberToMysql},
        {"double", "double", nullptr},
        {"integer", "int", nullptr},
        {"autoinc", "int", nullptr},
        {"currency", "decimal(19,4)", nullptr},
        {"date", "date", nullptr},
        {"datetime", "datetime(3)", nullptr},
        {"timestamp", "datetime(3)", nullptr},
        {"logical", "tinyint(1)", nullptr},
        {"binary", "longblob", nullptr},
        {"general", "longblob", nullptr},
        {"picture", "longblob", nullptr},
        {"blob", "longblob", nullptr},
        {"varbinary", "", VarbinaryToMysql},
    };
    return table;
}

const TDBFToMysqlEntry* DBFToMysqlEntry(const QString& base)
{
    for (const TDBFToMysqlEntry& entry : DBFToMysqlTable()) {
        if (base == QLatin1String(entry.DBFType))
            return &entry;
    }
    return nullptr;
}

QString DBFToMysql(const TColumnTypeText& type)
{
    const TDBFToMysqlEntry* entry = DBFToMysqlEntry(type.Base);
    if (!entry)
        return QStringLiteral("longtext"); // a type this table does not know is kept as its text
    return entry->Rule ? entry->Rule(type) : QLatin1String(entry->MysqlType);
}

} // namespace

// ---- TColumnTypeText

TColumnTypeText TColumnTypeText::Parse(const QString& text)
{
    TColumnTypeText type;
    QString rest = text.trimmed();
    const qsizetype open = rest.indexOf(u'(');
    QString head = open < 0 ? rest : rest.left(open);
    QString tail = open < 0 ? QString() : rest.mid(open);
    // Modifiers stand after the base ("int unsigned") or after the size ("int(10) unsigned").
    static const QStringList modifiers
        = {QStringLiteral("unsigned"), QStringLiteral("signed"), QStringLiteral("zerofill")};
    auto dropModifiers = [&](QString& part) {
        QStringList words = part.split(u' ', Qt::SkipEmptyParts);
        const qsizetype before = words.size();
        for (qsizetype i = words.size() - 1; i >= 0; --i) {
            if (!modifiers.contains(words[i].toLower()))
                continue;
            if (words[i].compare(QLatin1String("unsigned"), Qt::CaseInsensitive) == 0)
                type.Unsigned = true;
            words.removeAt(i);
        }
        if (words.size() != before)
            part = words.join(u' ');
    };
    dropModifiers(head);
    const qsizetype close = tail.lastIndexOf(u')');
    if (close >= 0) {
        QString after = tail.mid(close + 1);
        dropModifiers(after);
        tail = tail.left(close + 1) + after;
        type.Args = tail.mid(1, close - 1);
    }
    type.Base = head.trimmed().toLower();
    if (text.contains(QLatin1String("(max)"), Qt::CaseInsensitive)) {
        type.Base = (head + tail).trimmed().toLower();
        tail.clear();
    }
    type.Suffix = tail.trimmed();
    return type;
}

QStringList TColumnTypeText::ArgList() const
{
    QStringList items;
    QString item;
    QChar quote;
    bool quoted = false;
    for (qsizetype i = 0; i < Args.size(); ++i) {
        const QChar c = Args[i];
        if (!quote.isNull()) {
            if (c == quote && i + 1 < Args.size() && Args[i + 1] == quote) {
                item += c; // a doubled quote stands for one
                ++i;
            } else if (c == quote) {
                quote = QChar();
            } else {
                item += c;
            }
        } else if (c == u'\'' || c == u'"') {
            quote = c;
            quoted = true;
        } else if (c == u',') {
            items << (quoted ? item : item.trimmed());
            item.clear();
            quoted = false;
        } else if (!quoted) {
            item += c;
        }
    }
    if (!Args.isEmpty())
        items << (quoted ? item : item.trimmed());
    return items;
}

int TColumnTypeText::Size(int fallback) const
{
    bool ok = false;
    const int size = ArgList().value(0).trimmed().toInt(&ok);
    return ok ? size : fallback;
}

// ---- TDBFieldTypeMap

TDBFieldTypeMap::TDBFieldTypeMap() = default;

void TDBFieldTypeMap::SetSourceDBType(const QString& name)
{
    FSourceDBType = name;
    FSourceKind = NormalizedKind(name);
    FSourceTable = SourceTableOf(FSourceKind);
}

void TDBFieldTypeMap::SetDestDBType(const QString& name)
{
    FDestDBType = name;
    FDestKind = NormalizedKind(name);
    FDestTable = DestTableOf(FDestKind);
}

QString TDBFieldTypeMap::ConvertType(const QString& sourceTypeText) const
{
    if (FSourceKind == u"dbf" && FDestKind == u"mysql") {
        const QString result = DBFToMysql(TColumnTypeText::Parse(sourceTypeText));
        TLog::GlobalLogger().Debug(QStringLiteral("TDBFieldTypeMap.ConvertType: ") + sourceTypeText + QStringLiteral(" => ") + result);
        return result;
    }
    if (!FSourceTable || !FDestTable)
        return QString();
    const TColumnTypeText type = TColumnTypeText::Parse(sourceTypeText);
    QString result;
    const auto rule = MysqlToDBFRules().constFind(type.Base);
    if (FSourceKind == u"mysql" && FDestKind == u"dbf" && rule != MysqlToDBFRules().constEnd()) {
        result = (*rule)(type);
    } else {
        QString generic = FSourceTable->Values(type.Base);
        if (generic.isEmpty())
            generic = QStringLiteral("other");
        result = FDestTable->Values(generic);
        if (result.isEmpty())
            result = FDestTable->Values(QStringLiteral("other"));
        QString suffix = type.Suffix;
        if (suffix == u"(,)")
            suffix.clear();
        else if (suffix == u"(0)")
            suffix = QStringLiteral("(255)");
        result = AdjustSize((result + suffix).trimmed());
    }
    TLog::GlobalLogger().Debug(QStringLiteral("TDBFieldTypeMap.ConvertType: ") + FSourceDBType + u' ' + sourceTypeText
        + QStringLiteral(" => ") + FDestDBType + u' ' + result);
    return result;
}

bool TDBFieldTypeMap::KnowsSourceType(const QString& sourceTypeText) const
{
    if (FSourceKind == u"dbf")
        return DBFToMysqlEntry(TColumnTypeText::Parse(sourceTypeText).Base) != nullptr;
    if (!FSourceTable)
        return false;
    const TColumnTypeText type = TColumnTypeText::Parse(sourceTypeText);
    return (FSourceKind == u"mysql" && MysqlToDBFRules().contains(type.Base)) || FSourceTable->Contains(type.Base);
}

TNameValueList TDBFieldTypeMap::ConvertTypes(const TNameValueList& types) const
{
    if (FSourceDBType == FDestDBType)
        return types;
    TNameValueList result;
    for (const TNameValueList::TEntry& entry : types)
        result.Add(entry.Name, ConvertType(entry.Value));
    return result;
}

QString ExactDecimalToDBF(int precision, int scale)
{
    const int integerDigits = std::max(precision - scale, 1);
    return Numeric(1 + integerDigits + (scale > 0 ? 1 + scale : 0), scale);
}
