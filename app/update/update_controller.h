#pragma once

#include "app/uninstall/session_teardown.h"
#include "app/update/update_view.h"
#include "app/util/change_notifier.h"

#include "embedder/method_channel.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class CloudPublishController;
class VellmarchProcessController;

// What the update controller watches and ends of the development session.
struct UpdateSession {
    // True while a server runner can be stopped or the agent server runs; no scheduled update
    // may start then.
    std::function<bool()> isBusy;
    // Objects whose changed() signal may alter isBusy.
    QList<QPointer<ChangeNotifier>> notifiers;
    // Torn down before the host relaunches into a new version.
    std::function<SessionStops()> stops;
};

// The runner's controller and a publishing run, plus the agent server as its owner hands it in.
[[nodiscard]] UpdateSession updateSessionOf(VellmarchProcessController& process,
    CloudPublishController& cloud, ChangeNotifier* agent = nullptr,
    std::function<bool()> agentServeRunning = {}, StopOperation stopAgent = {});

// The application's side of the host's updates channel: the update state for the menus and the
// About dialog, user checks, the automatic-check switch, the session-busy flag, and the teardown
// before the host relaunches into a new version.
class UpdateController : public ChangeNotifier, public UpdateView {
    Q_OBJECT
public:
    // Without a messenger every call behaves as against a host without the channel.
    UpdateController(UpdateSession session, embedder::BinaryMessenger* messenger);
    ~UpdateController() override;

    // Constructs the controller, answers the host's calls, fetches the state, starts watching the
    // session and writes one diagnostic line.
    static QCoro::Task<std::unique_ptr<UpdateController>> create(
        UpdateSession session, embedder::BinaryMessenger* messenger);

    [[nodiscard]] const UpdateState& state() const override { return m_state; }
    [[nodiscard]] ListenerRegistration addListener(QObject* context, std::function<void()> listener) override;

    QCoro::Task<> refresh();
    QCoro::Task<> checkForUpdates() override;
    QCoro::Task<> setAutomaticallyChecks(bool enabled) override;
    QCoro::Task<> prepareForRelaunch();

    void dispose() override;

private:
    void startAnsweringHost();
    void watchSession();
    void syncSessionBusy();
    // Calls `method`; a host without the channel gives nothing without a word, any other failure
    // is written to the debug console and gives nothing.
    QCoro::Task<std::optional<embedder::Value>> guardedCall(
        QString label, QString method, embedder::Value arguments);

    UpdateSession m_session;
    std::optional<embedder::MethodChannel> m_channel;
    UpdateState m_state;
    bool m_lastBusySent = false;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace corvane
