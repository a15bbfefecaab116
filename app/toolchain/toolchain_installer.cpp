/*
 * Installs, updates and configures the developer tools and edits PATH for them. Each install step
 * is a coroutine that reports its phases through a PhaseReporter and returns a RecordedInstall;
 * storing that record is left to the caller. Downloads pass through fetchVerified, which checks
 * the cancel token between its stages, and PATH edits through addToShellPath, which chooses
 * between the Windows registry and a shell profile. Processes are started through the `launch`
 * field, and files are looked up through `exists`; these and the other function fields are read at
 * the time of use, so replacing one redirects the later steps.
 */
#include "app/toolchain/toolchain_installer.h"

#include "app/platform/windows_registry.h"
#include "app/platform/windows_roots.h"
#include "app/platform/windows_system.h"
#include "app/toolchain/login_shell_path.h"
#include "app/toolchain/tool_command.h"
#include "app/toolchain/tool_probe.h"
#include "app/util/atomic_file.h"
#include "app/util/clock.h"
#include "app/util/completer.h"
#include "app/util/file_read.h"

#include <QFileInfo>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace corvane {

namespace fs = std::filesystem;

namespace {

// The system folders that a tool gets on macOS and Linux besides its own, whatever PATH this
// program was started with.
const QString kUnixToolPath = QStringLiteral("/usr/bin:/bin:/usr/sbin:/sbin");

QString text(const QByteArray& bytes) { return QString::fromLocal8Bit(bytes); }

// Reports the phases and byte counts of one tool's install step.
class PhaseReporter {
public:
    // The progress starts with the tool's id, which start() carries over when it replaces
    // everything else.
    PhaseReporter(ToolId tool, ToolProgressCallback callback)
        : m_progress(tool)
        , m_callback(std::move(callback))
    {
    }

    // Begins anew with zero bytes, whereas phase() below keeps the byte counts of the download
    // that came before it.
    void start(ToolPhase phase, qint64 total = 0)
    {
        m_progress = ToolProgress(m_progress.id, phase, 0, total, Clock::instance().now());
        send();
    }
    void phase(ToolPhase phase)
    {
        m_progress = m_progress.copyWith(phase, std::nullopt, std::nullopt, Clock::instance().now());
        send();
    }
    // A total of 0 or less is the size the plan announced.
    DownloadProgress bytes(qint64 plannedTotal)
    {
        return [this, plannedTotal](qint64 received, qint64 total) {
            m_progress = m_progress.copyWith(std::nullopt, received, total > 0 ? total : plannedTotal);
            send();
        };
    }

private:
    void send()
    {
        if (m_callback)
            m_callback(m_progress);
    }

    ToolProgress m_progress;
    ToolProgressCallback m_callback;
};

} // namespace

// The client is built from m_paths because the paths argument has been moved from by then.
ToolchainInstaller::ToolchainInstaller(
    ToolchainPaths paths, ShellProfile profile, std::unique_ptr<HttpClient> client)
    : launch(defaultProcessLauncher())
    , environment(EnvMap::fromProcess())
    , windows(&windowsSystemFor(paths.host()))
    , exists([](const QString& path) {
        // Looks at the link itself without following it, so a link whose target is gone still
        // counts as existing. An error gives false instead of an exception.
        std::error_code error;
        return fs::exists(fs::symlink_status(fs::path(path.toStdString()), error));
    })
    , m_paths(std::move(paths))
    , m_profile(std::move(profile))
    , m_client(client ? std::move(client) : corvaneHttpClient(m_paths.host()))
{
    // Reads host, windows and environment when it is called, not now, so later changes to those
    // fields take effect. It captures this, which ties it to the object's address.
    loginShellPath = [this]() {
        LoginShellOptions options;
        options.host = host();
        options.windows = windows;
        options.environment = environment;
        return captureLoginShellPath(std::move(options));
    };
}

ToolchainInstaller::~ToolchainInstaller()
{
    if (m_client)
        m_client->close();
}

QString ToolchainInstaller::systemRoot() const
{
    return environment.value(QStringLiteral("SystemRoot")).value_or(QStringLiteral("C:\\Windows"));
}

// A process that never started has no output, so its start error takes the place of both streams.
QString ToolchainInstaller::joinedOutput(const ProcessResult& result)
{
    if (!result.started)
        return result.errorText;
    return text(result.standardOutput) + QLatin1Char('\n') + text(result.standardError);
}

