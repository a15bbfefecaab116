/*
 * Drives a menubar with two menus through simulated mouse and focus events and checks which menu
 * is open, which item is hovered and which index the controller has selected. The window tests
 * build a BarWindow, whose constructor also shows it, so the items have real geometry before
 * events are aimed at them. From idle, hovering opens nothing; a press or tab focus does, and from
 * then on hovering alone switches menus. The last test needs no window and counts the controller's
 * change signals.
 */
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/menubar.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tests/kit_qt/overlay_support.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tovril {
namespace {

TovrilContextMenuEntry entry(const QString& label)
{
    TovrilContextMenuEntry e;
    e.label = label;
    return e;
}

// The window belongs to the base class and deletes its children with it, so both raw pointers stay
// valid while the scene lives. The helpers look items up with at(), which throws for an index the
// bar does not have.
struct BarWindow : test::OverlayScene {
    BarWindow()
        : OverlayScene({ 600, 400 })
    {
        elsewhere = new QPushButton(QStringLiteral("Elsewhere"), window.get());
        elsewhere->setGeometry(10, 350, 100, 30);
        bar = new TovrilMenubar(
            { { QStringLiteral("File"), { entry(QStringLiteral("Open")), entry(QStringLiteral("Quit")) } },
                { QStringLiteral("View"), { entry(QStringLiteral("Logs")) } } },
            window.get());
        bar->move(10, 10);
        bar->resize(bar->sizeHint());
        show();
    }
    TovrilButton* button(int i) { return bar->items().at(std::size_t(i))->button(); }
    QWidget* body(int i) { return button(i)->body(); }
    bool hovered(int i) { return button(i)->statesController()->contains(TovrilState::hovered); }
    bool open(int i) { return bar->items().at(std::size_t(i))->popoverController()->isOpen(); }

    QPushButton* elsewhere = nullptr;
    TovrilMenubar* bar = nullptr;
};

TEST(menubar, PressOpensHoverSwitchesOutsideTapGoesIdle)
{
    BarWindow w;
    ASSERT_EQ(w.bar->items().size(), 2u);
    EXPECT_EQ(w.button(0)->height(), 24);
    // Idle: hovering only shows the hover colour.
    QTest::mouseMove(w.body(1), w.body(1)->rect().center());
    EXPECT_FALSE(w.open(1));
    EXPECT_TRUE(w.hovered(1));

    QTest::mouseMove(w.body(0), w.body(0)->rect().center());
    EXPECT_FALSE(w.hovered(1));
    QTest::mouseClick(w.body(0), Qt::LeftButton, {}, w.body(0)->rect().center());
    EXPECT_TRUE(w.open(0));
    EXPECT_EQ(w.bar->controller()->selectedIndex(), 0);
    // The menu hangs 8 px below and 4 px left of its item.
    const QWidget* panel = w.bar->items()[0]->menu()->popover()->panel();
    // pos() is relative to the panel's parent, so the item's lower left corner, (0, 24) in its own
    // coordinates, is mapped to the window before comparing.
    const QPoint itemBottomLeft = w.button(0)->mapTo(w.window.get(), QPoint(0, w.button(0)->height()));
    EXPECT_EQ(panel->pos(), itemBottomLeft + QPoint(-4, 8));
    // Pressing the open item again leaves it open.
    QTest::mouseClick(w.body(0), Qt::LeftButton, {}, w.body(0)->rect().center());
    EXPECT_TRUE(w.open(0));

    // The same move that left this menu closed at the start now opens it, because another menu is
    // already open.
    QTest::mouseMove(w.body(1), w.body(1)->rect().center());
    EXPECT_TRUE(w.hovered(1));
    EXPECT_TRUE(w.open(1));
    EXPECT_FALSE(w.open(0));

    QTest::mouseClick(w.elsewhere, Qt::LeftButton);
    EXPECT_FALSE(w.open(1));
    EXPECT_EQ(w.bar->controller()->selectedIndex(), std::nullopt);
}

TEST(menubar, TabbingOntoAnItemOpensItsMenu)
{
    BarWindow w;
    // Passes the reason a Tab press would give, as no key event is sent here.
    w.button(1)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(w.bar->controller()->selectedIndex(), 1);
    EXPECT_TRUE(w.open(1));
}

TEST(menubar, EachItemProvidesItsPositionToItsContents)
{
    BarWindow w;
    for (int i = 0; i < 2; ++i) {
        // The item's button reads the position from the provider its item hosts.
        const TovrilProviderIndex* provided = maybeRead<TovrilProviderIndex>(w.button(i));
        ASSERT_NE(provided, nullptr) << i;
        EXPECT_EQ(provided->index, i);
        EXPECT_EQ(w.bar->items()[std::size_t(i)]->index(), i);
    }
}

TEST(menubar, ControllerNotifiesOnlyOnChange)
{
    TovrilMenubarController controller;
    int notified = 0;
    QObject::connect(&controller, &TovrilMenubarController::changed, [&] { ++notified; });
    controller.setSelectedIndex(1);
    controller.setSelectedIndex(1);
    controller.setSelectedIndex(std::nullopt);
    // Selecting 1 and clearing it count once each; the repeated 1 is silent.
    EXPECT_EQ(notified, 2);
}

} // namespace
} // namespace tovril
