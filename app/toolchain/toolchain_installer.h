#pragma once

#include "app/net/http_client.h"
#include "app/toolchain/install_errors.h"
#include "app/toolchain/install_plan.h"
#include "app/toolchain/install_progress.h"
#include "app/toolchain/install_record.h"
#include "app/toolchain/shell_profile.h"
#include "app/toolchain/toolchain_paths.h"
#include "app/util/env_map.h"
#include "app/util/process_runner.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class WindowsSystem;

// Bytes received so far and the whole size (0 or less when unknown).
using DownloadProgress = std::function<void(qint64 received, qint64 total)>;
// Receives each phase and byte count of an install step.
using ToolProgressCallback = std::function<void(const ToolProgress&)>;
// The PATH of the user's login shell; none when it cannot be learned.
using LoginPathReader = std::function<QCoro::Task<std::optional<QString>>()>;

// Every change the application makes to the machine for the toolchain goes through here:
// downloads, unpacking, installers, PATH edits and their undoing.
class ToolchainInstaller {
public:
    static constexpr int kDownloadAttempts = 3;
    static constexpr qint64 kProgressBytes = 1024 * 1024;
    static constexpr std::chrono::milliseconds kProgressInterval { 100 };
    static constexpr std::chrono::hours kStaleDownloadAge { 24 * 7 };

    // `client` defaults to the host's toolchain client.
    ToolchainInstaller(
        ToolchainPaths paths, ShellProfile profile, std::unique_ptr<HttpClient> client = nullptr);
    ~ToolchainInstaller();
    ToolchainInstaller(const ToolchainInstaller&) = delete;
    ToolchainInstaller& operator=(const ToolchainInstaller&) = delete;

    [[nodiscard]] const ToolchainPaths& paths() const { return m_paths; }
    [[nodiscard]] const ShellProfile& profile() const { return m_profile; }
    [[nodiscard]] const HostPlatform& host() const { return m_paths.host(); }
    [[nodiscard]] HttpClient& client() { return *m_client; }

    // Replaceable collaborators; tests set them before the first call.
    ProcessLauncher launch;
    // The program's own environment, the base of every tool's environment.
    EnvMap environment;
    WindowsSystem* windows;
    // How long a download body may stay silent before the attempt fails.
    std::chrono::milliseconds downloadInactivityLimit { std::chrono::seconds(30) };
    // Where `tar` and `unzip` live.
    QString tarProgram = QStringLiteral("/usr/bin/tar");
    QString unzipProgram = QStringLiteral("/usr/bin/unzip");
    QString dfProgram = QStringLiteral("/bin/df");
    LoginPathReader loginShellPath;
    // Between two looks at Apple's installer or at a Git uninstall.
    std::chrono::milliseconds pollInterval { std::chrono::seconds(3) };
    // Answers whether a file or folder exists; replaceable so that the Windows and macOS steps
    // can be followed on any machine.
    std::function<bool(const QString&)> exists;

    // Install and configure. Each step reports its phases and returns what the install record
    // keeps; failures are ToolInstallException, a cancel InstallCancelled.
    QCoro::Task<RecordedInstall> installCommandLineTools(CancelToken token, ToolProgressCallback onProgress);
    QCoro::Task<RecordedInstall> enableDeveloperMode(ToolProgressCallback onProgress);
    QCoro::Task<RecordedInstall> installGit(
        GitRelease release, CancelToken token, ToolProgressCallback onProgress);
    // Unpacks the SDK beside its folder and swaps it in only once complete; a copy it replaces
    // is put back when the swap fails.
    QCoro::Task<RecordedInstall> installFlutter(FlutterRelease release, CancelToken token,
        ToolProgressCallback onProgress, std::optional<RecordedInstall> previousRecord);
    // After a fresh install: the PATH line, then Flutter's own first downloads.
    QCoro::Task<std::optional<RecordedPathLine>> configureFlutter(
        QString root, ToolProgressCallback onProgress);
    QCoro::Task<RecordedInstall> upgradeFlutter(RecordedInstall record, ToolProgressCallback onProgress);
    QCoro::Task<RecordedInstall> installVellmarch(
        ToolVersion version, QString dartExecutable, ToolProgressCallback onProgress);
    QCoro::Task<bool> commandLineToolsInstalled();
    [[nodiscard]] std::optional<QString> installedGitRoot() const;

    // PATH edits: a line in the shell profile, or the user's Path in the registry on Windows.
    // None when nothing was added (no profile, already on the login PATH, an unsafe folder).
    QCoro::Task<std::optional<RecordedPathLine>> addToShellPath(QString folder, std::optional<QString> line);
    // Removes recorded lines, after checking all of them with checkShellLines.
    void removeShellLines(const QList<RecordedPathLine>& lines);
    // The record is a file the user can edit: throws, naming the file, when a line names a file
    // this installer never writes PATH lines to (on Windows anything but the user's Path), or a
    // startup file that is a link leading out of the home folder.
    void checkShellLines(const QList<RecordedPathLine>& lines) const;

