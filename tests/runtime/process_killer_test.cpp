/*
 * Checks how ProcessKiller ends a process tree, by signals on a Linux host and through
 * terminateProcess on a Windows host, and how it tells whether a process still lives. Real bash
 * and sleep processes come from the ProcessTreeTest fixture. The grace between SIGTERM and SIGKILL
 * runs on a TestClock that the tests advance by hand, while waitUntil follows the real processes
 * in real time. Where exact targets matter, a SignalRecorder takes the place of sendSignal; it has
 * to be installed before stopTree, which sends its first signal before it returns.
 */
#include "app/process/process_killer.h"

#include "app/process/process_identity.h"
#include "app/util/clock.h"
#include "tests/runtime/process_tree_support.h"
#include "tests/support/test_support.h"

#include <QCoro/QCoroTask>

#include <csignal>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

struct SignalCall {
    qint64 target;
    int signal;
    friend bool operator==(const SignalCall&, const SignalCall&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// SignalCall. A failed comparison then shows (-123, 15) instead of raw bytes.
void PrintTo(const SignalCall& call, std::ostream* out)
{
    *out << "(" << call.target << ", " << call.signal << ")";
}

// Records every signal; `deliver` decides whether it really goes out, and `groupAnswer` what a
// group signal reports when it is not delivered.
struct SignalRecorder {
    std::vector<SignalCall> calls;
    bool deliver = false;
    bool groupAnswer = true;

    void install(ProcessKiller& killer)
    {
        // The lambda keeps a pointer to this recorder, so the recorder must not move or go away
        // while the killer may still send.
        killer.sendSignal = [this](qint64 target, int signal) {
            calls.push_back({ target, signal });
            if (deliver)
                return ::kill(static_cast<pid_t>(target), signal) == 0;
            // A negative target names a process group, as in kill(2). Only those take groupAnswer;
            // a single pid reports success.
            return target < 0 ? groupAnswer : true;
        };
    }
};

class ProcessKillerTest : public ProcessTreeTest {
protected:
    TestClock clock;
    // Declared after clock, so it is built from a live clock and destroyed before it.
    ScopedClock scopedClock { clock };
    TempDir dir;
};

} // namespace

TEST_F(ProcessKillerTest, PidsUpToOneAreLeftAlone)
{
    ProcessKiller killer(HostPlatform(HostOs::linux));
    SignalRecorder recorder;
    recorder.install(killer);
    // For kill(2), 0 is the caller's own group and -1 is every process the caller may signal, so
    // passing either on would hit the test run itself.
    auto stop = killer.stopTree(0);
    killer.requestStop(-1);
    // Pid 1 is init: its group and -1 would reach every process of the user.
    auto stopInit = killer.stopTree(1);
    killer.requestStop(1);
    // Well past the default grace of 250 ms, so a late SIGKILL would be recorded too.
    clock.advance(1s);
    EXPECT_TRUE(stop.isReady());
    EXPECT_TRUE(stopInit.isReady());
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_FALSE(QCoro::waitFor(killer.isAlive(0)));
}

TEST_F(ProcessKillerTest, SignalsTheGroupFirstAndThePidOnlyWhenTheGroupFails)
{
    // With exec, sleep takes over the shell's pid, so the pid is the whole tree.
    const qint64 pid = spawn("exec sleep 1000");
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitUntil([&] { return isRunning(pid); }));

    ProcessKiller killer(HostPlatform(HostOs::linux));
    SignalRecorder recorder;
    recorder.install(killer);
    // Nothing is delivered, so the process is still there after the grace: SIGKILL follows.
    auto stop = killer.stopTree(pid);
    EXPECT_EQ(recorder.calls, (std::vector<SignalCall> { { -pid, SIGTERM } }));
    // 249 ms and then 1 ms pin the default grace at exactly 250 ms.
    clock.advance(249ms);
    EXPECT_FALSE(stop.isReady());
    clock.advance(1ms);
    EXPECT_TRUE(stop.isReady());
    EXPECT_EQ(recorder.calls, (std::vector<SignalCall> { { -pid, SIGTERM }, { -pid, SIGKILL } }));

