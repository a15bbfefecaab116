/*
 * Runs the agent of one project at a time: startForProject() clears the previous run, starts the
 * server, attaches the client, listens to the event stream and loads providers and models. The
 * steps are coroutines that share m_epoch: a start or a full teardown raises it, and after a wait
 * a step compares its own number and gives up if it is stale. Stream events go through onEvent()
 * into the transcript and the state; stream errors go through streamFailed() into a reconnect
 * loop. setState() announces changes to listeners. A QPointer to the controller tells a resumed
 * coroutine whether the controller still exists.
 */
#include "app/agent/agent_controller.h"

#include "app/platform/corvane_notifications.h"
#include "app/session/project_session.h"
#include "app/toolchain/toolchain_controller.h"
#include "app/util/async.h"
#include "app/util/clock.h"
#include "app/util/debug_log.h"

#include <QPointer>

#include <algorithm>
#include <array>

namespace corvane {

namespace {

const QString kContext = QStringLiteral("AgentController");

AgentControllerSetup openCodeSetup(const ToolchainController& toolchain)
{
    // Just the server is filled in. The client, stream and preferences come from the struct's
    // default members, and the empty notifyFinished is replaced in the constructor.
    AgentControllerSetup setup;
    setup.server = std::make_shared<OpenCodeServe>(toolchain);
    return setup;
}

} // namespace

// Tries three rules from strict to loose and returns the first hit: the model id at a preferred
// provider, the id at another provider, then a label containing the name. With
// deepseek/deepseek-v4-flash-free listed before opencode/deepseek-v4-flash-free, the opencode one
// is still chosen, because the outer loop goes by provider and not by list position.
std::optional<AgentModelOption> pickPreferredDefaultModel(const QList<AgentModelOption>& options)
{
    static const QString kPreferredModel = QStringLiteral("deepseek-v4-flash-free");
    static const std::array<QString, 2> kPreferredProviders { QStringLiteral("opencode"),
        QStringLiteral("deepseek") };
    const auto first = [&](const auto& matches) -> std::optional<AgentModelOption> {
        const auto found = std::find_if(options.begin(), options.end(), matches);
        if (found == options.end())
            return std::nullopt;
        return *found;
    };
    for (const QString& provider : kPreferredProviders) {
        if (auto option = first([&](const AgentModelOption& o) {
                return o.providerId == provider && o.modelId == kPreferredModel;
            }))
            return option;
    }
    if (auto option = first([&](const AgentModelOption& o) { return o.modelId == kPreferredModel; }))
        return option;
    // The label has the form "Provider / Model" and may vary in case, so it is lowered first and
    // searched for the name instead of compared whole.
    return first([](const AgentModelOption& o) {
        return o.label.toLower().contains(QLatin1String("deepseek v4 flash free"));
    });
}

AgentController::AgentController(
    ChangeNotifier* process, ProjectSession* session, const ToolchainController& toolchain)
    : AgentController(process, session, openCodeSetup(toolchain))
{
}

AgentController::AgentController(ChangeNotifier* process, ProjectSession* session, AgentControllerSetup setup)
    : m_process(process)
    , m_session(session)
    , m_server(std::move(setup.server))
    , m_client(std::move(setup.client))
    , m_events(std::move(setup.events))
    , m_authStore(std::move(setup.authStore))
    , m_preferences(std::move(setup.preferences))
    , m_notifyFinished(std::move(setup.notifyFinished))
{
    // Q_ASSERT is compiled out of release builds, so callers must keep to this precondition
    // themselves; m_server is used later without a null check.
    Q_ASSERT(m_server);
    if (!m_notifyFinished) {
        m_notifyFinished = [](std::optional<QString> summary) {
            return CorvaneNotifications::agentTaskCompleted(std::move(summary));
        };
    }
}

AgentController::~AgentController()
{
    // The server is not stopped here: that is the work of teardown(), which stop() and dispose()
    // start.
    m_following.remove();
    m_subscription.cancel();
}

// Notifies even when the state stays the same. onEvent() relies on this: a text delta during a
// busy task changes the transcript alone, and listeners hear of it through this call.
void AgentController::setState(AgentConnectionState state)
{
    m_state = state;
    notifyListeners();
}

void AgentController::followSessionAndProcess()
{
    std::vector<QMetaObject::Connection> connections;
    // The cast gives both list elements one type, which the braced list needs. Either pointer may
    // be null and is then skipped.
    for (ChangeNotifier* source : { static_cast<ChangeNotifier*>(m_session), m_process }) {
        if (source)
            connections.push_back(QObject::connect(
                source, &ChangeNotifier::changed, this, [this] { onSessionOrProcessChanged(); }));
    }
    m_following = ListenerRegistration(std::move(connections));
}

void AgentController::onSessionOrProcessChanged()
{
    if (isDisposed())
        return;
    const std::optional<QString> folder = m_session ? m_session->projectPath() : std::nullopt;
    if (!folder) {
        startWithoutWaiting(teardown(), kContext);
        return;
    }
    // The states left out are idle and error, so after a failed start the next change of session
    // or process tries the same folder again.
    const bool active = m_state == AgentConnectionState::ready || m_state == AgentConnectionState::busy
        || m_state == AgentConnectionState::starting;
    if (folder == m_claimedProject && active)
        return;
    startWithoutWaiting(startForProject(*folder), kContext);
}

QCoro::Task<> AgentController::startForProject(QString folder)
{
    const QPointer<AgentController> self(this);
    // Takes a new number for this start. If project A starts as 1 and B is opened meanwhile as 2,
    // A wakes from its wait, sees 2 instead of 1 and returns without touching B's state.
    const int epoch = ++m_epoch;
    const auto current = [&] { return self && m_epoch == epoch; };
    // Claim and state are set before the first wait, so that a change arriving while the server
    // comes up finds the project already starting and does not start it twice.
    m_claimedProject = folder;
    setState(AgentConnectionState::starting);

    // The epoch must not be raised here, or this start would take itself for an outdated one. The
    // claim is kept, which also leaves the state at starting.
    co_await teardown(false, true);
    if (!current())
        co_return;

    // Held here: the controller may go while a step waits, its collaborators may not.
    const std::shared_ptr<AgentServer> server = m_server;
    const std::shared_ptr<AgentClient> client = m_client;
    const std::shared_ptr<AgentEventStream> events = m_events;
    try {
        const AgentEndpoint endpoint = co_await server->start(folder);
        if (!current())
            co_return;
        // Must come before refreshProviders(), which asks the server only if the client has an
        // endpoint and otherwise reads the credentials file.
        client->attach(endpoint);
        // Listening before connecting: the stream hands on what arrived with its answer as soon
        // as it reads, which may be before connect() returns.
        m_subscription.cancel();
        subscribe(epoch);
        co_await events->connect(endpoint);
        if (!current())
            co_return;
        co_await refreshProviders(epoch);
        if (!current())
            co_return;
        // A stream that dropped meanwhile is being connected again: until then the agent's
        // events cannot reach us, which is not ready.
        setState(m_reconnecting == epoch ? AgentConnectionState::error : AgentConnectionState::ready);
    } catch (const std::exception& error) {
        // The failure of an overtaken start says nothing about the newer one, so it must not put
        // that one into the error state.
        if (!current())
            co_return;
        debugLog(kContext + QStringLiteral(": start failed: ") + QString::fromUtf8(error.what()));
        setState(AgentConnectionState::error);
    }
}

QCoro::Task<> AgentController::teardown(bool bumpEpoch, bool keepClaim)
{
    const QPointer<AgentController> self(this);
    if (bumpEpoch)
        ++m_epoch;
    const int epoch = m_epoch;
    // A newer start or teardown owns the server from here on and does all of this itself: a
    // late teardown must not stop the server a newer start has just brought up.
    const auto superseded = [&] { return self && m_epoch != epoch; };
    // These copies let the shutdown finish after the controller is destroyed: superseded() is then
    // false, so the stream is disconnected, the client detached and the server stopped without
    // using a member.
    const std::shared_ptr<AgentServer> server = m_server;
    const std::shared_ptr<AgentClient> client = m_client;
    const std::shared_ptr<AgentEventStream> events = m_events;

    // The agent no longer runs for the project from here on, so that opening it again while the
    // server stops starts it anew instead of counting as already running.
    if (!keepClaim)
        m_claimedProject.reset();
    // The listener goes before the stream does, so that an error caused by disconnecting cannot
    // reach streamFailed() and set off a reconnect.
    m_subscription.cancel();
    co_await events->disconnect();
    if (superseded())
        co_return;
    client->detach();
    co_await server->stop();
    if (!self || superseded())
        co_return;

    // m_defaultModel is kept, so a later start stays with the earlier choice if
    // ensureDefaultModel() still finds it on offer.
    m_transcript.clear();
    m_models.clear();
    if (!keepClaim)
        m_state = AgentConnectionState::idle;
    notifyListeners();
}

QCoro::Task<> AgentController::stop() { co_await teardown(); }

// Callers cancel the earlier subscription first. The error handler carries the epoch because a
// late error of an older stream must not start a reconnect for the current one.
void AgentController::subscribe(int epoch)
{
    const QPointer<AgentController> self(this);
    m_subscription = m_events->listen(
        [self](const Json& event) {
            if (self)
                self->onEvent(event);
        },
        [self, epoch](const QString& error) {
            if (self)
                self->streamFailed(epoch, error);
        });
}

void AgentController::streamFailed(int epoch, const QString& error)
{
    // Errors that arrive while this epoch is already reconnecting are dropped, since the running
    // loop deals with them.
    if (epoch != m_epoch || m_reconnecting == epoch)
        return;
    debugLog(kContext + QStringLiteral(": event stream failed: ") + error);
    // Set before the state is announced and before the loop starts, so a further error, or the end
    // of a start still in progress, sees that a reconnect is under way.
    m_reconnecting = epoch;
    setState(AgentConnectionState::error);
    startWithoutWaiting(reconnect(epoch), kContext);
}

// Waits, then connects the stream to the running server, until that works or the epoch moves on.
// Failed attempts lengthen the wait: 1, 2, 4, 8 and 16 seconds, then 30, where doubling would give
// 32.
QCoro::Task<> AgentController::reconnect(int epoch)
{
    const QPointer<AgentController> self(this);
    const auto current = [&] { return self && m_epoch == epoch; };
    std::chrono::milliseconds delay = kFirstReconnectDelay;
    while (true) {
        co_await Clock::instance().sleep(delay);
        if (!current() || !m_claimedProject) {
            // Clears the mark only if it is still this loop's own; a newer epoch may have set it
            // for its own dropped stream.
            if (self && m_reconnecting == epoch)
                m_reconnecting.reset();
            co_return;
        }
        // Asked again on each round, because the server may exit while the loop sleeps.
        const std::optional<AgentEndpoint> endpoint = m_server->endpoint();
        if (!endpoint) {
            // The server itself is gone: start it again.
            m_reconnecting.reset();
            // The new start raises the epoch, which makes this loop outdated, so it ends here.
            co_await startForProject(*m_claimedProject);
            co_return;
        }
        const std::shared_ptr<AgentEventStream> events = m_events;
        bool connected = false;
        try {
            co_await events->connect(*endpoint);
            connected = true;
        } catch (const std::exception& error) {
            if (current())
                debugLog(
                    kContext + QStringLiteral(": reconnecting failed: ") + QString::fromUtf8(error.what()));
        }
        if (!current()) {
            if (self && m_reconnecting == epoch)
                m_reconnecting.reset();
            co_return;
        }
        if (connected) {
            // The mark is cleared before the new subscription, because streamFailed() ignores
            // errors as long as it is set and a second drop would go unanswered.
            m_reconnecting.reset();
            m_subscription.cancel();
            subscribe(epoch);
            // An event may have set the state to busy in the meantime; that is newer knowledge and
            // is left alone.
            if (m_state == AgentConnectionState::error)
                setState(AgentConnectionState::ready);
            co_return;
        }
        delay = std::min(delay * 2, kLongestReconnectDelay);
    }
}

QCoro::Task<> AgentController::refreshProviders(int epoch)
{
    const QPointer<AgentController> self(this);
    const std::shared_ptr<AgentClient> client = m_client;
    const OpenCodeAuthStore authStore = m_authStore;
    const auto fromAuthFile = [](QSet<QString> ids) {
        // A QSet has no fixed order, so the ids are sorted to give the same list each time.
        QStringList sorted(ids.begin(), ids.end());
        sorted.sort(Qt::CaseSensitive);
        return sorted;
    };

    // Empty optional means not known yet, which differs from a known empty list: a server that
    // answers with no connected provider is believed, and the file is not read.
    std::optional<QStringList> providers;
    try {
        if (client->endpoint()) {
            const AgentProviderList answer = co_await client->listProviders();
            providers = answer.connected;
        } else {
            const QSet<QString> ids = co_await authStore.connectedProviderIds();
            providers = fromAuthFile(ids);
        }
    } catch (const std::exception& error) {
        debugLog(kContext + QStringLiteral(": providers from the credentials file: ")
            + QString::fromUtf8(error.what()));
    }
    // The fallback stands outside the handler above because C++ does not allow co_await inside a
    // catch block.
    if (!providers) {
        const QSet<QString> ids = co_await authStore.connectedProviderIds();
        providers = fromAuthFile(ids);
    }
    if (!self || m_epoch != epoch)
        co_return;
    // Stored before refreshModels() runs, which keeps just the models of these providers.
    m_providers = *providers;
    co_await refreshModels(epoch);
    if (!self || m_epoch != epoch)
        co_return;
    notifyListeners();
}

QCoro::Task<> AgentController::refreshModels(int epoch)
{
    const QPointer<AgentController> self(this);
    const std::shared_ptr<AgentClient> client = m_client;
    if (!client->endpoint()) {
        m_models.clear();
        co_return;
    }
    std::optional<QList<AgentModelRecord>> records;
    try {
        records.emplace(co_await client->listModels());
    } catch (const std::exception& error) {
        // Checked before clearing, so that a late failure does not empty the list a newer start
        // has loaded.
        if (!self || m_epoch != epoch)
            co_return;
        debugLog(kContext + QStringLiteral(": no models: ") + QString::fromUtf8(error.what()));
        m_models.clear();
        co_return;
    }
    if (!self || m_epoch != epoch)
        co_return;
    m_models.clear();
    for (const AgentModelRecord& record : *records) {
        if (m_providers.contains(record.providerId))
            m_models.append(AgentModelOption { record.providerId, record.modelId, record.label });
    }
    co_await ensureDefaultModel(epoch);
}

QCoro::Task<> AgentController::ensureDefaultModel(int epoch)
{
    if (m_epoch != epoch || m_models.isEmpty())
        co_return;
    const bool offered = m_defaultModel
        && std::any_of(m_models.begin(), m_models.end(),
            [&](const AgentModelOption& model) { return model.value() == *m_defaultModel; });
    if (offered)
        co_return;
    // value_or() evaluates first() even when a preferred model is found, so the list must not be
    // empty here; the check at the top sees to that.
    const AgentModelOption chosen = pickPreferredDefaultModel(m_models).value_or(m_models.first());
    co_await setDefaultModel(chosen.value());
}

QCoro::Task<> AgentController::setDefaultModel(QString value)
{
    const QPointer<AgentController> self(this);
    const std::shared_ptr<AgentClient> client = m_client;
    // The choice takes effect before it is saved or sent. If either of those fails, that is logged
    // and the choice stays in force in this controller.
    m_defaultModel = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    // The preference is only written: a new controller chooses again after its first start.
    try {
        if (value.isEmpty())
            m_preferences->remove(kDefaultModelKey);
        else
            m_preferences->setString(kDefaultModelKey, value);
    } catch (const std::exception& error) {
        debugLog(kContext + QStringLiteral(": the default model was not saved: ")
            + QString::fromUtf8(error.what()));
    }
    if (!value.isEmpty() && client->endpoint()) {
        const QStringList pieces = value.split(QLatin1Char('/'));
        // Splits at the first slash only in effect, since a model id may contain slashes: "a/b/c"
        // gives provider "a" and model "b/c". A value without a slash is not sent.
        if (pieces.size() >= 2) {
            try {
                co_await client->setDefaultModel(pieces.first(), pieces.mid(1).join(QLatin1Char('/')));
            } catch (const std::exception& error) {
                debugLog(kContext + QStringLiteral(": the server kept its default model: ")
                    + QString::fromUtf8(error.what()));
            }
        }
    }
    if (self)
        notifyListeners();
}

void AgentController::onEvent(const Json& event)
{
    if (isDisposed())
        return;
    const AgentEventOutcome outcome = applyAgentEvent(m_transcript, m_state, event);
    if (!outcome.changed)
        return;
    setState(outcome.state);
    // The summary is taken from the transcript after this event was applied to it, and posting it
    // is not waited for.
    if (outcome.finished)
        startWithoutWaiting(m_notifyFinished(m_transcript.latestAssistantSummary()), kContext);
}

void AgentController::openSettings()
{
    // The opener may clear itself (the shell goes away while opening).
    const std::function<void()> opener = m_settingsOpener;
    if (opener)
        opener();
}

void AgentController::dispose()
{
    if (isDisposed())
        return;
    // The base goes first, so that what the teardown changes below is no longer announced to
    // listeners.
    ChangeNotifier::dispose();
    m_following.remove();
    startWithoutWaiting(teardown(), kContext);
    startWithoutWaiting(m_events->dispose(), kContext);
    m_client->close();
}

} // namespace corvane