    // Uninstall what the record says the application installed. A recorded folder that the
    // application could not have put there is refused, never deleted.
    QCoro::Task<> uninstallCommandLineTools();
    QCoro::Task<> disableDeveloperMode();
    QCoro::Task<> uninstallGit(RecordedInstall record);
    QCoro::Task<> uninstallFlutter(RecordedInstall record);
    QCoro::Task<> uninstallVellmarch(RecordedInstall record, std::optional<QString> dartExecutable);
    // Removes the shell blocks and folders of an earlier version of the application.
    void removeLegacyInstall();

    // Downloads `url` into `file` through "<file>.part", resuming a partial file by range and
    // trying up to three times. Throws ToolInstallException or InstallCancelled; a cancel ends
    // a wait for data or for the next attempt at once, and the partial file stays. A file that
    // cannot be written (LocalFileError) ends it at once, in its own words.
    QCoro::Task<> download(
        CancelToken token, qint64 expectedSize, DownloadProgress onProgress, QString file, QUrl url);
    // One attempt.
    QCoro::Task<> downloadOnce(CancelToken token, qint64 expectedSize, DownloadProgress onProgress,
        QString partFile, QString file, QUrl url);
    // Completes when the file's SHA-256 is `sha256` (any letter case); otherwise deletes the file
    // and throws.
    QCoro::Task<> verify(QString file, QString sha256);
    // Throws when the disk holding `path` has less than three times `bytes` free.
    QCoro::Task<> checkDiskSpace(QString path, qint64 bytes);
    // The free bytes of the disk holding `path`, from df; none when it cannot be learned.
    QCoro::Task<std::optional<qint64>> freeBytes(QString path);
    [[nodiscard]] static QString mb(qint64 bytes);
    // A folder an install would replace must be missing, empty, or the one the record names.
    void checkTarget(const QString& folder, const RecordedInstall* previousRecord) const;
    [[nodiscard]] QString pretty(const QString& path) const;
    // Makes a folder with its missing parents, or throws LocalFileError naming it: an install
    // stops there, before anything is downloaded.
    void makeFolder(const QString& folder) const;
    // Unpacks a .zip or .tar.xz archive into `folder`, of which its folder `top` is what gets
    // installed. Entries that would land outside `folder` (absolute names, ".."), a `top` that is
    // not a real folder, links that lead out of `top` and special files refuse the whole archive.
    QCoro::Task<> unpack(QString archive, QString folder, QString top);
    // Renames a folder; on Windows retries a locked folder after 1, 2, 3 and 4 seconds.
    QCoro::Task<> renameWithRetry(QString folder, QString newPath);
    [[nodiscard]] static QString stamp();
    // Deletes a file or a folder with its contents; never follows a link, never fails.
    static void deleteQuietly(const QString& path);
    // The same, saying why something could not be deleted; none when all of it is gone.
    [[nodiscard]] static std::optional<QString> deleteTree(const QString& path);
    // Removes unpack folders a crash left behind and downloads older than a week. Throws when a
    // folder cannot be listed.
    void collectGarbage();

private:
    // The download, then its digest, with the phases reported between.
    QCoro::Task<> fetchVerified(CancelToken token, qint64 planned, DownloadProgress onBytes,
        std::function<void()> verifying, QString file, QUrl url, QString sha256);
    // Runs an outside tool through resolveToolCommand.
    QCoro::Task<ProcessResult> runTool(QString executable, QStringList arguments, std::optional<EnvMap> env,
        QString workingDirectory = QString());
    // Standard output, a line break and standard error; or why the program did not start.
    [[nodiscard]] static QString joinedOutput(const ProcessResult& result);
    QCoro::Task<ProcessResult> runFlutter(QString root, QStringList arguments);
    [[nodiscard]] EnvMap toolEnvironment(const QString& firstFolder) const;
    [[nodiscard]] std::optional<RecordedPathLine> addToUserPath(const QString& folder);
    void removeFromUserPath(const QString& folder);
    QCoro::Task<bool> setDeveloperMode(bool on);
    [[nodiscard]] QString systemRoot() const;
    // Not the file-system root, the home folder or a folder above it.
    [[nodiscard]] bool isDeletableFolder(const QString& folder) const;
    // The folder Flutter is installed in, or a folder inside it reached without a link.
    [[nodiscard]] bool isInstalledFlutterFolder(const QString& folder) const;

    ToolchainPaths m_paths;
    ShellProfile m_profile;
    std::unique_ptr<HttpClient> m_client;
};

} // namespace corvane
