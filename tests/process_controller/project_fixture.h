#pragma once
// A temporary project with a server package, the fake toolchain (the fake `vellmarch`, `flutter`
// and `dart` commands) and a test clock that moves while the event loop runs, so the
// controller's polls and limits pass without real waiting.

#include "app/process/runner_toolchain.h"
#include "app/process/runtime_markers.h"
#include "app/runner/runner_log.h"
#include "app/util/clock.h"
#include "app/util/json.h"
#include "tests/fakes/runner/fake_runner_driver.h"
#include "tests/runner/runner_test_support.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QFile>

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

    RunnerToolchain toolchain() const
    {
        RunnerToolchain chain;
        chain.processEnvironment = EnvMap::fromProcess();
        chain.processEnvironment.set(QStringLiteral("FAKE_RUNNER_SCENARIO"), root.file(QStringLiteral("scenario.json")));
        chain.processEnvironment.set(QStringLiteral("FAKE_RUNNER_CONTROL"), controlSocket());
        chain.processEnvironment.set(QStringLiteral("FAKE_PUB_RECORD"), root.file(QStringLiteral("pub-calls.txt")));
        chain.processEnvironment.set(QStringLiteral("FAKE_PUB_VELLMARCH"), vellmarchPackage);
        for (const auto& [name, value] : extraEnvironment.entries())
            chain.processEnvironment.set(name, value);
        chain.flutterExecutable = QStringLiteral(CORVANE_FAKE_PUB_DIR "/flutter");
        chain.flutterDartExecutable = QStringLiteral(CORVANE_FAKE_PUB_DIR "/dart");
        chain.vellmarchExecutable = fake::FakeRunnerProcess::pathDirectory() + QStringLiteral("/vellmarch");
        return chain;
    }

    QString controlSocket() const { return root.file(QStringLiteral("control.sock")); }
    // A command to the runner the controller launched.
    FakeJson control(const FakeJson& command) { return fake::FakeRunnerProcess::controlAt(controlSocket(), command); }

    // "<program> <folder>" per `pub get`, in order.
    QStringList pubCalls() const
    {
        return QString::fromUtf8(readFile(root.file(QStringLiteral("pub-calls.txt")))).split('\n', Qt::SkipEmptyParts);
    }

    // Runs the event loop, moving the test clock by `step` per turn, until `condition` holds.
    bool pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds step = std::chrono::milliseconds(20),
        int realLimitMs = 15'000)
    {
        return waitUntil(
            [&] {
                if (condition())
                    return true;
                clock.advance(step);
                return condition();
            },
            realLimitMs);
    }
    // Runs the event loop while the test clock moves by `span`.
    void pumpFor(std::chrono::milliseconds span, std::chrono::milliseconds step = std::chrono::milliseconds(50))
    {
        for (auto passed = std::chrono::milliseconds(0); passed < span; passed += step) {
            waitUntil([] { return false; }, 2);
            clock.advance(step);
        }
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
    TempDir markers;
    ScopedRuntimeMarkers scopedMarkers {markers.path()};
    TestClock clock;
    ScopedClock scopedClock {clock};
    QString vellmarchPackage;
    EnvMap extraEnvironment;
};

} // namespace corvane::test
