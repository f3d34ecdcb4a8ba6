#pragma once

#include "app/KindRegistration.h"
#include "core/KindRegistry.h"

#include <QString>

#include <functional>
#include <utility>

// Test set-ups call RegisterKinds() each time, so a window or a failing writer an earlier test put
// in a kind's place is gone again.

// Changes one kind's creators while it lives and puts the kind's own back at its end.
class TKindOverride {
public:
    TKindOverride(const QString& kind, const std::function<void(TKindFactories&)>& change)
        : FSaved(TKindRegistry::Of(kind))
    {
        TKindRegistry::Change(kind, change);
    }
    ~TKindOverride() { TKindRegistry::Register(FSaved); }
    TKindOverride(const TKindOverride&) = delete;
    TKindOverride& operator=(const TKindOverride&) = delete;

private:
    TKindFactories FSaved;
};
