/*
 * Drives the agent server process from start to stop, using a fake executable found through the
 * fixture's PATH. A test may write a scenario for the fake, starts the server for a folder, then
 * compares the state of serve with the fake's log, the pid file and the running processes. Pids go
 * into started, and the fixture's destructor stops the server and checks that none of them is
 * left. Tests of time limits put a TestClock in place and advance it by hand.
 */
#include "app/agent/opencode_serve.h"
#include "app/net/http_client.h"
#include "app/process/dev_session_cleanup.h"
#include "app/process/process_identity.h"
#include "app/process/process_killer.h"
#include "app/process/runtime_markers.h"
#include "app/util/clock.h"
#include "app/util/json.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace corvane;
using namespace std::chrono_literals;
using corvane::test::failureOf;
using corvane::test::finish;
using corvane::test::Running;
using corvane::test::startTask;
using corvane::test::TempDir;
using corvane::test::waitUntil;

namespace {

// For tasks begun with startTask: take gives the result or throws the stored failure, whose text
// is returned.
template <typename T> std::string failureText(const std::shared_ptr<TaskOutcome<T>>& outcome)
{
    try {
        outcome->take();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no failure)";
}

// The network client of the health probes, counting how many are alive: a probe's client lives
// from its request until its answer has been read.
class CountedHttpClient final : public HttpClient {
public:
    explicit CountedHttpClient(std::shared_ptr<int> alive)
        : m_alive(std::move(alive))
    {
        ++*m_alive;
    }
    ~CountedHttpClient() override { --*m_alive; }
    CountedHttpClient(const CountedHttpClient&) = delete;
    CountedHttpClient& operator=(const CountedHttpClient&) = delete;

    QCoro::Task<std::unique_ptr<HttpResponse>> send(HttpRequest request) override
    {
        return m_client->send(std::move(request));
    }
    void close() override { m_client->close(); }

private:
    std::shared_ptr<int> m_alive;
    std::unique_ptr<HttpClient> m_client = defaultHttpClientFactory()();
};

// The fake server on a PATH of its own, a private markers folder, and what the fake logs.
class ServeTest : public ::testing::Test {
protected:
    ServeTest()
        : markers(markersDir.path())
    {
        QDir().mkpath(dir.file(QStringLiteral("project")));
        QDir().mkpath(dir.file(QStringLiteral("other")));
        // The fake's folder comes first, so opencode is found there before an installed one. The
        // password entry is a decoy that the first test expects not to reach the server.
        appEnvironment = EnvMap { { "PATH", QStringLiteral(CORVANE_FAKE_AGENT_PATH_DIR) + ":/usr/bin:/bin" },
            { "HOME", dir.path() }, { "FAKE_AGENT_LOG", dir.file(QStringLiteral("log.jsonl")) },
            { "OPENCODE_SERVER_PASSWORD", "from-the-app" } };
        // Read through a function, so that a test's later changes to the map, such as a scenario,
        // are there for the next start.
        serve.applicationEnvironment = [this] { return appEnvironment; };
    }

    ~ServeTest() override
    {
        // Stopping comes before the check, since a test may end with its server still running.
        // Others have stopped it already, so a second stop must do no harm.
        finish(serve.stop());
        for (qint64 pid : started)
            EXPECT_FALSE(ProcessKiller::isRunning(pid)) << "left running: " << pid;
    }

    void scenario(const char* json)
    {
        // The scenario reaches the fake as a file named in its environment, so it must be set
        // before the start it is meant for.
        appEnvironment.set(
            QStringLiteral("FAKE_AGENT_SCENARIO"), dir.write(QStringLiteral("scenario.json"), json));
    }

    [[nodiscard]] QString project() const { return dir.file(QStringLiteral("project")); }

    // The fake's log lines: its start records, then one per request.
    [[nodiscard]] std::vector<Json> log() const
    {
        std::vector<Json> lines;
        for (const QByteArray& line : test::readFile(dir.file(QStringLiteral("log.jsonl"))).split('\n')) {
            if (!line.isEmpty())
                lines.push_back(Json::parse(line.toStdString()));
        }
        return lines;
    }

