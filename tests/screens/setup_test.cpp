/*
 * Drives the toolchain setup screen through its dialogs against a scripted toolchain, and checks
 * the sentences and shell commands offered for a manual update. A test scripts the toolchain first
 * and then shows the screen, because the screen's loop starts at once and runs to its first
 * dialog. Pressing a button answers that dialog, the screen calls the toolchain, and the state the
 * call leaves behind decides which dialog comes next. The toolchain's call log and the quit
 * counter then show what the loop did.
 */
#include "app/toolchain/install_progress.h"
#include "app/ui/setup/toolchain_setup_screen.h"
#include "app/widgets/error_banner.h"
#include "fakes/screens/fake_services.h"
#include "fakes/screens/fake_tool_states.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "packages/tovril/src/widgets/progress.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/screens/app_scene.h"
#include "tests/screens/screen_test.h"

#include <QProcess>
#include <QTemporaryDir>

#include <functional>
#include <vector>

namespace corvane::test {
namespace {

using namespace tovril;

// The fake controller with the effects a real one has on the inventory: a successful removal
// of old copies and a finished install leave the states the test scripted for them.
class ScriptedToolchain : public FakeToolchainView {
public:
    // An empty answer means the removal succeeded, and only then does the scripted inventory take
    // over. With an error text the old copies stay in the inventory, so a retry meets them again.
    QCoro::Task<std::optional<QString>> removeLegacyInstall() override
    {
        std::optional<QString> answer = co_await FakeToolchainView::removeLegacyInstall();
        if (!answer && afterRemoval)
            setToolchain(*afterRemoval);
        co_return answer;
    }
    // Stands in for the base method without calling it, so it has to log the call itself.
    // Listeners first hear of a queued install; with the hold set, the task then stays at the gate
    // and a test can look at the running state. The inventory changes before installing is
    // cleared, and the last notification follows both, so whoever it wakes finds the finished
    // state.
    QCoro::Task<> installMissing() override
    {
        calls << QStringLiteral("installMissing");
        installing = true;
        installProgress = InstallProgress::queued({ ToolId::flutter, ToolId::vellmarchCli });
        notifyListeners();
        co_await held.pass();
        installProgress = InstallProgress({ ToolProgress(ToolId::flutter, ToolPhase::done),
            ToolProgress(ToolId::vellmarchCli, ToolPhase::done) });
        if (afterInstall)
            setToolchain(*afterInstall);
        installing = false;
        notifyListeners();
    }

