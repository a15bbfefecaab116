// Which app the preview shows, when the controller launches it, and the verification codes the
// server prints: the controller against a fake runner over its real socket.

#include "tests/runner_actions/attached_controller.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

// A runner snapshot in the running stage with these apps; the preview app is configured to launch
// itself unless `autoLaunch` says otherwise.
FakeJson snapshotWith(
    FakeJson apps, bool canLaunch, FakeJson urls = FakeJson::object(), FakeJson running = FakeJson::array())
{
    // The lists and maps are taken by value and moved in, so a caller's own array stays usable.
    // The address map is keyed by app id and the running list holds app ids, so both must use ids
    // that also occur in the apps.
    return FakeJson { { "stage", "running" }, { "exitCode", nullptr }, { "canLaunchFlutterApps", canLaunch },
        { "serverEntries", FakeJson::array() }, { "activeOperations", FakeJson::array() },
        { "flutterApps", std::move(apps) }, { "flutterLines", FakeJson::object() },
        { "runningFlutterApps", std::move(running) }, { "launchingFlutterApps", FakeJson::array() },
        { "flutterAppUrls", std::move(urls) } };
}

// The device matters when no app has an address: an app on "web-server" is then preferred as the
// preview over one on "chrome" or "macos".
FakeJson app(const char* id, const char* name, bool autoLaunch, const char* device)
{
    return FakeJson { { "id", id }, { "name", name }, { "autoLaunch", autoLaunch }, { "device", device } };
}

// Adds a count of the launch requests and a way to wait long enough to show that no further launch
// was asked for.
class actionsPreview : public AttachedController {
protected:
    // Asks the runner afresh at each call. A request still on its way is not counted, so a test
    // pumps or settles before it relies on the number.
    size_t launches() { return requestsOf("launchFlutterApp").size(); }
    // Lets events and requests settle while the test clock moves, until a line the runner sends
    // now has come through: whatever the controller asked before has reached the runner by then.
    void settle()
    {
        // The pump has to come first: a sentinel sent at once could overtake a launch request the
        // controller has not made yet.
        pumpFor(500ms);
        // The number keeps the texts apart. With a fixed text, a second call could be satisfied by
        // the line left over from the first and return too early.
        const QString sentinel = QStringLiteral("settled %1").arg(++m_settled);
        // A failed ASSERT in a helper leaves only the helper; the failure is recorded, but the
        // calling test goes on.
        ASSERT_TRUE(emitEvent(FakeJson { { "event", "log" }, { "message", sentinel.toStdString() } }));
        ASSERT_TRUE(pumpUntil([&] { return hasLine(sentinel); }));
    }
    // Starts at zero in each test, because GoogleTest builds a new fixture object for each one.
    int m_settled = 0;
};

TEST_F(actionsPreview, AnAppThatLaunchesItselfIsLaunchedOnlyForARunnerStartedElsewhere)
{
    // One case: who starts the runner, whether the app is marked as launching itself, and how many
    // launch requests the runner must then have received.
    struct Row {
        const char* name;
        bool ownRunner;
        bool autoLaunch;
        size_t launches;
    };
    // The first two rows differ only in the app's flag, the first and third only in who started
    // the runner. So a self-launching app gets no request from the controller that launched the
    // runner, but one when the runner came from elsewhere.
    const std::vector<Row> rows {
        { "own runner, self-launching app", true, true, 0 },
        { "own runner, app waiting to be launched", true, false, 1 },
        { "runner started elsewhere, self-launching app", false, true, 1 },
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Launching is permitted in every row, so a count of zero cannot come from that flag.
        const FakeJson scenario { { "snapshot",
            snapshotWith(FakeJson::array({ app("web", "Shop", row.autoLaunch, "web-server") }), true) } };
        // The controller is reused from row to row, so each row opens a project of its own: row0,
        // row1, row2.
        const QString name = QStringLiteral("row%1").arg(index++);
        ASSERT_TRUE(row.ownRunner ? launchOwn(scenario, true, name) : attachOutside(scenario, true, name));
        // Needed above all for the row that expects no launch: without the wait, a zero could just
        // mean that the request had not arrived yet.
        settle();
        const std::vector<FakeJson> sent = requestsOf("launchFlutterApp");
        // An ASSERT, because the next step reads the first element, which an empty vector does not
        // have.
        ASSERT_EQ(sent.size(), row.launches);
        if (row.launches) {
            EXPECT_EQ(sent.front()["params"], (FakeJson { { "appId", "web" } }));
            // The fake answers with a served address: the preview gets it.
            ASSERT_TRUE(pumpUntil([&] { return controller->previewReady(); }));
            EXPECT_EQ(controller->previewApp()->config().id, QStringLiteral("web"));
        }
        // The controller stops following before the outside runner is ended. Clearing the pointer
        // afterwards matters too, since runner() sends its commands to the outside runner for as
        // long as one is set.
        Running<void> stopping(controller->stop());
        ASSERT_TRUE(pumpUntil([&] { return stopping.finished(); }));
        outside.reset();
    }
}

