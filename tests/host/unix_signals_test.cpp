#include "host/unix_signals.h"

#include "tests/support/test_support.h"

#include <QSignalSpy>

#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

using corvane::host::UnixSignalWatcher;

TEST(UnixSignalWatcher, ASignalReachesTheLoopOnceAndTheProgramGoesOn)
{
    UnixSignalWatcher watcher;
    QSignalSpy requested(&watcher, &UnixSignalWatcher::terminationRequested);
    ASSERT_EQ(::raise(SIGHUP), 0);
    ASSERT_TRUE(corvane::test::waitUntil([&] { return requested.count() == 1; }));
    EXPECT_EQ(requested.at(0).at(0).toInt(), SIGHUP);
}

// The teardown the first signal starts may hang with the UI loop stuck; the second signal must
// end the program then, without the loop's help.
TEST(UnixSignalWatcher, ASecondSignalEndsTheProgramEvenWhileTheLoopIsStuck)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UnixSignalWatcher watcher;
            ::raise(SIGTERM);
            ::raise(SIGINT);
            std::exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGINT), "SIGINT again; ending without waiting for the teardown");
}
