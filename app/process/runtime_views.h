#pragma once
// The narrow views through which screens use the project's runner: its status line, the runner
// actions, the full restart and whether the project is ready. Screens take these interfaces, so
// their tests can hand them small fakes instead of a controller with a live runner.

#include "app/process/server_status.h"
#include "app/runner/runner_protocol.h"
#include "app/util/listenable.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <optional>

namespace corvane {

class VellmarchProcessController;

// The status bar's and compact control bar's view of the server.
class ServerStatusView : public Listenable {
public:
    [[nodiscard]] virtual ServerStatus serverStatus() const = 0;
};

// The full-restart controls; isTransitioning() is their progress state.
class FullRestartView : public Listenable {
public:
    [[nodiscard]] virtual bool canRestart() const = 0;
    [[nodiscard]] virtual bool isTransitioning() const = 0;
    virtual QCoro::Task<> restart() = 0;
};

enum class RunnerAction { hotRestart, createMigration, createRepairMigration, applyMigrations };
[[nodiscard]] QString label(RunnerAction action);

// How a request to apply the migrations ended. `refused` means nothing was sent: no runner to
// ask, a stop under way or another action running.
enum class MigrationApplyOutcome { applied, failed, refused };

// The hot restart and the migration commands, with the state that decides when they are offered.
class RunnerActionsView : public Listenable {
public:
    [[nodiscard]] virtual bool isAttached() const = 0;
    [[nodiscard]] virtual std::optional<RunnerStage> runnerStage() const = 0;
    [[nodiscard]] virtual bool isStopping() const = 0;
    [[nodiscard]] virtual std::optional<RunnerAction> runningAction() const = 0;
    [[nodiscard]] virtual std::optional<RunnerAction> failedAction() const = 0;
    [[nodiscard]] virtual std::optional<QString> actionError() const = 0;

    // True when the runner did the hot restart.
    virtual QCoro::Task<bool> hotRestart() = 0;
    // None when the request was not sent or failed; the failure is then the failed action.
    virtual QCoro::Task<std::optional<MigrationResult>> createMigration(bool force = false) = 0;
    virtual QCoro::Task<std::optional<MigrationResult>> createRepairMigration(bool force = false) = 0;
    virtual QCoro::Task<MigrationApplyOutcome> applyMigrations() = 0;

    // When the screens offer the commands.
    [[nodiscard]] bool canHotRestart() const
    {
        return isAttached() && runnerStage() == RunnerStage::running && !isStopping() && !runningAction();
    }
    [[nodiscard]] bool canMigrate() const
    {
        const std::optional<RunnerStage> stage = runnerStage();
        return isAttached() && (stage == RunnerStage::running || stage == RunnerStage::degraded)
            && !isStopping() && !runningAction();
    }
};

// Whether the project's preview is up, for the screens that wait for it.
class ProjectReadyView : public Listenable {
public:
    [[nodiscard]] virtual PreviewPhase phase() const = 0;
    [[nodiscard]] bool isReady() const { return phase() == PreviewPhase::ready; }
};

// The preview's side of the runner: which address the client app is served at, the reload
// requests after a hot restart, the handshake that makes the preview live, and the verification
// code the server last printed. The preview pane takes this view, so its tests can drive it.
class PreviewProcessView : public Listenable {
public:
    [[nodiscard]] virtual bool previewReady() const = 0;
    // The address the runner reported for the preview app, as it came.
    [[nodiscard]] virtual const std::optional<QString>& previewUrlText() const = 0;
    // Goes up by one for every reload the preview should make (after a hot restart).
    [[nodiscard]] virtual int previewReloadCount() const = 0;
    [[nodiscard]] virtual PreviewPhase phase() const = 0;
    virtual void markPreviewLive() = 0;
    // True when a hot restart was requested, whose reload will follow through the counter.
    virtual QCoro::Task<bool> recoverStalledPreview() = 0;
    [[nodiscard]] virtual const std::optional<QString>& registrationCode() const = 0;
    virtual void dismissRegistrationCode() = 0;
    // The open project's folder.
    [[nodiscard]] virtual std::optional<QString> projectPath() const = 0;
    [[nodiscard]] virtual const std::optional<QString>& error() const = 0;
    [[nodiscard]] virtual std::optional<RunnerStage> runnerStage() const = 0;
    [[nodiscard]] virtual ServerStatusView& status() = 0;
};

// The controller's status for the status bar. It hears the log as well as the controller: the
// operations in progress change in the log without the controller notifying.
class ProcessServerStatus final : public ServerStatusView {
public:
    explicit ProcessServerStatus(VellmarchProcessController& controller)
        : m_controller(controller)
    {
    }
    [[nodiscard]] ServerStatus serverStatus() const override;
    [[nodiscard]] ListenerRegistration addListener(QObject* context, std::function<void()> listener) override;

private:
    VellmarchProcessController& m_controller;
};

} // namespace corvane
