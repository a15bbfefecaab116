// The main shell: which layout it shows, the workspace's split, the log pane's tabs, closing the
// project and the settings dialog.

#include "app/ui/server_log/log_list_view.h"
#include "app/ui/server_log/server_log_view.h"
#include "app/ui/settings/settings_dialog.h"
#include "app/ui/shell/left_pane.h"
#include "app/ui/shell/workspace.h"
#include "app/ui/shell/workspace_geometry.h"
#include "app/util/debug_log.h"
#include "app/widgets/themed.h"
#include "fakes/runtime_views/runner_log_samples.h"
#include "packages/tovril/src/widgets/text.h"
#include "tests/screens/shell_scene.h"

#include <QMouseEvent>

namespace corvane::test {
namespace {

// The log takes its fraction of the width, but at least the minimum, and that minimum is itself
// limited to 70 % of the width. At 1000 wide a fraction of 0.375 gives 375, which is raised to
// 400. At 400 wide the fraction gives 168, the minimum of 400 is cut to 280, and 280 wins. At 800
// wide, 336 is raised to 370.5, which also shows that the result is not rounded to whole pixels. A
// hidden log has width 0 whatever the other values are.
TEST(shell_geometry, LogWidthByWorkspaceWidth)
{
    struct Row {
        double width;
        double fraction;
        double minLog;
        bool show;
        double expected;
    };
    const Row rows[] = {
        { 1000, 0.42, 400, true, 420 },
        { 1000, 0.375, 400, true, 400 },
        { 600, 0.7, 400, true, 420 },
        { 400, 0.42, 400, true, 280 }, // the minimum gives way to 70 %
        { 2000, 0.42, 370.5, true, 840 },
        { 800, 0.42, 370.5, true, 370.5 },
        { 1000, 0.42, 400, false, 0 },
    };
    for (const Row& row : rows) {
        // Compared as doubles with a small tolerance, since products such as 1000 times 0.42 need
        // not be exact in binary.
        EXPECT_DOUBLE_EQ(workspaceLogWidth(row.width, row.fraction, row.minLog, row.show), row.expected)
            << row.width << " wide, fraction " << row.fraction;
    }
    // Fractions are held between 0.375 and 0.7. A value inside the range passes unchanged.
    EXPECT_DOUBLE_EQ(clampSplitFraction(-3), 0.375);
    EXPECT_DOUBLE_EQ(clampSplitFraction(0.5), 0.5);
    EXPECT_DOUBLE_EQ(clampSplitFraction(1.2), 0.7);
}

class shell_layout : public ScreenTest { };

TEST_F(shell_layout, TheWorkspaceSplitsTheWindowByTheRules)
{
    // The fakes are declared before the scene, here and in the other tests, because the shell uses
    // their services. Locals are destroyed in reverse order, so the shell goes first.
    ShellFakes fakes;
    ShellScene scene(fakes, QSize(1000, 700));
    CorvaneShell* shell = scene.shell();
    ASSERT_EQ(shell->currentLayout(), CorvaneShell::Layout::workspace);
    Workspace* workspace = shell->workspace();
    ASSERT_EQ(workspace->width(), 1000);
    // The starting fraction gives 420 of 1000, above the 400 px minimum that testParts() sets, so
    // the minimum plays no part yet.
    EXPECT_EQ(workspace->logPane()->width(), 420);
    EXPECT_EQ(shell->previewPane()->geometry(), QRect(420, 0, 580, workspace->height()));
    // The handle is wider than the line it moves: its 6 px run from 417 to 422, around the
    // boundary at 420. The visible line is 1 px wide and lies on the last column of the log pane,
    // so the preview starts right at 420.
    EXPECT_EQ(workspace->splitHandle()->geometry().left(), 417);
    EXPECT_EQ(workspace->splitHandle()->width(), 6);
    EXPECT_EQ(workspace->splitLine()->geometry(), QRect(419, 0, 1, workspace->height()));
    EXPECT_EQ(scene.find(QStringLiteral("shell.toolbar"))->geometry(), QRect(0, 0, 1000, 48));

    scene.app->resize(600, 700);
    scene.settle();
    // The log's new width is checked straight after this call, without settling, so the split has
    // to be laid out at once. 0.7 of 600 is 420.
    shell->setSplitFraction(0.7);
    EXPECT_EQ(workspace->logPane()->width(), 420);
    scene.app->resize(400, 700);
    scene.settle();
    // The fraction is still 0.7, giving 280 of 400. The 400 px minimum would fill the whole
    // window, so it yields to the 70 % limit.
    EXPECT_EQ(workspace->logPane()->width(), 280);
}

TEST_F(shell_layout, DraggingTheHandleStoresOnlyFractionsWithinTheLimits)
{
    ShellFakes fakes;
    ShellScene scene(fakes, QSize(1000, 700));
    CorvaneShell* shell = scene.shell();
    SplitHandle* handle = shell->workspace()->splitHandle();
    // In the handle's own coordinates, so the point stays valid for later drags, after the handle
    // has moved.
    const QPoint start = handle->rect().center();
    // Sends a whole drag as three events by hand. The button fields follow Qt's convention: the
    // press names the left button and reports it held, the move names no button but still reports
    // it held, and the release names it with none held. A handler that checks the held buttons
    // during the move would ignore the drag without this.
    auto drag = [&](int dx) {
        QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        const QPoint end = start + QPoint(dx, 0);
        QMouseEvent move(QEvent::MouseMove, end, handle->mapToGlobal(start) + QPoint(dx, 0), Qt::NoButton,
            Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, end, handle->mapToGlobal(start) + QPoint(dx, 0),
            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
    };
    // The pane starts at 420, so 80 px more gives 500 of 1000, a fraction of 0.5. Each further
    // drag starts from where the one before it ended.
    drag(80);
    EXPECT_DOUBLE_EQ(shell->splitFraction(), 0.5);
    EXPECT_EQ(shell->workspace()->logPane()->width(), 500);
    // Far past the left limit. The stored fraction stops at 0.375, which would be 375 px, but the
    // pane is 400 px wide because the minimum width applies on top of the fraction.
    drag(-1000);
    EXPECT_DOUBLE_EQ(shell->splitFraction(), 0.375);
    EXPECT_EQ(shell->workspace()->logPane()->width(), 400);
    // Past the right limit the fraction stops at 0.7. That is above the minimum, so here the
    // fraction and the pane's width agree.
    drag(1000);
    EXPECT_DOUBLE_EQ(shell->splitFraction(), 0.7);
    EXPECT_EQ(shell->workspace()->logPane()->width(), 700);
}

TEST_F(shell_layout, AHiddenLogOrAMinimizedPreviewLeavesThePreviewTheWholeWidth)
{
    ShellFakes fakes;
    ShellScene scene(fakes, QSize(1000, 700));
    CorvaneShell* shell = scene.shell();
    // Reads the pane, the line and the handle together, since all three have to appear and vanish
    // as one. A leftover handle would still take the mouse over the preview.
    auto logParts = [&] {
        return std::vector<bool> { shell->workspace()->logPane()->isVisible(),
            shell->workspace()->splitLine()->isVisible(), shell->workspace()->splitHandle()->isVisible() };
    };
    EXPECT_EQ(logParts(), (std::vector<bool> { true, true, true }));

    // The checks follow without settling, so the shell has to react to the shared state directly.
    // The toolbar stays, in contrast to the minimized case below.
    fakes.logPane.setVisible(false);
    EXPECT_EQ(logParts(), (std::vector<bool> { false, false, false }));
    EXPECT_EQ(shell->previewPane()->geometry().left(), 0);
    EXPECT_EQ(shell->previewPane()->width(), 1000);
    EXPECT_TRUE(shell->toolbar()->isVisible());

    // Shown again first, so that the log parts vanishing below can be put down to the minimized
    // preview alone.
    fakes.logPane.setVisible(true);
    // Minimized in the desktop mode: no compact window.
    fakes.previewMode.setViewMode(PreviewViewMode::desktop);
    fakes.previewMode.minimize();
    scene.settle();
    EXPECT_EQ(shell->currentLayout(), CorvaneShell::Layout::workspace);
    EXPECT_EQ(logParts(), (std::vector<bool> { false, false, false }));
    EXPECT_FALSE(shell->toolbar()->isVisible()) << "the toolbar is left out while minimized";
    // The preview covers the shell's full rectangle, so neither the log nor the toolbar leaves a
    // strip behind.
    EXPECT_EQ(shell->previewPane()->geometry(), shell->rect());
}

// The preview pane is made once, when a project first opens, and is then moved between layouts
// instead of being rebuilt. The test walks through start page, workspace, compact, workspace,
// start page and workspace again, and counts the panes made.
TEST_F(shell_layout, OnePreviewPaneSurvivesEveryLayoutChange)
{
    ShellFakes fakes;
    // Cleared before the scene is built, so the shell starts without a project.
    fakes.session.path.reset();
    // testParts() keeps a pointer to this counter, so it is declared ahead of the scene and
    // outlives the shell.
    int previewPanes = 0;
    ShellScene scene(fakes, QSize(1000, 700), testParts(&previewPanes));
    CorvaneShell* shell = scene.shell();
    EXPECT_EQ(shell->currentLayout(), CorvaneShell::Layout::startPage);
    EXPECT_TRUE(shell->startPage()->isVisible());
    EXPECT_EQ(previewPanes, 0) << "no preview before a project is open";

    fakes.session.open(QStringLiteral("/tmp/harbor"));
    scene.settle();
    // A QPointer turns null when its widget is destroyed. A plain pointer could match a new pane
    // that happened to get the same address.
    const QPointer<PreviewPaneWidget> pane = shell->previewPane();
    ASSERT_FALSE(pane.isNull());
    EXPECT_TRUE(pane->isVisible());
    EXPECT_TRUE(shell->workspace()->isAncestorOf(pane));

    // The view mode is left as the fakes set it, and minimizing leads to the compact layout. In
    // the desktop mode, tested above, the same call keeps the workspace layout.
    fakes.previewMode.minimize();
    scene.settle();
    EXPECT_EQ(shell->currentLayout(), CorvaneShell::Layout::compact);
    EXPECT_EQ(shell->previewPane(), pane.data());
    EXPECT_TRUE(pane->isVisible());
    // The same pane now has a parent outside the workspace, so it can stay visible while the
    // workspace is not the current layout.
    EXPECT_FALSE(shell->workspace()->isAncestorOf(pane));
    EXPECT_EQ(pane->size(), shell->size()) << "the compact window shows only the preview";
    EXPECT_FALSE(pane->isStarting());

    // Changed while the compact layout is showing, so the pane must carry the new phase with it
    // when it returns to the workspace.
    fakes.process.setState(ProcessState::starting, PreviewPhase::startingVellmarch);
    fakes.previewMode.expand();
    scene.settle();
    EXPECT_EQ(shell->currentLayout(), CorvaneShell::Layout::workspace);
    EXPECT_EQ(shell->previewPane(), pane.data());
    EXPECT_TRUE(pane->isVisible());
    EXPECT_TRUE(pane->isStarting()) << "the phase is neither ready nor failed";

    fakes.session.closeProject();
    scene.settle();
    EXPECT_EQ(shell->currentLayout(), CorvaneShell::Layout::startPage);
    fakes.session.open(QStringLiteral("/tmp/harbor"));
    scene.settle();
    // Closing the project takes the pane out of view but does not destroy it. Reopening brings
    // back the same object, and the count stays at 1.
    EXPECT_EQ(shell->previewPane(), pane.data());
    EXPECT_EQ(previewPanes, 1);
    EXPECT_FALSE(pane.isNull());
}

class shell_tabs : public ScreenTest { };

TEST_F(shell_tabs, ServerThenOneTabPerAppAndAStaleAppShowsTheServer)
{
    ShellFakes fakes;
    ShellScene scene(fakes, QSize(1000, 700));
    LeftPane* pane = scene.shell()->leftPane();
    // Reads the segments afresh on each call, because the tabs change when the list of apps does.
    auto labels = [&] {
        QStringList texts;
        for (const SegmentButton* segment : pane->header()->tabsControl()->segments())
            texts << segment->args().label;
        return texts;
    };
    EXPECT_EQ(labels(), QStringList { QStringLiteral("Server") });
    EXPECT_FALSE(pane->header()->tabsControl()->segments()[0]->isTappable()) << "one tab is shown but inert";
    EXPECT_EQ(pane->logView()->emptyText(), QStringLiteral("Nothing logged yet."));

    // The first string identifies the app in log sources and the second is the label on its tab.
    fakes.process.setApps({ { QStringLiteral("harbor_flutter"), QStringLiteral("Harbor") } });
    scene.settle();
    EXPECT_EQ(labels(), (QStringList { QStringLiteral("Server"), QStringLiteral("Harbor") }));
    // Tab names count from the server at 0, so the first app is number 1.
    SegmentButton* appTab = scene.find<SegmentButton>(QStringLiteral("logPane.tab.1"));
    ASSERT_NE(appTab, nullptr);
    EXPECT_TRUE(appTab->isTappable());
    // The strip lies on the header's band: outside the track's rounded corner the band shows.
    QWidget* header = pane->header();
    // The control's top left corner, mapped to the header because the header is what gets painted
    // into the image.
    const QPoint corner = pane->header()->tabsControl()->mapTo(header, QPoint(0, 0));
    EXPECT_EQ(header->grab().toImage().pixelColor(corner), themeAbove(header).colorScheme().muted.toQColor());
    clickWidget(appTab);
    scene.settle();
    const LogSource app = AppLogSource { QStringLiteral("harbor_flutter") };
    // The choice has to arrive in three places: the shared state, the pane's resolved source and
    // the log view. The removal of the app below separates the first from the other two.
    EXPECT_EQ(fakes.logPane.tab().source, app);
    EXPECT_EQ(pane->shownSource(), app);
    EXPECT_EQ(pane->logView()->source(), app);
    EXPECT_TRUE(pane->header()->tabsControl()->segments()[1]->isSelected());

    // The chosen app goes away while its tab is selected. The pane falls back to the server for
    // display and does not write that fallback into the shared state.
    fakes.process.setApps({});
    scene.settle();
    EXPECT_EQ(pane->shownSource(), LogSource { ServerLogSource {} });
    EXPECT_EQ(fakes.logPane.tab().source, app) << "the shared state keeps the app's tab";
    EXPECT_EQ(pane->logView()->source(), LogSource { ServerLogSource {} });
    EXPECT_TRUE(pane->header()->tabsControl()->segments()[0]->isSelected());
}

// The message for an empty log comes from the process state: starting, idle and running each have
// their own. The texts are read without settling, so the view has to update as part of the state
// change.
TEST_F(shell_tabs, TheIdleMessageFollowsTheProcessState)
{
    ShellFakes fakes;
    ShellScene scene(fakes, QSize(1000, 700));
    ServerLogView* view = scene.shell()->leftPane()->logView();
    fakes.process.setState(ProcessState::starting, PreviewPhase::startingVellmarch);
    EXPECT_TRUE(view->isShowingEmpty());
    EXPECT_EQ(view->emptyText(), QStringLiteral("Waiting for the server to start…"));
    fakes.process.setState(ProcessState::idle, PreviewPhase::idle);
    EXPECT_EQ(view->emptyText(), QStringLiteral("The server is not running."));
    fakes.process.setState(ProcessState::running, PreviewPhase::ready);
    EXPECT_EQ(view->emptyText(), QStringLiteral("Nothing logged yet."));
}

TEST_F(shell_tabs, TheRunningServersLogStreamsIntoThePaneWithItsFilters)
{
    ShellFakes fakes;
    // Set before the scene exists, so the app's tab is there from the first layout.
    fakes.process.setApps({ { QStringLiteral("harbor_flutter"), QStringLiteral("Harbor") } });
    ShellScene scene(fakes, QSize(1000, 700));
    ServerLogView* view = scene.shell()->leftPane()->logView();
    ASSERT_TRUE(view->isVisible());
    EXPECT_TRUE(view->isShowingEmpty());

    LogFeeder feed(fakes.process.log);
    feed.record(RunnerLogLevel::debug, QStringLiteral("Cache warmed"));
    feed.record(RunnerLogLevel::error, QStringLiteral("Query failed"));
    feed.appLines(QStringLiteral("harbor_flutter"), { QStringLiteral("Hot restart performed") });
    scene.settle();
    // Three entries were fed, but the app's line belongs to its own tab, so the server's view has
    // two rows.
    ASSERT_EQ(view->visibleRowCount(), 2);
    EXPECT_FALSE(view->isShowingEmpty());
    EXPECT_TRUE(view->rowPlainText(0).contains(QStringLiteral("Cache warmed")));
    EXPECT_TRUE(view->rowPlainText(1).contains(QStringLiteral("Query failed")));
    EXPECT_TRUE(view->isFollowing());

    // The level choice is the shared state's: the menus and the view's own select agree.
    fakes.logPane.setLevel(LogLevelFilter::error);
    scene.settle();
    ASSERT_EQ(view->visibleRowCount(), 1);
    EXPECT_TRUE(view->rowPlainText(0).contains(QStringLiteral("Query failed")));
    // The level and the search apply together. "Cache warmed" would match the text but is a debug
    // record hidden by the error level, and "Query failed" passes the level but not the search, so
    // nothing is left.
    view->setSearchText(QStringLiteral("cache"));
    EXPECT_TRUE(view->isShowingEmpty());
    EXPECT_EQ(view->emptyText(), QStringLiteral("Nothing matches “cache”."));
    view->setSearchText({});
    // Back to the debug level, so that neither filter can hide the app's line in the next step.
    fakes.logPane.setLevel(LogLevelFilter::debug);

    // The app's tab shows the app's output.
    fakes.logPane.setTab(LogTab::app(QStringLiteral("harbor_flutter")));
    scene.settle();
    ASSERT_EQ(view->visibleRowCount(), 1);
    EXPECT_TRUE(view->rowPlainText(0).contains(QStringLiteral("Hot restart performed")));
    EXPECT_TRUE(scene.shell()->leftPane()->header()->tabsControl()->segments()[1]->isSelected());
}

TEST_F(shell_tabs, TheSearchAndOpenedTracesLastOnlyWhileThePaneIsInView)
{
    ShellFakes fakes;
    ShellScene scene(fakes, QSize(1000, 700));
    ServerLogView* view = scene.shell()->leftPane()->logView();
    LogFeeder feed(fakes.process.log);
    // Kept because the list tracks opened traces by record. Its address tells whether this very
    // record is expanded, whatever row it is in.
    const auto failing = feed.record(SampleRecord { .level = RunnerLogLevel::error,
        .message = QStringLiteral("Query failed"),
        .stackTrace = QStringLiteral("at a\nat b") });
    feed.record(RunnerLogLevel::info, QStringLiteral("Cache warmed"));
    scene.settle();
    // Puts the view into a changed state. The search "query" matches regardless of case and leaves
    // the failing record as row 0, whose trace is then opened. toggleTrace() flips the state, so
    // the trace must be closed on entry, which expectFresh() has confirmed before the second use.
    // The assertions inside return from the lambda alone, not from the test.
    auto touch = [&] {
        view->setSearchText(QStringLiteral("query"));
        view->list()->toggleTrace(0);
        ASSERT_TRUE(view->list()->isExpanded(failing.get()));
        ASSERT_EQ(view->visibleRowCount(), 1);
    };
    auto expectFresh = [&](const char* after) {
        EXPECT_EQ(view->searchText(), QString()) << after;
        EXPECT_FALSE(view->list()->isExpanded(failing.get())) << after;
        // Two rows mean that the search no longer filters: with "query" in force there was one.
        EXPECT_EQ(view->visibleRowCount(), 2) << after;
        EXPECT_TRUE(view->isFollowing()) << after;
    };

    // Another tab keeps them.
    touch();
    fakes.logPane.setTab(LogTab::app(QStringLiteral("harbor_flutter")));
    fakes.logPane.setTab(LogTab::server());
    scene.settle();
    EXPECT_EQ(view->searchText(), QStringLiteral("query"));
    EXPECT_TRUE(view->list()->isExpanded(failing.get()));

    // Hiding the pane, and closing the project, do not.
    fakes.logPane.setVisible(false);
    fakes.logPane.setVisible(true);
    scene.settle();
    expectFresh("the pane was hidden");

    // The view is fresh again at this point, so closing the project is tested on its own search
    // and opened trace.
    touch();
    fakes.session.closeProject();
    scene.settle();
    fakes.session.open(QStringLiteral("/tmp/harbor"));
    scene.settle();
    expectFresh("the project was closed");
}

class shell_close : public ScreenTest { };

TEST_F(shell_close, ClosingTwiceStopsOnceAndClosesOnce)
{
    ShellFakes fakes;
    // Holds the stop unfinished until release(), which keeps the shell in its closing state while
    // the second click arrives.
    fakes.process.held.hold = true;
    ShellScene scene(fakes, QSize(1000, 700));
    auto* close = scene.find<tovril::TovrilButton>(QStringLiteral("toolbar.closeProject"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Close project"));
    clickWidget(close);
    clickWidget(close);
    scene.settle();
    // The second click came while the first stop was still pending and did not start another. The
    // project is still open, because closing waits for the stop to end.
    EXPECT_EQ(fakes.process.stopCalls, 1);
    EXPECT_TRUE(scene.shell()->isClosing());
    EXPECT_EQ(fakes.session.closeCalls, 0) << "the project closes after the stop";
    fakes.process.held.release();
    scene.settle();
    EXPECT_EQ(fakes.process.stopCalls, 1);
    EXPECT_EQ(fakes.session.closeCalls, 1);
    EXPECT_EQ(scene.shell()->currentLayout(), CorvaneShell::Layout::startPage);
}

TEST_F(shell_close, AStoppedServerIsNotStoppedAgain)
{
    ShellFakes fakes;
    // Written straight to the field, with no notification, because the shell does not exist yet.
    // It reads the state when it is built.
    fakes.process.processState = ProcessState::idle;
    ShellScene scene(fakes, QSize(1000, 700));
    clickWidget(scene.find(QStringLiteral("toolbar.closeProject")));
    scene.settle();
    // With the server idle there is nothing to wait for, so the shell goes directly to closing the
    // project.
    EXPECT_EQ(fakes.process.stopCalls, 0);
    EXPECT_EQ(fakes.session.closeCalls, 1);
}

TEST_F(shell_close, AFailedStopKeepsTheProjectOpenAndSaysWhy)
{
    ShellFakes fakes;
    // Makes the fake's stop fail with this text, which has to turn up both in the toast and in the
    // debug log.
    fakes.process.stopError = QStringLiteral("The runner did not stop.");
    ShellScene scene(fakes, QSize(1000, 700));
    // Created before the click, so that it is already listening when the failure is logged.
    DebugLogCapture log;
    clickWidget(scene.find(QStringLiteral("toolbar.closeProject")));
    scene.settle();
    EXPECT_EQ(fakes.session.closeCalls, 0);
    EXPECT_EQ(scene.shell()->currentLayout(), CorvaneShell::Layout::workspace);
    EXPECT_FALSE(scene.shell()->isClosing()) << "the button is usable again";
    ASSERT_NE(scene.toast(), nullptr);
    EXPECT_EQ(scene.toast()->variant(), tovril::TovrilToastVariant::destructive);
    EXPECT_EQ(scene.toast()->titleText()->text(), QStringLiteral("Could not close the project"));
    EXPECT_EQ(scene.toast()->descriptionText()->text(), QStringLiteral("The runner did not stop."));
    EXPECT_TRUE(
        log.contains(QStringLiteral("CorvaneShell: could not stop the server: The runner did not stop.")));

    // The retry succeeds. The stop count of 2 includes the failed attempt, which shows that a
    // failure does not block later ones, and the project closes once.
    fakes.process.stopError.reset();
    clickWidget(scene.find(QStringLiteral("toolbar.closeProject")));
    scene.settle();
    EXPECT_EQ(fakes.process.stopCalls, 2);
    EXPECT_EQ(fakes.session.closeCalls, 1);
}

class shell_settings : public ScreenTest { };

// Builds the status of a tool that was looked for and not found: its one candidate is marked as
// such, and the action is to install it.
ToolStatus missingTool(ToolId id)
{
    ToolCandidate candidate(id);
    candidate.fitness = ToolFitness::notFound;
    return ToolStatus(ToolSpec { .id = id,
                          .displayName = displayName(id),
                          .accepts = *VersionRange::tryParse(QString()),
                          .avoid = {} },
        { candidate }, ToolAction::install);
}

// The host is fixed to Linux, so the result does not depend on the machine that runs the test.
Toolchain toolchainMissing(const QList<ToolId>& ids)
{
    QList<ToolStatus> tools;
    for (ToolId id : ids)
        tools.append(missingTool(id));
    return Toolchain(ToolchainInventory(tools, {}, true, false, false), HostPlatform(HostOs::linux));
}

// The size appears when the plan covers every listed tool and has a known size. In the third row
// git is not part of the plan, so the 1.2 GB would be incomplete and is left out. In the second
// the plan covers the tool but carries no release with a size. The last row has both, and its
// total comes from the Flutter release alone. The noun follows the count: "1 tool", "2 tools".
TEST(shell_settings_text, InstallButtonTextTable)
{
    const ToolVersion version(3, 24, 0);
    FlutterRelease release { version, QUrl(QStringLiteral("https://example.test/flutter.tar.xz")), QString(),
        1'200'000'000 };
    const InstallPlan sized(
        { PlannedTool {
              .id = ToolId::flutter, .version = version, .flutterRelease = release, .gitRelease = {} },
            PlannedTool {
                .id = ToolId::vellmarchCli, .version = version, .flutterRelease = {}, .gitRelease = {} } });
    const InstallPlan unsized({ PlannedTool {
        .id = ToolId::vellmarchCli, .version = version, .flutterRelease = {}, .gitRelease = {} } });
    struct Row {
        QList<ToolId> tools;
        InstallPlan plan;
        QString expected;
    };
    const Row rows[] = {
        { { ToolId::vellmarchCli }, InstallPlan(), QStringLiteral("Install 1 tool") },
        { { ToolId::vellmarchCli }, unsized, QStringLiteral("Install 1 tool") },
        { { ToolId::flutter, ToolId::vellmarchCli, ToolId::git }, sized, QStringLiteral("Install 3 tools") },
        { { ToolId::flutter, ToolId::vellmarchCli }, sized, QStringLiteral("Install 2 tools (1.2 GB)") },
    };
    for (const Row& row : rows)
        EXPECT_EQ(installButtonText(row.tools, row.plan), row.expected);
}

TEST_F(shell_settings, TheMenusOpenTheSettingsOnlyWhileTheShellExistsAndNoSetupIsNeeded)
{
    ShellFakes fakes;
    // The tools pane's maker holds a token, so that its copies can be counted: the dialog lets go
    // of each copy it made, no more.
    const auto token = std::make_shared<int>(0);
    ShellParts parts = testParts();
    // The capture copies the old maker into "make" before the assignment replaces it. The wrapper
    // therefore calls the original and not itself. It also copies the token, so each copy of the
    // wrapper raises the token's use count by one.
    parts.toolsPane = [token, make = parts.toolsPane](ToolchainView& toolchain) { return make(toolchain); };
    {
        ShellScene scene(fakes, QSize(1000, 700), parts);
        // Taken once the scene is built, because the shell holds copies of the parts for as long
        // as it lives. Opening and closing the dialog must bring the count back to this number.
        const long copies = token.use_count();
        ASSERT_TRUE(fakes.agent.hasSettingsOpener());
        fakes.toolchain.setupNeeded = true;
        // The request is recorded but no dialog opens while a setup is needed, and
        // "settingsWillOpen" is not reported either.
        fakes.agent.openSettings();
        scene.settle();
        EXPECT_EQ(scene.dialog(), nullptr);
        EXPECT_EQ(fakes.agent.calls, QStringList { QStringLiteral("openSettings") });
        fakes.agent.calls.clear();

        fakes.toolchain.setupNeeded = false;
        fakes.agent.openSettings();
        scene.settle();
        ASSERT_NE(scene.dialog(), nullptr);
        EXPECT_EQ(scene.dialog()->objectName(), QStringLiteral("settings.dialog"));
        // The order matters: the request comes first, then the notice that the dialog is opening.
        // "settingsDidClose" joins them after Done, so the two notices come as a pair.
        EXPECT_EQ(fakes.agent.calls,
            (QStringList { QStringLiteral("openSettings"), QStringLiteral("settingsWillOpen") }));
        EXPECT_TRUE(scene.find(QStringLiteral("tools.pane"))->isVisible());
        EXPECT_FALSE(scene.find(QStringLiteral("settings.install"))->isVisible()) << "nothing to install";
        clickWidget(scene.find(QStringLiteral("settings.done")));
        scene.settle();
        EXPECT_EQ(scene.dialog(), nullptr);
        EXPECT_EQ(fakes.agent.calls,
            (QStringList { QStringLiteral("openSettings"), QStringLiteral("settingsWillOpen"),
                QStringLiteral("settingsDidClose") }));
        // The settle after Done has run the deferred deletions, so the dialog is gone and must
        // have released its copy of the maker.
        EXPECT_EQ(token.use_count(), copies);
    }
    // Checked outside the inner scope, after the scene's destructor has run. An opener left behind
    // would point to a shell that no longer exists.
    EXPECT_FALSE(fakes.agent.hasSettingsOpener()) << "the hook is cleared with the shell";
}

TEST_F(shell_settings, TheInstallButtonFollowsTheToolchain)
{
    ShellFakes fakes;
    // Set before the dialog opens, so the install button has one tool to offer from the start.
    fakes.toolchain.setToolchain(toolchainMissing({ ToolId::vellmarchCli }));
    ShellScene scene(fakes, QSize(1000, 760));
    fakes.agent.openSettings();
    scene.settle();
    EXPECT_EQ(
        fakes.toolchain.calls, (QStringList { QStringLiteral("refreshDeep"), QStringLiteral("preflight") }))
        << "the tools pane probes and plans when it opens";
    // Cleared so that the later check sees just what the install click causes.
    fakes.toolchain.calls.clear();
    // Keeps the install pending until release(), so that the state of the buttons during the
    // install can be checked.
    fakes.toolchain.held.hold = true;
    auto* install = scene.find<tovril::TovrilButton>(QStringLiteral("settings.install"));
    auto* done = scene.find<tovril::TovrilButton>(QStringLiteral("settings.done"));
    ASSERT_NE(install, nullptr);
    ASSERT_NE(done, nullptr);
    EXPECT_TRUE(install->isVisible());
    EXPECT_EQ(install->findChild<tovril::TovrilText*>()->text(), QStringLiteral("Install 1 tool"));
    EXPECT_TRUE(isButtonEnabled(install));

    fakes.toolchain.preparing = true;
    // The flag was written straight to the field, so the listeners have to be told by hand before
    // the button can follow it.
    fakes.toolchain.notifyListeners();
    EXPECT_FALSE(isButtonEnabled(install)) << "busy preparing a plan";
    fakes.toolchain.preparing = false;
    fakes.toolchain.notifyListeners();

    clickWidget(install);
    scene.settle();
    // One click makes one call, and the deep refresh and the plan are not run again at this point.
    EXPECT_EQ(fakes.toolchain.calls, QStringList { QStringLiteral("installMissing") });
    EXPECT_FALSE(install->isVisible()) << "no install button while installing";
    EXPECT_FALSE(isButtonEnabled(done)) << "Done waits for the install";
    fakes.toolchain.held.release();
    scene.settle();
    EXPECT_TRUE(isButtonEnabled(done));
    // The test does not replace the toolchain after the install, so the tool still counts as
    // missing and the button returns.
    EXPECT_TRUE(install->isVisible());
}

} // namespace
} // namespace corvane::test