TEST_F(actionsPreview, NoLaunchWhileTheRunnerMayNotLaunchAppsOrIsNotRunning)
{
    // An outside runner with an app that does not launch itself would otherwise call for a launch,
    // so the missing permission alone holds it back here.
    ASSERT_TRUE(attachOutside(FakeJson {
        { "snapshot", snapshotWith(FakeJson::array({ app("web", "Shop", false, "web-server") }), false) } }));
    settle();
    EXPECT_EQ(launches(), 0u);
    // The status speaks of launching although nothing was requested: the controller goes on
    // waiting for the app.
    EXPECT_EQ(controller->phase(), PreviewPhase::loadingApp);
    EXPECT_EQ(controller->serverStatus().label, QStringLiteral("Launching Shop"));
}

TEST_F(actionsPreview, ARunnerThatLaunchesItsAppsServesTheClientPageAtTheAddressItReports)
{
    // This option makes the fake start its apps itself; the default scenario used by launchOwn
    // does not.
    ASSERT_TRUE(launchOwn(FakeJson { { "autoLaunchApps", true } }));
    ASSERT_TRUE(pumpUntil([&] { return controller->previewReady(); }));
    // The app launched itself: nothing was asked of the runner.
    EXPECT_EQ(launches(), 0u);
    const std::optional<QUrl> url = controller->previewUrl();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->host(), QStringLiteral("127.0.0.1"));

    QNetworkAccessManager network;
    // The reply arrives through the event loop, so the loop is pumped until it is finished.
    // Returns the HTTP status and the body.
    const auto fetch = [&](const QUrl& address) {
        QNetworkReply* reply = network.get(QNetworkRequest(address));
        EXPECT_TRUE(pumpUntil([&] { return reply->isFinished(); }));
        // Only schedules the deletion for the event loop, so the reply can still be read in the
        // return statement below.
        reply->deleteLater();
        // Without an HTTP answer the attribute is empty and becomes 0, which fails the status
        // checks.
        return std::make_pair(
            reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll());
    };
    const auto [status, page] = fetch(*url);
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(page.contains("<title>Shop</title>"));
    EXPECT_TRUE(page.contains("window.$dartRunMain")) << page.toStdString();
    EXPECT_TRUE(page.contains("flutter-view"));
    // Resolving an absolute path keeps the host and port of the preview address. The 404 shows
    // that the server does not answer every path with the page.
    EXPECT_EQ(fetch(url->resolved(QUrl(QStringLiteral("/missing.js")))).first, 404);
}

TEST_F(actionsPreview, TheLaunchWaitsForTheRunningStage)
{
    // The helper must not wait for the running state, because this runner stays in its starting
    // stage until the test moves it on.
    ASSERT_TRUE(attachOutside(FakeJson { { "runningAfterMs", -1 } }, false));
    ASSERT_TRUE(pumpUntil([&] { return controller->runnerStage() == RunnerStage::starting; }));
    settle();
    EXPECT_EQ(launches(), 0u);
    EXPECT_EQ(controller->phase(), PreviewPhase::waitingForServer);

    ASSERT_EQ(runner(FakeJson { { "cmd", "setStage" }, { "stage", "running" } })["ok"], true);
    ASSERT_TRUE(pumpUntil([&] { return launches() == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return controller->previewReady(); }));
    // Later events find the app running: no second launch.
    ASSERT_TRUE(emitEvent(FakeJson { { "event", "log" }, { "message", "tick" } }));
    settle();
    EXPECT_EQ(launches(), 1u);
}

TEST_F(actionsPreview, AFailedLaunchIsLoggedAndNotRepeatedDuringTheStart)
{
    ASSERT_TRUE(attachOutside(FakeJson { { "methods",
        { { "launchFlutterApp",
            { { "error", { { "code", -32000 }, { "message", "no web device" } } } } } } } }));
    ASSERT_TRUE(pumpUntil([&] { return hasLine(QStringLiteral("Could not launch Shop.")); }));
    const auto warning = record(QStringLiteral("Could not launch Shop."));
    EXPECT_EQ(warning->level, RunnerLogLevel::warning);
    EXPECT_EQ(warning->error, QStringLiteral("no web device"));

    // An app that is neither running nor launching, followed by a running stage, is again the
    // situation in which a launch would be due. The count staying at one shows that the failed
    // attempt is remembered.
    ASSERT_TRUE(emitEvent(FakeJson {
        { "event", "flutterAppState" }, { "appId", "web" }, { "running", false }, { "launching", false } }));
    ASSERT_TRUE(emitEvent(FakeJson { { "event", "stage" }, { "stage", "running" } }));
    settle();
    EXPECT_EQ(launches(), 1u);
}

