// The publishing run from the controller down to the fake framework tool in a real terminal.
#include "app/cloud/cloud_publish_controller.h"
#include "app/process/dev_session_cleanup.h"
#include "app/process/process_killer.h"
#include "app/process/vellmarch_process_controller.h"
#include "app/runner/runner_discovery.h"
#include "app/runner/runner_errors.h"
#include "app/session/project_session.h"
#include "app/uninstall/session_teardown.h"
#include "tests/process_controller/project_fixture.h"

#include <gtest/gtest.h>

#include <csignal>

namespace corvane::test {

namespace {

// Runs a real controller on a real session and lets each test choose the fake tool's behaviour
// through environment variables. The tests set those variables before they start a run.
class cloud_publish : public ProjectFixture {
protected:
    cloud_publish()
    {
        // The fake tool reads these through the toolchain's environment.
        setEnvironment("FAKE_CLOUD_STEP_MS", QStringLiteral("1"));
        // Every switch begins without a value, so a test gets only the special behaviour that it
        // asks for itself.
        for (const char* name : { "FAKE_CLOUD_EXIT", "FAKE_CLOUD_HOLD", "FAKE_CLOUD_ASK_CURSOR",
                 "FAKE_CLOUD_IGNORE_INT", "FAKE_CLOUD_DETACHED_HELPER" })
            setEnvironment(name, std::nullopt);
    }
    // The controller is disposed here, while the session and the fixture's toolchain still exist.
    // Members and the base class are destroyed only after this body has run.
    ~cloud_publish() override { controller.dispose(); }

    void open(const QString& project) { finish(session.openPath(project)); }
    QString screen(const CloudPublishRun& run) const
    {
        // The scrollback is included so that text which has already scrolled off the top is still
        // found. Rows are joined with a newline, so a phrase that spans two rows doesn't match a
        // search for it in one piece.
        return (run.terminal()->scrollbackLines() + run.terminal()->screenLines()).join(QLatin1Char('\n'));
    }
    bool waitForScreen(const CloudPublishRun& run, const QString& text)
    {
        // Gives false when the text hasn't appeared within kHangMs. Callers print the screen or
        // assert on the result, because going on without the expected prompt would only fail later
        // and less clearly.
        return waitUntil([&] { return screen(run).contains(text); }, kHangMs);
    }
    void waitForEnd(const CloudPublishRun& run) { finish(run.completion(), kHangMs); }
    // Opens a new project <name> whose server package already holds `projectFile` as its
    // nimbrel.yaml, and starts publishing it.
    std::shared_ptr<CloudPublishRun> publish(const QString& name, const QByteArray& projectFile)
    {
        const QString project = makeProject(name);
        // Both places take the name, so shop gives shop/shop_server/nimbrel.yaml. The file has to
        // be there before the start, since the tool looks for its project as soon as it runs.
        root.write(QStringLiteral("%1/%1_server/nimbrel.yaml").arg(name), projectFile);
        open(project);
        return controller.start();
    }

