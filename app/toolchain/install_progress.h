#pragma once

#include "app/toolchain/tool_id.h"
#include "app/util/clock.h"

#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace corvane {

// The phase of one tool in an install run. Finished phases are done, failed and cancelled.
enum class ToolPhase {
    queued,
    waitingForApple,
    waitingForApproval,
    downloading,
    verifying,
    extracting,
    configuring,
    upgrading,
    installing,
    done,
    failed,
    cancelled,
};

// The word that begins the status line while a tool is in `phase`.
[[nodiscard]] QString statusWord(ToolPhase phase);
[[nodiscard]] bool isFinished(ToolPhase phase);

// One tool's progress in a run.
struct ToolProgress {
    ToolProgress(ToolId tool, ToolPhase toolPhase = ToolPhase::queued, qint64 received = 0, qint64 total = 0,
        std::optional<Clock::TimePoint> startedAt = std::nullopt,
        std::optional<QString> failure = std::nullopt)
        : id(tool)
        , phase(toolPhase)
        , receivedBytes(received)
        , totalBytes(total)
        , phaseStartedAt(startedAt)
        , error(std::move(failure))
    {
    }

    ToolId id;
    ToolPhase phase = ToolPhase::queued;
    qint64 receivedBytes = 0;
    qint64 totalBytes = 0;
    std::optional<Clock::TimePoint> phaseStartedAt;
    std::optional<QString> error;

    // Omitted fields stay as they are; a field cannot be cleared this way.
    [[nodiscard]] ToolProgress copyWith(std::optional<ToolPhase> newPhase = std::nullopt,
        std::optional<qint64> newReceivedBytes = std::nullopt,
        std::optional<qint64> newTotalBytes = std::nullopt,
        std::optional<Clock::TimePoint> newPhaseStartedAt = std::nullopt,
        std::optional<QString> newError = std::nullopt) const;

    // 1 when done; the share of a download of known size; otherwise none.
    [[nodiscard]] std::optional<double> fraction() const;

    friend bool operator==(const ToolProgress&, const ToolProgress&) = default;
};

// The progress of one install run, one entry per tool in install order.
class InstallProgress {
public:
    InstallProgress() = default;
    explicit InstallProgress(QList<ToolProgress> tools);
    // A run about to start: every tool queued.
    [[nodiscard]] static InstallProgress queued(const QList<ToolId>& tools);

    [[nodiscard]] const QList<ToolProgress>& tools() const { return m_tools; }
    [[nodiscard]] InstallProgress withTool(const ToolProgress& progress) const;

    // The first tool that has not finished.
    [[nodiscard]] const ToolProgress* current() const;
    [[nodiscard]] bool isDone() const;
    [[nodiscard]] std::optional<double> fraction() const;
    [[nodiscard]] bool isDownloading() const;
    [[nodiscard]] qint64 bytesReceived() const;
    [[nodiscard]] qint64 bytesTotal() const;
    [[nodiscard]] QString statusLabel() const;
    [[nodiscard]] std::optional<QString> hint() const;
    // The remaining time of the current phase, judged at `now`.
    [[nodiscard]] std::optional<std::chrono::milliseconds> eta(Clock::TimePoint now) const;
    [[nodiscard]] std::optional<std::chrono::milliseconds> eta() const
    {
        return eta(Clock::instance().now());
    }

    friend bool operator==(const InstallProgress&, const InstallProgress&) = default;

private:
    QList<ToolProgress> m_tools;
};

} // namespace corvane
