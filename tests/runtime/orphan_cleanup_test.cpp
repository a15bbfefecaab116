/*
 * Checks how processes left behind by an earlier run are found and stopped, using the marker files
 * that run wrote. Tests put pid files or a JSON ownership record into a temporary folder, start
 * the clean-up or the reclaim, and then look at the signals sent and the files left. A marker is
 * acted on only if its pid, start time and boot id still fit a process, and it is left alone while
 * another window that wrote it is running. Real sleeping processes supply the identities, while a
 * recording killer mostly stands in for real signals. The pid-file clean-up waits on the clock, so
 * the test clock has to be advanced for it to end.
 */
#include "app/process/dev_session_cleanup.h"
#include "app/process/runner_ownership.h"
#include "app/process/runtime_markers.h"

#include "app/util/clock.h"
#include "app/util/failure.h"
#include "app/util/json.h"
#include "tests/runtime/process_tree_support.h"
#include "tests/support/test_support.h"

#include <QCoro/QCoroTask>

#include <csignal>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Gives each test its own marker folder and clock. Signals are real unless a test hands in a
// recording killer.
class OrphanCleanupTest : public ProcessTreeTest {
protected:
    // Runs the pid-file clean-up to its end, letting the grace pass on the test clock.
    void runDevCleanup(const ProcessKiller& killer = ProcessKiller::instance())
    {
        // The task runs up to its first wait here; the loop then supplies the time it is waiting
        // for.
        auto task = stopOrphanedDevProcesses(killer);
        // Each pass lets one grace period go by without real waiting. Four is an upper bound that
        // turns a clean-up that hangs into a failed assertion.
        for (int i = 0; i < 4 && !task.isReady(); ++i)
            clock.advance(ProcessKiller::kDefaultGrace);
        ASSERT_TRUE(task.isReady());
    }

    // Builds the line of a pid file by hand: pid, start time and boot id, separated by spaces,
    // without the writer's fields. The process must be alive, since its identity is read without a
    // check.
    QByteArray identityLine(qint64 pid)
    {
        const auto identity = ProcessIdentity::of(pid);
        return QByteArray::number(pid) + ' ' + QByteArray::number(identity->startTime) + ' '
            + identity->bootId.toLatin1();
    }

    TempDir folder;
    // Sends marker reads and writes to the temporary folder. It has to be declared after folder,
    // whose path it takes, and is destroyed before it.
    ScopedRuntimeMarkers scopedMarkers { folder.path() };
    TestClock clock;
    // Declared after clock for the same reason: the replacement must end before the clock it
    // refers to.
    ScopedClock scopedClock { clock };
};

// A killer that notes each signal and delivers none, so a test can name a live process and still
// find it running afterwards.
struct RecordingKiller {
    ProcessKiller killer { HostPlatform(HostOs::linux) };
    std::vector<std::pair<qint64, int>> sent;
    RecordingKiller()
    {
        // The callback holds this object's address, so a RecordingKiller must stay where it was
        // built; a copy would go on recording into the original. Returning true reports the signal
        // as sent.
        killer.sendSignal = [this](qint64 target, int signal) {
            sent.emplace_back(target, signal);
            return true;
        };
    }
};

} // namespace

