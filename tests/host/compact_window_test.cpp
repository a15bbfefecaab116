/*
 * Checks compact mode at two levels. The first tests call the geometry functions directly and
 * compare them with numbers worked out by hand. The later ones drive a real main window through
 * its window channel, as the application would, and read the outcome from the window's frame,
 * flags and tracking state. Their fixture replaces the screens and the mouse position with fields
 * that a test may change between calls. Dragging and resizing need a geometry first, so those
 * tests enter compact mode before they start tracking.
 */
#include "host/compact_geometry.h"
#include "host/main_window.h"

#include "app/platform/app_channels.h"
#include "tests/embedder/call_and_wait.h"
#include "tests/support/test_support.h"

#include "embedder/engine.h"

#include <QApplication>
#include <QMenuBar>
#include <QMouseEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

using namespace corvane;
using namespace corvane::host;
using embedder::Value;
using embedder::ValueMap;

namespace {

// The shape of the examples: a 400 × 800 phone frame, chrome 80 × 134, at least 320 wide.
const CompactGeometry kPhone { 400, 800, 80, 134, 320 };

// The defaults are the chrome and minimum width of `kPhone`, so args(400, 800) reads back as
// exactly that geometry. The numbers go in as doubles; the integer case has to be written out by
// hand.
Value args(double aspectWidth, double aspectHeight, double chromeWidth = 80, double chromeHeight = 134,
    double minWidth = 320)
{
    return Value(ValueMap {
        { "aspectWidth", aspectWidth },
        { "aspectHeight", aspectHeight },
        { "chromeWidth", chromeWidth },
        { "chromeHeight", chromeHeight },
        { "minWidth", minWidth },
    });
}

} // namespace

TEST(compact_geometry, ReadsFiveNumbersAndRefusesAnythingElseWhole)
{
    EXPECT_EQ(readCompactGeometry(args(400, 800)), kPhone);
    // Integers count as numbers.
    EXPECT_EQ(readCompactGeometry(Value(ValueMap { { "aspectWidth", 400 }, { "aspectHeight", 800 },
                  { "chromeWidth", 80 }, { "chromeHeight", 134 }, { "minWidth", 320 } })),
        kPhone);
    // Chrome may be any number, even negative.
    EXPECT_EQ(readCompactGeometry(args(400, 800, -4, 0))->chromeWidth, -4);

    // NaN compares false with everything, so a check such as "not above zero is refused" catches
    // it while "zero or below is refused" lets it through. Infinity is above zero and needs a
    // check of its own.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    struct Row {
        const char* why;
        Value arguments;
    };
    const Row invalid[] = {
        { "aspect width 0", args(0, 800) },
        { "negative aspect height", args(400, -1) },
        { "minimum width 0", args(400, 800, 80, 134, 0) },
        { "not a number", args(nan, 800) },
        { "infinite", args(400, infinity) },
        { "missing minWidth",
            Value(ValueMap { { "aspectWidth", 400.0 }, { "aspectHeight", 800.0 }, { "chromeWidth", 80.0 },
                { "chromeHeight", 134.0 } }) },
        { "text for a number",
            Value(ValueMap { { "aspectWidth", "400" }, { "aspectHeight", 800.0 }, { "chromeWidth", 80.0 },
                { "chromeHeight", 134.0 }, { "minWidth", 320.0 } }) },
        { "a list", Value(embedder::ValueList { 400.0, 800.0, 80.0, 134.0, 320.0 }) },
        { "nothing", Value() },
    };
    // One bad entry refuses the whole geometry; there is no falling back to defaults for the rest.
    // The list holds five good numbers and still fails, since they are looked up by key.
    for (const Row& row : invalid)
        EXPECT_FALSE(readCompactGeometry(row.arguments).has_value()) << row.why;
}