    // The session is declared before the controller because the controller is built from it.
    // Destruction goes in the reverse order, so the controller goes first.
    ProjectSession session { std::make_shared<MemoryPreferences>() };
    CloudPublishController controller { session, *toolchainController };
};

} // namespace

TEST_F(cloud_publish, a_first_publish_asks_for_the_project_shows_progress_and_ends_with_links)
{
    const QString project = makeProject(QStringLiteral("shop"));
    open(project);
    const std::shared_ptr<CloudPublishRun> run = controller.start();
    EXPECT_EQ(controller.start(), run) << "the run in progress is returned, not replaced";

    // The answer is typed only once the question is visible, which proves that the tool is reading
    // from the terminal by then.
    ASSERT_TRUE(waitForScreen(*run, QStringLiteral("Project id for this server")))
        << screen(*run).toStdString();
    // The marker exists while the tool runs and must be gone after the end, as checked further
    // down.
    EXPECT_TRUE(RuntimeMarkers::exists(pidFileName(DevProcessKind::cloudPublish)));
    run->terminal()->textInput(u"shop-demo");
    run->terminal()->keyInput(TerminalKey::enter);
    waitForEnd(*run);

    EXPECT_EQ(run->phase(), CloudPublishPhase::succeeded) << screen(*run).toStdString();
    EXPECT_EQ(run->exitCode(), 0);
    ASSERT_TRUE(run->links());
    EXPECT_EQ(run->links()->projectId(), QStringLiteral("shop-demo"));
    EXPECT_EQ(run->links()->api().toString(), QStringLiteral("https://shop-demo.api.vellmarch.cloud"));
    const QString text = screen(*run);
    EXPECT_TRUE(text.startsWith(QStringLiteral("$ vellmarch cloud launch\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Project id for this server (demo): shop-demo")))
        << "the typed answer is echoed";
    EXPECT_TRUE(text.contains(QStringLiteral("✔ Deploying")))
        << "progress redraws its line" << text.toStdString();
    // A percentage still on the screen would mean that progress was added as new text instead of
    // overwriting its own line.
    EXPECT_FALSE(text.contains(QStringLiteral("Deploying… 50%")));
    EXPECT_TRUE(text.contains(QStringLiteral("Web   https://shop-demo.vellmarch.cloud")));
    EXPECT_EQ(run->terminal()->title(), QStringLiteral("vellmarch cloud launch"));
    EXPECT_TRUE(QFileInfo::exists(serverOf(project) + QStringLiteral("/nimbrel.yaml")))
        << "the tool ran in the server package";
    EXPECT_FALSE(RuntimeMarkers::exists(pidFileName(DevProcessKind::cloudPublish)));

    // The next press starts a new run, which now finds the project.
    const std::shared_ptr<CloudPublishRun> again = controller.start();
    // The test still holds the first run, so the object can be asked for its state after the
    // controller has replaced it.
    EXPECT_NE(again, run);
    EXPECT_TRUE(run->isDisposed());
    waitForEnd(*again);
    EXPECT_TRUE(screen(*again).contains(QStringLiteral("Using project shop-demo from nimbrel.yaml")));
    EXPECT_EQ(again->phase(), CloudPublishPhase::succeeded);
}

TEST_F(cloud_publish, a_teardown_reaching_the_publish_stop_after_the_controller_is_gone_does_nothing)
{
    // The root starts the teardown without waiting and then destroys the controllers; the
    // browser quits first, so the publish stop is reached only after that.
    auto owned = std::make_unique<CloudPublishController>(session, *toolchainController);
    VellmarchProcessController process(&session, toolchainController.get());
    // Copies of a completer share one state: the lambda captures a copy, and completing this one
    // below releases the wait inside it.
    Completer<> browser;
    StopOperation quitBrowser = [browser]() -> QCoro::Task<> {
        // The local copy lives in the coroutine's frame. A capture lives in the lambda object
        // instead, which may be gone by the time the suspended coroutine resumes.
        const Completer<> quit = browser;
        co_await quit;
    };
    // The stops are built while the controller is alive, and the publish stop among them is
    // reached only after it has been destroyed.
    SessionStops stops = sessionStops(
        process, *owned, {}, [] { return true; }, quitBrowser);
    auto teardown = startTask(teardownSession(std::move(stops), kTeardownLimit));
    // The teardown is still held by the browser step here, so the controller can be destroyed
    // before the publish stop has its turn.
    EXPECT_FALSE(teardown->finished);
    // The order of this line and the next is the point of the test. Completing the browser first
    // would let the publish stop find a living controller.
    owned.reset();
    browser.complete();
    ASSERT_TRUE(waitUntil([&] { return teardown->finished; }));
}

TEST_F(cloud_publish, the_terminal_answers_the_tools_cursor_query)
{
    setEnvironment("FAKE_CLOUD_ASK_CURSOR", QStringLiteral("1"));
    open(makeProject(QStringLiteral("query")));
    const std::shared_ptr<CloudPublishRun> run = controller.start();
    // The header and the tool's banner take the first two rows.
    EXPECT_TRUE(waitForScreen(*run, QStringLiteral("Terminal answered 3;1"))) << screen(*run).toStdString();
    // A bare Enter, with no id typed, is enough to let the tool go on to a successful end.
    run->terminal()->keyInput(TerminalKey::enter);
    waitForEnd(*run);
    EXPECT_EQ(run->phase(), CloudPublishPhase::succeeded);
}

TEST_F(cloud_publish, a_failing_tool_ends_the_run_with_its_exit_code)
{
    setEnvironment("FAKE_CLOUD_EXIT", QStringLiteral("7"));
    const std::shared_ptr<CloudPublishRun> run
        = publish(QStringLiteral("broken"), "project:\n  projectId: broken\n");
    waitForEnd(*run);
    EXPECT_EQ(run->phase(), CloudPublishPhase::failed);
    EXPECT_EQ(run->exitCode(), 7);
    // The tool did start, so its exit code and its own output tell what went wrong. The message is
    // set in the tests below, where the run fails before the tool starts.
    EXPECT_FALSE(run->errorMessage());
    // The project file holds an id that would make a valid host, yet links are given only after a
    // success.
    EXPECT_FALSE(run->links());
    EXPECT_TRUE(screen(*run).contains(QStringLiteral("Deploying failed")));
}

TEST_F(cloud_publish, a_project_id_that_is_no_host_name_gives_no_links)
{
    const std::shared_ptr<CloudPublishRun> run
        = publish(QStringLiteral("hostile"), "project:\n  projectId: evil.example\n");
    waitForEnd(*run);
    // The dot makes the id more than one host label, so no links are built. That doesn't turn a
    // publish whose tool ended well into a failure.
    EXPECT_EQ(run->phase(), CloudPublishPhase::succeeded);
    EXPECT_FALSE(run->links());
}

TEST_F(cloud_publish, cannot_start_sentences)
{
    // Even with no project open, start returns a run. The reason is delivered through that run's
    // phase and message, so the caller has one way to handle every outcome.
    const std::shared_ptr<CloudPublishRun> none = controller.start();
    waitForEnd(*none);
    EXPECT_EQ(none->phase(), CloudPublishPhase::failed);
    EXPECT_EQ(none->errorMessage(), QStringLiteral("Open a project first."));
    EXPECT_EQ(none->terminal()->lineText(0), QStringLiteral("$ vellmarch cloud launch"));

    // A folder that opens as a project (its subfolder depends on the framework's client) but
    // holds no server package.
    root.write(QStringLiteral("client_only/app/pubspec.yaml"),
        "name: app\ndependencies:\n  vellmarch_client: ^3.0.0\n");
    open(root.file(QStringLiteral("client_only")));
    const std::shared_ptr<CloudPublishRun> noServer = controller.start();
    waitForEnd(*noServer);
    EXPECT_EQ(noServer->errorMessage(),
        QStringLiteral("No Vellmarch server package was found in %1.")
            .arg(root.file(QStringLiteral("client_only"))));

    open(makeProject(QStringLiteral("ready")));
    // Changing the flag alone is not enough: the refresh makes the toolchain controller look
    // again, and it has to finish before the run starts.
    cliInstalled = false;
    finish(toolchainController->refresh());
    const std::shared_ptr<CloudPublishRun> noCli = controller.start();
    waitForEnd(*noCli);
    EXPECT_EQ(noCli->phase(), CloudPublishPhase::failed);
    // The expected sentence is taken from the toolchain itself, with the fixed text only for the
    // case where it gives no reason.
    const std::optional<QString> reason = toolchain().unavailableReason(ToolId::vellmarchCli);
    EXPECT_EQ(noCli->errorMessage(), reason.value_or(QStringLiteral("The Vellmarch CLI is not installed.")));
}

TEST_F(cloud_publish, several_server_packages_give_the_discovery_sentence)
{
    const QString project = makeProject(QStringLiteral("twin"));
    root.write(QStringLiteral("twin/other_server/pubspec.yaml"),
        "name: other_server\ndependencies:\n  vellmarch: ^3.0.0\n");
    open(project);
    const std::shared_ptr<CloudPublishRun> run = controller.start();
    waitForEnd(*run);
    EXPECT_EQ(run->phase(), CloudPublishPhase::failed);
    ASSERT_TRUE(run->errorMessage());
    // Discovery is run again on the same folder to get its sentence, so the test checks that the
    // run passes it on unchanged without repeating the wording here.
    try {
        (void)findServerDirectory(project);
        // Without this line the test would pass without comparing anything if discovery accepted
        // the folder.
        ADD_FAILURE() << "discovery should refuse two server packages";
    } catch (const RunnerDiscoveryException& discovery) {
        EXPECT_EQ(*run->errorMessage(), discovery.message());
    }
}

TEST_F(cloud_publish, closing_the_project_stops_the_run_and_cancel_interrupts_the_tool)
{
    setEnvironment("FAKE_CLOUD_HOLD", QStringLiteral("1"));
    const std::shared_ptr<CloudPublishRun> run
        = publish(QStringLiteral("held"), "project:\n  projectId: held\n");
    // The path is copied now because it is needed to open the same project again after it has been
    // closed.
    const QString project = *session.projectPath();
    ASSERT_TRUE(waitForScreen(*run, QStringLiteral("Waiting for the build slot")));
    session.closeProject();
    waitForEnd(*run);
    EXPECT_EQ(run->phase(), CloudPublishPhase::cancelled);
    // A negative exit code is the number of the signal that ended the tool. Closing the project
    // kills it with 9, while cancelling below sends the interrupt, which is 2.
    EXPECT_EQ(run->exitCode(), -9);

    open(project);
    const std::shared_ptr<CloudPublishRun> second = controller.start();
    ASSERT_TRUE(waitForScreen(*second, QStringLiteral("Waiting for the build slot")));
    auto cancelled = startTask(second->cancel());
    ASSERT_TRUE(waitUntil([&] { return cancelled->finished; }, kHangMs));
    EXPECT_EQ(second->phase(), CloudPublishPhase::cancelled);
    EXPECT_EQ(second->exitCode(), -2) << "the interrupt key ended the tool";
}

TEST_F(cloud_publish, stopping_or_cancelling_also_ends_what_the_tool_left_in_a_session_of_its_own)
{
    setEnvironment("FAKE_CLOUD_HOLD", QStringLiteral("1"));
    const QString helperFile = root.file(QStringLiteral("helper.pid"));
    setEnvironment("FAKE_CLOUD_DETACHED_HELPER", helperFile);
    const struct {
        const char* name;
        // Each row brings its own way to end the run, and the exit code shows which signal the
        // tool got. The helper has to be gone in both cases.
        std::function<QCoro::Task<>(CloudPublishRun&)> end;
        int exitCode;
    } cases[] = {
        { "stopped", [this](CloudPublishRun&) { return controller.stop(); }, -9 },
        // The tool obeys the interrupt and ends by itself, before any kill.
        { "cancelled", [](CloudPublishRun& run) { return run.cancel(); }, -2 },
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // The file of the previous row would satisfy the wait below at once and give the pid of a
        // helper that has already ended.
        QFile::remove(helperFile);
        const QString name = QString::fromLatin1(row.name);
        const std::shared_ptr<CloudPublishRun> run
            = publish(name, QStringLiteral("project:\n  projectId: %1\n").arg(name).toUtf8());
        ASSERT_TRUE(waitForScreen(*run, QStringLiteral("Waiting for the build slot")));
        // The file can exist before the number is complete, so the closing newline is what shows
        // that the whole pid has been written.
        ASSERT_TRUE(waitUntil([&] { return readFile(helperFile).endsWith('\n'); }, kHangMs));
        const qint64 helper = readFile(helperFile).trimmed().toLongLong();
        // Unreadable text converts to 0, and kill with pid 0 would signal the test's own process
        // group. Pid 1 is the system's first process, so neither may reach the kill below.
        ASSERT_GT(helper, 1);
        ASSERT_TRUE(ProcessKiller::isRunning(helper));

        auto ended = startTask(row.end(*run));
        // The tree's grace runs on the test clock.
        const bool gone = pumpUntil([&] { return ended->finished && !ProcessKiller::isRunning(helper); });
        // The helper is removed before the failure is reported, so that a failed test doesn't
        // leave a process behind on the machine.
        if (!gone)
            ::kill(static_cast<pid_t>(helper), SIGKILL);
        EXPECT_TRUE(gone) << "the helper outside the terminal's session must not outlive the run";
        EXPECT_EQ(run->exitCode(), row.exitCode);
        EXPECT_EQ(run->phase(), CloudPublishPhase::cancelled);
    }
}

} // namespace corvane::test