// Downloads, switches the caller's phase through verifying(), then checks the hash. The token is
// tested around each stage: a cancelled download is not hashed, and a cancelled install goes no
// further with the file. Arguments are held by value because they are still needed after the first
// suspension.
QCoro::Task<> ToolchainInstaller::fetchVerified(CancelToken token, qint64 planned, DownloadProgress onBytes,
    std::function<void()> verifying, QString file, QUrl url, QString sha256)
{
    token.throwIfCancelled();
    co_await download(token, planned, std::move(onBytes), file, std::move(url));
    token.throwIfCancelled();
    verifying();
    co_await verify(file, std::move(sha256));
    token.throwIfCancelled();
}

QCoro::Task<ProcessResult> ToolchainInstaller::runTool(
    QString executable, QStringList arguments, std::optional<EnvMap> env, QString workingDirectory)
{
    // Both the program and its arguments are taken from the resolved command, as resolving may
    // change either for the host.
    const ToolCommand command = resolveToolCommand(executable, arguments, host());
    ProcessSpec spec;
    spec.program = command.executable;
    spec.arguments = command.arguments;
    spec.environment = std::move(env);
    spec.workingDirectory = std::move(workingDirectory);
    co_return co_await launch(std::move(spec));
}

// --- Apple's command line tools -------------------------------------------------------------

QCoro::Task<bool> ToolchainInstaller::commandLineToolsInstalled()
{
    ProcessSpec spec;
    spec.program = QStringLiteral("/usr/bin/xcode-select");
    spec.arguments = { QStringLiteral("-p") };
    const ProcessResult result = co_await launch(std::move(spec));
    const QString folder = text(result.standardOutput).trimmed();
    // The selected folder can outlive its contents, so git must really be there: for
    // /Library/Developer/CommandLineTools the test is
    // /Library/Developer/CommandLineTools/usr/bin/git.
    co_return result.succeeded() && !folder.isEmpty() && exists(folder + QStringLiteral("/usr/bin/git"));
}

// Apple's command only opens a dialog and returns, so the rest is polling: finish when the tools
// are found, give up when the dialog was seen and has stayed away. If it is never seen, the loop
// goes on until the tools appear or the token is cancelled.
QCoro::Task<RecordedInstall> ToolchainInstaller::installCommandLineTools(
    CancelToken token, ToolProgressCallback onProgress)
{
    PhaseReporter report(ToolId::commandLineTools, std::move(onProgress));
    report.start(ToolPhase::waitingForApple);
    ProcessSpec start;
    start.program = QStringLiteral("/usr/bin/xcode-select");
    start.arguments = { QStringLiteral("--install") };
    // The result is ignored because the polling decides; if the tools are already there, the first
    // round returns.
    co_await launch(std::move(start));

    int timesFrontmost = 0;
    bool seen = false;
    std::optional<Clock::TimePoint> goneSince;
    for (;;) {
        token.throwIfCancelled();
        // Tested before the dialog in each round, so an installer that closes because it has
        // finished counts as success.
        if (co_await commandLineToolsInstalled())
            co_return RecordedInstall { ToolId::commandLineTools, std::nullopt, std::nullopt,
                installTimeNow(), {} };
        ProcessSpec running;
        running.program = QStringLiteral("/usr/bin/pgrep");
        running.arguments = { QStringLiteral("-f"), QStringLiteral("Install Command Line Developer Tools") };
        if ((co_await launch(std::move(running))).succeeded()) {
            // Brought to the front in the first two rounds that find it and not again, so the user
            // can move on to other windows.
            if (timesFrontmost < 2) {
                ++timesFrontmost;
                ProcessSpec front;
                front.program = QStringLiteral("/usr/bin/open");
                front.arguments = { QStringLiteral("-b"),
                    QStringLiteral("com.apple.dt.CommandLineTools.installondemand") };
                co_await launch(std::move(front));
            }
            // A dialog that comes back clears the countdown started while it was away.
            goneSince.reset();
            seen = true;
        } else if (seen) {
            const Clock::TimePoint now = Clock::instance().now();
            if (!goneSince)
                goneSince = now;
            // Allows a gap between the dialog closing and the tools being found. At exactly 15
            // seconds the loop still waits; the first round beyond that throws. The countdown
            // needs `seen`, so a dialog that is slow to open is not taken for a closed one.
            if (now - *goneSince > std::chrono::seconds(15))
                throw ToolInstallException(
                    QStringLiteral("Apple's installer was closed before it finished."));
        }
        co_await waitUnlessCancelled(token, pollInterval);
    }
}

