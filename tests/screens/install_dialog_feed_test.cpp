// The install dialog over the real toolchain controller and installer, fed by a loopback feed
// that misbehaves: a download that stalls, a connection dropped mid-archive, an install folder
// that cannot be made. What a person sees is driven through the dialog's own buttons.

#include "app/toolchain/tool_probe.h"
#include "app/toolchain/toolchain_controller.h"
#include "app/toolchain/toolchain_view.h"
#include "app/ui/setup/toolchain_install_dialog.h"
#include "app/util/preferences.h"
#include "app/widgets/error_banner.h"
#include "fakes/toolchain/fake_toolchain.h"
#include "packages/tovril/src/widgets/button.h"
#include "tests/screens/app_scene.h"
#include "tests/screens/screen_test.h"
#include "tests/support/test_support.h"
#include "tests/toolchain_install/support/installer_fixture.h"

#include <QFileInfo>

namespace corvane::test {
namespace {

using namespace tovril;

// Has to agree with the archive entry given to the index in SetUp: the part from "stable/linux/"
// onwards is the same text in both places.
const QByteArray kArchivePath
    = "/flutter_infra_release/releases/stable/linux/flutter_linux_3.29.3-stable.tar.xz";

// Each test sets how the served archive misbehaves, then calls createController and open, and from
// there acts through button presses. Results are read from the dialog, the controller and the byte
// ranges that the feed recorded.
class install_dialog_feed : public ScreenTest {
protected:
    TempDir home;
    TempDir work;
    ReleaseServer feed;
    std::shared_ptr<ServedFile> archive;
    // Built from home.path(), so home has to be declared above it.
    ToolchainPaths paths = ToolchainPaths::forHome(home.path(), HostPlatform(HostOs::linux), EnvMap());
    std::unique_ptr<ToolchainController> controller;
    std::unique_ptr<ToolchainControllerView> view;
    std::unique_ptr<AppScene> scene;

    void SetUp() override
    {
        // Packs a small fake SDK into a real tar.xz and serves it. The index carries the checksum
        // of the very bytes being served, so an intact download can pass verification.
        ScreenTest::SetUp();
        const QString source = work.file("sdk-src");
        fakes::writeInstallableFlutterSdk(
            source + "/flutter", fakes::FakeFlutterSdk(QStringLiteral("3.29.3")));
        const QString file = work.file("sdk.tar.xz");
        makeTarXz(file, source, { "flutter" });
        archive = feed.serveFile(kArchivePath, readFile(file));
        feed.serveFlutterIndex("releases_linux.json",
            { { "3.29.3", "stable/linux/flutter_linux_3.29.3-stable.tar.xz", archive->sha256(),
                currentArch() } });
        feed.servePubVersions({ "2.3.1" });
    }
    void TearDown() override
    {
        // Reverse order of creation: the dialog in the scene refers to the view, and the view
        // refers to the controller.
        scene.reset();
        view.reset();
        controller.reset();
        ScreenTest::TearDown();
    }

    // A Linux machine in a temporary home with no tools, the feed in place of the internet.
    void createController()
    {
        EnvMap env;
        env.set("HOME", home.path());
        env.set("PATH", "/usr/bin:/bin");
        ToolchainControllerSetup setup;
        setup.paths = paths;
        setup.preferences = std::make_shared<MemoryPreferences>();
        setup.endpoints = ToolchainEndpoints::at(feed.base());
        // The parameters are taken by value, so the coroutine keeps its own copies across the
        // co_await. The captured env lives in the lambda object instead, and is read before that
        // point.
        setup.resolve = [env](ToolManifest manifest, ToolchainPaths where, InstallRecord record,
                            bool deep) -> QCoro::Task<Toolchain> {
            ToolProbe probe(manifest, where, record);
            probe.environment = env;
            // Reports no login path, so the probe does not pick up tools from the shell of whoever
            // runs the test.
            probe.captureLoginPath = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
            ToolchainInventory inventory = co_await probe.inventory(deep);
            co_return Toolchain(std::move(inventory), where.host());
        };
        // A profile inside the temporary home, which keeps the installer away from the real one.
        const QString profile = home.file(".profile");
        setup.installer = [env, profile](const ToolchainPaths& where) {
            auto installer = std::make_unique<ToolchainInstaller>(
                where, ShellProfile(profile), std::make_unique<NetworkHttpClient>());
            installer->environment = env;
            // Far beyond any wait of the test: a stalled download ends only when it is cancelled.
            installer->downloadInactivityLimit = std::chrono::hours(1);
            installer->loginShellPath
                = []() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("/usr/bin:/bin"); };
            return installer;
        };
        // Creation is asynchronous. finish delivers the controller before the view is built on a
        // reference to it.
        controller = finish(ToolchainController::create(std::move(setup)));
        view = std::make_unique<ToolchainControllerView>(*controller);
        scene = std::make_unique<AppScene>();
    }

