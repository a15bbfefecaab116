// Start-up paths that a healthy system rarely takes, driven by the test build's hooks: threads
// that cannot start, a record that cannot be set up, and closing while the session starts. In
// every one the closing event is the session's last event and nothing stays behind.
#include "support/session_harness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

namespace termwell::test {
namespace {

// Makes the start of a session fail, or stops it at a chosen point, through hooks that are global
// to the process. The fixture installs a thread-start hook that consults failingWorker, and a test
// names the worker that shall fail. For the timing tests a session thread parks in waitAtGate()
// while the test acts. The order there is fixed: closeGate(), start, waitUntilGateReached(), act,
// then set gateOpen. The flags are atomic because test and session threads share them.
std::atomic<int> failingWorker { -1 };
std::atomic<bool> gateOpen { true };
std::atomic<bool> gateReached { false };

// Runs on the session's thread. It reports its arrival before it waits; the other way round, the
// test and this thread would wait for each other forever.
void waitAtGate()
{
    gateReached = true;
    while (!gateOpen)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Resets every hook after each test, so that no failure carries over, and makes the leftover check
// for all of them.
class termwell_startup : public testing::Test {
protected:
    void SetUp() override
    {
        before = currentResources();
        // The lambda reads failingWorker on every thread start, so a test can switch a failure on
        // in the middle of a session. The initial -1 matches no worker.
        pty_test_hooks.threadStartError
            = [](Worker worker) { return static_cast<int>(worker) == failingWorker.load() ? EAGAIN : 0; };
    }
    void TearDown() override
    {
        // Comes first so that a thread still parked after a failed assertion can go on; otherwise
        // the leftover check could not succeed.
        gateOpen = true;
        failingWorker = -1;
        pty_test_hooks.threadStartError = nullptr;
        pty_test_hooks.recordSetupError = nullptr;
        pty_test_hooks.recordPublished = nullptr;
        pty_test_hooks.beforeRunning = nullptr;
        EXPECT_EQ(leftOverSince(before), "");
    }

    // Both flags are reset before the hook is installed. A thread reaching the hook earlier could
    // pass an open gate, or have its arrival erased.
    static void closeGate(std::atomic<void (*)()>& hook)
    {
        gateOpen = false;
        gateReached = false;
        hook = waitAtGate;
    }
    static void waitUntilGateReached()
    {
        while (!gateReached)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // Sleeps far longer than a test takes, so an early end of the child must come from the
    // session.
    static SpawnSpec sleeper()
    {
        SpawnSpec spec;
        spec.program = "/bin/sh";
        spec.arguments = { "-c", "sleep 60" };
        return spec;
    }

    Resources before;
};

// Here the start call succeeds and the failure arrives as an event, because these workers are
// started later by the bootstrap.
TEST_F(termwell_startup, workerThreadsThatCannotStart)
{
    struct Row {
        Worker worker;
        std::string message;
    };
    for (const Row& row :
        { Row { Worker::reactor, "starting PTY reactor failed: Resource temporarily unavailable" },
            Row { Worker::waiter, "starting PTY waiter failed: Resource temporarily unavailable" } }) {
        SCOPED_TRACE(row.message);
        failingWorker = static_cast<int>(row.worker);
        SessionRun run;
        ASSERT_TRUE(run.start(sleeper()));
        ASSERT_TRUE(run.waitForCode(PTY_EVENT_SESSION_CLOSED));
        std::vector<int32_t> codes = run.codes();
        // Checked before the sort below, which destroys the order of arrival.
        EXPECT_EQ(codes.back(), PTY_EVENT_SESSION_CLOSED);
        if (row.worker == Worker::reactor) {
            EXPECT_EQ(codes,
                (std::vector<int32_t> {
                    PTY_EVENT_SPAWN_FAILED, PTY_EVENT_OUTPUT_CLOSED, PTY_EVENT_SESSION_CLOSED }));
        } else {
            // The reactor, told to stop first, may post its two events before the failure.
            std::sort(codes.begin(), codes.end());
            // Sorting leaves only the set of events to compare, so the expected list has to be in
            // ascending order of the codes. The reactor ran in this case, which adds the
            // input-closed event.
            EXPECT_EQ(codes,
                (std::vector<int32_t> { PTY_EVENT_SPAWN_FAILED, PTY_EVENT_OUTPUT_CLOSED,
                    PTY_EVENT_INPUT_CLOSED, PTY_EVENT_SESSION_CLOSED }));
        }
        Event failed = *run.first(PTY_EVENT_SPAWN_FAILED);
        EXPECT_EQ(failed.errorText(), "1/10/" + std::to_string(EAGAIN) + " " + row.message);
        failingWorker = -1;
        pty_session_release(run.session);
        run.forgetSession();
    }
}

TEST_F(termwell_startup, recordThatCannotBeSetUpKillsTheChild)
{
    // ENOMEM is the 12 in the expected text. The failure comes before any output is handled, so
    // there is no output-closed event.
    pty_test_hooks.recordSetupError = [] { return ENOMEM; };
    SessionRun run;
    ASSERT_TRUE(run.start(sleeper()));
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_SESSION_CLOSED));
    EXPECT_EQ(run.codes(), (std::vector<int32_t> { PTY_EVENT_SPAWN_FAILED, PTY_EVENT_SESSION_CLOSED }));
    EXPECT_EQ(run.first(PTY_EVENT_SPAWN_FAILED)->errorText(),
        "1/9/12 allocating Unix PTY session failed: Cannot allocate memory");
    pty_session_release(run.session);
    run.forgetSession();
}

// Without the bootstrap nothing can run later to report an error, so the start call itself fails,
// returns no session and posts nothing.
TEST_F(termwell_startup, bootstrapThatCannotStartLeavesNoSession)
{
    failingWorker = static_cast<int>(Worker::bootstrap);
    SessionRun run;
    EXPECT_FALSE(run.start(sleeper()));
    EXPECT_EQ(run.session, nullptr);
    EXPECT_EQ(run.startError.domain, PTY_DOMAIN_POSIX);
    EXPECT_EQ(run.startError.kind, PTY_ERROR_INTERNAL);
    EXPECT_STREQ(run.startError.message, "starting PTY bootstrap failed: Resource temporarily unavailable");
    EXPECT_TRUE(run.codes().empty());
}

TEST_F(termwell_startup, closeWorkerThatCannotStartClosesInline)
{
    SessionRun run;
    ASSERT_TRUE(run.start(sleeper()));
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_SPAWNED));
    // Set only after the spawned event, so the start is unaffected and only the close meets the
    // failure.
    failingWorker = static_cast<int>(Worker::closeWorker);
    EXPECT_TRUE(run.closeAndRelease());
    EXPECT_EQ(run.codes().back(), PTY_EVENT_SESSION_CLOSED);
    EXPECT_EQ(run.first(PTY_EVENT_PROCESS_EXIT)->int64At(2), 9);
}