// --- Windows Developer Mode -----------------------------------------------------------------

QCoro::Task<bool> ToolchainInstaller::setDeveloperMode(bool on)
{
    const QString arguments
        = QStringLiteral("add \"HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\AppModelUnlock\" "
                         "/v AllowDevelopmentWithoutDevLicense /t REG_DWORD /d %1 /f")
              .arg(on ? 1 : 0);
    const std::optional<int> exit
        = co_await windows->runElevated(systemRoot() + QStringLiteral("\\System32\\reg.exe"), arguments);
    co_return exit.has_value();
}

QCoro::Task<RecordedInstall> ToolchainInstaller::enableDeveloperMode(ToolProgressCallback onProgress)
{
    PhaseReporter report(ToolId::developerMode, std::move(onProgress));
    report.start(ToolPhase::waitingForApproval);
    // Checked first, so the user is not asked to approve a change that the policy would override.
    if (developerModeLockedByPolicy(*windows)) {
        throw ToolInstallException(
            QStringLiteral("Developer Mode is turned off by your organization's policy. Ask "
                           "whoever manages this PC to allow it, then choose Try again."));
    }
    const bool ran = co_await setDeveloperMode(true);
    // The registry decides, not the outcome of the elevated run; `ran` merely selects the first
    // sentence of the message.
    if (!developerModeEnabled(*windows)) {
        const QString first = ran ? QStringLiteral("Developer Mode is still off.")
                                  : QStringLiteral("Windows did not get approval to turn on Developer Mode.");
        throw ToolInstallException(first
            + QStringLiteral(
                " Turn it on yourself in Settings → System → For developers, then choose Try again."));
    }
    co_return RecordedInstall { ToolId::developerMode, std::nullopt, std::nullopt, installTimeNow(), {} };
}

// --- Git for Windows ------------------------------------------------------------------------

std::optional<QString> ToolchainInstaller::installedGitRoot() const
{
    const PathContext& path = host().path();
    QStringList candidates;
    for (RegistryRoot root : { RegistryRoot::currentUser, RegistryRoot::localMachine }) {
        if (const std::optional<QString> value = windows->readExpandedString(
                root, QStringLiteral("Software\\GitForWindows"), QStringLiteral("InstallPath")))
            candidates.append(*value);
    }
    if (const std::optional<QString> local = environment.value(QStringLiteral("LOCALAPPDATA")))
        candidates.append(path.join({ *local, "Programs", "Git" }));
    if (const std::optional<QString> programs = environment.value(QStringLiteral("ProgramFiles")))
        candidates.append(path.join(*programs, QStringLiteral("Git")));
    for (const QString& candidate : candidates) {
        if (!candidate.isEmpty() && exists(path.join({ candidate, "cmd", "git.exe" })))
            return candidate;
    }
    return std::nullopt;
}

