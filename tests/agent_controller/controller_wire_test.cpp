// The controller over the wire: the real server process class, client and event stream against
// the fake agent server, which answers with what the pinned real server answered and, like it,
// ends every event stream when the default model is set.

#include "app/agent/agent_controller.h"
#include "app/process/process_killer.h"
#include "app/process/runtime_markers.h"
#include "app/session/project_session.h"
#include "app/util/clock.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;
using State = AgentConnectionState;

namespace {

// Runs a real controller and serve object against the fake agent program, with the clock under
// test control and files in temporary folders. Member order matters: `scopedClock` refers to
// `clock`, `markers` is built from `markersDir`, and the controller is given the addresses of
// `process` and `session`, so these are declared before it and outlive it.
class AgentControllerWireTest : public ::testing::Test {
protected:
    AgentControllerWireTest()
        : markers(markersDir.path())
    {
        // The fixtures are pasted in as raw text, so each must hold one complete JSON value or the
        // whole scenario is unreadable.
        const QByteArray scenario = QByteArray("{\"provider\":")
            + readFile(fixturePath(QStringLiteral("agent/provider.json"))) + ",\"configProviders\":"
            + readFile(fixturePath(QStringLiteral("agent/config_providers.json"))) + "}";
        // The fake's folder comes first in PATH, so a lookup by name finds it before an installed
        // agent; the system folders stay for ordinary tools. HOME points into the temporary folder
        // to keep the user's own settings out.
        const EnvMap environment { { "PATH", QStringLiteral(CORVANE_FAKE_AGENT_PATH_DIR) + ":/usr/bin:/bin" },
            { "HOME", dir.path() }, { "FAKE_AGENT_LOG", dir.file(QStringLiteral("log.jsonl")) },
            { "FAKE_AGENT_SCENARIO", dir.write(QStringLiteral("scenario.json"), scenario) } };
        // Captured by value, because the function is called after this constructor's local has
        // gone.
        serve->applicationEnvironment = [environment] { return environment; };
        dir.write(QStringLiteral("project/pubspec.yaml"), "dependencies:\n  vellmarch: ^3.0.0\n");

        AgentControllerSetup setup;
        setup.server = serve;
        setup.authStore = OpenCodeAuthStore(dir.file(QStringLiteral("auth.json")));
        setup.preferences = preferences;
        // A missing summary is recorded as an empty string, so a finish without text still shows
        // up in the list.
        setup.notifyFinished = [this](std::optional<QString> summary) -> QCoro::Task<> {
            notifications.append(summary.value_or(QString()));
            co_return;
        };
        controller = std::make_unique<AgentController>(&process, &session, std::move(setup));
    }

    ~AgentControllerWireTest() override
    {
        // Also reached when an ASSERT leaves the test early, and a second time after the test's
        // own stop. `pid` is empty if the server never became ready, and the process check is then
        // skipped.
        finish(controller->stop());
        if (pid) {
            EXPECT_FALSE(ProcessKiller::isRunning(*pid)) << "left running: " << *pid;
        }
    }

    // Runs the loop for real sockets and processes while moving the test clock on in steps, until
    // `condition` holds.
    bool driveUntil(const std::function<bool()>& condition, std::chrono::milliseconds step = 100ms)
    {
        // The clock moves only after a wait has failed, so a condition that already holds lets no
        // timer come due. 400 rounds cover 40 s of test time at the default step and 100 s at
        // 250ms.
        for (int i = 0; i < 400; ++i) {
            if (waitUntil(condition, 25))
                return true;
            clock.advance(step);
        }
        return condition();
    }