    // Does not wait for the dialog to close. The returned outcome turns finished when it does,
    // which is how the tests tell a closed dialog from an open one.
    std::shared_ptr<TaskOutcome<void>> open()
    {
        auto shown = startTask(showToolchainSetupDialog(scene->home, *view, [] {}));
        scene->settle();
        return shown;
    }
    void press(const QString& name) { EXPECT_TRUE(scene->press(name)) << "no " << name.toStdString(); }
    // The install button stands for the plan view: it is gone while the progress view is up.
    [[nodiscard]] bool showsPlan() const { return scene->find(QStringLiteral("install.install")) != nullptr; }
    // What has arrived of the Flutter archive.
    [[nodiscard]] qint64 partSize() const
    {
        // A missing file has size 0, so this can be polled before the download begins. A new
        // QFileInfo per call reads the current size, where a kept one could answer from its cache.
        return QFileInfo(paths.downloadsDir() + "/flutter_3.29.3.tar.xz.part").size();
    }
};

TEST_F(install_dialog_feed, CancelEndsAStalledDownloadAndTheNextInstallResumesIt)
{
    const qint64 half = archive->body.size() / 2;
    archive->stallAfter = half;
    createController();
    auto shown = open();
    press(QStringLiteral("install.install"));
    // Waits for exactly half on disk, since the range checked at the end depends on that count.
    ASSERT_TRUE(waitUntil([&] { return partSize() == half; }));
    auto* cancel = scene->find<TovrilButton>(QStringLiteral("install.cancel"));
    ASSERT_TRUE(cancel);
    EXPECT_TRUE(cancel->args().enabled);
    press(QStringLiteral("install.cancel"));
    // Nothing else ends the stalled download in the test's time: the plan view returns because
    // the run was cancelled, without an error.
    ASSERT_TRUE(waitUntil([&] { return showsPlan(); }));
    EXPECT_FALSE(scene->find(QStringLiteral("install.errorBanner")));
    EXPECT_EQ(controller->progress()->tools().first().phase, ToolPhase::cancelled);
    EXPECT_FALSE(shown->finished);

    // The same served file now runs to its end, so the second install needs just the missing half.
    archive->stallAfter.reset();
    press(QStringLiteral("install.install"));
    ASSERT_TRUE(waitUntil([&] { return shown->finished; }, 60'000)) << "the dialog closes once both are in";
    // With a body of 1001 bytes, half is 500: the part file holds bytes 0 to 499 and the next
    // request asks for "bytes=500-".
    EXPECT_EQ(archive->ranges.last(), "bytes=" + QByteArray::number(half) + "-");
    EXPECT_TRUE(controller->toolchain().inventory()[ToolId::flutter]->isSatisfied());
}

TEST_F(install_dialog_feed, AConnectionDroppedMidArchiveIsResumed)
{
    const qint64 half = archive->body.size() / 2;
    archive->dropAfter = half;
    // One drop only, so the request that follows can complete.
    archive->dropTimes = 1;
    createController();
    auto shown = open();
    press(QStringLiteral("install.install"));
    ASSERT_TRUE(waitUntil([&] { return shown->finished; }, 60'000));
    // Compares the whole list: a first request without a range, one resuming at half, and no
    // third. The install button was pressed once, so the resume came without the person's help.
    EXPECT_EQ(archive->ranges, (QList<QByteArray> { "", "bytes=" + QByteArray::number(half) + "-" }));
    EXPECT_EQ(controller->installError(), std::nullopt);
    EXPECT_TRUE(controller->toolchain().inventory()[ToolId::flutter]->isSatisfied());
}

TEST_F(install_dialog_feed, AnInstallFolderThatCannotBeMadeShowsItsErrorAndInstallsNothing)
{
    // A file where the install folder's parent must go: no folder can be made there, whoever runs.
    QFile blocker(QFileInfo(paths.flutterInstallDir()).path());
    // Creates an empty file at the parent's path. The blocking works by file type and not by
    // permissions, so it holds for root too.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    createController();
    auto shown = open();
    press(QStringLiteral("install.install"));
    // Waits for both signs of the end, the plan back on screen and the controller idle, before the
    // error and the record are read.
    ASSERT_TRUE(waitUntil([&] { return showsPlan() && !controller->isInstalling(); }, 60'000));
    auto* banner = scene->find<ErrorBanner>(QStringLiteral("install.errorBanner"));
    ASSERT_TRUE(banner);
    // Has to stop the test when empty, because the next line dereferences it.
    ASSERT_TRUE(controller->installError());
    EXPECT_TRUE(banner->copyText().contains(*controller->installError())) << banner->copyText().toStdString();
    EXPECT_FALSE(shown->finished);
    EXPECT_FALSE(controller->toolchain().inventory()[ToolId::flutter]->isSatisfied());
    EXPECT_FALSE(controller->record()[ToolId::flutter]) << "nothing recorded as installed";
}

} // namespace
} // namespace corvane::test
