/*
 * Short builders with which the toolchain tests make manifests, candidates and statuses without
 * probing a machine.
 */
#pragma once

#include "app/toolchain/tool_manifest.h"
#include "app/toolchain/toolchain.h"
#include "tests/support/tasks.h"

namespace corvane::test {

// The shipped manifest, read for a host.
inline ToolManifest shippedManifest(HostOs os = HostOs::linux)
{
    // Waits for the asynchronous load, so fixtures can call this in a member initialiser.
    return finish(ToolManifest::loadBaked(bundledAssetLoader(), HostPlatform(os)));
}

inline ToolCandidate candidate(ToolId id, ToolFitness fitness,
    std::optional<QString> executable = std::nullopt, std::optional<QString> reason = std::nullopt)
{
    ToolCandidate found { id };
    found.fitness = fitness;
    found.executable = std::move(executable);
    found.reason = std::move(reason);
    return found;
}

inline ToolStatus status(
    const ToolManifest& manifest, ToolId id, QList<ToolCandidate> candidates, ToolAction action)
{
    // The id must be one the manifest lists, because the lookup result is dereferenced.
    return ToolStatus(*manifest[id], std::move(candidates), action);
}

} // namespace corvane::test