// The file must give back the full identity, not just the pid, because the start time is what
// tells a process from a later one with the same number.
TEST_F(OrphanCleanupTest, PidFilesRoundTripWithTheProcessStartTime)
{
    const qint64 pid = spawnSleeper();
    registerDevSessionPid(DevProcessKind::agent, pid);
    EXPECT_EQ(pidFile(DevProcessKind::agent), folder.file("appcorvane-agent.pid"));
    EXPECT_EQ(pidFile(DevProcessKind::cloudPublish), folder.file("appcorvane-cloud-publish.pid"));
    const auto stored = parsePidFile(readFile(folder.file("appcorvane-agent.pid")));
    EXPECT_EQ(stored, ProcessIdentity::of(pid));

    // Zero and negative numbers name no single process, and as kill targets they reach whole
    // groups, so no file may be written for them.
    registerDevSessionPid(DevProcessKind::cloudPublish, 0);
    registerDevSessionPid(DevProcessKind::cloudPublish, -3);
    EXPECT_FALSE(RuntimeMarkers::exists("appcorvane-cloud-publish.pid"));

    clearDevSessionPid(DevProcessKind::agent);
    EXPECT_FALSE(RuntimeMarkers::exists("appcorvane-agent.pid"));
    // Clearing again with no file present must do nothing and raise no error.
    clearDevSessionPid(DevProcessKind::agent);
}

TEST_F(OrphanCleanupTest, StartupStopsTheRecordedTreesAndConsumesEveryPidFile)
{
    const qint64 agent = spawnSleeper();
    const qint64 publish = spawnSleeper();
    // Written by hand with surrounding blanks and a line break, which the parser has to tolerate.
    // The other file takes the normal route through registerDevSessionPid.
    RuntimeMarkers::write("appcorvane-agent.pid", "  " + identityLine(agent) + " \n");
    registerDevSessionPid(DevProcessKind::cloudPublish, publish);

    // Uses the default killer, so both sleepers receive real signals and must really end.
    runDevCleanup();

    EXPECT_TRUE(waitUntil([&] { return reapIfEnded(agent) && reapIfEnded(publish); }));
    EXPECT_FALSE(RuntimeMarkers::exists("appcorvane-agent.pid"));
    EXPECT_FALSE(RuntimeMarkers::exists("appcorvane-cloud-publish.pid"));
}

TEST_F(OrphanCleanupTest, PidFilesThatDoNotNameTheRecordedProcessStopNothing)
{
    const qint64 live = spawnSleeper();
    const auto identity = ProcessIdentity::of(live);
    struct Case {
        const char* name;
        QByteArray content;
    };
    // Each content is wrong in one way. The last two well-formed ones carry the live pid with a
    // start time one too high or with a foreign boot id, so the pid alone would match.
    const Case cases[] = {
        { "letters", "abc\n" },
        { "zero", "0\n" },
        // A bare pid cannot be told apart from a reused one.
        { "pid alone", QByteArray::number(live) + "\n" },
        { "reused pid",
            QByteArray::number(live) + ' ' + QByteArray::number(identity->startTime + 1) + ' '
                + identity->bootId.toLatin1() },
        { "other boot",
            QByteArray::number(live) + ' ' + QByteArray::number(identity->startTime) + " another-boot" },
        { "empty", "" },
    };
    for (const Case& c : cases) {
        RecordingKiller recording;
        RuntimeMarkers::write("appcorvane-agent.pid", c.content);
        runDevCleanup(recording.killer);
        EXPECT_TRUE(recording.sent.empty()) << c.name;
        // The file goes even when nothing was stopped; otherwise each later start would meet the
        // same useless marker.
        EXPECT_FALSE(RuntimeMarkers::exists("appcorvane-agent.pid")) << c.name;
    }
    EXPECT_TRUE(isRunning(live));
}

