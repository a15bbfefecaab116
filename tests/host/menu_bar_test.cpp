/*
 * Tests the main window's menu bar from both ends. Calls on the menu facade travel over the
 * engine's link and change the real QMenuBar, while pointer and key events sent to the widgets
 * come back over the same link as chosen item ids or paste questions. The fixture plays the
 * application's side, so no application library runs here. Both directions are asynchronous: tests
 * finish each facade task before they read the bar, and wait for a result after each click or key.
 */
#include "host/main_window.h"

#include "app/platform/app_channels.h"
#include "packages/menuloom/lib/menuloom.h"
#include "packages/menuloom/lib/menuloom_method_channel.h"
#include "packages/menuloom/native/menuloom_plugin.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::host;
using menuloom::MenuItemOptions;
using menuloom::Menuloom;
using menuloom::SingleActivator;

namespace {

// Compares the exact text and looks only at the widget's own actions, not into submenus, so
// callers go from the bar to a title and then to that title's menu. Gives null when nothing
// matches.
QAction* itemWithText(const QWidget* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The main window with its real menu bar and native half, and the application's side of the
// menu channel as the facade's instance, the way the application library talks to it.
class menu_bar_host : public ::testing::Test {
protected:
    menu_bar_host()
    {
        MainWindowOptions options;
        options.initialFrame = QRect(100, 50, 1000, 800);
        // Reports a successful start without running anything, which leaves the application's end
        // of the link free for the fixture.
        options.startApplication = [](embedder::Engine&) { return true; };
        window = std::make_unique<MainWindow>(std::move(options));
        // The window has to exist first, because the channel is built on its engine's link.
        menuloom::MenuloomPlatform::setInstance(
            std::make_unique<menuloom::MethodChannelMenuloom>(window->engine().link().app()));
        Menuloom::setMenuItemSelectedHandler([this](const QString& itemId) { chosen << itemId; });
    }

    // A destructor's body runs before the members are destroyed, so the facade drops its channel
    // while the window that owns the link is still alive.
    ~menu_bar_host() override { menuloom::MenuloomPlatform::setInstance(nullptr); }

    // Key clicks trigger shortcuts only in an active window, so tests that send them, or rely on
    // keyboard focus, call this first.
    void showActive()
    {
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // Opens the bar's menu titled `title` with the pointer and chooses `item` in it.
    void choose(const QString& title, const QString& item)
    {
        QMenuBar* bar = window->menuBar();
        QAction* top = itemWithText(bar, title);
        ASSERT_NE(top, nullptr) << title.toStdString();
        // Action geometry is in the bar's own coordinates, which are also what the QTest mouse
        // calls expect for that widget.
        const QPoint onTitle = bar->actionGeometry(top).center();
        QTest::mouseMove(bar, onTitle);
        QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, onTitle);
        QMenu* menu = top->menu();
        // The entry's position is read only after the menu is visible, so the click lands on a
        // menu that is laid out and open.
        ASSERT_TRUE(test::waitUntil([menu] { return menu->isVisible(); }, 5000)) << "the menu opens";
        QAction* entry = itemWithText(menu, item);
        ASSERT_NE(entry, nullptr) << item.toStdString();
        const QPoint onItem = menu->actionGeometry(entry).center();
        QTest::mouseMove(menu, onItem);
        QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, onItem);
    }

    std::unique_ptr<MainWindow> window;
    QStringList chosen;
};

// Built outside any coroutine.
MenuItemOptions shortcutItem(int index, Qt::Key key, bool shift = false)
{
    MenuItemOptions options;
    options.index = index;
    // The meta flag arrives as Ctrl in the native menu: Key_R reads "Ctrl+R" there, and with shift
    // set it needs Shift as well.
    options.shortcut = SingleActivator { .trigger = key, .shift = shift, .meta = true };
    return options;
}

} // namespace

