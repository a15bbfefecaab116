// The settings' tools pane (tools missing, satisfied and to update by hand, then an install
// downloading) opened by the toolbar's badge, and the uninstall flow reached through the root:
// the confirmation with Flutter ticked and unticked, the uninstalling page and both results.

#include "app/ui/app_root.h"
#include "app/ui/settings/tools_pane.h"
#include "app/ui/setup/toolchain_badge.h"
#include "app/ui/uninstall/uninstall_screens.h"
#include "app/util/async.h"
#include "fakes/screens/fake_root.h"
#include "fakes/screens/fake_tool_inventory.h"
#include "packages/tovril/src/app/navigator.h"
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/foundation/ticker.h"
#include "tools/corvane_gallery/screen_scene.h"

#include <QApplication>
#include <QDir>

namespace corvane::gallery {
namespace {

using namespace tovril;

constexpr QSize kWindow(1180, 820);

ThemeMode modeForLook(AppLook look) { return look == AppLook::light ? ThemeMode::light : ThemeMode::dark; }

// The window whose toolbar badge was clicked: the settings on the tools pane. The tools are
// those of a Mac, where the pane has the most to show.
class ToolsWindow final : public test::FakeRootWindow {
public:
    ToolsWindow(const ScreenContext& context, bool installing)
        : FakeRootWindow(kWindow, modeForLook(context.look))
    {
        const ToolVersion installed(3, 10, 0);
        const ToolVersion planned(3, 2, 1);
        const QString fvmRoot = QDir::homePath() + QStringLiteral("/fvm/versions/3.10.0");
        test::FakeToolchainView& tools = shell.toolchain;
        tools.setToolchain(Toolchain(
            ToolchainInventory(
                { test::satisfiedTool(ToolId::commandLineTools, ToolSource::host, std::nullopt),
                    installing ? test::missingTool(ToolId::flutter)
                               : test::outdatedTool(ToolId::flutter, installed, ToolAction::manual, fvmRoot),
                    test::missingTool(ToolId::vellmarchCli) },
                {}, false, false, false),
            HostPlatform(HostOs::macos)));
        tools.installPlan = test::planFor({ ToolId::vellmarchCli }, planned);
        if (installing) {
            tools.installPlan = InstallPlan({ PlannedTool { .id = ToolId::flutter,
                                                  .version = ToolVersion(3, 24, 0),
                                                  .flutterRelease = {},
                                                  .gitRelease = {} },
                PlannedTool { .id = ToolId::vellmarchCli,
                    .version = planned,
                    .flutterRelease = {},
                    .gitRelease = {} } });
            tools.installing = true;
            tools.installProgress = InstallProgress::queued({ ToolId::flutter, ToolId::vellmarchCli })
                                        .withTool(ToolProgress(
                                            ToolId::flutter, ToolPhase::downloading, 12'000'000, 48'000'000));
        } else {
            tools.pathLines
                = QStringList { QStringLiteral("export PATH=\"$HOME/Library/App Corvane/flutter/bin:$PATH\""),
                      QStringLiteral("export PATH=\"$HOME/.pub-cache/bin:$PATH\"") };
        }
        // What the setup flow says of this copy, and the command it gives (FVM manages it). The
        // install's caption stays the application's own.
        if (!installing) {
            guidance.manualUpdateMessage = [](const ToolStatus&) {
                return QStringLiteral(
                    "Flutter in ~/fvm/versions/3.10.0 is 3.10.0, and App Corvane needs >=3.24.0 "
                    "on the stable channel.");
            };
            guidance.manualUpdateCommand = [](const ToolCandidate&) -> std::optional<QString> {
                return QStringLiteral("fvm install stable\nfvm global stable");
            };
            shellParts.toolsPane = [this](ToolchainView& toolchain) -> QWidget* {
                return new ManageToolsPane(toolchain, guidance);
            };
        }
        rebuildShell();
        // Once the window has been laid out, as a person would: the badge in the toolbar.
        m_open = Ticker::instance().schedule(Microseconds(200'000), [this] {
            for (ToolchainWarningBadge* badge : findChildren<ToolchainWarningBadge*>()) {
                if (badge->isVisible() && badge->count() > 0) {
                    shell.agent.openSettings();
                    return;
                }
            }
        });
    }

    ~ToolsWindow() override
    {
        // The settings' flow goes on once the dialog has closed and reaches the fakes this
        // window holds: it is closed and let finish while they exist.
        if (TovrilNavigator* navigator = root()->navigator())
            navigator->popUntilFirst();
        auto* ticker = dynamic_cast<TestTicker*>(&Ticker::instance());
        for (int frame = 0; frame < 20; ++frame) {
            if (ticker)
                ticker->advance(Microseconds(50'000));
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }

private:
    ToolGuidance guidance;
    std::unique_ptr<TickerHandle> m_open;
};

const ScreenScene toolsPane(QStringLiteral("tools_pane"),
    QStringLiteral(
        "The settings' tools pane: rows satisfied, to update by hand and missing; a manual update with "
        "its command and the PATH lines"),
    [](const ScreenContext& context) -> QWidget* { return new ToolsWindow(context, false); });
const ScreenScene toolsInstalling(QStringLiteral("tools_pane_installing"),
    QStringLiteral("The tools pane while the install downloads Flutter"),
    [](const ScreenContext& context) -> QWidget* { return new ToolsWindow(context, true); });

// The window with the uninstall asked for through the root, with the tools it installed.
class UninstallWindow final : public test::FakeRootWindow {
public:
    UninstallWindow(const ScreenContext& context, bool flutterTicked)
        : FakeRootWindow(kWindow, modeForLook(context.look))
    {
        toolchain.removable = { ToolId::vellmarchCli, ToolId::flutter, ToolId::git };
        startWithoutWaiting(root()->confirmUninstall(), QStringLiteral("gallery"));
        if (!flutterTicked) {
            if (auto* dialog = findChild<UninstallConfirmDialog*>())
                dialog->setPicked(ToolId::flutter, false);
        }
    }
};

const ScreenScene uninstallForced(QStringLiteral("uninstall_dialog"),
    QStringLiteral("The uninstall confirmation: Flutter ticked, so Vellmarch is forced"),
    [](const ScreenContext& context) -> QWidget* { return new UninstallWindow(context, true); });
const ScreenScene uninstallFree(QStringLiteral("uninstall_dialog_flutter_unticked"),
    QStringLiteral("The uninstall confirmation with Flutter unticked: Vellmarch may be unticked"),
    [](const ScreenContext& context) -> QWidget* { return new UninstallWindow(context, false); });

QWidget* uninstallPage(const ScreenContext& context, std::optional<UninstallResult> result)
{
    auto* window = new test::FakeRootWindow(kWindow, modeForLook(context.look));
    window->root()->setUninstalling(true);
    if (result)
        window->root()->setUninstallResult(*result);
    return window;
}

const ScreenScene uninstalling(QStringLiteral("uninstalling"),
    QStringLiteral("The page while the uninstaller runs"),
    [](const ScreenContext& context) { return uninstallPage(context, std::nullopt); });
const ScreenScene uninstalledClean(QStringLiteral("uninstalled_clean"),
    QStringLiteral("Everything was removed"),
    [](const ScreenContext& context) { return uninstallPage(context, UninstallResult {}); });
const ScreenScene uninstalledFailed(QStringLiteral("uninstalled_failed"),
    QStringLiteral("Two steps did not complete"), [](const ScreenContext& context) {
        return uninstallPage(
            context, UninstallResult { { QStringLiteral("Flutter"), QStringLiteral("Package cache") } });
    });

} // namespace
} // namespace corvane::gallery
