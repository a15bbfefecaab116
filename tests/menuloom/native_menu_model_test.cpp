/*
 * Drives the menu-editing calls from the application's end of the channel and then reads the real
 * Qt menus to see what became of them. A test first registers the plugin over the fixture's bar
 * and lets the event loop turn. It then sends calls through expectCall or addItem, which wait for
 * the reply, so the menus can be inspected on the next line. Two tests leave that path to look at
 * queueing: one sends without waiting, the other hands calls straight to the plugin. Action names
 * come from one counter in the plugin, so the numbers expected late in a test depend on how many
 * items were accepted before.
 */
#include "tests/menuloom/native_fixture.h"

#include "packages/menuloom/native/system_images.h"

#include <QSignalSpy>

using corvane::test::NativeMenus;
using embedder::MethodResult;
using embedder::Value;
using embedder::ValueList;
using embedder::ValueMap;

namespace {

// Positions count separators and submenus too. One past the end gives null, because QList::value
// returns a default-constructed pointer instead of asserting. For a submenu this is the action
// that stands for it in its parent, and menu() on that action leads inside.
QAction* itemOf(const QWidget* menu, int position) { return menu->actions().value(position); }

} // namespace

// Every index here refers to the menu as the calls before it have left it, so reordering the calls
// changes the expected layouts.
TEST_F(NativeMenus, ASequenceOfCallsBuildsTheMenusWhereTheyWereAsked)
{
    registerAndSettle();
    // "main" names the bar itself. Index 1 puts File between App Corvane and Edit and moves the
    // host's later menus one place on.
    expectCall("addSubmenu",
        ValueMap {
            { "parentMenuId", "main" }, { "submenuId", "file" }, { "title", "File" }, { "index", 1 } });
    expectCall("addMenuItem",
        ValueMap { { "menuId", "file" }, { "itemId", "file_open" }, { "title", "Open..." }, { "index", 0 },
            { "enabled", true }, { "keyEquivalent", "o" }, { "keyModifiers", ValueList { "command" } } });
    // A submenu's identifier serves at once as a menu identifier: "file", added by the first call,
    // is the parent here, and "file_open_recent" takes items below.
    expectCall("addSubmenu",
        ValueMap { { "parentMenuId", "file" }, { "submenuId", "file_open_recent" },
            { "title", "Open Recent" }, { "index", 1 } });
    expectCall(
        "addMenuSeparator", ValueMap { { "menuId", "file" }, { "itemId", "file_sep" }, { "index", 2 } });
    expectCall("addMenuItem",
        ValueMap { { "menuId", "file" }, { "itemId", "file_close" }, { "title", "Close" }, { "index", 3 },
            { "enabled", false }, { "keyEquivalent", "w" }, { "keyModifiers", ValueList { "command" } } });
    addItem("file_open_recent", "file_recent_0");
    addItem("file_open_recent", "file_recent_1");
    // With File already in place the bar reads App Corvane, File, Edit, View, Window, Help, so
    // index 4 lands between View and Window.
    expectCall("addSubmenu",
        ValueMap {
            { "parentMenuId", "main" }, { "submenuId", "server" }, { "title", "Server" }, { "index", 4 } });
    expectCall("addMenuItem",
        ValueMap { { "menuId", "server" }, { "itemId", "server_hot_restart" }, { "title", "Hot Restart" },
            { "enabled", true }, { "keyEquivalent", "r" }, { "keyModifiers", ValueList { "command" } } });
    expectCall("addMenuItem",
        ValueMap { { "menuId", "server" }, { "itemId", "server_full_restart" }, { "title", "Full Restart" },
            { "enabled", true }, { "keyEquivalent", "r" },
            { "keyModifiers", ValueList { "shift", "command" } } });
    // Into a menu of the host's, by its title, and one out of range.
    expectCall("addMenuItem",
        ValueMap { { "menuId", "Help" }, { "itemId", "help_prompt" }, { "title", "Prompts" }, { "index", 0 },
            { "enabled", true } });
    // The application menu has far fewer than 99 entries, so the item goes to the end, after Quit.
    expectCall("addMenuItem",
        ValueMap { { "menuId", "App Corvane" }, { "itemId", "app_uninstall" }, { "title", "Uninstall..." },
            { "index", 99 } });

    EXPECT_EQ(
        texts(&bar), QStringList({ "App Corvane", "File", "Edit", "View", "Server", "Window", "Help" }));
    QMenu* file = itemOf(&bar, 1)->menu();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(texts(file), QStringList({ "Open...", "Open Recent", "-", "Close" }));
    // The identifier is kept both as the action's data and as its object name, apart from the
    // visible title "File".
    EXPECT_EQ(itemOf(&bar, 1)->data(), QVariant(QStringLiteral("file")));
    EXPECT_EQ(itemOf(&bar, 1)->objectName(), QStringLiteral("file"));
    EXPECT_EQ(texts(itemOf(file, 1)->menu()), QStringList({ "file_recent_0", "file_recent_1" }));
    EXPECT_TRUE(itemOf(file, 0)->isEnabled());
    EXPECT_FALSE(itemOf(file, 3)->isEnabled());
    // Command is Ctrl here.
    EXPECT_EQ(itemOf(file, 0)->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+O"));
    QMenu* server = itemOf(&bar, 4)->menu();
    EXPECT_EQ(texts(server), QStringList({ "Hot Restart", "Full Restart" }));
    EXPECT_EQ(itemOf(server, 0)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_EQ(
        itemOf(server, 1)->shortcut().toString(QKeySequence::NativeText), QStringLiteral("Ctrl+Shift+R"));
    EXPECT_EQ(texts(help), QStringList({ "Prompts", "App Corvane Help" }));
    EXPECT_EQ(texts(appMenu).last(), QStringLiteral("Uninstall..."));

    // Each action item got the next action name; submenus and separators take none.
    EXPECT_EQ(plugin->menuItemCounter(), 8);
    // Numbers follow the order of the calls: Open is 1, Close 2, the two recent files 3 and 4, the
    // two restarts 5 and 6, Prompts 7 and Uninstall 8. File, Open Recent, Server and the separator
    // leave no gaps.
    EXPECT_EQ(plugin->selectorOf("file_open"), QByteArray("handleCustomMenuItem1:"));
    EXPECT_EQ(plugin->selectorOf("app_uninstall"), QByteArray("handleCustomMenuItem8:"));
    // A menu that received an item keeps its items' own states; one that did not is validated.
    EXPECT_EQ(help->property(menuloom::kAutoenablesProperty), QVariant(false));
    // View received nothing in this test, so the property was not set on it at all, which is
    // different from being set to true.
    EXPECT_FALSE(view->property(menuloom::kAutoenablesProperty).isValid());
}

// Each row gets a fresh menu holding a, b and c at positions 0 to 2, so an appended item is found
// at 3.
TEST_F(NativeMenus, AnIndexOutsideTheMenuOrOfAnotherKindAppends)
{
    registerAndSettle();
    struct Row {
        Value index;
        // Where "new" must stand in the menu afterwards.
        int position;
    };
    // 3 equals the menu's size, so inserting there and appending give the same result. The text
    // "1" and the number 1.5 are not converted to an index. 1 << 40 does not fit in 32 bits: cut
    // down to its low 32 bits it would be 0 and put the item first, so finding it at 3 shows that
    // the range is checked before any narrowing.
    const Row rows[] = {
        { Value(3), 3 },
        { Value(7), 3 },
        { Value(-1), 3 },
        { Value(0), 0 },
        { Value(1), 1 },
        { Value("1"), 3 },
        { Value(1.5), 3 },
        { Value(qint64(1) << 40), 3 },
        { Value(), 3 },
    };
    // The menus stay on the bar from row to row and are addressed by title, so each needs a title
    // of its own.
    int n = 0;
    for (const Row& row : rows) {
        QMenu* menu = bar.addMenu(QStringLiteral("Menu%1").arg(n));
        for (const char* title : { "a", "b", "c" })
            menu->addAction(QString::fromLatin1(title));
        ValueMap arguments { { "menuId", menu->title() }, { "itemId", "new" }, { "title", "new" } };
        // The row with a null value leaves the key out altogether; it stands for a call without an
        // index.
        if (!row.index.isNull())
            arguments.emplace_back("index", row.index);
        expectCall("addMenuItem", arguments);
        // indexOf gives -1 for a missing text, so this also fails if the item was not added at
        // all.
        EXPECT_EQ(texts(menu).indexOf(QStringLiteral("new")), row.position)
            << row.index.debugText().toStdString();
        ++n;
    }
}

// An unknown menu is an ordinary outcome: the reply is a success carrying false, not an error.
TEST_F(NativeMenus, AnUnknownMenuIsRefusedAndUsesNoActionName)
{
    registerAndSettle();
    for (const char* method : { "addMenuItem", "addMenuSeparator" })
        expectCall(method, ValueMap { { "menuId", "Nope" }, { "itemId", "x" }, { "title", "X" } }, false);
    // Titles are compared with their case, so "view" does not find the host's "View".
    expectCall(
        "addSubmenu", ValueMap { { "parentMenuId", "view" }, { "submenuId", "x" }, { "title", "X" } }, false);
    EXPECT_EQ(plugin->menuItemCounter(), 0);
    addItem("View", "view_x");
    // The refused calls used up no number, so the first accepted item still gets 1.
    EXPECT_EQ(plugin->selectorOf("view_x"), QByteArray("handleCustomMenuItem1:"));
}

// Command becomes Qt's CTRL, control becomes META, and option or alt becomes ALT. The names are
// read without regard to case, and repeating one changes nothing.
TEST_F(NativeMenus, ModifierNamesAreReadLeniently)
{
    registerAndSettle();
    struct Row {
        const char* keyEquivalent;
        Value modifiers;
        QKeySequence shortcut;
    };
    // An unknown name such as "meta" adds no modifier, but the key itself stays. One element that
    // is not a text spoils the whole list: "command" next to 1 gives plain R, not Ctrl+R. A bare
    // text in place of a list counts as no modifiers. A capital "R" brings Shift with it, while a
    // key of two characters such as "ab" gives no shortcut, even with a modifier.
    const Row rows[] = {
        { "r", ValueList { "Command", "SHIFT" }, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R) },
        { "r", ValueList { "cmd", "alt", "ctrl" }, QKeySequence(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_R) },
        { "r", ValueList { "option", "control", "command", "command" },
            QKeySequence(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_R) },
        { "r", ValueList { "meta" }, QKeySequence(Qt::Key_R) },
        { "r", ValueList { "command", 1 }, QKeySequence(Qt::Key_R) },
        { "r", Value("command"), QKeySequence(Qt::Key_R) },
        { "l", ValueList {}, QKeySequence(Qt::Key_L) },
        { "R", ValueList { "command" }, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R) },
        { ",", ValueList { "command" }, QKeySequence(Qt::CTRL | Qt::Key_Comma) },
        { "\xEF\x9C\x88", ValueList { "control", "option" }, QKeySequence(Qt::META | Qt::ALT | Qt::Key_F5) },
        { "\xEF\x9C\x80", ValueList { "command" }, QKeySequence(Qt::CTRL | Qt::Key_Up) },
        { "\x1B", ValueList {}, QKeySequence(Qt::Key_Escape) },
        { "", ValueList { "command" }, QKeySequence() },
        { "ab", ValueList { "command" }, QKeySequence() },
    };
    int n = 0;
    for (const Row& row : rows) {
        const QString id = QStringLiteral("item_%1").arg(n++);
        expectCall("addMenuItem",
            ValueMap { { "menuId", "View" }, { "itemId", id }, { "title", id },
                { "keyEquivalent", row.keyEquivalent }, { "keyModifiers", row.modifiers } });
        // Without an index the item goes last, which is what lets the next check read its shortcut
        // from the last action.
        EXPECT_EQ(texts(view).indexOf(id), view->actions().size() - 1);
        EXPECT_EQ(view->actions().last()->shortcut(), row.shortcut)
            << row.keyEquivalent << " " << row.modifiers.debugText().toStdString() << " gave "
            << view->actions().last()->shortcut().toString().toStdString();
    }
}

