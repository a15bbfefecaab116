#pragma once

#include "host/compact_window_mode.h"
#include "host/desktop_notifier.h"
#include "host/host_updater.h"

#include "embedder/engine.h"
#include "embedder/method_channel.h"

#include <QMainWindow>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

namespace corvane::host {

inline constexpr int kMinimumWindowWidth = 670;
inline constexpr int kMinimumWindowHeight = 720;

// The frame the window opens with: each side raised to the minimum on its own, a larger value
// kept, the origin unchanged.
[[nodiscard]] QRect raisedWindowFrame(const QRect& frame);

// The names the host's plug-ins are registered under, in registration order.
[[nodiscard]] QStringList hostPluginNames();

struct MainWindowOptions {
    // The window's rectangle before the start-up sequence raises it.
    QRect initialFrame { 120, 80, 1180, 820 };
    // Starts the application library in the engine; the default loads the library that sits
    // beside the executable.
    std::function<bool(embedder::Engine& engine)> startApplication;
    // The browser's module, loaded when the preview first asks for a browser; empty means the
    // module beside the executable.
    QString browserModule;
    // Whether the program runs as root, where the browser needs the user's opt-out of its
    // sandbox; empty asks the system.
    std::function<bool()> runsAsRoot;
    BundleInfo bundle;
    UpdateFrameworkFactory createUpdateFramework;
    HostUpdater::Scheduler schedule;
    DesktopNotifier::Options notifications;
    CompactWindowMode::Environment compactEnvironment;
};

// The one main window: it embeds the application library, serves the notifications, window and
// updates channels, and ends the program only when the library allows it after its teardown.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(MainWindowOptions options = {}, QWidget* parent = nullptr);
    ~MainWindow() override;

    [[nodiscard]] embedder::Engine& engine() { return *m_engine; }
    [[nodiscard]] HostUpdater& hostUpdater() { return *m_hostUpdater; }
    [[nodiscard]] CompactWindowMode& compactMode() { return *m_compactMode; }

    // Shows the window once the application library asks for it (its fonts are in and its first
    // frame can be drawn), or at once when no library runs. Calling show() directly skips that
    // wait; the launch does not.
    void showWhenReady();

    void registerNotificationsChannel();
    void registerWindowChannel();
    // Shows a notification and answers `reply` once the outcome is known.
    void showNotification(QString title, QString body, bool force, embedder::MethodReply reply);

    // Asks the application library to end the program; it tears its sessions down and then
    // allows the exit. A second request, or one while the session's end runs, does nothing.
    void requestExit();
    // The session is ending: the library runs its teardown, then the program ends. `reason`
    // says what ended it on this host ("Received SIGTERM"); the library logs it. While an exit
    // request runs, its teardown serves for both; should the application refuse that exit, the
    // session's end follows.
    void endSession(const QString& reason = QString());
    [[nodiscard]] bool isExitRequested() const { return m_exitRequested; }
    // Showing the window makes its menus first if they are not made yet.
    void setVisible(bool visible) override;

signals:
    // The library allowed the exit and the window has closed; the program should end.
    void exitAllowed();
    // showWhenReady() has shown the window.
    void shownWhenReady();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Makes the menu bar and its menus unless they are made already.
    void ensureMenus();
    void buildMenus();
    void registerPlugins();
    void finishExit();
    void takeShowRequest();
    void showAtLaunch();

    std::optional<embedder::MethodChannel> m_notificationsChannel;
    std::optional<embedder::MethodChannel> m_windowChannel;
    HostUpdater* m_hostUpdater;
    CompactWindowMode* m_compactMode = nullptr;

    embedder::Engine* m_engine;
    std::optional<embedder::MethodChannel> m_lifecycleChannel;
    DesktopNotifier m_notifier;
    QString m_browserModule;
    std::function<bool()> m_runsAsRoot;
    bool m_menusBuilt = false;
    bool m_showRequested = false;
    bool m_showWhenReady = false;
    bool m_exitRequested = false;
    bool m_exitAllowed = false;
    bool m_sessionEnding = false;
    // The reason of a session's end that came while an exit request ran.
    std::optional<QString> m_deferredSessionEnd;
};

} // namespace corvane::host
