// `corvane_runtime_demo` run as a user runs it, against the stand-in toolchain of the build
// (bin/fake-toolchain), in a home, runtime and configuration folder of its own.

#include "app/process/process_killer.h"
#include "app/process/runner_ownership.h"
#include "app/process/runtime_markers.h"
#include "app/util/json.h"
#include "fakes/runner/fake_runner_driver.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::test;
using FakeJson = fake::FakeRunnerProcess::Json;

namespace {

class RuntimeDemoTest : public ::testing::Test {
protected:
    RuntimeDemoTest()
    {
        // The markers folder the demo derives from XDG_RUNTIME_DIR, made ahead so a test can
        // leave a record in it.
        QDir().mkpath(markersFolder());
        ::chmod(QFile::encodeName(markersFolder()).constData(), 0700);
    }

    ~RuntimeDemoTest() override
    {
        if (m_demo.state() != QProcess::NotRunning) {
            m_demo.kill();
            m_demo.waitForFinished();
        }
        // A runner the demo launched and could not stop goes with the test.
        const FakeJson status = controlStatus();
        if (status.value("ok", false) && status.contains("pid"))
            ProcessKiller::instance().requestStop(status["pid"].get<qint64>());
    }

    QString markersFolder() const { return m_root.file(QStringLiteral("run/app-corvane")); }
    QString controlSocket() const { return m_root.file(QStringLiteral("control.sock")); }
    FakeJson control(const FakeJson& command)
    {
        return fake::FakeRunnerProcess::controlAt(controlSocket(), command);
    }
    FakeJson controlStatus()
    {
        return fake::FakeRunnerProcess::controlAt(controlSocket(), FakeJson { { "cmd", "status" } }, 1'000);
    }

    // A workspace <name> holding the server package <name>_server; returns the server folder.
    QString makeProject(const QString& name)
    {
        m_root.write(name + QStringLiteral("/pubspec.yaml"),
            QStringLiteral("name: %1\nworkspace:\n  - %1_server\n").arg(name).toUtf8());
        m_root.write(name + QStringLiteral("/") + name + QStringLiteral("_server/pubspec.yaml"),
            QStringLiteral("name: %1_server\ndependencies:\n  vellmarch: ^3.0.0\n").arg(name).toUtf8());
        m_project = m_root.file(name);
        return m_project + QStringLiteral("/") + name + QStringLiteral("_server");
    }

    void startDemo()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(
            QStringLiteral("PATH"), QStringLiteral(CORVANE_BIN_DIR "/fake-toolchain/bin:/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), m_root.file(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_root.file(QStringLiteral("run")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_root.file(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_root.file(QStringLiteral("cache")));
        environment.insert(QStringLiteral("FAKE_RUNNER_CONTROL"), controlSocket());
        environment.remove(QStringLiteral("FAKE_RUNNER_SCENARIO"));
        QDir().mkpath(m_root.file(QStringLiteral("home")));
        m_demo.setProcessEnvironment(environment);
        m_demo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_demo.start(QStringLiteral(CORVANE_BIN_DIR "/corvane_runtime_demo"), { m_project });
        ASSERT_TRUE(m_demo.waitForStarted(test::kHangMs));
    }

    // Waits (real time: a real process) until the demo has printed `line`.
    bool waitForLine(const QString& line, int timeoutMs = test::kHangMs)
    {
        return waitUntil(
            [&] {
                m_output += QString::fromUtf8(m_demo.readAllStandardOutput());
                return lines().contains(line);
            },
            timeoutMs);
    }
    QStringList lines() const { return m_output.split(QLatin1Char('\n')); }

    // Closes the demo's input and tells whether it then ended by itself, with exit code 0.
    bool endsAfterItsInputCloses()
    {
        m_demo.closeWriteChannel();
        const bool ended = waitUntil([&] { return m_demo.state() == QProcess::NotRunning; }, test::kHangMs);
        m_output += QString::fromUtf8(m_demo.readAllStandardOutput());
        return ended && m_demo.exitStatus() == QProcess::NormalExit && m_demo.exitCode() == 0;
    }

    TempDir m_root;
    QString m_project;
    QProcess m_demo;
    QString m_output;
};

const QString kAttached = QStringLiteral("[log] Server listening on port 8080");

} // namespace

TEST_F(RuntimeDemoTest, EndsWhenItsInputClosesAlsoAfterTheRunnerFailed)
{
    makeProject(QStringLiteral("shop"));
    startDemo();
    ASSERT_TRUE(waitForLine(kAttached)) << m_output.toStdString();
    const qint64 runner = controlStatus()["pid"].get<qint64>();

    control(FakeJson { { "cmd", "exit" }, { "code", 3 }, { "manifest", "finished" }, { "exitCode", 3 } });
    ASSERT_TRUE(waitForLine(QStringLiteral("[log] The Vellmarch runner stopped with exit code 3.")))
        << m_output.toStdString();
    EXPECT_TRUE(endsAfterItsInputCloses()) << m_output.toStdString();
    EXPECT_FALSE(ProcessKiller::isRunning(runner));
}

TEST_F(RuntimeDemoTest, PrintsEveryLogLinePastTheLogsCap)
{
    makeProject(QStringLiteral("chatty"));
    startDemo();
    ASSERT_TRUE(waitForLine(kAttached)) << m_output.toStdString();
    constexpr int kLines = 6000;
    control(FakeJson { { "cmd", "flood" }, { "count", kLines } });
    ASSERT_TRUE(waitForLine(QStringLiteral("[log] line %1").arg(kLines - 1), 60'000));
    int printed = 0;
    for (const QString& line : lines())
        printed += line.startsWith(QStringLiteral("[log] line ")) ? 1 : 0;
    EXPECT_EQ(printed, kLines);
    EXPECT_TRUE(endsAfterItsInputCloses()) << m_output.right(2000).toStdString();
}

TEST_F(RuntimeDemoTest, StopsTheRunnerAnEarlierRunLeftBehindBeforeOpeningTheProject)
{
    const QString server = makeProject(QStringLiteral("orphan"));
    // A runner an earlier, killed run of the demo launched: it is still running, and the record
    // of it is still there.
    fake::FakeRunnerProcess orphan(server);
    ASSERT_TRUE(orphan.start());
    {
        ScopedRuntimeMarkers markers(markersFolder());
        recordOwnedRunner({ server, orphan.pid(), std::nullopt, std::nullopt });
        // Written by this test, it names this process as its writer; the run it stands for has
        // ended (another start time under the same pid).
        Json record = *parseJson(*RuntimeMarkers::read(ownedRunnerFileName()));
        record["ownerStartTime"] = record["ownerStartTime"].get<qint64>() + 1;
        ASSERT_TRUE(RuntimeMarkers::write(ownedRunnerFileName(), jsonBytes(record, -1)));
        ASSERT_TRUE(readOwnedRunner());
        ASSERT_FALSE(readOwnedRunner()->belongsToAnotherLiveRun());
    }

    startDemo();
    EXPECT_EQ(orphan.waitForExit(test::kHangMs), 0) << m_output.toStdString();
    // Then the project opens with a runner of its own.
    ASSERT_TRUE(waitForLine(kAttached)) << m_output.toStdString();
    EXPECT_FALSE(m_output.contains(QStringLiteral("(pid %1)").arg(orphan.pid()))) << m_output.toStdString();
    EXPECT_TRUE(endsAfterItsInputCloses()) << m_output.toStdString();
}
