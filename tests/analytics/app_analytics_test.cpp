// Usage events against a capture endpoint on the loopback interface: the payload's keys and
// order, the anonymous id file, the time limit, and every way analytics stay off.
#include "app/analytics/app_analytics.h"

#include "app/net/http_client.h"
#include "app/util/clock.h"
#include "tests/support/loopback_server.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace corvane::test {
namespace {

// The key is 47 characters long, 4 of prefix and 43 repeated ones, and the same constant is
// compared with `api_key` in the captured body.
const QString kKey = QStringLiteral("phc_") + QString(43, QLatin1Char('k'));

// Every test gets its own home folder, loopback server, preferences and client. The capture route
// only stores the socket and does not answer, so a send stays in flight until `bodyOf` replies to
// it or the time limit ends it.
class AnalyticsTest : public ::testing::Test {
protected:
    AnalyticsTest()
    {
        server.route(
            "/capture/", [this](QTcpSocket* socket, const QByteArray&) { sockets.push_back(socket); });
    }

    // With the defaults these settings leave analytics on; a test that wants them off changes a
    // single thing. Preferences and client are the fixture's own objects, shared rather than
    // copied, so an opt-out written to `preferences` after this call still reaches the returned
    // start.
    AnalyticsStart start(std::optional<QString> switchVariable = std::nullopt, bool developmentBuild = false)
    {
        AnalyticsStart start;
        start.version = QStringLiteral("1.4.0");
        start.build = QStringLiteral("140");
        start.settings.projectKey = kKey;
        start.settings.captureUrl = QUrl(QString::fromLatin1(server.url("/capture/")));
        start.settings.developmentBuild = developmentBuild;
        start.home = home.path();
        start.switchVariable = std::move(switchVariable);
        start.preferences = preferences;
        start.httpClient = client;
        return start;
    }

    // The JSON body of the request that `socket` carried, once it has arrived whole; then the
    // request is answered and the connection closed, so each request comes on its own.
    Json bodyOf(QTcpSocket* socket, const QByteArray& head)
    {
        // Header names are matched without regard to case. A head without this header gives an
        // empty capture, which converts to 0, and the wait below then ends at once.
        static const QRegularExpression length(QStringLiteral("(?i)content-length:\\s*(\\d+)"));
        const qsizetype expected = length.match(QString::fromLatin1(head)).captured(1).toLongLong();
        // The head can be there before the rest of the body, so this waits for the announced
        // number of bytes; half an object would not parse.
        EXPECT_TRUE(waitUntil([&] { return server.received(socket).size() >= expected; }));
        const QByteArray body = server.received(socket);
        LoopbackServer::reply(socket, 200, "{\"status\":1}", "Connection: close\r\n");
        socket->disconnectFromHost();
        return Json::parse(body.toStdString());
    }

    // This must stay the same path that `AnalyticsStart::home` leads to, because tests compare the
    // file's content with the id that was sent.
    QString idFile() const { return home.file(QStringLiteral(".vellmarch/uuid")); }

    TempDir home;
    LoopbackServer server;
    // Sockets are in order of arrival, and the tests pair `sockets[i]` with `server.requests[i]`.
    // The vector does not own them.
    std::vector<QTcpSocket*> sockets;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    std::shared_ptr<HttpClient> client = std::make_shared<NetworkHttpClient>();
};

// Keys come back in iteration order, so comparing the result with a list checks the order too. The
// expected lists are not alphabetical ("event" stands before "distinct_id"), so they only match
// while `Json` keeps the order of insertion.
std::vector<std::string> keysOf(const Json& object)
{
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items())
        keys.push_back(key);
    return keys;
}

