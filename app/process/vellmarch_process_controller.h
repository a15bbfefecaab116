#pragma once
// The development runner of the open project: found or launched when a project opens, followed
// over its socket into the server log, watched for after a failure or an outside stop, and
// stopped, restarted and re-attached on request.

#include "app/process/line_process.h"
#include "app/runner/runner_client.h"
#include "app/runner/runner_discovery.h"
#include "app/runner/runner_log.h"
#include "app/session/project_session.h"
#include "app/toolchain/toolchain.h"
#include "app/toolchain/toolchain_controller.h"
#include "app/util/change_notifier.h"
#include "app/util/clock.h"
#include "app/util/completer.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

enum class ProcessState { idle, starting, running, stopping };

enum class RunnerAction { hotRestart, createMigration, createRepairMigration, applyMigrations };
[[nodiscard]] QString label(RunnerAction action);

// The verification code (sign-up, login, password reset) a server log line offers, if any.
[[nodiscard]] std::optional<QString> parseRegistrationCode(const QString& line);

// The runner process this application started.
struct RunnerLaunch {
    std::shared_ptr<LineProcess> process;
};

// Launches `vellmarch runner start --directory <serverDir>` in a process group of its own, with
// the toolchain's environment only (TERM=dumb, no colour hints). Throws PlainException with the
// toolchain's sentence when the command-line tool is not usable.
QCoro::Task<RunnerLaunch> launchRunnerProcess(Toolchain toolchain, QString serverDir);
using RunnerLauncher = std::function<QCoro::Task<RunnerLaunch>(Toolchain toolchain, QString serverDir)>;

// How long the controller waits and how often it looks again, measured by the application's
// clock.
struct ProcessControllerLimits {
    std::chrono::milliseconds settlePoll {250};
    std::chrono::milliseconds settleLimit {15000};
    std::chrono::milliseconds registrationPoll {250};
    std::chrono::milliseconds watchInterval {1000};
    std::chrono::milliseconds stopDoneLimit {15000};
};

// No Q_OBJECT: it adds no signals, and moc cannot read host_platform.h.
class VellmarchProcessController : public ChangeNotifier {
public:
    // The toolchain controller's current toolchain is read afresh at each launch and each
    // dependency resolution, so a refresh or an install takes effect at the next start.
    VellmarchProcessController(ProjectSession* session, ToolchainController* toolchainController,
        ProcessControllerLimits limits = {}, QObject* parent = nullptr);
    ~VellmarchProcessController() override;

    // Replaceable process launcher.
    RunnerLauncher launchProcess = launchRunnerProcess;

    [[nodiscard]] RunnerLog& log() { return *m_log; }
    [[nodiscard]] ProjectSession* session() const { return m_session; }
    [[nodiscard]] ToolchainController* toolchainController() const { return m_toolchainController; }
    [[nodiscard]] const std::optional<QString>& error() const { return m_error; }
    [[nodiscard]] const std::optional<QString>& serverDirectory() const { return m_serverDirectory; }
    [[nodiscard]] std::optional<RunnerStage> runnerStage() const { return m_runnerStage; }
    [[nodiscard]] bool isAttached() const { return m_client != nullptr; }
    [[nodiscard]] bool isStopping() const { return m_isStopping; }
    [[nodiscard]] bool isFetchingDependencies() const { return m_fetchingDependencies; }
    [[nodiscard]] const std::optional<QString>& registrationCode() const { return m_registrationCode; }
    [[nodiscard]] int previewReloadCount() const { return m_previewReloadCount; }
    [[nodiscard]] std::optional<RunnerAction> runningAction() const { return m_runningAction; }
    [[nodiscard]] std::optional<RunnerAction> failedAction() const { return m_failedAction; }
    [[nodiscard]] const std::optional<QString>& actionError() const { return m_actionError; }
    // The runner's process id as far as it is known, and whether this application launched it.
    [[nodiscard]] std::optional<qint64> pid() const { return m_pid; }
    [[nodiscard]] bool ownsRunner() const { return m_ownsRunner; }
    [[nodiscard]] bool isWatching() const { return m_watchTimer != nullptr; }
    [[nodiscard]] std::optional<qint64> ignoredPid() const { return m_ignoredPid; }