    [[nodiscard]] std::vector<Json> starts() const
    {
        std::vector<Json> result;
        for (const Json& line : log()) {
            if (line.contains("args"))
                result.push_back(line);
        }
        return result;
    }

    AgentEndpoint startAndRemember(const QString& folder)
    {
        AgentEndpoint endpoint = finish(serve.start(folder));
        // Taken while serve still has a pid; after a stop it is needed to look for leftovers.
        started.push_back(*serve.pid());
        return endpoint;
    }

    // A request of our own to the fake, for its control routes.
    QByteArray control(const AgentEndpoint& endpoint, const QByteArray& path, const QByteArray& body = {})
    {
        QNetworkAccessManager manager;
        QNetworkRequest request(endpoint.url(QString::fromLatin1(path)));
        // The manager owns the reply, so both go when this returns. The wait keeps the event loop
        // turning, without which the reply would not finish.
        QNetworkReply* reply = manager.post(request, body);
        waitUntil([&] { return reply->isFinished(); });
        return reply->readAll();
    }

    TempDir dir;
    TempDir markersDir;
    // Must stay below markersDir, whose path it is built from: members are initialised in the
    // order they are declared.
    ScopedRuntimeMarkers markers;
    EnvMap appEnvironment;
    OpenCodeServe serve { [] { return Toolchain(); } };
    std::vector<qint64> started;
};

TEST_F(ServeTest, StartsOnLoopbackWithItsOwnPasswordAndStops)
{
    const AgentEndpoint endpoint = startAndRemember(project());
    EXPECT_EQ(serve.state(), OpenCodeServeState::running);
    EXPECT_EQ(serve.endpoint(), endpoint);
    EXPECT_EQ(endpoint.baseAddress.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(endpoint.baseAddress.path(), QString());
    EXPECT_GE(endpoint.password.size(), 40);
    EXPECT_TRUE(serve.isRunning());

    const std::vector<Json> runs = starts();
    ASSERT_EQ(runs.size(), 1u);
    const Json expectedArgs
        = { "serve", "--hostname", "127.0.0.1", "--port", std::to_string(endpoint.baseAddress.port()) };
    EXPECT_EQ(runs[0]["args"], expectedArgs);
    // Canonical on the expected side, since a process sees its working folder with links resolved
    // and the temporary folder may lie behind one.
    EXPECT_EQ(QString::fromStdString(runs[0]["cwd"].get<std::string>()), QDir(project()).canonicalPath());
    // The application's own password never reaches the server; ours does.
    EXPECT_EQ(QString::fromStdString(runs[0]["password"].get<std::string>()), endpoint.password);
    for (const Json& line : log()) {
        if (line.contains("path")) {
            EXPECT_TRUE(line["authorized"].get<bool>()) << line.dump();
        }
    }
    // The output may arrive later than the health answer that completes the start, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return serve.outputLog().contains(QStringLiteral("server listening")); }));

    const std::optional<QByteArray> pidFile = RuntimeMarkers::read(pidFileName(DevProcessKind::agent));
    ASSERT_TRUE(pidFile);
    const std::optional<ProcessIdentity> recorded = parsePidFile(*pidFile);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->pid, *serve.pid());

    finish(serve.stop());
    EXPECT_EQ(serve.state(), OpenCodeServeState::stopped);
    EXPECT_FALSE(serve.endpoint());
    EXPECT_FALSE(RuntimeMarkers::exists(pidFileName(DevProcessKind::agent)));
    EXPECT_FALSE(ProcessKiller::isRunning(started[0]));
}

TEST_F(ServeTest, SameFolderReusesTheServerAndAnotherReplacesIt)
{
    // Each start in turn: the folder, and whether it brings up a server of its own.
    struct Step {
        const char* folder;
        bool newServer;
    };
    // Six starts bring up two servers, at starts 1 and 4. Each folder is repeated twice, as a
    // reuse must leave the server reusable.
    const std::vector<Step> steps { { "project", true }, { "project", false }, { "project", false },
        { "other", true }, { "other", false }, { "other", false } };
    std::optional<AgentEndpoint> current;
    size_t servers = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "start " << i + 1 << " for " << steps[i].folder);
        const QString folder = dir.file(QString::fromLatin1(steps[i].folder));
        const AgentEndpoint endpoint = finish(serve.start(folder));
        if (steps[i].newServer) {
            started.push_back(*serve.pid());
            ++servers;
            if (current) {
                EXPECT_NE(endpoint.password, current->password);
                // The new pid is already in started, so the one before the last is the server just
                // replaced.
                EXPECT_FALSE(ProcessKiller::isRunning(started[started.size() - 2]));
            }
            current = endpoint;
        }
        EXPECT_TRUE(endpoint.isValid());
        EXPECT_EQ(endpoint, *current);
        EXPECT_EQ(serve.endpoint(), current);
        EXPECT_TRUE(serve.isRunning());
        EXPECT_EQ(serve.projectFolder(), folder);
        // The fake logs one record per launch, so an extra launch would show here even if the
        // endpoint looked unchanged.
        EXPECT_EQ(starts().size(), servers);
    }
}

