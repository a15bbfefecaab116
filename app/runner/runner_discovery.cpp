/*
 * Locates the project's server package, works out where its runner listens and tests whether a
 * usable runner answers. resolveRunner drives the later half: it reads the manifest, hands its
 * projectId to runnerSocketPath, probes the chosen path through connectRunnerSocket and turns the
 * answer into one of three outcomes. findServerDirectory comes before that and yields a folder of
 * the kind the others take as serverFolder. Nothing is remembered between calls, so each
 * resolution reads the disk and the socket afresh. The manifest is only a claim left on disk; the
 * socket decides whether a runner is alive.
 */
#include "app/runner/runner_discovery.h"

#include "app/net/net_loader.h"
#include "app/util/clock.h"
#include "app/util/completer.h"
#include "app/util/file_read.h"
#include "app/util/output_lines.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace corvane {

namespace {

const QString kSocketName = QStringLiteral("tui.sock");

bool isPrunedFolderName(const QString& name)
{
    // Names are compared whole and with case, so "builder" and "Build" are still searched. The
    // leading dot test also covers .dart_tool, where the runner's own files lie.
    static const QStringList pruned = { QStringLiteral("build"), QStringLiteral("node_modules"),
        QStringLiteral("Pods"), QStringLiteral("ios"), QStringLiteral("android") };
    return name.startsWith(QLatin1Char('.')) || pruned.contains(name);
}

// The depth counts the levels still to look at, this one included: with 2 the children and
// grandchildren of the folder are tested, and the recursion stops at 1. Matches arrive in the
// order the directory listing gives, so a caller that needs a steady order has to sort.
void collectServerDirectories(const QString& folder, int depth, const HostPlatform& host, QStringList& found)
{
    // Symbolic links are not followed: a link inside a project must not lead the search (or a
    // runner socket) into another tree.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        if (isPrunedFolderName(entry.fileName()))
            continue;
        const QString path = host.path().join(folder, entry.fileName());
        // A match ends the descent into that branch, so a package nested inside a server package
        // is not counted as a second server.
        if (isServerDirectory(path))
            found.append(host.path().normalize(path));
        else if (depth > 1)
            collectServerDirectories(path, depth - 1, host, found);
    }
}

QString canonicalFolder(const QString& folder, const HostPlatform& host)
{
    // Absolute and normalised, but links are not resolved: the runner computes the same text
    // from its own --directory, and both sides must arrive at one socket path.
    QString canonical = host.path().normalize(host.path().absolute(folder));
    // Only the letters A to Z are lowered, which keeps the result independent of locale: C:\Work
    // becomes c:\work, while an accented capital stays as it is. Changing this folding changes the
    // socket path computed from the folder.
    if (host.isWindows()) {
        for (QChar& c : canonical) {
            if (c.unicode() >= 'A' && c.unicode() <= 'Z')
                c = QChar(c.unicode() + ('a' - 'A'));
        }
    }
    return canonical;
}

bool fitsSocketAddress(const QString& path, const HostPlatform& host)
{
    // The limit counts bytes, not characters, so the path is measured as UTF-8 and one byte is
    // added for the terminating zero. On macOS a path of 103 bytes still fits, one of 104 does
    // not.
    return path.toUtf8().size() + 1 <= maxUnixSocketPathBytes(host);
}

} // namespace

QString runnerToolDir(const QString& serverFolder, const HostPlatform& host)
{
    return host.path().join(serverFolder, QStringLiteral(".dart_tool"), QStringLiteral("vellmarch"));
}

QString runnerManifestPath(const QString& serverFolder, const HostPlatform& host)
{
    return host.path().join(runnerToolDir(serverFolder, host), QStringLiteral("runner.json"));
}

