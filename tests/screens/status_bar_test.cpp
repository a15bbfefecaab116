// The server status bar and indicator: every status's symbol and words, the recovery actions and
// when they show, their icon form when room is short, the tooltip and the re-check on the clock.

#include "app/ui/shell/server_status_bar.h"
#include "app/util/clock.h"
#include "app/widgets/first_that_fits.h"
#include "app/widgets/server_status_indicator.h"
#include "fakes/runtime_views/fake_runtime_views.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/progress.h"
#include "packages/tovril/src/widgets/tooltip.h"
#include "tests/screens/screen_test.h"

namespace corvane {
namespace {

using namespace std::chrono_literals;
using test::FakeFullRestartView;
using test::FakeServerStatusView;

// The fixture owns the fakes and the clock, and a bar or indicator gets only pointers to the
// fakes. m_clock is declared before m_scopedClock because the latter is built from it; members are
// built in the order of declaration and destroyed in reverse, so swapping the two would hand over
// a clock that does not exist yet.
class status_bar : public test::ScreenTest {
protected:
    status_bar()
        : m_scopedClock(m_clock)
    {
    }

    // A test may set m_status before this call, to check the first status the bar takes up, or
    // after it, to check an update. The width is fixed, so it alone decides which form of the
    // actions has room.
    ServerStatusBar* showBar(int width = 480)
    {
        auto* bar = new ServerStatusBar(&m_status, &m_process, [this] { ++m_showLogs; });
        bar->setFixedWidth(width);
        show(bar, QSize(width, 60));
        return bar;
    }

