/*
 * Follows the compact preview window from the mode controller through the method channel to a
 * recording host that stands in for the native window. The controller changes its own state at
 * once, while its calls cross an in-process link on later turns of the event loop, so tests settle
 * the host before they read what arrived. Further tests cover the pointer handles over the phone
 * frame, the observer that leaves the compact window when a dialog opens, and the pane that shows
 * the handles.
 */
#include "app/platform/compact_window.h"
#include "app/preview/compact_dialog_yield.h"
#include "app/preview/compact_geometry.h"
#include "app/preview/compact_window_handles.h"
#include "app/preview/preview_mode_controller.h"
#include "app/util/debug_log.h"
#include "app/widgets/dialog_pieces.h"
#include "packages/tovril/src/widgets/dialog.h"
#include "tests/preview/pane_fixture.h"
#include "tests/screens/screen_test.h"
#include "tests/support/tasks.h"

#include "embedder/binary_messenger.h"
#include "embedder/method_channel.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

#include <chrono>

using namespace corvane;
using namespace std::chrono_literals;
using embedder::Value;
using embedder::ValueMap;

namespace {

struct HostCall {
    QString method;
    Value arguments;
};

// The host's end of the window channel: records each call in order and answers as told.
class RecordingHost {
public:
    // Chooses between a reply of success without a value, an error reply, and no registered
    // handler, which the caller sees as a missing plugin.
    enum class Answer { nothing, error, noHandler };

    explicit RecordingHost(Answer answer = Answer::nothing)
        : m_channel(m_link.host(), CompactWindowChannel::channelName())
    {
        // Without a handler nothing is recorded either, so calls stays empty for this answer.
        if (answer == Answer::noHandler)
            return;
        m_channel.setMethodCallHandler(
            [this, answer](const embedder::MethodCall& call, const embedder::MethodReply& reply) {
                // Recorded before the reply, so calls answered with an error are listed too.
                calls.push_back({ call.method, call.arguments });
                if (answer == Answer::error)
                    reply.error(QStringLiteral("busy"), QStringLiteral("The window is busy"));
                else
                    reply.success();
            });
    }

    // The channel fetches its messenger through this lambda, which makes each lookup a sign that a
    // send has begun, even before delivery. The lambda captures this host, so the host must
    // outlive the channel and any controller that holds it; the tests declare the host first for
    // that reason.
    [[nodiscard]] CompactWindowChannel channel()
    {
        return CompactWindowChannel([this] {
            ++messengerLookups;
            return &m_link.app();
        });
    }

