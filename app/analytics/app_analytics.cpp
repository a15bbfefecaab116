/*
 * Decides once, in create(), whether usage events are sent, then turns each reported action into a
 * JSON payload and hands it to a transport without waiting. The event methods all go through
 * capture(), which adds the shared context properties and the installation id. One process-wide
 * instance is held behind installed(); it starts out disabled, so events reported before
 * installAppAnalytics() are dropped rather than queued. Sends still running are tracked in a set
 * shared with their coroutines.
 */
#include "app/analytics/app_analytics.h"

#include "app/net/http_client.h"
#include "app/util/atomic_file.h"
#include "app/util/file_read.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>

#include <array>

namespace corvane {

namespace {

// A function-local static is built on first use, so callers in any start-up order find a usable
// instance. It returns a reference to the pointer itself so that installAppAnalytics() can replace
// it.
std::shared_ptr<AppAnalytics>& installed()
{
    static std::shared_ptr<AppAnalytics> instance = AppAnalytics::disabled();
    return instance;
}

QString platformName()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("MacOS");
#elif defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#else
    return QStringLiteral("Linux");
#endif
}

} // namespace

PostHogTransport::PostHogTransport(QString projectKey, QUrl captureUrl, std::shared_ptr<HttpClient> client)
    : m_projectKey(std::move(projectKey))
    , m_captureUrl(std::move(captureUrl))
    , m_client(client ? std::move(client) : std::make_shared<NetworkHttpClient>())
{
}

QCoro::Task<> PostHogTransport::send(Json payload)
{
    Json body = Json::object();
    body["api_key"] = m_projectKey.toStdString();
    // Payload entries are copied after the key, so a payload with its own "api_key" would replace
    // the project key; capture() never adds one at this level.
    for (auto& [key, value] : payload.items())
        body[key] = value;

    HttpRequest request;
    request.method = "POST";
    request.url = m_captureUrl;
    request.headers.append({ QByteArray("Content-Type"), QByteArray("application/json") });
    request.body = jsonBytes(body, -1);
    request.timeLimit = kTimeLimit;
    // The client keeps itself alive for the exchange even when this transport goes first.
    const std::shared_ptr<HttpClient> client = m_client;
    const std::unique_ptr<HttpResponse> response = co_await client->send(std::move(request));
}

AnalyticsContext AnalyticsContext::current(QString version, QString build, bool developmentBuild)
{
    AnalyticsContext context;
    context.version = std::move(version);
    context.build = std::move(build);
    context.platform = platformName();
    context.osVersion = QSysInfo::prettyProductName();
    context.runtimeVersion = QString::fromLatin1(qVersion());
    context.isDebug = developmentBuild;
    return context;
}

Json AnalyticsContext::properties() const
{
    Json properties = Json::object();
    properties["$lib"] = "app_corvane";
    properties["$lib_version"] = version.toStdString();
    properties["app_version"] = version.toStdString();
    properties["app_build"] = build.toStdString();
    properties["platform"] = platform.toStdString();
    properties["os_version"] = osVersion.toStdString();
    properties[kRuntimeVersionKey.toStdString()] = runtimeVersion.toStdString();
    properties["is_debug"] = isDebug;
    return properties;
}

std::optional<QString> AnalyticsStart::environmentSwitch()
{
    // Unset gives none, while set but empty gives an empty string. create() compares only with "0"
    // and "1", so both leave the default in force.
    if (!qEnvironmentVariableIsSet("APPCORVANE_ANALYTICS"))
        return std::nullopt;
    return qEnvironmentVariable("APPCORVANE_ANALYTICS");
}

AppAnalytics::AppAnalytics(
    std::shared_ptr<AnalyticsTransport> transport, AnalyticsContext context, QString distinctId, bool enabled)
    : m_transport(std::move(transport))
    , m_context(std::move(context))
    , m_distinctId(std::move(distinctId))
    , m_enabled(enabled)
{
}

std::shared_ptr<AppAnalytics> AppAnalytics::disabled()
{
    return std::make_shared<AppAnalytics>(
        std::make_shared<NoopTransport>(), AnalyticsContext(), kUnknownId, false);
}

std::shared_ptr<AppAnalytics> AppAnalytics::create(AnalyticsStart start)
{
    const AnalyticsBuildSettings& settings = start.settings;
    const bool switchedOff = start.switchVariable == QStringLiteral("0");
    const bool switchedOn = start.switchVariable == QStringLiteral("1");
    // Only a stored false opts out. A preference that was never set yields no value, which differs
    // from false and leaves analytics on.
    const bool userOptedOut = start.preferences
        && start.preferences->getBool(kEnabledPreferenceKey) == std::optional<bool>(false);
    const bool configured = !settings.projectKey.isEmpty() && settings.captureUrl.isValid();
    // "1" lifts the development build restriction and nothing else: it overrides neither a missing
    // key nor the user's opt-out. Returning here, before the id is read, also means that no id
    // file is created while analytics is off.
    if (!configured || switchedOff || userOptedOut || (settings.developmentBuild && !switchedOn))
        return disabled();

    auto transport
        = std::make_shared<PostHogTransport>(settings.projectKey, settings.captureUrl, start.httpClient);
    const std::optional<QString> id = readOrCreateAnalyticsUserId(start.home);
    return std::make_shared<AppAnalytics>(std::move(transport),
        AnalyticsContext::current(start.version, start.build, settings.developmentBuild),
        id.value_or(kUnknownId), true);
}

