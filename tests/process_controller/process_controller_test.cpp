// The runner of the open project end to end: the controller launches the fake `vellmarch` and
// the fake `flutter`/`dart` commands as it would the real ones, attaches over real sockets and
// stops real processes.

#include "app/process/process_killer.h"
#include "app/process/runner_ownership.h"
#include "app/process/vellmarch_process_controller.h"
#include "app/runner/runner_discovery.h"
#include "app/session/project_session.h"
#include "app/util/debug_log.h"
#include "app/util/preferences.h"
#include "tests/process_controller/controller_fixture.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <csignal>

#include <utility>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// Runs the controller against real fake-runner processes. The waits pump the event loop, because
// the controller's work moves on there, and each returns false when its condition was not met, so
// a test can assert on it. Tests for Windows swap in a killer that only records.
class processController : public ControllerFixture {
protected:
    // Members of this class are destroyed before the base destructor runs, and that destructor
    // still stops the controller. Without the switch back, the controller would use a killer that
    // is already gone.
    ~processController() override
    {
        // The recording killer goes before the fixture ends the controller.
        if (controller)
            controller->processKiller = &ProcessKiller::instance();
    }

    // Opens the project and waits until its runner runs; the runner's pid, or 0 when it did not.
    qint64 runProject(const QString& project)
    {
        // A controller made earlier is kept, so a test can install its killer or database hook
        // before the project opens, and a loop can take several projects through one controller.
        if (!controller)
            makeController();
        open(project);
        // A start that fails puts the controller's log into the test's report, since the log is
        // what tells why. The 0 returned then lets the caller stop at its own check that the pid
        // is above zero.
        if (!runningNow()) {
            ADD_FAILURE() << messages(controller->log()).join('\n').toStdString();
            return 0;
        }
        return controller->pid().value_or(0);
    }

    bool runningNow()
    {
        return pumpUntil([&] { return controller->state() == ProcessState::running; });
    }
    bool idleNow()
    {
        return pumpUntil([&] { return controller->state() == ProcessState::idle; });
    }
    bool processGone(qint64 pid)
    {
        return pumpUntil([&] { return !ProcessKiller::isRunning(pid); });
    }

    // How many `method` requests the runner the controller launched has received.
    int requestsReceived(const std::string& method)
    {
        // The count comes from the fake runner's own record, read over its control channel, so it
        // shows what arrived there and not what the controller believes it sent. An answer without
        // a list counts as 0.
        const FakeJson answer = control(FakeJson { { "cmd", "requests" } });
        int received = 0;
        for (const FakeJson& request : answer.value("requests", FakeJson::array()))
            received += request["method"] == method ? 1 : 0;
        return received;
    }

    // A killer for a Windows host that records what it is asked instead of acting.
    void useWindowsKiller()
    {
        // Signals and terminations go into one list, a termination with 0 in place of the signal.
        // An empty list thus shows that neither way was taken.
        windowsKiller.sendSignal = [this](qint64 target, int signal) {
            signalsSent.emplace_back(target, signal);
            return true;
        };
        windowsKiller.terminateProcess = [this](qint64 pid) { signalsSent.emplace_back(pid, 0); };
        // Whatever program is asked for, no process starts: the answer is a success with one row
        // in tasklist's CSV form, naming pid 4242. A liveness check for 4242 therefore finds it
        // alive.
        windowsKiller.launcher = [this](ProcessSpec spec) -> QCoro::Task<ProcessResult> {
            programsRun.append(spec.program);
            ProcessResult result;
            result.started = true;
            result.exitCode = 0;
            result.standardOutput = "\"postgres.exe\",\"4242\",\"Console\",\"1\",\"9,000 K\"\r\n";
            co_return result;
        };
        // The controller is given the address of a member of this fixture, which is why the
        // destructor has to take it back.
        controller->processKiller = &windowsKiller;
    }

    // Waits for an outside process without running the event loop, so that nothing it wrote is
    // read meanwhile.
    static bool sleepUntilWithoutEvents(const std::function<bool()>& condition)
    {
        // Sleeping blocks the thread on purpose. Pumping would deliver the runner's output to the
        // controller, and the order that the caller wants to set up would be lost.
        QDeadlineTimer limit(kHangMs);
        while (!condition()) {
            if (limit.hasExpired())
                return false;
            QThread::msleep(2);
        }
        return true;
    }

    // The platform is handed in, so the Windows branches can be tested on a host that is not
    // Windows.
    ProcessKiller windowsKiller { HostPlatform(HostOs::windows) };
    std::vector<std::pair<qint64, int>> signalsSent;
    QStringList programsRun;
};