TEST(compact_geometry, SizesScalesAndPlacesAsTheExamplesSay)
{
    // The height follows from the minimum width: 320 less 80 of chrome leaves 240 for a 400-wide
    // phone, a scale of 0.6, and 134 + 800 × 0.6 = 614.
    EXPECT_EQ(kPhone.minimumWindowSize(), QSizeF(320, 614));
    EXPECT_DOUBLE_EQ(kPhone.minScale(), 0.6);

    // A window 900 high entering on a visible area of 1440 × 875 (below a 25-high top panel).
    const QRectF visible(0, 25, 1440, 875);
    const QRectF window(300, 0, 1000, 900);
    // The entering height is the smaller of the window's height and 80 % of the visible height:
    // min(900, 0.8 × 875) = 700. Taking off the 134 of chrome gives the scale 566 / 800 = 0.7075.
    const double scale = enteringScale(kPhone, window, visible);
    EXPECT_DOUBLE_EQ(scale, (700.0 - 134) / 800);
    // The width is 80 + 400 × 0.7075 = 363. The frame is centred on the old window's centre, (800,
    // 450), hence the halves 181.5 and 350.
    EXPECT_EQ(compactFrame(kPhone, window, visible, scale), QRectF(800 - 181.5, 450 - 350, 363, 700));

    // On a visible area of 1440 × 600 the minimum wins: 320 × 614 on the visible bottom edge,
    // its top 14 above the visible top.
    const QRectF low(0, 25, 1440, 600);
    const double lowScale = enteringScale(kPhone, window, low);
    // 0.8 × 600 = 480 gives 0.4325, which is below the minimum scale of 0.6. The entering scale is
    // returned as it is; raising it to the minimum is left to compactFrame.
    EXPECT_DOUBLE_EQ(lowScale, (480.0 - 134) / 800);
    const QRectF lowFrame = compactFrame(kPhone, window, low, lowScale);
    EXPECT_EQ(lowFrame.size(), QSizeF(320, 614));
    EXPECT_DOUBLE_EQ(lowFrame.bottom(), low.bottom());
    // The visible bottom is 25 + 600 = 625, so a frame 614 high starts at 11, which is 14 above
    // 25. The constraint below must accept that overhang, or it would move a frame that
    // compactFrame has just placed.
    EXPECT_DOUBLE_EQ(low.top() - lowFrame.top(), 14);
    EXPECT_EQ(constrainedCompactFrame(lowFrame, low, kPhone.topSlack()), lowFrame) << "within the slack";

    // Without a given scale the current height stands for it, still within the fit.
    EXPECT_EQ(compactFrame(kPhone, QRectF(0, 100, 363, 700), visible, std::nullopt).size(), QSizeF(363, 700));
    // A height of 3000 is cut to the visible 875, and the width would then follow from the scale
    // (875 - 134) / 800.
    EXPECT_EQ(compactFrame(kPhone, QRectF(0, 100, 2000, 3000), visible, std::nullopt).height(), 875);
}

TEST(compact_geometry, ClampingMovesIntoTheVisibleAreaKeepingTheSize)
{
    // The right edge is at 1000 and the bottom edge at 725, so a 300-wide frame can start no
    // further right than 700 and a 300-high one no lower than 425. The last row fits in neither
    // direction: its left edge goes to 0 and its bottom to 725, which puts its top at 725 - 800 =
    // -75.
    const QRectF visible(0, 25, 1000, 700);
    struct Row {
        QRectF frame;
        QRectF clamped;
    };
    const Row rows[] = {
        { QRectF(100, 100, 300, 300), QRectF(100, 100, 300, 300) },
        { QRectF(900, 100, 300, 300), QRectF(700, 100, 300, 300) }, // past the right edge
        { QRectF(-50, 100, 300, 300), QRectF(0, 100, 300, 300) }, // past the left edge
        { QRectF(100, 0, 300, 300), QRectF(100, 25, 300, 300) }, // above the top
        { QRectF(100, 600, 300, 300), QRectF(100, 425, 300, 300) }, // below the bottom
        { QRectF(50, 10, 1200, 800), QRectF(0, -75, 1200, 800) }, // larger: left and bottom edges win
    };
    for (const Row& row : rows)
        EXPECT_EQ(clampToVisible(row.frame, visible), row.clamped) << row.frame.x() << "," << row.frame.y();
}

