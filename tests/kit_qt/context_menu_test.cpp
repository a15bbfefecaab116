/*
 * Opens context menus in a test window and works them by pointer and keyboard, then checks their
 * geometry, the focus and which entries were chosen. A shared fixture holds a trigger, a button
 * outside the menu and entries nested three levels deep, with callbacks that append to a list. A
 * sub-menu is a menu of its own with its own controller and popover, reached through the item that
 * opens it, so tests go down level by level and need the upper level open first. Some focus
 * changes take effect only on the next turn of the event loop, which is why tests let events run
 * between keys and checks.
 */
#include "packages/tovril/src/foundation/test_ticker.h"
#include "packages/tovril/src/theme/data_dump.h"
#include "packages/tovril/src/utils/mouse_area.h"
#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/context_menu.h"
#include "packages/tovril/src/widgets/decorator.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/theme.h"
#include "tests/kit_qt/overlay_support.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tovril {
namespace {

using std::chrono::milliseconds;

// Builds an entry from the parts that tests vary; other fields keep their defaults and are set
// afterwards, as with shortcut and enabled. An entry with sub-items is given an empty callback
// here, since it opens a menu and chooses nothing.
TovrilContextMenuEntry item(const QString& label, std::function<void()> onPressed = {},
    std::vector<TovrilContextMenuEntry> items = {})
{
    TovrilContextMenuEntry entry;
    entry.label = label;
    entry.onPressed = std::move(onPressed);
    entry.items = std::move(items);
    return entry;
}

struct MenuWindow : test::OverlayScene {
    MenuWindow()
        : OverlayScene({ 800, 500 })
    {
        // A widget that is no part of the menu, as the target for a press outside.
        elsewhere = new QPushButton(QStringLiteral("Elsewhere"), window.get());
        elsewhere->setGeometry(10, 450, 100, 30);
        trigger = new QPushButton(QStringLiteral("Menu"));
        // The disabled entry gets a callback too, so a press that wrongly got through would show
        // up in chosen.
        TovrilContextMenuEntry disabled = item(QStringLiteral("Disabled"), [this] { chosen << "disabled"; });
        disabled.enabled = false;
        TovrilContextMenuEntry withShortcut = item(QStringLiteral("Copy"), [this] { chosen << "copy"; });
        withShortcut.shortcut = QStringLiteral("Ctrl+C");
        // The divider is not counted among the open items, so their indexes are Copy 0, Disabled 1
        // and More 2. Inside More, Second A is 0 and Deeper is 1. Tests rely on these numbers, so
        // a new entry here shifts them.
        std::vector<TovrilContextMenuEntry> entries {
            withShortcut,
            disabled,
            TovrilContextMenuEntry::divider(),
            item(QStringLiteral("More"), {},
                { item(QStringLiteral("Second A")),
                    item(QStringLiteral("Deeper"), {},
                        { item(QStringLiteral("Third A"), [this] { chosen << "third"; }),
                            item(QStringLiteral("Third B")) }) }),
        };
        TovrilContextMenu::Options options;
        // Only the top menu's options count presses outside.
        options.onTapOutside = [this] { ++tapsOutside; };
        menu = new TovrilContextMenu(trigger, entries, options, window.get());
        menu->setGeometry(20, 20, 100, 30);
        show();
    }
    // The index counts items without dividers. The menu m has to be open, because its items are
    // looked up among the open ones.
    TovrilContextMenuItem* itemAt(TovrilContextMenu* m, int index)
    {
        return m->openItems().at(std::size_t(index));
    }
    // The move goes to the button's body, the part that tests also click. Events run before
    // returning, so a sub-menu opened by the hover is already there for the caller's next check.
    void hover(TovrilButton* button)
    {
        QWidget* w = button->body();
        QTest::mouseMove(w, w->rect().center());
        QCoreApplication::processEvents();
    }
    // Entries look at each other on the next turn of the event loop.
    static void settle() { QCoreApplication::processEvents(); }