TEST_F(ServeTest, NotInstalled)
{
    // An empty folder as the whole PATH keeps an opencode installed on the machine from being
    // found.
    appEnvironment.set(QStringLiteral("PATH"), dir.file(QStringLiteral("project")));
    EXPECT_EQ(failureOf(serve.start(project())),
        "OpenCode is not installed. Install it and make sure `opencode` is on your PATH.");
    EXPECT_EQ(serve.state(), OpenCodeServeState::stopped);
    EXPECT_EQ(serve.lastError(), OpenCodeServe::kNotInstalled);
    EXPECT_FALSE(RuntimeMarkers::exists(pidFileName(DevProcessKind::agent)));
}

TEST_F(ServeTest, AnEarlyExitIsReportedWithItsOutput)
{
    // The fake does not listen and exits at once, so start must end on the exit instead of waiting
    // for health. The output's trailing newline is cut from the message.
    scenario(R"({"listen":false,"exitAfterMs":0,"exitCode":7,"stderr":"Error: port 4096 is in use\n"})");
    EXPECT_EQ(failureOf(serve.start(project())), "opencode exited with code 7:\nError: port 4096 is in use");
    EXPECT_EQ(serve.state(), OpenCodeServeState::stopped);
    EXPECT_FALSE(RuntimeMarkers::exists(pidFileName(DevProcessKind::agent)));
}

TEST_F(ServeTest, AnExitWhileRunningIsRecorded)
{
    const AgentEndpoint endpoint = startAndRemember(project());
    // Tells the fake to exit with code 5 while serve regards it as running. No call on serve is
    // pending to carry the failure, so it is kept in lastError.
    control(endpoint, "/__fake/exit", "5");
    ASSERT_TRUE(waitUntil([&] { return serve.state() == OpenCodeServeState::stopped; }));
    EXPECT_EQ(serve.lastError(), QStringLiteral("opencode exited with code 5"));
    EXPECT_FALSE(serve.endpoint());
    EXPECT_FALSE(RuntimeMarkers::exists(pidFileName(DevProcessKind::agent)));
    // The next start for the same folder starts anew.
    startAndRemember(project());
    EXPECT_EQ(starts().size(), 2u);
}

