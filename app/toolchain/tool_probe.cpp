/*
 * Finds the copies of the managed tools on this computer, grades them against the manifest and
 * picks an action for each tool. Toolchain::resolve builds a ToolProbe and awaits inventory, which
 * settles Flutter first because the vellmarch runs use its Dart folder, and then starts the other
 * probes together. The probes gather places, turn them into ToolCandidate values and wrap these
 * with an action in a ToolStatus. Commands are looked up on the process PATH and then on the login
 * shell's PATH, whose one capture is shared through m_loginPath.
 */
#include "app/toolchain/tool_probe.h"

#include "app/platform/windows_registry.h"
#include "app/platform/windows_system.h"
#include "app/toolchain/login_shell_path.h"
#include "app/toolchain/shell_profile.h"
#include "app/toolchain/tool_command.h"
#include "app/util/async.h"
#include "app/util/json.h"
#include "app/util/output_lines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <vector>

namespace corvane {

namespace {

// Names of the details flutterAt stores in a candidate. inventory reads the Dart path back under
// kDartKey, so writer and reader must share the constant.
const QString kFlutterRootKey = QStringLiteral("flutterRoot");
const QString kDartKey = QStringLiteral("dartExecutable");
const QString kChannelKey = QStringLiteral("channel");

// stat follows symbolic links, so a link to a program passes and a dangling link fails. Elsewhere
// than on Windows one execute bit of owner, group or others is enough; whether the current user
// may run the file is not asked. On Windows the mode bits are ignored.
bool realIsExecutableFile(const QString& path, const HostPlatform& host)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    return host.isWindows() || (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// Absent and null both give none, but a value of another type throws. flutterAt catches that error
// and goes on without version information.
std::optional<QString> memberText(const Json& object, const char* key)
{
    const Json* value = jsonMember(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw FlutterVersionFileError(
            QStringLiteral("The Flutter version file holds a wrongly typed \"%1\".").arg(QLatin1String(key)));
    return fromJsonString(*value);
}

} // namespace

const ProbeFileSystem& ProbeFileSystem::real()
{
    // The initialisers are matched to the members by position, so their order must follow the
    // declaration of ProbeFileSystem.
    static const ProbeFileSystem files {
        [](const QString& path) { return QFileInfo(path).isFile(); },
        [](const QString& path) { return QFileInfo(path).isDir(); },
        realIsExecutableFile,
        [](const QString& path) {
            // canonicalFilePath is empty when the file does not exist; the path is then returned
            // as it came, so callers still have something to work with.
            const QString resolved = QFileInfo(path).canonicalFilePath();
            return resolved.isEmpty() ? path : resolved;
        },
        [](const QString& path) -> std::optional<QByteArray> {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return std::nullopt;
            return file.readAll();
        },
    };
    return files;
}

// Text that is not a JSON object gives none. An object without frameworkVersion still gives an
// info, which qualifyFlutter then grades as unusable for lack of a version.
std::optional<FlutterInfo> FlutterInfo::parse(const QString& text)
{
    const std::optional<Json> document = parseJson(text.toUtf8());
    if (!document || !document->is_object())
        return std::nullopt;
    FlutterInfo info;
    info.frameworkVersion = ToolVersion::tryParse(memberText(*document, "frameworkVersion"));
    info.channel = memberText(*document, "channel").value_or(QString()).trimmed();
    // Read for their type only: a file that mistypes them is not a file we understand.
    (void)memberText(*document, "dartSdkVersion");
    (void)memberText(*document, "frameworkRevision");
    return info;
}

// Folders are tried in PATH order and all file names are tried in one folder before the next, so
// an earlier folder wins whatever the extension. Returns the joined path without resolving links,
// because flutterThroughLauncher needs the launcher as it was found.
std::optional<QString> whichOnPath(const QString& name, const std::optional<QString>& path,
    const HostPlatform& host, const std::optional<QString>& pathExt, const ProbeFileSystem& files)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    const QStringList names = host.executableNames(name, pathExt);
    for (const QString& entry : path->split(host.pathListSeparator())) {
        // An empty entry, as in "/bin::/usr/bin", is skipped and not taken as the current folder.
        if (entry.isEmpty())
            continue;
        for (const QString& fileName : names) {
            const QString candidate = host.path().join(entry, fileName);
            if (files.isExecutableFile(candidate, host))
                return candidate;
        }
    }
    return std::nullopt;
}

// Compares whole entries by the host's rules for equal paths, so /opt/a does not match an entry
// /opt/ab. A missing PATH contains nothing.
bool pathContainsDir(const std::optional<QString>& path, const QString& folder, const HostPlatform& host)
{
    if (!path)
        return false;
    for (const QString& entry : path->split(host.pathListSeparator())) {
        if (!entry.isEmpty() && host.pathEquals(entry, folder))
            return true;
    }
    return false;
}

// The first failed check names the fitness, so the order sets what the user is told. A copy
// without its launcher is notFound even if a version file remains, and one without Dart is
// incomplete before its version is looked at.
FlutterGrade qualifyFlutter(const FlutterObservation& observation, const ToolSpec& spec)
{
    if (!observation.launcherExists)
        return { ToolFitness::notFound, std::nullopt };
    if (!observation.dartExists)
        return { ToolFitness::incomplete, QStringLiteral("its Dart SDK has not been downloaded yet") };
    const std::optional<FlutterInfo>& info = observation.info;
    if (info && info->frameworkVersion) {
        // An empty channel is let through to the version check. The channel comes first, so a copy
        // on "beta" is wrongVersion even when its number lies in the accepted range.
        if (!info->channel.isEmpty() && info->channel != QLatin1String("stable"))
            return { ToolFitness::wrongVersion,
                QStringLiteral("on channel %1 (needs stable)").arg(info->channel) };
        if (spec.accepts.allows(info->frameworkVersion))
            return { ToolFitness::satisfied, std::nullopt };
        return {
            ToolFitness::wrongVersion,
            QStringLiteral("%1 (needs %2)").arg(info->frameworkVersion->toString(), spec.accepts.toString())
        };
    }
    return { ToolFitness::unusable, QStringLiteral("could not read the Flutter version") };
}

// One satisfied candidate anywhere in the list means nothing to do, which is why it takes a pass
// of its own. Otherwise the first copy that was found decides, so the search order of probeFlutter
// matters here.
ToolAction flutterAction(
    const QList<ToolCandidate>& candidates, const InstallRecord& record, const HostPlatform& host)
{
    for (const ToolCandidate& candidate : candidates) {
        if (candidate.fitness == ToolFitness::satisfied)
            return ToolAction::none;
    }
    for (const ToolCandidate& candidate : candidates) {
        if (candidate.fitness == ToolFitness::notFound)
            continue;
        // Only a copy the install record owns may be changed. An owned copy with a wrong version
        // gives update and an owned incomplete one gives install, while a copy of the user's own
        // gives manual.
        if (candidate.root && record.owns(ToolId::flutter, candidate.root, host))
            return candidate.fitness == ToolFitness::wrongVersion ? ToolAction::update : ToolAction::install;
        return ToolAction::manual;
    }
    return ToolAction::install;
}

// Ownership plays no part here, unlike in flutterAction: a found copy that does not fit gives
// update, whoever installed it. An empty list, or one holding just notFound entries, gives
// install.
ToolAction vellmarchAction(const QList<ToolCandidate>& candidates)
{
    bool anyFound = false;
    for (const ToolCandidate& candidate : candidates) {
        if (candidate.fitness == ToolFitness::satisfied)
            return ToolAction::none;
        anyFound = anyFound || candidate.fitness != ToolFitness::notFound;
    }
    return anyFound ? ToolAction::update : ToolAction::install;
}

// Digs the JSON object out of output that may carry other lines around it. Each line starting with
// a brace is tried as the start, and the block grows to the next line ending in a brace until it
// parses. With the lines "Welcome", "{", "\"flutterRoot\": \"/sdk\"" and "}", the start is index
// 1, the end is index 3 and the result is /sdk.
std::optional<QString> parseFlutterRoot(const QString& output)
{
    const QStringList lines = splitLines(output);
    for (qsizetype open = 0; open < lines.size(); ++open) {
        if (!lines[open].trimmed().startsWith(QLatin1Char('{')))
            continue;
        for (qsizetype close = open; close < lines.size(); ++close) {
            QString tail = lines[close];
            while (!tail.isEmpty() && tail.back().isSpace())
                tail.chop(1);
            if (!tail.endsWith(QLatin1Char('}')))
                continue;
            const QString block = lines.mid(open, close - open + 1).join(QLatin1Char('\n'));
            const std::optional<Json> decoded = parseJson(block.toUtf8());
            // A closing brace may belong to a nested object, so a block that does not parse is
            // extended and not given up.
            if (!decoded)
                continue;
            if (decoded->is_object()) {
                if (const Json* root = jsonMember(*decoded, "flutterRoot"); root && root->is_string())
                    return fromJsonString(*root);
            }
            // The block was valid JSON but held no text flutterRoot; a longer block from the same
            // start is not tried, and the search moves on to the next opening line.
            break;
        }
    }
    return std::nullopt;
}

ProbeCommandRunner ToolProbe::defaultRunner(HostPlatform host)
{
    // The host is captured by value, so the runner does not depend on the probe that made it.
    // resolveToolCommand may throw from this call before any process exists; runForOutput awaits
    // inside its try block and so catches that as well.
    return [host](QString executable, QStringList arguments, std::optional<EnvMap> environment) {
        const ToolCommand command = resolveToolCommand(executable, arguments, host);
        ProcessSpec spec;
        spec.program = command.executable;
        spec.arguments = command.arguments;
        // Exactly the given variables, never ours.
        spec.environment = environment.value_or(EnvMap());
        spec.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kCommandLimit);
        // A tool that does not answer is stopped with everything it started.
        spec.ownProcessGroup = true;
        return runProcess(std::move(spec));
    };
}

// Joins both streams, since the callers search the text for a version or a JSON block wherever it
// appears. The exit code is not considered; a run that never started or timed out counts as no
// output, even if it had printed something.
QString ToolProbe::outputText(const ProcessResult& result)
{
    if (!result.started || result.timedOut)
        return {};
    return QString::fromLocal8Bit(result.standardOutput) + QLatin1Char('\n')
        + QString::fromLocal8Bit(result.standardError);
}

// Members are initialised in the order the class declares them, so those that read paths.host()
// must be declared before m_paths, which takes the contents of paths away.
ToolProbe::ToolProbe(ToolManifest manifest, ToolchainPaths paths, InstallRecord record)
    : environment(paths.host().copyEnvironment(EnvMap::fromProcess()))
    , runCommand(defaultRunner(paths.host()))
    , windows(&windowsSystemFor(paths.host()))
    , files(ProbeFileSystem::real())
    , m_manifest(std::move(manifest))
    , m_paths(std::move(paths))
    , m_record(std::move(record))
{
    // The function reads the members when it is called, so a replaced windows or environment takes
    // effect as long as the capture has not started. It holds this, so the probe must stay where
    // it is while the function is in use.
    captureLoginPath = [this]() {
        LoginShellOptions options;
        options.host = host();
        options.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(kLoginShellLimit);
        options.windows = windows;
        options.environment = environment;
        return captureLoginShellPath(std::move(options));
    };
}

// Failures become empty text, which the callers treat like a tool that answered nothing usable:
// parseFlutterRoot then finds no root. Exceptions that are not a Failure still pass through.
QCoro::Task<QString> ToolProbe::runForOutput(
    QString executable, QStringList arguments, std::optional<EnvMap> env)
{
    try {
        const ProcessResult result
            = co_await runCommand(std::move(executable), std::move(arguments), std::move(env));
        co_return outputText(result);
    } catch (const Failure&) {
        // A launcher that a batch file would mangle the arguments of is not run at all.
        co_return QString();
    }
}

// Safe to call repeatedly: the first call starts the capture, and later ones wait for the same
// result or get it at once.
QCoro::Task<std::optional<QString>> ToolProbe::loginShellPath()
{
    startLoginShellCapture();
    co_return co_await *m_loginPath;
}

void ToolProbe::startLoginShellCapture()
{
    // m_loginPath is set before the capture starts, so a second probe asking in the meantime finds
    // it and does not launch another shell.
    if (!m_loginPath) {
        m_loginPath.emplace();
        ++m_loginCaptures;
        Completer<std::optional<QString>> done = *m_loginPath;
        // Started once; every search of this probe waits for the same answer.
        startWithoutWaiting([](auto run, Completer<std::optional<QString>> result) -> QCoro::Task<> {
            std::optional<QString> path;
            try {
                path = co_await run();
            } catch (...) {
            }
            // Runs after an exception too, with an empty path; otherwise every search waiting on
            // the completer would hang.
            result.complete(std::move(path));
        }(captureLoginPath, done));
    }
}

// The login shell is asked only when the process PATH lacks the command, since that answer may
// take a while. The PATH that led to the command is returned with it, because
// flutterThroughLauncher builds the child's PATH from it.
QCoro::Task<std::optional<LocatedCommand>> ToolProbe::locate(QString name)
{
    const std::optional<QString> appPath = environment.value(QStringLiteral("PATH"));
    const std::optional<QString> pathExt = environment.value(QStringLiteral("PATHEXT"));
    if (auto found = whichOnPath(name, appPath, host(), pathExt, files))
        co_return LocatedCommand { *found, *appPath };
    const std::optional<QString> loginPath = co_await loginShellPath();
    if (!loginPath || loginPath->isEmpty())
        co_return std::nullopt;
    if (auto found = whichOnPath(name, loginPath, host(), pathExt, files))
        co_return LocatedCommand { *found, *loginPath };
    co_return std::nullopt;
}

// Pure text work with no look at the disk: /opt/flutter/bin/flutter gives /opt/flutter.
QString ToolProbe::folderTwoAbove(const QString& executable) const
{
    const PathContext& path = host().path();
    return path.dirname(path.dirname(executable));
}

// The packages/flutter_tools folder tells a real SDK from a folder that merely has a flutter
// launcher in its bin, such as one with a version manager's script.
bool ToolProbe::isFlutterSdk(const QString& root) const
{
    const PathContext& path = host().path();
    return files.isFile(path.join(root, QStringLiteral("bin"), host().flutterLauncherName()))
        && files.isDir(path.join(root, QStringLiteral("packages"), QStringLiteral("flutter_tools")));
}

// Grades the folder from files alone; no process is started. The manifest must have a Flutter
// entry, because the spec is dereferenced without a check; inventory makes sure of that before it
// starts a search.
ToolCandidate ToolProbe::flutterAt(const QString& root) const
{
    const PathContext& path = host().path();
    const QString launcher = path.join(root, QStringLiteral("bin"), host().flutterLauncherName());
    const QString dart = path.join(root, QStringLiteral("bin"), QStringLiteral("cache"),
        QStringLiteral("dart-sdk"), QStringLiteral("bin"), host().dartExecutableName());
    const QString versionFile = path.join(
        root, QStringLiteral("bin"), QStringLiteral("cache"), QStringLiteral("flutter.version.json"));

    FlutterObservation observation;
    observation.launcherExists = files.isFile(launcher);
    observation.dartExists = files.isFile(dart);
    if (files.isFile(versionFile)) {
        // One unreadable or mistyped version file makes this copy unusable; it must not hide
        // every other tool by failing the whole probe.
        try {
            if (const std::optional<QByteArray> bytes = files.readFile(versionFile))
                observation.info = FlutterInfo::parse(QString::fromUtf8(*bytes));
        } catch (const FlutterVersionFileError&) {
            observation.info.reset();
        }
    }

    const ToolSpec* spec = m_manifest[ToolId::flutter];
    const FlutterGrade grade = qualifyFlutter(observation, *spec);
    ToolCandidate candidate { ToolId::flutter };
    candidate.source
        = m_record.owns(ToolId::flutter, root, host()) ? ToolSource::appCorvane : ToolSource::host;
    candidate.fitness = grade.fitness;
    // Returned without root, executable or details, so a candidate that has a root stands for a
    // launcher that was there.
    if (grade.fitness == ToolFitness::notFound)
        return candidate;
    candidate.reason = grade.reason;
    candidate.root = root;
    candidate.executable = launcher;
    if (observation.info)
        candidate.version = observation.info->frameworkVersion;
    // The details carry only what was observed: no Dart path when the Dart SDK is missing, and no
    // channel when the file names none.
    candidate.setDetail(kFlutterRootKey, root);
    if (observation.dartExists)
        candidate.setDetail(kDartKey, dart);
    if (observation.info && !observation.info->channel.isEmpty())
        candidate.setDetail(kChannelKey, observation.info->channel);
    return candidate;
}

// Links are resolved before going up two folders: if /usr/local/bin/flutter points to
// /opt/flutter/bin/flutter, the root is /opt/flutter and not /usr/local. When the result is no
// SDK, the command is taken for a wrapper script and asked where its SDK lies.
QCoro::Task<std::optional<ToolCandidate>> ToolProbe::flutterOnPath()
{
    const std::optional<LocatedCommand> found = co_await locate(QStringLiteral("flutter"));
    if (!found)
        co_return std::nullopt;
    const QString root = host().path().normalize(folderTwoAbove(files.resolveLinks(found->path)));
    if (isFlutterSdk(root))
        co_return flutterAt(root);
    co_return co_await flutterThroughLauncher(*found);
}

// Runs the launcher with --version --machine and trusts the reported root only after isFlutterSdk
// has confirmed it. None results when the output has no flutterRoot or the folder is not an SDK.
QCoro::Task<std::optional<ToolCandidate>> ToolProbe::flutterThroughLauncher(LocatedCommand launcher)
{
    const HostPlatform& platform = host();
    const PathContext& path = platform.path();
    // The child starts from a small environment: the host's essential variables on Windows, and
    // elsewhere HOME, TMPDIR if set, and PATH.
    EnvMap childEnvironment = platform.isWindows() ? platform.essentialEnvironment(environment) : EnvMap();
    if (!platform.isWindows()) {
        childEnvironment.set(QStringLiteral("HOME"), m_paths.home());
        if (const auto tmp = environment.value(QStringLiteral("TMPDIR")))
            childEnvironment.set(QStringLiteral("TMPDIR"), *tmp);
    }
    // This single folder is passed to whichOnPath as if it were a whole PATH, to see whether fvm
    // or puro sits beside the launcher. If so, the folder has to stay on the child's PATH.
    const QString launcherDir = path.dirname(launcher.path);
    const std::optional<QString> pathExt = environment.value(QStringLiteral("PATHEXT"));
    const bool managerBeside = whichOnPath(QStringLiteral("fvm"), launcherDir, platform, pathExt, files)
        || whichOnPath(QStringLiteral("puro"), launcherDir, platform, pathExt, files);
    QString childPath = launcher.searchPath;
    if (!managerBeside) {
        // Without the launcher's own folder the launcher cannot find itself again instead of the
        // SDK it stands for.
        QStringList kept;
        // With the launcher in /home/a/bin and a search path of /home/a/bin:/usr/bin, the child
        // gets /usr/bin.
        for (const QString& entry : launcher.searchPath.split(platform.pathListSeparator())) {
            if (!entry.isEmpty() && !platform.pathEquals(entry, launcherDir))
                kept.append(entry);
        }
        childPath = kept.join(platform.pathListSeparator());
    }
    childEnvironment.set(QStringLiteral("PATH"), childPath);

    const QStringList arguments { QStringLiteral("--version"), QStringLiteral("--machine") };
    const QString output = co_await runForOutput(launcher.path, arguments, childEnvironment);
    const std::optional<QString> reported = parseFlutterRoot(output);
    if (!reported)
        co_return std::nullopt;
    const QString root = path.normalize(*reported);
    if (!isFlutterSdk(root))
        co_return std::nullopt;
    ToolCandidate candidate = flutterAt(root);
    // flutterAt filled in the SDK's own launcher; the command the user really has on PATH replaces
    // it. The search path is kept as a detail beside it, as that is the PATH on which this
    // launcher was found.
    candidate.executable = launcher.path;
    candidate.root = root;
    candidate.setDetail(QStringLiteral("launcher"), launcher.path);
    candidate.setDetail(QStringLiteral("launcherPath"), launcher.searchPath);
    co_return candidate;
}

// The order is the search order of probeFlutter: the recorded install comes first, then the
// application's own folders, then customary places. Entries may repeat or not exist, as
// probeFlutter drops repeats and flutterAt grades missing folders as notFound.
QStringList ToolProbe::flutterRoots() const
{
    const PathContext& path = host().path();
    QStringList roots;
    if (const RecordedInstall* recorded = m_record[ToolId::flutter]; recorded && recorded->path)
        roots.append(*recorded->path);
    roots.append(m_paths.flutterInstallDir());
    roots.append(m_paths.installScriptFlutterDir());
    roots.append(path.join(m_paths.home(), QStringLiteral("development"), QStringLiteral("flutter")));
    roots.append(path.join(m_paths.home(), QStringLiteral("flutter")));
    roots.append(path.join(m_paths.home(), QStringLiteral("fvm"), QStringLiteral("default")));
    if (host().isWindows())
        roots.append(QStringLiteral("C:\\src\\flutter"));
    return roots;
}

// The running state of one Flutter search. seen holds the roots already graded, and stopped turns
// true once a normal search has a satisfied copy; a deep search never stops early. host is a
// reference, so the search must not outlive the probe's host.
struct ToolProbe::FlutterSearch {
    const HostPlatform& host;
    bool deep;
    QList<ToolCandidate> candidates;
    QStringList seen;
    bool stopped = false;

