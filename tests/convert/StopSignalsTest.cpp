#include "platform/StopSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

// The first SIGINT or SIGTERM of a command-line run only asks for a stop; a second one ends the
// process at once, killed by that signal, whatever the run is waiting for.
TEST(StopSignalsTest, TheFirstSignalAsksForAStopTheSecondEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(
            {
                const TStopSignals signals;
                std::raise(signal);
                if (!TStopSignals::Requested())
                    _exit(3);
                std::raise(signal);
                _exit(0); // not reached
            },
            ::testing::KilledBySignal(signal), "");
    }
}

// Once the run is over the handlers that were there before are back.
TEST(StopSignalsTest, TheEarlierHandlerComesBackAfterTheRun)
{
    static volatile std::sig_atomic_t earlier = 0;
    const auto previous = std::signal(SIGINT, [](int) { earlier = 1; });
    {
        const TStopSignals signals;
        std::raise(SIGINT);
        EXPECT_TRUE(TStopSignals::Requested());
    }
    std::raise(SIGINT);
    EXPECT_EQ(earlier, 1);
    std::signal(SIGINT, previous);
}

} // namespace
