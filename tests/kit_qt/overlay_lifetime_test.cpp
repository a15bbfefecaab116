// Overlays outlive nothing they belong to: the widget that owns an open popover, menu, select
// or tooltip may go away at any moment (often from inside one of the overlay's own handlers),
// and what it showed goes with it.

#include "packages/tovril/src/widgets/button.h"
#include "packages/tovril/src/widgets/context_menu.h"
#include "packages/tovril/src/widgets/menubar.h"
#include "packages/tovril/src/widgets/popover.h"
#include "packages/tovril/src/widgets/select.h"
#include "packages/tovril/src/widgets/text.h"
#include "packages/tovril/src/widgets/tooltip.h"
#include "tests/kit_qt/overlay_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace tovril {
namespace {

using std::chrono::milliseconds;

TovrilContextMenuEntry entry(const QString& label, std::function<void()> onPressed = {})
{
    TovrilContextMenuEntry e;
    e.label = label;
    e.onPressed = std::move(onPressed);
    return e;
}

// Every overlay entry the window still holds (hidden ones waiting for deletion included).
int overlayWidgetsIn(QWidget* window, const QString& objectName)
{
    int count = 0;
    for (QWidget* w : window->findChildren<QWidget*>(objectName, Qt::FindDirectChildrenOnly)) {
        if (w->isVisible())
            ++count;
    }
    return count;
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// A leaf entry whose action deletes the widget the menu belongs to (a list row's "Remove").
TEST(overlay_lifetime, MenuEntryThatDeletesTheMenusOwner)
{
    for (const bool byKey : { false, true }) {
        SCOPED_TRACE(byKey ? "chosen by key" : "chosen by click");
        test::OverlayScene scene({ 500, 400 });
        auto* row = new QWidget(scene.window.get());
        row->setGeometry(20, 20, 120, 30);
        QPointer<QWidget> rowGuard(row);
        auto* trigger = new QPushButton(QStringLiteral("Row"));
        QStringList chosen;
        auto* menu = new TovrilContextMenu(trigger,
            { entry(QStringLiteral("Remove"),
                  [&chosen, rowGuard] {
                      chosen << "remove";
                      delete rowGuard.data();
                  }),
                entry(QStringLiteral("Keep")) },
            row);
        menu->setGeometry(0, 0, 120, 30);
        scene.show();
        menu->setMenuVisible(true);
        QPointer<TovrilContextMenuItem> remove = menu->openItems().at(0);
        ASSERT_TRUE(remove);
        if (byKey) {
            remove->button()->setFocus(Qt::TabFocusReason);
            QTest::keyClick(remove->button(), Qt::Key_Return);
        } else {
            QWidget* body = remove->button()->body();
            QTest::mouseClick(body, Qt::LeftButton, {}, body->rect().center());
        }
        settle();
        EXPECT_EQ(chosen, QStringList { "remove" });
        EXPECT_FALSE(rowGuard);
        EXPECT_FALSE(remove) << "the menu went with its owner";
        EXPECT_EQ(overlayWidgetsIn(scene.window.get(), QStringLiteral("tovril-popover-panel")), 0);
    }
}

// The same through an entry that acts as the pointer goes down (as the text input's menu does).
TEST(overlay_lifetime, TapDownEntryThatDeletesTheMenusOwner)
{
    test::OverlayScene scene({ 500, 400 });
    auto* row = new QWidget(scene.window.get());
    row->setGeometry(20, 20, 120, 30);
    QPointer<QWidget> rowGuard(row);
    TovrilContextMenuEntry remove;
    remove.label = QStringLiteral("Remove");
    int taps = 0;
    remove.onTapDown = [&taps, rowGuard](const TovrilTapDownDetails&) {
        ++taps;
        delete rowGuard.data();
    };
    auto* menu = new TovrilContextMenu(new QPushButton(QStringLiteral("Row")), { remove }, row);
    menu->setGeometry(0, 0, 120, 30);
    scene.show();
    menu->setMenuVisible(true);
    QWidget* body = menu->openItems().at(0)->button()->body();
    QTest::mousePress(body, Qt::LeftButton, {}, body->rect().center());
    settle();
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(rowGuard);
    EXPECT_EQ(overlayWidgetsIn(scene.window.get(), QStringLiteral("tovril-popover-panel")), 0);
}

// An open popover whose panel holds the focus: deleting the popover drops the panel and hands
// the focus back to where it was before the opening.
TEST(overlay_lifetime, PopoverDeletedWhileOpenWithTheFocusInside)
{
    test::OverlayScene scene({ 400, 300 });
    auto* field = new QLineEdit(scene.window.get());
    field->setGeometry(10, 250, 100, 24);
    auto* controller = new TovrilPopoverController(scene.window.get());
    QPointer<QLineEdit> inner;
    auto* popover = new TovrilPopover(
        new QPushButton(QStringLiteral("Open")),
        [&inner](QWidget*) {
            auto* box = new QWidget;
            box->setFixedSize(160, 80);
            inner = new QLineEdit(box);
            inner->setGeometry(10, 10, 140, 24);
            return box;
        },
        controller, scene.window.get());
    popover->setGeometry(150, 40, 100, 30);
    scene.show();
    field->setFocus();
    controller->show();
    scene.ticker.advance(milliseconds(300));
    ASSERT_TRUE(inner);
    inner->setFocus();
    QPointer<TovrilPopoverPanel> panel = popover->panel();
    delete popover;
    EXPECT_FALSE(panel);
    EXPECT_FALSE(inner);
    settle();
    EXPECT_TRUE(field->hasFocus());
    // The controller outlives the popover and may still change.
    controller->hide();
    controller->show();
    settle();
    EXPECT_EQ(overlayWidgetsIn(scene.window.get(), QStringLiteral("tovril-popover-panel")), 0);
}

// A select whose owner goes when the choice is made, and one deleted while its list is open.
TEST(overlay_lifetime, SelectDeletedByItsChoiceOrWhileOpen)
{
    for (const bool byChoice : { true, false }) {
        SCOPED_TRACE(byChoice ? "deleted by its onChanged" : "deleted while open");
        test::OverlayScene scene({ 500, 500 });
        QPointer<TovrilSelect> select;
        TovrilSelect::Options settings;
        settings.initialValue = 0;
        settings.selectedOptionBuilder = [](const QVariant& v) { return new TovrilText(v.toString()); };
        settings.onChanged = [&select](const QVariant&) { delete select.data(); };
        select = new TovrilSelect(
            { { 0, QStringLiteral("Zero") }, { 1, QStringLiteral("One") } }, settings, scene.window.get());
        select->move(100, 50);
        select->resize(select->sizeHint());
        scene.show();
        select->popoverController()->show();
        scene.ticker.advance(milliseconds(300));
        const std::vector<TovrilOption*> options = select->openOptions();
        ASSERT_EQ(options.size(), 2u);
        if (byChoice)
            QTest::mouseClick(options[1], Qt::LeftButton, {}, options[1]->rect().center());
        else
            delete select.data();
        settle();
        EXPECT_FALSE(select);
        EXPECT_EQ(scene.window->findChildren<TovrilOption*>().size(), 0);
    }
}

// An open tooltip whose owner goes: nothing is left open or shown.
TEST(overlay_lifetime, TooltipDeletedWhileOpen)
{
    test::OverlayScene scene({ 400, 300 });
    auto* tooltip = new TovrilTooltip([](QWidget*) { return new TovrilText(QStringLiteral("Tip")); },
        new QPushButton(QStringLiteral("Target")), scene.window.get());
    tooltip->setGeometry(150, 100, 80, 30);
    scene.show();
    tooltip->onHoverChange(true);
    ASSERT_EQ(TovrilTooltip::openTooltip(), tooltip);
    QPointer<QWidget> content = tooltip->content();
    ASSERT_TRUE(content);
    delete tooltip;
    EXPECT_FALSE(content);
    EXPECT_EQ(TovrilTooltip::openTooltip(), nullptr);
}

// A menubar deleted while one of its menus is open, and by a choice in its menu.
TEST(overlay_lifetime, MenubarDeletedWhileItsMenuIsOpen)
{
    for (const bool byChoice : { false, true }) {
        SCOPED_TRACE(byChoice ? "deleted by a choice" : "deleted while open");
        test::OverlayScene scene({ 500, 400 });
        QPointer<TovrilMenubar> bar;
        bar = new TovrilMenubar(
            { { QStringLiteral("File"),
                { entry(QStringLiteral("Close window"), [&bar] { delete bar.data(); }) } } },
            scene.window.get());
        bar->setGeometry(0, 0, 300, 32);
        scene.show();
        bar->controller()->setSelectedIndex(0);
        QPointer<TovrilContextMenu> menu = bar->items().at(0)->menu();
        ASSERT_TRUE(menu && menu->controller()->isOpen());
        QPointer<TovrilContextMenuItem> close = menu->openItems().at(0);
        if (byChoice) {
            QWidget* body = close->button()->body();
            QTest::mouseClick(body, Qt::LeftButton, {}, body->rect().center());
        } else {
            delete bar.data();
        }
        settle();
        EXPECT_FALSE(bar);
        EXPECT_FALSE(close);
        EXPECT_EQ(overlayWidgetsIn(scene.window.get(), QStringLiteral("tovril-popover-panel")), 0);
    }
}

// A button whose action deletes the row it sits in (and so the button itself), by click and by key.
TEST(overlay_lifetime, ButtonWhoseActionDeletesItsRow)
{
    for (const bool byKey : { false, true }) {
        SCOPED_TRACE(byKey ? "pressed by key" : "clicked");
        test::OverlayScene scene({ 300, 200 });
        QPointer<QWidget> row = new QWidget(scene.window.get());
        row->setGeometry(10, 10, 200, 40);
        QStringList removed;
        const QString name = QStringLiteral("row %1").arg(byKey ? 2 : 1);
        auto* button = new TovrilButton({ .onPressed =
                                                [&removed, row, name] {
                                                    delete row.data();
                                                    removed << name;
                                                } },
            QStringLiteral("Remove"), nullptr, nullptr, row);
        button->setGeometry(0, 0, 100, 32);
        scene.show();
        if (byKey) {
            button->setFocus(Qt::TabFocusReason);
            QTest::keyClick(button, Qt::Key_Space);
        } else {
            QTest::mouseClick(button->body(), Qt::LeftButton, {}, button->body()->rect().center());
        }
        settle();
        EXPECT_FALSE(row);
        EXPECT_EQ(removed, QStringList { name });
    }
}

} // namespace
} // namespace tovril
