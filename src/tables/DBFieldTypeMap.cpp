#include "tables/DBFieldTypeMap.h"

#include "core/KindRegistry.h"
#include "log/Log.h"

#include <QHash>

#include <algorithm>
#include <cmath>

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