QCoro::Task<RecordedInstall> ToolchainInstaller::installGit(
    GitRelease release, CancelToken token, ToolProgressCallback onProgress)
{
    const PathContext& path = host().path();
    // Stays 0 when the release gives no size; the progress then depends on the total reported by
    // the download.
    const qint64 planned = release.size.value_or(0);
    PhaseReporter report(ToolId::git, std::move(onProgress));
    report.start(ToolPhase::downloading, planned);
    makeFolder(m_paths.downloadsDir());
    const QString installerFile
        = path.join(m_paths.downloadsDir(), QStringLiteral("Git-%1.exe").arg(release.version.toString()));
    co_await fetchVerified(
        token, planned, report.bytes(planned), [&report] { report.phase(ToolPhase::verifying); },
        installerFile, release.downloadUrl, release.sha256);
    report.phase(ToolPhase::installing);

    const QString local = environment.value(QStringLiteral("LOCALAPPDATA"))
                              .value_or(path.join({ m_paths.home(), "AppData", "Local" }));
    const QString target = path.join({ local, "Programs", "Git" });
    ProcessSpec spec;
    spec.program = installerFile;
    // Installs without dialogs and for the current user, so no administrator approval is needed.
    spec.arguments = { "/VERYSILENT", "/NORESTART", "/NOCANCEL", "/SP-", "/SUPPRESSMSGBOXES", "/CURRENTUSER",
        "/NOICONS", "/DIR=" + target, "/o:PathOption=Cmd" };
    const ProcessResult result = co_await launch(std::move(spec));
    // Deleted before the result is examined, so a failed setup leaves no installer behind. The
    // token is not tested from here on, and a Git that did get installed is still returned for
    // recording.
    deleteQuietly(installerFile);
    if (!result.succeeded()) {
        throw ToolInstallException::fromOutput(
            QStringLiteral("Git for Windows could not be installed (exit %1).").arg(result.exitCode),
            joinedOutput(result));
    }
    // Searched for instead of assuming the target, so the record names a folder that really holds
    // git.exe.
    const std::optional<QString> root = installedGitRoot();
    if (!root) {
        throw ToolInstallException::fromOutput(
            QStringLiteral("Git for Windows installed, but App Corvane cannot find it."),
            joinedOutput(result));
    }
    // Long paths only when the user has not chosen either way (exit 1: the setting is absent).
    const QString git = path.join({ *root, "cmd", "git.exe" });
    ProcessSpec get;
    get.program = git;
    get.arguments = { "config", "--global", "--get", "core.longpaths" };
    const ProcessResult current = co_await launch(std::move(get));
    // An exit code says nothing when the process did not start, hence both conditions.
    if (current.started && current.exitCode == 1) {
        ProcessSpec set;
        set.program = git;
        set.arguments = { "config", "--global", "core.longpaths", "true" };
        // The result is ignored: Git works without this setting.
        co_await launch(std::move(set));
    }
    co_return RecordedInstall { ToolId::git, *root, release.version.toString(), installTimeNow(), {} };
}

// --- Flutter --------------------------------------------------------------------------------

QCoro::Task<RecordedInstall> ToolchainInstaller::installFlutter(FlutterRelease release, CancelToken token,
    ToolProgressCallback onProgress, std::optional<RecordedInstall> previousRecord)
{
    const PathContext& path = host().path();
    const QString install = m_paths.flutterInstallDir();
    const QString parent = path.dirname(install);
    const qint64 planned = release.downloadBytes.value_or(0);
    PhaseReporter report(ToolId::flutter, std::move(onProgress));
    report.start(ToolPhase::downloading, planned);

    // The target and the disk space are checked before the download, so an unsuitable folder or a
    // full disk is reported at once.
    checkTarget(install, previousRecord ? &*previousRecord : nullptr);
    makeFolder(m_paths.downloadsDir());
    makeFolder(parent);
    co_await checkDiskSpace(parent, planned);

    token.throwIfCancelled();
    // The archive type is read from the address: for version 1.2.3 a path ending in .zip or .ZIP
    // gives flutter_1.2.3.zip, any other flutter_1.2.3.tar.xz.
    const bool zip = release.archiveUrl.path().endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
    const QString archive = path.join(m_paths.downloadsDir(),
        QStringLiteral("flutter_%1%2").arg(release.version.toString(), zip ? ".zip" : ".tar.xz"));
    co_await fetchVerified(
        token, planned, report.bytes(planned), [&report] { report.phase(ToolPhase::verifying); }, archive,
        release.archiveUrl, release.sha256);
    report.phase(ToolPhase::extracting);
    // Placed beside the install folder so that the final rename normally stays on one volume,
    // where no files have to be copied.
    const QString unpackFolder = path.join(parent, QStringLiteral(".flutter-install-") + stamp());
    std::exception_ptr failure;
    try {
        const QString top = QStringLiteral("flutter");
        co_await unpack(archive, unpackFolder, top);
        const QString sdk = path.join(unpackFolder, top);
        const QString launcher = host().isWindows() ? path.join({ sdk, "bin", "flutter.bat" })
                                                    : path.join({ sdk, "bin", "flutter" });
        if (!exists(launcher))
            throw ToolInstallException(QStringLiteral("The Flutter download is incomplete. Try again."));
        // The last point at which a cancel counts; the swap below is then carried through.
        token.throwIfCancelled();
        // The copy in place stays usable until the new one has taken its folder.
        std::optional<QString> aside;
        if (previousRecord && exists(install)) {
            aside = path.join(parent, QStringLiteral(".flutter-old-") + stamp());
            co_await renameWithRetry(install, *aside);
        }
        try {
            co_await renameWithRetry(sdk, install);
        } catch (...) {
            // Uses the form without exceptions, so a failure to put the old copy back does not
            // hide the error that is rethrown.
            std::error_code error;
            if (aside)
                fs::rename(fs::path(aside->toStdString()), fs::path(install.toStdString()), error);
            throw;
        }
        // The old SDK is given up only now that the new one is in its folder.
        if (aside)
            deleteQuietly(*aside);
    } catch (...) {
        // Kept until the unpack folder has been cleaned up, which has to happen on both ways out.
        // After a success the SDK has already left that folder.
        failure = std::current_exception();
    }
    deleteQuietly(unpackFolder);
    if (failure)
        std::rethrow_exception(failure);
    // Not reached after a failure, so in that case the archive stays in the downloads folder.
    deleteQuietly(archive);
    co_return RecordedInstall { ToolId::flutter, install, release.version.toString(), installTimeNow(), {} };
}