    // Lets queued calls and replies cross the link.
    static void settle()
    {
        // A deferred call, its delivery and its reply may each need another pass, so one pass is
        // not enough to rely on.
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    [[nodiscard]] QStringList methods() const
    {
        QStringList names;
        for (const HostCall& call : calls)
            names << call.method;
        return names;
    }

    std::vector<HostCall> calls;
    // Goes up at the moment of sending, whereas calls grows only once the message has arrived.
    int messengerLookups = 0;

private:
    // Must stay declared before m_channel, which is built on the link's host end; members are
    // initialized in this order and destroyed in reverse.
    embedder::MessengerLink m_link;
    embedder::MethodChannel m_channel;
};

// The chrome and the minimum width are the same for both phone modes; only the aspect differs.
Value geometryArgs(double aspectWidth, double aspectHeight)
{
    return Value(ValueMap {
        { "aspectWidth", aspectWidth },
        { "aspectHeight", aspectHeight },
        { "chromeWidth", 80.0 },
        { "chromeHeight", 134.0 },
        { "minWidth", 320.0 },
    });
}

} // namespace

TEST(compact_window_channel, GeometryOfEachModeIsTheOuterPhoneFrameWithTheCompactChrome)
{
    // Landscape is the portrait frame with its sides swapped, while the chrome sizes are not
    // swapped.
    EXPECT_EQ(compactWindowGeometry(PreviewViewMode::phonePortrait).toArgs(), geometryArgs(416, 870));
    EXPECT_EQ(compactWindowGeometry(PreviewViewMode::phoneLandscape).toArgs(), geometryArgs(870, 416));
    // Doubles even when integral: the host reads numbers, the format says floating point.
    EXPECT_NE(compactWindowGeometry(PreviewViewMode::phonePortrait).toArgs()[u"aspectWidth"], Value(416));
}

TEST(compact_window_channel, EveryMethodGoesOutInOrderWithItsArguments)
{
    RecordingHost host;
    CompactWindowChannel channel = host.channel();
    channel.enterCompact(compactWindowGeometry(PreviewViewMode::phonePortrait));
    channel.updateGeometry(compactWindowGeometry(PreviewViewMode::phoneLandscape));
    channel.startDrag();
    channel.startResize(CompactResizeCorner::topLeft);
    channel.showResizeCursor(CompactResizeCorner::bottomRight);
    channel.exitCompact();
    host.settle();
    ASSERT_EQ(host.methods(),
        QStringList({ "enterCompact", "updateCompactGeometry", "startDrag", "startResize", "showResizeCursor",
            "exitCompact" }));
    EXPECT_EQ(host.calls[0].arguments, geometryArgs(416, 870));
    EXPECT_EQ(host.calls[1].arguments, geometryArgs(870, 416));
    // A call without arguments arrives as a null Value, not as an empty map.
    EXPECT_EQ(host.calls[2].arguments, Value());
    EXPECT_EQ(host.calls[3].arguments, Value(ValueMap { { "corner", "topLeft" } }));
    EXPECT_EQ(host.calls[4].arguments, Value(ValueMap { { "corner", "bottomRight" } }));
    EXPECT_EQ(host.calls[5].arguments, Value());
}

TEST(preview_mode_controller, EachTransitionSendsWhatTheWindowNeeds)
{
    using Mode = PreviewViewMode;
    // One transition and what must follow from it. The steps share one controller, so each starts
    // in the state the previous one left, and moving or removing a row changes what later rows
    // should expect.
    struct Step {
        const char* what;
        std::function<void(PreviewModeController&)> act;
        QStringList methods; // sent by this step
        // An empty optional skips the check, while Value() demands that the call carried null.
        std::optional<Value> arguments; // of the one call, when checked
        bool notifies;
        // Minimized and compact are separate: the window is compact only while minimized in a
        // phone mode. Minimized in desktop mode gives true here and false for compact.
        bool minimized;
        bool compact;
    };
    // Minimizing in landscape enters at 870 by 416, and portrait then only updates the geometry to
    // 416 by 870. Desktop leaves the compact window but stays minimized, so choosing a phone mode
    // afterwards enters it again without another minimize(). Steps that change nothing must
    // neither send nor notify.
    const std::vector<Step> steps = {
        { "the current mode again", [](auto& c) { c.setViewMode(Mode::phonePortrait); }, {}, {}, false, false,
            false },
        { "expand while normal", [](auto& c) { c.expand(); }, {}, {}, false, false, false },
        { "landscape while normal", [](auto& c) { c.setViewMode(Mode::phoneLandscape); }, {}, {}, true, false,
            false },
        { "minimize in landscape", [](auto& c) { c.minimize(); }, { "enterCompact" }, geometryArgs(870, 416),
            true, true, true },
        { "minimize again", [](auto& c) { c.minimize(); }, {}, {}, false, true, true },
        { "portrait while compact", [](auto& c) { c.setViewMode(Mode::phonePortrait); },
            { "updateCompactGeometry" }, geometryArgs(416, 870), true, true, true },
        { "desktop while compact", [](auto& c) { c.setViewMode(Mode::desktop); }, { "exitCompact" }, Value(),
            true, true, false },
        { "a phone mode while minimized desktop", [](auto& c) { c.setViewMode(Mode::phoneLandscape); },
            { "enterCompact" }, geometryArgs(870, 416), true, true, true },
        { "toggle from compact", [](auto& c) { c.toggleMinimized(); }, { "exitCompact" }, Value(), true,
            false, false },
        { "desktop while normal", [](auto& c) { c.setViewMode(Mode::desktop); }, {}, {}, true, false, false },
        { "minimize in desktop", [](auto& c) { c.minimize(); }, {}, {}, true, true, false },
        { "expand from minimized desktop", [](auto& c) { c.expand(); }, {}, {}, true, false, false },
        { "toggle in desktop", [](auto& c) { c.toggleMinimized(); }, {}, {}, true, true, false },
        { "brightness", [](auto& c) { c.setPreviewBrightness(tovril::Brightness::dark); }, {}, {}, true, true,
            false },
        { "the same brightness", [](auto& c) { c.setPreviewBrightness(tovril::Brightness::dark); }, {}, {},
            false, true, false },
    };

    RecordingHost host;
    PreviewModeController controller(host.channel());
    int notifications = 0;
    QObject::connect(&controller, &ChangeNotifier::changed, [&] { ++notifications; });
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Calls and notifications are cleared before each step, so the checks below see only what
        // that step caused.
        host.calls.clear();
        notifications = 0;
        step.act(controller);
        host.settle();
        EXPECT_EQ(host.methods(), step.methods);
        // The method check above does not stop the test on failure, so the size is tested before
        // indexing.
        if (step.arguments && host.calls.size() == 1) {
            EXPECT_EQ(host.calls[0].arguments, *step.arguments);
        }
        // A step that changes several values at once must still notify only once.
        EXPECT_EQ(notifications, step.notifies ? 1 : 0);
        EXPECT_EQ(controller.minimized(), step.minimized);
        EXPECT_EQ(controller.compactWindow(), step.compact);
    }
    EXPECT_EQ(controller.viewMode(), PreviewViewMode::desktop);
    // Desktop reports portrait even though the last phone mode was landscape.
    EXPECT_EQ(controller.orientation(), PreviewOrientation::portrait);
    EXPECT_EQ(controller.previewBrightness(), tovril::Brightness::dark);
}