    // Left empty, either of these keeps the inventory as it was after the matching call.
    std::optional<Toolchain> afterRemoval;
    std::optional<Toolchain> afterInstall;
};

// Nothing is left to do in this state, so the loop ends without a dialog. Scenarios also use it as
// the result of an install or a removal.
const Toolchain kAllInPlace
    = toolchainOf({ .tools = { installedTool(ToolId::flutter, QStringLiteral("3.29.2")),
                        installedTool(ToolId::vellmarchCli, QStringLiteral("2.3.1")) } });
// Nothing has to be settled by the user first, so the loop goes straight to the preparation and
// the install dialog.
const Toolchain kBothMissing
    = toolchainOf({ .tools = { missingTool(ToolId::flutter), missingTool(ToolId::vellmarchCli) } });
// FVM is present but no flutter command is reachable. The tests that use this state set
// flutterNotice beside it, as the notice has its own flag in the fake.
const Toolchain kShimMissing
    = toolchainOf({ .tools = { missingTool(ToolId::flutter), missingTool(ToolId::vellmarchCli) },
        .wrappers = { FlutterWrapper::fvm },
        .flutterOnPath = false });
// Old copies and no other Flutter: the loop shows a notice before it removes anything.
const Toolchain kLegacyNoFlutter
    = toolchainOf({ .tools = { missingTool(ToolId::flutter), missingTool(ToolId::vellmarchCli) },
        .legacyInstallFound = true });
// Old copies beside an outdated Flutter that can be updated: here the removal goes ahead without a
// notice.
const Toolchain kLegacyWithFlutter
    = toolchainOf({ .tools = { outdatedTool(ToolId::flutter, QStringLiteral("3.22.0"), ToolAction::update),
                        missingTool(ToolId::vellmarchCli) },
        .legacyInstallFound = true });
// The manual action is what matters here: the user has to update this Flutter, so the manual
// dialog comes before any install.
const Toolchain kManualFlutter
    = toolchainOf({ .tools = { outdatedTool(ToolId::flutter, QStringLiteral("3.22.0"), ToolAction::manual,
                                   QStringLiteral("/opt/flutter")),
                        missingTool(ToolId::vellmarchCli) } });

// One step of a scenario: the dialog expected on top, what changes before the answer, and the
// button that answers it.
struct Step {
    // Object name of the dialog, compared with topDialog().
    QString dialog;
    // Object name of the button. When empty, the step only checks that the dialog is up and
    // presses nothing.
    QString press;
    // Runs after the dialog and its title were checked and before the button is pressed, so it
    // sets what the pressed button will find.
    std::function<void(ScriptedToolchain&)> before {};
    // The title the dialog shows, when it matters.
    QString title {};
};

// The calls are compared as a whole list, so a call that is missing, repeated or out of order
// fails the scenario. A scenario with quits above 0 is expected to end with its dialog still open.
struct Scenario {
    const char* name;
    std::function<void(ScriptedToolchain&)> start;
    std::vector<Step> steps;
    QStringList calls;
    int quits = 0;
};

class setup : public ScreenTest {
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        toolchain = std::make_unique<ScriptedToolchain>();
    }
    // The scene goes first, because the screen in it holds a reference to the toolchain and calls
    // back into this fixture. The base class is torn down last, in the reverse order of SetUp().
    void TearDown() override
    {
        scene.reset();
        toolchain.reset();
        ScreenTest::TearDown();
    }
    // Builds the screen inside a fresh scene and settles it, so the loop has reached its first
    // dialog, or its end, when this returns. Whatever the first steps should find must be set on
    // the toolchain before the call.
    void showScreen()
    {
        scene = std::make_unique<AppScene>([this] {
            auto* screen = new ToolchainSetupScreen(*toolchain, [this] { ++quits; });
            this->screen = screen;
            return screen;
        });
        scene->settle();
    }
    void press(const QString& name) { EXPECT_TRUE(scene->press(name)) << "no " << name.toStdString(); }
    // The dialog on top, by its object name, or empty.
    [[nodiscard]] QString topDialog() const
    {
        // The first route is the setup screen itself, so fewer than two routes means that no
        // dialog is open.
        if (scene->routeCount() < 2)
            return {};
        QWidget* layer = scene->navigator()->currentRoute()->layer();
        // Only the layer of the current route is searched, so a dialog underneath is not mistaken
        // for the top one. Visibility is asked relative to that layer and does not depend on
        // whether the window itself is shown.
        for (auto* dialog : layer->findChildren<TovrilDialog*>()) {
            if (dialog->isVisibleTo(layer))
                return dialog->objectName();
        }
        // A route without a visible dialog gives a mark that equals neither a dialog name nor the
        // empty answer, so a comparison with either one fails.
        return QStringLiteral("?");
    }
    // The title widget may be the text itself or a container around it, so the cast is tried first
    // and the search second. A dialog that is not found gives an empty string.
    [[nodiscard]] QString titleOf(const QString& dialog) const
    {
        auto* found = scene->find<TovrilDialog>(dialog);
        auto* text = found ? qobject_cast<TovrilText*>(found->titleWidget()) : nullptr;
        if (!text && found)
            text = found->titleWidget()->findChild<TovrilText*>();
        return text ? text->text() : QString();
    }
    // Collects the texts below the description widget and joins them with blank lines.
    // findChildren() leaves out the widget it is called on, so a description that is itself a text
    // is added separately.
    [[nodiscard]] QString descriptionOf(const QString& dialog) const
    {
        auto* found = scene->find<TovrilDialog>(dialog);
        QStringList parts;
        if (found && found->descriptionWidget()) {
            for (auto* text : found->descriptionWidget()->findChildren<TovrilText*>())
                parts << text->text();
            if (auto* own = qobject_cast<TovrilText*>(found->descriptionWidget()))
                parts << own->text();
        }
        return parts.join(QStringLiteral("\n\n"));
    }