    recorder.calls.clear();
    // Group signals now report failure, so both steps fall back to the pid and two calls become
    // four.
    recorder.groupAnswer = false;
    auto again = killer.stopTree(pid, 10ms);
    clock.advance(10ms);
    EXPECT_EQ(recorder.calls,
        (std::vector<SignalCall> {
            { -pid, SIGTERM }, { pid, SIGTERM }, { -pid, SIGKILL }, { pid, SIGKILL } }));

    recorder.calls.clear();
    // groupAnswer is still false here, yet no group call is recorded: requestStop goes to the pid
    // alone.
    killer.requestStop(pid);
    EXPECT_EQ(recorder.calls, (std::vector<SignalCall> { { pid, SIGTERM } }));
}

TEST_F(ProcessKillerTest, WindowsHostTerminatesInsteadOfSignalling)
{
    const qint64 pid = spawn("exec sleep 1000");
    ASSERT_TRUE(waitUntil([&] { return isRunning(pid); }));
    ProcessKiller killer(HostPlatform(HostOs::windows));
    SignalRecorder recorder;
    recorder.install(killer);
    QList<qint64> terminated;
    killer.terminateProcess = [&](qint64 target) { terminated << target; };
    auto stop = killer.stopTree(pid);
    killer.requestStop(pid);
    // Ready without any clock advance: there is no grace on this path. One entry in terminated
    // comes from stopTree, the other from requestStop.
    EXPECT_TRUE(stop.isReady());
    EXPECT_EQ(terminated, (QList<qint64> { pid, pid }));
    EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(ProcessKillerTest, NoKillWhenTheProcessEndsWithinTheGrace)
{
    const qint64 pid = spawn("exec sleep 1000");
    ASSERT_TRUE(waitUntil([&] { return isRunning(pid); }));
    ProcessKiller killer(HostPlatform(HostOs::linux));
    SignalRecorder recorder;
    recorder.deliver = true;
    recorder.install(killer);
    auto stop = killer.stopTree(pid);
    // The process must be gone before the clock moves, because whether it is still there at the
    // end of the grace decides about SIGKILL.
    ASSERT_TRUE(waitUntil([&] { return reapIfEnded(pid); }));
    clock.advance(250ms);
    EXPECT_TRUE(stop.isReady());
    EXPECT_EQ(recorder.calls, (std::vector<SignalCall> { { -pid, SIGTERM } }));
}

// The order inside the script matters. The grandchild is forked before the trap is set, so it does
// not inherit the ignored SIGTERM. The child writes its pid file after the trap, so once that file
// exists SIGTERM can no longer end it.
TEST_F(ProcessKillerTest, StopsAWholeTreeIncludingAChildIgnoringTermAndAGrandchildInItsOwnSession)
{
    // leader ─ child (same group, ignores SIGTERM) ─ grandchild (a session of its own)
    const QString script = QStringLiteral(
        "export D='%1'\n"
        "bash -c 'setsid sleep 1000 & echo $! > \"$D/grandchild\"; trap \"\" TERM; echo $$ > \"$D/child\"; "
        "while :; do sleep 0.05; done' &\n"
        "wait\n")
                               .arg(dir.path());
    const qint64 leader = spawn(script);
    const auto child = waitForPidFile(dir.file("child"));
    const auto grandchild = waitForPidFile(dir.file("grandchild"));
    ASSERT_TRUE(child && grandchild);
    // spawn registered only the leader; these two are added so that TearDown reaches them if an
    // assertion ends the test early.
    spawned << *child << *grandchild;
    // Its pid is written as soon as it is forked, before it leaves for a session of its own; a
    // stop before that would see it as a member of the group it is about to leave.
    ASSERT_TRUE(waitUntil([&] {
        const auto stat = readProcessStat(*grandchild);
        return stat && stat->sessionId == *grandchild;
    }));

    const ProcessKiller killer(HostPlatform(HostOs::linux));
    auto stop = killer.stopTree(leader);
    // SIGTERM ends the leader and the grandchild; the child ignores it.
    ASSERT_TRUE(waitUntil([&] { return reapIfEnded(leader) && !isRunning(*grandchild); }));
    EXPECT_TRUE(isRunning(*child));

    // The leader is already reaped here, yet the child still has to get SIGKILL, so the end of the
    // leader alone must not count as the end of the tree.
    clock.advance(250ms);
    EXPECT_TRUE(stop.isReady());
    EXPECT_TRUE(waitUntil([&] { return !isRunning(*child); }));
}

TEST_F(ProcessKillerTest, HundredSpawnStopCyclesLeaveNoProcessAndNoDescriptor)
{
    const ProcessKiller killer(HostPlatform(HostOs::linux));
    const int descriptorsBefore = openDescriptorCount();
    QList<qint64> all;
    for (int cycle = 0; cycle < 100; ++cycle) {
        // A new file for each cycle, so waitForPidFile cannot pick up the pid of an earlier
        // grandchild.
        const QString marker = dir.file(QStringLiteral("grandchild-%1").arg(cycle));
        // One sleeper stays in the leader's group and one leaves for its own session; wait keeps
        // the leader alive until it is stopped.
        const qint64 leader = spawnInOwnSession(
            QStringLiteral("sleep 1000 & setsid sleep 1000 & echo $! > '%1'; wait").arg(marker));
        ASSERT_GT(leader, 0);
        const auto grandchild = waitForPidFile(marker);
        ASSERT_TRUE(grandchild);
        all << leader << *grandchild;
        spawned << leader << *grandchild;
        ASSERT_TRUE(waitUntil([&] {
            const auto stat = readProcessStat(*grandchild);
            return stat && stat->sessionId == *grandchild;
        }));

        auto stop = killer.stopTree(leader, 50ms);
        ASSERT_TRUE(waitUntil([&] { return reapIfEnded(leader); }));
        clock.advance(50ms);
        ASSERT_TRUE(stop.isReady());
    }
    // The grandchildren are not our children, so they cannot be reaped here, only polled until
    // they have ended.
    EXPECT_TRUE(waitUntil(
        [&] { return std::none_of(all.begin(), all.end(), [](qint64 pid) { return isRunning(pid); }); }));
    EXPECT_TRUE(liveDescendantsOf(::getpid()).empty());
    // A single descriptor lost per cycle would show up as 100 more.
    EXPECT_EQ(openDescriptorCount(), descriptorsBefore);
}

TEST_F(ProcessKillerTest, IsAliveFollowsTheProcessAndTreatsAnEndedOneAsGone)
{
    const qint64 pid = spawn("exec sleep 1000");
    ASSERT_TRUE(waitUntil([&] { return isRunning(pid); }));
    const ProcessKiller killer(HostPlatform(HostOs::linux));
    EXPECT_TRUE(QCoro::waitFor(killer.isAlive(pid)));
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    // Not yet collected by us: a zombie, which has ended.
    ASSERT_TRUE(waitUntil([&] { return !ProcessKiller::isRunning(pid); }));
    EXPECT_FALSE(QCoro::waitFor(killer.isAlive(pid)));
    reapIfEnded(pid);
}

TEST_F(ProcessKillerTest, WindowsIsAliveReadsTheTaskList)
{
    struct Case {
        QByteArray output;
        bool started;
        bool alive;
    };
    // The exit code is 0 in each case, so only the output can decide. The pid 14242 contains 4242,
    // so a plain text search would wrongly report it alive. The last case is a tasklist that could
    // not be started.
    const Case cases[] = {
        { "\"node.exe\",\"4242\",\"Console\",\"1\",\"10,000 K\"\r\n", true, true },
        { "INFO: No tasks are running which match the specified criteria.\r\n", true, false },
        { "\"node.exe\",\"14242\",\"Console\",\"1\",\"10,000 K\"\r\n", true, false },
        { {}, false, false },
    };
    for (const Case& c : cases) {
        ProcessKiller killer(HostPlatform(HostOs::windows));
        QStringList commands;
        // Replaces the real start of tasklist, so the Windows path can run on this host. The
        // captured references stay valid because waitFor finishes the coroutine within the same
        // loop pass.
        killer.launcher = [&](ProcessSpec spec) -> QCoro::Task<ProcessResult> {
            commands << describeCommand(spec.program, spec.arguments);
            ProcessResult result;
            result.started = c.started;
            result.exitCode = 0;
            result.standardOutput = c.output;
            co_return result;
        };
        EXPECT_EQ(QCoro::waitFor(killer.isAlive(4242)), c.alive) << c.output.toStdString();
        EXPECT_EQ(commands, QStringList { "tasklist /FI PID eq 4242 /FO CSV /NH" });
    }
}
