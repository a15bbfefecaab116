#pragma once

#include "app/platform/host_platform.h"
#include "app/toolchain/install_record.h"
#include "app/toolchain/tool_id.h"
#include "app/toolchain/tool_manifest.h"
#include "app/toolchain/tool_version.h"
#include "app/toolchain/toolchain_paths.h"
#include "app/util/env_map.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace corvane {

// How usable one found copy of a tool is.
enum class ToolFitness { satisfied, wrongVersion, incomplete, notFound, unusable };

// What the application offers for a tool.
enum class ToolAction { none, install, update, manual };

[[nodiscard]] QString name(ToolFitness fitness);
[[nodiscard]] QString name(ToolAction action);

// One probed copy of a tool.
struct ToolCandidate {
    explicit ToolCandidate(ToolId tool)
        : id(tool)
    {
    }

    ToolId id;
    ToolSource source = ToolSource::host;
    ToolFitness fitness = ToolFitness::notFound;
    std::optional<QString> root;
    std::optional<QString> executable;
    std::optional<ToolVersion> version;
    // Why the copy is not satisfied; shown after the tool's name.
    std::optional<QString> reason;
    // Facts by key ("flutterRoot", "dartExecutable", "channel", "launcher", "launcherPath"), in
    // the order they were found.
    QList<std::pair<QString, QString>> details;

    [[nodiscard]] std::optional<QString> detail(const QString& key) const;
    [[nodiscard]] std::optional<QString> launcher() const { return detail(QStringLiteral("launcher")); }
    [[nodiscard]] std::optional<QString> launcherPath() const
    {
        return detail(QStringLiteral("launcherPath"));
    }
    // Sets or replaces a detail, keeping the position of an existing key.
    void setDetail(const QString& key, const QString& value);
};

// The probe's result for one tool.
class ToolStatus {
public:
    ToolStatus(ToolSpec spec, QList<ToolCandidate> candidates, ToolAction action);

    [[nodiscard]] const ToolSpec& spec() const { return m_spec; }
    [[nodiscard]] ToolId id() const { return m_spec.id; }
    [[nodiscard]] const QList<ToolCandidate>& candidates() const { return m_candidates; }
    [[nodiscard]] ToolAction action() const { return m_action; }

    // The first satisfied candidate.
    [[nodiscard]] const ToolCandidate* resolved() const;
    [[nodiscard]] bool isSatisfied() const { return resolved() != nullptr; }
    // The first candidate that is there but not usable: the copy an install would replace.
    [[nodiscard]] const ToolCandidate* bestRejected() const;

private:
    ToolSpec m_spec;
    QList<ToolCandidate> m_candidates;
    ToolAction m_action;
};

// The graded result of one probe of the machine.
class ToolchainInventory {
public:
    ToolchainInventory() = default;
    ToolchainInventory(QList<ToolStatus> tools, QList<FlutterWrapper> wrappers, bool flutterOnPath,
        bool legacyInstallFound, bool longPathsDisabled);

    // In probe order: Flutter first, then, as required, Apple's tools, Developer Mode, git and
    // the framework's command-line tool.
    [[nodiscard]] const QList<ToolStatus>& tools() const { return m_tools; }
    [[nodiscard]] const QList<FlutterWrapper>& wrappers() const { return m_wrappers; }
    [[nodiscard]] bool flutterOnPath() const { return m_flutterOnPath; }
    [[nodiscard]] bool legacyInstallFound() const { return m_legacyInstallFound; }
    [[nodiscard]] bool longPathsDisabled() const { return m_longPathsDisabled; }

    [[nodiscard]] const ToolStatus* operator[](ToolId id) const;
    [[nodiscard]] QList<const ToolStatus*> missingRequired() const;
    // In install order, not in probe order.
    [[nodiscard]] QList<const ToolStatus*> installable() const;
    [[nodiscard]] QList<const ToolStatus*> needsManualUpdate() const;
    [[nodiscard]] bool needsSetup() const;
    // A version manager is installed but no flutter command is reachable.
    [[nodiscard]] bool flutterShimMissing() const;
    [[nodiscard]] bool flutterFound() const;

private:
    QList<ToolStatus> m_tools;
    QList<FlutterWrapper> m_wrappers;
    bool m_flutterOnPath = false;
    bool m_legacyInstallFound = false;
    bool m_longPathsDisabled = false;
};

// The resolved tools, as everything that runs a tool sees them.
class Toolchain {
public:
    explicit Toolchain(ToolchainInventory inventory = {}, std::optional<HostPlatform> host = std::nullopt);

    // Probes the machine (a deep probe lists every copy). A failure of the probe reaches the
    // caller.
    [[nodiscard]] static QCoro::Task<Toolchain> resolve(
        ToolManifest manifest, ToolchainPaths paths, InstallRecord record, bool deep = false);

    [[nodiscard]] const ToolchainInventory& inventory() const { return m_inventory; }
    [[nodiscard]] const HostPlatform& host() const;

    [[nodiscard]] const ToolCandidate* resolvedTool(ToolId id) const;
    [[nodiscard]] std::optional<QString> flutterRoot() const;
    [[nodiscard]] std::optional<QString> dartExecutable() const;
    [[nodiscard]] std::optional<QString> flutterExecutable() const;
    [[nodiscard]] std::optional<QString> vellmarchExecutable() const;
    // Folders that go first on a child's PATH: Flutter's, then the framework tool's.
    [[nodiscard]] QStringList binPathPrefix() const;

    // The environment of a child that runs a tool, built afresh from the live environment and
    // file system on every call.
    [[nodiscard]] EnvMap processEnvironment() const;
    // The same from a given inherited environment.
    [[nodiscard]] EnvMap processEnvironment(const EnvMap& inherited) const;

    // The sentence that explains why a tool cannot be used, or none when it can.
    [[nodiscard]] std::optional<QString> unavailableReason(ToolId id) const;

private:
    ToolchainInventory m_inventory;
    std::optional<HostPlatform> m_host;
};

// The entries of several PATH lists in order: each non-empty entry once by the host's path
// comparison, the first spelling kept.
[[nodiscard]] QStringList mergePathEntries(const QList<QStringList>& lists, const HostPlatform& host);

} // namespace corvane
