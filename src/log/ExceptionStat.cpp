/*
 * Keeps an error-level memory appender and a report callback in one shared state; Start hooks the
 * appender to the global logger, and ShowIfErrors calls the callback only once that appender holds
 * text.
 */
#include "log/ExceptionStat.h"

#include "log/Log.h"

#include <memory>

namespace {
struct TState {
    std::unique_ptr<TMemoryLogAppender> Appender;
    TExceptionStat::TReportHandler Report;
};
TState& State()
{
    static TState state;
    return state;
}
} // namespace

void TExceptionStat::Start()
{
    if (State().Appender)
        return;
    State().Appender = std::make_unique<TMemoryLogAppender>();
    State().Appender->SetLevelError();
    State().Appender->SetMaxSize(MaxSize);
    TLog::GlobalLogger().AddAppender(State().Appender.get());
}

void TExceptionStat::Stop()
{
    if (!State().Appender)
        return;
    TLog::GlobalLogger().RemoveAppender(State().Appender.get());
    State().Appender.reset();
}

bool TExceptionStat::HasErrors()
{
    // False before Start or after Stop, since then no appender exists.
    return State().Appender && !State().Appender->GetText().isEmpty();
}

void TExceptionStat::Clear()
{
    if (State().Appender)
        State().Appender->Clear();
}

void TExceptionStat::ShowIfErrors(const QString& message)
{
    if (!HasErrors())
        return;
    if (State().Report)
        State().Report(message);
    // Cleared even when no handler is set, so the same errors are never reported again.
    Clear();
}

void TExceptionStat::SetReportHandler(TReportHandler handler)
{
    State().Report = std::move(handler);
}
