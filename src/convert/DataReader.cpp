// The reading interface and what database readers share.
#include "convert/DataReader.h"

#include "core/RttiUtil.h"
#include "platform/AppFolders.h"
#include "platform/Exception.h"

#include <QDir>

// Keeps the text after the last "::", so "ns::TX" gives "TX" (separator at 2, mid from 4); a name
// without a scope comes back unchanged.
QString ShortClassName(const std::type_info& type)
{
    const QString name = TRttiUtil::ClassNameOf(type);
    const qsizetype scope = name.lastIndexOf(QStringLiteral("::"));
    return scope < 0 ? name : name.mid(scope + 2);
}

QString TDataReader::ClassName() const
{
    // typeid of *this gives the dynamic type, so a derived reader reports its own class.
    return ShortClassName(typeid(*this));
}

// The slot of a column is overwritten on each call, so a reference given earlier for that column
// then shows the new value; growing the deque leaves the other slots in place.
const QString& TDataReader::FilteredValue(int index)
{
    if (index < 0)
        throw TException(QStringLiteral("The source has no column number %1.").arg(index + 1));
    if (std::size_t(index) >= FFilteredValues.size())
        FFilteredValues.resize(std::size_t(index) + 1);
    QString& value = FFilteredValues[std::size_t(index)];
    value = Value(index);
    return value;
}

QString TDataReader::Describe()
{
    return QStringLiteral("DataReader class ") + ClassName() + QStringLiteral("\r\n Desc: ") + SourceDescription();
}

int TDataReader::OpenAll()
{
    Open();
    return 0;
}

void TDataReader::OpenFirst(int count)
{
    Q_UNUSED(count);
    Open();
}

QString TDBReader::SourceDescription()
{
    // Any ItemKind other than exactly "Table" is described as a query.
    if (ItemKind != QLatin1String("Table"))
        return QStringLiteral("From Query: ") + SqlText;
    if (SchemaName.isEmpty())
        return QStringLiteral("From Table: ") + TableName;
    return QStringLiteral("From Table: ") + SchemaName + u'.' + TableName;
}

QString TDBReader::BadFileName()
{
    const QString folder = TAppFolders::DocumentsFolder() + QStringLiteral("/Ferroquill");
    // Without a usable home the file goes elsewhere (the bad-record file's fallback): no folder
    // is made under "/".
    if (TAppFolders::HomeUsable())
        TAppFolders::Ensure(folder);
    // "Orders" gives ".../Ferroquill/orders_bad.csv"; this path is returned even when the folder
    // was not made.
    return folder + u'/' + TableName.toLower() + QStringLiteral("_bad.csv");
}
