#include "app/agent/opencode_serve.h"

#include "app/process/dev_session_cleanup.h"
#include "app/process/line_process.h"
#include "app/process/process_identity.h"
#include "app/process/process_killer.h"
#include "app/toolchain/tool_command.h"
#include "app/toolchain/tool_probe.h"
#include "app/toolchain/toolchain_controller.h"
#include "app/util/async.h"
#include "app/util/clock.h"
#include "app/util/completer.h"
#include "app/util/output_lines.h"

#include <QPointer>
#include <QProcess>
#include <QRandomGenerator>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace corvane {

// One started server process: its output, its end, and signals to its whole process group.
class OpenCodeServe::Child {
public:
    // Throws AgentServerFailure with the reason when the program cannot be started.
    static std::shared_ptr<Child> start(
        const ToolCommand& command, const EnvMap& environment, const QString& folder)
    {
        // A session of its own makes the server the leader of a new process group, so stopping
        // the group reaches the shells and language servers it starts, and a terminal's Ctrl+C
        // on the application does not reach it.
        LineProcessSpec spec;
        spec.program = command.executable;
        spec.arguments = command.arguments;
        spec.workingDirectory = folder;
        spec.environment = environment;
        spec.ownProcessGroup = true;
        QString reason;
        QProcess* process = startUnownedProcess(spec, &reason);
        if (!process)
            throw AgentServerFailure(reason);
        auto child = std::make_shared<Child>();
        child->m_process = process;
        child->m_pid = process->processId();
        const std::weak_ptr<Child> weak = child;
        const auto read = [weak, process](QProcess::ProcessChannel channel) {
            if (std::shared_ptr<Child> self = weak.lock()) {
                process->setReadChannel(channel);
                self->append(process->readAll());
            } else {
                // Nobody keeps the output any more, but the pipe must not fill up.
                process->setReadChannel(channel);
                process->readAll();
            }
        };
        QObject::connect(
            process, &QProcess::readyReadStandardOutput, process, [read] { read(QProcess::StandardOutput); });
        QObject::connect(
            process, &QProcess::readyReadStandardError, process, [read] { read(QProcess::StandardError); });
        QObject::connect(process, &QProcess::finished, process,
            [weak, process, read](int code, QProcess::ExitStatus status) {
                read(QProcess::StandardOutput);
                read(QProcess::StandardError);
                // A crash is told by the negative signal number, as a shell's 128+n would not be.
                const int exitCode = status == QProcess::NormalExit ? code : -code;
                if (std::shared_ptr<Child> self = weak.lock()) {
                    self->m_process = nullptr;
                    self->m_exitCode = exitCode;
                    auto listeners = std::move(self->m_exitListeners);
                    for (auto& listener : listeners)
                        listener(exitCode);
                }
                process->deleteLater();
            });
        return child;
    }

    [[nodiscard]] qint64 pid() const { return m_pid; }
    [[nodiscard]] bool hasExited() const { return m_exitCode.has_value(); }
    [[nodiscard]] std::optional<int> exitCode() const { return m_exitCode; }
    [[nodiscard]] QString output() const { return QString::fromUtf8(m_output); }

    void onExit(std::function<void(int)> listener)
    {
        if (m_exitCode)
            listener(*m_exitCode);
        else
            m_exitListeners.push_back(std::move(listener));
    }

    // Waits for the end of the program for at most `limit`; true when it has ended.
    QCoro::Task<bool> waitForExit(std::chrono::milliseconds limit)
    {
        if (m_exitCode)
            co_return true;
        Completer<bool> ended;
        onExit([ended](int) mutable { ended.complete(true); });
        const std::unique_ptr<TimerHandle> timer
            = Clock::instance().schedule(limit, [ended]() mutable { ended.complete(false); });
        co_return co_await ended;
    }

    // The process group is the server's own; once the server has ended and been reaped, its
    // id may only be signalled while members of it live (until then no process can take it).
    void signalGroup(int signal) const
    {
        if (m_pid <= 0)
            return;
        if (!m_exitCode || groupHasLiveMembers(m_pid))
            ::kill(-static_cast<pid_t>(m_pid), signal);
    }

private:
    void append(const QByteArray& bytes)
    {
        m_output += bytes;
        if (m_output.size() > kOutputLogBytes)
            m_output.remove(0, m_output.size() - kOutputLogBytes);
    }

    QProcess* m_process = nullptr;
    qint64 m_pid = 0;
    std::optional<int> m_exitCode;
    QByteArray m_output;
    std::vector<std::function<void(int)>> m_exitListeners;
};