    QPushButton* elsewhere = nullptr;
    QPushButton* trigger = nullptr;
    TovrilContextMenu* menu = nullptr;
    // What the callbacks chose, in order; a leaf without a callback leaves no trace here.
    QStringList chosen;
    int tapsOutside = 0;
};

TEST(context_menu, PanelIsAsWideAsItsWidestItemAndItemsAreThemed)
{
    MenuWindow w;
    w.menu->setMenuVisible(true);
    const auto items = w.menu->openItems();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_GE(items[0]->width(), 128) << "a menu is at least 128 wide";
    for (TovrilContextMenuItem* i : items) {
        EXPECT_EQ(i->width(), items[0]->width()) << "all items share the width";
        EXPECT_EQ(i->button()->height(), 28);
    }
    // Separator between the disabled item and the sub-menu item.
    EXPECT_GT(items[2]->y() - items[1]->geometry().bottom(), 8);
}

TEST(context_menu, SubMenusOpenByHoverThreeDeepAndALeafClosesEverything)
{
    MenuWindow w;
    w.menu->setMenuVisible(true);
    TovrilContextMenuItem* more = w.itemAt(w.menu, 2);
    w.hover(more->button());
    ASSERT_TRUE(more->subMenu()->controller()->isOpen());
    TovrilContextMenuItem* deeper = w.itemAt(more->subMenu(), 1);
    // The second level opens to the right, 8 px inside its item's edge and 3 px above it.
    const QRect moreInWindow(more->mapTo(w.window.get(), QPoint(0, 0)), more->size());
    EXPECT_EQ(more->subMenu()->popover()->panel()->x(), moreInWindow.right() + 1 - 8);
    EXPECT_EQ(more->subMenu()->popover()->panel()->y(), moreInWindow.top() - 3);
    w.hover(deeper->button());
    EXPECT_TRUE(more->subMenu()->controller()->isOpen()) << "the first sub-menu stays open";
    ASSERT_TRUE(deeper->subMenu()->controller()->isOpen());
    TovrilContextMenuItem* third = w.itemAt(deeper->subMenu(), 0);
    // The pointer is now two levels away from More, and neither of the menus on the path may close
    // because of that.
    w.hover(third->button());
    EXPECT_TRUE(more->subMenu()->controller()->isOpen());
    EXPECT_TRUE(deeper->subMenu()->controller()->isOpen());
    QTest::mouseClick(third->button()->body(), Qt::LeftButton, {}, third->button()->body()->rect().center());
    // The callback of the innermost leaf ran once, and closing the top menu counts as a choice,
    // not as a press outside.
    EXPECT_EQ(w.chosen, QStringList { "third" });
    EXPECT_FALSE(w.menu->controller()->isOpen());
    EXPECT_EQ(w.tapsOutside, 0);
}

TEST(context_menu, PanelKeepsTheMenuPaddingAndSubMenusLeaveTheParentsTextsUncovered)
{
    test::OverlayScene scene({ 800, 500 });
    auto* trigger = new QPushButton(QStringLiteral("Server"));
    TovrilContextMenuEntry restart = item(QStringLiteral("Hot restart"));
    restart.shortcut = QStringLiteral("Ctrl+R");
    TovrilContextMenuEntry logs = item(QStringLiteral("Logs"));
    logs.shortcut = QStringLiteral("Ctrl+Shift+L");
    TovrilContextMenuEntry stop = item(QStringLiteral("Stop"));
    stop.shortcut = QStringLiteral("Ctrl+.");
    auto* menu = new TovrilContextMenu(trigger,
        { restart,
            item(QStringLiteral("Migrations"), {},
                { item(QStringLiteral("Create migration")), item(QStringLiteral("Apply")),
                    item(QStringLiteral("Repair")) }),
            logs, stop },
        scene.window.get());
    menu->setGeometry(20, 20, 100, 30);
    scene.show();
    menu->setMenuVisible(true);
    QWidget* panel = menu->popover()->panel();
    const auto items = menu->openItems();
    ASSERT_EQ(items.size(), 4u);
    // The menu's own padding: 4 above the first entry, none at the sides.
    EXPECT_EQ(items[0]->mapTo(panel, QPoint(0, 0)), QPoint(0, 4));
    EXPECT_EQ(items[0]->width(), panel->width());
    // The item spans the whole panel, and its button is inset by 4 within it.
    EXPECT_EQ(items[0]->button()->mapTo(items[0], QPoint(0, 0)), QPoint(4, 0)) << "item insets";

    TovrilContextMenuItem* migrations = items[1];
    QWidget* body = migrations->button()->body();
    QTest::mouseMove(body, body->rect().center());
    QCoreApplication::processEvents();
    ASSERT_TRUE(migrations->subMenu()->controller()->isOpen());
    // Both rectangles are read in the coordinates of the window, the same ones that the texts are
    // mapped to below.
    const QRect sub = migrations->subMenu()->popover()->panel()->geometry();
    const QRect parent = panel->geometry();
    EXPECT_GT(sub.left(), parent.left());
    EXPECT_LT(sub.left(), parent.right()) << "the sub-menu overlaps the parent's edge";
    // ... but no text of the parent lies under it.
    for (TovrilText* text : panel->findChildren<TovrilText*>()) {
        const QRect inWindow(text->mapTo(scene.window.get(), QPoint(0, 0)), text->size());
        // Only a text that shares a row with the sub-menu can be covered by it. Both edges are
        // inclusive: a text ending at row 99 and a sub-menu starting at row 100 do not meet.
        if (inWindow.bottom() < sub.top() || inWindow.top() > sub.bottom())
            continue;
        EXPECT_LT(inWindow.right(), sub.left()) << text->text().toStdString() << " is covered";
    }
}

TEST(context_menu, ItemWithSubItemsClosesNothingAndDisabledItemsDoNothing)
{
    MenuWindow w;
    w.menu->setMenuVisible(true);
    QTest::mouseClick(w.itemAt(w.menu, 2)->button()->body(), Qt::LeftButton);
    EXPECT_TRUE(w.menu->controller()->isOpen());
    QTest::mouseClick(w.itemAt(w.menu, 1)->button()->body(), Qt::LeftButton);
    // A press that got through to the disabled entry would have added its name here.
    EXPECT_TRUE(w.chosen.isEmpty());
    EXPECT_TRUE(w.menu->controller()->isOpen());
    // This agrees with the arrow keys, which pass over the disabled item.
    EXPECT_EQ(w.itemAt(w.menu, 1)->button()->focusPolicy(), Qt::NoFocus);
}

TEST(context_menu, ArrowKeysWalkItemsAndOpenSubMenusAndEscapeClosesOnlyTheTop)
{
    MenuWindow w;
    w.menu->setMenuVisible(true);
    TovrilPopoverPanel* panel = w.menu->popover()->panel();
    // Opening puts the focus on the panel and not on an item, so the first Down has to go to the
    // panel; later keys go to whatever has the focus by then.
    ASSERT_EQ(QApplication::focusWidget(), panel);
    QTest::keyClick(panel, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), w.itemAt(w.menu, 0)->button());
    // The disabled item is skipped.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    w.settle();
    TovrilContextMenuItem* more = w.itemAt(w.menu, 2);
    EXPECT_EQ(QApplication::focusWidget(), more->button());
    EXPECT_TRUE(more->subMenu()->controller()->isOpen()) << "focus opens the sub-menu";
    // The sub-menu is already open from the focus alone; Right only moves into it, to its first
    // item.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    TovrilContextMenuItem* secondA = w.itemAt(more->subMenu(), 0);
    EXPECT_EQ(QApplication::focusWidget(), secondA->button());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    w.settle();
    TovrilContextMenuItem* deeper = w.itemAt(more->subMenu(), 1);
    EXPECT_EQ(QApplication::focusWidget(), deeper->button());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    w.settle();
    // Focus on Deeper opened the third level in the same way, and it has to be open before its
    // items can be looked up.
    ASSERT_TRUE(deeper->subMenu()->controller()->isOpen());
    EXPECT_EQ(QApplication::focusWidget(), w.itemAt(deeper->subMenu(), 0)->button());

