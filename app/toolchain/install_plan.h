#pragma once

#include "app/net/http_client.h"
#include "app/platform/host_platform.h"
#include "app/toolchain/tool_id.h"
#include "app/toolchain/tool_manifest.h"
#include "app/toolchain/tool_version.h"
#include "app/toolchain/toolchain.h"
#include "app/util/failure.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <utility>

namespace corvane {

// Where the release indexes live. The shipped program asks the public services; tests and the
// command-line tool point every index at one server of their own.
struct ToolchainEndpoints {
    QUrl vellmarchVersions;
    QUrl flutterReleasesMacos;
    QUrl flutterReleasesWindows;
    QUrl flutterReleasesLinux;
    QUrl gitForWindowsRelease;
    // Named in the sentence shown when the Flutter index cannot be reached.
    QString flutterSiteHost;

    // The public services.
    [[nodiscard]] static const ToolchainEndpoints& standard();
    // Every index under `base`, at the same paths as on the public services.
    [[nodiscard]] static ToolchainEndpoints at(const QUrl& base);

    [[nodiscard]] const QUrl& flutterReleases(const HostPlatform& host) const;
};

inline constexpr std::chrono::seconds kIndexRequestLimit { 20 };
inline constexpr std::chrono::seconds kSizeRequestLimit { 10 };

// The Flutter SDK archive chosen for an install.
struct FlutterRelease {
    ToolVersion version;
    QUrl archiveUrl;
    // Lower-case hexadecimal.
    QString sha256;
    std::optional<qint64> downloadBytes;

    [[nodiscard]] FlutterRelease withDownloadBytes(std::optional<qint64> size) const
    {
        FlutterRelease copy = *this;
        copy.downloadBytes = size;
        return copy;
    }
    friend bool operator==(const FlutterRelease&, const FlutterRelease&) = default;
};

// The Git for Windows installer chosen for an install.
struct GitRelease {
    ToolVersion version;
    QUrl downloadUrl;
    QString sha256;
    std::optional<qint64> size;

    friend bool operator==(const GitRelease&, const GitRelease&) = default;
};

struct PlannedTool {
    ToolId id;
    std::optional<ToolVersion> version;
    // Only for a Flutter installed from an archive (an update downloads nothing of its own).
    std::optional<FlutterRelease> flutterRelease;
    std::optional<GitRelease> gitRelease;

    friend bool operator==(const PlannedTool&, const PlannedTool&) = default;
};

// Planning failed; the message is the sentence the user reads.
class PlanException : public Failure {
public:
    using Failure::Failure;
};

// What an install run will install, tool by tool, in the order the tools were planned.
class InstallPlan {
public:
    InstallPlan() = default;
    explicit InstallPlan(QList<PlannedTool> tools);

    [[nodiscard]] const QList<PlannedTool>& tools() const { return m_tools; }
    [[nodiscard]] const PlannedTool* operator[](ToolId id) const;
    [[nodiscard]] bool isEmpty() const { return m_tools.isEmpty(); }
    // The bytes the run will download: each tool's archive or installer of known size.
    [[nodiscard]] qint64 downloadBytes() const;
    // Every given tool has an entry (an empty list is covered).
    [[nodiscard]] bool covers(const QList<ToolId>& ids) const;

    friend bool operator==(const InstallPlan&, const InstallPlan&) = default;

private:
    QList<PlannedTool> m_tools;
};

// "macos-arm64" / "macos-x64" (Windows hosts use the same texts), "linux-arm64" / "linux-x64".
[[nodiscard]] QString currentPlatformKey(const HostPlatform& host = currentHost());
// "arm64" or "x64".
[[nodiscard]] QString currentArch(const HostPlatform& host = currentHost());

// The choice of a version from the package registry's answer: the greatest stable version the
// range allows that is neither retracted nor avoided, else the greatest pre-release.
[[nodiscard]] std::optional<ToolVersion> pickPubVersion(
    const QByteArray& body, const VersionRange& range, const QSet<ToolVersion>& avoid);
// The newest stable release for the processor in Flutter's release index.
[[nodiscard]] std::optional<FlutterRelease> pickFlutterRelease(
    const QByteArray& body, const VersionRange& range, const QString& arch);
// The latest Git for Windows installer for the processor; the first asset named like one decides.
[[nodiscard]] std::optional<GitRelease> pickGitRelease(const QByteArray& body, const QString& arch);

QCoro::Task<ToolVersion> fetchVellmarchVersion(
    HttpClient& client, VersionRange range, QSet<ToolVersion> avoid, ToolchainEndpoints endpoints);
QCoro::Task<FlutterRelease> fetchFlutterRelease(
    HttpClient& client, VersionRange range, QString arch, HostPlatform host, ToolchainEndpoints endpoints);
QCoro::Task<GitRelease> fetchGitRelease(HttpClient& client, QString arch, ToolchainEndpoints endpoints);
// The size of the file at `url` from a HEAD request; none on any failure.
QCoro::Task<std::optional<qint64>> contentLength(HttpClient& client, QUrl url);

// Plans one installable tool: which version and, for an archive or installer, which file.
QCoro::Task<PlannedTool> planFor(
    HttpClient& client, ToolStatus status, HostPlatform host, ToolchainEndpoints endpoints);

} // namespace corvane