TEST(compact_geometry, DraggingLimitsOnlyTheTopEdgeByHalfTheChromeWidth)
{
    const QRectF visible(0, 25, 1440, 875);
    const QPointF start(500, 300);
    const QPointF mouse(700, 700);
    // The origin moves by as much as the mouse has moved since the press: (650 - 700, 600 - 700)
    // added to (500, 300). Working from the press, not from the previous move, keeps a limited
    // step from adding an error to later ones.
    EXPECT_EQ(draggedOrigin(start, mouse, QPointF(650, 600), visible, 40), QPointF(450, 200));
    // The mouse went up by 400, which would put the top at -100; the limit is the visible top less
    // the slack, 25 - 40 = -15.
    EXPECT_EQ(draggedOrigin(start, mouse, QPointF(700, 300), visible, 40), QPointF(500, -15))
        << "stops 40 above";
    EXPECT_EQ(draggedOrigin(start, mouse, QPointF(-900, 1600), visible, 40), QPointF(-1100, 1200))
        << "left and below are not limited";
    EXPECT_EQ(draggedOrigin(start, mouse, QPointF(700, 100), std::nullopt, 40), QPointF(500, -300))
        << "no screen, no limit";
}

TEST(compact_geometry, ResizingFollowsTheWidthAndKeepsTheOppositeEdges)
{
    const QRectF visible(0, 0, 1440, 900);
    // The right edge is at 863 and the bottom edge at 800; the rows below write the frames that
    // must keep those edges as differences from these two numbers.
    const QRectF start(500, 100, 363, 700); // scale 0.7075
    struct Row {
        const char* corner;
        double mouseDx;
        QRectF frame;
    };
    // Height = 134 + 800 × (width − 80) / 400 = 2 × width − 26.
    const Row rows[] = {
        { "bottomRight", 37, QRectF(500, 100, 400, 774) }, // left and top stay
        { "topLeft", 37, QRectF(863 - 326, 800 - 626, 326, 626) }, // right and bottom stay, narrower
        { "topRight", 37, QRectF(500, 800 - 774, 400, 774) }, // left and bottom stay
        { "bottomLeft", -37, QRectF(863 - 400, 100, 400, 774) }, // right and top stay
        { "TopLeft", -37, QRectF(863 - 400, 100, 400, 774) }, // "left" in any case; "top" exact only
        { "bottomRight", -500, QRectF(500, 100, 320, 614) }, // the minimum width
        { "bottomRight", 5000, QRectF(500, 100, 80 + 400 * (900.0 - 134) / 800, 900) }, // fits the height
    };
    for (const Row& row : rows) {
        // Only the difference between the two mouse positions counts, so 1000 is an arbitrary
        // start. A left corner widens the window when the mouse goes left: topLeft with +37 gives
        // 363 - 37 = 326, and 2 × 326 - 26 = 626 high.
        const QRectF frame
            = resizedFrame(kPhone, start, 1000, 1000 + row.mouseDx, QString::fromLatin1(row.corner), visible);
        EXPECT_EQ(frame, row.frame) << row.corner << " " << row.mouseDx;
    }
    // A visible area too small for the minimum: the largest fitting width wins.
    const QRectF tiny(0, 0, 300, 500);
    // The height allows a scale of 366 / 800 = 0.4575 and the width 220 / 400 = 0.55. The smaller
    // one holds although it is below the minimum of 0.6, so the width is 263 and not 320.
    EXPECT_DOUBLE_EQ(resizedFrame(kPhone, start, 0, 50, QStringLiteral("bottomRight"), tiny).width(),
        80 + 400 * std::min((500.0 - 134) / 800, (300.0 - 80) / 400));
}

namespace {

// Holds one shown window and a channel on the application's side of its engine, so that a test
// plays the application's part. The starter only returns true; no application library is run.
class compact_window_host : public ::testing::Test {
protected:
    compact_window_host()
    {
        m_window = makeWindow([](embedder::Engine&) { return true; });
        m_window->show();
        m_channel.emplace(m_window->engine().link().app(), appChannelName("/window"));
    }

