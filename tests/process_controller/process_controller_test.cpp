// The runner of the open project end to end: the controller launches the fake `vellmarch` and
// the fake `flutter`/`dart` commands as it would the real ones, attaches over real sockets and
// stops real processes.

#include "app/process/process_killer.h"
#include "app/process/runner_ownership.h"
#include "app/process/vellmarch_process_controller.h"
#include "app/session/project_session.h"
#include "app/util/preferences.h"
#include "tests/process_controller/controller_fixture.h"

#include <QProcess>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

class processController : public ControllerFixture {
protected:
    bool runningNow() { return pumpUntil([&] { return controller->state() == ProcessState::running; }); }
    bool idleNow() { return pumpUntil([&] { return controller->state() == ProcessState::idle; }); }
    bool processGone(qint64 pid)
    {
        return pumpUntil([&] { return !ProcessKiller::isRunning(pid); });
    }
};

TEST_F(processController, OpeningAProjectFetchesPackagesLaunchesTheRunnerAndStopsItCleanly)
{
    const QString project = makeProject(QStringLiteral("shop"));
    root.write(QStringLiteral("shop/shop_flutter/pubspec.yaml"), "name: shop_flutter\ndependencies:\n  flutter:\n    sdk: flutter\n");
    root.write(QStringLiteral("shop/.hidden/pubspec.yaml"), "name: hidden\n");
    setScenario(FakeJson::object());
    makeController();
    open(project);

    ASSERT_TRUE(runningNow()) << messages(controller->log()).join('\n').toStdString();
    // One fetch for the workspace, with Flutter since one of its packages uses it.
    EXPECT_EQ(pubCalls(), QStringList {QStringLiteral("flutter ") + project});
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

    const std::optional<OwnedRunner> owned = readOwnedRunner();
    ASSERT_TRUE(owned);
    EXPECT_TRUE(owned->matches(serverOf(project), pid));
    // Output after the registration is not logged.
    const qsizetype before = messages(controller->log()).size();
    EXPECT_EQ(control(FakeJson {{"cmd", "status"}})["ok"], true);
    pumpFor(500ms);
    EXPECT_EQ(messages(controller->log()).size(), before);

    Running<void> stopping(controller->stop());
    ASSERT_TRUE(pumpUntil([&] { return stopping.finished(); }));
    stopping.get();
    EXPECT_EQ(controller->state(), ProcessState::idle);
    EXPECT_TRUE(hasLine(QStringLiteral("Stopping the Vellmarch runner.")));
    EXPECT_TRUE(processGone(pid));
    EXPECT_FALSE(readOwnedRunner());
    EXPECT_FALSE(controller->isWatching());
}

TEST_F(processController, AttachesToARunnerThatIsAlreadyRunningWithoutFetchingPackages)
{
    const QString project = makeProject(QStringLiteral("notes"));
    fake::FakeRunnerProcess outside(serverOf(project));
    ASSERT_TRUE(outside.start());
    makeController();
    open(project);

    ASSERT_TRUE(runningNow());
    EXPECT_TRUE(pubCalls().isEmpty());
    EXPECT_FALSE(controller->ownsRunner());
    EXPECT_EQ(controller->pid(), outside.pid());
    EXPECT_TRUE(hasLine(QStringLiteral("Attaching to the Vellmarch runner already running for this project (pid %1). It "
                                       "was started outside App Corvane; closing the project stops it.")
                            .arg(outside.pid())));
    EXPECT_FALSE(hasLine(QStringLiteral("vellmarch runner start")));

    // Closing the project stops it.
    session.closeProject();
    EXPECT_TRUE(idleNow());
    EXPECT_EQ(outside.waitForExit(), 0);
}