// A symbol that cannot be resolved does not make the call fail; the item is added just the same.
TEST_F(NativeMenus, AnUnknownSymbolLeavesTheItemWithoutAnImage)
{
    registerAndSettle();
    expectCall("addMenuItem",
        ValueMap {
            { "menuId", "View" }, { "itemId", "v" }, { "title", "V" }, { "systemImage", "no.such.symbol" } });
    // A systemImage that is not a text is ignored in the same way. Index 0 keeps this submenu away
    // from the end, so the last action checked below is still "V".
    expectCall("addSubmenu",
        ValueMap { { "parentMenuId", "View" }, { "submenuId", "s" }, { "title", "S" }, { "index", 0 },
            { "systemImage", 7 } });
    EXPECT_TRUE(view->actions().last()->icon().isNull());
    EXPECT_TRUE(menuloom::themeIconName("no.such.symbol").isEmpty());
    EXPECT_EQ(menuloom::themeIconName("trash"), QStringLiteral("user-trash"));
}

// Identifiers need not be unique. View stands before Help on the bar, so its "twin" is found
// first, and one call removes one item.
TEST_F(NativeMenus, ItemsAreFoundByTheirIdentifierFirstInMenuOrder)
{
    registerAndSettle();
    addItem("View", "twin");
    addItem("Help", "twin");
    EXPECT_EQ(texts(view).count("twin"), 1);
    expectCall("removeMenuItem", ValueMap { { "itemId", "twin" } });
    EXPECT_EQ(texts(view).count("twin"), 0);
    EXPECT_EQ(texts(help).count("twin"), 1);
    expectCall("removeMenuItem", ValueMap { { "itemId", "twin" } });
    EXPECT_EQ(texts(help).count("twin"), 0);
    expectCall("removeMenuItem", ValueMap { { "itemId", "twin" } }, false);

    // A submenu goes with everything in it.
    expectCall("addSubmenu",
        ValueMap {
            { "parentMenuId", "View" }, { "submenuId", "look" }, { "title", "Look" }, { "index", 0 } });
    addItem("look", "look_dark");
    // The search reaches into submenus: look_dark lies inside Look, which lies inside View.
    expectCall("setMenuItemEnabled", ValueMap { { "itemId", "look_dark" }, { "enabled", false } });
    expectCall("removeMenuItem", ValueMap { { "itemId", "look" } });
    EXPECT_FALSE(texts(view).contains("Look"));
    // The nested item can no longer be found once its submenu is gone, so the reply is false.
    expectCall("setMenuItemEnabled", ValueMap { { "itemId", "look_dark" }, { "enabled", true } }, false);

    // The host's own items are never found, whatever their title.
    for (const char* method : { "removeMenuItem", "updateMenuItem" })
        expectCall(method, ValueMap { { "itemId", "Enter Full Screen" } }, false);
    // "Help" would do as a menuId, since host menus can be addressed by title, but it is no
    // itemId.
    expectCall("setMenuItemChecked", ValueMap { { "itemId", "Help" }, { "checked", true } }, false);
}