// Both files carry the true identity of a live process. Only the way they are stored can be the
// reason to refuse them.
TEST_F(OrphanCleanupTest, PlantedOrLinkedPidFilesAreDeletedAndNeverActedOn)
{
    const qint64 victim = spawnSleeper();
    // The real file lies elsewhere and the marker is just a link to it, so following the link
    // would yield a perfectly valid line.
    const QString elsewhere = folder.write("elsewhere/line", identityLine(victim));
    ASSERT_TRUE(QFile::link(elsewhere, folder.file("appcorvane-agent.pid")));
    folder.write("appcorvane-cloud-publish.pid", identityLine(victim));
    // Giving a file to another user takes root. Without root the file is made writable for
    // everyone instead.
    if (::geteuid() == 0)
        ASSERT_EQ(
            ::chown(QFile::encodeName(folder.file("appcorvane-cloud-publish.pid")).constData(), 65534, 65534),
            0);
    else
        ::chmod(QFile::encodeName(folder.file("appcorvane-cloud-publish.pid")).constData(), 0666);

    RecordingKiller recording;
    runDevCleanup(recording.killer);

    if (::geteuid() == 0) {
        EXPECT_TRUE(recording.sent.empty());
    }
    EXPECT_TRUE(isRunning(victim));
    EXPECT_FALSE(RuntimeMarkers::exists("appcorvane-agent.pid"));
    EXPECT_FALSE(RuntimeMarkers::exists("appcorvane-cloud-publish.pid"));
    // Deleting the marker must remove the link and leave the file it points to untouched.
    EXPECT_EQ(readFile(elsewhere), identityLine(victim));
}

TEST_F(OrphanCleanupTest, OwnershipRecordRoundTrip)
{
    const qint64 runner = spawnSleeper();
    // The last two values are left out by the caller. The stored record still has a start time, so
    // it is looked up from the pid while writing.
    recordOwnedRunner({ "/work/shop/shop_server", runner, std::nullopt, std::nullopt });
    const QByteArray bytes = readFile(folder.file("appcorvane-runner.json"));
    // Pins the compact form and the order of the leading keys in the file.
    EXPECT_TRUE(bytes.startsWith("{\"serverDir\":\"/work/shop/shop_server\",\"pid\":"
        + QByteArray::number(runner) + ",\"startTime\":"))
        << bytes.toStdString();

    const auto owned = readOwnedRunner();
    ASSERT_TRUE(owned);
    EXPECT_EQ(owned->serverDir, "/work/shop/shop_server");
    EXPECT_EQ(owned->pid, runner);
    EXPECT_TRUE(owned->isCurrent());
    // Paths are compared after tidying, so "/./" makes no difference, but the pid must agree as
    // well.
    EXPECT_TRUE(owned->matches("/work/shop/./shop_server", runner));
    EXPECT_FALSE(owned->matches("/work/shop/shop_server", runner + 1));
    EXPECT_FALSE(owned->matches("/work/SHOP/shop_server", runner));
    // Only the case of the letters differs from the recorded path: a mismatch by default, a match
    // when the host is Windows.
    EXPECT_TRUE(owned->matches("/work/SHOP/shop_server", runner, HostPlatform(HostOs::windows)));

    clearOwnedRunner();
    EXPECT_FALSE(readOwnedRunner());

    // A runner that has already ended leaves no record.
    ::kill(static_cast<pid_t>(runner), SIGKILL);
    // A killed child stays in the process table until it is reaped and could still yield an
    // identity, so the test waits for that before recording again.
    ASSERT_TRUE(waitUntil([&] { return reapIfEnded(runner); }));
    recordOwnedRunner({ "/work/shop/shop_server", runner, std::nullopt, std::nullopt });
    EXPECT_FALSE(RuntimeMarkers::exists("appcorvane-runner.json"));
}

TEST_F(OrphanCleanupTest, DamagedOwnershipRecordsReadAsNone)
{
    // In turn: a pid with a fraction part, a pid as text, a folder that is a number, missing start
    // time and boot id, a negative start time, an array in place of an object, and text that
    // breaks off.
    const char* records[] = {
        R"({"serverDir":"/s","pid":12.0,"startTime":1,"bootId":"b"})",
        R"({"serverDir":"/s","pid":"12","startTime":1,"bootId":"b"})",
        R"({"serverDir":7,"pid":12,"startTime":1,"bootId":"b"})",
        R"({"serverDir":"/s","pid":12})",
        R"({"serverDir":"/s","pid":12,"startTime":-1,"bootId":"b"})",
        R"(["/s",12])",
        R"({"serverDir":"/s",)",
    };
    for (const char* record : records) {
        RuntimeMarkers::write("appcorvane-runner.json", record);
        EXPECT_FALSE(readOwnedRunner()) << record;
    }
    // The counterpart to the damaged records: another key order and an unknown key are accepted.
    // Process 12 need not exist with that start time, because reading checks the form and
    // isCurrent() the process.
    RuntimeMarkers::write(
        "appcorvane-runner.json", R"({"pid":12,"serverDir":"/s","bootId":"b","startTime":1,"x":0})");
    EXPECT_TRUE(readOwnedRunner());
}