    // Escape closes the third level only, and the focus goes back to its item.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Gives the closing level time to finish on the test clock, then a turn of the loop for the
    // focus to return.
    w.ticker.advance(milliseconds(200));
    w.settle();
    EXPECT_FALSE(deeper->subMenu()->controller()->isOpen());
    EXPECT_TRUE(more->subMenu()->controller()->isOpen());
    EXPECT_TRUE(w.menu->controller()->isOpen());
    EXPECT_EQ(QApplication::focusWidget(), deeper->button());

    // Enter on a leaf chooses it and closes the whole menu.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    w.settle();
    EXPECT_EQ(QApplication::focusWidget(), more->button());
    // Going up from More passes over the disabled item again and lands on Copy.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), w.itemAt(w.menu, 0)->button());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(w.chosen, QStringList { "copy" });
    EXPECT_FALSE(w.menu->controller()->isOpen());
}

TEST(context_menu, OnePressOutsideClosesAllMenusAndTellsEach)
{
    MenuWindow w;
    w.menu->setMenuVisible(true);
    TovrilContextMenuItem* more = w.itemAt(w.menu, 2);
    w.hover(more->button());
    ASSERT_TRUE(more->subMenu()->controller()->isOpen());
    // A press inside a sub-menu is inside the shared group.
    QWidget* inside = w.itemAt(more->subMenu(), 0)->button()->body();
    QTest::mousePress(inside, Qt::LeftButton);
    // The press alone is checked before the release, because a release completes a click on the
    // leaf.
    EXPECT_TRUE(w.menu->controller()->isOpen());
    QTest::mouseRelease(inside, Qt::LeftButton);
    // The press and release together were a click on a leaf, which closes the whole menu, so it is
    // shown again before the press outside.
    w.menu->setMenuVisible(true);
    QTest::mouseClick(w.elsewhere, Qt::LeftButton);
    EXPECT_FALSE(w.menu->controller()->isOpen());
    // One press adds exactly one, and the earlier press inside the sub-menu added none.
    EXPECT_EQ(w.tapsOutside, 1);
}

