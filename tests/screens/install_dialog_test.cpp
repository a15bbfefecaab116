/*
 * Drives the install dialog over a fake toolchain view, so each stage of a run can be set by hand
 * and held for inspection. A test fills the fake with tools, a plan or a progress, opens the
 * dialog, presses its buttons by name and reads texts, button states and the banner back from the
 * scene. A run started while the fake holds stays pending until the test releases it; changes made
 * in between reach the dialog through notify. The last test calls the caption function directly,
 * without a dialog.
 */
#include "app/toolchain/install_progress.h"
#include "app/ui/setup/toolchain_install_dialog.h"
#include "app/util/clock.h"
#include "app/widgets/determinate_progress.h"
#include "app/widgets/error_banner.h"
#include "fakes/screens/fake_services.h"
#include "fakes/screens/fake_tool_states.h"
#include "packages/tovril/src/widgets/badge.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "packages/tovril/src/widgets/progress.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/screens/app_scene.h"
#include "tests/screens/screen_test.h"

namespace corvane::test {
namespace {

using namespace tovril;
using namespace std::chrono_literals;

// One tool part-way through a download, followed by a second tool left at its defaults. A total of
// 0 stands for an unknown size.
InstallProgress downloading(qint64 received, qint64 total, Clock::TimePoint started)
{
    return InstallProgress({ ToolProgress(ToolId::flutter, ToolPhase::downloading, received, total, started),
        ToolProgress(ToolId::vellmarchCli) });
}

// The fake is a member and the scene a pointer, so TearDown can remove the dialog while the
// toolchain it refers to still exists.
class install_dialog : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        scene = std::make_unique<AppScene>();
        // Both tools start out missing, so by default there is something to install and the dialog
        // has a reason to stay open.
        toolchain.setToolchain(
            toolchainOf({ .tools = { missingTool(ToolId::flutter), missingTool(ToolId::vellmarchCli) } }));
    }
    void TearDown() override
    {
        scene.reset();
        ScreenTest::TearDown();
    }
    std::shared_ptr<TaskOutcome<void>> open()
    {
        auto shown = startTask(showToolchainSetupDialog(scene->home, toolchain, [this] { ++quits; }));
        scene->settle();
        return shown;
    }
    void press(const QString& name) { EXPECT_TRUE(scene->press(name)) << "no " << name.toStdString(); }
    // Tells the dialog to read the fake again, then lets the scene settle so that the next check
    // sees the result.
    void notify()
    {
        toolchain.notifyListeners();
        scene->settle();
    }
    // Tries the named widget itself first, then the first text inside it. The two marker strings
    // keep a missing widget apart from one without text, and let a table of expectations state
    // absence as a plain value.
    [[nodiscard]] QString textOf(const QString& name) const
    {
        QWidget* widget = scene->find(name);
        if (!widget)
            return QStringLiteral("<none>");
        if (auto* text = qobject_cast<TovrilText*>(widget))
            return text->text();
        auto* inner = widget->findChild<TovrilText*>();
        return inner ? inner->text() : QStringLiteral("<no text>");
    }
    // Reads false for a missing button as well as for a disabled one.
    [[nodiscard]] bool enabled(const QString& name) const
    {
        auto* button = scene->find<TovrilButton>(name);
        return button && button->args().enabled;
    }

    FakeToolchainView toolchain;
    std::unique_ptr<AppScene> scene;
    int quits = 0;
};

TEST_F(install_dialog, PlanRowsShowWhatIsInstalledAndWhatWillBe)
{
    toolchain.setToolchain(
        toolchainOf({ .tools = {
                          installedTool(ToolId::developerMode, QString()),
                          missingTool(ToolId::git),
                          installedTool(ToolId::flutter, QStringLiteral("3.29.2")),
                          outdatedTool(ToolId::vellmarchCli, QStringLiteral("3.1.0"), ToolAction::update),
                          missingTool(ToolId::commandLineTools),
                      } }));
    // The plan adds target versions to the tool states above. The CLI has 3.1.0 installed and
    // 3.2.1 planned, so its row reads "3.1.0 → 3.2.1"; git has nothing installed and shows the
    // planned 2.47.1 alone.
    toolchain.installPlan = InstallPlan({ plannedTool(ToolId::vellmarchCli, ToolVersion(3, 2, 1)),
        plannedTool(ToolId::git, ToolVersion(2, 47, 1)) });
    open();
    struct Row {
        QString id;
        QString version;
        QString state;
    };
    // Developer mode has no version and says "On" where another installed tool says "Installed".
    // The command line tools are missing and not in the plan, so their row shows neither a version
    // nor a state.
    const Row rows[] = {
        { QStringLiteral("command_line_tools"), QStringLiteral("<none>"), QStringLiteral("<none>") },
        { QStringLiteral("developer_mode"), QStringLiteral("<none>"), QStringLiteral("On") },
        { QStringLiteral("git"), QStringLiteral("2.47.1"), QStringLiteral("<none>") },
        { QStringLiteral("flutter"), QStringLiteral("3.29.2"), QStringLiteral("Installed") },
        { QStringLiteral("vellmarch_cli"), QStringLiteral("3.1.0 → 3.2.1"), QStringLiteral("<none>") },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id.toStdString());
        const QString base = QStringLiteral("install.row.") + row.id;
        EXPECT_EQ(textOf(base + QStringLiteral(".version")), row.version);
        EXPECT_EQ(textOf(base + QStringLiteral(".state")), row.state);
    }
    EXPECT_FALSE(scene->find(QStringLiteral("install.errorBanner")));
    EXPECT_FALSE(scene->find(QStringLiteral("install.longPaths")));
    press(QStringLiteral("install.quit"));
    // Quit is passed on through the callback given to open, which counts its calls.
    EXPECT_EQ(quits, 1);
}

