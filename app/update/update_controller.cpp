/*
 * Keeps the application's copy of the host's update state and exchanges calls with the host over
 * one method channel. Outgoing calls pass through guardedCall(), which turns failures into an
 * empty result; user commands then run refresh() to replace m_state with what the host reports and
 * notify listeners on a change. In the other direction the host asks for a teardown before it
 * relaunches. Session signals lead to syncSessionBusy(), which tells the host when the busy flag
 * flips. Since the controller may be destroyed during an await, coroutines that need it afterwards
 * check a QPointer first.
 */
#include "app/update/update_controller.h"

#include "app/cloud/cloud_publish_controller.h"
#include "app/platform/app_channels.h"
#include "app/platform/host_platform.h"
#include "app/process/vellmarch_process_controller.h"
#include "app/util/async.h"
#include "app/util/debug_log.h"

#include <QHashFunctions>

#include <stdexcept>

namespace corvane {

namespace {

// A missing key and a value that is not a boolean both read as false.
bool flagOf(const embedder::Value& map, QStringView key) { return map[key].boolValue().value_or(false); }

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

// Built outside the coroutines: GCC 12 destroys braced-list temporaries in a coroutine twice.
embedder::Value flagArgument(const char* key, bool value)
{
    return embedder::Value(embedder::ValueMap { { key, value } });
}

} // namespace

UpdateState UpdateState::fromMap(const embedder::Value& map)
{
    UpdateState state;
    state.configured = flagOf(map, u"configured");
    state.automaticallyChecks = flagOf(map, u"automaticallyChecks");
    state.translocated = flagOf(map, u"translocated");
    state.currentVersion = map[u"currentVersion"].stringValue().value_or(QString());
    state.currentBuild = map[u"currentBuild"].stringValue().value_or(QString());
    state.error = map[u"error"].stringValue();
    if (const std::optional<qint64> millis = map[u"lastCheck"].intValue()) {
        // The range a date of the application can hold: 100 million days either side of 1970.
        constexpr qint64 kLimit = 8'640'000'000'000'000;
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(*millis).toLocalTime();
        // The limit itself passes: 100,000,000 days of 86,400,000 ms make exactly
        // 8,640,000,000,000,000. One millisecond more raises, and refresh() then logs it and uses
        // a default state.
        if (*millis > kLimit || *millis < -kLimit || !when.isValid())
            throw std::out_of_range("lastCheck " + std::to_string(*millis) + " is not a representable time");
        state.lastCheck = when;
    }
    return state;
}

std::optional<QString> UpdateState::unavailableReason() const
{
    // Tested first, so a translocated copy that is also unconfigured gets the advice the user can
    // act on.
    if (translocated)
        return QStringLiteral("move to Applications first");
    if (!configured)
        return QStringLiteral("unavailable in this build");
    return std::nullopt;
}

QString UpdateState::versionLabel() const
{
    // A build number without a version is not shown.
    if (currentVersion.isEmpty())
        return QStringLiteral("Unknown version");
    // Both values go into one arg() call, so a version text that contains %2 is not itself filled
    // in.
    if (!currentBuild.isEmpty())
        return QStringLiteral("Version %1 (build %2)").arg(currentVersion, currentBuild);
    return QStringLiteral("Version ") + currentVersion;
}

UpdateState UpdateState::copyWith(bool automaticChecks) const
{
    UpdateState copy = *this;
    copy.automaticallyChecks = automaticChecks;
    return copy;
}

// An absent check time hashes as -1 and so collides with a time of -1 ms, which is harmless
// because equality still tells them apart. Hashing has_value() separates no error from an empty
// one.
size_t qHash(const UpdateState& state, size_t seed)
{
    return qHashMulti(seed, state.configured, state.currentVersion, state.currentBuild,
        state.automaticallyChecks, state.translocated,
        state.lastCheck ? state.lastCheck->toMSecsSinceEpoch() : qint64(-1), state.error.has_value(),
        state.error.value_or(QString()));
}

UpdateSession updateSessionOf(VellmarchProcessController& process, CloudPublishController& cloud,
    ChangeNotifier* agent, std::function<bool()> agentServeRunning, StopOperation stopAgent)
{
    UpdateSession session;
    // isBusy may be called after the runner is gone; the QPointer then reads as null and the
    // runner counts as idle.
    const QPointer<VellmarchProcessController> runner(&process);
    session.isBusy = [runner, agentServeRunning] {
        return (runner && runner->canStop()) || (agentServeRunning && agentServeRunning());
    };
    session.notifiers << QPointer<ChangeNotifier>(&process);
    if (agent)
        session.notifiers << QPointer<ChangeNotifier>(agent);
    // Captures both controllers by reference, so they must still exist when stops is called. The
    // stops are built at that moment, not when the session is put together.
    session.stops = [&process, &cloud, stopAgent] { return sessionStops(process, cloud, stopAgent); };
    return session;
}

UpdateController::UpdateController(UpdateSession session, embedder::BinaryMessenger* messenger)
    : m_session(std::move(session))
{
    // Without a messenger the channel stays empty, and guardedCall() answers nothing for each
    // request.
    if (messenger)
        m_channel.emplace(*messenger, appChannelName("/updates"));
}

UpdateController::~UpdateController()
{
    // The handler captures this, so it must not stay registered once the controller is gone.
    if (m_channel)
        m_channel->clearMethodCallHandler();
}

ListenerRegistration UpdateController::addListener(QObject* context, std::function<void()> listener)
{
    return listenToAll({ this }, context, std::move(listener));
}

QCoro::Task<std::unique_ptr<UpdateController>> UpdateController::create(
    UpdateSession session, embedder::BinaryMessenger* messenger)
{
    auto controller = std::make_unique<UpdateController>(std::move(session), messenger);
    // Registered before the first await, so a relaunch request that arrives while the state is
    // being fetched finds a handler.
    controller->startAnsweringHost();
    co_await controller->refresh();
    // Comes after the fetch, so the busy flag is first sent once the initial getState call has
    // ended.
    controller->watchSession();
    const UpdateState& state = controller->state();
    QString line
        = QStringLiteral("UpdateController: configured=%1 canCheck=%2 translocated=%3 auto=%4 %5")
              .arg(boolText(state.configured), boolText(state.configured && !state.translocated),
                  boolText(state.translocated), boolText(state.automaticallyChecks), state.versionLabel());
    if (state.error)
        line += QStringLiteral(" error=") + *state.error;
    debugLog(line);
    co_return controller;
}

void UpdateController::startAnsweringHost()
{
    if (!m_channel)
        return;
    m_channel->setAsyncMethodCallHandler([this](embedder::MethodCall call) -> QCoro::Task<embedder::Value> {
        const QPointer<UpdateController> self(this);
        if (call.method == QStringLiteral("prepareForRelaunch")) {
            // The host gets its answer after the teardown has ended. It is true even when the
            // teardown failed, because that failure is logged and swallowed.
            co_await self->prepareForRelaunch();
            co_return embedder::Value(true);
        }
        // Unknown methods get an empty value instead of an error.
        co_return embedder::Value();
    });
}

QCoro::Task<std::optional<embedder::Value>> UpdateController::guardedCall(
    QString label, QString method, embedder::Value arguments)
{
    if (!m_channel)
        co_return std::nullopt;
    try {
        // Copied before the await: from there on this coroutine uses its parameters and locals
        // alone, so it may outlive the controller.
        const QString channelName = m_channel->name();
        const embedder::MethodResult result = co_await m_channel->call(method, arguments);
        co_return embedder::resultValueOrThrow(result, method, channelName);
    } catch (const embedder::MissingPluginException&) {
        co_return std::nullopt;
    } catch (...) {
        debugLog(QStringLiteral("UpdateController: ") + label + QStringLiteral(" failed: ")
            + Internal::describeException(std::current_exception()));
        co_return std::nullopt;
    }
}

QCoro::Task<> UpdateController::refresh()
{
    const QPointer<UpdateController> self(this);
    const std::optional<embedder::Value> reply
        = co_await guardedCall(QStringLiteral("getState"), QStringLiteral("getState"), embedder::Value());
    if (!self || self->isDisposed())
        co_return;
    // With no reply, a reply that is not a map, or a broken one, this stays at its defaults and
    // replaces the earlier state. A configured controller then reports "unavailable in this
    // build".
    UpdateState fetched;
    if (reply && reply->isMap()) {
        try {
            fetched = UpdateState::fromMap(*reply);
        } catch (...) {
            debugLog(QStringLiteral("UpdateController: getState failed: ")
                + Internal::describeException(std::current_exception()));
        }
    }
    // Listeners are told only about a real difference, so repeated refreshes with the same answer
    // stay quiet.
    if (fetched != self->m_state) {
        self->m_state = fetched;
        self->notifyListeners();
    }
}

QCoro::Task<> UpdateController::checkForUpdates()
{
    const QPointer<UpdateController> self(this);
    co_await guardedCall(
        QStringLiteral("checkForUpdates"), QStringLiteral("checkForUpdates"), embedder::Value());
    if (self)
        co_await self->refresh();
}

QCoro::Task<> UpdateController::setAutomaticallyChecks(bool enabled)
{
    const QPointer<UpdateController> self(this);
    // Shows the new setting at once, before the host answers. The refresh below then puts the
    // host's value in its place, which undoes the change if the host did not accept it.
    if (m_state.automaticallyChecks != enabled) {
        m_state = m_state.copyWith(enabled);
        notifyListeners();
    }
    const embedder::Value arguments = flagArgument("enabled", enabled);
    co_await guardedCall(
        QStringLiteral("setAutomaticallyChecks"), QStringLiteral("setAutomaticallyChecks"), arguments);
    if (self)
        co_await self->refresh();
}

QCoro::Task<> UpdateController::prepareForRelaunch()
{
    if (m_session.stops) {
        // A failed teardown must not keep the host waiting, so it is logged and the socket wait
        // below still runs.
        try {
            co_await teardownSession(m_session.stops(), kTeardownLimit);
        } catch (...) {
            debugLog(QStringLiteral("UpdateController: teardown before relaunch failed: ")
                + Internal::describeException(std::current_exception()));
        }
    }
    co_await settleAfUnixSockets();
}

void UpdateController::watchSession()
{
    for (const QPointer<ChangeNotifier>& notifier : std::as_const(m_session.notifiers)) {
        if (notifier)
            m_connections << connect(
                notifier, &ChangeNotifier::changed, this, &UpdateController::syncSessionBusy);
    }
    // The session may already be busy when watching starts, and no signal would report that.
    syncSessionBusy();
}

void UpdateController::syncSessionBusy()
{
    if (isDisposed() || !m_session.isBusy)
        return;
    const bool busy = m_session.isBusy();
    // changed() can fire without the flag moving. Readings of false, true, true, false send just
    // true and then false; the initial false means an idle start sends nothing.
    if (busy == m_lastBusySent)
        return;
    m_lastBusySent = busy;
    // Sent in the order the values change and not awaited; the controller may be gone before
    // the answer, so the call keeps nothing of it but the channel's messenger.
    startWithoutWaiting(guardedCall(
        QStringLiteral("setSessionBusy"), QStringLiteral("setSessionBusy"), flagArgument("busy", busy)));
}

void UpdateController::dispose()
{
    // Cut before the base class disposes, so later session signals no longer reach this object.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    if (m_channel)
        m_channel->clearMethodCallHandler();
    ChangeNotifier::dispose();
}

} // namespace corvane