TEST_F(processController, OpeningAProjectFetchesPackagesLaunchesTheRunnerAndStopsItCleanly)
{
    const QString project = makeProject(QStringLiteral("shop"));
    root.write(QStringLiteral("shop/shop_flutter/pubspec.yaml"),
        "name: shop_flutter\ndependencies:\n  flutter:\n    sdk: flutter\n");
    // A package in a folder whose name starts with a dot must not add a fetch: the calls compared
    // below hold the workspace's alone.
    root.write(QStringLiteral("shop/.hidden/pubspec.yaml"), "name: hidden\n");
    // An empty scenario asks for nothing special, so the fake runner registers, answers and stops
    // in its ordinary way.
    setScenario(FakeJson::object());
    makeController();
    open(project);

    ASSERT_TRUE(runningNow()) << messages(controller->log()).join('\n').toStdString();
    // One fetch for the workspace, with Flutter since one of its packages uses it.
    EXPECT_EQ(pubCalls(), QStringList { QStringLiteral("flutter ") + project });
    EXPECT_EQ(controller->serverDirectory(), serverOf(project));
    EXPECT_TRUE(controller->ownsRunner());
    EXPECT_FALSE(controller->error());

    const qint64 pid = *controller->pid();
    const QStringList lines = messages(controller->log());
    EXPECT_TRUE(lines.contains(QStringLiteral("flutter pub get (shop)")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Resolved package:vellmarch → ") + vellmarchPackage));
    EXPECT_TRUE(lines.contains(QStringLiteral("vellmarch runner start")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Starting Vellmarch runner (pid %1)").arg(pid)));
    // Colour escapes are gone, and so are blank output lines.
    EXPECT_TRUE(lines.contains(QStringLiteral("Building the server")));
    EXPECT_FALSE(lines.contains(QString()));
    EXPECT_FALSE(lines.contains(QStringLiteral("   ")));

    // The ownership record names both the server folder and the pid, and must match on the two
    // together. It exists while the launched runner lives and is gone after the clean stop below.
    const std::optional<OwnedRunner> owned = readOwnedRunner();
    ASSERT_TRUE(owned);
    EXPECT_TRUE(owned->matches(serverOf(project), pid));
    // Output after the registration is not logged.
    const qsizetype before = messages(controller->log()).size();
    EXPECT_EQ(control(FakeJson { { "cmd", "status" } })["ok"], true);
    pumpFor(500ms);
    EXPECT_EQ(messages(controller->log()).size(), before);

    Running<void> stopping(controller->stop());
    ASSERT_TRUE(pumpUntil([&] { return stopping.finished(); }));
    stopping.get();
    EXPECT_EQ(controller->state(), ProcessState::idle);
    EXPECT_TRUE(hasLine(QStringLiteral("Stopping the Vellmarch runner.")));
    EXPECT_TRUE(processGone(pid));
    EXPECT_FALSE(readOwnedRunner());
    // A stop that was asked for ends the watch as well. When a runner ends without being asked,
    // the watch goes on, as the test of the exit codes shows.
    EXPECT_FALSE(controller->isWatching());
}

TEST_F(processController, OutputWrittenBeforeTheRegistrationIsLoggedEvenWhenTheRegistrationIsSeenFirst)
{
    const QString project = makeProject(QStringLiteral("shop"));
    setScenario(FakeJson { { "preRegisterLines", FakeJson::array({ "last word before registering" }) } });
    makeController();
    // The helper that opens a project pumps until the opening has finished, which could already
    // read the runner's output. Here the opening is held and pumped only as far as the launch
    // line.
    Running<void> opening(session.openPath(project));
    // Up to the launch, and not a turn of the loop further: the runner's output stays unread.
    ASSERT_TRUE(pumpUntil([&] { return hasLine(QStringLiteral("vellmarch runner start")); }));
    // The runner writes its lines and then registers while the application is busy elsewhere.
    const QString manifest = runnerManifestPath(serverOf(project));
    // The manifest is the runner's registration. Once the file exists, the lines written before it
    // are waiting in the pipe, since no event has been handled that could have read them.
    ASSERT_TRUE(sleepUntilWithoutEvents([&] { return QFileInfo::exists(manifest); }));
    // The next look for the registration comes before the output is read.
    clock.advance(ProcessControllerLimits {}.registrationPoll);

    ASSERT_TRUE(runningNow()) << messages(controller->log()).join('\n').toStdString();
    ASSERT_TRUE(pumpUntil([&] { return opening.finished(); }));
    opening.get();
    const QStringList lines = messages(controller->log());
    // The pid line was among the output still unread when the registration could first be seen, so
    // finding it shows that the controller emptied the pipe before it stopped logging.
    EXPECT_TRUE(lines.contains(QStringLiteral("Starting Vellmarch runner (pid %1)").arg(*controller->pid())))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("Building the server")));
    EXPECT_TRUE(lines.contains(QStringLiteral("last word before registering")));
}

TEST_F(processController, AttachesToARunnerThatIsAlreadyRunningWithoutFetchingPackages)
{
    const QString project = makeProject(QStringLiteral("notes"));
    // This runner is started by the test and not by the controller, and it is up before the
    // project opens. The controller must find it, which leaves nothing to fetch or launch.
    fake::FakeRunnerProcess outside(serverOf(project));
    ASSERT_TRUE(outside.start());
    makeController();
    open(project);

    ASSERT_TRUE(runningNow());
    EXPECT_TRUE(pubCalls().isEmpty());
    EXPECT_FALSE(controller->ownsRunner());
    EXPECT_EQ(controller->pid(), outside.pid());
    EXPECT_TRUE(hasLine(
        QStringLiteral("Attaching to the Vellmarch runner already running for this project (pid %1). It "
                       "was started outside App Corvane; closing the project stops it.")
            .arg(outside.pid())));
    EXPECT_FALSE(hasLine(QStringLiteral("vellmarch runner start")));

    // Closing the project stops it.
    session.closeProject();
    EXPECT_TRUE(idleNow());
    // The exit code of 0 shows that the runner left in an orderly way, though the controller had
    // not launched it.
    EXPECT_EQ(outside.waitForExit(), 0);
}

TEST_F(processController, RunnerThatEndsWhileFollowedIsReportedByItsExitCode)
{
    struct Case {
        int exitCode;
        const char* manifest;
        std::optional<QString> error;
    };
    // What the manifest says decides the message. Finished with code 0 is a stop from outside and
    // no error; finished with 3 names the code; a manifest left as it was gives no reason, so the
    // 9 is not mentioned and the end is called unexpected.
    const std::vector<Case> cases {
        { 0, "finished", std::nullopt },
        { 3, "finished", QStringLiteral("The Vellmarch runner stopped with exit code 3.") },
        { 9, "keep", QStringLiteral("The Vellmarch runner stopped unexpectedly.") },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
        const QString project = makeProject(QStringLiteral("app%1").arg(index++));
        auto outside = std::make_unique<fake::FakeRunnerProcess>(serverOf(project));
        ASSERT_TRUE(outside->start());
        // All cases go through the same controller, so an error left by one case must be gone
        // again when the next project runs and ends.
        if (!controller)
            makeController();
        open(project);
        ASSERT_TRUE(runningNow());

        FakeJson exit { { "cmd", "exit" }, { "code", c.exitCode }, { "manifest", c.manifest } };
        // The code goes into the manifest only for a finished runner. The controller did not
        // launch this process, so the manifest is where it can learn the code.
        if (std::string(c.manifest) == "finished")
            exit["exitCode"] = c.exitCode;
        outside->control(exit);
        ASSERT_TRUE(idleNow());
        EXPECT_EQ(controller->error(), c.error);
        if (c.error)
            EXPECT_TRUE(hasLine(*c.error));
        else
            EXPECT_TRUE(hasLine(QStringLiteral("The Vellmarch runner was stopped outside App Corvane.")));
        // Whether the end was clean or not, the project is still open: the controller keeps
        // looking for a new runner and allows a restart.
        EXPECT_TRUE(controller->isWatching());
        EXPECT_TRUE(controller->canRestart());
    }

    // The watch attaches to the next runner that registers.
    auto next = std::make_unique<fake::FakeRunnerProcess>(serverOf(session.projectPath().value()));
    ASSERT_TRUE(next->start());
    ASSERT_TRUE(pumpUntil([&] { return controller->state() == ProcessState::running; }, 250ms));
    EXPECT_EQ(controller->pid(), next->pid());
}

TEST_F(processController, RunnerThatNeverRegistersKeepsStartingUntilTheProjectCloses)
{
    const QString project = makeProject(QStringLiteral("slow"));
    setScenario(FakeJson { { "neverRegister", true } });
    makeController();
    open(project);

    ASSERT_TRUE(pumpUntil([&] { return hasLine(QStringLiteral("Building the server")); }));
    // The pid is known before any registration, because the controller takes it from the line the
    // runner prints when it starts.
    const qint64 pid = *controller->pid();
    // There is no overall limit on the registration.
    pumpFor(60s, 500ms);
    EXPECT_EQ(controller->state(), ProcessState::starting);
    // A start still under way does not offer a restart, however long it lasts.
    EXPECT_FALSE(controller->canRestart());
    EXPECT_TRUE(ProcessKiller::isRunning(pid));

    session.closeProject();
    EXPECT_TRUE(idleNow());
    EXPECT_TRUE(processGone(pid));
    // Closing the project in the middle of a start is not a failure. The runner is ended and its
    // ownership record removed, although it had not registered.
    EXPECT_FALSE(controller->error());
    EXPECT_FALSE(readOwnedRunner());
}

TEST_F(processController, RunnerThatExitsBeforeRegisteringFailsWithItsExitCode)
{
    const QString project = makeProject(QStringLiteral("broken"));
    setScenario(FakeJson { { "exitBeforeRegister", 1 } });
    makeController();
    open(project);

    const QString expected
        = QStringLiteral("Exception: The Vellmarch runner did not start (`vellmarch runner start` exited "
                         "with code 1). The server log has its output.");
    // The wait is for the exact sentence and not for the idle state, since a controller that has
    // not begun its start could be idle too.
    ASSERT_TRUE(pumpUntil([&] { return controller->error() == expected; }));
    EXPECT_EQ(controller->state(), ProcessState::idle);
    const QStringList lines = messages(controller->log());
    // The watch has to begin before the error is logged, so a runner that registers after the
    // failure can still be noticed.
    EXPECT_LT(
        lines.indexOf(QStringLiteral("runner: watching ") + serverOf(project)), lines.indexOf(expected));
    // The watch ignores the runner that just failed.
    EXPECT_TRUE(controller->isWatching());
    ASSERT_TRUE(controller->ignoredPid());
    EXPECT_TRUE(hasLine(QStringLiteral("Starting Vellmarch runner (pid %1)").arg(*controller->ignoredPid())));
    EXPECT_TRUE(controller->canRestart());

    // A runner killed by a signal reports the signal's number, negated.
    setScenario(FakeJson { { "signalBeforeRegister", SIGKILL } });
    Running<void> restarting(controller->restart());
    // The restart finishes only when the new attempt has ended, so its error can be read right
    // away. SIGKILL is signal 9, which gives the code -9 in the sentence.
    ASSERT_TRUE(pumpUntil([&] { return restarting.finished(); }));
    EXPECT_EQ(controller->error(),
        QStringLiteral("Exception: The Vellmarch runner did not start (`vellmarch runner start` "
                       "exited with code -9). The server log has its output."));
}

TEST_F(processController, FailedDependencyResolutionEndsWithItsSentenceAndNoLaunch)
{
    const QString project = makeProject(QStringLiteral("offline"));
    // The fake fetch ends with this code, and the sentence expected below has to carry both the
    // code and the name of the project's folder.
    setEnvironment("FAKE_PUB_EXIT", QStringLiteral("69"));
    makeController();
    open(project);

    const QString expected
        = QStringLiteral("Exception: pub get failed in offline (exit 69). See the server log — the "
                         "first run needs a network connection.");
    ASSERT_TRUE(pumpUntil([&] { return controller->error() == expected; }));
    EXPECT_EQ(controller->state(), ProcessState::idle);
    EXPECT_FALSE(controller->isFetchingDependencies());
    const QStringList lines = messages(controller->log());
    // The tool's own explanation must stand in the log before the controller's sentence, which
    // sends the user there to read it.
    EXPECT_LT(
        lines.indexOf(QStringLiteral("Could not reach the package repository.")), lines.indexOf(expected));
    EXPECT_FALSE(lines.contains(QStringLiteral("vellmarch runner start")));
}

TEST_F(processController, MissingCommandLineToolEndsWithTheToolchainSentenceUntilAProbeFindsIt)
{
    const QString project = makeProject(QStringLiteral("notool"));
    cliInstalled = false;
    // The refresh comes before the controller is made, so the start already finds the toolchain
    // without the tool.
    finish(toolchainController->refresh());
    makeController();
    open(project);
    ASSERT_TRUE(pumpUntil([&] { return controller->error().has_value(); }));
    EXPECT_EQ(controller->error(),
        QStringLiteral("Exception: Vellmarch is not installed. Open Settings → Tools to install it."));
    EXPECT_EQ(controller->state(), ProcessState::idle);
    EXPECT_TRUE(controller->canRestart());

    // The toolchain is read again at the next start: after the tool is installed and found, a
    // restart launches it.
    cliInstalled = true;
    finish(toolchainController->refresh());
    // Finding the tool does not start anything by itself here; it is the restart that reads the
    // toolchain again and launches.
    Running<void> restarting(controller->restart());
    ASSERT_TRUE(pumpUntil([&] { return restarting.finished(); }));
    EXPECT_TRUE(runningNow()) << messages(controller->log()).join('\n').toStdString();
    EXPECT_FALSE(controller->error());
    EXPECT_TRUE(controller->ownsRunner());
}

TEST_F(processController, ProjectWithoutAServerPackageFailsWithoutWatching)
{
    // The package depends on the client alone, so the folder holds a valid project but no server.
    root.write(QStringLiteral("clientonly/pubspec.yaml"),
        "name: clientonly\ndependencies:\n  vellmarch_client: ^3.0.0\n");
    makeController();
    open(root.file(QStringLiteral("clientonly")));
    ASSERT_TRUE(pumpUntil([&] { return controller->error().has_value(); }));
    EXPECT_EQ(controller->error(), QStringLiteral("No Vellmarch server package was found in this folder."));
    // Without a server folder there is no place where a runner could register, so there is nothing
    // to watch. A launch that failed does leave a watch behind.
    EXPECT_FALSE(controller->isWatching());
}

TEST_F(processController, ClosingTheProjectWhileFetchingDropsTheStart)
{
    const QString project = makeProject(QStringLiteral("closing"));
    // The fetch is made to sleep, so the project can be closed while it is certainly still
    // running.
    setEnvironment("FAKE_PUB_SLEEP", QStringLiteral("30"));
    makeController();
    open(project);
    // The flag alone would not show that the tool has started. The recorded call and then its
    // first line of output do, so the close really falls in the middle of the fetch.
    ASSERT_TRUE(pumpUntil([&] { return controller->isFetchingDependencies() && pubCalls().size() == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return hasLine(QStringLiteral("Resolving dependencies in closing...")); }));
    session.closeProject();
    EXPECT_TRUE(idleNow());
    // The length of the log at this moment is the mark against which late output of the ended
    // fetch would show.
    const qsizetype linesAtClose = messages(controller->log()).size();

    // The fetch under way is ended with what it started (the tool's own `sleep`), and nothing
    // of it reaches the log or follows it.
    ASSERT_TRUE(pumpUntil([] { return liveDescendantsOf(QCoreApplication::applicationPid()).empty(); }));
    pumpFor(1s);
    EXPECT_EQ(controller->state(), ProcessState::idle);
    EXPECT_FALSE(controller->error());
    EXPECT_EQ(messages(controller->log()).size(), linesAtClose);
    EXPECT_FALSE(hasLine(QStringLiteral("vellmarch runner start")));
    // Neither a package configuration nor a runner manifest may appear: the first would mean that
    // the fetch ran to its end, the second that a launch followed it.
    EXPECT_FALSE(QFile::exists(project + QStringLiteral("/.dart_tool/package_config.json")));
    EXPECT_FALSE(QFile::exists(serverOf(project) + QStringLiteral("/.dart_tool/vellmarch/runner.json")));
}

TEST_F(processController, SwitchingProjectsTwiceQuicklyStartsOnlyTheLast)
{
    const QString first = makeProject(QStringLiteral("first"));
    const QString second = makeProject(QStringLiteral("second"));
    const QString third = makeProject(QStringLiteral("third"));
    makeController();
    open(first);
    ASSERT_TRUE(runningNow()) << messages(controller->log()).join('\n').toStdString();
    // The pid is kept now, because the controller will report another runner after the switch.
    const qint64 firstPid = *controller->pid();

    // Opening waits for the session and not for the runner, so the third project arrives before
    // the second has got as far as its fetch.
    open(second);
    open(third);
    // The state alone is not enough, as the first project's runner may still count as running. The
    // server folder tells which project it belongs to.
    ASSERT_TRUE(pumpUntil([&] {
        return controller->state() == ProcessState::running
            && controller->serverDirectory() == serverOf(third);
    }));
    EXPECT_TRUE(processGone(firstPid));
    for (const QString& call : pubCalls())
        EXPECT_FALSE(call.contains(QStringLiteral("second"))) << call.toStdString();
    EXPECT_FALSE(QFile::exists(serverOf(second) + QStringLiteral("/.dart_tool/vellmarch/runner.json")));
}

TEST_F(processController, StopThatIsNotAnsweredSignalsTheRunner)
{
    struct Case {
        const char* name;
        FakeJson stopHandler;
    };
    // One runner does not answer the request to stop; the other answers but stays. An answer must
    // not be taken for an exit, so both have to end by a signal.
    const std::vector<Case> cases {
        { "no reply", FakeJson { { "noReply", true } } },
        { "reply without leaving", FakeJson { { "result", FakeJson::object() } } },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString project = makeProject(QStringLiteral("stubborn%1").arg(index++));
        setScenario(FakeJson { { "methods", { { "stop", c.stopHandler } } } });
        const qint64 pid = runProject(project);
        ASSERT_GT(pid, 0);

        // Two callers stop at the same time. Both must complete, and the second must not turn the
        // stop into an error.
        Running<void> first(controller->stop());
        Running<void> second(controller->stop());
        ASSERT_TRUE(pumpUntil([&] { return first.finished() && second.finished(); }, 100ms));
        first.get();
        EXPECT_EQ(controller->state(), ProcessState::idle);
        EXPECT_FALSE(controller->error());
        // SIGTERM reached the runner, which stops cleanly on it.
        EXPECT_TRUE(processGone(pid));
        EXPECT_FALSE(readOwnedRunner());
    }
}

TEST_F(processController, RunnerThatDiesAtStartUpShowsItsLastWordsAndStopsPromptly)
{
    const QString project = makeProject(QStringLiteral("dying"));
    // The snapshot answer, the runner's last lines and the end of the connection in one burst;
    // the manifest says why it ended.
    const FakeJson lastWords
        = FakeJson::array({ FakeJson { { "event", "log" }, { "message", "database refused the password" } },
            FakeJson { { "event", "log" }, { "message", "server exited" } } });
    // The runner sends its last log events straight after the snapshot answer and then exits with
    // 3, so the controller meets the end of the connection while those lines are still fresh.
    setScenario(
        FakeJson { { "methods", { { "snapshot", { { "eventsAfter", lastWords }, { "thenExit", 3 } } } } } });
    makeController();
    open(project);

    ASSERT_TRUE(pumpUntil([&] { return controller->error().has_value(); }));
    EXPECT_EQ(controller->state(), ProcessState::idle);
    const QStringList lines = messages(controller->log());
    // Both lines must be there, next to each other and in the order sent: the end of the
    // connection may not overtake or drop what came before it.
    const qsizetype first = lines.indexOf(QStringLiteral("database refused the password"));
    ASSERT_GE(first, 0) << lines.join('\n').toStdString();
    EXPECT_EQ(lines.value(first + 1), QStringLiteral("server exited"));
    EXPECT_EQ(controller->error(), QStringLiteral("The Vellmarch runner stopped unexpectedly."));

    // Every stop completes, also from here, at once.
    Running<void> stopping(controller->stop());
    // The clock moves in steps of 1 ms, so a stop that waited for a time limit with no runner left
    // would be slow to finish.
    ASSERT_TRUE(pumpUntil([&] { return stopping.finished(); }, 1ms));
    stopping.get();
    EXPECT_FALSE(controller->isWatching());
}

TEST_F(processController, FailedSnapshotEndsInTheErrorStateWithRestartAvailable)
{
    const QString project = makeProject(QStringLiteral("snap"));
    setScenario(FakeJson { { "methods",
        { { "snapshot",
            { { "error", { { "code", -32000 }, { "message", "snapshot unavailable" } } } } } } } });
    makeController();
    open(project);

    ASSERT_TRUE(pumpUntil([&] { return controller->error().has_value(); }));
    // The message of the runner's error reply is shown as it came, without the "Exception: " that
    // starts the sentences of a failed launch.
    EXPECT_EQ(controller->error(), QStringLiteral("snapshot unavailable"));
    EXPECT_EQ(controller->state(), ProcessState::idle);
    EXPECT_FALSE(controller->isAttached());
    EXPECT_TRUE(controller->canRestart());
    EXPECT_TRUE(controller->isWatching());
    // The runner that refused the snapshot is alive but no longer attached, so it is found as the
    // ignored pid. A dead one gives 0 and fails the next check.
    const qint64 unanswering
        = ProcessKiller::isRunning(*controller->ignoredPid()) ? *controller->ignoredPid() : 0;
    ASSERT_GT(unanswering, 0);

    // A restart stops the runner that would not answer and launches one that does.
    setScenario(FakeJson::object());
    Running<void> restarting(controller->restart());
    ASSERT_TRUE(pumpUntil([&] { return restarting.finished(); }));
    EXPECT_TRUE(runningNow());
    EXPECT_FALSE(controller->error());
    // The old runner has to be gone and the pid a new one; otherwise the restart could have
    // attached again to the runner that would not answer.
    EXPECT_TRUE(processGone(unanswering));
    EXPECT_NE(controller->pid(), unanswering);
}

TEST_F(processController, RunnerLaunchedForAStartThatFailedIsStoppedWhenTheProjectCloses)
{
    // The launched runner registers, then never answers the snapshot.
    for (const bool closeProject : { true, false }) {
        const QString project
            = makeProject(closeProject ? QStringLiteral("closed") : QStringLiteral("disposed"));
        setScenario(FakeJson { { "methods", { { "snapshot", { { "noReply", true } } } } } });
        makeController();
        open(project);
        ASSERT_TRUE(pumpUntil([&] { return controller->error().has_value(); }));
        EXPECT_EQ(controller->state(), ProcessState::idle);
        // After the failure the launched process is known only as the ignored pid. It still runs
        // and its ownership record still exists, so the controller remains answerable for ending
        // it.
        const qint64 launched = *controller->ignoredPid();
        ASSERT_TRUE(ProcessKiller::isRunning(launched));
        EXPECT_TRUE(readOwnedRunner());

        if (closeProject) {
            session.closeProject();
        } else {
            controller->dispose();
        }
        EXPECT_TRUE(processGone(launched)) << (closeProject ? "closed" : "disposed");
        EXPECT_TRUE(idleNow());
        EXPECT_FALSE(readOwnedRunner());
        // Each round begins with a controller of its own, since the second one leaves it disposed.
        controller.reset();
    }
}

TEST_F(processController, StopWhileFollowingALiveRunnerAgainEndsStoppedWithoutAFailure)
{
    const QString project = makeProject(QStringLiteral("again"));
    const qint64 pid = runProject(project);
    ASSERT_GT(pid, 0);

    // The connection drops; the runner holds its answer to the new snapshot while the user stops.
    ASSERT_EQ(
        control(FakeJson { { "cmd", "onMethod" }, { "method", "snapshot" }, { "hold", true } })["ok"], true);
    ASSERT_EQ(control(FakeJson { { "cmd", "dropClients" } })["ok"], true);
    // The second snapshot request shows that the controller has connected again and now waits for
    // the held answer, which is the moment at which the stop must come.
    ASSERT_TRUE(pumpUntil([&] { return requestsReceived("snapshot") == 2; }));
    Running<void> stopping(controller->stop());
    ASSERT_TRUE(pumpUntil([&] { return stopping.finished(); }));
    EXPECT_TRUE(processGone(pid));
    // More time passes so that the abandoned attempt to follow the runner could still report
    // something. The stop was asked for, so the ending may not be called unexpected.
    pumpFor(2s);

    EXPECT_EQ(controller->state(), ProcessState::idle);
    EXPECT_FALSE(controller->error());
    EXPECT_FALSE(controller->isWatching());
    EXPECT_FALSE(hasLine(QStringLiteral("The Vellmarch runner stopped unexpectedly.")));
}

TEST_F(processController, RunnerThatIsStoppingIsPolledOnTheClockUntilItLeavesThenANewOneIsLaunched)
{
    const QString project = makeProject(QStringLiteral("settle"));
    fake::FakeRunnerProcess leaving(serverOf(project));
    ASSERT_TRUE(leaving.start());
    const qint64 leavingPid = leaving.pid();
    // The stage is set before the project opens, so the controller's first look already finds a
    // runner on its way out.
    ASSERT_EQ(leaving.control(FakeJson { { "cmd", "setStage" }, { "stage", "stopping" } })["ok"], true);
    makeController();
    open(project);

    // During this time the start must do nothing but wait: attaching would follow a runner that is
    // leaving, and launching would put a second one beside it.
    pumpFor(5s, 250ms);
    EXPECT_EQ(controller->state(), ProcessState::starting);
    EXPECT_FALSE(controller->isAttached());
    EXPECT_FALSE(controller->isFetchingDependencies());
    EXPECT_TRUE(pubCalls().isEmpty());

    // Once the look under way has ended, the runner leaves while the clock stands still: the
    // start moves only at the next poll.
    waitUntil([] { return false; }, 200);
    leaving.control(
        FakeJson { { "cmd", "exit" }, { "code", 0 }, { "manifest", "finished" }, { "exitCode", 0 } });
    ASSERT_EQ(leaving.waitForExit(), 0);
    // This waits in real time with the event loop running while the test's clock stands still.
    // Anything that moved now would not be tied to the clock.
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(pubCalls().isEmpty());
    EXPECT_FALSE(controller->isAttached());

    // One step of 250 ms is enough for the next poll to come due, and that poll finds the runner
    // gone.
    clock.advance(250ms);
    ASSERT_TRUE(runningNow()) << messages(controller->log()).join('\n').toStdString();
    // The single fetch belongs to the new launch, as none was made while the old runner was
    // leaving.
    EXPECT_EQ(pubCalls().size(), 1);
    EXPECT_TRUE(controller->ownsRunner());
    EXPECT_NE(controller->pid(), leavingPid);
    EXPECT_TRUE(hasLine(QStringLiteral("vellmarch runner start")));
}

TEST_F(processController, SettleLimitEndsTheWaitForAStoppingRunner)
{
    const QString project = makeProject(QStringLiteral("lingering"));
    fake::FakeRunnerProcess lingering(serverOf(project));
    ASSERT_TRUE(lingering.start());
    ASSERT_EQ(lingering.control(FakeJson { { "cmd", "setStage" }, { "stage", "stopping" } })["ok"], true);
    makeController();
    // The time is taken before the opening, because the wait for the stopping runner may begin
    // while the project is still being opened.
    const Clock::TimePoint opened = clock.now();
    open(project);

    // 14 seconds stay below the limit of 15, so the controller must still be waiting.
    pumpFor(14s, 250ms);
    EXPECT_FALSE(controller->isAttached());
    ASSERT_TRUE(pumpUntil([&] { return controller->runnerStage().has_value(); }));
    // The last answer is taken as it is: the runner that is still stopping.
    EXPECT_GE(clock.now() - opened, 15s);
    // The 2 seconds above the limit leave room for the steps of the pumping and for the attach
    // that follows.
    EXPECT_LT(clock.now() - opened, 17s);
    EXPECT_EQ(controller->pid(), lingering.pid());
    // The state follows the stage the runner reports. No second runner is launched beside it, even
    // though the wait has run out.
    EXPECT_EQ(controller->state(), ProcessState::stopping);
    EXPECT_TRUE(pubCalls().isEmpty());
    EXPECT_FALSE(hasLine(QStringLiteral("vellmarch runner start")));
}

TEST_F(processController, ConnectionDroppedByALiveRunnerIsFollowedAgainWithoutAWord)
{
    const QString project = makeProject(QStringLiteral("flaky"));
    makeController();
    open(project);
    ASSERT_TRUE(runningNow());
    const qint64 pid = *controller->pid();
    // The first snapshot was taken when the controller attached. A count of two later on therefore
    // means one new connection.
    ASSERT_EQ(requestsReceived("snapshot"), 1);
    int notifications = 0;
    QObject::connect(controller.get(), &ChangeNotifier::changed, controller.get(), [&] { ++notifications; });

    ASSERT_EQ(control(FakeJson { { "cmd", "dropClients" } })["ok"], true);
    ASSERT_TRUE(pumpUntil([&] { return requestsReceived("snapshot") == 2 && controller->isAttached(); }));
    pumpFor(1s);

    EXPECT_EQ(controller->state(), ProcessState::running);
    // Listeners may hear of the new connection; what they read then must be the same running
    // state, pid and ownership as before.
    EXPECT_GT(notifications, 0);
    EXPECT_FALSE(controller->error());
    EXPECT_EQ(controller->pid(), pid);
    EXPECT_TRUE(controller->ownsRunner());
    EXPECT_FALSE(controller->isWatching());
    // The ownership record has to survive the dropped connection, since the runner is still the
    // one this controller launched.
    EXPECT_TRUE(readOwnedRunner());
    const QStringList lines = messages(controller->log());
    // The lines of this start stay, and nothing reads as a stop.
    EXPECT_TRUE(lines.contains(QStringLiteral("vellmarch runner start")));
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("stopped")) || line.contains(QStringLiteral("Stopping")))
            << line.toStdString();
    EXPECT_TRUE(ProcessKiller::isRunning(pid));
}