// Puts the tool's own folder first on PATH and removes FLUTTER_ROOT, which could point the tool at
// a different SDK.
EnvMap ToolchainInstaller::toolEnvironment(const QString& firstFolder) const
{
    if (!host().isWindows()) {
        EnvMap env = environment;
        // For /opt/flutter/bin this gives /opt/flutter/bin:/usr/bin:/bin:/usr/sbin:/sbin.
        env.set(QStringLiteral("PATH"), firstFolder + QLatin1Char(':') + kUnixToolPath);
        env.remove(QStringLiteral("FLUTTER_ROOT"));
        return env;
    }
    EnvMap env = host().copyEnvironment(environment);
    QStringList entries { firstFolder };
    // The registry is read afresh because `environment` was captured when the installer was
    // created and lacks folders added since, such as those of a Git installed a step earlier.
    entries += registryPath(*windows).value_or(QString()).split(QLatin1Char(';'));
    entries += environment.value(QStringLiteral("PATH")).value_or(QString()).split(QLatin1Char(';'));
    // Splitting an absent or loosely written PATH yields empty entries, which are dropped.
    entries.removeAll(QString());
    env.set(QStringLiteral("PATH"), entries.join(QLatin1Char(';')));
    env.remove(QStringLiteral("FLUTTER_ROOT"));
    return env;
}

QCoro::Task<ProcessResult> ToolchainInstaller::runFlutter(QString root, QStringList arguments)
{
    const PathContext& path = host().path();
    const QString bin = path.join(root, QStringLiteral("bin"));
    const QString launcher
        = path.join(bin, host().isWindows() ? QStringLiteral("flutter.bat") : QStringLiteral("flutter"));
    co_return co_await runTool(launcher, std::move(arguments), toolEnvironment(bin), root);
}

// Returns the PATH line it added, or none when nothing was changed. The precache is optional: its
// failure is printed and not thrown, as an exception would lose the line and the caller could not
// record it.
QCoro::Task<std::optional<RecordedPathLine>> ToolchainInstaller::configureFlutter(
    QString root, ToolProgressCallback onProgress)
{
    PhaseReporter report(ToolId::flutter, std::move(onProgress));
    report.start(ToolPhase::configuring);
    const QString bin = host().path().join(root, QStringLiteral("bin"));
    const std::optional<RecordedPathLine> line
        = co_await addToShellPath(bin, flutterPathLine(bin, m_paths.home()));
    const QStringList precacheArguments { QStringLiteral("precache"), QStringLiteral("--web") };
    const ProcessResult precache = co_await runFlutter(root, precacheArguments);
    if (!precache.succeeded()) {
        const QString why = precache.started ? text(precache.standardError) : precache.errorText;
        std::fprintf(stderr, "flutter precache --web failed: %s\n", why.toLocal8Bit().constData());
    }
    co_return line;
}

