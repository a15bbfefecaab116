/*
 * Checks where anchored content lands, first as plain geometry and then through the portal widget.
 * The placement functions take rectangles and sizes and return positions, so their cases need no
 * window. The widget tests build a PortalWindow, whose portal creates a PlacementProbe as content;
 * the probe records the placement and theme it can see. Together they cover flipping, shifting,
 * following the trigger and the lifetime of the content.
 */
#include "packages/tovril/src/app/navigator.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/utils/anchor_placement.h"
#include "packages/tovril/src/widgets/portal.h"
#include "packages/tovril/src/widgets/theme.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace tovril {
namespace {

// The popover's default: 4 px below, centred, else 4 px above.
TovrilAnchorAuto popoverAnchor()
{
    // The first alignment says which way the content hangs from the anchor point, the second picks
    // that point on the target, and the offset then moves it.
    return TovrilAnchorAuto { Offset { 0, 4 }, Alignment::bottomCenter(), Alignment::bottomCenter() }
        .withFallback(TovrilAnchorAuto { Offset { 0, -4 }, Alignment::topCenter(), Alignment::topCenter() });
}

// The tooltip's default: 4 px above, centred, else 4 px below.
TovrilAnchorAuto tooltipAnchor()
{
    return TovrilAnchorAuto { Offset { 0, -4 }, Alignment::topCenter(), Alignment::topCenter() }.withFallback(
        TovrilAnchorAuto { Offset { 0, 4 }, Alignment::bottomCenter(), Alignment::bottomCenter() });
}

// The last three fields are expected results; topLeft already includes shift.
struct AutoCase {
    const char* name;
    TovrilAnchorAuto anchor;
    QRectF target;
    QSizeF window;
    QSizeF content;
    QPointF topLeft;
    bool usedFallback;
    QPointF shift;
};

TEST(portal, AutomaticPlacementFlipsAndShiftsAtTheWindowEdges)
{
    // The first case has its target's bottom centre at (140, 132), so content 200 wide starts at x
    // = 140 - 100 = 40 and y = 132 + 4 = 136. At the bottom edge, 596 + 100 passes 600, so it
    // flips to 560 - 4 - 100 = 456. At the right edge, 775 - 100 = 675 is pulled back to 800 - 200
    // = 600, a shift of -75. Content 900 wide would start at -310 and is centred at (800 - 900) /
    // 2 = -50, a shift of 260.
    const AutoCase cases[] = {
        { "below, room everywhere", popoverAnchor(), { 100, 100, 80, 32 }, { 800, 600 }, { 200, 100 },
            { 40, 136 }, false, { 0, 0 } },
        { "bottom edge flips above", popoverAnchor(), { 100, 560, 80, 32 }, { 800, 600 }, { 200, 100 },
            { 40, 456 }, true, { 0, 0 } },
        { "same trigger, taller window stays below", popoverAnchor(), { 100, 560, 80, 32 }, { 800, 800 },
            { 200, 100 }, { 40, 596 }, false, { 0, 0 } },
        { "fits neither: the first target stays", popoverAnchor(), { 100, 50, 80, 32 }, { 800, 150 },
            { 200, 100 }, { 40, 86 }, false, { 0, 0 } },
        { "right edge pulls left", popoverAnchor(), { 760, 100, 30, 32 }, { 800, 600 }, { 200, 100 },
            { 600, 136 }, false, { -75, 0 } },
        { "narrower window pulls further", popoverAnchor(), { 560, 100, 30, 32 }, { 600, 600 }, { 200, 100 },
            { 400, 136 }, false, { -75, 0 } },
        { "wider than the window is centred", popoverAnchor(), { 100, 100, 80, 32 }, { 800, 600 },
            { 900, 100 }, { -50, 136 }, false, { 260, 0 } },
        { "tooltip above", tooltipAnchor(), { 300, 100, 40, 20 }, { 800, 600 }, { 120, 30 }, { 260, 66 },
            false, { 0, 0 } },
        { "tooltip at the top edge flips below", tooltipAnchor(), { 300, 2, 40, 20 }, { 800, 600 },
            { 120, 30 }, { 260, 26 }, true, { 0, 0 } },
        { "tooltip at the left edge pushed right", tooltipAnchor(), { 0, 100, 20, 20 }, { 800, 600 },
            { 120, 30 }, { 0, 66 }, false, { 50, 0 } },
        { "tooltip at the right edge pushed left", tooltipAnchor(), { 780, 100, 20, 20 }, { 800, 600 },
            { 120, 30 }, { 680, 66 }, false, { -50, 0 } },
    };
    for (const AutoCase& c : cases) {
        SCOPED_TRACE(c.name);
        const AutoPlacement p = placeAuto(c.anchor, c.target, c.window, c.content, TextDirection::ltr);
        EXPECT_EQ(p.topLeft, c.topLeft);
        EXPECT_EQ(p.usedFallback, c.usedFallback);
        EXPECT_EQ(p.shift, c.shift);
        // The shift is exactly the clamp: the anchored position moved by it is where it lands.
        EXPECT_EQ(anchoredPositionFor(c.content, p.target) + p.shift, p.topLeft);
    }
}

// A zero size stands for content not measured yet. The raw anchor point is returned, x = 760 + 15
// and y = 600 + 4, even though 604 lies below the window's 600.
TEST(portal, UnmeasuredContentIsNeitherFlippedNorClamped)
{
    const AutoPlacement p
        = placeAuto(popoverAnchor(), { 760, 580, 30, 20 }, { 800, 600 }, { 0, 0 }, TextDirection::ltr);
    EXPECT_FALSE(p.usedFallback);
    EXPECT_EQ(p.shift, QPointF(0, 0));
    EXPECT_EQ(p.topLeft, QPointF(775, 604));
}

TEST(portal, FollowerAlignmentHangsTheContentAroundThePoint)
{
    // A sub-menu: its top-left 8 px left of the item's right edge and 3 px above its top.
    const TovrilAnchorAuto subMenu { Offset { -8, -3 }, Alignment::bottomRight(), Alignment::topRight() };
    // The target's top-right corner (130, 40) moved by (-8, -3) gives (122, 37), and the content
    // extends right and down from there.
    const AutoPlacement p
        = placeAuto(subMenu, { 10, 40, 120, 28 }, { 800, 600 }, { 150, 90 }, TextDirection::ltr);
    EXPECT_EQ(p.topLeft, QPointF(122, 37));
    // Directional alignments resolve with the text direction.
    const TovrilAnchorAuto startAligned { Offset {}, Alignment::bottomStart(), Alignment::bottomStart() };
    // Left to right, start is the left: the point is (100, 20) and content 60 wide hangs to its
    // left, at 40.
    EXPECT_EQ(
        placeAuto(startAligned, { 100, 0, 50, 20 }, { 800, 600 }, { 60, 30 }, TextDirection::ltr).topLeft,
        QPointF(40, 20));
    // Right to left, the point becomes the right corner (150, 20) and the content hangs to its
    // right.
    EXPECT_EQ(
        placeAuto(startAligned, { 100, 0, 50, 20 }, { 800, 600 }, { 60, 30 }, TextDirection::rtl).topLeft,
        QPointF(150, 20));
}

// Here the first alignment picks the point on the target and the second the content's own corner
// placed on it: (10, 24) plus (-4, 8) is (6, 32).
TEST(portal, LinkedAnchorFollowsTheTargetUnclamped)
{
    const TovrilAnchor menubar { Alignment::bottomStart(), Alignment::topStart(), Offset { -4, 8 } };
    EXPECT_EQ(placeLinked(menubar, { 10, 0, 50, 24 }, { 160, 200 }, TextDirection::ltr), QPointF(6, 32));
    // Past the window's right edge it is not pulled back.
    EXPECT_EQ(placeLinked(menubar, { 780, 0, 50, 24 }, { 160, 200 }, TextDirection::ltr), QPointF(776, 32));
    // The corners swap sides but the offset is not mirrored: 60 - 4 - 160 = -104, which is left
    // negative.
    EXPECT_EQ(placeLinked(menubar, { 10, 0, 50, 24 }, { 160, 200 }, TextDirection::rtl), QPointF(-104, 32));
}

TEST(portal, GlobalAnchorCentresOnThePointAndClamps)
{
    EXPECT_EQ(placeGlobal(TovrilGlobalAnchor { Offset { 300, 100 } }, { 800, 600 }, { 100, 40 }),
        QPointF(250, 100));
    // Near the bottom-left corner it opens above and stays inside.
    EXPECT_EQ(
        placeGlobal(TovrilGlobalAnchor { Offset { 20, 580 } }, { 800, 600 }, { 100, 40 }), QPointF(0, 540));
    // Content 700 high fits neither below nor above the point, so it stays below.
    EXPECT_EQ(positionFor({ 100, 700 }, { 800, 600 }, { 400, 580 }), QPointF(350, 580));
}

// ---- the portal widget --------------------------------------------------------------------------

class PlacementProbe : public QWidget {
public:
    PlacementProbe()
    {
        setFixedSize(120, 60);
        // The probe is created without a parent, and its placement can change later, so the
        // handler reads the values again; the tests never call read() themselves.
        setDependencyHandler(this, [this] { read(); });
        read();
    }
    void read()
    {
        usedFallback = TovrilPortalPlacement::usedFallbackOf(this);
        shift = TovrilPortalPlacement::shiftOf(this);
        theme = TovrilTheme::maybeOf(this) != nullptr;
    }
    bool usedFallback = false;
    Offset shift {};
    bool theme = false;
};

// The theme sits on the page, not on the window. Content parented to the window can therefore
// reach it only through its logical parent, the portal.
struct PortalWindow {
    PortalWindow(QSize size, QRect triggerGeometry)
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        page = new QWidget(window.get());
        page->setGeometry(window->rect());
        new TovrilTheme(page, referenceThemeData(Brightness::light));
        trigger = new QPushButton(QStringLiteral("Open"));
        // The builder keeps the newest probe in a QPointer, which turns null when the content is
        // deleted.
        portal = new TovrilPortal(
            trigger, [this](QWidget*) { return probe = new PlacementProbe; }, popoverAnchor(), page);
        portal->setGeometry(triggerGeometry);
        window->show();
    }
    std::unique_ptr<QWidget> window;
    QWidget* page = nullptr;
    QPushButton* trigger = nullptr;
    TovrilPortal* portal = nullptr;
    QPointer<PlacementProbe> probe;
};

