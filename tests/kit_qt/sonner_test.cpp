/*
 * Checks how a sonner piles toasts in a corner and fans them out on hover, first through
 * sonnerLayout alone and then through live widgets. The layout test feeds in plain sizes and an
 * expansion between 0 and 1, and the widget tests expect the same heights, 102 piled and 226
 * fanned out, from real entries. SonnerScene supplies the themed window and a test ticker, so the
 * tests step animation time themselves. Each hover check therefore triggers the enter or leave
 * first, then advances the ticker, then reads geometry.
 */
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/sonner.h"
#include "packages/tovril/src/widgets/theme.h"
#include "packages/tovril/src/widgets/toaster.h"
#include "tests/kit_qt/pointer_support.h"

#include <QApplication>
#include <QEnterEvent>

#include <gtest/gtest.h>

namespace tovril {
namespace {

using namespace std::chrono_literals;

TEST(sonner, StackedLayoutCollapsedAndExpanded)
{
    struct Case {
        double t;
        std::vector<double> heights;
        std::vector<double> ys;
        double stackHeight;
    };
    // With heights 60, 80, 70, the pile steps by 16 and ends at 32 + 70 = 102. Fanned out with
    // gaps of 8, the second starts at 60 + 8 = 68, the third at 68 + 80 + 8 = 156, and the end is
    // 156 + 70 = 226. A single toast looks the same in both states.
    const Case cases[] = {
        { 0, { 60, 80, 70 }, { 0, 16, 32 }, 102 },
        { 1, { 60, 80, 70 }, { 0, 68, 156 }, 226 },
        { 0, { 50 }, { 0 }, 50 },
        { 1, { 50 }, { 0 }, 50 },
    };
    for (const Case& c : cases) {
        std::vector<QSizeF> natural;
        for (double h : c.heights)
            natural.emplace_back(300, h);
        const SonnerLayout layout = sonnerLayout(natural, 0, 420, c.t, 8, 16);
        // The loop below indexes children by position, so a wrong count has to stop the test here.
        ASSERT_EQ(layout.children.size(), c.heights.size());
        EXPECT_EQ(layout.size, QSizeF(420, c.stackHeight)) << "t " << c.t;
        for (std::size_t i = 0; i < c.ys.size(); ++i) {
            EXPECT_EQ(layout.children[i].y(), c.ys[i]) << "t " << c.t << " child " << i;
            // Collapsed, every toast is as high as the last; expanded, each its own.
            EXPECT_EQ(layout.children[i].height(), c.t == 0 ? c.heights.back() : c.heights[i]);
        }
    }
    EXPECT_TRUE(sonnerLayout({}, 0, 420, 0.5, 8, 16).size.isEmpty());
    // Half-way: positions and heights between the two.
    const SonnerLayout half
        = sonnerLayout({ QSizeF(300, 60), QSizeF(300, 80), QSizeF(300, 70) }, 0, 420, 0.5, 8, 16);
    // The stack height is the mean of 102 and 226.
    EXPECT_DOUBLE_EQ(half.size.height(), 164);
    // The first two do not sit at the plain means of their end positions, 0 and 42; each is
    // expected 31 further down.
    EXPECT_DOUBLE_EQ(half.children[0].y(), 31);
    EXPECT_DOUBLE_EQ(half.children[1].y(), 73);
    // The last is the plain mean of 32 and 156, and with its height of 70 it ends exactly at the
    // stack's bottom, 164.
    EXPECT_DOUBLE_EQ(half.children[2].y(), 94);
    EXPECT_DOUBLE_EQ(half.children[1].height(), 75);
}

// A sonner in a themed window.
struct SonnerScene {
    // Declared before root, so that it is destroyed after root and the widgets in it, whose
    // animations run on this ticker.
    TestTicker ticker;
    ScopedTicker scoped { ticker };
    QWidget root;
    QWidget* page = new QWidget;
    TovrilSonner* sonner = nullptr;