// Updates the SDK in its recorded folder and reads the new version from the file in the SDK's
// cache, not from the command's output. An unreadable file is an error, while a readable one
// without a framework version leaves the record as it was.
QCoro::Task<RecordedInstall> ToolchainInstaller::upgradeFlutter(
    RecordedInstall record, ToolProgressCallback onProgress)
{
    if (!record.path)
        throw ToolInstallException(QStringLiteral("There is no Flutter to update."));
    PhaseReporter report(ToolId::flutter, std::move(onProgress));
    report.start(ToolPhase::upgrading);
    const QStringList upgradeArguments { QStringLiteral("upgrade") };
    const ProcessResult result = co_await runFlutter(*record.path, upgradeArguments);
    if (!result.succeeded())
        throw ToolInstallException::fromOutput(
            QStringLiteral("Flutter could not be updated."), joinedOutput(result));
    const QString versionFile = host().path().join({ *record.path, "bin", "cache", "flutter.version.json" });
    const std::optional<QByteArray> bytes = readWholeFile(versionFile);
    const std::optional<FlutterInfo> info
        = bytes ? FlutterInfo::parse(QString::fromUtf8(*bytes)) : std::nullopt;
    if (!info)
        throw ToolInstallException(
            QStringLiteral("Could not read the Flutter version in %1.").arg(pretty(versionFile)));
    if (!info->frameworkVersion)
        co_return record;
    co_return record.copyWith(info->frameworkVersion->toString());
}

// --- The framework's command-line tool ------------------------------------------------------

namespace {

QString windowsInstallPubCache(const EnvMap& environment)
{
    auto find = [&](const char* name) -> std::optional<QString> {
        for (const auto& [key, value] : environment.entries()) {
            // Windows ignores case in variable names, so LocalAppData has to match as well.
            if (key.toUpper() == QLatin1String(name))
                return value;
        }
        return std::nullopt;
    };
    QString result;
    if (const auto pubCache = find("PUB_CACHE"))
        result = *pubCache;
    else if (const auto local = find("LOCALAPPDATA"))
        result = *local + QStringLiteral("\\Pub\\Cache");
    else
        result = find("USERPROFILE").value_or(QString()) + QStringLiteral("\\AppData\\Local\\Pub\\Cache");
    return result.toLower();
}

// The launcher as it was before an install attempt, held in memory so that it can be written back.
struct SavedLauncher {
    QString path;
    QByteArray content;
};

// None unless the file is recognised as a launcher made by dart install, so a foreign file of the
// same name is neither saved nor restored.
std::optional<SavedLauncher> readLauncher(const QString& path)
{
    if (!dartInstallLauncherTarget(path))
        return std::nullopt;
    const std::optional<QByteArray> content = readWholeFile(path);
    if (!content)
        return std::nullopt;
    return SavedLauncher { path, *content };
}

// Puts a launcher back only if the failed install removed it; a file that is still there, old or
// new, is left alone. Problems are swallowed, because the caller is about to report the install
// failure itself.
void restoreLauncher(const SavedLauncher& saved)
{
    std::error_code error;
    const fs::path file(saved.path.toStdString());
    if (fs::exists(fs::symlink_status(file, error)))
        return;
    fs::create_directories(file.parent_path(), error);
    if (error || writeFileAtomically(saved.path, saved.content))
        return;
    // Reached when writing failed: whatever now lies there without being a usable launcher is
    // removed.
    if (!dartInstallLauncherTarget(saved.path))
        fs::remove(file, error);
}

} // namespace

// Installs the planned version with `dart install`, then makes sure that the launcher's folder is
// on PATH. The returned entry has at most one PATH line, the one added by this call.
QCoro::Task<RecordedInstall> ToolchainInstaller::installVellmarch(
    ToolVersion version, QString dartExecutable, ToolProgressCallback onProgress)
{
    PhaseReporter report(ToolId::vellmarchCli, std::move(onProgress));
    report.start(ToolPhase::installing);
    const PathContext& path = host().path();
    EnvMap env = toolEnvironment(path.dirname(dartExecutable));
    if (host().isWindows())
        env.set(QStringLiteral("PUB_CACHE"), windowsInstallPubCache(environment));
    const QString launcher = path.join(m_paths.dartInstallBinDir(), host().installedExecutableName());
    // Read before the install starts, since a failed update may already have deleted the working
    // launcher.
    const std::optional<SavedLauncher> saved = host().isWindows() ? readLauncher(launcher) : std::nullopt;

    const QStringList arguments { QStringLiteral("install"),
        QStringLiteral("vellmarch_cli@") + version.toString() };
    const ProcessResult result = co_await runTool(dartExecutable, arguments, env);
    if (!result.succeeded()) {
        const QString output = joinedOutput(result);
        if (saved)
            restoreLauncher(*saved);
        // The wording of the tool's output is the only sign that a running copy blocked the
        // update; for other failures the general sentence is used.
        const QString message = host().isWindows() && output.contains(QLatin1String("might be in use"))
            ? QStringLiteral(
                "Vellmarch could not be updated while the installed version is running. Close other "
                "Vellmarch servers and the AI agents using Vellmarch, or restart the computer, then try "
                "again.")
            : QStringLiteral("Vellmarch could not be installed.");
        throw ToolInstallException::fromOutput(message, output);
    }
    const std::optional<RecordedPathLine> line = co_await addToShellPath(
        m_paths.dartInstallBinDir(), dartInstallPathLine(m_paths.dartInstallBinDir(), m_paths.home()));
    QList<RecordedPathLine> lines;
    if (line)
        lines.append(*line);
    co_return RecordedInstall { ToolId::vellmarchCli, launcher, version.toString(), installTimeNow(), lines };
}

