#pragma once
// Anonymous usage events: the application was opened, a project was opened, a project was
// created. Nothing personal is sent, the user's work never waits for a send, and a send that
// fails is simply lost.

#include "app/util/format.h"
#include "app/util/json.h"
#include "app/util/preferences.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace corvane {

class HttpClient;

// Hands one event's payload to the analytics service.
class AnalyticsTransport {
public:
    virtual ~AnalyticsTransport() = default;
    // Completes when the service has answered; fails on any error.
    virtual QCoro::Task<> send(Json payload) = 0;
};

// Sends nothing.
class NoopTransport final : public AnalyticsTransport {
public:
    QCoro::Task<> send(Json) override { co_return; }
};

// POSTs each event as JSON to the service's capture address, with the project key first.
class PostHogTransport final : public AnalyticsTransport {
public:
    static constexpr std::chrono::seconds kTimeLimit { 2 };

    // Without a client a default network client is made.
    PostHogTransport(QString projectKey, QUrl captureUrl, std::shared_ptr<HttpClient> client = nullptr);

    QCoro::Task<> send(Json payload) override;

private:
    QString m_projectKey;
    QUrl m_captureUrl;
    std::shared_ptr<HttpClient> m_client;
};

// The properties every event carries, in the order they are sent.
struct AnalyticsContext {
    QString version;
    QString build;
    QString platform;
    QString osVersion;
    QString runtimeVersion;
    bool isDebug = true;

    static inline const QString kRuntimeVersionKey = QStringLiteral("qt_version");

    // The running application's context.
    [[nodiscard]] static AnalyticsContext current(
        QString version, QString build, bool developmentBuild = false);
    [[nodiscard]] Json properties() const;
};

// The analytics service of this build: an empty key means the build sends nothing.
struct AnalyticsBuildSettings {
    QString projectKey;
    QUrl captureUrl;
    // A development build sends only when APPCORVANE_ANALYTICS is "1".
    bool developmentBuild = false;

    [[nodiscard]] static AnalyticsBuildSettings fromBuild();
};

// What start-up hands to AppAnalytics::create: the version and build the host reported, and
// what else decides about sending, by default the running application's own.
struct AnalyticsStart {
    QString version;
    QString build;
    AnalyticsBuildSettings settings = AnalyticsBuildSettings::fromBuild();
    // Where the anonymous id file lives; none when there is no home folder. Start-up passes the
    // user's home from the host platform, which analytics does not reach.
    std::optional<QString> home;
    // APPCORVANE_ANALYTICS: "0" turns analytics off, "1" turns them on in a development build.
    std::optional<QString> switchVariable = environmentSwitch();
    std::shared_ptr<Preferences> preferences = Preferences::shared();
    // None: a default network client.
    std::shared_ptr<HttpClient> httpClient;

    [[nodiscard]] static std::optional<QString> environmentSwitch();
};

class AppAnalytics {
public:
    static inline const QString kUnknownId = QStringLiteral("unknown");
    // The user's own choice; false turns analytics off.
    static inline const QString kEnabledPreferenceKey = QStringLiteral("analytics.enabled");

    AppAnalytics(std::shared_ptr<AnalyticsTransport> transport, AnalyticsContext context, QString distinctId,
        bool enabled);

    // Sends nothing; the process-wide instance until start-up installs the real one.
    [[nodiscard]] static std::shared_ptr<AppAnalytics> disabled();
    // The instance start-up installs. It sends only with a project key, outside a development
    // build (unless switched on), and while the user has not turned analytics off.
    [[nodiscard]] static std::shared_ptr<AppAnalytics> create(AnalyticsStart start);

    [[nodiscard]] bool enabled() const { return m_enabled; }
    [[nodiscard]] const QString& distinctId() const { return m_distinctId; }
    [[nodiscard]] const AnalyticsContext& context() const { return m_context; }
    // Sends that have not finished yet.
    [[nodiscard]] size_t sendsInFlight() const { return m_inFlight->size(); }

    // Tool sources by manifest id: "host", "appCorvane" or "missing".
    void appOpened(
        int recentProjectCount, const std::map<QString, QString>& toolSources, bool toolchainSetupRequired);
    void projectOpened();
    void projectCreated(std::chrono::milliseconds duration, const std::optional<QString>& failureStage,
        QStringList ides, bool success);

    // Hands the event to the transport and returns at once; its failure is dropped.
    void capture(const QString& event, const Json& properties = Json::object());

private:
    std::shared_ptr<AnalyticsTransport> m_transport;
    AnalyticsContext m_context;
    QString m_distinctId;
    bool m_enabled;
    std::shared_ptr<std::set<quint64>> m_inFlight = std::make_shared<std::set<quint64>>();
    quint64 m_nextSend = 0;
};

// The process-wide instance.
[[nodiscard]] AppAnalytics& appAnalytics();
void installAppAnalytics(std::shared_ptr<AppAnalytics> analytics);

// The anonymous installation id in <home>/.vellmarch/uuid, created when missing; none when the
// file can be neither read nor written.
[[nodiscard]] std::optional<QString> readOrCreateAnalyticsUserId(const std::optional<QString>& home);
[[nodiscard]] QString generateUuidV4();

} // namespace corvane