TEST_F(install_dialog, LongPathsSentenceOnlyWhenTurnedOff)
{
    toolchain.setToolchain(
        toolchainOf({ .tools = { missingTool(ToolId::flutter) }, .longPathsDisabled = true }));
    open();
    EXPECT_EQ(textOf(QStringLiteral("install.longPaths")),
        QStringLiteral(
            "Long paths are turned off on this PC, so builds in deeply nested folders can fail. To turn them "
            "on, go to Settings → System → For developers → Enable long paths."));
}

TEST_F(install_dialog, InstallShowsProgressAtOnceAndCancelOnlyWhileAToolRuns)
{
    // The clock is under the test's control, so the time-left text does not depend on how fast the
    // test runs.
    TestClock clock;
    ScopedClock scoped(clock);
    // Keeps the install pending after the button press, so the stages before its end can be looked
    // at one by one.
    toolchain.held.hold = true;
    auto shown = open();
    press(QStringLiteral("install.install"));
    // Before the controller has a progress: the progress view with "Finishing up…", Cancel off.
    EXPECT_EQ(textOf(QStringLiteral("install.status")), QStringLiteral("Finishing up…"));
    EXPECT_FALSE(enabled(QStringLiteral("install.cancel")));
    EXPECT_FALSE(scene->find(QStringLiteral("install.install")));
    // No value on the bar means the share done is not known yet.
    EXPECT_FALSE(scene->find<DeterminateProgress>(QStringLiteral("install.progress"))->bar()->value());

    // 12 MB in 40 s is 0.3 MB per second. The remaining 36 MB then take 120 s, shown as "2 min
    // left", and the bar stands at 12/48 = 0.25.
    toolchain.installProgress = downloading(12'000'000, 48'000'000, clock.now() - 40s);
    notify();
    EXPECT_EQ(textOf(QStringLiteral("install.status")), QStringLiteral("Downloading Flutter…"));
    EXPECT_EQ(scene->find<DeterminateProgress>(QStringLiteral("install.progress"))->caption(),
        QStringLiteral("12 MB of 48 MB · 2 min left"));
    // An empty value becomes -1, which fails the comparison instead of throwing.
    EXPECT_DOUBLE_EQ(
        scene->find<DeterminateProgress>(QStringLiteral("install.progress"))->bar()->value().value_or(-1),
        0.25);
    EXPECT_TRUE(enabled(QStringLiteral("install.cancel")));
    press(QStringLiteral("install.cancel"));
    // The fake records the call, but the run goes on until it is released.
    EXPECT_TRUE(toolchain.calls.contains(QStringLiteral("cancelInstall")));

    // Every tool finished while the run still winds down: nothing left to cancel.
    toolchain.installProgress = InstallProgress({ ToolProgress(ToolId::flutter, ToolPhase::cancelled),
        ToolProgress(ToolId::vellmarchCli, ToolPhase::cancelled) });
    notify();
    EXPECT_FALSE(enabled(QStringLiteral("install.cancel")));

    // The cancelled run ends without an error: the plan view returns, without a banner.
    toolchain.held.release();
    scene->settle();
    EXPECT_TRUE(scene->find(QStringLiteral("install.install")));
    EXPECT_FALSE(scene->find(QStringLiteral("install.errorBanner")));
    EXPECT_FALSE(shown->finished) << "tools are still missing";
}

