/*
 * Tests the menu library from its facade down to the messages on an embedder link, in both
 * directions. An operation goes from Menuloom to the installed MenuloomPlatform, and from there
 * over the channel to a host handler that records the call and replies. Host commands travel the
 * other way, from a second channel object to the handlers set through the facade. The platform
 * instance is shared by the whole process, so a test installs its implementation before it sets
 * handlers or runs operations, and the fixture removes it afterwards.
 */
#include "packages/menuloom/lib/menuloom.h"
#include "packages/menuloom/lib/menuloom_method_channel.h"
#include "tests/embedder/call_and_wait.h"
#include "tests/support/tasks.h"

#include "embedder/completer.h"
#include "embedder/debug_log.h"
#include "embedder/engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using embedder::MethodCall;
using embedder::MethodResult;
using embedder::Value;
using embedder::ValueList;
using embedder::ValueMap;
using menuloom::MenuItemOptions;
using menuloom::Menuloom;
using menuloom::MenuloomPlatform;
using menuloom::MethodChannelMenuloom;
using menuloom::SingleActivator;
using menuloom::SingleActivatorExtension;

namespace {

// The host's end of the channel: records each call and answers it as the test says.
class ChannelTest : public ::testing::Test {
protected:
    // The host end opens the channel by the same name as the application end; messages are matched
    // by that name.
    ChannelTest()
        : host(link.host(), QStringLiteral("menuloom"))
    {
        host.setMethodCallHandler([this](const MethodCall& call, const embedder::MethodReply& reply) {
            calls.push_back(call);
            // The answer is read when a call arrives, so a test can change it between two
            // operations without setting a new handler.
            reply.send(answer);
        });
    }

    // The installed implementation works over this fixture's link. It is dropped in the destructor
    // body, which runs before the members are destroyed, so it can't outlive the link or leak into
    // the next test.
    ~ChannelTest() override { MenuloomPlatform::setInstance(nullptr); }

    // The channel implementation as the facade's instance, over this test's link.
    MethodChannelMenuloom& installChannel(bool supported = true)
    {
        auto platform = std::make_unique<MethodChannelMenuloom>(link.app(), supported);
        // The reference is taken before ownership moves to the platform. It stays valid until
        // another instance, or null, is installed.
        MethodChannelMenuloom& channel = *platform;
        MenuloomPlatform::setInstance(std::move(platform));
        return channel;
    }