    // Posts to a control path of the fake. The endpoint is dereferenced unchecked, so call this
    // only while the server runs.
    QByteArray control(const QByteArray& path, const QByteArray& body = {})
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(serve->endpoint()->url(QString::fromLatin1(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
        QNetworkReply* reply = manager.post(request, body);
        waitUntil([&] { return reply->isFinished(); });
        // Deletion waits for the event loop, so the body can still be read on the next line.
        reply->deleteLater();
        return reply->readAll();
    }

    // A reply that is not a number gives 0, which cannot pass for one open stream.
    int openStreams() { return control("/__fake/streams").trimmed().toInt(); }

    // The blank line ends the event. `json` must be a single line, since a further line would need
    // a `data:` prefix of its own.
    void emitEvent(const QByteArray& json) { control("/__fake/emit", "data: " + json + "\n\n"); }

    // The PATCH bodies the fake received.
    QStringList patches() const
    {
        QStringList bodies;
        for (const QByteArray& line : readFile(dir.file(QStringLiteral("log.jsonl"))).split('\n')) {
            const std::optional<Json> entry = parseJson(line);
            // A PATCH without a body is kept as an empty string, so it still counts in
            // comparisons.
            if (entry && jsonString(*entry, "method") == QStringLiteral("PATCH"))
                bodies.append(jsonString(*entry, "body").value_or(QString()));
        }
        return bodies;
    }

    TestClock clock;
    ScopedClock scopedClock { clock };
    TempDir dir;
    TempDir markersDir;
    ScopedRuntimeMarkers markers;
    std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
    ProjectSession session { preferences };
    ChangeNotifier process;
    std::shared_ptr<OpenCodeServe> serve = std::make_shared<OpenCodeServe>([] { return Toolchain(); });
    std::unique_ptr<AgentController> controller;
    QStringList notifications;
    std::optional<qint64> pid;
};

TEST_F(AgentControllerWireTest, StartsFollowsEventsAndReconnects)
{
    finish(session.openPath(dir.file(QStringLiteral("project"))));
    controller->onSessionOrProcessChanged();
    ASSERT_TRUE(driveUntil([&] { return controller->state() == State::ready && controller->defaultModel(); }))
        << toString(controller->state()).toStdString();
    // Noted while the server runs, so that the destructor can check that this very process has
    // ended.
    pid = serve->pid();
    EXPECT_TRUE(controller->isServeRunning());
    EXPECT_EQ(controller->providers(), QStringList { QStringLiteral("opencode") });
    EXPECT_EQ(controller->models().size(), 9);
    EXPECT_EQ(controller->defaultModel(), QStringLiteral("opencode/glm-5.3-flash-free"));
    EXPECT_EQ(patches(), QStringList { QStringLiteral("{\"model\":\"opencode/glm-5.3-flash-free\"}") });

    // Setting the model ended the stream, as the real server does; the controller reconnects.
    ASSERT_TRUE(driveUntil([&] { return controller->state() == State::ready && openStreams() == 1; }, 250ms));

    // An assistant message turns ready into busy; without that, the idle event below would not
    // count as a finish and no notification would come.
    emitEvent(R"({"type":"message.updated","properties":{"info":{"id":"a1","role":"assistant"}}})");
    ASSERT_TRUE(waitUntil([&] { return controller->state() == State::busy; }));
    emitEvent(
        R"({"type":"message.part.delta","properties":{"messageID":"a1","partID":"t1","delta":"Route added — ✓"}})");
    emitEvent(R"({"type":"session.idle","properties":{"sessionID":"s1"}})");
    ASSERT_TRUE(waitUntil([&] { return !notifications.isEmpty(); }));
    EXPECT_EQ(notifications, QStringList { QString::fromUtf8("Route added — ✓") });
    EXPECT_EQ(controller->state(), State::ready);

    // The server ends the stream again: error until the next attempt, which succeeds.
    control("/__fake/close-streams");
    // This wait leaves the test clock alone, so the error state can be seen before the time for
    // the next attempt has passed; the drive after it supplies that time.
    ASSERT_TRUE(waitUntil([&] { return controller->state() == State::error; }));
    ASSERT_TRUE(driveUntil([&] { return controller->state() == State::ready; }, 250ms));
    EXPECT_EQ(openStreams(), 1);
    // An open stream alone does not prove that the controller listens to it; the change to busy
    // does.
    emitEvent(R"({"type":"session.status","properties":{"status":{"type":"busy"}}})");
    ASSERT_TRUE(waitUntil([&] { return controller->state() == State::busy; }));

    finish(controller->stop());
    EXPECT_EQ(controller->state(), State::idle);
    EXPECT_FALSE(controller->isServeRunning());
}

} // namespace
