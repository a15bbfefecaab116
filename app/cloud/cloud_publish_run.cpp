/*
 * Runs a command in a pseudo-terminal, one attempt at a time, and turns its end into a phase.
 * runAttempt() carries an attempt through command lookup, spawn, hooking up the terminal, waiting
 * for the exit and release(), and then calls end(). cancel(), stop() and dispose() act from
 * outside while it is suspended: they set m_cancelRequested, signal the process or mark the run
 * disposed, and the coroutine reads that state when it resumes. So after a wait it checks that the
 * run still exists and that its epoch is current before it changes the phase.
 */
#include "app/cloud/cloud_publish_run.h"

#include "app/process/dev_session_cleanup.h"
#include "app/process/process_identity.h"
#include "app/process/process_killer.h"
#include "app/util/async.h"
#include "app/util/debug_log.h"
#include "packages/termwell/lib/pty_exception.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSize>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

namespace corvane {

namespace {

// The command line, faint, as a shell would have echoed it.
const QString kHeaderFormat = QStringLiteral("\x1b[2m$ %1\x1b[0m\r\n");

// Empties both hooks so that later typing or resizing reaches no process. Null is accepted, since
// a run that attached nothing has no hooked terminal.
void detachTerminal(const std::shared_ptr<TerminalModel>& terminal)
{
    if (!terminal)
        return;
    terminal->onOutput = {};
    terminal->onResize = {};
}

// What the program started outside its own group (a helper in a session of its own). Taken
// before any signal: once the program has ended, those move to another parent and can no longer
// be found from it.
std::vector<ProcessIdentity> outsidersOf(PtyProcess& process)
{
    try {
        // Reading the pid may raise, and then the list is simply empty. The comparison with the
        // application's own pid keeps its own children from being listed as outsiders.
        const std::int64_t pid = process.pid();
        if (pid > 0 && pid != QCoreApplication::applicationPid())
            return descendantsOutsideGroup(pid);
    } catch (const termwell::PtyException&) {
    }
    return {};
}

// Releases a process nobody follows any more (the run was disposed or superseded); touches
// nothing of the run.
QCoro::Task<> closeAbandoned(std::unique_ptr<PtyProcess> process, bool clearPidFile)
{
    // The process lives in this coroutine's frame until close() finishes, so the run may be
    // destroyed meanwhile.
    process->output().cancel();
    if (clearPidFile)
        clearDevSessionPid(DevProcessKind::cloudPublish);
    co_await process->close();
}

} // namespace

QString toString(CloudPublishPhase phase)
{
    switch (phase) {
    case CloudPublishPhase::running:
        return QStringLiteral("CloudPublishPhase.running");
    case CloudPublishPhase::cancelling:
        return QStringLiteral("CloudPublishPhase.cancelling");
    case CloudPublishPhase::succeeded:
        return QStringLiteral("CloudPublishPhase.succeeded");
    case CloudPublishPhase::failed:
        return QStringLiteral("CloudPublishPhase.failed");
    case CloudPublishPhase::cancelled:
        return QStringLiteral("CloudPublishPhase.cancelled");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

CloudPublishRun::CloudPublishRun(CloudCommandSource commandSource, PtyStarter spawn)
    : m_commandSource(std::move(commandSource))
    , m_spawn(std::move(spawn))
    , m_terminal(std::make_shared<TerminalModel>(80, 24))
{
}

CloudPublishRun::~CloudPublishRun() { dispose(); }

// The phase starts as running, so this holds even before start() is called.
bool CloudPublishRun::isLive() const
{
    return m_phase == CloudPublishPhase::running || m_phase == CloudPublishPhase::cancelling;
}

void CloudPublishRun::start() { startWithoutWaiting(runAttempt(), QStringLiteral("CloudPublishRun")); }

QCoro::Task<> CloudPublishRun::runAttempt()
{
    // The run can be destroyed during any wait below; this pointer then reads null, and no member
    // may be touched.
    QPointer<CloudPublishRun> self(this);
    // Each attempt keeps its own number. The first holds 1; once a retry raises m_epoch to 2,
    // superseded(1) is true and the older attempt can no longer set the phase.
    const int epoch = ++m_epoch;
    m_cancelRequested = false;
    // A completer that is still open is kept, because callers may already hold a copy of it from
    // completion().
    if (m_completion.isCompleted())
        m_completion = Completer<>();
    // A fresh decoder, so that bytes left over from an earlier attempt cannot leak into this one's
    // text.
    m_decoder = Utf8StreamDecoder();
    const std::shared_ptr<TerminalModel> terminal = m_terminal;
    terminal->write(kHeaderFormat.arg(kLabel));

    PtyProcess* spawned = nullptr;
    std::exception_ptr failure;
    try {
        const CloudPublishCommand command = co_await m_commandSource();
        if (!self || superseded(epoch))
            co_return;
        // Cancelled before anything was spawned: there is no process to release, so the attempt
        // ends here.
        if (m_cancelRequested) {
            end(CloudPublishPhase::cancelled);
            co_return;
        }

        PtyStartRequest request;
        request.executable = command.executable;
        request.arguments = command.arguments;
        request.workingDirectory = command.workingDirectory;
        request.environment = command.environment;
        request.columns = terminal->columns();
        request.rows = terminal->rows();
        // Kept apart because the request is moved into the starter; attach() compares it with the
        // terminal's size after the spawn.
        const QSize spawnedSize(request.columns, request.rows);
        std::unique_ptr<PtyProcess> process = co_await m_spawn(std::move(request));
        // The process arrived too late to become m_process, so this frame is its only owner and
        // must end and close it. Its pid was not recorded, hence false for the pid file.
        if (!self || superseded(epoch)) {
            process->kill();
            startWithoutWaiting(closeAbandoned(std::move(process), false), QStringLiteral("CloudPublishRun"));
            co_return;
        }
        spawned = process.get();
        m_process = std::move(process);
        // A cancel or stop that came during the spawn found no process to signal. The kill happens
        // here, and the attempt still goes on to done() and release() as usual.
        if (m_cancelRequested)
            kill(*m_process);

        attach(*spawned, terminal, spawnedSize);
        try {
            // Failing to record the pid is only logged; the program keeps running.
            registerDevSessionPid(DevProcessKind::cloudPublish, spawned->pid());
        } catch (const std::exception& error) {
            debugLog(QStringLiteral("CloudPublishRun: could not record the process: ")
                + QString::fromUtf8(error.what()));
        }

        const int exitCode = co_await spawned->done();
        if (!self)
            co_return;
        terminal->write(m_decoder.flush());
        m_exitCode = exitCode;
        // After a dispose m_process is already empty and closed elsewhere. Clearing `spawned`
        // first keeps the handler below from releasing a second time if release() raises.
        if (m_process.get() == spawned) {
            spawned = nullptr;
            co_await release(m_process.get());
        }
        if (!self || superseded(epoch))
            co_return;
        // A requested cancel outweighs the exit code: a program that answers the interrupt by
        // exiting with 0 still ends as cancelled.
        if (m_cancelRequested) {
            end(CloudPublishPhase::cancelled);
        } else if (exitCode != 0) {
            end(CloudPublishPhase::failed);
        } else {
            // Without a project id the links stay empty, and the run still counts as succeeded.
            if (const std::optional<QString> projectId = readCloudProjectId(command.workingDirectory)) {
                m_links = CloudProjectLinks::forProject(*projectId);
                if (!m_links)
                    debugLog(QStringLiteral(
                        "CloudPublishRun: the cloud project id in %1 is not a valid host name; "
                        "no addresses are shown")
                                 .arg(command.workingDirectory));
            }
            end(CloudPublishPhase::succeeded);
        }
        co_return;
    } catch (...) {
        // A handler cannot contain co_await, so the exception is stored and the release follows
        // outside it.
        failure = std::current_exception();
    }

    if (!self)
        co_return;
    if (spawned && m_process.get() == spawned)
        co_await release(spawned);
    if (!self || superseded(epoch))
        co_return;
    try {
        // Rethrown only to sort it by type: an unavailable message is shown as it is, anything
        // else is wrapped with the label.
        std::rethrow_exception(failure);
    } catch (const CloudPublishUnavailable& unavailable) {
        m_errorMessage = unavailable.message();
    } catch (...) {
        m_errorMessage = QStringLiteral("Could not start %1: %2").arg(kLabel, failureText(failure));
    }
    end(CloudPublishPhase::failed);
}

void CloudPublishRun::attach(
    PtyProcess& process, const std::shared_ptr<TerminalModel>& terminal, QSize spawnedSize)
{
    QPointer<CloudPublishRun> self(this);
    // Typed input and size changes reach whichever process runs; with none they are dropped.
    terminal->onOutput = [self](QByteArrayView bytes) {
        if (self && self->m_process)
            self->m_process->write(bytes);
    };
    terminal->onResize = [self](int columns, int rows) {
        if (self && self->m_process)
            self->m_process->resize(columns, rows);
    };
    // Remembered separately from m_terminal, which retry() replaces, so that the hooks are removed
    // from the terminal that got them.
    m_hookedTerminal = terminal;
    // A view that laid the terminal out while the program was starting resized it with no
    // process to tell; the program learns the size now.
    if (QSize(terminal->columns(), terminal->rows()) != spawnedSize)
        process.resize(terminal->columns(), terminal->rows());
    // Output that came before this point is delivered now; the hooks are already in place for
    // the answers it asks of the terminal.
    process.output().listen([self, terminal](const QByteArray& chunk) {
        if (self)
            terminal->write(self->m_decoder.decode(chunk));
    });
}

void CloudPublishRun::defaultStopProcessTree(std::int64_t pid)
{
    startWithoutWaiting(ProcessKiller::instance().stopTree(pid), QStringLiteral("CloudPublishRun"));
}

// Does not end the attempt by itself: runAttempt() continues once done() reports the exit. The
// outsiders must be collected before the signal.
void CloudPublishRun::kill(PtyProcess& process)
{
    std::vector<ProcessIdentity> outsiders = outsidersOf(process);
    process.kill();
    stopOutsiders(std::move(outsiders));
}

void CloudPublishRun::stopOutsiders(std::vector<ProcessIdentity> outsiders)
{
    // Taking the list empties it, so those seen at the interrupt are handled once. If the
    // interrupt saw A and B and the kill sees B and C, the merged list is B, C, A.
    for (ProcessIdentity& seen : std::exchange(m_interruptedOutsiders, {})) {
        if (std::find(outsiders.begin(), outsiders.end(), seen) == outsiders.end())
            outsiders.push_back(std::move(seen));
    }
    if (!stopProcessTree)
        return;
    for (const ProcessIdentity& outsider : outsiders) {
        if (outsider.isCurrent())
            stopProcessTree(outsider.pid);
    }
}

QCoro::Task<> CloudPublishRun::release(PtyProcess* process)
{
    // The timer's callback checks only that some process is running, not which attempt owns it, so
    // it must not outlast this one.
    m_killTimer.reset();
    // A program that obeyed the interrupt has ended by itself; what it left outside its group
    // goes now.
    stopOutsiders({});
    process->output().cancel();
    detachTerminal(std::exchange(m_hookedTerminal, nullptr));
    std::unique_ptr<PtyProcess> owned;
    // Ownership leaves m_process before the wait, so input, cancel and dispose find no process
    // while it closes. Nothing after the wait uses the run, which may be gone by then.
    if (m_process.get() == process)
        owned = std::move(m_process);
    clearDevSessionPid(DevProcessKind::cloudPublish);
    if (owned)
        co_await owned->close();
}

// The phase is set first so that waiters and listeners read the final one.
void CloudPublishRun::end(CloudPublishPhase phase)
{
    m_phase = phase;
    m_completion.complete();
    notifyListeners();
}

QCoro::Task<> CloudPublishRun::cancel()
{
    // A second call while cancelling sends no further interrupt and only waits for the same end.
    if (m_phase == CloudPublishPhase::running) {
        m_cancelRequested = true;
        m_phase = CloudPublishPhase::cancelling;
        notifyListeners();
        if (m_process) {
            // Collected before the interrupt, because an obedient program may be gone before
            // anyone could look again.
            m_interruptedOutsiders = outsidersOf(*m_process);
            m_process->interrupt();
            QPointer<CloudPublishRun> self(this);
            m_killTimer = Clock::instance().schedule(cancelGrace, [self] {
                if (self && self->m_process)
                    self->kill(*self->m_process);
            });
        }
    }
    if (!isLive())
        co_return;
    // A copy in this frame shares the result and stays valid if the run is destroyed or a retry
    // installs a new completer.
    const Completer<> completion = m_completion;
    co_await completion;
}

// Also cuts short the grace of a cancel already under way. The phase stays as it is until the
// attempt ends.
QCoro::Task<> CloudPublishRun::stop()
{
    if (!isLive())
        co_return;
    m_cancelRequested = true;
    if (m_process)
        kill(*m_process);
    const Completer<> completion = m_completion;
    co_await completion;
}

void CloudPublishRun::retry()
{
    if (isLive() || isDisposed())
        return;
    // The old results are cleared before listeners are told, so they never see the new running
    // phase beside an earlier exit code, error or links.
    m_terminal = std::make_shared<TerminalModel>(80, 24);
    m_phase = CloudPublishPhase::running;
    m_exitCode.reset();
    m_errorMessage.reset();
    m_links.reset();
    notifyListeners();
    start();
}

void CloudPublishRun::dispose()
{
    if (isDisposed())
        return;
    // Disposal is marked first, so a suspended attempt that resumes finds itself superseded and
    // leaves the phase alone.
    ChangeNotifier::dispose();
    m_killTimer.reset();
    detachTerminal(std::exchange(m_hookedTerminal, nullptr));
    if (m_process) {
        kill(*m_process);
        startWithoutWaiting(closeAbandoned(std::move(m_process), true), QStringLiteral("CloudPublishRun"));
    }
    // A superseded attempt returns without calling end(), so callers waiting in cancel() or stop()
    // are woken here.
    m_completion.complete();
}

} // namespace corvane
