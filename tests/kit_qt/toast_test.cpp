/*
 * Runs a toaster on a clock that the tests move by hand, and checks which toast it holds, where
 * the toast lies and how far it has slid. Most tests build a ToasterScene, hand a toast to show(),
 * advance the ticker by exact amounts and read the toaster between steps. The times they pin are a
 * 300 ms entry, a hide 5 s after the show and a 300 ms exit. Toasts may be destroyed through
 * posted events, so settle() has to run before a test checks that one is gone.
 */
#include "packages/tovril/src/foundation/effect_layer.h"
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/sonner.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "packages/tovril/src/widgets/toaster.h"
#include "tests/kit_qt/pixel_support.h"
#include "tests/kit_qt/pointer_support.h"
#include "tests/support/tasks.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace tovril {
namespace {

using namespace std::chrono_literals;

// A window of the given width with a theme and a toaster over a plain page.
struct ToasterScene {
    // Members are destroyed in reverse order, so root and the widgets under it go while the ticker
    // and its scope still exist. Keep these two ahead of the widgets.
    TestTicker ticker;
    ScopedTicker scoped { ticker };
    QWidget root;
    // Created without a parent and handed to the toaster, which becomes its ancestor; the
    // maybeOf() check in the last test rests on that.
    QWidget* page = new QWidget;
    TovrilToaster* toaster = nullptr;

