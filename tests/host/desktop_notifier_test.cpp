/*
 * Exercises the desktop notifier over a D-Bus daemon started for the test, with a fake
 * notification server on one connection and the notifier on another. The fixture registers the
 * server first; a test then posts through show() and compares the returned method result with the
 * notifications the server recorded. Changing the server's capabilities or failure text between
 * calls steers its next answer. Some cases leave the fixture's ready-made notifier aside, to look
 * up the session bus, meet a missing bus or go through the main window's method channel.
 */
#include "host/desktop_notifier.h"
#include "host/main_window.h"
#include "host/session_bus.h"

#include "fake_notification_server.h"

#include "app/platform/app_channels.h"
#include "tests/embedder/call_and_wait.h"
#include "tests/support/test_support.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::host;
using embedder::MethodResult;
using embedder::Value;
using embedder::ValueMap;

namespace {

class DesktopNotifierTest : public ::testing::Test {
protected:
    // The bus is a member, so its daemon has started or failed before SetUp runs. Skipping here
    // keeps the test body from running without a server.
    void SetUp() override
    {
        if (!bus.isRunning())
            GTEST_SKIP() << "dbus-daemon could not be started";
        server.serveOn(bus.connect(QStringLiteral("notification-server")));
    }

    // Each call makes a new notifier, but the connection name is fixed, and Qt hands back the
    // existing connection for a name already in use. The temporary lives to the end of the calling
    // expression, so waitFor finishes before it is destroyed.
    DesktopNotifier notifier(bool active = false)
    {
        DesktopNotifier::Options options;
        options.connection = bus.connect(QStringLiteral("notification-client"));
        // Captured by value because the parameter is gone when the notifier asks.
        options.isApplicationActive = [active] { return active; };
        return DesktopNotifier(options);
    }

    // Members are destroyed in reverse order: the server object goes first, and only then does the
    // bus close its connections and stop the daemon.
    test::PrivateBus bus;
    test::FakeNotificationServer server;
};

} // namespace

