/*
 * Checks how missing tools are turned into a plan, through the controller's preflight and through
 * the plan command of corvane_toolchain. The fixture gives the controller a local release server,
 * preferences in memory and a fixed toolchain state in which Flutter and Vellmarch are missing.
 * The command runs as a process of its own, so it is told about the server and the home folder by
 * arguments and environment.
 */
#include "app/toolchain/toolchain_controller.h"

#include "app/util/preferences.h"
#include "app/util/process_runner.h"
#include "tests/support/tasks.h"
#include "tests/toolchain_install/support/release_server.h"
#include "tests/toolchain_state/toolchain_state_support.h"

#include <gtest/gtest.h>

namespace corvane {
namespace {

using test::kArchivePath;

class plan_Preflight : public ::testing::Test {
protected:
    test::TempDir home;
    test::ReleaseServer server;
    ToolManifest manifest = test::shippedManifest();
    // Declared after home and server, so it is destroyed before them.
    std::unique_ptr<ToolchainController> controller;
    int notifications = 0;

    void SetUp() override
    {
        server.serveFlutterIndex("releases_linux.json",
            { { "3.29.3", "stable/linux/flutter_linux_3.29.3-stable.tar.xz", "abc", currentArch() } });
        server.serveFile(kArchivePath, { QByteArray(12'300, 'a') });
        server.servePubVersions({ "2.3.1" });

        // The order matters: the plan lists Flutter first, and the failure test relies on Flutter
        // being looked up before Vellmarch.
        const Toolchain missing(
            ToolchainInventory({ test::status(manifest, ToolId::flutter, {}, ToolAction::install),
                                   test::status(manifest, ToolId::vellmarchCli, {}, ToolAction::install) },
                {}, false, false, false));
        ToolchainControllerSetup setup;
        setup.paths = ToolchainPaths::forHome(home.path(), HostPlatform(HostOs::linux), EnvMap());
        setup.preferences = std::make_shared<MemoryPreferences>();
        // Holds its own copy of the state, since it can be called after SetUp has returned.
        setup.resolve = [missing](ToolManifest, ToolchainPaths, InstallRecord,
                            bool) -> QCoro::Task<Toolchain> { co_return missing; };
        setup.endpoints = ToolchainEndpoints::at(server.base());
        controller = test::finish(ToolchainController::create(std::move(setup)));
        // Connected after create, so the tests count from zero.
        QObject::connect(controller.get(), &ChangeNotifier::changed, [this] { ++notifications; });
    }
};

TEST_F(plan_Preflight, BuildsThePlanForTheInstallableTools)
{
    EXPECT_TRUE(controller->plan().isEmpty());
    // The task runs up to its first wait at once, so the flags can be checked before any reply
    // arrives.
    auto running = test::startTask(controller->preflight());
    EXPECT_TRUE(controller->isPreparing());
    EXPECT_TRUE(controller->isBusy());
    EXPECT_EQ(notifications, 1);
    // A second call while preparing does nothing and does not wait.
    auto second = test::startTask(controller->preflight());
    EXPECT_TRUE(second->finished);
    // No failure text here does not mean that a plan is ready; the first call is still working on
    // it.
    EXPECT_EQ(second->take(), std::nullopt);

    ASSERT_TRUE(test::waitUntil([&] { return running->finished; }));
    EXPECT_EQ(running->take(), std::nullopt);
    EXPECT_FALSE(controller->isPreparing());
    // One notification for the start and one for the end.
    EXPECT_EQ(notifications, 2);
    const InstallPlan& plan = controller->plan();
    EXPECT_TRUE(plan.covers({ ToolId::flutter, ToolId::vellmarchCli }));
    EXPECT_EQ(plan.tools().first().id, ToolId::flutter);
    EXPECT_EQ(plan[ToolId::vellmarchCli]->version->toString(), "2.3.1");
    // Vellmarch has no size, so the total is the Flutter archive alone.
    EXPECT_EQ(plan.downloadBytes(), 12'300);
}

TEST_F(plan_Preflight, AFailureKeepsThePreviousPlanAndStopsAtTheFirstTool)
{
    // Without a first plan there would be nothing to keep.
    ASSERT_EQ(test::finish(controller->preflight()), std::nullopt);
    const InstallPlan before = controller->plan();

    server.serveText("/flutter_infra_release/releases/releases_linux.json", "", 500);
    // Counted after the first preflight, which made package requests of its own. If the number
    // stays the same, Vellmarch was not looked up once Flutter had failed.
    const int pubRequests = server.requestsWith("vellmarch_cli").size();
    EXPECT_EQ(test::finish(controller->preflight()),
        QStringLiteral("Could not reach 127.0.0.1 to look up the latest Flutter release."));
    EXPECT_EQ(controller->plan(), before);
    EXPECT_EQ(server.requestsWith("vellmarch_cli").size(), pubRequests);
    EXPECT_FALSE(controller->isBusy());
}

TEST(plan_Command, PrintsThePlannedVersionsAndDownloadSize)
{
    test::ReleaseServer server;
    server.serveFlutterIndex("releases_linux.json",
        { { "3.29.3", "stable/linux/flutter_linux_3.29.3-stable.tar.xz", "abc", currentArch() } });
    server.serveFile(kArchivePath, { QByteArray(12'300, 'a') });
    server.servePubVersions({ "2.3.1", "2.2.0" });
    test::TempDir home;

    ProcessSpec spec;
    spec.program = QStringLiteral(CORVANE_BIN_DIR "/corvane_toolchain");
    spec.arguments = { "plan", "--endpoints", server.base().toString(), "--home", home.path() };
    EnvMap environment;
    // HOME also points to the temporary folder, so it agrees with the --home argument.
    environment.set("HOME", home.path());
    environment.set("PATH", "/usr/bin:/bin");
    spec.environment = environment;
    const ProcessResult result = test::finish(runProcess(spec));
    ASSERT_EQ(result.exitCode, 0) << result.standardError.constData();
    // The 12'300 bytes are printed as 12 kB, and Vellmarch gets no size or address.
    EXPECT_EQ(QString::fromUtf8(result.standardOutput),
        QStringLiteral("Flutter 3.29.3  %1 (12 kB)\nVellmarch 2.3.1\nDownload size: 12 kB\n")
            .arg(server.url(kArchivePath)));

    // Program and environment are kept from the first run, so HOME still names the temporary
    // folder although --home is left out.
    spec.arguments = { "plan", "--endpoints", "ftp://nowhere" };
    EXPECT_EQ(test::finish(runProcess(spec)).exitCode, 2);
}

} // namespace
} // namespace corvane
