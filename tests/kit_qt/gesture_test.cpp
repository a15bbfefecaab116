/*
 * Sends synthetic mouse events to small widget scenes and compares what the gesture detectors and
 * tap regions report, in content and in order. DetectorScene wires a detector's callbacks to one
 * log; take() empties it, so an expectation covers just the events since the last take(). The
 * later tests build their own scenes to check what reaches a parent widget, how positions are
 * converted under a nested navigator, and which tap regions hear a press outside them. Events
 * within a test build on each other: a held button or a mouse left inside a widget changes what
 * the next event reports.
 */
#include "packages/tovril/src/foundation/scope.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/utils/gestures.h"
#include "packages/tovril/src/utils/tap_region.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tests/kit_qt/pointer_support.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tovril {
namespace {

using test::parkCursor;
using test::PointerScene;

TEST(gesture_states, ControllerNotifiesOnlyWhenTheSetChanges)
{
    TovrilStatesController controller;
    QSignalSpy changed(&controller, &TovrilStatesController::changed);
    controller.update(TovrilState::hovered, true);
    controller.update(TovrilState::hovered, true);
    EXPECT_EQ(changed.count(), 1);
    controller.update(TovrilState::pressed, false);
    EXPECT_EQ(changed.count(), 1) << "removing an absent state changes nothing";
    controller.update(TovrilState::pressed, true);
    controller.update(TovrilState::focused, true);
    EXPECT_EQ(controller.value().values(),
        (std::vector<TovrilState> { TovrilState::hovered, TovrilState::pressed, TovrilState::focused }));
    controller.update(TovrilState::hovered, false);
    // Four in all: hovered, pressed and focused going on, then hovered going off. The repeated
    // hovered and the removal of the absent pressed added nothing.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_FALSE(controller.contains(TovrilState::hovered));
    // Equality ignores the order in which the states were listed.
    EXPECT_EQ(TovrilStates({ TovrilState::pressed, TovrilState::focused }),
        TovrilStates({ TovrilState::focused, TovrilState::pressed }));
}

// A detector on a box in a themed window, recording what it reports.
struct DetectorScene : PointerScene {
    QWidget* box = new QWidget(&root);
    QWidget* elsewhere = new QWidget(&root);
    // Null until the constructor body has filled the options it is built from.
    TovrilGestureDetector* detector = nullptr;
    std::vector<QString> log;

