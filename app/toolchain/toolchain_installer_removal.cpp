// Undoing installs: the uninstall steps and the clean-up of an earlier version's leftovers.
#include "app/toolchain/toolchain_installer.h"

#include "app/platform/windows_registry.h"
#include "app/platform/windows_system.h"
#include "app/toolchain/tool_command.h"
#include "app/util/clock.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include <filesystem>
#include <system_error>

namespace corvane {

namespace fs = std::filesystem;

namespace {

QString text(const QByteArray& bytes) { return QString::fromLocal8Bit(bytes); }

} // namespace

bool ToolchainInstaller::isDeletableFolder(const QString& folder) const
{
    const PathContext& path = host().path();
    const QString normal = path.normalize(folder);
    if (normal.isEmpty() || path.dirname(normal) == normal)
        return false;
    const QString home = path.normalize(m_paths.home());
    return !host().pathEquals(normal, home) && !path.isWithin(normal, home);
}

QCoro::Task<> ToolchainInstaller::uninstallCommandLineTools()
{
    if (!exists(QStringLiteral("/Library/Developer/CommandLineTools")))
        co_return;
    ProcessSpec spec;
    spec.program = QStringLiteral("/usr/bin/osascript");
    spec.arguments = { QStringLiteral("-e"),
        QStringLiteral(
            "do shell script \"/bin/rm -rf /Library/Developer/CommandLineTools\" with administrator "
            "privileges") };
    const ProcessResult result = co_await launch(std::move(spec));
    if (!result.succeeded()) {
        const QString error = result.started ? text(result.standardError) : result.errorText;
        const QString message = error.contains(QLatin1String("-128"))
            ? QStringLiteral("Removing Apple's command line tools was cancelled.")
            : QStringLiteral("Could not remove Apple's command line tools.");
        throw ToolInstallException(
            message, error.trimmed().isEmpty() ? std::nullopt : std::optional(error.trimmed()));
    }
}

QCoro::Task<> ToolchainInstaller::disableDeveloperMode()
{
    if (!developerModeEnabled(*windows))
        co_return;
    const bool ran = co_await setDeveloperMode(false);
    if (developerModeEnabled(*windows)) {
        throw ToolInstallException(ran
                ? QStringLiteral(
                    "Developer Mode is still on. Turn it off in Settings → System → For developers.")
                : QStringLiteral("Windows did not get approval to turn off Developer Mode."));
    }
}

QCoro::Task<> ToolchainInstaller::uninstallGit(RecordedInstall record)
{
    // Git for Windows exists only there; elsewhere a recorded uninstaller is no program of ours.
    if (!record.path || !host().isWindows())
        co_return;
    const PathContext& path = host().path();
    const QString root = *record.path;
    const QString uninstaller = path.join(root, QStringLiteral("unins000.exe"));
    const QString git = path.join({ root, "cmd", "git.exe" });
    if (!exists(uninstaller)) {
        if (exists(git)) {
            throw ToolInstallException(
                QStringLiteral("Git for Windows has no uninstaller where App Corvane installed "
                               "it. Remove it from Settings → Apps → Installed apps."));
        }
        co_return;
    }
    ProcessSpec spec;
    spec.program = uninstaller;
    spec.arguments = { "/VERYSILENT", "/NORESTART", "/SUPPRESSMSGBOXES" };
    const ProcessResult result = co_await launch(std::move(spec));
    if (!result.succeeded()) {
        throw ToolInstallException::fromOutput(
            QStringLiteral("Git for Windows could not be uninstalled (exit %1).").arg(result.exitCode),
            joinedOutput(result));
    }
    const Clock::TimePoint deadline = Clock::instance().now() + std::chrono::seconds(180);
    while (exists(git)) {
        if (Clock::instance().now() >= deadline) {
            throw ToolInstallException(
                QStringLiteral("Git for Windows is still installed. Close any program using git "
                               "and remove it from Settings → Apps → Installed apps."));
        }
        co_await Clock::instance().sleep(pollInterval);
    }
    if (isDeletableFolder(root))
        deleteQuietly(root);
}

bool ToolchainInstaller::isInstalledFlutterFolder(const QString& folder) const
{
    const PathContext& path = host().path();
    const QString install = path.normalize(m_paths.flutterInstallDir());
    const QString normal = path.normalize(folder);
    if (host().pathEquals(normal, install))
        return true;
    if (!path.isWithin(install, normal))
        return false;
    // Inside the install folder only as long as no folder on the way is a link that leads away.
    QString step = install;
    for (const QString& name : path.split(*path.relative(path.dirname(normal), install))) {
        std::error_code error;
        if (!fs::is_directory(fs::symlink_status(fs::path(step.toStdString()), error)))
            return false;
        if (name != QLatin1String("."))
            step = path.join(step, name);
    }
    std::error_code error;
    return fs::is_directory(fs::symlink_status(fs::path(step.toStdString()), error));
}

QCoro::Task<> ToolchainInstaller::uninstallFlutter(RecordedInstall record)
{
    // The record is a file the user can edit: only the folder the installer puts Flutter in (or
    // one inside it) is ever deleted.
    const bool present = record.path && exists(*record.path);
    if (present && !isInstalledFlutterFolder(*record.path)) {
        throw ToolInstallException(
            QStringLiteral("%1 is not a Flutter SDK that App Corvane installed, so it was left in place.")
                .arg(pretty(*record.path)));
    }
    // The folder goes last: while it stands, the tool is still offered for removal, so an
    // uninstall that stops at a startup file it cannot edit can be finished later.
    removeShellLines(record.pathLines);
    if (present) {
        // A copy left half in place is not uninstalled: the entry stays, so that removing it can
        // be tried again.
        if (const std::optional<QString> error = deleteTree(*record.path)) {
            throw ToolInstallException(
                QStringLiteral("%1 could not be removed completely. Close the programs that use "
                               "Flutter, then try again.")
                    .arg(pretty(*record.path)),
                *error);
        }
    }
    co_return;
}

QCoro::Task<> ToolchainInstaller::uninstallVellmarch(
    RecordedInstall record, std::optional<QString> dartExecutable)
{
    checkShellLines(record.pathLines);
    if (!dartExecutable) {
        if (record.path) {
            // The record is a file anyone can edit: only a file directly in the folder `dart
            // install` writes launchers into is ever deleted. The path is taken as written with
            // `..` folded away, so a link inside that folder cannot lead the delete elsewhere.
            const PathContext& path = host().path();
            const QString launcher = path.normalize(*record.path);
            std::error_code error;
            const fs::file_status status = fs::symlink_status(fs::path(launcher.toStdString()), error);
            // A launcher is a file; a recorded folder is not something this step removes.
            if (fs::is_directory(status)) {
                throw ToolInstallException(
                    QStringLiteral("%1 is a folder, not the Vellmarch launcher, so it was left in place.")
                        .arg(pretty(*record.path)));
            }
            if (!path.isAbsolute(launcher)
                || !host().pathEquals(path.dirname(launcher), path.normalize(m_paths.dartInstallBinDir()))) {
                const QString sentence = QStringLiteral(
                    "%1 is not a Vellmarch launcher that App Corvane installed, so it was left in place.");
                throw ToolInstallException(sentence.arg(pretty(*record.path)));
            }
            deleteQuietly(launcher);
        }
    } else {
        const QStringList arguments { QStringLiteral("uninstall"), QStringLiteral("vellmarch_cli") };
        const ProcessResult result = co_await runTool(*dartExecutable, arguments, environment);
        if (!result.succeeded()) {
            throw ToolInstallException::fromOutput(
                QStringLiteral("Vellmarch could not be uninstalled."), joinedOutput(result));
        }
    }
    const QDir bin(m_paths.dartInstallBinDir());
    if (bin.exists() && !bin.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        co_return;
    removeShellLines(record.pathLines);
}

void ToolchainInstaller::checkShellLines(const QList<RecordedPathLine>& lines) const
{
    const PathContext& path = host().path();
    const QStringList profiles = shellProfileFiles(m_paths.home(), host());
    const QString home = QFileInfo(m_paths.home()).canonicalFilePath();
    for (const RecordedPathLine& line : lines) {
        if (host().isWindows() && line.file == kUserPathRegistryMarker)
            continue;
        const QString file = path.normalize(line.file);
        const bool profile = std::any_of(profiles.begin(), profiles.end(),
            [&](const QString& candidate) { return host().pathEquals(file, candidate); });
        if (!profile) {
            throw ToolInstallException(
                QStringLiteral("%1 is not a startup file App Corvane adds PATH lines to, so it was left "
                               "unchanged.")
                    .arg(pretty(line.file)));
        }
        // A startup file may be a link into the user's own dotfiles, but the edit follows it only
        // as far as the home folder reaches.
        const QFileInfo info(file);
        const QString real = info.isSymLink() ? info.canonicalFilePath() : QString();
        if (!real.isEmpty() && !home.isEmpty() && !path.isWithin(home, real)) {
            throw ToolInstallException(
                QStringLiteral("%1 links to %2, outside the home folder, so it was left unchanged.")
                    .arg(pretty(line.file), real));
        }
    }
}

void ToolchainInstaller::removeLegacyInstall()
{
    for (const QString& file : m_paths.legacyShellFiles())
        editShellFile(file, withoutLegacyShellBlock);
    for (const QString& folder : m_paths.legacyPaths()) {
        const fs::path path(folder.toStdString());
        std::error_code error;
        if (!fs::is_directory(fs::symlink_status(path, error)))
            continue;
        fs::remove_all(path, error);
        if (error) {
            throw Failure(QStringLiteral("Could not remove %1: %2")
                              .arg(pretty(folder), QString::fromStdString(error.message())));
        }
    }
}

} // namespace corvane
