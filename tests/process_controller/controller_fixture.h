#pragma once
// A process controller over the project fixture, with the project session it follows. Every
// runner the controller comes to know is ended with the test.

#include "app/process/process_killer.h"
#include "app/process/vellmarch_process_controller.h"
#include "app/session/project_session.h"
#include "app/util/preferences.h"
#include "tests/process_controller/project_fixture.h"

#include <memory>
#include <set>

namespace corvane::test {

class ControllerFixture : public ProjectFixture {
protected:
    ~ControllerFixture() override
    {
        endController();
        for (qint64 pid : launchedPids) {
            if (pid > 0 && ProcessKiller::isRunning(pid))
                ProcessKiller::instance().requestStop(pid);
        }
        // The folders go next; a runner on its way out may still be writing into them.
        for (qint64 pid : launchedPids)
            waitUntil([pid] { return pid <= 0 || !ProcessKiller::isRunning(pid); }, 5'000);
    }

    // Stops the controller's runner and lets the controller go.
    void endController()
    {
        if (!controller)
            return;
        Running<void> stopping(controller->stop());
        pumpUntil([&] { return stopping.finished(); });
        controller.reset();
    }

    VellmarchProcessController& makeController(ProcessControllerLimits limits = {})
    {
        controller
            = std::make_unique<VellmarchProcessController>(&session, toolchainController.get(), limits);
        QObject::connect(controller.get(), &ChangeNotifier::changed, controller.get(), [this] {
            for (const std::optional<qint64>& pid : { controller->pid(), controller->ignoredPid() }) {
                if (pid)
                    launchedPids.insert(*pid);
            }
        });
        return *controller;
    }

    void open(const QString& project)
    {
        Running<void> opening(session.openPath(project));
        ASSERT_TRUE(pumpUntil([&] { return opening.finished(); }));
        opening.get();
    }

    bool hasLine(const QString& text) { return messages(controller->log()).contains(text); }

    ProjectSession session { std::make_shared<MemoryPreferences>() };
    std::unique_ptr<VellmarchProcessController> controller;
    std::set<qint64> launchedPids;
};

} // namespace corvane::test