std::optional<RunnerManifest> RunnerManifest::fromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    RunnerManifest manifest;
    // Both readers return false only for a member of the wrong type. A missing or null member
    // counts as success and leaves the default in place, so a manifest with few members is still
    // accepted.
    auto number = [&](std::string_view key, qint64& out) {
        const Json* member = jsonMember(value, key);
        if (!member || member->is_null())
            return true;
        const auto parsed = truncatedJsonNumber(member);
        if (!parsed)
            return false;
        out = *parsed;
        return true;
    };
    auto text = [&](std::string_view key, QString& out) {
        const Json* member = jsonMember(value, key);
        if (!member || member->is_null())
            return true;
        if (!member->is_string())
            return false;
        out = fromJsonString(*member);
        return true;
    };
    qint64 exitCode = 0;
    // The exit code needs its own look at the member: the reader above leaves 0 both for a missing
    // code and for a real exit code of 0, and only the latter may fill the optional.
    const Json* exitMember = jsonMember(value, "exitCode");
    if (!number("pid", manifest.pid) || !number("protocolVersion", manifest.protocolVersion)
        || !number("exitCode", exitCode) || !text("projectId", manifest.projectId)
        || !text("cliVersion", manifest.cliVersion))
        return std::nullopt;
    if (exitMember && !exitMember->is_null())
        manifest.exitCode = exitCode;
    // The stage cannot reject a manifest: a missing, unknown or non-text stage reads as starting.
    manifest.stage = runnerStageByName(jsonMember(value, "stage"));
    return manifest;
}

std::optional<RunnerManifest> RunnerManifest::readFrom(const QString& serverFolder, const HostPlatform& host)
{
    // A failed read, a text that is not JSON and a manifest of the wrong shape all end in the same
    // empty result, so callers cannot tell these cases apart.
    const std::optional<QByteArray> bytes = readWholeFile(runnerManifestPath(serverFolder, host));
    if (!bytes)
        return std::nullopt;
    const std::optional<Json> value = parseJson(*bytes);
    if (!value)
        return std::nullopt;
    return fromJson(*value);
}