    // Without strategies the option stays empty, and hover follows those of the theme.
    explicit DetectorScene(std::optional<TovrilHoverStrategies> strategies = std::nullopt)
    {
        new TovrilTheme(&root, referenceThemeData(Brightness::light));
        box->setGeometry(20, 20, 100, 40);
        elsewhere->setGeometry(20, 200, 100, 40);
        TovrilGestureOptions options;
        options.hoverStrategies = std::move(strategies);
        // The callbacks hold this, so a scene must stay where it was constructed and not be copied
        // or moved.
        options.onHoverChange = [this](bool h) { log.push_back(h ? "hover" : "unhover"); };
        options.onTap = [this] { log.push_back("tap"); };
        options.onTapDown = [this](const TovrilTapDetails& d) {
            // The position goes into the entry itself: a press at (5, 6) in the box reads "down
            // 5,6".
            log.push_back(QStringLiteral("down %1,%2").arg(d.localPosition.x()).arg(d.localPosition.y()));
        };
        options.onTapUp = [this](const TovrilTapDetails&) { log.push_back("up"); };
        options.onTapCancel = [this] { log.push_back("cancel"); };
        // A leading 2 marks the secondary button, which keeps both kinds of tap apart in the one
        // log.
        options.onSecondaryTapDown = [this](const TovrilTapDetails&) { log.push_back("2down"); };
        options.onSecondaryTapUp = [this](const TovrilTapDetails&) { log.push_back("2up"); };
        options.onSecondaryTapCancel = [this] { log.push_back("2cancel"); };
        detector = new TovrilGestureDetector(box, std::move(options));
        show();
    }
    std::vector<QString> take() { return std::exchange(log, {}); }
};

TEST(gesture, WithoutMouseTheThemeStrategiesDriveHover)
{
    DetectorScene scene;
    // No mouse move comes first, so the detector does not count a mouse as inside and the press
    // itself has to switch hover on, ahead of the tap-down report.
    QTest::mousePress(scene.box, Qt::LeftButton, {}, QPoint(5, 6));
    EXPECT_EQ(scene.take(), (std::vector<QString> { "hover", "down 5,6" }));
    EXPECT_TRUE(scene.detector->isHovered());
    QTest::mouseRelease(scene.box, Qt::LeftButton, {}, QPoint(5, 6));
    EXPECT_EQ(scene.take(), (std::vector<QString> { "unhover", "up", "tap" }))
        << "tap-up clears hover; the completed tap reports nothing";

    QTest::mousePress(scene.box, Qt::LeftButton, {}, QPoint(5, 6));
    // Drops the entries of the second press, which were checked above for the first one.
    scene.take();
    // The press on the box is still held here. The expected log holds the unhover alone: the press
    // elsewhere does not report a cancel for the held tap.
    QTest::mousePress(scene.elsewhere, Qt::LeftButton);
    EXPECT_EQ(scene.take(), (std::vector<QString> { "unhover" })) << "a tap outside clears hover";
    QTest::mouseRelease(scene.elsewhere, Qt::LeftButton);
}

TEST(gesture, RealMouseHoverWinsOverStrategies)
{
    DetectorScene scene;
    // The move has to come before the click: with the mouse known to be inside, hover belongs to
    // the mouse and the tap strategies stay silent.
    QTest::mouseMove(scene.box, QPoint(10, 10));
    EXPECT_TRUE(scene.detector->isMouseInside());
    EXPECT_EQ(scene.take(), (std::vector<QString> { "hover" }));
    QTest::mouseClick(scene.box, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(scene.take(), (std::vector<QString> { "down 10,10", "up", "tap" }))
        << "with the mouse inside, tap-down and tap-up report no hover";
    EXPECT_TRUE(scene.detector->isHovered());
    QTest::mouseMove(scene.elsewhere, QPoint(10, 10));
    EXPECT_EQ(scene.take(), (std::vector<QString> { "unhover" }));
    EXPECT_FALSE(scene.detector->isHovered());
}

TEST(gesture, StrategyInBothSetsTogglesAndTheHookFollowsTheCallback)
{
    TovrilHoverStrategies strategies;
    strategies.hover = { TovrilHoverStrategy::onTapDown };
    strategies.unhover = { TovrilHoverStrategy::onTapDown };
    // The hook must exist before the scene that is built from it, but the log lives in the scene.
    // The hook therefore reaches it through this pointer, which is set before the first event is
    // sent.
    std::vector<QString>* log = nullptr;
    strategies.onHoverChange = makeHoverHook([&](bool h) { log->push_back(h ? "hook on" : "hook off"); });
    DetectorScene scene(strategies);
    log = &scene.log;
    // With tap-down in both sets, the first click finds hover off and switches it on, the second
    // finds it on and switches it off. Tap-up is in neither set, so hover stays on between the
    // clicks.
    QTest::mouseClick(scene.box, Qt::LeftButton, {}, QPoint(1, 1));
    QTest::mouseClick(scene.box, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(scene.take(),
        (std::vector<QString> {
            "hover", "hook on", "down 1,1", "up", "tap", "unhover", "hook off", "down 1,1", "up", "tap" }));
}

TEST(gesture, SecondaryButtonAndCancelledTaps)
{
    DetectorScene scene;
    QTest::mouseClick(scene.box, Qt::RightButton, {}, QPoint(3, 3));
    EXPECT_EQ(scene.take(), (std::vector<QString> { "2down", "2up" })) << "secondary taps report no hover";

    // Travelling beyond the slop cancels; the release then completes nothing.
    QTest::mousePress(scene.box, Qt::LeftButton, {}, QPoint(3, 3));
    // 37 pixels from the press at x 3. Hover is cleared before the cancel is reported, and the
    // release adds neither "up" nor "tap".
    QTest::mouseMove(scene.box, QPoint(40, 3));
    QTest::mouseRelease(scene.box, Qt::LeftButton, {}, QPoint(40, 3));
    EXPECT_EQ(scene.take(), (std::vector<QString> { "hover", "down 3,3", "unhover", "cancel" }));

    // A short wobble stays a tap.
    QTest::mousePress(scene.box, Qt::LeftButton, {}, QPoint(3, 3));
    // 9 pixels from the press, which has to stay within the slop. Together with the 37 above, this
    // bounds the slop from both sides.
    QTest::mouseMove(scene.box, QPoint(12, 3));
    QTest::mouseRelease(scene.box, Qt::LeftButton, {}, QPoint(12, 3));
    // Only the last entry matters here; taking the log also clears it for the next case.
    EXPECT_EQ(scene.take().back(), "tap");

    // Hiding the widget mid-press cancels the secondary tap.
    QTest::mousePress(scene.box, Qt::RightButton, {}, QPoint(3, 3));
    scene.box->hide();
    EXPECT_EQ(scene.take(), (std::vector<QString> { "2down", "2cancel" }));
    // The box is hidden by now, so the release is sent to the window.
    QTest::mouseRelease(&scene.root, Qt::RightButton);
    EXPECT_TRUE(scene.take().empty()) << "the release of a cancelled tap reports nothing";
}

TEST(gesture, PressesAreKeptFromTheParentUnlessTranslucent)
{
    for (const HitTestBehavior behavior : { HitTestBehavior::opaque, HitTestBehavior::translucent }) {
        PointerScene scene;
        int parentPresses = 0;
        class Counting : public QWidget {
        public:
            explicit Counting(int& count, QWidget* parent)
                : QWidget(parent)
                , m_count(count)
            {
            }

        protected:
            // The base class would ignore the press and let it travel on to the window. Without
            // that call the press stops here and is counted once.
            void mousePressEvent(QMouseEvent*) override { ++m_count; }

        private:
            int& m_count;
        };
        auto* parent = new Counting(parentPresses, &scene.root);
        parent->setGeometry(0, 0, 200, 200);
        auto* child = new QWidget(parent);
        child->setGeometry(10, 10, 50, 50);
        int taps = 0;
        // The behaviour is the only thing that differs between the two rounds: the tap is
        // recognised in both, but the press goes on to the parent only in the translucent one.
        new TovrilGestureDetector(child, { .onTap = [&] { ++taps; }, .behavior = behavior });
        scene.show();
        QTest::mouseClick(child, Qt::LeftButton);
        EXPECT_EQ(taps, 1);
        EXPECT_EQ(parentPresses, behavior == HitTestBehavior::translucent ? 1 : 0);
    }
}

TEST(gesture, TapPositionIsCorrectedInsideANestedNavigator)
{
    PointerScene scene;
    auto* rootOverlay = new QWidget(&scene.root);
    rootOverlay->setGeometry(scene.root.rect());
    // The second value tells the root navigator's overlay (true) from the nested one (false), and
    // with it whether a position beneath is corrected.
    new Scope<NavigatorOverlayLink>(&scene.root, NavigatorOverlayLink { rootOverlay, true });
    auto* nestedHost = new QWidget(&scene.root);
    // The host's own offset and the overlay's offset inside it add up: (100, 50) and (0, 10) place
    // the nested overlay at (100, 60).
    nestedHost->setGeometry(100, 50, 200, 200);
    auto* nestedOverlay = new QWidget(nestedHost);
    nestedOverlay->setGeometry(0, 10, 200, 190);
    new Scope<NavigatorOverlayLink>(nestedHost, NavigatorOverlayLink { nestedOverlay, false });
    auto* inner = new QWidget(nestedHost);
    inner->setGeometry(20, 30, 40, 40);
    auto* outer = new QWidget(&scene.root);
    outer->setGeometry(20, 300, 40, 40);
    QPointF innerGlobal;
    QPointF outerGlobal;
    new TovrilGestureDetector(
        inner, { .onTapDown = [&](const TovrilTapDetails& d) { innerGlobal = d.globalPosition; } });
    new TovrilGestureDetector(
        outer, { .onTapDown = [&](const TovrilTapDetails& d) { outerGlobal = d.globalPosition; } });
    scene.show();
    QTest::mouseClick(inner, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(outer, Qt::LeftButton, {}, QPoint(5, 5));
    // inner at (120, 80) in the window; the nested overlay starts at (100, 60).
    EXPECT_EQ(innerGlobal, QPointF(25, 25));
    // The press on inner lands at (125, 85) in the window, and taking off (100, 60) leaves (25,
    // 25). For outer nothing is taken off: 20 + 5 and 300 + 5.
    EXPECT_EQ(outerGlobal, QPointF(25, 305)) << "under the root navigator the position stays";
}

TEST(gesture, TapRegionGroupsActAsOneTarget)
{
    PointerScene scene;
    auto make = [&](QRect geometry) {
        auto* w = new QWidget(&scene.root);
        w->setGeometry(geometry);
        return w;
    };
    QWidget* trigger = make({ 10, 10, 50, 30 });
    QWidget* panel = make({ 10, 60, 150, 100 });
    // Carries no region of its own: a press on it must count as inside the panel's.
    QWidget* panelChild = new QWidget(panel);
    panelChild->setGeometry(5, 5, 20, 20);
    QWidget* loner = make({ 200, 10, 50, 30 });
    QWidget* beneath = make({ 200, 200, 80, 80 });
    std::vector<QString> outside;
    // The id is derived from the panel, but what joins the two regions is that both are given the
    // same one.
    const TovrilGroupId group = groupIdFor(panel);
    new TovrilTapRegion(
        trigger, [&](const auto&) { outside.push_back("trigger"); }, group);
    new TovrilTapRegion(
        panel, [&](const auto&) { outside.push_back("panel"); }, group);
    new TovrilTapRegion(loner, [&](const auto&) { outside.push_back("loner"); });
    scene.show();

    // A press inside the panel is inside the whole group, so the trigger hears nothing either; the
    // ungrouped loner does.
    QTest::mouseClick(panelChild, Qt::LeftButton);
    EXPECT_EQ(outside, std::vector<QString> { "loner" });
    outside.clear();
    QTest::mouseClick(trigger, Qt::LeftButton);
    EXPECT_EQ(outside, std::vector<QString> { "loner" });
    outside.clear();
    QTest::mouseClick(beneath, Qt::LeftButton);
    // All three are outside now and report in the order in which they were created.
    EXPECT_EQ(outside, (std::vector<QString> { "trigger", "panel", "loner" }));
    outside.clear();

    // A region that consumes outside taps keeps the press from what lies beneath; a hidden one
    // takes no part.
    auto* consuming = new TovrilTapRegion(loner, [&](const auto&) { outside.push_back("consumer"); });
    consuming->setConsumeOutsideTaps(true);
    // Declared after the scene and so destroyed before it, while the widget it watches still
    // exists.
    TovrilGestureDetector beneathDetector(beneath);
    int beneathTaps = 0;
    beneathDetector.setOptions({ .onTap = [&] { ++beneathTaps; } });
    panel->hide();
    QTest::mouseClick(beneath, Qt::LeftButton);
    // The hidden panel is silent though its group partner still reports. The loner's widget
    // carries two regions by now, and both are heard.
    EXPECT_EQ(outside, (std::vector<QString> { "trigger", "loner", "consumer" }));
    EXPECT_EQ(beneathTaps, 0);
    // With the consuming region gone, the same press reaches the detector beneath again.
    delete consuming;
    QTest::mouseClick(beneath, Qt::LeftButton);
    EXPECT_EQ(beneathTaps, 1);

    // A handler that closes another region's widget (a menu closing its sub-menu): the closed
    // one hears nothing more.
    outside.clear();
    auto* menu = make({ 300, 300, 40, 40 });
    auto* submenu = make({ 350, 300, 40, 40 });
    new TovrilTapRegion(menu, [&](const auto&) {
        outside.push_back("menu");
        delete submenu;
    });
    new TovrilTapRegion(submenu, [&](const auto&) { outside.push_back("submenu"); });
    // Qt leaves a child hidden when it is added to a parent already on screen, and a hidden region
    // would take no part.
    menu->show();
    submenu->show();
    // Just one press may follow the set-up, because the menu's handler deletes submenu each time
    // it runs. The menu's region was created first and so is asked first, while the submenu's turn
    // is still to come; the panel is missing because it is still hidden.
    QTest::mouseClick(beneath, Qt::LeftButton);
    EXPECT_EQ(outside, (std::vector<QString> { "trigger", "loner", "menu" }));
}

} // namespace
} // namespace tovril