TEST(portal, ContentOpensInTheOverlayWithThePortalAsLogicalParent)
{
    PortalWindow w(QSize(400, 300), QRect(0, 20, 80, 30));
    EXPECT_EQ(w.portal->content(), nullptr);
    w.portal->setContentVisible(true);
    ASSERT_TRUE(w.probe);
    EXPECT_EQ(w.probe->parentWidget(), w.window.get());
    EXPECT_EQ(logicalParent(w.probe), w.portal);
    EXPECT_TRUE(w.probe->theme) << "theme resolves through the portal";
    EXPECT_TRUE(w.probe->isVisible());
    // Centred, it would start at 40 - 60 = -20, so it is pushed right by 20 to 0; the top is 20 +
    // 30 + 4 = 54.
    EXPECT_EQ(w.probe->geometry(), QRect(0, 54, 120, 60));
    EXPECT_EQ(w.probe->shift.dx, 20) << "pushed right at the left edge";

    w.portal->setContentVisible(false);
    EXPECT_FALSE(w.probe->isVisible());
    // Hiding takes effect at once, but the deletion is deferred and has to be flushed here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(w.probe) << "hidden content is dropped";
}

TEST(portal, BottomOfTheWindowOpensAboveAndTellsTheContent)
{
    PortalWindow w(QSize(400, 300), QRect(150, 260, 80, 30));
    w.portal->setContentVisible(true);
    ASSERT_TRUE(w.probe);
    // Below would end at 294 + 60 = 354, past 300, so it opens at 260 - 4 - 60 = 196.
    EXPECT_EQ(w.probe->geometry(), QRect(130, 196, 120, 60));
    EXPECT_TRUE(w.probe->usedFallback);

    // The window grows: the content goes back below its trigger.
    w.window->resize(400, 500);
    EXPECT_EQ(w.probe->geometry(), QRect(130, 294, 120, 60));
    EXPECT_FALSE(w.probe->usedFallback);
}