namespace {

// Asks the system for a free port on the loopback address; 0 when there is none.
quint16 pickFreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    quint16 port = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool deliver(qint64 target, int signal) { return ::kill(static_cast<pid_t>(target), signal) == 0; }

} // namespace

QString toString(OpenCodeServeState state)
{
    switch (state) {
    case OpenCodeServeState::stopped:
        return QStringLiteral("OpenCodeServeState.stopped");
    case OpenCodeServeState::starting:
        return QStringLiteral("OpenCodeServeState.starting");
    case OpenCodeServeState::running:
        return QStringLiteral("OpenCodeServeState.running");
    case OpenCodeServeState::stopping:
        return QStringLiteral("OpenCodeServeState.stopping");
    }
    return {};
}

QCoro::Task<> reapAgentServer(std::shared_ptr<OpenCodeServe::Child> child, HostPlatform host,
    std::chrono::milliseconds termGrace, std::chrono::milliseconds killGrace)
{
    if (!child || child->pid() <= 0)
        co_return;
    if (host.isWindows()) {
        co_await ProcessKiller::instance().stopTree(child->pid(), termGrace);
        co_await child->waitForExit(killGrace);
        co_return;
    }
    const std::vector<ProcessIdentity> outsiders = descendantsOutsideGroup(child->pid());
    const auto signalAll = [&](int signal) {
        child->signalGroup(signal);
        signalIfCurrent(outsiders, signal, deliver);
    };
    const auto leftovers = [&] {
        if (groupHasLiveMembers(child->pid()))
            return true;
        for (const ProcessIdentity& process : outsiders) {
            if (process.isCurrent())
                return true;
        }
        return false;
    };

    const Clock::TimePoint started = Clock::instance().now();
    signalAll(SIGTERM);
    if (!co_await child->waitForExit(termGrace)) {
        signalAll(SIGKILL);
        co_await child->waitForExit(killGrace);
        co_return;
    }
    // The server has gone; what it started gets the rest of the grace, then is killed.
    constexpr std::chrono::milliseconds kPoll { 50 };
    while (leftovers() && Clock::instance().now() - started < termGrace)
        co_await Clock::instance().sleep(kPoll);
    if (leftovers())
        signalAll(SIGKILL);
}

OpenCodeServe::OpenCodeServe(const ToolchainController& toolchain)
    : OpenCodeServe(ToolchainSource([&toolchain] { return toolchain.toolchain(); }))
{
}

OpenCodeServe::OpenCodeServe(ToolchainSource toolchain)
    : m_toolchain(std::move(toolchain))
{
}

OpenCodeServe::~OpenCodeServe()
{
    if (std::shared_ptr<Child> child = std::exchange(m_child, nullptr)) {
        startWithoutWaiting(reapAgentServer(child, host), QStringLiteral("OpenCodeServe"));
        clearDevSessionPid(DevProcessKind::agent);
    }
}

std::optional<qint64> OpenCodeServe::pid() const
{
    if (!m_child)
        return std::nullopt;
    return m_child->pid();
}

QString OpenCodeServe::outputLog() const { return m_child ? m_child->output() : QString(); }