    // A window in this test's screen set-up, its application started by `start`; not shown.
    std::unique_ptr<MainWindow> makeWindow(std::function<bool(embedder::Engine&)> start)
    {
        MainWindowOptions options;
        options.initialFrame = QRect(300, 40, 1000, 800);
        options.startApplication = std::move(start);
        // The functions read the fixture's fields each time they are called, not once at the
        // start, so a test can unplug a screen or move the mouse in the middle. They capture
        // `this`, so no window made here may outlive the fixture.
        options.compactEnvironment = {
            .visibleArea = [this](const QWidget*) { return m_visible; },
            .visibleAreaAt = [this](const QWidget*, QPointF) { return std::optional<QRectF>(m_visible); },
            .mousePosition = [this] { return m_mouse; },
            .translucentWindows = [] { return true; },
            .screenAreas = [this] { return m_screens; },
        };
        return std::make_unique<MainWindow>(std::move(options));
    }

    // Calls the window channel as the application does; every known method answers with no value.
    void call(const QString& method, const Value& arguments = {})
    {
        // A refused geometry is answered in the same way as an accepted one, so this check says
        // nothing about the effect; the tests have to look at the window for that.
        const embedder::MethodResult result = test::callAndWait(*m_channel, method, arguments);
        EXPECT_EQ(result, embedder::MethodResult::success(Value())) << method.toStdString();
    }

