#pragma once
// Tool states as a probe reports them, built in a line each: the rows of the tools pane, the
// missing-tools badge and the uninstall flow are tested and drawn over these. A missing tool is
// the setup screens' one (fake_tool_states.h).

#include "app/toolchain/install_plan.h"
#include "app/toolchain/toolchain.h"
#include "fakes/screens/fake_tool_states.h"

#include <QList>

#include <optional>

namespace corvane::test {

// One copy of `id` the probe found (or did not find).
inline ToolCandidate toolCopy(ToolId id, ToolFitness fitness, ToolSource source = ToolSource::host,
    std::optional<ToolVersion> version = std::nullopt, std::optional<QString> root = std::nullopt)
{
    ToolCandidate candidate(id);
    candidate.fitness = fitness;
    candidate.source = source;
    candidate.version = version;
    candidate.root = root;
    if (fitness != ToolFitness::satisfied && fitness != ToolFitness::notFound)
        candidate.reason = QStringLiteral("it is too old");
    return candidate;
}

inline ToolStatus toolState(ToolId id, QList<ToolCandidate> copies, ToolAction action = ToolAction::none)
{
    return ToolStatus(ToolSpec { .id = id,
                          .displayName = displayName(id),
                          .accepts = *VersionRange::tryParse(QStringLiteral(">=3.0.0")),
                          .avoid = {} },
        std::move(copies), action);
}

inline ToolStatus satisfiedTool(ToolId id, ToolSource source, std::optional<ToolVersion> version)
{
    return toolState(id, { toolCopy(id, ToolFitness::satisfied, source, version) });
}

// A copy of a wrong version, which the application updates (`update`) or the user must (`manual`).
inline ToolStatus outdatedTool(
    ToolId id, ToolVersion version, ToolAction action, std::optional<QString> root = std::nullopt)
{
    return toolState(
        id, { toolCopy(id, ToolFitness::wrongVersion, ToolSource::host, version, std::move(root)) }, action);
}

inline Toolchain linuxToolchain(QList<ToolStatus> tools, bool longPathsDisabled = false)
{
    return Toolchain(ToolchainInventory(std::move(tools), {}, true, false, longPathsDisabled),
        HostPlatform(HostOs::linux));
}

// A plan installing each of `tools` at `version`.
inline InstallPlan planFor(const QList<ToolId>& tools, ToolVersion version)
{
    QList<PlannedTool> planned;
    for (ToolId id : tools)
        planned.append(PlannedTool { .id = id, .version = version, .flutterRelease = {}, .gitRelease = {} });
    return InstallPlan(planned);
}

} // namespace corvane::test
