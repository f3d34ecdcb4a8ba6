/*
 * Opens the provider's metadata list for the set kind and restrictions; changing the kind or
 * opening again closes the current list first.
 */
#include "dbaccess/DBMetaData.h"

TDBMetaData::TDBMetaData(TDBConnection* connection)
    : TDBDataSet(connection)
{
}

void TDBMetaData::SetMetaDataKind(const QString& kind)
{
    Close();
    FKind = kind;
}

void TDBMetaData::Open()
{
    Close();
    if (FKind.isEmpty())
        throw TException(QStringLiteral("No metadata kind is set"));
    OpenCursor(RequireConnection().Session().MetaData(FKind, FRestrictions));
}