TEST(preview_mode_controller, AFailingHostIsLoggedPerCallAndTheModeStaysAsSet)
{
    // Both failures take the same route: the state is set first, the reply fails later, and
    // nothing is rolled back.
    for (const auto answer : { RecordingHost::Answer::noHandler, RecordingHost::Answer::error }) {
        DebugLogCapture log;
        RecordingHost host(answer);
        PreviewModeController controller(host.channel());
        controller.minimize();
        controller.setViewMode(PreviewViewMode::phoneLandscape);
        host.settle();
        EXPECT_TRUE(controller.compactWindow());
        // One line for each failed call: enterCompact from minimize() and the geometry update from
        // the change to landscape.
        ASSERT_EQ(log.lines().size(), 2) << log.lines().join(u'\n').toStdString();
        const QString expected = answer == RecordingHost::Answer::error
            ? QStringLiteral("Compact window call failed: PlatformException(busy, The window is busy, null)")
            : QStringLiteral("Compact window call failed: MissingPluginException(No implementation found for "
                             "method enterCompact on channel com.appcorvane.AppCorvane/window)");
        EXPECT_EQ(log.lines().first(), expected);
    }

    // Without any host at all (no engine started the library) the same line is written.
    DebugLogCapture log;
    // The messenger lookup gives null here. Nothing is settled before the log is read, so the line
    // must be written by the time minimize() returns.
    PreviewModeController alone(CompactWindowChannel([] { return nullptr; }));
    alone.minimize();
    EXPECT_TRUE(alone.compactWindow());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(
        log.lines().first().startsWith(QStringLiteral("Compact window call failed: MissingPluginException")));
}

TEST(preview_mode_controller, TheResizeCursorGoesOutOnALaterTurnAndHandlesMoveAtOnce)
{
    RecordingHost host;
    PreviewModeController controller(host.channel());
    // The cursor request is asked for first but arrives last. It waits for a later turn, while
    // drag and resize are sent inside the call, so the lookup count goes from 0 to 2 before
    // anything is settled.
    controller.showResizeCursor(CompactResizeCorner::topRight);
    EXPECT_EQ(host.messengerLookups, 0) << "sent from inside the pointer event";
    controller.startWindowDrag();
    controller.startWindowResize(CompactResizeCorner::bottomLeft);
    EXPECT_EQ(host.messengerLookups, 2);
    host.settle();
    ASSERT_EQ(host.methods(), QStringList({ "startDrag", "startResize", "showResizeCursor" }));
    EXPECT_EQ(host.calls[2].arguments, Value(ValueMap { { "corner", "topRight" } }));
}