    bool wasSeen(const QString& root) const
    {
        return std::any_of(
            seen.begin(), seen.end(), [&](const QString& s) { return host.pathEquals(s, root); });
    }
    // A normal search drops folders without Flutter, so its list may end up empty, which
    // flutterAction answers with install. A deep search keeps them so that every place looked at
    // is listed.
    void take(ToolCandidate candidate)
    {
        if (candidate.fitness == ToolFitness::notFound && !deep)
            return;
        const bool satisfied = candidate.fitness == ToolFitness::satisfied;
        candidates.append(std::move(candidate));
        // Assigned and not merely set, which works because probeFlutter takes nothing more once
        // stopped is true.
        stopped = satisfied && !deep;
    }
};

// Searches FLUTTER_ROOT, then the copy found on PATH, then the folders from flutterRoots. Roots
// are normalised and compared by the host's rules, so a folder reached by two of these ways is
// graded once.
QCoro::Task<ToolStatus> ToolProbe::probeFlutter(std::optional<ToolCandidate> onPath, bool deep)
{
    FlutterSearch search { host(), deep, {}, {} };
    auto tryFolder = [&](const QString& text) {
        if (search.stopped || text.isEmpty())
            return;
        const QString root = host().path().normalize(text);
        if (search.wasSeen(root))
            return;
        search.seen.append(root);
        search.take(flutterAt(root));
    };

    tryFolder(environment.valueOr(QStringLiteral("FLUTTER_ROOT")));
    // The candidate is taken as flutterOnPath built it, not graded again through tryFolder,
    // because that would lose the launcher details.
    if (!search.stopped && onPath && onPath->root && !search.wasSeen(*onPath->root)) {
        search.seen.append(*onPath->root);
        search.take(*onPath);
    }
    for (const QString& root : flutterRoots())
        tryFolder(root);

    const ToolSpec& spec = *m_manifest[ToolId::flutter];
    // Worked out before the candidates are moved into the status.
    const ToolAction action = flutterAction(search.candidates, m_record, host());
    co_return ToolStatus(spec, std::move(search.candidates), action);
}

// Shared by the git and vellmarch probes, which differ only in what the install record compares.
// For C:\Program Files\Git\cmd\git.exe the root is C:\Program Files\Git, and that folder is
// matched against the record.
ToolCandidate ToolProbe::versionCandidate(
    ToolId id, const QString& executable, const QString& output, const ToolSpec& spec) const
{
    ToolCandidate candidate(id);
    candidate.root = folderTwoAbove(executable);
    candidate.executable = executable;
    candidate.version = versionInOutput(output.trimmed());
    // The framework tool is recorded by its launcher, git by its folder.
    const std::optional<QString> owned = id == ToolId::git ? candidate.root : candidate.executable;
    candidate.source = m_record.owns(id, owned, host()) ? ToolSource::appCorvane : ToolSource::host;
    // No readable version means unusable, whether the tool printed something odd or runForOutput
    // gave empty text because it could not run.
    if (!candidate.version) {
        candidate.fitness = ToolFitness::unusable;
        candidate.reason = QStringLiteral("could not read its version");
    } else if (spec.accepts.allows(candidate.version)) {
        candidate.fitness = ToolFitness::satisfied;
    } else {
        candidate.fitness = ToolFitness::wrongVersion;
        candidate.reason
            = QStringLiteral("%1 (needs %2)").arg(candidate.version->toString(), spec.accepts.toString());
    }
    return candidate;
}

// Takes the Dart executable of the Flutter copy that was settled on, or none. Its folder goes
// first on the child's PATH, so a launcher that looks for dart there meets that one before others.
QCoro::Task<ToolStatus> ToolProbe::probeVellmarch(std::optional<QString> dart, bool deep)
{
    const HostPlatform& platform = host();
    const PathContext& path = platform.path();
    const std::optional<QString> dartDir = dart ? std::optional<QString>(path.dirname(*dart)) : std::nullopt;

    EnvMap childEnvironment;
    if (platform.isWindows()) {
        childEnvironment = platform.essentialEnvironment(environment);
        QStringList entries;
        if (dartDir)
            entries.append(*dartDir);
        if (const auto systemRoot = environment.value(QStringLiteral("SystemRoot"))) {
            entries.append(path.join(*systemRoot, QStringLiteral("System32")));
            entries.append(*systemRoot);
        }
        // The PATH is rebuilt from the Dart folder and the system folders alone, so the result
        // does not depend on what else the user's PATH holds. The profile folders are derived from
        // m_paths.home(), which keeps them in line with the home the probe works for.
        childEnvironment.set(QStringLiteral("PATH"), entries.join(QLatin1Char(';')));
        childEnvironment.set(QStringLiteral("USERPROFILE"), m_paths.home());
        childEnvironment.set(QStringLiteral("LOCALAPPDATA"),
            path.join(m_paths.home(), QStringLiteral("AppData"), QStringLiteral("Local")));
        childEnvironment.set(QStringLiteral("APPDATA"),
            path.join(m_paths.home(), QStringLiteral("AppData"), QStringLiteral("Roaming")));
    } else {
        QStringList entries;
        if (dartDir)
            entries.append(*dartDir);
        entries << QStringLiteral("/usr/bin") << QStringLiteral("/bin");
        childEnvironment.set(QStringLiteral("PATH"), entries.join(QLatin1Char(':')));
        childEnvironment.set(QStringLiteral("HOME"), m_paths.home());
    }

    const QString executableName = platform.installedExecutableName();
    // The user's PUB_CACHE, when set, takes the place of the default folder.
    const QString pubCache
        = environment.value(QStringLiteral("PUB_CACHE")).value_or(m_paths.defaultPubCache());
    QStringList places;
    // Keeps existing files once each, compared by exact text. The order of the calls below is the
    // order of preference, as a normal probe stops at the first satisfied place.
    auto keep = [&](const QString& place) {
        if (!place.isEmpty() && !places.contains(place) && files.isFile(place))
            places.append(place);
    };
    keep(path.join(m_paths.dartInstallBinDir(), executableName));
    keep(path.join(pubCache, QStringLiteral("bin"), executableName));
    if (const auto located = co_await locate(QStringLiteral("vellmarch")))
        keep(located->path);

    const ToolSpec& spec = *m_manifest[ToolId::vellmarchCli];
    // A deep probe runs every place anyway, so the runs overlap; a normal one stops at the
    // first satisfied place and runs them in turn.
    const QStringList versionArguments { QStringLiteral("--version") };
    // Filled only in a deep probe, with one run per place at the same index; the loop below relies
    // on that match. Awaiting them in order keeps the candidates in the order of places, whichever
    // run ends first.
    std::vector<QCoro::Task<QString>> runs;
    if (deep) {
        for (const QString& place : places)
            runs.push_back(runForOutput(place, versionArguments, childEnvironment));
    }
    QList<ToolCandidate> candidates;
    for (qsizetype i = 0; i < places.size(); ++i) {
        const QString& place = places[i];
        // Separate statements: GCC 12 destroys the result of a co_await inside ?: too early.
        QString output;
        if (deep)
            output = co_await std::move(runs[static_cast<size_t>(i)]);
        else
            output = co_await runForOutput(place, versionArguments, childEnvironment);
        candidates.append(versionCandidate(ToolId::vellmarchCli, place, output, spec));
        if (candidates.last().fitness == ToolFitness::satisfied && !deep)
            break;
    }
    // An empty list of places leaves candidates empty too, and the action is then install.
    const ToolAction action = vellmarchAction(candidates);
    co_return ToolStatus(spec, std::move(candidates), action);
}

// Looks on PATH, in the two usual install folders of Git for Windows and in the recorded folder.
// Takes no deep flag: the places are run one after another until one is satisfied.
QCoro::Task<ToolStatus> ToolProbe::probeGit()
{
    const HostPlatform& platform = host();
    const PathContext& path = platform.path();
    QStringList places;
    auto keep = [&](const std::optional<QString>& place) {
        if (!place || place->isEmpty() || !files.isFile(*place))
            return;
        // Compared by the host's rules for equal paths, so git found on PATH and again under
        // ProgramFiles runs once.
        if (std::any_of(places.begin(), places.end(),
                [&](const QString& p) { return platform.pathEquals(p, *place); }))
            return;
        places.append(*place);
    };
    if (const auto located = co_await locate(QStringLiteral("git")))
        keep(located->path);
    if (const auto programFiles = environment.value(QStringLiteral("ProgramFiles")))
        keep(path.join(
            *programFiles, QStringLiteral("Git"), QStringLiteral("cmd"), QStringLiteral("git.exe")));
    if (const auto localAppData = environment.value(QStringLiteral("LOCALAPPDATA")))
        keep(path.join(*localAppData, QStringLiteral("Programs"), QStringLiteral("Git"),
            QStringLiteral("cmd"), QStringLiteral("git.exe")));
    if (const RecordedInstall* recorded = m_record[ToolId::git]; recorded && recorded->path)
        keep(path.join(*recorded->path, QStringLiteral("cmd"), QStringLiteral("git.exe")));

    const ToolSpec& spec = *m_manifest[ToolId::git];
    QList<ToolCandidate> candidates;
    const EnvMap essential = platform.essentialEnvironment(environment);
    const QStringList versionArguments { QStringLiteral("--version") };
    for (const QString& place : places) {
        const QString output = co_await runForOutput(place, versionArguments, essential);
        candidates.append(versionCandidate(ToolId::git, place, output, spec));
        if (candidates.last().fitness == ToolFitness::satisfied)
            break;
    }
    // Ensures the list has an entry, because last() below must not be called on an empty list.
    if (candidates.isEmpty())
        candidates.append(ToolCandidate { ToolId::git });
    // Checking the last candidate suffices, as the loop ends at the first satisfied one. It is
    // read before the list is moved away, and a git that does not fit leads to install, not
    // update.
    const bool satisfied = candidates.last().fitness == ToolFitness::satisfied;
    co_return ToolStatus(spec, std::move(candidates), satisfied ? ToolAction::none : ToolAction::install);
}

// Reads system settings and runs no process. This tool has no folder to compare, so a record entry
// alone marks it as turned on by the application.
QCoro::Task<ToolStatus> ToolProbe::probeDeveloperMode()
{
    const bool enabled = developerModeEnabled(*windows);
    ToolCandidate candidate { ToolId::developerMode };
    candidate.source = m_record[ToolId::developerMode] ? ToolSource::appCorvane : ToolSource::host;
    candidate.fitness = enabled ? ToolFitness::satisfied : ToolFitness::notFound;
    if (!enabled && developerModeLockedByPolicy(*windows))
        candidate.reason = QStringLiteral("turned off by your organization's policy");
    // Lists are built outside co_return: GCC 12 mishandles initializer lists in coroutines.
    const QList<ToolCandidate> candidates(1, candidate);
    co_return ToolStatus(
        *m_manifest[ToolId::developerMode], candidates, enabled ? ToolAction::none : ToolAction::install);
}

// Asks xcode-select for the active developer folder and then looks for git inside it. The tools
// count as satisfied only when both are there; no version is read or compared with the spec.
QCoro::Task<ToolStatus> ToolProbe::probeCommandLineTools()
{
    const ToolSpec& spec = *m_manifest[ToolId::commandLineTools];
    std::optional<QString> developerDir;
    try {
        const QStringList arguments { QStringLiteral("-p") };
        // Without an environment, defaultRunner gives the child an empty one, hence the absolute
        // path of the program.
        const ProcessResult result
            = co_await runCommand(QStringLiteral("/usr/bin/xcode-select"), arguments, std::nullopt);
        const QString folder = QString::fromLocal8Bit(result.standardOutput).trimmed();
        // All of these must hold: a folder printed by a failed or timed-out run is ignored, and so
        // is one that no longer exists on disk. Any exception is likewise read as tools not
        // installed.
        if (result.started && !result.timedOut && result.exitCode == 0 && !folder.isEmpty()
            && files.isDir(folder))
            developerDir = folder;
    } catch (...) {
    }
    ToolCandidate candidate { ToolId::commandLineTools };
    if (!developerDir)
        co_return ToolStatus(spec, QList<ToolCandidate>(1, candidate), ToolAction::install);
    candidate.source = m_record[ToolId::commandLineTools] ? ToolSource::appCorvane : ToolSource::host;
    candidate.root = developerDir;
    // For /Library/Developer/CommandLineTools this is
    // /Library/Developer/CommandLineTools/usr/bin/git.
    const QString git = host().path().join(
        *developerDir, QStringLiteral("usr"), QStringLiteral("bin"), QStringLiteral("git"));
    const bool hasGit = files.isFile(git);
    if (hasGit) {
        candidate.fitness = ToolFitness::satisfied;
        candidate.executable = git;
    } else {
        candidate.fitness = ToolFitness::incomplete;
        candidate.reason = QStringLiteral("git is missing from ") + *developerDir;
    }
    co_return ToolStatus(
        spec, QList<ToolCandidate>(1, candidate), hasGit ? ToolAction::none : ToolAction::install);
}

// One old folder or one shell file with the old block is enough. The shell files are read by
// fileHasLegacyShellBlock, which takes just a path and so does not go through files.
bool ToolProbe::legacyInstallFound() const
{
    for (const QString& folder : m_paths.legacyPaths()) {
        if (files.isDir(folder))
            return true;
    }
    for (const QString& file : m_paths.legacyShellFiles()) {
        if (fileHasLegacyShellBlock(file))
            return true;
    }
    return false;
}

// A manager counts as present when its command is found or, failing that, when one of its data
// folders exists. The result keeps the order of managers and names each at most once.
QCoro::Task<QList<FlutterWrapper>> ToolProbe::flutterWrappers()
{
    const PathContext& path = host().path();
    QList<FlutterWrapper> found;
    const QList<FlutterWrapper> managers { FlutterWrapper::fvm, FlutterWrapper::puro };
    for (FlutterWrapper wrapper : managers) {
        if (co_await locate(command(wrapper))) {
            found.append(wrapper);
            continue;
        }
        QStringList homes;
        if (wrapper == FlutterWrapper::puro) {
            if (const auto root = environment.value(QStringLiteral("PURO_ROOT")))
                homes.append(*root);
            homes.append(path.join(m_paths.home(), QStringLiteral(".puro")));
        } else {
            if (const auto cache = environment.value(QStringLiteral("FVM_CACHE_PATH")))
                homes.append(*cache);
            homes.append(path.join(m_paths.home(), QStringLiteral("fvm")));
            if (host().isWindows())
                homes.append(path.join(m_paths.home(), QStringLiteral("AppData"), QStringLiteral("Local"),
                    QStringLiteral("fvm")));
        }
        // A variable that is set but empty would add an empty folder name, which is skipped here.
        if (std::any_of(homes.begin(), homes.end(),
                [&](const QString& home) { return !home.isEmpty() && files.isDir(home); }))
            found.append(wrapper);
    }
    co_return found;
}

// Flutter is awaited to the end before the other probes start, since probeVellmarch needs its Dart
// path. A deep inventory also lists places without a usable copy and does not stop at the first
// satisfied one for Flutter and Vellmarch.
QCoro::Task<ToolchainInventory> ToolProbe::inventory(bool deep)
{
    // The Flutter and Vellmarch probes dereference their specs unchecked, so a manifest without
    // them, such as a default-constructed one, must be refused here.
    if (!m_manifest[ToolId::flutter] || !m_manifest[ToolId::vellmarchCli])
        throw PlainException(
            QStringLiteral("The tool manifest has no entry for Flutter or Vellmarch on this computer."));

    // Every probe on a machine that lacks one of these commands on our PATH ends up asking the
    // login shell, so its capture starts now, beside the Flutter search, not after it.
    const std::optional<QString> appPath = environment.value(QStringLiteral("PATH"));
    const std::optional<QString> pathExt = environment.value(QStringLiteral("PATHEXT"));
    const QStringList commands { QStringLiteral("flutter"), QStringLiteral("vellmarch"),
        QStringLiteral("fvm"), QStringLiteral("puro") };
    // One missing command is enough to start the capture, and it is not awaited here. If all four
    // are on the process PATH, this loop starts no login shell.
    for (const QString& name : commands) {
        if (!whichOnPath(name, appPath, host(), pathExt, files)) {
            startLoginShellCapture();
            break;
        }
    }

    const std::optional<ToolCandidate> onPath = co_await flutterOnPath();
    ToolStatus flutter = co_await probeFlutter(onPath, deep);
    // Stays empty when no Flutter copy is resolved or the resolved one has no Dart; the vellmarch
    // runs then get a PATH without a Dart folder.
    std::optional<QString> dart;
    if (const ToolCandidate* resolved = flutter.resolved())
        dart = resolved->detail(kDartKey);

    // The remaining tools do not depend on one another: tasks start at once and are awaited
    // together.
    std::optional<QCoro::Task<ToolStatus>> commandLineTools;
    std::optional<QCoro::Task<ToolStatus>> developerMode;
    std::optional<QCoro::Task<ToolStatus>> git;
    // Tools the host does not need have no entry in the manifest, so their probes are not started
    // and the inventory gets no status for them.
    if (m_manifest[ToolId::commandLineTools])
        commandLineTools.emplace(probeCommandLineTools());
    if (m_manifest[ToolId::developerMode])
        developerMode.emplace(probeDeveloperMode());
    if (m_manifest[ToolId::git])
        git.emplace(probeGit());
    QCoro::Task<ToolStatus> cli = probeVellmarch(dart, deep);
    // Version managers are looked for by reading only, independently of every probe above.
    QCoro::Task<QList<FlutterWrapper>> wrappersFound = flutterWrappers();

    // Statuses are appended in a fixed order, whichever probe finishes first: Flutter, command
    // line tools, Developer Mode, git, Vellmarch.
    QList<ToolStatus> statuses { std::move(flutter) };
    if (commandLineTools)
        statuses.append(co_await std::move(*commandLineTools));
    if (developerMode)
        statuses.append(co_await std::move(*developerMode));
    if (git)
        statuses.append(co_await std::move(*git));
    statuses.append(co_await std::move(cli));

    const bool legacy = legacyInstallFound();
    // The setting is read only on Windows; elsewhere the flag is false.
    const bool longPathsDisabled = host().isWindows() && !longPathsEnabled(*windows);
    QList<FlutterWrapper> wrappers = co_await std::move(wrappersFound);
    co_return ToolchainInventory(
        std::move(statuses), std::move(wrappers), onPath.has_value(), legacy, longPathsDisabled);
}

QCoro::Task<Toolchain> Toolchain::resolve(
    ToolManifest manifest, ToolchainPaths paths, InstallRecord record, bool deep)
{
    // Copied before paths is moved into the probe, because the finished Toolchain needs the host
    // as well. The probe is a local of this coroutine, so it lives until its inventory is
    // complete.
    const HostPlatform host = paths.host();
    ToolProbe probe(std::move(manifest), std::move(paths), std::move(record));
    ToolchainInventory inventory = co_await probe.inventory(deep);
    co_return Toolchain(std::move(inventory), host);
}

} // namespace corvane
