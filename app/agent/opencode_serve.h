#pragma once

#include "app/agent/agent_endpoint.h"
#include "app/agent/opencode_client.h"
#include "app/platform/host_platform.h"
#include "app/toolchain/toolchain.h"
#include "app/util/env_map.h"
#include "app/util/failure.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class ToolchainController;

enum class OpenCodeServeState { stopped, starting, running, stopping };

// "OpenCodeServeState.running" and so on.
[[nodiscard]] QString toString(OpenCodeServeState state);

// A start of the agent server failed; the message is the sentence the user reads.
class AgentServerFailure : public Failure {
public:
    using Failure::Failure;
};

// The agent server process as its controller sees it, so that the controller can be tested
// with a stand-in.
class AgentServer {
public:
    virtual ~AgentServer() = default;

    // Starts the server for `projectFolder` (or returns the running one for the same folder)
    // and completes once it answers its health check. Fails with AgentServerFailure.
    virtual QCoro::Task<AgentEndpoint> start(QString projectFolder) = 0;
    // Completes once the process, if any, has been reaped. Never fails.
    virtual QCoro::Task<> stop() = 0;

    [[nodiscard]] virtual OpenCodeServeState state() const = 0;
    // Known while the server runs.
    [[nodiscard]] virtual std::optional<AgentEndpoint> endpoint() const = 0;
    [[nodiscard]] virtual std::optional<QString> lastError() const = 0;

    [[nodiscard]] bool isRunning() const { return state() == OpenCodeServeState::running && endpoint(); }
};

// Runs `opencode serve` for one project folder on a free loopback port, in a process group of
// its own and with a fresh password that only this object and the server know.
class OpenCodeServe final : public QObject, public AgentServer {
public:
    static inline const QString kProgram = QStringLiteral("opencode");
    static inline const QString kHost = QStringLiteral("127.0.0.1");
    static inline const QString kPasswordVariable = QStringLiteral("OPENCODE_SERVER_PASSWORD");
    static inline const QString kUserVariable = QStringLiteral("OPENCODE_SERVER_USERNAME");
    static constexpr std::chrono::milliseconds kReadinessDeadline { 20000 };
    static constexpr std::chrono::milliseconds kProbeInterval { 200 };
    static constexpr std::chrono::milliseconds kProbeConnectLimit { 400 };
    static constexpr std::chrono::milliseconds kProbeResponseLimit { 800 };
    static constexpr std::chrono::milliseconds kTermGrace { 3000 };
    static constexpr std::chrono::milliseconds kKillGrace { 2000 };
    // The end of the server's output that is kept for reporting.
    static constexpr qsizetype kOutputLogBytes = 64 * 1024;

    static inline const QString kNotInstalled
        = QStringLiteral("OpenCode is not installed. Install it and make sure `opencode` is on your PATH.");
    static inline const QString kSuperseded = QStringLiteral("opencode start was superseded");
    static inline const QString kStoppedWhileStarting = QStringLiteral("opencode stopped while starting");
    static inline const QString kTimedOut = QStringLiteral("Timed out waiting for opencode serve");

    using ToolchainSource = std::function<Toolchain()>;

    // Reads the controller's current toolchain at each start.
    explicit OpenCodeServe(const ToolchainController& toolchain);
    explicit OpenCodeServe(ToolchainSource toolchain);
    // A server still running is stopped without waiting.
    ~OpenCodeServe() override;

    // Replaceable collaborators.
    // The application's own environment: its PATH finds the program, and the server's
    // environment is built from it.
    std::function<EnvMap()> applicationEnvironment = [] { return EnvMap::fromProcess(); };
    std::function<QString()> makePassword = randomPassword;
    HttpClientFactory probeClientFactory = defaultHttpClientFactory();
    HostPlatform host = currentHost();

    QCoro::Task<AgentEndpoint> start(QString projectFolder) override;
    QCoro::Task<> stop() override;

    [[nodiscard]] OpenCodeServeState state() const override { return m_state; }
    [[nodiscard]] std::optional<AgentEndpoint> endpoint() const override { return m_endpoint; }
    [[nodiscard]] std::optional<QString> lastError() const override { return m_lastError; }
    [[nodiscard]] const std::optional<QString>& projectFolder() const { return m_projectFolder; }
    // The process id of the recorded server process, if any.
    [[nodiscard]] std::optional<qint64> pid() const;
    // The last part of what the server wrote to its output and error streams since it started.
    [[nodiscard]] QString outputLog() const;

    // 256 random bits, URL-safe.
    [[nodiscard]] static QString randomPassword();

    class Child;

private:
    [[nodiscard]] bool owns(int epoch, const std::shared_ptr<Child>& child) const
    {
        return epoch == m_epoch && m_child == child;
    }
    void childExited(const std::shared_ptr<Child>& child, int code);
    [[nodiscard]] QString exitReport(int code) const;

    ToolchainSource m_toolchain;
    std::shared_ptr<Child> m_child;
    OpenCodeServeState m_state = OpenCodeServeState::stopped;
    std::optional<AgentEndpoint> m_endpoint;
    std::optional<QString> m_projectFolder;
    std::optional<QString> m_lastError;
    int m_epoch = 0;
};

// Ends a server process and what it started: SIGTERM to its process group and to descendants
// that left it, up to `termGrace` for them to go, then SIGKILL and up to `killGrace` more.
// Never fails.
QCoro::Task<> reapAgentServer(std::shared_ptr<OpenCodeServe::Child> child, HostPlatform host,
    std::chrono::milliseconds termGrace = OpenCodeServe::kTermGrace,
    std::chrono::milliseconds killGrace = OpenCodeServe::kKillGrace);

} // namespace corvane