TEST_F(AnalyticsTest, EventReachesTheEndpointWithOrderedKeys)
{
    const std::shared_ptr<AppAnalytics> analytics = AppAnalytics::create(start());
    ASSERT_TRUE(analytics->enabled());
    analytics->projectCreated(
        std::chrono::milliseconds(1534), QStringLiteral("cli"), { "claude", "vscode" }, false);
    // The send is counted before the event loop has turned, so a caller can see it as soon as the
    // call returns.
    EXPECT_EQ(analytics->sendsInFlight(), 1u);

    ASSERT_TRUE(waitUntil([&] { return !server.requests.isEmpty(); }));
    const QByteArray head = server.requests.first();
    EXPECT_TRUE(head.startsWith("POST /capture/ HTTP/1.1"));
    EXPECT_TRUE(head.toLower().contains("content-type: application/json"));
    const Json body = bodyOf(sockets.front(), head);

    EXPECT_EQ(keysOf(body), (std::vector<std::string> { "api_key", "event", "distinct_id", "properties" }));
    EXPECT_EQ(body["api_key"], kKey.toStdString());
    EXPECT_EQ(body["event"], "app_corvane.project_created");
    // The file is compared whole with the id that was sent, so it must hold the id alone, without
    // a line break at the end.
    const QString id = QString::fromUtf8(readFile(idFile()));
    EXPECT_EQ(body["distinct_id"], id.toStdString());
    const Json& properties = body["properties"];
    EXPECT_EQ(keysOf(properties),
        (std::vector<std::string> { "$lib", "$lib_version", "app_version", "app_build", "platform",
            "os_version", "qt_version", "is_debug", "ides", "success", "duration_ms", "failure_stage" }));
    EXPECT_EQ(properties["$lib"], "app_corvane");
    EXPECT_EQ(properties["$lib_version"], "1.4.0");
    EXPECT_EQ(properties["app_build"], "140");
    EXPECT_EQ(properties["platform"], "Linux");
    EXPECT_EQ(properties["is_debug"], false);
    EXPECT_EQ(properties["ides"], Json::parse(R"(["claude","vscode"])"));
    EXPECT_EQ(properties["success"], false);
    EXPECT_EQ(properties["duration_ms"], 1534);
    EXPECT_EQ(properties["failure_stage"], "cli");

    // The answer given in `bodyOf` is what lets the count fall back to 0.
    EXPECT_TRUE(waitUntil([&] { return analytics->sendsInFlight() == 0; }));
}

TEST_F(AnalyticsTest, AppOpenedAndProjectOpenedProperties)
{
    const std::shared_ptr<AppAnalytics> analytics = AppAnalytics::create(start());
    analytics->appOpened(3, { { "flutter", "host" }, { "vellmarchCli", "missing" } }, true);
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 1; }));
    const Json opened = bodyOf(sockets[0], server.requests[0]);
    EXPECT_EQ(opened["event"], "app_corvane.app_opened");
    EXPECT_EQ(opened["properties"]["toolchain_setup_required"], true);
    EXPECT_EQ(
        opened["properties"]["tool_sources"], Json::parse(R"({"flutter":"host","vellmarchCli":"missing"})"));
    EXPECT_EQ(opened["properties"]["recent_project_count"], 3);

    analytics->projectOpened();
    // `requests` keeps growing, so the second event is at index 1 and the wait is for a size of 2,
    // not for a list that is no longer empty.
    ASSERT_TRUE(waitUntil([&] { return server.requests.size() == 2; }));
    const Json project = bodyOf(sockets[1], server.requests[1]);
    EXPECT_EQ(project["event"], "app_corvane.project_opened");
    // Eight is the number of shared properties, from `$lib` to `is_debug` in the list of the first
    // test; this event adds none of its own.
    EXPECT_EQ(project["properties"].size(), 8u);
}