    std::unique_ptr<ScriptedToolchain> toolchain;
    std::unique_ptr<AppScene> scene;
    QPointer<ToolchainSetupScreen> screen;
    int quits = 0;
};

TEST_F(setup, DriveLoopWalksTheStepsInTheirFixedOrder)
{
    const QString removalFailed
        = QStringLiteral("Could not remove the tools an earlier version installed: busy");
    // In these lists the preparation is logged ahead of the install, since preflight() runs before
    // the install dialog opens. A failed preparation therefore shows the error dialog and never
    // reaches the install one.
    const Scenario scenarios[] = {
        { "nothing needed: no dialog and no call", [](ScriptedToolchain& t) { t.setToolchain(kAllInPlace); },
            {}, {} },
        { "shim notice, Continue, then the install that closes itself",
            [](ScriptedToolchain& t) {
                // Continue logs the acknowledgement, preflight() passes, and the install leaves
                // both tools in place. No third step is needed, because the install dialog closes
                // without another press.
                t.setToolchain(kShimMissing);
                t.flutterNotice = true;
                t.afterInstall = kAllInPlace;
            },
            {
                { QStringLiteral("shimNotice.dialog"), QStringLiteral("shimNotice.continue") },
                { QStringLiteral("install.dialog"), QStringLiteral("install.install") },
            },
            { QStringLiteral("acknowledgeFlutterNotice"), QStringLiteral("preflight"),
                QStringLiteral("installMissing") } },
        { "legacy copies without Flutter: notice, failed removal, try again, removal, then nothing "
          "installable",
            [](ScriptedToolchain& t) {
                // The first Continue meets the error set just before it. Try again returns to the
                // notice and not straight to the removal, so Continue is pressed a second time and
                // removeLegacyInstall is logged twice. Both tools are in place after that, so no
                // preflight follows.
                t.setToolchain(kLegacyNoFlutter);
                t.afterRemoval = kAllInPlace;
            },
            {
                { QStringLiteral("legacyNotice.dialog"), QStringLiteral("legacyNotice.continue"),
                    [removalFailed](ScriptedToolchain& t) { t.legacyAnswer = removalFailed; } },
                { QStringLiteral("setupError.dialog"), QStringLiteral("setupError.retry"),
                    [](ScriptedToolchain& t) { t.legacyAnswer.reset(); },
                    QStringLiteral("Could not remove the old tools") },
                { QStringLiteral("legacyNotice.dialog"), QStringLiteral("legacyNotice.continue") },
            },
            { QStringLiteral("removeLegacyInstall"), QStringLiteral("removeLegacyInstall") } },
        { "legacy copies with a Flutter found: removed without a notice",
            [](ScriptedToolchain& t) {
                // The removal has already run when the first dialog appears. It leaves both tools
                // missing, which is why a preparation and an install follow it.
                t.setToolchain(kLegacyWithFlutter);
                t.afterRemoval = kBothMissing;
                t.afterInstall = kAllInPlace;
            },
            { { QStringLiteral("install.dialog"), QStringLiteral("install.install") } },
            { QStringLiteral("removeLegacyInstall"), QStringLiteral("preflight"),
                QStringLiteral("installMissing") } },
        { "manual update before the install; a failed preparation offers Try again",
            [](ScriptedToolchain& t) {
                // The check finds both tools missing and the preparation failing, as set just
                // before the press. Try again repeats the preparation alone: one refreshDeep, two
                // preflights, then the install.
                t.setToolchain(kManualFlutter);
                t.afterInstall = kAllInPlace;
            },
            {
                { QStringLiteral("manualUpdate.dialog"), QStringLiteral("manualUpdate.check"),
                    [](ScriptedToolchain& t) {
                        t.setToolchain(kBothMissing);
                        t.preflightAnswer = QStringLiteral("Could not prepare the install: no network");
                    },
                    QStringLiteral("Update Flutter") },
                { QStringLiteral("setupError.dialog"), QStringLiteral("setupError.retry"),
                    [](ScriptedToolchain& t) { t.preflightAnswer.reset(); },
                    QStringLiteral("Could not prepare the install") },
                { QStringLiteral("install.dialog"), QStringLiteral("install.install") },
            },
            { QStringLiteral("refreshDeep"), QStringLiteral("preflight"), QStringLiteral("preflight"),
                QStringLiteral("installMissing") } },
        { "a failed probe: its sentence, then a new probe on Try again",
            [](ScriptedToolchain& t) {
                // The error stands in for the inventory check itself. It is cleared before the
                // press, so the single new probe succeeds and the loop ends without preparing an
                // install.
                t.error = QStringLiteral("Could not run /usr/bin/flutter: permission denied");
            },
            { { QStringLiteral("setupError.dialog"), QStringLiteral("setupError.retry"),
                [](ScriptedToolchain& t) { t.error.reset(); },
                QStringLiteral("Could not check your tools") } },
            { QStringLiteral("refreshDeep") } },
        { "Quit in the error dialog asks to leave and leaves the dialog up",
            [](ScriptedToolchain& t) {
                // Quit only reports the wish to leave and does not answer the dialog. The second
                // step, with no button, checks that the same dialog is still up.
                t.setToolchain(kBothMissing);
                t.preflightAnswer = QStringLiteral("Could not prepare the install: no network");
            },
            { { QStringLiteral("setupError.dialog"), QStringLiteral("setupError.quit") },
                { QStringLiteral("setupError.dialog"), QString() } },
            { QStringLiteral("preflight") }, 1 },
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        // Each scenario gets its own toolchain, so neither the call log nor the scripted answers
        // carry over.
        toolchain = std::make_unique<ScriptedToolchain>();
        quits = 0;
        scenario.start(*toolchain);
        showScreen();
        for (const Step& step : scenario.steps) {
            EXPECT_EQ(topDialog(), step.dialog);
            if (!step.title.isEmpty()) {
                EXPECT_EQ(titleOf(step.dialog), step.title);
            }
            if (step.before)
                step.before(*toolchain);
            if (!step.press.isEmpty())
                press(step.press);
        }
        // After a quit the dialog stays open and the loop is still waiting on it, so these two
        // checks hold only for scenarios that run to the end.
        if (scenario.quits == 0) {
            EXPECT_EQ(topDialog(), QString()) << "every dialog closed";
            EXPECT_FALSE(screen->isDriving()) << "the loop has stopped";
        }
        EXPECT_EQ(toolchain->calls, scenario.calls);
        EXPECT_EQ(quits, scenario.quits);
        // The scene must go before the next pass replaces the toolchain, because its screen still
        // refers to the old one.
        scene.reset();
    }
}

TEST_F(setup, DialogsRefuseEscapeAndTheBarrier)
{
    toolchain->setToolchain(kShimMissing);
    toolchain->flutterNotice = true;
    showScreen();
    ASSERT_EQ(topDialog(), QStringLiteral("shimNotice.dialog"));
    // Escape is sent to the dialog and a click to the barrier behind it. Neither may close the
    // notice, since the loop waits for the answer of one of its buttons.
    QTest::keyClick(scene->find(QStringLiteral("shimNotice.dialog")), Qt::Key_Escape);
    scene->clickBarrier();
    scene->settle();
    EXPECT_EQ(topDialog(), QStringLiteral("shimNotice.dialog"));
}

TEST_F(setup, RemovingTheScreenMidDialogStopsTheLoop)
{
    toolchain->setToolchain(kBothMissing);
    toolchain->preflightAnswer = QStringLiteral("Could not prepare the install: no network");
    showScreen();
    ASSERT_EQ(topDialog(), QStringLiteral("setupError.dialog"));
    // Deletes the screen while its loop is suspended on the error dialog. The loop must not resume
    // on the destroyed screen: a further pass would show up as a second preflight in the log.
    delete screen.data();
    scene->settle();
    EXPECT_EQ(topDialog(), QString()) << "the dialog went with its screen";
    EXPECT_EQ(toolchain->calls, QStringList { QStringLiteral("preflight") })
        << "nothing ran after the removal";
}

TEST_F(setup, ShimNoticeNamesTheManagersFound)
{
    struct Case {
        QList<FlutterWrapper> wrappers;
        QString description;
        QStringList commands;
    };
    // FVM needs three blocks: a small script that passes its arguments on to fvm, the line that
    // puts its folder on the PATH, and the choice of a global version. Puro gets by with a PATH
    // line.
    const QString fvmA
        = QStringLiteral("mkdir -p ~/.fvm_shim\nprintf '#!/bin/sh\\nexec fvm flutter \"$@\"\\n' > "
                         "~/.fvm_shim/flutter\nchmod +x ~/.fvm_shim/flutter");
    const QString fvmB = QStringLiteral("export PATH=\"$HOME/.fvm_shim:$PATH\"");
    const QString fvmC = QStringLiteral("fvm install stable\nfvm global stable");
    const QString puroD = QStringLiteral("export PATH=\"$HOME/.puro/bin:$PATH\"");
    // One manager takes the singular, with "needs" and "it"; two take the plural, with "need" and
    // "them". When no manager was detected the notice names both and lists the commands of both,
    // FVM first.
    const Case cases[] = {
        { { FlutterWrapper::fvm },
            QStringLiteral(
                "App Corvane found FVM, but no flutter command on your PATH. App Corvane, the Vellmarch CLI "
                "and your editors all run flutter, so FVM needs a flutter that hands off to it."),
            { fvmA, fvmB, fvmC } },
        { { FlutterWrapper::puro },
            QStringLiteral(
                "App Corvane found Puro, but no flutter command on your PATH. App Corvane, the Vellmarch CLI "
                "and your editors all run flutter, so Puro needs a flutter that hands off to it."),
            { puroD } },
        { {},
            QStringLiteral(
                "App Corvane found FVM and Puro, but no flutter command on your PATH. App Corvane, the "
                "Vellmarch CLI and your editors all run flutter, so FVM and Puro need a flutter that "
                "hands off to them."),
            { fvmA, fvmB, fvmC, puroD } },
    };
    for (const Case& c : cases) {
        toolchain = std::make_unique<ScriptedToolchain>();
        toolchain->setToolchain(toolchainOf(
            { .tools = { missingTool(ToolId::flutter) }, .wrappers = c.wrappers, .flutterOnPath = false }));
        toolchain->flutterNotice = true;
        showScreen();
        EXPECT_EQ(titleOf(QStringLiteral("shimNotice.dialog")), QStringLiteral("Add a flutter shim"));
        EXPECT_EQ(descriptionOf(QStringLiteral("shimNotice.dialog")), c.description);
        QStringList commands;
        // The blocks are numbered from 0 without gaps, so the first number that is not found ends
        // the list. A block too many or too few then shows up in the comparison.
        for (int i = 0;
             auto* block = scene->app->findChild<CommandBlock*>(QStringLiteral("commandBlock.%1").arg(i));
             ++i)
            commands << block->command();
        EXPECT_EQ(commands, c.commands);
        scene.reset();
    }
}

TEST_F(setup, CheckAgainThatStillFindsNoShimShowsTheBannerAndAFoundShimCloses)
{
    toolchain->setToolchain(kShimMissing);
    toolchain->flutterNotice = true;
    // The loop reaches the notice without passing the gate, so the first thing the hold stops is
    // the check started by the button.
    toolchain->held.hold = true;
    showScreen();
    press(QStringLiteral("shimNotice.check"));
    // While checking, Continue and Check again are disabled.
    EXPECT_FALSE(scene->find<TovrilButton>(QStringLiteral("shimNotice.check"))->args().enabled);
    EXPECT_TRUE(qobject_cast<TovrilSpinner*>(
        scene->find<TovrilButton>(QStringLiteral("shimNotice.check"))->leading()));
    EXPECT_FALSE(scene->find<TovrilButton>(QStringLiteral("shimNotice.continue"))->args().enabled);
    // flutterNotice is still set when the check finishes, so the notice stays, gains its banner
    // and enables its buttons again.
    toolchain->held.release();
    scene->settle();
    EXPECT_EQ(topDialog(), QStringLiteral("shimNotice.dialog"));
    auto* banner = scene->find<ErrorBanner>(QStringLiteral("shimNotice.banner"));
    ASSERT_TRUE(banner);
    EXPECT_TRUE(banner->copyText().startsWith(QStringLiteral("Still no flutter on your PATH.")));
    EXPECT_TRUE(scene->find<TovrilButton>(QStringLiteral("shimNotice.check"))->args().enabled);

    // The shim is there now: the check closes the notice without acknowledging it, and the loop
    // goes on to the install.
    toolchain->flutterNotice = false;
    // Without the hold the second check runs through within the press, and the dialog that follows
    // can be read at once.
    toolchain->held.hold = false;
    press(QStringLiteral("shimNotice.check"));
    EXPECT_EQ(topDialog(), QStringLiteral("install.dialog"));
    EXPECT_FALSE(toolchain->calls.contains(QStringLiteral("acknowledgeFlutterNotice")));
}

TEST_F(setup, ManualUpdateDialogListsEveryToolWithItsCommand)
{
    // Flutter has a root with a space in it and sits on the beta channel, which calls for a quoted
    // path and a channel switch. The second tool has no root, so no command can be built for it.
    toolchain->setToolchain(
        toolchainOf({ .tools = {
                          outdatedTool(ToolId::flutter, QStringLiteral("3.22.0"), ToolAction::manual,
                              QStringLiteral("/opt/flutter sdk"), QStringLiteral("beta")),
                          outdatedTool(ToolId::vellmarchCli, QStringLiteral("1.0.0"), ToolAction::manual,
                              std::nullopt, std::nullopt),
                      } }));
    showScreen();
    EXPECT_EQ(titleOf(QStringLiteral("manualUpdate.dialog")), QStringLiteral("Update your tools"));
    EXPECT_EQ(descriptionOf(QStringLiteral("manualUpdate.dialog")),
        QStringLiteral("Run this in Terminal, then check again."));
    auto* flutter = scene->find<TovrilText>(QStringLiteral("manualUpdate.message.flutter"));
    ASSERT_TRUE(flutter);
    // The channel is given as the reason and the version 3.22.0 is not mentioned, although it is
    // too old as well.
    EXPECT_EQ(flutter->text(),
        QStringLiteral("Flutter in /opt/flutter sdk is on the beta channel, and App Corvane needs >=3.29.0 "
                       "<4.0.0 on the "
                       "stable channel."));
    auto* block = scene->find<CommandBlock>(QStringLiteral("commandBlock.0"));
    ASSERT_TRUE(block);
    // The switch to stable comes before the upgrade, so that the upgrade already works on the
    // right channel.
    EXPECT_EQ(block->command(),
        QStringLiteral(
            "'/opt/flutter sdk/bin/flutter' channel stable\n'/opt/flutter sdk/bin/flutter' upgrade"));
    EXPECT_TRUE(scene->find<TovrilText>(QStringLiteral("manualUpdate.message.vellmarch_cli")));
    EXPECT_FALSE(scene->find<CommandBlock>(QStringLiteral("commandBlock.1")))
        << "no Flutter command for Vellmarch";

    // A check that still finds them out of date keeps the dialog with its banner.
    press(QStringLiteral("manualUpdate.check"));
    EXPECT_EQ(topDialog(), QStringLiteral("manualUpdate.dialog"));
    EXPECT_TRUE(scene->find<ErrorBanner>(QStringLiteral("manualUpdate.banner")));
}

TEST_F(setup, ManualUpdateMessageTable)
{
    struct Case {
        const char* name;
        ToolStatus status;
        QString message;
    };
    const QString home = QDir::homePath();
    // A wrong channel outranks a wrong version in the sentence, and a root below the home folder
    // is shortened to ~. Where no command can be offered, a closing sentence points to the
    // managing tool instead. An unusable tool shows its reason, and a status with no candidate at
    // all falls back to "unknown".
    const Case cases[] = {
        { "stable, wrong version, with a command",
            outdatedTool(ToolId::flutter, QStringLiteral("3.22.0"), ToolAction::manual,
                home + QStringLiteral("/flutter"), QStringLiteral("stable")),
            QStringLiteral("Flutter in ~/flutter is 3.22.0, and App Corvane needs >=3.29.0 <4.0.0 on the "
                           "stable channel.") },
        { "other channel",
            outdatedTool(ToolId::flutter, QStringLiteral("3.30.0-1.0.pre"), ToolAction::manual,
                QStringLiteral("/opt/flutter"), QStringLiteral("beta")),
            QStringLiteral("Flutter in /opt/flutter is on the beta channel, and App Corvane needs >=3.29.0 "
                           "<4.0.0 on the "
                           "stable channel.") },
        { "puro without an environment: no command",
            outdatedTool(ToolId::flutter, QStringLiteral("3.22.0"), ToolAction::manual,
                QStringLiteral("/home/u/.puro/shared/flutter")),
            QStringLiteral("Flutter in /home/u/.puro/shared/flutter is 3.22.0, and App Corvane needs "
                           ">=3.29.0 <4.0.0 on the "
                           "stable channel. Update it with the tool that manages it.") },
        { "no root", outdatedTool(ToolId::vellmarchCli, QStringLiteral("1.0.0"), ToolAction::manual),
            QStringLiteral(
                "Vellmarch is 1.0.0, and App Corvane needs >=3.29.0 <4.0.0 on the stable channel. Update it "
                "with the tool that manages it.") },
        { "unusable with a reason",
            toolState(ToolId::flutter, ToolAction::manual,
                { candidate(ToolId::flutter,
                    { .fitness = ToolFitness::unusable,
                        .root = QStringLiteral("/opt/f"),
                        .reason = QStringLiteral("dart is missing") }) }),
            QStringLiteral("Flutter in /opt/f cannot be used: dart is missing.") },
        { "no candidate", toolState(ToolId::flutter, ToolAction::manual, {}),
            QStringLiteral("Flutter cannot be used: unknown.") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(manualUpdateMessage(c.status), c.message);
    }
}

TEST_F(setup, ManualUpdateCommandTable)
{
    struct Case {
        const char* name;
        CandidateArgs args;
        std::optional<QString> command;
    };
    const QString home = QDir::homePath();
    // The root's path decides the command. A folder under fvm/versions gets the fvm commands, and
    // .puro/envs/stable/flutter gives "puro upgrade stable". A Puro path without an environment
    // name, or a tool reached through a launcher, gives no command. Other roots call their own
    // bin/flutter, with a channel switch first when the channel is beta. A root with a space or
    // shell characters is put in single quotes, and a quote inside it becomes '\''. The ~ stays
    // unquoted, because a shell does not expand it within quotes.
    const Case cases[] = {
        { "fvm", { .root = home + QStringLiteral("/fvm/versions/3.22.0") },
            QStringLiteral("fvm install stable\nfvm global stable") },
        { "puro environment", { .root = home + QStringLiteral("/.puro/envs/stable/flutter") },
            QStringLiteral("puro upgrade stable") },
        { "puro environment of odd characters", { .root = QStringLiteral("/h/.puro/envs/my env/flutter") },
            QStringLiteral("puro upgrade 'my env'") },
        { "puro without envs", { .root = QStringLiteral("/h/.puro/flutter") }, std::nullopt },
        { "puro with envs last", { .root = QStringLiteral("/h/.puro/envs") }, std::nullopt },
        { "through a launcher",
            { .root = QStringLiteral("/opt/flutter"), .launcher = QStringLiteral("asdf") }, std::nullopt },
        { "home, stable",
            { .root = home + QStringLiteral("/sdk/flutter"), .channel = QStringLiteral("stable") },
            QStringLiteral("~/sdk/flutter/bin/flutter upgrade") },
        { "space, beta", { .root = QStringLiteral("/opt/my flutter"), .channel = QStringLiteral("beta") },
            QStringLiteral(
                "'/opt/my flutter/bin/flutter' channel stable\n'/opt/my flutter/bin/flutter' upgrade") },
        { "shell characters", { .root = QStringLiteral("/opt/a$b'c`d") },
            QStringLiteral("'/opt/a$b'\\''c`d/bin/flutter' upgrade") },
        { "windows without a space", { .root = QStringLiteral("C:\\src\\flutter") },
            QStringLiteral("C:\\src\\flutter\\bin\\flutter.bat upgrade") },
        { "windows with a space", { .root = QStringLiteral("C:\\Program Files\\flutter") },
            QStringLiteral("& 'C:\\Program Files\\flutter\\bin\\flutter.bat' upgrade") },
        { "no root", {}, QStringLiteral("/bin/flutter upgrade") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is const, so a copy is completed. Fitness and version are the same for each
        // case, which leaves only the parts that decide the command in the table.
        CandidateArgs args = c.args;
        args.fitness = ToolFitness::wrongVersion;
        args.version = QStringLiteral("3.22.0");
        EXPECT_EQ(manualUpdateCommand(candidate(ToolId::flutter, args)), c.command);
    }
}

// The commands are pasted into a shell: run through /bin/sh, they reach the flutter of a root
// whose path holds a space, a dollar, a quote and a backtick, with the arguments intact.
TEST_F(setup, ManualUpdateCommandRunsInARealShell)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // In double quotes or none, the shell would expand $HOME and run the part between the
    // backticks. Only correct single quoting brings this path through unchanged.
    const QString root = folder.path() + QStringLiteral("/my $HOME 'sdk' `x`");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/bin")));
    const QString log = folder.path() + QStringLiteral("/log");
    QFile launcher(root + QStringLiteral("/bin/flutter"));
    ASSERT_TRUE(launcher.open(QIODevice::WriteOnly));
    launcher.write(QStringLiteral("#!/bin/sh\necho \"$*\" >> '%1'\n").arg(log).toUtf8());
    // Closing writes out the buffered script before the shell runs it. The file is not created
    // executable, so the owner's execute right is added afterwards.
    launcher.close();
    launcher.setPermissions(launcher.permissions() | QFileDevice::ExeOwner);
    // The beta channel is chosen because it produces two commands, so the test also covers the
    // line break between them.
    const std::optional<QString> command = manualUpdateCommand(candidate(ToolId::flutter,
        { .fitness = ToolFitness::wrongVersion, .root = root, .channel = QStringLiteral("beta") }));
    ASSERT_TRUE(command);
    QProcess shell;
    // A wrongly split command that writes to a relative path would do so in the temporary folder,
    // which is removed with the test.
    shell.setWorkingDirectory(folder.path());
    shell.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), *command });
    ASSERT_TRUE(shell.waitForFinished(10'000));
    // The exit code of a multi-line script is that of its last command, so it says nothing about
    // the channel switch. The comparison of the log below covers both runs.
    EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    QFile written(log);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(written.readAll()), QStringLiteral("channel stable\nupgrade\n"));
}

} // namespace
} // namespace corvane::test
