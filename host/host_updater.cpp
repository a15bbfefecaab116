/*
 * Answers the application's update calls from a framework object that exists only after a
 * successful start, and answers the framework's questions from what the application reported.
 * start() registers the channel first and then tries to bring the framework up; a failure leaves a
 * stored error text and no controller. Later calls test the controller, so that pointer decides
 * between real work and an "unavailable" reply.
 */
#include "host/host_updater.h"

#include "app/platform/app_channels.h"

#include <QPointer>
#include <QTimer>

namespace corvane::host {

namespace {

// A missing key and a value of another type both give an empty string: a build number stored as
// the integer 42 is not converted to "42".
QString bundleText(const QVariantMap& info, const char* key)
{
    const QVariant value = info.value(QString::fromLatin1(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Only spaces and tabs count as blank around the address; a line break does not.
bool hasFeed(const QVariantMap& info)
{
    const QVariant value = info.value(QString::fromLatin1(kUpdateFeedKey));
    if (value.typeId() != QMetaType::QString)
        return false;
    const QString text = value.toString();
    for (QChar c : text) {
        if (c != u' ' && c != u'\t')
            return true;
    }
    return false;
}

} // namespace

HostUpdater::HostUpdater(
    BundleInfo bundle, UpdateFrameworkFactory createFramework, Scheduler schedule, QObject* parent)
    : QObject(parent)
    , m_bundle(std::move(bundle))
    , m_createFramework(std::move(createFramework))
    , m_schedule(std::move(schedule))
{
    // Passing this object as the timer's context drops a pending callback when the updater is
    // destroyed.
    if (!m_schedule) {
        m_schedule = [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            QTimer::singleShot(delay, this, std::move(callback));
        };
    }
}

HostUpdater::~HostUpdater()
{
    if (m_channel)
        m_channel->clearMethodCallHandler();
}

bool HostUpdater::isConfigured() const { return hasFeed(m_bundle.info); }

void HostUpdater::start(embedder::BinaryMessenger& messenger)
{
    // Registered before the checks below, so getState can still report the reason when there is no
    // feed or the framework fails to start.
    m_channel.emplace(messenger, appChannelName("/updates"));
    QPointer<HostUpdater> self = this;
    m_channel->setMethodCallHandler(
        [self](const embedder::MethodCall& call, const embedder::MethodReply& reply) {
            // The handler holds a guarded pointer, so a call that arrives after the updater is
            // gone still gets a reply.
            if (!self) {
                reply.success();
                return;
            }
            self->handleCall(call, reply);
        });

    if (!isConfigured()) {
        m_startupError = QStringLiteral("This build has no update feed.");
        return;
    }
    if (m_createFramework)
        m_controller = m_createFramework(*this);
    // Reached both when no factory was given and when the factory returned null.
    if (!m_controller) {
        m_startupError = QStringLiteral("The update framework could not be created.");
        return;
    }
    // A returned text means failure. Dropping the controller makes later checks answer with that
    // text instead of reaching a framework that did not start.
    if (std::optional<QString> failure = m_controller->startUpdater()) {
        m_startupError = *failure;
        m_controller.reset();
    }
}

embedder::Value HostUpdater::state() const
{
    // Here "configured" means that a controller is held, unlike isConfigured(), which looks only
    // at the feed entry. With a feed whose framework failed to start, isConfigured() is true while
    // this entry is false and "error" is present.
    embedder::ValueMap map {
        { "configured", m_controller != nullptr },
        { "currentVersion", bundleText(m_bundle.info, kBundleShortVersionKey) },
        { "currentBuild", bundleText(m_bundle.info, kBundleVersionKey) },
        { "translocated", m_bundle.bundlePath.contains(QLatin1String("/AppTranslocation/")) },
    };
    if (m_startupError)
        map.emplace_back("error", *m_startupError);
    if (m_controller) {
        map.emplace_back("automaticallyChecks", m_controller->automaticallyChecksForUpdates());
        if (const std::optional<QDateTime> last = m_controller->lastUpdateCheckDate())
            map.emplace_back("lastCheck", qint64(last->toMSecsSinceEpoch()));
    }
    return embedder::Value(std::move(map));
}

void HostUpdater::handleCall(const embedder::MethodCall& call, const embedder::MethodReply& reply)
{
    const QString& method = call.method;
    if (method == QLatin1String("getState")) {
        reply.success(state());
    } else if (method == QLatin1String("setSessionBusy")) {
        // An argument that yields no boolean clears the busy state.
        m_isSessionBusy = call.arguments[u"busy"].boolValue().value_or(false);
        reply.success();
    } else if (method == QLatin1String("checkForUpdates")) {
        if (!m_controller) {
            reply.error(QStringLiteral("unavailable"),
                m_startupError.value_or(QStringLiteral("Updates are not available in this build.")));
            return;
        }
        m_controller->checkForUpdates();
        reply.success();
    } else if (method == QLatin1String("setAutomaticallyChecks")) {
        if (!m_controller) {
            reply.error(QStringLiteral("unavailable"));
            return;
        }
        // Without a usable boolean the switch goes on, the opposite default to setSessionBusy.
        m_controller->setAutomaticallyChecksForUpdates(call.arguments[u"enabled"].boolValue().value_or(true));
        reply.success();
    } else {
        reply.notImplemented();
    }
}

std::optional<UpdateCheckRefusal> HostUpdater::mayPerformCheck(UpdateCheckKind kind)
{
    // Only scheduled checks are refused; every other kind goes through even while a session is
    // busy.
    if (kind == UpdateCheckKind::scheduledBackground && m_isSessionBusy) {
        return UpdateCheckRefusal { QString::fromLatin1(kAppReverseDomainId) + QStringLiteral(".updates"), 1,
            QStringLiteral("Skipped: a Vellmarch server or agent session is running.") };
    }
    return std::nullopt;
}

bool HostUpdater::shouldPostponeRelaunch(std::function<void()> install)
{
    // False tells the caller that the relaunch is not held, and install is then never called from
    // here.
    if (!m_channel)
        return false;
    // The channel reply and the deadline each hold a copy of finish, so the flag is shared between
    // them and install runs at most once. A reply after 3 seconds installs then, and the timer at
    // 20 seconds finds the flag set. It is set before install() so that a nested call returns at
    // once.
    auto done = std::make_shared<bool>(false);
    auto finish = [done, install = std::move(install)]() {
        if (*done)
            return;
        *done = true;
        install();
    };
    // The result is ignored: an error reply releases the relaunch just as a success does.
    m_channel->invokeMethod(QStringLiteral("prepareForRelaunch"), embedder::Value(),
        [finish](const embedder::MethodResult&) { finish(); });
    m_schedule(kRelaunchDeadline, finish);
    return true;
}

} // namespace corvane::host