namespace {

// One row of the reclaim table: what the probe reports, on which host, and which of the three
// possible actions should follow.
struct ReclaimCase {
    const char* name;
    RunnerReclaimProbe::Kind kind;
    // Offset from the recorded pid of the pid the manifest names; none: no manifest.
    std::optional<int> manifestPidOffset;
    bool manifestFinished;
    HostOs host;
    bool expectStopRequest;
    bool expectSigterm;
    bool expectPostgres;
};

} // namespace

// Runs the whole decision with probe, signals and database stop replaced, so that each row shows
// exactly which actions are taken.
TEST_F(OrphanCleanupTest, ReclaimDecisionTable)
{
    using Kind = RunnerReclaimProbe::Kind;
    // Everything depends on the manifest naming the recorded pid. A live runner is then asked to
    // stop, and on Windows its Postgres is stopped too. If no runner answers, an unfinished
    // manifest leads to SIGTERM, except on Windows. Another pid, a missing manifest or an
    // incompatible runner leads to nothing.
    const ReclaimCase cases[] = {
        { "live runner with the recorded pid", Kind::live, 0, false, HostOs::linux, true, false, false },
        { "live runner on a Windows host", Kind::live, 0, false, HostOs::windows, true, false, true },
        { "live runner started by someone else", Kind::live, 1, false, HostOs::linux, false, false, false },
        { "stale manifest still running", Kind::noRunner, 0, false, HostOs::linux, false, true, false },
        { "stale manifest of a finished runner", Kind::noRunner, 0, true, HostOs::linux, false, false,
            false },
        { "stale manifest on a Windows host", Kind::noRunner, 0, false, HostOs::windows, false, false,
            false },
        { "stale manifest of another pid", Kind::noRunner, 1, false, HostOs::linux, false, false, false },
        { "no manifest", Kind::noRunner, std::nullopt, false, HostOs::linux, false, false, false },
        { "incompatible runner", Kind::other, 0, false, HostOs::linux, false, false, false },
    };
    // One process can serve all rows because signals are only recorded, so it is still alive for
    // the next.
    const qint64 runner = spawnSleeper();
    for (const ReclaimCase& c : cases) {
        // Written anew for each row, since the reclaim before it used up the record.
        recordOwnedRunner({ "/p/server", runner, std::nullopt, std::nullopt });
        RecordingKiller recording;
        RunnerReclaimer reclaimer;
        // The host is set per row, so the Windows decisions can be tested on any machine.
        reclaimer.host = HostPlatform(c.host);
        reclaimer.killer = &recording.killer;
        int stopRequests = 0;
        QStringList probed;
        QStringList postgres;
        // The folder is taken by value because a coroutine may outlive the caller's argument. The
        // locals captured by reference last until waitFor has returned.
        reclaimer.probe = [&](QString serverDir) -> QCoro::Task<RunnerReclaimProbe> {
            probed << serverDir;
            // The record is gone before anything is tried.
            EXPECT_FALSE(RuntimeMarkers::exists("appcorvane-runner.json")) << c.name;
            RunnerReclaimProbe probe;
            probe.kind = c.kind;
            // Offset 0 gives the recorded pid and 1 a different one. Without an offset the pid
            // stays unset, which stands for no manifest.
            if (c.manifestPidOffset)
                probe.manifestPid = runner + *c.manifestPidOffset;
            probe.manifestFinished = c.manifestFinished;
            probe.stop = [&]() -> QCoro::Task<> {
                ++stopRequests;
                co_return;
            };
            co_return probe;
        };
        reclaimer.stopPostgres = [&](QString serverDir) -> QCoro::Task<> {
            postgres << serverDir;
            co_return;
        };
        QCoro::waitFor(reclaimer.reclaim());

        // The probe is asked exactly once in every row, even in those where nothing is done
        // afterwards.
        EXPECT_EQ(probed, QStringList { "/p/server" }) << c.name;
        EXPECT_EQ(stopRequests, c.expectStopRequest ? 1 : 0) << c.name;
        std::vector<std::pair<qint64, int>> expectedSignals;
        if (c.expectSigterm)
            expectedSignals.emplace_back(runner, SIGTERM);
        // The whole list is compared, so a second signal, such as a later SIGKILL, would fail the
        // row too.
        EXPECT_EQ(recording.sent, expectedSignals) << c.name;
        EXPECT_EQ(postgres, c.expectPostgres ? QStringList { "/p/server" } : QStringList {}) << c.name;
        EXPECT_FALSE(RuntimeMarkers::exists("appcorvane-runner.json")) << c.name;
    }
}