    TestClock m_clock;
    ScopedClock m_scopedClock;
    FakeServerStatusView m_status;
    FakeFullRestartView m_process;
    int m_showLogs = 0;
};

// The baseline input: attached, with no error, runner stage or preview set. Unchanged it reads as
// "Starting the server", so a table row needs to name just the one fact that turns it into
// something else.
ServerStatusInput starting(ProcessState state = ProcessState::starting)
{
    ServerStatusInput input;
    input.state = state;
    input.attached = true;
    return input;
}

TEST_F(status_bar, EveryStatusShowsItsSymbolAndWords)
{
    // Takes the input by value, so the change lands on a copy and each row stays a single
    // expression.
    const auto with = [](ServerStatusInput input, auto change) {
        change(input);
        return input;
    };
    // The same fact can read differently by state: an error while idle keeps the label "Stopped"
    // and moves into the detail, while an error during starting gives "Failed". Likewise a known
    // preview address alone is still "Loading the app"; the running row sets previewLive as well.
    const struct {
        const char* name;
        ServerStatusInput input;
        ServerStatusKind kind;
        QString label;
        std::optional<QString> detail;
    } cases[] = {
        { "stopping", starting(ProcessState::stopping), ServerStatusKind::busy,
            QStringLiteral("Stopping the server"), {} },
        { "idle", starting(ProcessState::idle), ServerStatusKind::stopped, QStringLiteral("Stopped"), {} },
        { "idle after an error",
            with(starting(ProcessState::idle),
                [](auto& i) { i.error = QStringLiteral("Port 8080 is in use."); }),
            ServerStatusKind::stopped, QStringLiteral("Stopped"), QStringLiteral("Port 8080 is in use.") },
        { "build failed", with(starting(), [](auto& i) { i.runnerStage = RunnerStage::degraded; }),
            ServerStatusKind::stopped, QStringLiteral("Build failed"), kBuildFailedDetail },
        { "failed", with(starting(), [](auto& i) { i.error = QStringLiteral("The runner did not answer."); }),
            ServerStatusKind::stopped, QStringLiteral("Failed"),
            QStringLiteral("The runner did not answer.") },
        { "running",
            with(starting(ProcessState::running), [](auto& i) { i.previewUrlKnown = i.previewLive = true; }),
            ServerStatusKind::running, QStringLiteral("Running"), {} },
        { "fetching", with(starting(), [](auto& i) { i.fetchingDependencies = true; }),
            ServerStatusKind::busy, QStringLiteral("Fetching packages"), {} },
        { "starting vellmarch", with(starting(), [](auto& i) { i.attached = false; }), ServerStatusKind::busy,
            QStringLiteral("Starting Vellmarch"), {} },
        { "waiting", starting(), ServerStatusKind::busy, QStringLiteral("Starting the server"), {} },
        { "launching", with(starting(), [](auto& i) { i.runnerStage = RunnerStage::running; }),
            ServerStatusKind::busy, QStringLiteral("Launching the app"), {} },
        { "connecting", with(starting(), [](auto& i) { i.previewUrlKnown = true; }), ServerStatusKind::busy,
            QStringLiteral("Loading the app"), {} },
    };
    // One bar serves all the rows, so a detail, spinner or action left over from the row before
    // would show up as a failure.
    ServerStatusBar* bar = showBar();
    ServerStatusIndicator* indicator = bar->indicator();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The input goes through the real mapping and its result into the fake, so a wrong label
        // here can come from serverStatusOf or from the widget.
        const ServerStatus status = serverStatusOf(c.input);
        m_status.setStatus(status);
        EXPECT_EQ(indicator->symbol()->kind(), c.kind);
        // isVisibleTo leaves out whether the indicator's own ancestors are on screen, so this asks
        // just whether the indicator hides its spinner.
        EXPECT_EQ(indicator->symbol()->spinner()->isVisibleTo(indicator), c.kind == ServerStatusKind::busy);
        EXPECT_EQ(find<ElidedLabel>(QStringLiteral("status.label"))->text(), c.label);
        EXPECT_EQ(indicator->accessibleName(), QStringLiteral("Server: ") + c.label);
        // With the message shown, the tooltip carries the detail alone.
        EXPECT_EQ(indicator->tooltipText(), c.detail.value_or(QString()));
        EXPECT_EQ(bar->actionsShown(), c.kind == ServerStatusKind::stopped);
    }
}

TEST_F(status_bar, SymbolsArePaintedInTheStatusColours)
{
    ServerStatusBar* bar = showBar();
    ServerStatusSymbol* symbol = bar->indicator()->symbol();
    const tovril::TovrilColorScheme scheme = themeForLook(AppLook::light).colorScheme();
    m_status.setStatus({ ServerStatusKind::running, QStringLiteral("Running"), std::nullopt, std::nullopt });
    // The point (7, 7) lies inside the mark and (1, 1) near the corner lies outside it, so this
    // checks the shape as well as the colour. grab() paints the widget afresh, so no event pass is
    // needed after the status changes.
    EXPECT_EQ(symbol->grab().toImage().pixelColor(7, 7), AppColorScheme::success(scheme).toQColor());
    EXPECT_NE(symbol->grab().toImage().pixelColor(1, 1), AppColorScheme::success(scheme).toQColor());
    m_status.setStatus({ ServerStatusKind::stopped, QStringLiteral("Stopped"), std::nullopt, std::nullopt });
    const QImage square = symbol->grab().toImage();
    EXPECT_EQ(square.pixelColor(7, 7), scheme.destructive.toQColor());
    EXPECT_EQ(square.pixelColor(4, 4), scheme.destructive.toQColor()) << "a square reaches its corners";
}

TEST_F(status_bar, RecoveryActionsShowWhenStoppedAndNotRestarting)
{
    m_status.setStatus(
        { ServerStatusKind::stopped, QStringLiteral("Build failed"), kBuildFailedDetail, std::nullopt });
    // With 560 pixels the first alternative fits, and pickedIndex is 0; the next test gives 200
    // pixels and gets 1, the icon form.
    ServerStatusBar* bar = showBar(560);
    ASSERT_TRUE(bar->actionsShown());
    EXPECT_EQ(bar->actions()->pickedIndex(), 0) << "room for the labelled buttons";
    EXPECT_TRUE(isShown(QStringLiteral("status.viewLogs")));
    EXPECT_TRUE(isShown(QStringLiteral("status.tryAgain")));
    EXPECT_FALSE(isShown(QStringLiteral("status.tryAgainIcon")));

    QTest::mouseClick(bar->viewLogsButton()->body(), Qt::LeftButton);
    EXPECT_EQ(m_showLogs, 1);

    // While held, the restart stays in flight until release(), which leaves a moment to look at
    // the bar between its start and its end.
    m_process.held.hold = true;
    QTest::mouseClick(bar->tryAgainButton()->body(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(m_process.restartCalls, 1);
    EXPECT_FALSE(bar->actionsShown()) << "no actions while the restart is in transition";
    m_process.held.release();
    QApplication::processEvents();
    EXPECT_TRUE(bar->actionsShown());

    // restartable is a plain field of the fake, so the bar learns of the change only through
    // notifyListeners().
    m_process.restartable = false;
    m_process.notifyListeners();
    EXPECT_FALSE(bar->tryAgainButton()->args().enabled) << "nothing to retry with";
    EXPECT_TRUE(bar->viewLogsButton()->args().enabled);
    // The icon form is not the one on show at this width, yet it has to follow too, or a later
    // switch of form would bring up a button in the wrong state.
    EXPECT_FALSE(bar->tryAgainIconButton()->args().enabled);
}

TEST_F(status_bar, ShortOfRoomTheActionsBecomeIconButtons)
{
    m_status.setStatus(
        { ServerStatusKind::stopped, QStringLiteral("Build failed"), kBuildFailedDetail, std::nullopt });
    ServerStatusBar* bar = showBar(200);
    ASSERT_TRUE(bar->actionsShown());
    EXPECT_EQ(bar->actions()->pickedIndex(), 1);
    auto* icon = find<tovril::TovrilIconButton>(QStringLiteral("status.tryAgainIcon"));
    EXPECT_EQ(icon->size(), QSize(34, 34));
    // An icon has no words on screen, so the accessible name has to keep those of the labelled
    // button.
    EXPECT_EQ(icon->accessibleName(), QStringLiteral("Try Again"));
    EXPECT_EQ(find<tovril::TovrilIconButton>(QStringLiteral("status.viewLogsIcon"))->accessibleName(),
        QStringLiteral("View Logs"));
    // The order of giving way: first the buttons shrink to icons, while the message still gets all
    // the width it asks for.
    EXPECT_EQ(bar->indicator()->width(), bar->indicator()->sizeHint().width())
        << "the message keeps its width";

    // Without actions the message gives way and ends in an ellipsis.
    m_status.setStatus({ ServerStatusKind::busy,
        QStringLiteral("Compiling the project and its many packages"), std::nullopt, std::nullopt });
    // The layout settles through posted events, so the width and the shortened text are read after
    // they have run.
    QApplication::processEvents();
    auto* label = find<ElidedLabel>(QStringLiteral("status.label"));
    EXPECT_LE(bar->indicator()->width(), 200);
    EXPECT_TRUE(label->shownText().endsWith(QChar(0x2026)));
}

TEST_F(status_bar, WithoutTheMessageTheTooltipCarriesLabelThenDetail)
{
    m_status.setStatus({ ServerStatusKind::stopped, QStringLiteral("Build failed"),
        QStringLiteral("lib/main.dart:3: error"), std::nullopt });
    // The false leaves out the message, so label() is null and the tooltip has to carry the label
    // as well as the detail.
    auto* indicator = new ServerStatusIndicator(&m_status, false);
    show(indicator);
    EXPECT_EQ(indicator->label(), nullptr);
    EXPECT_EQ(indicator->tooltipText(), QStringLiteral("Build failed\nlib/main.dart:3: error"));
    QTest::mouseMove(indicator->symbol(), QPoint(7, 7));
    QApplication::processEvents();
    EXPECT_TRUE(indicator->tooltip()->controller()->isOpen());

    m_status.setStatus({ ServerStatusKind::running, QStringLiteral("Running"), std::nullopt, std::nullopt });
    // Without a detail the label stands alone, with no line break after it.
    EXPECT_EQ(indicator->tooltipText(), QStringLiteral("Running"));
}

TEST_F(status_bar, ARecheckRebuildsOnceAfterItsTimePlusTwentyMilliseconds)
{
    m_status.setStatus(
        { ServerStatusKind::busy, QStringLiteral("Starting the server"), std::nullopt, 150ms });
    auto* indicator = new ServerStatusIndicator(&m_status, true);
    show(indicator);
    // The delay is the status's own time plus the margin: 150 + 20 = 170 ms. The next checks step
    // to 169 ms, where nothing may happen, and then to 170.
    ASSERT_EQ(indicator->pendingRecheck(), 170ms);
    EXPECT_EQ(m_clock.pendingCount(), 1);
    const int rebuilds = indicator->rebuildCount();
    const int reads = m_status.reads;

    // The status changes without a notification: the operation grew old enough to show.
    m_status.status = { ServerStatusKind::busy, QStringLiteral("Compiling"), std::nullopt, std::nullopt };
    m_clock.advance(169ms);
    EXPECT_EQ(indicator->rebuildCount(), rebuilds);
    m_clock.advance(1ms);
    EXPECT_EQ(indicator->rebuildCount(), rebuilds + 1);
    // A rebuild reads the status once, so all it shows comes from the same value.
    EXPECT_EQ(m_status.reads, reads + 1);
    EXPECT_EQ(indicator->label()->text(), QStringLiteral("Compiling"));
    // The new status carries no time of its own, so no further re-check is set.
    EXPECT_FALSE(indicator->pendingRecheck());
    m_clock.advance(10s);
    EXPECT_EQ(indicator->rebuildCount(), rebuilds + 1) << "no polling";

    // A notification replaces a pending re-check; removal cancels it.
    m_status.setStatus({ ServerStatusKind::busy, QStringLiteral("Starting the server"), std::nullopt, 50ms });
    m_status.setStatus(
        { ServerStatusKind::busy, QStringLiteral("Starting the server"), std::nullopt, 300ms });
    // The count shows that the two notifications left a single timer, not which of the two times
    // it has.
    EXPECT_EQ(m_clock.pendingCount(), 1);
    // A timer that outlived the indicator would call into a deleted object.
    delete indicator;
    EXPECT_EQ(m_clock.pendingCount(), 0);
    // Notifying after the deletion checks that the indicator has stopped listening too; there is
    // nothing to compare, the call just has to return.
    m_status.setStatus({ ServerStatusKind::running, QStringLiteral("Running"), std::nullopt, std::nullopt });
}

TEST_F(status_bar, NotificationsThatChangeNothingKeepTheShownStatusAndItsRecheck)
{
    const QString starting = QStringLiteral("Starting the server");
    m_status.setStatus({ ServerStatusKind::busy, starting, std::nullopt, 300ms });
    auto* indicator = new ServerStatusIndicator(&m_status, true);
    show(indicator);
    const int rebuilds = indicator->rebuildCount();

    // The runner log notifies through the status on every event; the same status due at the same
    // moment changes nothing, and the re-check stays where it was.
    m_clock.advance(100ms);
    // At 100 ms a wait of 200 ms ends at 300, the moment already awaited. The next line's 250 ms
    // would end at 350, which is later, and so changes nothing either.
    m_status.setStatus({ ServerStatusKind::busy, starting, std::nullopt, 200ms });
    m_status.setStatus({ ServerStatusKind::busy, starting, std::nullopt, 250ms });
    EXPECT_EQ(indicator->rebuildCount(), rebuilds);
    // This is the delay the re-check was set with, 300 + 20, and not what is left of it: 100 ms
    // have already passed.
    EXPECT_EQ(indicator->pendingRecheck(), 320ms);
    EXPECT_EQ(m_clock.pendingCount(), 1);

    // A re-check wanted sooner replaces the pending one.
    m_status.setStatus({ ServerStatusKind::busy, starting, std::nullopt, 50ms });
    // 100 + 50 = 150 ms comes before the 300 awaited so far, so the timer is set anew, to 50 + 20
    // = 70.
    EXPECT_EQ(indicator->rebuildCount(), rebuilds + 1);
    EXPECT_EQ(indicator->pendingRecheck(), 70ms);
    EXPECT_EQ(m_clock.pendingCount(), 1);
    // Writing the field directly sends no notification, so the new label can arrive only through
    // the re-check.
    m_status.status = { ServerStatusKind::busy, QStringLiteral("Compiling"), std::nullopt, std::nullopt };
    m_clock.advance(70ms);
    EXPECT_EQ(indicator->label()->text(), QStringLiteral("Compiling"));
    EXPECT_FALSE(indicator->pendingRecheck());

    // What is shown changes: shown at once.
    m_status.setStatus({ ServerStatusKind::running, QStringLiteral("Running"), std::nullopt, std::nullopt });
    EXPECT_EQ(indicator->label()->text(), QStringLiteral("Running"));
    EXPECT_EQ(indicator->accessibleName(), QStringLiteral("Server: Running"));
}

} // namespace
} // namespace corvane