class compact_window_screen : public test::ScreenTest {
protected:
    // Delivers the event straight to the target without hit testing, so the caller picks the
    // widget. As in Qt's own events, a move names no button of its own, and buttons is the state
    // after the event, hence none on release.
    static void sendMouse(QWidget* target, QEvent::Type type, QPoint local, Qt::MouseButtons buttons)
    {
        const QPointF global = target->mapToGlobal(QPointF(local));
        QMouseEvent event(type, QPointF(local), global,
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }
};

TEST_F(compact_window_screen, HandlesLieAlongThePhoneFrameAndStartMovesAndResizes)
{
    // Corners are 26 square and strips 14 thick, and the strips run between the corners. The top
    // strip is 416 - 2 * 26 = 364 long and the left one 870 - 52 = 818; the right strip starts at
    // 416 - 14 = 402 and the bottom one at 870 - 14 = 856. The last corner sits at 390, 844.
    const auto rects = CompactWindowHandles::handleRects(QSize(416, 870));
    EXPECT_EQ(rects[0], QRect(26, 0, 364, 14)); // top strip
    EXPECT_EQ(rects[1], QRect(26, 856, 364, 14)); // bottom strip
    EXPECT_EQ(rects[2], QRect(0, 26, 14, 818)); // left strip
    EXPECT_EQ(rects[3], QRect(402, 26, 14, 818)); // right strip
    EXPECT_EQ(rects[4], QRect(0, 0, 26, 26));
    EXPECT_EQ(rects[7], QRect(390, 844, 26, 26));

    RecordingHost host;
    PreviewModeController controller(host.channel());
    auto* handles = new CompactWindowHandles(controller);
    // At this size (100, 150) is the middle, clear of every strip, and (100, 5) lies inside the
    // top strip.
    handles->setFixedSize(200, 300);
    show(handles, QSize(260, 360));

    // Only the handles take the pointer; the middle of the phone belongs to what lies below.
    EXPECT_EQ(handles->childAt(100, 150), nullptr);
    EXPECT_FALSE(handles->mask().contains(QPoint(100, 150)));
    EXPECT_TRUE(handles->mask().contains(QPoint(100, 5)));

    auto* strip = find(QStringLiteral("preview.compactHandles.move.left"));
    EXPECT_EQ(strip->cursor().shape(), Qt::OpenHandCursor);
    sendMouse(strip, QEvent::MouseButtonPress, QPoint(5, 40), Qt::LeftButton);
    sendMouse(strip, QEvent::MouseMove, QPoint(6, 40), Qt::LeftButton); // within the slop
    host.settle();
    EXPECT_TRUE(host.calls.empty());
    // Four pixels from the press on both axes, which is enough to count as a drag; the first move
    // was only one pixel away.
    sendMouse(strip, QEvent::MouseMove, QPoint(9, 44), Qt::LeftButton);
    sendMouse(strip, QEvent::MouseMove, QPoint(20, 60), Qt::LeftButton); // one pan, one start
    sendMouse(strip, QEvent::MouseButtonRelease, QPoint(20, 60), Qt::NoButton);
    host.settle();
    EXPECT_EQ(host.methods(), QStringList({ "startDrag" }));

    host.calls.clear();
    auto* corner = find(QStringLiteral("preview.compactHandles.corner.topLeft"));
    // Qt keeps the plain arrow on a corner; the resize cursor is requested from the host when the
    // pointer enters.
    EXPECT_EQ(corner->cursor().shape(), Qt::ArrowCursor);
    // Entering queues the cursor request before the press and the move, yet the resize overtakes
    // it because it is sent directly.
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), corner->mapToGlobal(QPointF(3, 3)));
    QApplication::sendEvent(corner, &enter);
    sendMouse(corner, QEvent::MouseButtonPress, QPoint(3, 3), Qt::LeftButton);
    sendMouse(corner, QEvent::MouseMove, QPoint(-10, -10), Qt::LeftButton);
    host.settle();
    ASSERT_EQ(host.methods(), QStringList({ "startResize", "showResizeCursor" }))
        << "the cursor request waits a turn; the resize does not";
    EXPECT_EQ(host.calls[0].arguments, Value(ValueMap { { "corner", "topLeft" } }));
    EXPECT_EQ(host.calls[1].arguments, Value(ValueMap { { "corner", "topLeft" } }));
}

namespace {

// Has the builder signature that showAppDialog takes and makes no use of the parent it is given.
QWidget* plainDialog(QWidget*)
{
    tovril::TovrilDialogArgs args;
    args.title = QStringLiteral("Open a project");
    return new tovril::TovrilDialog(std::move(args));
}

} // namespace