    // Must be declared before host, because members are built in declaration order and host is
    // constructed from link.host().
    embedder::MessengerLink link;
    embedder::MethodChannel host;
    std::vector<MethodCall> calls;
    MethodResult answer = MethodResult::success(true);
};

// One facade call together with the message it must produce and the text that starts its log line
// on failure. The call is stored as a function, not as a task, because the tests run the same
// operation several times and each run needs a new task.
struct Operation {
    const char* name;
    std::function<QCoro::Task<bool>()> run;
    const char* method;
    Value arguments;
    const char* errorPrefix;
};

// The table shared by the tests that hold for all operations. A new facade operation needs a row
// here to be covered by them.
std::vector<Operation> operations()
{
    MenuItemOptions plain;
    MenuItemOptions full;
    full.index = 2;
    full.shortcut = SingleActivator { .trigger = Qt::Key_R, .shift = true, .meta = true };
    full.enabled = false;
    full.systemImage = QStringLiteral("plus");
    // The rows show which arguments may be left out. An item without options sends no index or
    // systemImage, yet still sends enabled as true, an empty keyEquivalent and an empty modifier
    // list. A submenu without an image omits that key, and reset sends a null value rather than an
    // empty map. The options are captured by copy, since the functions outlive this one.
    return {
        { "item without options", [] { return Menuloom::addMenuItem("file", "file_x", "X"); }, "addMenuItem",
            ValueMap { { "menuId", "file" }, { "itemId", "file_x" }, { "title", "X" }, { "enabled", true },
                { "keyEquivalent", "" }, { "keyModifiers", ValueList {} } },
            "Error adding menu item: " },
        { "item with every option",
            [full] { return Menuloom::addMenuItem("server", "server_r", "Restart", full); }, "addMenuItem",
            ValueMap { { "menuId", "server" }, { "itemId", "server_r" }, { "title", "Restart" },
                { "index", 2 }, { "enabled", false }, { "systemImage", "plus" }, { "keyEquivalent", "r" },
                { "keyModifiers", ValueList { "shift", "command" } } },
            "Error adding menu item: " },
        { "submenu", [] { return Menuloom::addSubmenu("main", "file", "File", 1); }, "addSubmenu",
            ValueMap {
                { "parentMenuId", "main" }, { "submenuId", "file" }, { "title", "File" }, { "index", 1 } },
            "Error adding submenu: " },
        { "submenu with image",
            [] { return Menuloom::addSubmenu("file", "recent", "Open Recent", 2, "clock"); }, "addSubmenu",
            ValueMap { { "parentMenuId", "file" }, { "submenuId", "recent" }, { "title", "Open Recent" },
                { "index", 2 }, { "systemImage", "clock" } },
            "Error adding submenu: " },
        { "separator", [] { return Menuloom::addMenuSeparator("file", "file_sep", 3); }, "addMenuSeparator",
            ValueMap { { "menuId", "file" }, { "itemId", "file_sep" }, { "index", 3 } },
            "Error adding menu separator: " },
        { "remove", [] { return Menuloom::removeMenuItem("file_x"); }, "removeMenuItem",
            ValueMap { { "itemId", "file_x" } }, "Error removing menu item: " },
        { "update", [] { return Menuloom::updateMenuItem("logs_toggle", "Show Logs", false); },
            "updateMenuItem",
            ValueMap { { "itemId", "logs_toggle" }, { "title", "Show Logs" }, { "enabled", false } },
            "Error updating menu item: " },
        { "enable", [] { return Menuloom::setMenuItemEnabled("file_open", true); }, "setMenuItemEnabled",
            ValueMap { { "itemId", "file_open" }, { "enabled", true } },
            "Error setting menu item enabled state: " },
        { "check", [] { return Menuloom::setMenuItemChecked("view_dark", false); }, "setMenuItemChecked",
            ValueMap { { "itemId", "view_dark" }, { "checked", false } },
            "Error setting menu item checked state: " },
        { "settings", [] { return Menuloom::setSettingsEnabled(false); }, "setSettingsEnabled",
            ValueMap { { "enabled", false } }, "Error setting Settings enabled state: " },
        { "reset", [] { return Menuloom::reset(); }, "reset", Value(), "Error resetting menus: " },
    };
}

} // namespace

TEST_F(ChannelTest, EachOperationSendsItsArgumentsExactlyAndAnswersTheHostsFlag)
{
    installChannel();
    for (const Operation& operation : operations()) {
        // Clearing first makes the size check below mean one message for this operation, not a
        // running total.
        calls.clear();
        answer = MethodResult::success(true);
        EXPECT_TRUE(corvane::test::finish(operation.run())) << operation.name;
        // Asserted because the following checks index the first element.
        ASSERT_EQ(calls.size(), 1u) << operation.name;
        EXPECT_EQ(calls[0].method, QString::fromLatin1(operation.method)) << operation.name;
        EXPECT_EQ(calls[0].arguments, operation.arguments)
            << operation.name << ": " << calls[0].arguments.debugText().toStdString();

        // The second run changes nothing but the host's flag, which shows that the result comes
        // from the reply and not from the mere success of the call.
        answer = MethodResult::success(false);
        EXPECT_FALSE(corvane::test::finish(operation.run())) << operation.name;
    }
}

// A boolean true is the one success value accepted as true. The number 1 and the text "true" are
// not converted, and null counts as false without an exception.
TEST_F(ChannelTest, ANullOrNonFlagReplyIsFalse)
{
    installChannel();
    for (const Value& reply : { Value(), Value(1), Value("true") }) {
        answer = MethodResult::success(reply);
        EXPECT_FALSE(corvane::test::finish(Menuloom::reset())) << reply.debugText().toStdString();
    }
}

// A host error does not reach the caller as an exception. It ends as false plus one log line.
TEST_F(ChannelTest, APlatformErrorIsLoggedWithTheMethodsPrefixAndReadAsFalse)
{
    installChannel();
    for (const Operation& operation : operations()) {
        // Runs each operation with and without an error message. A missing message is logged as
        // the word null, as in "Error resetting menus: null", and the error code does not appear
        // in the line.
        for (const std::optional<QString>& message :
            { std::optional<QString>(QStringLiteral("Missing required arguments")),
                std::optional<QString>() }) {
            answer = MethodResult::error(QStringLiteral("INVALID_ARGUMENTS"), message);
            // A new capture for each run keeps the expected list at one line; the lines of the
            // previous operation would otherwise be counted too.
            embedder::DebugLogCapture log;
            EXPECT_FALSE(corvane::test::finish(operation.run())) << operation.name;
            EXPECT_EQ(log.lines(),
                QStringList {
                    QString::fromLatin1(operation.errorPrefix) + message.value_or(QStringLiteral("null")) })
                << operation.name;
        }
    }
}