    SonnerScene()
    {
        test::parkCursor();
        new TovrilThemeScope(&root, referenceThemeData(Brightness::light));
        sonner = new TovrilSonner(page, &root);
        root.resize(900, 600);
        // Root has no layout, so the sonner is sized by hand; the corner positions expected below
        // depend on it filling the 900 by 600 window.
        sonner->resize(root.size());
        root.show();
        QApplication::processEvents();
    }
};

QWidget* entry(int height)
{
    auto* widget = new QWidget;
    widget->setFixedHeight(height);
    return widget;
}

TEST(sonner, EmptyStackTakesNoRoomAndEntriesStackInOrder)
{
    SonnerScene scene;
    EXPECT_TRUE(scene.sonner->stackRect().isEmpty()) << "no entries: nothing shown, no pointer handling";
    EXPECT_EQ(scene.page->geometry(), scene.sonner->rect());
    // Everything below reads the stacked toast looks.
    EXPECT_EQ(TovrilTheme::of(scene.page).primaryToastTheme().padding, Insets::all(16));

    QWidget* a = entry(60);
    QWidget* b = entry(80);
    QWidget* c = entry(70);
    for (QWidget* w : { a, b, c })
        scene.sonner->add(w);
    const QRect stack = scene.sonner->stackRect();
    EXPECT_EQ(stack.size(), QSize(420, 102));
    // QRect::right() is left + width - 1, hence the extra 1: the last pixel column is 883, with 16
    // free columns after it.
    EXPECT_EQ(stack.right(), 900 - 1 - 16) << "bottom right, padding 16";
    EXPECT_EQ(stack.bottom(), 600 - 1 - 16);
    EXPECT_EQ(a->y(), 0);
    EXPECT_EQ(b->y(), 16);
    EXPECT_EQ(c->y(), 32);
    // The last entry paints on top.
    const QObjectList order = a->parentWidget()->children();
    // Qt paints siblings in the order of the parent's child list, so a higher index lies further
    // up.
    EXPECT_LT(order.indexOf(a), order.indexOf(b));
    EXPECT_LT(order.indexOf(b), order.indexOf(c));

    // Hover expands over 300 ms (ease-out cubic), leaving collapses from where it is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    // The event goes to the widget that holds the entries, and sendEvent delivers it before
    // returning, so the state can be read at once.
    QApplication::sendEvent(a->parentWidget(), &enter);
    EXPECT_TRUE(scene.sonner->isExpanded());
    scene.ticker.advance(150ms);
    const double midway = scene.sonner->expansion();
    EXPECT_GT(midway, 0.5) << "ease-out runs ahead of linear";
    EXPECT_LT(midway, 1.0);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(a->parentWidget(), &leave);
    EXPECT_FALSE(scene.sonner->isExpanded());
    scene.ticker.frame();
    // The controller holds linear progress, 150 of 300 ms or 0.5, while expansion() has the curve
    // applied and is already past that.
    EXPECT_NEAR(scene.sonner->animationController()->value(), 0.5, 0.02) << "reverses from the current value";
    QApplication::sendEvent(a->parentWidget(), &enter);
    // The run starts part way up, so a full 300 ms is certain to finish it.
    scene.ticker.advance(300ms);
    EXPECT_EQ(scene.sonner->stackRect().height(), 226);
    EXPECT_EQ(b->y(), 68);
    EXPECT_EQ(c->y(), 156);

    scene.sonner->remove(b);
    EXPECT_EQ(scene.sonner->shownToasts().size(), 2u);
}

TEST(sonner, ToastBoxesStackByTheirBoxesAndKeepTheirShadows)
{
    SonnerScene scene;
    std::vector<TovrilToast*> toasts;
    for (const QString& title :
        { QStringLiteral("Server started"), QStringLiteral("Hot restart"), QStringLiteral("Build failed") }) {
        toasts.push_back(new TovrilToast({ .title = title, .description = QStringLiteral("Details") }));
        scene.sonner->add(toasts.back());
    }
    // A toast's widget is larger than its visible box because it includes the shadow margin, so
    // positions are compared by box, in the sonner's coordinates.
    auto boxOf = [&](TovrilToast* toast) {
        return toast->boxRect().translated(toast->mapTo(scene.sonner, QPoint(0, 0)));
    };
    const QRect stack = scene.sonner->stackRect();
    EXPECT_EQ(boxOf(toasts[2]).size().width(), 420);
    EXPECT_EQ(boxOf(toasts[2]).bottomRight(), stack.bottomRight())
        << "the newest box lies at the stack's corner";
    EXPECT_EQ(boxOf(toasts[1]).top() - boxOf(toasts[0]).top(), 16) << "piled 16 apart";
    EXPECT_EQ(toasts[0]->contentOpacity(), 0.0) << "a piled toast's texts do not peek out";
    EXPECT_EQ(toasts[1]->contentOpacity(), 0.0);
    EXPECT_EQ(toasts[2]->contentOpacity(), 1.0) << "the front toast shows its texts";

    scene.sonner->onEnter();
    scene.ticker.advance(300ms);
    // QRect::bottom() is the last row inside the box, so the extra 1 leaves just the free rows
    // between two boxes.
    for (std::size_t i = 0; i + 1 < toasts.size(); ++i)
        EXPECT_EQ(boxOf(toasts[i + 1]).top() - boxOf(toasts[i]).bottom() - 1, 8) << "fanned out 8 apart";
    for (TovrilToast* toast : toasts)
        EXPECT_EQ(toast->contentOpacity(), 1.0) << "fanned out, every toast shows its texts";
    // Each toast's shadow margin lies inside the stack's own widget, so no shadow is cut.
    QWidget* area = toasts[0]->parentWidget();
    for (TovrilToast* toast : toasts)
        EXPECT_TRUE(area->rect().contains(toast->geometry()));
}

TEST(sonner, HoverBeforeTheThemeIsKnownStillExpands)
{
    TestTicker ticker;
    ScopedTicker scoped { ticker };
    // No theme scope surrounds this sonner and it is not shown, so the expansion has to run
    // without either.
    TovrilSonner sonner(new QWidget);
    sonner.onEnter();
    ticker.advance(300ms);
    EXPECT_EQ(sonner.expansion(), 1.0);
}

} // namespace
} // namespace tovril
