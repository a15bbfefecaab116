/*
 * Runs the life of a project's Vellmarch runner: it finds or launches one, connects to it, follows
 * its events and stops it again. A session change leads through startForProject to start, and
 * runStart then either attaches to a live runner or fetches the dependencies, launches one and
 * attaches to that. Nearly all of this is coroutines that can be overtaken while they wait, so
 * m_generation is raised by each start and stop, and resumed code compares it before touching
 * state. A QPointer to the controller covers its destruction during a wait. After a failure or a
 * lost connection a timed watch probes for a runner to attach to.
 */
#include "app/process/vellmarch_process_controller.h"

#include "app/process/process_identity.h"
#include "app/process/process_killer.h"
#include "app/process/project_dependencies.h"
#include "app/process/runner_ownership.h"
#include "app/process/runner_postgres.h"
#include "app/runner/runner_discovery.h"
#include "app/toolchain/tool_command.h"
#include "app/util/async.h"
#include "app/util/debug_log.h"
#include "app/util/failure.h"

#include <QRegularExpression>

#include <csignal>

namespace corvane {

namespace {

// Completes with true when `done` completes within `limit`, false otherwise.
template <typename T> QCoro::Task<bool> completesWithin(Completer<T> done, std::chrono::milliseconds limit)
{
    // Both the timer and the helper coroutine hold a copy of this completer, and whichever
    // finishes first decides the answer. The timer handle lives in this coroutine's frame, so it
    // goes away with the answer.
    Completer<bool> outcome;
    std::unique_ptr<TimerHandle> timer
        = Clock::instance().schedule(limit, [outcome]() mutable { outcome.complete(false); });
    // The completers are passed as parameters because a coroutine keeps its parameters in its own
    // frame, while captures would die with the temporary lambda at the end of this statement.
    startWithoutWaiting([](Completer<T> awaited, Completer<bool> result) -> QCoro::Task<> {
        co_await awaited;
        result.complete(true);
    }(done, outcome));
    co_return co_await outcome;
}

// How long a stop waits for a runner launched here to end before it looks for what it left.
constexpr std::chrono::milliseconds kLaunchedRunnerExitWait { 2000 };

// The process group of a runner this application launched (a session of its own), or 0 when the
// runner is not running as the leader of a group of its own.
qint64 launchedGroupOf(const std::optional<RunnerLaunch>& launch)
{
    // A completed exit code rules the pid out first, because the system may give the number of an
    // ended process to another one.
    if (!launch || !launch->process || launch->process->exitCode().isCompleted())
        return 0;
    const qint64 pid = launch->process->pid();
    const std::optional<ProcessStat> stat = readProcessStat(pid);
    return stat && !stat->hasEnded() && stat->groupId == pid ? pid : 0;
}

// Once the launched runner has ended, ends what is left running in its process group: servers
// and tools it started that did not end with it.
QCoro::Task<> endWhatTheRunnerLeft(std::shared_ptr<LineProcess> runner, qint64 group, ProcessKiller killer)
{
    // A named argument: GCC 12 destroys a temporary argument of a co_await expression twice.
    const Completer<int> exited = runner->exitCode();
    // A runner still alive after the wait keeps its group untouched: its members are not leftovers
    // yet.
    const bool ended = co_await completesWithin(exited, kLaunchedRunnerExitWait);
    if (!ended)
        co_return;
    co_await killer.stopGroupLeftovers(group);
}

const QRegularExpression& runnerPidPattern()
{
    // Picks the number out of text such as "(pid 4312)", giving 4312. Compiled once, on first use.
    static const QRegularExpression pattern(QStringLiteral("\\(pid (\\d+)\\)"));
    return pattern;
}

} // namespace

// Throws a PlainException when the toolchain has no Vellmarch executable; runStart turns that into
// the error shown. The arguments name the server folder, which is also handed to the process
// itself.
QCoro::Task<RunnerLaunch> launchRunnerProcess(Toolchain toolchain, QString serverDir)
{
    const std::optional<QString> cli = toolchain.vellmarchExecutable();
    if (!cli)
        throw PlainException(toolUnavailableSentence(toolchain, ToolId::vellmarchCli));
    const ToolCommand command = resolveToolCommand(*cli,
        { QStringLiteral("runner"), QStringLiteral("start"), QStringLiteral("--directory"), serverDir });
    EnvMap environment = toolchain.processEnvironment();
    // A dumb terminal without colour hints asks tools for plain text. The listener in launchRunner
    // strips remaining escape sequences itself.
    environment.set(QStringLiteral("TERM"), QStringLiteral("dumb"));
    environment.remove(QStringLiteral("COLORTERM"));
    environment.remove(QStringLiteral("COLORFGBG"));
    co_return RunnerLaunch { LineProcess::start(
        { command.executable, command.arguments, serverDir, environment, true }) };
}

// The callbacks given to m_preview and m_actions read the client and the generation anew on each
// call, since both change over the controller's life. m_actions also takes a reference to the log,
// so m_log has to be declared, and thereby constructed, before it.
VellmarchProcessController::VellmarchProcessController(ProjectSession* session,
    ToolchainController* toolchainController, ProcessControllerLimits limits, QObject* parent)
    : ChangeNotifier(parent)
    , m_toolchainController(toolchainController)
    , m_session(session)
    , m_limits(limits)
    , m_log(std::make_unique<RunnerLog>())
    , m_preview(
          *this, { [this] { return m_client.get(); }, [this] { return m_generation; }, [this] { notify(); } })
    , m_actions(
          *this, *m_log, [this] { return m_client.get(); }, [this] { notify(); })
{
    m_sessionConnection = connect(session, &ChangeNotifier::changed, this, [this] { onSessionChanged(); });
    // The signal reports later changes only, so a project that is already open is picked up here.
    onSessionChanged();
}

VellmarchProcessController::~VellmarchProcessController()
{
    if (!m_disposed)
        dispose();
}

// Derived from several fields, so there is no stored state to keep in step. A stop requested here
// outranks what the runner reports. Without a client only m_starting separates starting from idle;
// with a client but no stage yet, the first snapshot is still awaited and the answer is starting.
ProcessState VellmarchProcessController::state() const
{
    if (m_isStopping)
        return ProcessState::stopping;
    if (!m_client)
        return m_starting ? ProcessState::starting : ProcessState::idle;
    if (!m_runnerStage)
        return ProcessState::starting;
    switch (*m_runnerStage) {
    // A degraded runner failed its build but is still connected, so it counts as running and can
    // be stopped.
    case RunnerStage::running:
    case RunnerStage::degraded:
        return ProcessState::running;
    case RunnerStage::stopping:
        return ProcessState::stopping;
    case RunnerStage::starting:
        break;
    }
    return ProcessState::starting;
}

bool VellmarchProcessController::canStop() const
{
    const ProcessState current = state();
    return current == ProcessState::running || current == ProcessState::starting;
}

// m_restarting fills the gap between the stop and the start of a restart, where state() is idle
// for a moment.
bool VellmarchProcessController::isTransitioning() const
{
    const ProcessState current = state();
    return m_restarting || current == ProcessState::starting || current == ProcessState::stopping;
}

bool VellmarchProcessController::canRestart() const
{
    return m_session && m_session->projectPath() && !isTransitioning();
}

// Single gate for change notices: once disposed, late coroutines may call it without reaching
// listeners.
void VellmarchProcessController::notify()
{
    if (!m_disposed)
        notifyListeners();
}

bool VellmarchProcessController::projectIs(const QString& path) const
{
    return m_session && m_session->projectPath() == path;
}

Toolchain VellmarchProcessController::currentToolchain() const
{
    // The toolchain controller lives as long as the application; without it no tool is usable.
    return m_toolchainController ? m_toolchainController->toolchain() : Toolchain();
}

// True once a newer start or a stop has raised the generation, or the project was closed or
// changed. A start under way asks this after its waits and gives up quietly.
bool VellmarchProcessController::isCancelled(quint64 generation, const QString& projectPath) const
{
    return m_disposed || m_generation != generation || !projectIs(projectPath);
}

void VellmarchProcessController::onSessionChanged()
{
    if (!m_session)
        return;
    const std::optional<QString> path = m_session->projectPath();
    if (!path) {
        // Forgetting the path makes reopening the same project count as a new one.
        m_startedFor.reset();
        stopWatch();
        startWithoutWaiting(stop(), QStringLiteral("stopping the runner of the closed project"));
        return;
    }
    // Session changes that keep the path are ignored while a runner is in use, so they do not
    // restart it. When nothing runs, the same path starts again.
    if (path != m_startedFor || state() == ProcessState::idle)
        startWithoutWaiting(startForProject(*path), QStringLiteral("starting the project's runner"));
}

// Stops what the previous project left, then starts. If the user moves from project A to B and on
// to C while the runner of A is stopping, the calls for B and C both wait here; only the one for C
// still holds the latest m_sessionGeneration and goes on.
QCoro::Task<> VellmarchProcessController::startForProject(QString path)
{
    QPointer<VellmarchProcessController> self(this);
    const quint64 sessionGeneration = ++m_sessionGeneration;
    // m_launch is asked as well, because a runner whose attach failed is still held while the
    // state reads idle.
    if (state() != ProcessState::idle || m_launch) {
        co_await stop();
        if (!self)
            co_return;
    }
    if (m_sessionGeneration == sessionGeneration && projectIs(path)) {
        m_startedFor = path;
        co_await start();
    }
}

QCoro::Task<> VellmarchProcessController::start()
{
    // Does nothing while a start, a connection or a stop is in place, so callers need not check
    // first. The state is claimed below before the first wait, which keeps two calls from both
    // getting through.
    if (m_disposed || !m_session || !m_session->projectPath() || m_starting || m_client || m_isStopping)
        co_return;
    const quint64 generation = ++m_generation;
    const QString projectPath = *m_session->projectPath();

    stopWatch();
    m_starting = true;
    m_error.reset();
    m_registrationCode.clear();
    m_preview.reset();
    m_ownsRunner = false;
    m_pid.reset();
    m_serverDirectory.reset();
    m_log->clear();
    notify();

    QPointer<VellmarchProcessController> self(this);
    co_await runStart(generation, projectPath);
    // When the generation has moved on, these flags belong to a newer start or were settled by the
    // stop, so they are left alone.
    if (self && m_generation == generation) {
        m_starting = false;
        m_fetchingDependencies = false;
        notify();
    }
}

// Does the work of start() and turns an exception into an error on the controller instead of
// letting it escape. A cancelled run returns without a message, because whatever cancelled it now
// owns the state.
QCoro::Task<> VellmarchProcessController::runStart(quint64 generation, QString projectPath)
{
    QPointer<VellmarchProcessController> self(this);
    // The QPointer is tested first, so the function may be called after the controller is gone.
    // launchRunner and settle take it by reference, which holds because this frame waits for them.
    const std::function<bool()> cancelled
        = [self, generation, projectPath] { return !self || self->isCancelled(generation, projectPath); };
    try {
        const std::optional<QString> found = findServerDirectory(projectPath);
        if (!found)
            throw RunnerDiscoveryException(
                QStringLiteral("No Vellmarch server package was found in this folder."));
        // Recorded before anything can fail further on: watchForRunner needs the folder and does
        // not start without it.
        m_serverDirectory = *found;
        const QString serverDir = *found;

        const RunnerResolution resolution = co_await settle(serverDir, cancelled);
        if (cancelled())
            co_return;

        if (const auto* incompatible = std::get_if<IncompatibleRunner>(&resolution))
            throw RunnerDiscoveryException(incompatible->message());
        if (const auto* live = std::get_if<LiveRunner>(&resolution)) {
            const qint64 pid = live->manifest.pid;
            const std::optional<OwnedRunner> owned = readOwnedRunner();
            // A runner another window launched stays that window's to clear up after.
            m_ownsRunner = owned && owned->matches(serverDir, pid) && !owned->belongsToAnotherLiveRun();
            m_pid = pid;
            m_log->addLocal(m_ownsRunner
                    ? QStringLiteral("Reattaching to the Vellmarch runner App Corvane started (pid %1).")
                          .arg(pid)
                    : QStringLiteral(
                        "Attaching to the Vellmarch runner already running for this project (pid %1). "
                        "It was started outside App Corvane; closing the project stops it.")
                          .arg(pid));
            co_await attach(live->socketPath, generation);
            co_return;
        }

        // Set around the wait so that previewPhaseOf reports fetchingDependencies rather than
        // startingVellmarch.
        m_fetchingDependencies = true;
        notify();
        const Toolchain toolchain = currentToolchain();
        co_await resolveProjectDependencies(projectPath, cancelled, m_log.get(), toolchain);
        if (cancelled())
            co_return;
        m_fetchingDependencies = false;
        notify();
        const std::optional<QString> socket = co_await launchRunner(serverDir, cancelled);
        if (!socket || cancelled())
            co_return;
        // Told before attach, because attach ends by asking m_preview to launch an app.
        m_preview.setLaunchedRunner();
        co_await attach(*socket, generation);
    } catch (...) {
        const QString text = failureText(std::current_exception());
        // The same test as `cancelled`, taken apart: the error of an overtaken run must not
        // replace the state of its successor.
        if (!self || self->m_generation != generation || self->m_disposed)
            co_return;
        if (!projectIs(projectPath))
            co_return;
        // Copied first, since resetConnection clears m_pid. The watch then ignores this pid, so it
        // does not attach again and again to the runner that just failed.
        const std::optional<qint64> pid = m_pid;
        // A failed attach must not leave a half-made connection behind: that would read as
        // "starting" for ever, with no restart offered and no watch able to attach. A runner this
        // start launched stays held, so that closing the project, a restart or the end of the
        // application still stops it.
        if (m_client)
            resetConnection();
        fail(text);
        watchForRunner(pid);
    }
}

// Waits for a runner that is on its way out, so that a start does not attach to it. Returns as
// soon as the resolution is anything else, on cancellation, or when settleLimit has passed; in the
// last case the runner is returned although it is still stopping.
QCoro::Task<RunnerResolution> VellmarchProcessController::settle(
    QString serverDir, const std::function<bool()>& isCancelled)
{
    Clock& clock = Clock::instance();
    const Clock::TimePoint began = clock.now();
    RunnerResolution resolution = co_await resolveRunner(serverDir);
    while (true) {
        const auto* live = std::get_if<LiveRunner>(&resolution);
        // isCancelled comes before m_limits is read, because it also answers true when the
        // controller has been destroyed during the wait.
        if (!live || live->manifest.stage != RunnerStage::stopping || isCancelled()
            || clock.now() - began >= m_limits.settleLimit)
            co_return resolution;
        co_await clock.sleep(m_limits.settlePoll);
        if (isCancelled())
            co_return resolution;
        resolution = co_await resolveRunner(serverDir);
    }
}

// Starts the process and polls until the runner has registered, then returns its socket path. An
// empty result means cancelled or destroyed; an incompatible runner or an early exit is thrown.
QCoro::Task<std::optional<QString>> VellmarchProcessController::launchRunner(
    QString serverDir, const std::function<bool()>& isCancelled)
{
    QPointer<VellmarchProcessController> self(this);
    m_log->addLocal(QStringLiteral("vellmarch runner start"));
    const Toolchain toolchain = currentToolchain();
    RunnerLaunch launch = co_await launchProcess(toolchain, serverDir);
    if (!self)
        co_return std::nullopt;
    // Held before cancellation is looked at, so that a later stop still has the process to end.
    m_launch = launch;
    m_launchedPid = launch.process->pid();
    m_registered = false;
    m_ownsRunner = true;

    // Lines are logged until the runner has registered; later ones are read and dropped so the
    // pipe never fills up.
    QPointer<RunnerLog> log(m_log.get());
    std::shared_ptr<LineProcess> process = launch.process;
    // A plain pointer used for comparison only. Capturing the shared pointer would let the process
    // keep itself alive through its own listener.
    const LineProcess* launched = process.get();
    process->listen([self, log, launched](const QString& raw) {
        if (!self || !self->m_launch || self->m_launch->process.get() != launched || self->m_registered)
            return;
        const QString line = stripAnsi(raw);
        // A provisional pid for the time before registration; the first match is kept, and the
        // manifest's pid replaces it later.
        if (!self->m_pid) {
            const QRegularExpressionMatch match = runnerPidPattern().match(line);
            if (match.hasMatch())
                self->m_pid = match.captured(1).toLongLong();
        }
        if (log && !line.trimmed().isEmpty())
            log->addLocal(line);
    });

    while (true) {
        if (isCancelled())
            co_return std::nullopt;
        const RunnerResolution resolution = co_await resolveRunner(serverDir);
        if (!self || isCancelled())
            co_return std::nullopt;
        // Looked at before the exit code, so a runner found live counts as started even if the
        // launched process has already ended. One that is stopping is passed over and polled
        // again.
        if (const auto* live = std::get_if<LiveRunner>(&resolution);
            live && live->manifest.stage != RunnerStage::stopping) {
            // What the runner printed before it registered belongs in the log, also when the
            // registration is seen before the event loop has read that output.
            process->readWrittenOutput();
            // Set only after the pending output was read, because the listener drops lines from
            // this point on.
            m_registered = true;
            m_pid = live->manifest.pid;
            recordOwnedRunner({ serverDir, live->manifest.pid, std::nullopt, std::nullopt });
            co_return live->socketPath;
        }
        if (const auto* incompatible = std::get_if<IncompatibleRunner>(&resolution))
            throw RunnerDiscoveryException(incompatible->message());
        const Completer<int> exited = process->exitCode();
        if (exited.isCompleted()) {
            const int code = co_await exited;
            // The output up to the exit belongs in the log before the failure.
            co_await process->outputEnded();
            if (!self)
                co_return std::nullopt;
            m_exitCode = code;
            // The process is gone, so nothing is left to stop, and canAttachFromWatch may allow a
            // later runner: it refuses while a launch is held.
            m_launch.reset();
            throw PlainException(
                QStringLiteral("The Vellmarch runner did not start (`vellmarch runner start` "
                               "exited with code %1). The server log has its output.")
                    .arg(code));
        }
        co_await Clock::instance().sleep(m_limits.registrationPoll);
        if (!self)
            co_return std::nullopt;
    }
}

// Connects, subscribes and takes the first snapshot. Failures reach the caller: runStart reports
// them, while onDisconnected falls back to treating the runner as lost.
QCoro::Task<> VellmarchProcessController::attach(QString socketPath, quint64 generation)
{
    QPointer<VellmarchProcessController> self(this);
    std::unique_ptr<RunnerClient> client = co_await RunnerClient::connect(socketPath);
    // Overtaken while connecting: the new connection belongs to nobody and is closed here instead
    // of replacing the current client.
    if (!self || m_generation != generation || m_disposed) {
        client->close();
        co_return;
    }
    m_client = std::move(client);
    RunnerClient* held = m_client.get();
    // Subscribed before the snapshot is requested, so that no event falls between the two.
    // Capturing `this` relies on the subscription being cancelled when the connection is reset.
    m_eventSubscription = held->listen([this](const RunnerEvent& event) { onEvent(event); });
    // A named handler: GCC 12 destroys a temporary argument of a co_await expression twice.
    const RunnerClient::SnapshotHandler onSnapshot = [self](const RunnerSnapshot& snapshot) {
        if (!self)
            return;
        self->m_log->applySnapshot(snapshot);
        self->m_runnerStage = snapshot.stage;
        self->m_exitCode = snapshot.exitCode;
        self->m_preview.setRunnerCanLaunchApps(snapshot.canLaunchFlutterApps);
        self->m_preview.syncAddress();
    };
    co_await held->attach(onSnapshot);
    // Another client or none means a stop or a loss came in between, and following this one would
    // be wrong.
    if (!self || m_client.get() != held)
        co_return;
    startWithoutWaiting(followConnection(held), QStringLiteral("following the runner connection"));
    m_preview.launchAppIfIdle();
    notify();
}

QCoro::Task<> VellmarchProcessController::followConnection(RunnerClient* client)
{
    // The pointer is only compared until the held connection is checked to be this one.
    QPointer<VellmarchProcessController> self(this);
    // A copy, so the wait does not depend on the client object, which may be destroyed meanwhile.
    const Completer<> done = client->done();
    co_await done;
    if (self)
        co_await onDisconnected(client);
}

void VellmarchProcessController::onEvent(const RunnerEvent& event)
{
    m_log->applyEvent(event);
    // Whether the event changed something the controller's own listeners show. Plain log lines do
    // not, as the log has listeners of its own; this spares a notice for each line of output.
    bool counted = false;
    if (std::holds_alternative<FlutterAppStateEvent>(event)
        || std::holds_alternative<FlutterAppsChangedEvent>(event)) {
        counted = true;
    } else if (const auto* stage = std::get_if<StageChangedEvent>(&event)) {
        counted = m_runnerStage != stage->stage;
        m_runnerStage = stage->stage;
        // Kept when the event carries none, so that a code reported earlier is still there for
        // onDisconnected.
        if (stage->exitCode)
            m_exitCode = stage->exitCode;
    } else if (const auto* log = std::get_if<ServerLogEvent>(&event)) {
        // True only when the line changed the held registration code.
        counted = m_registrationCode.take(*log);
    }
    // Called outside the condition below so that it runs for each event, whatever `counted` says.
    const bool previewChanged = m_preview.syncAddress();
    m_preview.launchAppIfIdle();
    if (previewChanged || counted)
        notify();
}

// Decides what a lost connection means. If the runner is still live it attaches again; otherwise
// it clears the state, starts the watch and reports by exit code. During a stop it does nothing,
// because runStop does the cleaning up and stopRunner still uses the client.
QCoro::Task<> VellmarchProcessController::onDisconnected(RunnerClient* client)
{
    if (m_client.get() != client || m_isStopping || m_disposed)
        co_return;
    QPointer<VellmarchProcessController> self(this);
    m_eventSubscription.cancel();
    const quint64 generation = m_generation;
    std::optional<qint64> exitCode = m_exitCode;
    if (m_serverDirectory) {
        // A lookup that throws leaves NoRunner without a manifest, so the exit code already known,
        // if there is one, decides.
        RunnerResolution resolution = NoRunner {};
        try {
            resolution = co_await resolveRunner(*m_serverDirectory);
        } catch (...) {
        }
        if (!self || m_generation != generation || m_client.get() != client)
            co_return;
        if (const auto* live = std::get_if<LiveRunner>(&resolution);
            live && live->manifest.stage != RunnerStage::stopping) {
            // The connection broke but the runner lives: follow it again without a word.
            std::unique_ptr<RunnerClient> broken = std::move(m_client);
            broken->close();
            try {
                co_await attach(live->socketPath, generation);
                co_return;
            } catch (...) {
                // A stop or a new start while attaching again owns the state now.
                if (!self || m_generation != generation)
                    co_return;
            }
        } else if (const auto* none = std::get_if<NoRunner>(&resolution);
                   none && none->manifest && none->manifest->exitCode) {
            // The manifest left behind may hold the code when the connection broke before an event
            // could deliver it.
            exitCode = none->manifest->exitCode;
        }
    }
    // Both are copied because resetRunner clears the members.
    const bool owned = m_ownsRunner;
    const std::optional<qint64> pid = m_pid;
    resetRunner();
    watchForRunner(pid);
    // Code 0 is only logged, so the phase becomes idle. No code or another one, such as 1, sets an
    // error and the phase becomes failed. An empty optional does not equal 0, so it falls to the
    // second branch.
    if (exitCode == 0)
        m_log->addLocal(QStringLiteral("The Vellmarch runner was stopped outside App Corvane."));
    else if (!exitCode)
        fail(QStringLiteral("The Vellmarch runner stopped unexpectedly."));
    else
        fail(QStringLiteral("The Vellmarch runner stopped with exit code %1.").arg(*exitCode));
    notify();
    if (owned)
        clearOwnedRunner();
}

// Replaces a running watch. The ignored pid is that of the runner just lost or failed; another pid
// is a new runner and may be attached to.
void VellmarchProcessController::watchForRunner(std::optional<qint64> ignoredPid)
{
    stopWatch();
    if (m_disposed || !m_serverDirectory || !m_session || !m_session->projectPath())
        return;
    m_ignoredPid = ignoredPid;
    scheduleProbe();
}

void VellmarchProcessController::stopWatch() { m_watchTimer.reset(); }

void VellmarchProcessController::scheduleProbe()
{
    QPointer<VellmarchProcessController> self(this);
    m_watchTimer = Clock::instance().schedule(m_limits.watchInterval, [self] {
        // The next tick replaces the handle of this one, which must not happen while its
        // callback runs.
        QMetaObject::invokeMethod(
            self.data(),
            [self] {
                // The watch may have been stopped while this call sat in the event queue; an empty
                // handle shows that.
                if (!self || !self->m_watchTimer)
                    return;
                // The next tick is set before probing, so the watch goes on whatever the probe
                // finds. A slow probe does not pile up, since m_probing turns the next one away.
                self->scheduleProbe();
                startWithoutWaiting(self->probeForRunner(), QStringLiteral("watching for the runner"));
            },
            Qt::QueuedConnection);
    });
}

// Requiring the timer means that a probe still waiting when stopWatch is called can no longer
// attach.
bool VellmarchProcessController::canAttachFromWatch() const
{
    return m_watchTimer && state() == ProcessState::idle && !m_restarting && !m_launch && m_session
        && m_session->projectPath();
}

QCoro::Task<> VellmarchProcessController::probeForRunner()
{
    if (m_probing || !m_serverDirectory || !canAttachFromWatch())
        co_return;
    QPointer<VellmarchProcessController> self(this);
    m_probing = true;
    try {
        const RunnerResolution resolution = co_await resolveRunner(*m_serverDirectory);
        if (!self)
            co_return;
        const auto* live = std::get_if<LiveRunner>(&resolution);
        // Asked again after the wait, because a start, a restart or a closed project may have come
        // in between.
        if (live && live->manifest.stage != RunnerStage::stopping && live->manifest.pid != m_ignoredPid
            && canAttachFromWatch()) {
            stopWatch();
            // Cleared before start(), which can run long and may begin a new watch whose probes
            // must not be turned away.
            m_probing = false;
            co_await start();
            co_return;
        }
    } catch (...) {
    }
    if (self)
        m_probing = false;
}

// Also lets go of the launched process. resetConnection alone keeps it, which runStart relies on
// after a failed attach.
void VellmarchProcessController::resetRunner()
{
    resetConnection();
    m_launch.reset();
    m_launchedPid = 0;
}

void VellmarchProcessController::resetConnection()
{
    m_eventSubscription.cancel();
    // The member is emptied before close(), so code that close() may set off already finds no
    // client.
    if (std::unique_ptr<RunnerClient> client = std::move(m_client); client && !client->isDone())
        client->close();
    m_runnerStage.reset();
    m_exitCode.reset();
    m_ownsRunner = false;
    m_pid.reset();
    m_preview.forgetAddress();
    m_registrationCode.clear();
    // Cleared here too, because a start overtaken by a stop leaves its flags alone when it
    // returns.
    m_starting = false;
    m_fetchingDependencies = false;
    m_log->detach();
}

void VellmarchProcessController::fail(const QString& text)
{
    m_error = text;
    m_log->addLocal(text, RunnerLogLevel::error);
    notify();
}

bool VellmarchProcessController::maySignal(qint64 pid) const
{
    // Pid 0 and negative numbers address process groups on POSIX systems, and 1 is the init
    // process.
    if (pid <= 1)
        return false;
    // Only a process this application has seen for itself: the one it launched, one that process
    // started, or the process the kernel reports at the other end of the runner connection. A
    // pid printed in the runner's output or written in its manifest proves nothing.
    if (m_launchedPid > 0) {
        if (pid == m_launchedPid)
            return true;
        // Covers a launched command that runs the actual runner as a child: with launched pid 500
        // and manifest pid 512, 512 passes only if it is found among the live descendants of 500.
        for (const ProcessStat& descendant : liveDescendantsOf(m_launchedPid)) {
            if (descendant.pid == pid)
                return true;
        }
    }
    return m_client && m_client->peerPid() == pid;
}

void VellmarchProcessController::signalRunner()
{
    if (!m_pid || *m_pid <= 0)
        return;
    if (processKiller->host().isWindows()) {
        m_log->addLocal(
            QStringLiteral("The Vellmarch runner did not stop when asked and was left running. Stop it "
                           "with `vellmarch runner stop` in the server folder."),
            RunnerLogLevel::warning);
        return;
    }
    if (!maySignal(*m_pid)) {
        debugLog(QStringLiteral("Not signalling pid %1: it is not the runner this application started or is "
                                "connected to.")
                     .arg(*m_pid));
        return;
    }
    processKiller->requestStop(*m_pid);
}

// The first caller does the stop; callers that arrive meanwhile wait for its completer. They learn
// only that it has ended, as a failure goes to the first caller alone.
QCoro::Task<> VellmarchProcessController::stop()
{
    stopWatch();
    // The completer is copied because runStop empties the member before completing it.
    if (m_stopCompleter) {
        const Completer<> running = *m_stopCompleter;
        co_await running;
        co_return;
    }
    if (state() == ProcessState::idle && !m_launch)
        co_return;
    // Cancels a start in progress, which notices the changed number when it resumes.
    ++m_generation;
    m_isStopping = true;
    const Completer<> completion;
    m_stopCompleter = completion;
    notify();
    co_await runStop();
}

QCoro::Task<> VellmarchProcessController::runStop()
{
    QPointer<VellmarchProcessController> self(this);
    // Every other caller of stop() waits for this completer, so it completes on every path, also
    // when the controller is destroyed while the runner is being stopped.
    Completer<> completion = *m_stopCompleter;
    // A runner launched here leaves nothing behind it: a copy of the killer, which may outlive
    // the controller.
    const qint64 launchedGroup = processKiller->host().isWindows() ? 0 : launchedGroupOf(m_launch);
    // Found out before the stop: once the runner has ended, launchedGroupOf answers 0 and its
    // leftovers could no longer be traced.
    const std::shared_ptr<LineProcess> launched = launchedGroup > 0 ? m_launch->process : nullptr;
    const ProcessKiller killer = *processKiller;
    std::exception_ptr failure;
    try {
        co_await stopRunner();
    } catch (...) {
        // Kept until the clean-up is done and the waiting callers are released, then thrown again
        // at the end.
        failure = std::current_exception();
    }
    if (launched) {
        try {
            co_await endWhatTheRunnerLeft(launched, launchedGroup, killer);
        } catch (...) {
            // Best effort: the stop itself has happened.
        }
    }
    // The state is settled before the completer completes, so that a caller waiting in
    // startForProject finds it idle and can start.
    if (self) {
        resetRunner();
        m_error.reset();
        m_isStopping = false;
        m_stopCompleter.reset();
        notify();
    }
    completion.complete();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> VellmarchProcessController::stopRunner()
{
    // Returns at once, touching nothing, when the controller is gone after a wait.
    QPointer<VellmarchProcessController> self(this);
    // Connected runners are asked to stop over the connection, and the signal is the second step.
    // A launch without a connection gets the signal directly.
    if (m_client) {
        RunnerClient* client = m_client.get();
        m_log->addLocal(QStringLiteral("Stopping the Vellmarch runner."));
        const std::optional<QString> serverDir = m_serverDirectory;
        bool clean = true;
        try {
            co_await client->stop();
            if (!self)
                co_return;
            // A named argument: GCC 12 destroys a temporary argument of a co_await expression twice.
            const Completer<> done = client->done();
            // Accepting the request is not enough; the connection must also end within
            // stopDoneLimit. A timeout or an exception makes the stop unclean and leads to
            // signalRunner.
            clean = co_await completesWithin(done, m_limits.stopDoneLimit);
        } catch (...) {
            clean = false;
        }
        if (!self)
            co_return;
        if (!clean)
            signalRunner();
        if (clean && serverDir && processKiller->host().isWindows()) {
            const ProcessKiller* killer = processKiller;
            const LivenessCheck isAlive = [killer](qint64 pid) { return killer->isAlive(pid); };
            // A copy, so the function outlives a controller destroyed while it runs.
            const auto stopDatabases = stopOrphanedDatabases;
            co_await stopDatabases(*serverDir, isAlive);
            if (!self)
                co_return;
        }
        if (m_ownsRunner)
            clearOwnedRunner();
    } else if (m_launch) {
        // Sent through the process handle, which works even when no pid is known; signalRunner
        // then reaches the runner itself if it has a different, provable pid.
        if (!processKiller->host().isWindows())
            m_launch->process->signal(SIGTERM);
        signalRunner();
        clearOwnedRunner();
    }
}

// A degraded runner keeps its connection and is told to build again; otherwise the runner is
// stopped and started anew. Failures end up as the controller's error and do not reach the caller.
QCoro::Task<> VellmarchProcessController::restart()
{
    if (!m_session || !m_session->projectPath() || isTransitioning())
        co_return;
    const QString path = *m_session->projectPath();
    QPointer<VellmarchProcessController> self(this);
    // Set across both halves: it turns away a second restart and keeps the watch from attaching in
    // between.
    m_restarting = true;
    notify();
    try {
        if (m_client && m_runnerStage == RunnerStage::degraded) {
            m_error.reset();
            m_log->addLocal(QStringLiteral("Retrying the build."));
            co_await m_client->retryStart();
        } else {
            if (m_client || m_launch)
                co_await stop();
            // The project may have been closed or changed during the stop, and then this restart
            // has nothing left to start.
            if (self && projectIs(path))
                co_await start();
        }
    } catch (...) {
        if (self)
            fail(failureText(std::current_exception()));
    }
    if (self) {
        m_restarting = false;
        notify();
    }
}

// Answers true only when the action succeeded and the controller still exists; only then is the
// preview told to reload.
QCoro::Task<bool> VellmarchProcessController::hotRestart()
{
    if (!canHotRestart())
        co_return false;
    QPointer<VellmarchProcessController> self(this);
    const bool done = co_await m_actions.hotRestart();
    if (!self || !done)
        co_return false;
    requestPreviewReload();
    co_return true;
}

// An empty result at this point means refused: nothing was sent to the runner.
QCoro::Task<std::optional<MigrationResult>> VellmarchProcessController::createMigration(bool force)
{
    if (!canMigrate())
        co_return std::nullopt;
    co_return co_await m_actions.migration(RunnerAction::createMigration, force);
}

QCoro::Task<std::optional<MigrationResult>> VellmarchProcessController::createRepairMigration(bool force)
{
    if (!canMigrate())
        co_return std::nullopt;
    co_return co_await m_actions.migration(RunnerAction::createRepairMigration, force);
}

QCoro::Task<MigrationApplyOutcome> VellmarchProcessController::applyMigrations()
{
    // Refused before anything is sent, so that an earlier failure still on record cannot be
    // mistaken for this call's.
    if (!canMigrate())
        co_return MigrationApplyOutcome::refused;
    const bool applied = co_await m_actions.applyMigrations();
    co_return applied ? MigrationApplyOutcome::applied : MigrationApplyOutcome::failed;
}

std::shared_ptr<const FlutterAppLog> VellmarchProcessController::previewApp() const
{
    return m_preview.app();
}

std::optional<QUrl> VellmarchProcessController::previewUrl() const { return m_preview.address(); }

bool VellmarchProcessController::previewReady() const { return m_preview.isReady(); }

void VellmarchProcessController::requestPreviewReload() { m_preview.requestReload(); }

void VellmarchProcessController::markPreviewLive()
{
    if (!m_preview.markLive())
        return;
    // previewPhaseOf answers failed for as long as an error is set, so a preview that has gone
    // live clears it for ready to show.
    m_error.reset();
    notify();
}

QCoro::Task<bool> VellmarchProcessController::recoverStalledPreview() { return m_preview.recoverStalled(); }

void VellmarchProcessController::dismissRegistrationCode()
{
    if (m_registrationCode.dismiss())
        notify();
}

std::optional<QString> VellmarchProcessController::projectPath() const
{
    return m_session ? m_session->projectPath() : std::nullopt;
}

ListenerRegistration VellmarchProcessController::addListener(QObject* context, std::function<void()> listener)
{
    return listenToAll({ this }, context, std::move(listener));
}

void VellmarchProcessController::dispose()
{
    if (m_disposed)
        return;
    // Comes first so that a session change during the teardown cannot start another runner.
    disconnect(m_sessionConnection);
    stopWatch();
    // A runner launched for a start that then failed is stopped as well.
    if (canStop() || m_launch)
        startWithoutWaiting(stop(), QStringLiteral("stopping the runner at the end"));
    // Set after the stop has begun, so listeners still hear of the change to stopping. From here
    // on notify() is silent and starts are refused, while the stop runs on by itself and checks
    // whether the controller still exists.
    m_disposed = true;
    ChangeNotifier::dispose();
}

} // namespace corvane