TEST_F(install_dialog, FailureReturnsToThePlanWithTheBanner)
{
    toolchain.held.hold = true;
    auto shown = open();
    press(QStringLiteral("install.install"));
    toolchain.installProgress = InstallProgress({ ToolProgress(ToolId::flutter, ToolPhase::failed),
        ToolProgress(ToolId::vellmarchCli, ToolPhase::cancelled) });
    // Failure and detail are set before the release, so they are in place when the run ends and
    // the dialog goes back to the plan.
    toolchain.failure = QStringLiteral("The Flutter download does not match its checksum.");
    toolchain.failureDetail = QStringLiteral("expected abc, got def");
    toolchain.held.release();
    scene->settle();
    auto* banner = scene->find<ErrorBanner>(QStringLiteral("install.errorBanner"));
    ASSERT_TRUE(banner);
    EXPECT_TRUE(
        banner->copyText().contains(QStringLiteral("The Flutter download does not match its checksum.")));
    EXPECT_TRUE(scene->find(QStringLiteral("install.install")));
    EXPECT_FALSE(shown->finished);
}

TEST_F(install_dialog, ClosesItselfOnceAndOnlyWhenOnTop)
{
    toolchain.held.hold = true;
    auto shown = open();
    press(QStringLiteral("install.install"));
    // Another dialog above the install dialog when the run completes.
    auto covering = startTask(showTovrilDialogFor<bool>(scene->home, [](QWidget*) { return new QWidget; }));
    scene->settle();
    // The run succeeds and both tools are now installed, so the covering dialog is what keeps this
    // one open.
    toolchain.installProgress = InstallProgress({ ToolProgress(ToolId::flutter, ToolPhase::done),
        ToolProgress(ToolId::vellmarchCli, ToolPhase::done) });
    toolchain.setToolchain(
        toolchainOf({ .tools = { installedTool(ToolId::flutter, QStringLiteral("3.29.2")),
                          installedTool(ToolId::vellmarchCli, QStringLiteral("2.3.1")) } }));
    toolchain.held.release();
    scene->settle();
    EXPECT_FALSE(shown->finished) << "not on top";
    // Takes the covering dialog away. The install dialog is on top again but is not told so.
    scene->navigator()->pop();
    scene->settle();
    EXPECT_FALSE(shown->finished) << "only a notification closes it";
    // Counted after the covering dialog is gone, so closing the install dialog lowers it by
    // exactly one.
    const int routes = scene->routeCount();
    notify();
    EXPECT_TRUE(shown->finished);
    EXPECT_EQ(scene->routeCount(), routes - 1);
    // A second notification must not pop again, since that would take away the page underneath.
    notify();
    EXPECT_EQ(scene->routeCount(), routes - 1) << "closed once";
}

// Checks the caption for the phases a tool passes through, including those that have none.
TEST_F(install_dialog, InstallCaptionTable)
{
    TestClock clock;
    ScopedClock scoped(clock);
    struct Case {
        const char* name;
        std::optional<InstallProgress> progress;
        QString caption;
    };
    const auto now = clock.now();
    // The two cases of known size differ in elapsed time alone: after 40 s a rate is trusted,
    // after 1 s the time left is omitted. With a total of 0 only the received amount appears, and
    // 1500 bytes read as 1.5 kB because units are decimal.
    const Case cases[] = {
        { "no run", std::nullopt, QString() },
        { "downloading with time left", downloading(12'000'000, 48'000'000, now - 40s),
            QStringLiteral("12 MB of 48 MB · 2 min left") },
        { "downloading, too early for time left", downloading(12'000'000, 48'000'000, now - 1s),
            QStringLiteral("12 MB of 48 MB") },
        { "downloading of unknown size", downloading(1'500, 0, now - 40s), QStringLiteral("1.5 kB") },
        { "verifying", InstallProgress({ ToolProgress(ToolId::flutter, ToolPhase::verifying) }),
            QStringLiteral("This takes a minute.") },
        { "unpacking", InstallProgress({ ToolProgress(ToolId::flutter, ToolPhase::extracting) }),
            QStringLiteral("This takes a minute.") },
        { "waiting for approval",
            InstallProgress({ ToolProgress(ToolId::developerMode, ToolPhase::waitingForApproval) }),
            QStringLiteral("Approve the Windows prompt to let App Corvane change this setting.") },
        { "waiting for Apple's installer",
            InstallProgress({ ToolProgress(ToolId::commandLineTools, ToolPhase::waitingForApple) }),
            QStringLiteral("Follow the installation steps in the pop-up window.") },
        { "installing", InstallProgress({ ToolProgress(ToolId::vellmarchCli, ToolPhase::installing) }),
            QString() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(installCaption(c.progress), c.caption);
    }
}

} // namespace
} // namespace corvane::test
