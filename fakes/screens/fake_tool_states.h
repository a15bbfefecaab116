#pragma once
// Probe results of a few words each, for the setup screens' tests and the gallery: a tool that is
// in place, missing, of the wrong version, or not usable, and inventories built from them.

#include "app/toolchain/install_plan.h"
#include "app/toolchain/toolchain.h"

#include <QString>

#include <optional>
#include <utility>

namespace corvane::test {

inline ToolSpec toolSpec(ToolId id, const QString& accepts = QStringLiteral(">=3.29.0 <4.0.0"))
{
    return ToolSpec {
        .id = id, .displayName = displayName(id), .accepts = *VersionRange::tryParse(accepts), .avoid = {}
    };
}

struct CandidateArgs {
    ToolFitness fitness = ToolFitness::notFound;
    std::optional<QString> version {};
    std::optional<QString> root {};
    std::optional<QString> channel {};
    std::optional<QString> launcher {};
    std::optional<QString> reason {};
    ToolSource source = ToolSource::host;
};

inline ToolCandidate candidate(ToolId id, const CandidateArgs& args)
{
    ToolCandidate made(id);
    made.fitness = args.fitness;
    made.source = args.source;
    made.root = args.root;
    made.reason = args.reason;
    made.version = ToolVersion::tryParse(args.version);
    if (args.channel)
        made.setDetail(QStringLiteral("channel"), *args.channel);
    if (args.launcher)
        made.setDetail(QStringLiteral("launcher"), *args.launcher);
    return made;
}

inline ToolStatus toolState(ToolId id, ToolAction action, QList<ToolCandidate> candidates,
    const QString& accepts = QStringLiteral(">=3.29.0 <4.0.0"))
{
    return ToolStatus(toolSpec(id, accepts), std::move(candidates), action);
}

// In place, in version `version`.
inline ToolStatus installedTool(ToolId id, const QString& version, ToolSource source = ToolSource::host)
{
    return toolState(id, ToolAction::none,
        { candidate(id, { .fitness = ToolFitness::satisfied, .version = version, .source = source }) });
}

// Not found anywhere; the application installs it.
inline ToolStatus missingTool(ToolId id)
{
    return toolState(id, ToolAction::install, { candidate(id, { .fitness = ToolFitness::notFound }) });
}

// Found in the wrong version; `action` says who updates it.
inline ToolStatus outdatedTool(ToolId id, const QString& version, ToolAction action,
    const std::optional<QString>& root = std::nullopt, const std::optional<QString>& channel = std::nullopt)
{
    return toolState(id, action,
        { candidate(id,
            { .fitness = ToolFitness::wrongVersion,
                .version = version,
                .root = root,
                .channel = channel,
                .reason = QStringLiteral("version ") + version + QStringLiteral(" is not accepted") }) });
}

struct InventoryArgs {
    QList<ToolStatus> tools;
    QList<FlutterWrapper> wrappers {};
    bool flutterOnPath = true;
    bool legacyInstallFound = false;
    bool longPathsDisabled = false;
};

inline Toolchain toolchainOf(const InventoryArgs& args)
{
    return Toolchain(ToolchainInventory(
        args.tools, args.wrappers, args.flutterOnPath, args.legacyInstallFound, args.longPathsDisabled));
}

// A tool the plan installs in `version`, without a download of its own.
inline PlannedTool plannedTool(ToolId id, ToolVersion version)
{
    return PlannedTool {
        .id = id, .version = std::move(version), .flutterRelease = std::nullopt, .gitRelease = std::nullopt
    };
}

} // namespace corvane::test