TEST_F(ServeTest, HealthMustSayHealthyWithin20Seconds)
{
    scenario(R"({"healthBody":{"ok":true}})");
    TestClock clock;
    ScopedClock scoped(clock);
    // Shared with the factory, which serve keeps until the fixture is destroyed, after this local
    // is gone.
    const auto probesAlive = std::make_shared<int>(0);
    serve.probeClientFactory = [probesAlive] { return std::make_unique<CountedHttpClient>(probesAlive); };
    auto start = startTask(serve.start(project()));
    ASSERT_TRUE(waitUntil([&] { return serve.pid().has_value(); }));
    started.push_back(*serve.pid());
    // The clock moves only while no probe is on its way: each probe is answered in real time
    // however slow the machine is, and the server is asked once per interval of the clock.
    ASSERT_TRUE(waitUntil([&] {
        if (!start->finished && *probesAlive == 0)
            clock.advance(200ms);
        return start->finished;
    }));
    EXPECT_EQ(failureText(start), "Timed out waiting for opencode serve");
    EXPECT_EQ(serve.lastError(), OpenCodeServe::kTimedOut);
    EXPECT_EQ(serve.state(), OpenCodeServeState::stopped);
    // 20 s in steps of 200 ms gives about 100 chances to ask; 50 lines leave room for a longer
    // interval between probes. The start record is one of the lines.
    EXPECT_GE(log().size(), 50u); // it kept asking
    EXPECT_TRUE(waitUntil([&] { return !ProcessKiller::isRunning(started[0]); }));
}

TEST_F(ServeTest, StopWhileStarting)
{
    scenario(R"({"listen":false})");
    auto start = startTask(serve.start(project()));
    // The pid is there before start finishes, so it marks the moment when there is a process to
    // stop.
    ASSERT_TRUE(waitUntil([&] { return serve.pid().has_value(); }));
    started.push_back(*serve.pid());
    finish(serve.stop());
    // The pending start must not be left hanging by the stop: it ends with a failure of its own.
    ASSERT_TRUE(waitUntil([&] { return start->finished; }));
    EXPECT_EQ(failureText(start), "opencode stopped while starting");
    EXPECT_EQ(serve.state(), OpenCodeServeState::stopped);
    EXPECT_FALSE(RuntimeMarkers::exists(pidFileName(DevProcessKind::agent)));
}

TEST_F(ServeTest, StopEndsTheWholeTreeAndKillsAServerThatIgnoresTerm)
{
    scenario(R"({"onSigterm":"ignore","helper":"session"})");
    startAndRemember(project());
    const qint64 helper = starts().at(0)["helper"].get<qint64>();
    started.push_back(helper);
    ASSERT_TRUE(ProcessKiller::isRunning(helper));

    // Put in place after the start, which then runs in real time, and before the stop, whose grace
    // period is to be counted on it.
    TestClock clock;
    ScopedClock scoped(clock);
    auto stop = startTask(serve.stop());
    // This wait and the next are meant to run out. The server must live through both, with the
    // clock unmoved and then 2.9 s on; the last 0.1 s makes 3 s and brings the kill.
    waitUntil([&] { return stop->finished; }, 300);
    EXPECT_FALSE(stop->finished);
    EXPECT_TRUE(ProcessKiller::isRunning(started[0])); // TERM is ignored
    clock.advance(2900ms);
    waitUntil([&] { return stop->finished; }, 200);
    EXPECT_TRUE(ProcessKiller::isRunning(started[0]));
    clock.advance(100ms);
    ASSERT_TRUE(waitUntil([&] { return stop->finished; }));
    EXPECT_FALSE(ProcessKiller::isRunning(started[0]));
    EXPECT_TRUE(waitUntil([&] { return !ProcessKiller::isRunning(helper); }));
}

TEST_F(ServeTest, HelpersInTheGroupGoWithAServerThatEndsOnTerm)
{
    // The fake is not told to ignore TERM here, so stop can finish without the clock being moved
    // by hand; the helper must be gone all the same.
    scenario(R"({"helper":"group"})");
    startAndRemember(project());
    const qint64 helper = starts().at(0)["helper"].get<qint64>();
    started.push_back(helper);
    finish(serve.stop());
    EXPECT_TRUE(waitUntil([&] { return !ProcessKiller::isRunning(helper); }));
}

} // namespace