TEST_F(processController, RunnerThatEndsWhileFollowedIsReportedByItsExitCode)
{
    struct Case {
        int exitCode;
        const char* manifest;
        std::optional<QString> error;
    };
    const std::vector<Case> cases {
        {0, "finished", std::nullopt},
        {3, "finished", QStringLiteral("The Vellmarch runner stopped with exit code 3.")},
        {9, "keep", QStringLiteral("The Vellmarch runner stopped unexpectedly.")},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exitCode);
        const QString project = makeProject(QStringLiteral("app%1").arg(index++));
        auto outside = std::make_unique<fake::FakeRunnerProcess>(serverOf(project));
        ASSERT_TRUE(outside->start());
        if (!controller)
            makeController();
        open(project);
        ASSERT_TRUE(runningNow());

        FakeJson exit {{"cmd", "exit"}, {"code", c.exitCode}, {"manifest", c.manifest}};
        if (std::string(c.manifest) == "finished")
            exit["exitCode"] = c.exitCode;
        outside->control(exit);
        ASSERT_TRUE(idleNow());
        EXPECT_EQ(controller->error(), c.error);
        if (c.error)
            EXPECT_TRUE(hasLine(*c.error));
        else
            EXPECT_TRUE(hasLine(QStringLiteral("The Vellmarch runner was stopped outside App Corvane.")));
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
    setScenario(FakeJson {{"neverRegister", true}});
    makeController();
    open(project);

    ASSERT_TRUE(pumpUntil([&] { return hasLine(QStringLiteral("Building the server")); }));
    const qint64 pid = *controller->pid();
    // There is no overall limit on the registration.
    pumpFor(60s, 500ms);
    EXPECT_EQ(controller->state(), ProcessState::starting);
    EXPECT_FALSE(controller->canRestart());
    EXPECT_TRUE(ProcessKiller::isRunning(pid));

    session.closeProject();
    EXPECT_TRUE(idleNow());
    EXPECT_TRUE(processGone(pid));
    EXPECT_FALSE(controller->error());
    EXPECT_FALSE(readOwnedRunner());
}

TEST_F(processController, RunnerThatExitsBeforeRegisteringFailsWithItsExitCode)
{
    const QString project = makeProject(QStringLiteral("broken"));
    setScenario(FakeJson {{"exitBeforeRegister", 1}});
    makeController();
    open(project);

    const QString expected = QStringLiteral("Exception: The Vellmarch runner did not start (`vellmarch runner start` exited "
                                            "with code 1). The server log has its output.");
    ASSERT_TRUE(pumpUntil([&] { return controller->error() == expected; }));
    EXPECT_EQ(controller->state(), ProcessState::idle);
    const QStringList lines = messages(controller->log());
    EXPECT_LT(lines.indexOf(QStringLiteral("runner: watching ") + serverOf(project)), lines.indexOf(expected));
    // The watch ignores the runner that just failed.
    EXPECT_TRUE(controller->isWatching());
    ASSERT_TRUE(controller->ignoredPid());
    EXPECT_TRUE(hasLine(QStringLiteral("Starting Vellmarch runner (pid %1)").arg(*controller->ignoredPid())));
    EXPECT_TRUE(controller->canRestart());
}

TEST_F(processController, FailedDependencyResolutionEndsWithItsSentenceAndNoLaunch)
{
    const QString project = makeProject(QStringLiteral("offline"));
    setEnvironment("FAKE_PUB_EXIT", QStringLiteral("69"));
    makeController();
    open(project);

    const QString expected = QStringLiteral("Exception: pub get failed in offline (exit 69). See the server log — the "
                                            "first run needs a network connection.");
    ASSERT_TRUE(pumpUntil([&] { return controller->error() == expected; }));
    EXPECT_EQ(controller->state(), ProcessState::idle);
    EXPECT_FALSE(controller->isFetchingDependencies());
    const QStringList lines = messages(controller->log());
    EXPECT_LT(lines.indexOf(QStringLiteral("Could not reach the package repository.")), lines.indexOf(expected));
    EXPECT_FALSE(lines.contains(QStringLiteral("vellmarch runner start")));
}