TEST_F(OrphanCleanupTest, ReclaimNeverActsOnAPidThatNowNamesAnotherProcess)
{
    const qint64 runner = spawnSleeper();
    const auto identity = ProcessIdentity::of(runner);
    Json record = Json::object();
    record["serverDir"] = "/p/server";
    record["pid"] = runner;
    // Five off the true value, as if the pid had been given to a new process since the record was
    // written.
    record["startTime"] = identity->startTime + 5;
    record["bootId"] = identity->bootId.toStdString();
    // Written directly, because recordOwnedRunner would look up the true start time and the record
    // would fit.
    RuntimeMarkers::write("appcorvane-runner.json", jsonBytes(record, -1));

    RecordingKiller recording;
    RunnerReclaimer reclaimer;
    reclaimer.killer = &recording.killer;
    bool probed = false;
    reclaimer.probe = [&](QString) -> QCoro::Task<RunnerReclaimProbe> {
        probed = true;
        RunnerReclaimProbe probe;
        // With a matching pid and no finished manifest this answer leads to SIGTERM in the table
        // above. Only the identity check stands between the record and a signal.
        probe.kind = RunnerReclaimProbe::Kind::noRunner;
        probe.manifestPid = runner;
        co_return probe;
    };
    QCoro::waitFor(reclaimer.reclaim());
    // The record is dropped before the probe, so no runner is contacted on behalf of a stranger's
    // pid.
    EXPECT_FALSE(probed);
    EXPECT_TRUE(recording.sent.empty());
    EXPECT_FALSE(RuntimeMarkers::exists("appcorvane-runner.json"));
}