    // The event goes straight to the native window and is handled before this returns, so the
    // frame can be checked on the next line. `buttons` is the state after the event, which is why
    // a release passes NoButton. `m_mouse` is not changed here.
    void sendMouse(QEvent::Type type, QPointF global, Qt::MouseButtons buttons)
    {
        QWindow* native = m_window->windowHandle();
        ASSERT_NE(native, nullptr);
        const QPointF local = global - QPointF(m_window->geometry().topLeft());
        QMouseEvent event(type, local, local, global,
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(native, &event);
    }

    [[nodiscard]] MainWindow& window() { return *m_window; }

    // Declared before the window so that these fields are destroyed after it: the window's
    // environment reads them. The channel comes last and goes first, while the engine it is bound
    // to still exists.
    QRectF m_visible { 0, 25, 1440, 875 };
    QList<QRectF> m_screens { QRectF(0, 0, 1440, 900) };
    QPointF m_mouse;

private:
    std::unique_ptr<MainWindow> m_window;
    std::optional<embedder::MethodChannel> m_channel;
};

} // namespace

TEST_F(compact_window_host, EntersCompactModeAndLeavesItExactlyAsItWas)
{
    const QRect frame = window().geometry();
    const Qt::WindowFlags flags = window().windowFlags();
    ASSERT_TRUE(window().menuBar()->isVisible());

    call(QStringLiteral("enterCompact"), args(400, 800));
    EXPECT_TRUE(window().compactMode().isCompact());
    // 800 high, so (min(700, 800) − 134) / 800; centred on the old frame (800, 440).
    EXPECT_EQ(window().geometry(), QRect(qRound(800 - 181.5), 440 - 350, 363, 700));
    // The minimum comes from the geometry, not from the current size, and replaces the normal
    // window's 670 × 720, which would not let the window shrink to 363 wide.
    EXPECT_EQ(window().minimumSize(), QSize(320, 614));
    EXPECT_TRUE(window().windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(window().windowFlags().testFlag(Qt::NoDropShadowWindowHint));
    EXPECT_TRUE(window().windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window().testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(window().menuBar()->isVisible());
    EXPECT_TRUE(window().isVisible());
    // Qt does not fire an action's shortcut through a hidden widget, so the window itself must
    // hold the menus' actions while the bar is hidden.
    EXPECT_TRUE(window().actions().contains(window().findChild<QAction*>(QStringLiteral("quitAction"))))
        << "the menus' shortcuts stay while the bar is hidden";

    // The user may not make it smaller than the minimum.
    window().resize(100, 100);
    // QWidget limits a resize to the minimum size, so the request ends at the minimum and is not
    // refused.
    EXPECT_EQ(window().size(), QSize(320, 614));
    window().resize(363, 700);

    call(QStringLiteral("exitCompact"));
    EXPECT_FALSE(window().compactMode().isCompact());
    EXPECT_FALSE(window().compactMode().geometry().has_value());
    EXPECT_EQ(window().geometry(), frame);
    EXPECT_EQ(window().windowFlags(), flags);
    EXPECT_EQ(window().minimumSize(), QSize(670, 720));
    EXPECT_FALSE(window().testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(window().menuBar()->isVisible());
    EXPECT_TRUE(window().isVisible());
    // The window gives the actions up again on leaving, since the visible bar serves the shortcuts
    // from here on.
    EXPECT_FALSE(window().actions().contains(window().findChild<QAction*>(QStringLiteral("quitAction"))));

    // Leaving again while normal changes nothing.
    call(QStringLiteral("exitCompact"));
    EXPECT_EQ(window().geometry(), frame);
}

TEST_F(compact_window_host, ACallDuringTheApplicationsStartFindsTheMenus)
{
    // The application enters compact mode while it starts, before the window has made its menus
    // or been shown.
    std::optional<embedder::MethodChannel> early;
    bool compactAnswered = false;
    // This local window hides the fixture's window() accessor for the rest of the test. The
    // callbacks write to `early` and `compactAnswered`, so both are declared before it.
    const std::unique_ptr<MainWindow> window = makeWindow([&](embedder::Engine& engine) {
        early.emplace(engine.link().app(), appChannelName("/window"));
        // The answer is only noted in a flag: the window is still being made at this point, so the
        // waiting is done once makeWindow has returned.
        early->invokeMethod(QStringLiteral("enterCompact"), args(400, 800),
            [&](const embedder::MethodResult& result) { compactAnswered = result.isSuccess(); });
        return true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return compactAnswered; }));
    ASSERT_TRUE(window->compactMode().isCompact());
    QAction* quit = window->findChild<QAction*>(QStringLiteral("quitAction"));
    ASSERT_NE(quit, nullptr);
    EXPECT_TRUE(window->actions().contains(quit)) << "the menus' shortcuts stay while the bar is hidden";
    window->show();
    // menuWidget() is asked because QMainWindow::menuBar() creates an empty bar when there is
    // none, which would hide a missing menu.
    ASSERT_NE(window->menuWidget(), nullptr);
    EXPECT_FALSE(window->menuWidget()->isVisible());

    early->invokeMethod(QStringLiteral("exitCompact"));
    ASSERT_TRUE(test::waitUntil([&] { return !window->compactMode().isCompact(); }));
    EXPECT_TRUE(window->menuWidget()->isVisible()) << "the bar comes back when compact mode ends";
    EXPECT_EQ(window->menuBar()->actions().size(), 5);
    EXPECT_FALSE(window->actions().contains(quit));
}

TEST_F(compact_window_host, AMaximizedOrFullScreenWindowComesBackAsItWas)
{
    const QRect frame = window().geometry();
    for (const Qt::WindowState state : { Qt::WindowMaximized, Qt::WindowFullScreen }) {
        window().setWindowState(state);
        ASSERT_EQ(window().windowState(), state);
        const QRect large = window().geometry();

        call(QStringLiteral("enterCompact"), args(400, 800));
        EXPECT_EQ(window().windowState(), Qt::WindowNoState) << state;
        // The same size as from a normal window: 80 % of the visible height is the smaller limit
        // here too.
        EXPECT_EQ(window().size(), QSize(363, 700)) << state;
        // Centred where the large window was, give or take the frame the platform drew around it.
        EXPECT_NEAR(window().geometry().center().x(), large.center().x(), 2) << state;
        EXPECT_NEAR(window().geometry().center().y(), large.center().y(), 2) << state;

        call(QStringLiteral("exitCompact"));
        EXPECT_EQ(window().windowState(), state);
        // The state alone is not enough: the frame from before maximizing has to survive the stay
        // in compact mode, or a later restore would give the compact size.
        EXPECT_EQ(window().normalGeometry(), frame) << "restoring it later gives the frame it had";

        // Puts the window back to a known normal frame, so that the second state starts from the
        // same place as the first.
        window().setWindowState(Qt::WindowNoState);
        window().setGeometry(frame);
    }
}

TEST_F(compact_window_host, LeavingAfterItsScreenWentAwayBringsTheWindowOntoAScreen)
{
    ASSERT_EQ(window().geometry(), QRect(300, 40, 1000, 800));
    call(QStringLiteral("enterCompact"), args(400, 800));
    // The monitor the window was on is unplugged; the one left lies to its right.
    m_screens = { QRectF(1440, 0, 1920, 1080) };
    // The window was at x 300 to 1300, and the remaining screen begins at 1440, so the remembered
    // frame touches no screen.
    m_visible = QRectF(1440, 0, 1920, 1040);
    call(QStringLiteral("exitCompact"));
    // Only x has to change, from 300 to 1440. The old top of 40 already fits, since 40 + 800 is
    // above the visible bottom at 1040.
    EXPECT_EQ(window().geometry(), QRect(1440, 40, 1000, 800)) << "its size, moved onto the visible area";
}

TEST_F(compact_window_host, ReEnteringAndNewShapesKeepThePhonesSize)
{
    call(QStringLiteral("enterCompact"), args(400, 800));
    const QRect first = window().geometry();

    // A second entry keeps the phone's size and the first minimum size.
    call(QStringLiteral("enterCompact"), args(400, 800, 80, 134, 300));
    EXPECT_EQ(window().geometry(), first);
    // A minimum width of 300 would give 300 × 574 if the second entry were applied; the old value
    // shows that it was not.
    EXPECT_EQ(window().minimumSize(), QSize(320, 614));

    // Portrait to landscape: the same scale (0.7075), the new minimum size, re-centred.
    call(QStringLiteral("updateCompactGeometry"), args(800, 400));
    // This comes to 646 × 417. Keeping the scale and not the height is what keeps the phone's
    // content the same size when it is turned.
    const QSize landscape(qRound(80 + 800 * 0.7075), qRound(134 + 400 * 0.7075));
    EXPECT_EQ(window().size(), landscape);
    // The minimum is worked out anew for the wider shape: 134 + 400 × 240 / 800 = 254, rounded up
    // so that the phone is not cut off.
    EXPECT_EQ(window().minimumSize(), QSize(320, qCeil(134 + 400 * (320.0 - 80) / 800)));
    EXPECT_NEAR(window().geometry().center().x(), first.center().x(), 1);
    EXPECT_NEAR(window().geometry().center().y(), first.center().y(), 1);
}

TEST_F(compact_window_host, InvalidGeometryAndUnknownMethodsChangeNothing)
{
    const QRect frame = window().geometry();
    call(QStringLiteral("enterCompact"), args(0, 800));
    call(QStringLiteral("enterCompact"), Value("not a map"));
    call(QStringLiteral("updateCompactGeometry"), args(400, -800));
    EXPECT_FALSE(window().compactMode().isCompact());
    EXPECT_EQ(window().geometry(), frame);

    // Without any geometry, drags, resizes and the cursor do nothing.
    call(QStringLiteral("startDrag"));
    call(QStringLiteral("startResize"), Value(ValueMap { { "corner", "topLeft" } }));
    call(QStringLiteral("showResizeCursor"));
    EXPECT_FALSE(window().compactMode().isTrackingDrag());
    EXPECT_FALSE(window().compactMode().isTrackingResize());
    EXPECT_FALSE(window().compactMode().resizeCursor().has_value());

    // A channel of its own, because call() expects success and the fixture's channel is private.
    embedder::MethodChannel channel(window().engine().link().app(), appChannelName("/window"));
    EXPECT_TRUE(
        test::callAndWait(channel, QStringLiteral("enterCompactMode"), args(400, 800)).isNotImplemented());
    EXPECT_EQ(window().geometry(), frame);

    // A geometry sent while normal is kept for later but leaves the window alone.
    call(QStringLiteral("updateCompactGeometry"), args(400, 800));
    EXPECT_FALSE(window().compactMode().isCompact());
    // Having a geometry and being compact are separate states: this one is stored while the window
    // stays normal.
    EXPECT_EQ(window().compactMode().geometry(), kPhone);
    EXPECT_EQ(window().geometry(), frame);
}

TEST_F(compact_window_host, DraggingFollowsTheMouseUntilReleasedAndStopsBelowTheTopSlack)
{
    call(QStringLiteral("enterCompact"), args(400, 800));
    const QRect start = window().geometry();
    // The start of a drag is read from the environment's mouse position when startDrag arrives, so
    // this has to be set before the call; the channel message carries no position.
    m_mouse = QPointF(700, 400);
    call(QStringLiteral("startDrag"));
    ASSERT_TRUE(window().compactMode().isTrackingDrag());

    sendMouse(QEvent::MouseMove, QPointF(650, 450), Qt::LeftButton);
    EXPECT_EQ(window().geometry().topLeft(), start.topLeft() + QPoint(-50, 50));
    sendMouse(QEvent::MouseMove, QPointF(700, -600), Qt::LeftButton);
    // The window starts at 440 - 350 = 90 and the mouse went up by 1000 from the press, so only
    // the limit holds the top at -15.
    EXPECT_EQ(window().geometry().top(), 25 - 40) << "the top edge stops half the chrome width above";
    EXPECT_EQ(window().size(), start.size());

    sendMouse(QEvent::MouseButtonRelease, QPointF(700, -600), Qt::NoButton);
    EXPECT_FALSE(window().compactMode().isTrackingDrag());
    const QRect released = window().geometry();
    // The left button is reported as held, so the window stays still because tracking has ended
    // and not because no button is down.
    sendMouse(QEvent::MouseMove, QPointF(100, 100), Qt::LeftButton);
    EXPECT_EQ(window().geometry(), released);
}

TEST_F(compact_window_host, ResizingFromACornerKeepsTheAspectAndLeavingEndsIt)
{
    call(QStringLiteral("enterCompact"), args(400, 800));
    const QRect start = window().geometry(); // 363 × 700
    m_mouse = QPointF(start.left(), start.top());
    call(QStringLiteral("startResize"), Value(ValueMap { { "corner", "topLeft" } }));
    ASSERT_TRUE(window().compactMode().isTrackingResize());

    // 43 to the right takes the width from 363 to exactly 320, and the height follows to 614. The
    // 300 downwards has no effect, since only the horizontal movement is used.
    sendMouse(QEvent::MouseMove, QPointF(start.left() + 43, start.top() + 300), Qt::LeftButton);
    EXPECT_EQ(window().geometry().size(), QSize(320, 614));
    EXPECT_EQ(window().geometry().right(), start.right());
    EXPECT_EQ(window().geometry().bottom(), start.bottom());

    // Leaving compact mode ends the tracking: later moves do nothing.
    call(QStringLiteral("exitCompact"));
    EXPECT_FALSE(window().compactMode().isTrackingResize());
    const QRect normal = window().geometry();
    sendMouse(QEvent::MouseMove, QPointF(10, 10), Qt::LeftButton);
    EXPECT_EQ(window().geometry(), normal);

    // Without a corner the bottom-right one is meant.
    call(QStringLiteral("enterCompact"), args(400, 800));
    const QRect again = window().geometry();
    m_mouse = QPointF(again.right(), again.bottom());
    // The corner is a number here, not text, and is treated as if it were missing.
    call(QStringLiteral("startResize"), Value(ValueMap { { "corner", 7 } }));
    sendMouse(QEvent::MouseMove, QPointF(again.right() + 37, again.bottom()), Qt::LeftButton);
    EXPECT_EQ(window().geometry().topLeft(), again.topLeft());
    EXPECT_EQ(window().geometry().width(), again.width() + 37);
}

TEST_F(compact_window_host, TheResizeCursorMatchesTheCornerByItsExactName)
{
    call(QStringLiteral("enterCompact"), args(400, 800));
    struct Row {
        Value arguments;
        Qt::CursorShape shape;
    };
    const Row rows[] = {
        { Value(ValueMap { { "corner", "topLeft" } }), Qt::SizeFDiagCursor },
        { Value(ValueMap { { "corner", "topRight" } }), Qt::SizeBDiagCursor },
        { Value(ValueMap { { "corner", "bottomLeft" } }), Qt::SizeBDiagCursor },
        { Value(ValueMap { { "corner", "bottomRight" } }), Qt::SizeFDiagCursor },
        { Value(ValueMap { { "corner", "TopRight" } }), Qt::SizeFDiagCursor },
        { Value(), Qt::SizeFDiagCursor },
    };
    for (const Row& row : rows) {
        call(QStringLiteral("showResizeCursor"), row.arguments);
        // The call that shows the cursor replaces the earlier shape, so the rows need no reset
        // between them. "TopRight" gets the default diagonal because the cursor compares the whole
        // name exactly, whereas resizing finds "left" in any case.
        EXPECT_EQ(window().compactMode().resizeCursor(), row.shape)
            << row.arguments.debugText().toStdString();
    }
}
