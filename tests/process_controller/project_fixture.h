#pragma once
// A temporary project with a server package, a toolchain controller whose probe finds the fake
// `vellmarch`, `flutter` and `dart` commands, and a test clock that moves while the event loop
// runs, so the controller's polls and limits pass without real waiting.

#include "app/process/process_identity.h"
#include "app/process/runtime_markers.h"
#include "app/runner/runner_log.h"
#include "app/toolchain/toolchain_controller.h"
#include "app/util/clock.h"
#include "app/util/json.h"
#include "fakes/runner/fake_runner_driver.h"
#include "tests/support/tasks.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <map>
#include <vector>

#include <gtest/gtest.h>

namespace corvane::test {

using FakeJson = fake::FakeRunnerProcess::Json;

class ProjectFixture : public ::testing::Test {
protected:
    ProjectFixture()
    {
        vellmarchPackage = root.write(QStringLiteral("pub-cache/vellmarch/lib/vellmarch.dart"), "library;\n");
        vellmarchPackage = QDir::cleanPath(vellmarchPackage + QStringLiteral("/../.."));
        setScenario(FakeJson::object());
        // The tools see these through the toolchain's environment, which is built from the
        // application's own at each run.
        setEnvironment("FAKE_RUNNER_SCENARIO", root.file(QStringLiteral("scenario.json")));
        setEnvironment("FAKE_RUNNER_CONTROL", controlSocket());
        setEnvironment("FAKE_PUB_RECORD", root.file(QStringLiteral("pub-calls.txt")));
        setEnvironment("FAKE_PUB_VELLMARCH", vellmarchPackage);

        ToolchainControllerSetup setup;
        setup.paths = ToolchainPaths::forHome(home.path(), HostPlatform(HostOs::linux), EnvMap());
        setup.preferences = std::make_shared<MemoryPreferences>();
        setup.resolve = [this](ToolManifest manifest, ToolchainPaths, InstallRecord,
                            bool) -> QCoro::Task<Toolchain> { co_return probedToolchain(manifest); };
        toolchainController = finish(ToolchainController::create(setup));
    }
    ~ProjectFixture() override
    {
        for (const auto& [name, value] : savedEnvironment) {
            if (value)
                qputenv(name.c_str(), *value);
            else
                qunsetenv(name.c_str());
        }
    }

    // <root>/<name>, a workspace holding a server package <name>_server.
    QString makeProject(const QString& name)
    {
        root.write(name + QStringLiteral("/pubspec.yaml"),
            QStringLiteral("name: %1\nworkspace:\n  - %1_server\n").arg(name).toUtf8());
        root.write(name + QStringLiteral("/") + name + QStringLiteral("_server/pubspec.yaml"),
            QStringLiteral("name: %1_server\ndependencies:\n  vellmarch: ^3.0.0\n").arg(name).toUtf8());
        return root.file(name);
    }
    static QString serverOf(const QString& project)
    {
        return project + QLatin1Char('/') + QFileInfo(project).fileName() + QStringLiteral("_server");
    }

    // The scenario of the next runner the controller launches.
    void setScenario(const FakeJson& scenario)
    {
        root.write(QStringLiteral("scenario.json"), QByteArray::fromStdString(scenario.dump()));
    }

    // Sets a variable of the test's own environment for this test; none removes it.
    void setEnvironment(const char* name, const std::optional<QString>& value)
    {
        if (!savedEnvironment.count(name))
            savedEnvironment[name]
                = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
        if (value)
            qputenv(name, value->toUtf8());
        else
            qunsetenv(name);
    }

    // What the toolchain probe finds: the fake Flutter SDK with its `dart`, and the fake
    // framework tool (`vellmarchProgram`) unless `cliInstalled` is false at the time of the probe.
    Toolchain probedToolchain(const ToolManifest& manifest) const
    {
        ToolCandidate flutter(ToolId::flutter);
        flutter.fitness = ToolFitness::satisfied;
        flutter.executable = QStringLiteral(CORVANE_FAKE_PUB_DIR "/flutter");
        flutter.setDetail(QStringLiteral("dartExecutable"), QStringLiteral(CORVANE_FAKE_PUB_DIR "/dart"));
        ToolCandidate cli(ToolId::vellmarchCli);
        cli.fitness = cliInstalled ? ToolFitness::satisfied : ToolFitness::notFound;
        if (cliInstalled)
            cli.executable = vellmarchProgram;
        QList<ToolStatus> tools { ToolStatus(*manifest[ToolId::flutter], { flutter }, ToolAction::none),
            ToolStatus(*manifest[ToolId::vellmarchCli], { cli },
                cliInstalled ? ToolAction::none : ToolAction::install) };
        return Toolchain(ToolchainInventory(tools, {}, true, false, false), HostPlatform(HostOs::linux));
    }
    const Toolchain& toolchain() const { return toolchainController->toolchain(); }

    QString controlSocket() const { return root.file(QStringLiteral("control.sock")); }
    // A command to the runner the controller launched.
    FakeJson control(const FakeJson& command)
    {
        return fake::FakeRunnerProcess::controlAt(controlSocket(), command);
    }

    // "<program> <folder>" per `pub get`, in order.
    QStringList pubCalls() const
    {
        return QString::fromUtf8(readFile(root.file(QStringLiteral("pub-calls.txt"))))
            .split('\n', Qt::SkipEmptyParts);
    }

    // Runs the event loop, moving the test clock by `step` per turn, until `condition` holds.
    bool pumpUntil(const std::function<bool()>& condition,
        std::chrono::milliseconds step = std::chrono::milliseconds(20), int realLimitMs = kHangMs)
    {
        return waitUntil(
            [&] {
                if (condition())
                    return true;
                if (childrenAreWaiting())
                    clock.advance(step);
                return condition();
            },
            realLimitMs);
    }
    // Runs the event loop while the test clock moves by `span`.
    void pumpFor(
        std::chrono::milliseconds span, std::chrono::milliseconds step = std::chrono::milliseconds(50))
    {
        for (auto passed = std::chrono::milliseconds(0); passed < span; passed += step) {
            waitUntil([] { return false; }, 2);
            waitUntil(childrenAreWaiting);
            clock.advance(step);
        }
    }
    // Whether every process the test started, and every process they started, waits for
    // something: none is running or held up by the disk. The test clock moves only then, so the
    // code's time limits (a snapshot's ten seconds, a probe's one) cannot run out in a few real
    // milliseconds while a runner slowed down by a busy machine is still answering.
    static bool childrenAreWaiting()
    {
        const std::vector<ProcessStat> processes = liveDescendantsOf(QCoreApplication::applicationPid());
        return std::none_of(processes.begin(), processes.end(),
            [](const ProcessStat& process) { return process.state == 'R' || process.state == 'D'; });
    }

    static QStringList messages(RunnerLog& log)
    {
        QStringList lines;
        for (const ServerLogItemPtr& item : *log.serverItems()) {
            if (const auto* record = dynamic_cast<const RunnerLogRecord*>(item.get()))
                lines.append(record->message);
        }
        return lines;
    }

    TempDir root;
    TempDir home;
    TempDir markers;
    ScopedRuntimeMarkers scopedMarkers { markers.path() };
    TestClock clock;
    ScopedClock scopedClock { clock };
    QString vellmarchPackage;
    bool cliInstalled = true;
    QString vellmarchProgram = fake::FakeRunnerProcess::pathDirectory() + QStringLiteral("/vellmarch");
    std::map<std::string, std::optional<QByteArray>> savedEnvironment;
    std::unique_ptr<ToolchainController> toolchainController;
};

} // namespace corvane::test