QString OpenCodeServe::randomPassword()
{
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString OpenCodeServe::exitReport(int code) const
{
    QString report = QStringLiteral("opencode exited with code %1").arg(code);
    const QString excerpt = m_child ? failureExcerpt(commandOutputLines(m_child->output())) : QString();
    if (!excerpt.isEmpty())
        report += QStringLiteral(":\n") + excerpt;
    return report;
}

void OpenCodeServe::childExited(const std::shared_ptr<Child>& child, int code)
{
    if (m_child != child)
        return;
    m_state = OpenCodeServeState::stopped;
    m_endpoint.reset();
    if (!m_lastError)
        m_lastError = QStringLiteral("opencode exited with code %1").arg(code);
    clearDevSessionPid(DevProcessKind::agent);
}

QCoro::Task<AgentEndpoint> OpenCodeServe::start(QString projectFolder)
{
    if (m_state == OpenCodeServeState::running && m_projectFolder == projectFolder && m_endpoint) {
        // A copy: the task's return_value moves from a non-const lvalue it is given, which
        // would empty the endpoint this object still reports.
        AgentEndpoint running = *m_endpoint;
        co_return running;
    }
    QPointer<OpenCodeServe> self(this);
    co_await stop();
    if (!self)
        throw AgentServerFailure(kSuperseded);

    const int epoch = ++m_epoch;
    m_state = OpenCodeServeState::starting;
    m_lastError.reset();
    m_projectFolder = projectFolder;
    m_endpoint.reset();
    const Toolchain toolchain = m_toolchain();
    // Copied: the loop below may outlive this object.
    const HostPlatform platform = host;
    const EnvMap application = applicationEnvironment();

    // The application's own PATH, not the toolchain's: the agent is the user's program, found
    // where their shell would find it.
    const std::optional<QString> program
        = whichOnPath(kProgram, application.value(QStringLiteral("PATH")), platform);
    if (!program) {
        m_state = OpenCodeServeState::stopped;
        m_lastError = kNotInstalled;
        throw AgentServerFailure(kNotInstalled);
    }

    const auto failStart = [&](const QString& reason) {
        if (epoch == m_epoch) {
            m_state = OpenCodeServeState::stopped;
            m_lastError = QStringLiteral("Failed to start opencode: ") + reason;
        }
    };
    const quint16 port = pickFreePort();
    if (port == 0) {
        failStart(QStringLiteral("no free port on %1").arg(kHost));
        throw AgentServerFailure(*m_lastError);
    }

    // A password of our own replaces any the application's environment carries: the server
    // can edit files and run commands, and every local process can reach its port.
    AgentEndpoint endpoint;
    endpoint.baseAddress = QUrl(QStringLiteral("http://%1:%2").arg(kHost).arg(port));
    endpoint.password = makePassword();
    EnvMap environment = toolchain.processEnvironment(application);
    environment.remove(kPasswordVariable);
    environment.remove(kUserVariable);
    environment.set(kPasswordVariable, endpoint.password);

    std::shared_ptr<Child> child;
    try {
        const ToolCommand command = resolveToolCommand(*program,
            { QStringLiteral("serve"), QStringLiteral("--hostname"), kHost, QStringLiteral("--port"),
                QString::number(port) },
            platform);
        child = Child::start(command, environment, projectFolder);
    } catch (const Failure& failure) {
        failStart(failure.text());
        throw;
    }
    if (epoch != m_epoch) {
        co_await reapAgentServer(child, platform);
        throw AgentServerFailure(kSuperseded);
    }

    m_child = child;
    registerDevSessionPid(DevProcessKind::agent, child->pid());
    child->onExit([self, child](int code) {
        if (self)
            self->childExited(child, code);
    });

    Clock& clock = Clock::instance();
    const Clock::TimePoint deadline = clock.now() + kReadinessDeadline;
    while (clock.now() < deadline) {
        if (!self || !owns(epoch, child)) {
            co_await reapAgentServer(child, platform);
            if (self && self->m_lastError)
                throw AgentServerFailure(*self->m_lastError);
            throw AgentServerFailure(kStoppedWhileStarting);
        }
        // A server that has ended will not become ready: say so now, with what it printed,
        // rather than after the whole deadline.
        if (const std::optional<int> code = child->exitCode()) {
            m_lastError = exitReport(*code);
            throw AgentServerFailure(*m_lastError);
        }
        bool ready = false;
        {
            const std::unique_ptr<HttpClient> http = probeClientFactory();
            ready = co_await probeAgentHealth(*http, endpoint, kProbeConnectLimit + kProbeResponseLimit);
            http->close();
        }
        if (!self || !owns(epoch, child))
            continue;
        if (ready && !child->hasExited()) {
            m_endpoint = endpoint;
            m_state = OpenCodeServeState::running;
            co_return endpoint;
        }
        co_await clock.sleep(kProbeInterval);
    }
    if (!self || !owns(epoch, child)) {
        co_await reapAgentServer(child, platform);
        throw AgentServerFailure(self && self->m_lastError ? *self->m_lastError : kStoppedWhileStarting);
    }
    co_await stop();
    if (self)
        m_lastError = kTimedOut;
    throw AgentServerFailure(kTimedOut);
}

QCoro::Task<> OpenCodeServe::stop()
{
    QPointer<OpenCodeServe> self(this);
    const int epoch = ++m_epoch;
    if (std::shared_ptr<Child> child = std::exchange(m_child, nullptr)) {
        m_state = OpenCodeServeState::stopping;
        co_await reapAgentServer(child, host);
    }
    // A start that came while this stop waited owns the state and the pid file now.
    if (!self || epoch != m_epoch)
        co_return;
    m_state = OpenCodeServeState::stopped;
    m_endpoint.reset();
    clearDevSessionPid(DevProcessKind::agent);
}

} // namespace corvane
