/*
 * Holds one debug-level memory appender, hooked to the global logger between Startup and Shutdown;
 * the other calls treat a missing appender as empty.
 */
#include "log/DebugHelper.h"

#include "log/Log.h"

#include <memory>

namespace {
std::unique_ptr<TMemoryLogAppender>& DebugLog()
{
    static std::unique_ptr<TMemoryLogAppender> appender;
    return appender;
}
} // namespace

void TDebugHelper::Startup()
{
    // A repeated Startup keeps the present appender, so the logger never holds it twice.
    if (DebugLog())
        return;
    DebugLog() = std::make_unique<TMemoryLogAppender>();
    DebugLog()->SetLevelDebug();
    DebugLog()->SetMaxSize(MaxSize);
    TLog::GlobalLogger().AddAppender(DebugLog().get());
}

void TDebugHelper::Shutdown()
{
    if (!DebugLog())
        return;
    // Removed from the logger before being freed, so logging never reaches a deleted appender.
    TLog::GlobalLogger().RemoveAppender(DebugLog().get());
    DebugLog().reset();
}

void TDebugHelper::GetLog(QString& text)
{
    text = DebugLog() ? DebugLog()->GetText() : QString();
}

void TDebugHelper::Clear()
{
    if (DebugLog())
        DebugLog()->Clear();
}

TMemoryLogAppender* TDebugHelper::Appender()
{
    return DebugLog().get();
}
