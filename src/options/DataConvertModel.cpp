/*
 * Gives every option model its default description, its dynamic class name for logs, and the
 * exception that SameClass and ModelAs throw when a model is of the wrong class.
 */
#include "options/DataConvertModel.h"

#include "core/RttiUtil.h"
#include "log/Log.h"

QString TDataConvertModel::Describe() const
{
    return QStringLiteral("DataConvertModel class ") + ClassName();
}

QString TDataConvertModel::ClassName() const
{
    // typeid on *this yields the dynamic class, not the static one.
    return TRttiUtil::ClassNameOf(typeid(*this));
}

TException TDataConvertModel::CastError(const TDataConvertModel* other, const std::type_info& expected)
{
    // The classes help whoever reads the debug trace; the user cannot act on them.
    TLog::GlobalLogger().Debug(QStringLiteral("Invalid class typecast: %1 is not a %2")
                                   .arg(other ? other->ClassName() : QStringLiteral("no model"),
                                       TRttiUtil::ClassNameOf(expected)));
    return TException(QStringLiteral("The session's settings do not fit its conversion kind."));
}