    [[nodiscard]] ProcessState state() const;
    [[nodiscard]] bool canStop() const;
    [[nodiscard]] bool isTransitioning() const;
    [[nodiscard]] bool canRestart() const;

    // Never throws: failures end in error().
    QCoro::Task<> start();
    // Concurrent calls share one stop. A failure of the stop reaches the caller after the reset.
    QCoro::Task<> stop();
    QCoro::Task<> restart();
    void dispose() override;

private:
    struct StartContext;

    void onSessionChanged();
    QCoro::Task<> startForProject(QString path);
    QCoro::Task<> runStart(quint64 generation, QString projectPath);
    QCoro::Task<RunnerResolution> settle(QString serverDir, const std::function<bool()>& isCancelled);
    QCoro::Task<std::optional<QString>> launchRunner(QString serverDir, const std::function<bool()>& isCancelled);
    QCoro::Task<> attach(QString socketPath, quint64 generation);
    QCoro::Task<> followConnection(RunnerClient* client);
    QCoro::Task<> onDisconnected(RunnerClient* client);
    QCoro::Task<> runStop();
    void onEvent(const RunnerEvent& event);
    bool syncPreviewUrl();
    void watchForRunner(std::optional<qint64> ignoredPid);
    void stopWatch();
    void scheduleProbe();
    QCoro::Task<> probeForRunner();
    [[nodiscard]] bool canAttachFromWatch() const;
    void resetRunner();
    void fail(const QString& text);
    void signalRunner();
    [[nodiscard]] bool maySignal(qint64 pid) const;
    void notify();
    [[nodiscard]] bool isCancelled(quint64 generation, const QString& projectPath) const;
    [[nodiscard]] bool projectIs(const QString& path) const;
    [[nodiscard]] Toolchain currentToolchain() const;

    // Declared in the order the notes of the class give; the preview members are served by the
    // runner actions and the preview handshake.
    QPointer<ToolchainController> m_toolchainController;
    QPointer<ProjectSession> m_session;
    ProcessControllerLimits m_limits;
    std::unique_ptr<RunnerLog> m_log;
    std::unique_ptr<TimerHandle> m_watchTimer;
    bool m_probing = false;
    std::optional<qint64> m_ignoredPid;
    std::optional<QString> m_startedFor;
    quint64 m_sessionGeneration = 0;
    quint64 m_generation = 0;
    bool m_starting = false;
    bool m_fetchingDependencies = false;
    bool m_isStopping = false;
    bool m_restarting = false;
    std::optional<Completer<>> m_stopCompleter;
    std::optional<QString> m_error;
    std::optional<QString> m_serverDirectory;
    std::optional<RunnerLaunch> m_launch;
    // Kept past the registration so a stop can still tell the launched process apart.
    qint64 m_launchedPid = 0;
    bool m_registered = false;
    std::unique_ptr<RunnerClient> m_client;
    RunnerEventSubscription m_eventSubscription;
    std::optional<RunnerStage> m_runnerStage;
    std::optional<qint64> m_exitCode;
    bool m_canLaunchApps = false;
    bool m_ownsRunner = false;
    std::optional<qint64> m_pid;
    std::optional<QString> m_previewUrl;
    bool m_previewLive = false;
    bool m_previewLaunchRequested = false;
    bool m_launchedRunner = false;
    int m_previewReloadCount = 0;
    std::optional<QString> m_registrationCode;
    std::optional<RunnerAction> m_runningAction;
    std::optional<RunnerAction> m_failedAction;
    std::optional<QString> m_actionError;
    bool m_disposed = false;
    QMetaObject::Connection m_sessionConnection;
};

} // namespace corvane