TEST(portal, ContentFollowsTheTriggerAndDiesWithIt)
{
    PortalWindow w(QSize(400, 300), QRect(20, 20, 80, 30));
    w.portal->setContentVisible(true);
    ASSERT_TRUE(w.probe);
    // Moving an ancestor of the portal must also move the content, although the content is a child
    // of the window: 30 + 30 + 4 = 64.
    w.page->move(0, 10);
    EXPECT_EQ(w.probe->geometry().top(), 64);
    w.portal->move(330, 20);
    // Centred it would start at 370 - 60 = 310, but 400 - 120 = 280 is the limit, hence the shift
    // of -30.
    EXPECT_EQ(w.probe->geometry(), QRect(280, 64, 120, 60));
    EXPECT_EQ(w.probe->shift.dx, -30);
    // Deleting the portal removes its content immediately, with no deferred deletion to flush.
    delete w.portal;
    EXPECT_FALSE(w.probe);
}

// With an overlay on the page, the content is parented to the page instead of the window and
// listed among the overlay's entries.
TEST(portal, ContentGoesToTheOverlayOfItsRoute)
{
    PortalWindow w(QSize(400, 300), QRect(20, 20, 80, 30));
    auto* overlay = new TovrilOverlay(w.page);
    w.portal->setContentVisible(true);
    ASSERT_TRUE(w.probe);
    EXPECT_EQ(w.probe->parentWidget(), w.page);
    EXPECT_EQ(overlay->entries(), std::vector<QWidget*> { w.probe.data() });
    // Overlay content is stacked above what the host held before.
    EXPECT_EQ(w.page->children().last(), w.probe.data());
}

// Asking for content while the portal is hidden builds nothing; the request is remembered and
// carried out on show().
TEST(portal, ContentOfAHiddenPortalWaitsUntilItIsShown)
{
    PortalWindow w(QSize(400, 300), QRect(20, 20, 80, 30));
    w.portal->hide();
    w.portal->setContentVisible(true);
    EXPECT_FALSE(w.probe);
    w.portal->show();
    ASSERT_TRUE(w.probe);
    EXPECT_TRUE(w.probe->isVisible());
}

} // namespace
} // namespace tovril