TEST_F(termwell_startup, closedWhileStarting)
{
    // Holds the start at a point where the session can be closed but is not yet running.
    closeGate(pty_test_hooks.recordPublished);
    SessionRun run;
    ASSERT_TRUE(run.start(sleeper()));
    waitUntilGateReached();
    PtyError error;
    const uint8_t byte = 'x';
    // Input is refused with the closed result even before the close begins, because the session is
    // not running yet.
    EXPECT_EQ(pty_session_try_write(run.session, 1, &byte, 1, &error), PTY_WRITE_CLOSED);
    pty_session_begin_close(run.session);
    pty_session_begin_close(run.session); // a second call starts one close worker at most
    gateOpen = true;
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_SESSION_CLOSED));
    EXPECT_EQ(run.codes(),
        (std::vector<int32_t> { PTY_EVENT_SPAWN_FAILED, PTY_EVENT_OUTPUT_CLOSED, PTY_EVENT_SESSION_CLOSED }));
    EXPECT_EQ(run.first(PTY_EVENT_SPAWN_FAILED)->errorText(), "4/7/32 PTY session closed during startup");
    // Unlike abandoning, pty_session_begin_close() keeps the caller's reference, so it is released
    // here.
    pty_session_release(run.session);
    run.forgetSession();
}

TEST_F(termwell_startup, closingEventWaitsForTheBootstrapsOwnEvents)
{
    // Closed after the workers started but before the session ran: reactor, waiter and a close
    // worker all finish while the bootstrap is still on its way to report the failure.
    closeGate(pty_test_hooks.beforeRunning);
    SessionRun run;
    ASSERT_TRUE(run.start(sleeper()));
    waitUntilGateReached();
    pty_session_begin_close(run.session);
    pty_session_begin_close(run.session);
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_PROCESS_EXIT));
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_OUTPUT_CLOSED));
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_INPUT_CLOSED));
    // Waits until the other workers have really finished. Without this, the missing closing event
    // below could simply mean that one of them was still busy. The counters cover the whole
    // process, so no other session may be alive.
    for (;;) {
        PtyDebugStats stats {};
        pty_debug_get_stats(&stats);
        if (stats.counters[PTY_STAT_REACTORS] == 0 && stats.counters[PTY_STAT_WAITERS] == 0
            && stats.counters[PTY_STAT_CLOSE_WORKERS] == 0)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<int32_t> early = run.codes();
    EXPECT_EQ(std::count(early.begin(), early.end(), PTY_EVENT_SESSION_CLOSED), 0);
    gateOpen = true;
    ASSERT_TRUE(run.waitForCode(PTY_EVENT_SESSION_CLOSED));
    std::vector<int32_t> codes = run.codes();
    EXPECT_EQ(codes.back(), PTY_EVENT_SESSION_CLOSED);
    // Process exit, output closed, input closed, spawn failed and session closed: a child that did
    // run and exit can still be followed by a spawn-failed event.
    EXPECT_EQ(codes.size(), 5u);
    EXPECT_EQ(run.first(PTY_EVENT_SPAWN_FAILED)->textAt(4), "PTY session closed during startup");
    pty_session_release(run.session);
    run.forgetSession();
}

} // namespace
} // namespace termwell::test
