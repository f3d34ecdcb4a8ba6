/*
 * MySQL's table creator. It supplies the pieces the base builder asks for: the type lists, the
 * default and AUTO_INCREMENT clauses, a utf8mb4 binary table suffix, 64-character name limits and
 * lower-cased names. The constructor calls Construct, which fills the type lists through these
 * overrides and creates the helper.
 */
#include "tables/MysqlTableCreator.h"

#include "db/DBHelper.h"
#include "db/DBObjectFactory.h"

TMysqlTableCreator::TMysqlTableCreator()
{
    // Called here rather than in the base constructor, so the virtual fill and helper calls reach
    // this class's overrides.
    Construct();
}

std::unique_ptr<TDBHelper> TMysqlTableCreator::CreateDBHelper() const
{
    return TDBObjectFactory::CreateDBHelper(QStringLiteral("Mysql"));
}

// Reads the field the base builder is writing (FFieldInfo), and is asked only when a default value
// is given.
QString TMysqlTableCreator::GetDefaultClause() const
{
    const QString& type = FFieldInfo.DataType;
    // Time types default to the current time and ignore the given default text.
    if (type == u"timestamp")
        return QStringLiteral(" DEFAULT CURRENT_TIMESTAMP ");
    if (type == u"date" || type == u"datetime")
        return QStringLiteral(" DEFAULT NOW() ");
    // Boolean and bit defaults are written unquoted, as given.
    if (type == u"boolean" || type == u"bit")
        return QStringLiteral(" DEFAULT ") + FFieldInfo.DefaultValue + u' ';
    // Escaped: a quote in the default value must not end the literal.
    return QStringLiteral(" DEFAULT '") + DBHelper().EscapeString(FFieldInfo.DefaultValue) + QStringLiteral("' ");
}

QString TMysqlTableCreator::GetAutoIncrementClause() const
{
    return QStringLiteral(" AUTO_INCREMENT");
}

QString TMysqlTableCreator::GetTableSuffix() const
{
    // Four-byte UTF-8 holds every character; the binary collation compares keys as DBF tags do
    // (byte for byte), so keys distinct in a DBF table stay distinct here.
    return QStringLiteral(" default charset utf8mb4 COLLATE utf8mb4_bin");
}

// The list shows exact spellings, so AcceptedFieldType maps "VARCHAR(255)" to "varchar(255)".
void TMysqlTableCreator::FillDataTypes()
{
    FDataTypes = {QStringLiteral("bigint"), QStringLiteral("binary(50)"), QStringLiteral("bit"), QStringLiteral("blob"),
        QStringLiteral("bool"), QStringLiteral("boolean"), QStringLiteral("char(255)"), QStringLiteral("date"),
        QStringLiteral("datetime"), QStringLiteral("decimal(18, 2)"), QStringLiteral("double"), QStringLiteral("enum"),
        QStringLiteral("float"), QStringLiteral("int"), QStringLiteral("longblob"), QStringLiteral("longtext"),
        QStringLiteral("mediumblob"), QStringLiteral("mediumint"), QStringLiteral("mediumtext"),
        QStringLiteral("numeric(18, 2)"), QStringLiteral("real"), QStringLiteral("set"), QStringLiteral("smallint"),
        QStringLiteral("text"), QStringLiteral("time"), QStringLiteral("timestamp"), QStringLiteral("tinyblob"),
        QStringLiteral("tinyint"), QStringLiteral("tinytext"), QStringLiteral("varbinary(50)"),
        QStringLiteral("varchar(255)"), QStringLiteral("year")};
    // Construct replaces this with the configured default field type when one is set.
    FDefaultFieldType = QStringLiteral("varchar(255)");
}

// Base names without sizes.
void TMysqlTableCreator::FillLargeObjectTypes()
{
    FLargeObjectTypes = {QStringLiteral("binary"), QStringLiteral("blob"), QStringLiteral("tinyblob"),
        QStringLiteral("mediumblob"), QStringLiteral("longblob"), QStringLiteral("text"), QStringLiteral("tinytext"),
        QStringLiteral("mediumtext"), QStringLiteral("longtext"), QStringLiteral("varbinary")};
}

// 64 for table, field and, through the base's MaxIndexNameLength, index names.
int TMysqlTableCreator::MaxTableNameLength() const
{
    return 64;
}

int TMysqlTableCreator::MaxFieldNameLength() const
{
    return 64;
}

// Lower-cases every normalized or proposed table, field and index name.
QString TMysqlTableCreator::AdjustName(const QString& name) const
{
    return name.toLower();
}

bool TMysqlTableCreator::SupportsAutoIncrement() const
{
    return true;
}