TEST_F(OrphanCleanupTest, MarkersNamingPidOneOrLessAreRefusedBeforeAnySignal)
{
    // Signalling pid 1's group, or -1, would reach every process of the user. A marker that
    // names init with its true start time must not get that far.
    ASSERT_TRUE(ProcessIdentity::of(1)) << "this machine shows no pid 1";
    // The first line is a true identity and would pass every comparison of start time and boot id.
    // It has to be refused for the number alone.
    for (const QByteArray& content : { identityLine(1), QByteArray("-1 0 ") + currentBootId().toLatin1() }) {
        RecordingKiller recording;
        RuntimeMarkers::write("appcorvane-agent.pid", content);
        runDevCleanup(recording.killer);
        EXPECT_TRUE(recording.sent.empty()) << content.toStdString();
        EXPECT_FALSE(RuntimeMarkers::exists("appcorvane-agent.pid"));
    }

    const auto init = ProcessIdentity::of(1);
    for (const qint64 pid : { qint64(1), qint64(0), qint64(-1) }) {
        Json record = Json::object();
        record["serverDir"] = "/p/server";
        record["pid"] = pid;
        // The true values of pid 1 are used so that no mismatch of identity can hide a missing
        // check of the range.
        record["startTime"] = init->startTime;
        record["bootId"] = init->bootId.toStdString();
        RuntimeMarkers::write("appcorvane-runner.json", jsonBytes(record, -1));
        EXPECT_FALSE(readOwnedRunner()) << pid;

        RecordingKiller recording;
        RunnerReclaimer reclaimer;
        reclaimer.killer = &recording.killer;
        // Again the answer that would lead to SIGTERM, with the same pid in the manifest. The pid
        // is captured by value for this round.
        reclaimer.probe = [pid](QString) -> QCoro::Task<RunnerReclaimProbe> {
            RunnerReclaimProbe probe;
            probe.kind = RunnerReclaimProbe::Kind::noRunner;
            probe.manifestPid = pid;
            co_return probe;
        };
        QCoro::waitFor(reclaimer.reclaim());
        EXPECT_TRUE(recording.sent.empty()) << pid;
    }
}

// Reclaiming is an attempt: a runner that breaks off during the stop request must not turn into an
// error for the caller.
TEST_F(OrphanCleanupTest, ReclaimSwallowsFailuresOfTheStopRequest)
{
    const qint64 runner = spawnSleeper();
    recordOwnedRunner({ "/p/server", runner, std::nullopt, std::nullopt });
    RunnerReclaimer reclaimer;
    reclaimer.probe = [&](QString) -> QCoro::Task<RunnerReclaimProbe> {
        RunnerReclaimProbe probe;
        probe.kind = RunnerReclaimProbe::Kind::live;
        probe.manifestPid = runner;
        probe.stop = []() -> QCoro::Task<> {
            throw Failure(QStringLiteral("The runner closed the connection."));
            // Not reached, but it makes the lambda a coroutine, so the failure is stored in the
            // task and surfaces when that is awaited.
            co_return;
        };
        co_return probe;
    };
    EXPECT_NO_THROW(QCoro::waitFor(reclaimer.reclaim()));
    // The record is gone despite the failure, so the attempt is not repeated on its account.
    EXPECT_FALSE(readOwnedRunner());
}

