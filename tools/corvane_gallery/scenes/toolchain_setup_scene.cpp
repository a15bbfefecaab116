// The toolchain setup screen, its notices and dialogs (flutter shim with both managers and after a
// failed check, old copies, the error dialog, manual updates of one and of two tools) and the
// install dialog (a plan of mixed rows, downloading, verifying, a failure).

#include "app/ui/setup/toolchain_install_dialog.h"
#include "app/ui/setup/toolchain_setup_screen.h"
#include "app/util/async.h"
#include "app/util/clock.h"
#include "fakes/screens/fake_services.h"
#include "fakes/screens/fake_tool_states.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "tools/corvane_gallery/screen_scene.h"

#include <QApplication>
#include <QDir>
#include <QVBoxLayout>

namespace corvane::gallery {
namespace {

using namespace tovril;
using namespace std::chrono_literals;

// A fake toolchain that lives as long as `owner`, made with the fake first.
test::FakeToolchainView* fakeToolchain(const Toolchain& toolchain)
{
    // Puts setup widgets on top of a fake toolchain, so a scene can show one moment of an install
    // without running it. Scenes that need a toolchain follow one path: fakeToolchain makes the
    // fake from a list of tools, the scene sets further fields on it, the widget takes it by
    // reference, owning ties the fake's life to the widget, and the result goes on a page. Where a
    // state comes after a click, pressIn triggers the button once the page exists. The fields must
    // be set before the widget is built or the button pressed.
    auto* fake = new test::FakeToolchainView;
    fake->setToolchain(toolchain);
    return fake;
}

// Deletes the fake when the widget is destroyed. QObject sends destroyed from its own destructor,
// after that of W has run, so W can still use its reference while it is torn down. Give a fake to
// one widget only: a second owning call on it would delete it twice. The widget is returned so
// that the call fits inside an expression.
template <class W> W* owning(W* widget, test::FakeToolchainView* fake)
{
    QObject::connect(widget, &QObject::destroyed, [fake] { delete fake; });
    return widget;
}

// Passed wherever a widget wants a quit callback, so that its quit button leaves the gallery
// running.
void noQuit() { }

// Calls the button's handler directly, without mouse events. The name is the object name, searched
// through all descendants of the page. If there is no such button, or it has no handler, nothing
// happens and no message appears, so a renamed button shows up only as a picture in its unpressed
// state.
void pressIn(QWidget* page, const QString& name)
{
    if (auto* button = page->findChild<TovrilButton*>(name); button && button->args().onPressed)
        button->args().onPressed();
}

const ScreenScene setupScreen(QStringLiteral("setup_screen"),
    QStringLiteral("The setup screen behind its dialogs"), [](const ScreenContext& context) {
        QWidget* page = themedPage(context, QSize(900, 640));
        // Nothing to do: the loop ends at once and the screen stays as it is drawn.
        test::FakeToolchainView* toolchain = fakeToolchain(test::toolchainOf({ .tools = {} }));
        page->layout()->addWidget(owning(new ToolchainSetupScreen(*toolchain, noQuit), toolchain));
        return page;
    });

// Flutter is missing and not on the path in both scenes; they differ in the wrappers found and in
// whether the check is pressed.
QWidget* shimNotice(const ScreenContext& context, QList<FlutterWrapper> wrappers, bool checked)
{
    test::FakeToolchainView* toolchain = fakeToolchain(test::toolchainOf(
        { .tools = { test::missingTool(ToolId::flutter) }, .wrappers = wrappers, .flutterOnPath = false }));
    toolchain->flutterNotice = true;
    // checked is captured by value, as the function may run after shimNotice has returned.
    return dialogPage(
        context, owning(new FlutterShimNotice(*toolchain, noQuit), toolchain), 640, [checked](QWidget* page) {
            // The fake still has no shim at this point, so the check fails and the notice shows
            // its failed state.
            if (checked)
                pressIn(page, QStringLiteral("shimNotice.check"));
        });
}

// The empty wrapper list is the case in which the steps of both managers are shown; the next scene
// names FVM alone.
const ScreenScene shimBoth(QStringLiteral("setup_shim_notice"),
    QStringLiteral("The flutter-shim notice with both managers' steps"),
    [](const ScreenContext& context) { return shimNotice(context, {}, false); });
const ScreenScene shimFailed(QStringLiteral("setup_shim_notice_failed"),
    QStringLiteral("The flutter-shim notice for FVM after a check that found no shim"),
    [](const ScreenContext& context) { return shimNotice(context, { FlutterWrapper::fvm }, true); });

// This notice takes no toolchain, so it needs neither a fake nor owning.
const ScreenScene legacyNotice(QStringLiteral("setup_legacy_notice"),
    QStringLiteral("The notice before old copies are removed"),
    [](const ScreenContext& context) { return dialogPage(context, buildLegacyInstallNotice()); });

const ScreenScene setupError(QStringLiteral("setup_error"), QStringLiteral("Preparing the install failed"),
    [](const ScreenContext& context) {
        return dialogPage(context,
            buildToolchainSetupErrorDialog(
                QStringLiteral("Could not reach flutter.dev to look up the latest Flutter release."), noQuit,
                kPrepareFailedTitle));
    });

// Both scenes contain Flutter on the beta channel with an install path; `two` adds a tool that has
// neither path nor channel.
QWidget* manualUpdate(const ScreenContext& context, bool two)
{
    // The path is put together at run time, so it lies in the home directory of whoever runs the
    // gallery.
    QList<ToolStatus> tools { test::outdatedTool(ToolId::flutter, QStringLiteral("3.30.0-0.1.pre"),
        ToolAction::manual, QDir::homePath() + QStringLiteral("/sdk/flutter"), QStringLiteral("beta")) };
    // The second tool has to be added before toolchainOf receives the list below.
    if (two)
        tools << test::outdatedTool(ToolId::commandLineTools, QStringLiteral("14.0.0"), ToolAction::manual);
    test::FakeToolchainView* toolchain = fakeToolchain(test::toolchainOf({ .tools = tools }));
    return dialogPage(context, owning(new ManualUpdateDialog(*toolchain, noQuit), toolchain));
}

const ScreenScene manualOne(QStringLiteral("setup_manual_update_one"),
    QStringLiteral("Flutter on the beta channel: its command"),
    [](const ScreenContext& context) { return manualUpdate(context, false); });
const ScreenScene manualTwo(QStringLiteral("setup_manual_update_two"),
    QStringLiteral("Two tools to update by hand"),
    [](const ScreenContext& context) { return manualUpdate(context, true); });

enum class InstallState { plan, downloading, verifying, failed };

// The tools and the plan are the same for each state; only the progress or failure fields and the
// press differ. Git is already installed, so it has a row among the tools but no entry in the
// plan.
QWidget* installDialog(const ScreenContext& context, InstallState state)
{
    test::FakeToolchainView* toolchain = fakeToolchain(test::toolchainOf(
        { .tools = {
              test::installedTool(ToolId::git, QStringLiteral("2.47.1")),
              test::outdatedTool(ToolId::flutter, QStringLiteral("3.22.0"), ToolAction::update),
              test::missingTool(ToolId::vellmarchCli),
          } }));
    // Flutter goes from 3.22.0 to 3.29.2, while the CLI has no earlier version and is new at
    // 2.3.1.
    toolchain->installPlan = InstallPlan({ test::plannedTool(ToolId::flutter, ToolVersion(3, 29, 2)),
        test::plannedTool(ToolId::vellmarchCli, ToolVersion(2, 3, 1)) });
    // The run that Install starts goes on for as long as the picture is taken.
    toolchain->held.hold = true;
    const auto now = Clock::instance().now();
    switch (state) {
    case InstallState::plan:
        break;
    case InstallState::downloading:
        // With 12 of 48 million bytes after 40 s the rate is 300'000 bytes per second, which
        // leaves 36 million bytes, or 120 s. The second tool has no phase or amounts given, as its
        // turn has not come.
        toolchain->installProgress = InstallProgress(
            { ToolProgress(ToolId::flutter, ToolPhase::downloading, 12'000'000, 48'000'000, now - 40s),
                ToolProgress(ToolId::vellmarchCli) });
        break;
    case InstallState::verifying:
        // Verifying has no byte amounts, hence the zeros.
        toolchain->installProgress
            = InstallProgress({ ToolProgress(ToolId::flutter, ToolPhase::verifying, 0, 0, now),
                ToolProgress(ToolId::vellmarchCli) });
        break;
    case InstallState::failed:
        toolchain->failure = QStringLiteral("The Flutter download does not match its checksum. Try again.");
        // The line breaks split the detail into three lines: expected sum, actual sum and file.
        toolchain->failureDetail = QStringLiteral("expected 5f1c…e2a0\ngot      0b9d…71c4\nfile     "
                                                  "~/.cache/app-corvane/downloads/flutter_3.29.2.tar.xz");
        break;
    }
    // Progress alone isn't enough for the two running states: Install must also be pressed to
    // start the held run. The plan is shown as it opens.
    const bool pressed = state == InstallState::downloading || state == InstallState::verifying;
    return dialogPage(context, owning(new ToolchainSetupDialog(*toolchain, noQuit), toolchain), 640,
        [pressed](QWidget* page) {
            if (pressed)
                pressIn(page, QStringLiteral("install.install"));
        });
}

const ScreenScene installPlan(QStringLiteral("install_plan"),
    QStringLiteral("The install plan: installed, updated and new rows"),
    [](const ScreenContext& context) { return installDialog(context, InstallState::plan); });
const ScreenScene installDownloading(QStringLiteral("install_downloading"),
    QStringLiteral("Downloading Flutter, with size and time left"),
    [](const ScreenContext& context) { return installDialog(context, InstallState::downloading); });
const ScreenScene installVerifying(QStringLiteral("install_verifying"),
    QStringLiteral("Verifying, with its hint"),
    [](const ScreenContext& context) { return installDialog(context, InstallState::verifying); });
// Opens without a press, since the failure is already in the fake when the dialog is built.
const ScreenScene installFailed(QStringLiteral("install_failed"),
    QStringLiteral("A failed install: the banner"),
    [](const ScreenContext& context) { return installDialog(context, InstallState::failed); });

} // namespace
} // namespace corvane::gallery