bool isServerDirectory(const QString& folder)
{
    const std::optional<QByteArray> bytes
        = readWholeFile(QDir(folder).filePath(QStringLiteral("pubspec.yaml")));
    if (!bytes)
        return false;
    // The file is scanned line by line rather than parsed as YAML. A top-level key is one that
    // starts in the first column, so indented lines cannot change the current section.
    static const QRegularExpression topLevelKey(QStringLiteral("^([A-Za-z_][\\w-]*)\\s*:"));
    // Nothing but spaces may stand between the name and the colon, so "  vellmarch_client: 1.0"
    // does not count as the dependency.
    static const QRegularExpression dependencyLine(QStringLiteral("^\\s+vellmarch\\s*:"));
    QString section;
    for (const QString& line : splitLines(QString::fromUtf8(*bytes))) {
        if (line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch key = topLevelKey.match(line);
        if (key.hasMatch()) {
            // The section holds until the next top-level key. An entry under dev_dependencies is
            // therefore not taken for one under dependencies.
            section = key.captured(1);
            if (section == QLatin1String("name")) {
                // Quotes are dropped before the comparison, so vellmarch, 'vellmarch' and
                // "vellmarch" all name the package.
                QString rest = line.mid(key.capturedEnd()).trimmed();
                rest.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
                if (rest == QLatin1String("vellmarch"))
                    return true;
            }
        } else if (section == QLatin1String("dependencies") && dependencyLine.match(line).hasMatch()) {
            return true;
        }
    }
    return false;
}

std::optional<QString> findServerDirectory(const QString& folder, const HostPlatform& host)
{
    // The opened folder itself wins without a search, so server packages below it cannot make the
    // result ambiguous.
    if (isServerDirectory(folder))
        return host.path().normalize(folder);
    QStringList found;
    collectServerDirectories(folder, 2, host, found);
    if (found.isEmpty())
        return std::nullopt;
    if (found.size() == 1)
        return found.first();
    // The search leaves the matches in listing order; sorting keeps the message the same from one
    // run to the next.
    std::sort(found.begin(), found.end());
    QStringList names;
    for (const QString& path : found)
        names.append(host.path().basename(path));
    throw RunnerDiscoveryException(QStringLiteral("This folder holds more than one Vellmarch server (")
        + names.join(QStringLiteral(", "))
        + QStringLiteral("). Open the project folder that contains just one."));
}

int maxUnixSocketPathBytes(const HostPlatform& host) { return host.isMacos() ? 104 : 108; }

QString runnerRegistryDir(const HostPlatform& host, const EnvMap& environment)
{
    // An override is returned exactly as it was set, without being made absolute or normalised.
    const QString overridden = environment.valueOr(QStringLiteral("VELLMARCH_RUNNER_REGISTRY_DIR"));
    if (!overridden.isEmpty())
        return overridden;
    return host.path().join(host.homeFrom(environment).value_or(QString()), QStringLiteral(".vellmarch"),
        QStringLiteral("runners"));
}

bool isSafeRunnerProjectId(const QString& projectId)
{
    // Anchored to the very end: a plain "$" also matches before a final line end.
    static const QRegularExpression segment(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._-]+")));
    // The pattern alone would let "." and ".." through, since dots are allowed, and joined to the
    // registry they would name the registry itself or its parent. The pattern needs at least one
    // character, so an empty id fails too, as does one with a path separator.
    return projectId != QLatin1String(".") && projectId != QLatin1String("..")
        && segment.match(projectId).hasMatch();
}

std::optional<QString> runnerSocketPath(const QString& serverFolder, const QString& projectId,
    const HostPlatform& host, const EnvMap& environment)
{
    // The order is the preference: the path inside the package comes first, and the shorter
    // registry path matters when a deeply nested project exceeds the limit. Only the server folder
    // is made canonical here.
    QStringList candidates { host.path().join(
        runnerToolDir(canonicalFolder(serverFolder, host), host), kSocketName) };
    // Without a usable id there is no registry candidate, and a package path that is too long then
    // leaves no socket path at all.
    if (!projectId.isEmpty() && isSafeRunnerProjectId(projectId))
        candidates.append(host.path().join(runnerRegistryDir(host, environment), projectId, kSocketName));
    for (const QString& candidate : candidates) {
        if (fitsSocketAddress(candidate, host))
            return candidate;
    }
    return std::nullopt;
}

std::optional<PeerCredentials> peerCredentials(const net::LocalStream& socket)
{
    const qintptr descriptor = socket.descriptor();
    // A negative descriptor means there is no open socket to ask about.
    if (descriptor < 0)
        return std::nullopt;
    struct ucred credentials { };
    socklen_t length = sizeof(credentials);
    // The kernel supplies the process and user ids, so they do not rest on anything the peer says
    // about itself.
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return std::nullopt;
    return PeerCredentials { credentials.pid, credentials.uid };
}

QCoro::Task<std::unique_ptr<net::LocalStream>> connectRunnerSocket(
    QString path, std::chrono::milliseconds timeLimit)
{
    // A runner binds its socket itself and never leaves a link in its place; a link in a project
    // folder would lead the connection to whatever other socket of this user it names.
    if (QFileInfo(path).isSymbolicLink()) {
        throw RunnerSocketException(QStringLiteral(
            "The runner socket %1 is a link; App Corvane connects only to the socket a runner made.")
                                        .arg(path));
    }
    // The socket code comes from a module that is loaded first. This wait lies outside the time
    // limit, which starts only when the timer below is scheduled.
    const net::LoadedModule loaded = co_await net::loadModule();
    if (!loaded.module) {
        throw RunnerSocketException(
            QStringLiteral("Could not connect to the runner socket %1: %2").arg(path, loaded.error));
    }
    std::unique_ptr<net::LocalStream> socket = loaded.module->localStream();
    // One completer is shared by three endings: connected, failed or timed out. Each callback
    // holds its own copy along with the text it needs, and the coroutine sleeps on the same
    // outcome.
    Completer<> outcome;
    net::StreamEvents events;
    events.connected = [outcome]() mutable { outcome.complete(); };
    events.errorOccurred = [outcome, path](const QString& error) mutable {
        outcome.fail(std::make_exception_ptr(RunnerSocketException(
            QStringLiteral("Could not connect to the runner socket %1: %2").arg(path, error))));
    };
    // The handlers and the timer are in place before the connection starts, so an answer that
    // comes during connectToServer still reaches the outcome.
    socket->setEvents(std::move(events));
    const auto timer = Clock::instance().schedule(timeLimit, [outcome, path, timeLimit]() mutable {
        outcome.fail(std::make_exception_ptr(
            RunnerTimeoutException(QStringLiteral("Could not connect to the runner socket %1 within %2 ms.")
                                       .arg(path, QString::number(timeLimit.count())))));
    });
    socket->connectToServer(path);
    co_await outcome;
    // The handlers served only the connection attempt. They are removed so that the socket reaches
    // the caller without callbacks tied to an outcome that is already settled.
    socket->setEvents({});

    // Another local user can create a socket where a runner's would be (a shared or deep folder
    // falls back to the registry); nothing is sent to a process that is not ours.
    const std::optional<PeerCredentials> peer = peerCredentials(*socket);
    // Credentials that cannot be read are treated like those of another user: the connection is
    // dropped and the caller gets no socket.
    if (!peer || peer->uid != static_cast<qint64>(::geteuid())) {
        socket->abort();
        throw RunnerSocketException(
            QStringLiteral("The runner socket %1 does not belong to a process of this user.").arg(path));
    }
    co_return socket;
}

QString IncompatibleRunner::message() const
{
    return QStringLiteral(
               "A Vellmarch runner is already running for this project, but it was started by Vellmarch CLI ")
        + manifest.cliVersion
        + QStringLiteral(
            ", which this version of App Corvane cannot talk to. Stop it with `vellmarch runner stop` and "
            "restart the server.");
}

// The parameters are taken by value because the coroutine suspends: references to a caller's
// temporaries, such as the default arguments, could be gone when it resumes.
QCoro::Task<RunnerResolution> resolveRunner(QString serverFolder, HostPlatform host, EnvMap environment)
{
    const std::optional<RunnerManifest> manifest = RunnerManifest::readFrom(serverFolder, host);
    if (!manifest)
        co_return NoRunner {};
    const std::optional<QString> path
        = runnerSocketPath(serverFolder, manifest->projectId, host, environment);
    if (!path) {
        throw RunnerDiscoveryException(
            QStringLiteral("The runner socket for %1 is out of reach: no path to it fits "
                           "the %2-byte limit of a Unix socket address.")
                .arg(serverFolder, QString::number(maxUnixSocketPathBytes(host))));
    }
    qint64 peerPid = 0;
    bool listening = false;
    // Every failure of the probe, including a timeout, a refused link or a foreign peer, means
    // that no runner is listening. That is an ordinary outcome here, so the exception stops at
    // this point.
    try {
        std::unique_ptr<net::LocalStream> probe = co_await connectRunnerSocket(*path, runnerProbeTimeLimit);
        // The pid is taken from the live socket rather than from the manifest, which may be left
        // over from an earlier process. It stays 0 if the credentials cannot be read this time.
        if (const auto peer = peerCredentials(*probe))
            peerPid = peer->pid;
        // The probe only proves that something of this user answers. It is closed at once, and a
        // caller that wants to talk to the runner opens its own connection from socketPath.
        probe->abort();
        listening = true;
    } catch (...) {
        listening = false;
    }
    // The manifest goes along even though nobody answers, so the caller can still read what the
    // last runner recorded, such as its exit code.
    if (!listening)
        co_return NoRunner { manifest };
    // Exactly version 1 is accepted. A manifest without a protocolVersion keeps the default 0 and
    // is therefore reported as incompatible, although its runner answers.
    if (manifest->protocolVersion == 1)
        co_return LiveRunner { *manifest, *path, peerPid };
    co_return IncompatibleRunner { *manifest };
}

} // namespace corvane
