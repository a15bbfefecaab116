/*
 * Checks the uninstall wording for each host and the behaviour of the fake services that screen
 * tests are built on, without showing a widget. The fakes record what was asked of them, and a
 * gate named held can suspend a started task, so that a test sees the state halfway before it
 * releases the gate and waits for the end.
 */
#include "app/agent/agent_view.h"
#include "app/uninstall/uninstall_view.h"
#include "app/update/update_view.h"
#include "fakes/screens/fake_services.h"
#include "tests/support/tasks.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

TEST(screen_services, RemoveAppWordingFollowsTheHost)
{
    const HostPlatform mac(HostOs::macos);
    const HostPlatform linuxHost(HostOs::linux);
    EXPECT_EQ(removeAppAfterward(mac), QStringLiteral("drag the app itself to the Trash"));
    EXPECT_EQ(removeAppNow(mac), QStringLiteral("move App Corvane to the Trash"));
    EXPECT_EQ(removeAppAfterward(linuxHost), QStringLiteral("remove the app itself"));
    EXPECT_EQ(removeAppNow(linuxHost), QStringLiteral("remove App Corvane from this computer"));
    // One failed step is enough to make a result unclean; a default result lists none.
    EXPECT_TRUE(UninstallResult {}.isClean());
    EXPECT_FALSE(UninstallResult { { QStringLiteral("Flutter") } }.isClean());
}

TEST(screen_services, FakesNotifyAndHoldTheirCalls)
{
    test::FakeUpdateView updates;
    int notified = 0;
    QObject context;
    ListenerRegistration listening = updates.addListener(&context, [&] { ++notified; });
    // The hold is set before the task starts. The setting and its notification come ahead of the
    // gate, so both show while the task is still unfinished.
    updates.held.hold = true;
    auto running = test::startTask(updates.setAutomaticallyChecks(true));
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(updates.state().automaticallyChecks);
    EXPECT_FALSE(running->finished);
    updates.held.release();
    EXPECT_TRUE(test::waitUntil([&] { return running->finished; }));
    EXPECT_EQ(updates.calls, QStringList({ QStringLiteral("setAutomaticallyChecks true") }));

    test::FakeUninstaller uninstaller;
    uninstaller.result.failedSteps = QStringList({ QStringLiteral("Package cache") });
    const UninstallResult result = test::finish(uninstaller.run({ .tools = { ToolId::flutter } }));
    EXPECT_FALSE(result.isClean());
    // The same answer again on a second run.
    EXPECT_EQ(test::finish(uninstaller.run({})).failedSteps, result.failedSteps);
    ASSERT_EQ(uninstaller.choices.size(), 2u);
    // Choosing Flutter alone already implies the pub cache; the test sets no flag for it.
    EXPECT_TRUE(uninstaller.choices[0].clearPubCache());

    test::FakeToolchainView toolchain;
    toolchain.flutterNotice = true;
    toolchain.acknowledgeFlutterNotice();
    EXPECT_FALSE(toolchain.needsFlutterNotice());
    test::finish(toolchain.refreshDeep());
    EXPECT_EQ(toolchain.calls,
        QStringList({ QStringLiteral("acknowledgeFlutterNotice"), QStringLiteral("refreshDeep") }));

    // An install is busy while it runs and its preparation answers what the test set.
    toolchain.held.hold = true;
    auto install = test::startTask(toolchain.installMissing());
    EXPECT_TRUE(toolchain.isBusy());
    toolchain.held.release();
    EXPECT_TRUE(test::waitUntil([&] { return install->finished; }));
    EXPECT_FALSE(toolchain.isBusy());
    // The hold is lifted here, or preflight() could suspend and leave finish() waiting.
    toolchain.held.hold = false;
    toolchain.preflightAnswer = QStringLiteral("Could not prepare the install: offline");
    EXPECT_EQ(test::finish(toolchain.preflight()), toolchain.preflightAnswer);

    // The shell may go away while the settings open.
    test::FakeAgentView agent;
    int opened = 0;
    agent.setSettingsOpener([&] {
        ++opened;
        // The opener clears itself while it is running, so the view must cope with losing the
        // callable it is in the middle of calling. The second openSettings() finds no opener and
        // leaves the count at 1.
        agent.setSettingsOpener({});
    });
    agent.openSettings();
    agent.openSettings();
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(agent.hasSettingsOpener());
}

} // namespace
} // namespace corvane