// Unlike an error reply, the lack of an implementation is thrown to the caller. Two routes lead to
// the same exception: no handler on the channel, and a handler that replies "not implemented".
TEST_F(ChannelTest, AHostWithoutTheChannelIsAFailureThatReachesTheCaller)
{
    installChannel();
    host.clearMethodCallHandler();
    EXPECT_THROW(
        corvane::test::finish(Menuloom::addMenuItem("file", "a", "A")), embedder::MissingPluginException);
    answer = MethodResult::notImplemented();
    // The handler was cleared above, so a new one is needed to give the second kind of reply. It
    // records nothing, since the exception is the point.
    host.setMethodCallHandler(
        [this](const MethodCall&, const embedder::MethodReply& reply) { reply.send(answer); });
    EXPECT_THROW(corvane::test::finish(Menuloom::reset()), embedder::MissingPluginException);
}

// With the support flag off, the operations complete with false without touching the channel, so
// they neither throw nor log a host failure.
TEST_F(ChannelTest, WithoutTheNativeHalfEveryOperationAnswersFalseAndSendsNothing)
{
    installChannel(false);
    for (const Operation& operation : operations())
        EXPECT_FALSE(corvane::test::finish(operation.run())) << operation.name;
    // Lets any message still queued be delivered first. Without this, the empty list could merely
    // mean that the host had not been reached yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(calls.empty());
}

// Checks the conversion directly, with no channel involved. The result has two keys, and both are
// present even when the key equivalent is empty.
TEST(MenuloomShortcut, TurnsTriggerAndModifiersIntoTheHostsKeyEquivalent)
{
    struct Row {
        SingleActivator activator;
        QString keyEquivalent;
        ValueList modifiers;
    };
    // Letters come out in lower case, Key_R as "r". Function keys run on from 0xF704 for F1, so F5
    // is 0xF704 + 4 = 0xF708 and F12 is 0xF70F, while F13 lies outside the range and gives an
    // empty text. A key without an equivalent, such as Space, still sends its modifiers. These are
    // listed in the order control, shift, option, command, with alt named option and meta named
    // command.
    const Row rows[] = {
        { { .trigger = Qt::Key_R, .shift = true, .meta = true }, "r", { "shift", "command" } },
        { { .trigger = Qt::Key_F5, .control = true, .alt = true }, QString(QChar(0xF708)),
            { "control", "option" } },
        { { .trigger = Qt::Key_Space, .meta = true }, "", { "command" } },
        { { .trigger = Qt::Key_N, .control = true, .shift = true, .alt = true, .meta = true }, "n",
            { "control", "shift", "option", "command" } },
        { { .trigger = Qt::Key_A }, "a", {} },
        { { .trigger = Qt::Key_Z }, "z", {} },
        { { .trigger = Qt::Key_0 }, "0", {} },
        { { .trigger = Qt::Key_9 }, "9", {} },
        { { .trigger = Qt::Key_Comma }, ",", {} },
        { { .trigger = Qt::Key_Period }, ".", {} },
        { { .trigger = Qt::Key_Slash }, "/", {} },
        { { .trigger = Qt::Key_Semicolon }, ";", {} },
        { { .trigger = Qt::Key_QuoteDbl }, "'", {} },
        { { .trigger = Qt::Key_Apostrophe }, "", {} },
        { { .trigger = Qt::Key_BracketLeft }, "[", {} },
        { { .trigger = Qt::Key_BracketRight }, "]", {} },
        { { .trigger = Qt::Key_Backslash }, "\\", {} },
        { { .trigger = Qt::Key_Minus }, "-", {} },
        { { .trigger = Qt::Key_Equal }, "=", {} },
        { { .trigger = Qt::Key_QuoteLeft }, "`", {} },
        { { .trigger = Qt::Key_F1 }, QString(QChar(0xF704)), {} },
        { { .trigger = Qt::Key_F12 }, QString(QChar(0xF70F)), {} },
        { { .trigger = Qt::Key_F13 }, "", {} },
        { { .trigger = Qt::Key_Delete }, QString(QChar(0x08)), {} },
        { { .trigger = Qt::Key_Escape }, QString(QChar(0x1B)), {} },
        { { .trigger = Qt::Key_Tab }, QString(QChar(0x09)), {} },
        { { .trigger = Qt::Key_Return }, QString(QChar(0x0D)), {} },
        { { .trigger = Qt::Key_Up }, QString(QChar(0xF700)), {} },
        { { .trigger = Qt::Key_Down }, QString(QChar(0xF701)), {} },
        { { .trigger = Qt::Key_Left }, QString(QChar(0xF702)), {} },
        { { .trigger = Qt::Key_Right }, QString(QChar(0xF703)), {} },
        { { .trigger = Qt::Key_Home }, "", {} },
    };
    for (const Row& row : rows) {
        const ValueMap expected { { "keyEquivalent", row.keyEquivalent }, { "keyModifiers", row.modifiers } };
        EXPECT_EQ(Value(SingleActivatorExtension::toMap(row.activator)), Value(expected))
            << "key " << std::hex << row.activator.trigger;
    }
}