TEST_F(compact_window_screen, ADialogOpenedFromTheCompactWindowBringsBackTheFullWindowFirst)
{
    RecordingHost host;
    PreviewModeController controller(host.channel());
    CompactDialogYield yield(controller);
    auto* anchor = new QWidget;
    anchor->setFixedSize(10, 10);
    show(anchor, QSize(480, 600));
    // The yield learns of new dialogs as a navigator observer. It is a local, while the navigator
    // belongs to the fixture's window, so it has to be removed before the test ends.
    window()->navigator()->addObserver(&yield);

    // A dialog while the window is normal changes nothing.
    auto first = test::startTask(showAppDialog(anchor, plainDialog));
    settle();
    ticker().advance(300ms);
    host.settle();
    EXPECT_TRUE(host.calls.empty());
    // The first dialog is popped and its closing transition played out, so that the next part
    // starts with no dialog open.
    window()->navigator()->pop();
    ticker().advance(300ms);
    settle();

    controller.minimize();
    host.settle();
    ASSERT_TRUE(controller.compactWindow());
    // Drops the enterCompact sent by minimize(), leaving only what the dialog causes.
    host.calls.clear();
    int notifications = 0;
    QObject::connect(&controller, &ChangeNotifier::changed, [&] { ++notifications; });

    // The task is kept in a variable so that it lives for as long as the dialog is open.
    auto second = test::startTask(showAppDialog(anchor, plainDialog));
    EXPECT_TRUE(controller.compactWindow()) << "the yield waits for the turn after the push";
    // Runs the deferred turn in which the yield expands the window; the host is then settled so
    // that exitCompact arrives.
    settle();
    host.settle();
    EXPECT_FALSE(controller.compactWindow());
    EXPECT_FALSE(controller.minimized());
    EXPECT_EQ(host.methods(), QStringList({ "exitCompact" }));
    // Leaving the compact window clears both flags in a single change.
    EXPECT_EQ(notifications, 1);
    // The two routes are the page below and the dialog on top of it.
    EXPECT_EQ(window()->navigator()->routes().size(), 2u) << "the dialog stays open in the full window";

    // In the minimized desktop the window is not compact: a push leaves it be.
    window()->navigator()->pop();
    ticker().advance(300ms);
    settle();
    // The mode is set to desktop before minimizing, so the window becomes minimized without ever
    // being compact, and the yield has nothing to undo.
    controller.setViewMode(PreviewViewMode::desktop);
    controller.minimize();
    host.calls.clear();
    auto third = test::startTask(showAppDialog(anchor, plainDialog));
    settle();
    host.settle();
    EXPECT_TRUE(controller.minimized());
    EXPECT_TRUE(host.calls.empty());
    window()->navigator()->removeObserver(&yield);
}

namespace corvane::test {

// Adds nothing of its own; the pane and its mode controller come from PaneFixture.
class compact_window_pane : public PaneFixture { };

TEST_F(compact_window_pane, TheHandlesCoverThePhoneFrameOnlyInTheCompactWindow)
{
    DebugLogCapture quiet; // no host takes the window calls here
    showPane(QSize(496, 1004)); // the compact window at scale 1: 80 + 416 by 134 + 870
    EXPECT_FALSE(pane->compactHandles()->isVisible());

    // Visibility is checked with no settling in between, so the handles must follow the mode
    // change at once and not wait for a host.
    modes.minimize();
    ASSERT_TRUE(modes.compactWindow());
    EXPECT_TRUE(pane->compactHandles()->isVisible());
    EXPECT_EQ(pane->compactHandles()->geometry(), pane->phoneFrameRect().toAlignedRect());
    // The frame starts 40 in from the left and the top. Across, 40 + 416 + 40 fills the 496; down,
    // 1004 - 40 - 870 leaves 94 below the frame.
    EXPECT_EQ(pane->compactHandles()->geometry(), QRect(40, 40, 416, 870));

    modes.setViewMode(PreviewViewMode::desktop); // minimized desktop: a normal window
    EXPECT_FALSE(pane->compactHandles()->isVisible());
    // The window was still minimized, so going back to a phone mode is enough to make it compact
    // and show the handles again.
    modes.setViewMode(PreviewViewMode::phonePortrait);
    EXPECT_TRUE(pane->compactHandles()->isVisible());
    modes.expand();
    EXPECT_FALSE(pane->compactHandles()->isVisible());
}

} // namespace corvane::test