TEST_F(NativeMenus, UpdatesEnablingAndCheckMarksChangeOnlyWhatIsGiven)
{
    registerAndSettle();
    addItem("View", "logs_toggle");
    QAction* item = view->actions().last();
    // An update that gives nothing but the identifier succeeds and leaves text and state alone.
    expectCall("updateMenuItem", ValueMap { { "itemId", "logs_toggle" } });
    EXPECT_EQ(item->text(), QStringLiteral("logs_toggle"));
    EXPECT_TRUE(item->isEnabled());
    expectCall("updateMenuItem",
        ValueMap { { "itemId", "logs_toggle" }, { "title", "Show Logs" }, { "enabled", false } });
    EXPECT_EQ(item->text(), QStringLiteral("Show Logs"));
    EXPECT_FALSE(item->isEnabled());
    // Values of the wrong type count as not given. The call still succeeds, and the title and the
    // disabled state from the update before remain.
    expectCall(
        "updateMenuItem", ValueMap { { "itemId", "logs_toggle" }, { "title", 5 }, { "enabled", "yes" } });
    EXPECT_EQ(item->text(), QStringLiteral("Show Logs"));
    EXPECT_FALSE(item->isEnabled());
    expectCall("setMenuItemEnabled", ValueMap { { "itemId", "logs_toggle" }, { "enabled", true } });
    EXPECT_TRUE(item->isEnabled());

    expectCall("setMenuItemChecked", ValueMap { { "itemId", "logs_toggle" }, { "checked", true } });
    EXPECT_TRUE(item->isChecked());
    // Choosing a checked item leaves the mark to the application.
    item->trigger();
    // QAction flips the mark of a checkable action when it is triggered, so the mark would be gone
    // here if the plugin did not put it back.
    EXPECT_TRUE(item->isChecked());
    expectCall("setMenuItemChecked", ValueMap { { "itemId", "logs_toggle" }, { "checked", false } });
    EXPECT_FALSE(item->isChecked());
    EXPECT_FALSE(item->isCheckable()) << "an unchecked item shows no empty box";

    expectCall("addMenuSeparator", ValueMap { { "menuId", "View" }, { "itemId", "view_sep" } });
    // A separator is found by its identifier like any other added item, so the call is accepted.
    expectCall("setMenuItemChecked", ValueMap { { "itemId", "view_sep" }, { "checked", true } });
}

