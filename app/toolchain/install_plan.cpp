/*
 * Decides which release of each tool to install by asking the release indexes over HTTP. planFor
 * calls the fetch function for a tool, which downloads the index through fetchIndex and hands the
 * raw body to a pick function that does no network work. A failed request or an unusable index
 * travels up as an empty optional until the fetch function turns it into a PlanException with a
 * sentence for the user. An unknown download size is tolerated instead. InstallPlan then holds the
 * planned tools and answers questions about them.
 */
#include "app/toolchain/install_plan.h"

#include "app/util/json.h"

#include <QRegularExpression>
#include <QSysInfo>

namespace corvane {

namespace {

// Puts `path` below whatever path the base already has. The trailing slashes are cut first because
// `path` begins with its own: a base path of "/mirror/" gives
// "/mirror/api/packages/vellmarch_cli", not a double slash. Scheme, host and port stay those of
// the base.
QUrl endpoint(const QUrl& base, const QString& path)
{
    QUrl url = base;
    QString prefix = base.path();
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    url.setPath(prefix + path);
    return url;
}

const QString kVellmarchPath = QStringLiteral("/api/packages/vellmarch_cli");
const QString kReleasesFolder = QStringLiteral("/flutter_infra_release/releases/");
const QString kGitPath = QStringLiteral("/repos/git-for-windows/git/releases/latest");

// GET of an index within its time limit: the body of a 200 response, or none on any failure.
QCoro::Task<std::optional<QByteArray>> fetchIndex(HttpClient& client, QUrl url, QByteArray accept)
{
    HttpRequest request;
    request.url = std::move(url);
    if (!accept.isEmpty())
        request.headers.append({ QByteArrayLiteral("Accept"), accept });
    request.timeLimit = kIndexRequestLimit;
    // Reading the body is inside the try as well, so a connection that breaks after the status
    // line also yields none. Exceptions other than HttpFailure pass through to the caller.
    try {
        std::unique_ptr<HttpResponse> response = co_await client.send(std::move(request));
        if (response->statusCode() != 200)
            co_return std::nullopt;
        co_return co_await response->readAll();
    } catch (const HttpFailure&) {
        co_return std::nullopt;
    }
}

// A version counts as stable when its pre-release parts are all numbers, which includes having no
// parts at all. 1.2.3 and 1.2.3-1 are stable, while 1.2.3-beta.1 is not because "beta" does not
// parse as a number.
bool isStable(const ToolVersion& version)
{
    for (const QString& part : version.pre()) {
        bool numeric = false;
        part.toULongLong(&numeric);
        if (!numeric)
            return false;
    }
    return true;
}

// The pick functions look up members by name, so a body that is valid JSON but an array or a plain
// value is refused here too.
std::optional<Json> parseObject(const QByteArray& body)
{
    std::optional<Json> json = parseJson(body);
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

} // namespace

const ToolchainEndpoints& ToolchainEndpoints::standard()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const ToolchainEndpoints endpoints = [] {
        ToolchainEndpoints standard;
        standard.vellmarchVersions = QUrl(QStringLiteral("https://pub.dev") + kVellmarchPath);
        const QString storage = QStringLiteral("https://storage.googleapis.com") + kReleasesFolder;
        standard.flutterReleasesMacos = QUrl(storage + QStringLiteral("releases_macos.json"));
        standard.flutterReleasesWindows = QUrl(storage + QStringLiteral("releases_windows.json"));
        standard.flutterReleasesLinux = QUrl(storage + QStringLiteral("releases_linux.json"));
        standard.gitForWindowsRelease = QUrl(QStringLiteral("https://api.github.com") + kGitPath);
        standard.flutterSiteHost = QStringLiteral("flutter.dev");
        return standard;
    }();
    return endpoints;
}

ToolchainEndpoints ToolchainEndpoints::at(const QUrl& base)
{
    ToolchainEndpoints endpoints;
    endpoints.vellmarchVersions = endpoint(base, kVellmarchPath);
    endpoints.flutterReleasesMacos = endpoint(base, kReleasesFolder + QStringLiteral("releases_macos.json"));
    endpoints.flutterReleasesWindows
        = endpoint(base, kReleasesFolder + QStringLiteral("releases_windows.json"));
    endpoints.flutterReleasesLinux = endpoint(base, kReleasesFolder + QStringLiteral("releases_linux.json"));
    endpoints.gitForWindowsRelease = endpoint(base, kGitPath);
    // With one server standing in for every service, the sentence about an unreachable Flutter
    // index names that server.
    endpoints.flutterSiteHost = base.host();
    return endpoints;
}

const QUrl& ToolchainEndpoints::flutterReleases(const HostPlatform& host) const
{
    switch (host.os()) {
    case HostOs::windows:
        return flutterReleasesWindows;
    case HostOs::linux:
        return flutterReleasesLinux;
    case HostOs::macos:
        break;
    }
    return flutterReleasesMacos;
}

InstallPlan::InstallPlan(QList<PlannedTool> tools)
    : m_tools(std::move(tools))
{
}

// The result points into this plan's own list, so it must not be used after the plan is destroyed
// or assigned to. A tool without an entry gives null.
const PlannedTool* InstallPlan::operator[](ToolId id) const
{
    for (const PlannedTool& tool : m_tools) {
        if (tool.id == id)
            return &tool;
    }
    return nullptr;
}

// A tool whose size is unknown adds nothing, so the sum is a lower bound: one archive of 900 bytes
// beside one of unknown size gives 900. Zero can therefore mean either nothing to download or
// nothing known.
qint64 InstallPlan::downloadBytes() const
{
    qint64 total = 0;
    for (const PlannedTool& tool : m_tools) {
        if (tool.flutterRelease && tool.flutterRelease->downloadBytes)
            total += *tool.flutterRelease->downloadBytes;
        else if (tool.gitRelease && tool.gitRelease->size)
            total += *tool.gitRelease->size;
    }
    return total;
}

bool InstallPlan::covers(const QList<ToolId>& ids) const
{
    for (ToolId id : ids) {
        if (!(*this)[id])
            return false;
    }
    return true;
}

// One arm64 answer is enough, either from the processor the system reports or from the one the
// program was built for. Any other processor is given the x64 key.
QString currentPlatformKey(const HostPlatform& host)
{
    const bool arm = QSysInfo::currentCpuArchitecture().contains(QLatin1String("arm64"))
        || QSysInfo::buildCpuArchitecture().contains(QLatin1String("arm64"));
    const QString os = host.isLinux() ? QStringLiteral("linux") : QStringLiteral("macos");
    return os + (arm ? QStringLiteral("-arm64") : QStringLiteral("-x64"));
}

// Derived from the platform key so that the two cannot disagree about the processor.
QString currentArch(const HostPlatform& host)
{
    return currentPlatformKey(host).endsWith(QLatin1String("-arm64")) ? QStringLiteral("arm64")
                                                                      : QStringLiteral("x64");
}

// Walks the whole list and keeps two candidates, so the order of the index does not matter.
// Entries that are malformed, retracted, out of range or avoided are skipped without failing the
// lookup; none is returned only when nothing usable remains.
std::optional<ToolVersion> pickPubVersion(
    const QByteArray& body, const VersionRange& range, const QSet<ToolVersion>& avoid)
{
    const std::optional<Json> json = parseObject(body);
    if (!json)
        return std::nullopt;
    const Json* versions = jsonMember(*json, "versions");
    if (!versions || !versions->is_array())
        return std::nullopt;
    std::optional<ToolVersion> greatest;
    std::optional<ToolVersion> greatestStable;
    for (const Json& element : *versions) {
        if (!element.is_object() || jsonBool(element, "retracted") == true)
            continue;
        const std::optional<ToolVersion> version = ToolVersion::tryParse(jsonString(element, "version"));
        if (!version || !range.allows(version) || avoid.contains(*version))
            continue;
        if (!greatest || *version > *greatest)
            greatest = version;
        // Tracked apart from the overall greatest because a stable version wins even against a
        // newer pre-release: from 1.9.0 and 2.0.0-beta, both allowed by the range, the answer is
        // 1.9.0.
        if (isStable(*version) && (!greatestStable || *version > *greatestStable))
            greatestStable = version;
    }
    return greatestStable ? greatestStable : greatest;
}

// An entry lacking its version, archive or checksum is passed over, so an older complete release
// can still be chosen. The size is left empty here, since finding it takes another request.
std::optional<FlutterRelease> pickFlutterRelease(
    const QByteArray& body, const VersionRange& range, const QString& arch)
{
    const std::optional<Json> json = parseObject(body);
    if (!json)
        return std::nullopt;
    const std::optional<QString> baseUrl = jsonString(*json, "base_url");
    const Json* releases = jsonMember(*json, "releases");
    if (!baseUrl || !releases || !releases->is_array())
        return std::nullopt;
    std::optional<FlutterRelease> taken;
    for (const Json& element : *releases) {
        if (!element.is_object() || jsonString(element, "channel") != QLatin1String("stable"))
            continue;
        const Json* elementArch = jsonMember(element, "dart_sdk_arch");
        // An entry without the member counts as x64. One that has the member but yields no text
        // for it becomes an empty string, which matches neither processor.
        const QString releaseArch
            = elementArch ? jsonString(element, "dart_sdk_arch").value_or(QString()) : QStringLiteral("x64");
        if (releaseArch != arch)
            continue;
        const std::optional<ToolVersion> version = ToolVersion::tryParse(jsonString(element, "version"));
        const std::optional<QString> archive = jsonString(element, "archive");
        const std::optional<QString> sha256 = jsonString(element, "sha256");
        if (!version || !archive || !sha256 || !range.allows(version))
            continue;
        // Only a strictly newer version replaces the one held, so the first of two equal versions
        // stays.
        if (taken && !(*version > taken->version))
            continue;
        // The archive is a path relative to the index's base_url. An invalid result is skipped
        // before `taken` is touched, which keeps the best earlier release.
        const QUrl url(*baseUrl + QLatin1Char('/') + *archive);
        if (!url.isValid())
            continue;
        // The checksum is lowered to meet the lower-case rule of FlutterRelease.
        taken = FlutterRelease { *version, url, sha256->toLower(), std::nullopt };
    }
    return taken;
}

// Reads a single release rather than a list, so there is no older one to fall back on: a
// pre-release, an unreadable tag or no matching installer all give none.
std::optional<GitRelease> pickGitRelease(const QByteArray& body, const QString& arch)
{
    const std::optional<Json> json = parseObject(body);
    if (!json || jsonBool(*json, "prerelease") == true)
        return std::nullopt;
    const std::optional<QString> tag = jsonString(*json, "tag_name");
    if (!tag)
        return std::nullopt;
    // Anchored only at the start, so a suffix is dropped: "v1.2.3.windows.4" gives 1.2.3. A tag
    // with only two numbers does not match.
    static const QRegularExpression tagPattern(QStringLiteral("^v?(\\d+\\.\\d+\\.\\d+)"));
    const QRegularExpressionMatch match = tagPattern.match(*tag);
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<ToolVersion> version = ToolVersion::tryParse(match.captured(1));
    const Json* assets = jsonMember(*json, "assets");
    if (!version || !assets || !assets->is_array())
        return std::nullopt;
    // Any processor text other than "arm64" selects the 64-bit installer.
    const QString ending
        = arch == QLatin1String("arm64") ? QStringLiteral("-arm64.exe") : QStringLiteral("-64-bit.exe");
    for (const Json& asset : *assets) {
        if (!asset.is_object())
            continue;
        const std::optional<QString> name = jsonString(asset, "name");
        // Both ends of the name are tested, because a release carries other assets that share only
        // one of them.
        if (!name || !name->startsWith(QLatin1String("Git-")) || !name->endsWith(ending))
            continue;
        const std::optional<QString> url = jsonString(asset, "browser_download_url");
        const std::optional<QString> digest = jsonString(asset, "digest");
        // Gives up instead of trying later assets, so an installer is never planned without a
        // SHA-256 digest to compare it with.
        if (!url || !digest || !digest->startsWith(QLatin1String("sha256:")))
            return std::nullopt;
        // The 7 skips the "sha256:" prefix, leaving the bare digest in lower case. The size may be
        // missing without rejecting the release.
        return GitRelease { *version, QUrl(*url), digest->mid(7).toLower(), jsonInt(asset, "size") };
    }
    return std::nullopt;
}

QCoro::Task<ToolVersion> fetchVellmarchVersion(
    HttpClient& client, VersionRange range, QSet<ToolVersion> avoid, ToolchainEndpoints endpoints)
{
    // fetchIndex takes its URL by value, so this one is still intact for the host name in the
    // error below.
    const QUrl url = endpoints.vellmarchVersions;
    const std::optional<QByteArray> body
        = co_await fetchIndex(client, url, QByteArrayLiteral("application/vnd.pub.v2+json"));
    if (!body) {
        throw PlanException(
            QStringLiteral("Could not reach %1 to look up the latest Vellmarch.").arg(url.host()));
    }
    const std::optional<ToolVersion> version = pickPubVersion(*body, range, avoid);
    if (!version)
        throw PlanException(QStringLiteral("No Vellmarch release matches %1.").arg(range.text()));
    co_return *version;
}

// The parameters other than the client are taken by value because the coroutine still reads them
// after it has been suspended. The client is held by reference and must outlive the task.
QCoro::Task<FlutterRelease> fetchFlutterRelease(
    HttpClient& client, VersionRange range, QString arch, HostPlatform host, ToolchainEndpoints endpoints)
{
    const std::optional<QByteArray> body
        = co_await fetchIndex(client, endpoints.flutterReleases(host), QByteArray());
    if (!body) {
        throw PlanException(QStringLiteral("Could not reach %1 to look up the latest Flutter release.")
                                .arg(endpoints.flutterSiteHost));
    }
    const std::optional<FlutterRelease> release = pickFlutterRelease(*body, range, arch);
    if (!release) {
        const QString machine = host.isWindows() ? QStringLiteral("PC")
            : host.isMacos()                     ? QStringLiteral("Mac")
                                                 : QStringLiteral("computer");
        throw PlanException(
            QStringLiteral("No stable Flutter release for this %1 matches %2.").arg(machine, range.text()));
    }
    // Asked only once a release is chosen, so a single archive is measured. A failed request
    // leaves the size empty and does not fail the plan.
    const std::optional<qint64> size = co_await contentLength(client, release->archiveUrl);
    co_return release->withDownloadBytes(size);
}

QCoro::Task<GitRelease> fetchGitRelease(HttpClient& client, QString arch, ToolchainEndpoints endpoints)
{
    // The index describes only the latest release, so no version range is applied to Git.
    const std::optional<QByteArray> body = co_await fetchIndex(
        client, endpoints.gitForWindowsRelease, QByteArrayLiteral("application/vnd.github+json"));
    if (!body)
        throw PlanException(QStringLiteral("Could not reach GitHub to look up the latest Git for Windows."));
    const std::optional<GitRelease> release = pickGitRelease(*body, arch);
    if (!release)
        throw PlanException(
            QStringLiteral("The latest Git for Windows release has no installer for this PC."));
    co_return *release;
}

QCoro::Task<std::optional<qint64>> contentLength(HttpClient& client, QUrl url)
{
    HttpRequest request;
    request.method = QByteArrayLiteral("HEAD");
    request.url = std::move(url);
    request.timeLimit = kSizeRequestLimit;
    try {
        std::unique_ptr<HttpResponse> response = co_await client.send(std::move(request));
        if (response->statusCode() != 200)
            co_return std::nullopt;
        // Zero is a valid length. A missing or negative one falls through to the raw header.
        if (const std::optional<qint64> known = response->contentLength(); known && *known >= 0)
            co_return known;
        const std::optional<QByteArray> header = response->header(QByteArrayLiteral("content-length"));
        if (!header)
            co_return std::nullopt;
        bool ok = false;
        const qint64 value = header->trimmed().toLongLong(&ok);
        // Text that is not a whole number, overflows 64 bits or is negative counts as an unknown
        // size.
        co_return ok&& value >= 0 ? std::optional<qint64>(value) : std::nullopt;
    } catch (const HttpFailure&) {
        co_return std::nullopt;
    }
}

// Starts with an entry holding just the tool's id and fills in what the tool needs. A
// PlanException from a lookup is passed on, so the caller gets either a complete entry or none.
QCoro::Task<PlannedTool> planFor(
    HttpClient& client, ToolStatus status, HostPlatform host, ToolchainEndpoints endpoints)
{
    const ToolSpec spec = status.spec();
    PlannedTool planned { status.id(), std::nullopt, std::nullopt, std::nullopt };
    switch (status.id()) {
    case ToolId::commandLineTools:
    // Neither has a release index here, so the entry keeps no version and adds nothing to the
    // download size.
    case ToolId::developerMode:
        break;
    case ToolId::git: {
        GitRelease release = co_await fetchGitRelease(client, currentArch(host), endpoints);
        // The version is copied out before the release is moved into the entry; the other order
        // would read a moved-from object.
        planned.version = release.version;
        planned.gitRelease = std::move(release);
        break;
    }
    case ToolId::flutter: {
        FlutterRelease release
            = co_await fetchFlutterRelease(client, spec.accepts, currentArch(host), host, endpoints);
        planned.version = release.version;
        // An update still records the version it found, but without an archive the entry counts
        // for nothing in downloadBytes.
        if (status.action() != ToolAction::update)
            planned.flutterRelease = std::move(release);
        break;
    }
    case ToolId::vellmarchCli:
        planned.version = co_await fetchVellmarchVersion(client, spec.accepts, spec.avoid, endpoints);
        break;
    }
    co_return planned;
}

} // namespace corvane