    explicit ToasterScene(int width = 900, Brightness brightness = Brightness::light)
    {
        // Comes before root is shown. A test that needs the pointer elsewhere moves it after the
        // scene is built.
        test::parkCursor();
        new TovrilThemeScope(&root, referenceThemeData(brightness));
        toaster = new TovrilToaster(page, &root);
        root.resize(width, 600);
        // Nothing here gives root a layout, so the toaster gets its size by hand. The placement
        // test measures from the window's edges and depends on the two sizes being equal.
        toaster->resize(root.size());
        root.show();
        QApplication::processEvents();
    }
    // processEvents() leaves deleteLater() requests waiting, so they are sent explicitly. Three
    // rounds let work posted by one deletion be handled in the next. The clock does not move here,
    // so timers and animations stay where they are.
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // Falls back to a default state when there is no toast, or when its graphics effect is missing
    // or of another class. A default result therefore does not prove that the effect was removed;
    // the placement test checks that separately.
    [[nodiscard]] EffectState effect() const
    {
        auto* layer
            = toaster->toast() ? qobject_cast<EffectLayer*>(toaster->toast()->graphicsEffect()) : nullptr;
        return layer ? layer->state() : EffectState {};
    }
};

// The toast has no parent, and each caller passes it on to show(). Leaving out the description
// gives "Details"; only an explicit std::nullopt makes a toast with a title alone.
TovrilToast* makeToast(const QString& title, TovrilToastVariant variant = TovrilToastVariant::primary,
    std::optional<QString> description = QStringLiteral("Details"))
{
    return new TovrilToast(
        TovrilToastArgs { .title = title, .description = description, .variant = variant });
}

// Sends the event straight to the widget and returns once it is handled, so the result can be
// checked on the next line. The real cursor does not move, and the same (5, 5) serves as local,
// window and global position.
void hover(QWidget* widget, bool inside)
{
    if (inside) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

TEST(toast, SecondShowReplacesAtOnceRestartsAndHidesFiveSecondsAfterIt)
{
    ToasterScene scene;
    // QPointer turns null when the toast is destroyed, which lets the test watch the deletion
    // without reading a dangling pointer.
    QPointer<TovrilToast> first = makeToast(QStringLiteral("First"));
    scene.toaster->show(first);
    scene.ticker.advance(1s);
    EXPECT_TRUE(scene.toaster->controller()->isCompleted());
    QPointer<TovrilToast> second = makeToast(QStringLiteral("Second"));
    scene.toaster->show(second);
    ToasterScene::settle();
    EXPECT_TRUE(first.isNull()) << "the first toast goes at once";
    EXPECT_EQ(scene.toaster->toast(), second);
    EXPECT_EQ(scene.toaster->controller()->value(), 0) << "the entry starts again from 0";

    // The first toast was shown 1 s earlier, so its own hide would fall due 4 s into this stretch.
    // Still being visible at 4900 ms shows that only the second show counts.
    scene.ticker.advance(4900ms);
    EXPECT_EQ(scene.toaster->toast(), second);
    EXPECT_TRUE(scene.toaster->isVisibleToast());
    scene.ticker.advance(100ms);
    EXPECT_FALSE(scene.toaster->isVisibleToast()) << "hidden 5 s after the second show";
    EXPECT_EQ(scene.toaster->toast(), second) << "still there while it leaves";
    scene.ticker.advance(300ms);
    ToasterScene::settle();
    EXPECT_TRUE(second.isNull()) << "cleared once the 300 ms exit ends";
    // Covers the first toast's timer too: neither show may leave one behind.
    EXPECT_EQ(scene.ticker.pendingTimers(), 0);
}

TEST(toast, HoverPausesTheHideTimerAndShowsTheCloseButton)
{
    ToasterScene scene;
    TovrilToast* toast = makeToast(QStringLiteral("Saved"));
    scene.toaster->show(toast);
    scene.ticker.advance(300ms);
    ASSERT_NE(toast->closeButton(), nullptr);
    EXPECT_FALSE(toast->closeButton()->isVisible()) << "the close button waits for the pointer";
    const QRect titleBefore = toast->titleText()->geometry();

    // With the 300 ms above this makes 2 s since the show, so 5 s - 2 s = 3 s must be left when
    // the pointer enters.
    scene.ticker.advance(1700ms);
    hover(toast, true);
    EXPECT_TRUE(toast->closeButton()->isVisible());
    EXPECT_EQ(toast->titleText()->geometry(), titleBefore) << "the title does not move";
    EXPECT_FALSE(scene.toaster->hideTimerPending());
    EXPECT_EQ(scene.toaster->remainingTime(), std::optional<Microseconds>(3s));
    scene.ticker.advance(20s);
    EXPECT_TRUE(scene.toaster->isVisibleToast()) << "no hide while the pointer is over the toast";

    hover(toast, false);
    EXPECT_FALSE(toast->closeButton()->isVisible());
    // 2900 ms and then 100 ms use up exactly the 3 s kept at the pause; the 20 s under the pointer
    // count for nothing.
    scene.ticker.advance(2900ms);
    EXPECT_TRUE(scene.toaster->isVisibleToast());
    scene.ticker.advance(100ms);
    EXPECT_FALSE(scene.toaster->isVisibleToast()) << "resumes with the time that was left";

    // The close button hides the toast at once (with its exit).
    TovrilToast* next = makeToast(QStringLiteral("Next"));
    // The previous toast is still in its exit here, so this show also replaces a leaving toast.
    scene.toaster->show(next);
    scene.ticker.advance(300ms);
    hover(next, true);
    // The click has to go to the button's body, which only TovrilButton offers. The cast is
    // unchecked and relies on the toast building its close button from that class.
    auto* close = static_cast<TovrilButton*>(next->closeButton());
    QTest::mouseClick(close->body(), Qt::LeftButton);
    EXPECT_FALSE(scene.toaster->isVisibleToast());
}

// A toast is placed before it is shown: a pointer resting in the window, away from the toast's
// corner, does not count as over it, whether the toast was made inside the window or apart.
TEST(toast, APointerRestingAwayFromANewToastLeavesItUnhovered)
{
    for (const bool parented : { true, false }) {
        SCOPED_TRACE(parented ? "made in the toaster" : "made without a parent");
        ToasterScene scene;
        // Moves the real cursor, unlike hover(). In the 900 by 600 window the toast's box starts
        // at about x = 464, far from this point.
        QCursor::setPos(scene.root.mapToGlobal(QPoint(100, 100)));
        QApplication::processEvents();
        auto* toast = new TovrilToast(
            TovrilToastArgs { .title = QStringLiteral("Saved") }, parented ? scene.toaster : nullptr);
        scene.toaster->show(toast);
        QApplication::processEvents();
        // If the box covered the point, a hovered toast would be correct and the checks below
        // would mean nothing.
        ASSERT_FALSE(scene.toaster->restingBoxRect().contains(QPoint(100, 100)));
        EXPECT_FALSE(toast->isHovered());
        ASSERT_NE(toast->closeButton(), nullptr);
        EXPECT_FALSE(toast->closeButton()->isVisible());
        EXPECT_TRUE(scene.toaster->hideTimerPending());
        scene.ticker.advance(5s);
        EXPECT_FALSE(scene.toaster->isVisibleToast()) << "hidden five seconds after it was shown";
    }
}

TEST(toast, PlacementWidthsAndSlides)
{
    // One width on each side of the 768 limit: 900 gives a box of 420, while 500 gives 500 - 32 =
    // 468, a margin of 16 on both sides.
    for (const int width : { 900, 500 }) {
        ToasterScene scene(width);
        scene.toaster->show(makeToast(QStringLiteral("Placed")));
        // The slide is counted in toast sizes, not pixels: 1 is a full height, and 0.5 is reached
        // at 150 of the 300 ms.
        EXPECT_EQ(scene.effect().slide, QPointF(0, 1)) << "enters from one toast-height below";
        scene.ticker.advance(150ms);
        EXPECT_EQ(scene.effect().slide, QPointF(0, 0.5)) << "linearly";
        scene.ticker.advance(150ms);
        const QRect box = scene.toaster->restingBoxRect();
        EXPECT_EQ(box.width(), width >= 768 ? 420 : width - 32);
        // QRect::right() and bottom() name the last pixel inside, hence the extra 1: a 900 px
        // window gives 899 - 16 = 883.
        EXPECT_EQ(box.right(), width - 1 - 16);
        EXPECT_EQ(box.bottom(), 600 - 1 - 16);
        TovrilToast* toast = scene.toaster->toast();
        EXPECT_EQ(toast->boxRect().translated(toast->pos()), box);
        EXPECT_EQ(toast->graphicsEffect(), nullptr) << "no effect at rest";

        // The started task is kept so that its finished flag can be read while the exit is still
        // running.
        auto hidden = corvane::test::startTask(scene.toaster->hide());
        scene.ticker.advance(150ms);
        EXPECT_EQ(scene.effect().slide, QPointF(0.5, 0)) << "leaves to the right";
        EXPECT_FALSE(hidden->finished);
        scene.ticker.advance(150ms);
        ToasterScene::settle();
        EXPECT_TRUE(hidden->finished) << "the hide completes once the toast is cleared";
        EXPECT_EQ(scene.toaster->toast(), nullptr);
    }
}

TEST(toast, SizesToItsTextsForItsWidth)
{
    ToasterScene scene(900);
    // Parented to root with no toaster involved, so nothing else places or animates it and the
    // test can set its geometry freely.
    auto* toast = new TovrilToast(
        { .title = QStringLiteral("Migration failed"),
            .description = QStringLiteral("Column \"email\" already exists in table \"users\"; "
                                          "the migration was not applied."),
            .variant = TovrilToastVariant::destructive },
        &scene.root);
    const int m = toast->shadowMargin();
    int previous = 0;
    // Must run from wide to narrow, since each height is compared with the one before.
    for (const int boxWidth : { 600, 300, 180 }) {
        // The widget is larger than its visible box by the shadow margin on each side, so both
        // margins are added to the width asked for.
        const int height = toast->heightForWidth(boxWidth + 2 * m);
        toast->setGeometry(0, 0, boxWidth + 2 * m, height);
        toast->show();
        const QRect box = toast->boxRect();
        EXPECT_EQ(box.width(), boxWidth);
        const QRect title = toast->titleText()->geometry();
        const QRect description = toast->descriptionText()->geometry();
        // Padding 24 above and below the two texts; nothing spills out of the box.
        EXPECT_EQ(box.height(), 24 + title.height() + description.height() + 24) << boxWidth;
        EXPECT_EQ(title.top(), box.top() + 24);
        // bottom() is the last row of the title, so the description starts on the very next row
        // with no gap between them.
        EXPECT_EQ(description.top(), title.bottom() + 1);
        EXPECT_EQ(description.bottom(), box.bottom() - 24);
        EXPECT_GE(description.height(), toast->descriptionText()->heightForWidth(description.width()));
        EXPECT_GT(box.height(), previous) << "a narrower toast wraps into more lines";
        previous = box.height();
    }
}

TEST(toast, HideWithoutAnimationAndInterruptedHides)
{
    ToasterScene scene;
    scene.toaster->show(makeToast(QStringLiteral("A")));
    auto immediate = corvane::test::startTask(scene.toaster->hide(false));
    ToasterScene::settle();
    EXPECT_TRUE(immediate->finished);
    EXPECT_EQ(scene.toaster->toast(), nullptr) << "cleared without an exit run";

    // A show during a leave keeps the new toast; the interrupted hide still completes.
    scene.toaster->show(makeToast(QStringLiteral("B")));
    auto leaving = corvane::test::startTask(scene.toaster->hide());
    scene.ticker.advance(100ms);
    TovrilToast* c = makeToast(QStringLiteral("C"));
    scene.toaster->show(c);
    ToasterScene::settle();
    EXPECT_TRUE(leaving->finished) << "an interrupted hide completes";
    // B's exit had 200 ms left when C arrived. Running 300 ms passes that end, so a clear left
    // over from B would show up here.
    scene.ticker.advance(300ms);
    ToasterScene::settle();
    EXPECT_EQ(scene.toaster->toast(), c) << "and does not clear the newer toast";
    EXPECT_TRUE(scene.toaster->isVisibleToast());

    // Going away with a hide pending also completes it.
    auto pending = corvane::test::startTask(scene.toaster->hide());
    // The scene keeps only a raw pointer, so nothing may use scene.toaster after this; settle() is
    // static and does not touch it.
    delete scene.toaster;
    ToasterScene::settle();
    EXPECT_TRUE(pending->finished);
}

TEST(toast, VariantsLookupAndStackedLooks)
{
    ToasterScene scene(900, Brightness::light);
    const TovrilThemeData theme = referenceThemeData(Brightness::light);
    TovrilToast* toast = makeToast(QStringLiteral("Failed"), TovrilToastVariant::destructive, std::nullopt);
    scene.toaster->show(toast);
    scene.ticker.advance(300ms);
    EXPECT_EQ(toast->descriptionText(), nullptr);
    EXPECT_EQ(toast->boxRect().height(), 24 + toast->titleText()->height() + 24)
        << "no gap for a missing description";
    EXPECT_EQ(toast->titleText()->effectiveStyle().color, theme.colorScheme().destructiveForeground);
    const QImage image = scene.root.grab().toImage();
    const QRect box = scene.toaster->restingBoxRect();
    // The point lies 6 px inside the lower left corner, within the 24 px padding, so the sample
    // hits plain background and no text.
    EXPECT_TRUE(test::colourNear(
        image, box.topLeft() + QPoint(6, box.height() - 6), theme.colorScheme().destructive.toQColor()));

    // The two lookups differ only when nothing is found: maybeOf() returns null, of() throws
    // MissingAncestor.
    EXPECT_EQ(TovrilToaster::maybeOf(scene.page), scene.toaster);
    QWidget lonely;
    EXPECT_EQ(TovrilToaster::maybeOf(&lonely), nullptr);
    try {
        (void)TovrilToaster::of(&lonely);
        ADD_FAILURE() << "no toaster above";
    } catch (const MissingAncestor& error) {
        EXPECT_EQ(error.message(),
            QStringLiteral("Could not find TovrilToaster InheritedWidget in the ancestor widget tree."));
    }

    // Below a sonner, toasts have no close button, 13 px texts and padding 16.
    const TovrilThemeData below = sonnerSubtreeTheme(theme);
    for (const TovrilToastTheme* record : { &below.primaryToastTheme(), &below.destructiveToastTheme() }) {
        EXPECT_EQ(record->titleStyle->fontSize, 13);
        EXPECT_EQ(record->descriptionStyle->fontSize, 13);
        EXPECT_EQ(record->padding, Insets::all(16));
        ASSERT_TRUE(record->closeIcon && record->closeIcon->build);
        // The builder gets no parent, so the test owns the widget. A widget of size 0 by 0 is how
        // the theme leaves the close button out.
        std::unique_ptr<QWidget> empty((*record->closeIcon->build)(nullptr));
        EXPECT_EQ(empty->size(), QSize(0, 0));
    }
    // A field the sonner does not restyle keeps the value of the theme it started from.
    EXPECT_EQ(below.primaryToastTheme().backgroundColor, theme.primaryToastTheme().backgroundColor);
}

} // namespace
} // namespace tovril
