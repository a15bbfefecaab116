#include "app/preview/preview_mode_controller.h"
#include "app/toolchain/tool_manifest.h"
#include "app/ui/log_view_controller.h"
#include "app/ui/startup.h"
#include "tests/fakes/runtime_views/fake_runtime_views.h"
#include "tests/support/tasks.h"

#include <gtest/gtest.h>

namespace corvane::test {
namespace {

struct Recorder {
    QStringList calls;
    HeldCalls cleanup;

    StartupSteps steps()
    {
        StartupSteps s;
        s.windowsSetup = [this] { calls << QStringLiteral("windows"); };
        s.cleanupOrphans = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("cleanup");
            co_await cleanup.pass();
        };
        s.loadTheme = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("theme");
            co_return;
        };
        s.createToolchain = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("toolchain");
            co_return;
        };
        s.loadSession = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("session");
            co_return;
        };
        s.createControllers = [this] { calls << QStringLiteral("controllers"); };
        s.createUpdates = [this]() -> QCoro::Task<> {
            calls << QStringLiteral("updates");
            co_return;
        };
        s.startAnalytics = [this] { calls << QStringLiteral("analytics"); };
        s.sendAppOpened = [this] { calls << QStringLiteral("appOpened"); };
        s.showRoot = [this] { calls << QStringLiteral("root"); };
        return s;
    }
};

TEST(startup_order, OrphansAreCleanedUpBeforeAnyControllerThenEveryStepInOrder)
{
    Recorder recorder;
    recorder.cleanup.hold = true;
    auto running = startTask(runStartup(recorder.steps(), HostPlatform(HostOs::linux)));
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.calls, QStringList { QStringLiteral("cleanup") }) << "nothing is created while it runs";
    recorder.cleanup.release();
    ASSERT_TRUE(waitUntil([&] { return running->finished; }, 5000));
    EXPECT_EQ(recorder.calls.join(QLatin1Char(' ')),
        QStringLiteral("cleanup theme toolchain session controllers updates analytics appOpened root"));
}

TEST(startup_order, OnlyAWindowsHostInstallsItsHandlersFirst)
{
    for (const HostOs os : { HostOs::windows, HostOs::macos }) {
        Recorder recorder;
        finish(runStartup(recorder.steps(), HostPlatform(os)));
        EXPECT_EQ(recorder.calls.first() == QStringLiteral("windows"), os == HostOs::windows);
        EXPECT_EQ(recorder.calls.last(), QStringLiteral("root"));
    }
}

} // namespace
} // namespace corvane::test

namespace corvane::test {
namespace {

TEST(startup_order, DisposingTheControllersReachesThePreviewModesAndTheLogPane)
{
    AppControllers controllers;
    controllers.previewMode = std::make_unique<PreviewModeController>(CompactWindowChannel());
    controllers.logView = std::make_unique<LogViewController>();
    controllers.dispose();
    controllers.dispose();
    EXPECT_TRUE(controllers.previewMode->isDisposed());
    EXPECT_TRUE(controllers.logView->isDisposed());
}

TEST(startup_order, ToolSourcesNameTheFirstSatisfiedCopyOrMissing)
{
    auto candidate = [](ToolId id, ToolSource source, ToolFitness fitness) {
        ToolCandidate found(id);
        found.source = source;
        found.fitness = fitness;
        return found;
    };
    const auto spec = [](ToolId id) {
        return ToolSpec { id, displayName(id), *VersionRange::tryParse(QStringLiteral("*")), {} };
    };
    const QList<ToolStatus> tools {
        ToolStatus(spec(ToolId::flutter),
            { candidate(ToolId::flutter, ToolSource::host, ToolFitness::wrongVersion),
                candidate(ToolId::flutter, ToolSource::appCorvane, ToolFitness::satisfied) },
            ToolAction::none),
        ToolStatus(spec(ToolId::vellmarchCli), { candidate(ToolId::vellmarchCli, ToolSource::host, ToolFitness::notFound) },
            ToolAction::install),
    };
    const ToolchainInventory inventory(tools, QList<FlutterWrapper> {}, true, false, false);
    const std::map<QString, QString> expected {
        { QStringLiteral("flutter"), QStringLiteral("appCorvane") },
        { QStringLiteral("vellmarch_cli"), QStringLiteral("missing") },
    };
    EXPECT_EQ(toolSourcesOf(inventory), expected);
}

} // namespace
} // namespace corvane::test