// The host's calls to the application.

TEST_F(ChannelTest, AChosenItemReachesTheHandlerWhateverElseTheHostSends)
{
    // The implementation has to be in place before the handler is set, since the facade hands the
    // handler to the current instance.
    installChannel();
    QStringList chosen;
    Menuloom::setMenuItemSelectedHandler([&](const QString& itemId) { chosen << itemId; });
    // A second channel object on the host's side, used for sending. It sets no handler of its own,
    // so the fixture's host object goes on answering the calls of the application.
    embedder::MethodChannel toApp(link.host(), QStringLiteral("menuloom"));

    const MethodResult answered = corvane::test::callAndWait(
        toApp, QStringLiteral("onMenuItemSelected"), ValueMap { { "itemId", "file_open" } });
    // The reply is false although the handler has run. It does not report delivery, so the chosen
    // list is the evidence to look at.
    EXPECT_EQ(answered, MethodResult::success(false));
    EXPECT_EQ(chosen, QStringList { "file_open" });

    // Nothing to choose: no argument, a list, a map without the identifier.
    for (const Value& arguments :
        { Value(), Value(ValueList { "file_open" }), Value(ValueMap { { "id", "x" } }) }) {
        EXPECT_EQ(corvane::test::callAndWait(toApp, QStringLiteral("onMenuItemSelected"), arguments),
            MethodResult::success(false))
            << arguments.debugText().toStdString();
    }
    // An identifier that is not a text fails the call.
    EXPECT_TRUE(corvane::test::callAndWait(toApp, QStringLiteral("onMenuItemSelected"),
        ValueMap { { "itemId",
            3 } }).isError());
    // Still the single entry from the first call: neither the incomplete arguments nor the number
    // in place of a text reached the handler.
    EXPECT_EQ(chosen, QStringList { "file_open" });

    // A later handler replaces the first.
    QStringList later;
    Menuloom::setMenuItemSelectedHandler([&](const QString& itemId) { later << itemId; });
    corvane::test::callAndWait(
        toApp, QStringLiteral("onMenuItemSelected"), ValueMap { { "itemId", "file_close" } });
    EXPECT_EQ(chosen, QStringList { "file_open" });
    EXPECT_EQ(later, QStringList { "file_close" });
}

TEST_F(ChannelTest, TheStandardCommandsAreAnsweredByTheirHandlers)
{
    installChannel();
    embedder::MethodChannel toApp(link.host(), QStringLiteral("menuloom"));
    // The order matters. The expected flags and the recorded names below are matched to these
    // methods by position.
    const char* const methods[] = { "onCutFromMenu", "onCopyFromMenu", "onPasteFromMenu",
        "onSelectAllFromMenu", "onSettingsFromMenu" };
    // Before any handler is set, every command is left to the host.
    for (const char* method : methods)
        EXPECT_EQ(
            corvane::test::callAndWait(toApp, QString::fromLatin1(method)), MethodResult::success(false))
            << method;

    QStringList asked;
    // Makes a handler that notes its name and returns a chosen flag. The name and the flag are
    // captured by value, because the parameters of this function are gone by the time a command
    // arrives. The inner function is a coroutine that reads its captures from the closure, so the
    // stored handler must live until the coroutine ends.
    const auto answering = [&asked](const char* name, bool handled) {
        return [&asked, name, handled]() -> QCoro::Task<bool> {
            asked << QString::fromLatin1(name);
            co_return handled;
        };
    };
    Menuloom::onCut(answering("cut", false));
    Menuloom::onCopy(answering("copy", true));
    Menuloom::onPaste(answering("paste", false));
    Menuloom::onSelectAll(answering("selectAll", true));
    Menuloom::onSettings(answering("settings", true));
    // Mixed flags show that the handler's own result is passed on, since a constant reply would
    // fail at some position.
    const bool expected[] = { false, true, false, true, true };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(corvane::test::callAndWait(toApp, QString::fromLatin1(methods[i])),
            MethodResult::success(expected[i]))
            << methods[i];
    }
    // The list catches what the flags can't: cut and paste both answer false, so swapping their
    // handlers would show up just here. It also proves that each handler ran once.
    EXPECT_EQ(asked, QStringList({ "cut", "copy", "paste", "selectAll", "settings" }));
}

