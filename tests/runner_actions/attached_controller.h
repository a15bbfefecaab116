#pragma once
// A process controller over a temporary project, attached either to a runner it launched itself
// or to one the test started "outside the application". Every runner is ended with the test.

#include "tests/process_controller/controller_fixture.h"

#include <QDateTime>

#include <memory>

namespace corvane {

inline void PrintTo(const ServerStatus& status, std::ostream* out)
{
    *out << serverStatusKindName(status.kind).toStdString() << " \"" << status.label.toStdString() << "\"";
    if (status.detail)
        *out << " detail \"" << status.detail->toStdString() << "\"";
    if (status.recheckAfter)
        *out << " recheck " << status.recheckAfter->count() << "ms";
}

} // namespace corvane

namespace corvane::test {

class AttachedController : public ControllerFixture {
protected:
    // The controller lets go of the outside runner before that runner is ended.
    ~AttachedController() override { endController(); }

    // Starts a runner for a new project outside the controller and lets the controller attach,
    // then waits for the running state unless `untilRunning` is false.
    ::testing::AssertionResult attachOutside(const FakeJson& scenario = FakeJson::object(),
        bool untilRunning = true, const QString& name = QStringLiteral("outside"))
    {
        const QString project = makeProject(name);
        outside = std::make_unique<fake::FakeRunnerProcess>(serverOf(project), scenario);
        if (!outside->start())
            return ::testing::AssertionFailure() << "the outside runner did not start";
        return openAndFollow(project, untilRunning);
    }

    // Lets the controller launch the runner of a new project itself.
    ::testing::AssertionResult launchOwn(const FakeJson& scenario = FakeJson::object(),
        bool untilRunning = true, const QString& name = QStringLiteral("own"))
    {
        setScenario(scenario);
        return openAndFollow(makeProject(name), untilRunning);
    }

    ::testing::AssertionResult openAndFollow(const QString& project, bool untilRunning)
    {
        if (!controller)
            makeController();
        open(project);
        const bool followed = pumpUntil([&] {
            return untilRunning ? controller->state() == ProcessState::running : controller->isAttached();
        });
        if (!followed)
            return ::testing::AssertionFailure() << messages(controller->log()).join('\n').toStdString();
        return ::testing::AssertionSuccess();
    }

    // A command to whichever runner the controller follows.
    FakeJson runner(const FakeJson& command)
    {
        return outside ? outside->control(command) : control(command);
    }
    bool emitEvent(const FakeJson& params)
    {
        return runner(FakeJson { { "cmd", "emit" }, { "params", params } })["ok"] == true;
    }
    // The requests of one method the runner has received.
    std::vector<FakeJson> requestsOf(const std::string& method)
    {
        std::vector<FakeJson> found;
        const FakeJson answer = runner(FakeJson { { "cmd", "requests" } });
        for (const FakeJson& request : answer["requests"]) {
            if (request.value("method", "") == method)
                found.push_back(request);
        }
        return found;
    }

    // The local record with this message, if any.
    std::shared_ptr<const RunnerLogRecord> record(const QString& message)
    {
        for (const ServerLogItemPtr& item : *controller->log().serverItems()) {
            if (const RunnerLogRecord* found = item->asRecord(); found && found->message == message)
                return std::shared_ptr<const RunnerLogRecord>(item, found);
        }
        return nullptr;
    }

    // The test clock's time `ago` before now, as the runner writes instants.
    QString isoAgo(std::chrono::milliseconds ago) const
    {
        const auto at
            = std::chrono::duration_cast<std::chrono::milliseconds>((clock.now() - ago).time_since_epoch());
        return QDateTime::fromMSecsSinceEpoch(at.count(), Qt::UTC).toString(Qt::ISODateWithMs);
    }

    std::unique_ptr<fake::FakeRunnerProcess> outside;
};

} // namespace corvane::test