TEST_F(AnalyticsTest, NothingIsSentWhileOff)
{
    // Each row turns analytics off in one way, and its label tells which row failed.
    struct Row {
        const char* label;
        std::function<void(AnalyticsStart&)> change;
    };
    // The opt-out row has to stay last: it ignores its argument and writes to the fixture's
    // preferences, which later starts share, so any row after it would be off whatever its own
    // change did.
    const Row rows[] = {
        { "no key", [](AnalyticsStart& s) { s.settings.projectKey.clear(); } },
        { "no capture address", [](AnalyticsStart& s) { s.settings.captureUrl = QUrl(); } },
        { "switched off", [](AnalyticsStart& s) { s.switchVariable = QStringLiteral("0"); } },
        { "development build", [](AnalyticsStart& s) { s.settings.developmentBuild = true; } },
        { "user opted out",
            [this](AnalyticsStart&) { preferences->setBool(AppAnalytics::kEnabledPreferenceKey, false); } },
    };
    for (const Row& row : rows) {
        AnalyticsStart settings = start();
        row.change(settings);
        const std::shared_ptr<AppAnalytics> analytics = AppAnalytics::create(settings);
        EXPECT_FALSE(analytics->enabled()) << row.label;
        analytics->appOpened(1, {}, false);
        analytics->projectOpened();
        EXPECT_EQ(analytics->sendsInFlight(), 0u) << row.label;
    }
    // A turn of the loop for any connection that would have been made.
    QCoreApplication::processEvents();
    // The counts above show that no send was begun; these checks show that nothing reached the
    // server by another way either.
    EXPECT_FALSE(server.hasPendingConnections());
    EXPECT_TRUE(server.requests.isEmpty());
    // Without analytics no id is made either.
    EXPECT_FALSE(QFileInfo::exists(idFile()));
}

// The switch value "1" outweighs the development build, which without it stays off (see the row in
// the test above). The events still say `is_debug`, so they can be told apart.
TEST_F(AnalyticsTest, DevelopmentBuildSendsWhenSwitchedOn)
{
    const std::shared_ptr<AppAnalytics> analytics = AppAnalytics::create(start(QStringLiteral("1"), true));
    ASSERT_TRUE(analytics->enabled());
    EXPECT_EQ(analytics->context().properties()["is_debug"], true);
    analytics->projectOpened();
    EXPECT_TRUE(waitUntil([&] { return server.requests.size() == 1; }));
}

TEST_F(AnalyticsTest, UnansweredSendEndsAtTheTimeLimit)
{
    // The test clock is in place before the send starts, so the limit runs on it and only moves
    // with `advance`, however long the request takes to arrive.
    TestClock clock;
    ScopedClock scoped(clock);
    const std::shared_ptr<AppAnalytics> analytics = AppAnalytics::create(start());
    analytics->projectOpened();
    ASSERT_TRUE(waitUntil([&] { return !server.requests.isEmpty(); }));
    // 1990 ms leave the send in flight and 10 more, 2000 in all, end it. The limit therefore lies
    // above 1990 ms and no higher than 2000 ms.
    clock.advance(std::chrono::milliseconds(1990));
    QCoreApplication::processEvents();
    EXPECT_EQ(analytics->sendsInFlight(), 1u);
    clock.advance(std::chrono::milliseconds(10));
    EXPECT_TRUE(waitUntil([&] { return analytics->sendsInFlight() == 0; }));
}

TEST_F(AnalyticsTest, RefusedConnectionIsDroppedQuietly)
{
    // The settings are made before the server closes, because they take the address from it;
    // afterwards nothing listens on that port and the connection is refused.
    AnalyticsStart settings = start();
    server.close();
    const std::shared_ptr<AppAnalytics> analytics = AppAnalytics::create(settings);
    analytics->projectOpened();
    EXPECT_TRUE(waitUntil([&] { return analytics->sendsInFlight() == 0; }));
}

TEST_F(AnalyticsTest, SendOutlivesTheInstanceThatStartedIt)
{
    std::shared_ptr<AppAnalytics> analytics = AppAnalytics::create(start());
    analytics->projectOpened();
    // This drops the test's only reference while the request has not yet been seen by the server.
    // The send has to keep alive whatever it still needs.
    analytics.reset();
    ASSERT_TRUE(waitUntil([&] { return !server.requests.isEmpty(); }));
    EXPECT_EQ(bodyOf(sockets.front(), server.requests.first())["event"], "app_corvane.project_opened");
}