// The handler may suspend. The reply to the host is sent when its task finishes, not when the call
// is received.
TEST_F(ChannelTest, ACommandArrivingWhileTheApplicationIsBusyIsAnsweredWhenItIsDone)
{
    installChannel();
    embedder::Completer<bool> busy;
    // The completer is captured by copy and completed through the original below, so the two
    // copies share one state.
    Menuloom::onPaste([busy]() -> QCoro::Task<bool> { co_return co_await busy; });
    embedder::MethodChannel toApp(link.host(), QStringLiteral("menuloom"));
    std::optional<MethodResult> reply;
    // Sent with a callback instead of callAndWait, which would block here, since the handler can't
    // finish until the test completes it further down.
    toApp.invokeMethod(
        QStringLiteral("onPasteFromMenu"), Value(), [&](MethodResult result) { reply = std::move(result); });
    // The application keeps running its loop; the host hears nothing until the handler is done.
    corvane::test::settleEvents(20);
    // An empty optional means no reply at all, which differs from a reply of false.
    EXPECT_FALSE(reply.has_value());
    busy.complete(true);
    // Asserted because the next line reads the reply. The limit of 5000 turns a lost reply into a
    // failure instead of a hang.
    ASSERT_TRUE(corvane::test::waitUntil([&] { return reply.has_value(); }, 5000));
    EXPECT_EQ(*reply, MethodResult::success(true));
}

// An unknown method gets an explicit error with a code and a message. This differs from a known
// command without a handler, which succeeds with false.
TEST_F(ChannelTest, AnUnknownHostCallIsAnsweredUnimplementedNamingTheMethod)
{
    installChannel();
    embedder::MethodChannel toApp(link.host(), QStringLiteral("menuloom"));
    EXPECT_EQ(corvane::test::callAndWait(toApp, QStringLiteral("onUndoFromMenu")),
        MethodResult::error(
            QStringLiteral("UNIMPLEMENTED"), QStringLiteral("Method onUndoFromMenu not implemented")));
}

namespace {

// A replacement implementation: records what the facade forwards.
class RecordingPlatform final : public MenuloomPlatform {
public:
    // Borrowed from the test, which must keep the list alive for as long as operations run on this
    // object.
    QStringList* forwarded;
    explicit RecordingPlatform(QStringList* log)
        : forwarded(log)
    {
    }
    // Takes the text by value so that the coroutine owns it; a reference to the temporary strings
    // built by the callers could dangle once the coroutine suspends.
    QCoro::Task<bool> record(QString what)
    {
        forwarded->append(what);
        co_return true;
    }
    QCoro::Task<bool> addMenuItem(QString menuId, QString itemId, QString, MenuItemOptions) override
    {
        // Both identifiers are kept, joined by a slash, so the test can see that they arrive in
        // the right order. The other overrides log a single word.
        return record(menuId + '/' + itemId);
    }
    QCoro::Task<bool> addSubmenu(QString, QString submenuId, QString, int, std::optional<QString>) override
    {
        return record(submenuId);
    }
    QCoro::Task<bool> addMenuSeparator(QString, QString itemId, int) override { return record(itemId); }
    QCoro::Task<bool> removeMenuItem(QString itemId) override { return record(itemId); }
    QCoro::Task<bool> updateMenuItem(QString itemId, QString, bool) override { return record(itemId); }
    QCoro::Task<bool> setMenuItemEnabled(QString itemId, bool) override { return record(itemId); }
    QCoro::Task<bool> setMenuItemChecked(QString itemId, bool) override { return record(itemId); }
    QCoro::Task<bool> setSettingsEnabled(bool) override { return record(QStringLiteral("settings")); }
    QCoro::Task<bool> reset() override { return record(QStringLiteral("reset")); }
};

} // namespace

