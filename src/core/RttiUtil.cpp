#include "core/RttiUtil.h"

#include "log/Log.h"

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#endif

#include <cstdlib>

#include <map>

namespace {
struct TEntry {
    TRttiUtil::TObjectCreator Object;
    TRttiUtil::TComponentCreator Component;
};
std::map<QString, TEntry>& Classes()
{
    static std::map<QString, TEntry> classes;
    return classes;
}

const TEntry& Find(const QString& qualifiedName)
{
    const auto it = Classes().find(qualifiedName);
    if (it == Classes().end()) {
        const QString message = QStringLiteral("Can not find class type: ") + qualifiedName;
        TLog::GlobalLogger().Error(message);
        throw TException(message);
    }
    return it->second;
}
} // namespace

void TRttiUtil::RegisterCreator(const QString& qualifiedName, TObjectCreator creator)
{
    Classes()[qualifiedName].Object = std::move(creator);
}

void TRttiUtil::RegisterComponentCreator(const QString& qualifiedName, TComponentCreator creator)
{
    Classes()[qualifiedName].Component = std::move(creator);
}

bool TRttiUtil::IsRegistered(const QString& qualifiedName)
{
    return Classes().contains(qualifiedName);
}

void TRttiUtil::Unregister(const QString& qualifiedName)
{
    Classes().erase(qualifiedName);
}

std::unique_ptr<TObject> TRttiUtil::CreateObject(const QString& qualifiedName)
{
    const TEntry& entry = Find(qualifiedName);
    if (!entry.Object)
        throw CastError(QStringLiteral("TComponent"), QStringLiteral("TObject"), ClassNameOf(qualifiedName));
    return entry.Object();
}

QObject* TRttiUtil::CreateComponent(const QString& qualifiedName, QObject* owner)
{
    const TEntry& entry = Find(qualifiedName);
    if (!entry.Component)
        throw CastError(QStringLiteral("TObject"), QStringLiteral("TComponent"), ClassNameOf(qualifiedName));
    return entry.Component(owner);
}

QString TRttiUtil::ClassNameOf(const QString& qualifiedName)
{
    const qsizetype dot = qualifiedName.lastIndexOf(u'.');
    return dot < 0 ? qualifiedName : qualifiedName.mid(dot + 1);
}

TException TRttiUtil::CastError(const QString& declared, const QString& expected, const QString& real)
{
    return TException(QStringLiteral("Cast Error: ") + declared + QStringLiteral(" to ") + expected
                      + QStringLiteral(", Real type: ") + real);
}

QString DBTypeToClassKind(const QString& dbType)
{
    const QString lower = dbType.toLower();
    static const std::pair<const char16_t*, const char16_t*> kinds[] = {
        {u"mysql", u"Mysql"}, {u"dbf", u"DBF"}};
    for (const auto& [needle, kind] : kinds) {
        if (lower.contains(QStringView(needle)))
            return QString::fromUtf16(kind);
    }
    return dbType;
}

QString ShortNameToDBType(const QString& shortName)
{
    static const std::pair<const char16_t*, const char16_t*> names[] = {{u"My", u"Mysql"}};
    for (const auto& [shortText, full] : names) {
        if (shortName == QStringView(shortText))
            return QString::fromUtf16(full);
    }
    return shortName;
}

QString TRttiUtil::ClassNameOf(const std::type_info& type)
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