TEST_F(menu_bar_host, TheStartUpMenusHoldTheSettingsAndEditItemsTheApplicationTakesOver)
{
    // The window is never shown in this test, so the start-up menus are made by this turn of the
    // event loop.
    QCoreApplication::processEvents();
    auto* plugin = dynamic_cast<menuloom::MenuloomPlugin*>(
        window->engine().plugins().plugin(QStringLiteral("MenuloomPlugin")));
    ASSERT_NE(plugin, nullptr) << "the menu channel's native half is registered in its place";
    QMenu* appMenu = window->menuBar()->actions().first()->menu();
    ASSERT_NE(appMenu, nullptr);
    EXPECT_EQ(appMenu->title(), QStringLiteral("App Corvane"));
    QAction* settings = appMenu->actions().first();
    EXPECT_EQ(settings->text(), QStringLiteral("Settings\u2026"));
    EXPECT_EQ(settings->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+,"));
    EXPECT_EQ(plugin->settingsMenuItem(), settings);
    QMenu* edit = itemWithText(window->menuBar(), "Edit")->menu();
    for (const char* title : { "Cut", "Copy", "Paste", "Select All" })
        EXPECT_TRUE(plugin->isOverridden(itemWithText(edit, QString::fromLatin1(title)))) << title;

    // The application's items land where its menus ask: File at 1, Server at 4, Logs at 5.
    for (const auto& [id, title, index] : { std::tuple { "file", "File", 1 },
             std::tuple { "server", "Server", 4 }, std::tuple { "logs", "Logs", 5 } })
        EXPECT_TRUE(test::finish(Menuloom::addSubmenu("main", id, title, index)));
    EXPECT_TRUE(test::finish(Menuloom::addMenuItem(
        "App Corvane", "app_check_updates", "Check for Updates...", MenuItemOptions { .index = 1 })));
    EXPECT_TRUE(test::finish(Menuloom::addMenuItem("App Corvane", "app_auto_updates",
        "Check for Updates Automatically", MenuItemOptions { .index = 2 })));
    EXPECT_TRUE(test::finish(Menuloom::addMenuItem(
        "App Corvane", "app_uninstall", "Uninstall...", MenuItemOptions { .index = 5 })));
    QStringList titles;
    for (const QAction* top : window->menuBar()->actions())
        titles << top->text();
    // Indexes count the titles present at the time of each call, so the order of the calls
    // matters. File at 1 gives App Corvane, File, Edit, View, Window, Help; Server at 4 then lands
    // before Window, and Logs at 5 right after Server.
    EXPECT_EQ(
        titles, QStringList({ "App Corvane", "File", "Edit", "View", "Server", "Logs", "Window", "Help" }));
    QStringList appItems;
    for (const QAction* item : appMenu->actions())
        appItems << (item->isSeparator() ? QStringLiteral("-") : item->text());
    // Separators take up positions too. Once the two update items are in, positions 3 and 4 are
    // separators, so index 5 puts Uninstall between the second and the third.
    EXPECT_EQ(appItems,
        QStringList({ "Settings\u2026", "Check for Updates...", "Check for Updates Automatically", "-", "-",
            "Uninstall...", "-", "Quit App Corvane" }));
}

TEST_F(menu_bar_host, AnItemIsChosenWithThePointerOrItsShortcut)
{
    showActive();
    ASSERT_TRUE(test::finish(Menuloom::reset()));
    ASSERT_TRUE(test::finish(Menuloom::addSubmenu("main", "server", "Server", 4)));
    ASSERT_TRUE(test::finish(
        Menuloom::addMenuItem("server", "server_hot_restart", "Hot Restart", shortcutItem(0, Qt::Key_R))));
    // Shares its key with Hot Restart and differs only by Shift, so the plain Ctrl+R below must
    // pick the other item.
    ASSERT_TRUE(test::finish(Menuloom::addMenuItem(
        "server", "server_full_restart", "Full Restart", shortcutItem(1, Qt::Key_R, true))));
    QMenu* server = itemWithText(window->menuBar(), "Server")->menu();
    EXPECT_EQ(
        server->actions().at(0)->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+R"));

    choose(QStringLiteral("Server"), QStringLiteral("Full Restart"));
    // The id comes back over the channel, so it can arrive after the click has returned.
    ASSERT_TRUE(test::waitUntil([this] { return !chosen.isEmpty(); }, 5000));
    EXPECT_EQ(chosen, QStringList { "server_full_restart" });

    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([this] { return chosen.size() == 2; }, 5000));
    EXPECT_EQ(chosen.last(), QStringLiteral("server_hot_restart"));

    // Disabled by the application: the shortcut does nothing.
    ASSERT_TRUE(test::finish(Menuloom::setMenuItemEnabled("server_hot_restart", false)));
    QTest::keyClick(window.get(), Qt::Key_R, Qt::ControlModifier);
    // There is no event to wait for when nothing should happen; settling gives a wrongly sent
    // choice time to arrive before the count is checked.
    corvane::test::settleEvents(10);
    EXPECT_EQ(chosen.size(), 2);
}

TEST_F(menu_bar_host, PasteFromTheEditMenuIsOfferedToTheApplicationThenReachesTheFocusedField)
{
    auto* field = new QLineEdit(window->engine().container());
    showActive();
    field->show();
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);
    QApplication::clipboard()->setText(QStringLiteral("from the clipboard"));
    QCoreApplication::processEvents();

    int asked = 0;
    // The handler captures this by reference, so changing it later switches the answer without
    // registering a new handler.
    bool handled = true;
    Menuloom::onPaste([&]() -> QCoro::Task<bool> {
        ++asked;
        co_return handled;
    });
    choose(QStringLiteral("Edit"), QStringLiteral("Paste"));
    ASSERT_TRUE(test::waitUntil([&] { return asked == 1; }, 5000));
    corvane::test::settleEvents(10);
    EXPECT_EQ(field->text(), QString()) << "the application handled it";

    handled = false;
    field->setFocus();
    choose(QStringLiteral("Edit"), QStringLiteral("Paste"));
    // Waits for the text, not for the question, because the paste reaches the field only after the
    // application has declined it.
    ASSERT_TRUE(test::waitUntil([&] { return field->text() == QLatin1String("from the clipboard"); }, 5000));
    EXPECT_EQ(asked, 2);
}

