#include "app/agent/opencode_client.h"
#include "app/agent/opencode_serve.h"
#include "app/agent/opencode_sse.h"
#include "app/process/dev_session_cleanup.h"
#include "app/process/process_identity.h"
#include "app/process/process_killer.h"
#include "app/process/runtime_markers.h"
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
    const TempDir home;
    const TempDir markersDir;
    QDir().mkpath(home.file("project"));
    const ScopedRuntimeMarkers markers(markersDir.path());

    OpenCodeServe serve { [] { return Toolchain(); } };
    serve.applicationEnvironment = [&] { return isolatedEnvironment(home); };
    const AgentEndpoint endpoint = finish(serve.start(home.file("project")), 60'000);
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

} // namespace
