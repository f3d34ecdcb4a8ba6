#include "options/DataConvertModel.h"

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#endif

#include <cstdlib>
#include <memory>

QString TDataConvertModel::Describe() const
{
    return QStringLiteral("DataConvertModel class ") + ClassName();
}

QString TDataConvertModel::ClassName() const
{
    return ClassNameOf(typeid(*this));
}

QString TDataConvertModel::ClassNameOf(const std::type_info& type)
{
#if defined(__GNUC__) || defined(__clang__)
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    QString result = status == 0 && name ? QString::fromLatin1(name.get()) : QString::fromLatin1(type.name());
#else
    QString result = QString::fromLatin1(type.name());
#endif
    // MSVC names a class "class TName".
    for (const QString& prefix : {QStringLiteral("class "), QStringLiteral("struct ")}) {
        if (result.startsWith(prefix))
            result = result.mid(prefix.size());
    }
    return result;
}

TException TDataConvertModel::CastError(const TDataConvertModel& other, const std::type_info& expected)
{
    return TException(
        QStringLiteral("Invalid class typecast: %1 is not a %2").arg(other.ClassName(), ClassNameOf(expected)));
}
