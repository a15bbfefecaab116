#pragma once
// The two summaries of the project's runner that the screens show: the preview phase (the
// preview pane's overlay, the start-up notices) and the server status (the status bar's label
// and tooltip). Both are worked out afresh on every read; nothing here is stored.

#include "app/runner/runner_protocol.h"
#include "app/util/clock.h"

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace corvane {

enum class ProcessState { idle, starting, running, stopping };

enum class PreviewPhase {
    idle,
    fetchingDependencies,
    startingVellmarch,
    waitingForServer,
    loadingApp,
    connecting,
    ready,
    stopping,
    failed,
};
[[nodiscard]] QString previewPhaseName(PreviewPhase phase);

// The status indicator compares positions, so the order is part of the contract.
enum class ServerStatusKind { running, stopped, busy };
[[nodiscard]] QString serverStatusKindName(ServerStatusKind kind);

struct ServerStatus {
    ServerStatusKind kind = ServerStatusKind::stopped;
    QString label;
    std::optional<QString> detail;
    // The status changes by itself after this time (a young operation becomes old enough to
    // show); whoever shows it reads it again then.
    std::optional<std::chrono::milliseconds> recheckAfter;

    // recheckAfter takes no part: it is about when to look again, not what is shown.
    friend bool operator==(const ServerStatus& a, const ServerStatus& b)
    {
        return a.kind == b.kind && a.label == b.label && a.detail == b.detail;
    }
};

// Operations shorter than this never reach the status bar.
inline constexpr std::chrono::milliseconds kBusyOperationThreshold { 400 };

inline const QString kBuildFailedDetail
    = QStringLiteral("The project failed to build, so the server is not running. The server log has the "
                     "errors — it starts again as soon as the project builds.");

// `text` as a status label: without the first-run remark and without trailing full stops,
// ellipses and white space.
[[nodiscard]] QString sentence(const QString& text);

// What the phase and the status are made from: the controller's state, the preview app and the
// log's operations in progress, at one instant.
struct ServerStatusInput {
    ProcessState state = ProcessState::idle;
    std::optional<QString> error;
    std::optional<RunnerStage> runnerStage;
    bool fetchingDependencies = false;
    bool attached = false;
    bool previewUrlKnown = false;
    bool previewLive = false;
    struct PreviewApp {
        QString name;
        bool launching = false;
        std::optional<QString> launchStage;
    };
    std::optional<PreviewApp> previewApp;
    // Oldest start first, as the log keeps them.
    std::vector<ActiveOperation> activeOperations;
    Clock::TimePoint now {};
};

[[nodiscard]] PreviewPhase previewPhaseOf(const ServerStatusInput& input);
[[nodiscard]] ServerStatus serverStatusOf(const ServerStatusInput& input);

} // namespace corvane
