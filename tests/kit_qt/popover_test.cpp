/*
 * Drives a popover through opening, closing, outside taps and keyboard focus in a real window. The
 * trigger's press toggles the controller, the popover follows the controller, and the scene's
 * ticker moves the animation by hand so that half-way values are exact. The controller's state
 * flips at once, while the panel stays on screen until the closing run ends, so the tests check
 * the two separately.
 */
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/popover.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tests/kit_qt/overlay_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tovril {
namespace {

using std::chrono::milliseconds;

// With includeChild false, a press on the trigger counts as a tap outside the popover.
struct PopoverWindow : test::OverlayScene {
    explicit PopoverWindow(bool includeChild = true, QRect triggerGeometry = QRect(150, 40, 100, 30))
        : OverlayScene({ 400, 300 })
    {
        elsewhere = new QPushButton(QStringLiteral("Elsewhere"), window.get());
        elsewhere->setGeometry(10, 250, 100, 30);
        trigger = new QPushButton(QStringLiteral("Open"));
        controller = new TovrilPopoverController(window.get());
        TovrilPopover::Options options;
        options.includeChildInTapRegion = includeChild;
        popover = new TovrilPopover(
            trigger,
            [this](QWidget*) {
                auto* box = new QWidget;
                // The fixed size makes the panel's geometry predictable: 180 × 100 once the
                // padding is added.
                box->setFixedSize(160, 80);
                field = new QLineEdit(box);
                field->setGeometry(10, 10, 140, 24);
                return box;
            },
            controller, options, window.get());
        // The popover is placed rather than the trigger, which was created without a parent and
        // handed to it.
        popover->setGeometry(triggerGeometry);
        // Toggling on pressed rather than clicked puts it in the same press that may count as an
        // outside tap, which the tap tests depend on.
        QObject::connect(trigger, &QPushButton::pressed, controller, &TovrilPopoverController::toggle);
        show();
    }
    QPushButton* elsewhere = nullptr;
    QPushButton* trigger = nullptr;
    TovrilPopoverController* controller = nullptr;
    TovrilPopover* popover = nullptr;
    // A QPointer, because the field is destroyed together with the panel's content.
    QPointer<QLineEdit> field;
};

// From closed, hide() is silent, the first show() notifies, the second show() and setOpen(true)
// change nothing, and toggle() closes with the second notification.
TEST(popover, ControllerNotifiesOnlyOnChange)
{
    TovrilPopoverController controller;
    int notified = 0;
    QObject::connect(&controller, &TovrilPopoverController::changed, [&] { ++notified; });
    controller.hide();
    controller.show();
    controller.show();
    controller.setOpen(true);
    controller.toggle();
    EXPECT_FALSE(controller.isOpen());
    EXPECT_EQ(notified, 2);
}

TEST(popover, OpensBelowItsTriggerAnimatesAndClosesWithItsRun)
{
    PopoverWindow w;
    w.controller->show();
    ASSERT_TRUE(w.popover->panel());
    TovrilPopoverPanel* panel = w.popover->panel();
    // The trigger's centre is x = 150 + 50 = 200, so the left edge is 200 - 90 = 110; the top is
    // 40 + 30 + 4 = 74.
    EXPECT_EQ(panel->parentWidget(), w.window.get());
    // 160 + 2 × 10 padding, centred 4 px below the trigger.
    EXPECT_EQ(panel->geometry(), QRect(110, 74, 180, 100));
    // The first opening starts before the panel exists and runs 300 ms; later ones 150 ms.
    w.ticker.advance(milliseconds(150));
    EXPECT_DOUBLE_EQ(w.popover->animationController()->value(), 0.5);
    w.ticker.advance(milliseconds(150));
    EXPECT_TRUE(w.popover->animationController()->isCompleted());

    w.controller->hide();
    EXPECT_TRUE(w.popover->isShown()) << "stays on screen during the closing run";
    w.ticker.advance(milliseconds(150));
    EXPECT_FALSE(w.popover->isShown());
    // No event loop runs here to carry out deferred deletions, so they are flushed before the
    // panel is expected to be gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w.popover->panel());

    w.controller->show();
    // Half of the 150 ms that a later opening takes.
    w.ticker.advance(milliseconds(75));
    EXPECT_DOUBLE_EQ(w.popover->animationController()->value(), 0.5);
}

TEST(popover, OutsideTapClosesButTheTriggerTogglesWhenInTheGroup)
{
    PopoverWindow w;
    QTest::mouseClick(w.trigger, Qt::LeftButton);
    ASSERT_TRUE(w.controller->isOpen());
    // A press on the trigger is inside the group: it toggles instead of closing then reopening.
    QTest::mouseClick(w.trigger, Qt::LeftButton);
    EXPECT_FALSE(w.controller->isOpen());
    QTest::mouseClick(w.trigger, Qt::LeftButton);
    ASSERT_TRUE(w.controller->isOpen());
    // Inside the panel stays open.
    QTest::mouseClick(w.popover->panel(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(w.controller->isOpen());
    QTest::mouseClick(w.elsewhere, Qt::LeftButton);
    EXPECT_FALSE(w.controller->isOpen());
}

// The second press ends with the popover open, the opposite of the grouped case, because the
// outside tap is handled before the toggle.
TEST(popover, WithoutTheTriggerInTheGroupItsPressCountsAsOutside)
{
    PopoverWindow w(false);
    QTest::mouseClick(w.trigger, Qt::LeftButton);
    ASSERT_TRUE(w.controller->isOpen());
    // The press closes it first, then the trigger's own press opens it again.
    QTest::mouseClick(w.trigger, Qt::LeftButton);
    EXPECT_TRUE(w.controller->isOpen());
}

TEST(popover, FocusMovesInAndBackAndEscapeClosesOnce)
{
    PopoverWindow w;
    w.trigger->setFocus();
    w.controller->show();
    ASSERT_TRUE(w.popover->panel());
    EXPECT_EQ(QApplication::focusWidget(), w.popover->panel());
    // Tab cycles inside the panel.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.field.data());
    // The field is the one tab stop in the panel, so Tab wraps round to it instead of leaving for
    // the window's buttons.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), w.field.data());

    QTest::keyClick(w.field, Qt::Key_Escape);
    EXPECT_FALSE(w.controller->isOpen());
    // Focus is checked after the closing run has finished.
    w.ticker.advance(milliseconds(150));
    EXPECT_EQ(QApplication::focusWidget(), w.trigger) << "focus goes back where it was";
    // A held Escape's repeats do nothing more.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
    // The last constructor argument marks the event as an auto-repeat. It must be accepted, so
    // that it goes no further, and must leave the popover closed.
    QApplication::sendEvent(w.trigger, &repeat);
    EXPECT_TRUE(repeat.isAccepted());
    EXPECT_FALSE(w.controller->isOpen());
}

TEST(popover, OpensAboveAtTheBottomOfTheWindow)
{
    PopoverWindow w(true, QRect(150, 260, 100, 30));
    w.controller->show();
    ASSERT_TRUE(w.popover->panel());
    // Below would need 290 + 4 + 100 = 394 px in a window 300 high, so it flips. QRect::bottom()
    // is the last row inside the rectangle, hence the extra 1.
    EXPECT_EQ(w.popover->panel()->geometry().bottom(), 260 - 4 - 1);
}

} // namespace
} // namespace tovril