TEST(context_menu, RightClickOpensAtThePointer)
{
    test::OverlayScene scene({ 600, 400 });
    auto* area = new QWidget;
    TovrilContextMenu::Options options;
    options.opensOnContextMenu = true;
    auto* menu = new TovrilContextMenu(
        area, { item(QStringLiteral("Cut")), item(QStringLiteral("Copy")) }, options, scene.window.get());
    // The menu starts at (100, 100), and that offset is part of the positions expected below.
    menu->setGeometry(100, 100, 300, 200);
    scene.show();
    const QPoint local(50, 60);
    // The event needs the same point twice, in the widget's own coordinates and on the screen, and
    // the two must agree for the panel to land where expected.
    QContextMenuEvent event(QContextMenuEvent::Mouse, local, area->mapToGlobal(local));
    QApplication::sendEvent(area, &event);
    ASSERT_TRUE(menu->controller()->isOpen());
    const QWidget* panel = menu->popover()->panel();
    ASSERT_TRUE(panel);
    // Its top edge at the pointer, centred on it.
    EXPECT_EQ(panel->y(), 160);
    // Across, the pointer is at 100 + 50 = 150; down, it was at 100 + 60 = 160. The tolerance of 1
    // allows for rounding when the panel's width is halved.
    EXPECT_NEAR(panel->geometry().center().x(), 150, 1);
}

TEST(context_menu, EmptyMenuIsOnlyItsChildAndAnItemNeedsAMenu)
{
    auto* child = new QPushButton;
    // Without entries there is nothing to open, so no popover is made. The child is taken over as
    // a child widget and is deleted together with the menu.
    TovrilContextMenu empty(child, {});
    EXPECT_EQ(empty.popover(), nullptr);
    EXPECT_EQ(child->parentWidget(), &empty);

    QWidget lonely;
    // The widget gets a theme, so the only ancestor that is lacking for the item is a menu, and
    // the error can be tied to that.
    new TovrilTheme(&lonely, referenceThemeData(Brightness::light));
    try {
        TovrilContextMenuItem orphan(item(QStringLiteral("Orphan")), &lonely);
        FAIL() << "an item outside a menu must fail";
    } catch (const MissingAncestor& error) {
        EXPECT_EQ(error.message(),
            QStringLiteral(
                "Could not find TovrilContextMenuState InheritedWidget in the ancestor widget tree."));
    }
}

} // namespace
} // namespace tovril