// Shows that the facade depends on the installed instance alone. The replacement overrides the
// operations but none of the handler setters, so setting handlers falls to the base class.
TEST_F(ChannelTest, AReplacedImplementationGetsTheCallsAndIgnoresHandlers)
{
    QStringList forwarded;
    MenuloomPlatform::setInstance(std::make_unique<RecordingPlatform>(&forwarded));
    EXPECT_TRUE(corvane::test::finish(Menuloom::reset()));
    EXPECT_TRUE(corvane::test::finish(Menuloom::addMenuItem("Help", "help_x", "X")));
    bool called = false;
    Menuloom::setMenuItemSelectedHandler([&](const QString&) { called = true; });
    Menuloom::onCopy([&]() -> QCoro::Task<bool> {
        called = true;
        co_return true;
    });
    // The joined entry also shows that the menu identifier is forwarded unchanged, with its
    // capital letter.
    EXPECT_EQ(forwarded, QStringList({ "reset", "Help/help_x" }));
    EXPECT_FALSE(called);
    // The fixture's host is still listening, so an empty list proves that the replaced
    // implementation put nothing on the link.
    EXPECT_TRUE(calls.empty());
}

// Covers the case where the application installs no implementation itself. The facade then makes
// one from the link in AppBinding, and must notice when that link changes.
TEST_F(ChannelTest, TheDefaultImplementationIsMadeOverTheBoundLinkAndFollowsANewOne)
{
    MenuloomPlatform::setInstance(nullptr);
    // With no link bound, the operation fails in the same way as with a host that lacks the
    // channel.
    embedder::AppBinding::install(nullptr, nullptr);
    EXPECT_THROW(corvane::test::finish(Menuloom::reset()), embedder::MissingPluginException);

    embedder::AppBinding::install(&link.app(), nullptr);
    // No instance is set between the failure above and this call, so the failed attempt must not
    // prevent a later one from working.
    EXPECT_TRUE(corvane::test::finish(Menuloom::reset()));
    EXPECT_EQ(calls.size(), 1u);

    // The library started again over another link: the calls follow it, the old host hears nothing more.
    embedder::MessengerLink second;
    embedder::MethodChannel secondHost(second.host(), QStringLiteral("menuloom"));
    int secondCalls = 0;
    // Counts separately and leaves the fixture's calls alone, so the two hosts can be told apart
    // below.
    secondHost.setMethodCallHandler([&](const MethodCall&, const embedder::MethodReply& reply) {
        ++secondCalls;
        reply.success(true);
    });
    embedder::AppBinding::install(&second.app(), nullptr);
    EXPECT_TRUE(corvane::test::finish(Menuloom::reset()));
    EXPECT_EQ(secondCalls, 1);
    // Still 1 from the first link, so the second reset was not sent to both hosts.
    EXPECT_EQ(calls.size(), 1u);
    // The second link is a local variable and dies before the fixture's destructor runs. The
    // instance and the binding are therefore dropped here, while the link they refer to still
    // exists.
    MenuloomPlatform::setInstance(nullptr);
    embedder::AppBinding::install(nullptr, nullptr);
}

// Handlers belong to the implementation they were set on. Removing it removes them, and later host
// calls get an ordinary reply of false instead of an error or a call into a dead object.
TEST_F(ChannelTest, OnceTheImplementationIsGoneTheHostsCallsFindNoHandlers)
{
    installChannel();
    QStringList chosen;
    Menuloom::setMenuItemSelectedHandler([&](const QString& itemId) { chosen << itemId; });
    Menuloom::onCopy([]() -> QCoro::Task<bool> { co_return true; });
    MenuloomPlatform::setInstance(nullptr);
    embedder::MethodChannel toApp(link.host(), QStringLiteral("menuloom"));
    // The handler set above would have answered true, so false shows that it is no longer reached.
    EXPECT_EQ(
        corvane::test::callAndWait(toApp, QStringLiteral("onCopyFromMenu")), MethodResult::success(false));
    EXPECT_EQ(corvane::test::callAndWait(
                  toApp, QStringLiteral("onMenuItemSelected"), ValueMap { { "itemId", "file_open" } }),
        MethodResult::success(false));
    // For item selection the reply is false with or without a handler, so the empty list is what
    // shows that the handler did not run.
    EXPECT_TRUE(chosen.isEmpty());
}