TEST_F(NativeMenus, IllFormedCallsAreRefusedAtOnceAndChangeNothing)
{
    registerAndSettle();
    // Answer of the methods for which the identifier alone is required, here remove and update.
    const MethodResult missingId
        = MethodResult::error(QStringLiteral("INVALID_ARGUMENTS"), QStringLiteral("Missing itemId"));
    const MethodResult missingRequired = MethodResult::error(
        QStringLiteral("INVALID_ARGUMENTS"), QStringLiteral("Missing required arguments"));
    struct Row {
        const char* method;
        Value arguments;
        MethodResult expected;
    };
    // An argument of the wrong type counts as missing, as with itemId 3 or checked "yes". No item
    // "x" exists, yet the answer is an error and not false, so arguments are checked before the
    // item is looked up. One key that is not a text makes the whole map unusable, although every
    // required entry is there.
    const Row rows[] = {
        { "removeMenuItem", Value(), missingId },
        { "updateMenuItem", ValueMap { { "title", "T" } }, missingId },
        { "updateMenuItem", ValueMap { { "itemId", 3 } }, missingId },
        { "setMenuItemEnabled", ValueMap { { "itemId", "x" } }, missingRequired },
        { "setMenuItemChecked", ValueMap { { "itemId", "x" }, { "checked", "yes" } }, missingRequired },
        { "addMenuItem", ValueMap { { "menuId", "View" }, { "itemId", "x" } }, missingRequired },
        { "addMenuItem", ValueList { "View", "x", "X" }, missingRequired },
        { "addMenuItem",
            ValueMap {
                { "menuId", "View" }, { "itemId", "x" }, { "title", "X" }, { Value(1), "key not a text" } },
            missingRequired },
        { "addSubmenu", ValueMap { { "parentMenuId", "View" }, { "title", "X" } }, missingRequired },
        { "addMenuSeparator", ValueMap { { "menuId", "View" } }, missingRequired },
        { "removeAll", Value(), MethodResult::notImplemented() },
    };
    const QStringList before = texts(view);
    for (const Row& row : rows)
        EXPECT_EQ(call(QString::fromLatin1(row.method), row.arguments), row.expected) << row.method;
    EXPECT_EQ(texts(view), before);
    EXPECT_EQ(plugin->menuItemCounter(), 0);

    // Settings and reset take anything.
    for (const Value& arguments : { Value(), Value(ValueMap { { "enabled", "no" } }), Value(ValueList {}) })
        expectCall("setSettingsEnabled", arguments);
    // Settings start out enabled, and an argument that is absent or not a flag leaves them so;
    // "no" does not switch them off.
    EXPECT_TRUE(plugin->settingsEnabled());
    expectCall("reset", ValueMap { { "anything", 1 } });
}

