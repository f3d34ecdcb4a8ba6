#pragma once

#include "app/KindRegistration.h"
#include "core/KindRegistry.h"

#include <QString>

#include <functional>
#include <utility>

// Both database kinds as start-up registers them. Test set-ups call it each time, so a window or
// a failing writer an earlier test put in a kind's place is gone again.
inline void RegisterAllKinds()
{
    RegisterKinds();
}

// Changes one kind's creators while it lives and puts the kind's own back at its end.
class TKindOverride {
public:
    TKindOverride(const QString& kind, const std::function<void(TKindFactories&)>& change)
        : FSaved(TKindRegistry::Of(kind))
    {
        TKindFactories changed = FSaved;
        change(changed);
        TKindRegistry::Register(std::move(changed));
    }
    ~TKindOverride() { TKindRegistry::Register(FSaved); }
    TKindOverride(const TKindOverride&) = delete;
    TKindOverride& operator=(const TKindOverride&) = delete;

private:
    TKindFactories FSaved;
};
