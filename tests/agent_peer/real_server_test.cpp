#include "app/agent/agent_controller.h"
#include "app/agent/opencode_client.h"
#include "app/agent/opencode_serve.h"
#include "app/agent/opencode_sse.h"
#include "app/process/dev_session_cleanup.h"
#include "app/process/process_identity.h"
#include "app/process/process_killer.h"
#include "app/process/runtime_markers.h"
#include "app/session/project_session.h"
#include "app/util/clock.h"
#include "tests/support/slowed_clock.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::finish;
using corvane::test::TempDir;
using corvane::test::waitUntil;

namespace {

const QString kPeerBin = QStringLiteral(CORVANE_AGENT_PEER_BIN);

// Everything the server may write goes below a temporary home; nothing is fetched from the
// network (its package manager is pointed at a closed loopback port).
EnvMap isolatedEnvironment(const TempDir& home)
{
    EnvMap env { { "PATH", kPeerBin + QStringLiteral(":/usr/bin:/bin") }, { "HOME", home.path() },
        { "XDG_CONFIG_HOME", home.file(".config") }, { "XDG_DATA_HOME", home.file(".local/share") },
        { "XDG_STATE_HOME", home.file(".local/state") }, { "XDG_CACHE_HOME", home.file(".cache") },
        { "OPENCODE_DISABLE_AUTOUPDATE", "1" }, { "OPENCODE_DISABLE_MODELS_FETCH", "1" },
        { "OPENCODE_DISABLE_LSP_DOWNLOAD", "1" }, { "npm_config_registry", "http://127.0.0.1:9/" },
        { "OPENCODE_SERVER_PASSWORD", "from-the-app" } };
    return env;
}

int statusWithoutCredentials(const QUrl& url)
{
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(url));
    waitUntil([&] { return reply->isFinished(); });
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

TEST(AgentPeer, StartHealthProvidersEventsAndStop)
{
    if (!QFileInfo(kPeerBin + QStringLiteral("/opencode")).isExecutable())
        GTEST_SKIP() << "the agent server is not installed (scripts/setup)";
    // The server's first answers can take many seconds on a busy machine; the code's limits
    // are for a person's machine, so here they run slower than real time.
    test::SlowedClock clock(4);
    const ScopedClock scopedClock(clock);
    const TempDir home;
    const TempDir markersDir;
    QDir().mkpath(home.file("project"));
    const ScopedRuntimeMarkers markers(markersDir.path());

    OpenCodeServe serve { [] { return Toolchain(); } };
    serve.applicationEnvironment = [&] { return isolatedEnvironment(home); };
    const AgentEndpoint endpoint = finish(serve.start(home.file("project")));
    const qint64 pid = *serve.pid();
    EXPECT_TRUE(serve.isRunning());
    EXPECT_TRUE(RuntimeMarkers::exists(pidFileName(DevProcessKind::agent)));
    // Only whoever holds the password of this start gets in, the app's own variable included.
    EXPECT_EQ(statusWithoutCredentials(endpoint.url(QStringLiteral("/global/health"))), 401);

    OpenCodeSse events;
    std::vector<Json> received;
    std::vector<QString> errors;
    AgentEventSubscription subscription = events.listen([&](const Json& event) { received.push_back(event); },
        [&](const QString& error) { errors.push_back(error); });
    finish(events.connect(endpoint));
    ASSERT_TRUE(waitUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received[0].value("type", ""), "server.connected");

    OpenCodeClient client;
    client.attach(endpoint);
    const AgentProviderList providers = finish(client.listProviders());
    EXPECT_FALSE(providers.all.isEmpty());
    EXPECT_TRUE(providers.connected.contains(QStringLiteral("opencode")));
    const QList<AgentModelRecord> models = finish(client.listModels());
    ASSERT_FALSE(models.isEmpty());
    for (const AgentModelRecord& model : models)
        EXPECT_TRUE(model.label.contains(QStringLiteral(" / "))) << model.label.toStdString();

    // Setting the default model makes the server end its event streams: the stream says so.
    finish(client.setDefaultModel(models[0].providerId, models[0].modelId));
    EXPECT_TRUE(waitUntil([&] { return !errors.empty(); }));

    std::vector<ProcessIdentity> tree;
    for (const ProcessStat& stat : liveDescendantsOf(pid))
        tree.push_back({ stat.pid, stat.startTime, currentBootId() });
    finish(events.dispose());
    finish(serve.stop());
    EXPECT_EQ(serve.state(), OpenCodeServeState::stopped);
    EXPECT_FALSE(RuntimeMarkers::exists(pidFileName(DevProcessKind::agent)));
    EXPECT_FALSE(ProcessKiller::isRunning(pid));
    EXPECT_FALSE(groupHasLiveMembers(pid));
    for (const ProcessIdentity& process : tree)
        EXPECT_FALSE(process.isCurrent()) << "left running: " << process.pid;
}

// The agent controller against the real server: it starts, reads the providers, chooses the
// first model the server offers (none of the preferred ones is among them) and sets it, which
// makes the server end the event stream; the controller reconnects and is ready again.
TEST(AgentPeer, ControllerChoosesTheServersFirstModelAndReconnects)
{
    if (!QFileInfo(kPeerBin + QStringLiteral("/opencode")).isExecutable())
        GTEST_SKIP() << "the agent server is not installed (scripts/setup)";
    TestClock clock;
    const ScopedClock scopedClock(clock);
    const TempDir home;
    const TempDir markersDir;
    home.write(QStringLiteral("project/pubspec.yaml"), "dependencies:\n  vellmarch: ^3.0.0\n");
    const ScopedRuntimeMarkers markers(markersDir.path());

    auto serve = std::make_shared<OpenCodeServe>([] { return Toolchain(); });
    serve->applicationEnvironment = [&] { return isolatedEnvironment(home); };
    const auto preferences = std::make_shared<MemoryPreferences>();
    ProjectSession session(preferences);
    finish(session.openPath(home.file("project")));
    ChangeNotifier process;
    AgentControllerSetup setup;
    setup.server = serve;
    setup.authStore = OpenCodeAuthStore(home.file(".local/share/opencode/auth.json"));
    setup.preferences = preferences;
    setup.notifyFinished = [](std::optional<QString>) -> QCoro::Task<> { co_return; };
    AgentController controller(&process, &session, std::move(setup));
    QList<AgentConnectionState> states;
    QObject::connect(&controller, &ChangeNotifier::changed, [&] {
        if (states.isEmpty() || states.last() != controller.state())
            states.append(controller.state());
    });

    // Real sockets and a real process, with the controller's waits on the test clock: the clock
    // moves no faster than real time, so the server's slow first answers stay within their limits.
    const auto drive = [&](const std::function<bool()>& condition) {
        for (int i = 0; i < 3000; ++i) {
            if (waitUntil(condition, 25))
                return true;
            clock.advance(std::chrono::milliseconds(20));
        }
        return false;
    };
    controller.onSessionOrProcessChanged();
    // An error while the server runs is its event stream ending, which the controller reconnects
    // (checked below); an error with no server is a start that failed.
    const auto startFailed
        = [&] { return controller.state() == AgentConnectionState::error && !serve->isRunning(); };
    bool ready = drive([&] { return controller.state() == AgentConnectionState::ready || startFailed(); })
        && controller.state() == AgentConnectionState::ready;
    if (!ready && startFailed()) {
        // The real server's first start on a loaded machine sometimes ends at once with
        // "Unexpected error" (seen on a fresh install under a full parallel test run). A person
        // would see the error and the next change tries again; so does this test, once. Its error
        // is not the stream's, whose reconnection is checked below.
        states.clear();
        controller.onSessionOrProcessChanged();
        ready = drive([&] { return controller.state() == AgentConnectionState::ready; });
    }
    ASSERT_TRUE(ready) << toString(controller.state()).toStdString();
    const qint64 pid = *serve->pid();
    EXPECT_TRUE(controller.providers().contains(QStringLiteral("opencode")));
    ASSERT_FALSE(controller.models().isEmpty());
    EXPECT_EQ(controller.defaultModel(), controller.models().first().value());
    // The same answer as the recorded one the controller tests use (tests/fixtures/agent).
    EXPECT_EQ(controller.defaultModel(), QStringLiteral("opencode/glm-5.3-flash-free"));
    EXPECT_EQ(preferences->getString(AgentController::kDefaultModelKey), controller.models().first().value());

    ASSERT_TRUE(drive([&] {
        return states.contains(AgentConnectionState::error)
            && controller.state() == AgentConnectionState::ready;
    })) << "the stream the server ended was not reconnected";

    finish(controller.stop());
    EXPECT_EQ(controller.state(), AgentConnectionState::idle);
    EXPECT_FALSE(RuntimeMarkers::exists(pidFileName(DevProcessKind::agent)));
    EXPECT_FALSE(ProcessKiller::isRunning(pid));
}

} // namespace
