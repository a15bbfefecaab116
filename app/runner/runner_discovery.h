#pragma once

// Finding the project's development runner: the server package inside the opened folder, the
// manifest the runner writes into it, the socket it listens on, and whether it answers there.

#include "app/net/net_module.h"
#include "app/platform/host_platform.h"
#include "app/runner/runner_errors.h"
#include "app/runner/runner_protocol.h"
#include "app/util/env_map.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

namespace corvane {

// <server>/.dart_tool/vellmarch and the manifest file inside it.
[[nodiscard]] QString runnerToolDir(const QString& serverFolder, const HostPlatform& host = currentHost());
[[nodiscard]] QString runnerManifestPath(
    const QString& serverFolder, const HostPlatform& host = currentHost());

struct RunnerManifest {
    qint64 pid = 0;
    QString projectId;
    RunnerStage stage = RunnerStage::starting;
    std::optional<qint64> exitCode;
    qint64 protocolVersion = 0;
    QString cliVersion;

    // None when the file is missing or unreadable, is not a JSON object, or a member has the
    // wrong type. Never throws.
    [[nodiscard]] static std::optional<RunnerManifest> readFrom(
        const QString& serverFolder, const HostPlatform& host = currentHost());
    [[nodiscard]] static std::optional<RunnerManifest> fromJson(const Json& value);
};

// Whether <folder>/pubspec.yaml declares a Vellmarch server package: named vellmarch, or with
// vellmarch under its top-level dependencies.
[[nodiscard]] bool isServerDirectory(const QString& folder);
// The server package at `folder` or up to two levels below it (links not followed; hidden and
// build folders skipped). Throws RunnerDiscoveryException when there are several.
[[nodiscard]] std::optional<QString> findServerDirectory(
    const QString& folder, const HostPlatform& host = currentHost());

// The room in a Unix socket address, terminating zero included: 104 on macOS, 108 elsewhere.
[[nodiscard]] int maxUnixSocketPathBytes(const HostPlatform& host = currentHost());
// VELLMARCH_RUNNER_REGISTRY_DIR when set and not empty, else <home>/.vellmarch/runners.
[[nodiscard]] QString runnerRegistryDir(
    const HostPlatform& host = currentHost(), const EnvMap& environment = EnvMap::fromProcess());
// A manifest's projectId names a folder of the registry; anything but one plain path segment
// could point the application at another socket of the user, so it is not used.
[[nodiscard]] bool isSafeRunnerProjectId(const QString& projectId);
// The canonical socket path inside the server package, else the registry's for `projectId`;
// the first that fits the host's byte limit, none when neither does.
[[nodiscard]] std::optional<QString> runnerSocketPath(const QString& serverFolder, const QString& projectId,
    const HostPlatform& host = currentHost(), const EnvMap& environment = EnvMap::fromProcess());

struct PeerCredentials {
    qint64 pid = 0;
    qint64 uid = -1;
};
// The process at the other end of a connected Unix socket, as the kernel saw it connect.
[[nodiscard]] std::optional<PeerCredentials> peerCredentials(const net::LocalStream& socket);

// Connects to the Unix socket at `path` within `timeLimit` (measured by the application's clock)
// and checks that the process listening there runs as this user; a link at `path` is refused
// without connecting. Throws RunnerSocketException (also when the network module, which holds the
// socket code, cannot be loaded) or RunnerTimeoutException.
QCoro::Task<std::unique_ptr<net::LocalStream>> connectRunnerSocket(
    QString path, std::chrono::milliseconds timeLimit);

inline constexpr std::chrono::milliseconds runnerProbeTimeLimit { 1000 };

struct LiveRunner {
    RunnerManifest manifest;
    QString socketPath;
    qint64 peerPid = 0; // the process that answered, for checks before any signal
};
struct IncompatibleRunner {
    RunnerManifest manifest;
    [[nodiscard]] QString message() const;
};
struct NoRunner {
    std::optional<RunnerManifest> manifest;
};
using RunnerResolution = std::variant<LiveRunner, IncompatibleRunner, NoRunner>;

// Reads the manifest, probes its socket and classifies the runner. Throws only the
// RunnerDiscoveryException of a socket path that fits nowhere.
QCoro::Task<RunnerResolution> resolveRunner(
    QString serverFolder, HostPlatform host = currentHost(), EnvMap environment = EnvMap::fromProcess());

} // namespace corvane
