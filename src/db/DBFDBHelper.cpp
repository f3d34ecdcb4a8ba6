#include "db/DBFDBHelper.h"

QString TDBFDBHelper::QuoteName(const QString& name) const
{
    // A name that holds "[" is taken as quoted already.
    if (name.contains(u'['))
        return name;
    return u'[' + name + u']';
}

bool TDBFDBHelper::HasStringToDateFunction() const
{
    return false;
}

QString TDBFDBHelper::GetBlobTypeName() const
{
    return QStringLiteral("General");
}

QString TDBFDBHelper::GetClobTypeName() const
{
    return QStringLiteral("Memo");
}