TEST_F(menu_bar_host, ItemsAddedWhileCompactKeepTheirShortcutsWithTheBarHidden)
{
    showActive();
    embedder::MethodChannel windowChannel(window->engine().link().app(), appChannelName("/window"));
    const embedder::ValueMap geometry { { "aspectWidth", 400.0 }, { "aspectHeight", 800.0 },
        { "chromeWidth", 80.0 }, { "chromeHeight", 134.0 }, { "minWidth", 320.0 } };
    bool answered = false;
    windowChannel.invokeMethod(QStringLiteral("enterCompact"), embedder::Value(geometry),
        [&](const embedder::MethodResult&) { answered = true; });
    ASSERT_TRUE(test::waitUntil([&] { return answered; }, 5000));
    // The callback sets its flag for any result, an error included, so the mode itself is checked
    // as well.
    ASSERT_TRUE(window->compactMode().isCompact());
    ASSERT_FALSE(window->menuBar()->isVisible());

    ASSERT_TRUE(test::finish(Menuloom::addSubmenu("main", "logs", "Logs", 5)));
    ASSERT_TRUE(
        test::finish(Menuloom::addMenuItem("logs", "logs_toggle", "Hide Logs", shortcutItem(0, Qt::Key_L))));
    QAction* toggle = itemWithText(itemWithText(window->menuBar(), "Logs")->menu(), "Hide Logs");
    // Qt does not fire a shortcut whose action sits only in a hidden menu bar; being attached to
    // the window itself keeps it working.
    EXPECT_TRUE(window->actions().contains(toggle));
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(test::waitUntil([this] { return !chosen.isEmpty(); }, 5000));
    EXPECT_EQ(chosen, QStringList { "logs_toggle" });

    // Still true from entering compact mode; without the reset the wait below would end at once.
    answered = false;
    windowChannel.invokeMethod(QStringLiteral("exitCompact"), embedder::Value(),
        [&](const embedder::MethodResult&) { answered = true; });
    ASSERT_TRUE(test::waitUntil([&] { return answered; }, 5000));
    // Once the bar is back it carries the shortcut again, and the window no longer holds the
    // action.
    EXPECT_FALSE(window->actions().contains(toggle));
}