TEST_F(processController, MissingCommandLineToolEndsWithTheToolchainSentenceUntilAProbeFindsIt)
{
    const QString project = makeProject(QStringLiteral("notool"));
    cliInstalled = false;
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
    Running<void> restarting(controller->restart());
    ASSERT_TRUE(pumpUntil([&] { return restarting.finished(); }));
    EXPECT_TRUE(runningNow()) << messages(controller->log()).join('\n').toStdString();
    EXPECT_FALSE(controller->error());
    EXPECT_TRUE(controller->ownsRunner());
}

TEST_F(processController, ProjectWithoutAServerPackageFailsWithoutWatching)
{
    root.write(QStringLiteral("clientonly/pubspec.yaml"), "name: clientonly\ndependencies:\n  vellmarch_client: ^3.0.0\n");
    makeController();
    open(root.file(QStringLiteral("clientonly")));
    ASSERT_TRUE(pumpUntil([&] { return controller->error().has_value(); }));
    EXPECT_EQ(controller->error(), QStringLiteral("No Vellmarch server package was found in this folder."));
    EXPECT_FALSE(controller->isWatching());
}

TEST_F(processController, ClosingTheProjectWhileFetchingDropsTheStart)
{
    const QString project = makeProject(QStringLiteral("closing"));
    setEnvironment("FAKE_PUB_SLEEP", QStringLiteral("1"));
    makeController();
    open(project);
    ASSERT_TRUE(pumpUntil([&] { return controller->isFetchingDependencies(); }));
    session.closeProject();
    EXPECT_TRUE(idleNow());
    // The fetch that was under way ends on its own; nothing follows it.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(project + QStringLiteral("/.dart_tool/package_config.json")); }));
    pumpFor(2s);
    EXPECT_EQ(controller->state(), ProcessState::idle);
    EXPECT_FALSE(controller->error());
    EXPECT_FALSE(hasLine(QStringLiteral("vellmarch runner start")));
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
    const qint64 firstPid = *controller->pid();

    open(second);
    open(third);
    ASSERT_TRUE(pumpUntil([&] {
        return controller->state() == ProcessState::running && controller->serverDirectory() == serverOf(third);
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
    const std::vector<Case> cases {
        {"no reply", FakeJson {{"noReply", true}}},
        {"reply without leaving", FakeJson {{"result", FakeJson::object()}}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString project = makeProject(QStringLiteral("stubborn%1").arg(index++));
        setScenario(FakeJson {{"methods", {{"stop", c.stopHandler}}}});
        if (!controller)
            makeController();
        open(project);
        ASSERT_TRUE(runningNow());
        const qint64 pid = *controller->pid();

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

TEST_F(processController, FailedSnapshotEndsInTheErrorStateWithRestartAvailable)
{
    const QString project = makeProject(QStringLiteral("snap"));
    setScenario(FakeJson {{"methods", {{"snapshot", {{"error", {{"code", -32000}, {"message", "snapshot unavailable"}}}}}}}});
    makeController();
    open(project);

    ASSERT_TRUE(pumpUntil([&] { return controller->error().has_value(); }));
    EXPECT_EQ(controller->error(), QStringLiteral("snapshot unavailable"));
    EXPECT_EQ(controller->state(), ProcessState::idle);
    EXPECT_FALSE(controller->isAttached());
    EXPECT_TRUE(controller->canRestart());
    EXPECT_TRUE(controller->isWatching());

    // The runner now answers: a restart attaches to it.
    control(FakeJson {{"cmd", "onMethod"}, {"method", "snapshot"}});
    Running<void> restarting(controller->restart());
    ASSERT_TRUE(pumpUntil([&] { return restarting.finished(); }));
    EXPECT_TRUE(runningNow());
    EXPECT_FALSE(controller->error());
}

} // namespace
