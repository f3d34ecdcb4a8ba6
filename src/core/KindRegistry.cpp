#include "core/KindRegistry.h"

#include "log/Log.h"
#include "platform/Exception.h"

#include <map>

namespace {
// Keeps the registered kinds in one function-local map, built on first use, so registration at
// start-up never meets an unbuilt map. Every public lookup first passes its text through KindOf;
// Of and Change go through Known, which logs and raises for an unknown kind, while IsKnown only
// tests.
std::map<QString, TKindFactories>& Kinds()
{
    static std::map<QString, TKindFactories> kinds;
    return kinds;
}

TKindFactories& Known(const QString& kind)
{
    const auto it = Kinds().find(kind);
    if (it == Kinds().end()) {
        const QString message = QStringLiteral("No database kind \"%1\" is known to this program").arg(kind);
        TLog::GlobalLogger().Error(message);
        throw TException(message);
    }
    return it->second;
}
} // namespace

void TKindRegistry::Register(TKindFactories factories)
{
    const QString kind = factories.Kind;
    Kinds()[kind] = std::move(factories);
}

void TKindRegistry::Change(const QString& kindOrType, const std::function<void(TKindFactories&)>& change)
{
    change(Known(KindOf(kindOrType)));
}

const TKindFactories& TKindRegistry::Of(const QString& kindOrType)
{
    return Known(KindOf(kindOrType));
}

bool TKindRegistry::IsKnown(const QString& kindOrType)
{
    return Kinds().contains(KindOf(kindOrType));
}

QString TKindRegistry::KindOf(const QString& text)
{
    const QString lower = text.toLower();
    // Matching is by substring of the lowered text, first entry winning, so "MySQL 8" gives
    // "Mysql"; a text with neither substring comes back unchanged, case included.
    static const std::pair<const char16_t*, const char16_t*> kinds[] = {{u"mysql", u"Mysql"}, {u"dbf", u"DBF"}};
    for (const auto& [needle, kind] : kinds) {
        if (lower.contains(QStringView(needle)))
            return QString::fromUtf16(kind);
    }
    return text;
}