TEST_F(NativeMenus, EachAcceptedCallIsDoneOneTurnLaterInOrderBeforeItsReply)
{
    registerAndSettle();
    // The identifier, and whether the reply was true with the item already in the menu.
    std::vector<std::pair<QString, bool>> replies;
    for (const char* id : { "first", "second", "third" }) {
        const QString itemId = QString::fromLatin1(id);
        // The three calls go out without waiting for one another, unlike expectCall, so that
        // several are under way together.
        app.invokeMethod(QStringLiteral("addMenuItem"),
            ValueMap { { "menuId", "View" }, { "itemId", itemId }, { "title", itemId } },
            [this, itemId, &replies](const MethodResult& result) {
                // The item is there when its reply arrives.
                replies.emplace_back(
                    itemId, result == MethodResult::success(true) && texts(view).contains(itemId));
            });
    }
    ASSERT_TRUE(corvane::test::waitUntil([&] { return replies.size() == 3; }, 5000));
    EXPECT_EQ(replies,
        (std::vector<std::pair<QString, bool>> { { "first", true }, { "second", true }, { "third", true } }));
    // mid(1) skips the host's own Enter Full Screen.
    EXPECT_EQ(texts(view).mid(1), QStringList({ "first", "second", "third" }));
}

TEST_F(NativeMenus, ACallQueuedWhenThePluginGoesIsAnsweredWithoutChanges)
{
    registerAndSettle();
    std::vector<MethodResult> replies;
    // Builds a reply that decodes its encoded answer into `replies`. With it calls can be handed
    // to the plugin directly, so they are known to be accepted and queued when the plugin is
    // destroyed.
    const auto replyTo = [&replies] {
        return embedder::MethodReply(
            embedder::BinaryReply(QStringLiteral("menuloom"), [&replies](const QByteArray& bytes) {
                replies.push_back(embedder::StandardMethodCodec::decodeEnvelope(bytes));
            }));
    };
    plugin->handleMethodCall({ QStringLiteral("addMenuItem"),
                                 ValueMap { { "menuId", "View" }, { "itemId", "x" }, { "title", "X" } } },
        replyTo());
    plugin->handleMethodCall(
        { QStringLiteral("setSettingsEnabled"), ValueMap { { "enabled", false } } }, replyTo());
    plugin->handleMethodCall({ QStringLiteral("reset"), Value() }, replyTo());
    EXPECT_TRUE(replies.empty()) << "accepted calls are answered on a later turn";
    // This resets the unique_ptr and so destroys the plugin; it is not the channel's "reset"
    // method.
    plugin.reset();
    ASSERT_TRUE(corvane::test::waitUntil([&] { return replies.size() == 3; }, 5000));
    // The item was not added, so its call gets false. The Settings switch and reset answer true
    // even though the plugin they were meant for is gone.
    EXPECT_EQ(replies[0], MethodResult::success(false));
    EXPECT_EQ(replies[1], MethodResult::success(true));
    EXPECT_EQ(replies[2], MethodResult::success(true));
    EXPECT_FALSE(texts(view).contains("X"));
}