TEST_F(processController, StoppingALaunchedRunnerEndsWhatItLeftInItsProcessGroup)
{
    // A launcher that leaves a helper behind in the runner's process group, then becomes the
    // runner; a runner started elsewhere keeps what it started.
    const QString helperPidFile = root.file(QStringLiteral("helper.pid"));
    // The helper's streams go to /dev/null so that it does not hold the runner's output pipe open.
    // The exec replaces the shell, so the runner keeps the launched pid, and the helper stays in
    // the same process group.
    vellmarchProgram = root.write(QStringLiteral("bin/vellmarch"),
        QStringLiteral(
            "#!/bin/sh\nsleep 300 </dev/null >/dev/null 2>&1 &\necho $! > '%1'\nexec '%2' \"$@\"\n")
            .arg(helperPidFile, fake::FakeRunnerProcess::pathDirectory() + QStringLiteral("/vellmarch"))
            .toUtf8());
    QFile::setPermissions(vellmarchProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The toolchain has to be read again, or the controller would launch the program found before
    // this script was written.
    finish(toolchainController->refresh());
    const QString project = makeProject(QStringLiteral("helper"));
    const qint64 runner = runProject(project);
    ASSERT_GT(runner, 0);
    // The shell writes the file in its own time, so the test waits until there is a number in it
    // before reading the helper's pid.
    ASSERT_TRUE(waitUntil([&] { return !readFile(helperPidFile).trimmed().isEmpty(); }));
    const qint64 helper = readFile(helperPidFile).trimmed().toLongLong();
    ASSERT_TRUE(ProcessKiller::isRunning(helper));
    // If the stop should miss the helper, the fixture's cleanup still ends it with the test.
    launchedPids.insert(helper);

    Running<void> stopping(controller->stop());
    ASSERT_TRUE(pumpUntil([&] { return stopping.finished(); }));
    EXPECT_TRUE(processGone(runner));
    EXPECT_TRUE(processGone(helper));
    EXPECT_EQ(controller->state(), ProcessState::idle);
    EXPECT_FALSE(controller->error());
}

TEST_F(processController, PidPrintedBeforeRegistrationThatIsNotTheRunnersIsNeverSignalled)
{
    QProcess bystander;
    // A real process that has nothing to do with the runner, so a wrong signal would have
    // something to hit.
    bystander.start(QStringLiteral("sleep"), { QStringLiteral("60") });
    ASSERT_TRUE(bystander.waitForStarted());
    const qint64 foreign = bystander.processId();
    // A launcher that prints someone else's pid, then becomes the runner.
    vellmarchProgram = root.write(QStringLiteral("bin/vellmarch"),
        QStringLiteral("#!/bin/sh\necho 'Waiting for the build (pid %1)'\nexec '%2' \"$@\"\n")
            .arg(foreign)
            .arg(fake::FakeRunnerProcess::pathDirectory() + QStringLiteral("/vellmarch"))
            .toUtf8());
    QFile::setPermissions(vellmarchProgram, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    finish(toolchainController->refresh());
    const QString project = makeProject(QStringLiteral("liar"));
    // Without a registration the printed line remains the controller's only word on the pid, so
    // the wrong one is still in place when the stop begins.
    setScenario(FakeJson { { "neverRegister", true } });
    makeController();
    open(project);

    ASSERT_TRUE(pumpUntil([&] { return hasLine(QStringLiteral("Building the server")); }));
    // The controller does show the printed pid. The protection lies in the stop, which must check
    // the process before it signals.
    EXPECT_EQ(controller->pid(), foreign);
    // The runner prints its lines before its control channel listens.
    FakeJson status;
    ASSERT_TRUE(pumpUntil([&] {
        return (status = control(FakeJson { { "cmd", "status" } }))["ok"] == true;
    }));
    // The runner's true pid comes from the runner itself, as the controller does not know it under
    // that number.
    const qint64 runner = status["pid"].get<qint64>();
    launchedPids.insert(runner);
    // The bystander's pid was added when the controller reported it. It is taken out because the
    // fixture's cleanup stops every pid in the set, and the test ends this process itself.
    launchedPids.erase(foreign);

    DebugLogCapture debug;
    Running<void> stopping(controller->stop());
    ASSERT_TRUE(pumpUntil([&] { return stopping.finished(); }));
    stopping.get();
    // Refusing the printed pid may not leave the launched process behind: the true runner must end
    // all the same.
    EXPECT_TRUE(processGone(runner));
    EXPECT_TRUE(debug.contains(QStringLiteral("Not signalling pid %1").arg(foreign)));
    // A signal sent by mistake would need a moment to take effect, so the bystander is looked at
    // only after a short real wait.
    waitUntil([] { return false; }, 100);
    EXPECT_TRUE(ProcessKiller::isRunning(foreign));
    EXPECT_EQ(bystander.state(), QProcess::Running);
    bystander.kill();
    bystander.waitForFinished();
}

TEST_F(processController, OnWindowsAnUnansweredStopLeavesTheRunnerWithAWarningAndSignalsNothing)
{
    const QString project = makeProject(QStringLiteral("winstuck"));
    setScenario(FakeJson { { "methods", { { "stop", { { "noReply", true } } } } } });
    makeController();
    // The killer is set on the controller, so the controller must exist first; running the project
    // then keeps that controller.
    useWindowsKiller();
    int databaseStops = 0;
    // The hook only counts. The runner is left alive in this test, and its database must not be
    // stopped under it.
    controller->stopOrphanedDatabases = [&databaseStops](QString, LivenessCheck) -> QCoro::Task<> {
        ++databaseStops;
        co_return;
    };
    const qint64 pid = runProject(project);
    ASSERT_GT(pid, 0);

    Running<void> stopping(controller->stop());
    ASSERT_TRUE(pumpUntil([&] { return stopping.finished(); }, 100ms));
    stopping.get();
    EXPECT_EQ(controller->state(), ProcessState::idle);
    const QString warning
        = QStringLiteral("The Vellmarch runner did not stop when asked and was left running. Stop it "
                         "with `vellmarch runner stop` in the server folder.");
    bool warned = false;
    // The item is looked up in the log itself, since its level matters as well as its text: the
    // sentence has to be logged as a warning.
    for (const ServerLogItemPtr& item : *controller->log().serverItems()) {
        if (const auto* record = dynamic_cast<const RunnerLogRecord*>(item.get());
            record && record->message == warning)
            warned = record->level == RunnerLogLevel::warning;
    }
    EXPECT_TRUE(warned);
    EXPECT_TRUE(signalsSent.empty());
    EXPECT_EQ(databaseStops, 0);
    waitUntil([] { return false; }, 100);
    // The runner really is left running here. The fixture ends it afterwards, with the ordinary
    // killer back in place.
    EXPECT_TRUE(ProcessKiller::isRunning(pid));
}

TEST_F(processController, OnWindowsACleanStopAlsoStopsTheDatabasesTheRunnerLeft)
{
    const QString project = makeProject(QStringLiteral("windb"));
    makeController();
    useWindowsKiller();
    QStringList stoppedFor;
    std::optional<bool> postgresAlive;
    controller->stopOrphanedDatabases
        = [&stoppedFor, &postgresAlive](QString serverFolder, LivenessCheck isAlive) -> QCoro::Task<> {
        // The hook notes the folder and then uses the liveness check it was given. That check goes
        // through the recording launcher, whose one row names 4242, so the result is true.
        stoppedFor.append(serverFolder);
        postgresAlive = co_await isAlive(4242);
    };
    const qint64 pid = runProject(project);
    ASSERT_GT(pid, 0);

    Running<void> stopping(controller->stop());
    ASSERT_TRUE(pumpUntil([&] { return stopping.finished(); }));
    stopping.get();
    EXPECT_EQ(stoppedFor, QStringList { serverOf(project) });
    // The liveness test is the killer's own, which asks tasklist on Windows.
    EXPECT_EQ(postgresAlive, true);
    EXPECT_EQ(programsRun, QStringList { QStringLiteral("tasklist") });
    // The runner stopped when asked, so the killer had no one to signal, and the stop of the
    // databases was the only further work.
    EXPECT_TRUE(signalsSent.empty());
    EXPECT_TRUE(processGone(pid));
    EXPECT_FALSE(readOwnedRunner());
}

TEST_F(processController, StopOutlivedByItsControllerStillCompletesForEveryCaller)
{
    for (const bool destroy : { false, true }) {
        SCOPED_TRACE(destroy ? "destroyed" : "disposed");
        const QString project
            = makeProject(destroy ? QStringLiteral("destroyed") : QStringLiteral("disposed"));
        setScenario(FakeJson { { "methods", { { "stop", { { "noReply", true } } } } } });
        makeController();
        const qint64 pid = runProject(project);
        ASSERT_GT(pid, 0);

        Running<void> first(controller->stop());
        Running<void> second(controller->stop());
        // The clock does not move during this wait, so the stop cannot run into its time limit
        // before the request has reached the runner.
        ASSERT_TRUE(pumpUntil([&] { return requestsReceived("stop") > 0; }, 0ms));
        int notifications = 0;
        // Counting starts after the stop has begun, so each notification counted would come from a
        // controller that was already disposed or destroyed.
        QObject::connect(controller.get(), &ChangeNotifier::changed, [&notifications] { ++notifications; });
        if (destroy)
            controller.reset();
        else
            controller->dispose();

        // Both stops must finish although the controller may no longer exist, so their work cannot
        // depend on it being there.
        ASSERT_TRUE(pumpUntil([&] { return first.finished() && second.finished(); }, 100ms));
        EXPECT_FALSE(second.error());
        EXPECT_EQ(notifications, 0);
        // A destroyed controller has no state left to read. The disposed one still reaches idle,
        // but without notifying anyone.
        if (!destroy) {
            // A disposed controller still ends what it stops.
            EXPECT_EQ(controller->state(), ProcessState::idle);
            EXPECT_TRUE(processGone(pid));
        }
    }
}

} // namespace