// --- PATH edits -----------------------------------------------------------------------------

QCoro::Task<std::optional<RecordedPathLine>> ToolchainInstaller::addToShellPath(
    QString folder, std::optional<QString> line)
{
    if (host().isWindows())
        co_return addToUserPath(folder);
    if (!m_profile.file() || !line)
        co_return std::nullopt;
    std::optional<QString> loginPath;
    try {
        // A login shell that cannot be asked does not stop the install; the check below then runs
        // without a known PATH.
        loginPath = co_await loginShellPath();
    } catch (...) {
        loginPath.reset();
    }
    if (pathContainsDir(loginPath, folder, host()))
        co_return std::nullopt;
    if (!appendShellLine(*m_profile.file(), *line))
        co_return std::nullopt;
    co_return RecordedPathLine { *m_profile.file(), *line };
}

// Appends the folder to the user's own Path value. The first check reads the registry, not this
// process's environment, which may be out of date.
std::optional<RecordedPathLine> ToolchainInstaller::addToUserPath(const QString& folder)
{
    if (pathContainsDir(registryPath(*windows), folder, host()))
        return std::nullopt;
    // A Path that exists but cannot be read is never rewritten: the folder alone would replace it.
    const std::optional<QString> old = userPathForEdit(*windows);
    if (!old)
        return std::nullopt;
    // Adds a separator only where one is missing: an empty value becomes C:\B, while both C:\A and
    // C:\A; become C:\A;C:\B.
    const QString value = old->isEmpty()  ? folder
        : old->endsWith(QLatin1Char(';')) ? *old + folder
                                          : *old + QLatin1Char(';') + folder;
    if (!windows->writeUserExpandString(kUserEnvironmentKey, kPathValue, value))
        return std::nullopt;
    // Tells running programs of the change, so that those which listen pass the new Path on to
    // what they start.
    windows->broadcastEnvironmentChange();
    // The marker stands where a profile's file name would be, and removeShellLines uses it to
    // choose the registry.
    return RecordedPathLine { kUserPathRegistryMarker, folder };
}

// Drops each entry equal to the folder by the host's path rules and keeps the others as written,
// empty ones included: removing C:\B from C:\A;;C:\B leaves C:\A; with its last separator.
void ToolchainInstaller::removeFromUserPath(const QString& folder)
{
    const std::optional<QString> old = userPathForEdit(*windows);
    if (!old || old->isEmpty())
        return;
    QStringList kept;
    bool dropped = false;
    for (const QString& entry : old->split(QLatin1Char(';'))) {
        if (!entry.isEmpty() && host().pathEquals(entry, folder))
            dropped = true;
        else
            kept.append(entry);
    }
    // Without a match the value is not rewritten and no change is announced.
    if (!dropped)
        return;
    if (windows->writeUserExpandString(kUserEnvironmentKey, kPathValue, kept.join(QLatin1Char(';'))))
        windows->broadcastEnvironmentChange();
}

void ToolchainInstaller::removeShellLines(const QList<RecordedPathLine>& lines)
{
    // The whole list is checked before the first edit, so a bad entry is met while every file is
    // still untouched.
    checkShellLines(lines);
    for (const RecordedPathLine& line : lines) {
        if (line.file == kUserPathRegistryMarker)
            removeFromUserPath(line.line);
        else // The name as checked: a ".." after a link would lead elsewhere.
            removeShellLine(host().path().normalize(line.file), line.line);
    }
}

} // namespace corvane