TEST_F(NativeMenus, AChosenItemIsReportedUnlessItWasDisabled)
{
    registerAndSettle();
    addItem("View", "view_dark");
    QAction* item = view->actions().last();
    item->trigger();
    ASSERT_TRUE(corvane::test::waitUntil([&] { return !received.empty(); }, 5000));
    EXPECT_EQ(received.back().method, QStringLiteral("onMenuItemSelected"));
    EXPECT_EQ(received.back().arguments, Value(ValueMap { { "itemId", "view_dark" } }));

    // Disabled by the application: even an action that still runs sends nothing.
    expectCall("setMenuItemEnabled", ValueMap { { "itemId", "view_dark" }, { "enabled", false } });
    // Qt does not trigger a disabled action, so it is enabled behind the plugin's back. The plugin
    // goes by the state the application last set, not by the action's own.
    item->setEnabled(true);
    item->trigger();
    corvane::test::settleEvents(10);
    // Still the one report from the first trigger.
    EXPECT_EQ(sent("onMenuItemSelected"), 1);
}

TEST_F(NativeMenus, ResetTakesOutOnlyWhatWasAddedAndKeepsTheNumbering)
{
    registerAndSettle();
    const QStringList helpBefore = texts(help);
    const QStringList barBefore = texts(&bar);
    addItem("Help", "help_prompt", 0);
    expectCall("addSubmenu",
        ValueMap {
            { "parentMenuId", "main" }, { "submenuId", "logs" }, { "title", "Logs" }, { "index", 2 } });
    addItem("logs", "logs_toggle");
    expectCall(
        "addMenuSeparator", ValueMap { { "menuId", "View" }, { "itemId", "view_sep" }, { "index", 0 } });
    // Created after the additions, so that it counts the signals of the resets alone.
    QSignalSpy changed(plugin.get(), &menuloom::MenuloomPlugin::menusChanged);

    expectCall("reset", Value());
    EXPECT_EQ(texts(help), helpBefore);
    EXPECT_EQ(texts(&bar), barBefore);
    EXPECT_EQ(texts(view), QStringList { "Enter Full Screen" });
    // Reset also forgets the removed item's action name.
    EXPECT_TRUE(plugin->selectorOf("help_prompt").isEmpty());
    EXPECT_GE(changed.count(), 1);
    // A second reset finds nothing to take out and still succeeds.
    expectCall("reset", Value());
    EXPECT_EQ(texts(help), helpBefore);

    addItem("Help", "help_prompt", 0);
    // help_prompt took 1 and logs_toggle 2 before the reset. The counter goes on from there, so
    // the same identifier now gets 3.
    EXPECT_EQ(plugin->selectorOf("help_prompt"), QByteArray("handleCustomMenuItem3:"));
}

// The plugin asks a callback for the bar, and here that callback gives null. Item edits are then
// answered with false, even for "main", while reset and the Settings switch still succeed.
TEST_F(NativeMenus, WithoutAMenuBarEveryEditIsRefused)
{
    plugin = menuloom::MenuloomPlugin::registerWith(link.host(), [] { return nullptr; });
    QCoreApplication::processEvents();
    expectCall("addMenuItem", ValueMap { { "menuId", "View" }, { "itemId", "x" }, { "title", "X" } }, false);
    expectCall("addMenuItem", ValueMap { { "menuId", "main" }, { "itemId", "x" }, { "title", "X" } }, false);
    expectCall("removeMenuItem", ValueMap { { "itemId", "x" } }, false);
    expectCall("reset", Value());
    expectCall("setSettingsEnabled", ValueMap { { "enabled", false } });
}
