// The toolbar: the project actions' box by width, the restart buttons' states and tooltips, and
// every command reaching its controller exactly once.

#include "app/ui/shell/runner_buttons.h"
#include "app/ui/shell/workspace.h"
#include "app/widgets/first_that_fits.h"
#include "tests/screens/shell_scene.h"

namespace corvane::test {
namespace {

// The limit is the inner width less 318, cut off at zero. The 318 is the 42, 12 and 84 that the
// layout test below subtracts, plus the 180 kept for the status line. So 900 leaves 582, 319
// leaves a single pixel, and 100 gives 0 instead of a negative width.
TEST(toolbar_group, TheActionGroupGetsWhatTheButtonsAndTheStatusLineLeave)
{
    const std::pair<int, int> rows[]
        = { { 1400, 1082 }, { 900, 582 }, { 600, 282 }, { 319, 1 }, { 318, 0 }, { 100, 0 } };
    for (const auto& [inner, expected] : rows)
        EXPECT_EQ(CorvaneToolbar::actionGroupMaxWidth(inner), expected) << inner;
}

// A publish button of a fixed natural width: 400 in the full group, 120 in the compact one.
ShellParts partsWithPublishWidths()
{
    // Starts from the usual test parts and swaps only the publish button, so the rest of the
    // toolbar is built as in the other scenes.
    ShellParts parts = testParts();
    // The publisher is ignored. The compact flag alone picks the name and the width, so the width
    // of the group tells which of its two forms was picked.
    parts.publishButton = [](CloudPublisher*, bool compact) {
        auto* stub = new QWidget;
        stub->setObjectName(
            compact ? QStringLiteral("toolbar.publish.compact") : QStringLiteral("toolbar.publish.full"));
        // Fixed in both directions, so a layout cannot squeeze the stub and blur the exact width
        // at which the full group stops fitting.
        stub->setFixedSize(compact ? 120 : 400, 34);
        return stub;
    };
    return parts;
}

class toolbar_layout : public ScreenTest { };

// Resizes one live scene through the widths and checks the picked form along with the geometry
// around it. Since the same scene is kept, each row also tests the change from the row before.
TEST_F(toolbar_layout, FullGroupWhenItFitsElseCompact)
{
    ShellFakes fakes;
    // The expected group widths are those of the publish stub alone, so no editor may add a button
    // of its own.
    fakes.editors.list.clear();
    struct Row {
        int innerWidth;
        int pick;
        int groupWidth;
    };
    // The switch lies between 718 and 717: 718 - 318 = 400 just holds the full group, while 399
    // does not, so the compact one of 120 is picked. At 400 only 82 remain, less than the compact
    // group wants. It stays picked and is narrowed to 82, and at 318 to nothing.
    const Row rows[] = { { 1400, 0, 400 }, { 900, 0, 400 }, { 718, 0, 400 }, { 717, 1, 120 }, { 600, 1, 120 },
        { 400, 1, 82 }, { 318, 1, 0 } };
    ShellScene scene(fakes, QSize(1420, 700), partsWithPublishWidths());
    CorvaneToolbar* toolbar = scene.shell()->toolbar();
    for (const Row& row : rows) {
        // The 20 are the margins, 10 on each side, which is also why the buttons' positions below
        // start from 10.
        scene.app->resize(row.innerWidth + 20, 700);
        // The new size has to pass through the layout before any geometry is read.
        scene.settle();
        ASSERT_EQ(toolbar->width(), row.innerWidth + 20);
        EXPECT_EQ(toolbar->actionGroup()->width(), row.groupWidth) << row.innerWidth;
        // Index 0 is the full group and 1 the compact one. It is checked besides the width because
        // a narrowed group no longer has the width of either form.
        EXPECT_EQ(toolbar->actionGroup()->pickedIndex(), row.pick) << row.innerWidth;
        // The status line takes the rest: never less than 180.
        EXPECT_EQ(toolbar->statusBar()->width(), row.innerWidth - 42 - 12 - row.groupWidth - 84)
            << row.innerWidth;
        // The restart buttons are measured from the right edge and the close button from the left,
        // so none of them may move when the group changes its form. At 900 the full restart starts
        // at 876 and the hot restart 42 before it, at 834.
        EXPECT_EQ(toolbar->fullRestartButton()->geometry(), QRect(10 + row.innerWidth - 34, 7, 34, 34));
        EXPECT_EQ(toolbar->hotRestartButton()->geometry().left(), 10 + row.innerWidth - 76);
        EXPECT_EQ(toolbar->closeButton()->geometry(), QRect(10, 7, 34, 34));
    }
}

class toolbar_commands : public ScreenTest { };

TEST_F(toolbar_commands, EachButtonReachesItsControllerOnceAndIsDisabledWhileItRuns)
{
    ShellFakes fakes;
    // Held actions stay unfinished until release(), which gives the test time to look at the
    // buttons while they are busy.
    fakes.runner.held.hold = true;
    fakes.restart.held.hold = true;
    ShellScene scene(fakes, QSize(1280, 700));
    HotRestartButton* hot = scene.shell()->toolbar()->hotRestartButton();
    FullRestartButton* full = scene.shell()->toolbar()->fullRestartButton();
    EXPECT_EQ(hot->button()->accessibleName(), QStringLiteral("Hot Restart"));
    EXPECT_EQ(full->button()->accessibleName(), QStringLiteral("Full Restart"));

    // Both clicks come before settle(), so the first must disable the button at once. Otherwise
    // the second would be recorded as another call.
    clickWidget(hot->button());
    clickWidget(hot->button());
    scene.settle();
    EXPECT_EQ(fakes.runner.calls.size(), 1u);
    EXPECT_EQ(fakes.runner.calls.front().action, RunnerAction::hotRestart);
    EXPECT_TRUE(hot->args().busy);
    EXPECT_TRUE(hot->showsSpinner());
    // A disabled button is one without a press callback, so both the arguments and the widget
    // built from them are checked.
    EXPECT_FALSE(hot->args().onPressed) << "disabled while the action runs";
    EXPECT_FALSE(isButtonEnabled(hot->button()));
    EXPECT_EQ(hot->args().tooltip, QStringLiteral("Hot restarting…"));
    fakes.runner.held.release();
    scene.settle();
    EXPECT_FALSE(hot->args().busy);
    EXPECT_TRUE(isButtonEnabled(hot->button()));

    clickWidget(full->button());
    clickWidget(full->button());
    scene.settle();
    EXPECT_EQ(fakes.restart.restartCalls, 1);
    EXPECT_TRUE(full->args().busy);
    EXPECT_FALSE(isButtonEnabled(full->button()));
    EXPECT_EQ(full->args().tooltip, QStringLiteral("Restarting the server…"));
    fakes.restart.held.release();
    scene.settle();
    EXPECT_TRUE(isButtonEnabled(full->button()));
    EXPECT_EQ(full->args().tooltip, QStringLiteral("Full restart (Ctrl+Shift+R)"));
}

TEST_F(toolbar_commands, TheKeysRunTheCommandsUnderTheSameRules)
{
    ShellFakes fakes;
    fakes.runner.held.hold = true;
    ShellScene scene(fakes, QSize(1280, 700));
    QWidget* window = scene.app.get();
    // The keys go to the window and not to a button, so the guard against a second run must also
    // hold on this path.
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    scene.settle();
    ASSERT_EQ(fakes.runner.calls.size(), 1u) << "the second press finds the hot restart running";
    EXPECT_EQ(fakes.runner.calls[0].action, RunnerAction::hotRestart);
    fakes.runner.held.release();
    scene.settle();

    // The full restart is counted by its own fake and adds nothing to the runner's calls. That is
    // why the total below is three: one hot restart and the two migration steps.
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    scene.settle();
    EXPECT_EQ(fakes.restart.restartCalls, 1);

    // With holding off, the create call can finish and the apply call can follow it within one
    // settle().
    fakes.runner.held.hold = false;
    // Scripts the answer to the create call. One key press must then lead to two runner calls,
    // create first and apply second.
    fakes.runner.migrationResults = { MigrationResult { QStringLiteral("Created m1"), false, false, true } };
    QTest::keyClick(window, Qt::Key_M, Qt::ControlModifier);
    scene.settle();
    ASSERT_EQ(fakes.runner.calls.size(), 3u);
    EXPECT_EQ(fakes.runner.calls[1].action, RunnerAction::createMigration);
    EXPECT_EQ(fakes.runner.calls[2].action, RunnerAction::applyMigrations);

    // Without a project the keys do nothing.
    fakes.session.closeProject();
    scene.settle();
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    scene.settle();
    // Both totals are the ones reached before the project was closed, so neither shortcut got
    // through.
    EXPECT_EQ(fakes.runner.calls.size(), 3u);
    EXPECT_EQ(fakes.restart.restartCalls, 1);
}

// Drives the button through the runner's states and checks the tooltip, the enabled state, the
// busy state and the failed look separately, because they do not move together.
TEST_F(toolbar_commands, HotRestartStatesAndTooltipsByRunnerState)
{
    ShellFakes fakes;
    ShellScene scene(fakes, QSize(1280, 700));
    HotRestartButton* hot = scene.shell()->toolbar()->hotRestartButton();
    const QString unavailable = QStringLiteral("Hot restart — available once the server is running");
    struct Row {
        bool attached;
        std::optional<RunnerStage> stage;
        bool stopping;
        std::optional<RunnerAction> running;
        std::optional<RunnerAction> failed;
        QString tooltip;
        bool enabled;
        bool busy;
        bool failedLook;
    };
    // A running action decides the tooltip before an earlier failure does: with both set, the text
    // says restarting while the failed look stays. A failed hot restart leaves the button enabled
    // for another try, but another running action disables it without making it busy. A stopping
    // server counts as unavailable even in the running stage.
    const Row rows[] = {
        { true, RunnerStage::running, false, {}, {}, QStringLiteral("Hot restart (Ctrl+R)"), true, false,
            false },
        { true, RunnerStage::running, false, RunnerAction::hotRestart, {}, QStringLiteral("Hot restarting…"),
            false, true, false },
        { true, RunnerStage::running, false, RunnerAction::hotRestart, RunnerAction::hotRestart,
            QStringLiteral("Hot restarting…"), false, true, true },
        { true, RunnerStage::running, false, {}, RunnerAction::hotRestart,
            QStringLiteral("Hot restart failed: No isolate"), true, false, true },
        { true, RunnerStage::degraded, false, {}, {}, unavailable, false, false, false },
        { false, {}, false, {}, {}, unavailable, false, false, false },
        { true, RunnerStage::running, true, {}, {}, unavailable, false, false, false },
        { true, RunnerStage::running, false, RunnerAction::createMigration, {},
            QStringLiteral("Hot restart — waiting for create migration to finish"), false, false, false },
        { true, RunnerStage::running, false, {}, RunnerAction::applyMigrations,
            QStringLiteral("Hot restart (Ctrl+R)"), true, false, false },
    };
    for (const Row& row : rows) {
        fakes.runner.running = row.running;
        fakes.runner.failed = row.failed;
        // The error text is set for a failure of either action. The last row thus shows that a
        // failed migration does not leak its message into the hot restart's tooltip.
        fakes.runner.error = row.failed ? std::optional<QString>(QStringLiteral("No isolate")) : std::nullopt;
        // Comes after the plain fields, so that the button reads them all in this one update. No
        // settle() follows, which means the button must have caught up when the call returns.
        fakes.runner.setState(row.attached, row.stage, row.stopping);
        const QString where = row.tooltip;
        EXPECT_EQ(hot->args().tooltip, row.tooltip);
        EXPECT_EQ(bool(hot->args().onPressed), row.enabled) << where.toStdString();
        EXPECT_EQ(isButtonEnabled(hot->button()), row.enabled) << where.toStdString();
        EXPECT_EQ(hot->args().busy, row.busy) << where.toStdString();
        EXPECT_EQ(hot->args().failed, row.failedLook) << where.toStdString();
    }
}

// A project that cannot be restarted disables the button but keeps the idle tooltip and does not
// look busy. The click then shows that nothing reaches the controller.
TEST_F(toolbar_commands, FullRestartNeedsARestartableProject)
{
    ShellFakes fakes;
    fakes.restart.restartable = false;
    ShellScene scene(fakes, QSize(1280, 700));
    FullRestartButton* full = scene.shell()->toolbar()->fullRestartButton();
    EXPECT_FALSE(isButtonEnabled(full->button()));
    EXPECT_FALSE(full->args().busy);
    EXPECT_EQ(full->args().tooltip, QStringLiteral("Full restart (Ctrl+Shift+R)"));
    clickWidget(full->button());
    scene.settle();
    EXPECT_EQ(fakes.restart.restartCalls, 0);
}

TEST_F(toolbar_commands, ShowingTheLogsAndOpeningTheToolsGoThroughTheShell)
{
    ShellFakes fakes;
    // The pane starts hidden and on an app's tab, so showing the logs has two changes to make and
    // both can be seen.
    fakes.logPane.setVisible(false);
    fakes.logPane.setTab(LogTab::app(QStringLiteral("harbor_flutter")));
    ShellParts parts = testParts();
    // Declared before the scene because the factories below write to them by reference, and they
    // must live at least as long as the shell that calls those factories.
    std::function<void()> showLogs;
    std::function<void()> openTools;
    parts.statusBar = [&](ServerStatusView&, FullRestartView&, std::function<void()> action) {
        showLogs = std::move(action);
        return new QWidget;
    };
    // Hands back no widget, so the shell must also cope with a toolbar that has no badge. Only the
    // callback is of interest here.
    parts.toolsBadge = [&](ToolchainView&, std::function<void()> action) -> QWidget* {
        openTools = action;
        return nullptr;
    };
    ShellScene scene(fakes, QSize(1280, 700), parts);
    // Calling an empty std::function throws, so the test stops here if the shell did not pass an
    // action to a factory.
    ASSERT_TRUE(showLogs);
    ASSERT_TRUE(openTools);
    showLogs();
    // Read without a settle(), since the tab and the visibility must change within the call
    // itself. The dialog further down does get one.
    EXPECT_EQ(fakes.logPane.tab(), LogTab::server());
    EXPECT_TRUE(fakes.logPane.visible());
    EXPECT_TRUE(scene.shell()->workspace()->logPane()->isVisible());
    openTools();
    scene.settle();
    ASSERT_NE(scene.dialog(), nullptr);
    EXPECT_EQ(scene.dialog()->objectName(), QStringLiteral("settings.dialog"));
}

} // namespace
} // namespace corvane::test
