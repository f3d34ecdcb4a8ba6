#include "platform/OwnerOnlyFile.h"

#include <QFile>

QFileDevice::Permissions TOwnerOnlyFile::Permissions()
{
    return QFileDevice::ReadOwner | QFileDevice::WriteOwner;
}

bool TOwnerOnlyFile::CreateIfMissing(const QString& fileName)
{
    QFile file(fileName);
    // NewOnly: an existing file is never truncated or changed here; the mode applies at creation,
    // so no other user can open the file in between.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, Permissions()))
        return false;
    file.close();
    return true;
}

bool TOwnerOnlyFile::Restrict(const QString& fileName)
{
    return QFile::setPermissions(fileName, Permissions());
}
