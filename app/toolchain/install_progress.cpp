/*
 * Models how far an install run has come and derives from it what the user sees: status line,
 * hint, share done and remaining time. The state is one ToolProgress per tool, and changes are
 * made on copies through copyWith and withTool, leaving the earlier snapshot as it was. What is
 * displayed depends on current(), the first unfinished tool, so finishing a tool moves the display
 * on to the next.
 */
#include "app/toolchain/install_progress.h"

#include <algorithm>
#include <cmath>

namespace corvane {

QString statusWord(ToolPhase phase)
{
    switch (phase) {
    case ToolPhase::queued:
        return QStringLiteral("Waiting for");
    case ToolPhase::waitingForApple:
        return QStringLiteral("Installing");
    case ToolPhase::waitingForApproval:
        return QStringLiteral("Turning on");
    case ToolPhase::downloading:
        return QStringLiteral("Downloading");
    case ToolPhase::verifying:
        return QStringLiteral("Verifying");
    case ToolPhase::extracting:
        return QStringLiteral("Unpacking");
    case ToolPhase::configuring:
        return QStringLiteral("Setting up");
    case ToolPhase::upgrading:
        return QStringLiteral("Updating");
    case ToolPhase::installing:
        return QStringLiteral("Installing");
    case ToolPhase::done:
        return QStringLiteral("Installed");
    case ToolPhase::failed:
        return QStringLiteral("Failed");
    case ToolPhase::cancelled:
        return QStringLiteral("Cancelled");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

bool isFinished(ToolPhase phase)
{
    return phase == ToolPhase::done || phase == ToolPhase::failed || phase == ToolPhase::cancelled;
}

// Nothing is reset along with the phase. A caller entering a new phase passes a new start time
// too, otherwise eta goes on measuring from the old one.
ToolProgress ToolProgress::copyWith(std::optional<ToolPhase> newPhase, std::optional<qint64> newReceivedBytes,
    std::optional<qint64> newTotalBytes, std::optional<Clock::TimePoint> newPhaseStartedAt,
    std::optional<QString> newError) const
{
    ToolProgress next = *this;
    if (newPhase)
        next.phase = *newPhase;
    if (newReceivedBytes)
        next.receivedBytes = *newReceivedBytes;
    if (newTotalBytes)
        next.totalBytes = *newTotalBytes;
    if (newPhaseStartedAt)
        next.phaseStartedAt = newPhaseStartedAt;
    if (newError)
        next.error = std::move(newError);
    return next;
}

std::optional<double> ToolProgress::fraction() const
{
    if (phase == ToolPhase::done)
        return 1.0;
    // A total of zero means the size is unknown, and the test also prevents a division by zero.
    // The clamp covers a download that exceeds its announced size: 50 of 200 bytes gives 0.25, 120
    // of 100 gives 1.
    if (phase == ToolPhase::downloading && totalBytes > 0)
        return std::clamp(static_cast<double>(receivedBytes) / static_cast<double>(totalBytes), 0.0, 1.0);
    return std::nullopt;
}

InstallProgress::InstallProgress(QList<ToolProgress> tools)
    : m_tools(std::move(tools))
{
}

InstallProgress InstallProgress::queued(const QList<ToolId>& tools)
{
    QList<ToolProgress> entries;
    for (ToolId id : tools)
        entries.append(ToolProgress { id });
    return InstallProgress(std::move(entries));
}

// Replaces the entry with the same id in place, so the order is kept. An id that is not part of
// the run changes nothing.
InstallProgress InstallProgress::withTool(const ToolProgress& progress) const
{
    QList<ToolProgress> tools = m_tools;
    for (ToolProgress& entry : tools) {
        if (entry.id == progress.id)
            entry = progress;
    }
    return InstallProgress(std::move(tools));
}

// Failed and cancelled tools are passed over like installed ones. The pointer leads into this
// object's list and must not outlive it.
const ToolProgress* InstallProgress::current() const
{
    for (const ToolProgress& tool : m_tools) {
        if (!isFinished(tool.phase))
            return &tool;
    }
    return nullptr;
}

// Says only that no tool is left to work on: a run with failures is done as well, and so is an
// empty one.
bool InstallProgress::isDone() const { return current() == nullptr; }

std::optional<double> InstallProgress::fraction() const
{
    const ToolProgress* tool = current();
    // This is the share of the current tool, not of the whole run, so it starts again with each
    // tool.
    return tool ? tool->fraction() : std::optional<double>(1.0);
}

bool InstallProgress::isDownloading() const
{
    const ToolProgress* tool = current();
    return tool && tool->phase == ToolPhase::downloading;
}

// Byte counts stay in an entry after its download ends, so they are reported only during that
// phase.
qint64 InstallProgress::bytesReceived() const { return isDownloading() ? current()->receivedBytes : 0; }

qint64 InstallProgress::bytesTotal() const { return isDownloading() ? current()->totalBytes : 0; }

QString InstallProgress::statusLabel() const
{
    const ToolProgress* tool = current();
    if (!tool)
        return QStringLiteral("Finishing up…");
    return statusWord(tool->phase) + QLatin1Char(' ') + displayName(tool->id) + QStringLiteral("…");
}

std::optional<QString> InstallProgress::hint() const
{
    const ToolProgress* tool = current();
    if (!tool)
        return std::nullopt;
    switch (tool->phase) {
    case ToolPhase::waitingForApple:
        return QStringLiteral("Follow the installation steps in the pop-up window.");
    case ToolPhase::waitingForApproval:
        return QStringLiteral("Approve the Windows prompt to let App Corvane change this setting.");
    case ToolPhase::verifying:
    case ToolPhase::extracting:
        return QStringLiteral("This takes a minute.");
    default:
        return std::nullopt;
    }
}

// Assumes the rest goes at the average speed so far: 25% after 10 seconds means 40 seconds in all,
// so 30 remain. Only a download of known size has a usable share, so other phases give none.
std::optional<std::chrono::milliseconds> InstallProgress::eta(Clock::TimePoint now) const
{
    const ToolProgress* tool = current();
    if (!tool || !tool->phaseStartedAt)
        return std::nullopt;
    const std::optional<double> fraction = tool->fraction();
    if (!fraction)
        return std::nullopt;
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - *tool->phaseStartedAt);
    // The cast drops the fraction, so 2999 ms still counts as 2 seconds and estimates begin at
    // 3000 ms. A clock reading before the start is refused too.
    if (std::chrono::duration_cast<std::chrono::seconds>(elapsed).count() <= 2)
        return std::nullopt;
    // A tiny share would make the division swing wildly, and a full one leaves no time to report.
    if (!(*fraction > 0.01 && *fraction < 1.0))
        return std::nullopt;
    const double elapsedMs = static_cast<double>(elapsed.count());
    const double remaining = elapsedMs / *fraction - elapsedMs;
    if (remaining <= 0)
        return std::nullopt;
    return std::chrono::milliseconds(std::llround(remaining));
}

} // namespace corvane
