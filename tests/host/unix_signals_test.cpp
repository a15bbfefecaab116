#include "host/unix_signals.h"

#include "tests/support/test_support.h"

#include <QSignalSpy>

#include <csignal>
#include <cstdlib>

#include <gtest/gtest.h>

using corvane::host::UnixSignalWatcher;

// A logout's SIGTERM and a closing terminal's SIGHUP come together: one request, one teardown.
TEST(UnixSignalWatcher, SignalsBeforeTheLoopTakesThemAreOneRequestAndTheProgramGoesOn)
{
    UnixSignalWatcher watcher;
    QSignalSpy requested(&watcher, &UnixSignalWatcher::terminationRequested);
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGHUP), 0);
    ASSERT_TRUE(corvane::test::waitUntil([&] { return requested.count() == 1; }));
    EXPECT_EQ(requested.at(0).at(0).toInt(), SIGHUP);
}

// The teardown the first signal starts may hang with the UI loop stuck; a signal after that must
// end the program without the loop's help.
TEST(UnixSignalWatcher, ASignalAfterTheTeardownStartedEndsTheProgramEvenWhileTheLoopIsStuck)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UnixSignalWatcher watcher;
            QSignalSpy requested(&watcher, &UnixSignalWatcher::terminationRequested);
            ::raise(SIGTERM);
            if (!corvane::test::waitUntil([&] { return requested.count() == 1; }))
                std::exit(3);
            ::raise(SIGINT);
            std::exit(0);
        },
        ::testing::ExitedWithCode(128 + SIGINT), "SIGINT again; ending without waiting for the teardown");
}