// Goes through three situations: markers written by this run, markers of another window first open
// and then ended, and markers whose writer cannot be read.
TEST_F(OrphanCleanupTest, MarkersOfAnotherWindowThatIsStillRunningAreLeftAlone)
{
    // Markers name the run of the application that wrote them.
    const qint64 child = spawnSleeper();
    registerDevSessionPid(DevProcessKind::agent, child);
    const auto pidRecord = parsePidRecord(readFile(folder.file("appcorvane-agent.pid")));
    ASSERT_TRUE(pidRecord);
    EXPECT_EQ(pidRecord->process, ProcessIdentity::of(child));
    EXPECT_EQ(pidRecord->owner, RuntimeMarkers::currentOwner());
    recordOwnedRunner({ "/p/server", child, std::nullopt, std::nullopt });
    ASSERT_TRUE(readOwnedRunner());
    EXPECT_EQ(readOwnedRunner()->owner, RuntimeMarkers::currentOwner());

    // Another window of the application, still open, started these children.
    const qint64 otherWindow = spawnSleeper();
    const auto other = ProcessIdentity::of(otherWindow);
    // The full form of a pid line has five fields: pid, start time and boot id of the process,
    // then pid and start time of the window that wrote it.
    const QByteArray agentLine = identityLine(child) + ' ' + QByteArray::number(otherWindow) + ' '
        + QByteArray::number(other->startTime) + '\n';
    Json record = Json::object();
    record["serverDir"] = "/p/server";
    record["pid"] = child;
    record["startTime"] = ProcessIdentity::of(child)->startTime;
    record["bootId"] = currentBootId().toStdString();
    // The same two owner values in the JSON record. A start time goes with the pid so that a
    // reused number is not taken for the open window.
    record["ownerPid"] = otherWindow;
    record["ownerStartTime"] = other->startTime;
    const auto writeMarkers = [&] {
        RuntimeMarkers::write("appcorvane-agent.pid", agentLine);
        RuntimeMarkers::write("appcorvane-runner.json", jsonBytes(record, -1));
    };
    // The answer is chosen so that a reclaim that gets as far as the probe sends SIGTERM. Zero
    // probes therefore means that it stopped at the owner.
    const auto reclaimWith = [&](RecordingKiller& recording, int& probes) {
        RunnerReclaimer reclaimer;
        reclaimer.killer = &recording.killer;
        reclaimer.probe = [&](QString) -> QCoro::Task<RunnerReclaimProbe> {
            ++probes;
            RunnerReclaimProbe probe;
            probe.kind = RunnerReclaimProbe::Kind::noRunner;
            probe.manifestPid = child;
            co_return probe;
        };
        QCoro::waitFor(reclaimer.reclaim());
    };

    writeMarkers();
    {
        RecordingKiller recording;
        runDevCleanup(recording.killer);
        int probes = 0;
        reclaimWith(recording, probes);
        EXPECT_TRUE(recording.sent.empty());
        // The owner is checked before the probe, so another window's runner is not even contacted.
        EXPECT_EQ(probes, 0);
        // Left alone means unchanged to the byte, not removed and written again.
        EXPECT_EQ(readFile(folder.file("appcorvane-agent.pid")), agentLine);
        EXPECT_TRUE(RuntimeMarkers::exists("appcorvane-runner.json"));
    }

    // Once that window has ended, what it left behind is an orphan like any other.
    ::kill(static_cast<pid_t>(otherWindow), SIGKILL);
    // Waiting for the reaping matters: until then the window could still pass for a running
    // process, and its markers would be spared.
    ASSERT_TRUE(waitUntil([&] { return reapIfEnded(otherWindow); }));
    {
        RecordingKiller recording;
        // The markers are not rewritten. The files the first round spared are the ones used up
        // now.
        runDevCleanup(recording.killer);
        int probes = 0;
        reclaimWith(recording, probes);
        EXPECT_EQ(probes, 1);
        ASSERT_FALSE(recording.sent.empty());
        // Both markers name the same child and the pid files are handled first, so the last signal
        // is the one sent by the reclaim.
        EXPECT_EQ(recording.sent.back(), std::make_pair(child, SIGTERM));
        EXPECT_FALSE(RuntimeMarkers::exists("appcorvane-agent.pid"));
        EXPECT_FALSE(RuntimeMarkers::exists("appcorvane-runner.json"));
    }

    // A writer that does not parse makes the marker damaged, not someone else's.
    for (const QByteArray& damaged : { identityLine(child) + " x 12", identityLine(child) + " 0 12" }) {
        // The child's part of the line is correct in both cases. Only the owner's pid is bad, once
        // a letter and once zero.
        RuntimeMarkers::write("appcorvane-agent.pid", damaged);
        EXPECT_FALSE(parsePidRecord(damaged)) << damaged.toStdString();
        RecordingKiller recording;
        runDevCleanup(recording.killer);
        EXPECT_TRUE(recording.sent.empty());
        // A damaged marker is deleted without a signal. If it counted as another window's, it
        // would stay for good.
        EXPECT_FALSE(RuntimeMarkers::exists("appcorvane-agent.pid"));
    }
    // Text in place of the owner's pid makes the whole record unreadable; it is not treated as a
    // record without an owner.
    record["ownerPid"] = "someone";
    RuntimeMarkers::write("appcorvane-runner.json", jsonBytes(record, -1));
    EXPECT_FALSE(readOwnedRunner());
}