TEST_F(actionsPreview, ThePreviewAppIsTheOneServingAnAddressThenAWebServerThenTheFirst)
{
    // The address has to outweigh both other rules here: "admin" comes first and is on the web
    // server, while "shop" is second and on Chrome.
    const FakeJson apps
        = FakeJson::array({ app("admin", "Admin", true, "web-server"), app("shop", "Shop", true, "chrome") });
    ASSERT_TRUE(attachOutside(FakeJson { { "snapshot",
        snapshotWith(apps, false, FakeJson { { "shop", "http://127.0.0.1:4321/" } },
            FakeJson::array({ "shop" })) } }));
    ASSERT_TRUE(controller->previewApp());
    EXPECT_EQ(controller->previewApp()->config().id, QStringLiteral("shop"));
    EXPECT_EQ(controller->previewUrl(), QUrl(QStringLiteral("http://127.0.0.1:4321/")));
    EXPECT_TRUE(controller->previewReady());

    struct Row {
        const char* name;
        FakeJson apps;
        const char* preview;
    };
    const std::vector<Row> rows {
        { "no address: the web server",
            FakeJson::array({ app("a", "A", true, "chrome"), app("b", "B", true, "web-server") }), "b" },
        { "neither: the first",
            FakeJson::array({ app("c", "C", true, "chrome"), app("d", "D", true, "macos") }), "c" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The event replaces the whole list with apps of other ids, so the address reported for
        // "shop" no longer applies and the preview has none.
        ASSERT_TRUE(emitEvent(FakeJson { { "event", "flutterApps" }, { "apps", row.apps } }));
        ASSERT_TRUE(pumpUntil([&] {
            return controller->previewApp()
                && controller->previewApp()->config().id == QString::fromUtf8(row.preview);
        }));
        EXPECT_FALSE(controller->previewUrl());
        EXPECT_FALSE(controller->previewReady());
    }
    // With an empty list the controller drops the preview app and does not hold on to the last
    // one.
    ASSERT_TRUE(emitEvent(FakeJson { { "event", "flutterApps" }, { "apps", FakeJson::array() } }));
    ASSERT_TRUE(pumpUntil([&] { return !controller->previewApp(); }));
}

TEST_F(actionsPreview, AnAddressThatDoesNotParseIsNoPreviewUrl)
{
    // The bracket of the IPv6 host is never closed, so QUrl rejects the text. The raw text stays
    // available while the parsed address is empty.
    ASSERT_TRUE(attachOutside(FakeJson { { "snapshot",
        snapshotWith(FakeJson::array({ app("web", "Shop", true, "web-server") }), false,
            FakeJson { { "web", "http://[::1" } }, FakeJson::array({ "web" })) } }));
    EXPECT_EQ(controller->previewUrlText(), QStringLiteral("http://[::1"));
    EXPECT_FALSE(controller->previewUrl());
}

TEST(actionsRegistrationCode, CodesForSignUpLoginAndPasswordResetAreFound)
{
    // Letter case, repeated spaces, and spaces around the colon or inside the brackets do not
    // matter, and the brackets may be absent. "x9y8" with four characters is accepted, "AB1" with
    // three is not. A leading dash, a missing "for" and another kind of code are refused.
    const std::vector<std::pair<const char*, std::optional<QString>>> rows {
        { "Login code for ann@example.com: <AB12-CD34>", QStringLiteral("AB12-CD34") },
        { "LOGIN CODE FOR ann@example.com:<x9y8>", QStringLiteral("x9y8") },
        { "Registration code for bob: 123456", QStringLiteral("123456") },
        { "[auth] Password   reset code for carol@example.com : < 7f3a-9b >", QStringLiteral("7f3a-9b") },
        { "Login code for ann@example.com: <AB1>", std::nullopt },
        { "Login code for ann@example.com: -abcd", std::nullopt },
        { "Login code ann@example.com: abcd", std::nullopt },
        { "Verification code for ann: abcd", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [line, code] : rows)
        EXPECT_EQ(parseRegistrationCode(QString::fromUtf8(line)), code) << line;
}

TEST_F(actionsPreview, AServerLogLineOffersItsCodeUntilDismissed)
{
    ASSERT_TRUE(attachOutside());
    int notified = 0;
    const ListenerRegistration listening = controller->addListener(controller.get(), [&] { ++notified; });
    ASSERT_TRUE(emitEvent(FakeJson { { "event", "log" },
        { "message", "Login code for ann@example.com: <AB12-CD34>" }, { "level", "info" } }));
    ASSERT_TRUE(pumpUntil([&] { return controller->registrationCode().has_value(); }));
    EXPECT_EQ(controller->registrationCode(), QStringLiteral("AB12-CD34"));
    // Only a lower bound, since handling an event may notify more than once. The dismissals below
    // run without pumping and can be counted exactly.
    EXPECT_GT(notified, 0);

    // A line with too short a code leaves the offered one alone.
    ASSERT_TRUE(emitEvent(FakeJson { { "event", "log" }, { "message", "Login code for bob: <AB1>" } }));
    // Until the line is in the log, an unchanged code would prove nothing.
    ASSERT_TRUE(pumpUntil([&] { return hasLine(QStringLiteral("Login code for bob: <AB1>")); }));
    EXPECT_EQ(controller->registrationCode(), QStringLiteral("AB12-CD34"));

    const int before = notified;
    controller->dismissRegistrationCode();
    EXPECT_FALSE(controller->registrationCode());
    EXPECT_EQ(notified, before + 1);
    // With no code on offer, dismissing changes nothing and must not wake the listeners.
    controller->dismissRegistrationCode();
    EXPECT_EQ(notified, before + 1);
}

} // namespace
