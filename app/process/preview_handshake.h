#pragma once
// The preview's side of the process controller: which app the preview shows and at which
// address, launching that app when nothing else will, and the handshake with the preview pane
// (a reload after each hot restart, the page that makes the preview live, a stalled start).

#include "app/runner/runner_client.h"
#include "app/runner/runner_log.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class VellmarchProcessController;

class PreviewHandshake {
public:
    // What the handshake needs of the controller beyond its public side.
    struct Hooks {
        // The connection to the runner; null when there is none.
        std::function<RunnerClient*()> client;
        // Changes with every start and stop.
        std::function<quint64()> generation;
        std::function<void()> notify;
    };

    // The controller holds this object and outlives it.
    PreviewHandshake(VellmarchProcessController& controller, Hooks hooks);

    // A new start: no address, not live, no app launched yet.
    void reset();
    // The connection went, and the address and the live page with it.
    void forgetAddress();
    // The runner the start follows was launched by this application.
    void setLaunchedRunner() { m_launchedRunner = true; }
    void setRunnerCanLaunchApps(bool canLaunch) { m_canLaunchApps = canLaunch; }

    [[nodiscard]] std::shared_ptr<const FlutterAppLog> app() const;
    // Takes the address the preview app has now; true when it changed.
    bool syncAddress();
    [[nodiscard]] const std::optional<QString>& addressText() const { return m_address; }
    [[nodiscard]] std::optional<QUrl> address() const;
    [[nodiscard]] bool isReady() const;
    [[nodiscard]] bool isLive() const { return m_live; }
    [[nodiscard]] int reloadCount() const { return m_reloadCount; }

    void requestReload();
    // True when the preview became live by this call.
    bool markLive();
    QCoro::Task<bool> recoverStalled();
    void launchAppIfIdle();

private:
    QCoro::Task<> launchApp(QString appId, QString appName);

    VellmarchProcessController& m_controller;
    Hooks m_hooks;
    std::optional<QString> m_address;
    bool m_live = false;
    bool m_launchRequested = false;
    bool m_launchedRunner = false;
    bool m_canLaunchApps = false;
    int m_reloadCount = 0;
};

} // namespace corvane
