#include "options/DataConvertModel.h"

#include "core/RttiUtil.h"

QString TDataConvertModel::Describe() const
{
    return QStringLiteral("DataConvertModel class ") + ClassName();
}

QString TDataConvertModel::ClassName() const
{
    return TRttiUtil::ClassNameOf(typeid(*this));
}

TException TDataConvertModel::CastError(const TDataConvertModel& other, const std::type_info& expected)
{
    return TException(
        QStringLiteral("Invalid class typecast: %1 is not a %2").arg(other.ClassName(), TRttiUtil::ClassNameOf(expected)));
}
