#pragma once

#include "app/cloud/cloud_publish_run.h"
#include "app/cloud/cloud_publisher.h"
#include "app/cloud/pty_process.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class ProjectSession;
class ToolchainController;

// Keeps at most one publishing run for the open project: the publish button starts one or
// returns the run in progress, and opening another project (or closing it) stops it.
class CloudPublishController : public CloudPublisher {
public:
    CloudPublishController(ProjectSession& session, ToolchainController& toolchain);
    ~CloudPublishController() override;
    CloudPublishController(const CloudPublishController&) = delete;
    CloudPublishController& operator=(const CloudPublishController&) = delete;

    // How runs start their command; tests replace it.
    PtyStarter spawn = startNativePty;

    // The run in progress (running or cancelling), or else a new run, started.
    std::shared_ptr<CloudPublishRun> start() override;
    // Stops the current run; completes when it has ended.
    QCoro::Task<> stop();
    // stop() as a function that may be called after the controller is gone, and then does
    // nothing: a session teardown can reach it only after the controllers were destroyed.
    [[nodiscard]] std::function<QCoro::Task<>()> stopWhileAlive();
    void dispose();

    // The command a run starts now, or the sentence that says why there is none.
    [[nodiscard]] CloudPublishCommand resolveCommand() const;

private:
    void onSessionChanged();

    ProjectSession& m_session;
    ToolchainController& m_toolchain;
    std::shared_ptr<CloudPublishRun> m_current;
    std::optional<QString> m_lastProjectPath;
    QMetaObject::Connection m_sessionConnection;
    // Only its weak references matter: they expire with the controller.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace corvane