TEST_F(DesktopNotifierTest, PostsANotificationWithTitleBodyAndSound)
{
    EXPECT_EQ(QCoro::waitFor(
                  notifier().show(QStringLiteral("App Corvane"), QStringLiteral("Build finished"), false)),
        MethodResult::success(Value()));
    ASSERT_EQ(server.received.size(), 1u);
    const auto& shown = server.received.front();
    EXPECT_EQ(shown.appName, QStringLiteral("App Corvane"));
    EXPECT_EQ(shown.summary, QStringLiteral("App Corvane"));
    EXPECT_EQ(shown.body, QStringLiteral("Build finished"));
    EXPECT_EQ(shown.replacesId, 0u);
    EXPECT_EQ(
        shown.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
}

TEST_F(DesktopNotifierTest, SkipsWhileActiveUnlessForced)
{
    // A skipped notification still returns success, so only the server's record tells a skip from
    // a post.
    EXPECT_EQ(QCoro::waitFor(notifier(true).show(QStringLiteral("t"), QStringLiteral("b"), false)),
        MethodResult::success(Value()));
    EXPECT_TRUE(server.received.empty());
    EXPECT_EQ(QCoro::waitFor(notifier(true).show(QStringLiteral("t"), QStringLiteral("b"), true)),
        MethodResult::success(Value()));
    EXPECT_EQ(server.received.size(), 1u);
}

TEST_F(DesktopNotifierTest, MarkupInTheBodyIsEscapedOnlyForServersThatReadIt)
{
    const QString body = QStringLiteral("<a href=\"x\">done</a> & <b>ok</b>");
    QCoro::waitFor(notifier().show(QStringLiteral("t"), body, false));
    // Dropping body-markup makes this a server that shows text literally, where escaped characters
    // would appear as entities.
    server.capabilities = { QStringLiteral("body") };
    QCoro::waitFor(notifier().show(QStringLiteral("t"), body, false));
    ASSERT_EQ(server.received.size(), 2u);
    // Only the angle brackets and ampersands are rewritten; the double quotes stay as typed.
    EXPECT_EQ(server.received[0].body,
        QStringLiteral("&lt;a href=\"x\"&gt;done&lt;/a&gt; &amp; &lt;b&gt;ok&lt;/b&gt;"));
    EXPECT_EQ(server.received[1].body, body);
}

TEST_F(DesktopNotifierTest, TwoIdenticalCallsPostTwoNotifications)
{
    QCoro::waitFor(notifier().show(QStringLiteral("t"), QStringLiteral("same"), false));
    QCoro::waitFor(notifier().show(QStringLiteral("t"), QStringLiteral("same"), false));
    EXPECT_EQ(server.received.size(), 2u);
}

TEST_F(DesktopNotifierTest, FailuresAreReportedWithTheirCodes)
{
    // With no body capability, non-empty text is an error instead of being dropped silently.
    server.capabilities = { QStringLiteral("actions") };
    EXPECT_EQ(QCoro::waitFor(notifier().show(QStringLiteral("t"), QStringLiteral("text"), false)),
        MethodResult::error(QStringLiteral("post_failed"),
            QStringLiteral("The desktop notification server cannot show the notification's text.")));
    EXPECT_EQ(QCoro::waitFor(notifier().show(QStringLiteral("t"), QString(), false)),
        MethodResult::success(Value()))
        << "a notification without text needs no body support";

    // Body support is back so that the call gets past the capability check and the error comes
    // from Notify itself, whose message must arrive unchanged.
    server.capabilities = { QStringLiteral("body") };
    server.notifyFailure = QStringLiteral("Too many notifications.");
    EXPECT_EQ(QCoro::waitFor(notifier().show(QStringLiteral("t"), QStringLiteral("text"), false)),
        MethodResult::error(QStringLiteral("post_failed"), QStringLiteral("Too many notifications.")));
}

TEST_F(DesktopNotifierTest, NoServerOnTheBusIsAFailedRequest)
{
    // The name is the one SetUp used, so this is the very connection that owns the service. A
    // different connection could not release the name.
    QDBusConnection serverConnection = bus.connect(QStringLiteral("notification-server"));
    serverConnection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    const MethodResult result
        = QCoro::waitFor(notifier().show(QStringLiteral("t"), QStringLiteral("b"), false));
    ASSERT_TRUE(result.isError());
    // The code differs from post_failed, which is for a server that is present but cannot show or
    // refuses the notification.
    EXPECT_EQ(result.error().code, QStringLiteral("auth_failed"));
    EXPECT_TRUE(
        result.error().message.value_or(QString()).contains(QStringLiteral("org.freedesktop.Notifications")))
        << result.debugText().toStdString();
}

TEST_F(DesktopNotifierTest, ByDefaultTheSessionBusIsFoundWhenANotificationIsShown)
{
    // The process's session bus is made once; a test run that already made it cannot name another.
    if (!QDBusConnection(QStringLiteral("qt_default_session_bus")).name().isEmpty())
        GTEST_SKIP() << "this process already has its session bus";
    // The connection option is left unset, which sends the notifier to the session bus.
    DesktopNotifier::Options options;
    options.isApplicationActive = [] { return false; };
    // Made before the session bus is this test's bus: the notifier must not have looked it up yet.
    const DesktopNotifier notifier(options);
    // An unset variable and an empty one are different states, so the optional records which one
    // to restore.
    const std::optional<QByteArray> savedAddress = qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS")
        ? std::optional(qgetenv("DBUS_SESSION_BUS_ADDRESS"))
        : std::nullopt;
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    {
        // As the program does: the connection is made on another thread, then used on this one.
        const SessionBusConnector connecting;
    }
    const MethodResult result
        = QCoro::waitFor(notifier.show(QStringLiteral("Build finished"), QStringLiteral("All green"), false));
    // Restored before the checks, because a failing ASSERT returns at once and would leave the
    // changed address to later tests in the process.
    if (savedAddress)
        qputenv("DBUS_SESSION_BUS_ADDRESS", *savedAddress);
    else
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(result, MethodResult::success(Value())) << result.debugText().toStdString();
    ASSERT_EQ(server.received.size(), 1u);
    EXPECT_EQ(server.received[0].summary, QStringLiteral("Build finished"));
    EXPECT_EQ(server.received[0].body, QStringLiteral("All green"));
}

// Needs no daemon, so it stands outside the fixture and also runs where dbus-daemon cannot be
// started.
TEST(DesktopNotifier, NoBusAtAllIsAFailedRequest)
{
    DesktopNotifier::Options options;
    options.connection = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/corvane-test-bus"), QStringLiteral("no-bus"));
    options.isApplicationActive = [] { return false; };
    const MethodResult result
        = QCoro::waitFor(DesktopNotifier(options).show(QStringLiteral("t"), QStringLiteral("b"), false));
    // The connection name is process-wide, so it is released before an ASSERT can leave the test.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
    ASSERT_TRUE(result.isError());
    EXPECT_EQ(result.error().code, QStringLiteral("auth_failed"));
    EXPECT_FALSE(result.error().message.value_or(QString()).isEmpty());
}

TEST_F(DesktopNotifierTest, TheNotificationsChannelReadsItsArgumentsLeniently)
{
    MainWindowOptions options;
    options.startApplication = [](embedder::Engine&) { return true; };
    options.notifications.connection = bus.connect(QStringLiteral("notification-client"));
    bool active = false;
    // Captured by reference, so changing the local later changes the answer for the same window.
    options.notifications.isApplicationActive = [&] { return active; };
    MainWindow window(options);
    embedder::MethodChannel app(window.engine().link().app(), appChannelName("/notifications"));
    auto call
        = [&](const QString& method, const Value& args) { return test::callAndWait(app, method, args); };

    // With no arguments at all the title falls back to the application's name and the body is
    // empty.
    EXPECT_EQ(call(QStringLiteral("show"), Value()), MethodResult::success(Value()));
    ASSERT_EQ(server.received.size(), 1u);
    EXPECT_EQ(server.received[0].summary, QStringLiteral("App Corvane"));
    EXPECT_EQ(server.received[0].body, QString());

    // The number 12 is not converted to the text "12"; the default title is used instead.
    EXPECT_EQ(call(QStringLiteral("show"), Value(ValueMap { { "title", 12 }, { "body", "Tests passed" } })),
        MethodResult::success(Value()));
    ASSERT_EQ(server.received.size(), 2u);
    EXPECT_EQ(server.received[1].summary, QStringLiteral("App Corvane")) << "a title that is a number";

    // From here a post needs force: the text "yes" leaves the count at 2, and a real true raises
    // it to 3.
    active = true;
    EXPECT_EQ(call(QStringLiteral("show"), Value(ValueMap { { "body", "x" }, { "force", "yes" } })),
        MethodResult::success(Value()));
    EXPECT_EQ(server.received.size(), 2u) << "a force that is text counts as false";
    EXPECT_EQ(call(QStringLiteral("show"), Value(ValueMap { { "body", "x" }, { "force", true } })),
        MethodResult::success(Value()));
    EXPECT_EQ(server.received.size(), 3u);

    EXPECT_EQ(call(QStringLiteral("dismiss"), Value()), MethodResult::notImplemented());
}

// An agent's summary is outside text: whatever it holds, the message stays valid on the bus and
// the program goes on.
TEST_F(DesktopNotifierTest, TextThatIsNotValidOnTheBusIsPostedWithoutEndingTheProgram)
{
    // D-Bus strings must be valid UTF-8 without a null character. The body holds a null, a lone
    // high surrogate and an escape character, and the title begins with a lone low surrogate.
    const QString body = QStringLiteral("before") + QChar(u'\0') + QStringLiteral("after ") + QChar(0xD800)
        + QStringLiteral(" \x1b[31mred");
    const MethodResult result
        = QCoro::waitFor(notifier().show(QChar(0xDC00) + QStringLiteral("title"), body, false));
    EXPECT_EQ(result, MethodResult::success(Value()));
    ASSERT_EQ(server.received.size(), 1u);
    // Only the part before the first bad character is fixed here; how the rest is replaced or cut
    // is left open.
    EXPECT_TRUE(server.received.front().body.startsWith(QStringLiteral("before")));
}
