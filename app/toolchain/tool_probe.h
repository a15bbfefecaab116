#pragma once

#include "app/platform/host_platform.h"
#include "app/toolchain/install_record.h"
#include "app/toolchain/tool_manifest.h"
#include "app/toolchain/toolchain.h"
#include "app/toolchain/toolchain_paths.h"
#include "app/util/completer.h"
#include "app/util/env_map.h"
#include "app/util/failure.h"
#include "app/util/process_runner.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace corvane {

class WindowsSystem;

// A version file member of the wrong JSON type.
class FlutterVersionFileError : public Failure {
public:
    using Failure::Failure;
};

// What a Flutter SDK's bin/cache/flutter.version.json says.
struct FlutterInfo {
    std::optional<ToolVersion> frameworkVersion;
    QString channel;

    // None when the text is not a JSON object. Throws FlutterVersionFileError when one of the
    // known members holds something other than a text.
    [[nodiscard]] static std::optional<FlutterInfo> parse(const QString& text);
};

// What was seen in one SDK folder.
struct FlutterObservation {
    bool launcherExists = false;
    bool dartExists = false;
    std::optional<FlutterInfo> info;
};

struct FlutterGrade {
    ToolFitness fitness;
    std::optional<QString> reason;
};

// A command found on a PATH, and the PATH text it was found in.
struct LocatedCommand {
    QString path;
    QString searchPath;
};

// Answers whether a path names something of the kind asked; replaceable so that probes of
// Windows and macOS layouts can be tested on any machine.
struct ProbeFileSystem {
    std::function<bool(const QString&)> isFile;
    std::function<bool(const QString&)> isDir;
    // A regular file with an execute bit (on Windows only a regular file is asked for).
    std::function<bool(const QString&, const HostPlatform&)> isExecutableFile;
    // The path with its symbolic links resolved, or the path itself.
    std::function<QString(const QString&)> resolveLinks;
    std::function<std::optional<QByteArray>(const QString&)> readFile;

    [[nodiscard]] static const ProbeFileSystem& real();
};

// The first executable named `name` in a PATH text, by the host's rules.
[[nodiscard]] std::optional<QString> whichOnPath(const QString& name, const std::optional<QString>& path,
    const HostPlatform& host = currentHost(), const std::optional<QString>& pathExt = std::nullopt,
    const ProbeFileSystem& files = ProbeFileSystem::real());
[[nodiscard]] bool pathContainsDir(
    const std::optional<QString>& path, const QString& folder, const HostPlatform& host = currentHost());

[[nodiscard]] FlutterGrade qualifyFlutter(const FlutterObservation& observation, const ToolSpec& spec);
[[nodiscard]] ToolAction flutterAction(const QList<ToolCandidate>& candidates, const InstallRecord& record,
    const HostPlatform& host = currentHost());
[[nodiscard]] ToolAction vellmarchAction(const QList<ToolCandidate>& candidates);
// The "flutterRoot" of the first JSON block in a version manager's "--version --machine" output.
[[nodiscard]] std::optional<QString> parseFlutterRoot(const QString& output);

// Runs a tool for its version with exactly the environment given (none: no variables at all).
using ProbeCommandRunner = std::function<QCoro::Task<ProcessResult>(
    QString executable, QStringList arguments, std::optional<EnvMap>)>;

// Finds every copy of every required tool and grades it. It changes nothing on the machine.
class ToolProbe {
public:
    static constexpr std::chrono::seconds kCommandLimit { 15 };
    static constexpr std::chrono::seconds kLoginShellLimit { 5 };

    ToolProbe(ToolManifest manifest, ToolchainPaths paths, InstallRecord record);
    ToolProbe(const ToolProbe&) = delete;
    ToolProbe& operator=(const ToolProbe&) = delete;

    [[nodiscard]] QCoro::Task<ToolchainInventory> inventory(bool deep = false);

    // Replaceable collaborators; tests set them before the first inventory.
    EnvMap environment;
    ProbeCommandRunner runCommand;
    std::function<QCoro::Task<std::optional<QString>>()> captureLoginPath;
    const WindowsSystem* windows;
    ProbeFileSystem files;

    [[nodiscard]] const HostPlatform& host() const { return m_paths.host(); }
    // How many login-shell captures this probe started (at most one).
    [[nodiscard]] int loginShellCaptures() const { return m_loginCaptures; }

    // The default runner: resolveToolCommand, no shell, 15 s, the process group killed at the
    // limit; a program that cannot start or does not end in time gives empty output.
    [[nodiscard]] static ProbeCommandRunner defaultRunner(HostPlatform host);
    [[nodiscard]] static QString outputText(const ProcessResult& result);

private:
    struct FlutterSearch;

    [[nodiscard]] QCoro::Task<QString> runForOutput(
        QString executable, QStringList arguments, std::optional<EnvMap> env);
    [[nodiscard]] QCoro::Task<std::optional<QString>> loginShellPath();
    void startLoginShellCapture();
    [[nodiscard]] QCoro::Task<std::optional<LocatedCommand>> locate(QString name);
    [[nodiscard]] QCoro::Task<std::optional<ToolCandidate>> flutterOnPath();
    [[nodiscard]] QCoro::Task<std::optional<ToolCandidate>> flutterThroughLauncher(LocatedCommand launcher);
    [[nodiscard]] ToolCandidate flutterAt(const QString& root) const;
    [[nodiscard]] bool isFlutterSdk(const QString& root) const;
    [[nodiscard]] QStringList flutterRoots() const;
    [[nodiscard]] QCoro::Task<ToolStatus> probeFlutter(std::optional<ToolCandidate> onPath, bool deep);
    [[nodiscard]] QCoro::Task<ToolStatus> probeVellmarch(std::optional<QString> dart, bool deep);
    [[nodiscard]] QCoro::Task<ToolStatus> probeGit();
    [[nodiscard]] QCoro::Task<ToolStatus> probeDeveloperMode();
    [[nodiscard]] QCoro::Task<ToolStatus> probeCommandLineTools();
    [[nodiscard]] QCoro::Task<QList<FlutterWrapper>> flutterWrappers();
    [[nodiscard]] bool legacyInstallFound() const;
    // A copy of a tool graded by what it printed for "--version".
    [[nodiscard]] ToolCandidate versionCandidate(
        ToolId id, const QString& executable, const QString& output, const ToolSpec& spec) const;
    [[nodiscard]] QString folderTwoAbove(const QString& executable) const;

    ToolManifest m_manifest;
    ToolchainPaths m_paths;
    InstallRecord m_record;
    std::optional<Completer<std::optional<QString>>> m_loginPath;
    int m_loginCaptures = 0;
};

} // namespace corvane
