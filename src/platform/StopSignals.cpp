// Turning SIGINT, SIGTERM and SIGHUP into a stop request during command-line runs.
#include "platform/StopSignals.h"

#include <QFile>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

std::atomic<bool> requested {false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");

// Files a second signal removes. A slot's path is written while the slot is free and read by the
// handler only while it is taken, so the handler never sees a path half written.
struct TLeftover {
    std::atomic<bool> Taken {false};
    std::atomic<bool> Claimed {false}; // a thread is filling or emptying the slot
    char Path[4096] {};
};
std::array<TLeftover, 16> leftovers;
// The handler of a second signal is removing the leftovers: nothing may use them any more.
std::atomic<bool> ending {false};

void RemoveLeftovers()
{
    ending.store(true);
    for (TLeftover& slot : leftovers) {
        if (slot.Taken.load())
#ifdef _WIN32
            std::remove(slot.Path);
#else
            ::unlink(slot.Path);
#endif
    }
}

extern "C" void OnStopSignal(int signal)
{
    // A second signal means "now": the process ends at once with the signal's own status, without
    // waiting for the stop under way. Rows committed before stay in their files; files of work
    // that cannot be finished go first.
    if (requested.exchange(true, std::memory_order_relaxed)) {
        RemoveLeftovers();
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
}

#ifdef _WIN32
const int kSignals[] = {SIGINT, SIGTERM};
using TSaved = void (*)(int);
TSaved saved[std::size(kSignals)];
#else
const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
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

void TStopSignals::AddLeftover(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || name.size() >= qsizetype(sizeof(TLeftover::Path)))
        return;
    for (TLeftover& slot : leftovers) {
        if (slot.Taken.load() || slot.Claimed.exchange(true))
            continue;
        std::memcpy(slot.Path, name.constData(), std::size_t(name.size()) + 1);
        slot.Taken.store(true);
        slot.Claimed.store(false);
        return;
    }
}

void TStopSignals::DropLeftover(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    for (TLeftover& slot : leftovers) {
        if (!slot.Taken.load() || slot.Claimed.exchange(true))
            continue;
        if (slot.Taken.load() && name == slot.Path) {
            slot.Taken.store(false);
            slot.Claimed.store(false);
            // Either the handler saw the slot free, or it is ending the process: the owner must
            // not go on to a file it may already have removed.
            while (ending.load())
                std::this_thread::yield();
            return;
        }
        slot.Claimed.store(false);
    }
}