void AppAnalytics::appOpened(
    int recentProjectCount, const std::map<QString, QString>& toolSources, bool toolchainSetupRequired)
{
    Json sources = Json::object();
    for (const auto& [tool, source] : toolSources)
        sources[tool.toStdString()] = source.toStdString();
    Json properties = Json::object();
    properties["toolchain_setup_required"] = toolchainSetupRequired;
    properties["tool_sources"] = std::move(sources);
    properties["recent_project_count"] = recentProjectCount;
    capture(QStringLiteral("app_corvane.app_opened"), properties);
}

void AppAnalytics::projectOpened() { capture(QStringLiteral("app_corvane.project_opened")); }

void AppAnalytics::projectCreated(std::chrono::milliseconds duration,
    const std::optional<QString>& failureStage, QStringList ides, bool success)
{
    Json names = Json::array();
    for (const QString& ide : ides)
        names.push_back(ide.toStdString());
    Json properties = Json::object();
    properties["ides"] = std::move(names);
    properties["success"] = success;
    properties["duration_ms"] = static_cast<qint64>(duration.count());
    // The key is present even on success, as an explicit null, so every project_created event has
    // the same shape.
    properties["failure_stage"] = failureStage ? Json(failureStage->toStdString()) : Json(nullptr);
    capture(QStringLiteral("app_corvane.project_created"), properties);
}

// Merges the properties, wraps them with the event name and id, and starts the send. Event
// properties are written over the context, so an event that passes "platform" replaces the
// context's value for that event alone.
void AppAnalytics::capture(const QString& event, const Json& properties)
{
    if (!m_enabled)
        return;
    Json merged = m_context.properties();
    for (const auto& [key, value] : properties.items())
        merged[key] = value;
    Json payload = Json::object();
    payload["event"] = event.toStdString();
    payload["distinct_id"] = m_distinctId.toStdString();
    payload["properties"] = std::move(merged);

    const quint64 send = m_nextSend++;
    // Recorded before the coroutine starts, because a QCoro task runs at once up to its first
    // suspension. A transport that never suspends, such as NoopTransport, reaches the erase before
    // the call returns; inserting afterwards would leave its id in the set for good.
    m_inFlight->insert(send);
    // The send owns what it needs, so it may outlive this instance; the user never hears of it.
    [](std::shared_ptr<AnalyticsTransport> transport, Json body, std::shared_ptr<std::set<quint64>> inFlight,
        quint64 id) -> QCoro::Task<> {
        try {
            co_await transport->send(std::move(body));
        } catch (...) {
        }
        inFlight->erase(id);
    }(m_transport, std::move(payload), m_inFlight, send);
}

AppAnalytics& appAnalytics() { return *installed(); }

// Null installs a disabled instance, which keeps the dereference in appAnalytics() valid. That
// function returns a plain reference, so do not hold one across an install: the replaced instance
// may be destroyed here.
void installAppAnalytics(std::shared_ptr<AppAnalytics> analytics)
{
    installed() = analytics ? std::move(analytics) : AppAnalytics::disabled();
}

std::optional<QString> readOrCreateAnalyticsUserId(const std::optional<QString>& home)
{
    if (!home || home->isEmpty())
        return std::nullopt;
    const QString folder = QDir(*home).filePath(QStringLiteral(".vellmarch"));
    const QString file = QDir(folder).filePath(QStringLiteral("uuid"));
    if (const std::optional<QByteArray> bytes = readWholeFile(file)) {
        const QString id = QString::fromUtf8(*bytes).trimmed();
        // Any non-blank text is accepted as the id, without checking that it has UUID form. A
        // blank file counts as missing and is replaced below.
        if (!id.isEmpty())
            return id;
    }
    const QString id = generateUuidV4();
    // A true result from writeFileAtomically() means failure. An id that could not be stored is
    // not returned, because the next start would make a different one and count the same
    // installation again.
    if (!QDir().mkpath(folder) || writeFileAtomically(file, id.toUtf8()))
        return std::nullopt;
    return id;
}

QString generateUuidV4()
{
    std::array<quint8, 16> bytes {};
    QRandomGenerator* random = QRandomGenerator::system();
    for (quint8& byte : bytes)
        byte = static_cast<quint8>(random->bounded(256));
    // Sets the version to 4 in the high half of byte 6 and the variant to binary 10 in the top
    // bits of byte 8, keeping the other bits random: 0xB7 becomes 0x47, and 0xE5 becomes 0xA5.
    bytes[6] = static_cast<quint8>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<quint8>((bytes[8] & 0x3F) | 0x80);
    QString hex;
    // Padding to two digits matters: 7 must give "07", or the 32 digits would fall short and the
    // 8-4-4-4-12 grouping below would shift.
    for (const quint8 byte : bytes)
        hex += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
    return hex.left(8) + QLatin1Char('-') + hex.mid(8, 4) + QLatin1Char('-') + hex.mid(12, 4)
        + QLatin1Char('-') + hex.mid(16, 4) + QLatin1Char('-') + hex.mid(20);
}

} // namespace corvane
