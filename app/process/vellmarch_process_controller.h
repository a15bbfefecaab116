#pragma once
// The development runner of the open project: found or launched when a project opens, followed
// over its socket into the server log, watched for after a failure or an outside stop, and
// stopped, restarted and re-attached on request.

#include "app/process/line_process.h"
#include "app/process/preview_handshake.h"
#include "app/process/process_killer.h"
#include "app/process/registration_code.h"
#include "app/process/runner_actions.h"
#include "app/process/runner_postgres.h"
#include "app/process/runtime_views.h"
#include "app/process/server_process_view.h"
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
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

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
    std::chrono::milliseconds settlePoll { 250 };
    std::chrono::milliseconds settleLimit { 15000 };
    std::chrono::milliseconds registrationPoll { 250 };
    std::chrono::milliseconds watchInterval { 1000 };
    std::chrono::milliseconds stopDoneLimit { 15000 };
};

// The runner actions, the preview handshake and the registration code are collaborators the
// controller holds; it keeps the runner's life: launch, attach, watch and stop.
// No Q_OBJECT: it adds no signals, and moc cannot read host_platform.h.
class VellmarchProcessController : public ChangeNotifier,
                                   public FullRestartView,
                                   public RunnerActionsView,
                                   public ProjectReadyView,
                                   public PreviewProcessView,
                                   public ServerProcessView {
public:
    // The toolchain controller's current toolchain is read afresh at each launch and each
    // dependency resolution, so a refresh or an install takes effect at the next start.
    VellmarchProcessController(ProjectSession* session, ToolchainController* toolchainController,
        ProcessControllerLimits limits = {}, QObject* parent = nullptr);
    ~VellmarchProcessController() override;

    // Replaceable process launcher.
    RunnerLauncher launchProcess = launchRunnerProcess;
    // Signals a runner that did not stop when asked, and tells whether processes live. The
    // branches of other hosts follow its host, so they can be exercised here.
    const ProcessKiller* processKiller = &ProcessKiller::instance();
    // Stops the database servers a stopped runner left behind (Windows hosts).
    std::function<QCoro::Task<>(QString serverFolder, LivenessCheck isAlive)> stopOrphanedDatabases
        = stopOrphanedPostgres;

    [[nodiscard]] RunnerLog& log() { return *m_log; }
    [[nodiscard]] RunnerLog& runnerLog() override { return *m_log; }
    [[nodiscard]] ProjectSession* session() const { return m_session; }
    [[nodiscard]] ToolchainController* toolchainController() const { return m_toolchainController; }
    [[nodiscard]] const std::optional<QString>& error() const override { return m_error; }
    [[nodiscard]] const std::optional<QString>& serverDirectory() const { return m_serverDirectory; }
    [[nodiscard]] std::optional<RunnerStage> runnerStage() const override { return m_runnerStage; }
    [[nodiscard]] bool isAttached() const override { return m_client != nullptr; }
    [[nodiscard]] bool isStopping() const override { return m_isStopping; }
    [[nodiscard]] bool isFetchingDependencies() const { return m_fetchingDependencies; }
    [[nodiscard]] const std::optional<QString>& registrationCode() const override
    {
        return m_registrationCode.code();
    }
    [[nodiscard]] int previewReloadCount() const override { return m_preview.reloadCount(); }
    [[nodiscard]] std::optional<RunnerAction> runningAction() const override { return m_actions.running(); }
    [[nodiscard]] std::optional<RunnerAction> failedAction() const override { return m_actions.failed(); }
    [[nodiscard]] std::optional<QString> actionError() const override { return m_actions.error(); }
    // The runner's process id as far as it is known, and whether this application launched it.
    [[nodiscard]] std::optional<qint64> pid() const { return m_pid; }
    [[nodiscard]] bool ownsRunner() const { return m_ownsRunner; }
    [[nodiscard]] bool isWatching() const { return m_watchTimer != nullptr; }
    [[nodiscard]] std::optional<qint64> ignoredPid() const { return m_ignoredPid; }

    [[nodiscard]] ProcessState state() const override;
    [[nodiscard]] bool canStop() const override;
    [[nodiscard]] bool isTransitioning() const override;
    [[nodiscard]] bool canRestart() const override;

    // Never throws: failures end in error().
    QCoro::Task<> start();
    // Concurrent calls share one stop. A failure of the stop reaches the caller after the reset.
    QCoro::Task<> stop() override;
    QCoro::Task<> restart() override;
    void dispose() override;

    // Runner actions, one at a time; failures end in failedAction() and actionError().
    QCoro::Task<bool> hotRestart() override;
    QCoro::Task<std::optional<MigrationResult>> createMigration(bool force = false) override;
    QCoro::Task<std::optional<MigrationResult>> createRepairMigration(bool force = false) override;
    QCoro::Task<MigrationApplyOutcome> applyMigrations() override;

    // The preview: which app it shows, its address, and the handshake with the preview pane.
    [[nodiscard]] std::shared_ptr<const FlutterAppLog> previewApp() const;
    // The address the runner reported for the preview app, as text and parsed.
    [[nodiscard]] const std::optional<QString>& previewUrlText() const override
    {
        return m_preview.addressText();
    }
    [[nodiscard]] std::optional<QUrl> previewUrl() const;
    [[nodiscard]] bool previewReady() const override;
    [[nodiscard]] bool isPreviewLive() const { return m_preview.isLive(); }
    void requestPreviewReload();
    void markPreviewLive() override;
    QCoro::Task<bool> recoverStalledPreview() override;
    void dismissRegistrationCode() override;

    [[nodiscard]] PreviewPhase phase() const override;
    [[nodiscard]] ServerStatus serverStatus() const;
    // The status bar's view; it hears the log as well as the controller.
    [[nodiscard]] ServerStatusView& status() override;
    [[nodiscard]] std::optional<QString> projectPath() const override;
    [[nodiscard]] ListenerRegistration addListener(QObject* context, std::function<void()> listener) override;

private:
    struct StartContext;

    void onSessionChanged();
    QCoro::Task<> startForProject(QString path);
    QCoro::Task<> runStart(quint64 generation, QString projectPath);
    QCoro::Task<RunnerResolution> settle(QString serverDir, const std::function<bool()>& isCancelled);
    QCoro::Task<std::optional<QString>> launchRunner(
        QString serverDir, const std::function<bool()>& isCancelled);
    QCoro::Task<> attach(QString socketPath, quint64 generation);
    QCoro::Task<> followConnection(RunnerClient* client);
    QCoro::Task<> onDisconnected(RunnerClient* client);
    QCoro::Task<> runStop();
    QCoro::Task<> stopRunner();
    void onEvent(const RunnerEvent& event);
    [[nodiscard]] ServerStatusInput statusInput() const;
    void watchForRunner(std::optional<qint64> ignoredPid);
    void stopWatch();
    void scheduleProbe();
    QCoro::Task<> probeForRunner();
    [[nodiscard]] bool canAttachFromWatch() const;
    void resetRunner();
    // What resetRunner clears except the launched runner, which stays held to be stopped later.
    void resetConnection();
    void fail(const QString& text);
    void signalRunner();
    [[nodiscard]] bool maySignal(qint64 pid) const;
    void notify();
    [[nodiscard]] bool isCancelled(quint64 generation, const QString& projectPath) const;
    [[nodiscard]] bool projectIs(const QString& path) const;
    [[nodiscard]] Toolchain currentToolchain() const;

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
    bool m_ownsRunner = false;
    std::optional<qint64> m_pid;
    PreviewHandshake m_preview;
    RegistrationCodeWatch m_registrationCode;
    RunnerActions m_actions;
    bool m_disposed = false;
    QMetaObject::Connection m_sessionConnection;
    std::unique_ptr<ProcessServerStatus> m_status;
};

} // namespace corvane
