#include "platform/StopSignals.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace {

// The first SIGINT, SIGTERM or SIGHUP of a command-line run only asks for a stop; a second one ends the
// process at once, killed by that signal, whatever the run is waiting for.
TEST(StopSignalsTest, TheFirstSignalAsksForAStopTheSecondEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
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

// The second signal removes the files registered as leftovers before the process ends (the copy of
// a Replace); a file its owner took back stays.
TEST(StopSignalsTest, TheSecondSignalRemovesTheLeftoversStillRegistered)
{
    // Forked, not run again: the child must see the files this process made.
    GTEST_FLAG_SET(death_test_style, "fast");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath("t__fqnew.dbf");
    const QString memo = dir.filePath("t__fqnew.fpt");
    const QString taken = dir.filePath("u__fqnew.dbf");
    for (const QString& path : {copy, memo, taken}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EXIT(
        {
            const TStopSignals signals;
            for (const QString& path : {copy, memo, taken})
                TStopSignals::AddLeftover(path);
            TStopSignals::DropLeftover(taken);
            std::raise(SIGINT);
            std::raise(SIGINT);
            _exit(0); // not reached
        },
        ::testing::KilledBySignal(SIGINT), "");
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_FALSE(QFile::exists(memo));
    EXPECT_TRUE(QFile::exists(taken));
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
