// Turning SIGINT and SIGTERM into a stop request during command-line runs.
#include "platform/StopSignals.h"

#include <atomic>
#include <csignal>

namespace {

std::atomic<bool> requested {false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void OnStopSignal(int signal)
{
    // A second signal means "now": the process ends at once with the signal's own status, without
    // waiting for the stop under way. Rows committed before stay in their files.
    if (requested.exchange(true, std::memory_order_relaxed)) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

const int kSignals[] = {SIGINT, SIGTERM};

#ifdef _WIN32
using TSaved = void (*)(int);
TSaved saved[std::size(kSignals)];
#else
struct sigaction saved[std::size(kSignals)];
#endif

} // namespace

TStopSignals::TStopSignals()
{
    requested.store(false);
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
#ifdef _WIN32
        saved[i] = std::signal(kSignals[i], OnStopSignal);
#else
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        // Reads from the server go on where they were instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        sigaction(kSignals[i], &action, &saved[i]);
#endif
    }
}

TStopSignals::~TStopSignals()
{
    for (std::size_t i = 0; i < std::size(kSignals); ++i) {
#ifdef _WIN32
        std::signal(kSignals[i], saved[i]);
#else
        sigaction(kSignals[i], &saved[i], nullptr);
#endif
    }
}

bool TStopSignals::Requested()
{
    return requested.load(std::memory_order_relaxed);
}

void TStopSignals::Request()
{
    requested.store(true, std::memory_order_relaxed);
}
