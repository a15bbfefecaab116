#pragma once

#include "app/platform/host_platform.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvane {

// The tools the application manages. The declaration order is the install order.
enum class ToolId { commandLineTools, developerMode, git, flutter, vellmarchCli };

// The key of a tool in the manifest and in the install record ("vellmarch_cli").
[[nodiscard]] QString manifestId(ToolId tool);
// The name used in every sentence about the tool.
[[nodiscard]] QString displayName(ToolId tool);
[[nodiscard]] QList<HostOs> requiredHosts(ToolId tool);
// The enumeration name ("vellmarchCli"), as usage events report it.
[[nodiscard]] QString name(ToolId tool);
// "ToolId.vellmarchCli".
[[nodiscard]] QString toString(ToolId tool);

struct ToolIds {
    // Every tool, in declaration order.
    [[nodiscard]] static const QList<ToolId>& all();
    // Exact, case-sensitive match of a manifest id.
    [[nodiscard]] static std::optional<ToolId> fromManifestId(const QString& id);
    // The tools the given host needs, in declaration order.
    [[nodiscard]] static QList<ToolId> requiredOn(const HostPlatform& host);
};

// Where a found copy of a tool came from.
enum class ToolSource { appCorvane, host };

// The badge text: "App Corvane" or "Native".
[[nodiscard]] QString label(ToolSource source);
[[nodiscard]] QString name(ToolSource source);

// The Flutter version managers the application recognises, in the order probes search them.
enum class FlutterWrapper { fvm, puro };

[[nodiscard]] QString command(FlutterWrapper wrapper);
[[nodiscard]] QString displayName(FlutterWrapper wrapper);

// The version manager that manages the Flutter SDK at `path`, judged by its folder names: a
// ".puro" segment means Puro, an "fvm" or ".fvm" segment means FVM; Puro wins when both occur.
[[nodiscard]] std::optional<FlutterWrapper> flutterWrapperFor(const QString& path);

} // namespace corvane