TEST(AnalyticsId, ReadCreatedOrUnknown)
{
    TempDir home;
    const QString file = home.file(QStringLiteral(".vellmarch/uuid"));
    // The third group must start with 4 and the fourth with 8, 9, a or b, which are the version
    // and variant marks of a random UUID.
    const QRegularExpression shape(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

    // Made once, then read back the same.
    const std::optional<QString> made = readOrCreateAnalyticsUserId(home.path());
    ASSERT_TRUE(made);
    EXPECT_TRUE(shape.match(*made).hasMatch()) << qPrintable(*made);
    EXPECT_EQ(readFile(file), made->toUtf8());
    EXPECT_EQ(readOrCreateAnalyticsUserId(home.path()), made);

    // White space around a stored id is cut off when it is read, so a file edited by hand keeps
    // its id.
    home.write(QStringLiteral(".vellmarch/uuid"), "  5d1f6c1e-0000-4000-8000-00000000abcd \n");
    EXPECT_EQ(readOrCreateAnalyticsUserId(home.path()), "5d1f6c1e-0000-4000-8000-00000000abcd");

    // A file of white space alone counts as having no id: a new one is made and written over it.
    home.write(QStringLiteral(".vellmarch/uuid"), " \n\t");
    const std::optional<QString> renewed = readOrCreateAnalyticsUserId(home.path());
    ASSERT_TRUE(renewed);
    EXPECT_TRUE(shape.match(*renewed).hasMatch());
    EXPECT_EQ(readFile(file), renewed->toUtf8());

    // Without a home folder there is nowhere to keep an id, and the answer is none rather than one
    // that would change at each start.
    EXPECT_EQ(readOrCreateAnalyticsUserId(std::nullopt), std::nullopt);

    // A file where the folder belongs cannot hold the id: nothing is written.
    TempDir blocked;
    blocked.write(QStringLiteral(".vellmarch"), "not a folder");
    EXPECT_EQ(readOrCreateAnalyticsUserId(blocked.path()), std::nullopt);
    EXPECT_EQ(readFile(blocked.file(QStringLiteral(".vellmarch"))), "not a folder");
}

// When no id can be stored the events share the word "unknown". Both ways there are tried with the
// same settings: a file in the folder's place, then no home at all.
TEST(AnalyticsId, UnknownWhenTheIdCannotBeKept)
{
    TempDir blocked;
    blocked.write(QStringLiteral(".vellmarch"), "");
    AnalyticsStart start;
    start.settings.projectKey = kKey;
    start.settings.captureUrl = QUrl(QStringLiteral("http://127.0.0.1:9/capture/"));
    start.settings.developmentBuild = false;
    start.home = blocked.path();
    start.switchVariable.reset();
    start.preferences = std::make_shared<MemoryPreferences>();
    EXPECT_EQ(AppAnalytics::create(start)->distinctId(), "unknown");
    start.home.reset();
    EXPECT_EQ(AppAnalytics::create(start)->distinctId(), "unknown");
}

// Position 14 opens the third group (8 + 1 + 4 + 1) and position 19 the fourth (14 + 4 + 1). The
// set drops duplicates, so a repeated id would leave fewer than 64.
TEST(AnalyticsId, GeneratedIdsAreVersionFour)
{
    std::set<QString> seen;
    for (int i = 0; i < 64; ++i) {
        const QString id = generateUuidV4();
        ASSERT_EQ(id.size(), 36);
        EXPECT_EQ(id[14], QLatin1Char('4')) << qPrintable(id);
        EXPECT_TRUE(QStringLiteral("89ab").contains(id[19])) << qPrintable(id);
        EXPECT_EQ(id, id.toLower());
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 64u);
}

// The instance is shared by the whole process, so the first checks need that no earlier test left
// one installed. Installing null at the end brings back the disabled one for the tests that
// follow.
TEST(AnalyticsInstance, DisabledUntilInstalled)
{
    EXPECT_FALSE(appAnalytics().enabled());
    EXPECT_EQ(appAnalytics().distinctId(), "unknown");
    auto installed = std::make_shared<AppAnalytics>(
        std::make_shared<NoopTransport>(), AnalyticsContext(), QStringLiteral("abc"), true);
    installAppAnalytics(installed);
    // Comparing addresses shows that the installed object itself is used, not a copy of it.
    EXPECT_EQ(&appAnalytics(), installed.get());
    installAppAnalytics(nullptr);
    EXPECT_FALSE(appAnalytics().enabled());
}

} // namespace
} // namespace corvane::test
